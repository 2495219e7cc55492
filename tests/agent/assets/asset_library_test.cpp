/*
 * Drives the asset list tab and the pages around it in a real window, against a fake backend that
 * records what was requested. The usual path through a test is to choose server or local data
 * mode, route the fake answers, build a LibHost, wait for the first load, then act on the tab and
 * compare rows, toasts and recorded requests. Routes have to stand before the first load, because
 * the load asks at once. The fake list is shared with its route, so a test can slow down later
 * answers after a quick first load. Two table tests, for size texts and for row menus, call plain
 * functions and need neither window nor backend.
 */
#include "tests/agent/assets/asset_library_test.h"

#include "app/agent/assets/artifact_list_tab.h"
#include "app/agent/assets/assets_module.h"
#include "app/agent/assets/knowledge_page.h"
#include "app/agent/memory/memory_module.h"
#include "app/agent/memory/memory_settings.h"
#include "app/core/api_client.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/lazy_card_list.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/agent/assets/asset_test_support.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace corvana::test {

using namespace asset_routes;

namespace {


// Fills a list with ids a0 to a(count-1) and routes it. The caller gets the same shared object the
// route uses, so setting delayMs on it after the first load slows only the requests that follow.
std::shared_ptr<PagedArtifacts> libSet(FakeBackend &backend, int count, const QString &kind = QStringLiteral("weekly_report"))
{
    auto set = std::make_shared<PagedArtifacts>();
    for (int i = 0; i < count; ++i)
        set->add(artifactOf(QStringLiteral("a%1").arg(i), kind, QStringLiteral("rendered"), {QStringLiteral("has_html")}));
    routePagedArtifacts(backend, set);
    // The storage answer is fixed and does not follow count: a list of 45 rows still reports 3
    // assets. 0.04 MB is chosen to show rounding, as the line prints it as 0.0 MB.
    routeArtifactStorage(backend, QByteArrayLiteral(R"({"used_mb":0.04,"total_count":3})"));
    return set;
}

// One themed window with a list tab in it. The tab's callback captures this to count presses, so a
// LibHost must stay where it was built and not be copied or moved.
struct LibHost
{
    explicit LibHost(AppThemeMode mode = AppThemeMode::dark, QSize size = QSize(900, 600))
        : host(mode, size)
    {
        // The window is the tab's Qt parent and deletes it, which is why the member is a plain
        // pointer without a delete.
        tab = new ArtifactListTab([this] { ++rawOpened; }, &host.window);
        host.column->addWidget(tab);
    }
    // Returns false when the window does not show or the load does not finish in the time
    // waitUntil allows, so callers wrap it in QVERIFY and stop there.
    bool showAndLoad()
    {
        if (!host.show())
            return false;
        // The result of load() is held in a local, which lives until the wait in the return
        // statement has ended.
        auto loading = tab->load();
        Q_UNUSED(loading);
        return waitUntil([this] { return !tab->isLoading(); });
    }
    ThemedWindow host;
    ArtifactListTab *tab = nullptr;
    int rawOpened = 0;
};


// Looks up the widget built for an id. The list makes rows near the view only, so callers ask for
// rows at the top of the list.
QWidget *libRow(ArtifactListTab *tab, const QString &id)
{
    return tab->list()->widgetFor(id);
}

// Jumps to the end and reports the rest directly, so paging does not depend on how long the tab
// takes to notice that scrolling stopped. The maximum is read on each call, because it grows when
// a page is added.
void libScrollToEnd(ArtifactListTab *tab)
{
    QScrollBar *bar = tab->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    tab->scrollRested();
}


} // namespace

// The rows sit on the unit borders: 1023 is the last value in bytes and 1024 the first in KB.
// 5242880 is 5 x 1024 x 1024 and 1073741824 is 1024 cubed. Decimals grow with the unit: none for
// KB, one for MB, two for GB.
void AssetLibraryTest::storageSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QString();
    QTest::newRow("bytes") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("kilobyte") << qint64(1024) << QStringLiteral("1 KB");
    QTest::newRow("megabytes") << qint64(5242880) << QStringLiteral("5.0 MB");
    QTest::newRow("gigabyte") << qint64(1073741824) << QStringLiteral("1.00 GB");
}

void AssetLibraryTest::storageSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(artifacts::formatStorageSize(bytes), text);
}

