/*
 * Keeps a list of automation records on screen and carries out the actions on them: load, run now,
 * switch, delete, edit and create. AutomationListScreen holds the records, the per-id flags and
 * the notices, and AutomationSettings draws them as tiles and supplies the prompts, toasts and run
 * wait. An action marks its id, redraws that entry, awaits the backend, then looks the id up again
 * and redraws, because the list may have been replaced meanwhile. Coroutines hold a QPointer to
 * the screen and test it after a wait before they touch its members. A change made here also bumps
 * a shared revision so that other listeners can refresh, while this screen ignores its own bump.
 */
#include "app/agent/automations/automation_settings.h"

#include "app/agent/automations/automation_cards.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace corvana {

namespace {

const QString kSettingsTag = QStringLiteral("AutomationSettings");
const QString kLocalRefusal = QStringLiteral("自动化为云端功能（定时调度在服务端执行），本地数据模式下不可用");

// The fallback stands in only when stringAt yields no value for the name.
QString settingsName(const Json &record, const QString &fallback)
{
    const auto name = json::stringAt(record, "name");
    return name ? *name : fallback;
}

// The record is taken by value, so it lives in the coroutine's own frame while the dialog is open,
// even if the list it came from is replaced.
QCoro::Task<bool> settingsConfirmDelete(QWidget *context, Json automation)
{
    auto asking = confirmActionDialog(context, QStringLiteral("确认删除"),
                                      QStringLiteral("确定要删除自动任务\"") + settingsName(automation, QStringLiteral("未命名"))
                                          + QStringLiteral("\"吗？"),
                                      QStringLiteral("删除"));
    co_return co_await asking;
}

// Only the texts are set here; the remaining rules, such as guardsEveryAction, reloadAfterCreate
// and runFailed, keep the defaults of AutomationListRules.
AutomationListRules settingsRules()
{
    AutomationListRules rules;
    rules.logTag = kSettingsTag;
    rules.loadFailed = QStringLiteral("加载自动任务失败，请重试");
    rules.loadLog = QStringLiteral("加载自动化任务失败");
    rules.syncLog = QStringLiteral("同步自动任务列表失败");
    rules.switchLog = QStringLiteral("切换自动化状态失败");
    rules.deleteRefused = QStringLiteral("删除失败，请重试");
    return rules;
}

} // namespace

// Gives the warning text only for a one_time record whose run_at parses and has been reached.
// Another schedule type, a missing or unreadable run_at, or a time still ahead gives nothing,
// which confirmReenableOneTime takes as "no need to ask".
std::optional<QString> reenableQuestion(const Json &automation)
{
    if (json::stringAt(automation, "schedule_type").value_or(QString()) != QStringLiteral("one_time"))
        return std::nullopt;
    const auto runAt = json::stringAt(automation, "run_at");
    const auto at = runAt ? tryParseDateTime(*runAt) : std::nullopt;
    // A time equal to now counts as reached: with run_at at 10:00:00 the question is asked from
    // 10:00:00 on, but not at 09:59:59.
    if (!at || *at > DateTime::now())
        return std::nullopt;
    // The comparison above is between two moments; the conversion is for the text, which shows
    // month, day, hour and minute in the user's own zone.
    const DateTime local = at->toLocal();
    return QStringLiteral("「") + settingsName(automation, QStringLiteral("未命名")) + QStringLiteral("」的执行时间（")
        + twoDigits(local.month()) + QLatin1Char('/') + twoDigits(local.day()) + QLatin1Char(' ') + twoDigits(local.hour())
        + QLatin1Char(':') + twoDigits(local.minute()) + QStringLiteral("）已过，重新开启会立即执行一次并消耗积分。");
}

