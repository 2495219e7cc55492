/*
 * Drives the whole workspace page through its session, model, view and composer, and checks what
 * the user would see or what the fakes receive. Some tests route HTTP answers through
 * PartnersModelsFixture and pass the page no session; the others use WorkspacePageHost over the
 * session fixture's fakes. A test sets its routes or data first, shows the page, waits for the
 * model to load, acts and then waits for the result, since answers come in through the event loop.
 * Feature flags, preferences, the user tier and the shell registry are shared by the whole
 * process, so a test sets what it depends on and must not count on a fresh state.
 */
#include "tests/agent/workspace/workspace_page_test.h"

#include "app/agent/memory/agent_memory_panel.h"
#include "app/agent/models/agent_model_selector.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/clarify_card.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/composer/composer_parts.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/header_controls.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/agent/workspace/view/partner_sidebar_frame.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/crm/deals/actions/action_center_empty_state.h"
#include "app/crm/deals/actions/action_center_tab.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/agent/workspace/workspace_page_host.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_agent_workspace_routes.h"

#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

namespace pageRoutes = agent_config_routes;

// Searches the whole widget tree for an exact text and skips hidden labels, so a label that exists
// on a body not shown now does not count. Null when there is none, which lets the callers wrap it
// in QVERIFY.
QLabel *visibleLabel(QWidget *root, const QString &text)
{
    for (QLabel *candidate : root->findChildren<QLabel *>())
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    return nullptr;
}

// The shown sidebar row whose name reads `name` (the rows draw their names).
PartnerSidebarRow *visiblePartnerRow(AgentWorkspacePage *page, const QString &name)
{
    // isVisible() is also false when a parent is hidden, so a row the sidebar lists while the page
    // shows its ring or error card is not returned.
    for (PartnerSidebarRow *row : page->view()->sidebarFrame()->sidebar()->visibleRows())
        if (row->nameText() == name && row->isVisible())
            return row;
    return nullptr;
}

// One cloud turn in the order its events arrive: the stored question, a thought, a tool call, its
// result, the answer, and `done` at the end. The tests look for the assistant_message text in the
// conversation. The delay stays at its default here; a caller that needs a slow turn sets delayMs
// on its copy.
AgentStreamScript answeredTurn()
{
    AgentStreamScript script;
    script.events = {{QStringLiteral("user_message"), Json{{"id", "srv_u1"}, {"content", "今日简报"}}},
                     {QStringLiteral("thinking"), Json{{"text", "先看今天的待办和跟进"}}},
                     {QStringLiteral("tool_call"),
                      Json{{"tools", Json::array({Json{{"tool", "search_clients"}, {"args", Json::object()}}})}}},
                     {QStringLiteral("observation"), Json{{"summary", "找到 3 位客户"}}},
                     {QStringLiteral("assistant_message"), Json{{"id", "srv_a1"}, {"content", "今天有 3 位客户待跟进。"}}},
                     {QStringLiteral("done"), Json::object()}};
    return script;
}

// One page over the shared client under its own theme, as the pictures show it.
struct ThemedClientPage
{
    // The page is given no session and supplies its own, which the tests reach through
    // page->session(). It therefore talks to whatever routes the test's fixture has set, and these
    // have to be in place before this constructor runs.
    ThemedClientPage(bool dark, QSize size)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new AgentWorkspacePage(nullptr, &root);
        layout->addWidget(page);
        root.resize(size);
        root.show();
    }

    // The page goes while its theme scope is still there.
    ~ThemedClientPage() { delete page; }

    // The order of these members matters. The provider needs the controller and the root at
    // construction, and it is destroyed before the root. Left to the root as its child, the page
    // would be deleted after the provider had gone, hence the explicit delete in the destructor.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    AgentWorkspacePage *page = nullptr;
};

} // namespace

// The page is built dark and switched to light once its partner has arrived, so the colours
// compared at the end must come from restyling live widgets and not from their construction.
void WorkspacePageTest::paletteSwitchRestylesThePage()
{
    PartnersModelsFixture fx;
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    ThemeController controller(AppThemeMode::dark);
    QWidget root;
    ThemeProvider provider(&controller, &root);
    auto *layout = new QVBoxLayout(&root);
    auto *page = new AgentWorkspacePage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 680);
    root.show();
    QVERIFY(waitUntil([&] { return page->session()->model()->partners().size() == 1; }));
    controller.setMode(AppThemeMode::light);
    QCoreApplication::processEvents();
    // Each text of the page, the partner rows included, reads in the new palette.
    QVERIFY(waitUntil([&] { return page->view()->header()->title() == QStringLiteral("小序"); }));
    QLabel *label = page->view()->header()->titleLabel();
    QCOMPARE(label->palette().color(QPalette::WindowText), AppPalette::light().textPrimary);
    PartnerSidebarRow *row = visiblePartnerRow(page, QStringLiteral("小序"));
    QVERIFY(row);
    // A label carries its colour in its palette, but the row paints its name itself, so the colour
    // has to be read from the style it paints with.
    QCOMPARE(row->nameStyle().color, AppPalette::light().textPrimary);
}

// Follows one turn from the first quick prompt through idle, running and idle again. In each phase
// the send button's look and the state of another chip must agree with the model's running flag.
void WorkspacePageTest::sendOffWhileTurnRuns()
{
    PartnersModelsFixture fx;
    FeatureFlags::setLocalAgent(false);
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    FakeAgentWorkspaceRoutes workspace(fx.backend);
    AgentStreamScript slow = answeredTurn();
    // Holds the scripted answer back so that the turn is still running while the stop button and
    // the inactive chip are checked.
    slow.delayMs = 150;
    workspace.routeStream(QStringLiteral("p1"), slow);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *page = new AgentWorkspacePage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 680);
    root.show();
    // The stream is routed for one partner, so the turn has to wait until the start has selected
    // it.
    QVERIFY(waitUntil([&] { return page->session()->model()->selectedPartnerId().has_value(); }));
    AgentComposer *composer = page->composer();
    QCOMPARE(composer->quickPromptChips().size(), std::size_t(6));
    QCOMPARE(composer->quickPromptChips()[2]->label(), QStringLiteral("查待跟进"));
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::idle);

    composer->quickPromptChips()[0]->activate();
    // There is no wait between the press and this check: activate() must set the running state
    // before it returns, or a second prompt could be pressed in the meantime.
    QVERIFY(page->session()->model()->running());
    QVERIFY(!composer->quickPromptChips()[1]->isActive());
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::stop);
    // Send and stop are one button. Its object name changes with its look, so a lookup by name
    // finds it as agent_chat_stop only during a turn.
    QCOMPARE(composer->sendButton()->objectName(), QStringLiteral("agent_chat_stop"));
    QVERIFY(waitUntil([&] { return !page->session()->model()->running(); }));
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::idle);
    QVERIFY(composer->quickPromptChips()[1]->isActive());
    QVERIFY(page->view()->conversation()->rowTexts().contains(QStringLiteral("今天有 3 位客户待跟进。")));
    const auto requests = workspace.streamRequests(QStringLiteral("p1"));
    QCOMPARE(requests.size(), 1);
    // A turn from a chip is marked as a quick command in the request body, which sets it apart
    // from typed text with the same words.
    QCOMPARE(FakeAgentWorkspaceRoutes::bodyOf(requests[0])["quick_command"].get<bool>(), true);
}

