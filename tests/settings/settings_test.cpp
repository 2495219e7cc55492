/*
 * Drives the settings page and the about card against a fake backend, checking what the widgets
 * show as well as what was sent and stored. A test sets up an AccountFixture, then its routes,
 * session and flags, and then a PageBench, because a new page loads its scheduler configuration by
 * itself. Page operations are coroutines: the call starts one, and runTask drives it to its end,
 * so a test can look at the state in between. Settings, preferences, feature flags and registry
 * slots are shared by the whole process, so tests set or reset those they depend on.
 */
#include "settings_test.h"

#include "tests/account/account_fixture.h"
#include "tests/support/fake_settings_routes.h"

#include "app/account/auth_flow.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/core/settings_service.h"
#include "app/core/trace_consent.h"
#include "app/shell_api/section_page.h"
#include "app/shell_api/shell_registry.h"
#include "app/installation/legal/legal_document_page.h"
#include "app/settings/about_card.h"
#include "app/settings/local_data_card.h"
#include "app/settings/scheduler_api.h"
#include "app/settings/settings_module.h"
#include "app/settings/settings_page.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace corvana::test {

using namespace settings_routes;

namespace {

// processEvents() on its own does not carry out a pending deleteLater(), so those events are sent
// explicitly first; otherwise widgets replaced by a rebuild would still turn up in child searches.
// A deleteLater() posted while processEvents() runs can outlast this call.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The shown widget of that name below `root` (rebuilt cards leave hidden ones until deleted).
template<typename T = QWidget>
T *shown(QWidget *root, const QString &name)
{
    settle();
    // isHidden() asks about the widget itself, not its ancestors, so a match inside a hidden
    // parent still counts. A null name matches any object name, which lets a caller search by type
    // alone. The result is the first match, or null when there is none.
    for (T *w : root->findChildren<T *>(name))
        if (!w->isHidden())
            return w;
    return nullptr;
}

// The glyphs drawn at the end of a row, in order.
QList<Glyph> rowGlyphs(QWidget *row)
{
    QList<Glyph> glyphs;
    // Glyphs nested deeper, inside a child widget of the row, are left out on purpose: the tests
    // compare the count and the last entry of this list. The order is that of the child list, not
    // of screen positions.
    for (GlyphView *view : row->findChildren<GlyphView *>(Qt::FindDirectChildrenOnly))
        glyphs << view->glyph();
    return glyphs;
}

QStringList menuTitles(const SettingsPage &page)
{
    QStringList titles;
    for (const auto &item : page.menuItems())
        titles << item.title;
    return titles;
}

// Collects banners at any depth, hidden ones included, until they are deleted. Callers take the
// last entry as the newest toast, which relies on banners being added to the window's children in
// the order they are raised.
QStringList toastMessages(QWidget *window)
{
    QStringList messages;
    // A banner without a title shows its text as the title.
    for (NoticeBanner *banner : window->findChildren<NoticeBanner *>())
        messages << (banner->message().isEmpty() ? banner->title() : banner->message());
    return messages;
}

// Finishes once `flag` is set (a check that the test releases).
QCoro::Task<> waitForSignalOrFlag(std::shared_ptr<bool> flag)
{
    // Polls every 5 ms while keeping the event loop free. The flag is held by value as a shared
    // pointer, so the suspended coroutine keeps it alive; a flag that is already set ends the wait
    // without suspending.
    while (!*flag) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        auto ticking = qCoro(&timer, &QTimer::timeout);
        co_await ticking;
    }
}

// Gives a fixed answer, so that the theme test does not depend on the desktop it runs on.
class FakePlatform final : public PlatformBrightness
{
public:
    explicit FakePlatform(bool dark) : m_dark(dark) {}
    [[nodiscard]] bool isDark() const override { return m_dark; }

private:
    bool m_dark;
};

// The main window as the settings page finds it: a widget that owns the account host.
class FakeWindow final : public QWidget, public AccountHostOwner
{
public:
    FakeWindow() : host(std::make_shared<FakeMainHost>(this)) {}
    std::shared_ptr<MainWindowHost> accountHost() override { return host; }
    // Kept under its concrete type so that a test can read what the page reported to it;
    // accountHost() hands out this same object as the interface.
    std::shared_ptr<FakeMainHost> host;
};

// One page inside a themed window over the fake backend.
struct PageBench
{
    explicit PageBench(AppThemeMode mode = AppThemeMode::dark)
        : controller(mode)
        , theme(&controller, &window)
    {
        window.resize(960, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the page as its parent, so the bench never deletes it. The page is
        // created in the constructor body, when the theme provider is already attached to the
        // window.
        page = new SettingsPage(&window);
        column->addWidget(page);
        window.show();
    }
    bool settled() { return waitUntil([this] { return page->isSettled(); }); }
    // Goes by id because positions shift with the data mode: the local menu has an extra entry at
    // index 3. An id that is not in the menu leaves the selection as it was, without an error.
    void select(const QString &id)
    {
        const auto items = page->menuItems();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].id == id)
                page->selectSection(i);
        settle();
    }

    // The order of these members matters. The provider takes pointers to the controller and the
    // window, so both come before it; on destruction the provider goes first, then the window with
    // the page, and the controller last.
    ThemeController controller;
    FakeWindow window;
    ThemeProvider theme;
    SettingsPage *page = nullptr;
};

} // namespace

