/*
 * Drives the real McpSettings page through loading, access rights, installs, key entry, health
 * display and pictures. Being signed in or out decides whether the page works on the fake backend
 * or on the local connector store. An action that opens a dialog is started and its task kept in a
 * variable; the test then waits for the dialog, operates it, and only afterwards runs the task to
 * its end and checks the result. Held replies fix the order in which answers arrive, so the races
 * between loads can be repeated.
 */
#include "tests/agent/mcp/mcp_tests.h"
#include "tests/agent/mcp/mcp_page_fixture.h"

#include <QScopeGuard>

namespace corvana::test {

void McpPageTest::init()
{
    // A new fixture for each row means signed out, an empty connector store and a backend with no
    // requests counted.
    m_fixture = std::make_unique<McpPageFixture>();
}

void McpPageTest::cleanup()
{
    // A failed check leaves the test function at once, possibly with a dialog still open. Such
    // dialogs are finished first, and pending events run, before the fixture and its backend are
    // destroyed.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(DialogRoute::gone);
    settle();
    m_fixture.reset();
}

// Refreshes that arrive while a load is running must be merged into one further load: the first
// load plus three refreshes make two requests, not four.
void McpPageTest::burstOfSilentRefreshesCostsOneLoad()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    auto hold = std::make_shared<ReplyHold>();
    // Only the first reply is held. The second is sent at once, so the follow-up load needs no
    // release of its own.
    m_fixture->backend->routeSequence("GET", kConnectorsPath,
                                      {FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows))).heldBy(hold),
                                       FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows)))});
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QCOMPARE(m_fixture->listCount(), 0); // nothing before the first show
    QVERIFY(host.show());
    // Waits until the backend really holds the first request. Refreshing earlier would test the
    // start of the page and not a burst during a load.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(page->isLoading());
    page->silentRefresh();
    page->silentRefresh();
    page->silentRefresh();
    hold->release();
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == 2 && !page->isLoading(); }));
    // The wait above is over as soon as the second request is counted, so this pause gives an
    // unwanted third one time to appear.
    QTest::qWait(50);
    QCOMPARE(m_fixture->listCount(), 2);
    QCOMPARE(page->rows().size(), 2);
    QVERIFY(!page->isLocalMode());
}

// The same server error has two outcomes: a silent load keeps the rows and only writes a log line,
// while a normal load shows the error and a retry button.
void McpPageTest::silentFailureKeepsRowsNormalShowsRetry()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    // Two replies serve three loads. The failure is last in the sequence and is expected to answer
    // both later loads.
    m_fixture->backend->routeSequence("GET", kConnectorsPath,
                                      {FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows))),
                                       FakeReply::json(R"({"detail":"boom"})", 500)});
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QCOMPARE(page->rows().size(), 2);
    // Counts the matching lines in the log's memory each time it is called, so the test can tell
    // one warning from several.
    const auto warnings = [] {
        return int(Logger::ringLines().filter(QStringLiteral("静默刷新 MCP 列表失败，保留旧数据")).size());
    };
    // The load task itself succeeds even though the server answered 500; the failure is visible
    // only through the state of the page.
    QVERIFY(runTask(page->load(true)));
    QCOMPARE(page->rows().size(), 2);
    QVERIFY(!page->errorText());
    QVERIFY(!page->isLoading());
    QCOMPARE(warnings(), 1);

    QVERIFY(runTask(page->load(false)));
    QCOMPARE(page->errorText(), std::optional<QString>(QStringLiteral("加载失败，请重试")));
    // Builds the widgets now instead of at the next scheduled update, so that the button can be
    // searched for directly.
    page->rebuildNow();
    settle();
    auto *retry = page->findChild<CorvanaButton *>(QStringLiteral("mcpRetry"));
    QVERIFY(retry);
    QVERIFY(retry->isVisibleTo(page));
    // The button has to be usable as well as visible, or the user could not leave the error state.
    QVERIFY(retry->isActive());
    QVERIFY(visibleLabelText(page).contains(QStringLiteral("加载失败，请重试")));
    QCOMPARE(page->pill()->state().text, QStringLiteral("加载失败"));
}

void McpPageTest::signedOutIsLocalModeInAnySpace()
{
    // A stale team tier from the last session changes nothing while signed out.
    UserTierState::set(UserTier::team);
    // The connector goes straight into the store, before the page exists, so the first load has
    // something local to find.
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(localConnector(QStringLiteral("l1"), QStringLiteral("本地一")))));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QVERIFY(page->isLocalMode());
    // In local mode the connectors belong to the user, so managing them depends on no role.
    QVERIFY(page->canManage());
    QCOMPARE(page->rows().size(), 1);
    // The page marks rows from the store as local; the card model uses that mark for its badge and
    // its warnings.
    QCOMPARE(json::boolAt(page->rows().first(), "local"), std::optional<bool>(true));
    // The list came from the store, so the backend must not have been asked at all.
    QCOMPARE(m_fixture->listCount(), 0);
    QCOMPARE(page->statusPill().text, QStringLiteral("本地模式"));

    // Signed in to a personal space with the local agent on: local too; off: cloud.
    m_fixture->signIn(QStringLiteral("free"), QStringLiteral("owner"));
    // Routed now because the last load of this test is the first one to reach the backend.
    mcp_connector_routes::routeList(*m_fixture->backend, Json::array());
    // In a personal space the local agent flag chooses the source. The flag takes effect with the
    // next load, hence one load after each change.
    FeatureFlags::setLocalAgent(true);
    QVERIFY(runTask(page->load(false)));
    QVERIFY(page->isLocalMode());
    FeatureFlags::setLocalAgent(false);
    QVERIFY(runTask(page->load(false)));
    QVERIFY(!page->isLocalMode());
    // One request in the whole test: only the load with the flag off went to the cloud.
    QCOMPARE(m_fixture->listCount(), 1);
}