// The first load gets a 500 and must end in the error card; the card's reload button then has to
// bring the page to its normal view without a new page being made.
void WorkspacePageTest::loadErrorOffersRetry()
{
    PartnersModelsFixture fx;
    pageRoutes::routePartners(fx.backend, Json{{"detail", "boom"}}, 500);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *page = new AgentWorkspacePage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 700);
    root.show();
    QVERIFY(waitUntil([&] { return !page->session()->model()->loading(); }));
    QVERIFY(page->errorCard() && page->errorCard()->isVisible());
    QVERIFY(visibleLabel(page, QStringLiteral("加载失败")));
    QVERIFY(visibleLabel(page, QStringLiteral("首页加载失败，请稍后重试")));
    // The good answer takes the place of the 500 before the button is pressed, because the reload
    // asks the same route again.
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    page->errorCard()->reloadButton()->activate();
    // Compared with the ring's parent because the ring sits inside a body widget of its own, and
    // shownBody() gives that body. Nothing is awaited here, so the ring must be back by the time
    // activate() returns.
    QCOMPARE(page->shownBody(), page->loadingRing()->parentWidget());
    QVERIFY(waitUntil([&] { return page->session()->model()->partners().size() == 1; }));
    // The model can hold the partners before the sidebar has drawn them, so the row gets its own
    // wait.
    QVERIFY(waitUntil([&] { return visiblePartnerRow(page, QStringLiteral("小序")) != nullptr; }));
    QCOMPARE(page->shownBody(), static_cast<QWidget *>(page->view()));
}

// Takes the page through an answered turn, a refused turn and the trust dialog, once per theme.
// Each state is checked before it is grabbed, so a saved picture shows a state that has passed its
// checks.
void WorkspacePageTest::pictures()
{
    PartnersModelsFixture fx;
    FeatureFlags::setLocalAgent(false);
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序")),
                                                   pageRoutes::partnerJson(QStringLiteral("p2"), QStringLiteral("销售教练"))}));
    pageRoutes::routeSettings(fx.backend, Json{{"auto_mode", "standard"}, {"save_followup_auto", true}});
    FakeAgentWorkspaceRoutes workspace(fx.backend);
    AgentStreamScript refused;
    workspace.routeStreamSequence(QStringLiteral("p1"), {answeredTurn()});
    // The fixture and its routes outlive each page. The dark pass leaves p1 refusing with 503, so
    // the answered stream is routed again inside the loop before the first send of a pass.
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        ThemedClientPage shown(dark, QSize(1280, 720));
        QWidget &root = shown.root;
        AgentWorkspacePage *page = shown.page;
        WorkspaceSession *session = page->session();
        // Partners and settings arrive as separate answers. Both are awaited because the
        // permission label checked next depends on auto_mode: `standard` reads 信任并自动.
        QVERIFY(waitUntil([&] {
            return session->model()->partners().size() == 2 && session->model()->settings().auto_mode == u"standard";
        }));
        QCOMPARE(page->composer()->permissionSelector()->label(), QStringLiteral("信任并自动"));
        session->model()->openPanel(PanelContent::settings);
        QCoreApplication::processEvents();
        auto *behaviour = page->findChild<AgentBehaviourPanel *>();
        QVERIFY(behaviour && behaviour->isVisible());
        QVERIFY(behaviour->switchesShown());
        session->model()->closePanel();
        // The picker reaches its offline state on its own time. It is awaited here because the
        // last picture of the pass is taken of it.
        QVERIFY(waitUntil([&] { return page->composer()->modelSelector()->isOffline(); }));

        // An answered cloud turn.
        workspace.routeStream(QStringLiteral("p1"), answeredTurn());
        QVERIFY(runTask(session->sendTurn(QStringLiteral("今日简报"))));
        // Animations stay on in this test, so real time has to pass before the grab; handling the
        // queued events alone would not finish them.
        QTest::qWait(250);
        QVERIFY(page->view()->conversation()->rowTexts().contains(QStringLiteral("今天有 3 位客户待跟进。")));
        // Goes a step further than rowTexts(): some bubble must show the answer in a visible
        // markdown widget that holds exactly this text.
        const auto bubbles = page->view()->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](const MessageBubble *b) {
            return b->markdown() && b->markdown()->isVisible() && b->markdown()->text() == QStringLiteral("今天有 3 位客户待跟进。");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-page-answered") + suffix)));

        // A failed send.
        workspace.routeStreamRefusal(QStringLiteral("p1"), 503, R"({"detail":"busy"})");
        // The refused send passes the same check on runTask() as the answered one, so that result
        // does not tell whether the server took the turn. The failure has to be read from the
        // bubble.
        QVERIFY(runTask(session->sendTurn(QStringLiteral("再来一次"))));
        QTest::qWait(250); // the buttons' fade back in
        const auto sent = page->view()->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(sent.begin(), sent.end(), [](const MessageBubble *b) {
            // Bubbles of other kinds may have no error icon, so the pointer is tested first, and
            // the fill is touched only for a bubble whose icon is visible.
            return b->errorIcon() && b->errorIcon()->isVisible()
                && b->userFill()->toolTip() == QStringLiteral("发送失败，点击重试");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-page-failed") + suffix)));

        // The trust confirmation over the page.
        PreferencesStore::instance().remove(QString::fromLatin1(trustHintDismissedKey));
        // The dark pass ends with the dismissed flag stored as true, so the removal above puts the
        // light pass back to the state in which the question is asked. The task is kept in
        // `asking` and stays open until the dialog is answered.
        auto asking = confirmTrustAutoMode(page);
        QVERIFY(waitUntil([&] { return root.findChild<DialogFrame *>() != nullptr; }));
        auto *frame = root.findChild<DialogFrame *>();
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("切换到「信任并自动」"));
        QCoreApplication::processEvents();
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("agent-trust-dialog") + suffix)));
        // The box is ticked while the dialog is still open; pressing the button below ends it. The
        // stored flag is read back at the end to show that the choice was kept.
        root.findChild<LabeledCheckbox *>(QStringLiteral("agent_trust_dont_ask"))->activate();
        const auto buttons = frame->actionRow()->findChildren<Clickable *>();
        QVERIFY(!buttons.isEmpty());
        // Relies on the confirming button standing last in the row. The check above keeps last()
        // from being called on an empty list.
        buttons.last()->activate(); // 继续
        QVERIFY(waitUntil([&] { return asking.isReady(); }));
        QVERIFY(PreferencesStore::instance().getBool(QString::fromLatin1(trustHintDismissedKey)).value_or(false));
        page->composer()->modelSelector()->grab().save(artifactPath(QStringLiteral("agent-model-picker-offline") + suffix));
    }
}