// Three quick keys must lead to one request that carries the whole text, sent only after the
// typing pause.
void AssetLibraryTest::searchWaitsForTheLastKey()
{
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 3);
    LibHost h;
    QVERIFY(h.showAndLoad());
    // The first load has already asked the list route, so later counts are compared with this
    // number and not with zero.
    const int before = fx.backend().countTo(artifactsPath);
    QTest::keyClicks(h.tab->searchInput()->lineEdit(), QStringLiteral("abc"));
    QTimer *timer = h.tab->searchTimer();
    QVERIFY(timer->isActive());
    // The interval has to be read before start(0) below, since that call overwrites it with 0.
    QCOMPARE(timer->interval(), 400);
    QCOMPARE(fx.backend().countTo(artifactsPath), before);
    // Restarts the pending timer with no delay, so its timeout comes on the next turn of the event
    // loop and the test does not sit out the 400 ms.
    timer->start(0);
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == before + 1 && !h.tab->isLoading(); }));
    // The wait above ends as soon as one request is in. This short extra turn gives a surplus
    // request, such as one per key, time to show up.
    QTest::qWait(20);
    QCOMPARE(fx.backend().countTo(artifactsPath), before + 1);
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("q")),
             QStringLiteral("abc"));
}

// With 45 rows and pages of 20, the requests start at 0, 20 and 40, and the last page brings 5
// rows. The third scroll to the end finds the total reached and must not ask again.
void AssetLibraryTest::pagesUntilTheTotal()
{
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 45);
    LibHost h;
    QVERIFY(h.showAndLoad());
    QCOMPARE(h.tab->storageText(), QStringLiteral("云端存储：0.0 MB · 3 个资产"));
    // The footer is the progress row: it is there while rows are still to come and gone once all
    // 45 are shown.
    QVERIFY(h.tab->list()->footer());
    libScrollToEnd(h.tab);
    // Both conditions are needed: the next scroll may start a page only when the running one has
    // been added and closed.
    QVERIFY(waitUntil([&] { return h.tab->items().size() == 40 && !h.tab->isLoadingMore(); }));
    libScrollToEnd(h.tab);
    QVERIFY(waitUntil([&] { return h.tab->items().size() == 45 && !h.tab->isLoadingMore(); }));
    libScrollToEnd(h.tab);
    // Nothing is expected to happen here, so there is no condition to wait for. The pause lets a
    // wrong fourth request reach the backend before the offsets are compared.
    QTest::qWait(20);
    QCOMPARE(requestedOffsets(fx.backend(), artifactsPath), (QList<int>{0, 20, 40}));
    QVERIFY(!h.tab->list()->footer());
    // Storage was asked once, with the fresh load, and its line stays.
    QCOMPARE(fx.backend().countTo(artifactsPath + QStringLiteral("/storage")), 1);
    QCOMPARE(h.tab->storageText(), QStringLiteral("云端存储：0.0 MB · 3 个资产"));
    // Rows are made near the view only.
    QVERIFY(h.tab->list()->cardsMade() < 45);
}

// Both pages hold 20 ids and the server claims a total of 60. With one repeat the list grows to 20
// + 19 = 39 and paging goes on. With 20 repeats nothing is added, so the list stays at 20 and
// paging ends although the total is not reached.
void AssetLibraryTest::pageOfRepeatsEndsPaging_data()
{
    QTest::addColumn<int>("repeated"); // ids of page one the next page repeats
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("paging");
    QTest::newRow("one repeated id") << 1 << 39 << true;
    QTest::newRow("nothing new") << 20 << 20 << false;
}

// Fault pinned: a next page that added no row kept the progress row spinning
// and asked again at every scroll rest.
void AssetLibraryTest::pageOfRepeatsEndsPaging()
{
    QFETCH(int, repeated);
    QFETCH(int, shown);
    QFETCH(bool, paging);
    SyncFixture fx;
    useLocalDataMode(false);
    QList<QByteArray> first;
    QList<QByteArray> second;
    for (int i = 0; i < 20; ++i)
        first << artifactOf(QStringLiteral("a%1").arg(i), QStringLiteral("daily_report"), QStringLiteral("rendered"));
    // The first ids of page two copy page one and the rest are new. With repeated = 1 it holds a0
    // and then b1 to b19.
    for (int i = 0; i < 20; ++i)
        second << artifactOf(i < repeated ? QStringLiteral("a%1").arg(i) : QStringLiteral("b%1").arg(i),
                             QStringLiteral("daily_report"), QStringLiteral("rendered"));
    // The replies are given in order, the first page to the opening load and the second to the
    // scroll.
    fx.backend().routeSequence("GET", artifactsPath,
                               {FakeReply::json(pageJson(first, 60)), FakeReply::json(pageJson(second, 60))});
    routeArtifactStorage(fx.backend(), QByteArrayLiteral(R"({"used_mb":1,"total_count":60})"));
    LibHost h;
    QVERIFY(h.showAndLoad());
    libScrollToEnd(h.tab);
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == 2 && !h.tab->isLoadingMore(); }));
    QCOMPARE(int(h.tab->items().size()), shown);
    // Collecting the ids in a set drops duplicates, so an equal size proves that no id is listed
    // twice.
    QSet<QString> ids;
    for (const Artifact &a : h.tab->items())
        ids.insert(a.id);
    QCOMPARE(int(ids.size()), shown);
    QCOMPARE(bool(h.tab->list()->footer()), paging);
    // Only the ended case scrolls once more. The request count must stay at 2, which shows that
    // resting at the end no longer asks.
    if (!paging) {
        libScrollToEnd(h.tab);
        QTest::qWait(20);
        QCOMPARE(fx.backend().countTo(artifactsPath), 2);
    }
}

