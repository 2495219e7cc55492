/*
 * Drives the asset screens against a fake backend and checks both what they show and what they
 * send. The usual path is to route canned JSON, set the data mode, put a widget into a themed
 * window, wait until its load has settled, then read labels, rows or the recorded requests. Routes
 * and mode have to be in place before the widget is built or shown, because loads start on their
 * own from there. The data mode, router, shell bridge and registry are process-wide, so the tests
 * that fill the last three clear them again at their end.
 */
#include "tests/agent/assets/asset_screens_test.h"

#include "app/agent/assets/artifact_card.h"
#include "app/agent/assets/artifact_list_tab.h"
#include "app/agent/assets/assets_module.h"
#include "app/agent/assets/client_assets_tab.h"
#include "app/agent/assets/experience_cards_tab.h"
#include "app/agent/assets/knowledge_page.h"
#include "app/agent/memory/profile_settings.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/crm/clients/detail/client_assets_loader.h"
#include "app/crm/deals/panel/client_panel_tabs.h"
#include "app/intake/raw_materials_tab.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "tests/crm/client_detail/detail_fixture.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"
#include "tests/support/fake_intake_routes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace corvana::test {

using namespace asset_routes;

namespace {

// Builds one experience card as raw JSON. The extra text is spliced in just before the closing
// brace, so it must start with a comma, as in ,"stage":"draft"; nothing is escaped, so a quote in
// id or extra would break the JSON. Without extra the card carries no stage, no expiry and no
// confidence.
QByteArray card(const QString &id, const QString &extra = {})
{
    return (QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","summary":"结论 )") + id
            + QStringLiteral(R"(","card_type":"win_review","details_json":{"client_name":"澜海科技"})") + extra
            + QStringLiteral("}"))
        .toUtf8();
}

// Builds one artifact row with a fixed client, k1, and a fixed creation time that clientTab
// expects to see as a date. The arguments go in unescaped, and an empty status stays in the JSON
// as an empty string rather than a missing key.
QByteArray artifactItem(const QString &id, const QString &kind, const QString &status)
{
    return (QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","title":"周报 )") + id + QStringLiteral(R"(","kind":")")
            + kind + QStringLiteral(R"(","status":")") + status
            + QStringLiteral(R"(","client_id":"k1","client_name":"澜海科技","created_at":"2025-03-17T09:30:00"})"))
        .toUtf8();
}

// The total is passed apart from the items, so a test can claim more rows on the server than the
// page holds, such as 20 items with a total of 22.
QByteArray assetPage(const QList<QByteArray> &items, qint64 total)
{
    return asset_routes::pageJson(items, total);
}

// Collects label texts from the whole subtree, hidden labels included. Finding a text here proves
// that the label exists, not that it can be seen.
QStringList texts(const QWidget *root)
{
    QStringList out;
    for (const StyledLabel *label : root->findChildren<StyledLabel *>())
        out << label->plainText();
    return out;
}

// Keeps the order of the card's own button list. cardButtons compares the result as a whole, so a
// swapped, extra or missing button fails there.
QStringList visibleButtons(const ArtifactCard &c)
{
    QStringList out;
    for (CorvanaButton *b : c.buttons())
        out << b->label();
    return out;
}

// Returns the first button with exactly this label, or null if there is none. Two places can use
// the same label, so the caller narrows the search through root.
CorvanaButton *buttonLabelled(const QWidget *root, const QString &label)
{
    for (CorvanaButton *b : root->findChildren<CorvanaButton *>())
        if (b->label() == label)
            return b;
    return nullptr;
}

// A dialog may live under a different top-level window than the widget that opened it, so the
// search covers the descendants of all of them. Hidden frames are skipped, and null means that no
// dialog is up yet, which lets callers poll.
DialogFrame *openDialogFrame()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (DialogFrame *frame : top->findChildren<DialogFrame *>())
            if (frame->isVisible())
                return frame;
    return nullptr;
}

} // namespace

