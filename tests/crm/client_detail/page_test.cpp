/*
 * Tests the client detail page as a whole: the order of its loads, the choice of deal, the gate in
 * front of custom-field definitions, editing, sync under an open page, its route and its look.
 * Most tests route replies on the fake backend, build a PageHost, which starts the page at once,
 * wait until it has settled, and then check page state and request counts. Routes and hooks
 * therefore have to be in place before the host is made. Delayed or held replies fix the order in
 * which overlapping requests end.
 */
#include "client_detail_test.h"
#include "detail_fixture.h"

#include "app/shell_api/page_with_header.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/detail/client_assets_loader.h"
#include "app/crm/clients/detail/client_detail_body.h"
#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/detail/client_detail_module.h"
#include "app/crm/clients/detail/client_profile_column.h"
#include "app/crm/clients/detail/custom_field_defs_gate.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/ui_kit/form_text_field.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/deals/widgets/project_form_dialog.h"
#include "app/crm/contacts/widgets/contact_forms.h"
#include "app/crm/clients/forms/client_info_editor_dialog.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/ui/followup_editor_dialog.h"
#include "app/crm/contacts/followups/ui/followup_timeline_card.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/crm/deals/panel/client_panel_tabs.h"
#include "app/crm/deals/panel/deal_bar.h"
#include "app/crm/deals/panel/deals_column.h"
#include "app/crm/deals/widgets/project_followup_states.h"
#include "app/crm/deals/widgets/project_header_card.h"
#include "app/crm/deals/widgets/stage_marks.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/toast.h"
#include "app/crm/deals/summary/sales_summary_dialog.h"
#include "app/crm/deals/summary/sales_summary_state.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_summary_routes.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace corvana::test {

namespace {

// What the deal column shows, read the way a user sees it.
DealsColumn *columnOf(ClientDetailPage &page)
{
    return page.dealsColumn();
}

// Finds the texts by object name, messages first and then labels. An empty list may mean no text
// or a column without widgets of those names.
QStringList panelMessages(ClientDetailPage &page)
{
    QStringList out;
    for (auto *m : page.dealsColumn()->findChildren<EmptyState *>(QStringLiteral("plainPanelMessage")))
        out.append(m->property("message").toString());
    for (auto *t : page.dealsColumn()->findChildren<StyledLabel *>(QStringLiteral("plainPanelText")))
        out.append(t->plainText());
    return out;
}

// Names in the order of the chips; empty when the column has no deal bar.
QStringList dealChipNames(ClientDetailPage &page)
{
    QStringList out;
    if (DealBar *bar = page.dealsColumn()->dealBar()) {
        for (DealChip *chip : bar->chips())
            out.append(chip->deal().name);
    }
    return out;
}

// Reads only cards the list has already built, so callers poll it instead of comparing once. No
// panel, no list and no cards all give an empty result.
QStringList followupCardTexts(ClientDetailPage &page)
{
    QStringList out;
    ProjectStagePanel *panel = page.dealsColumn()->stagePanel();
    if (!panel || !panel->list())
        return out;
    for (FollowupTimelineCard *card : panel->list()->builtCards()) {
        if (auto *text = card->findChild<CollapsibleText *>())
            out.append(text->text());
    }
    return out;
}

// The id is written out again inside the two paths below, so the three constants have to change
// together.
const QString kClientId = QStringLiteral("k1");
const QString kDealsPath = QStringLiteral("/api/v1/projects/by-company/k1");
const QString kFollowupsPath = QStringLiteral("/api/v1/clients/k1/followups");

// Everything except the client stays at its default: no deal asked for and no summary to show.
ClientDetailArgs argsFor(const Client &client = sampleClient())
{
    ClientDetailArgs args;
    args.client = client;
    return args;
}

// Makes the reply body for the deals request, in the given order. The name is built from the id,
// so d1 is called 商机d1.
QByteArray deals(const QList<std::pair<QString, QString>> &idAndStage)
{
    QList<QByteArray> items;
    for (const auto &[id, stage] : idAndStage)
        items.append(deal_routes::projectJson(id, kClientId, QStringLiteral("商机") + id, stage));
    return '[' + items.join(',') + ']';
}

// Keeps the page's own order, which can differ from the server's because the default deal moves to
// the front.
QStringList dealIds(const ClientDetailPage &page)
{
    QStringList out;
    for (const Project &p : page.deals().items)
        out.append(p.id);
    return out;
}

// Splits at commas: "d3,d1,d2" gives three ids in that order.
QStringList ids(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','));
}

// Opens the drop-down with a click and clicks the item's row.
void pickWithClicks(FormDropdown *box, const QString &item)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    // If the menu does not open, or no entry has the value, nothing is picked and nothing is
    // reported, so callers check the drop-down or the result afterwards.
    if (!waitUntil([&] { return box->popup() != nullptr; }))
        return;
    AnchoredMenu *menu = box->popup();
    for (int i = 0; i < menu->entries().size(); ++i)
        if (menu->entries().at(i).value.toString() == item)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(i).center());
}

template<typename Body>
Body *topmostBody()
{
    // The dialog may appear a few event loop turns after the click, hence the wait. Null after the
    // timeout, so callers must check the result.
    if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<Body *>(); }))
        return nullptr;
    return DialogRoute::topmost()->findChild<Body *>();
}

// Compares whole "title|message" lines and counts repeats, so a test can demand exactly one
// banner.
int bannerCount(QWidget *window, const QString &line)
{
    return int(bannerMessages(window).count(line));
}

// An editor that counts its openings and answers `answer`.
struct EditorProbe
{
    int opened = 0;
    // What the page passed at the latest opening; empty until the editor has been opened once.
    std::optional<ClientInfoEditorInputs> inputs;
    // Empty plays a user who cancels; a client plays one who saves.
    std::optional<Client> answer;

    // The returned function holds a pointer to this probe, so the probe has to outlive every page
    // that may call it.
    ClientDetailPage::InfoEditorOpener opener()
    {
        return [this](QWidget *, ClientInfoEditorInputs in, const AppPalette &) -> QCoro::Task<std::optional<Client>> {
            ++opened;
            inputs = std::move(in);
            std::optional<Client> copy = answer; // a member would be moved out
            co_return copy;
        };
    }
};

// A settled cloud page whose info editor answers with `editor.answer`.
struct EditablePage
{
    // Members are initialised in the order they are declared. The comma expression sets up the
    // routes while backend is initialised, which comes before host, whose constructor already
    // starts the page and its requests.
    explicit EditablePage(FakeBackend &fake)
        : backend((routeQuietCloudPage(fake, kClientId, {}), fake))
        , host(argsFor(), false, [this](ClientDetailPage &p) { p.setInfoEditorOpener(editor.opener()); })
    {
    }
    // Blocks until the page has settled and gives false on timeout, so tests wrap it in QVERIFY.
    [[nodiscard]] bool settled() const { return waitUntil([this] { return host.settled(); }); }

    FakeBackend &backend;
    // Declared before host, because host's constructor takes the opener from it and because it
    // must be destroyed after the page.
    EditorProbe editor;
    PageHost host;
    const QString clientPath = client_routes::clientPath(kClientId);
};

// Written in the "title|message" form that bannerMessages produces.
const QString kDefinitionsFailed = QStringLiteral("加载失败|自定义字段加载失败，暂时无法查看和修改自定义字段");

} // namespace

void ClientDetailPageTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    // Cloud mode is the start for every test here; tests of local data switch over before they add
    // any.
    useDataMode(false);
}

void ClientDetailPageTest::cleanup()
{
    // Removes any factory a test has set, so that it does not carry over into the next one.
    setClientAssetListsFactory({});
    // Destroys widgets waiting on deleteLater while the fixture they may still use exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
}

