/*
 * Builds two workspace cards: a log of agent actions with undo and expandable plan steps, and a
 * daily brief with retry and quick actions. Both follow one pattern: state goes into members
 * first, then redraw() discards the content and builds it anew from them. Loading runs in
 * coroutines that redraw once to show a busy ring and again with the result, checking after the
 * wait that the widget still exists. The free functions ahead of the classes turn record fields
 * into row texts and decide whether an undo is still open.
 */
#include "app/agent/workspace/cards/action_log.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace corvana {

using namespace cards;
using agent_api::AgentActionRecord;

namespace {

// A rebuild may be asked from a button of the rows it replaces: they go after the event.
void clearLayoutLater(QLayout *layout)
{
    // takeAt() hands each item over to this loop, which must delete it; a spacer has neither
    // widget nor layout and simply goes with its item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden at once; otherwise it
            // could stay visible beside its replacement.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Deleting a layout does not delete the widgets it manages, so a nested one is emptied
            // first.
            clearLayoutLater(inner);
        }
        delete item;
    }
}

// Pads with a zero to two places: 5 becomes "05", 12 stays "12".
QString logTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Only the clock is padded, so 3 July at 9:05 local time gives "7/3 09:05".
QString actionTimeText(const DateTime &at)
{
    const DateTime local = at.toLocal();
    return QString::number(local.month()) + QStringLiteral("/") + QString::number(local.day()) + QStringLiteral(" ")
        + logTwoDigits(local.hour()) + QStringLiteral(":") + logTwoDigits(local.minute());
}

// An unlisted tool name comes back unchanged, so a row without an intent summary still gets a
// title.
QString actionKindLabel(const QString &tool)
{
    if (tool == u"archive_pending")
        return QStringLiteral("归档待确认");
    if (tool == u"save_followup")
        return QStringLiteral("写入跟进");
    if (tool == u"save_war_report")
        return QStringLiteral("保存战报");
    return tool;
}

QString actionStatusLabel(const AgentActionRecord &record)
{
    // The rollback time outranks the status: a record still marked "committed" but with
    // rolledBackAt set reads "已撤销". canQuickUndo() gives it the same precedence.
    if (record.rolledBackAt || record.status == u"rolled_back")
        return QStringLiteral("已撤销");
    if (record.status == u"committed")
        return QStringLiteral("已提交");
    if (record.status == u"failed")
        return QStringLiteral("失败");
    return record.status;
}

QString actionOriginLabel(const std::optional<QString> &source)
{
    // No source gives an empty text, while a value outside the three known ones is shown raw.
    if (!source)
        return QString();
    if (*source == u"keyword")
        return QStringLiteral("快捷");
    if (*source == u"planner")
        return QStringLiteral("Planner");
    if (*source == u"degraded")
        return QStringLiteral("降级");
    return *source;
}

QString planStepToolLabel(const QString &tool)
{
    // Built on the first call and reused afterwards. The three tools known to actionKindLabel()
    // carry the same wording here, so a changed label needs editing in both places to stay equal.
    static const QHash<QString, QString> labels{
        {QStringLiteral("search_clients"), QStringLiteral("搜索客户")},
        {QStringLiteral("generate_war_report"), QStringLiteral("生成战报")},
        {QStringLiteral("get_daily_brief"), QStringLiteral("今日简报")},
        {QStringLiteral("list_pending"), QStringLiteral("待确认")},
        {QStringLiteral("count_clients"), QStringLiteral("客户统计")},
        {QStringLiteral("get_client_summary"), QStringLiteral("客户详情")},
        {QStringLiteral("get_sales_funnel"), QStringLiteral("销售漏斗")},
        {QStringLiteral("navigate_to"), QStringLiteral("页面跳转")},
        {QStringLiteral("cannot_do"), QStringLiteral("能力边界")},
        {QStringLiteral("get_pending_context"), QStringLiteral("待确认上下文")},
        {QStringLiteral("draft_archive_pending"), QStringLiteral("归档草稿")},
        {QStringLiteral("archive_pending"), QStringLiteral("归档待确认")},
        {QStringLiteral("draft_followup"), QStringLiteral("跟进草稿")},
        {QStringLiteral("save_followup"), QStringLiteral("写入跟进")},
        {QStringLiteral("save_war_report"), QStringLiteral("保存战报")},
        {QStringLiteral("clarify"), QStringLiteral("澄清")},
    };
    // The tool name is its own default, so a tool without an entry appears under its raw name.
    return labels.value(tool, tool);
}