void AssetScreensTest::experienceStates_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("offersConfirm");
    // The expiry date is in the past, so it overrides the confirmed stage in the badge.
    QTest::newRow("expired confirmed") << card(QStringLiteral("c1"), QStringLiteral(R"(,"stage":"confirmed","expires_at":"2020-01-01T00:00:00Z")"))
                                       << "已过期" << false;
    // An expiry that is not a date counts as no expiry: the card stays confirmed instead of
    // turning expired.
    QTest::newRow("unparsable expiry") << card(QStringLiteral("c1"), QStringLiteral(R"(,"stage":"confirmed","expires_at":"明天")"))
                                       << "已确认" << false;
    // Being superseded changes only the badge; the card is still a draft, so confirming remains on
    // offer.
    QTest::newRow("superseded draft") << card(QStringLiteral("c1"), QStringLiteral(R"(,"stage":"draft","superseded_by":"c2")"))
                                      << "已失效" << true;
    // No stage in the JSON at all, which has to read the same as a draft.
    QTest::newRow("draft") << card(QStringLiteral("c1")) << "待确认" << true;
}

// Loads a single card per row and checks its badge together with the confirm button, since the two
// follow different rules for a superseded draft.
void AssetScreensTest::experienceStates()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, badge);
    QFETCH(bool, offersConfirm);
    SyncFixture fx;
    useLocalDataMode(false);
    routeExperienceCards(fx.backend(), assetPage({json}, 1));
    ThemedWindow host(AppThemeMode::dark, QSize(900, 600));
    auto *tab = new ExperienceCardsTab({}, &host.window);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    QVERIFY(waitUntil([tab] { return !tab->isLoading(); }));
    QCOMPARE(int(tab->items().size()), 1);
    QVERIFY(texts(tab->body()).contains(badge));
    // Stays false both when the button is absent and when it is there but disabled; either way the
    // card does not offer confirming.
    bool confirm = false;
    for (CorvanaButton *b : tab->body()->findChildren<CorvanaButton *>())
        confirm |= b->label() == u"确认沉淀" && b->isEnabled();
    QCOMPARE(confirm, offersConfirm);
}

// Covers two ways a list can go wrong: a slow answer to an old request overwriting a newer one,
// and a next page that overlaps the rows already held.
void AssetScreensTest::experienceLoads()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // The first answer is held back until a newer load has been answered.
    auto hold = std::make_shared<ReplyHold>();
    // One full page, c0 to c19.
    QList<QByteArray> firstPage;
    for (int i = 0; i < 20; ++i)
        firstPage << card(QStringLiteral("c%1").arg(i));
    // Answers are handed out in request order: the opening load gets the held "old" card, the load
    // caused by the filter gets c0 to c19, and the next page gets c19 and c20.
    fx.backend().routeSequence("GET", experienceCardsPath,
                               QList<FakeReply>{FakeReply::json(assetPage({card(QStringLiteral("old"))}, 1)).heldBy(hold),
                                FakeReply::json(assetPage(firstPage, 22)),
                                FakeReply::json(assetPage({card(QStringLiteral("c19")), card(QStringLiteral("c20"))}, 22))});
    ThemedWindow host(AppThemeMode::dark, QSize(900, 600));
    auto *tab = new ExperienceCardsTab({}, &host.window);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    // The opening request must have taken the held answer before the filter is picked; otherwise
    // the filtered load could take it and the order would be reversed.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // Picked in its dropdown, the stage filter also shows there.
    const QList<FormDropdown *> dropdowns = tab->findChildren<FormDropdown *>();
    // Pins the number of dropdowns because the stage filter is reached by its position, index 1.
    QCOMPARE(dropdowns.size(), 2);
    dropdowns.at(1)->pick(QStringLiteral("draft"));
    QCOMPARE(dropdowns.at(1)->value(), QVariant(QStringLiteral("draft")));
    QVERIFY(waitUntil([tab] { return !tab->isLoading(); }));
    // Only now does the outdated answer arrive. The pause gives it time to do damage; if it were
    // applied, the list would shrink to the single card "old".
    hold->release();
    QTest::qWait(100);
    QCOMPARE(int(tab->items().size()), 20);
    QCOMPARE(tab->items().front().id, QStringLiteral("c0"));
    // The newest request carries the picked stage, so the filter is applied by the server and not
    // just to the rows at hand.
    QCOMPARE(QUrlQuery(fx.backend().requests().back().url).queryItemValue(QStringLiteral("stage")), QStringLiteral("draft"));

    // A next page that repeats c19 adds only c20.
    runTask(tab->load(true));
    // 20 rows held plus 2 received, less the repeated c19, makes 21.
    QCOMPARE(int(tab->items().size()), 21);
    QCOMPARE(tab->items().back().id, QStringLiteral("c20"));
    // The offset equals the 20 rows already held when the next page was asked for.
    QCOMPARE(QUrlQuery(fx.backend().requests().back().url).queryItemValue(QStringLiteral("offset")), QStringLiteral("20"));
}