// Two loads overlap and the one started first is answered last. The page must keep the newer
// result, whatever the order of arrival.
void McpPageTest::olderAnswerIsDropped()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    mcp_connector_routes::routeList(*m_fixture->backend, Json::array());
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));

    auto hold = std::make_shared<ReplyHold>();
    // Replaces the plain route used for the first load. The held reply is empty and the second has
    // two rows, so the row count tells which answer won.
    m_fixture->backend->routeSequence("GET", kConnectorsPath,
                                      {FakeReply::json(json::dumpBytes(Json::array())).heldBy(hold),
                                       FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows)))});
    auto silent = page->load(true);
    // Makes certain that the silent load has taken the held reply before the next load starts;
    // otherwise the two could swap answers.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(runTask(page->load(false)));
    QCOMPARE(page->rows().size(), 2);
    hold->release();
    // Running the old task to its end guarantees that its answer has been handled before the rows
    // are checked again.
    QVERIFY(runTask(std::move(silent)));
    // The older answer (an empty list) came last and is dropped without a trace.
    QCOMPARE(page->rows().size(), 2);
    QVERIFY(!page->errorText());
}

// A reload over existing rows must not blank the page: the cards stay and a small ring shows the
// activity.
void McpPageTest::rowsStayDuringReload()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    auto hold = std::make_shared<ReplyHold>();
    m_fixture->backend->routeSequence("GET", kConnectorsPath,
                                      {FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows))),
                                       FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows))).heldBy(hold)});
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    settle();
    // Establishes that both cards exist before the reload, so the count during it has a meaning.
    QCOMPARE(page->connectorCards().size(), 2);
    auto reloading = page->load(false);
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    settle();
    QVERIFY(page->isLoading());
    QCOMPARE(page->connectorCards().size(), 2);
    QVERIFY(page->connectorCards().first()->isVisibleTo(page));
    QVERIFY(page->reloadRing()->isVisibleTo(page));
    // The large loading ring is for a page without rows and must not be built here.
    QVERIFY(!page->findChild<BusyRing *>(QStringLiteral("mcpLoading")));
    hold->release();
    QVERIFY(runTask(std::move(reloading)));
    settle();
    // The ring has to go once the answer is in, or the page would look busy for good.
    QVERIFY(!page->reloadRing()->isVisibleTo(page));
}

// Checks the helper that tells whether a widget is on the current page of each stack around it.
// The windows here are never shown, so the answer must come from the stacks and not from
// isVisible().
void McpPageTest::stackVisibility()
{
    QWidget window;
    auto *stack = new QStackedWidget(&window);
    auto *first = new QWidget;
    // Nested one level deeper than the page, so the helper has to climb the parents instead of
    // looking only at the direct one.
    auto *inner = new QWidget(first);
    auto *second = new QWidget;
    stack->addWidget(first);
    stack->addWidget(second);
    // The first widget added to a stack becomes its current page, without any call to select it.
    QVERIFY(isInShownStackChild(inner));
    QVERIFY(!isInShownStackChild(second));
    stack->setCurrentIndex(1);
    QVERIFY(!isInShownStackChild(inner));
    QVERIFY(isInShownStackChild(second));
    QWidget loose;
    // A widget outside any stack counts as shown; otherwise a page used on its own would never
    // refresh.
    QVERIFY(isInShownStackChild(&loose));

    // A navigator's pages: a plain widget laid out by a QStackedLayout.
    QWidget routes;
    // Here the parent is an ordinary widget and only its layout is a stack, so a search for
    // QStackedWidget parents would miss this case.
    auto *layout = new QStackedLayout(&routes);
    auto *bottom = new QWidget;
    auto *top = new QWidget;
    layout->addWidget(bottom);
    layout->addWidget(top);
    layout->setCurrentWidget(top);
    QVERIFY(!isInShownStackChild(bottom));
    QVERIFY(isInShownStackChild(top));
}

// Each return to view costs exactly one reload, whether the page was hidden by a section change or
// by a route on top of it. The pauses after each count give a surplus request time to show up.
void McpPageTest::comingBackIntoViewReloadsOnce()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    mcp_connector_routes::routeList(*m_fixture->backend, pageRows(kTwoCloudRows));
    McpHost host;
    auto *sections = new QStackedWidget;
    host.window.layout()->addWidget(sections);
    auto *page = new McpSettings(true);
    auto *other = new QWidget;
    // Built hidden, as the main window builds every section at start.
    sections->addWidget(other);
    sections->addWidget(page);
    ThemeProvider::restyleTree(&host.window);
    QVERIFY(host.show());
    QTest::qWait(30);
    // The window is visible but the page is not the current section, so nothing may have been
    // requested yet.
    QCOMPARE(m_fixture->listCount(), 0);

    sections->setCurrentWidget(page); // first sight: the start's load, nothing more
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == 1 && !page->isLoading(); }));
    QTest::qWait(60);
    QCOMPARE(m_fixture->listCount(), 1);
    // The refresher remembers the last visibility it saw. It reloads on the step from false to
    // true, so both states are checked along the way.
    QCOMPARE(page->refresher()->wasVisible(), std::optional<bool>(true));

    sections->setCurrentWidget(other);
    QTest::qWait(30);
    // The test waits for the hidden state to be noticed before it switches back; a change that was
    // never noticed could not count as a return.
    QCOMPARE(page->refresher()->wasVisible(), std::optional<bool>(false));
    sections->setCurrentWidget(page);
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == 2; }));
    QTest::qWait(60);
    QCOMPARE(m_fixture->listCount(), 2);

    // A route pushed over the window and popped again: one more.
    QWidget routes;
    routes.resize(900, 700);
    auto *navigator = new QStackedLayout(&routes);
    auto *mainWindow = new QWidget;
    auto *mainColumn = new QVBoxLayout(mainWindow);
    // A second page of its own, so its first load also adds to the request count.
    auto *sectionPage = new McpSettings(true);
    mainColumn->addWidget(sectionPage);
    navigator->addWidget(mainWindow);
    ThemeProvider::restyleTree(&routes);
    routes.show();
    QVERIFY(QTest::qWaitForWindowExposed(&routes));
    QVERIFY(waitUntil([&] { return !sectionPage->isLoading(); }));
    QTest::qWait(60);
    // Taken after that first load, so the last check measures only what covering and uncovering
    // the page adds.
    const int before = m_fixture->listCount();
    auto *pushed = new QWidget;
    navigator->addWidget(pushed);
    navigator->setCurrentWidget(pushed);
    QTest::qWait(30);
    // Taking a widget out of a stacked layout does not delete it, hence the separate delete.
    navigator->removeWidget(pushed);
    delete pushed;
    navigator->setCurrentWidget(mainWindow);
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == before + 1; }));
    QTest::qWait(60);
    QCOMPARE(m_fixture->listCount(), before + 1);
}