// Runs in the on-device mode, where the conversation comes from the preferences and not from a
// server. One page per theme shows the kept messages, an archived partner in the sidebar and a
// failed message with its retry.
void WorkspacePageTest::archivedRetryAndKeptHistoryPictures()
{
    PartnersModelsFixture fx;
    FeatureFlags::setLocalAgent(true);
    UserTierState::set(UserTier::free);
    // The same JSON as for the other partners with the archive flag overwritten, so this flag is
    // what puts p3 into the archived section.
    Json archived = pageRoutes::partnerJson(QStringLiteral("p3"), QStringLiteral("旧项目搭档"));
    archived["is_archived"] = true;
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序")),
                                                   pageRoutes::partnerJson(QStringLiteral("p2"), QStringLiteral("销售教练")),
                                                   archived}));
    for (const bool dark : {true, false}) {
        // The conversation an earlier run of the program kept on the device.
        Json kept = Json::array();
        ChatMessage asked(QStringLiteral("u1"), ChatMessageType::userText, DateTime::now(), MessageStatus::sent);
        asked.text = QStringLiteral("上周的报价发给张总了吗");
        ChatMessage answered(QStringLiteral("a1"), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
        answered.text = QStringLiteral("已发给张总，约好周四回电。");
        kept.push_back(ChatHistoryStore::toJson(asked));
        kept.push_back(ChatHistoryStore::toJson(answered));
        // Stored under the id of p1, the partner whose conversation opens first, and before the
        // page exists, since the page reads it during its start. Written anew in each pass, so
        // both themes begin with the same two messages.
        PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("p1"), json::dump(kept));

        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        ThemedClientPage shown(dark, QSize(1400, 760));
        QWidget &root = shown.root;
        AgentWorkspacePage *page = shown.page;
        WorkspaceSession *session = page->session();
        // The number of partners shows that the answer has come, and loading() that the start is
        // over. The conversation is read right after this without a further wait.
        QVERIFY(waitUntil([&] { return session->model()->partners().size() == 3 && !session->model()->loading(); }));
        // Rows of earlier redraws go before the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The kept conversation shows again, answer and question.
        const QStringList shownTexts = page->view()->conversation()->rowTexts();
        // On a failure the message lists the texts of the rows, joined with a bar, to show what
        // the conversation held instead.
        QVERIFY2(shownTexts.contains(QStringLiteral("已发给张总，约好周四回电。")), qPrintable(shownTexts.join(u'|')));
        QVERIFY(shownTexts.contains(QStringLiteral("上周的报价发给张总了吗")));
        QVERIFY(visibleLabel(page, QStringLiteral("已归档")));
        QVERIFY(visiblePartnerRow(page, QStringLiteral("旧项目搭档")));
        // The archived partner sits in the sidebar's archived section, with its menu.
        PartnerSidebarRow *archivedRow = page->view()->sidebarFrame()->sidebar()->rowFor(QStringLiteral("p3"));
        QVERIFY(archivedRow && archivedRow->isVisible() && archivedRow->isArchivedRow());
        QVERIFY(archivedRow->moreButton());
        // The counterpart to the check on p3: without it, a sidebar that marked each row as
        // archived would pass.
        QVERIFY(!page->view()->sidebarFrame()->sidebar()->rowFor(QStringLiteral("p1"))->isArchivedRow());
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-page-kept-history-archived") + suffix)));

        // A failed message offers its retry.
        ChatMessage failed(QStringLiteral("temp_1"), ChatMessageType::userText, DateTime::now(), MessageStatus::error);
        failed.text = QStringLiteral("帮我约李总下周见面");
        // The text is an optional, so it has to be set on the line before it is dereferenced here.
        // The retry input carries the words that a press on the failed bubble would send again.
        failed.retryInput = RetryInput{*failed.text, {}};
        session->model()->addMessage(failed);
        // A plain processEvents() does not carry out deletes posted at this level. Sending them by
        // hand removes bubbles that were replaced, which findChildren() below could otherwise
        // still return.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QTest::qWait(250); // the buttons' fade back in
        const auto bubbles = page->view()->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](const MessageBubble *b) {
            return b->errorIcon() && b->errorIcon()->isVisible()
                && b->userFill()->toolTip() == QStringLiteral("发送失败，点击重试");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-page-retry") + suffix)));
        // Drops the save that the added message may have pending, so the failed message temp_1 is
        // not written over the kept conversation while the next pass is being set up.
        session->model()->cancelHistorySave();
    }
    // Tier and flag belong to the process and not to this test, so they are put back for the tests
    // that run after it.
    UserTierState::reset();
    FeatureFlags::setLocalAgent(false);
}

// Follows two starts on one page, the first failing and the second, from the reload button,
// succeeding. The page's own counter and the fixture's list of calls are both checked, so a start
// that ran twice would show in either.
void WorkspacePageTest::startsOnceAndReportsWithTheHomePageName()
{
    QStringList reported;
    // Page and error context are joined into one string, so a single comparison covers both: 首页, a
    // bar, then the message shown on the card.
    ShellRegistry::instance().setFeedbackOpener([&](QWidget *, const FeedbackRequest &request) {
        reported << request.page + QLatin1Char('|') + request.errorContext.value_or(QString());
    });
    WorkspacePageHost host(QSize(1280, 760), true, false, {}, false);
    // No value makes the partner load fail. An empty list would be a valid answer without partners
    // and would lead to the empty state, as layoutPictures() shows with both cases.
    host.fx.partners.reset();
    host.build();
    // The first frame shows the ring; the start runs once, after it.
    QCOMPARE(host.page->shownBody(), host.page->loadingRing()->parentWidget());
    QCOMPARE(host.page->loadingRing()->size(), QSize(24, 24));
    // Nothing has been awaited since build() returned, so a count of zero shows that building and
    // showing the page only schedules the start.
    QCOMPARE(host.page->bootstrapsStarted(), 0);
    QVERIFY(waitUntil([&] { return host.model()->loadError().has_value(); }));
    QCOMPARE(host.page->bootstrapsStarted(), 1);
    QCOMPARE(host.fx.calls.count(QStringLiteral("partners")), 1);
    ErrorCard *card = host.page->errorCard();
    QVERIFY(card && card->isVisible());
    QVERIFY(card->reportButton()->isEnabled());
    card->reportButton()->activate();
    QCOMPARE(reported, QStringList{QStringLiteral("首页|首页加载失败，请稍后重试")});
    // "重新加载": the ring again and a second start.
    host.fx.partners = std::vector<Partner>{testPartner(QStringLiteral("a"))};
    card->reloadButton()->activate();
    QCOMPARE(host.page->shownBody(), host.page->loadingRing()->parentWidget());
    // The second start is counted inside activate() itself, unlike the first one, which waited for
    // a frame. The partners call it makes is checked after ready(), when the total must be 2.
    QCOMPARE(host.page->bootstrapsStarted(), 2);
    QVERIFY(host.ready());
    QCOMPARE(host.page->shownBody(), static_cast<QWidget *>(host.view()));
    QCOMPARE(host.fx.calls.count(QStringLiteral("partners")), 2);
    // The registered opener holds a reference to the local list `reported`, so it has to be taken
    // out before the function returns.
    ShellRegistry::instance().setFeedbackOpener({});
}

