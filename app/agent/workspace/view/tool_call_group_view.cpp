/*
 * Draws a group of tool calls as a card: a summary line on top and one foldable row per call
 * below. The group listens to each call's status and result signals and answers them, like a tap
 * on a row, with rerender(), which hands the fold state to the rows, restacks them and asks the
 * parent for a new height. The set of unfolded indexes belongs to the group; a row holds only its
 * own flag. A row works out its boxes and text lines in geometryFor(), which measuring and
 * painting both use, so the two agree.
 */
#include "app/agent/workspace/view/tool_call_group_view.h"

#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/core/date_time.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontDatabase>
#include <QHash>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>

namespace corvana {

namespace {

// The palette roles the tool rows name, on this palette's fields.
QColor toolSubtleSurfaceOf(const AppPalette &p) { return p.surfaceRaised; }
QColor toolCodeBackgroundOf(const AppPalette &p) { return p.surfaceHover; }
QColor toolPanelBackgroundOf(const AppPalette &p) { return p.surface; }
QColor toolDividerOf(const AppPalette &p) { return p.border; }
QColor toolMutedTextOf(const AppPalette &p) { return p.textTertiary; }

// Sizes in pixels. A row's label starts at 44: 10 padding, 10 dot, 8 gap, 12 icon and 4 gap.
// geometryFor(), labelRect() and paintEvent() each add this up, so a changed gap must be changed
// in all three.
constexpr int kToolGroupPadding = 10;
constexpr int kToolSummaryHeight = 36;
constexpr int kToolSummaryDotSize = 12;
constexpr int kToolSummaryIconSize = 14;
constexpr int kToolRowLineHeight = 30;
constexpr int kToolRowDotSize = 10;
constexpr int kToolRowIconSize = 12;
constexpr int kToolArrowSize = 14;
constexpr int kToolShimmerWidth = 100;
constexpr int kToolShimmerHeight = 4;
constexpr int kToolDetailsLeft = 26;
constexpr int kToolBoxPadding = 6;
constexpr int kToolResultMaxLines = 4;

// Whole seconds since the call started, truncated.
qint64 toolCallElapsedSeconds(const ToolCall &call)
{
    // A start 2.7 seconds ago gives 2. A start later than now gives zero or less, which the
    // callers hide because they show seconds only from 1 up.
    return (DateTime::now().microsecondsSinceEpoch() - call.startedAt().microsecondsSinceEpoch()) / 1'000'000;
}

// A missing map, a value that is not an object and an empty object all count as no arguments, so
// none of them makes a row expandable. showsShimmer() asks something else: whether args exist at
// all.
bool toolCallHasArgs(const ToolCall &call)
{
    const auto &args = call.args();
    return args && args->is_object() && !args->empty();
}

bool toolCallHasResult(const ToolCall &call)
{
    const auto result = call.result();
    return result && !result->isEmpty();
}

QFont toolSummaryFont()
{
    // Only the font of the style is used; the colour is left blank because paintEvent() sets the
    // pen from the palette.
    return textStyle(12, 600, QColor()).font;
}

QFont toolRowLabelFont()
{
    return textStyle(13, 500, QColor()).font;
}

QFont toolTimeFont()
{
    return textStyle(11, 400, QColor()).font;
}

QFont toolBoxTitleFont()
{
    return textStyle(10, 600, QColor()).font;
}

QFont toolMonospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

QFont toolResultFont()
{
    return textStyle(11, 400, QColor()).font;
}

int toolResultLineHeight()
{
    // 15.4 rounds to 15. Measuring and painting both step by this value, so the lines fill exactly
    // the box sized for them.
    return qRound(11 * 1.4);
}

ProcessState toolDotStateOf(ToolCallStatus status)
{
    switch (status) {
    case ToolCallStatus::running:
        return ProcessState::running;
    case ToolCallStatus::success:
        return ProcessState::success;
    // On a row, degraded and timed-out calls show the same dot as failed ones; summaryText() words
    // them differently.
    case ToolCallStatus::failed:
    case ToolCallStatus::degraded:
    case ToolCallStatus::timeout:
        return ProcessState::failed;
    }
    return ProcessState::success;
}

} // namespace

Glyph toolIcon(const QString &toolId)
{
    // Built on the first call and reused after that. An id that is not in the table gets the
    // wrench, so a new tool works without an entry.
    static const QHash<QString, Glyph> icons{
        {QStringLiteral("search_clients"), Glyph::search},
        {QStringLiteral("search_contacts"), Glyph::addressBook},
        {QStringLiteral("get_followups"), Glyph::history},
        {QStringLiteral("get_projects"), Glyph::folder},
        {QStringLiteral("get_contracts"), Glyph::document},
        {QStringLiteral("save_followup"), Glyph::notePen},
        {QStringLiteral("create_client"), Glyph::personAdd},
        {QStringLiteral("get_daily_brief"), Glyph::sun},
        {QStringLiteral("search_knowledge"), Glyph::openBook},
        {QStringLiteral("get_client_detail"), Glyph::infoOutline},
        {QStringLiteral("list_clients"), Glyph::bulletedList},
    };
    return icons.value(toolId, Glyph::wrench);
}

// --- ToolCallRowView --------------------------------------------------------

struct ToolCallRowView::Geometry
{
    int height = 0;
    QRect line;        // the label line
    QRect shimmer;     // empty when not shown
    QRect parameters;  // empty when not shown
    QRect result;      // empty when not shown
    QStringList parameterLines;
    QStringList resultLines;
};

ToolCallRowView::ToolCallRowView(std::shared_ptr<ToolCall> call, std::function<void()> onTap, QWidget *parent)
    : Clickable({}, parent)
    , m_call(std::move(call))
    , m_onTap(std::move(onTap))
{
    // A row starts without an action, and refresh() gives it m_onTap only while there is something
    // to unfold; without one the cursor stays an arrow.
    setInactiveCursor(Qt::ArrowCursor);
    m_dot = new StepStatusDot(ProcessState::success, kToolRowDotSize, this);
    refresh();
}

QString ToolCallRowView::labelText() const
{
    return m_call->isRunning() ? toolProgressText(m_call->name()) : toolStepName(m_call->name());
}

QString ToolCallRowView::timeText() const
{
    // A known duration wins. Otherwise a running call shows whole seconds from 1 up, such as 3s;
    // its first second shows nothing, and neither does an ended call without a duration.
    if (const auto duration = toolCallDuration(*m_call))
        return formatToolDuration(*duration);
    if (m_call->isRunning()) {
        const qint64 seconds = toolCallElapsedSeconds(*m_call);
        if (seconds >= 1)
            return QString::number(seconds) + u's';
    }
    return QString();
}

ProcessState ToolCallRowView::dotState() const
{
    return toolDotStateOf(m_call->status());
}

bool ToolCallRowView::isExpandable() const
{
    return toolCallHasArgs(*m_call) || toolCallHasResult(*m_call);
}

bool ToolCallRowView::showsShimmer() const
{
    // An empty argument map is still arguments: only a call with none at all shimmers.
    return m_call->isRunning() && !m_call->args();
}

QStringList ToolCallRowView::parameterLines() const
{
    // This accessor and the ones for the boxes lay the row out afresh at its present width;
    // nothing is cached, so they follow the call's current data.
    return geometryFor(width()).parameterLines;
}

QStringList ToolCallRowView::resultLines() const
{
    return geometryFor(width()).resultLines;
}

QRect ToolCallRowView::parameterBoxRect() const
{
    return geometryFor(width()).parameters;
}

QRect ToolCallRowView::resultBoxRect() const
{
    return geometryFor(width()).result;
}

QRect ToolCallRowView::labelRect() const
{
    const QRect line = geometryFor(width()).line;
    const int left = kToolGroupPadding + kToolRowDotSize + 8 + kToolRowIconSize + 4;
    return QRect(left, line.top(), std::max(0, line.right() - left), line.height());
}

QRect ToolCallRowView::dotRect() const
{
    return m_dot->geometry();
}

QRect ToolCallRowView::shimmerRect() const
{
    return m_shimmer ? m_shimmer->geometry() : QRect();
}

void ToolCallRowView::setUnfolded(bool unfolded)
{
    m_unfolded = unfolded;
    // Runs even when the flag is unchanged, because the group's rerender() relies on this call to
    // bring status and result changes into the row.
    refresh();
}

void ToolCallRowView::refresh()
{
    static_cast<StepStatusDot *>(m_dot)->setState(dotState());
    if (showsShimmer() && !m_shimmer) {
        m_shimmer = new ShimmerBar(kToolShimmerWidth, {&AppPalette::accent, 0.15}, {&AppPalette::accent, 0.5}, this);
        // A child created after its parent is already visible stays hidden until show() is called.
        m_shimmer->show();
    } else if (!showsShimmer() && m_shimmer) {
        delete m_shimmer;
        m_shimmer = nullptr;
    }
    // The action is replaced only when it no longer matches, for example when the first result
    // arrives on a call without arguments.
    if (isExpandable() != hasAction())
        setAction(isExpandable() ? m_onTap : std::function<void()>());
    setAccessibleName(labelText());
    placeIndicators();
    update();
}

ToolCallRowView::Geometry ToolCallRowView::geometryFor(int width) const
{
    Geometry g;
    const int right = width - kToolGroupPadding;
    // The top pixel is left for the divider, so the line covers 1 to 30. QRect::bottom() is the
    // last pixel inside, hence the + 1 below: a folded row without shimmer is 31 high.
    g.line = QRect(0, 1, std::max(0, width), kToolRowLineHeight);
    int y = g.line.bottom() + 1;
    if (showsShimmer()) {
        const int left = kToolGroupPadding + kToolRowDotSize + 8 + kToolRowIconSize + 4;
        // With y at 31 the bar covers 35 to 38, and the 6 pixels below it make the row 45 high.
        g.shimmer = QRect(left, y + 4, kToolShimmerWidth, kToolShimmerHeight);
        y = g.shimmer.bottom() + 1 + 6;
    }
    if (m_unfolded && isExpandable()) {
        const int boxLeft = kToolDetailsLeft;
        // At a width of 360 the boxes are 324 wide, from 26 to 350, and their text has 312 after
        // the padding on both sides. The max() calls keep very narrow widths from going negative.
        const int boxWidth = std::max(0, right - boxLeft);
        const int inner = std::max(0, boxWidth - 2 * kToolBoxPadding);
        const QFontMetrics titleMetrics(toolBoxTitleFont());
        bool anyBox = false;
        if (toolCallHasArgs(*m_call)) {
            const QFontMetrics mono(toolMonospaceFont());
            const Json &args = *m_call->args();
            // One line for each key, cut with an ellipsis to fit, so the box height depends on the
            // number of arguments and not on the length of their values.
            for (auto it = args.begin(); it != args.end(); ++it)
                g.parameterLines << mono.elidedText(json::toQString(it.key()) + QStringLiteral(": ") + json::textOf(it.value()),
                                                    Qt::ElideRight, inner);
            // Padding, title, a gap of 2, the lines, padding: paintEvent() walks down in the same
            // steps, so the two must change together.
            const int h = kToolBoxPadding + titleMetrics.height() + 2 + static_cast<int>(g.parameterLines.size()) * mono.height()
                          + kToolBoxPadding;
            g.parameters = QRect(boxLeft, y, boxWidth, h);
            y = g.parameters.bottom() + 1;
            anyBox = true;
        }
        if (toolCallHasResult(*m_call)) {
            if (anyBox)
                y += 4;
            const QFont font = toolResultFont();
            const QStringList lines = wrapTextLines(*m_call->result(), font, inner);
            // Wrapped first, then limited to 4 lines, so a long result takes at most 4 × 15 = 60
            // pixels of text height.
            g.resultLines = elideTextLines(lines, font, inner, kToolResultMaxLines);
            const int h = kToolBoxPadding + titleMetrics.height() + 2
                          + static_cast<int>(g.resultLines.size()) * toolResultLineHeight() + kToolBoxPadding;
            g.result = QRect(boxLeft, y, boxWidth, h);
            y = g.result.bottom() + 1;
        }
        y += 8;
    }
    g.height = y;
    return g;
}

int ToolCallRowView::heightForWidth(int width) const
{
    return geometryFor(width).height;
}

void ToolCallRowView::placeIndicators()
{
    const Geometry g = geometryFor(width());
    // center() rounds the middle of 1 to 30 down to 15. The + 1 puts the 10 pixel dot at 11 to 20,
    // around the 16 on which paintEvent() centres the icon and the arrow.
    m_dot->move(kToolGroupPadding, g.line.center().y() - kToolRowDotSize / 2 + 1);
    if (m_shimmer)
        m_shimmer->move(g.shimmer.topLeft());
}

void ToolCallRowView::resizeEvent(QResizeEvent *event)
{
    Clickable::resizeEvent(event);
    placeIndicators();
}

void ToolCallRowView::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    const Geometry g = geometryFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool running = m_call->isRunning();

