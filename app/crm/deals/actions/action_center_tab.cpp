/*
 * Shows the open sales actions with two watch cards, and runs the status moves and the battle pack
 * that start from a list row. Data goes from a repository or API coroutine into the list model,
 * and render() then picks the one view the stack shows from the tab's state. A click comes back
 * from the delegate as a row and a name, which onListHit turns into a flow. Each kind of load
 * takes a number from its own generation counter before it waits and applies its answer only if
 * that number is still current. After a wait, the coroutines that use the tab again check a
 * QPointer to it before touching a member.
 */
#include "app/crm/deals/actions/action_center_tab.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/deals/actions/action_center_empty_state.h"
#include "app/crm/deals/actions/action_list_view.h"
#include "app/crm/deals/actions/battle_pack_view.h"
#include "app/crm/deals/actions/score_weights_dialog.h"
#include "app/crm/deals/actions/skip_action_dialog.h"
#include "app/crm/deals/actions/team_action_dialog.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/snack_bar.h"

#include <QListView>
#include <QScrollBar>
#include <QStackedLayout>

namespace corvana {

namespace {

// Loads log under kTabTag and status moves under kFlowTag, so the two kinds of failure can be told
// apart in the log.
const QString kTabTag = QStringLiteral("ActionCenterTab");
const QString kFlowTag = QStringLiteral("ActionCenter");
const QString kFlowFailed = QStringLiteral("操作失败，请稍后重试");
const QString kBriefFailed = QStringLiteral("作战包加载失败，请稍后重试");

} // namespace

// The views and the model must exist before the first render(), which reads both. m_loading starts
// out true, so that render() already shows the progress view while the first load is on its way.
ActionCenterTab::ActionCenterTab(FillComposer fillComposer, RefreshCounter counter, QObject *notifier, QWidget *parent)
    : QWidget(parent), m_fillComposer(std::move(fillComposer))
{
    setObjectName(QStringLiteral("ActionCenterTab"));
    m_stack = new QStackedLayout(this);
    m_loadingView = centredBusyView(this);
    m_errorView = actionErrorView(QStringLiteral("加载失败"), [this] {
        // A QCoro task runs at once up to its first wait and goes on after its handle is dropped,
        // so nothing here has to keep `running`.
        auto running = reload(false);
        Q_UNUSED(running);
    });
    m_emptyView = new ActionCenterEmptyState([this](const QString &text) {
        if (m_fillComposer)
            m_fillComposer(text);
    });
    m_model = new ActionListModel(this);
    m_list = new ActionListView;
    m_list->setObjectName(QStringLiteral("actionList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate set on it, so m_list is passed as the parent
    // that frees it.
    m_delegate = new ActionListDelegate(m_model, [this](int row, const QString &name) { onListHit(row, name); }, m_list);
    m_list->setItemDelegate(m_delegate);
    for (QWidget *view : {m_loadingView, m_errorView, m_emptyView, static_cast<QWidget *>(m_list)})
        m_stack->addWidget(view);
    // This stores the counter's present value as the baseline, so a changed() that brings no new
    // value does not add a second load to the one started below.
    setRefreshSource(std::move(counter), notifier);
    // Actions another device planned arrive with a sync pull; the list reads
    // them quietly, as after an agent's change.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        auto running = reload(true);
        Q_UNUSED(running);
    });
    render();
    auto running = reload(false);
    Q_UNUSED(running);
}

ActionCenterTab::~ActionCenterTab()
{
    // The message is held by a QPointer, so one that has already gone reads as null and is not
    // deleted twice.
    disconnect(m_notifierConnection);
    if (m_message)
        m_message->deleteLater();
}

void ActionCenterTab::setRefreshSource(RefreshCounter counter, QObject *notifier)
{
    // Disconnecting first keeps one notifier at a time. On the first call the connection is still
    // empty, and disconnecting that does nothing.
    disconnect(m_notifierConnection);
    m_counter = std::move(counter);
    m_notifier = notifier;
    m_lastRefresh = m_counter ? m_counter() : 0;
    // The notifier is a plain QObject, so the signal is matched by name at run time: it must
    // declare changed() without arguments.
    if (notifier)
        m_notifierConnection = connect(notifier, SIGNAL(changed()), this, SLOT(onNotified()));
}

// The signal says only that the counter may have moved; the value decides. With 4 stored, a
// changed() at 5 reloads once and further ones at 5 do nothing. The test is for a different value,
// so a counter that falls also reloads.
void ActionCenterTab::onNotified()
{
    if (!m_counter)
        return;
    const qint64 now = m_counter();
    if (now == m_lastRefresh)
        return;
    m_lastRefresh = now;
    auto running = reload(true);
    Q_UNUSED(running);
}

const std::vector<SalesAction> &ActionCenterTab::actions() const
{
    return m_model->actions();
}

const std::vector<CoolingRisk> &ActionCenterTab::coolingRisks() const
{
    return m_model->coolingRisks();
}

const std::vector<DealCountdown> &ActionCenterTab::dealCountdowns() const
{
    return m_model->dealCountdowns();
}

QWidget *ActionCenterTab::currentView() const
{
    return m_stack->currentWidget();
}

bool ActionCenterTab::teamOffered() const
{
    const auto &role = ApiClient::instance().session().role;
    return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
}

void ActionCenterTab::showView(QWidget *view)
{
    if (m_stack->currentWidget() != view)
        m_stack->setCurrentWidget(view);
}

// The order of the tests is the priority: an open battle pack covers everything, then progress,
// error, empty state and list. Loads keep updating the state behind an open pack, and
// closeBattlePack() calls this again to show where they got to.
void ActionCenterTab::render()
{
    if (m_battlePackAction) {
        if (m_packView)
            m_packView->deleteLater();
        // The pack view takes its state when it is built, so a change of state means a new view.
        // The old one goes by deleteLater() because its own retry callback may be what led here,
        // and it must live until that callback returns.
        m_packView = new BattlePackView(
            m_battlePackAction->title, m_brief, m_briefLoading, m_briefError, [this] { closeBattlePack(); },
            [this] {
                // A replaced or closed view lives on until the event loop deletes it, so its
                // callback can still come when no action is held.
                if (!m_battlePackAction)
                    return;
                auto running = openBattlePack(*m_battlePackAction);
                Q_UNUSED(running);
            });
        m_stack->addWidget(m_packView);
        m_stack->setCurrentWidget(m_packView);
        return;
    }
    if (m_packView) {
        m_packView->deleteLater();
        // deleteLater() leaves the QPointer set until the real deletion, so it is cleared by hand
        // to keep the next render() from handling the same view again.
        m_packView = nullptr;
    }
    if (m_loading)
        showView(m_loadingView);
    else if (m_error)
        showView(m_errorView);
    else if (m_model->actions().empty())
        showView(m_emptyView);
    else {
        // The role is read again on each pass that shows the list, so the team link follows a
        // changed session.
        m_model->setShowTeam(teamOffered());
        showView(m_list);
    }
}

// Asks the delegate for the same areas it uses for clicks. A name the row does not have gives a
// null rectangle.
QRect ActionCenterTab::hitRect(int row, const QString &name) const
{
    const QRect item = m_list->visualRect(m_model->index(row));
    for (const ActionHitArea &hit : m_delegate->hitAreas(row, item, m_list->viewport()))
        if (hit.name == name)
            return hit.rect;
    return {};
}

void ActionCenterTab::onListHit(int row, const QString &name)
{
    // The header's two links and the card toggle come first because their rows hold no action, and
    // actionAt() below would end the call for them.
    if (name == QStringLiteral("权重设置")) {
        openScoreWeights();
        return;
    }
    if (name == QStringLiteral("团队")) {
        openTeamActions();
        return;
    }
    if (name == QLatin1String("toggle")) {
        m_model->toggleExpanded(m_model->kindAt(row));
        return;
    }
    const SalesAction *a = m_model->actionAt(row);
    if (!a)
        return;
    // The pointer leads into the model's own vector, which a reload or a status move changes, so
    // the flows are given a copy.
    const SalesAction action = *a;
    auto run = [](QCoro::Task<> task) { Q_UNUSED(task); };
    if (name == QStringLiteral("确认"))
        run(confirmAction(action));
    else if (name == QStringLiteral("完成"))
        run(completeAction(action));
    else if (name == QStringLiteral("跳过"))
        run(skipAction(action));
    else if (name == QStringLiteral("作战包"))
        run(openBattlePack(action));
}

// A loud load shows the progress view and reports failure; a silent one leaves the present list up
// until it has an answer. Example: load A takes generation 1 and a refresh B takes 2. A returns,
// finds 1 is not 2 and drops its answer; B applies its own. Had a status move raised the counter
// to 3 meanwhile, B would be dropped too and, as the last load running, would start a fresh one.
QCoro::Task<> ActionCenterTab::reload(bool silent)
{
    QPointer<ActionCenterTab> self(this);
    if (!silent) {
        m_loading = true;
        m_error.reset();
        render();
    }
    const quint64 generation = ++m_listGeneration;
    ++m_listLoadsRunning;
    std::optional<std::vector<SalesAction>> list;
    bool threw = false;
    try {
        auto repository = salesActionRepository();
        // The repository and the task are named locals so that both live until the wait below is
        // over.
        auto read = repository->listActive();
        list = co_await read;
    } catch (...) {
        threw = true;
        Logger::error(QStringLiteral("Failed to load actions"), kTabTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    // Counted down before the generation test, since overtaken loads must leave the count as well;
    // otherwise it would not reach 0 and the repeat below would not start.
    --m_listLoadsRunning;
    if (generation != m_listGeneration) {
        // Overtaken: by a newer load, which answers instead, or by a status
        // change, after which this answer may bring back what was changed.
        if (m_listLoadsRunning == 0) {
            auto again = reload(silent);
            Q_UNUSED(again);
        }
        co_return;
    }
    // A silent load that answers while the progress ring is up (the first
    // load overtaken by a refresh) must end it.
    const bool quiet = silent && !m_loading;
    if (list) {
        m_model->setShowTeam(teamOffered());
        m_model->setActions(std::move(*list));
        m_loading = false;
        m_error.reset();
    } else if (!quiet) {
        // A quiet failure skips this branch, so the list already shown stays and no error replaces
        // it.
        m_loading = false;
        m_error = QStringLiteral("加载失败");
    }
    render();
    // `list` still tests true after its vector was moved out, because moving from the content does
    // not empty the optional. The cards are read after a success or an exception, but not when the
    // call came back without a list.
    if (list || threw)
        reloadCards();
}

// Both loads start without waiting for one another, so a slow or failed card does not hold back
// the other.
void ActionCenterTab::reloadCards()
{
    auto cooling = loadCoolingRisks();
    Q_UNUSED(cooling);
    auto countdowns = loadDealCountdowns();
    Q_UNUSED(countdowns);
}

QCoro::Task<> ActionCenterTab::loadCoolingRisks()
{
    QPointer<ActionCenterTab> self(this);
    const quint64 generation = ++m_coolingGeneration;
    std::optional<CoolingRiskList> answer;
    try {
        auto call = apiListCoolingRisks();
        answer = co_await call;
    } catch (...) {
        Logger::error(QStringLiteral("Failed to load cooling risks"), kTabTag, describeException(std::current_exception()));
    }
    // `self` is tested first because the generation beside it is a member of the tab. A failed or
    // overtaken load leaves the card's last rows in place, and unlike the list it is not repeated.
    if (!self || generation != m_coolingGeneration || !answer)
        co_return;
    m_model->setCoolingRisks(std::move(answer->items));
}

QCoro::Task<> ActionCenterTab::loadDealCountdowns()
{
    QPointer<ActionCenterTab> self(this);
    // The card has its own counter; sharing one with the cooling risks would make reloadCards()
    // overtake its own first load.
    const quint64 generation = ++m_countdownGeneration;
    std::optional<DealCountdownList> answer;
    try {
        auto call = apiListDealCountdowns();
        answer = co_await call;
    } catch (...) {
        Logger::error(QStringLiteral("Failed to load deal countdowns"), kTabTag,
                      describeException(std::current_exception()));
    }
    if (!self || generation != m_countdownGeneration || !answer)
        co_return;
    m_model->setDealCountdowns(std::move(answer->items));
}

QCoro::Task<> ActionCenterTab::openBattlePack(SalesAction action)
{
    QPointer<ActionCenterTab> self(this);
    // Raised before the local mode branch too, so an answer still on its way for an earlier pack
    // is dropped in either case.
    const quint64 generation = ++m_briefGeneration;
    // render() chooses the pack view by this field, so it is set before the first render(). The
    // old brief is cleared with it, or it would appear under the new title.
    m_battlePackAction = action;
    m_brief.reset();
    if (isLocalDataMode()) {
        m_briefLoading = false;
        m_briefError = QStringLiteral("本地模式暂不支持作战包");
        render();
        co_return;
    }
    m_briefError.reset();
    m_briefLoading = true;
    render();
    std::optional<PrepBriefAnswer> answer;
    bool threw = false;
    try {
        auto call = apiGetPrepBrief(action.id);
        answer = co_await call;
    } catch (...) {
        threw = true;
        Logger::error(QStringLiteral("Failed to load prep brief"), kTabTag, describeException(std::current_exception()));
    }
    // Dropped when the user went back or opened another one meanwhile (the
    // same action opened again is a newer generation too).
    if (!self || generation != m_briefGeneration || !m_battlePackAction || m_battlePackAction->id != action.id)
        co_return;
    m_briefLoading = false;
    // An exception and an answer without content end in the same text for the user; only the
    // exception is logged.
    if (!answer || threw)
        m_briefError = kBriefFailed;
    else
        m_brief = answer->brief;
    render();
}

void ActionCenterTab::closeBattlePack()
{
    m_battlePackAction.reset();
    // Raising the generation drops a brief still loading. The brief fields may keep old values,
    // since render() reads them only while an action is held and openBattlePack() sets them anew.
    ++m_briefGeneration;
    render();
}

namespace {

struct CentreFlowOutcome
{
    // Empty with `threw` false means the repository answered without an action, which moveStatus()
    // can report differently from an exception.
    std::optional<SalesAction> action{};
    bool threw = false;
};

using CentreFlowCall = std::function<QCoro::Task<std::optional<SalesAction>>(SalesActionRepository &)>;

// One status move through the repository; a thrown failure is logged as `failureLog`.
QCoro::Task<CentreFlowOutcome> runCentreFlow(CentreFlowCall call, QString failureLog)
{
    CentreFlowOutcome out;
    try {
        // The call receives a reference to this repository, so the local must outlive the wait.
        // `call` is a by-value parameter for the same reason: the id captured in it stays in this
        // coroutine's frame.
        auto repository = salesActionRepository();
        auto moving = call(*repository);
        out.action = co_await moving;
    } catch (...) {
        out.threw = true;
        out.action.reset();
        Logger::error(failureLog, kFlowTag, describeException(std::current_exception()));
    }
    co_return out;
}

} // namespace

void ActionCenterTab::afterFlow(const QString &message)
{
    // A list read before the move must not bring the old entry back.
    ++m_listGeneration;
    // Removing the last action leaves the list empty, and this render() is what switches to the
    // empty view.
    render();
    showTabMessage(message);
    reloadCards();
}

// Confirm, complete and skip differ only in the call, the texts and what the
// list does with the answer; one flow keeps their busy guard and order alike.
struct ActionCenterTab::StatusMove
{
    // Holds its own copy of the action's id, since the action itself is moved on into
    // moveStatus().
    CentreFlowCall call;
    QString failureLog;
    QString doneMessage;
    // Complete and skip take the entry off the list; confirm shows the answer in its place.
    bool removes = false;
    // Said instead of the plain failure when the backend turned down a draft.
    QString draftRefused;
};

// Runs one move at a time: a second one that comes while m_busy is set ends without a message. The
// list changes only after the repository has answered, so a failure has nothing to roll back.
QCoro::Task<> ActionCenterTab::moveStatus(SalesAction action, StatusMove move)
{
    if (m_busy)
        co_return;
    QPointer<ActionCenterTab> self(this);
    m_busy = true;
    auto flow = runCentreFlow(std::move(move.call), move.failureLog);
    const CentreFlowOutcome outcome = co_await flow;
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so the failure path frees the tab for another try
    // as well.
    m_busy = false;
    if (!outcome.action) {
        // Completing a draft that comes back without an action shows the hint to confirm first.
        // The same call ending in an exception shows the plain failure, and so does a confirm or
        // skip, whose hint is empty.
        const bool draftRefused = !move.draftRefused.isEmpty() && !outcome.threw && action.status == QLatin1String("draft");
        showTabMessage(draftRefused ? move.draftRefused : kFlowFailed);
        co_return;
    }
    if (move.removes)
        m_model->removeAction(action.id);
    else
        m_model->replaceAction(*outcome.action);
    afterFlow(move.doneMessage);
}

QCoro::Task<> ActionCenterTab::confirmAction(SalesAction action)
{
    StatusMove move;
    move.call = [id = action.id](SalesActionRepository &r) { return r.confirm(id); };
    move.failureLog = QStringLiteral("确认行动失败");
    move.doneMessage = QStringLiteral("已确认");
    // This is not a coroutine itself: it hands on the task of moveStatus(), so awaiting it waits
    // for the whole move.
    return moveStatus(std::move(action), std::move(move));
}

QCoro::Task<> ActionCenterTab::completeAction(SalesAction action)
{
    StatusMove move;
    move.call = [id = action.id](SalesActionRepository &r) { return r.complete(id); };
    move.failureLog = QStringLiteral("完成行动失败");
    move.doneMessage = QStringLiteral("已标记完成");
    move.removes = true;
    move.draftRefused = QStringLiteral("待确认的行动请先点「确认」，再标记完成");
    return moveStatus(std::move(action), std::move(move));
}

QCoro::Task<> ActionCenterTab::skipAction(SalesAction action)
{
    // Tested before the dialog so that no reason is asked for a move that could not start. m_busy
    // is not set while the dialog is open, which is why it is tested again afterwards.
    if (m_busy)
        co_return;
    QPointer<ActionCenterTab> self(this);
    auto ask = SkipActionDialog::show(this);
    // No value ends the flow without a message. An empty string is still a value, so it goes on as
    // the reason.
    const std::optional<QString> reason = co_await ask;
    // The dialog is modal, but a flow started elsewhere meanwhile still wins.
    if (!self || !reason || m_busy)
        co_return;
    StatusMove move;
    move.call = [id = action.id, why = *reason](SalesActionRepository &r) { return r.skip(id, why); };
    move.failureLog = QStringLiteral("跳过行动失败");
    move.doneMessage = QStringLiteral("已跳过");
    move.removes = true;
    // Nothing waits between the busy test above and this call, so moveStatus() finds the flag as
    // it was tested.
    auto moving = moveStatus(std::move(action), std::move(move));
    co_await moving;
}

void ActionCenterTab::openScoreWeights()
{
    if (isLocalDataMode()) {
        showTabMessage(QStringLiteral("本地模式暂不支持评分权重设置，清单按默认权重排序"));
        return;
    }
    auto running = ScoreWeightsDialog::show(this);
    Q_UNUSED(running);
}

void ActionCenterTab::openTeamActions()
{
    auto running = TeamActionDialog::show(this);
    Q_UNUSED(running);
}

void ActionCenterTab::showTabMessage(const QString &text)
{
    // Deleted at once rather than later, so the old bar is gone before the new one shows. The
    // QPointer turns null by itself when a bar is destroyed in some other way.
    if (m_message)
        delete m_message.data();
    m_message = SnackBar::show(this, text, std::chrono::seconds(1));
}

} // namespace corvana

#include "moc_action_center_tab.cpp"