// In local mode the tab shows a notice in place of the list, sends no request, and its button
// leads to the raw materials through the hook.
void AssetScreensTest::experienceLocalModeSendsNothing()
{
    SyncFixture fx;
    useLocalDataMode(true);
    bool opened = false;
    ExperienceCardsTab::Hooks hooks;
    // The hook writes to a local variable, which works because the tab lives in a window declared
    // later and so destroyed earlier.
    hooks.onOpenRawMaterials = [&opened] { opened = true; };
    ThemedWindow host(AppThemeMode::dark, QSize(900, 600));
    auto *tab = new ExperienceCardsTab(hooks, &host.window);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    QVERIFY(tab->showsLocalNotice());
    QVERIFY(texts(tab).contains(QStringLiteral("实战经验保存在云端空间")));
    // The notice alone would not prove this: a tab could show it and still ask the cloud.
    QCOMPARE(fx.backend().countTo(experienceCardsPath), 0);
    for (CorvanaButton *b : tab->findChildren<CorvanaButton *>()) {
        if (b->label() == u"查看素材原件")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QVERIFY(opened);
    // The mode is process-wide, so it goes back to cloud here.
    useLocalDataMode(false);
}

// Follows the confirm dialog from an unchanged summary through a blank one to a valid one, and
// checks that just the valid one reaches the server, trimmed.
void AssetScreensTest::experienceBlankSummaryBlocksConfirm()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeExperienceCards(fx.backend(), assetPage({card(QStringLiteral("c1"))}, 1));
    // The same path that the write route below answers on, kept for counting requests.
    const QString confirmPath = experienceCardsPath + QStringLiteral("/c1/confirm");
    routeExperienceCardWrite(fx.backend(), "POST", QStringLiteral("c1"), QStringLiteral("/confirm"),
                             card(QStringLiteral("c1"), QStringLiteral(R"(,"stage":"confirmed")")));
    ThemedWindow host(AppThemeMode::light, QSize(900, 700));
    auto *tab = new ExperienceCardsTab({}, &host.window);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    QVERIFY(waitUntil([tab] { return !tab->isLoading() && tab->items().size() == 1; }));
    // Searched in the tab's body, because the dialog has a button with the same label.
    CorvanaButton *onCard = buttonLabelled(tab->body(), QStringLiteral("确认沉淀"));
    QVERIFY(onCard && onCard->isEnabled());
    onCard->activate();
    DialogFrame *frame = nullptr;
    // The dialog need not be up right after activate returns, so the lambda polls and leaves the
    // found frame in the outer variable.
    QVERIFY(waitUntil([&frame] { return (frame = openDialogFrame()) != nullptr; }));
    auto *field = frame->findChild<FormTextField *>();
    CorvanaButton *confirm = buttonLabelled(frame, QStringLiteral("确认沉淀"));
    QVERIFY(field && confirm);
    QVERIFY(confirm->isEnabled());
    // The warning label exists from the start and is merely hidden, so it is looked up once and
    // its visibility is followed from then on.
    StyledLabel *warning = nullptr;
    for (StyledLabel *label : frame->findChildren<StyledLabel *>())
        if (label->plainText() == u"结论不能为空")
            warning = label;
    QVERIFY(warning && !warning->isVisible());

    // Only spaces: the warning shows and the button stays off, so nothing is sent.
    field->setText(QStringLiteral("   "));
    QVERIFY(!confirm->isEnabled());
    QVERIFY(warning->isVisible());
    // It also looks off, and the warning shows inside the dialog, not below its fold.
    QVERIFY(waitUntil([confirm] { return confirm->currentOpacity() < 0.5; }));
    QTest::qWait(50);
    // visibleRegion leaves out what parent widgets clip, so equal heights mean that the whole line
    // can be seen without scrolling.
    QCOMPARE(warning->visibleRegion().boundingRect().height(), warning->height());
    // A real mouse click goes through Qt's event delivery, where a disabled widget does not react.
    // The pause lets a wrongly sent request show up in the count.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(fx.backend().countTo(confirmPath), 0);

    // The outer spaces are deliberate: the text is valid, and the request must carry it without
    // them.
    field->setText(QStringLiteral("  先做试点再谈全量 "));
    QVERIFY(confirm->isEnabled());
    QVERIFY(!warning->isVisible());
    confirm->activate();
    QVERIFY(waitUntil([&] { return fx.backend().countTo(confirmPath) == 1; }));
    const Json sent = Json::parse(fx.backend().requestsTo(confirmPath).front().body.toStdString());
    QCOMPARE(json::stringAt(sent, "summary"), std::optional<QString>(QStringLiteral("先做试点再谈全量")));
}

