/*
 * Runs the agent's cards on a whole workspace page against fake backend routes. CardsPage builds
 * the page, and a test calls ready() before it touches the session or the model. From there a card
 * arrives through a scripted stream or is set on the model, and the test looks for the widget it
 * produced. Clicks are followed the other way, to the request the fake backend received. The
 * long-chat test works on a bare message list instead and counts the cards that were built.
 */
#include "tests/agent/workspace/cards_on_page_test.h"

#include "app/agent/workspace/cards/action_log.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/reply_footer.h"
#include "app/agent/workspace/cards/structured_output_card.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_agent_workspace_routes.h"

#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// One workspace page in a shown window, with a single partner "p1" on the fake backend. Streams
// are routed for that id, so a turn sent by a test finds its script.
struct CardsPage
{
    CardsPage()
    {
        // The flag is global to the process, which is why the destructor resets it for the tests
        // that follow.
        FeatureFlags::setLocalAgent(false);
        agent_config_routes::routePartners(
            fx.backend, Json::array({agent_config_routes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
        auto *layout = new QVBoxLayout(&root);
        // Created after the partner route is in place. The window is its parent and deletes it.
        page = new AgentWorkspacePage(nullptr, &root);
        layout->addWidget(page);
        root.resize(1280, 860);
        root.show();
    }
    ~CardsPage() { FeatureFlags::resetAll(); }

    // Loads the workspace and waits until a partner is selected and loading has ended. False means
    // the bootstrap failed or the wait ran out.
    bool ready()
    {
        WorkspaceSession *live = page->session();
        return runTask(live->bootstrapWorkspace()) && waitUntil([live] {
                   return live->model()->selectedPartnerId().has_value() && !live->model()->loading();
               });
    }
    [[nodiscard]] ConversationColumn *column() const { return page->view()->conversation(); }
    // Null while the stack shows no card or a card of another kind, so a test can poll this until
    // the panel appears.
    [[nodiscard]] AgentOutputPanel *outputPanel() const
    {
        return qobject_cast<AgentOutputPanel *>(column()->cardStack()->workspaceCard());
    }

    // The order of these members matters: the routes use the backend inside fx, so fx comes first.
    // Destruction runs backwards, taking down the window and its page while the backend still
    // exists.
    PartnersModelsFixture fx;
    FakeAgentWorkspaceRoutes workspace{fx.backend};
    QWidget root;
    AgentWorkspacePage *page = nullptr;
};

// A bar chart with two values, which a test can recognise as two bar rows.
Json structuredCard()
{
    return Json{{"type", "structured_output"},
                {"scenario", "data_insight"},
                {"data", Json{{"title", "本月线索"},
                              {"chart_specs", Json::array({Json{{"type", "bar"},
                                                                {"series", Json::array({Json{{"name", "官网"}, {"value", 5}},
                                                                                        Json{{"name", "展会"}, {"value", 10}}})}}})}}}};
}

} // namespace

// Follows a card through a full turn: it arrives in the last event of the stream, shows below the
// chat, and leaves the trace id that the footer's rating needs.
void CardsOnPageTest::streamedCardBelowTheChat()
{
    CardsPage p;
    AgentStreamScript script;
    // The card, the trace id and the answer text all come with "done", so nothing can be checked
    // before the turn has ended.
    script.events = {{QStringLiteral("user_message"), Json{{"id", "srv_u1"}, {"content", "卡片 structured_output"}}},
                     {QStringLiteral("done"), Json{{"status", "done"},
                                                   {"content", "这是一张卡片。"},
                                                   {"cards", Json::array({structuredCard()})},
                                                   {"execution_trace_id", "tr-9"},
                                                   {"credit_consumed", 2}}}};
    p.workspace.routeStream(QStringLiteral("p1"), script);
    p.workspace.routeFeedback({200});
    QVERIFY(p.ready());
    auto sending = p.page->session()->sendTurn(QStringLiteral("卡片 structured_output"));
    // Not running is also the state before a turn starts, so the wait asks for the panel as well.
    QVERIFY(waitUntil([&] { return !p.page->session()->model()->running() && p.outputPanel(); }));
    AgentOutputPanel *panel = p.outputPanel();
    // The kind of view is confirmed here, which makes the static_cast on the next line valid.
    QVERIFY(qobject_cast<StructuredOutputCard *>(panel->cardView()));
    QCOMPARE(static_cast<StructuredOutputCard *>(panel->cardView())->barRows().size(), 2);
    // The answer's footer rates against the turn's trace.
    ReplyFooter *footer = nullptr;
    QVERIFY(waitUntil([&] {
        // Looked up anew on each poll, so no footer pointer is kept from one round to the next.
        // The last one is taken as the footer of the newest answer.
        const QList<ReplyFooter *> footers = p.column()->messageList()->findChildren<ReplyFooter *>();
        footer = footers.isEmpty() ? nullptr : footers.last();
        return footer != nullptr;
    }));
    footer->helpfulButton()->activate();
    QVERIFY(waitUntil([&] { return !p.workspace.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).isEmpty(); }));
    // The helpful button stands for a rating of 5, and "tr-9" is the trace id from the "done"
    // event. Comparing the whole body also rules out extra fields.
    QVERIFY(FakeAgentWorkspaceRoutes::bodyOf(p.workspace.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).first())
            == (Json{{"trace_id", "tr-9"}, {"rating", 5}}));
    // Lets pending layout and paint events run before the picture is taken. The picture is saved
    // for people to look at and is not compared.
    QTest::qWait(20);
    QVERIFY(p.root.grab().save(artifactPath(QStringLiteral("cards_on_page_structured.png"))));
}