QString planStepStatusLabel(const QString &status)
{
    if (status == u"done")
        return QStringLiteral("已完成");
    if (status == u"running")
        return QStringLiteral("执行中");
    if (status == u"pending")
        return QStringLiteral("待确认");
    if (status == u"error")
        return QStringLiteral("失败");
    if (status == u"skipped")
        return QStringLiteral("已跳过");
    return status;
}

// The shown number is the index plus one: index 0, tool "list_pending" and status "done" give "1.
// 待确认 — 已完成".
QString planStepLine(const agent_api::PlanTraceStep &step)
{
    return QString::number(step.index + 1) + QStringLiteral(". ") + planStepToolLabel(step.tool) + QStringLiteral(" — ")
        + planStepStatusLabel(step.status);
}

QString actionSubtitle(const AgentActionRecord &record)
{
    QString text = actionStatusLabel(record) + QStringLiteral(" · ") + actionOriginLabel(record.routingSource);
    // A committed keyword action with 3 steps and 2 items reads "已提交 · 快捷 · 3 步 · 2 项 · 7/3
    // 09:05"; with a step count of 0 or none, the "3 步" part drops out.
    if (record.planStepCount && *record.planStepCount >= 1)
        text += QStringLiteral(" · ") + QString::number(*record.planStepCount) + QStringLiteral(" 步");
    return text + QStringLiteral(" · ") + QString::number(record.itemCount) + QStringLiteral(" 项 · ")
        + actionTimeText(record.createdAt);
}

bool canQuickUndo(const AgentActionRecord &record, const DateTime &now)
{
    // The deadline is exclusive: at the very microsecond it is reached, undo is closed. A record
    // without a deadline does not qualify, and that test also guards the dereference after it.
    return record.status == u"committed" && !record.rolledBackAt && record.quickUndoDeadline
        && now.microsecondsSinceEpoch() < record.quickUndoDeadline->microsecondsSinceEpoch();
}

AgentActionLog::AgentActionLog(QList<AgentActionRecord> records, std::function<void(const QString &)> undo,
                               FetchPlan fetchPlan, bool busy, QWidget *parent)
    : QWidget(parent), m_records(std::move(records)), m_onUndo(std::move(undo)), m_fetchPlan(std::move(fetchPlan)),
      m_busy(busy)
{
    setObjectName(QStringLiteral("agent_action_log"));
    QVBoxLayout *outer = plainColumn(this);
    m_rows = new QWidget;
    m_column = plainColumn(m_rows, 6);
    auto *scroll = bareScrollArea(m_rows, Qt::Vertical, this);
    scroll->setMaximumHeight(250);
    outer->addWidget(scroll);
    // The timer and the column must exist before the first redraw(), which fills the column and
    // ends by arming the timer. Single shot is enough, since every redraw() arms it again as
    // needed.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &AgentActionLog::redraw);
    redraw();
}