// Feeds the tab ready-made rows instead of a route, so it checks the wording of the rows and that
// none of them is cut off by a limit.
void AssetScreensTest::clientTab()
{
    SyncFixture fx;
    useLocalDataMode(false);
    ClientAssetsTab::Inputs inputs;
    for (int i = 0; i < 20; ++i)
        inputs.artifacts.push_back(Json::parse(artifactItem(QStringLiteral("a%1").arg(i), QStringLiteral("weekly_report"),
                                                            QStringLiteral("rendered")).toStdString()));
    // An unknown kind and an empty status must fall back to general wording, and the row must
    // still be shown.
    inputs.artifacts.push_back(Json::parse(artifactItem(QStringLiteral("x"), QStringLiteral("mystery"), QString()).toStdString()));
    for (int i = 0; i < 3; ++i)
        inputs.experienceCards.push_back(Json::parse(card(QStringLiteral("c%1").arg(i), QStringLiteral(R"(,"confidence":0.8)")).toStdString()));
    ThemedWindow host(AppThemeMode::dark, QSize(600, 800));
    auto *tab = new ClientAssetsTab(inputs, &host.window);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    const QStringList shown = texts(tab);
    // The date is the day part of 2025-03-17T09:30:00.
    QVERIFY(shown.contains(QStringLiteral("其他交付物 · 未知状态 · 2025-03-17")));
    // A confidence of 0.8 is shown as 80%. The card has no stage, and this row calls that 草稿,
    // where the experience tab's badge says 待确认.
    QVERIFY(shown.contains(QStringLiteral("成交复盘 · 置信度 80% · 草稿")));
    // 20 weekly reports, 1 unknown artifact and 3 experience cards make 24 rows.
    QCOMPARE(tab->findChildren<QWidget *>(QStringLiteral("clientAssetRow")).size(), 24);
}

void AssetScreensTest::clientTapLeavesThePage_data()
{
    QTest::addColumn<QString>("clientId");
    QTest::newRow("with a client") << QStringLiteral("k1");
    // An empty id here means that the key is left out of the artifact altogether.
    QTest::newRow("without a client id: unfiltered") << QString();
}

// The tab sits on the client page, a route above the main window: a tap that
// only switched the section left that page covering it.
void AssetScreensTest::clientTapLeavesThePage()
{
    QFETCH(QString, clientId);
    SyncFixture fx;
    useLocalDataMode(false);
    // The factory gives the tab for /client and an empty widget for other names, which serves as
    // the first page. The client id is captured by value in both lambdas, as the inner one is
    // returned with the route.
    Navigator navigator([clientId](const RouteSettings &settings) {
        Route route;
        route.build = [clientId, name = settings.name]() -> QWidget * {
            if (name != u"/client")
                return new QWidget;
            ClientAssetsTab::Inputs inputs;
            Json artifact{{"id", "a1"}, {"title", "周报"}, {"client_name", "澜海科技"}};
            if (!clientId.isEmpty())
                artifact["client_id"] = json::toStd(clientId);
            inputs.artifacts.push_back(artifact);
            return new ClientAssetsTab(inputs);
        };
        return route;
    });
    navigator.start();
    // Gives the app-wide router this navigator and a way back to the first page; without it the
    // tab has nothing here to close its page with.
    AppRouter::attach(&navigator, [&navigator] { navigator.popUntilFirst(); });
    auto pushing = navigator.pushNamed(QStringLiteral("/client"));
    // The first page and the client page on top of it.
    QCOMPARE(navigator.depth(), 2);
    // findChild looks below a widget but never at the widget itself, so the cast below covers the
    // case where the page is the tab. The QPointer turns null when the tab is destroyed, which is
    // checked further down.
    QPointer<ClientAssetsTab> tab = navigator.topPage()->findChild<ClientAssetsTab *>();
    if (!tab)
        tab = qobject_cast<ClientAssetsTab *>(navigator.topPage());
    QVERIFY(tab);
    int calls = 0;
    int depthAtCall = 0;
    // Starts with a value that neither row expects, so an empty result must have come from the
    // call.
    std::optional<QString> openedId = QStringLiteral("unset");
    // The handler refers to locals of this test while the bridge outlives it, so it is taken out
    // again at the end.
    DesktopShellBridge::instance().openAssetLibrary = [&](std::optional<QString> id, std::optional<QString>) {
        ++calls;
        depthAtCall = navigator.depth();
        openedId = id;
    };
    tab->openAssets();
    QVERIFY(waitUntil([&calls] { return calls == 1; }));
    // The depth was recorded inside the call: 1 means that the client page had already been popped
    // when the library was asked to open.
    QCOMPARE(depthAtCall, 1);
    // A missing client id arrives as no value, not as an empty string, which would be a filter of
    // its own.
    QCOMPARE(openedId, clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId));
    // The popped page is really destroyed, not just hidden.
    QVERIFY(waitUntil([&tab] { return tab.isNull(); }));
    DesktopShellBridge::instance().openAssetLibrary = {};
    AppRouter::attach(nullptr, {});
}