// A filter change while the next page is still on its way must throw that page away, or rows of
// the old filter would land in the new list.
void AssetLibraryTest::filterChangeDropsRunningPage()
{
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = libSet(fx.backend(), 45);
    LibHost h;
    QVERIFY(h.showAndLoad());
    // Set after the first load, so the opening stays quick while the next page is slow enough to
    // be overtaken by the filter change.
    set->delayMs = 150;
    libScrollToEnd(h.tab);
    QVERIFY(h.tab->isLoadingMore());
    h.tab->setKindFilter(QStringLiteral("daily_report"));
    // The page counts as dropped at once, before its answer has arrived.
    QVERIFY(!h.tab->isLoadingMore());
    QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
    // 200 ms is longer than the 150 ms delay, so the late answer of the dropped page has had its
    // chance to do harm.
    QTest::qWait(200); // both answers are in
    // One fresh page is 20 rows. If the dropped page were appended as well, there would be more.
    QCOMPARE(int(h.tab->items().size()), 20);
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("kind")),
             QStringLiteral("daily_report"));
}

// The status "queued" has no label of its own, so the row shows the raw word in the secondary text
// colour. The storage route fails here at the same time, which must change only the storage line
// and not stop the list from loading.
void AssetLibraryTest::rowShowsRawStatus()
{
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = std::make_shared<PagedArtifacts>();
    // The extra fields begin with a comma because they are spliced into the JSON object that
    // artifactOf builds.
    set->add(artifactOf(QStringLiteral("q1"), QStringLiteral("weekly_report"), QStringLiteral("queued"), {},
                        QStringLiteral(R"(,"storage_bytes":2048,"client_name":"澜海科技","is_template":true)")));
    routePagedArtifacts(fx.backend(), set);
    routeArtifactStorage(fx.backend(), QByteArrayLiteral("{}"), 500);
    LibHost h;
    QVERIFY(h.showAndLoad());
    QCOMPARE(h.tab->storageText(), QStringLiteral("云端存储：用量获取失败"));
    QWidget *row = libRow(h.tab, QStringLiteral("q1"));
    QVERIFY(row);
    const QString subtitle = row->findChild<StyledLabel *>(QStringLiteral("artifactSubtitle"))->plainText();
    // The kind label is put in from artifactKindLabel, so a reworded label does not break this
    // check. What is tested is the order of the parts, the raw status and 2048 bytes shown as 2
    // KB.
    QCOMPARE(subtitle, QStringLiteral("周报 · queued · 2025-03-17 · 澜海科技 · 2 KB").replace(QStringLiteral("周报"), artifactKindLabel(QStringLiteral("weekly_report"))));
    QCOMPARE(artifactStatusColor(QStringLiteral("queued")), &AppPalette::textSecondary);
    QVERIFY(row->findChild<QWidget *>()->isVisible());
    // The badge is looked for by its accessible name among all children, so the check does not
    // depend on where in the row it sits.
    bool templateBadge = false;
    for (QWidget *w : row->findChildren<QWidget *>())
        templateBadge |= w->accessibleName() == u"模板";
    QVERIFY(templateBadge);
}

// An empty list without a filter explains where assets come from and offers a button. With a
// filter it says that nothing matches, and there is no button.
void AssetLibraryTest::emptyStates_data()
{
    QTest::addColumn<bool>("templatesOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("action");
    QTest::newRow("no filter") << false << QStringLiteral("Agent 生成的报告、演示和任务笔记会自动沉淀到这里") << true;
    QTest::newRow("only templates") << true << QStringLiteral("没有符合当前筛选条件的资产，可清除筛选或搜索词后再看") << false;
}

void AssetLibraryTest::emptyStates()
{
    QFETCH(bool, templatesOnly);
    QFETCH(QString, text);
    QFETCH(bool, action);
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 0);
    LibHost h;
    QVERIFY(h.showAndLoad());
    if (templatesOnly) {
        // The chip starts a new load, and the empty state is looked up only after that load, as
        // its text depends on the filter.
        h.tab->templateChip()->activate();
        QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
        QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("is_template")),
                 QStringLiteral("true"));
    }
    auto *empty = h.tab->bodyView()->findChild<EmptyState *>();
    QVERIFY(empty);
    QStringList shown;
    for (StyledLabel *l : empty->findChildren<StyledLabel *>())
        shown << l->plainText();
    QVERIFY2(shown.contains(text), qPrintable(shown.join(u'|')));
    QCOMPARE(empty->actionButton() != nullptr, action);
    if (action) {
        empty->actionButton()->activate(); // no main window yet: nothing happens
        QList<bool> opened;
        // The hook sits on a shared instance and captures the local list by reference, so it is
        // cleared right after the press, before the list goes out of scope.
        DesktopShellBridge::instance().openAgentWorkspace = [&opened](bool actionCenter) { opened << actionCenter; };
        empty->actionButton()->activate();
        DesktopShellBridge::instance().openAgentWorkspace = {};
        // A single false means the hook ran once and was not asked for the action center.
        QCOMPARE(opened, QList<bool>{false});
    }
}