// ---- scheduler ----

void SchedulerTest::configAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("lastRunShown");
    // The parts need no leading zeros: "7:5" reads as 07:05. This body carries no last run, and
    // the page must then drop the one it showed before, hence the false in the last column.
    QTest::newRow("one-digit parts") << schedulerConfigJson(true, QStringLiteral("7:5"), false) << true << 7 << 5 << false;
    QTest::newRow("no colon keeps the time") << schedulerConfigJson(true, QStringLiteral("0930"), true) << true << 8 << 15 << false;
    // A missing colon and bad parts end differently. "0930" cannot be split, so the page keeps its
    // earlier 08:15; "ab:cd" splits, and the parts fall back to 9 and 0. Both answers still count
    // as readable.
    QTest::newRow("not numbers") << schedulerConfigJson(true, QStringLiteral("ab:cd"), false) << true << 9 << 0 << false;
    QTest::newRow("last run") << schedulerConfigJson(true, QStringLiteral("10:30"), false, QStringLiteral("2026-12-10T08:00:00Z"))
                              << true << 10 << 30 << true;
    // The replacement needs the helper to write the id exactly in this form; if the text differs,
    // nothing is replaced and the row fails as readable. A wrong type in one field must refuse the
    // whole answer, so the valid 10:30 is not taken either and 08:15 stays.
    QByteArray numericId = schedulerConfigJson(true, QStringLiteral("10:30"), true);
    numericId.replace("\"id\":\"sch-1\"", "\"id\":7");
    QTest::newRow("id as a number") << numericId << false << 8 << 15 << true;
    // An unparsable last run also rejects everything: the time stays 08:15, and the last run from
    // the earlier answer remains on show.
    QTest::newRow("bad date") << schedulerConfigJson(true, QStringLiteral("10:30"), true, QStringLiteral("yesterday"))
                              << false << 8 << 15 << true;
}

void SchedulerTest::configAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(bool, lastRunShown);
    AccountFixture fx;
    SettingsService::instance().resetForTests();
    // The page's state before the answer: 08:15, last run shown, disabled.
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(false, QStringLiteral("08:15"), false,
                                                           QStringLiteral("2026-12-09T08:00:00Z")));
    PageBench bench;
    QVERIFY(bench.settled());
    routeSchedulerConfig(fx.backend(), body);
    // The page has already loaded its starting state, so this second load is the one that meets
    // the body under test.
    QVERIFY(runTask(bench.page->loadSchedulerConfig()));
    QCOMPARE(bench.page->summaryHour(), hour);
    QCOMPARE(bench.page->summaryMinute(), minute);
    QCOMPARE(bench.page->summaryLastRunAt().has_value(), lastRunShown);
    // `readable` doubles as the expected enabled state: the page starts disabled and every row's
    // body says enabled, so the value flips exactly when the answer is accepted.
    QCOMPARE(bench.page->summaryEnabled(), readable);
    // Mirrored into the settings only when readable.
    QCOMPARE(SettingsService::instance().schedulerEnabled(), readable);
    bench.select(QStringLiteral("ai"));
    QCOMPARE(shown(bench.page, QStringLiteral("schedulerLastRun")) != nullptr, lastRunShown);
    auto *picker = shown<HourMinutePicker>(bench.page, QStringLiteral("schedulerPicker"));
    // The picker needs the scheduler enabled, while the last-run label does not: the two
    // unreadable rows leave the scheduler disabled with the label still shown.
    QCOMPARE(picker != nullptr, readable);
    if (picker)
        QCOMPARE(picker->hours()->valueText(), QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    // Every request names the device.
    QCOMPARE(fx.backend().requestsTo(schedulerConfigPath).last().query(QStringLiteral("device_id")),
             ApiClient::instance().deviceId().value_or(QString()));
}

void SchedulerTest::runResults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("lastRunMoves");
    QTest::newRow("count without message") << QByteArray("{\"count\":12}") << QStringLiteral("处理了 12 条数据") << false;
    // A count sent as text is not converted, so "5" is reported as 0. A message of blanks counts
    // as missing, which brings back the sentence built from the count.
    QTest::newRow("count as text, blank message") << QByteArray("{\"count\":\"5\",\"message\":\"  \"}")
                                                  << QStringLiteral("处理了 0 条数据") << false;
    // A message from the server replaces the count sentence, so the 3 does not appear. This is
    // also the one row with a last run, and its date differs from the one loaded at the start.
    QTest::newRow("message and last run")
        << QByteArray("{\"count\":3,\"message\":\"汇总完成\",\"last_run_at\":\"2026-12-16T09:00:00Z\"}")
        << QStringLiteral("汇总完成") << true;
}