// Through the client page with this area's lists and view: the "资产" count is
// the sum of both server totals, not the rows shown, and a failed reload keeps
// the rows on screen.
void AssetScreensTest::clientPageCountsBothTotals()
{
    SyncFixture fx;
    useDataMode(false);
    // Puts this area's parts into the shared registry before the client page is built, as the page
    // under test is meant to use them.
    registerAgentAssetsInto(ShellRegistry::instance());
    FakeBackend &backend = fx.backend();
    routeQuietCloudPage(backend, QStringLiteral("k1"), {});
    QList<QByteArray> artifacts;
    for (int i = 0; i < 20; ++i)
        artifacts << artifactItem(QStringLiteral("a%1").arg(i), QStringLiteral("weekly_report"), QStringLiteral("rendered"));
    // 20 rows out of 25 on the server. With the 3 cards routed next, the badge must show 25 + 3 =
    // 28 while only 20 + 3 = 23 rows are listed.
    routeArtifacts(backend, assetPage(artifacts, 25));
    routeExperienceCards(backend, assetPage({card(QStringLiteral("c0")), card(QStringLiteral("c1")), card(QStringLiteral("c2"))}, 3));
    ClientDetailArgs args;
    args.client = sampleClient();
    {
        PageHost host(args, true);
        QVERIFY(waitUntil([&host] { return host.settled(); }));
        auto *tabs = host.page->findChild<ClientPanelTabs *>(QStringLiteral("dealsTabRow"));
        QVERIFY(tabs && tabs->isVisible());
        QCOMPARE(tabs->badgeText(ClientPanelTabs::assets), QStringLiteral("28"));
        host.page->showAssetsView();
        auto rows = [&host] { return host.page->findChildren<QWidget *>(QStringLiteral("clientAssetRow")).size(); };
        QVERIFY(waitUntil([&] { return rows() == 23; }));
        QCOMPARE(tabs->selectedIndex(), int(ClientPanelTabs::assets));

        // Only the artifact route starts to fail; the experience cards still answer, so one
        // failing list is enough to report the error.
        routeArtifacts(backend, assetPage({}, 0), 500);
        runTask(host.page->reloadAll());
        QVERIFY(waitUntil([&host] { return !host.page->assets().loading; }));
        QCOMPARE(host.page->assets().error, std::optional<QString>(QStringLiteral("加载失败，请稍后重试")));
        // Rows and badge keep their values from the first load; the empty page sent with the 500
        // must not replace them.
        QCOMPARE(rows(), 23);
        QCOMPARE(tabs->badgeText(ClientPanelTabs::assets), QStringLiteral("28"));
    }
    // The factories and the registry are process-wide, so they are emptied for the tests that
    // follow.
    setClientAssetListsFactory({});
    setClientAssetsViewFactory({});
    ShellRegistry::instance().reset();
}