// Shows the same two rows to a member and to an owner of a team and compares what each can
// operate.
void McpPageTest::rightsOfMemberAndOwner()
{
    mcp_connector_routes::routeList(*m_fixture->backend, pageRows(kTwoCloudRows));
    // Carried over both passes. The member comes first and must leave it at 0; the owner's click
    // then makes it 1, so the order of the two roles matters.
    int toggles = 0;
    McpConnectorActions actions;
    // Replaces the page's own action, so the click is only counted and no request changes the
    // connector.
    actions.toggleConnector = [&toggles](const Json &, bool) { ++toggles; };
    actions.editConnector = [](const Json &) {};
    actions.configureApiKey = [](const Json &) {};
    actions.startOAuth = [](const Json &) {};
    actions.manualInstall = [] {};
    for (const QString &role : {QStringLiteral("member"), QStringLiteral("owner")}) {
        m_fixture->signIn(QStringLiteral("team"), role);
        const bool owner = role == u"owner";
        McpHost host;
        McpSettings *page = host.add(new McpSettings(true));
        page->setConnectorActions(actions);
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        settle();
        QCOMPARE(page->canManage(), owner);
        const QList<McpConnectorCard *> cards = page->connectorCards();
        QCOMPARE(cards.size(), 2);
        // The reduced opacity is how an inert switch is drawn; the click at the end of the loop
        // checks that it really does nothing.
        QCOMPARE(cards[0]->toggle()->drawOpacity(), owner ? 1.0 : 0.4);
        QCOMPARE(bool(cards[0]->editButton()), owner);
        // Only the first row authenticates with a key, so that is where the key button is
        // expected, and only for the owner.
        QCOMPARE(bool(cards[0]->keyButton()), owner);
        QVERIFY(!cards[1]->editButton()); // OAuth rows are never edited
        // The second row is an unhealthy OAuth connector, so it offers authorisation, again only
        // to someone who may manage it.
        QCOMPARE(bool(cards[1]->authoriseButton()), owner);
        QCOMPARE(page->manualInstallButton()->isVisibleTo(page), owner);
        const QString text = visibleLabelText(page);
        // Both roles see a note about the team space, but only the member's says that the list is
        // read-only.
        QVERIFY(text.contains(owner ? QStringLiteral("当前为企业空间：也可在企业后台做组织级治理")
                                    : QStringLiteral("企业成员只读：组织级 MCP 请在企业后台由管理员配置")));
        QVERIFY(page->findChild<CorvanaButton *>(QStringLiteral("mcpOpenConsole")));
        QTest::mouseClick(cards[0]->toggle(), Qt::LeftButton);
        QCOMPARE(toggles, owner ? 1 : 0);
    }

    // The page's own actions: an owner gets manual install, live switches and the edit icon.
    McpHost bare;
    // The owner's session from the last pass is still active. No actions are set on this page,
    // which shows that it has working ones of its own.
    McpSettings *page = bare.add(new McpSettings(true));
    QVERIFY(bare.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    settle();
    QVERIFY(page->manualInstallButton()->isVisibleTo(page));
    QCOMPARE(page->connectorCards().first()->toggle()->drawOpacity(), 1.0);
    QVERIFY(page->connectorCards().first()->editButton());
}

// Follows the console button: the page fetches a single sign-on token from the backend and opens a
// browser address that leads to the connector section.
void McpPageTest::openEnterpriseConsole()
{
    // A member is enough here; opening the console does not depend on the right to manage
    // connectors.
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("member"));
    mcp_connector_routes::routeList(*m_fixture->backend, Json::array());
    m_fixture->backend->route("POST", account_routes::ssoTokenPath,
                              FakeReply::json(R"({"success":true,"access_token":"sso-1"})"));
    QList<QUrl> opened;
    // Records the address instead of starting a browser, and reports success. The fixture's
    // destructor removes the opener again, because it refers to a local list.
    setUrlOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    settle();
    auto *open = page->findChild<CorvanaButton *>(QStringLiteral("mcpOpenConsole"));
    QVERIFY(open && open->isActive());
    open->activate();
    // The button only starts the work: the token request has to be answered before any address is
    // opened.
    QVERIFY(waitUntil([&] { return !opened.isEmpty(); }));
    // The target is carried in the fragment of the address, where its slashes may be encoded, so
    // the fragment is decoded before it is searched.
    QVERIFY(opened.first().fragment(QUrl::FullyDecoded).contains(QStringLiteral("redirect=/enterprise/mcp-connectors")));
}

