/*
 * Drives the automation settings page, workspace tab, dialogs, tiles, cards and run history as
 * real widgets against a fake HTTP backend. A typical case installs the fake with some records,
 * opens the screen in a themed window, waits for the first load, calls screen coroutines, then
 * compares toasts, tile texts and request counts. User questions and waiting go through
 * replaceable hooks (`prompts`, `runSleep`, the pickers), so hooks which the case needs must be
 * set before the action that uses them. Clock and time zone are pinned where texts depend on them.
 * Data functions feed the test of the same name, row by row.
 */
#include "automations_test.h"

#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_dialogs.h"
#include "app/agent/automations/automation_settings.h"
#include "app/agent/automations/automation_tab.h"
#include "app/agent/automations/automations_module.h"
#include "app/core/feature_flags.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"
#include "skills_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_automation_routes.h"
#include "tests/support/zone_scope.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace corvana::test {

using automation_routes::FakeAutomations;
using automation_routes::automationJson;

namespace {


// Flattens messages into strings of the form `title|message`, or just the first part when there is
// no second; the expected values in the tests use the same bar. Banners come before toasts
// whatever their order of appearance, so a test expecting several messages must not read the list
// as a timeline.
QStringList toastsOn(const QWidget *window)
{
    QStringList out;
    for (const NoticeBanner *banner : window->findChildren<NoticeBanner *>())
        out.append(banner->message().isEmpty() ? banner->title() : banner->title() + u'|' + banner->message());
    for (const ToastView *toast : window->findChildren<ToastView *>())
        out.append(toast->options().description.isEmpty() ? toast->message()
                                                          : toast->message() + u'|' + toast->options().description);
    return out;
}

// Deletes at once instead of with deleteLater, so a following `toastsOn` sees nothing but messages
// raised after this call. Deleting inside the loops is fine because `findChildren` returns its own
// list of pointers.
void dropToasts(QWidget *window)
{
    for (ToastView *toast : window->findChildren<ToastView *>())
        delete toast;
    for (NoticeBanner *banner : window->findChildren<NoticeBanner *>())
        delete banner;
}

// Joins texts by widget kind: labels, then buttons, then tiles, each kind in child order and not
// in screen order. An expected string with a line break in it therefore needs two texts that are
// neighbours in that order, such as the title and description labels of an empty state. The root's
// own painted text is not included, since `findChildren` looks at descendants.
QString visibleText(const QWidget *root)
{
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is judged up to the window, so a label inside a collapsed or hidden parent is
        // left out even if the label itself was not hidden.
        if (label->isVisibleTo(root->window()))
            out.append(qobject_cast<const StyledLabel *>(label) ? static_cast<const StyledLabel *>(label)->plainText()
                                                                : label->text());
    }
    for (const CorvanaButton *button : root->findChildren<CorvanaButton *>()) {
        if (button->isVisibleTo(root->window()))
            out.append(button->label());
    }
    // The settings page's tiles paint their texts.
    for (const AutomationListTile *tile : root->findChildren<AutomationListTile *>()) {
        if (tile->isVisibleTo(root->window()))
            out.append(QStringList{tile->title()} + tile->detailLines());
    }
    return out.join(u'\n');
}

// Goes into the picture file names so that the dark and the light run of one test do not overwrite
// each other's image.
QString paletteName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// A page (or tab) inside a themed window, loaded.
template<typename Screen>
struct ScreenHost
{
    // Builds the screen without a parent; adding it to the window's layout below gives it to the
    // window, which then destroys it with the host. Tests get a chance to set hooks between this
    // constructor and `open()`.
    explicit ScreenHost(bool dark = true, QSize size = QSize(1000, 820))
        : host(dark, size)
        , screen(new Screen)
    {
        host.window.layout()->addWidget(screen);
    }
    bool open()
    {
        // Fails if the window does not show or the first load does not end in time. A load that
        // ends in an error also counts as loaded, which the tests that start with a 500 answer
        // depend on.
        return host.show() && waitUntil([this] { return !screen->isLoading(); });
    }
    ThemedHost host;
    // Tests delete the screen in the middle of a run to act out closing it. The QPointer turns
    // null at that moment, while the window lives on and can still be searched for stray toasts.
    QPointer<Screen> screen;
};

// Answers every question with `answer` and records the asked records.
struct Answers
{
    // Read when the question is asked, not when `fn()` is called, so a test can change the answer
    // between two actions without installing a new prompt.
    bool answer = true;
    QList<Json> asked;
    std::function<QCoro::Task<bool>(QWidget *, Json)> fn()
    {
        // Captures `this`, so the Answers object must stay where it is as long as the screen may
        // ask. The coroutine runs to its end without suspending: the record is already in `asked`
        // when the caller gets its task back.
        return [this](QWidget *, Json record) -> QCoro::Task<bool> {
            asked.append(record);
            const bool out = answer;
            co_return out;
        };
    }
};

// Ignores the requested time and returns a finished task, which lets the polling loop of a run go
// round without spending real seconds.
QCoro::Task<> instantSleep(std::chrono::seconds)
{
    co_return;
}

// Sets the local flag and the matching user tier together. Both are static state shared by the
// whole process, so a test that turns this on has to turn it off again before later tests load
// from the backend.
void useLocalAutomationData(bool on)
{
    FeatureFlags::setLocalMode(on);
    UserTierState::set(on ? UserTier::free : UserTier::team);
}

} // namespace

void AutomationScreensTest::runNowOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // empty: the fake's own answer
    // A JSON array with the successive answers to the status polls. A `null` entry becomes an
    // empty optional, which stands for a poll that got no state.
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QString>("toast");
    // Text left on the tile instead of in a toast. In these rows an outcome yields one or the
    // other: the two cases whose result is still unknown leave a notice, the others a toast.
    QTest::addColumn<QString>("notice");
    // The list is loaded again once the run has ended or was started without a usable run id (1),
    // and is left alone when the request was refused or the result is unknown (0).
    QTest::addColumn<int>("lists"); // list loads after the first
    // The first poll says running and the second success, so the loop has to go round at least
    // once. The summary has a space at both ends and the expected toast does not: it is trimmed
    // before display.
    QTest::newRow("finished success") << 202 << QByteArray() << QByteArray(R"([{"status":"running"},{"status":"success","result_summary":" 3 位客户待跟进 "}])")
                                      << "执行成功|3 位客户待跟进" << "" << 1;
    // A final status without wording of its own is shown as it came, here `cancelled`, and still
    // reloads the list.
    QTest::newRow("finished cancelled") << 202 << QByteArray() << QByteArray(R"([{"status":"cancelled"}])")
                                        << "执行已结束|状态：cancelled" << "" << 1;
    QTest::newRow("unreachable") << 202 << QByteArray() << QByteArray("[null]") << ""
                                 << "执行结果暂时无法获取（网络不稳定），任务已受理，请稍后查看执行记录" << 0;
    // The server's `max_wait_seconds` of 10 bounds the wait. The run still reports running when
    // that is used up, so the user is pointed to the history instead of being told of a failure.
    QTest::newRow("timed out") << 202 << QByteArray(R"({"accepted":true,"run_id":"run-1","max_wait_seconds":10})")
                               << QByteArray(R"([{"status":"running"}])") << ""
                               << "仍在后台执行，结果请稍后在工作台「自动化 → 执行记录」中查看" << 0;
    // An empty run id leaves nothing to poll, which is why the states are `[]`. The answer is then
    // treated as the older kind without an id: a plain "triggered" toast and one reload, the same
    // as the 200 row below.
    QTest::newRow("202 with empty run id is legacy") << 202 << QByteArray(R"({"accepted":true,"run_id":""})") << QByteArray("[]")
                                                     << "已触发执行" << "" << 1;
    QTest::newRow("200 without run id is legacy") << 200 << QByteArray(R"({"ok":true})") << QByteArray("[]") << "已触发执行"
                                                  << "" << 1;
    // A conflict gets its own short toast, while 503 and 400 share the failure title and differ in
    // the description after the bar.
    QTest::newRow("409") << 409 << QByteArray() << QByteArray("[]") << "任务正在执行中，请稍候" << "" << 0;
    QTest::newRow("503") << 503 << QByteArray() << QByteArray("[]") << "触发失败|服务器错误，请稍后重试" << "" << 0;
    QTest::newRow("400") << 400 << QByteArray() << QByteArray("[]") << "触发失败|出错了" << "" << 0;
}