void SchedulerTest::runResults()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, lastRunMoves);
    AccountFixture fx;
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("09:00"), false,
                                                           QStringLiteral("2026-12-01T09:00:00Z")));
    routeSchedulerRun(fx.backend(), body);
    PageBench bench;
    QVERIFY(bench.settled());
    const auto before = bench.page->summaryLastRunAt();
    QVERIFY(runTask(bench.page->runSchedulerNow()));
    QCOMPARE(toastMessages(&bench.window).last(), message);
    QCOMPARE(bench.page->summaryLastRunAt() != before, lastRunMoves);
}

void SchedulerTest::savesTimeWithTwoDigits()
{
    AccountFixture fx;
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("09:00"), false));
    routeSchedulerUpdate(fx.backend());
    PageBench bench;
    QVERIFY(bench.settled());
    // This changes the page's own time and sends nothing; the request comes from the save button
    // below.
    bench.page->setSummaryTime(7, 5);
    bench.select(QStringLiteral("ai"));
    auto *save = shown<CorvanaButton>(bench.page, QStringLiteral("schedulerSaveTime"));
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);
    // Loading and saving share one path, so the count is 2: the GET made by the new page and then
    // this PUT. Waiting for the busy state to end as well makes sure the answer has been applied
    // before the settings are compared.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(schedulerConfigPath) == 2 && !bench.page->isSummaryBusy(); }));
    const auto put = fx.backend().requestsTo(schedulerConfigPath).last();
    QCOMPARE(put.method, QByteArray("PUT"));
    // The body holds the changed field alone, and 7 and 5 are padded to "07:05". Fields that were
    // not edited must not be sent along.
    QCOMPARE(put.body, QByteArray("{\"schedule_time\":\"07:05\"}"));
    QCOMPARE(SettingsService::instance().scheduleTime(), QStringLiteral("07:05"));
    QVERIFY2(toastMessages(&bench.window).contains(QStringLiteral("配置已更新")),
             qPrintable(toastMessages(&bench.window).join(u'|')));
}

void SchedulerTest::refusedAutoArchiveReverts()
{
    // Fault pinned: the switch flipped before the save and stayed flipped after a refusal.
    AccountFixture fx;
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("09:00"), false));
    PageBench bench;
    QVERIFY(bench.settled());
    for (int status : {500, 201}) {
        // 201 with a body that is not a configuration: unreadable, refused too.
        fx.backend().route("PUT", schedulerConfigPath, FakeReply::json(status == 500 ? "{}" : "[]", status));
        // The three arguments are the enabled state, the time and auto-archive; an empty optional
        // leaves that setting alone. The task runs up to its first wait as soon as it is called,
        // so the next check sees the switch already moved while the answer is still outstanding.
        auto saving = bench.page->saveSchedulerConfig(std::nullopt, std::nullopt, true);
        QVERIFY(bench.page->summaryAutoArchive()); // moved at once
        QVERIFY(runTask(std::move(saving)));
        // The starting configuration has auto-archive off, so going back to off is the revert. The
        // second pass depends on it too, since it must begin from the same state.
        QVERIFY(!bench.page->summaryAutoArchive());
        QCOMPARE(toastMessages(&bench.window).last(), QStringLiteral("保存失败，请重试"));
    }
    // Any 2xx with a configuration is taken.
    routeSchedulerUpdate(fx.backend(), 201);
    QVERIFY(runTask(bench.page->saveSchedulerConfig(std::nullopt, std::nullopt, true)));
    QVERIFY(bench.page->summaryAutoArchive());
}

// Unlike auto-archive, which moves at once and reverts on refusal, the enable switch waits for the
// server's answer. The 300 ms delay gives the test time to look at the card between the click and
// that answer.
void SchedulerTest::enableSwitchMovesWithAnswer()
{
    AccountFixture fx;
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("09:00"), false));
    FakeReply slow = FakeReply::json(schedulerConfigJson(false, QStringLiteral("09:00"), false));
    slow.delayMs = 300;
    fx.backend().route("PUT", schedulerConfigPath, slow);
    PageBench bench;
    QVERIFY(bench.settled());
    bench.select(QStringLiteral("ai"));
    auto *row = shown<SwitchRow>(bench.page, QStringLiteral("schedulerEnableRow"));
    QVERIFY(row && row->toggle()->value());
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    // While the save runs, the switch still shows on and the picker stays.
    row = shown<SwitchRow>(bench.page, QStringLiteral("schedulerEnableRow"));
    QVERIFY(row->toggle()->value());
    QVERIFY(shown(bench.page, QStringLiteral("schedulerPicker")));
    QVERIFY(waitUntil([&] { return !bench.page->isSummaryBusy(); }));
    // The row is looked up again after each change because the card may have been rebuilt, and a
    // pointer from before could refer to a deleted widget.
    row = shown<SwitchRow>(bench.page, QStringLiteral("schedulerEnableRow"));
    QVERIFY(!row->toggle()->value());
    QVERIFY(!shown(bench.page, QStringLiteral("schedulerPicker")));
    QCOMPARE(fx.backend().requestsTo(schedulerConfigPath).last().body, QByteArray("{\"enabled\":false}"));
}