    // The divider above the row.
    p.fillRect(QRect(kToolGroupPadding, 0, std::max(0, width() - 2 * kToolGroupPadding), 1), withAlpha(toolDividerOf(palette), 0.5));

    int x = kToolGroupPadding + kToolRowDotSize + 8;
    const int lineCentre = g.line.center().y() + 1;
    paintGlyph(p, toolIcon(m_call->name()), QRectF(x, lineCentre - kToolRowIconSize / 2.0, kToolRowIconSize, kToolRowIconSize),
               palette.textPrimary);
    x += kToolRowIconSize + 4;

    // Moves inwards as things are placed from the right edge. At a width of 360 it goes from 350
    // to 330 when the arrow and its gap take 20.
    int right = width() - kToolGroupPadding;
    if (isExpandable()) {
        const QRectF arrow(right - kToolArrowSize, lineCentre - kToolArrowSize / 2.0, kToolArrowSize, kToolArrowSize);
        paintGlyph(p, m_unfolded ? Glyph::arrowUp : Glyph::arrowDown, arrow, toolMutedTextOf(palette));
        right -= kToolArrowSize + 6;
    }

    const QString time = timeText();
    const QFontMetrics timeMetrics(toolTimeFont());
    const int timeWidth = time.isEmpty() ? 0 : timeMetrics.horizontalAdvance(time);
    const QFont labelFont = toolRowLabelFont();
    const QFontMetrics labelMetrics(labelFont);
    // Room for the time is set aside before the label is elided, so a long label loses letters and
    // the time stays whole. From 44 to 330 there are 286 pixels; a time 20 wide leaves 260.
    const int labelRoom = std::max(0, right - x - (time.isEmpty() ? 0 : 6 + timeWidth));
    const QString label = labelMetrics.elidedText(labelText(), Qt::ElideRight, labelRoom);
    p.setFont(labelFont);
    p.setPen(running ? palette.accent : palette.textPrimary);
    const QRect labelBox(x, g.line.top(), labelRoom, g.line.height());
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!time.isEmpty()) {
        const int timeX = x + labelMetrics.horizontalAdvance(label) + 6;
        p.setFont(toolTimeFont());
        // Accent until the call has an end time, muted afterwards.
        p.setPen(m_call->endedAt() ? toolMutedTextOf(palette) : withAlpha(palette.accent, 0.7));
        p.drawText(QRect(timeX, g.line.top(), timeWidth + 2, g.line.height()), Qt::AlignLeft | Qt::AlignVCenter, time);
    }

    const QFont titleFont = toolBoxTitleFont();
    const QFontMetrics titleMetrics(titleFont);
    if (!g.parameters.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(toolCodeBackgroundOf(palette), 0.5));
        p.drawRoundedRect(QRectF(g.parameters), 4, 4);
        p.setFont(titleFont);
        p.setPen(toolMutedTextOf(palette));
        int y = g.parameters.top() + kToolBoxPadding;
        const int left = g.parameters.left() + kToolBoxPadding;
        const int inner = g.parameters.width() - 2 * kToolBoxPadding;
        p.drawText(QRect(left, y, inner, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("参数"));
        y += titleMetrics.height() + 2;
        const QFont mono = toolMonospaceFont();
        const QFontMetrics monoMetrics(mono);
        p.setFont(mono);
        p.setPen(palette.textPrimary);
        for (const QString &line : g.parameterLines) {
            p.drawText(QRect(left, y, inner, monoMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += monoMetrics.height();
        }
    }
    if (!g.result.isEmpty()) {
        p.setPen(QPen(withAlpha(palette.accent, 0.2), 0.5));
        p.setBrush(toolPanelBackgroundOf(palette));
        // Half of the 0.5 pen on each side keeps the outline within the box.
        p.drawRoundedRect(QRectF(g.result).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
        p.setFont(titleFont);
        p.setPen(palette.accent);
        int y = g.result.top() + kToolBoxPadding;
        const int left = g.result.left() + kToolBoxPadding;
        const int inner = g.result.width() - 2 * kToolBoxPadding;
        p.drawText(QRect(left, y, inner, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("结果"));
        y += titleMetrics.height() + 2;
        p.setFont(toolResultFont());
        p.setPen(palette.textSecondary);
        for (const QString &line : g.resultLines) {
            p.drawText(QRect(left, y, inner, toolResultLineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += toolResultLineHeight();
        }
    }

    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        paintFocusRing(p, shape, this);
    }
}

// --- ToolCallGroupView ------------------------------------------------------

ToolCallGroupView::ToolCallGroupView(QList<ToolCallPtr> calls, QWidget *parent)
    : QWidget(parent)
    , m_calls(std::move(calls))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth() only when the size policy says that height depends on
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("工具调用"));
    m_summaryDot = new StepStatusDot(ProcessState::success, kToolSummaryDotSize, this);
    for (int i = 0; i < m_calls.size(); ++i) {
        const ToolCallPtr &call = m_calls.at(i);
        // Rows are created only here, so a row keeps its index for the group's life, and that
        // index is its key in m_unfolded. The row is a child of the group, so the captured this is
        // valid for its taps.
        auto *row = new ToolCallRowView(call, [this, i] { toggleRow(i); }, this);
        m_rows.push_back(row);
        // With this as the receiver, the connections end when the group is destroyed, even if the
        // calls live on elsewhere.
        connect(call.get(), &ToolCall::statusChanged, this, &ToolCallGroupView::rerender);
        connect(call.get(), &ToolCall::resultChanged, this, &ToolCallGroupView::rerender);
    }
    rerender();
}

ToolCallGroupView::~ToolCallGroupView() = default;

// Names first, then a state. Three finished calls give the first two names joined by 、 and then 等
// 3 个工具 · 完成; while one still runs, dots replace the count. A single call uses its progress
// wording while it runs.
QString ToolCallGroupView::summaryText() const
{
    const bool anyRunning = std::any_of(m_calls.begin(), m_calls.end(), [](const auto &c) { return c->isRunning(); });
    const bool anyFailed = std::any_of(m_calls.begin(), m_calls.end(),
                                       [](const auto &c) { return c->status() == ToolCallStatus::failed; });
    const bool anyDegraded = std::any_of(m_calls.begin(), m_calls.end(), [](const auto &c) {
        return c->status() == ToolCallStatus::degraded || c->status() == ToolCallStatus::timeout;
    });
    const qsizetype n = m_calls.size();
    QString names;
    if (n == 1) {
        names = anyRunning ? toolProgressText(m_calls.front()->name()) : toolStepName(m_calls.front()->name());
    } else {
        QStringList firstTwo;
        for (qsizetype i = 0; i < std::min<qsizetype>(2, n); ++i)
            firstTwo << toolStepName(m_calls.at(i)->name());
        names = firstTwo.join(QStringLiteral("、"));
        names += anyRunning ? QStringLiteral("...") : QStringLiteral("等 ") + QString::number(n) + QStringLiteral(" 个工具");
    }
    QString tail;
    // Only a single running call shows its seconds. Below 1 second the tail stays empty and
    // becomes 执行中 further down.
    if (anyRunning && n == 1) {
        const qint64 seconds = toolCallElapsedSeconds(*m_calls.front());
        if (seconds >= 1)
            tail = QString::number(seconds) + u's';
    }
    if (tail.isEmpty()) {
        // The order decides: a failure is reported even while other calls run, and 已降级 appears
        // only when nothing has failed or is running.
        if (anyFailed)
            tail = QStringLiteral("失败");
        else if (anyRunning)
            tail = QStringLiteral("执行中");
        else if (anyDegraded)
            tail = QStringLiteral("已降级");
        else
            tail = QStringLiteral("完成");
    }
    return names + QStringLiteral(" · ") + tail;
}

ProcessState ToolCallGroupView::summaryState() const
{
    // Failure outranks running, as in summaryText(). An empty group counts as success because
    // any_of over nothing is false.
    if (std::any_of(m_calls.begin(), m_calls.end(), [](const auto &c) { return c->status() == ToolCallStatus::failed; }))
        return ProcessState::failed;
    if (std::any_of(m_calls.begin(), m_calls.end(), [](const auto &c) { return c->isRunning(); }))
        return ProcessState::running;
    return ProcessState::success;
}

Glyph ToolCallGroupView::summaryIcon() const
{
    return m_calls.size() == 1 ? toolIcon(m_calls.front()->name()) : Glyph::wrench;
}

QRect ToolCallGroupView::summaryRect() const
{
    return QRect(0, 0, width(), kToolSummaryHeight);
}

QRect ToolCallGroupView::summaryDotRect() const
{
    return m_summaryDot->geometry();
}

QRect ToolCallGroupView::summaryTextRect() const
{
    const int left = kToolGroupPadding + kToolSummaryDotSize + 8;
    const int right = width() - kToolGroupPadding - kToolSummaryIconSize - 8;
    return QRect(left, 0, std::max(0, right - left), kToolSummaryHeight);
}

ToolCallRowView *ToolCallGroupView::row(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)];
}