void AssetScreensTest::cardButtons_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("enabled");
    // Without an artifact id there is nothing to fetch: the buttons for the kind are shown but
    // disabled, and the share link is missing.
    QTest::newRow("no id") << QByteArray(R"({"kind":"weekly_report"})")
                           << QStringLiteral("预览 HTML|下载 PDF|下载图片|导出 Excel|海报").split(u'|') << false;
    // A docx file offers one Word download, even with no kind given.
    QTest::newRow("docx") << QByteArray(R"({"artifact_id":"a1","status":"rendered","file":"docx"})")
                          << QStringLiteral("下载 Word").split(u'|') << true;
    // The file type wins over the kind: a weekly report stored as xlsx offers just its Excel
    // download, not the weekly set.
    QTest::newRow("xlsx weekly") << QByteArray(R"({"artifact_id":"a1","kind":"weekly_report","status":"rendered","file":"xlsx"})")
                                 << QStringLiteral("下载 Excel").split(u'|') << true;
    // Same kind with an id and no file type: the full set, with the share link in fourth place.
    QTest::newRow("rendered weekly") << QByteArray(R"({"artifact_id":"a1","kind":"weekly_report","status":"rendered"})")
                                     << QStringLiteral("预览 HTML|下载 PDF|下载图片|分享链接|导出 Excel|海报").split(u'|')
                                     << true;
}

// Checks labels, order and enabled state for a card built straight from JSON, with no window or
// backend.
void AssetScreensTest::cardButtons()
{
    QFETCH(QByteArray, map);
    QFETCH(QStringList, buttons);
    QFETCH(bool, enabled);
    ArtifactCard c(Json::parse(map.toStdString()));
    QCOMPARE(visibleButtons(c), buttons);
    for (CorvanaButton *b : c.buttons()) {
        // The share link is left out because its enabled state does not follow the enabled column.
        if (b->label() != u"分享链接")
            QCOMPARE(b->isEnabled(), enabled);
    }
    // has_pdf is the text "true", not a boolean, and must not count as a PDF; has_html is a real
    // boolean, so only HTML is listed as ready.
    ArtifactCard pdfAsText(Json{{"artifact_id", "a1"}, {"status", "failed"}, {"has_pdf", "true"}, {"has_html", true}});
    QCOMPARE(pdfAsText.statusLine(), QStringLiteral("状态：失败 · HTML 就绪"));
}

// Deletes a card while its download is running. The file must still be written, and the rest of
// the save must not touch the deleted card.
void AssetScreensTest::cardRemovedMidDownload()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeArtifactDownload(fx.backend(), QStringLiteral("a1"), QStringLiteral("pdf"), "bytes", 200, 300);
    ThemedWindow host(AppThemeMode::dark, QSize(600, 300));
    auto *c = new ArtifactCard(Json{{"artifact_id", "a1"}, {"kind", "weekly_report"}, {"status", "rendered"}});
    // Stands in for the native save dialog. The chosen path has no suffix, and the file is
    // expected as 周报.pdf, so the format adds it.
    c->setSavePanel([](QWidget *, const QString &) { return ArtifactSavePanelAnswer{QDir::homePath() + QStringLiteral("/周报"), false}; });
    host.column->addWidget(c);
    QVERIFY(host.show());
    auto saving = c->saveAs(QStringLiteral("pdf"));
    // Proves that the save is still under way; otherwise the delete below would test nothing.
    QVERIFY(c->isBusy());
    delete c;
    QVERIFY(waitUntil([] { return QFileInfo::exists(QDir::homePath() + QStringLiteral("/周报.pdf")); }));
    QTest::qWait(50);
    // With the card gone, the success banner must not appear, even though the file was saved.
    QVERIFY(shownBanners(&host.window).filter(QStringLiteral("已保存")).isEmpty());
}

// Takes the profile form through a failed load, a good load, edits and a doubled save.
void AssetScreensTest::profileForm()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeProfile(fx.backend(), "GET", QByteArray(), 500);
    {
        // This form is never shown, so the load must start without a window. The block destroys it
        // before the routes change.
        ProfileSettings form(true);
        QVERIFY(waitUntil([&form] { return !form.isLoading(); }));
        QCOMPARE(form.error(), std::optional<QString>(QStringLiteral("加载失败，请重试")));
    }
    routeProfile(fx.backend(), "GET", QByteArray(R"({"display_name":"王工","tone":"formal"})"));
    routeProfile(fx.backend(), "PUT", QByteArray(R"({"display_name":"王工"})"), 200, 200);
    ThemedWindow host(AppThemeMode::dark, QSize(700, 900));
    auto *form = new ProfileSettings(false, &host.window);
    host.column->addWidget(form);
    QVERIFY(host.show());
    QVERIFY(waitUntil([form] { return !form->isLoading(); }));
    QCOMPARE(form->field(QStringLiteral("display_name"))->text(), QStringLiteral("王工"));
    // A field with only spaces is to be sent as null, not as blank text.
    form->field(QStringLiteral("industry"))->setText(QStringLiteral("  "));
    // A pick in an option field stays chosen and is what the save sends.
    form->option(QStringLiteral("role"))->pick(QStringLiteral("manager"));
    QCOMPARE(form->option(QStringLiteral("role"))->value(), QVariant(QStringLiteral("manager")));
    // The second save comes while the first is still running and must not send anything.
    auto first = form->save();
    auto second = form->save();
    QVERIFY(waitUntil([form] { return !form->isSaving(); }));
    // One failed GET, one good GET and one PUT make 3; a second PUT would make 4.
    QCOMPARE(fx.backend().countTo(profilePath), 3);
    const Json body = Json::parse(fx.backend().requests().back().body.toStdString());
    QVERIFY(body.at("industry").is_null());
    // The tone was loaded but never edited, so the save must carry the loaded value along.
    QCOMPARE(json::stringAt(body, "tone"), std::optional<QString>(QStringLiteral("formal")));
    QCOMPARE(json::stringAt(body, "role"), std::optional<QString>(QStringLiteral("manager")));
}

