/*
 * Supplies the row, header and frame widgets that settings cards are stacked from, plus the helper
 * that empties a layout before it is filled again. Rows lay out their children in the constructor
 * and have no setters for their texts, so a changed value is shown by building a new row. Row
 * colours are not stored: they are looked up in AppPalette during painting, or handed to
 * StyledLabel as a function of the palette. Taps leave through the std::function given at
 * construction.
 */
#include "app/settings/settings_widgets.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

namespace {

TextStyle titleStyle(const AppPalette &p)
{
    return textStyle(14, 500, p.textPrimary);
}

QWidget *titleBlock(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new StyledLabel(title, titleStyle, block));
    // An empty subtitle creates no label at all, so the block is one line high with no spacing
    // under it.
    if (!subtitle.isEmpty()) {
        auto *line = new StyledLabel(subtitle, [](const AppPalette &p) { return AppTextStyles::caption(p); }, block);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return block;
}

// The dimmed stand-in of a switch whose value is not read yet.
class SwitchPlaceholder : public QWidget
{
public:
    explicit SwitchPlaceholder(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppPalette::of(this).textTertiary, 0.25));
        // The radius of 10 is half the fixed height of 20, so both ends are full half circles.
        p.drawRoundedRect(rect(), 10, 10);
    }
};

} // namespace

void clearLayout(QLayout *layout)
{
    // takeAt() detaches the item and hands it to the caller, so the loop ends once the layout is
    // empty and each item must be deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later: the widget may be the one whose tap asked for the rebuild.
        if (QWidget *w = item->widget()) {
            // deleteLater() acts only once control is back in the event loop; without hiding, the
            // old widget would stay visible among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // A widget item does not own its widget, so this leaves the pending deleteLater() alone.
        // For a nested layout the item is the layout itself, emptied just above.
        delete item;
    }
}

QWidget *dividerLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.25);"));
    return line;
}

GlyphView::GlyphView(Glyph glyph, int size, bool warning, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_warning(warning)
{
    setFixedSize(size, size);
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    paintGlyph(p, m_glyph, rect(), m_warning ? palette.warning : palette.textSecondary);
}

CardHeader::CardHeader(Glyph glyph, const QString &title, QList<QWidget *> trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    row->addWidget(new GlyphView(glyph, 18, false, this));
    row->addWidget(new StyledLabel(title, [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); }, this));
    row->addStretch(1);
    // Adding to the row makes this header the parent, and so the owner, of the widgets passed in.
    for (QWidget *w : trailing)
        row->addWidget(w);
}

SettingsCard::SettingsCard(Glyph glyph, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    // The header is the first item of the very column that body() returns: rows added there land
    // below it, and clearing that column would remove the header too.
    column->addWidget(new CardHeader(glyph, title, {}, this));
}

QVBoxLayout *SettingsCard::body() const
{
    // The cast holds because the constructor installs a QVBoxLayout; giving the card another kind
    // of layout would break it.
    return static_cast<QVBoxLayout *>(layout());
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    QPainterPath shape;
    // A 1 px pen is centred on its path, so the half pixel inset keeps the border on whole pixels:
    // in a card 300 wide the path runs from 0.5 to 299.5 and the stroke covers 0 to 300, with
    // nothing clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, palette.surface);
    p.setPen(QPen(palette.border, 1));
    p.drawPath(shape);
}

InfoRow::InfoRow(Glyph glyph, const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 2, 0, 2);
    m_row->setSpacing(10);
    m_row->addWidget(new GlyphView(glyph, 16, false, this));
    // The label takes the spare width, which pushes the value and anything from addTrailing() to
    // the right end.
    m_row->addWidget(new StyledLabel(label, titleStyle, this), 1);
    m_value = new StyledLabel(value, [](const AppPalette &p) { return textStyle(13, 500, p.textSecondary); }, this);
    m_row->addWidget(m_value);
}

void InfoRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget);
}

QString InfoRow::valueText() const
{
    return m_value->text();
}

NoteLine::NoteLine(Glyph glyph, const QString &text, bool warning, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new GlyphView(glyph, 14, warning, this), 0, Qt::AlignTop);
    // The flag is captured by value, since the style function can be called after this constructor
    // has returned.
    m_label = new StyledLabel(text, [warning](const AppPalette &p) {
        return textStyle(12, 400, warning ? p.warning : p.textSecondary);
    }, this);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
}

QString NoteLine::text() const
{
    return m_label->text();
}

SwitchRow::SwitchRow(Glyph glyph, const QString &title, const QString &subtitle, std::optional<bool> value,
                     std::function<void(bool)> onChanged, const QString &placeholderKey, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new GlyphView(glyph, 18, false, this), 0, Qt::AlignTop);
    row->addWidget(titleBlock(title, subtitle, this), 1);
    // This tests whether a value is present, not what it is: false gives a switch that is off, and
    // only nullopt gives the placeholder. In that case onChanged is dropped and toggle() stays
    // null, so callers must check it.
    if (value) {
        m_switch = new ToggleSwitch(*value, std::move(onChanged), this);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
    } else {
        auto *placeholder = new SwitchPlaceholder(this);
        placeholder->setObjectName(placeholderKey);
        row->addWidget(placeholder, 0, Qt::AlignVCenter);
    }
}

EntryRow::EntryRow(Glyph glyph, const QString &title, const QString &subtitle, QWidget *trailing,
                   std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new GlyphView(glyph, 18, false, this));
    row->addWidget(titleBlock(title, subtitle, this), 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void EntryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to where the press began even if the pointer has moved away, so the
    // rect test lets the user cancel by dragging off the row. Nothing runs after the callback,
    // which may rebuild the page that holds this row.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

} // namespace corvana

#include "moc_settings_widgets.cpp"