void ToolCallGroupView::toggleRow(int row)
{
    if (row < 0 || row >= rowCount() || !m_rows[static_cast<std::size_t>(row)]->isExpandable())
        return;
    // remove() returns true when the row was open, which folds it; only otherwise is the index
    // inserted.
    if (!m_unfolded.remove(row))
        m_unfolded.insert(row);
    rerender();
}

int ToolCallGroupView::heightForWidth(int width) const
{
    int h = kToolSummaryHeight;
    for (const ToolCallRowView *row : m_rows)
        h += row->heightForWidth(width);
    // Three folded rows without shimmer give 36 + 3 × 31 + 2 = 131. The last 2 pixels keep the
    // bottom row off the card's lower edge.
    return h + 2;
}

QSize ToolCallGroupView::sizeHint() const
{
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

QSize ToolCallGroupView::minimumSizeHint() const
{
    // Unfolded details count here too, so the minimum grows when a row opens.
    return QSize(160, heightForWidth(160));
}

void ToolCallGroupView::rerender()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // This comes before layoutRows(), because setUnfolded() also refreshes the row from its
        // call and the row must be measured in its new state.
        m_rows[i]->setUnfolded(m_unfolded.contains(static_cast<int>(i)));
    }
    static_cast<StepStatusDot *>(m_summaryDot)->setState(summaryState());
    layoutRows();
    // Tells the parent's layout that the height has changed; without it an unfolded row could be
    // cut off at the old height.
    updateGeometry();
    update();
}