void CardsOnPageTest::actionLogOnlyWithRecords()
{
    // 09:05 lies between the record's creation at 09:04 and its undo deadline at 09:10, so undo is
    // still open. On the real clock the deadline would be long past.
    ClockAt clock(DateTime::local(2025, 3, 3, 9, 5));
    CardsPage p;
    QVERIFY(p.ready());
    AgentWorkspaceModel *model = p.page->session()->model();
    // The log section is part of the output panel, so a card has to be present before the section
    // can be looked for.
    model->setPendingCard(Json{{"type", "stat"}, {"metric", "client_count"}, {"value", 12}});
    AgentOutputPanel *panel = p.outputPanel();
    QVERIFY(panel);
    QVERIFY(!panel->actionLogSection());
    model->setAgentActionRecords(Json::array({Json{{"id", "a1"},
                                                   {"trigger_tool", "save_followup"},
                                                   {"status", "committed"},
                                                   {"item_count", 1},
                                                   {"created_at", "2025-03-03T09:04:00"},
                                                   {"quick_undo_deadline", "2025-03-03T09:10:00"}}}));
    // The same panel is asked again without running the event loop, so the section must appear in
    // place as soon as the records change.
    QVERIFY(panel->actionLogSection());
    QVERIFY(cardLabelTexts(panel->actionLogSection()).contains(QStringLiteral("Agent 操作记录")));
    QVERIFY(cardLabelTexts(panel->actionLogSection()).contains(QStringLiteral("写入跟进")));
    // Routed before the click, so that the rollback and the reloads of actions and brief have an
    // answer waiting.
    p.workspace.routeRollback(QStringLiteral("a1"));
    p.workspace.routeActions(Json::array());
    p.workspace.routeBrief(Json::object());
    CorvanaButton *undo = nullptr;
    for (CorvanaButton *b : panel->actionLogSection()->findChildren<CorvanaButton *>())
        if (b->label() == u"撤销")
            undo = b;
    // Covers a missing button as well as one that is shown but disabled.
    QVERIFY(undo && undo->isActive());
    undo->activate();
    QVERIFY(waitUntil([&] { return !p.workspace.requestsTo(FakeAgentWorkspaceRoutes::rollbackPath(QStringLiteral("a1"))).isEmpty(); }));
    model->setAgentActionRecords(Json::array());
    // The pending card is still set, so the panel stays and just its log section goes.
    QVERIFY(!p.outputPanel()->actionLogSection());
}

void CardsOnPageTest::chipsFollowTheTurn()
{
    CardsPage p;
    QVERIFY(p.ready());
    AgentWorkspaceModel *model = p.page->session()->model();
    model->setSuggestions({QStringLiteral("今天先跟进谁？")});
    // The chips are fetched again after each change of the model, so no pointer to an earlier chip
    // is used.
    QList<Clickable *> chips = p.column()->cardStack()->suggestionChips();
    QCOMPARE(chips.size(), 1);
    QVERIFY(chips.first()->isActive());
    model->setRunning(true);
    chips = p.column()->cardStack()->suggestionChips();
    // During a turn the chip stays visible but cannot be pressed.
    QVERIFY(!chips.isEmpty() && !chips.first()->isActive());
    model->setRunning(false);
    model->clearSuggestions();
    QVERIFY(p.column()->cardStack()->suggestionChips().isEmpty());
    // The running turn's plan leads the area below the chat.
    p.page->session()->controller()->serverPlan = Json{{"goal", "查客户"}, {"steps", Json::array()}};
    // The plan was written straight into the controller's field, so the model has to be told to
    // notify its listeners before the card can be expected.
    model->notify();
    QVERIFY(qobject_cast<CurrentPlanCard *>(p.column()->cardStack()->planCard()));
}