// Opens the page through a section request for one client and checks the tab count, the filter
// that is sent and the late creation of the third tab.
void AssetScreensTest::knowledgePageClientFilter()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeArtifacts(fx.backend(), assetPage({artifactItem(QStringLiteral("a1"), QStringLiteral("weekly_report"),
                                                        QStringLiteral("rendered"))},
                                          1));
    routeExperienceCards(fx.backend(), assetPage({card(QStringLiteral("c1"))}, 12));
    ThemedWindow host(AppThemeMode::dark, QSize(1000, 700));
    auto *page = new KnowledgePage(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    // The label shows the server total, 12, though the page holds one card, and it does so before
    // the test selects that tab.
    QVERIFY(waitUntil([page] { return page->tabs()->labels().value(1) == u"实战经验 ·12"; }));
    SectionRequest request;
    request.section = SectionId::assets;
    request.target = section_target::clientAssets.toString();
    // The client id travels as the argument named "first".
    request.args = {{QStringLiteral("first"), QStringLiteral("k1")}};
    page->open(request);
    QVERIFY(waitUntil([page] { return !page->artifacts()->isLoading(); }));
    // Looks at the latest artifact request, since an unfiltered one may have gone out when the
    // page opened.
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("client_id")),
             QStringLiteral("k1"));
    QVERIFY(texts(page->artifacts()).contains(QStringLiteral("仅看该客户的资产")));
    // Stays null until its tab is selected, so callers have to check the pointer.
    QVERIFY(!page->rawMaterials());
    page->selectTab(2);
    QVERIFY(page->rawMaterials());
}

// Fault pinned: 素材原件 was made on its first open but never loaded, and spun for ever.
void AssetScreensTest::rawMaterialsLoadOnFirstOpen()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // Two pending items, which the row check below finds as p0 and p1.
    intake_routes::routePendingWindow(fx.backend(), 2);
    ThemedWindow host(AppThemeMode::dark, QSize(1000, 700));
    auto *page = new KnowledgePage(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    page->selectTab(2);
    QVERIFY(page->rawMaterials());
    // The rows are looked up by object name on each poll, because they do not exist until the load
    // has finished.
    const auto rows = [page] {
        QWidget *body = page->rawMaterials()->body();
        return body->findChild<QWidget *>(QStringLiteral("material:p0"))
               && body->findChild<QWidget *>(QStringLiteral("material:p1"));
    };
    QVERIFY(waitUntil(rows));
    QVERIFY(!page->rawMaterials()->isLoading());
    // Exactly one request: opening the tab must start the load, but not twice.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/pending")), 1);
}

void AssetScreensTest::knowledgeTabsWaitForTheEnteredSpace_data()
{
    QTest::addColumn<bool>("local"); // the data mode of the space entered
    QTest::newRow("cloud space") << false;
    QTest::newRow("local space") << true;
}