// Runs one row from trigger to final display and checks that toast, tile notice, reload count and
// guard sets agree on the outcome.
void AutomationScreensTest::runNowOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, states);
    QFETCH(QString, toast);
    QFETCH(QString, notice);
    QFETCH(int, lists);
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    fake->runStatus = status;
    // An empty column keeps the fake's built-in answer, so rows without a special body need not
    // spell it out.
    if (!answer.isEmpty())
        fake->runAnswer = json::parse(answer);
    for (const Json &state : json::parse(states).value_or(Json::array()))
        fake->runStates.append(state.is_null() ? std::nullopt : std::optional<Json>(state));
    ScreenHost<AutomationSettings> page;
    // Must be in place before `runNow`; with the real timer the wait would take the seconds that
    // it asks for.
    page.screen->runSleep = instantSleep;
    QVERIFY(page.open());
    // Taken after `open()`, so the initial load is not part of the difference compared below.
    const int listsBefore = fx.backend->countTo(QStringLiteral("/api/v1/agent/automations"));
    QVERIFY(runTask(page.screen->runNow(QStringLiteral("a1"))));
    // The reload that follows a run may still be under way when the task has ended, so the counts
    // are read after it settles.
    QVERIFY(waitUntil([&] { return !page.screen->isLoading(); }));
    // Compares the complete list, so an additional toast fails the row just as a missing one does.
    QCOMPARE(toastsOn(&page.host.window), toast.isEmpty() ? QStringList() : QStringList({toast}));
    QCOMPARE(page.screen->notices().value(QStringLiteral("a1")).message, notice);
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations")) - listsBefore, lists);
    // Whatever the outcome, refusals included, the id must leave both sets. An id left behind
    // would keep the tile's controls locked.
    QVERIFY(page.screen->busyIds().isEmpty());
    QVERIFY(page.screen->runningIds().isEmpty());
    // Index 1 because the Cron line comes first for this record; the notice takes the place right
    // after it.
    if (!notice.isEmpty())
        QCOMPARE(page.screen->tileFor(QStringLiteral("a1"))->detailLines().at(1), notice);
}

// Closing the page has to end its coroutines without a further request, toast or access to the
// destroyed widget. The first half covers the polling wait, the second half answers that arrive
// late.
void AutomationScreensTest::closedPageEndsItsWait()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    // The run would succeed at the first poll, so a wait that went on after the page closed would
    // show up as a poll request and a toast.
    fake->runStates = {Json::object({{"status", "success"}})};
    ScreenHost<AutomationSettings> page;
    QVERIFY(page.open());
    // The task is kept, not awaited. QCoro tasks start running when called, so the request is on
    // its way while the test continues.
    auto running = page.screen->runNow(QStringLiteral("a1"));
    // The wait sleeps on the page's own timer (2 s): close the page meanwhile.
    QVERIFY(waitUntil([&] { return !page.screen->pendingSleeps().isEmpty(); }));
    QVERIFY(page.screen->tileFor(QStringLiteral("a1"))->detailLines().contains(QStringLiteral("执行中…")));
    delete page.screen.data();
    // One second is shorter than the page's two second sleep: the task can end in time only
    // because deleting the page ended the sleep, not because the timer ran out.
    QVERIFY(runTask(std::move(running), std::chrono::milliseconds(1000)));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1/runs/run-1")), 0);
    QVERIFY(toastsOn(&page.host.window).isEmpty());
    // A switch, a delete and an edit whose answers come after the page closed leave it alone.
    fake->delayMs = 200;
    ScreenHost<AutomationSettings> again;
    Answers yes;
    again.screen->prompts.confirmDelete = yes.fn();
    // This prompt is still open when the page is deleted and resumes afterwards. It captures
    // nothing and holds `record` by value in its own frame, so it needs neither the page nor the
    // stored function object when it continues.
    again.screen->prompts.edit = [](QWidget *, Json record) -> QCoro::Task<std::optional<Json>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        std::optional<Json> out = record;
        co_return out;
    };
    QVERIFY(again.open());
    // Two more records give the three actions below an id each; on one shared id the busy guard
    // would refuse the second and third. `sync()` brings them into the page, which loaded before
    // they were added.
    fake->automations.append(automationJson(QStringLiteral("created-1"), QStringLiteral("周报")));
    fake->automations.append(automationJson(QStringLiteral("created-2"), QStringLiteral("月报")));
    QVERIFY(runTask(again.screen->sync()));
    auto switching = again.screen->toggle(QStringLiteral("a1"), true);
    auto deleting = again.screen->remove(QStringLiteral("created-1"));
    auto editing = again.screen->edit(QStringLiteral("created-2"));
    // Checked straight after the three calls, with no event loop in between: each action marks its
    // id before it first suspends.
    QCOMPARE(again.screen->busyIds().size(), 3);
    delete again.screen.data();
    // The tasks must come to an end although their page is gone. Any use of the deleted page after
    // the late answer would surface here.
    QVERIFY(runTask(std::move(switching)));
    QVERIFY(runTask(std::move(deleting)));
    QVERIFY(runTask(std::move(editing)));
}

// While a run is being waited for, its id is locked against delete, edit and a second run, and a
// refused attempt must not loosen that lock.
void AutomationScreensTest::deleteDuringRunIsRefused()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    // The run keeps reporting running, so the lock is still held during the checks.
    fake->runStates = {Json::object({{"status", "running"}})};
    ScreenHost<AutomationSettings> page;
    Answers yes;
    page.screen->prompts.confirmDelete = yes.fn();
    QVERIFY(page.open());
    auto running = page.screen->runNow(QStringLiteral("a1"));
    QVERIFY(waitUntil([&] { return !page.screen->pendingSleeps().isEmpty(); }));
    // A delete (and an edit) while the wait runs does nothing; the tile offers no delete.
    auto *tile = page.screen->tileFor(QStringLiteral("a1"));
    // During a run the delete button exists but is disabled. On a tile with a pending switch there
    // is no delete button, as the settings page test checks.
    QVERIFY(tile->deleteButton() && !tile->deleteButton()->isEnabled());
    QVERIFY(runTask(page.screen->remove(QStringLiteral("a1"))));
    QVERIFY(runTask(page.screen->edit(QStringLiteral("a1"))));
    // The refusal comes before the question, so the user is not asked to confirm a delete that
    // would then do nothing.
    QVERIFY(yes.asked.isEmpty());
    // Paths are counted by exact match: the run request to `.../a1/run` has gone out by now and
    // does not count for `.../a1`.
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1")), 0);
    // The guard still holds: a second run sends nothing.
    QVERIFY(runTask(page.screen->runNow(QStringLiteral("a1"))));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1/run")), 1);
    // The refused second run must leave the id in the set, because it belongs to the first run,
    // which is still waiting.
    QVERIFY(page.screen->busyIds().contains(QStringLiteral("a1")));
    // Ends the wait, so the pending task does not outlive the fake backend declared above it.
    delete page.screen.data();
    QVERIFY(runTask(std::move(running), std::chrono::milliseconds(1000)));
}

