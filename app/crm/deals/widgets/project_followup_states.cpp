/*
 * Provides the empty and failed states of a deal's follow-up list and the floating button that
 * adds a follow-up. The two states are plain centred columns. The button lies outside any layout:
 * it sizes itself, watches its parent through an event filter and moves to the lower right corner
 * whenever the parent is resized. Its press action also decides whether it is shown.
 */
#include "app/crm/deals/widgets/project_followup_states.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

namespace {

StyledLabel *secondaryText(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); }, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ProjectFollowupsEmpty::ProjectFollowupsEmpty(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // Equal stretches above and below keep the icon and text in the vertical middle.
    column->addStretch(1);
    column->addWidget(new GlyphMark(Glyph::chat, 48, [](const AppPalette &p) { return withAlpha(p.textTertiary, 0.3); },
                                    this),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(secondaryText(QStringLiteral("该商机暂无跟进记录"), this));
    column->addStretch(1);
}

ProjectFollowupsError::ProjectFollowupsError(QString message, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new GlyphMark(Glyph::cloudOff, 40, [](const AppPalette &p) { return p.textTertiary; }, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(secondaryText(m_message, this));
    column->addSpacing(8);
    m_retry = new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                CorvanaButtonSize::small, this);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

AddFollowupButton::AddFollowupButton(std::function<void()> onPressed, QColor AppPalette::*color, QWidget *parent)
    : Clickable({}, parent)
    , m_color(color)
{
    // The button paints its label itself, so the accessible name is what tells assistive tools its
    // text.
    setAccessibleName(QStringLiteral("跟进"));
    setCursor(Qt::PointingHandCursor);
    setOnPressed(std::move(onPressed));
    // The parent's resize events arrive through this filter; without it the button would stay put
    // when the panel changes size.
    if (parent)
        parent->installEventFilter(this);
}

void AddFollowupButton::setOnPressed(std::function<void()> onPressed)
{
    // An empty callback hides the button, so one without an action can't be seen or pressed.
    setVisible(static_cast<bool>(onPressed));
    setAction(std::move(onPressed));
    if (isVisible()) {
        // The size is set before place(), which subtracts the width and height; raise() then puts
        // the button above its siblings.
        resize(sizeHint());
        place();
        raise();
    }
}

QColor AddFollowupButton::fillColor() const
{
    // The stored member pointer picks a palette entry, and the colour is looked up at each call
    // instead of being fixed at construction.
    return AppPalette::of(this).*m_color;
}

QSize AddFollowupButton::sizeHint() const
{
    const QFontMetrics metrics(textStyle(14, 600, Qt::white).font);
    // Left padding 16, glyph 20, gap 8, the text and right padding 20: a text 28 wide gives 92 by
    // 48. paintEvent uses the same offsets, so the two must change together.
    return {16 + 20 + 8 + metrics.horizontalAdvance(QStringLiteral("跟进")) + 20, 48};
}

void AddFollowupButton::place()
{
    if (QWidget *panel = parentWidget())
        move(panel->width() - width() - edgeInset, panel->height() - height() - edgeInset);
}

bool AddFollowupButton::eventFilter(QObject *watched, QEvent *event)
{
    // The comparison with the current parent ignores resizes of a former one. The event is passed
    // on, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return Clickable::eventFilter(watched, event);
}

bool AddFollowupButton::event(QEvent *event)
{
    // Covers a button that gets its parent, or a new one, after construction. Qt keeps a single
    // entry when the same filter is installed twice.
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        place();
    }
    return Clickable::event(event);
}

void AddFollowupButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QColor fill = fillColor();
    // Pressed is tested before hovered, because a pressed button is usually under the pointer as
    // well.
    if (isPressed())
        fill = fill.darker(115);
    else if (isHovered())
        fill = fill.lighter(110);
    p.fillPath(shape, fill);
    paintGlyph(p, Glyph::add, QRectF(16, (height() - 20) / 2.0, 20, 20), Qt::white);
    p.setFont(textStyle(14, 600, Qt::white).font);
    p.setPen(Qt::white);
    p.drawText(QRectF(16 + 20 + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("跟进"));
    if (showsFocusRing())
        paintFocusRing(p, shape, this);
}

} // namespace corvana

#include "moc_project_followup_states.cpp"