// One timer serves the whole log, set to the nearest deadline among the records that can still be
// undone. When it fires, redraw() leaves out the expired button and comes back here for the next
// deadline.
void AgentActionLog::armDeadline()
{
    m_deadline->stop();
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const AgentActionRecord &record : m_records) {
        if (canQuickUndo(record, DateTime::now()))
            nearest = qMin(nearest, record.quickUndoDeadline->microsecondsSinceEpoch());
    }
    // An untouched maximum means that no record can be undone, so the timer stays stopped.
    if (nearest == std::numeric_limits<qint64>::max())
        return;
    // One millisecond past the deadline, so the redraw sees it passed.
    const qint64 waitMs = (nearest - now) / 1000 + 1;
    // The division drops the fraction, so 1500 µs left gives 1 + 1 = 2 ms. A wait beyond the int
    // range is cut to about 24.8 days; the early redraw then just arms the timer again.
    m_deadline->start(int(qBound<qint64>(0, waitMs, qint64(std::numeric_limits<int>::max()))));
}

void AgentActionLog::redraw()
{
    clearLayoutLater(m_column);
    // These lists point at buttons now waiting for deletion, so they are emptied with the column
    // and refilled below.
    m_undo.clear();
    m_steps.clear();
    // One clock reading serves all rows, so they are judged against the same moment.
    const DateTime now = DateTime::now();
    for (const AgentActionRecord &record : m_records) {
        auto *entry = new QWidget(m_rows);
        entry->setObjectName(QStringLiteral("agent_action_entry"));
        QVBoxLayout *entryColumn = plainColumn(entry);
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = styledText(record.intentSummary ? *record.intentSummary : actionKindLabel(record.triggerTool), 14,
                                 500, &AppPalette::textPrimary, entry);
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *subtitle = styledText(actionSubtitle(record), 13, 400, &AppPalette::textSecondary, entry);
        subtitle->setObjectName(QStringLiteral("agent_action_subtitle"));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        const QString planId = record.planId.value_or(QString());
        // m_expanded holds a single record id, so opening another row closes the previous one. A
        // record without a plan id gets no steps button and cannot expand.
        const bool expanded = !planId.isEmpty() && m_expanded == record.id;
        if (!planId.isEmpty()) {
            QPointer<AgentActionLog> self(this);
            auto *steps = new CorvanaButton(expanded ? QStringLiteral("收起") : QStringLiteral("步骤"),
                                            [self, record] {
                                                // The guard covers a press after the log is gone.
                                                // Dropping the returned task does not stop the
                                                // coroutine, which runs on by itself.
                                                if (self)
                                                    auto toggling = self->toggleSteps(record);
                                            },
                                            CorvanaButtonVariant::ghost, CorvanaButtonSize::small, entry);
            steps->setObjectName(QStringLiteral("agent_action_steps"));
            m_steps.append(steps);
            row->addWidget(steps);
        }
        if (canQuickUndo(record, now)) {
            row->addSpacing(6);
            // While busy, or without an undo handler, the button gets an empty action; busy also
            // disables it. The action holds copies of the handler and the id, so it depends on
            // neither the log nor its record list.
            std::function<void()> press;
            if (!m_busy && m_onUndo)
                press = [undo = m_onUndo, id = record.id] { undo(id); };
            auto *undo = new CorvanaButton(QStringLiteral("撤销"), std::move(press), CorvanaButtonVariant::ghost,
                                           CorvanaButtonSize::small, entry);
            undo->setEnabled(!m_busy);
            undo->setObjectName(QStringLiteral("agent_action_undo"));
            m_undo.append(undo);
            row->addWidget(undo);
        }
        entryColumn->addLayout(row);
        if (expanded) {
            entryColumn->addSpacing(6);
            // The open row shows a running fetch, a plan with steps, or a notice; the notice
            // covers both a missing plan and one without steps.
            if (m_loading) {
                entryColumn->addWidget(new BusyRing(20, entry), 0, Qt::AlignLeft);
            } else if (m_plan && !m_plan->steps.isEmpty()) {
                auto *box = new ConversationFrame(
                    ConversationFrame::rounded(8, nullptr, 0, &AppPalette::border, 1.0), entry);
                box->setObjectName(QStringLiteral("agent_action_plan"));
                auto *planColumn = new QVBoxLayout(box);
                planColumn->setContentsMargins(10, 8, 10, 8);
                planColumn->setSpacing(0);
                planColumn->addWidget(secondaryText(
                    QStringLiteral("Plan · ") + m_plan->intentSummary.value_or(m_plan->id), box));
                planColumn->addSpacing(6);
                for (const agent_api::PlanTraceStep &step : m_plan->steps) {
                    auto *line = styledText(planStepLine(step), 13, 400, &AppPalette::textPrimary, box);
                    line->setObjectName(QStringLiteral("agent_action_plan_step"));
                    planColumn->addWidget(line);
                    planColumn->addSpacing(4);
                }
                entryColumn->addWidget(box);
            } else {
                auto *none = secondaryText(QStringLiteral("暂无步骤详情"), entry);
                none->setObjectName(QStringLiteral("agent_action_no_steps"));
                entryColumn->addWidget(none);
            }
        }
        m_column->addWidget(entry);
    }
    // The stretch takes up spare height, so a short log keeps its rows at the top.
    m_column->addStretch(1);
    armDeadline();
}

