#include "app/ui_kit/corvana_button.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corvana {

CorvanaButton::CorvanaButton(QString label, std::function<void()> onPressed, CorvanaButtonVariant variant,
                             CorvanaButtonSize size, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_onPressed(std::move(onPressed))
    , m_variant(variant)
    , m_size(size)
    , m_fill(new ColorTween(150, this))
    , m_foreground(new ColorTween(150, this))
    , m_spinner(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(900);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_spinAngle = v.toReal();
        update();
    });
    refresh(false);
}

int CorvanaButton::heightFor(CorvanaButtonSize size)
{
    switch (size) {
    case CorvanaButtonSize::small:
        return 32;
    case CorvanaButtonSize::medium:
        return 40;
    case CorvanaButtonSize::large:
        return 48;
    }
    return 40;
}

int CorvanaButton::paddingFor(CorvanaButtonSize size)
{
    switch (size) {
    case CorvanaButtonSize::small:
        return 12;
    case CorvanaButtonSize::medium:
        return 20;
    case CorvanaButtonSize::large:
        return 24;
    }
    return 20;
}

int CorvanaButton::labelSizeFor(CorvanaButtonSize size)
{
    return 13 + static_cast<int>(size);
}

void CorvanaButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void CorvanaButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    refresh(true);
}

void CorvanaButton::setVariant(CorvanaButtonVariant variant)
{
    m_variant = variant;
    refresh(true);
}

void CorvanaButton::setButtonSize(CorvanaButtonSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

void CorvanaButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading && motion::animationsEnabled())
        m_spinner->start();
    else
        m_spinner->stop();
    refresh(true);
}

void CorvanaButton::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

bool CorvanaButton::isActive() const
{
    return m_onPressed && !m_loading;
}

qreal CorvanaButton::drawOpacity() const
{
    return m_onPressed ? 1.0 : 0.4;
}

QColor CorvanaButton::targetFill() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!m_onPressed)
        return Qt::transparent;
    switch (m_variant) {
    case CorvanaButtonVariant::primary:
        return m_pressed ? p.accentStrong : p.accent;
    case CorvanaButtonVariant::danger:
        return withAlpha(p.danger, m_pressed ? 0.3 : 0.12);
    case CorvanaButtonVariant::success:
        return withAlpha(p.success, m_pressed ? 0.3 : 0.12);
    case CorvanaButtonVariant::secondary:
    case CorvanaButtonVariant::ghost:
        return m_hovered ? p.surfaceHover : QColor(Qt::transparent);
    }
    return Qt::transparent;
}

QColor CorvanaButton::targetForeground() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!m_onPressed)
        return p.textTertiary;
    switch (m_variant) {
    case CorvanaButtonVariant::primary:
        return p.onAccent;
    case CorvanaButtonVariant::secondary:
        return m_hovered ? p.accent : p.textSecondary;
    case CorvanaButtonVariant::danger:
        return p.danger;
    case CorvanaButtonVariant::success:
        return p.success;
    case CorvanaButtonVariant::ghost:
        return m_hovered ? p.textPrimary : p.textTertiary;
    }
    return p.textPrimary;
}

void CorvanaButton::refresh(bool animate)
{
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    if (animate) {
        m_fill->animateTo(targetFill());
        m_foreground->animateTo(targetForeground());
    } else {
        m_fill->jumpTo(targetFill());
        m_foreground->jumpTo(targetForeground());
    }
    update();
}

QFont CorvanaButton::labelFont() const
{
    return textStyle(labelSizeFor(m_size), QFont::Medium, {}).font;
}

QSize CorvanaButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    int w = fm.horizontalAdvance(m_label) + 2 * paddingFor(m_size);
    if (!m_icon.isNull())
        w += 18 + 8;
    return {w, heightFor(m_size)};
}

QSize CorvanaButton::minimumSizeHint() const
{
    return sizeHint();
}

bool CorvanaButton::event(QEvent *event)
{
    if (isThemeEvent(event))
        refresh(false); // a palette switch applies without animating
    return QWidget::event(event);
}

void CorvanaButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawOpacity());
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, m_fill->current());
    if (hasFocus() && isActive()) {
        p.setPen(QPen(palette.accent, 2));
        p.drawPath(shape);
    }
    const QColor fg = m_foreground->current();
    if (m_loading) {
        QColor ring = palette.accent;
        if (m_variant == CorvanaButtonVariant::primary)
            ring = palette.onAccent;
        else if (m_variant == CorvanaButtonVariant::success)
            ring = palette.success;
        else if (m_variant == CorvanaButtonVariant::danger)
            ring = palette.danger;
        const QRectF spin(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14);
        p.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(spin, qRound(-m_spinAngle * 16), 270 * 16);
        return;
    }
    const QFontMetrics fm(labelFont());
    const int labelW = fm.horizontalAdvance(m_label);
    const int contentW = labelW + (m_icon.isNull() ? 0 : 18 + 8);
    qreal x = qMax<qreal>(paddingFor(m_size), (width() - contentW) / 2.0);
    if (!m_icon.isNull()) {
        paintTintedIcon(p, m_icon, QRectF(x, (height() - 18) / 2.0, 18, 18), fg);
        x += 26;
    }
    p.setFont(labelFont());
    p.setPen(fg);
    const qreal avail = width() - x - paddingFor(m_size) / 2.0;
    p.drawText(QRectF(x, 0, avail, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_label, Qt::ElideRight, qRound(avail)));
}

void CorvanaButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    refresh(true);
    QWidget::enterEvent(event);
}

void CorvanaButton::leaveEvent(QEvent *event)
{
    // Clearing pressed too, so a drag off the button does not leave it darkened.
    m_hovered = false;
    m_pressed = false;
    refresh(true);
    QWidget::leaveEvent(event);
}

void CorvanaButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isActive()) {
        m_pressed = true;
        refresh(true);
    }
    event->accept();
}

void CorvanaButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    refresh(true);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void CorvanaButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isActive() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CorvanaButton::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void CorvanaButton::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CorvanaButton::activate()
{
    if (!isActive())
        return;
    // The action may delete this button (a dialog closing); copy it first.
    auto action = m_onPressed;
    Q_EMIT clicked();
    action();
}

} // namespace corvana