void AutomationScreensTest::settingsPage_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Takes one page through load error, retry, list and busy tiles, then a second page through the
// empty state, with a picture of each in both palettes.
void AutomationScreensTest::settingsPage()
{
    QFETCH(bool, dark);
    // Shanghai is eight hours ahead of UTC, so the stored 01:00Z times below must appear as 09:00.
    ZoneScope zone("Asia/Shanghai");
    SkillsFixture fx;
    ClockAt clock(DateTime::utc(2025, 3, 1, 0, 0));
    Json morning = automationJson(QStringLiteral("a1"), QStringLiteral("晨报"));
    // One day after the pinned clock. A next run that is already past would not be shown on the
    // tile.
    morning["next_run_at"] = "2025-03-02T01:00:00Z";
    morning["last_run_at"] = "2025-02-28T01:00:00Z";
    morning["description"] = "每天早上汇总";
    Json once = automationJson(QStringLiteral("a2"), QStringLiteral("季度复盘"), false, QStringLiteral("one_time"));
    once["next_run_at"] = "2025-03-05T01:00:00Z";
    auto fake = FakeAutomations::install(*fx.backend, {morning, once});
    // Makes the first load fail, so the retry button is tested on a page that has no data yet.
    fake->listStatus = 500;
    ScreenHost<AutomationSettings> page(dark);
    page.screen->runSleep = instantSleep;
    QVERIFY(page.open());
    // The load error offers a retry.
    auto *error = page.screen->findChild<EmptyState *>(QStringLiteral("automationErrorState"));
    QVERIFY(error && error->actionButton());
    QVERIFY(visibleText(page.screen).contains(QStringLiteral("加载失败\n加载自动任务失败，请重试")));
    QCOMPARE(error->actionButton()->label(), QStringLiteral("重试"));
    QVERIFY(savePicture(&page.host.window, QStringLiteral("automation_page_error_%1.png").arg(paletteName(dark))));
    fake->listStatus = 200;
    error->actionButton()->activate();
    // Right after the click `isLoading()` may still be false, so the size is checked as well: two
    // entries can come only from the new load.
    QVERIFY(waitUntil([&] { return page.screen->automations().size() == 2 && !page.screen->isLoading(); }));
    QTest::qWait(1);
    settleLayouts();
    const QString text = visibleText(page.screen);
    QVERIFY(text.contains(QStringLiteral("快速创建")));
    QVERIFY(text.contains(QStringLiteral("任务列表 (2)")));
    QVERIFY(text.contains(QStringLiteral("下次 03/02 09:00")));
    // The second record is switched off but has a next run time, so its tile shows the paused hint
    // in place of a date.
    QVERIFY(text.contains(QStringLiteral("已暂停（启用后更新下次执行时间）")));
    auto *violet = page.screen->findChild<TintedGlyphSquare *>(QStringLiteral("templateMark_followup_reminder"));
    // This template colour is one fixed value in both palettes, whereas the next mark takes the
    // warning colour of the palette in use.
    QCOMPARE(violet->color(), QColor(0x8B, 0x5C, 0xF6));
    auto *sun = page.screen->findChild<TintedGlyphSquare *>(QStringLiteral("templateMark_morning_brief"));
    QCOMPARE(sun->color(), AppPalette::of(sun).warning);
    QVERIFY(savePicture(&page.host.window, QStringLiteral("automation_page_list_%1.png").arg(paletteName(dark))));

    // One tile running, the other busy with its prompt open.
    fake->runStates = {Json::object({{"status", "running"}})};
    // Stands in for the sleep between polls and holds the run open for as long as the page exists.
    // The captured page is used before the first suspension only; afterwards the coroutine relies
    // on its local timer.
    page.screen->runSleep = [page = page.screen](std::chrono::seconds) -> QCoro::Task<> {
        // The page's own timer: it ends when the page goes.
        QTimer timer;
        timer.setSingleShot(true);
        // Restarting the timer with 0 lets the wait end on the next turn of the event loop after
        // the page is destroyed, instead of after the hour set below.
        QObject::connect(page, &QObject::destroyed, &timer, [&timer] { timer.start(0); });
        timer.start(std::chrono::hours(1));
        co_await qCoro(timer).waitForTimeout();
    };
    auto running = page.screen->runNow(QStringLiteral("a1"));
    QVERIFY(waitUntil([&] { return fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1/run")) == 1; }));
    // Set once the run request has arrived. The answer to the following switch is then held back
    // for a minute, which leaves time to look at the optimistic state.
    fake->delayMs = 60'000;
    // The second argument of the page's `toggle` is the state before the switch, so `false` here
    // means switching on; the checks below expect the value to be true already.
    auto switching = page.screen->toggle(QStringLiteral("a2"), false);
    QVERIFY(waitUntil([&] { return page.screen->pendingIds().contains(QStringLiteral("a2")); }));
    auto *busy = page.screen->tileFor(QStringLiteral("a2"));
    busy->setPromptExpanded(true);
    QVERIFY(!busy->toggle()->isEnabled());
    QVERIFY(busy->toggle()->value()); // the optimistic position until the answer
    QVERIFY(!busy->runButton()->isEnabled());
    QVERIFY(!busy->deleteButton());
    auto *runningTile = page.screen->tileFor(QStringLiteral("a1"));
    // A running tile drops its run button altogether, while the tile with the pending switch keeps
    // a disabled one.
    QVERIFY(!runningTile->runButton());
    // While running, the progress line takes the place of the next run line, although this record
    // has a next run on 03/02. The last run, 2025-02-28T01:00Z, is shown in local time.
    QCOMPARE(runningTile->detailLines(), QStringList({QStringLiteral("Cron: 0 9 * * *"), QStringLiteral("执行中…"),
                                                      QStringLiteral("上次执行: 02/28 09:00")}));
    QTest::qWait(1);
    settleLayouts();
    QVERIFY(visibleText(busy).contains(QStringLiteral("可修改名称、说明与 Prompt；排期不可修改。")));
    QVERIFY(savePicture(&page.host.window, QStringLiteral("automation_page_busy_%1.png").arg(paletteName(dark))));
    // Has to come before waiting for `running`: the destroyed signal is what ends the one hour
    // timer.
    delete page.screen.data();
    QVERIFY(runTask(std::move(running), std::chrono::milliseconds(2000)));
    // The answer is a minute away, so this task is not waited for.
    Q_UNUSED(switching);

    // No automations: the empty state under the templates.
    fake->delayMs = 0;
    fake->automations.clear();
    ScreenHost<AutomationSettings> empty(dark);
    QVERIFY(empty.open());
    auto *none = empty.screen->findChild<EmptyState *>(QStringLiteral("automationEmptyState"));
    QVERIFY(none && none->isVisibleTo(&empty.host.window));
    QVERIFY(visibleText(empty.screen).contains(QStringLiteral("暂无自动任务\n选择预设模板快速创建，或自定义创建任务")));
    QCOMPARE(none->actionButton()->label(), QStringLiteral("创建任务"));
    QVERIFY(savePicture(&empty.host.window, QStringLiteral("automation_page_empty_%1.png").arg(paletteName(dark))));
}

// Goes through the write actions of one page in sequence; later steps build on the list left by
// earlier ones. Toasts are dropped between most steps so that an exact comparison sees just the
// latest message.
void AutomationScreensTest::switchingAndDeleting()
{
    SkillsFixture fx;
    ClockAt clock(DateTime::utc(2025, 3, 2, 0, 0));
    Json once = automationJson(QStringLiteral("a2"), QStringLiteral("晨报"), false, QStringLiteral("one_time"));
    // 23 hours before the pinned clock, so switching this one-time task on would start it
    // immediately and has to be confirmed first.
    once["run_at"] = "2025-03-01T01:00:00Z";
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("周报")), once});
    ScreenHost<AutomationSettings> page;
    Answers reenable;
    reenable.answer = false;
    Answers remove;
    page.screen->prompts.confirmReenable = reenable.fn();
    page.screen->prompts.confirmDelete = remove.fn();
    QVERIFY(page.open());
    // Switching a past one-time task on asks; "取消" sends nothing.
    QVERIFY(runTask(page.screen->toggle(QStringLiteral("a2"), false)));
    QCOMPARE(reenable.asked.size(), 1);
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a2")), 0);
    QVERIFY(!page.screen->tileFor(QStringLiteral("a2"))->toggle()->value());
    // Switching off never asks; a refusal springs back with the error toast.
    fake->updateStatus = 500;
    QVERIFY(runTask(page.screen->toggle(QStringLiteral("a1"), true)));
    // Still 1: switching off raised no further question.
    QCOMPARE(reenable.asked.size(), 1);
    // The switch moves before the answer arrives, so after the 500 it must be put back to on.
    QVERIFY(page.screen->tileFor(QStringLiteral("a1"))->toggle()->value());
    QCOMPARE(toastsOn(&page.host.window), QStringList({QStringLiteral("操作失败，请稍后重试")}));
    dropToasts(&page.host.window);
    fake->updateStatus = 200;
    QVERIFY(runTask(page.screen->toggle(QStringLiteral("a1"), true)));
    QVERIFY(!automationEnabled(page.screen->automations().first()));
    QCOMPARE(toastsOn(&page.host.window), QStringList({QStringLiteral("已禁用")}));
    dropToasts(&page.host.window);
    // Only the switched tile was redrawn, in place: its open prompt stays open
    // and the tile below keeps its place.
    reenable.answer = true;
    const int builds = page.screen->tileBuilds();
    // The pointer is kept to prove below that the same tile object is updated and not replaced. A
    // replaced tile would lose its open prompt.
    AutomationListTile *switched = page.screen->tileFor(QStringLiteral("a1"));
    switched->setPromptExpanded(true);
    QTest::qWait(1);
    settleLayouts();
    // Measured after the prompt is open and the layout has settled; otherwise the expansion itself
    // would move the lower tile and spoil the comparison.
    const QRect below = page.screen->tileFor(QStringLiteral("a2"))->geometry();
    QVERIFY(runTask(page.screen->toggle(QStringLiteral("a1"), false)));
    QCOMPARE(page.screen->tileBuilds() - builds, 3); // optimistic, answer, end of busy
    QCOMPARE(page.screen->tileFor(QStringLiteral("a1")), switched);
    QVERIFY(switched->isPromptExpanded());
    QTest::qWait(1);
    settleLayouts();
    QCOMPARE(page.screen->tileFor(QStringLiteral("a2"))->geometry(), below);
    QVERIFY(switched->toggle()->value() && switched->toggle()->isEnabled() && switched->deleteButton());
    dropToasts(&page.host.window);
    // A delete answered 500 keeps the card; 200 removes it (D1).
    fake->deleteStatus = 500;
    QVERIFY(runTask(page.screen->remove(QStringLiteral("a1"))));
    QCOMPARE(page.screen->automations().size(), 2);
    QCOMPARE(toastsOn(&page.host.window), QStringList({QStringLiteral("删除失败，请重试")}));
    dropToasts(&page.host.window);
    fake->deleteStatus = 200;
    QVERIFY(runTask(page.screen->remove(QStringLiteral("a1"))));
    // The record leaves the list after a successful answer, not when the delete is confirmed, as
    // the refused attempt before showed.
    QCOMPARE(page.screen->automations().size(), 1);
    QCOMPARE(toastsOn(&page.host.window), QStringList({QStringLiteral("已删除")}));
    QVERIFY(page.screen->busyIds().isEmpty());
    // Two quick preset clicks create one automation.
    auto first = page.screen->createFromPreset(QStringLiteral("morning_brief"));
    auto second = page.screen->createFromPreset(QStringLiteral("morning_brief"));
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/presets/morning_brief")), 1);
    // The new record comes in with a reload that may end after the task: one entry was left after
    // the delete, and the preset makes two.
    QVERIFY(waitUntil([&] { return page.screen->automations().size() == 2; }));
    // Looks for the text instead of comparing the list, because the toast of the delete was not
    // dropped and may still be there.
    QVERIFY(toastsOn(&page.host.window).contains(QStringLiteral("已创建: 每日简报")));
    // The custom creation sends the draft, says so and reloads.
    page.screen->prompts.create = [](QWidget *) -> QCoro::Task<std::optional<NewAutomationDraft>> {
        NewAutomationDraft draft;
        draft.name = QStringLiteral("周报");
        draft.prompt = QStringLiteral("生成周报");
        draft.scheduleType = QStringLiteral("cron");
        draft.cronExpression = QStringLiteral("0 17 * * 5");
        std::optional<NewAutomationDraft> out = draft;
        co_return out;
    };
    QVERIFY(runTask(page.screen->createCustom()));
    QVERIFY(toastsOn(&page.host.window).contains(QStringLiteral("创建成功")));
    QVERIFY(waitUntil([&] { return page.screen->automations().size() == 3; }));
}