void SchedulerTest::overtakenAnswerIsDropped_data()
{
    // `save` picks the kind of request that is held back, and `switchSpace` picks what overtakes
    // it: a change of tenant or a newer load.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("switchSpace");
    QTest::newRow("load overtaken by a newer load") << false << false;
    QTest::newRow("load answered after a space switch") << false << true;
    QTest::newRow("save answered after a space switch") << true << true;
}

// A slow scheduler answer was mirrored into the settings before any check, so
// the space just left (or an older request) overwrote the newer values.
void SchedulerTest::overtakenAnswerIsDropped()
{
    QFETCH(bool, save);
    QFETCH(bool, switchSpace);
    AccountFixture fx;
    // The session must exist before the page is built, so that the first load and the slow request
    // both belong to t-1.
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("空间甲"));
    SettingsService::instance().resetForTests();
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("08:15"), false));
    PageBench bench;
    QVERIFY(bench.settled());
    QCOMPARE(SettingsService::instance().scheduleTime(), QStringLiteral("08:15"));

    // The slow answer would turn auto-archive on at 07:05.
    auto hold = std::make_shared<ReplyHold>();
    const FakeReply slow = FakeReply::json(schedulerConfigJson(true, QStringLiteral("07:05"), true)).heldBy(hold);
    // The page's first load is already over, so in the sequence the slow reply goes to the load
    // started below and 10:30 to the one after it. After a space switch no second load follows,
    // and the 10:30 reply goes unused.
    if (save)
        fx.backend().route("PUT", schedulerConfigPath, slow);
    else
        fx.backend().routeSequence("GET", schedulerConfigPath,
                                   {slow, FakeReply::json(schedulerConfigJson(true, QStringLiteral("10:30"), false))});
    auto older = save ? bench.page->saveSchedulerConfig(std::nullopt, QStringLiteral("07:05"), std::nullopt)
                      : bench.page->loadSchedulerConfig();
    // The slow request has to be waiting at the backend before anything overtakes it. Otherwise
    // the newer load could take the first reply of the sequence and the two would swap roles.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    if (switchSpace)
        ApiClient::instance().session().tenantId = QStringLiteral("t-2"); // as an accepted switch leaves it
    else
        QVERIFY(runTask(bench.page->loadSchedulerConfig()));
    hold->release();
    QVERIFY(runTask(std::move(older)));

    // After a space switch nothing newer was loaded, so the first 08:15 must survive; in the other
    // case the newer load has set 10:30. In no row may the slow 07:05 come through.
    const QString kept = switchSpace ? QStringLiteral("08:15") : QStringLiteral("10:30");
    QCOMPARE(SettingsService::instance().scheduleTime(), kept);
    QVERIFY(!SettingsService::instance().autoArchive());
    QCOMPARE(joinScheduleTime(bench.page->summaryHour(), bench.page->summaryMinute()), kept);
    QVERIFY(!bench.page->summaryAutoArchive());
    // Dropping the answer must still end the busy state, or the card would stay blocked. A dropped
    // save must not announce success either.
    QVERIFY(!bench.page->isSummaryBusy());
    QVERIFY(!toastMessages(&bench.window).contains(QStringLiteral("配置已更新")));
}

// ---- page ----

void SettingsPageTest::menuFollowsDataMode()
{
    AccountFixture fx;
    FeatureFlags::setLocalMode(false);
    PageBench cloud;
    QCOMPARE(menuTitles(*cloud.page), (QStringList{QStringLiteral("账号与余额"), QStringLiteral("我的画像"),
                                                   QStringLiteral("通用设置"), QStringLiteral("AI 能力"),
                                                   QStringLiteral("关于")}));
    cloud.select(QStringLiteral("general"));
    QVERIFY(shown(cloud.page, QStringLiteral("settingsGoalsRow")));
    // The flag is changed while the first page still exists, and the checks below look at a page
    // built after the change. The local menu has six entries against five, with the data entry at
    // index 3, after the general settings.
    FeatureFlags::setLocalMode(true);
    PageBench local;
    QCOMPARE(local.page->menuItems().size(), 6);
    QCOMPARE(local.page->menuItems()[3].title, QStringLiteral("本地数据"));
    local.select(QStringLiteral("general"));
    QVERIFY(!shown(local.page, QStringLiteral("settingsGoalsRow")));
    QVERIFY(shown(local.page, QStringLiteral("settings_menu_data")));
}