// Contacts and assets run alongside the deals; follow-ups wait for a selected
// deal; summaries and contracts follow the deals; the definitions come last.
void ClientDetailPageTest::loadOrder()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    // Null until the prepare hook below fills it, and null again once the page is destroyed, so
    // note can test it at any time.
    QPointer<ClientDetailPage> page;
    QStringList events;
    // Adds "+deals" when the deals have finished loading at the moment of the event. The name then
    // says not only that a request came but also on which side of the deals it came.
    auto note = [&](const QString &what) {
        events.append(what + (page && !page->deals().loading ? QStringLiteral("+deals") : QString()));
    };
    // These routes replace those set by routeQuietCloudPage, so they have to come after it.
    backend.route("GET", contact_routes::contactsPath(kClientId), [&](const RecordedRequest &) {
        note(QStringLiteral("contacts"));
        return FakeReply::json("[]");
    });
    backend.route("GET", asset_routes::artifactsPath, [&](const RecordedRequest &) {
        note(QStringLiteral("artifacts"));
        return FakeReply::json(asset_routes::pageJson({}, 0));
    });
    backend.route("GET", asset_routes::experienceCardsPath, [&](const RecordedRequest &) {
        note(QStringLiteral("cards"));
        return FakeReply::json(asset_routes::pageJson({}, 0));
    });
    backend.route("GET", kDealsPath, [&](const RecordedRequest &) {
        note(QStringLiteral("deals"));
        // The delay keeps the deals loading while the other early requests arrive, so those are
        // noted without the suffix.
        return delayedReply(deals({{QStringLiteral("d1"), QStringLiteral("initial")}, {QStringLiteral("d2"), QStringLiteral("won")}}),
                            150);
    });
    backend.route("GET", summary_routes::listPath(kClientId), [&](const RecordedRequest &) {
        note(QStringLiteral("summaries"));
        return FakeReply::json(summary_routes::listBody({}));
    });
    backend.route("GET", kFollowupsPath, [&](const RecordedRequest &) {
        note(QStringLiteral("followups"));
        return FakeReply::json("[]");
    });
    backend.route("GET", custom_field_routes::definitionsPath, [&](const RecordedRequest &) {
        note(QStringLiteral("definitions"));
        return FakeReply::json(custom_field_routes::definitionListJson({custom_field_routes::definitionJson()}));
    });
    PageHost host(argsFor(), false, [&](ClientDetailPage &p) {
        // prepare runs before the page starts, so the first request can already ask about the
        // deals.
        page = &p;
        p.setContractsLoader([&](QString) -> QCoro::Task<std::vector<QVariant>> {
            note(QStringLiteral("contracts"));
            co_return std::vector<QVariant>{};
        });
    });
    // The eight are contacts, artifacts, cards, deals, summaries, contracts, follow-ups and
    // definitions.
    QVERIFY(waitUntil([&] { return host.settled() && events.size() == 8; }));
    // The first four may come in any order. A plain name, without "+deals", shows that the request
    // did not wait for the deals.
    const QStringList alongside = events.mid(0, 4);
    for (const QString &first : {QStringLiteral("contacts"), QStringLiteral("artifacts"), QStringLiteral("cards"),
                                 QStringLiteral("deals")})
        QVERIFY2(alongside.contains(first), qPrintable(events.join(u',')));
    // The summaries and the definitions both go over the wire after the deals.
    QVERIFY2(events.indexOf(QStringLiteral("summaries+deals")) >= 4, qPrintable(events.join(u',')));
    // The contracts loader is called directly and not over HTTP, so its event has a fixed place
    // right after the deals, ahead of the requests that start at the same time.
    QCOMPARE(events.at(4), QStringLiteral("contracts+deals"));
    QVERIFY(events.indexOf(QStringLiteral("definitions+deals")) > 4);
    QCOMPARE(events.count(QStringLiteral("followups+deals")), 1);
    // Only one request in all: none was sent before a deal was selected.
    QCOMPARE(backend.countTo(kFollowupsPath), 1);
    // The first deal, not the client's default: follow-ups of that deal only.
    const RecordedRequest followups = backend.requestsTo(kFollowupsPath).front();
    QCOMPARE(followups.query(QStringLiteral("project_id")), QStringLiteral("d1"));
    QCOMPARE(followups.query(QStringLiteral("limit")), QStringLiteral("50"));
    QVERIFY(!followups.url.query().contains(QStringLiteral("include_null_project")));
    QCOMPARE(host.page->definitions().size(), 1);
}

// The default deal changes the order and the route's deal changes only the selection. With default
// d3 the server's d1,d2,d3 becomes d3,d1,d2, the others keeping their order. A route deal that is
// not in the list is ignored, and the first one is selected.
void ClientDetailPageTest::defaultDealFirstAndSelection_data()
{
    QTest::addColumn<QString>("defaultId");
    QTest::addColumn<QString>("initialId");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("selected");
    QTest::newRow("first deal") << "" << "" << ids("d1,d2,d3") << "d1";
    QTest::newRow("default moves to the front") << "d3" << "" << ids("d3,d1,d2") << "d3";
    QTest::newRow("route's deal before the default") << "d3" << "d2" << ids("d3,d1,d2") << "d2";
    QTest::newRow("unknown route deal") << "" << "zz" << ids("d1,d2,d3") << "d1";
}

void ClientDetailPageTest::defaultDealFirstAndSelection()
{
    QFETCH(QString, defaultId);
    QFETCH(QString, initialId);
    QFETCH(QStringList, order);
    QFETCH(QString, selected);
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    // One open, one won and one lost deal, which is why the active count below is 1.
    const QList<std::pair<QString, QString>> three{
        {QStringLiteral("d1"), QStringLiteral("initial")}, {QStringLiteral("d2"), QStringLiteral("won")},
        {QStringLiteral("d3"), QStringLiteral("lost")}};
    deal_routes::routeCompanyProjects(backend, kClientId, deals(three));
    Client client = sampleClient();
    if (!defaultId.isEmpty())
        client.defaultProjectId = defaultId;
    // The page reads the record again when it starts, so the record must carry the same default as
    // the client passed in.
    routeClientRecord(backend, client);
    ClientDetailArgs args = argsFor(client);
    if (!initialId.isEmpty())
        args.initialProjectId = initialId;
    PageHost host(args);
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QCOMPARE(dealIds(*host.page), order);
    QCOMPARE(host.page->deals().selected->id, selected);
    // The index belongs to the reordered list: with order d3,d1,d2 and d2 selected it is 2.
    QCOMPARE(host.page->deals().selectedIndex, int(order.indexOf(selected)));
    QCOMPARE(host.page->activeDealCount(), 1);
    // The parameter may appear only when the selected deal is the default one; for other deals it
    // has to be missing altogether.
    const RecordedRequest followups = backend.requestsTo(kFollowupsPath).last();
    QCOMPARE(followups.query(QStringLiteral("project_id")), selected);
    // Follow-ups without a deal belong to the default deal.
    QCOMPARE(followups.query(QStringLiteral("include_null_project")),
             selected == defaultId ? QStringLiteral("true") : QString());

    // After a creation the new deal is the one selected.
    QList<std::pair<QString, QString>> four = three;
    four.append({QStringLiteral("d4"), QStringLiteral("initial")});
    deal_routes::routeCompanyProjects(backend, kClientId, deals(four));
    // Counted before the reload, so that the wait below sees only the request for the new deal.
    const int before = backend.countTo(kFollowupsPath);
    // The argument holds the ids known before the creation. d4 is the one id in the answer that is
    // not among them, so it becomes the selection.
    QVERIFY(runTask(host.page->loadClientProjects(QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2"),
                                                                 QStringLiteral("d3")})));
    QCOMPARE(host.page->deals().selected->id, QStringLiteral("d4"));
    QVERIFY(waitUntil([&] { return backend.countTo(kFollowupsPath) == before + 1; }));
}