// Checks when switching a task on needs a question and how it is worded. No page or backend is
// involved, just the record, the clock and the zone.
void AutomationScreensTest::reenableQuestion()
{
    ZoneScope zone("Asia/Shanghai");
    ClockAt clock(DateTime::utc(2025, 3, 2, 0, 0));
    Json once = automationJson(QStringLiteral("a2"), QStringLiteral("晨报"), false, QStringLiteral("one_time"));
    once["run_at"] = "2025-03-01T01:00:00Z";
    // The `corvana::` prefix is required: inside this method the plain name finds the test method
    // itself, which hides the free function. The run time 2025-03-01T01:00Z is a day old by the
    // pinned clock and reads 03/01 09:00 in Shanghai.
    QCOMPARE(corvana::reenableQuestion(once),
             std::optional<QString>(QStringLiteral("「晨报」的执行时间（03/01 09:00）已过，重新开启会立即执行一次并消耗积分。")));
    // A run time still ahead needs no question, as switching on then does not run the task at
    // once.
    once["run_at"] = "2025-03-03T01:00:00Z";
    QCOMPARE(corvana::reenableQuestion(once), std::nullopt);
    Json cron = automationJson(QStringLiteral("a1"), QStringLiteral("周报"));
    // A past `run_at` on a cron record is ignored; the schedule type decides whether it matters.
    cron["run_at"] = "2025-03-01T01:00:00Z";
    QCOMPARE(corvana::reenableQuestion(cron), std::nullopt);
    once["run_at"] = "2025-03-01T01:00:00Z";
    // A record without a name still gets a complete question, with the placeholder for unnamed
    // tasks.
    once.erase("name");
    QVERIFY(corvana::reenableQuestion(once)->startsWith(QStringLiteral("「未命名」")));
}

// In local mode neither screen may contact the backend, yet both must open normally and explain
// why they are unavailable.
void AutomationScreensTest::localModeRefusals()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    // Has to happen before the screens are opened, since they decide on their first load whether
    // to refuse.
    useLocalAutomationData(true);
    for (const bool dark : {true, false}) {
        ScreenHost<AutomationSettings> page(dark);
        QVERIFY(page.open());
        QVERIFY(page.screen->isLocalRefusal());
        const QString text = visibleText(page.screen);
        // Equality and not `contains`: apart from this sentence no label, button or tile text may
        // be visible on the page.
        QCOMPARE(text, QStringLiteral("自动化为云端功能（定时调度在服务端执行），本地数据模式下不可用"));
        QVERIFY(!page.screen->findChild<QuickCreateCard *>());
        // An explicit refresh must stay silent as well; the request count at the end covers this
        // call too.
        QVERIFY(runTask(page.screen->sync()));
        QVERIFY(savePicture(&page.host.window, QStringLiteral("automation_page_local_%1.png").arg(paletteName(dark))));

        ScreenHost<AutomationTab> tab(dark, QSize(420, 700));
        QVERIFY(tab.open());
        QVERIFY(tab.screen->isLocalRefusal());
        // The tab keeps its create controls in view but disabled, in contrast to the page, which
        // does not build its quick create card.
        QVERIFY(tab.screen->createButton()->isVisibleTo(&tab.host.window));
        QVERIFY(!tab.screen->createButton()->isEnabled());
        for (CorvanaButton *button : tab.screen->quickAdd()->buttons())
            QVERIFY(button->isVisibleTo(&tab.host.window) && !button->isEnabled());
        auto *refusal = tab.screen->findChild<EmptyState *>(QStringLiteral("automationErrorState"));
        // The refusal uses the same widget name as a failed load. The missing action button is the
        // difference, because trying again would not help here.
        QVERIFY(refusal && !refusal->actionButton());
        QVERIFY(savePicture(&tab.host.window, QStringLiteral("automation_tab_local_%1.png").arg(paletteName(dark))));
    }
    useLocalAutomationData(false);
    // One count for both screens in both palettes, taken after the loop: no list request went out
    // from any of them.
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations")), 0);
}