void SettingsPageTest::shrunkMenuShowsFirst()
{
    AccountFixture fx;
    FeatureFlags::setLocalMode(true);
    PageBench bench;
    // Index 5 is the last of the six local entries. When the menu shrinks to five, that index
    // points past the end; the page keeps the number but shows the first section, so callers must
    // not assume that the selected index is valid.
    bench.page->selectSection(5);
    QCOMPARE(bench.page->shownSectionId(), QStringLiteral("about"));
    FeatureFlags::setLocalMode(false);
    bench.page->refreshOnShow();
    QCOMPARE(bench.page->selectedSection(), 5);
    QCOMPARE(bench.page->shownSectionId(), QStringLiteral("account"));
    QVERIFY(shown(bench.page, QStringLiteral("settingsAccountCard")));
}

void SettingsPageTest::dataSectionRereadsSyncOnShow()
{
    // Fault pinned: the sync cards' visibility was read while the sections were
    // built, before the login restore had set the space's flags.
    AccountFixture fx;
    auto &registry = ShellRegistry::instance();
    registerSettingsInto(registry);
    QVERIFY(registry.route(QStringLiteral("/forgot-password"), RouteGroup::auth));
    QVERIFY(registry.route(QStringLiteral("/reset-password"), RouteGroup::auth));
    FeatureFlags::setLocalMode(true);
    FeatureFlags::setSyncEnabled(false);
    std::unique_ptr<SectionPage> page(registry.buildSection(SectionId::settings, QStringLiteral("settings_0")));
    auto *settings = qobject_cast<SettingsPage *>(page.get());
    QVERIFY(settings);
    page->resize(900, 700);
    page->show();
    settings->selectSection(3);
    settle();
    // A plain child search is needed here because the cards must exist while hidden, which shown()
    // would skip. The same pointer is read after both refreshes, so a refresh has to change the
    // cards' visibility and not rebuild them.
    auto *cards = page->findChild<QWidget *>(QStringLiteral("settingsSyncCards"));
    QVERIFY(cards && !cards->isVisible());
    QVERIFY(shown(page.get(), QStringLiteral("localDataCard")));
    FeatureFlags::setSyncEnabled(true); // the restore of a space with sync
    // The test calls refreshOnShow() by hand, so the flag in the section's description needs its
    // own check.
    QVERIFY(sectionInfo(SectionId::settings).refreshOnShow);
    page->refreshOnShow();
    QVERIFY(cards->isVisible());
    FeatureFlags::setSyncEnabled(false);
    page->refreshOnShow();
    QVERIFY(!cards->isVisible());
}

void SettingsPageTest::enterpriseRowByTenant_data()
{
    QTest::addColumn<QString>("tenantType");
    QTest::addColumn<bool>("row");
    QTest::newRow("personal") << QStringLiteral("free") << false;
    QTest::newRow("team") << QStringLiteral("team") << true;
    QTest::newRow("enterprise") << QStringLiteral("enterprise") << true;
}

void SettingsPageTest::enterpriseRowByTenant()
{
    QFETCH(QString, tenantType);
    QFETCH(bool, row);
    AccountFixture fx;
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("空间"), tenantType);
    PageBench bench;
    QVERIFY(bench.settled());
    QVERIFY(bench.page->isLoggedIn());
    QWidget *entry = shown(bench.page, QStringLiteral("settingsEnterpriseRow"));
    QCOMPARE(entry != nullptr, row);
    // The row leaves the program for the console: an open-in-new mark at its end.
    if (entry)
        QCOMPARE(rowGlyphs(entry).last(), Glyph::openInNew);
    QCOMPARE(shown<StyledLabel>(bench.page, QStringLiteral("settingsUserName"))->text(), QStringLiteral("小林"));
}

void SettingsPageTest::systemThemeOnDarkPlatform()
{
    AccountFixture fx;
    PageBench bench(AppThemeMode::system);
    // The controller keeps a plain pointer to this object, which is declared after the bench and
    // so destroyed before it. That is why the pointer is cleared at the end of the test.
    FakePlatform platform(true);
    bench.controller.setPlatform(&platform);
    bench.controller.followSystemBrightness();
    bench.select(QStringLiteral("general"));
    auto *row = shown(bench.page, QStringLiteral("settingsThemeRow"));
    QVERIFY(row);
    QStringList texts;
    for (auto *label : row->findChildren<StyledLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("当前：跟随系统（深空蓝）")), qPrintable(texts.join(u'|')));
    auto *follow = shown<LabeledCheckbox>(bench.page, QStringLiteral("settingsFollowSystem"));
    QVERIFY(follow && follow->isTicked());
    // Clearing the tick freezes the theme that is showing, here the dark one taken from the
    // platform, and stores that choice. The palette must not jump when following stops.
    QTest::mouseClick(follow, Qt::LeftButton);
    QCOMPARE(bench.controller.mode(), AppThemeMode::dark);
    QVERIFY(bench.controller.palette().isDark);
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("app_theme_mode")), QStringLiteral("dark"));
    bench.controller.setPlatform(nullptr);
}