// Regression: a page opened from a list row older than the last sync showed
// the default deal as not default; its start and 刷新 read the record.
void ClientDetailPageTest::startAndRefreshReadTheRecord()
{
    // From here on the record comes from the local database, not from the backend's routes.
    useDataMode(true);
    addClient(*m_fixture, kClientId, QStringLiteral("p2"));
    addProject(*m_fixture, QStringLiteral("p1"), kClientId, QStringLiteral("默认商机"));
    addProject(*m_fixture, QStringLiteral("p2"), kClientId, QStringLiteral("默认商机"));
    // The list row still names the deal the sync replaced.
    Client row = sampleClient();
    // The database already says p2, so the page is opened with a client that disagrees with its
    // record.
    row.defaultProjectId = QStringLiteral("p1");
    PageHost host(argsFor(row));
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->client().defaultProjectId, std::optional<QString>(QStringLiteral("p2")));
    // p2 at the front shows that the order, too, follows the record and not the client passed in.
    QCOMPARE(dealIds(*host.page), ids("p2,p1"));
    QCOMPARE(host.page->deals().selected->id, QStringLiteral("p2"));

    // Another sync moves it back while the page is open; 刷新 shows it.
    addClient(*m_fixture, kClientId, QStringLiteral("p1"));
    // The start has already counted reloads, so the click is judged against this value and not
    // against zero.
    const int reloads = host.reloads;
    QTest::mouseClick(host.page->header()->refreshButton(), Qt::LeftButton);
    // Waiting for the deals as well keeps the order from being read in the middle of the reload.
    QVERIFY(waitUntil([&] { return host.reloads > reloads && !host.page->deals().loading; }));
    QCOMPARE(host.page->client().defaultProjectId, std::optional<QString>(QStringLiteral("p1")));
    QCOMPARE(dealIds(*host.page).first(), QStringLiteral("p1"));
}

// Regression: after the first sync merged the device's default deal into the backend's, the open page kept the
// device's id: a follow-up written there went out on it, was refused ("project_not_synced") and parked as a
// conflict, the deal form opened before the sync failed to save ("更新商机失败" with the duplicate-name line), and
// the only deal lost its 默认 tag. The page now reads its records again and both writes land on the new id.
void ClientDetailPageTest::syncReplacingTheDefaultDealUnderTheOpenPage()
{
    // Set before the repositories are used, because switching modes replaces them.
    useDataMode(true);
    deal_routes::DefaultDealServer server(m_fixture->backend());
    LocalClientRepo clients(m_fixture->db());
    ClientWriteRequest request;
    request.name = QStringLiteral("澜海科技");
    const auto client = runTaskValue(clients.create(request));
    QVERIFY(client && client->defaultProjectId);
    // The id given on the device when the client was created, before any sync. The test needs it
    // to tell it apart from the server's.
    const QString deviceDeal = *client->defaultProjectId;
    FollowupCreateRequest first;
    first.companyId = client->id;
    first.projectId = deviceDeal;
    first.summary = QStringLiteral("第一次拜访客户");
    // Written on the device's deal before the sync; its card must still be there once the deal has
    // the server's id.
    QVERIFY(runTaskValue(followupRepository()->create(first)));
    PageHost host(argsFor(*client));
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->deals().selected->id, deviceDeal);
    // Asks the panel for its header at each use, because a reload may put another card there. It
    // is null when the header is of another type.
    auto headerCard = [&] { return qobject_cast<ProjectHeaderCard *>(host.page->dealsColumn()->stagePanel()->header()); };

    // The deal form is open when the first sync merges the deal.
    QVERIFY(headerCard());
    IconButton *edit = headerCard()->editButton();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    // The form is opened while the page still has the device's id, and stays open through the
    // sync.
    auto *form = topmostBody<ProjectFormDialog>();
    QVERIFY(form);
    // The merge happens here, with both the page and the form open.
    QVERIFY(runTaskValue(runSyncOnce()));
    const QString serverDeal = server.defaultOf(client->id);
    // The ids have to differ, or the checks below would hold even if the page had not changed.
    QVERIFY(!serverDeal.isEmpty() && serverDeal != deviceDeal);
    // The page learns of the merge after the sync call has returned, so its deals are polled
    // rather than read once.
    QVERIFY(waitUntil([&] { return dealIds(*host.page) == QStringList{serverDeal} && !host.page->deals().loading; }));
    QCOMPARE(host.page->client().defaultProjectId, std::optional<QString>(serverDeal));
    QCOMPARE(host.page->deals().selected->id, serverDeal);
    // The first follow-up now has to be found under the server's deal.
    QVERIFY(waitUntil([&] { return followupCardTexts(*host.page) == QStringList{QStringLiteral("第一次拜访客户")}; }));

    // Still the form opened before the sync: what it saves has to land on the deal's new id.
    form->field(QStringLiteral("notes"))->setText(QStringLiteral("年底前签约"));
    pickWithClicks(form->stageDropdown(), QStringLiteral("proposing"));
    // Shows that the pick took effect, because pickWithClicks does not report a miss.
    QCOMPARE(form->stageDropdown()->shownText(), QStringLiteral("方案报价"));
    CorvanaButton *save = form->confirmButton();
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // The form closes on its own after saving; only then do the banners tell whether the save
    // failed.
    QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    QVERIFY2(bannerMessages(&host.host.window).filter(QStringLiteral("更新商机失败")).isEmpty(),
             qPrintable(bannerMessages(&host.host.window).join(QLatin1Char('\n'))));
    // The list is checked for being empty first, since front() on an empty list is undefined and a
    // reload may be running.
    QVERIFY(waitUntil([&] { return !host.page->deals().items.empty() && host.page->deals().items.front().notes == QStringLiteral("年底前签约"); }));

    // A second follow-up on the same page moves the stage.
    auto *add = host.page->dealsColumn()->stagePanel()->addButton();
    QVERIFY(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    auto *editor = topmostBody<FollowupEditorDialog>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("谈了付款方式和交付排期"));
    pickWithClicks(editor->stageDropdown(), QStringLiteral("negotiating"));
    // Confirms the pick before saving; the stage chosen here is what the server is asked for
    // later.
    QCOMPARE(editor->selectedStage(), QStringLiteral("negotiating"));
    CorvanaButton *store = editor->saveButton();
    QTest::mouseClick(store, Qt::LeftButton, {}, store->rect().center());
    // The deals are awaited too, because this follow-up also changes the deal's stage.
    QVERIFY(waitUntil([&] { return followupCardTexts(*host.page).size() == 2 && !host.page->deals().loading; }));
    QVERIFY(followupCardTexts(*host.page).contains(QStringLiteral("谈了付款方式和交付排期")));

    // Pushed once, none refused; the page keeps the deal as its default.
    QVERIFY(runTaskValue(runSyncOnce()));
    // Turned into text first, so that a failure prints the first refused record.
    const QByteArray refused = server.refused().isEmpty() ? QByteArray() : json::dumpBytes(server.refused().front());
    QVERIFY2(refused.isEmpty(), refused.constData());
    // A refused write could also end up as a conflict or stay in the outbox, so both have to be
    // empty.
    QVERIFY(m_fixture->conflicts().empty());
    QVERIFY(m_fixture->outbox().empty());
    // The form had set proposing and the follow-up then set negotiating; the server must have the
    // later one.
    QCOMPARE(server.defaultStageOf(client->id), QStringLiteral("negotiating"));
    QVERIFY(waitUntil([&] { return !host.page->deals().loading && headerCard(); }));
    QCOMPARE(host.page->client().defaultProjectId, std::optional<QString>(serverDeal));
    QCOMPARE(headerCard()->project().id, serverDeal);
    // No such button on the card of a deal that is already the default.
    QVERIFY(!headerCard()->setDefaultButton());
    QCOMPARE(headerCard()->stageBar()->stage(), QStringLiteral("negotiating"));
    // Clears the sync state this test has built up, so that the next one begins without it.
    resetSyncStateForTests();
}

// Regression: a pasted name past 32,767 characters was cut without a word;
// each name field keeps it whole and its form refuses it, naming the field.
void ClientDetailPageTest::nameFieldsStateTheirLimit_data()
{
    // form picks the branch in the test. field is the name the refusal starts with, which is 姓名 in
    // the quick form but 联系人姓名 in the full contact form.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("field");
    QTest::newRow("client info editor") << QStringLiteral("editor") << QStringLiteral("公司名称");
    QTest::newRow("contact form") << QStringLiteral("contact") << QStringLiteral("联系人姓名");
    QTest::newRow("quick contact") << QStringLiteral("quick") << QStringLiteral("姓名");
    QTest::newRow("deal form") << QStringLiteral("deal") << QStringLiteral("商机名称");
}