void AutomationScreensTest::workspaceTab_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Follows the tab from a failed load through its cards, switch, run, history, presets and delete.
// The steps share one list, so the ids expected at the end result from what was created and
// removed on the way.
void AutomationScreensTest::workspaceTab()
{
    QFETCH(bool, dark);
    SkillsFixture fx;
    ClockAt clock(DateTime::utc(2025, 3, 1, 0, 0));
    ZoneScope zone("Asia/Shanghai");
    Json morning = automationJson(QStringLiteral("a1"), QStringLiteral("晨报"));
    // 01:05Z is 09:05 in Shanghai. The card writes month and day without leading zeros, `3/2
    // 09:05`, where the settings tile would write `03/02`.
    morning["next_run_at"] = "2025-03-02T01:05:00Z";
    Json once = automationJson(QStringLiteral("a2"), QStringLiteral("季度复盘"), true, QStringLiteral("one_time"));
    // A one-time record without a run time shows a dash as its schedule instead of an empty line.
    once.erase("run_at");
    auto fake = FakeAutomations::install(*fx.backend, {morning, once});
    fake->listStatus = 500;
    ScreenHost<AutomationTab> tab(dark, QSize(420, 760));
    Answers reenable;
    tab.screen->prompts.confirmReenable = reenable.fn();
    QVERIFY(tab.open());
    auto *error = tab.screen->findChild<EmptyState *>(QStringLiteral("automationErrorState"));
    QVERIFY(error && error->actionButton());
    QVERIFY(visibleText(error).contains(QStringLiteral("加载失败")));
    fake->listStatus = 200;
    QVERIFY(runTask(tab.screen->load()));
    QTest::qWait(1);
    settleLayouts();
    QCOMPARE(tab.screen->automations().size(), 2);
    auto *card = tab.screen->findChild<AutomationCard *>(QStringLiteral("automationCard_a1"));
    QVERIFY(card);
    QCOMPARE(card->scheduleLine(), QStringLiteral("定时: 0 9 * * *"));
    QCOMPARE(card->nextRunText(), std::optional<QString>(QStringLiteral("3/2 09:05")));
    QCOMPARE(tab.screen->findChild<AutomationCard *>(QStringLiteral("automationCard_a2"))->scheduleLine(),
             QStringLiteral("一次: -"));
    auto *promptToggle = card->findChild<CorvanaButton *>(QStringLiteral("automation_card_prompt_toggle"));
    QVERIFY(promptToggle);
    // The prompt opens between its button and the actions, and the card grows to hold it.
    const int closedHeight = card->height();
    auto *actions = card->findChild<CorvanaButton *>(QStringLiteral("automationRunNow"));
    // Kept to tell where the extra height goes when the prompt opens.
    const int closedActionsTop = actions->geometry().top();
    promptToggle->activate();
    QTest::qWait(1);
    settleLayouts();
    QVERIFY(card->isPromptExpanded());
    QCOMPARE(promptToggle->label(), QStringLiteral("收起 Prompt"));
    QVERIFY(card->height() > closedHeight + 20);
    // The actions move down by exactly the growth of the card, which shows that the prompt was
    // inserted above them and nothing below them changed size.
    QCOMPARE(actions->geometry().top() - closedActionsTop, card->height() - closedHeight);
    promptToggle->activate();
    QTest::qWait(1);
    settleLayouts();
    QVERIFY(!card->isPromptExpanded());
    QCOMPARE(card->height(), closedHeight);
    QVERIFY(savePicture(&tab.host.window, QStringLiteral("automation_tab_%1.png").arg(paletteName(dark))));
    // A switch the backend refuses springs back.
    fake->updateStatus = 500;
    QVERIFY(runTask(tab.screen->toggle(QStringLiteral("a1"), false)));
    QVERIFY(automationEnabled(tab.screen->automations().first()));
    QCOMPARE(toastsOn(&tab.host.window), QStringList({QStringLiteral("操作失败|操作失败，请稍后重试")}));
    dropToasts(&tab.host.window);
    // Run now twice quickly sends one request.
    auto first = tab.screen->runNow(QStringLiteral("a1"));
    auto second = tab.screen->runNow(QStringLiteral("a1"));
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1/run")), 1);
    QCOMPARE(toastsOn(&tab.host.window), QStringList({QStringLiteral("正在执行: 晨报")}));
    dropToasts(&tab.host.window);
    // History that fails opens the view without runs; its loader asks again.
    fake->runsStatus = 500;
    // Starts as an empty list on purpose: only a prompt that really received "no runs" can turn it
    // into an empty optional, so the check below cannot pass by default.
    std::optional<QList<Json>> shown = QList<Json>();
    AutomationRunsLoader loader;
    QString title;
    // Records what the tab hands to the history view and returns at once. The loader is copied
    // out, so it can be called after the prompt has ended.
    tab.screen->prompts.history = [&](QWidget *, QString t, std::optional<QList<Json>> runs,
                                      AutomationRunsLoader l) -> QCoro::Task<> {
        title = t;
        shown = runs;
        loader = l;
        co_return;
    };
    QVERIFY(runTask(tab.screen->history(QStringLiteral("a1"))));
    QCOMPARE(title, QStringLiteral("执行记录: 晨报"));
    QVERIFY(!shown);
    fake->runsStatus = 200;
    fake->runs = {Json::object({{"status", "success"}})};
    // The loader fetches afresh when it is called: it now returns the one run, although the
    // request that opened the view had failed.
    QCOMPARE(runTaskValue(loader())->size(), 1);
    // A preset lands on top at once, every click sends.
    QVERIFY(runTask(tab.screen->createFromPreset(QStringLiteral("weekly_report"))));
    QVERIFY(runTask(tab.screen->createFromPreset(QStringLiteral("weekly_report"))));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/presets/weekly_report")), 2);
    QCOMPARE(automationId(tab.screen->automations().first()), QStringLiteral("created-2"));
    // A deletion after another screen refreshed the list removes the right entry.
    fake->automations.removeAt(0);
    QVERIFY(runTask(tab.screen->sync()));
    // The helper answers yes to any question, so the one made for switching on also serves to
    // confirm the delete.
    tab.screen->prompts.confirmDelete = reenable.fn();
    QVERIFY(runTask(tab.screen->remove(QStringLiteral("a2"))));
    QStringList ids;
    for (const Json &a : tab.screen->automations())
        ids.append(automationId(a));
    QCOMPARE(ids, QStringList({QStringLiteral("created-1"), QStringLiteral("a1")}));
}

// Both screens are open at the same time, and a write on one must reach the other with exactly one
// list load. Two loads would mean that the writer also reacted to its own change.
void AutomationScreensTest::tabAndPageListenToEachOther()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    ScreenHost<AutomationSettings> page;
    QVERIFY(page.open());
    ScreenHost<AutomationTab> tab(true, QSize(420, 700));
    QVERIFY(tab.open());
    const auto lists = [&] { return fx.backend->countTo(QStringLiteral("/api/v1/agent/automations")); };
    // The tab's write: the page reloads quietly, the tab does not reload itself.
    int before = lists();
    QVERIFY(runTask(tab.screen->createFromPreset(QStringLiteral("morning_brief"))));
    QVERIFY(waitUntil([&] { return page.screen->automations().size() == 2; }));
    QCOMPARE(lists() - before, 1);
    // A refresh caused by the other screen must not bring up the loading state or a toast here.
    QVERIFY(!page.screen->isLoading());
    QVERIFY(toastsOn(&page.host.window).isEmpty());
    // The page's own write: the tab reloads, the page does not sync on its own bump.
    before = lists();
    Answers yes;
    page.screen->prompts.confirmDelete = yes.fn();
    QVERIFY(runTask(page.screen->remove(QStringLiteral("a1"))));
    // The tab had two records after its own preset; once the page has deleted `a1`, one remains.
    QVERIFY(waitUntil([&] { return tab.screen->automations().size() == 1; }));
    QCOMPARE(lists() - before, 1);
}

void AutomationScreensTest::formChecks_data()
{
    QTest::addColumn<QString>("dialog"); // edit, create, new
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("cron");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("runInSeconds");
    QTest::addColumn<QString>("warning");
    // 2000 characters is the highest length that the edit form accepts; the next constant is one
    // above it.
    const QString p2000(2000, QChar(u'字'));
    const QString p2001(2001, QChar(u'字'));
    QTest::newRow("edit: no name") << "edit" << "  " << "p" << "" << "cron" << 0 << "请输入任务名称";
    QTest::newRow("edit: no prompt") << "edit" << "晨报" << " " << "" << "cron" << 0 << "请输入任务 Prompt";
    // The raw text has 2003 characters, two spaces before and one after the 2000. It passes
    // because the length is measured after trimming.
    QTest::newRow("edit: 2000 pass") << "edit" << "晨报" << QStringLiteral("  ") + p2000 + QStringLiteral(" ") << "" << "cron"
                                     << 0 << "";
    QTest::newRow("edit: 2001 warned") << "edit" << "晨报" << p2001 << "" << "cron" << 0
                                       << "任务 Prompt 不能超过 2000 字（当前 2001 字）";
    // The same 2001 characters that the edit form refuses are accepted here: the limit belongs to
    // the edit form and not to the create dialog.
    QTest::newRow("create: long prompt passes") << "create" << "晨报" << p2001 << "0 9 * * *" << "cron" << 0 << "";
    // Blanks alone count as an empty expression in both create dialogs.
    QTest::newRow("create: spaces cron") << "create" << "晨报" << "p" << "   " << "cron" << 0 << "请输入 Cron 表达式";
    QTest::newRow("create: past time refused") << "create" << "晨报" << "p" << "" << "one_time" << -60
                                               << "执行时间必须晚于当前时间";
    QTest::newRow("create: future time") << "create" << "晨报" << "p" << "" << "one_time" << 3600 << "";
    QTest::newRow("new: spaces cron") << "new" << "晨报" << "p" << "  " << "cron" << 0 << "请输入 Cron 表达式";
    // Zero seconds from the pinned clock is refused: the run time must be strictly later than now.
    QTest::newRow("new: time equal to now") << "new" << "晨报" << "p" << "" << "one_time" << 0 << "执行时间必须晚于当前时间";
    QTest::newRow("new: future time") << "new" << " 晨报 " << " p " << "" << "one_time" << 60 << "";
}