// The same catalogue is shown twice: in a team space, where only the remote preset can be
// installed, and after signing out, where the stdio ones can be as well.
void McpPageTest::marketInCloudAndLocalMode()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    mcp_connector_routes::routeList(*m_fixture->backend, Json::array());
    // Wide enough for the grid to have at least two columns, which is checked further down.
    McpHost host(true, QSize(1240, 800));
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // The full category is chosen before the tab opens, so the card count can be compared with the
    // whole catalogue of eleven.
    page->selectCategory(QStringLiteral("全部"));
    page->selectTab(1);
    settle();
    QList<McpPresetCard *> cards = page->findChildren<McpPresetCard *>();
    QCOMPARE(cards.size(), 11);
    for (McpPresetCard *card : cards) {
        const bool remote = card->preset().id == u"tavily-remote";
        QCOMPARE(card->stateText(), remote ? QStringLiteral("安装") : QStringLiteral("仅本地模式可用"));
        // A blocked preset keeps its button and shows it inactive, so the reason stays readable on
        // the card.
        QVERIFY(card->installButton());
        QCOMPARE(card->installButton()->isActive(), remote);
    }
    // The grid follows the width it gets.
    QVERIFY(page->presetGrid());
    // The expected number comes from the width of the grid itself, which is narrower than the
    // window by the margins around it.
    QCOMPARE(page->presetGrid()->columns(), mcpMarketColumns(page->presetGrid()->width()));
    QVERIFY(page->presetGrid()->columns() >= 2);

    page->searchController()->setText(QStringLiteral("浏览器"));
    settle();
    QCOMPARE(page->findChildren<McpPresetCard *>().size(), 2);
    // The browser query is still in the search field. None of the recommended presets matches it,
    // so the page has to explain the empty result.
    page->selectCategory(QStringLiteral("推荐"));
    settle();
    QVERIFY(visibleLabelText(page).contains(QStringLiteral("该分类下暂无插件")));

    // Signing out moves the page to local mode, but only with the next load, so the cards are read
    // again after that.
    runTask(ApiClient::instance().clearSession());
    // Without this the query would go on filtering the cards in the second half.
    page->searchController()->clear();
    QVERIFY(runTask(page->load(false)));
    page->selectCategory(QStringLiteral("全部"));
    settle();
    for (McpPresetCard *card : page->findChildren<McpPresetCard *>()) {
        QCOMPARE(card->stateText(), QStringLiteral("安装"));
        QVERIFY(card->installButton()->isActive());
    }
}

// No stdio preset may be stored before the user has seen and confirmed its command line. The first
// half refuses in three ways and the second half confirms.
void McpPageTest::runtimeConfirmationGuardsInstall()
{
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    const McpMarketPreset &time = pagePreset(QStringLiteral("time"));

    // The cancel button, the close control of the frame and the Escape key must all count as a
    // refusal.
    for (const QString &how : {QStringLiteral("mcpRuntimeCancel"), QStringLiteral("close"), QStringLiteral("dismiss")}) {
        // The task stays unfinished while the dialog is open, so it is kept and run to its end
        // only after the answer.
        auto installing = page->installPreset(time);
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QCOMPARE(topFrame()->titleLabel()->text(), QStringLiteral("安装「时间与时区」前请确认"));
        auto *command = DialogRoute::topmost()->findChild<QLabel *>(QStringLiteral("mcpCommandLine"));
        QVERIFY(command);
        // The dialog must show exactly the line built from the preset, including the pinned
        // version checked just below.
        QCOMPARE(command->text(), mcpPresetCommandLine(time));
        QVERIFY(command->text().contains(QStringLiteral("mcp-server-time==")));
        // onClose() returns the handler, and the second pair of parentheses calls it.
        if (how == u"close")
            topFrame()->onClose()();
        else if (how == u"dismiss")
            QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
        else
            dialogButton(how)->activate();
        QVERIFY(runTask(std::move(installing)));
        QVERIFY(runTaskValue(McpConnectorStore::instance().load()).isEmpty());
        // If the flag stayed set after a refusal, the next pass could not install anything.
        QVERIFY(!page->isInstalling());
    }

    // A session the agent holds open goes once the connectors change.
    FakeMcpServer server;
    McpConnectorConfig open = localConnector(QStringLiteral("open"), QStringLiteral("Open"));
    open.url = server.mcpUrl();
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(open)));
    (void)runTaskValue(McpToolRegistry::instance().build(), std::chrono::seconds(15));
    QVERIFY(!McpToolRegistry::instance().clients().isEmpty());

    auto installing = page->installPreset(time);
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpRuntimeInstall")) != nullptr; }));
    dialogButton(QStringLiteral("mcpRuntimeInstall"))->activate();
    QVERIFY(runTask(std::move(installing)));
    // Removed directly in the store, so that only the new preset remains to be compared.
    QVERIFY(runTaskValue(McpConnectorStore::instance().remove(QStringLiteral("open"))));
    const QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().id, QStringLiteral("mkt_time"));
    // The stored form must already have the full home path, because it is what the child process
    // is started with.
    MCP_COMPARE_JSON(stored.first().authConfig["cwd"], Json(json::toStd(QDir::homePath())));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("已安装")));
    // A session opened for the old set of connectors would serve outdated tools, so none may be
    // left after the change.
    QVERIFY(McpToolRegistry::instance().clients().isEmpty());
    QVERIFY(page->isPresetInstalled(time));
    // The page still shows two rows: it reloaded after the install, and "open" was removed
    // afterwards behind its back.
    QCOMPARE(page->rows().size(), 2);
}

// The page is reachable in two ways: as a section inside the main window and as a page of its own
// with a header. The embedded flag has to differ between the two.
void McpPageTest::sectionAndRoute()
{
    ShellRegistry &registry = ShellRegistry::instance();
    // The registry is shared by the whole process, so it is emptied before and after to keep other
    // registrations out of this test and these out of later ones.
    registry.reset();
    registerMcpInto(registry);
    // The section has no parent yet, so the test owns it and deletes it through the pointer.
    std::unique_ptr<SectionPage> section(registry.buildSection(SectionId::mcp, QStringLiteral("mcp_1")));
    auto *embedded = qobject_cast<McpSettings *>(section.get());
    QVERIFY(embedded);
    QVERIFY(embedded->isEmbedded());
    const NamedRoute *route = registry.route(QStringLiteral("/mcp-settings"), RouteGroup::page);
    QVERIFY(route);
    QString error;
    std::unique_ptr<QWidget> built(route->build(PageRequest{}, &error));
    auto *frame = qobject_cast<PageFrame *>(built.get());
    QVERIFY(frame);
    auto *routed = frame->findChild<McpSettings *>();
    QVERIFY(routed && !routed->isEmbedded());
    // On the separate page the title belongs to the frame, which therefore has to show it.
    QCOMPARE(visibleLabelText(frame->header()), QStringLiteral("MCP 插件"));
    registry.reset();
}