// A request for the action centre that comes before the start is kept by the page and carried out
// later. The rest uses the opened panel: its example button, its quiet reload, a target the page
// ignores, and the automation view.
void WorkspacePageTest::actionCentreOpensAfterTheStart()
{
    WorkspacePageHost host(QSize(1280, 760), true, false, {}, false);
    // An empty list is routed before the page is built, because the empty state with its example
    // button is what this test needs from the tab.
    host.fx.backend.route("GET", QStringLiteral("/api/v1/agent/sales-actions"), FakeReply::json(R"({"items":[]})"));
    host.build();
    // Asked before the workspace has started: kept until the start opens it.
    host.page->open({SectionId::agent, section_target::actionCenter.toString(), {}});
    QVERIFY(host.page->actionCenterRequested());
    QVERIFY(!host.model()->sidePanelOpen());
    QVERIFY(host.ready());
    // Waited for separately, since the kept request is carried out after the start and ready()
    // does not cover it.
    QVERIFY(waitUntil([&] { return host.model()->sidePanelOpen(); }));
    QCOMPARE(host.model()->sidePanelContent(), PanelContent::actionCenter);
    WorkspaceSidePanel *panel = host.view()->sidePanel();
    QCOMPARE(panel->titleLabel()->text(), QStringLiteral("行动中心"));
    // The action centre, with nothing listed: its example fills the composer, sends nothing.
    auto *tab = qobject_cast<ActionCenterTab *>(panel->view());
    QVERIFY(tab);
    // While it loads, the tab's current view need not be the empty state, so the cast below has to
    // wait for the load to end.
    QVERIFY(waitUntil([tab] { return !tab->isLoading(); }));
    auto *emptyState = qobject_cast<ActionCenterEmptyState *>(tab->currentView());
    QVERIFY(emptyState);
    CorvanaButton *empty = emptyState->exampleButton();
    // A draft is put in first so that the comparison below tells replacing from appending: only
    // the example text may be left.
    host.page->composer()->setText(QStringLiteral("旧的草稿"));
    empty->activate();
    QCOMPARE(host.page->composer()->currentText(), QStringLiteral("帮我记一条下周三拜访华为"));
    // A widget can hold the focus only in an active window, and a test window may never become
    // active. In that case the focus part of the check is waived.
    QVERIFY(host.page->composer()->field()->hasFocus() || !host.root.isActiveWindow());
    QVERIFY(host.fx.streams.isEmpty());
    QVERIFY(!host.model()->running());
    // A sales action the agent changed moves the controller's counter: the tab reloads quietly.
    const int reads = host.fx.backend.countTo(QStringLiteral("/api/v1/agent/sales-actions"));
    // The reads so far were counted just before this, so the wait asks for one more than that
    // number and does not depend on how often the tab has loaded already.
    host.model()->controller()->raiseSalesActionRevision();
    QVERIFY(waitUntil([&] { return host.fx.backend.countTo(QStringLiteral("/api/v1/agent/sales-actions")) == reads + 1; }));
    QCOMPARE(tab->lastRefresh(), qint64(host.model()->controller()->salesActionRevision()));
    QVERIFY(!tab->isLoading());
    // Other targets are not the page's.
    host.model()->closePanel();
    host.page->open({SectionId::agent, QStringLiteral("tab"), {}});
    // Lets anything queued by open() run before the panel is checked; otherwise a late opening
    // would be missed.
    QCoreApplication::processEvents();
    QVERIFY(!host.model()->sidePanelOpen());
    // The automations tab is one of the panel's views.
    host.model()->openPanel(PanelContent::automation);
    QCoreApplication::processEvents();
    // Checked by the class name in the meta-object, which needs neither the tab's header nor a
    // cast.
    QVERIFY(panel->view()->inherits("corvana::AutomationTab"));
    QCOMPARE(panel->titleLabel()->text(), QStringLiteral("自动化"));
}

// Each entry names one branch of the test below. An entry without a branch ends in QFAIL there,
// and a branch without an entry is not run, so a new action needs both.
void WorkspacePageTest::actionsReachTheirOwners_data()
{
    QTest::addColumn<QString>("entry");
    for (const char *entry : {"selectPartner", "historyLoading", "messageList", "composer", "send", "sendQuickCommand",
                              "stop", "openPendingItems", "navigateToTarget", "confirm", "cancel", "modify",
                              "sendPlainText", "undoAgentAction", "fetchPlan", "runBriefQuickAction", "fillComposer",
                              "saveSettings", "creditCounter", "runCancelling", "confirmationRunning", "removeMessage",
                              "planBoard", "loadPlanBoard", "togglePlanStep", "createPartner", "copyWarReport",
                              "changeTrustChoice", "resendFailedMessage", "continuePlanGoal"})
        QTest::newRow(entry) << QString::fromLatin1(entry);
}