// Guards the cost of a long chat: 300 card messages must not mean 300 card widgets.
void CardsOnPageTest::longChatBuildsCardsNearTheViewport()
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 300; ++i) {
        ChatMessage m(QStringLiteral("c%1").arg(i), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
        // Odd rows get a chart and even rows a report, so both kinds are counted below.
        m.card = i % 2 ? structuredCard() : Json{{"type", "war_report"}, {"report", "本周战报"}};
        messages.append(m);
    }
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new MessageList(&window);
    layout->addWidget(list);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageListInputs inputs;
    inputs.messages = messages;
    list->setInputs(inputs);
    // A fixed number of rounds gives the list time to lay out and to build or drop rows before the
    // count.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    int cardsBuilt = 0;
    for (int i = 0; i < list->rowCount(); ++i)
        if (QWidget *row = list->rowContent(i))
            cardsBuilt += row->findChildren<StructuredOutputCard *>().size() + row->findChildren<WarReportCard *>().size();
    // Rows far from the viewport have no widgets, so their cards are not built.
    QVERIFY2(cardsBuilt > 0 && cardsBuilt < 60, qPrintable(QString::number(cardsBuilt)));
    // The same count over the whole window shows that no card exists outside the rows, such as one
    // left over from a dropped row.
    QCOMPARE(window.findChildren<StructuredOutputCard *>().size() + window.findChildren<WarReportCard *>().size(),
             cardsBuilt);
}

void CardsOnPageTest::sidePanelBriefAndPlanBoard()
{
    CardsPage p;
    AgentStreamScript done;
    done.events = {{QStringLiteral("done"), Json{{"status", "done"}}}};
    p.workspace.routeStream(QStringLiteral("p1"), done);
    p.workspace.routeStepStatus(QStringLiteral("pl1"), QStringLiteral("2"));
    QVERIFY(p.ready());
    AgentWorkspaceModel *model = p.page->session()->model();
    model->setAgentBrief(Json{{"bullets", Json::array({"有 2 条待确认"})},
                              {"quick_actions", Json::array({Json{{"id", "q"}, {"label", "今天先跟进谁？"}}})}});
    // Holds plain pointers into the page. The views below are declared after it and so are
    // destroyed before it.
    const SidePanelViewContext context{model, &p.page->actions()};
    // Built without a parent, so the unique_ptr is the one owner.
    std::unique_ptr<QWidget> brief(buildSidePanelView(PanelContent::briefDetail, context, nullptr));
    auto *card = qobject_cast<DailyBriefCard *>(brief.get());
    QVERIFY(card);
    QVERIFY(cardLabelTexts(card).contains(QStringLiteral("• 有 2 条待确认")));
    card->quickActions().first()->activate();
    QVERIFY(waitUntil([&] { return !p.workspace.streamRequests(QStringLiteral("p1")).isEmpty(); }));
    // A quick action sends its label as the text of a new turn, not its id "q".
    QCOMPARE(json::stringAt(FakeAgentWorkspaceRoutes::bodyOf(p.workspace.streamRequests(QStringLiteral("p1")).first()),
                            "content"),
             std::optional<QString>(QStringLiteral("今天先跟进谁？")));
    // The turn must be over before the plan board is tried, so that a running turn cannot affect
    // the step.
    QVERIFY(waitUntil([&] { return !model->running(); }));

    model->setPlanBoard({Json{{"id", "pl1"}, {"goal", "梳理客户"}, {"status", "failed"},
                              {"steps", Json::array({Json{{"seq", 2}, {"title", "写"}, {"status", "pending"}}})}}});
    std::unique_ptr<QWidget> boardView(buildSidePanelView(PanelContent::planBoard, context, nullptr));
    // The board sits inside the returned view, whereas the brief was the returned widget itself.
    auto *board = boardView->findChild<PlanBoard *>();
    QVERIFY(board);
    QCOMPARE(board->entries().size(), 1);
    board->entries().first()->stepRows().first()->activate();
    QVERIFY(waitUntil([&] {
        return !p.workspace.requestsTo(FakeAgentWorkspaceRoutes::stepStatusPath(QStringLiteral("pl1"), QStringLiteral("2")))
                    .isEmpty();
    }));
    // The step was pending, so activating it asks for "done". The path carries the plan id and the
    // step's "seq" of 2, not its place in the list.
    QCOMPARE(p.workspace.requestsTo(FakeAgentWorkspaceRoutes::stepStatusPath(QStringLiteral("pl1"), QStringLiteral("2")))
                 .first()
                 .query(QStringLiteral("status")),
             QStringLiteral("done"));
}

} // namespace corvana::test