// Opens a row and fetches its plan, or closes the row if it is already open. The record comes by
// value because redraw() schedules the pressed button for deletion, along with the lambda holding
// the original; the coroutine's own copy survives the wait.
QCoro::Task<> AgentActionLog::toggleSteps(AgentActionRecord record)
{
    const QString planId = record.planId.value_or(QString());
    if (planId.isEmpty())
        co_return;
    // Closing forgets the plan, so the next opening fetches it anew. A fetch under way is not
    // cancelled; the id check after the wait discards its result unless the same row was opened
    // again meanwhile.
    if (m_expanded == record.id) {
        m_expanded.reset();
        m_plan.reset();
        redraw();
        co_return;
    }
    QPointer<AgentActionLog> self(this);
    m_expanded = record.id;
    // The previous plan goes before the redraw, so the newly opened row cannot show another
    // record's steps.
    m_plan.reset();
    m_loading = true;
    redraw();
    std::optional<agent_api::PlanTrace> plan;
    // Without a fetcher nothing is awaited, and the row goes straight to the empty notice.
    if (m_fetchPlan)
        plan = co_await m_fetchPlan(planId);
    // The log may have been destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    // A newer toggle owns the expanded row now.
    if (m_expanded != record.id)
        co_return;
    // If row B was opened while row A was loading, A's reply has already returned above, leaving
    // m_loading set for B's own fetch.
    m_loading = false;
    m_plan = plan;
    redraw();
}

DailyBriefCard::DailyBriefCard(bool workspaceLoading, std::optional<agent_api::AgentBrief> brief,
                               std::function<void(const QString &)> onQuickAction, QWidget *parent)
    : QWidget(parent), m_workspaceLoading(workspaceLoading), m_brief(std::move(brief)),
      m_onQuickAction(std::move(onQuickAction))
{
    setObjectName(QStringLiteral("daily_brief_card"));
    QVBoxLayout *outer = plainColumn(this);
    m_body = new QWidget;
    m_column = plainColumn(m_body);
    auto *card = new CorvanaCard(m_body, CorvanaCardVariant::defaultCard, {}, false, this);
    card->setInnerSpace(QMargins(16, 16, 16, 16));
    outer->addWidget(card);
    outer->addStretch(1);
    redraw();
}

void DailyBriefCard::setInputs(bool workspaceLoading, std::optional<agent_api::AgentBrief> brief)
{
    // A brief fetched by reload() is dropped only when a workspace load begins, on the step from
    // false to true; repeated calls with the same value keep it.
    if (workspaceLoading && !m_workspaceLoading)
        m_ownBrief.reset();
    m_workspaceLoading = workspaceLoading;
    m_brief = std::move(brief);
    redraw();
}