// A preset with both a key and a command shows one combined dialog. Cancelling installs nothing, a
// blank key installs without one, and a real key replaces the earlier entry.
void McpPageTest::keyPromptInstall()
{
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    const McpMarketPreset &brave = pagePreset(QStringLiteral("brave-search"));

    // "取消" and the close control install nothing.
    for (const QString &how : {QStringLiteral("mcpKeyCancel"), QStringLiteral("close")}) {
        auto installing = page->installPreset(brave);
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QCOMPARE(topFrame()->titleLabel()->text(), QStringLiteral("配置 API Key"));
        if (how == u"close")
            topFrame()->onClose()();
        else
            dialogButton(how)->activate();
        QVERIFY(runTask(std::move(installing)));
        // Checked in the store and not on the page, because a half-finished install would be
        // visible there first.
        QVERIFY(runTaskValue(McpConnectorStore::instance().load()).isEmpty());
    }

    auto installing = page->installPreset(brave);
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    // Only the key prompt: it carries the runtime notice and the command line.
    const QString text = visibleLabelText(DialogRoute::topmost());
    QVERIFY(text.contains(QStringLiteral("「Brave 搜索」需要 API Key（需配置 Brave API Key）")));
    QVERIFY(text.contains(*mcpRuntimeNotice(brave)));
    QVERIFY(text.contains(mcpPresetCommandLine(brave)));
    auto *field = DialogRoute::topmost()->findChild<QLineEdit *>();
    QVERIFY(field);
    // The key must not be readable on the screen while it is typed.
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // Blank text that is saved is not a cancel: the preset is installed, and the toast asks for
    // the key later.
    field->setText(QStringLiteral("   "));
    dialogButton(QStringLiteral("mcpKeySave"))->activate();
    QVERIFY(runTask(std::move(installing)));
    QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 1);
    // The environment variable is kept with an empty value while "api_key" is left out entirely,
    // the same result the builder gives for a blank key.
    MCP_COMPARE_JSON(stored.first().authConfig["env"]["BRAVE_API_KEY"], Json(""));
    QVERIFY(!stored.first().authConfig.contains("api_key"));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("已安装，请在已安装列表补全 API Key")));

    // A real key lands in the stored config (and its keychain item), nowhere in the preferences.
    auto again = page->installPreset(brave);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    // The spaces around the key must be gone when it is read back below.
    DialogRoute::topmost()->findChild<QLineEdit *>()->setText(QStringLiteral(" bsk-secret-1 "));
    dialogButton(QStringLiteral("mcpKeySave"))->activate();
    QVERIFY(runTask(std::move(again)));
    stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 1);
    MCP_COMPARE_JSON(stored.first().authConfig["env"]["BRAVE_API_KEY"], Json("bsk-secret-1"));
    MCP_COMPARE_JSON(stored.first().authConfig["api_key"], Json("bsk-secret-1"));
    // Reading the store puts the key back into the configuration, so the preferences text is
    // checked separately to show that the key was not written there.
    QVERIFY(!m_fixture->env->preferencesText().contains(QStringLiteral("bsk-secret-1")));
}

// Installed is decided by name, but the store replaces by id. A renamed preset therefore looks
// uninstalled, and installing it again must overwrite the renamed entry instead of adding a second
// one.
void McpPageTest::reinstallOfRenamedPreset()
{
    const McpMarketPreset &memory = pagePreset(QStringLiteral("memory"));
    // Starts from the preset's own configuration, so the id is the one a normal install would
    // give; only the name is changed.
    McpConnectorConfig renamed = McpMarketPreset::toLocalConfig(memory);
    renamed.name = QStringLiteral("我的记忆");
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(renamed)));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // This is the state that lets the user start the install again.
    QVERIFY(!page->isPresetInstalled(memory));
    auto installing = page->installPreset(memory);
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpRuntimeInstall")) != nullptr; }));
    dialogButton(QStringLiteral("mcpRuntimeInstall"))->activate();
    QVERIFY(runTask(std::move(installing)));
    const QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    // Still one entry, and its name is the preset's again, so the user's own name is gone after a
    // reinstall.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().id, QStringLiteral("mkt_memory"));
    QCOMPARE(stored.first().name, memory.name);
    QVERIFY(page->isPresetInstalled(memory));
}

// Goes through the outcomes of a cloud install in turn: refused for a member, refused for a stdio
// preset, failed on the server, and finally created.
void McpPageTest::cloudInstallRefusalsAndFailure()
{
    mcp_connector_routes::routeList(*m_fixture->backend, Json::array());
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("member"));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    const McpMarketPreset &tavily = pagePreset(QStringLiteral("tavily-remote"));
    QVERIFY(runTask(page->installPreset(tavily)));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("企业成员仅可查看，请联系管理员")));
    // The right to manage is checked before anything is asked, so a member is never led into the
    // key dialog.
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(m_fixture->backend->requestsTo(kConnectorsPath).size(), 1); // the list only

    // The role changes under the open page, without a reload in between. The next install already
    // follows the new role, so the page reads the session when it acts.
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    QVERIFY(runTask(page->installPreset(pagePreset(QStringLiteral("time")))));
    // The refusal is dereferenced directly because a stdio preset in cloud mode is certain to have
    // one.
    QVERIFY(toastTexts(&host.window).contains(*mcpStdioInstallRefusal(pagePreset(QStringLiteral("time")), false)));

    // Only the request that creates a connector fails; the list can still be loaded.
    mcp_connector_routes::routeCreate(*m_fixture->backend, 500);
    auto installing = page->installPreset(tavily);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    DialogRoute::topmost()->findChild<QLineEdit *>()->setText(QStringLiteral("tvly-1"));
    dialogButton(QStringLiteral("mcpKeySave"))->activate();
    QVERIFY(runTask(std::move(installing)));
    // A failed request must release the flag as well, or the page would refuse the second attempt
    // below.
    QVERIFY(!page->isInstalling());
    bool failed = false;
    // The reason follows the colon and depends on the failure, so only the beginning is compared.
    for (const QString &toast : toastTexts(&host.window))
        failed = failed || toast.startsWith(QStringLiteral("安装失败："));
    QVERIFY(failed);
    // This compares whole toasts, not parts of them: a success toast would have to read exactly
    // like this.
    QVERIFY(!toastTexts(&host.window).contains(QStringLiteral("已安装")));
    // A cloud install that fails must not leave a local connector behind.
    QVERIFY(runTaskValue(McpConnectorStore::instance().load()).isEmpty());
    int posts = 0;
    // The list requests share this path with the create request, so the method separates them.
    for (const RecordedRequest &request : m_fixture->backend->requestsTo(kConnectorsPath)) {
        if (request.method == "POST") {
            ++posts;
            const Json body = json::parse(request.body).value_or(Json());
            MCP_COMPARE_JSON(body["auth_config"], json::parse(QByteArray(R"({"api_key":"tvly-1"})")).value());
            MCP_COMPARE_JSON(body["url"], Json(json::toStd(tavily.url)));
        }
    }
    // One attempt, one request: the failed creation must not be repeated on its own, because that
    // could create the connector twice.
    QCOMPARE(posts, 1);

    // Created: "已安装" and a normal reload.
    mcp_connector_routes::routeCreate(*m_fixture->backend, 201);
    // The count before the install, against which the reload after it is measured.
    const int lists = m_fixture->listCount();
    auto second = page->installPreset(tavily);
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpKeySkip")) != nullptr; }));
    // Skipping is a decision to install without a key, unlike cancelling, so the request is sent
    // and the toast asks for the key afterwards.
    dialogButton(QStringLiteral("mcpKeySkip"))->activate();
    QVERIFY(runTask(std::move(second)));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("已安装，请在已安装列表补全 API Key")));
    QVERIFY(m_fixture->listCount() > lists);
}