void ClientDetailPageTest::nameFieldsStateTheirLimit()
{
    QFETCH(QString, form);
    QFETCH(QString, field);
    // 40000 lies above both 32,767 and the limit of 200, so one text tests that the field does not
    // cut it and that the form refuses it.
    const QString pasted(40000, QChar(0x540d));
    const QString refusal = field + QStringLiteral("不能超过 200 个字符（当前 40000 个）");
    ThemedWindow host(AppThemeMode::light, QSize(900, 900));
    QVERIFY(host.show());
    bool closed = false;
    FormTextField *name = nullptr;
    // Each branch fills in these two, so that the steps after the branches are the same for all
    // four forms.
    std::function<void()> submit;
    std::function<QString()> shown;
    if (form == u"editor") {
        ClientInfoEditorInputs inputs;
        inputs.client = sampleClient();
        inputs.columns = editableClientColumns({});
        auto *editor = new ClientInfoEditorDialog(std::move(inputs), clientRepository(), &host.window,
                                                  [&](std::optional<Client>) { closed = true; });
        host.column->addWidget(editor);
        name = editor->input(QStringLiteral("name"));
        // QVERIFY inside a lambda returns from the lambda alone; the test then goes on to the
        // checks after submit().
        submit = [editor] { QVERIFY(runTask(editor->save())); };
        // This editor refuses with a banner on the window. The contact and deal forms put the
        // refusal on the name field, and the quick form keeps it as its last message.
        shown = [&host] { return bannerMessages(&host.window).join(QLatin1Char('\n')); };
    } else if (form == u"contact") {
        auto *dialog = new ContactFormDialog(std::nullopt, [&](std::optional<ContactFormResult>) { closed = true; });
        host.column->addWidget(dialog);
        name = dialog->field(QStringLiteral("name"));
        submit = [dialog] { dialog->save(); };
        shown = [name] { return name->error(); };
    } else if (form == u"quick") {
        auto *dialog = new QuickContactDialog(std::nullopt, [&](std::optional<ContactRowMap>) { closed = true; });
        host.column->addWidget(dialog);
        name = dialog->field(QStringLiteral("name"));
        submit = [dialog] { dialog->submit(); };
        shown = [dialog] { return dialog->lastMessage(); };
    } else {
        auto *dialog = new ProjectFormDialog(std::nullopt, {}, [&](std::optional<ProjectFormResult>) { closed = true; });
        host.column->addWidget(dialog);
        name = dialog->field(QStringLiteral("name"));
        submit = [dialog] { dialog->submit(); };
        shown = [name] { return name->error(); };
    }
    QVERIFY(name);
    name->setText(pasted);
    // Checked before submitting: if the field had shortened the text, the count in the refusal
    // would be wrong as well.
    QCOMPARE(name->text().size(), pasted.size());
    submit();
    // The form's callback must not have run, so what was typed is still there to correct.
    QVERIFY(!closed);
    QVERIFY2(shown().contains(refusal), qPrintable(shown()));
}

// Everyone asking while the first definitions load runs waits for that load.
void ClientDetailPageTest::editWaitsForTheFirstDefinitionsLoad()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {deal_routes::projectJson(QStringLiteral("d1"), kClientId, QStringLiteral("试点"))});
    // Fails after 400 ms, which leaves time to look at the button and to start two more callers
    // while the load is running.
    backend.route("GET", custom_field_routes::definitionsPath, delayedReply(R"({"detail":"boom"})", 400, 500));
    EditorProbe editor;
    PageHost host(argsFor(), false, [&](ClientDetailPage &p) { p.setInfoEditorOpener(editor.opener()); });
    // One request seen and not yet answered means that the first load is under way.
    QVERIFY(waitUntil([&] { return backend.countTo(custom_field_routes::definitionsPath) == 1; }));
    CorvanaButton *edit = host.page->profile()->editButton();
    QVERIFY(edit->isLoading());
    QCOMPARE(edit->toolTip(), QStringLiteral("自定义字段加载中，稍候即可编辑"));
    // Started but not awaited, so the edit and the reload both meet the load already running.
    auto editing = host.page->editClientInfo();
    auto refreshing = host.page->reloadAll();
    QVERIFY(waitUntil([&] { return editing.isReady() && refreshing.isReady(); }));
    // Still one: both callers shared the running load, and its failure did not make either of them
    // try again.
    QCOMPARE(backend.countTo(custom_field_routes::definitionsPath), 1);
    // Without definitions the editor stays shut, and the two waiting callers produce a single
    // notice between them.
    QCOMPARE(editor.opened, 0);
    QCOMPARE(bannerCount(&host.host.window, kDefinitionsFailed), 1);
    QVERIFY(!host.page->gate()->isLoaded());
    // After the failure the button is usable again and loses its hint, so a user can press it to
    // try once more.
    QVERIFY(!host.page->profile()->editButton()->isLoading());
    QVERIFY(host.page->profile()->editButton()->toolTip().isEmpty());
}

// A forced reload that fails after a success keeps what was loaded.
void ClientDetailPageTest::failedReloadKeepsDefinitions()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    // The first reply succeeds and the second, which the forced reload gets, is a 500.
    backend.routeSequence("GET", custom_field_routes::definitionsPath,
                          {FakeReply::json(custom_field_routes::definitionListJson({custom_field_routes::definitionJson()})),
                           FakeReply::json(R"({"detail":"boom"})", 500)});
    EditorProbe editor;
    PageHost host(argsFor(), false, [&](ClientDetailPage &p) { p.setInfoEditorOpener(editor.opener()); });
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->definitions().size(), 1);
    // Asks the server even though definitions are already there, hence the count of 2 below.
    QVERIFY(runTask(host.page->reloadCustomFieldDefs()));
    QCOMPARE(backend.countTo(custom_field_routes::definitionsPath), 2);
    QCOMPARE(host.page->definitions().size(), 1);
    QCOMPARE(bannerCount(&host.host.window, kDefinitionsFailed), 1);
    // Passing false accepts what is loaded: the answer is yes, and the request count further down
    // stays at 2.
    QVERIFY(runTaskValue(host.page->withCustomFieldDefs(false)));
    QVERIFY(runTask(host.page->editClientInfo()));
    QCOMPARE(editor.opened, 1);
    QCOMPARE(backend.countTo(custom_field_routes::definitionsPath), 2);
    QCOMPARE(editor.inputs->definitions.size(), 1);
    // The editor's columns have to be made from the kept definition, not from an empty list.
    QCOMPARE(editor.inputs->columns.size(), editableClientColumns(host.page->definitions()).size());
    QCOMPARE(editor.inputs->client.id, kClientId);
    // The page has to hand the editor a way to choose the industry, not only data.
    QVERIFY(bool(editor.inputs->chooseIndustry));
}

void ClientDetailPageTest::localModeLoadsNoDefinitionsOrAssets()
{
    // Comes before the rows are added, as they have to be read through the local repositories.
    useDataMode(true);
    addClient(*m_fixture, kClientId);
    addProject(*m_fixture, QStringLiteral("p1"), kClientId, QStringLiteral("试点"));
    EditorProbe editor;
    PageHost host(argsFor(), false, [&](ClientDetailPage &p) { p.setInfoEditorOpener(editor.opener()); });
    // settled() says nothing about contacts, so they are awaited separately.
    QVERIFY(waitUntil([&] { return host.settled() && !host.page->contacts()->isLoading(); }));
    // With nothing to load the gate counts as open, so editing is not held up in local mode.
    QVERIFY(host.page->gate()->isLoaded());
    QVERIFY(host.page->definitions().isEmpty());
    QVERIFY(!host.page->assets().loading);
    QVERIFY(!host.page->assets().error);
    QVERIFY(host.page->assets().artifacts.empty());
    QCOMPARE(dealIds(*host.page), QStringList{QStringLiteral("p1")});
    QVERIFY(!host.page->followups().error);
    QVERIFY(runTask(host.page->editClientInfo()));
    QCOMPARE(editor.opened, 1);
    QVERIFY(editor.inputs->definitions.isEmpty());
    // The counts prove that the lists are empty because nothing was asked, not because a request
    // came back empty.
    QCOMPARE(m_fixture->backend().countTo(custom_field_routes::definitionsPath), 0);
    QCOMPARE(m_fixture->backend().countTo(asset_routes::artifactsPath), 0);
    QCOMPARE(m_fixture->backend().countTo(asset_routes::experienceCardsPath), 0);
    host.page->showAssetsView();
    QVERIFY(panelMessages(*host.page).contains(QStringLiteral("资产与经验保存在云端空间")));
}