// Each row builds its own page, calls one action through page->actions() and looks for the effect
// where it belongs: the model, the controller, the recording shell, the fixture's streams or the
// fake routes. The reference `a` is taken once, so the actions must read current values when they
// are called.
void WorkspacePageTest::actionsReachTheirOwners()
{
    QFETCH(QString, entry);
    WorkspacePageHost host;
    // Declared after the host and therefore destroyed before it, which is why the page is deleted
    // by hand at the end of the test.
    FakeAgentWorkspaceRoutes routes(host.fx.backend);
    routes.routeConfirmPlain(QStringLiteral("plan-1"), 200);
    routes.routeRollback(QStringLiteral("act-1"));
    routes.routePlans(Json::array({Json{{"id", "plan-9"}, {"goal", "拿下华东"}, {"steps", Json::array()}}}));
    QVERIFY(host.ready());
    const WorkspaceActions &a = host.page->actions();
    AgentWorkspaceModel *model = host.model();
    WorkspaceSession *session = host.page->session();
    // Set after the start and before the action, so a turn that carries these values must have
    // asked the shell when it was sent.
    host.shell.clientId = QStringLiteral("c-7");
    host.shell.clientName = QStringLiteral("华为");
    host.shell.pendingId = QStringLiteral("pend-3");
    if (entry == u"selectPartner") {
        a.selectPartner(QStringLiteral("b"));
        QVERIFY(waitUntil([&] { return model->selectedPartnerId() == std::optional<QString>(QStringLiteral("b")); }));
    } else if (entry == u"historyLoading") {
        model->setHistoryLoading(true);
        QVERIFY(a.historyLoading());
        QVERIFY(host.view()->conversation()->historyRing()->isVisible());
        model->setHistoryLoading(false);
        QVERIFY(!a.historyLoading());
    } else if (entry == u"messageList") {
        QCOMPARE(a.messageList(), host.view()->conversation()->messageList());
    } else if (entry == u"composer") {
        QCOMPARE(a.composer(), static_cast<ComposerHandle *>(host.page->composer()));
    } else if (entry == u"send" || entry == u"sendQuickCommand" || entry == u"sendPlainText"
               || entry == u"runBriefQuickAction") {
        // These four ways to start a turn share one set of checks; the prompt and the
        // quick-command flag tell them apart.
        if (entry == u"send")
            a.send(QStringLiteral("你好"), false, false, {});
        else if (entry == u"sendQuickCommand")
            a.sendQuickCommand(QStringLiteral("今日简报"));
        else if (entry == u"sendPlainText")
            a.sendPlainText(QStringLiteral("  你好  "));
        else
            a.runBriefQuickAction(Json{{"label", "看看待跟进"}, {"text", "请列出待跟进客户"}});
        QVERIFY(waitUntil([&] { return !host.fx.streams.isEmpty(); }));
        const CloudStreamRequest &sent = host.fx.streams.first()->request;
        QCOMPARE(sent.quickCommand, entry == u"sendQuickCommand");
        // For the brief's action the prompt is searched for its label, 看看待跟进, and not for the
        // longer `text` that comes with it.
        const QString expected = entry == u"runBriefQuickAction" ? QStringLiteral("看看待跟进")
                                 : entry == u"sendQuickCommand"  ? QStringLiteral("今日简报")
                                                                 : QStringLiteral("你好");
        QVERIFY2(sent.prompt.contains(expected), qPrintable(sent.prompt));
        // The window's focus goes with the turn.
        QCOMPARE(sent.clientId, std::optional<QString>(QStringLiteral("c-7")));
        QCOMPARE(sent.clientName, std::optional<QString>(QStringLiteral("华为")));
        QCOMPARE(sent.pendingId, std::optional<QString>(QStringLiteral("pend-3")));
        // The fake stream stays open until it is ended here, which lets the turn finish before the
        // page is deleted.
        host.fx.streams.first()->end();
    } else if (entry == u"stop") {
        // The running flag is set by hand, without a stream. Stopping must clear it at once and
        // interrupt the selected partner, here `a`.
        model->setRunning(true);
        a.stop();
        QVERIFY(!model->running());
        QCOMPARE(host.fx.interrupts, QStringList{QStringLiteral("a")});
    } else if (entry == u"openPendingItems") {
        a.openPendingItems();
        QCOMPARE(host.shell.calls, QStringList{QStringLiteral("pending")});
    } else if (entry == u"navigateToTarget") {
        a.navigateToTarget(QStringLiteral("client:c-1:华为"));
        QCOMPARE(host.shell.calls, QStringList{QStringLiteral("navigate:client:c-1:华为")});
    } else if (entry == u"confirm" || entry == u"cancel" || entry == u"modify") {
        if (entry == u"confirm")
            a.confirm(QStringLiteral("plan-1"), Json{{"summary", "拜访"}});
        else if (entry == u"cancel")
            a.cancel(QStringLiteral("plan-1"));
        else
            a.modify(QStringLiteral("plan-1"), Json{{"summary", "改过"}});
        // The three answers to a plan go to one path, so the path alone cannot tell them apart.
        // The check is on user_action in the body: confirmed, cancelled or modified.
        QVERIFY(waitUntil([&] { return routes.requestsTo(FakeAgentWorkspaceRoutes::confirmPath(QStringLiteral("plan-1"))).size() == 1; }));
        const Json body = FakeAgentWorkspaceRoutes::bodyOf(routes.requestsTo(FakeAgentWorkspaceRoutes::confirmPath(QStringLiteral("plan-1")))[0]);
        const QString action = entry == u"confirm" ? QStringLiteral("confirmed") : entry == u"cancel" ? QStringLiteral("cancelled") : QStringLiteral("modified");
        QCOMPARE(QString::fromStdString(body["user_action"].get<std::string>()), action);
    } else if (entry == u"undoAgentAction") {
        a.undoAgentAction(QStringLiteral("act-1"));
        QVERIFY(waitUntil([&] { return routes.requestsTo(FakeAgentWorkspaceRoutes::rollbackPath(QStringLiteral("act-1"))).size() == 1; }));
    } else if (entry == u"fetchPlan") {
        auto fetching = a.fetchPlan(QStringLiteral("plan-9"));
        (void)runTaskValue(std::move(fetching));
        // The fetched value is dropped on purpose; what counts here is that the request went to
        // the address of this one plan.
        QVERIFY(waitUntil([&] { return !host.fx.backend.requestsTo(QStringLiteral("/api/v1/agent/plans/plan-9")).isEmpty(); }));
    } else if (entry == u"fillComposer") {
        a.fillComposer(QStringLiteral("写点什么"));
        QCOMPARE(host.page->composer()->currentText(), QStringLiteral("写点什么"));
    } else if (entry == u"saveSettings") {
        agent_config_routes::routeSettingsUpdate(host.fx.backend, Json{{"auto_mode", "standard"}});
        // Marks the trust hint as dismissed, so that changing to `standard` does not stop at the
        // confirmation dialog, which nothing in this branch would answer.
        PreferencesStore::instance().setBool(QString::fromLatin1(trustHintDismissedKey), true);
        AgentSettings next = model->settings();
        next.auto_mode = QStringLiteral("standard");
        a.saveSettings(next);
        // Both parts are needed: the new mode may show before the save is over, and the page
        // should not be deleted in the middle of it.
        QVERIFY(waitUntil([&] { return !model->settingsFlow()->settingsSaving() && model->settings().auto_mode == u"standard"; }));
    } else if (entry == u"creditCounter") {
        session->controller()->setCreditCounter(4);
        QCOMPARE(a.creditCounter(), 4);
    } else if (entry == u"runCancelling") {
        QVERIFY(!a.runCancelling());
        session->controller()->runState.cancelled = true;
        QVERIFY(a.runCancelling());
        // The flag was raised without a real run, so it is lowered again before the page goes.
        session->controller()->runState.cancelled = false;
    } else if (entry == u"confirmationRunning") {
        session->controller()->confirmRunning = true;
        QVERIFY(a.confirmationRunning());
        session->controller()->confirmRunning = false;
    } else if (entry == u"removeMessage") {
        ChatMessage card(QStringLiteral("card_1"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
        card.card = Json{{"type", "war_report"}};
        model->addMessage(card);
        model->setPendingCard(Json{{"type", "war_report"}});
        // This id stands for the pending card and not for a message. The message card_1 has the
        // same card type and must survive the call, so one message is left until its own id is
        // given.
        a.removeMessage(QStringLiteral("__strip__"));
        QVERIFY(!model->pendingCard());
        QCOMPARE(model->messages().size(), 1);
        a.removeMessage(QStringLiteral("card_1"));
        QVERIFY(model->messages().isEmpty());
    } else if (entry == u"planBoard" || entry == u"loadPlanBoard") {
        if (entry == u"planBoard") {
            // Opening the board loads it after the frame.
            model->openPanel(PanelContent::planBoard);
        } else {
            a.loadPlanBoard();
        }
        QVERIFY(waitUntil([&] { return a.planBoard().size() == 1; }));
        QVERIFY(!a.planBoardLoading());
        QVERIFY(!a.planBoardError());
        // Exactly one request on either way in: opening the panel must not load the board twice.
        QCOMPARE(routes.requestsTo(FakeAgentWorkspaceRoutes::plansPath()).size(), 1);
    } else if (entry == u"togglePlanStep") {
        a.togglePlanStep(QStringLiteral("plan-9"), QStringLiteral("1"), true);
        QVERIFY(waitUntil([&] { return !host.fx.backend.requestsTo(QStringLiteral("/api/v1/agent/plans/plan-9/steps/1/status")).isEmpty(); }));
    } else if (entry == u"createPartner") {
        // The new partner is both the answer to the creation and an entry of the partner list, so
        // it is also found if the list is read again before the selection.
        host.fx.created = testPartner(QStringLiteral("n"));
        host.fx.partners->push_back(*host.fx.created);
        a.createPartner();
        QVERIFY(waitUntil([&] { return model->selectedPartnerId() == std::optional<QString>(QStringLiteral("n")); }));
    } else if (entry == u"copyWarReport") {
        a.copyWarReport(QStringLiteral("本周战报：拜访 5 家"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("本周战报：拜访 5 家"));
        QVERIFY(host.fx.toasts.isEmpty() || !host.fx.toasts.contains(QStringLiteral("复制失败，请手动选择战报文本复制")));
    } else if (entry == u"changeTrustChoice") {
        agent_config_routes::routeSettingsUpdate(host.fx.backend, Json{{"auto_mode", "standard"}});
        PreferencesStore::instance().setBool(QString::fromLatin1(trustHintDismissedKey), true);
        // The choice trustAuto has to arrive in the settings as the mode `standard`. As in the
        // saveSettings branch, the stored hint keeps the dialog away.
        a.changeTrustChoice(AgentPermissionMode::trustAuto);
        QVERIFY(waitUntil([&] { return model->settings().auto_mode == u"standard" && !model->settingsFlow()->settingsSaving(); }));
    } else if (entry == u"resendFailedMessage") {
        ChatMessage failed(QStringLiteral("temp_9"), ChatMessageType::userText, DateTime::now(), MessageStatus::error);
        failed.text = QStringLiteral("帮我约李总");
        failed.retryInput = RetryInput{*failed.text, {}};
        model->addMessage(failed);
        // The message is already in the conversation when it is sent again, as it would be after a
        // real failure. Its retry text must turn up in the new prompt.
        a.resendFailedMessage(failed);
        QVERIFY(waitUntil([&] { return !host.fx.streams.isEmpty(); }));
        QVERIFY(host.fx.streams.first()->request.prompt.contains(QStringLiteral("帮我约李总")));
        host.fx.streams.first()->end();
    } else if (entry == u"continuePlanGoal") {
        a.loadPlanBoard();
        QVERIFY(waitUntil([&] { return a.planBoard().size() == 1; }));
        // Opened so that there is something to close: the action must leave the board and show the
        // conversation. The plan's goal 拿下华东 is sent as 继续：拿下华东.
        model->openPanel(PanelContent::planBoard);
        a.continuePlanGoal(a.planBoard().first());
        QVERIFY(waitUntil([&] { return !host.fx.streams.isEmpty(); }));
        QVERIFY(!model->sidePanelOpen());
        QVERIFY(host.fx.streams.first()->request.prompt.contains(QStringLiteral("继续：拿下华东")));
        host.fx.streams.first()->end();
    } else {
        QFAIL("entry without a check");
    }
    // The page and its calls end before the routes they answer from go.
    delete host.page;
    // The host's destructor deletes the page too; null turns that into a no-op instead of a second
    // delete.
    host.page = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(waitUntil([] { return true; }));
}

// The card below the chat answers through the page's send: its turn is about
// the client the window is on now, not the one of the send before it.
void WorkspacePageTest::cardAnswerCarriesTheWindowNow()
{
    WorkspacePageHost host;
    QVERIFY(host.ready());
    AgentWorkspaceModel *model = host.model();
    host.shell.clientId = QStringLiteral("c-1");
    host.shell.clientName = QStringLiteral("华为");
    host.shell.pendingId = QStringLiteral("pend-1");
    host.page->actions().send(QStringLiteral("查华为"), false, false, {});
    QVERIFY(waitUntil([&] { return host.fx.streams.size() == 1; }));
    host.fx.streams[0]->end();
    // The first turn has to be over before the card is answered, because the second one is
    // expected as a stream of its own.
    QVERIFY(waitUntil([&] { return !model->running(); }));
    host.shell.clientId = QStringLiteral("c-7");
    host.shell.clientName = QStringLiteral("比亚迪");
    // Cleared rather than changed, so the test also shows that a missing value is taken over and
    // pend-1 does not linger in the next request.
    host.shell.pendingId.reset();
    model->setPendingCard(Json{{"type", "cannot_do"}, {"suggestions", Json::array({"今天先跟进谁？"})}});
    CorvanaButton *suggestion = nullptr;
    // The button appears when the card is drawn. The pointer is looked up afresh in each round, so
    // it is not left on a button from an earlier drawing.
    QVERIFY(waitUntil([&] {
        suggestion = host.view()->findChild<CorvanaButton *>(QStringLiteral("output_cannot_do_suggestion"));
        return suggestion && suggestion->isVisible();
    }));
    QTest::mouseClick(suggestion, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return host.fx.streams.size() == 2; }));
    const CloudStreamRequest &sent = host.fx.streams[1]->request;
    QVERIFY2(sent.prompt.contains(QStringLiteral("今天先跟进谁？")), qPrintable(sent.prompt));
    QCOMPARE(sent.clientId, std::optional<QString>(QStringLiteral("c-7")));
    QCOMPARE(sent.clientName, std::optional<QString>(QStringLiteral("比亚迪")));
    QCOMPARE(sent.pendingId, std::optional<QString>());
    host.fx.streams[1]->end();
}

// On the page, below the card stack: at the view's end the newest question
// stands whole just below the top edge (it stood 12 px cut there).
void WorkspacePageTest::sentQuestionStandsWholeOnThePage()
{
    // Uses the on-device mode, where the replies come from the fixture's script. Four short turns
    // are sent one after the other, since each must end before the next begins.
    WorkspacePageHost host({1200, 800}, true, true);
    QVERIFY(host.ready());
    for (int i = 0; i < 4; ++i) {
        host.fx.script->reply =
            LocalAgentReply{QStringLiteral("您当前共有 0 个客户。"), QStringLiteral("semantic_route"), std::nullopt};
        host.page->actions().send(QStringLiteral("客户有多少 %1").arg(i), false, false, {});
        QVERIFY(waitUntil([&] { return !host.model()->running(); }));
    }
    MessageList *list = host.view()->conversation()->messageList();
    QScrollBar *bar = list->scrollArea()->verticalScrollBar();
    // At the view's end, once the answer's reveal and the list's frame tasks have run.
    int top = -1;
    const bool whole = waitUntil([&] {
        // The last row is the answer and the one before it the question. The text is compared as
        // well, so the position is not measured while an older question still stands in that row.
        MessageBubble *question = list->bubbleAt(list->rowCount() - 2);
        if (bar->maximum() <= 0 || !question || question->inputs().message.text != QStringLiteral("客户有多少 3"))
            return false;
        // Scrolled again in each round because the maximum can grow while rows are still being
        // laid out; one jump could end above the real end.
        bar->setValue(bar->maximum());
        top = question->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)).y();
        // The bubble's top may lie 4 to 16 px below the viewport's edge. A negative value means it
        // is cut off, and -1 in the failure message can also mean that no position was measured.
        return top >= 4 && top <= 16;
    });
    QVERIFY2(whole, qPrintable(QString::number(top)));
}

