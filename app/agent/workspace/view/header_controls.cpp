/*
 * Paints the two header controls and runs the popover that shows the header chips as the content
 * of a DialogRoute. ContextPopover::open() builds the route and the card; after that a dismissal,
 * a tap on the pending chip or a permission choice ends in finish(0) on that route. Callbacks
 * needed after closing are copied out of m_inputs first, because the card goes away with its
 * route. On a resize or a new chips state the card works out again how much room the permission
 * selector has.
 */
#include "app/agent/workspace/view/header_controls.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kPopoverTop = 48;
constexpr int kPopoverRight = 16;
constexpr int kPopoverPadding = 16;
constexpr int kPopoverMaxWidth = 860;
// The chips fold the selector behind "更多" at this summary width and below.
constexpr int kSummaryFoldWidth = 768;

QFont sessionChipFont()
{
    return textStyle(12, QFont::Bold, {}).font;
}

} // namespace

// ---- ContextButton ----

ContextButton::ContextButton(std::function<void()> onTap, QWidget *parent) : Clickable(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("agent_context_button"));
    setToolTip(QStringLiteral("上下文（待确认/权限档/规划状态）"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ContextButton::setPendingCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    // A repaint is enough: the size hint is a fixed 34 × 34, so the count cannot change the
    // layout.
    update();
}

void ContextButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceHover);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    const QRectF icon(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    paintGlyph(p, Glyph::infoOutline, icon, palette.textSecondary);
    if (m_count > 0) {
        const QString text = m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
        QFont font = textStyle(9, QFont::Bold, {}).font;
        p.setFont(font);
        // At least 14 wide, so a single digit sits in a full circle of radius 7. Longer text
        // stretches it to a pill: a text 16 px wide gives 22. The right edge stays 1 px inside the
        // button, so the badge grows to the left.
        const qreal w = qMax<qreal>(14, QFontMetricsF(font).horizontalAdvance(text) + 6);
        const QRectF badge(width() - w - 1, 1, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.warning);
        p.drawRoundedRect(badge, 7, 7);
        p.setPen(palette.onAccent);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        paintFocusRing(p, ring, this);
    }
}

// ---- SessionFilesChip ----

SessionFilesChip::SessionFilesChip(std::function<void()> onTap, QWidget *parent) : Clickable(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("agent_session_files_chip"));
    setToolTip(QStringLiteral("本会话文件"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SessionFilesChip::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    // The hint's width follows the digits, so going from 9 to 10 needs a new layout as well as a
    // repaint.
    updateGeometry();
    update();
}

QSize SessionFilesChip::sizeHint() const
{
    // Left pad 8, folder 14, gap 4, the digits, right pad 8. paintEvent() repeats these sums as x
    // = 8 for the folder and x = 26 for the text, so both must change together. Digits 7 px wide
    // give a chip 41 px wide.
    return {8 + 14 + 4 + QFontMetrics(sessionChipFont()).horizontalAdvance(text()) + 8, 24};
}

void SessionFilesChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(palette.accent, 0.10));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintGlyph(p, Glyph::folder, QRectF(8, (height() - 14) / 2.0, 14, 14), palette.accent);
    p.setFont(sessionChipFont());
    p.setPen(palette.accent);
    p.drawText(QRectF(26, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- selector fit ----

SelectorFit permissionSelectorFit(int windowWidth, std::optional<int> available)
{
    SelectorFit fit;
    // The label width comes first because the compact test depends on it.
    fit.labelWidth = PermissionModeSelector::labelWidthFor(available);
    fit.compact = PermissionModeSelector::compactFor(windowWidth, fit.labelWidth);
    return fit;
}

// ---- ContextPopover ----

int ContextPopover::widthFor(int windowWidth)
{
    // The 32 is kPopoverRight on both sides. A 600 px window gives 568, placed at x = 16; a 1000
    // px window is capped at 860, at x = 124; below 32 px the width is 0, not negative.
    return qMax(0, qMin(windowWidth - 32, kPopoverMaxWidth));
}

ContextPopover::ContextPopover(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("agent_context_popover"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    QPointer<ContextPopover> self(this);
    m_chips = new WorkspaceHeaderChips(
        m_inputs.chips,
        [self](AgentPermissionMode mode) {
            // The named task only takes the result. A QCoro coroutine starts at once and keeps
            // running after its Task object is destroyed, so leaving this scope does not cancel
            // the change.
            if (self)
                auto choosing = self->choose(mode);
        },
        [self] {
            if (!self)
                return;
            // Copied before close(), since m_inputs goes with the popover; the callback then runs
            // with the popover already closed.
            const auto open = self->m_inputs.openPendingItems;
            self->close();
            if (open)
                open();
        },
        this);
    column->addWidget(m_chips);
}

ContextPopover *ContextPopover::open(QWidget *context, Inputs inputs)
{
    auto *route = new DialogRoute(context);
    route->setBackdrop(Qt::transparent);
    auto *popover = new ContextPopover(std::move(inputs), nullptr);
    popover->m_route = route;
    // The height is read from the size hint whenever the placement is evaluated, so it follows the
    // chips' current content.
    route->setPlacement([popover](const QSize &area) {
        const int w = widthFor(area.width());
        const int h = popover->sizeHint().height();
        return QRect(area.width() - kPopoverRight - w, kPopoverTop, w, h);
    });
    route->setContent(popover);
    // The route stores this callback itself, so it holds a weak pointer to the route.
    QPointer<DialogRoute> guard(route);
    route->setOnDismiss([guard] {
        if (guard)
            guard->finish(0);
    });
    route->present();
    return popover;
}

ContextPopover::~ContextPopover() = default;

DialogRoute *ContextPopover::route() const
{
    // Defined here because QPointer::data() needs the complete DialogRoute type, which the header
    // only declares.
    return m_route.data();
}

void ContextPopover::setChipsState(WorkspaceHeaderChips::State state)
{
    m_inputs.chips = state;
    m_chips->setState(std::move(state));
    // Comes after setState(), because the fit reads the pending chip's size hint and the
    // selector's state.
    fitSelector();
}

void ContextPopover::close()
{
    // m_route turns null once the route is deleted, and isFinished() stops a second finish(), so
    // close() can be called repeatedly.
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

QCoro::Task<> ContextPopover::choose(AgentPermissionMode mode)
{
    // The route takes this popover with it: the change is held before closing.
    const auto change = m_inputs.changePermission;
    close();
    // From here on only `change` and `mode` are used, both held in the coroutine frame; touching a
    // member could reach a deleted popover.
    if (change)
        co_await change(mode);
}

void ContextPopover::fitSelector()
{
    PermissionModeSelector *selector = m_chips->selector();
    PermissionModeSelector::State state = selector->state();
    const int windowWidth = window() ? window()->width() : width();
    // What the pending chip and an 8 px gap leave for the selector: chips 500 wide with a 120 wide
    // pending chip leave 372.
    const int available = m_chips->width() - m_chips->pendingChip()->sizeHint().width() - 8;
    const SelectorFit fit = permissionSelectorFit(windowWidth, available);
    // Stops the cycle in which a new selector state causes a layout, the layout a resize, and the
    // resize another fit.
    if (state.compact == fit.compact && state.labelWidth == fit.labelWidth)
        return;
    state.compact = fit.compact;
    state.labelWidth = fit.labelWidth;
    selector->setState(state);
}

void ContextPopover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSelector();
}

void ContextPopover::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    paintFramedBox(p, this, palette.surfaceRaised, palette.border, 12);
}

} // namespace corvana

#include "moc_header_controls.cpp"