// The two lists succeed or fail together, so one bad status is enough. Even 201 counts as a
// failure, because only 200 is accepted.
void ClientDetailPageTest::assetLists_data()
{
    QTest::addColumn<int>("artifactStatus");
    QTest::addColumn<int>("cardStatus");
    QTest::addColumn<bool>("failed");
    QTest::newRow("both answer") << 200 << 200 << false;
    QTest::newRow("cards fail") << 200 << 500 << true;
    QTest::newRow("artifacts fail") << 500 << 200 << true;
    QTest::newRow("a 2xx that is not 200") << 201 << 200 << true;
}

void ClientDetailPageTest::assetLists()
{
    QFETCH(int, artifactStatus);
    QFETCH(int, cardStatus);
    QFETCH(bool, failed);
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    // The totals given here, 3 and 5, are larger than the lists with 1 and 2 items, so a sum of 8
    // can only come from the totals.
    asset_routes::routeArtifacts(backend,
                                 asset_routes::pageJson({asset_routes::artifactJson(QStringLiteral("a1"), QStringLiteral("方案书"), kClientId)}, 3),
                                 artifactStatus);
    asset_routes::routeExperienceCards(backend,
                                       asset_routes::pageJson({asset_routes::experienceCardJson(QStringLiteral("e1"), QStringLiteral("报价技巧")),
                                                               asset_routes::experienceCardJson(QStringLiteral("e2"), QStringLiteral("谈判"))},
                                                              5),
                                       cardStatus);
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    // A reference to the page's live state, taken after the loads so that the checks below see the
    // final result.
    const ClientAssetsState &assets = host.page->assets();
    QVERIFY(!assets.loading);
    // Both lists have to be asked with the same client, first page and device.
    for (const QString &path : {asset_routes::artifactsPath, asset_routes::experienceCardsPath}) {
        const RecordedRequest r = backend.requestsTo(path).front();
        QCOMPARE(r.query(QStringLiteral("client_id")), kClientId);
        QCOMPARE(r.query(QStringLiteral("limit")), QStringLiteral("20"));
        QCOMPARE(r.query(QStringLiteral("offset")), QStringLiteral("0"));
        QCOMPARE(r.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    }
    if (failed) {
        QCOMPARE(assets.error, std::optional<QString>(QStringLiteral("加载失败，请稍后重试")));
        // The list that did arrive is dropped as well, so the page does not show half a result as
        // if it were complete.
        QVERIFY(assets.artifacts.empty() && assets.experienceCards.empty());
        QCOMPARE(assets.total, 0);
        return;
    }
    QVERIFY(!assets.error);
    QCOMPARE(assets.total, 8);
    QCOMPARE(int(assets.experienceCards.size()), 2);
    QCOMPARE(int(assets.artifacts.size()), 1);
    // Artifacts in their list form: the 16 keys, nothing else.
    const Json &artifact = assets.artifacts.front();
    QCOMPARE(int(artifact.size()), 16);
    QCOMPARE(json::stringAt(artifact, "title"), std::optional<QString>(QStringLiteral("方案书")));
    QVERIFY(artifact.at("sensitivity").is_null());
    QVERIFY(!artifact.contains("html_content"));
    host.page->showAssetsView();
    QCOMPARE(columnOf(*host.page)->body(), DealsColumn::Body::assets);
    // Tab 2 belongs to the assets, and its badge shows the sum of the totals rather than the
    // number of items loaded.
    QCOMPARE(columnOf(*host.page)->tabs()->badgeText(2), QStringLiteral("8"));
}

void ClientDetailPageTest::salesSummaryOncePerPage_data()
{
    // The stage decides: the route asks for the summary in both rows, but only the won deal gets
    // the view.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("opened");
    QTest::newRow("won deal") << "won" << 1;
    QTest::newRow("open deal") << "negotiating" << 0;
}

// The route's summary request opens the view once, half a second after the
// first load, and never again on "刷新".
void ClientDetailPageTest::salesSummaryOncePerPage()
{
    QFETCH(QString, stage);
    QFETCH(int, opened);
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {deal_routes::projectJson(QStringLiteral("d1"), kClientId, QStringLiteral("试点"), stage)});
    ClientDetailArgs args = argsFor();
    args.showSalesSummary = true;
    // Replaces the empty summary list from routeQuietCloudPage, so there is a completed summary to
    // open.
    summary_routes::routeSummaries(backend, kClientId,
                                   {summary_routes::summaryJson(QStringLiteral("s1"), QStringLiteral("d1"), stage, QStringLiteral("completed"))});
    QElapsedTimer clock;
    clock.start();
    PageHost host(args, false, {});
    QVERIFY(waitUntil([&] { return host.settled(); }));
    // Polling notices the end of the load slightly late, so the delay measured from here comes out
    // short. The check below allows 100 ms for that.
    const qint64 settledAt = clock.elapsed();
    ClientSalesSummaryState *reviews = host.page->salesSummaries();
    // A little longer than the page's own delay, so a dialog that has not appeared by then is not
    // coming.
    const auto wait = std::chrono::milliseconds(ClientDetailPage::salesSummaryDelayMs + 250);
    const bool shown = waitUntil([&] { return reviews->dialog() != nullptr; }, wait);
    QCOMPARE(int(shown), opened);
    if (opened) {
        QVERIFY(clock.elapsed() - settledAt >= ClientDetailPage::salesSummaryDelayMs - 100);
        reviews->dialog()->close();
        // Waits until the page has forgotten the dialog; otherwise the last check could find the
        // old one.
        QVERIFY(waitUntil([&] { return reviews->dialog() == nullptr; }));
    }
    QVERIFY(runTask(host.page->reloadAll()));
    // After the reload the same wait must end without a dialog, for the won deal too.
    QVERIFY(!waitUntil([&] { return reviews->dialog() != nullptr; }, wait));
}

void ClientDetailPageTest::selectDeal()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    deal_routes::routeCompanyProjects(backend, kClientId,
                                      deals({{QStringLiteral("d1"), QStringLiteral("initial")}, {QStringLiteral("d2"), QStringLiteral("proposing")}}));
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QCOMPARE(backend.countTo(kFollowupsPath), 1);
    // With two deals, 2 and -1 are out of range and 0 is already selected, so none of the three
    // calls may send a request.
    host.page->selectDeal(2);
    host.page->selectDeal(-1);
    host.page->selectDeal(0);
    QTest::qWait(100);
    QCOMPARE(backend.countTo(kFollowupsPath), 1);
    QCOMPARE(host.page->deals().selectedIndex, 0);
    host.page->showContractsView();
    QVERIFY(host.page->contractsView());
    QCOMPARE(columnOf(*host.page)->body(), DealsColumn::Body::contracts);
    host.page->showDealsView();
    QCOMPARE(dealChipNames(*host.page), (QStringList{QStringLiteral("商机d1"), QStringLiteral("商机d2")}));
    host.page->showContractsView();
    // Picking a deal while the contracts are shown also leads back to the deals view.
    host.page->selectDeal(1);
    QVERIFY(!host.page->contractsView());
    QCOMPARE(host.page->deals().selected->id, QStringLiteral("d2"));
    QVERIFY(waitUntil([&] { return backend.countTo(kFollowupsPath) == 2; }));
    // The second request must ask for d2; the count alone would not show for which deal it was
    // sent.
    QCOMPARE(backend.requestsTo(kFollowupsPath).last().query(QStringLiteral("project_id")), QStringLiteral("d2"));
}