// A client filter may come with an id and no name. The chip then uses a general text, while the
// request still carries the id.
void AssetLibraryTest::clientChipWithoutName()
{
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 2);
    LibHost h;
    QVERIFY(h.showAndLoad());
    QVERIFY(!h.tab->clientChip()->isVisible());
    h.tab->setClientFilter(QStringLiteral("k1"), std::nullopt);
    QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
    QVERIFY(h.tab->clientChip()->isVisible());
    QCOMPARE(h.tab->clientChip()->findChild<StyledLabel *>()->plainText(), QStringLiteral("仅看该客户的资产"));
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("client_id")),
             QStringLiteral("k1"));
    auto *clear = h.tab->clientChip()->findChild<IconButton *>(QStringLiteral("clearClientFilter"));
    QCOMPARE(clear->toolTip(), QStringLiteral("清除客户筛选"));
    clear->activate();
    QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
    // Clearing must leave the parameter out altogether; an empty client_id would fail this check.
    QVERIFY(!QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).hasQueryItem(QStringLiteral("client_id")));
    QVERIFY(!h.tab->clientChip()->isVisible());
}

// In local mode the tab shows a notice with a button in place of the list. The load still
// finishes, but without a single list request, even though the route is there to answer.
void AssetLibraryTest::localModeShowsNoticeOnly()
{
    SyncFixture fx;
    useLocalDataMode(true);
    libSet(fx.backend(), 2);
    LibHost h;
    QVERIFY(h.showAndLoad());
    QVERIFY(h.tab->isLocalMode());
    QVERIFY(!h.tab->header()->isVisible());
    auto *notice = h.tab->bodyView()->findChild<CorvanaButton *>();
    QVERIFY(notice);
    QCOMPARE(notice->label(), QStringLiteral("查看素材原件"));
    notice->activate();
    QCOMPARE(h.rawOpened, 1);
    QCOMPARE(fx.backend().countTo(artifactsPath), 0);
    // The mode is switched by a free function and not through the fixture, so it is set back by
    // hand. The tests that need the server also set it themselves, so they do not rely on this
    // line being reached.
    useLocalDataMode(false);
}

// Kind, status and flags together decide the entries. Compared with the rendered weekly report,
// the failed one loses sharing, Excel and poster, and the archived daily one has no archive entry
// and no sharing. A task note offers no saving as a template, but one that already is a template
// can be taken back.
void AssetLibraryTest::rowMenus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("labels");
    const auto a = [](const QString &kind, const QString &status, const QStringList &flags) {
        return artifactOf(QStringLiteral("m1"), kind, status, flags);
    };
    QTest::newRow("rendered weekly") << a(QStringLiteral("weekly_report"), QStringLiteral("rendered"), {QStringLiteral("has_html"), QStringLiteral("has_pdf")})
                                     << QStringList{QStringLiteral("存为我的模板"), QStringLiteral("生成分享链接"), QStringLiteral("导出 Excel"), QStringLiteral("生成海报"), QStringLiteral("归档"), QStringLiteral("删除")};
    QTest::newRow("sheet") << a(QStringLiteral("report_sheet"), QStringLiteral("rendered"), {})
                           << QStringList{QStringLiteral("下载 Excel"), QStringLiteral("归档"), QStringLiteral("删除")};
    QTest::newRow("task note") << a(QStringLiteral("task_note"), QStringLiteral("rendered"), {QStringLiteral("has_html")})
                               << QStringList{QStringLiteral("导出 Excel"), QStringLiteral("归档"), QStringLiteral("删除")};
    QTest::newRow("free pdf") << a(QStringLiteral("free_pdf"), QStringLiteral("rendered"), {})
                              << QStringList{QStringLiteral("生成分享链接"), QStringLiteral("归档"), QStringLiteral("删除")};
    QTest::newRow("failed weekly") << a(QStringLiteral("weekly_report"), QStringLiteral("failed"), {})
                                   << QStringList{QStringLiteral("存为我的模板"), QStringLiteral("归档"), QStringLiteral("删除")};
    QTest::newRow("archived daily") << a(QStringLiteral("daily_report"), QStringLiteral("archived"), {})
                                    << QStringList{QStringLiteral("存为我的模板"), QStringLiteral("导出 Excel"), QStringLiteral("生成海报"), QStringLiteral("删除")};
    QTest::newRow("task note template") << a(QStringLiteral("task_note"), QStringLiteral("draft"), {QStringLiteral("is_template")})
                                        << QStringList{QStringLiteral("取消模板"), QStringLiteral("导出 Excel"), QStringLiteral("归档"), QStringLiteral("删除")};
}