// When the store cannot be written, the page must report a failure and not the success that the
// user's confirmation would suggest.
void McpPageTest::failedLocalWriteIsNoSuccess()
{
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // The preferences file can no longer be replaced: its folder is a file.
    QFile blocker(m_fixture->env->env->path(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Switched only after the page has loaded, so it is the install that meets the error and not
    // the first load.
    PreferencesStore::resetInstanceForTests(blocker.fileName() + QStringLiteral("/prefs.json"));
    auto installing = page->installPreset(pagePreset(QStringLiteral("everything")));
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpRuntimeInstall")) != nullptr; }));
    dialogButton(QStringLiteral("mcpRuntimeInstall"))->activate();
    QVERIFY(runTask(std::move(installing)));
    // Undone before the checks, because a failing check leaves the function at once and would skip
    // it.
    PreferencesStore::resetInstanceForTests();
    QVERIFY(!toastTexts(&host.window).contains(QStringLiteral("已安装")));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("安装失败，请稍后重试")));
    QVERIFY(!page->isInstalling());
}

// Takes the built-in search key through its life: none, saved, saved again unchanged, and removed.
// After each step the cached key is forgotten, so the comparison reads what was really stored.
void McpPageTest::webSearchKey()
{
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    settle();
    QVERIFY(page->webSearchCard());
    // Joins the badge texts without their tone. It reads the card again on each call, since the
    // card changes with the key.
    auto badgeTexts = [page] {
        QStringList texts;
        for (const McpBadge &badge : page->webSearchCard()->model().badges())
            texts << badge.text;
        return texts.join(QLatin1Char('|'));
    };
    QCOMPARE(badgeTexts(), QStringLiteral("未连接|已禁用|内置直连"));
    // The built-in search has no switch: having a key or not is what turns it on or off.
    QVERIFY(!page->webSearchCard()->toggle());

    // A new key: stored, read back, the agent's configuration moves on.
    const int revision = agentConfigRevision();
    auto configuring = page->configureWebSearchKey();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    QCOMPARE(DialogRoute::topmost()->findChild<QLineEdit *>()->text(), QString());
    DialogRoute::topmost()->findChild<QLineEdit *>()->setText(QStringLiteral(" tvly-secret-42 "));
    dialogButton(QStringLiteral("mcpSearchKeySave"))->activate();
    QVERIFY(runTask(std::move(configuring)));
    // Without this the next read could be answered from memory and would prove nothing about the
    // keychain.
    WebSearchKey::forgetCachedKey();
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::optional<QString>(QStringLiteral("tvly-secret-42")));
    QVERIFY(agentConfigRevision() > revision);
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("已保存，对话即刻生效")));
    settle();
    // The literal is written in the notation of the market tests, where "+" marks success.
    // badgeTexts() has no such mark, so mid(1) cuts it off and leaves "已连接|内置直连".
    QCOMPARE(badgeTexts(), QStringLiteral("+已连接|内置直连").mid(1));

    // The stored key comes back masked; the mask saved unchanged writes nothing.
    const int writes = m_fixture->env->keychain->writes;
    const int removes = m_fixture->env->keychain->removes;
    auto again = page->configureWebSearchKey();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    // The field holds a fixed mask and not the key, so the key cannot be copied from the dialog.
    QCOMPARE(DialogRoute::topmost()->findChild<QLineEdit *>()->text(), kMcpSecretMask);
    dialogButton(QStringLiteral("mcpSearchKeySave"))->activate();
    QVERIFY(runTask(std::move(again)));
    QCOMPARE(m_fixture->env->keychain->writes, writes);
    QCOMPARE(m_fixture->env->keychain->removes, removes);
    WebSearchKey::forgetCachedKey();
    // The mask itself must not have been stored in place of the key.
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::optional<QString>(QStringLiteral("tvly-secret-42")));

    // Empty: the key is removed and the card goes back to not connected.
    auto clearing = page->configureWebSearchKey();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    // An empty field is a request to remove the key, while the unchanged mask means to keep it.
    DialogRoute::topmost()->findChild<QLineEdit *>()->clear();
    dialogButton(QStringLiteral("mcpSearchKeySave"))->activate();
    QVERIFY(runTask(std::move(clearing)));
    WebSearchKey::forgetCachedKey();
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::nullopt);
    settle();
    QCOMPARE(badgeTexts(), QStringLiteral("未连接|已禁用|内置直连"));

    // Checked last, so that saving, reading and removing have all had their chance to write the
    // key into the log or the preferences.
    QVERIFY(Logger::ringLines().filter(QStringLiteral("tvly-secret-42")).isEmpty());
    QVERIFY(!m_fixture->env->preferencesText().contains(QStringLiteral("tvly-secret-42")));
}