void WorkspacePageTest::reopenedPanelReadsAgain()
{
    // Closed and opened again, the memory panel reads the memories and the
    // profile anew: a memory kept or a profile saved meanwhile shows.
    WorkspacePageHost host(QSize(1280, 760));
    QVERIFY(host.ready());
    // The tab is picked by its index, and the label is checked next so that a change in the order
    // of the tabs is noticed here.
    RailPanelTab *memory = host.view()->sidebarFrame()->sidebar()->panelTabs().at(4);
    QCOMPARE(memory->label(), QStringLiteral("记忆"));
    WorkspaceSidePanel *panel = host.view()->sidePanel();
    QTest::mouseClick(memory, Qt::LeftButton, {}, memory->rect().center());
    QVERIFY(waitUntil([&] { return qobject_cast<AgentMemoryPanel *>(panel->view()) != nullptr; }));
    // A QPointer turns null when the first panel is deleted, so a new panel that happens to get
    // the same address is not mistaken for the old one.
    const QPointer<QWidget> first = panel->view();
    const QString profilePath = QStringLiteral("/api/v1/agent/profile");
    QVERIFY(waitUntil([&] { return host.fx.backend.countTo(profilePath) == 1; }));
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton, {}, panel->closeButton()->rect().center());
    QVERIFY(!host.model()->sidePanelOpen());
    QTest::mouseClick(memory, Qt::LeftButton, {}, memory->rect().center());
    QVERIFY(host.model()->sidePanelOpen());
    // The side panel may have no view for a moment, so the view must exist and differ from the
    // first. The profile count, 1 before and 2 after, then shows that the new panel did its own
    // reading.
    QVERIFY(waitUntil([&] { return panel->view() && panel->view() != first.data(); }));
    QVERIFY(qobject_cast<AgentMemoryPanel *>(panel->view()));
    QVERIFY(waitUntil([&] { return host.fx.backend.countTo(profilePath) == 2; }));
}