// Uses the static menuItems on a parsed artifact, so no window is needed. The lists are compared
// whole, which fixes the order of the entries as well as their presence.
void AssetLibraryTest::rowMenus()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, labels);
    const Artifact artifact = Artifact::fromJson(Json::parse(json.toStdString()));
    QStringList shown;
    for (const ArtifactMenuItem &item : ArtifactListTab::menuItems(artifact))
        shown << item.label;
    QCOMPARE(shown, labels);
}

// The same action serves both directions and sends the opposite of the current state: this
// artifact is a template, so the request must say false.
void AssetLibraryTest::templateToggleSendsValue()
{
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = std::make_shared<PagedArtifacts>();
    set->add(artifactOf(QStringLiteral("t1"), QStringLiteral("task_note"), QStringLiteral("rendered"), {QStringLiteral("is_template")}));
    routePagedArtifacts(fx.backend(), set);
    routeArtifactStorage(fx.backend(), QByteArrayLiteral("{}"));
    routeArtifactWrite(fx.backend(), "PATCH", QStringLiteral("t1"), {});
    LibHost h;
    QVERIFY(h.showAndLoad());
    auto running = h.tab->onMenuAction(h.tab->items().front(), QStringLiteral("set_template"));
    QVERIFY(waitUntil([&] { return raisedToasts(&h.host.window).contains(QStringLiteral("已取消模板")); }));
    const auto patches = fx.backend().requestsTo(artifactsPath + QStringLiteral("/t1"));
    QCOMPARE(patches.size(), 1);
    // Parsing and dumping the body removes differences in spacing. Comparing the whole text also
    // proves that no other field is sent.
    QCOMPARE(QString::fromStdString(Json::parse(patches.front().body.toStdString()).dump()), QStringLiteral(R"({"is_template":false})"));
    QCOMPARE(fx.backend().countTo(artifactsPath), 2); // the reload
}

// Saves are guarded by id and format together, as in "p1.pdf" and "p1.png". A second PDF press
// during a running save is ignored, while the PNG of the same artifact may run beside it.
void AssetLibraryTest::pdfSaveGuardedPerFormat()
{
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = std::make_shared<PagedArtifacts>();
    set->add(artifactOf(QStringLiteral("p1"), QStringLiteral("weekly_report"), QStringLiteral("rendered"),
                        {QStringLiteral("has_pdf"), QStringLiteral("has_png")}));
    routePagedArtifacts(fx.backend(), set);
    routeArtifactStorage(fx.backend(), QByteArrayLiteral("{}"));
    // The 150 ms delay keeps both downloads running while the second press is made and the busy
    // keys are read.
    routeArtifactDownload(fx.backend(), QStringLiteral("p1"), QStringLiteral("pdf"), QByteArrayLiteral("%PDF"), 200, 150);
    routeArtifactDownload(fx.backend(), QStringLiteral("p1"), QStringLiteral("png"), QByteArrayLiteral("PNG"), 200, 150);
    LibHost h;
    QStringList panels;
    const QString dir = QDir::tempPath();
    // Stands in for the system's save dialog, which would block the test. It records the name
    // offered and answers with a path in the temp folder.
    h.tab->setSavePanel([&panels, dir](QWidget *, const QString &name) {
        panels << name;
        ArtifactSavePanelAnswer answer;
        answer.path = dir + QStringLiteral("/lib-save-") + name;
        return answer;
    });
    QVERIFY(h.showAndLoad());
    CorvanaButton *pdf = nullptr;
    for (CorvanaButton *b : libRow(h.tab, QStringLiteral("p1"))->findChildren<CorvanaButton *>())
        if (b->label() == u"下载 PDF")
            pdf = b;
    QVERIFY(pdf);
    pdf->activate();
    pdf->activate();
    auto png = h.tab->onMenuAction(h.tab->items().front(), QStringLiteral("view_png"));
    // Three attempts open two panels, one for the PDF and one for the PNG. The repeated PDF press
    // is stopped before the user would be asked for a path.
    QCOMPARE(panels.size(), 2);
    QVERIFY(h.tab->busyKeys().contains(QStringLiteral("p1.pdf")));
    QVERIFY(h.tab->busyKeys().contains(QStringLiteral("p1.png")));
    // The files are removed below, so both saves have to be over first.
    QVERIFY(waitUntil([&] { return h.tab->busyKeys().isEmpty(); }));
    QCOMPARE(fx.backend().countTo(artifactsPath + QStringLiteral("/p1/pdf")), 1);
    for (const QString &name : panels)
        QFile::remove(dir + QStringLiteral("/lib-save-") + name);
}