void SettingsPageTest::spinnerBounds()
{
    int changed = -1;
    const auto record = [&changed](int v) { changed = v; };
    // The numbers are value, minimum, maximum and step. At 23 of 0 to 23 a step up has nowhere to
    // go, so that button is off.
    NumberSpinner hours(23, 0, 23, 1, QStringLiteral("时"), record);
    QVERIFY(!hours.upButton()->isActive());
    QVERIFY(hours.downButton()->isActive());
    NumberSpinner full(55, 0, 55, 5, QStringLiteral("分"), record);
    QVERIFY(!full.upButton()->isActive());
    // A value off the step grid is kept as it is, not rounded. A step up would give 57, above 55,
    // so the button is off instead of stopping at 55; a step down gives 52 - 5 = 47.
    NumberSpinner odd(52, 0, 55, 5, QStringLiteral("分"), record);
    QCOMPARE(odd.valueText(), QStringLiteral("52"));
    QVERIFY(!odd.upButton()->isActive());
    odd.show();
    QTest::mouseClick(odd.downButton(), Qt::LeftButton);
    QCOMPARE(changed, 47);
    NumberSpinner zero(0, 0, 55, 5, QStringLiteral("分"), record);
    QCOMPARE(zero.valueText(), QStringLiteral("00"));
    QVERIFY(!zero.downButton()->isActive());
}

void SettingsPageTest::preferenceSwitches()
{
    AccountFixture fx;
    SettingsService::instance().resetForTests();
    {
        // An empty store: notices and statistics on, data sharing off (opt-in).
        PageBench bench;
        // An empty optional would fail these comparisons, so they check that a value is present as
        // well as which one it is. This bench ends with the block, so the page built later has to
        // read the changed preferences from the store.
        QCOMPARE(bench.page->showNotificationsValue(), std::optional<bool>(true));
        QCOMPARE(bench.page->telemetryEnabled(), std::optional<bool>(true));
        QCOMPARE(bench.page->traceConsent(), std::optional<bool>(false));
        QVERIFY(!traceConsentEnabled());
    }
    PreferencesStore::instance().setBool(QStringLiteral("settings_telemetry_enabled"), false);
    // A value of another type reads as absent: still off.
    PreferencesStore::instance().setString(QStringLiteral("settings_trace_consent_enabled"), QStringLiteral("yes"));
    PageBench bench;
    QCOMPARE(bench.page->telemetryEnabled(), std::optional<bool>(false));
    QCOMPARE(bench.page->traceConsent(), std::optional<bool>(false));
    bench.select(QStringLiteral("general"));
    // Finds a switch by its visible title, skipping hidden rows left by a rebuild. It searches
    // afresh on each call because a click may replace the rows.
    auto switchOf = [&](const QString &title) -> ToggleSwitch * {
        settle();
        for (auto *row : bench.page->findChildren<SwitchRow *>()) {
            if (row->isHidden())
                continue;
            for (auto *label : row->findChildren<StyledLabel *>())
                if (label->text() == title)
                    return row->toggle();
        }
        return nullptr;
    };
    QTest::mouseClick(switchOf(QStringLiteral("数据共享")), Qt::LeftButton);
    QVERIFY(traceConsentEnabled());
    QTest::mouseClick(switchOf(QStringLiteral("显示通知")), Qt::LeftButton);
    QVERIFY(!SettingsService::instance().showNotifications());
    QVERIFY(switchOf(QStringLiteral("数据共享"))->value());
    QVERIFY(!switchOf(QStringLiteral("显示通知"))->value());
}

void SettingsPageTest::logoutConfirmedAndDismissed()
{
    AccountFixture fx;
    account_routes::routeLogout(fx.backend());
    int notificationClears = 0;
    int historyClears = 0;
    ShellRegistry::instance().setLogoutStep(LogoutStep::clearNotifications, [&]() -> QCoro::Task<> {
        ++notificationClears;
        co_return;
    });
    ShellRegistry::instance().setLogoutStep(LogoutStep::clearChatHistories, [&]() -> QCoro::Task<> {
        ++historyClears;
        co_return;
    });
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("空间"));
    PageBench bench;
    QVERIFY(bench.settled());
    // Plays the user's part while confirmLogout() is suspended on its dialog: waits for the
    // dialog, checks its title, then closes it with a code. Here 0 dismisses and 1 confirms. It
    // must run after the logout task has started and before runTask waits for that task.
    auto answer = [](int code) {
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
        QVERIFY(frame && frame->titleLabel()->text() == QStringLiteral("确认退出"));
        DialogRoute::topmost()->finish(code);
    };
    auto dismissed = bench.page->confirmLogout();
    answer(0);
    QVERIFY(runTask(std::move(dismissed)));
    // A dismissed dialog must leave no trace: no request is sent and the logout button is still
    // there. The counters below would also show a clearing step run by the dismissed attempt,
    // since they expect exactly 1.
    QCOMPARE(fx.backend().countTo(account_routes::logoutPath), 0);
    QVERIFY(shown(bench.page, QStringLiteral("settingsLogout")));

    auto confirmed = bench.page->confirmLogout();
    answer(1);
    QVERIFY(runTask(std::move(confirmed)));
    QCOMPARE(fx.backend().countTo(account_routes::logoutPath), 1);
    QCOMPARE(notificationClears, 1);
    QCOMPARE(historyClears, 1);
    QCOMPARE(bench.window.host->loggedOutCalls, 1);
    QVERIFY(!bench.window.host->applied.last().signedIn);
    QVERIFY(!bench.page->isLoggedIn());
    QVERIFY(shown(bench.page, QStringLiteral("settingsLogin")));
}