// The contracts load again only until one has succeeded.
void ClientDetailPageTest::contractsViewLoadsUntilLoaded()
{
    routeQuietCloudPage(m_fixture->backend(), kClientId, {});
    int calls = 0;
    bool fail = true;
    // The log may already hold such lines, so the test compares the difference and not the count
    // itself.
    const int logged = SyncFixture::logCount(QStringLiteral("加载合同失败"));
    PageHost host(argsFor(), false, [&](ClientDetailPage &p) {
        p.setContractsLoader([&](QString) -> QCoro::Task<std::vector<QVariant>> {
            ++calls;
            // Makes the load end later than the call, as a real one would. fail is read after this
            // pause.
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            if (fail)
                throw std::runtime_error("no contracts");
            co_return std::vector<QVariant>{QVariant(QStringLiteral("c1"))};
        });
    });
    // settled() does not cover the contracts, so their first load is awaited by its own flag.
    QVERIFY(waitUntil([&] { return host.settled() && calls == 1 && !host.page->contracts().loading; }));
    QCOMPARE(host.page->contracts().error, std::optional<QString>(QStringLiteral("合同加载失败，请重试")));
    // A failed load must not count as loaded, or the page would not try again.
    QVERIFY(!host.page->contracts().loaded);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("加载合同失败")) - logged, 1);
    // The tile keeps its progress mark after the failure; its tap is the retry.
    QVERIFY(host.page->profile()->contractsTile()->isLoading());
    fail = false;
    // One tap both switches to the contracts and starts the second load.
    host.page->profile()->contractsTile()->activate();
    QVERIFY(host.page->contractsView());
    QVERIFY(waitUntil([&] { return host.page->contracts().loaded; }));
    QCOMPARE(calls, 2);
    // The figure on the tile is the number of contracts, and the loader returned one.
    QCOMPARE(host.page->profile()->contractsTile()->figure(), 1);
    QVERIFY(!host.page->profile()->contractsTile()->isLoading());
    host.page->showDealsView();
    host.page->showContractsView();
    QTest::qWait(50);
    // Leaving and entering the view again adds no call once a load has succeeded.
    QCOMPARE(calls, 2);
    QVERIFY(panelMessages(*host.page).contains(QStringLiteral("共 1 份合同")));
}

void ClientDetailPageTest::editorAnswerShowsBeforeRepositoryCopy()
{
    EditablePage e(m_fixture->backend());
    QVERIFY(e.settled());
    // Loads made by the start are counted here, so later checks look only at what the edits add.
    const int dealLoads = e.backend.countTo(kDealsPath);
    const int clientReads = e.backend.countTo(e.clientPath); // the start's

    // Cancelled: nothing changes, nothing reloads.
    QVERIFY(runTask(e.host.page->editClientInfo()));
    // The editor did open; with no answer set it behaves as cancelled, and both counts have to
    // stay put.
    QCOMPARE(e.editor.opened, 1);
    QCOMPARE(e.backend.countTo(e.clientPath), clientReads);
    QCOMPARE(e.backend.countTo(kDealsPath), dealLoads);

    // Saved: the editor's client at once, the repository's right after, then the deals.
    Client saved = sampleClient();
    saved.name = QStringLiteral("澜海科技（新）");
    e.editor.answer = saved;
    // Holds the reply until release() is called, so the state between the editor's answer and the
    // repository's copy can be checked without relying on timing.
    auto hold = std::make_shared<ReplyHold>();
    e.backend.route("GET", e.clientPath,
                    FakeReply::json(client_routes::clientJson(kClientId, QStringLiteral("澜海科技（库）"))).heldBy(hold));
    auto editing = e.host.page->editClientInfo();
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // The repository has not answered yet, so the page and its title can only have this name from
    // the editor.
    QCOMPARE(e.host.page->client().name, saved.name);
    QCOMPARE(e.host.page->header()->title(), saved.name);
    // The edit is not finished before the repository's copy has been dealt with.
    QVERIFY(!editing.isReady());
    hold->release();
    QVERIFY(runTask(std::move(editing)));
    // The copy wins over the editor's answer: the name changes from （新） to （库）.
    QCOMPARE(e.host.page->client().name, QStringLiteral("澜海科技（库）"));
    QCOMPARE(e.host.page->header()->title(), QStringLiteral("澜海科技（库）"));
    // Exactly one reload of the deals for one saved edit.
    QCOMPARE(e.backend.countTo(kDealsPath), dealLoads + 1);

    // The repository has nothing: the editor's client stays, no deals reload.
    e.backend.route("GET", e.clientPath, FakeReply::json(R"({"detail":"gone"})", 404));
    QVERIFY(runTask(e.host.page->editClientInfo()));
    // editor.answer is still the saved client, so the name goes back from （库） to the editor's. The
    // missing record must not empty the page.
    QCOMPARE(e.host.page->client().name, saved.name);
    QCOMPARE(e.backend.countTo(kDealsPath), dealLoads + 1);
}

// An answer that a newer request overtook is dropped.
void ClientDetailPageTest::followupsOfAnOlderRequestAreDropped()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    deal_routes::routeCompanyProjects(backend, kClientId,
                                      deals({{QStringLiteral("d1"), QStringLiteral("initial")}, {QStringLiteral("d2"), QStringLiteral("initial")}}));
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    // Set after the page has settled, so the slow reply goes to the first selection below and the
    // quick one to the second.
    backend.routeSequence("GET", kFollowupsPath,
                          {delayedReply('[' + deal_routes::followupJson(QStringLiteral("old"), kClientId) + ']', 300),
                           FakeReply::json('[' + deal_routes::followupJson(QStringLiteral("new"), kClientId) + ']')});
    host.page->selectDeal(1);
    host.page->selectDeal(0);
    // Three requests: one from the start and one for each of the two selections.
    QVERIFY(waitUntil([&] { return backend.countTo(kFollowupsPath) == 3 && !host.page->followups().loading; }));
    // Longer than the 300 ms delay, so the old answer has come in by now and would have replaced
    // the new one if it were accepted.
    QTest::qWait(400);
    QCOMPARE(int(host.page->followups().items.size()), 1);
    QCOMPARE(host.page->followups().items.front().id, QStringLiteral("new"));
}

// The refresh after an info edit had no generation: the first edit's slow
// repository copy replaced the second edit's newer one.
void ClientDetailPageTest::olderClientRefreshIsDropped()
{
    EditablePage e(m_fixture->backend());
    QVERIFY(e.settled());
    const int dealLoads = e.backend.countTo(kDealsPath);
    auto hold = std::make_shared<ReplyHold>();
    // The first edit's read is held and the second edit's is answered at once, so the replies
    // arrive in the opposite order to the edits.
    e.backend.routeSequence("GET", e.clientPath,
                            {FakeReply::json(client_routes::clientJson(kClientId, QStringLiteral("澜海科技（一）"))).heldBy(hold),
                             FakeReply::json(client_routes::clientJson(kClientId, QStringLiteral("澜海科技（二）")))});

    Client first = sampleClient();
    first.name = QStringLiteral("澜海科技（一）");
    e.editor.answer = first;
    auto older = e.host.page->editClientInfo();
    // Makes sure the first edit has taken the held reply before the second one starts; otherwise
    // the two replies could be swapped.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    Client second = sampleClient();
    second.name = QStringLiteral("澜海科技（二）");
    e.editor.answer = second;
    // Runs to its end while the first edit is still waiting for its read.
    QVERIFY(runTask(e.host.page->editClientInfo()));
    QCOMPARE(e.host.page->client().name, second.name);
    hold->release();
    // The overtaken edit still finishes normally; only its result is thrown away.
    QVERIFY(runTask(std::move(older)));

    QCOMPARE(e.host.page->client().name, second.name);
    QCOMPARE(e.host.page->header()->title(), second.name);
    // One reload for two edits: the overtaken edit does not load the deals again.
    QCOMPARE(e.backend.countTo(kDealsPath), dealLoads + 1);
}