// A link that starts with a slash is completed with the client's base address; a full link is
// copied unchanged.
void AssetLibraryTest::shareLinks_data()
{
    QTest::addColumn<QString>("shareUrl");
    QTest::addColumn<bool>("relative");
    QTest::newRow("relative") << QStringLiteral("/s/abc") << true;
    QTest::newRow("absolute") << QStringLiteral("https://share.example/s/abc") << false;
}

void AssetLibraryTest::shareLinks()
{
    QFETCH(QString, shareUrl);
    QFETCH(bool, relative);
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = std::make_shared<PagedArtifacts>();
    set->add(artifactOf(QStringLiteral("s1"), QStringLiteral("weekly_report"), QStringLiteral("rendered")));
    routePagedArtifacts(fx.backend(), set);
    routeArtifactStorage(fx.backend(), QByteArrayLiteral("{}"));
    routeArtifactShare(fx.backend(), QStringLiteral("s1"),
                       QStringLiteral(R"({"share_url":"%1","enabled":true})").arg(shareUrl).toUtf8());
    LibHost h;
    QVERIFY(h.showAndLoad());
    const QString base = ApiClient::instance().baseUrl();
    // Gives the base a trailing slash on purpose. Joined with "/s/abc" the copied link must still
    // have one slash between the two parts, not two.
    ApiClient::instance().setBaseUrl(base + QStringLiteral("/"));
    auto running = h.tab->share(QStringLiteral("s1"));
    QVERIFY(waitUntil([&] { return raisedToasts(&h.host.window).contains(QStringLiteral("链接已复制，7 天内有效")); }));
    ApiClient::instance().setBaseUrl(base);
    // The expected link is built from the base as it was before the slash was added, with a slash
    // of its own cut off if it had one.
    QString expected = shareUrl;
    if (relative) {
        QString trimmed = base;
        if (trimmed.endsWith(u'/'))
            trimmed.chop(1);
        expected = trimmed + shareUrl;
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == 2; })); // reloaded
}

// The server's own detail text wins when there is one; a 403 without it falls back to a fixed
// message.
void AssetLibraryTest::shareRefusal_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("server text") << QByteArrayLiteral(R"({"detail":"本空间禁止外链"})") << QStringLiteral("本空间禁止外链");
    QTest::newRow("no text") << QByteArrayLiteral("{}") << QStringLiteral("企业空间默认禁止公开外链");
}

void AssetLibraryTest::shareRefusal()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 1);
    routeArtifactShare(fx.backend(), QStringLiteral("a0"), body, 403);
    LibHost h;
    QVERIFY(h.showAndLoad());
    auto running = h.tab->share(QStringLiteral("a0"));
    QVERIFY(waitUntil([&] { return raisedToasts(&h.host.window).contains(text); }));
    // The one request is the opening load. A refused share changed nothing, so the list is not
    // asked for again, unlike after a successful one.
    QCOMPARE(fx.backend().countTo(artifactsPath), 1); // no reload
}

// Both actions ask before they act, each with its own title, and both must be harmless when
// cancelled.
void AssetLibraryTest::cancelledDialogsSendNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::newRow("archive") << QStringLiteral("archive") << QStringLiteral("归档这个资产？");
    QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("确认删除");
}

void AssetLibraryTest::cancelledDialogsSendNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 1);
    LibHost h;
    QVERIFY(h.showAndLoad());
    // Forgets the requests of the opening load, so the last check can demand that nothing at all
    // was sent, on whatever route.
    fx.backend().clearRequests();
    auto running = h.tab->onMenuAction(h.tab->items().front(), action);
    // The dialog opens while the action is still running, so the test waits for it to be on top
    // before reading its title or pressing in it.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), title);
    QVERIFY(pressDialogControl(QStringLiteral("cancelButton")));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    // Gives a request that was wrongly sent after closing the dialog time to be recorded.
    QTest::qWait(20);
    QVERIFY(fx.backend().requests().isEmpty());
}