QCoro::Task<bool> confirmReenableOneTime(QWidget *context, Json automation)
{
    const std::optional<QString> question = reenableQuestion(automation);
    // True means "go ahead", so a record that needs no warning passes without a dialog.
    if (!question)
        co_return true;
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("仍要执行");
    options.cancelText = QStringLiteral("取消");
    auto asking = showConfirmDialog(context, *question, QStringLiteral("确认重新开启"), options);
    co_return co_await asking;
}

void openAutomationSettings()
{
    // The route name is a parameter, not a capture: the lambda object is gone after this
    // statement, while parameters are kept in the coroutine frame. The task is not awaited, so an
    // exception has to be caught inside it or it would go unseen.
    auto opening = [](QString name) -> QCoro::Task<> {
        try {
            co_await AppRouter::pushNamed(name);
        } catch (...) {
            Logger::error(QStringLiteral("打开自动任务页失败"), QStringLiteral("AppRouter"),
                          describeException(std::current_exception()));
        }
    }(QStringLiteral("/automation-settings"));
    Q_UNUSED(opening);
}

AutomationListScreen::AutomationListScreen(AutomationListRules rules, QWidget *parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
{
    QPointer<AutomationListScreen> self(this);
    connect(&automationsChanged(), &RevisionNotifier::changed, this, [self] {
        // bumpOwn raises m_ownBump while it notifies. Without this test a change made here would
        // also fetch the whole list again, although the screen already updates its own records.
        if (!self || self->m_ownBump)
            return;
        auto syncing = self->sync();
        Q_UNUSED(syncing);
    });
}

void AutomationListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads. Hiding and showing the screen again keeps the records, and later
    // refreshes come through the revision signal or an action.
    if (m_started)
        return;
    m_started = true;
    auto loading = load();
    Q_UNUSED(loading);
}