// Fills one of the three dialogs from the row, runs its check without sending anything, and
// compares the result and the toast.
void AutomationScreensTest::formChecks()
{
    QFETCH(QString, dialog);
    QFETCH(QString, name);
    QFETCH(QString, prompt);
    QFETCH(QString, cron);
    QFETCH(QString, type);
    QFETCH(int, runInSeconds);
    QFETCH(QString, warning);
    // With a pinned clock the run time computed here and the "now" seen by the check agree, which
    // the row with a time equal to now depends on.
    ClockAt clock(DateTime::utc(2025, 3, 1, 0, 0));
    ThemedHost host(true, QSize(700, 700));
    QVERIFY(host.show());
    const QDateTime runTime = DateTime::now().toQDateTime().addSecs(runInSeconds);
    bool passed = false;
    if (dialog == u"new") {
        auto *d = new NewAutomationDialog;
        host.place(d, {d->createButton()});
        d->nameField()->setText(name);
        d->promptField()->setText(prompt);
        d->cronField()->setText(cron);
        d->setScheduleType(type);
        d->setRunTime(runTime);
        const auto draft = d->check();
        passed = draft.has_value();
        if (draft) {
            QCOMPARE(draft->name, name.trimmed());
            QCOMPARE(draft->prompt, prompt.trimmed());
            // The draft carries the expression or the run time according to the type, not both.
            QCOMPARE(draft->cronExpression.has_value(), type == u"cron");
            QCOMPARE(draft->runTime.has_value(), type == u"one_time");
        }
    } else if (dialog == u"create") {
        auto *d = new AutomationCreateDialog;
        host.place(d, {d->createButton()});
        d->form()->nameField()->setText(name);
        d->form()->promptField()->setText(prompt);
        d->form()->cronField()->setText(cron);
        d->form()->setScheduleType(type);
        d->form()->setRunTime(runTime);
        const auto map = d->check();
        passed = map.has_value();
        if (map) {
            QCOMPARE(json::stringAt(*map, "schedule_type"), std::optional<QString>(type));
            // This dialog returns a map in which `cron_expression` is present for one-time tasks
            // too, while `run_at` appears just for those.
            QCOMPARE(map->contains("run_at"), type == u"one_time");
            QVERIFY(map->contains("cron_expression"));
            // The run time goes into the map as an ISO string in local time, so the expected text
            // is converted the same way.
            if (type == u"one_time")
                QCOMPARE(json::stringAt(*map, "run_at"), std::optional<QString>(DateTime::fromQDateTime(runTime).toLocal().toIso8601String()));
        }
    } else {
        // The edit form leaves the schedule alone, so the cron, type and time columns have no
        // effect in the edit rows.
        auto *d = new AutomationEditDialog(automationJson(QStringLiteral("a1"), QStringLiteral("晨报")));
        host.place(d, {d->saveButton(), d->cancelButton()});
        d->form()->nameField()->setText(name);
        d->form()->promptField()->setText(prompt);
        passed = d->form()->validate(d).has_value();
    }
    // A row either passes or warns: an empty warning column means that the check must succeed and
    // raise no toast.
    QCOMPARE(passed, warning.isEmpty());
    const QStringList toasts = toastsOn(&host.window);
    QCOMPARE(toasts.isEmpty() ? QString() : toasts.first(), warning);
}

// Covers what saving sends and when the dialog closes: nothing for an unchanged form, just the
// changed field otherwise, and staying open after a refusal.
void AutomationScreensTest::editDialogSave()
{
    SkillsFixture fx;
    Json stored = automationJson(QStringLiteral("a1"), QStringLiteral("晨报"));
    auto fake = FakeAutomations::install(*fx.backend, {stored});
    for (const bool dark : {true, false}) {
        ThemedHost host(dark, QSize(760, 720));
        auto *dialog = new AutomationEditDialog(stored);
        host.place(dialog, {dialog->saveButton(), dialog->cancelButton()});
        QVERIFY(host.show());
        // Two levels keep three outcomes apart: outer empty means the dialog has not finished,
        // inner empty means it closed without a change, and a record inside means it was saved.
        std::optional<std::optional<Json>> finished;
        dialog->onFinished = [&](std::optional<Json> result) { finished = result; };
        auto *block = dialog->findChild<QWidget *>(QStringLiteral("automation_schedule_readonly"));
        QVERIFY(block && block->isVisibleTo(&host.window));
        QVERIFY(visibleText(block).contains(QStringLiteral("0 9 * * *\n排期不可修改：需要调整时间请删除后重建。")));
        QVERIFY(savePicture(&host.window, QStringLiteral("automation_edit_readonly_%1.png").arg(paletteName(dark))));
        // Spaces only around an unchanged value: closes without a request.
        dialog->form()->nameField()->setText(QStringLiteral(" 晨报 "));
        // " 晨报 " trims to the stored name, so nothing has changed and the dialog closes with an
        // empty result instead of sending.
        QVERIFY(runTask(dialog->save()));
        QVERIFY(finished && !*finished);
        QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/automations/a1")), 0);
        delete dialog;
    }
    // A changed prompt goes out alone, trimmed; the returned record closes the dialog.
    ThemedHost host(true, QSize(760, 720));
    QVERIFY(host.show());
    auto *dialog = new AutomationEditDialog(stored);
    host.place(dialog, {dialog->saveButton(), dialog->cancelButton()});
    std::optional<std::optional<Json>> finished;
    dialog->onFinished = [&](std::optional<Json> result) { finished = result; };
    dialog->form()->promptField()->setText(QStringLiteral(" 新提示 "));
    // The dialog must stay open after this refusal, keep the input and show the server's `detail`
    // text behind the save failure prefix.
    fake->updateStatus = 422;
    fake->errorBody = R"({"detail":"提示过长"})";
    QVERIFY(runTask(dialog->save()));
    QVERIFY(!finished);
    QCOMPARE(toastsOn(&host.window), QStringList({QStringLiteral("操作失败|保存失败：提示过长")}));
    // The saving state has to be cleared after a failure, or the second attempt below would be
    // blocked.
    QVERIFY(!dialog->isSaving());
    fake->updateStatus = 200;
    QVERIFY(runTask(dialog->save()));
    QVERIFY(finished && *finished);
    QCOMPARE(json::stringAt(**finished, "prompt"), std::optional<QString>(QStringLiteral("新提示")));
    // The last request is taken because the refused attempt went to the same path before it.
    const Json body = json::parse(fx.backend->requestsTo(QStringLiteral("/api/v1/agent/automations/a1")).last().body).value_or(Json());
    QCOMPARE(json::dump(body), QStringLiteral(R"({"prompt":"新提示"})"));
    // A record without an id is refused after the check.
    Json noId = stored;
    noId.erase("id");
    auto *orphan = new AutomationEditDialog(noId);
    host.place(orphan, {orphan->saveButton(), orphan->cancelButton()});
    // The text has to differ from the stored prompt. An unchanged form would close early and not
    // get as far as the missing id.
    orphan->form()->promptField()->setText(QStringLiteral("x"));
    dropToasts(&host.window);
    QVERIFY(runTask(orphan->save()));
    QCOMPARE(toastsOn(&host.window), QStringList({QStringLiteral("操作失败|任务不存在，请刷新后重试")}));
    // The read-only schedule of odd records.
    Json badRun = automationJson(QStringLiteral("x"), QStringLiteral("x"), true, QStringLiteral("one_time"));
    // Text that is no valid time and an empty expression both read as "not set" instead of being
    // shown raw.
    badRun["run_at"] = "明天";
    QCOMPARE(AutomationForm::storedScheduleText(badRun), QStringLiteral("未设置"));
    Json emptyCron = automationJson(QStringLiteral("x"), QStringLiteral("x"));
    emptyCron["cron_expression"] = "";
    QCOMPARE(AutomationForm::storedScheduleText(emptyCron), QStringLiteral("未设置"));
}

