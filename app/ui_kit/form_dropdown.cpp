#include "app/ui_kit/form_dropdown.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace corvana {

namespace {
constexpr int kHeight = 44;
constexpr int kPadH = 16;
constexpr int kRowH = 40;
constexpr int kListPad = 4;
constexpr int kListMaxH = 280;
} // namespace

FormDropdown::FormDropdown(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabledDropdown(m_options.enabled);
}

FormDropdown::~FormDropdown()
{
    // Disposal closes the list without a repaint.
    m_disposing = true;
    if (m_popup)
        delete m_popup.data();
}

QString FormDropdown::labelFor(const QVariant &item) const
{
    return m_options.labelOf ? m_options.labelOf(item) : item.toString();
}

QString FormDropdown::shownText() const
{
    return m_options.value.isValid() ? labelFor(m_options.value) : m_options.placeholder;
}

void FormDropdown::setItems(QVariantList items)
{
    m_options.items = std::move(items);
    update();
}

void FormDropdown::setValue(const QVariant &value)
{
    m_options.value = value;
    setAccessibleName(shownText());
    update();
}

void FormDropdown::setEnabledDropdown(bool enabled)
{
    m_options.enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(shownText());
    if (!enabled)
        close();
    update();
}

QRect FormDropdown::clearIconRect() const
{
    if (!m_options.clearable || !m_options.value.isValid())
        return {};
    return QRect(width() - kPadH - 20 - 4 - 16, (height() - 16) / 2, 16, 16);
}

QSize FormDropdown::sizeHint() const
{
    return {216, kHeight};
}

QSize FormDropdown::minimumSizeHint() const
{
    return {120, kHeight};
}

void FormDropdown::open()
{
    if (!m_options.enabled || m_popup || m_options.items.isEmpty())
        return;
    m_popup = new DropdownPopup(this, window());
    update();
}

void FormDropdown::close()
{
    if (m_popup) {
        DropdownPopup *popup = m_popup;
        m_popup = nullptr;
        popup->hide();
        popup->deleteLater();
    }
    if (!m_disposing)
        update();
}

void FormDropdown::pick(const QVariant &item)
{
    QPointer<FormDropdown> self(this);
    report(item);
    if (self)
        close();
}

void FormDropdown::report(const QVariant &value)
{
    Q_EMIT changed(value);
    if (m_options.onChanged)
        m_options.onChanged(value);
}

bool FormDropdown::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        update();
    return QWidget::event(event);
}

void FormDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_options.enabled)
        return;
    if (clearIconRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        report(QVariant());
        return;
    }
    if (isOpen())
        close();
    else
        open();
}

void FormDropdown::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    const bool active = isOpen() && m_options.enabled;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + 8);
    path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
    path.lineTo(r.right() - 8, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    painter.fillPath(path, active ? p.surfaceRaised : p.surfaceHover);
    const int bw = active ? 2 : 1;
    painter.fillRect(QRectF(0, height() - bw, width(), bw), active ? p.accent : p.borderStrong);

    const QRectF arrow(width() - kPadH - 20, (height() - 20) / 2.0, 20, 20);
    paintGlyph(painter, isOpen() ? Glyph::arrowUp : Glyph::arrowDown, arrow, p.textTertiary);
    qreal right = arrow.left() - 4;
    const QRect clear = clearIconRect();
    if (!clear.isNull()) {
        paintGlyph(painter, Glyph::close, clear, p.textTertiary);
        right = clear.left() - 4;
    }
    const bool muted = !m_options.value.isValid() || !m_options.enabled;
    const QFont font = textStyle(15, QFont::Normal, {}).font;
    painter.setFont(font);
    painter.setPen(muted ? p.textTertiary : p.textPrimary);
    const QRectF textRect(kPadH, 0, right - kPadH, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, qRound(textRect.width())));
}

// ---- DropdownPopup

DropdownPopup::DropdownPopup(FormDropdown *owner, QWidget *window)
    : QWidget(window)
    , m_owner(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("选项列表"));
    window->installEventFilter(this);
    place();
    show();
    raise();
}

void DropdownPopup::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    const QPoint anchor = m_owner->mapTo(window, QPoint(0, 0));
    const int w = m_owner->width() > 0 ? m_owner->width() + 16 : 216;
    const int contentH = int(m_owner->items().size()) * kRowH + 2 * kListPad;
    m_list = QRect(anchor.x(), anchor.y() + 46, w, qMin(kListMaxH, contentH));
}

QRect DropdownPopup::rowRect(int index) const
{
    return QRect(m_list.left() + kListPad, m_list.top() + kListPad + index * kRowH - m_scroll,
                 m_list.width() - 2 * kListPad, kRowH);
}

bool DropdownPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DropdownPopup::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(m_owner);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, m_list, 12, QColor(0, 0, 0, 38), 8, QPointF(0, 2));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_list), 12, 12);
    painter.fillPath(shape, p.surfaceRaised);
    painter.setClipPath(shape);
    const QVariant value = m_owner->value();
    const auto &items = m_owner->items();
    for (int i = 0; i < items.size(); ++i) {
        const QRect row = rowRect(i);
        if (!row.intersects(m_list))
            continue;
        const bool selected = value.isValid() && items.at(i) == value;
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(row), 8, 8);
            painter.fillPath(fill, p.accentTint);
        }
        const QFont font = textStyle(14, selected ? QFont::DemiBold : QFont::Normal, {}).font;
        painter.setFont(font);
        painter.setPen(selected ? p.accent : p.textPrimary);
        QRect textRect = row.adjusted(12, 0, selected ? -12 - 16 - 8 : -12, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(m_owner->labelFor(items.at(i)), Qt::ElideRight,
                                                       textRect.width()));
        if (selected)
            paintGlyph(painter, Glyph::check, QRectF(row.right() - 12 - 16, row.center().y() - 8, 16, 16), p.accent);
    }
}

void DropdownPopup::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void DropdownPopup::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (!m_list.contains(pos)) {
        m_owner->close(); // a tap outside closes without a change
        return;
    }
    const auto &items = m_owner->items();
    for (int i = 0; i < items.size(); ++i) {
        if (rowRect(i).contains(pos)) {
            m_owner->pick(items.at(i));
            return;
        }
    }
}

void DropdownPopup::wheelEvent(QWheelEvent *event)
{
    const int contentH = int(m_owner->items().size()) * kRowH + 2 * kListPad;
    m_scroll = qBound(0, m_scroll - event->angleDelta().y() / 2, qMax(0, contentH - m_list.height()));
    update();
    event->accept();
}

} // namespace corvana