void AutomationListScreen::clearArea(QLayout *area)
{
    // takeAt hands the item over to the caller, so it is deleted here. The widget is hidden at
    // once but deleted later, because a redraw can start from a click handler of a widget that is
    // being cleared.
    while (QLayoutItem *item = area->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// The flag covers just what runs inside bump(), so later bumps from elsewhere still trigger a
// sync. It is lowered on an exception too; left up, it would make the screen deaf to all later
// changes.
void AutomationListScreen::bumpOwn()
{
    m_ownBump = true;
    try {
        automationsChanged().bump();
    } catch (...) {
        m_ownBump = false;
        throw;
    }
    m_ownBump = false;
}

int AutomationListScreen::indexOf(const QString &id) const
{
    return automationIndex(m_automations, id);
}

// The visible load: it replaces the content with the busy view, then with the list or an error. In
// local data mode it stops before any request and marks the refusal, so that the page can draw it
// without a retry button.
QCoro::Task<> AutomationListScreen::load()
{
    QPointer<AutomationListScreen> self(this);
    if (isLocalDataMode()) {
        m_loading = false;
        m_localRefusal = true;
        m_error = kLocalRefusal;
        redraw();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    m_localRefusal = false;
    redraw();
    try {
        auto listing = AutomationApi::listAutomations();
        std::optional<QList<Json>> list = co_await listing;
        if (!self)
            co_return;
        // An empty optional is a failed request and becomes the error text; an empty list is a
        // valid answer and goes to showList.
        if (list) {
            showList(std::move(*list));
            co_return;
        }
        m_loading = false;
        m_error = m_rules.loadFailed;
    } catch (...) {
        Logger::error(m_rules.loadLog, m_rules.logTag, describeException(std::current_exception()));
        if (!self)
            co_return;
        m_loading = false;
        m_error = m_rules.loadFailed;
    }
    redraw();
}

// The quiet counterpart of load: no busy view, and a failure leaves the shown records and state as
// they are.
QCoro::Task<> AutomationListScreen::sync()
{
    if (isLocalDataMode())
        co_return;
    QPointer<AutomationListScreen> self(this);
    try {
        auto listing = AutomationApi::listAutomations();
        std::optional<QList<Json>> list = co_await listing;
        if (!self || !list)
            co_return;
        showList(std::move(*list));
    } catch (...) {
        Logger::error(m_rules.syncLog, m_rules.logTag, describeException(std::current_exception()));
    }
}

void AutomationListScreen::showList(QList<Json> automations)
{
    m_automations = std::move(automations);
    m_loading = false;
    m_error.reset();
    m_localRefusal = false;
    // Notices are pruned against the new records before the redraw, since the tiles read them
    // while they are being built.
    pruneAutomationNotices(m_notices, m_automations);
    redraw();
}

void AutomationListScreen::setNotice(const QString &id, const QString &message)
{
    const int index = indexOf(id);
    // The message is stored with the fingerprint of the record as it is now. An id that is not in
    // the list gets an empty fingerprint.
    m_notices.insert(id, {index >= 0 ? automationFingerprint(m_automations.at(index)) : QString(), message});
    redrawEntry(id, false);
}

QCoro::Task<> AutomationListScreen::runNow(QString id)
{
    const bool guarded = m_rules.guardsEveryAction;
    // Under guardsEveryAction a run is refused while anything else holds the id, such as an open
    // editor. Otherwise only a second run of the same id is refused.
    if (id.isEmpty() || (guarded ? m_busy : m_running).contains(id))
        co_return;
    QPointer<AutomationListScreen> self(this);
    if (guarded)
        m_busy.insert(id);
    // A notice left by the previous run must go before the redraw, or it would stand beside the
    // new running state.
    m_notices.remove(id);
    m_running.insert(id);
    redrawEntry(id, false);
    try {
        // The marks stay set for the whole of runStep, including its wait for the result, so the
        // same entry cannot be started twice in that time.
        co_await runStep(id);
    } catch (...) {
        Logger::error(QStringLiteral("立即执行自动化失败"), m_rules.logTag, describeException(std::current_exception()));
        if (self && m_rules.runFailed)
            report(CorvanaToastType::error, *m_rules.runFailed);
    }
    // The screen's own flags are freed whatever happened.
    if (!self)
        co_return;
    if (guarded)
        m_busy.remove(id);
    m_running.remove(id);
    redrawEntry(id, false);
}

// Changes the record at once and settles it when the backend answers. For a record with enabled
// false and next true, the entry shows true during the request; it then takes the returned record,
// or goes back to the saved copy if none comes or the call throws.
QCoro::Task<> AutomationListScreen::switchTo(QString id, bool next)
{
    if (id.isEmpty() || m_busy.contains(id))
        co_return;
    QPointer<AutomationListScreen> self(this);
    // Only switching on may need consent; switching off goes straight to the request.
    if (next) {
        const int found = indexOf(id);
        if (found >= 0) {
            auto asking = listPrompts().confirmReenable(this, m_automations.at(found));
            const bool consent = co_await asking;
            if (!self)
                co_return;
            // The id was not marked while the question was open, so another action may have taken
            // it since; the busy test is repeated for that reason.
            if (!consent || m_busy.contains(id)) {
                // The switch moved under the finger; put it back.
                redrawEntry(id, true);
                co_return;
            }
        }
    }
    // Looked up only now, because the list can change during the question and an earlier index
    // could point at another record.
    const int index = indexOf(id);
    if (index < 0)
        co_return;
    const Json before = m_automations.at(index);
    // Busy refuses further actions until the end of this method; pending is lifted as soon as the
    // answer is in, before the entry is redrawn with its settled value.
    m_busy.insert(id);
    m_pending.insert(id);
    Json optimistic = before;
    optimistic["enabled"] = next;
    m_automations[index] = optimistic;
    redrawEntry(id, true);
    try {
        auto sending = AutomationApi::setAutomationEnabled(id, next);
        const std::optional<Json> record = co_await sending;
        if (self) {
            m_pending.remove(id);
            const int again = indexOf(id);
            if (again >= 0)
                m_automations[again] = record ? *record : before;
            // The revision is bumped only for a change the backend confirmed; a rollback leaves
            // nothing for others to fetch.
            if (record)
                bumpOwn();
            redrawEntry(id, true);
            if (record)
                report(m_rules.switchedType, next ? QStringLiteral("已启用") : QStringLiteral("已禁用"));
            else
                report(CorvanaToastType::error, QStringLiteral("操作失败，请稍后重试"));
        }
    } catch (...) {
        Logger::error(m_rules.switchLog, m_rules.logTag, describeException(std::current_exception()));
        if (self) {
            m_pending.remove(id);
            const int again = indexOf(id);
            if (again >= 0)
                m_automations[again] = before;
            redrawEntry(id, true);
            report(CorvanaToastType::error, QStringLiteral("操作失败，请稍后重试"));
        }
    }
    if (self) {
        m_busy.remove(id);
        redrawEntry(id, false);
    }
}

QCoro::Task<> AutomationListScreen::remove(QString id)
{
    // A delete while the id is busy or running would free the run-now wait's
    // guard when it ends, so a second run could start: refused as an edit is.
    const bool guarded = m_rules.guardsEveryAction;
    // Without guardsEveryAction this is false for any id, so deletes are then not held back by a
    // run or a switch.
    const auto held = [this, guarded](const QString &key) {
        return guarded && (m_busy.contains(key) || m_running.contains(key));
    };
    if (id.isEmpty() || held(id))
        co_return;
    QPointer<AutomationListScreen> self(this);
    const int index = indexOf(id);
    // With no matching record the question is still asked, on an empty object, so a prompt that
    // uses settingsName shows its fallback name.
    const Json record = index >= 0 ? m_automations.at(index) : Json::object();
    auto asking = listPrompts().confirmDelete(this, record);
    const bool confirmed = co_await asking;
    // The order matters: held reads members through the captured this, so self has to be tested
    // first. The marks are checked again because a run may have begun while the question was open.
    if (!confirmed || !self || held(id))
        co_return;
    if (guarded)
        m_busy.insert(id);
    m_pending.insert(id);
    redrawEntry(id, false);
    try {
        auto deleting = AutomationApi::deleteAutomation(id);
        const bool deleted = co_await deleting;
        if (self) {
            m_pending.remove(id);
            if (deleted) {
                const int again = indexOf(id);
                if (again >= 0)
                    m_automations.removeAt(again);
                if (guarded)
                    m_busy.remove(id);
                // A full redraw, since a removal also changes the count in the heading and which
                // tile is last and so has no divider.
                redraw();
                bumpOwn();
                report(CorvanaToastType::success, QStringLiteral("已删除"));
            } else {
                redrawEntry(id, false);
                report(CorvanaToastType::error, m_rules.deleteRefused);
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("删除自动化失败"), m_rules.logTag, describeException(std::current_exception()));
        if (self) {
            m_pending.remove(id);
            redrawEntry(id, false);
            report(CorvanaToastType::error, QStringLiteral("删除失败，请稍后重试"));
        }
    }
    // Lifts the mark after a refusal or an error. After a successful delete the id is already
    // unmarked and no longer listed, so both calls do nothing.
    if (self && guarded) {
        m_busy.remove(id);
        redrawEntry(id, false);
    }
}

// Under the guard the id stays busy for as long as the editor is open, so a run, switch or delete
// of it is refused until then. An exception from the editor is logged and ends like a cancel, with
// updated still empty.
QCoro::Task<> AutomationListScreen::edit(QString id)
{
    const bool guarded = m_rules.guardsEveryAction;
    if (id.isEmpty() || (guarded && (m_busy.contains(id) || m_running.contains(id))))
        co_return;
    const int index = indexOf(id);
    if (index < 0)
        co_return;
    QPointer<AutomationListScreen> self(this);
    if (guarded)
        m_busy.insert(id);
    std::optional<Json> updated;
    try {
        auto editing = listPrompts().edit(this, m_automations.at(index));
        updated = co_await editing;
    } catch (...) {
        Logger::error(QStringLiteral("编辑自动任务失败"), m_rules.logTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (guarded)
        m_busy.remove(id);
    if (!updated)
        co_return;
    // The returned record's own id decides which entry is replaced; if it carries none, the id
    // that was edited is used.
    QString target = automationId(*updated);
    if (target.isEmpty())
        target = id;
    const int again = indexOf(target);
    if (again >= 0)
        m_automations[again] = *updated;
    redrawEntry(target, true);
    bumpOwn();
    report(CorvanaToastType::success, QStringLiteral("已保存"));
}

// Either fetches the list again or puts the record on top without a request. The reload is not
// awaited, so callers continue while it is still running.
void AutomationListScreen::createdRecord(const Json &record)
{
    if (m_rules.reloadAfterCreate) {
        auto reloading = load();
        Q_UNUSED(reloading);
        return;
    }
    m_automations.prepend(record);
    redraw();
}

QCoro::Task<> AutomationListScreen::createWith(QString name, QString prompt, QString scheduleType,
                                               std::optional<QString> cron, std::optional<DateTime> moment)
{
    QPointer<AutomationListScreen> self(this);
    Json record;
    try {
        auto creating = AutomationApi::createAutomation(name, prompt, scheduleType, cron, moment);
        record = co_await creating;
    } catch (const AutomationCreateException &error) {
        if (self)
            report(CorvanaToastType::error, error.message());
        co_return;
    }
    if (!self)
        co_return;
    bumpOwn();
    if (m_rules.reloadAfterCreate)
        report(CorvanaToastType::success, QStringLiteral("创建成功"));
    createdRecord(record);
}

QCoro::Task<> AutomationListScreen::createFromPreset(QString presetKey)
{
    // One preset creation at a time, but only under guardsEveryAction; the flag is for the whole
    // screen, not per preset key.
    if (m_rules.guardsEveryAction && m_creatingFromPreset)
        co_return;
    m_creatingFromPreset = true;
    QPointer<AutomationListScreen> self(this);
    try {
        auto creating = AutomationApi::createAutomationFromPreset(presetKey);
        const Json record = co_await creating;
        if (self) {
            bumpOwn();
            report(CorvanaToastType::success, QStringLiteral("已创建: ") + settingsName(record, QStringLiteral("自动任务")));
            createdRecord(record);
        }
    } catch (const AutomationCreateException &error) {
        if (self)
            report(CorvanaToastType::error, error.message());
    } catch (...) {
        Logger::error(QStringLiteral("创建自动任务失败"), m_rules.logTag, describeException(std::current_exception()));
        if (self)
            report(CorvanaToastType::error, QStringLiteral("创建失败，请稍后重试"));
    }
    if (self)
        m_creatingFromPreset = false;
}

AutomationSettings::AutomationSettings(QWidget *parent)
    : AutomationListScreen(settingsRules(), parent)
    , m_body(new QVBoxLayout(this))
{
    m_body->setContentsMargins(0, 0, 0, 0);
    prompts.confirmDelete = settingsConfirmDelete;
    // Run waits sleep through ownedSleep, so that closing the page cuts them short. runSleep is a
    // replaceable function, as runStep takes it from the member at each run.
    runSleep = [this](std::chrono::seconds step) { return ownedSleep(step); };
    redraw();
}

QList<QTimer *> AutomationSettings::pendingSleeps() const
{
    QList<QTimer *> out;
    for (const QPointer<QTimer> &timer : m_sleeps) {
        // The list holds QPointers, which turn null once a finished sleep has destroyed its timer,
        // so those entries drop out here.
        if (timer && timer->isActive())
            out.append(timer);
    }
    return out;
}

// A timer the page owns: the page's end fires it at once, so a wait on a
// closed page resumes, sees the page gone and stops.
QCoro::Task<> AutomationSettings::ownedSleep(std::chrono::seconds step)
{
    // The timer has no parent and belongs to the coroutine frame; as a child of the page it would
    // be deleted with the page while the wait still depends on it.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QTimer *raw = timer.get();
    // If the page closes 5 seconds into a 30 second step, the timer restarts at 0 and fires on the
    // next turn of the event loop instead of 25 seconds later. With raw as context, the connection
    // cannot outlive the timer.
    const QMetaObject::Connection ending = connect(this, &QObject::destroyed, raw, [raw] { raw->start(0); });
    m_sleeps.append(raw);
    raw->start(step);
    co_await qCoro(raw).waitForTimeout();
    QObject::disconnect(ending);
}

void AutomationSettings::report(CorvanaToastType type, const QString &title, const QString &detail)
{
    ToastOptions options;
    options.type = type;
    options.description = detail;
    showToast(this, title, options);
}

// Takes the state the user saw, while switchTo wants the state to reach: true here asks for false.
QCoro::Task<> AutomationSettings::toggle(QString id, bool currentEnabled)
{
    return switchTo(std::move(id), !currentEnabled);
}

// Triggers the run and, if it was accepted, follows it to its result. It sets no running mark
// itself: runNow does that around this call and also handles what is thrown here.
QCoro::Task<> AutomationSettings::runStep(QString id)
{
    QPointer<AutomationSettings> self(this);
    auto triggering = AutomationApi::triggerAutomationRun(id);
    const AutomationRunOutcome outcome = co_await triggering;
    if (!self)
        co_return;
    switch (outcome.kind) {
    case AutomationRunTriggerKind::accepted: {
        AutomationRunPoller poller;
        poller.query = runQuery;
        poller.sleep = runSleep;
        // The polling interval and the total wait below are both worked out from the backend's
        // answer to the trigger.
        poller.baseInterval = automationPollInterval(outcome.answer);
        const QString runId = json::stringAt(outcome.answer, "run_id").value_or(QString());
        // The callback tells the poller to give up once the page is gone. An answer without run_id
        // passes an empty string.
        auto waiting = waitForAutomationRun(poller, id, [self] { return !self; }, automationWaitBudget(outcome.answer), runId);
        const AutomationRunWaitOutcome waited = co_await waiting;
        if (!self)
            break;
        if (waited.result == AutomationRunWaitResult::finished) {
            const AutomationResultToast toast = automationResultToast(waited.run);
            report(toast.type, toast.title, toast.detail);
            // The reload picks up what the run changed in the records; it is started but not
            // awaited, so runNow can clear its marks meanwhile.
            auto reloading = load();
            Q_UNUSED(reloading);
        } else if (waited.result == AutomationRunWaitResult::timedOut) {
            // A wait that ran out says nothing about the run itself, so it leaves a note on the
            // tile instead of a passing error toast.
            setNotice(id, QStringLiteral("仍在后台执行，结果请稍后在工作台「自动化 → 执行记录」中查看"));
        } else if (waited.result == AutomationRunWaitResult::unreachable) {
            setNotice(id, QStringLiteral("执行结果暂时无法获取（网络不稳定），任务已受理，请稍后查看执行记录"));
        }
        break;
    }
    // This kind has no run to follow: success is reported for the trigger alone, and the list is
    // fetched once.
    case AutomationRunTriggerKind::legacy: {
        report(CorvanaToastType::success, QStringLiteral("已触发执行"));
        auto reloading = load();
        Q_UNUSED(reloading);
        break;
    }
    case AutomationRunTriggerKind::conflict:
        report(CorvanaToastType::info, QStringLiteral("任务正在执行中，请稍候"));
        break;
    case AutomationRunTriggerKind::failed:
        report(CorvanaToastType::error, QStringLiteral("触发失败"), outcome.errorText.value_or(QString()));
        break;
    }
}

QCoro::Task<> AutomationSettings::createCustom()
{
    QPointer<AutomationSettings> self(this);
    auto asking = prompts.create(this);
    const std::optional<NewAutomationDraft> draft = co_await asking;
    if (!draft || !self)
        co_return;
    // Stays empty when the draft has no run time, as createWith takes the moment as optional.
    std::optional<DateTime> moment;
    if (draft->runTime)
        moment = DateTime::fromQDateTime(*draft->runTime);
    co_await createWith(draft->name, draft->prompt, draft->scheduleType, draft->cronExpression, moment);
}

// Turns a record and its marks into what a tile shows, for new tiles and for updates in place. The
// callbacks keep the id, not the index, because a prepend or removal shifts the indexes under a
// tile that is still shown.
AutomationListTile::Inputs AutomationSettings::tileInputs(int index)
{
    const Json &record = automations().at(index);
    const QString id = automationId(record);
    QPointer<AutomationSettings> self(this);
    AutomationListTile::Inputs inputs;
    inputs.automation = record;
    const bool enabled = automationEnabled(record);
    inputs.onRunNow = entryAction(&AutomationSettings::runNow, id);
    // The switch's own value is ignored; the target comes from the record as it was when these
    // inputs were built. An update in place therefore has to renew the callbacks along with the
    // look.
    inputs.onToggle = [self, id, enabled](bool) {
        if (!self)
            return;
        auto switching = self->toggle(id, enabled);
        Q_UNUSED(switching);
    };
    inputs.onDelete = entryAction(&AutomationSettings::remove, id);
    inputs.onEdit = entryAction(&AutomationSettings::edit, id);
    // A divider follows each tile but the last: with 3 records, indexes 0 and 1 get one and index
    // 2 does not.
    inputs.showDivider = index < automations().size() - 1;
    inputs.running = runningIds().contains(id);
    inputs.busy = pendingIds().contains(id);
    if (const auto it = notices().constFind(id); it != notices().constEnd())
        inputs.statusNote = it->message;
    return inputs;
}

AutomationListTile *AutomationSettings::makeTile(int index)
{
    auto *tile = new AutomationListTile(tileInputs(index));
    tile->setObjectName(QStringLiteral("automationTile_") + automationId(automations().at(index)));
    // Counts tiles built here and also updates in place by redrawEntry.
    ++m_tileBuilds;
    return tile;
}

// Only the tile of one automation is redrawn, in place: the list is laid out
// again only if its height changed, and an open prompt stays open.
void AutomationSettings::redrawEntry(const QString &id, bool)
{
    AutomationListTile *tile = m_tiles.value(id);
    const int index = indexOf(id);
    // m_list is null while the busy, error or empty view is up, and then there is nothing to
    // update. A listed record without a tile forces a full redraw; an id no longer listed is
    // ignored.
    if (!tile || !m_list || index < 0) {
        if (index >= 0 && !tile && m_list)
            redraw();
        return;
    }
    tile->setInputs(tileInputs(index));
    ++m_tileBuilds;
}

void AutomationSettings::redraw()
{
    // The open prompts are noted by id before the tiles are cleared, so that the rebuilt ones can
    // be opened again even if their position changed.
    QHash<QString, bool> expanded;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        expanded.insert(it.key(), it.value()->isPromptExpanded());
    clearArea(m_body);
    m_tiles.clear();
    // The old list layout goes away with the cleared widgets, so the pointer must not outlast
    // them; redrawEntry also reads null as "no list shown".
    m_list = nullptr;
    QPointer<AutomationSettings> self(this);
    // Loading comes before the error, and both before the list, so exactly one of these views is
    // built.
    if (isLoading()) {
        auto *busy = centredBusyView(this);
        busy->setObjectName(QStringLiteral("automationLoading"));
        m_body->addWidget(busy);
        return;
    }
    if (errorText()) {
        EmptyState *state = nullptr;
        // In local data mode a retry would be refused again, so this view has no button.
        if (isLocalRefusal()) {
            state = new EmptyState(glyphIcon(Glyph::cloudOff), *errorText(), {}, {}, {}, this);
        } else {
            state = new EmptyState(glyphIcon(Glyph::cloudOff), QStringLiteral("加载失败"), *errorText(), QStringLiteral("重试"), [self] {
                if (!self)
                    return;
                auto loading = self->load();
                Q_UNUSED(loading);
            }, this);
        }
        state->setObjectName(QStringLiteral("automationErrorState"));
        m_body->addWidget(state);
        return;
    }
    auto *scroll = verticalScrollArea(this);
    // Placed now, not at the next layout pass, so that the list is measured at
    // the width it is shown at rather than first at a new viewport's default
    // width, where every tile wraps its lines (a third of the build's cost).
    // The body's layout gives it this same rectangle.
    scroll->setGeometry(contentsRect());
    // Qt holds back the resize event of a widget that is not yet shown, so it is sent by hand to
    // make the scroll area size its viewport now.
    QResizeEvent placed(scroll->size(), QSize());
    QCoreApplication::sendEvent(scroll, &placed);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);
    auto customCreate = [self] {
        if (!self)
            return;
        auto creating = self->createCustom();
        Q_UNUSED(creating);
    };
    auto *quick = new QuickCreateCard(customCreate, [self](QString key) {
        if (!self)
            return;
        auto creating = self->createFromPreset(key);
        Q_UNUSED(creating);
    });
    quick->setObjectName(QStringLiteral("automationQuickCreate"));
    layout->addWidget(quick);
    if (automations().isEmpty()) {
        auto *empty = new EmptyState(glyphIcon(Glyph::clock), QStringLiteral("暂无自动任务"),
                                     QStringLiteral("选择预设模板快速创建，或自定义创建任务"), QStringLiteral("创建任务"),
                                     customCreate);
        empty->setObjectName(QStringLiteral("automationEmptyState"));
        layout->addWidget(empty);
    } else {
        auto *section = new QWidget;
        m_list = new QVBoxLayout(section);
        m_list->setContentsMargins(0, 0, 0, 0);
        m_list->setSpacing(0);
        auto *heading = new StyledLabel(QStringLiteral("任务列表 (%1)").arg(automations().size()),
                                        [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); });
        heading->setObjectName(QStringLiteral("automationListHeading"));
        heading->setContentsMargins(16, 12, 16, 4);
        m_list->addWidget(heading);
        for (int i = 0; i < automations().size(); ++i) {
            AutomationListTile *tile = makeTile(i);
            const QString id = automationId(automations().at(i));
            // An id that was not on the page before yields false, so new tiles start closed.
            if (expanded.value(id))
                tile->setPromptExpanded(true);
            m_tiles.insert(id, tile);
            m_list->addWidget(tile);
        }
        auto *card = new CorvanaCard(section);
        card->setInnerSpace(QMargins(0, 0, 0, 0));
        layout->addWidget(card);
    }
    layout->addStretch();
    // The column is handed over only after its layout is filled, as QScrollArea expects; from then
    // on the scroll area owns it.
    scroll->setWidget(column);
    m_body->addWidget(scroll);
}

QWidget *buildAutomationSettingsPage()
{
    auto *page = new AutomationSettings;
    page->setObjectName(QStringLiteral("automationSettings"));
    // The navigator is taken when the page is built and held weakly, so a tap after it is gone
    // does nothing.
    QPointer<Navigator> navigator = AppRouter::navigator();
    return new PageFrame(QStringLiteral("自动任务管理"), page, true, [navigator] {
        if (navigator)
            navigator->pop({});
    });
}

} // namespace corvana

#include "moc_automation_settings.cpp"