void SettingsPageTest::screens()
{
    AccountFixture fx;
    LocalDataCard::setDataFolderForTests(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                         + QStringLiteral("/corvana_local"));
    // A fixed command output keeps the pictures independent of the machine's real disks.
    setCommandRunner([](const QString &, const QStringList &) { return std::optional<QString>(QStringLiteral("part\ncrypt\ndisk\n")); });
    SettingsService::instance().resetForTests();
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("团队空间"), QStringLiteral("team"));
    routeSchedulerConfig(fx.backend(), schedulerConfigJson(true, QStringLiteral("08:30"), true,
                                                           DateTime::now().addSeconds(-3600).toIso8601String()));
    FeatureFlags::setLocalMode(true);
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        PageBench bench(mode);
        QVERIFY(bench.settled());
        const QString palette = mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto items = bench.page->menuItems();
        for (int i = 0; i < items.size(); ++i) {
            bench.page->selectSection(i);
            settle();
            // The data card gathers its figures asynchronously, so without this wait the picture
            // could show it before it is ready.
            if (items[i].id == QStringLiteral("data")) {
                auto *card = shown<LocalDataCard>(bench.page, QStringLiteral("localDataCard"));
                QVERIFY(waitUntil([card] { return card->status() == LocalDataCard::Status::ready; }));
            }
            ThemeProvider::restyleTree(&bench.window);
            QTest::qWait(30);
            // The pictures are not compared with anything; the test fails when one cannot be
            // saved. Section id and palette make the names distinct, for example
            // settings-data-dark.png.
            QVERIFY(bench.window.grab().save(
                artifactPath(QStringLiteral("settings-%1-%2.png").arg(items[i].id, palette))));
        }
    }
    // Both overrides are process-wide and would otherwise carry over into later tests.
    setCommandRunner({});
    LocalDataCard::setDataFolderForTests({});
}

// ---- about ----

namespace {

// An about card in a shown window, with an update check that answers "up to date" once released.
struct AboutBench
{
    AboutBench()
        : theme(&controller, &window)
    {
        ShellRegistry::instance().setSlot<AreaSlot::manualUpdateCheck>(
            [this](QWidget *) -> QCoro::Task<ManualCheckResult> {
                ++checks;
                // The coroutine takes its own copy of the shared flag, so that once suspended it
                // no longer needs the bench.
                auto held = release;
                co_await waitForSignalOrFlag(held);
                co_return ManualCheckResult::upToDate;
            });
        card = new AboutCard(&window);
        window.resize(520, 480);
        window.show();
    }
    // The slot's function captures this bench, so it has to be emptied before the bench is gone.
    ~AboutBench() { ShellRegistry::instance().setSlot<AreaSlot::manualUpdateCheck>({}); }

    AccountFixture fx;
    int checks = 0;
    std::shared_ptr<bool> release = std::make_shared<bool>(false);
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider theme;
    AboutCard *card = nullptr;
};

} // namespace

void AboutCardTest::quickTapsStartOneCheck()
{
    AboutBench bench;
    int &checks = bench.checks;
    auto release = bench.release;
    auto &window = bench.window;
    AboutCard *card = bench.card;
    auto *row = shown(card, QStringLiteral("aboutUpdateRow"));
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    QVERIFY(card->isChecking());
    // The first check is still held, so this second call can finish only by returning at once
    // without starting its own. The counter of 1 and the single toast after the release confirm
    // it.
    auto second = checkForUpdateManually(card);
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(checks, 1);
    *release = true;
    QVERIFY(waitUntil([card] { return !card->isChecking(); }));
    QCOMPARE(toastMessages(&window), QStringList{QStringLiteral("当前已是最新版本")});
    // The stand-in of the updater answers failed.
    ShellRegistry::instance().setSlot<AreaSlot::manualUpdateCheck>({});
    QVERIFY(runTask(checkForUpdateManually(card)));
    QCOMPARE(toastMessages(&window).last(), QStringLiteral("检查更新失败，请检查网络后重试"));
}