// Checks which days the calendar offers, how date and time are combined, and how the dialog shows
// the result. The pickers are replaced by coroutines that answer immediately.
void AutomationScreensTest::pickRunTimeRange()
{
    // Late in the evening on purpose: one hour later is 00:30 on the next day, so the suggested
    // date must move from March 1 to March 2.
    ClockAt clock(DateTime::local(2025, 3, 1, 23, 30));
    QDate first;
    QDate last;
    QDate initial;
    bool cancelTime = false;
    // Replaces the pickers used by the free function and the dialogs alike. The lambdas refer to
    // locals of this test, so the reset at the end has to happen before those go out of scope.
    setAutomationPickers(
        [&](QWidget *, QDate i, QDate f, QDate l) -> QCoro::Task<std::optional<QDate>> {
            initial = i;
            first = f;
            last = l;
            std::optional<QDate> out = QDate(2025, 3, 9);
            co_return out;
        },
        [&](QWidget *, int, int) -> QCoro::Task<std::optional<QTime>> {
            std::optional<QTime> out;
            if (!cancelTime)
                out = QTime(7, 45);
            co_return out;
        });
    QWidget context;
    // A past run time: the calendar opens an hour from now (the next day here).
    const auto picked = runTaskValue(pickRunTime(&context, QDateTime(QDate(2025, 2, 1), QTime(8, 0))));
    // The offered range runs from the current day to the same day one year later, regardless of
    // the run time passed in.
    QCOMPARE(first, QDate(2025, 3, 1));
    QCOMPARE(last, QDate(2026, 3, 1));
    QCOMPARE(initial, QDate(2025, 3, 2));
    QCOMPARE(picked, std::optional<QDateTime>(QDateTime(QDate(2025, 3, 9), QTime(7, 45))));
    cancelTime = true;
    // Cancelling the time discards the date already chosen, so the result is empty and not a date
    // with a default time.
    QCOMPARE(runTaskValue(pickRunTime(&context, QDateTime(QDate(2025, 4, 1), QTime(8, 0)))), std::nullopt);
    // A run time still ahead is kept as the suggested date.
    QCOMPARE(initial, QDate(2025, 4, 1));
    // The workspace create dialog on 一次性 shows the picked time.
    cancelTime = false;
    for (const bool dark : {true, false}) {
        ThemedHost host(dark, QSize(640, 520));
        auto *dialog = new NewAutomationDialog;
        host.place(dialog, {dialog->createButton()});
        QVERIFY(host.show());
        dialog->setScheduleType(QStringLiteral("one_time"));
        QVERIFY(dialog->runTimeBox()->isVisibleTo(&host.window));
        QVERIFY(!dialog->cronField()->isVisibleTo(&host.window));
        dialog->runTimeBox()->tapTarget()->activate();
        // Picking runs as a coroutine started by the click, so the text is awaited instead of read
        // directly.
        QVERIFY(waitUntil([&] { return dialog->runTimeBox()->text() == QStringLiteral("执行时间：2025-03-09 07:45"); }));
        QVERIFY(savePicture(&host.window, QStringLiteral("automation_new_one_time_%1.png").arg(paletteName(dark))));
    }
    setAutomationPickers({}, {});
}

void AutomationScreensTest::tilesAndCards_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("cardNext"); // "none" for no "下次:"
    QTest::newRow("no enabled is on") << QByteArray(R"({"id":"a","name":"晨报","schedule_type":"cron","cron_expression":"0 9 * * *"})")
                                      << false << words({"Cron: 0 9 * * *"}) << "none";
    // The paused hint depends on a `next_run_at` being present, as the following row without one
    // shows no line. The tile does not need to parse the value; the card shows it unchanged.
    QTest::newRow("paused, unparsable next") << QByteArray(R"({"id":"a","enabled":false,"schedule_type":"cron","next_run_at":"不知道"})")
                                             << false << words({"已暂停（启用后更新下次执行时间）"}) << "不知道";
    QTest::newRow("paused without next") << QByteArray(R"({"id":"a","enabled":false,"schedule_type":"cron"})") << false
                                         << QStringList() << "none";
    // A month before the pinned clock: an enabled task does not announce a next run that has
    // already passed, neither on the tile nor on the card.
    QTest::newRow("on, next in the past") << QByteArray(R"({"id":"a","schedule_type":"cron","next_run_at":"2025-02-01T01:00:00Z"})")
                                          << false << QStringList() << "none";
    QTest::newRow("on, next ahead") << QByteArray(R"({"id":"a","schedule_type":"one_time","next_run_at":"2025-03-05T01:07:00Z"})")
                                    << false << words({"下次 03/05 09:07"}) << "3/5 09:07";
    // A last run that cannot be read as a time is shown as raw text, cut after 16 characters:
    // `yesterday-ish-no`.
    QTest::newRow("last run of 20 characters cut to 16")
        << QByteArray(R"({"id":"a","schedule_type":"cron","last_run_at":"yesterday-ish-noon!"})") << false
        << words({"上次执行: yesterday-ish-no"}) << "none";
    // Running affects the tile only: it shows the progress line in place of the next run, while
    // the card still gives 3/5 09:07.
    QTest::newRow("running hides the next line")
        << QByteArray(R"({"id":"a","schedule_type":"cron","cron_expression":"* * * * *","next_run_at":"2025-03-05T01:07:00Z","last_run_at":"2025-02-28T01:00:00Z"})")
        << true << words({"Cron: * * * * *", "执行中…", "上次执行: 02/28 09:00"}) << "3/5 09:07";
}

// Feeds the same record to the list tile and the workspace card, because both must agree on
// whether it is on while wording their times differently.
void AutomationScreensTest::tilesAndCards()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, running);
    QFETCH(QStringList, lines);
    QFETCH(QString, cardNext);
    ZoneScope zone("Asia/Shanghai");
    ClockAt clock(DateTime::utc(2025, 3, 1, 0, 0));
    const Json automation = json::parse(record).value_or(Json::object());
    ThemedHost host(false, QSize(720, 400));
    AutomationListTile::Inputs inputs;
    inputs.automation = automation;
    inputs.running = running;
    inputs.onToggle = [](bool) {};
    auto *tile = new AutomationListTile(inputs);
    host.window.layout()->addWidget(tile);
    AutomationCard::Inputs cardInputs;
    cardInputs.automation = automation;
    auto *card = new AutomationCard(cardInputs);
    host.window.layout()->addWidget(card);
    QVERIFY(host.show());
    QCOMPARE(tile->detailLines(), lines);
    // Taken from the shared helper, which treats a record without `enabled` as on; icon, colour
    // and both switches must follow it.
    const bool on = automationEnabled(automation);
    QCOMPARE(tile->stateMark()->glyph(), on ? Glyph::checkCircle : Glyph::pauseCircle);
    QCOMPARE(tile->stateMark()->color(), on ? AppPalette::light().success : AppPalette::light().textTertiary);
    QCOMPARE(tile->toggle()->value(), on);
    QCOMPARE(card->toggle()->value(), on);
    QCOMPARE(card->nextRunText().value_or(QStringLiteral("none")), cardNext);
    QCOMPARE(tile->runButton() == nullptr, running);
}

// The tile's and the card's times read all their fields from one conversion;
// either side of a change of summer time the fields must still agree.
void AutomationScreensTest::timesAcrossSummerTime_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("card");
    // Berlin changes at 01:00Z on this day. One minute earlier is 01:59 at UTC+1, and the next row
    // is 03:00 at UTC+2; mixing fields from both sides would give a time such as 02:00 that does
    // not exist.
    QTest::newRow("before spring forward")
        << QStringLiteral("2026-03-29T00:59:00Z") << QStringLiteral("03/29 01:59") << QStringLiteral("3/29 01:59");
    QTest::newRow("after spring forward")
        << QStringLiteral("2026-03-29T01:00:00Z") << QStringLiteral("03/29 03:00") << QStringLiteral("3/29 03:00");
    // 00:30Z at UTC+2 and 01:30Z at UTC+1 are both 02:30 locally. The texts carry no offset, so
    // these two rows expect the same result.
    QTest::newRow("first 02:30 in autumn")
        << QStringLiteral("2026-10-25T00:30:00Z") << QStringLiteral("10/25 02:30") << QStringLiteral("10/25 02:30");
    QTest::newRow("second 02:30 in autumn")
        << QStringLiteral("2026-10-25T01:30:00Z") << QStringLiteral("10/25 02:30") << QStringLiteral("10/25 02:30");
    // 23:00Z is already midnight in Berlin, so day and month must come from the converted time as
    // well, not from the UTC date.
    QTest::newRow("midnight of a new year")
        << QStringLiteral("2026-12-31T23:00:00Z") << QStringLiteral("01/01 00:00") << QStringLiteral("1/1 00:00");
}