QCoro::Task<> DailyBriefCard::reload()
{
    // One reload at a time: a call during a running one returns at once.
    if (m_loading)
        co_return;
    QPointer<DailyBriefCard> self(this);
    m_loading = true;
    redraw();
    const std::optional<agent_api::AgentBrief> loaded = co_await agent_api::fetchAgentBrief();
    if (!self)
        co_return;
    // A fetch that yields nothing leaves the earlier own brief in place.
    if (loaded)
        m_ownBrief = loaded;
    m_loading = false;
    redraw();
}

void DailyBriefCard::redraw()
{
    clearLayoutLater(m_column);
    // Both refer to widgets just scheduled for deletion. They are reset ahead of the early
    // returns, so a loading card exposes no stale buttons.
    m_retry = nullptr;
    m_actions.clear();
    if (m_workspaceLoading || m_loading) {
        m_column->addWidget(new BusyRing(24, m_body), 0, Qt::AlignHCenter);
        return;
    }
    // The workspace's brief wins over the one from reload(). Both operands are lvalues of one
    // type, so the reference binds to the member without a copy.
    const std::optional<agent_api::AgentBrief> &brief = m_brief ? m_brief : m_ownBrief;
    if (!brief) {
        // Local data mode gets its own wording and no retry button, so m_retry stays null there.
        const bool local = isLocalDataMode();
        m_column->addWidget(IconButton::mark(Glyph::cloudOff, 28, &AppPalette::textSecondary, m_body), 0,
                            Qt::AlignHCenter);
        m_column->addSpacing(8);
        auto *title = styledText(local ? QStringLiteral("本地数据模式下暂不支持今日简报") : QStringLiteral("今日简报加载失败"),
                                 14, 600, &AppPalette::textPrimary, m_body);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setObjectName(QStringLiteral("daily_brief_notice"));
        m_column->addWidget(title);
        m_column->addSpacing(4);
        auto *line = styledText(local ? QStringLiteral("今日简报由云端销售数据聚合生成，本地数据模式下暂不可用")
                                      : QStringLiteral("请检查网络后重试"),
                                12, 400, &AppPalette::textSecondary, m_body);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        m_column->addWidget(line);
        if (!local) {
            m_column->addSpacing(12);
            QPointer<DailyBriefCard> self(this);
            m_retry = new CorvanaButton(QStringLiteral("重试"),
                                        [self] {
                                            if (self)
                                                auto reloading = self->reload();
                                        },
                                        CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_body);
            m_retry->setObjectName(QStringLiteral("daily_brief_retry"));
            m_column->addWidget(m_retry, 0, Qt::AlignHCenter);
        }
        return;
    }
    m_column->addWidget(sectionTitleText(QStringLiteral("今日简报"), m_body));
    m_column->addSpacing(8);
    for (const QString &bullet : brief->bullets) {
        auto *line = bodyText(QStringLiteral("• ") + bullet, m_body);
        line->setObjectName(QStringLiteral("daily_brief_bullet"));
        m_column->addWidget(line);
        m_column->addSpacing(4);
    }
    m_column->addSpacing(12);
    auto *flowBox = new QWidget(m_body);
    auto *flow = new ChipFlowLayout(flowBox, 8);
    for (const agent_api::BriefQuickAction &action : brief->quickActions) {
        std::function<void()> press;
        // The label is what the user reads, so it is what the turn sends.
        if (m_onQuickAction)
            press = [send = m_onQuickAction, label = action.label] { send(label); };
        // Without a handler the button is still built, just with an empty action.
        auto *button = new CorvanaButton(action.label, std::move(press), CorvanaButtonVariant::secondary,
                                         CorvanaButtonSize::small, flowBox);
        button->setObjectName(QStringLiteral("daily_brief_action"));
        m_actions.append(button);
        flow->addWidget(button);
    }
    m_column->addWidget(flowBox);
}

} // namespace corvana

#include "moc_action_log.cpp"