// A load that read the key before a save must not bring the old key back.
void McpPageTest::keySavedDuringALoadHolds()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    // Holding the list reply keeps the first load unfinished for as long as the dialog is in use.
    auto hold = std::make_shared<ReplyHold>();
    m_fixture->backend->routeSequence("GET", kConnectorsPath,
                                      {FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows))).heldBy(hold),
                                       FakeReply::json(json::dumpBytes(pageRows(kTwoCloudRows)))});
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    auto configuring = page->configureWebSearchKey();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<QLineEdit *>(); }));
    DialogRoute::topmost()->findChild<QLineEdit *>()->setText(QStringLiteral("tvly-during-load"));
    dialogButton(QStringLiteral("mcpSearchKeySave"))->activate();
    // The save is complete before the reply is released, so the load that began without a key is
    // certain to finish after it.
    QVERIFY(runTask(std::move(configuring)));
    hold->release();
    // The two rows prove that the old load was applied; the key is compared only after that.
    QVERIFY(waitUntil([&] { return !page->isLoading() && page->rows().size() == 2; }));
    settle();
    QCOMPARE(page->webSearchKey(), std::optional<QString>(QStringLiteral("tvly-during-load")));
}

// The whole test runs once per theme, because each run also saves its own picture.
void McpPageTest::localCardsShowToolsOrFailure_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Regression: a local card showed neither tools nor health, so a server that
// does not answer looked like one that works until a turn used it.
void McpPageTest::localCardsShowToolsOrFailure()
{
    QFETCH(bool, dark);
    // Answers the connector that is expected to work, and records the calls it gets for the counts
    // at the end.
    FakeMcpServer server;
    QString closed;
    {
        // Lives only inside this block. Its address was in use a moment ago and is closed now, so
        // a connection to it is refused quickly.
        FakeBackend gone;
        closed = gone.baseUrl() + QStringLiteral("/mcp"); // nothing listens there after this
    }
    McpConnectorConfig up = localConnector(QStringLiteral("health_up"), QStringLiteral("Up"));
    up.url = server.mcpUrl();
    McpConnectorConfig down = localConnector(QStringLiteral("health_down"), QStringLiteral("Down"));
    down.url = closed;
    McpConnectorConfig off = localConnector(QStringLiteral("health_off"), QStringLiteral("Off"));
    // Points at the closed address too. If a disabled connector were checked after all, it would
    // show the same warning as the one above it.
    off.url = closed;
    off.enabled = false;
    for (const McpConnectorConfig &config : {up, down, off})
        QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(config)));
    // The runner's pages reach no server on their own; these are ours, on loopback.
    const QByteArray testMode = qgetenv("CORVANA_TEST_MODE");
    // Taken away so that the page performs its health checks. The guard below puts it back even
    // when a check fails and leaves the function early.
    qunsetenv("CORVANA_TEST_MODE");
    const auto restoreMode = qScopeGuard([testMode] { qputenv("CORVANA_TEST_MODE", testMode); });

    McpHost host(dark);
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    // Looks the card up again on each call instead of keeping a pointer, because the page may
    // rebuild its cards when a health result comes in.
    auto card = [page](const QString &id) -> McpConnectorCard * {
        for (McpConnectorCard *each : page->connectorCards())
            if (each->model().id == id)
                return each;
        return nullptr;
    };
    // The results arrive after the rows, one by one, so the wait ends only when both connectors
    // have an outcome. The cards are tested for null first, since they may not exist yet.
    QVERIFY(waitUntil([&] {
        McpConnectorCard *upCard = card(QStringLiteral("health_up"));
        McpConnectorCard *downCard = card(QStringLiteral("health_down"));
        return upCard && downCard && upCard->model().toolCount && downCard->model().warning;
    }));
    QCOMPARE(card(QStringLiteral("health_up"))->model().toolCount, std::optional<qint64>(1));
    QCOMPARE(card(QStringLiteral("health_up"))->model().warning, std::nullopt);
    const QString warning = card(QStringLiteral("health_down"))->model().warning.value_or(QString());
    QCOMPARE(warning, QStringLiteral("健康检查未通过：无法连接服务，对话中暂不可用；请确认服务在运行，或编辑修正"));
    // An unreachable server has no known count. Showing zero would claim that it answered and
    // offered nothing.
    QVERIFY(!card(QStringLiteral("health_down"))->model().toolCount);
    // A disabled connector is not started for a check.
    QVERIFY(!card(QStringLiteral("health_off"))->model().toolCount && !card(QStringLiteral("health_off"))->model().warning);
    QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_installed_local_health_%1.png")
                                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));

    // Checked once: a reload shows the outcome again, the turn after reuses the session.
    const int listings = int(server.methods().count(QStringLiteral("tools/list")));
    QCOMPARE(listings, 1);
    QVERIFY(runTask(page->load(false)));
    settle();
    QCOMPARE(card(QStringLiteral("health_up"))->model().toolCount, std::optional<qint64>(1));
    // A single handshake even after the reload: the page shows the remembered outcome and the open
    // session is used again.
    QCOMPARE(server.methods().count(QStringLiteral("initialize")), 1);
    // Ends the sessions while the server still exists; it is destroyed when this function returns.
    McpToolRegistry::instance().resetMcpSessions();
}

void McpPageTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Saves a picture of each state in both themes and checks by colour that the important marks are
// really drawn. Each window lives in its own block, so it is gone before the connectors or the
// session change.
void McpPageTest::pictures()
{
    QFETCH(bool, dark);
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();

    // Local mode with a connector whose command is missing.
    McpConnectorConfig missing = localConnector(QStringLiteral("gdrive"), QStringLiteral("Google Drive"), QStringLiteral("npx"));
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(missing)));
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(localConnector(QStringLiteral("docs"), QStringLiteral("Docs")))));
    {
        McpHost host(dark);
        McpSettings *page = host.add(new McpSettings(true));
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        settle();
        QCOMPARE(page->tabs()->labels().first(), QStringLiteral("已安装 (2)"));
        QVERIFY(visibleLabelText(page).contains(QStringLiteral("内置能力（非 MCP 插件）")));
        // In local mode the dot shows success even though one of the two connectors has a warning.
        QCOMPARE(page->pill()->dotColor(), palette.success);
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_installed_local_%1.png").arg(mode)));
    }
    // The market pictures are also taken in local mode and should start from an empty list.
    QVERIFY(runTaskValue(McpConnectorStore::instance().remove(QStringLiteral("gdrive"))));
    QVERIFY(runTaskValue(McpConnectorStore::instance().remove(QStringLiteral("docs"))));

    // A cloud member: the read-only note, inert switches, a success badge and a warning.
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("member"));
    mcp_connector_routes::routeList(*m_fixture->backend, pageRows(kTwoCloudRows));
    {
        McpHost host(dark);
        McpSettings *page = host.add(new McpSettings(true));
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        settle();
        QVERIFY(visibleLabelText(page).contains(QStringLiteral("企业成员只读：组织级 MCP 请在企业后台由管理员配置")));
        McpConnectorCard *healthy = page->connectorCards().at(0);
        McpConnectorCard *warned = page->connectorCards().at(1);
        QCOMPARE(healthy->toggle()->drawOpacity(), 0.4);
        QCOMPARE(healthy->model().badges().first().text, QStringLiteral("已连接"));
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_installed_member_%1.png").arg(mode)));
        // Captures the card alone, so the rectangles it reports can be used without adding its
        // position on the page.
        const QImage shot = healthy->grab().toImage();
        // The tinted badge's text is drawn in the success colour.
        const QRectF badge = healthy->badgeRects().first();
        bool successInk = false;
        // Looks for one pixel close to the success colour. The edges of letters are blended with
        // the background, so each channel may differ by less than 24, and the search stops at the
        // first hit.
        for (int x = int(badge.left()); x < int(badge.right()) && !successInk; ++x)
            for (int y = int(badge.top()); y < int(badge.bottom()) && !successInk; ++y) {
                // The rectangle is in logical units and the image in device pixels. At a ratio of
                // 2 the point (10, 5) is read at (20, 10).
                const QColor pixel = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                successInk = qAbs(pixel.red() - palette.success.red()) < 24
                    && qAbs(pixel.green() - palette.success.green()) < 24
                    && qAbs(pixel.blue() - palette.success.blue()) < 24;
            }
        QVERIFY(successInk);
        const QImage warnShot = warned->grab().toImage();
        const QRectF line = warned->warningRect();
        bool warningInk = false;
        // Only the first 16 units of the warning line are searched, so the warning colour must
        // appear right at its start.
        for (int x = int(line.left()); x < int(line.left() + 16) && !warningInk; ++x)
            for (int y = int(line.top()); y < int(line.bottom()) && !warningInk; ++y) {
                const QColor pixel = warnShot.pixelColor(QPoint(x, y) * warnShot.devicePixelRatio());
                warningInk = qAbs(pixel.red() - palette.warning.red()) < 24
                    && qAbs(pixel.green() - palette.warning.green()) < 24
                    && qAbs(pixel.blue() - palette.warning.blue()) < 24;
            }
        QVERIFY(warningInk);
        // The second connector is enabled and unhealthy, so the pill warns for the whole list.
        QCOMPARE(page->pill()->dotColor(), palette.warning);
    }

    // Local again for the market and the dialogs.
    runTask(ApiClient::instance().clearSession());
    // A narrow and a wide window, so the grid is checked and pictured at two different widths.
    for (const int width : {700, 1240}) {
        McpHost host(dark, QSize(width, 820));
        McpSettings *page = host.add(new McpSettings(true));
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        page->selectCategory(QStringLiteral("全部"));
        page->selectTab(1);
        settle();
        QTest::qWait(30);
        QCOMPARE(page->presetGrid()->columns(), mcpMarketColumns(page->presetGrid()->width()));
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_discover_%1_%2.png").arg(width).arg(mode)));
        // The dialogs are pictured once per theme, in the wide window only.
        if (width != 1240)
            continue;

        auto details = page->showPresetDetails(pagePreset(QStringLiteral("brave-search")));
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QVERIFY(visibleLabelText(DialogRoute::topmost()).contains(QStringLiteral("需配置 Brave API Key")));
        QVERIFY(dialogButton(QStringLiteral("mcpPresetDetailsInstall"))->isActive());
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_preset_details_%1.png").arg(mode)));
        // Closes the details without installing, so the pictures that follow still start from an
        // empty list.
        dialogButton(QStringLiteral("mcpPresetClose"))->activate();
        QVERIFY(runTask(std::move(details)));

        auto confirming = page->confirmRuntime(pagePreset(QStringLiteral("git")));
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QVERIFY(visibleLabelText(DialogRoute::topmost()).contains(QStringLiteral("本机没有该运行时的话，安装后插件也启动不了。")));
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_runtime_confirm_%1.png").arg(mode)));
        dialogButton(QStringLiteral("mcpRuntimeCancel"))->activate();
        // Cancelling gives false, which is what keeps the install from going on.
        QVERIFY(!runTaskValue(std::move(confirming)));

        auto asking = page->askInstallKey(pagePreset(QStringLiteral("slack")));
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QVERIFY(dialogButton(QStringLiteral("mcpKeySkip"))->isActive());
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_install_key_%1.png").arg(mode)));
        dialogButton(QStringLiteral("mcpKeySkip"))->activate();
        const std::optional<McpInstallKey> skipped = runTaskValue(std::move(asking));
        // Skipping returns a value with its own mark and an empty key, so the caller can tell
        // "install without a key" from having no answer at all.
        QVERIFY(skipped && skipped->skipped && skipped->key.isEmpty());

        auto keying = page->configureWebSearchKey();
        QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
        QCOMPARE(topFrame()->titleLabel()->text(), QStringLiteral("配置 Tavily API Key"));
        QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_search_key_%1.png").arg(mode)));
        // Cancelled, so no search key is stored by taking this picture.
        dialogButton(QStringLiteral("mcpSearchKeyCancel"))->activate();
        QVERIFY(runTask(std::move(keying)));
    }
}

} // namespace corvana::test