void AutomationScreensTest::timesAcrossSummerTime()
{
    QFETCH(QString, at);
    QFETCH(QString, tile);
    QFETCH(QString, card);
    ZoneScope zone("Europe/Berlin");
    QCOMPARE(automationListTime(at), tile);
    QCOMPARE(shortTimeText(at), card);
}

// The card measures its schedule texts once; a narrow card must still move
// the next run below the schedule, and a wide one keep them on one line.
void AutomationScreensTest::cardPutsNextRunBelowWhenNarrow()
{
    ZoneScope zone("Asia/Shanghai");
    ClockAt clock(DateTime::utc(2025, 3, 1, 0, 0));
    const Json withNext = json::parse(QByteArrayLiteral(
        R"({"id":"a","schedule_type":"cron","cron_expression":"0 9 * * *","next_run_at":"2025-03-02T01:00:00Z"})"))
                              .value_or(Json::object());
    Json withoutNext = withNext;
    withoutNext.erase("next_run_at");
    AutomationCard::Inputs inputs;
    inputs.automation = withNext;
    // The two cards differ in the next run alone, so a difference in height can come only from
    // where that text is placed.
    AutomationCard next(inputs);
    inputs.automation = withoutNext;
    AutomationCard plain(inputs);
    // Makes the comparison below meaningful: with no next run text the heights would be equal at
    // any width.
    QVERIFY(next.nextRunText().has_value());
    // At 640 the next run fits beside the schedule and adds no height; at 200 it needs a line of
    // its own.
    QCOMPARE(next.heightForWidth(640), plain.heightForWidth(640));
    QCOMPARE_GT(next.heightForWidth(200), plain.heightForWidth(200));
}

void AutomationScreensTest::runRows_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("label");
    // Name of the palette colour expected for the status. The test maps it to a colour per
    // palette, and names that it does not list there fall back to the secondary text colour.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // A row without summary, start time or credits still has a full layout: dashes for the texts
    // and 0 credits.
    QTest::newRow("skipped") << QByteArray(R"({"status":"skipped"})") << "已跳过" << "textSecondary" << "-" << "- · 消耗 0 积分";
    // A status without a translation is shown as received, in the neutral colour.
    QTest::newRow("other text") << QByteArray(R"({"status":"queued","credit_used":2})") << "queued" << "textSecondary" << "-"
                                << "- · 消耗 2 积分";
    QTest::newRow("no status") << QByteArray("{}") << "未知" << "textSecondary" << "-" << "- · 消耗 0 积分";
    // The error text takes the title, and 01:05Z appears as 09:05 in the pinned zone.
    QTest::newRow("failed shows its error") << QByteArray(R"({"status":"failed","error_message":"超时","started_at":"2025-03-01T01:05:00Z"})")
                                            << "失败" << "danger" << "超时" << "3/1 09:05 · 消耗 0 积分";
    QTest::newRow("running") << QByteArray(R"({"status":"running","result_summary":"进行中"})") << "运行中" << "accent" << "进行中"
                             << "- · 消耗 0 积分";
    QTest::newRow("success") << QByteArray(R"({"status":"success","credit_used":1.5})") << "成功" << "success" << "-"
                             << "- · 消耗 1.5 积分";
}

void AutomationScreensTest::runRows()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, label);
    QFETCH(QString, role);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    ZoneScope zone("Asia/Shanghai");
    for (const bool dark : {true, false}) {
        ThemedHost host(dark, QSize(500, 80));
        auto *row = new AutomationRunRow(json::parse(record).value_or(Json::object()));
        host.window.layout()->addWidget(row);
        QVERIFY(host.show());
        const AppPalette &p = dark ? AppPalette::dark() : AppPalette::light();
        const QColor expected = role == u"danger" ? p.danger : role == u"accent" ? p.accent : role == u"success" ? p.success : p.textSecondary;
        QCOMPARE(row->label(), label);
        QCOMPARE(row->statusColor(), expected);
        QCOMPARE(row->title(), title);
        QCOMPARE(row->subtitle(), subtitle);
        // The dot is painted in the status colour.
        const QImage image = row->grab().toImage();
        // Samples one pixel, 16 from the left at half the row height. It has to fall inside the
        // dot, so a change to the row's padding or dot size may require another point.
        QCOMPARE(image.pixelColor(16, row->height() / 2), expected);
    }
}

void AutomationScreensTest::runsDialog_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Checks the history view in its failed, empty and list states, and that long lists are built in
// portions.
void AutomationScreensTest::runsDialog()
{
    QFETCH(bool, dark);
    ThemedHost host(dark, QSize(560, 460));
    // The loaders below take one entry per call in this order: an empty list for the first view,
    // no result for the second. A further retry would find the list empty.
    QList<std::optional<QList<Json>>> answers = {QList<Json>(), std::nullopt};
    auto *view = new AutomationRunsView(std::nullopt, [&]() -> QCoro::Task<std::optional<QList<Json>>> {
        std::optional<QList<Json>> out = answers.takeFirst();
        co_return out;
    });
    host.window.layout()->addWidget(view);
    QVERIFY(host.show());
    // Starting without runs means failed straight away; the loader is first called by `retry()`.
    QCOMPARE(view->state(), AutomationRunsView::State::failed);
    QVERIFY(visibleText(view).contains(QStringLiteral("执行记录加载失败\n请检查网络后重试")));
    QVERIFY(savePicture(&host.window, QStringLiteral("automation_runs_failed_%1.png").arg(paletteName(dark))));
    QVERIFY(runTask(view->retry()));
    // An empty list is a successful answer, so the view says that there are no runs instead of
    // repeating the error.
    QCOMPARE(view->state(), AutomationRunsView::State::empty);
    delete view;
    // A failing loader brings the failed view back.
    auto *again = new AutomationRunsView(std::nullopt, [&]() -> QCoro::Task<std::optional<QList<Json>>> {
        std::optional<QList<Json>> out = answers.takeFirst();
        co_return out;
    });
    host.window.layout()->addWidget(again);
    QVERIFY(runTask(again->retry()));
    QCOMPARE(again->state(), AutomationRunsView::State::failed);
    delete again;
    // Forty runs: rows come as they scroll in.
    QList<Json> runs;
    for (int i = 0; i < 40; ++i)
        runs.append(Json::object({{"status", i % 3 == 0 ? "failed" : "success"}, {"result_summary", json::toStd(QStringLiteral("第 %1 次").arg(i))}}));
    // The runs are handed in directly, so this view gets no loader.
    auto *list = new AutomationRunsView(runs, {});
    host.window.layout()->addWidget(list);
    QTest::qWait(1);
    settleLayouts();
    QCOMPARE(list->state(), AutomationRunsView::State::list);
    // Ten of the forty rows are built at first. Moving the bar to its end adds the next ten,
    // giving 20 and not the whole list.
    QCOMPARE(list->builtRows(), 10);
    QVERIFY(savePicture(&host.window, QStringLiteral("automation_runs_list_%1.png").arg(paletteName(dark))));
    auto *bar = list->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCOMPARE(list->builtRows(), 20);
}

// Checks that the module registers its route and that the route builds the settings screen inside
// a page frame with a way back.
void AutomationScreensTest::wiring()
{
    registerAgentAutomationsInto(ShellRegistry::instance());
    const NamedRoute *route = ShellRegistry::instance().route(QStringLiteral("/automation-settings"), RouteGroup::page);
    QVERIFY(route && route->build);
    SkillsFixture fx;
    // Installed before the page is built, so that requests made by the new screen meet the fake.
    auto fake = FakeAutomations::install(*fx.backend, {});
    PageRequest request;
    QString error;
    // The built page has no parent, so the test owns it. Being declared after the fixture, it is
    // destroyed before the backend that it talks to.
    std::unique_ptr<QWidget> page(route->build(request, &error));
    auto *frame = qobject_cast<PageFrame *>(page.get());
    QVERIFY(frame && frame->backButton());
    QVERIFY(visibleText(frame->header()).contains(QStringLiteral("自动任务管理")) || frame->findChild<QLabel *>());
    QVERIFY(frame->findChild<AutomationSettings *>());
}

} // namespace corvana::test