// Feeds 40 deltas into one message and checks that nothing around it is rebuilt: the composer and
// the list stay the same objects, and the counters for sidebar rows and panel views do not move.
void WorkspacePageTest::streamingKeepsTheComposer()
{
    WorkspacePageHost host;
    QVERIFY(host.ready());
    AgentComposer *composer = host.page->composer();
    PartnerSidebar *sidebar = host.view()->sidebarFrame()->sidebar();
    MessageList *list = host.view()->conversation()->messageList();
    const int rowsBefore = sidebar->rowsCreated();
    composer->setTextAndFocus(QStringLiteral("下周三拜访华为"));
    QTextCursor cursor = composer->field()->textCursor();
    // Position 3 lies inside the text. Setting the text again would move the cursor away from
    // there, so this catches a composer that is refilled with the same words.
    cursor.setPosition(3);
    composer->field()->setTextCursor(cursor);
    const int panelViews = host.view()->sidePanel()->viewsBuilt();
    // A streamed answer: each delta replaces the message and notifies.
    ChatMessage answer(QStringLiteral("a1"), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    answer.text = QString();
    host.model()->setRunning(true);
    host.model()->addMessage(answer);
    // The message keeps its id while its text grows by one character a round. Events are handled
    // in each round, so the updates are drawn one by one and are not merged into a single redraw.
    for (int i = 0; i < 40; ++i) {
        answer.text = answer.text.value_or(QString()) + QStringLiteral("字");
        host.model()->replaceMessage(answer);
        host.model()->setStatusText(QStringLiteral("思考中 %1s…").arg(i));
        QCoreApplication::processEvents();
    }
    host.model()->setRunning(false);
    QCoreApplication::processEvents();
    QCOMPARE(host.page->composer(), composer);
    QCOMPARE(host.view()->conversation()->composer(), composer);
    QCOMPARE(host.view()->conversation()->messageList(), list);
    QCOMPARE(composer->currentText(), QStringLiteral("下周三拜访华为"));
    QCOMPARE(composer->field()->textCursor().position(), 3);
    QCOMPARE(sidebar->rowsCreated(), rowsBefore);
    QCOMPARE(host.view()->sidePanel()->viewsBuilt(), panelViews);
    QVERIFY(host.view()->conversation()->rowTexts().contains(QString(40, QChar(u'字'))));
}

// The partner's conversation comes in behind the loading ring, the list
// hidden: shown again, it opens at its end, not on the unbuilt rows at the top.
void WorkspacePageTest::switchBackOpensTheConversationAtItsEnd()
{
    // Not built yet, so that the long conversation of partner `a` is in the fixture before the
    // session first asks for it.
    WorkspacePageHost host({1280, 800}, true, false, {}, false);
    ServerConversation conversation;
    conversation.ok = true;
    // All messages share one time and so one day. That gives a single separator, and with 20
    // questions and 20 answers the 41 rows counted below.
    const DateTime at = DateTime::now();
    for (int i = 0; i < 20; ++i) {
        ChatMessage question(QStringLiteral("u%1").arg(i), ChatMessageType::userText, at, MessageStatus::sent);
        question.text = QStringLiteral("第 %1 个问题").arg(i);
        ChatMessage answer(QStringLiteral("a%1").arg(i), ChatMessageType::agentText, at, MessageStatus::sent);
        answer.text = QStringLiteral("第 %1 个回答。\n\n").arg(i) + QStringLiteral("这是一段较长的说明文字。").repeated(16);
        conversation.messages << question << answer;
    }
    host.fx.conversations.insert(QStringLiteral("a"), conversation);
    host.build();
    QVERIFY(host.ready());
    MessageList *list = host.view()->conversation()->messageList();
    QScrollBar *bar = list->scrollArea()->verticalScrollBar();
    // A list that has not been laid out has value and maximum both at 0 and would look as if it
    // stood at its end, so the maximum must be above 0 and the last row built and visible.
    const auto atEnd = [list, bar] {
        return list->isVisible() && bar->maximum() > 0 && bar->value() == bar->maximum()
            && list->rowContent(list->rowCount() - 1) && list->rowHost(list->rowCount() - 1)->isVisible();
    };
    QTRY_VERIFY(atEnd());
    // Tall enough that the rows at the top are left unbuilt.
    QVERIFY(!list->rowContent(0));

    QVERIFY(runTask(host.page->session()->switchPartner(QStringLiteral("b"))));
    // Partner `b` has no messages, so the list must show its empty form before the way back is
    // tested; otherwise the old scroll position might simply have been kept.
    QTRY_VERIFY(list->isVisible() && list->isEmptyForm());
    QVERIFY(runTask(host.page->session()->switchPartner(QStringLiteral("a"))));
    QCOMPARE(list->rowCount(), 41); // the day's separator and 40 messages
    QTRY_VERIFY2(atEnd(), qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    // Built around the end only; the day's separator far above waits for a scroll.
    QVERIFY(!list->rowContent(0));
    // Scrolling to the top must build the rows that were left out, first the separator and then
    // the first question.
    bar->setValue(0);
    QTRY_VERIFY(list->rowContent(0) && list->rowContent(1));
}

// Regression: in the on-device mode a card taken off the conversation came
// back after a restart (the removal scheduled no save).
void WorkspacePageTest::dismissedCardStaysGoneAfterARestart()
{
    // Held back from building because the stored conversation, one question and one card, must be
    // in the preferences before the page loads it.
    WorkspacePageHost host({1280, 800}, true, true, {}, false);
    ChatMessage asked(QStringLiteral("u1"), ChatMessageType::userText, DateTime::now(), MessageStatus::sent);
    asked.text = QStringLiteral("帮我记一条跟进");
    ChatMessage question(QStringLiteral("c1"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    question.card = Json{{"type", "clarify"}, {"message", "记给哪位客户？"}, {"options", {"华兴机械", "北辰物流"}}};
    Json kept = Json::array({ChatHistoryStore::toJson(asked), ChatHistoryStore::toJson(question)});
    PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("a"), json::dump(kept));
    host.build();
    QVERIFY(host.ready());
    ClarifyCard *clarify = nullptr;
    // QTRY_VERIFY evaluates its expression again and again, so the card is looked up anew each
    // time, and the skip button is touched only once a card was found.
    QTRY_VERIFY((clarify = host.view()->conversation()->messageList()->findChild<ClarifyCard *>())
                && clarify->skipButton()->isVisible());
    QTest::mouseClick(clarify->skipButton(), Qt::LeftButton);
    QTRY_COMPARE(host.model()->messages().size(), 1);

    host.page->session()->close(); // as the program leaves: the pending save runs
    // Loading before asking for the cached list makes the check about the history as it stands
    // after close(). One message, u1, may be left; the card c1 must be gone.
    ChatHistoryStore::load(QStringLiteral("a"));
    const std::optional<QList<ChatMessage>> stored = ChatHistoryStore::cached(QStringLiteral("a"));
    QVERIFY(stored);
    QCOMPARE(stored->size(), 1);
    QCOMPARE(stored->first().id, QStringLiteral("u1"));
}

// Each block builds a host of its own for one width or state and ends it before the next begins,
// so nothing set on one model reaches another picture. The whole series runs once per theme.
void WorkspacePageTest::layoutPictures()
{
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        {
            // Desktop with the settings panel, a selected rail-free sidebar and the files chip.
            WorkspacePageHost host(QSize(1400, 820), dark);
            QVERIFY(host.ready());
            host.model()->setAgentBrief(Json{{"pending_count", 3}});
            host.model()->setSessionFileCount(2);
            host.model()->openPanel(PanelContent::settings);
            // The model's changes above reach the widgets here. The brief with three pending items
            // must light the badge, and the file count of 2 must be the chip's text.
            QCoreApplication::processEvents();
            WorkspaceHeader *header = host.view()->header();
            QCOMPARE(header->title(), QStringLiteral("搭档a"));
            QVERIFY(header->sessionFilesChip()->isVisible());
            QCOMPARE(header->sessionFilesChip()->text(), QStringLiteral("2"));
            QVERIFY(header->contextButton()->badgeShown());
            // At 1400 px the panel stands beside the conversation; at 900 px, in the tablet block
            // below, it floats over a scrim.
            QVERIFY(host.view()->panelInline());
            QCOMPARE(host.view()->sidePanel()->titleLabel()->text(), QStringLiteral("设置"));
            QVERIFY(host.page->findChild<AgentBehaviourPanel *>()->isVisible());
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-desktop-settings") + suffix)));

            // The popover, wide.
            header->contextButton()->activate();
            QCoreApplication::processEvents();
            QVERIFY(host.view()->popover()->chips()->selector()->isVisible());
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-popover-wide") + suffix)));
            host.view()->popover()->close();
            // Closing does not remove the popover at once. It has to be gone before the rail is
            // pictured.
            QVERIFY(waitUntil([&] { return !host.view()->popover(); }));

            // The folded rail with the settings icon selected.
            host.model()->setSidebarCollapsed(true);
            QCoreApplication::processEvents();
            PartnerSidebar *sidebar = host.view()->sidebarFrame()->sidebar();
            QVERIFY(!sidebar->isExpandedLayout());
            RailIconButton *settingsIcon = nullptr;
            // The folded rail shows icons without text, so the settings button is recognised by
            // its tooltip.
            for (RailIconButton *b : sidebar->railPanelButtons())
                if (b->toolTip() == QStringLiteral("设置"))
                    settingsIcon = b;
            QVERIFY(settingsIcon && settingsIcon->isSelected());
            const QImage icon = settingsIcon->grab().toImage();
            // Counts the pixels close to the accent colour. The tolerance of 16 and the low bar of
            // more than 10 leave room for smoothed edges, while an icon in another colour stays
            // near zero.
            int accent = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    accent += nearColour(icon.pixelColor(x, y), palette.accent, 16) ? 1 : 0;
            QVERIFY(accent > 10);
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-folded-rail") + suffix)));
            host.model()->setSidebarCollapsed(false);
        }
        {
            // Tablet: the panel floats over the scrim.
            WorkspacePageHost host(QSize(900, 760), dark);
            QVERIFY(host.ready());
            // The scrim darkens what lies below it by the palette's overlay colour.
            const QPoint spot(host.view()->sidebarFrame()->width() + 30, 60);
            // Taken before the panel opens, at the same point that is read again under the scrim.
            // The point lies 30 px to the right of the sidebar, so the sidebar's own colours are
            // not measured.
            const QColor below = host.root.grab().toImage().pixelColor(spot);
            host.model()->openPanel(PanelContent::memory);
            QCoreApplication::processEvents();
            QVERIFY(host.view()->panelScrim()->isVisible());
            const QColor dimmed = host.root.grab().toImage().pixelColor(spot);
            // The expected colour is the earlier one with the palette's scrim laid over it, and a
            // difference of up to 6 is accepted for rounding. The colour found is printed on a
            // failure.
            QVERIFY2(nearColour(dimmed, layerOver(below, palette.scrim), 6), qPrintable(dimmed.name()));
            QCOMPARE(host.view()->sidePanel()->titleLabel()->text(), QStringLiteral("记忆"));
            QVERIFY(host.view()->sidePanel()->view()->findChild<QLabel *>() != nullptr);
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-tablet-scrim") + suffix)));
        }
        {
            // Mobile: the drawer; then the popover folded behind "更多".
            WorkspacePageHost host(QSize(720, 760), dark);
            QVERIFY(host.ready());
            host.model()->openSidebarDrawer();
            QCoreApplication::processEvents();
            QVERIFY(host.view()->drawerShown());
            QVERIFY(host.view()->header()->menuButton()->isVisible());
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-mobile-drawer") + suffix)));
            // The drawer is closed first so that it does not lie in the popover's picture. At 720
            // px the chips no longer fit and the more chip appears, while at 1400 px the selector
            // itself was visible.
            host.model()->closeSidebarDrawer();
            host.view()->openContextPopover();
            QCoreApplication::processEvents();
            QVERIFY(host.view()->popover()->chips()->moreChip()->isVisible());
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-popover-folded") + suffix)));
            host.view()->popover()->close();
        }
        {
            // No partners.
            WorkspacePageHost host(QSize(1280, 760), dark, false, {}, false);
            // An empty list is a valid answer: the page must offer to create a partner and not
            // show the error card, which the next block gets by having no list at all.
            host.fx.partners = std::vector<Partner>{};
            host.build();
            // ready() cannot be used here, because it also waits for a selected partner and there
            // is none to select.
            QVERIFY(waitUntil([&] { return !host.model()->loading(); }));
            QCoreApplication::processEvents();
            QCOMPARE(host.view()->header()->title(), QStringLiteral("Agent"));
            QVERIFY(host.view()->emptyState()->isVisible());
            QVERIFY(!host.view()->conversation()->isVisible());
            QVERIFY(!host.view()->header()->sessionFilesChip()->isVisible());
            auto *create = static_cast<EmptyState *>(host.view()->emptyState())->actionButton();
            QCOMPARE(create->label(), QStringLiteral("新建搭档"));
            QVERIFY(visibleLabel(host.view(), QStringLiteral("还没有搭档")));
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-no-partners") + suffix)));
        }
        {
            // The error view.
            WorkspacePageHost host(QSize(1280, 760), dark, false, {}, false);
            host.fx.partners.reset();
            host.build();
            // The card may not exist yet while the load is running, so the pointer is tested
            // before its visibility.
            QVERIFY(waitUntil([&] { return host.page->errorCard() && host.page->errorCard()->isVisible(); }));
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-error") + suffix)));
        }
        {
            // A confirm bar with its note, then another partner's run with the blocked notice.
            WorkspacePageHost host(QSize(1280, 760), dark);
            QVERIFY(host.ready());
            // A plan_confirm card has to go to the bar of the column, with the plan card inside it
            // and the note about confirming beside it.
            host.model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "p-1"}, {"tool", "save_followup"},
                                              {"preview", "新建跟进：已拜访华为，约下周三回访"}, {"args", Json::object()}});
            QCoreApplication::processEvents();
            ConversationColumn *column = host.view()->conversation();
            QVERIFY(column->confirmBar()->isVisible());
            QVERIFY(column->confirmBarContent()->planCard()->isVisible());
            QCOMPARE(column->confirmNote()->plainText(), QStringLiteral("当前为操作前确认"));
            QVERIFY(column->confirmNote()->isVisible());
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-confirm-bar") + suffix)));
            // The card is cleared before the next state is set, so the second picture shows the
            // notice without the confirm bar.
            host.model()->setPendingCard(std::nullopt);
            // The run belongs to `b` while `a` is the selected partner, and that difference makes
            // the composer show the notice. The owner is set before the running flag, so the run
            // is not taken for one of `a` in between.
            host.model()->setRunningPartnerId(QStringLiteral("b"));
            host.model()->setRunning(true);
            QCoreApplication::processEvents();
            QCOMPARE(column->composer()->inputs().blockedText, std::optional<QString>(QString::fromUtf16(otherPartnerBusyNotice)));
            QVERIFY(visibleLabel(column, QString::fromUtf16(otherPartnerBusyNotice)));
            QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("workspace-blocked-notice") + suffix)));
            // Ends the pretended run before the host is destroyed at the end of the block.
            host.model()->setRunning(false);
        }
    }
}

} // namespace corvana::test