// A client with one deal and its follow-ups: the chip, the header card with
// the deal's name and stage bar, the cards and the floating "跟进".
void ClientDetailPageTest::realDealPanelShowsDealAndFollowups()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId,
                        {deal_routes::projectJson(QStringLiteral("d1"), kClientId, QStringLiteral("试点项目"), QStringLiteral("negotiating"))});
    // Starts from the usual follow-up and changes only the deal and the text, so the other fields
    // stay as the helper made them.
    Json note = Json::parse(deal_routes::followupJson(QStringLiteral("f1"), kClientId).toStdString());
    note["project_id"] = "d1";
    note["summary"] = "第一次拜访客户";
    backend.route("GET", kFollowupsPath, FakeReply::json("[" + json::dumpBytes(note) + "]"));
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    DealsColumn *column = host.page->dealsColumn();
    QCOMPARE(column->body(), DealsColumn::Body::deal);
    QCOMPARE(dealChipNames(*host.page), QStringList{QStringLiteral("试点项目")});
    // The cast gives null for another kind of header, which the next check catches before the card
    // is used.
    auto *card = qobject_cast<ProjectHeaderCard *>(column->stagePanel()->header());
    QVERIFY(card);
    QCOMPARE(card->nameText(), QStringLiteral("试点项目"));
    QCOMPARE(card->stageBar()->stage(), QStringLiteral("negotiating"));
    // The cards can be built a little after the load has ended, so their texts are polled.
    QVERIFY(waitUntil([&] { return followupCardTexts(*host.page) == QStringList{QStringLiteral("第一次拜访客户")}; }));
    auto *add = qobject_cast<AddFollowupButton *>(column->stagePanel()->addButton());
    QVERIFY(add);
    QVERIFY(add->isVisible());
}

// "编辑客户信息" opens the real editor over the page.
void ClientDetailPageTest::editButtonOpensInfoEditor()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    // No opener is set here, so the page uses its own way of opening the editor.
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    CorvanaButton *edit = host.page->profile()->editButton();
    QVERIFY(edit && edit->isVisible());
    QTest::mouseClick(edit, Qt::LeftButton);
    // The editor is looked for in the whole window, because it opens over the page and not inside
    // it.
    QVERIFY(waitUntil([&] { return host.host.window.findChild<ClientInfoEditorDialog *>() != nullptr; }));
    QVERIFY(host.host.window.findChild<ClientInfoEditorDialog *>()->isVisible());
}

// Regression: a sync that pulled another device's edits left the open page on
// the old record, without the other device's contact; the info editor opened
// from it with the old phone, and its save wrote that back over the newer one.
void ClientDetailPageTest::pulledEditsReachTheOpenPage()
{
    // Comes first, because it replaces the repositories that the rows below are read through.
    useDataMode(true);
    addClient(*m_fixture, kClientId, QStringLiteral("p1"));
    addProject(*m_fixture, QStringLiteral("p1"), kClientId, QStringLiteral("默认商机"));
    PageHost host(argsFor());
    QVERIFY(waitUntil([&] { return host.settled(); }));
    // No contact before the sync, so the one found later must have come with the pull.
    QVERIFY(host.page->contacts()->contacts().empty());

    // Comes before the two pull routes below, which then replace its answers for clients and
    // contacts.
    m_fixture->emptyPulls();
    Json record = clientRecord(kClientId, QStringLiteral("客户k1"), DateTime::now().toUtc().toIso8601String());
    record["phone"] = "021-4444";
    // Names the default deal the row already has, so the pulled record does not take it away.
    record["default_project_id"] = "p1";
    Json contact = Json::object();
    contact["id"] = "c-other";
    contact["client_id"] = json::toStd(kClientId);
    contact["name"] = "王经理";
    contact["created_at"] = "2024-05-02T00:00:00Z";
    // Wraps one record as a list with a single update, the form in which pageJson takes it below.
    auto change = [](const Json &data) {
        Json c = Json::object();
        c["op"] = "update";
        c["data"] = data;
        return Json::array({c});
    };
    m_fixture->backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json(pageJson(change(record))));
    m_fixture->backend().route("GET", QStringLiteral("/api/v1/sync/pull/contact"), FakeReply::json(pageJson(change(contact))));
    QVERIFY(runTaskValue(runSyncOnce()));
    // The page reads its record again after the sync, not as part of it, so the new phone is
    // polled.
    QVERIFY(waitUntil([&] { return host.page->client().phone == std::optional<QString>(QStringLiteral("021-4444")); }));
    QVERIFY(waitUntil([&] { return host.page->contacts()->contacts().size() == 1; }));
    QCOMPARE(host.page->contacts()->contacts().front().name, QStringLiteral("王经理"));

    CorvanaButton *edit = host.page->profile()->editButton();
    QVERIFY(edit && edit->isVisible());
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return host.host.window.findChild<ClientInfoEditorDialog *>() != nullptr; }));
    // The field has to hold the pulled number, since saving the editor writes back what its fields
    // contain.
    QCOMPARE(host.host.window.findChild<ClientInfoEditorDialog *>()->input(QStringLiteral("phone"))->text(),
             QStringLiteral("021-4444"));
    // The sync above leaves state behind that the next test must not inherit.
    resetSyncStateForTests();
}

void ClientDetailPageTest::routeBuildsThePage()
{
    routeQuietCloudPage(m_fixture->backend(), kClientId, {});
    auto &registry = ShellRegistry::instance();
    // The registry is one shared instance, so entries from earlier use are cleared before anything
    // is checked.
    registry.reset();
    registerClientDetailInto(registry);
    QVERIFY(registry.slot<AreaSlot::clientOpen>() && registry.slot<AreaSlot::clientOpenById>()
            && registry.slot<AreaSlot::clientImport>());
    // The dialog slot has to stay empty: this module fills only the three slots above.
    QVERIFY(!registry.slot<AreaSlot::companyDialog>());
    const NamedRoute *route = registry.route(QStringLiteral("/client"), RouteGroup::page);
    QVERIFY(route && route->windowChrome);
    // The import area registers the wizard; this module only opens it.
    QVERIFY(!registry.route(QStringLiteral("/import-wizard"), RouteGroup::page));

    QString error;
    QVERIFY(!route->build(PageRequest{}, &error));
    QCOMPARE(error, QStringLiteral("缺少客户对象"));
    // Cleared so that the next check can't pass on the message left by the first build.
    error.clear();
    // A map with an id is not a client object, so the route has to refuse it as it refuses a
    // missing one.
    const QVariantMap notAClient{{QStringLiteral("client"), QVariantMap{{QStringLiteral("id"), kClientId}}}};
    QVERIFY(!route->build(PageRequest{notAClient, nullptr}, &error));
    QCOMPARE(error, QStringLiteral("缺少客户对象"));

    int changes = 0;
    ClientDetailArgs args = argsFor();
    args.onQuotationsChanged = [&] { ++changes; };
    QVariantMap arguments = clientDetailArguments(args);
    // An unset deal is left out of the map rather than passed as an empty value.
    QVERIFY(!arguments.contains(QStringLiteral("initialProjectId")));
    // With the key gone, the page has to fall back to not showing the summary.
    arguments.remove(QStringLiteral("showSalesSummary"));
    auto *strip = new QWidget;
    // Nothing else owns a page built this way, so the test holds it itself.
    std::unique_ptr<QWidget> page(route->build(PageRequest{arguments, strip}, &error));
    QVERIFY(page);
    auto *detail = qobject_cast<ClientDetailPage *>(page.get());
    QVERIFY(detail);
    // The page has taken the strip in as a child and will delete it, so the test must not.
    QVERIFY(detail->isAncestorOf(strip));
    QVERIFY(detail->isAncestorOf(detail->header()));
    QCOMPARE(detail->client().id, kClientId);
    QVERIFY(!detail->args().showSalesSummary);
    QVERIFY(!detail->args().initialProjectId);
    // The callback has to survive the trip through the argument map and still reach this test's
    // counter.
    detail->args().onQuotationsChanged();
    QCOMPARE(changes, 1);
    // Lets the running loads end before the page is destroyed further down.
    QVERIFY(waitUntil([&] { return !detail->deals().loading && !detail->gate()->isLoading(); }));

    // A wizard registered before this module stays.
    registry.reset();
    registry.addRoute({QStringLiteral("/import-wizard"), RouteGroup::page,
                       [](const PageRequest &, QString *) {
                           auto *wizard = new QWidget;
                           wizard->setObjectName(QStringLiteral("realWizard"));
                           return wizard;
                       },
                       false});
    // Called second on purpose: the registration must leave a route that is already there as it
    // is.
    registerClientDetailInto(registry);
    std::unique_ptr<QWidget> wizard(registry.route(QStringLiteral("/import-wizard"), RouteGroup::page)->build({}, &error));
    // The object name set above tells whether this is still the same wizard.
    QCOMPARE(wizard->objectName(), QStringLiteral("realWizard"));
    page.reset();
    registry.reset();
}