void ToolCallGroupView::layoutRows()
{
    m_summaryDot->move(kToolGroupPadding, (kToolSummaryHeight - kToolSummaryDotSize) / 2);
    int y = kToolSummaryHeight;
    for (ToolCallRowView *row : m_rows) {
        // The rows are stacked by hand, each as tall as it reports for the group's width, so this
        // must run after every change of width, fold or content.
        const int h = row->heightForWidth(width());
        row->setGeometry(0, y, width(), h);
        y += h;
    }
}

bool ToolCallGroupView::event(QEvent *event)
{
    // Colours are looked up in paintEvent(), so a repaint is enough to take on a new theme.
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

void ToolCallGroupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

void ToolCallGroupView::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const ProcessState state = summaryState();
    const QColor borderRole = state == ProcessState::failed    ? palette.danger
                              : state == ProcessState::running ? palette.accent
                                                               : palette.success;
    p.setPen(QPen(withAlpha(borderRole, 0.3), 0.8));
    p.setBrush(withAlpha(toolSubtleSurfaceOf(palette), 0.5));
    // 0.4 is half of the 0.8 pen, which keeps the whole stroke inside the widget instead of
    // clipped at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 10, 10);

    const QRectF icon(width() - kToolGroupPadding - kToolSummaryIconSize, (kToolSummaryHeight - kToolSummaryIconSize) / 2.0,
                      kToolSummaryIconSize, kToolSummaryIconSize);
    paintGlyph(p, summaryIcon(), icon, palette.textPrimary);

    const QRect textBox = summaryTextRect();
    const QFont font = toolSummaryFont();
    p.setFont(font);
    const bool anyRunning = std::any_of(m_calls.begin(), m_calls.end(), [](const auto &c) { return c->isRunning(); });
    // Tested apart from summaryState(): the text stays accent while any call runs, even when a
    // failure has already turned the border to danger.
    p.setPen(anyRunning ? palette.accent : palette.textPrimary);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(summaryText(), Qt::ElideRight, textBox.width()));
}

} // namespace corvana

#include "moc_tool_call_group_view.cpp"