// Fault pinned: 实战经验 and 素材原件 opened before the start applied the space
// loaded at once, without the tenant and, for a local space, from the cloud.
void AssetScreensTest::knowledgeTabsWaitForTheEnteredSpace()
{
    QFETCH(bool, local);
    SyncFixture fx;
    useLocalDataMode(false); // the mode left by the space before
    routeExperienceCards(fx.backend(), assetPage({card(QStringLiteral("c1"))}, 1));
    intake_routes::routePendingWindow(fx.backend(), 1);
    const QString pendingPath = QStringLiteral("/api/v1/pending");
    // Must come before the page is built, so that no tab can start loading ahead of the space.
    holdLoadsUntilSpaceApplied();
    ThemedWindow host(AppThemeMode::dark, QSize(1000, 700));
    auto *page = new KnowledgePage(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    // Selecting both tabs would normally start their loads; the zero counts below show that they
    // are waiting.
    page->selectTab(1);
    page->selectTab(2);
    QTest::qWait(50);
    QCOMPARE(fx.backend().countTo(experienceCardsPath), 0);
    QCOMPARE(fx.backend().countTo(pendingPath), 0);

    // The order matters: the waiting loads start once the space is marked as applied, so the mode
    // has to be right by then.
    useLocalDataMode(local);
    markSpaceApplied();
    QVERIFY(waitUntil([page] { return !page->rawMaterials()->isLoading(); }));
    // For a local space the release must still send nothing to the cloud, hence the pause before
    // counting zero.
    if (local) {
        QTest::qWait(50);
        QCOMPARE(fx.backend().countTo(experienceCardsPath), 0);
        QCOMPARE(fx.backend().countTo(pendingPath), 0);
    } else {
        QVERIFY(waitUntil([&] { return fx.backend().countTo(experienceCardsPath) >= 2; })); // the list, the draft count
        QCOMPARE(fx.backend().countTo(pendingPath), 1);
    }
}

void AssetScreensTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Saves one picture per screen and palette, with a few checks that the screen is in the wanted
// state first. Each block has its own window, so nothing from one screen shows up in the next.
void AssetScreensTest::pictures()
{
    QFETCH(bool, dark);
    SyncFixture fx;
    useLocalDataMode(false);
    routeExperienceCards(fx.backend(), assetPage({card(QStringLiteral("c1"), QStringLiteral(R"(,"confidence":0.8,"created_at":"2025-03-17T09:30:00")"))}, 1));
    const AppThemeMode mode = dark ? AppThemeMode::dark : AppThemeMode::light;
    {
        ThemedWindow host(mode, QSize(900, 420));
        auto *tab = new ExperienceCardsTab({}, &host.window);
        host.column->addWidget(tab);
        QVERIFY(host.show());
        // Waits for the load, so the picture shows the card and not the loading state.
        QVERIFY(waitUntil([tab] { return !tab->isLoading(); }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-experience-") + paletteSuffix(dark) + QStringLiteral(".png")));
    }
    {
        ThemedWindow host(mode, QSize(560, 520));
        ClientAssetsTab::Inputs inputs;
        inputs.artifacts.push_back(Json::parse(artifactItem(QStringLiteral("a1"), QStringLiteral("weekly_report"),
                                                            QStringLiteral("rendered")).toStdString()));
        inputs.experienceCards.push_back(Json::parse(card(QStringLiteral("c1"), QStringLiteral(R"(,"confidence":0.8)")).toStdString()));
        host.column->addWidget(new ClientAssetsTab(inputs, &host.window));
        auto *c = new ArtifactCard(Json{{"artifact_id", "a1"}, {"title", "三月销售周报"}, {"kind", "weekly_report"},
                                        {"status", "rendered"}, {"has_html", true}, {"has_pdf", true}});
        host.column->addWidget(c);
        QVERIFY(host.show());
        // With an id and status rendered, the share link is enabled in this card, which no row of
        // cardButtons checks.
        QVERIFY(c->button(QStringLiteral("分享链接"))->isEnabled());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-client-card-") + paletteSuffix(dark) + QStringLiteral(".png")));
    }
    {
        // Mode and tier are set before the form is built. Even on the free tier the local profile
        // can be saved, and the form says that it stays on this device.
        useLocalDataMode(true);
        UserTierState::set(UserTier::free);
        ThemedWindow host(mode, QSize(700, 1000));
        auto *form = new ProfileSettings(false, &host.window);
        host.column->addWidget(form);
        QVERIFY(host.show());
        QVERIFY(waitUntil([form] { return !form->isLoading(); }));
        QVERIFY(texts(form).contains(QStringLiteral("本机画像 · 不上云")));
        QVERIFY(form->saveButton()->isEnabled());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-profile-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // Back to cloud mode, since the light row and later tests run in the same process.
        useLocalDataMode(false);
    }
}

} // namespace corvana::test

#include "moc_asset_screens_test.cpp"