void ClientDetailPageTest::noticesKeepClearOfTheHeader()
{
    // Fault pinned: toasts and banners covered the back button and the title.
    routeQuietCloudPage(m_fixture->backend(), kClientId, {});
    // The strip is set in the prepare hook, so it is in place before the page starts and is shown
    // for the checks below.
    PageHost host(argsFor(), false, [](ClientDetailPage &p) {
        auto *strip = new QWidget; // the window buttons the route hands the page
        strip->setFixedHeight(40);
        p.setTopStrip(strip);
    });
    QVERIFY(waitUntil([&] { return host.settled(); }));
    QWidget *window = &host.host.window;
    // What the root view answers for its window while this page is on top.
    setNoticeTopSource(window, [&] { return headerBottomIn(host.page, window); });
    ClientDetailHeader *header = host.page->header();
    // Every rectangle in this test is mapped to the window, since header, toast, banner and tabs
    // have different parents.
    const QRect bar(header->mapTo(window, QPoint(0, 0)), header->size());
    // 40 is the strip's height: the header has to begin below it.
    QVERIFY(bar.top() >= 40);
    ToastView *toast = showToast(host.page, QStringLiteral("已保存"));
    showSuccessToast(host.page, QStringLiteral("客户已更新"));
    auto *banner = window->findChild<NoticeBanner *>();
    // Both have to exist, or the checks on their places would use null pointers.
    QVERIFY(toast && banner);
    const QRect toastCard(toast->mapTo(window, toast->cardRect().topLeft().toPoint()), toast->cardRect().size().toSize());
    // Takes 10 pixels off each side, so that the banner's outer margin is not counted as part of
    // the card.
    const QRect bannerCard = banner->geometry().adjusted(10, 10, -10, -10);
    QVERIFY(!toastCard.intersects(bar) && !bannerCard.intersects(bar));
    // Not overlapping would also be true of a notice above the header, so the place below it is
    // demanded explicitly.
    QVERIFY(toastCard.top() > bar.bottom() && bannerCard.top() > bar.bottom());
    // Nor the deal column's tab row right under the header.
    const QWidget *tabs = host.page->dealsColumn()->tabs();
    // A hidden tab row would make the overlap check below meaningless.
    QVERIFY(tabs->isVisible());
    const QRect tabRow(tabs->mapTo(window, QPoint(0, 0)), tabs->size());
    QVERIFY2(!toastCard.intersects(tabRow) && !bannerCard.intersects(tabRow),
             qPrintable(QStringLiteral("toast %1, tabs %2").arg(toastCard.top()).arg(tabRow.bottom())));
}

void ClientDetailPageTest::pagePictures()
{
    FakeBackend &backend = m_fixture->backend();
    routeQuietCloudPage(backend, kClientId, {});
    deal_routes::routeCompanyProjects(backend, kClientId,
                                      deals({{QStringLiteral("d1"), QStringLiteral("negotiating")},
                                             {QStringLiteral("d2"), QStringLiteral("won")}}));
    deal_routes::routeCompanyFollowups(backend, kClientId,
                                       '[' + deal_routes::followupJson(QStringLiteral("f1"), kClientId, QStringLiteral("2024-05-03T08:00:00Z"))
                                           + ',' + deal_routes::followupJson(QStringLiteral("f2"), kClientId) + ']');
    // Two contacts, one with a phone number and one without, so the picture shows both kinds.
    contact_routes::routeListContacts(backend, kClientId,
                                      {contact_routes::contactJson(QStringLiteral("c1"), QStringLiteral("张三"), kClientId, QStringLiteral("13800138000")),
                                       contact_routes::contactJson(QStringLiteral("c2"), QStringLiteral("李四"), kClientId)});
    asset_routes::routeArtifacts(backend, asset_routes::pageJson({asset_routes::artifactJson(QStringLiteral("a1"), QStringLiteral("方案书"), kClientId)}, 1));
    Client client = fullClient();
    client.defaultProjectId = QStringLiteral("d1");
    // The start reads the record again; without this route the full client would be replaced by
    // the nearly empty one from the quiet set-up.
    routeClientRecord(backend, client);
    // Each theme gets a page of its own, started from the same replies.
    for (const bool dark : {false, true}) {
        PageHost host(argsFor(client), dark, [](ClientDetailPage &p) {
            p.setContractsLoader([](QString) -> QCoro::Task<std::vector<QVariant>> {
                co_return std::vector<QVariant>{QVariant(QStringLiteral("c1"))};
            });
        }, QSize(1280, 1040));
        QVERIFY(waitUntil([&] {
            // Contacts and contracts lie outside settled(), and the picture needs both.
            return host.settled() && host.page->contacts()->contacts().size() == 2 && host.page->contracts().loaded;
        }));
        QTest::qWait(50);
        const AppPalette &palette = AppPalette::of(host.page);
        // Compares addresses, not colours: the page has to use the shared palette object of its
        // theme.
        QCOMPARE(&palette, dark ? &AppPalette::dark() : &AppPalette::light());
        ClientDetailPage *page = host.page;
        QVERIFY(page->header()->isVisible());
        QCOMPARE(page->header()->title(), QStringLiteral("澜海科技"));
        CorvanaButton *edit = page->profile()->editButton();
        QVERIFY(edit->isVisible() && edit->isActive());
        QCOMPARE(edit->label(), QStringLiteral("编辑客户信息"));
        QCOMPARE(page->profile()->width(), ClientProfileColumn::columnWidth);
        QCOMPARE(page->body()->contacts()->width(), ContactsSection::columnWidth);
        // Two deals were routed, but the won one is not active, so the tile shows 1.
        QCOMPARE(page->profile()->dealsTile()->figure(), 1);
        QCOMPARE(columnOf(*page)->body(), DealsColumn::Body::deal);
        // The shot must not be taken before the follow-up cards have been built.
        QVERIFY(waitUntil([&] { return followupCardTexts(*page).size() == 2; }));
        const QImage shot = host.host.window.grab().toImage();
        // The top bar on the page background; the line right of the profile column in the border colour.
        const QPoint headerSpot = page->header()->mapTo(&host.host.window, QPoint(page->header()->width() / 2, 4));
        QCOMPARE(shot.pixelColor(headerSpot).rgb(), palette.background.rgb());
        // The column covers x from 0 to columnWidth - 1, so x = columnWidth is the first pixel to
        // its right, where the line is drawn.
        const QPoint line = page->profile()->mapTo(&host.host.window, QPoint(ClientProfileColumn::columnWidth, 300));
        QCOMPARE(shot.pixelColor(line).rgb(), palette.border.rgb());
        // Puts the theme into the file name, so the second pass does not overwrite the pictures of
        // the first.
        const QString suffix = paletteSuffix(dark);
        QVERIFY(saveWindowPicture(&host.host.window, QStringLiteral("client_detail_page_%1.png").arg(suffix)));
        page->showContractsView();
        QVERIFY(saveWindowPicture(&host.host.window, QStringLiteral("client_detail_contracts_%1.png").arg(suffix)));
        page->showAssetsView();
        QVERIFY(saveWindowPicture(&host.host.window, QStringLiteral("client_detail_assets_%1.png").arg(suffix)));
    }
}

} // namespace corvana::test