void AboutCardTest::leavingMidCheckShowsNoToast()
{
    AccountFixture fx;
    auto release = std::make_shared<bool>(false);
    // A failed check normally raises a toast, as the test above shows, so an empty toast list here
    // proves that leaving the section suppressed it.
    ShellRegistry::instance().setSlot<AreaSlot::manualUpdateCheck>([release](QWidget *) -> QCoro::Task<ManualCheckResult> {
        co_await waitForSignalOrFlag(release);
        co_return ManualCheckResult::failed;
    });
    PageBench bench;
    bench.select(QStringLiteral("about"));
    auto *card = shown<AboutCard>(bench.page, QString());
    QVERIFY(card);
    auto checking = checkForUpdateManually(card);
    // The flag is still unset here, so the section changes while the check is waiting. Releasing
    // it first would let the check finish with its card on show.
    bench.select(QStringLiteral("account"));
    *release = true;
    QVERIFY(runTask(std::move(checking)));
    QVERIFY(toastMessages(&bench.window).isEmpty());
    ShellRegistry::instance().setSlot<AreaSlot::manualUpdateCheck>({});
}

void AboutCardTest::bundlesLicences()
{
    const auto licences = bundledLicences();
    QStringList names;
    // Looks for blank texts as well as missing names, since a licence listed without its text
    // would be of no use to a reader.
    for (const auto &[name, text] : licences) {
        names << name;
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(name));
    }
    QVERIFY2(names.contains(QStringLiteral("Qt 6")) && names.contains(QStringLiteral("ONNX Runtime"))
                 && names.contains(QStringLiteral("SQLite")),
             qPrintable(names.join(u',')));
}

void AboutCardTest::mailAndLegalAddresses()
{
    AccountFixture fx;
    qputenv("CORVANA_SUPPORT_EMAIL", "help@example.cn");
    // The trailing slash is deliberate: the joined address must have a single slash before
    // "legal". The document name "user" must also turn into the "terms" anchor, while "privacy"
    // keeps its name.
    qputenv("CORVANA_WEB_SITE_URL", "https://site.example/");
    QWidget window;
    window.show();
    openSupportMail(&window);
    openLegalWebPage(QStringLiteral("privacy"));
    openLegalWebPage(QStringLiteral("user"));
    // The fixture records the addresses that would have been opened, in call order.
    const QList<QUrl> opened = fx.openedUrls();
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(opened[0].path(), QStringLiteral("help@example.cn"));
    QVERIFY(opened[0].toString(QUrl::FullyEncoded).contains(QStringLiteral("subject=")));
    QCOMPARE(opened[1].toString(), QStringLiteral("https://site.example/legal#privacy"));
    QCOMPARE(opened[2].toString(), QStringLiteral("https://site.example/legal#terms"));
    // No mail program: the address in the toast.
    fx.failBrowser(true);
    openSupportMail(&window);
    QCOMPARE(toastMessages(&window).last(), QStringLiteral("无法打开邮件客户端，请手动联系 help@example.cn"));
    qunsetenv("CORVANA_SUPPORT_EMAIL");
    qunsetenv("CORVANA_WEB_SITE_URL");
}

// Every row that opens something shows a chevron; the update row shows its ring instead while it checks.
void AboutCardTest::rowsEndInChevron()
{
    AboutBench bench;
    AboutCard *card = bench.card;
    const QStringList rows{QStringLiteral("aboutUpdateRow"), QStringLiteral("反馈建议"), QStringLiteral("开源许可"),
                           QStringLiteral("用户服务协议"), QStringLiteral("隐私政策")};
    for (const QString &name : rows) {
        QWidget *row = shown(card, name);
        QVERIFY2(row, qPrintable(name));
        // Two glyphs are expected at rest, with the chevron last. An extra or missing mark fails
        // the count even when the chevron is in place.
        QVERIFY2(rowGlyphs(row).size() == 2 && rowGlyphs(row).last() == Glyph::chevronRight, qPrintable(name));
    }
    QTest::mouseClick(shown(card, QStringLiteral("aboutUpdateRow")), Qt::LeftButton);
    // Looked up again after the click, because the row may be rebuilt when the check starts. The
    // check stays held until the flag is set, so the ring can be examined without a race.
    QWidget *checking = shown(card, QStringLiteral("aboutUpdateRow"));
    QVERIFY(card->isChecking());
    QVERIFY(!rowGlyphs(checking).contains(Glyph::chevronRight));
    QVERIFY(checking->findChild<BusyRing *>());
    *bench.release = true;
    QVERIFY(waitUntil([card] { return !card->isChecking(); }));
    QCOMPARE(rowGlyphs(shown(card, QStringLiteral("aboutUpdateRow"))).last(), Glyph::chevronRight);
}

} // namespace corvana::test

#include "moc_settings_test.cpp"