// The row has to leave the list as soon as the delete succeeds and not only when the reloaded list
// arrives.
void AssetLibraryTest::deleteRemovesRowBeforeReload()
{
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = libSet(fx.backend(), 3);
    routeArtifactWrite(fx.backend(), "DELETE", QStringLiteral("a1"), {});
    LibHost h;
    QVERIFY(h.showAndLoad());
    // Holds back the reload for 200 ms. This opens a gap in which the two remaining rows can only
    // come from the local removal.
    set->delayMs = 200;
    auto running = h.tab->remove(QStringLiteral("a1"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    // Loading turns true again when the reload starts, which comes after the confirmed delete, so
    // the row count is read inside that gap.
    QVERIFY(waitUntil([&] { return h.tab->isLoading(); }));
    QCOMPARE(int(h.tab->items().size()), 2);
    QVERIFY(raisedToasts(&h.host.window).contains(QStringLiteral("已删除")));
    QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
}

void AssetLibraryTest::knowledgeDraftLabel_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Covers the counted tab label, the building of tabs on first visit, the refresh of built tabs and
// a count that fails. The steps build on one another, as later ones expect tabs that earlier ones
// have opened.
void AssetLibraryTest::knowledgeDraftLabel()
{
    QFETCH(bool, dark);
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 2);
    // One card with a total of 3 tells the two apart: the label must show the total, not the
    // number of cards in the answer.
    routeExperienceCards(fx.backend(), pageJson(QList<QByteArray>{experienceCardJson(QStringLiteral("c1"), QStringLiteral("结论"))}, 3));
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1000, 700));
    auto *page = new KnowledgePage(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([page] { return page->tabs()->labels().value(1) == u"实战经验 ·3"; }));
    // The label already has its count although only tab 0 was visited, so counting does not need
    // the experience tab to be built.
    QCOMPARE(page->visitedTabs(), (QSet<int>{0}));
    QVERIFY(page->artifacts());
    QVERIFY(!page->experience());
    QVERIFY(!page->rawMaterials());
    // Selecting the other tabs does not count again; 实战经验 does each time.
    const int counted = fx.backend().countTo(experienceCardsPath);
    page->selectTab(2);
    page->selectTab(0);
    QTest::qWait(20);
    QCOMPARE(fx.backend().countTo(experienceCardsPath), counted);
    page->selectTab(1);
    QVERIFY(waitUntil([&] { return fx.backend().countTo(experienceCardsPath) >= counted + 2; })); // list and count
    QCOMPARE(page->visitedTabs(), (QSet<int>{0, 1, 2}));
    // A refresh of the section reloads every built tab; the filters stay.
    page->artifacts()->setStatusFilter(QStringLiteral("failed"));
    QVERIFY(waitUntil([page] { return !page->artifacts()->isLoading(); }));
    // Read once the filtered load is over, so the refresh shows as exactly one more request.
    const int listed = fx.backend().countTo(artifactsPath);
    page->refreshOnShow();
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == listed + 1; }));
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("status")),
             QStringLiteral("failed"));
    // A failed count keeps the last one.
    routeExperienceCards(fx.backend(), QByteArrayLiteral("{}"), 500);
    const int before = fx.backend().countTo(experienceCardsPath);
    page->selectTab(1);
    QVERIFY(waitUntil([&] { return fx.backend().countTo(experienceCardsPath) >= before + 1; }));
    // The request is recorded before its failed answer is handled. The pause lets the answer
    // through, so the label is read after it could have been lost.
    QTest::qWait(20);
    QCOMPARE(page->tabs()->labels().value(1), QStringLiteral("实战经验 ·3"));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-knowledge-tabs-") + paletteSuffix(dark) + QStringLiteral(".png")));
}

// Builds pages through the registry by their path, the way the shell gets them, and checks that
// each comes framed with a back button.
void AssetLibraryTest::assetLibraryRoute()
{
    SyncFixture fx;
    useLocalDataMode(false);
    libSet(fx.backend(), 1);
    // The registry is one shared instance. What is registered here is taken out again by the reset
    // at the end, so it does not reach other tests.
    ShellRegistry &registry = ShellRegistry::instance();
    registerAgentAssetsInto(registry);
    registerAgentMemoryInto(registry);
    const NamedRoute *route = registry.route(QStringLiteral("/asset-library"), RouteGroup::page);
    QVERIFY(route);
    ThemedWindow host(AppThemeMode::light, QSize(1000, 700));
    QWidget *built = route->build({}, nullptr);
    auto *frame = qobject_cast<PageFrame *>(built);
    QVERIFY(frame);
    host.column->addWidget(frame);
    QVERIFY(host.show());
    QVERIFY(frame->backButton() && frame->backButton()->isVisible());
    bool titled = false;
    for (QLabel *l : frame->header()->findChildren<QLabel *>())
        titled |= l->text() == u"资产";
    QVERIFY(titled);
    auto *page = frame->findChild<KnowledgePage *>();
    QVERIFY(page);
    // The test never calls load itself: the page built by the route has to fetch its row on its
    // own.
    QVERIFY(waitUntil([page] { return page->artifacts() && page->artifacts()->items().size() == 1; }));
    // "记忆管理" of the settings and the profile form's button open this route.
    const NamedRoute *memory = registry.route(QStringLiteral("/memory-settings"), RouteGroup::page);
    QVERIFY(memory);
    // This page is built without a parent and never placed in the window, so the unique_ptr has to
    // delete it.
    std::unique_ptr<QWidget> memoryPage(memory->build({}, nullptr));
    auto *memoryFrame = qobject_cast<PageFrame *>(memoryPage.get());
    QVERIFY(memoryFrame && memoryFrame->backButton());
    QVERIFY(memoryFrame->findChild<MemorySettings *>());
    registry.reset();
}

void AssetLibraryTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Saves pictures of the list, an open row menu and the local mode notice in both themes, and
// checks a few things on the way that only a drawn window can show.
void AssetLibraryTest::pictures()
{
    QFETCH(bool, dark);
    const AppThemeMode mode = dark ? AppThemeMode::dark : AppThemeMode::light;
    SyncFixture fx;
    useLocalDataMode(false);
    auto set = std::make_shared<PagedArtifacts>();
    set->add(artifactOf(QStringLiteral("w1"), QStringLiteral("weekly_report"), QStringLiteral("rendered"),
                        {QStringLiteral("has_html"), QStringLiteral("has_pdf")}, QStringLiteral(R"(,"storage_bytes":5242880,"client_name":"澜海科技")")));
    set->add(artifactOf(QStringLiteral("f1"), QStringLiteral("weekly_report"), QStringLiteral("failed")));
    set->add(artifactOf(QStringLiteral("x1"), QStringLiteral("report_sheet"), QStringLiteral("archived"), {QStringLiteral("is_template")}));
    // 30 drafts and the three named rows make the 33 that the storage answer below reports. 12.34
    // MB is shown with one decimal as 12.3.
    for (int i = 0; i < 30; ++i)
        set->add(artifactOf(QStringLiteral("n%1").arg(i), QStringLiteral("daily_report"), QStringLiteral("draft")));
    routePagedArtifacts(fx.backend(), set);
    routeArtifactStorage(fx.backend(), QByteArrayLiteral(R"({"used_mb":12.34,"total_count":33})"));
    {
        LibHost h(mode, QSize(960, 620));
        QVERIFY(h.showAndLoad());
        h.tab->setClientFilter(QStringLiteral("k1"), QStringLiteral("澜海科技"));
        QVERIFY(waitUntil([&] { return !h.tab->isLoading(); }));
        QCOMPARE(h.tab->storageText(), QStringLiteral("云端存储：12.3 MB · 33 个资产"));
        QVERIFY(h.tab->clientChip()->isVisible());
        QWidget *failed = libRow(h.tab, QStringLiteral("f1"));
        QVERIFY(failed && failed->isVisible());
        const QImage shot = h.host.window.grab().toImage();
        // The palette is taken from the tab, so the same colour check holds in dark and in light.
        const AppPalette &p = AppPalette::of(h.tab);
        // The failed row's stripe is drawn in the danger colour.
        QWidget *stripe = nullptr;
        // The stripe has no name to search for. It is taken to be the first child that is exactly
        // 4 wide, so another child of that width placed before it would mislead this search.
        for (QWidget *w : failed->findChildren<QWidget *>())
            if (w->width() == 4 && !stripe)
                stripe = w;
        QVERIFY(stripe);
        // The point is in window coordinates, but the grabbed image counts device pixels. At a
        // ratio of 2 the point (10, 50) is read at (20, 100); without the factor the check would
        // look at the wrong place on such screens.
        const QPoint at = stripe->mapTo(&h.host.window, stripe->rect().center());
        QCOMPARE(shot.pixelColor(at * shot.devicePixelRatio()), p.danger);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("agent-assets-library-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // The menu needs a widget to hang on, so the row's own more button is passed along with
        // the artifact.
        h.tab->openRowMenu(h.tab->items().front(), libRow(h.tab, QStringLiteral("w1"))->findChild<IconButton *>(QStringLiteral("artifactMore")));
        auto *menu = h.host.window.findChild<AnchoredMenu *>();
        QVERIFY(menu);
        // Six entries match the "rendered weekly" case of rowMenus_data, which has the same kind,
        // status and flags.
        QCOMPARE(menu->entries().size(), 6);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("agent-assets-library-menu-") + paletteSuffix(dark) + QStringLiteral(".png")));
        menu->closeMenu();
    }
    {
        // The mode is switched before the host is built, and the first host is already gone with
        // its block, so no tab sees the mode change while it is open.
        useLocalDataMode(true);
        LibHost h(mode, QSize(900, 520));
        QVERIFY(h.showAndLoad());
        QVERIFY(h.tab->bodyView()->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("agent-assets-library-local-") + paletteSuffix(dark) + QStringLiteral(".png")));
        useLocalDataMode(false);
    }
}

} // namespace corvana::test

#include "moc_asset_library_test.cpp"
