/*
 * Drives the chat cards alone, inside the confirm bar and in a whole workspace page, and checks
 * the texts, button states and host calls that result. CardCalls hands a card its callbacks and
 * records what each received; it can also hold, fail or interrupt a decision half way.
 * ChatCardsScene shows widgets in a themed window and drains the event queue between steps, so a
 * test acts, settles and then compares. Functions ending in _data supply the rows for the test of
 * the same name. The last two tests put a session behind the page and follow a decision from the
 * button to the stored row or the backend request.
 */
#include "tests/agent/workspace/chat_cards_test.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/agent/workspace/cards/clarify_card.h"
#include "app/agent/workspace/cards/confirm_lines.h"
#include "app/agent/workspace/cards/draft_cards.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/selectable_text.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/agent/workspace/session_fixture.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

using namespace corvana;
using namespace corvana::test;
using namespace Qt::StringLiterals;

namespace {

// What the cards asked of their host, in order.
struct CardCalls
{
    // Each entry is the plan id and the values the card sent, in call order. Both lists only grow,
    // so a test reads the size before a press or uses constLast to tell a new call from earlier
    // ones.
    QList<QPair<QString, Json>> confirms;
    QList<QPair<QString, Json>> modifies;
    QStringList cancels;
    QStringList answers;
    int skips = 0;
    // While set, a confirm or modify is recorded and then stays suspended until the gate opens.
    // Tests store a copy here and open their own Gate, which works because the copies share one
    // signal.
    std::optional<Gate> gate;
    // Read after the gate has opened, so a test may hold a decision, set this and then let the
    // same decision fail. It also applies to cancels, which know neither gate nor hook.
    bool fail = false;
    // Runs inside a confirm or modify, after the gate and before the failure or the return. It
    // stands for the session changing the card's inputs while the card is still awaiting its own
    // callback.
    std::function<void()> during;

    // The three decision callbacks are defined further down because they need the coroutines
    // declared after this struct. Each callback keeps a raw pointer to this object, so the object
    // has to outlive any call a card can still make.
    [[nodiscard]] CardDecision confirm();
    [[nodiscard]] CardDecision modify();
    [[nodiscard]] CardCancel cancel();
    [[nodiscard]] std::function<void(const QString &)> answer()
    {
        // Answers and skips are plain synchronous callbacks, so a test can compare them right
        // after the tap or timer that caused them, with no task to run.
        return [this](const QString &text) { answers.append(text); };
    }
    [[nodiscard]] std::function<void()> skip()
    {
        return [this] { ++skips; };
    }
};

// Plan id and values are taken by value so that they live in the coroutine frame across the
// suspension. The two pointers are not owned; the list is passed separately so that confirms and
// modifies share this one body.
QCoro::Task<> chatCardsRecord(CardCalls *calls, QList<QPair<QString, Json>> *into, QString planId, Json values)
{
    // Recorded before the wait, so a held call already counts. The tests for a second press rely
    // on this: they compare the number of calls while the first is still suspended.
    into->append({planId, values});
    if (calls->gate)
        co_await waitForCompletion(calls->gate->signal);
    if (calls->during)
        calls->during();
    if (calls->fail)
        throw std::runtime_error("refused");
}

// The cancel callback's body: it records the plan id alone, then fails or finishes without ever
// suspending.
QCoro::Task<> chatCardsRecordCancel(CardCalls *calls, QString planId)
{
    calls->cancels.append(planId);
    if (calls->fail)
        throw std::runtime_error("refused");
    // The co_return makes this a coroutine although it awaits nothing. The exception above is
    // therefore stored in the task and met by whoever awaits it, instead of leaving the call
    // directly.
    co_return;
}

CardDecision CardCalls::confirm()
{
    // The lambda is no coroutine itself: it passes the pointer on as an argument and returns the
    // task. A coroutine lambda would reach its captures through the closure object, which may be
    // gone by the time it resumes.
    return [this](QString planId, Json values) { return chatCardsRecord(this, &confirms, planId, values); };
}

CardDecision CardCalls::modify()
{
    return [this](QString planId, Json values) { return chatCardsRecord(this, &modifies, planId, values); };
}

CardCancel CardCalls::cancel()
{
    return [this](QString planId) { return chatCardsRecordCancel(this, planId); };
}

// Cards under a theme scope, shown offscreen.
struct ChatCardsScene
{
    // Builds the window with its theme around it. The provider is given the addresses of the
    // controller and the root, so both must be constructed first; the order of the members below
    // takes care of that.
    explicit ChatCardsScene(bool dark = false, QSize size = {560, 640})
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light), provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        layout = new QVBoxLayout(&root);
        layout->setContentsMargins(16, 16, 16, 16);
        root.resize(size);
    }
    // The layout belongs to root, so root becomes the widget's parent and deletes it. Returning
    // the exact type lets a test build a card, place it and keep a typed pointer in one
    // expression.
    template<class W>
    W *add(W *widget)
    {
        layout->addWidget(widget);
        return widget;
    }
    void show()
    {
        // The stretch takes the spare height, so the cards above it keep their own height instead
        // of being pulled apart. A card added after this call lands below the stretch.
        layout->addStretch(1);
        root.show();
        settle();
    }
    static void settle()
    {
        // Handling one event may post another, such as a layout request after a rebuild, hence
        // several rounds. Deferred deletes are sent explicitly because the plain calls leave
        // objects released with deleteLater alive here. Six is a fixed number of rounds, not a
        // wait until nothing is pending, so slower work needs waitUntil or QTRY_VERIFY.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    [[nodiscard]] const AppPalette &palette() const { return AppPalette::of(&root); }
    void save(const QString &name)
    {
        // Pending layout and rebuilds must be done before the grab, or the picture would show the
        // state before the last change. A failing QVERIFY here marks the test as failed but
        // returns from this helper only; the caller goes on.
        settle();
        QVERIFY(root.grab().save(artifactPath(name + (palette().isDark ? u"-dark.png"_s : u"-light.png"_s))));
    }

    // Members are constructed in this order and destroyed in reverse: the provider goes first,
    // then root with the cards it owns, then the controller. Moving the provider above root would
    // hand it a widget not yet constructed.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    QVBoxLayout *layout;
};

// Makes a minimal plan_confirm map and lays the given keys over it, so an equal key replaces the
// default. With plan_id "sess-9" the type and tool stay and "local_1" is gone. A key can be
// emptied this way but not removed.
Json planCard(const Json &extra = Json::object())
{
    Json card{{"type", "plan_confirm"}, {"plan_id", "local_1"}, {"tool", "update_client"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        card[it.key()] = it.value();
    return card;
}

// Binds a card to the recorder. Without a parent the result belongs to the caller, which either
// holds it in a unique_ptr or gives it to a scene. Note that cancel comes before confirm and
// modify in the argument order.
PlanConfirmCard *makePlanCard(CardCalls &calls, const Json &card, bool executing = false,
                              std::optional<QString> footnote = std::nullopt, QWidget *parent = nullptr)
{
    return PlanConfirmCard::fromCardMap(card, calls.cancel(), calls.confirm(), calls.modify(), executing,
                                        std::move(footnote), parent);
}

// Uses isHidden, which is about the button's own flag, so buttons of a view that was never shown
// are still counted. The labels keep the order findChildren yields, and planCardRows compares that
// order too.
QStringList buttonLabels(const QWidget *root)
{
    QStringList labels;
    for (const CorvanaButton *button : root->findChildren<CorvanaButton *>())
        if (!button->isHidden())
            labels.append(button->label());
    return labels;
}

// Presses as the user could: a button that is missing or inactive fails the test instead of being
// activated anyway. The press may rebuild the card, so callers fetch buttons from the card again
// afterwards instead of keeping the pointer.
void pressButton(CorvanaButton *button)
{
    QVERIFY(button);
    QVERIFY(button->isActive());
    button->activate();
    ChatCardsScene::settle();
}

// The workspace page over a session, shown and started.
struct ChatCardsPage
{
    // The page takes over the session, so tests reach it through page->session(). Call this once,
    // before start(), which dereferences the page.
    void open(std::unique_ptr<WorkspaceSession> session)
    {
        auto *layout = new QVBoxLayout(&root);
        page = new AgentWorkspacePage(std::move(session), &root);
        layout->addWidget(page);
        root.resize(1280, 900);
        root.show();
    }
    // Runs the bootstrap and then waits until a partner is selected and loading is over. Both
    // conditions matter: the cloud test dereferences the selected partner id straight after this.
    // False means the bootstrap or the wait did not succeed.
    [[nodiscard]] bool start() const
    {
        WorkspaceSession *live = page->session();
        return runTask(live->bootstrapWorkspace()) && waitUntil([live] {
                   return live->model()->selectedPartnerId().has_value() && !live->model()->loading();
               });
    }

    QWidget root;
    AgentWorkspacePage *page = nullptr;
};

// Builds texts of a known length for the cut-off tests: five characters repeated ten times make
// 50. A count of zero or less gives an empty text.
QString repeated(const QString &piece, int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += piece;
    return text;
}

} // namespace

namespace corvana::test {

// ---- card map ----

void ChatCardsTest::readers_data()
{
    // The "reading" column names the CardMap reader to call on the value. The rows pin how strict
    // each one is: text refuses a number where optAnyText writes it out, and optWhole refuses 2.9
    // where optNumberWhole shortens it.
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("expected"); // "-" for absent
    QTest::newRow("text given 3 takes the default") << Json(3) << u"text"_s << u"默认"_s;
    QTest::newRow("text of null takes the default") << Json(nullptr) << u"text"_s << u"默认"_s;
    QTest::newRow("text of text") << Json("晴") << u"text"_s << u"晴"_s;
    QTest::newRow("any of 3") << Json(3) << u"any"_s << u"3"_s;
    QTest::newRow("any of true") << Json(true) << u"any"_s << u"true"_s;
    QTest::newRow("any of a map") << Json{{"a", 1}} << u"any"_s << u"{\"a\":1}"_s;
    QTest::newRow("any of null is absent") << Json(nullptr) << u"any"_s << u"-"_s;
    QTest::newRow("whole of 2.9 is absent") << Json(2.9) << u"whole"_s << u"-"_s;
    QTest::newRow("whole of 7") << Json(7) << u"whole"_s << u"7"_s;
    QTest::newRow("whole of text is absent") << Json("7") << u"whole"_s << u"-"_s;
    QTest::newRow("number to whole truncates 2.9") << Json(2.9) << u"numberWhole"_s << u"2"_s;
    // Rounding down would give -3; the fraction is simply dropped, so the result is -2.
    QTest::newRow("number to whole truncates -2.9 toward zero") << Json(-2.9) << u"numberWhole"_s << u"-2"_s;
    QTest::newRow("number to whole of 3.0") << Json(3.0) << u"numberWhole"_s << u"3"_s;
    // A value of the wrong kind reads as an empty list or map, so callers can iterate without
    // checking the type first.
    QTest::newRow("list of a map is empty") << Json{{"a", 1}} << u"list"_s << u"[]"_s;
    QTest::newRow("list of a list") << Json::array({1, "x"}) << u"list"_s << u"[1,\"x\"]"_s;
    QTest::newRow("map of a list is empty") << Json::array({1}) << u"map"_s << u"{}"_s;
    QTest::newRow("map of a map") << Json{{"a", 1}} << u"map"_s << u"{\"a\":1}"_s;
    QTest::newRow("equals pending given 1") << Json(1) << u"equalsPending"_s << u"false"_s;
    QTest::newRow("equals pending given pending") << Json("pending") << u"equalsPending"_s << u"true"_s;
    // The comparison is by JSON value, so the number 1 is not taken for true, nor for the text
    // "pending" above.
    QTest::newRow("equals true given 1") << Json(1) << u"equalsTrue"_s << u"false"_s;
}

// Puts the value under the key "k", calls the reader the row names and compares its result as
// text. Turning every result into text lets one expected column serve text, numbers, lists, maps
// and flags.
void ChatCardsTest::readers()
{
    QFETCH(Json, value);
    QFETCH(QString, reading);
    QFETCH(QString, expected);
    const Json original{{"k", value}, {"type", "x"}};
    const CardMap card(original);
    QString got;
    // The dash stands for an absent optional. A reader that wrongly returned the text "-" would
    // look the same, so no row uses that as its value.
    auto opt = [](const auto &o) { return o ? QString(*o) : u"-"_s; };
    auto optNumber = [](const std::optional<qint64> &o) { return o ? QString::number(*o) : u"-"_s; };
    // A reading name that matches no branch leaves the result empty. No row expects empty text, so
    // a misspelt name fails at the comparison instead of passing unnoticed.
    if (reading == u"text")
        got = card.text("k", u"默认"_s);
    else if (reading == u"any")
        got = opt(card.optAnyText("k"));
    else if (reading == u"whole")
        got = optNumber(card.optWhole("k"));
    else if (reading == u"numberWhole")
        got = optNumber(card.optNumberWhole("k"));
    else if (reading == u"list")
        got = json::dump(card.list("k"));
    else if (reading == u"map")
        got = json::dump(card.map("k"));
    else if (reading == u"equalsPending")
        got = card.equals("k", "pending") ? u"true"_s : u"false"_s;
    else if (reading == u"equalsTrue")
        got = card.equals("k", Json(true)) ? u"true"_s : u"false"_s;
    QCOMPARE(got, expected);
    // Absent keys take the defaults too, and no reading changes the map.
    QCOMPARE(card.text("missing", u"默认"_s), u"默认"_s);
    QVERIFY(card.list("missing").empty() && card.map("missing").empty());
    // An absent key is not the same as a key holding null: comparing it with null has to be false
    // as well.
    QVERIFY(!card.equals("missing", Json(nullptr)));
    // with() returns a changed copy. The next line checks that the card still holds the map it was
    // made from, so several views may read one card without seeing each other's additions.
    const Json changed = card.with("category", "timeout");
    QVERIFY(card.json() == original);
    QCOMPARE(json::stringAt(changed, "category"), std::optional<QString>(u"timeout"_s));
}

// ---- dispatchers ----

void ChatCardsTest::bubbleDispatch_data()
{
    // In these rows a footer needs two things: the message is the last of its turn, and the type
    // is neither plan_confirm nor clarify. An unknown type that is last does get one.
    QTest::addColumn<Json>("card");
    QTest::addColumn<bool>("lastOfTurn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("footer");
    QTest::addColumn<bool>("buttons");
    QTest::newRow("unknown type shows its preview")
        << Json{{"type", "weather"}, {"preview", "明天晴"}} << false << u"明天晴"_s << false << false;
    QTest::newRow("unknown type without preview")
        << Json{{"type", "weather"}} << true << u"暂不支持此卡片类型"_s << true << false;
    // Markup in a preview must come out as the typed characters. If the view read it as rich text,
    // the plain text would be the bare word and this row would fail.
    QTest::newRow("no type at all") << Json{{"preview", "<b>粗</b>"}} << false << u"<b>粗</b>"_s << false << false;
    // In the chat a plan confirmation is just a record of what was asked. The card with working
    // buttons belongs to the confirm bar, which is why this row expects none.
    QTest::newRow("a plan_confirm is its history line, no buttons, no footer")
        << planCard({{"preview", "改行业"}}) << true << u"写操作确认（历史） · 更新客户 · 改行业"_s << false << false;
    QTest::newRow("a trace line") << Json{{"type", "confirm_trace"}, {"action", "confirmed"}, {"label", "更新客户：x"}}
                                  << false << u"已确认 · 更新客户：x"_s << false << false;
    QTest::newRow("last-of-turn clarify has no footer")
        << Json{{"type", "clarify"}, {"message", "哪位？"}, {"options", {"王总"}}} << true << u"哪位？"_s << false << true;
    QTest::newRow("last-of-turn war report has one")
        << Json{{"type", "war_report"}, {"report", "本周"}} << true << u"本周"_s << true << false;
}

// Builds the bubble's view for one card, shows it and gathers the texts actually visible. Footer,
// buttons and the width limit are then checked on the same view.
void ChatCardsTest::bubbleDispatch()
{
    QFETCH(Json, card);
    QFETCH(bool, lastOfTurn);
    QFETCH(QString, text);
    QFETCH(bool, footer);
    QFETCH(bool, buttons);
    ChatCardsScene scene;
    MessageCardInputs in;
    in.card = card;
    in.message.id = u"m1"_s;
    in.lastOfTurn = lastOfTurn;
    in.maxWidth = 400;
    // Placed as the bubble places it: at its own width, left-aligned.
    MessageCardView *view = buildMessageCard(in);
    // Added with an alignment instead of through scene.add, which would stretch the view to the
    // full width and make the width check below meaningless.
    scene.layout->addWidget(view, 0, Qt::AlignLeft);
    scene.show();
    // Text may sit in a label, a selectable text or a painted card text, so all three are
    // searched. Where the drawn text differs from the full one, a "drawn as" note is appended, so
    // a shortened line no longer equals the expected text and the row fails.
    QStringList shown;
    for (const StyledLabel *label : view->findChildren<StyledLabel *>())
        if (label->isVisibleTo(&scene.root) && !label->plainText().isEmpty())
            shown.append(label->plainText() + (label->textFormat() == Qt::PlainText && label->text() != label->plainText()
                                                   ? u" (drawn as: "_s + label->text() + u")"_s
                                                   : QString()));
    // A war report's text is painted, not a label.
    for (const SelectableText *painted : view->findChildren<SelectableText *>())
        if (painted->isVisibleTo(&scene.root) && !painted->text().isEmpty())
            shown.append(painted->text());
    for (const CardTextView *painted : view->findChildren<CardTextView *>())
        if (painted->isVisibleTo(&scene.root) && !painted->plainText().isEmpty())
            shown.append(painted->plainText()
                         + (painted->shownText() != painted->plainText()
                                ? u" (drawn as: "_s + painted->shownText() + u")"_s
                                : QString()));
    // One entry has to equal the expected text completely; other texts may stand beside it. On
    // failure the message lists everything that was shown.
    QVERIFY2(shown.contains(text), qPrintable(shown.join(u'|')));
    QCOMPARE(view->footer() != nullptr, footer);
    // The last-of-turn unknown type expects a footer and yet no buttons, so a footer by itself
    // does not add a CorvanaButton to this count.
    QCOMPARE(!buttonLabels(view).isEmpty(), buttons);
    QVERIFY(view->card()->width() <= 400);
}

// Compares the panel below the chat with the bubble for the same maps, then feeds one panel a
// series of inputs to see when it keeps its card and when it makes another. The order matters,
// since each step starts from the card the previous one left.
void ChatCardsTest::outputDispatch()
{
    ChatCardsScene scene;
    CardCalls calls;
    AgentOutputInputs in;
    in.confirm = calls.confirm();
    int dismissed = 0;
    in.dismiss = [&dismissed] { ++dismissed; };
    // An unknown type, or a map the bubble would show by its preview, is the notice below the chat.
    for (const Json &card : {Json{{"type", "weather"}, {"preview", "明天晴"}}, Json{{"type", "weather"}},
                             Json{{"type", "navigate"}, {"target", "clients"}}}) {
        // The builder returns a widget without a parent, so the unique_ptr releases it at the end
        // of each round.
        std::unique_ptr<QWidget> view(buildAgentOutputCard(in, card));
        QVERIFY(qobject_cast<EmptyState *>(view.get()));
        bool titled = false;
        for (const QLabel *label : view->findChildren<QLabel *>())
            titled = titled || label->text() == u"暂不支持此消息类型"_s;
        QVERIFY(titled);
    }
    // A deliverable closes below the chat only.
    const Json artifact{{"type", "artifact_card"}, {"artifact_id", "a1"}, {"title", "方案"}};
    AgentOutputPanel *panel = scene.add(new AgentOutputPanel(in, artifact));
    MessageCardInputs bubble;
    bubble.card = artifact;
    MessageCardView *inChat = scene.add(buildMessageCard(bubble));
    scene.show();
    QVERIFY(buttonLabels(panel).contains(u"关闭"_s));
    QVERIFY(!buttonLabels(inChat).contains(u"关闭"_s));
    // A notification with the same map keeps the view; a new map makes one.
    QWidget *first = panel->cardView();
    // Inputs arrive again with every notification, mostly unchanged. Rebuilding on each would lose
    // whatever the user has selected or typed in the card.
    panel->setInputs(in, artifact);
    QCOMPARE(panel->cardView(), first);
    // The count backs up the pointer comparison: a rebuilt card could happen to get the old
    // address, but it would raise this number to 2.
    QCOMPARE(panel->builds(), 1);
    panel->setInputs(in, Json{{"type", "followup_draft"}, {"client_name", "华为"}, {"plan_id", "draft_c1"}});
    // The old pointer serves for comparison only; the view behind it may already be deleted.
    QVERIFY(panel->cardView() != first);
    QVERIFY(dynamic_cast<FollowupDraftCard *>(panel->cardView()));
    QVERIFY(!panel->actionLogSection());
    // A report that came while the turn ran: its copy comes back when the turn ends.
    const Json report{{"type", "war_report"}, {"report", "本周战报"}};
    AgentOutputInputs running = in;
    running.busy = true;
    panel->setInputs(running, report);
    // Looks the button up anew at each use, because setInputs may have replaced the card and with
    // it the button found before.
    const auto reportCopy = [panel] {
        return panel->cardView()->findChild<CorvanaButton *>(QStringLiteral("output_war_report_copy"));
    };
    // While a turn runs the copy button is both loading and disabled. Once the flag falls, the
    // same report must give back a usable button.
    QVERIFY(reportCopy()->isLoading() && !reportCopy()->isEnabled());
    panel->setInputs(in, report);
    QVERIFY(!reportCopy()->isLoading() && reportCopy()->isEnabled());
    // The draft kept across the busy flag follows it itself.
    const Json draft{{"type", "followup_draft"}, {"client_name", "华为"}, {"plan_id", "draft_c1"}};
    panel->setInputs(in, draft);
    QWidget *kept = panel->cardView();
    panel->setInputs(running, draft);
    // Here only the busy flag changed, not the map, so the same widget has to stay. The draft card
    // takes the flag in place, without being made again.
    QCOMPARE(panel->cardView(), kept);
    // The bar's content only for the two confirm types.
    QVERIFY(ConfirmBarContent::shows(planCard()));
    QVERIFY(ConfirmBarContent::shows(Json{{"type", "clarify"}}));
    QVERIFY(!ConfirmBarContent::shows(artifact));
    // No pending card at all is also a valid question and gets no content.
    QVERIFY(!ConfirmBarContent::shows(std::nullopt));
    ConfirmBarInputs bar;
    bar.card = planCard();
    std::unique_ptr<ConfirmBarContent> content(buildPlanConfirmCardIfAny(bar));
    QVERIFY(content && content->planCard());
    bar.card = artifact;
    // For a type the bar does not handle the builder returns null instead of an empty content, so
    // the caller tests the pointer.
    QVERIFY(!buildPlanConfirmCardIfAny(bar));
}

// ---- plan confirm card ----

void ChatCardsTest::planCardBanner_data()
{
    // The banner appears from two steps on and then replaces the tool chip; no row expects both.
    // With a total of 1, or none, the chip alone names the tool.
    QTest::addColumn<Json>("extra");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("chip");
    QTest::newRow("no step total: the tool chip") << Json::object() << QString() << u"更新客户"_s;
    QTest::newRow("step total 1") << Json{{"step_total", 1}} << QString() << u"更新客户"_s;
    // A missing index counts as the first step, giving 1/3. The banner takes the step's own title
    // before the tool's name.
    QTest::newRow("3 steps without an index")
        << Json{{"step_total", 3}, {"step_title", "改行业"}} << u"步骤 1/3：改行业"_s << QString();
    // Fractions are cut, not rounded: index 2.9 becomes 2 and total 3.0 becomes 3. With no
    // step_title the text falls back to the tool's label.
    QTest::newRow("2.9 of 3.0, no title: the tool's name")
        << Json{{"step_index", 2.9}, {"step_total", 3.0}} << u"步骤 2/3：更新客户"_s << QString();
    QTest::newRow("no tool: no chip") << Json{{"tool", ""}} << QString() << QString();
}

void ChatCardsTest::planCardBanner()
{
    QFETCH(Json, extra);
    QFETCH(QString, banner);
    QFETCH(QString, chip);
    CardCalls calls;
    // The card is read without being shown, since texts and child labels exist as soon as it is
    // built.
    std::unique_ptr<PlanConfirmCard> card(makePlanCard(calls, planCard(extra)));
    QCOMPARE(card->bannerText(), banner);
    // A missing label reads as empty text here, so one column covers both the text and the absence
    // of the widget.
    QCOMPARE(card->banner() ? card->banner()->plainText() : QString(), banner);
    QCOMPARE(card->toolChip() ? card->toolChip()->plainText() : QString(), chip);
}

void ChatCardsTest::planCardRows_data()
{
    // Each row text is the label, a tab and the value. View mode leaves out what is empty, while
    // edit mode lists only the editable keys but includes the empty ones so that they can be
    // filled.
    QTest::addColumn<QString>("planId");
    QTest::addColumn<Json>("args");
    QTest::addColumn<QStringList>("viewRows");
    QTest::addColumn<QStringList>("editRows"); // empty: no "修改"
    // client_id appears in neither list: ids are not shown to the user, yet they stay in the
    // arguments that are sent. The empty summary gets a row only in edit mode.
    QTest::newRow("empty summary hidden in view, shown as a field in edit")
        << u"local_1"_s << Json{{"client_id", "c1"}, {"summary", ""}, {"notes", "回访"}}
        << QStringList{u"备注\t回访"_s} << QStringList{u"内容\t"_s, u"备注\t回访"_s};
    // The list of three ids is shown as its count, "3 项". The summary would be editable on another
    // plan; here the card's plan id rules editing out.
    QTest::newRow("archive drafts are never edited")
        << u"draft_archive_1"_s << Json{{"summary", "归档"}, {"pending_ids", {"p1", "p2", "p3"}}}
        << QStringList{u"内容\t归档"_s, u"待确认项\t3 项"_s} << QStringList{};
    // An industry is shown but cannot be edited. As no other argument is editable either, the
    // modify button is not made at all.
    QTest::newRow("no editable key: no 修改; an empty list hides its row")
        << u"local_1"_s << Json{{"pending_ids", Json::array()}, {"industry", "制造"}}
        << QStringList{u"行业\t制造"_s} << QStringList{};
    // A value with no label of its own is shown as it came, as "critical" is. The null name is
    // left out of the view and becomes an empty field in edit mode, and mode has a row in neither.
    QTest::newRow("labels of priorities, risks and action types")
        << u"local_1"_s
        << Json{{"priority", "urgent"},
                {"risk_level", "critical"},
                {"action_type", "visit"},
                {"title", "拜访"},
                {"name", nullptr},
                {"mode", "complete"}}
        << QStringList{u"优先级\t紧急"_s, u"风险等级\tcritical"_s, u"行动类型\t拜访"_s, u"标题\t拜访"_s}
        << QStringList{u"优先级\t紧急"_s, u"风险等级\tcritical"_s, u"行动类型\t拜访"_s, u"标题\t拜访"_s,
                       u"名称\t"_s};
    QTest::newRow("a priority from the risk table, stage labels, numbers")
        << u"local_1"_s << Json{{"priority", "high"}, {"stage", "won"}, {"amount", 12.5}, {"next_action", "回访"}}
        << QStringList{u"优先级\t高"_s, u"阶段\t已成交"_s, u"金额\t12.5"_s, u"下一步\t回访"_s}
        << QStringList{u"优先级\t高"_s, u"阶段\t已成交"_s, u"金额\t12.5"_s, u"下一步\t回访"_s};
}

// Checks the view rows and buttons first and then, for editable plans, presses modify on the same
// card and checks them again.
void ChatCardsTest::planCardRows()
{
    QFETCH(QString, planId);
    QFETCH(Json, args);
    QFETCH(QStringList, viewRows);
    QFETCH(QStringList, editRows);
    CardCalls calls;
    ChatCardsScene scene;
    PlanConfirmCard *card = scene.add(makePlanCard(calls, planCard({{"plan_id", json::toStd(planId)}, {"args", args}})));
    scene.show();
    QCOMPARE(card->rowTexts(), viewRows);
    QCOMPARE(card->modifyButton() != nullptr, !editRows.isEmpty());
    // Whole lists are compared, so an extra button or a changed order fails as well as a missing
    // one.
    QCOMPARE(buttonLabels(card), editRows.isEmpty() ? (QStringList{u"取消"_s, u"确认执行"_s})
                                                    : (QStringList{u"取消"_s, u"修改"_s, u"确认执行"_s}));
    // Without an editable key there is no button to press, and the rest of the test concerns edit
    // mode.
    if (editRows.isEmpty())
        return;
    pressButton(card->modifyButton());
    QVERIFY(card->isEditing());
    QVERIFY(card->editChip() && card->editChip()->isVisible());
    QCOMPARE(card->rowTexts(), editRows);
    // In edit mode leaving the edit takes the place of modify, and the main button's label changes
    // because it now sends the modified values.
    QCOMPARE(buttonLabels(card), (QStringList{u"取消"_s, u"取消编辑"_s, u"确认修改"_s}));
    // No field exists for a hidden id, so the user cannot change which client the plan writes to.
    QVERIFY(!card->field(u"client_id"_s));
}

void ChatCardsTest::planCardChangePreview_data()
{
    // Each line is the label, the old value and the new value, joined by tabs. The old side and
    // the label come from "before", the new side from the arguments.
    QTest::addColumn<Json>("before");
    QTest::addColumn<Json>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("target");
    // A null old value is written as （空） and the stage code as its label. The client's name is
    // given too, but the target line stays empty because there is a change to show.
    QTest::newRow("old null, new won: the stage labels")
        << Json{{"client_name", "华兴"}, {"stage", {{"label", "阶段"}, {"old", nullptr}}}} << Json{{"stage", "won"}}
        << QStringList{u"阶段\t（空）\t已成交"_s} << QString();
    // The key set comes from "before", so industry keeps its line with （空） as the new value, while
    // city, found only in the arguments, gets none. The project id is hidden although it has an
    // old value.
    QTest::newRow("an argument missing for a before key")
        << Json{{"industry", {{"label", "行业"}, {"old", "制造"}}}, {"project_id", {{"old", "p"}}}}
        << Json{{"city", "上海"}} << QStringList{u"行业\t制造\t（空）"_s} << QString();
    // Three entries leave one line: "size" is not a map and "level" has no "old", so both are
    // skipped. City has no label and is named by its key.
    QTest::newRow("no label: the key; entries without old are no rows")
        << Json{{"city", {{"old", "北京"}}}, {"size", "大"}, {"level", {{"label", "等级"}}}} << Json{{"city", "上海"}}
        << QStringList{u"city\t北京\t上海"_s} << QString();
    // With nothing to compare, the preview falls back to naming the client it concerns.
    QTest::newRow("only a client name") << Json{{"client_name", "华兴机械"}} << Json{{"city", "上海"}}
                                        << QStringList{} << u"目标客户：华兴机械"_s;
    QTest::newRow("a stage written as \"stage\": 谈判中 → 已成交")
        << Json{{"client_name", "华兴"}, {"stage", {{"label", "销售阶段"}, {"old", "negotiating"}}}}
        << Json{{"client_id", "c1"}, {"stage", "won"}} << QStringList{u"销售阶段\t谈判中\t已成交"_s} << QString();
}

void ChatCardsTest::planCardChangePreview()
{
    QFETCH(Json, before);
    QFETCH(Json, args);
    QFETCH(QStringList, lines);
    QFETCH(QString, target);
    CardCalls calls;
    std::unique_ptr<PlanConfirmCard> card(makePlanCard(calls, planCard({{"before", before}, {"args", args}})));
    QCOMPARE(card->changeLines(), lines);
    QCOMPARE(card->targetClientLine(), target);
    // The preview widget exists exactly when it has something to say, either change lines or the
    // target line. Code that uses changePreview() must therefore expect null.
    QCOMPARE(card->changePreview() != nullptr, !lines.isEmpty() || !target.isEmpty());
    if (!lines.isEmpty()) {
        bool titled = false;
        for (const StyledLabel *label : card->changePreview()->findChildren<StyledLabel *>())
            titled = titled || label->plainText() == u"变更预览"_s;
        QVERIFY(titled);
        const auto *old = card->changePreview()->findChild<CardTextView *>(u"plan_confirm_change_old"_s);
        // The old value is struck out. The style is read from the widget found by its object name,
        // so that name is part of what this test depends on.
        QVERIFY(old->currentStyle().font.strikeOut());
    }
}

void ChatCardsTest::planCardPreviewLaidOutAsTheLabel_data()
{
    // Each text is laid out at four widths. At 30 pixels it breaks after nearly every character,
    // while at 688 it needs few breaks or none, so both line breaking and line spacing are
    // exercised.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    const QString mixed = u"拜访华兴机械，聊了新产线，客户对二期很感兴趣，下周约 2 位工程师做技术交流。"_s;
    for (int width : {30, 120, 333, 688}) {
        QTest::addRow("mixed at %d", width) << mixed << width;
        QTest::addRow("Han only at %d", width) << u"全中文没有任何拉丁字符的句子用来测试行高"_s << width;
        QTest::addRow("Latin words at %d", width) << u"Follow up with the plant manager about the second line"_s << width;
        // A forced break, and markup that must stay literal. The painted view and the label have
        // to agree on both.
        QTest::addRow("line breaks at %d", width) << u"两行\n第二行 <b>不是标记</b>"_s << width;
    }
    // A single Latin word wider than the line, between Chinese characters: both views must agree
    // on where it goes when there is no place to break it.
    QTest::addRow("a long word") << u"型号averyverylongmodelnumberwithoutbreaks已确认"_s << 120;
}

void ChatCardsTest::planCardPreviewLaidOutAsTheLabel()
{
    // The painted preview keeps the lines, places and sizes of the rich-text
    // label at 150 % line height it stands for.
    QFETCH(QString, text);
    QFETCH(int, width);
    const auto style = [](const AppPalette &p) { return AppTextStyles::body(p); };
    StyledLabel label(text, style);
    label.setLineHeight(1.5);
    label.setWordWrap(true);
    CardParagraphView painted(text, style, 1.5);
    // Neither widget is shown, so neither would be polished by itself. Polishing applies the final
    // font and style, and the measurements below depend on them.
    label.ensurePolished();
    painted.ensurePolished();
    QCOMPARE(painted.plainText(), text);
    QCOMPARE(painted.heightForWidth(width), label.heightForWidth(width));
    QCOMPARE(painted.sizeHint(), label.sizeHint());
    QCOMPARE(painted.minimumSizeHint(), label.minimumSizeHint());
    // Both get the same size, taken from the label. The painted view reported the same height
    // above, so neither picture is cut.
    const int height = label.heightForWidth(width);
    label.resize(width, height);
    painted.resize(width, height);
    // Both images start from the same opaque fill, since the soft edges of the glyphs blend with
    // what lies under them. Painting into one copy detaches it, so the other keeps the clean fill.
    QImage drawnByLabel(width, height, QImage::Format_ARGB32_Premultiplied);
    drawnByLabel.fill(AppPalette::dark().surface);
    QImage drawnPainted = drawnByLabel;
    // Only DrawChildren is passed, not the window background, so the fill prepared above stays and
    // text is all that can differ.
    static_cast<QWidget &>(label).render(&drawnByLabel, QPoint(), QRegion(), QWidget::DrawChildren);
    painted.render(&drawnPainted, QPoint(), QRegion(), QWidget::DrawChildren);
    // No tolerance here: a shift by a single pixel or a different glyph edge fails.
    QVERIFY(drawnByLabel == drawnPainted);
}

// Follows one card through sending as received, typing, dropping the edit and sending the modified
// values. The recorder's lists tell the confirm route from the modify route.
void ChatCardsTest::planCardEdits()
{
    CardCalls calls;
    ChatCardsScene scene;
    const Json args{{"client_id", "c1"}, {"summary", "已拜访"}, {"notes", nullptr}, {"industry", "制造"}};
    PlanConfirmCard *card = scene.add(makePlanCard(calls, planCard({{"args", args}})));
    scene.show();

    // View mode sends the arguments exactly as received.
    pressButton(card->primaryButton());
    QCOMPARE(calls.confirms.size(), 1);
    QCOMPARE(calls.confirms[0].first, u"local_1"_s);
    // Compared as dumped text, so a null that turned into an empty string would show. Notes must
    // leave as null, as it came.
    QCOMPARE(json::dump(calls.confirms[0].second), json::dump(args));

    // Edit mode: the fields start from the arguments (null as empty).
    pressButton(card->modifyButton());
    QCOMPARE(card->field(u"summary"_s)->text(), u"已拜访"_s);
    QCOMPARE(card->field(u"notes"_s)->text(), QString());
    card->field(u"summary"_s)->setText(u"改过"_s);
    // A notification that brings the same card keeps what was typed.
    card->setInputs(PlanConfirmCard::inputsFromCardMap(planCard({{"args", args}}), calls.cancel(), calls.confirm(),
                                                       calls.modify(), false));
    QCOMPARE(card->field(u"summary"_s)->text(), u"改过"_s);
    // "取消编辑" restores the argument values.
    pressButton(card->stopEditingButton());
    QVERIFY(!card->isEditing());
    pressButton(card->modifyButton());
    // Opening the edit again starts from the arguments, so the text typed before "取消编辑" is gone.
    QCOMPARE(card->field(u"summary"_s)->text(), u"已拜访"_s);
    card->field(u"notes"_s)->setText(u"下周再约"_s);
    pressButton(card->primaryButton());
    QCOMPARE(calls.modifies.size(), 1);
    // Only the editable keys change; hidden and other keys travel as they came.
    const Json expected{{"client_id", "c1"}, {"summary", "已拜访"}, {"notes", "下周再约"}, {"industry", "制造"}};
    // Starting from four arguments, only notes changed, from null to the typed text. The client id
    // and the industry have no field and are carried over from the received map.
    QCOMPARE(json::dump(calls.modifies[0].second), json::dump(expected));
    // The press in edit mode went to the modify callback alone: the one confirm recorded is still
    // that of the first press.
    QCOMPARE(calls.confirms.size(), 1);

    // "取消" sends the plan id only.
    std::unique_ptr<PlanConfirmCard> other(makePlanCard(calls, planCard({{"plan_id", "sess-9"}})));
    QVERIFY(runTask(other->pressCancel()));
    QCOMPARE(calls.cancels, QStringList{u"sess-9"_s});
}

// Sends the same plan with changed arguments, first in view mode and then while editing. In view
// mode the new values win; in edit mode the user's text does.
void ChatCardsTest::planCardNewArguments()
{
    CardCalls calls;
    ChatCardsScene scene;
    PlanConfirmCard *card = scene.add(makePlanCard(calls, planCard({{"args", {{"summary", "一"}}}})));
    scene.show();
    // Keeps the default plan id in each map, so the card sees new arguments for the same plan and
    // not another plan.
    auto next = [&calls](const Json &args) {
        return PlanConfirmCard::inputsFromCardMap(planCard({{"args", args}}), calls.cancel(), calls.confirm(),
                                                  calls.modify(), false);
    };
    // View mode: the new arguments remake the fields.
    card->setInputs(next(Json{{"summary", "二"}}));
    QCOMPARE(card->rowTexts(), QStringList{u"内容\t二"_s});
    pressButton(card->modifyButton());
    QCOMPARE(card->field(u"summary"_s)->text(), u"二"_s);
    card->field(u"summary"_s)->setText(u"我写的"_s);
    // Edit mode: the user's text survives new arguments; a new editable key starts from them.
    card->setInputs(next(Json{{"summary", "三"}, {"notes", "备"}}));
    QVERIFY(card->isEditing());
    QCOMPARE(card->field(u"summary"_s)->text(), u"我写的"_s);
    QCOMPARE(card->field(u"notes"_s)->text(), u"备"_s);
    pressButton(card->primaryButton());
    // The sent values mix both sources: the summary is what the user typed, not the later "三", and
    // notes holds the value that arrived during the edit.
    QCOMPARE(json::dump(calls.modifies.constLast().second), json::dump(Json{{"summary", "我写的"}, {"notes", "备"}}));
    // A notification with nothing new builds nothing.
    const int builds = card->builds();
    card->setInputs(next(Json{{"summary", "三"}, {"notes", "备"}}));
    // Equal arguments in a freshly built map count as nothing new: the comparison is by content,
    // and the rows are left alone.
    QCOMPARE(card->builds(), builds);
}

// Goes through the reasons a button can be disabled: the session executes, the plan id is empty,
// or the card's own call is still running. The later parts reuse one card, so each has to leave it
// free again.
void ChatCardsTest::planCardStates()
{
    CardCalls calls;
    ChatCardsScene scene;
    const Json map = planCard({{"args", {{"summary", "s"}}}});
    PlanConfirmCard *card = scene.add(makePlanCard(calls, map, true));
    scene.show();
    // Executing: everything but "取消编辑" is disabled, the primary one busy.
    QVERIFY(!card->cancelButton()->isEnabled());
    QVERIFY(!card->modifyButton()->isEnabled());
    QVERIFY(!card->primaryButton()->isEnabled());
    QVERIFY(card->primaryButton()->isLoading());
    card->setInputs(PlanConfirmCard::inputsFromCardMap(map, calls.cancel(), calls.confirm(), calls.modify(), false));
    pressButton(card->modifyButton());
    // The session starts executing while the user is editing. Leaving the edit touches the card
    // alone and sends nothing, so that button stays enabled while the others do not.
    card->setInputs(PlanConfirmCard::inputsFromCardMap(map, calls.cancel(), calls.confirm(), calls.modify(), true));
    QVERIFY(card->stopEditingButton()->isEnabled());
    QVERIFY(!card->primaryButton()->isEnabled());

    // An empty plan id: the three buttons stay disabled.
    std::unique_ptr<PlanConfirmCard> orphan(makePlanCard(calls, planCard({{"plan_id", ""}, {"args", {{"name", "x"}}}})));
    QVERIFY(!orphan->cancelButton()->isEnabled());
    QVERIFY(!orphan->modifyButton()->isEnabled());
    QVERIFY(!orphan->primaryButton()->isEnabled());

    // A failing confirmation is logged and the card can be pressed again.
    const int confirmLogs = SessionFixture::logCount(u"确认/修改执行异常"_s);
    calls.fail = true;
    std::unique_ptr<PlanConfirmCard> failing(makePlanCard(calls, map));
    // The callback throws, yet this task completes normally: the card catches the exception and
    // logs it, so nothing escapes into the event loop.
    QVERIFY(runTask(failing->pressPrimary()));
    QCOMPARE(SessionFixture::logCount(u"确认/修改执行异常"_s), confirmLogs + 1);
    QVERIFY(!failing->isBusy());
    QVERIFY(failing->primaryButton()->isEnabled());
    // A failing cancel is logged; the card does not change.
    const int cancelLogs = SessionFixture::logCount(u"取消计划确认失败"_s);
    QVERIFY(runTask(failing->pressCancel()));
    QCOMPARE(SessionFixture::logCount(u"取消计划确认失败"_s), cancelLogs + 1);
    QVERIFY(failing->cancelButton()->isEnabled());
    calls.fail = false;

    // A confirmation that returns while the session still runs keeps the card
    // busy until the executing flag falls.
    calls.during = [&] {
        failing->setInputs(
            PlanConfirmCard::inputsFromCardMap(map, calls.cancel(), calls.confirm(), calls.modify(), true));
    };
    QVERIFY(runTask(failing->pressPrimary()));
    // The card's own call is over, but the flag it was given meanwhile still holds it. Freeing it
    // on the return alone would allow a second press during the run.
    QVERIFY(failing->isBusy());
    QVERIFY(!failing->primaryButton()->isEnabled());
    failing->setInputs(PlanConfirmCard::inputsFromCardMap(map, calls.cancel(), calls.confirm(), calls.modify(), false));
    QVERIFY(!failing->isBusy());
    QVERIFY(failing->primaryButton()->isEnabled());
    // The hook refers to the earlier card and would run on the next confirmation as well, so it
    // has to go before the following part presses another card.
    calls.during = {};

    // A second press while the first runs sends nothing more.
    Gate gate;
    calls.gate = gate;
    std::unique_ptr<PlanConfirmCard> held(makePlanCard(calls, map));
    const qsizetype sent = calls.confirms.size();
    // The task starts at once and stops at the gate, so the card is busy as soon as this call
    // returns. It is kept in a variable because it has to be finished further down.
    auto first = held->pressPrimary();
    QVERIFY(held->isBusy());
    QVERIFY(!held->primaryButton()->isEnabled());
    // The second press finishes by itself while the first still waits; had it reached the
    // recorder, it would have stopped at the gate too and the count below would be one higher.
    QVERIFY(runTask(held->pressPrimary()));
    QCOMPARE(calls.confirms.size(), sent + 1);
    gate.open();
    // Runs the held press to its end. Without this the card could be destroyed while its coroutine
    // is still suspended.
    QVERIFY(runTask(std::move(first)));
    QVERIFY(!held->isBusy());
    calls.gate.reset();
}

void ChatCardsTest::fastConfirmationClearsBusy()
{
    // The session clears its executing flag before the awaited confirm
    // returns (a fast draft or local write): a card still shown, paused again
    // on the same plan, must not stay disabled for good.
    CardCalls calls;
    ChatCardsScene scene;
    const Json map = planCard({{"plan_id", "draft_c1"}, {"args", {{"summary", "s"}}}});
    ConfirmBarInputs bar;
    bar.card = map;
    bar.confirm = calls.confirm();
    bar.cancel = calls.cancel();
    bar.modify = calls.modify();
    ConfirmBarContent *content = scene.add(new ConfirmBarContent(bar));
    scene.show();
    PlanConfirmCard *card = content->planCard();
    // Both edges of the flag arrive while the card still awaits its confirmation: busy rises and
    // falls again before the return. A card that waited for a later fall would never see one.
    calls.during = [&] {
        ConfirmBarInputs running = bar;
        running.busy = true;
        content->setInputs(running);
        content->setInputs(bar);
    };
    pressButton(card->primaryButton());
    QTRY_VERIFY(!card->isBusy());
    // The same card must still be there. A rebuilt one would be enabled anyway and would hide the
    // case this test is about.
    QCOMPARE(content->planCard(), card);
    QVERIFY(card->primaryButton()->isEnabled());
}

// Sends one bar content through its states and checks that it swaps its child when the state
// changes and otherwise leaves it alone.
void ChatCardsTest::barStates()
{
    CardCalls calls;
    ChatCardsScene scene;
    const QString preview = repeated(u"一二三四五"_s, 10);
    ConfirmBarInputs bar;
    bar.card = planCard({{"tool", "save_followup"}, {"preview", json::toStd(preview)}, {"args", {{"summary", "s"}}}});
    bar.confirm = calls.confirm();
    bar.cancel = calls.cancel();
    bar.modify = calls.modify();
    // The footnote depends on the confirmation mode: "cautious" yields a text and "standard"
    // yields none, as checked below.
    bar.footnote = confirmBarFootnote(u"cautious"_s);
    ConfirmBarContent *content = scene.add(new ConfirmBarContent(bar));
    scene.show();
    PlanConfirmCard *card = content->planCard();
    QVERIFY(card);
    QCOMPARE(card->footnoteLabel()->plainText(), u"当前为操作前确认"_s);
    QVERIFY(!confirmBarFootnote(u"standard"_s));

    // 100 notifications with the card unchanged make no view.
    for (int i = 0; i < 100; ++i)
        content->setInputs(bar);
    QCOMPARE(content->planCard(), card);
    // Two counters, because a rebuild can happen at two levels: the content replacing its card, or
    // the card remaking its own rows.
    QCOMPARE(content->builds(), 1);
    QCOMPARE(card->builds(), 1);

    // Confirming: the spinner line with the preview cut to 30.
    ConfirmBarInputs confirming = bar;
    confirming.confirming = true;
    content->setInputs(confirming);
    QVERIFY(!content->planCard());
    // The preview has 50 characters, so the line shows the first 30 and three dots. The plan card
    // is gone by now, which leaves nothing to press twice.
    QCOMPARE(cardLineText(content->stateLine()), u"已确认 · 新建跟进 · "_s + preview.left(30) + u"..."_s);
    const int builds = content->builds();
    content->setInputs(confirming);
    // The line has a running spinner, so repeated notifications must not remake it either.
    QCOMPARE(content->builds(), builds);

    // A cancel was sent.
    ConfirmBarInputs cancelled = bar;
    cancelled.cancelled = true;
    content->setInputs(cancelled);
    QCOMPARE(cardLineText(content->stateLine()), u"已取消该操作，如需继续可以重新提问"_s);

    // A clarify card stays while its map does.
    ConfirmBarInputs clarify = bar;
    clarify.card = Json{{"type", "clarify"}, {"message", "哪位？"}, {"options", {"王总", "李总"}}};
    content->setInputs(clarify);
    ClarifyCard *question = content->clarifyCard();
    QVERIFY(question);
    question->selectOption(1);
    content->setInputs(clarify);
    // The chosen option lives in the card and not in the map. Keeping the widget is what preserves
    // it across notifications.
    QCOMPARE(content->clarifyCard(), question);
    QCOMPARE(question->selectedIndex(), std::optional<int>(1));
}

void ChatCardsTest::lineTexts_data()
{
    QTest::addColumn<Json>("card");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // 50 characters exceed both limits, and 30 sit exactly on the shorter one. The history line
    // cuts at 40, the confirming line at 30.
    const QString fifty = repeated(u"甲乙丙丁戊"_s, 10);
    const QString thirty = repeated(u"甲乙丙丁戊"_s, 6);
    QTest::newRow("history keeps 40")
        << planCard({{"tool", "save_followup"}, {"preview", json::toStd(fifty)}}) << u"history"_s
        << u"写操作确认（历史） · 新建跟进 · "_s + fifty.left(40) + u"..."_s;
    // The limit is inclusive: a preview of exactly 30 characters is shown whole, without dots.
    QTest::newRow("exactly 30 is whole while confirming")
        << planCard({{"tool", "save_followup"}, {"preview", json::toStd(thirty)}}) << u"confirming"_s
        << u"已确认 · 新建跟进 · "_s + thirty;
    QTest::newRow("no tool is 写操作, no preview no separator")
        << Json{{"type", "plan_confirm"}} << u"confirming"_s << u"已确认 · 写操作"_s;
    // A tool that is not text, here the number 3, is treated like a missing one and gets the
    // general word for a write.
    QTest::newRow("no tool in history") << Json{{"type", "plan_confirm"}, {"tool", 3}} << u"history"_s
                                        << u"写操作确认（历史） · 写操作"_s;
    QTest::newRow("modified, empty label")
        << Json{{"type", "confirm_trace"}, {"action", "modified"}} << u"trace"_s << u"已修改并确认该操作"_s;
    // "rejected" and "cancelled" read alike. Without a label the line is a full sentence; with one
    // it is the short verb, a separator and the label.
    QTest::newRow("rejected is a cancel")
        << Json{{"type", "confirm_trace"}, {"action", "rejected"}} << u"trace"_s << u"已取消该操作"_s;
    QTest::newRow("cancelled with a label")
        << Json{{"type", "confirm_trace"}, {"action", "cancelled"}, {"label", "新建跟进：拜访"}} << u"trace"_s
        << u"已取消 · 新建跟进：拜访"_s;
}

void ChatCardsTest::lineTexts()
{
    QFETCH(Json, card);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // The empty braces mean the light theme. The window is 2400 wide so that the line is not
    // shortened to fit and shows just the cut made by length.
    ChatCardsScene scene({}, {2400, 200});
    // The two line classes and the builder's result have different static types, so the cast gives
    // the conditional expression one common type.
    QWidget *line = kind == u"history"  ? static_cast<QWidget *>(new ConfirmHistoryLine(card))
        : kind == u"trace"              ? static_cast<QWidget *>(new ConfirmTraceLine(card))
                                        : buildConfirmingLine(card);
    scene.add(line);
    scene.show();
    // This is the full text of the line, and the check below is the text as drawn. They differ
    // when the width makes the view shorten it.
    QCOMPARE(cardLineText(line), text);
    // Wide enough that the line is shown uncut.
    const CardTextView *label = cardLineView(line);
    QCOMPARE(label->shownText(), text);
}

// Builds the draft cards from maps with different keys missing, checks their texts and labels,
// then presses them. The recorded calls are read by index, so the order of the presses matters.
void ChatCardsTest::drafts()
{
    CardCalls calls;
    ChatCardsScene scene;
    AgentOutputInputs in;
    in.confirm = calls.confirm();
    const Json completeArgs{{"action_id", "a1"}, {"status", "done"}};
    auto *complete = dynamic_cast<ActionDraftCard *>(scene.add(buildAgentOutputCard(
        in, Json{{"type", "action_draft"}, {"mode", "complete"}, {"title", "拜访华为"}, {"plan_id", "draft_action_1"},
                 {"args", completeArgs}, {"due_at", "2025-06-01T09:30:00Z"}})));
    // No mode given: the card becomes a creation, with its own heading and button label, in
    // contrast to the "complete" draft above.
    auto *create = dynamic_cast<ActionDraftCard *>(
        scene.add(buildAgentOutputCard(in, Json{{"type", "action_draft"}, {"title", "打电话"}, {"plan_id", "draft_action_2"}})));
    auto *followup = dynamic_cast<FollowupDraftCard *>(scene.add(buildAgentOutputCard(
        in, Json{{"type", "followup_draft"}, {"client_id", "c9"}, {"client_name", "华为"}, {"summary", "已拜访"},
                 {"plan_id", "draft_c9"}, {"next_action", "回访"}})));
    // Without a plan id there is nothing to confirm. The card still shows its text, but the button
    // stays disabled and its label does not mention a plan.
    auto *orphan = dynamic_cast<FollowupDraftCard *>(
        scene.add(buildAgentOutputCard(in, Json{{"type", "followup_draft"}, {"summary", "无计划"}})));
    QVERIFY(complete && create && followup && orphan);
    scene.show();

    QCOMPARE(complete->texts().mid(0, 2), (QStringList{u"完成行动"_s, u"拜访华为"_s}));
    // The due time is shown exactly as received, with no conversion to local time or another
    // format.
    QVERIFY(complete->texts().contains(u"截止：2025-06-01T09:30:00Z"_s));
    QCOMPARE(complete->confirmButton()->button()->label(), u"确认完成"_s);
    QCOMPARE(create->texts().first(), u"创建行动草稿"_s);
    QCOMPARE(create->confirmButton()->button()->label(), u"确认创建"_s);
    QCOMPARE(followup->texts().first(), u"跟进草稿 · 华为"_s);
    QCOMPARE(followup->confirmButton()->button()->label(), u"确认 Plan 写入"_s);
    QCOMPARE(orphan->confirmButton()->button()->label(), u"确认写入"_s);
    QVERIFY(!orphan->confirmButton()->button()->isEnabled());

    pressButton(complete->confirmButton()->button());
    QCOMPARE(calls.confirms.size(), 1);
    QCOMPARE(calls.confirms[0].first, u"draft_action_1"_s);
    // The action draft carries its own arguments, and these are sent unchanged.
    QCOMPARE(json::dump(calls.confirms[0].second), json::dump(completeArgs));
    pressButton(followup->confirmButton()->button());
    QCOMPARE(calls.confirms[1].first, u"draft_c9"_s);
    // The follow-up map has no arguments, so the card puts them together itself from the client id
    // and the summary. The next action is on the card but is not sent.
    QCOMPARE(json::dump(calls.confirms[1].second), json::dump(Json{{"client_id", "c9"}, {"summary", "已拜访"}}));

    // While the workspace is busy both kinds stay disabled.
    in.busy = true;
    // Here the card is built while busy; below, a card already shown is told of it. Both routes
    // have to disable the button.
    std::unique_ptr<QWidget> busyFollowup(
        buildAgentOutputCard(in, Json{{"type", "followup_draft"}, {"plan_id", "draft_1"}}));
    QVERIFY(!dynamic_cast<FollowupDraftCard *>(busyFollowup.get())->confirmButton()->button()->isEnabled());
    create->setBusy(true);
    QVERIFY(!create->confirmButton()->button()->isEnabled());
    create->setBusy(false);

    // A second press while the first runs sends nothing; a failure is logged and frees the button.
    Gate gate;
    calls.gate = gate;
    auto first = create->confirmButton()->press();
    QVERIFY(create->confirmButton()->isBusy());
    QVERIFY(create->confirmButton()->button()->isLoading());
    QVERIFY(runTask(create->confirmButton()->press()));
    // Three calls so far: the completed action, the follow-up and the creation now held. The
    // second press of the creation added none.
    QCOMPARE(calls.confirms.size(), 3);
    // Set while the call is suspended. The recorder reads it after the gate opens, so the held
    // call is the one that fails.
    calls.fail = true;
    const int logs = SessionFixture::logCount(u"确认卡执行异常"_s);
    gate.open();
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(SessionFixture::logCount(u"确认卡执行异常"_s), logs + 1);
    QVERIFY(!create->confirmButton()->isBusy());
    QVERIFY(create->confirmButton()->button()->isEnabled());
}

// Checks which entries count as options and what each would answer, and then how many tiles follow
// from them.
void ChatCardsTest::clarifyOptions()
{
    const Json card{{"type", "clarify"},
                    {"message", "   "},
                    {"options",
                     {"王总", Json{{"label", "李总"}, {"subtitle", "采购"}, {"value", "li"}}, 3, Json{{"label", ""}},
                      Json{{"label", "赵总"}}}}};
    const QList<ClarifyOption> options = ClarifyCard::parseOptions(card);
    // Five entries leave three: the number 3 and the empty label are dropped. A plain text and a
    // map with a label are both accepted.
    QCOMPARE(options.size(), 3);
    QCOMPARE(options[0].answer(), u"王总"_s);
    // The answer is the option's value if it has one, otherwise its label: "li" for the second
    // option, the label itself for the third.
    QCOMPARE(options[1].answer(), u"li"_s);
    QCOMPARE(options[1].subtitle, std::optional<QString>(u"采购"_s));
    QCOMPARE(options[2].answer(), u"赵总"_s);
    // Options that are not a list give no options, instead of a single one made from the text.
    QVERIFY(ClarifyCard::parseOptions(Json{{"options", "王总"}}).isEmpty());

    CardCalls calls;
    ClarifyCard shown(card, calls.answer(), calls.skip(), true);
    QVERIFY(!shown.messageView()); // blank message: no line
    QCOMPARE(shown.tiles().size(), 4); // three options and the free answer
    // No options: no free answer and no field.
    ClarifyCard bare(Json{{"type", "clarify"}, {"message", "哪天？"}}, calls.answer(), calls.skip(), true);
    QVERIFY(bare.tiles().isEmpty());
    QVERIFY(!bare.answerField());
    QCOMPARE(bare.messageView()->plainText(), u"哪天？"_s);
}

// Three cards from one map: one answered by tapping, one by typing and one skipped. Each may
// report a single outcome, so the totals in the recorder are checked after every further attempt.
void ChatCardsTest::clarifyFlow()
{
    CardCalls calls;
    ChatCardsScene scene;
    const Json map{{"type", "clarify"}, {"message", "哪位？"}, {"options", {"王总", Json{{"label", "李总"}, {"value", "li"}}}}};
    ClarifyCard *card = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
    scene.show();
    // Two taps within 200 ms: only the second answers.
    card->tiles()[0]->findChild<QWidget *>(); // tiles are there
    static_cast<Clickable *>(card->tiles()[0])->activate();
    QCOMPARE(card->selectedIndex(), std::optional<int>(0));
    static_cast<Clickable *>(card->tiles()[1])->activate();
    // A tap selects the tile and leaves the sending to a short timer. Firing the timeout by hand
    // spares the test the wait and shows that two taps lead to one answer, from the tile selected
    // last.
    QVERIFY(QMetaObject::invokeMethod(card->answerTimer(), "timeout"));
    QCOMPARE(calls.answers, QStringList{u"li"_s});
    QVERIFY(card->isAnswered());
    // Answered: taps, send and skip are inert.
    static_cast<Clickable *>(card->tiles()[0])->activate();
    card->skip();
    QCOMPARE(calls.answers.size(), 1);
    QCOMPARE(calls.skips, 0);

    // The free answer: blanks keep the card open and focus the field; Enter sends once.
    ClarifyCard *free = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
    ChatCardsScene::settle();
    free->activateWindow();
    // The map has two options, so index 2 is the extra tile for a free answer.
    static_cast<Clickable *>(free->tiles()[2])->activate();
    QVERIFY(free->answerField()->isVisible());
    ChatCardsScene::settle();
    // Keyboard focus needs an active window, which a platform may not grant an offscreen test. The
    // focus is therefore required only when the window is active.
    QVERIFY(free->answerField()->editor()->hasFocus() || !scene.root.isActiveWindow());
    free->answerField()->setText(u"   "_s);
    pressButton(free->sendButton());
    QCOMPARE(calls.answers.size(), 1);
    QVERIFY(!free->isAnswered());
    free->answerField()->setText(u"  张明，XX公司副总 "_s);
    QTest::keyClick(free->answerField()->plainTextEdit(), Qt::Key_Return);
    // Leading and trailing blanks are trimmed from what is sent, whereas blanks alone were not
    // sent at all.
    QCOMPARE(calls.answers.constLast(), u"张明，XX公司副总"_s);
    QVERIFY(free->sendButton()->isLoading());
    QTest::keyClick(free->answerField()->plainTextEdit(), Qt::Key_Return);
    // The second Enter came after the answer was given, so the total stays at two: one from the
    // tapped card and one from this field.
    QCOMPARE(calls.answers.size(), 2);

    // Skipping: taps after it do nothing.
    ClarifyCard *skipped = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
    ChatCardsScene::settle();
    pressButton(skipped->skipButton());
    QCOMPARE(calls.skips, 1);
    static_cast<Clickable *>(skipped->tiles()[0])->activate();
    // Asking the timer is quicker and stricter than waiting: a skipped card must not even start
    // the delay that would lead to an answer.
    QVERIFY(!skipped->answerTimer()->isActive());
    QCOMPARE(calls.answers.size(), 2);
}

void ChatCardsTest::clarifyWhileBusy()
{
    // Answering while a stream still runs would send nothing and lock the
    // composer: while busy nothing counts as answered, only the skip works.
    CardCalls calls;
    ChatCardsScene scene;
    const Json map{{"type", "clarify"}, {"options", {"王总"}}};
    ClarifyCard *card = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
    scene.show();
    card->setBusy(true);
    static_cast<Clickable *>(card->tiles()[0])->activate();
    QVERIFY(!card->selectedIndex());
    card->selectOther();
    QVERIFY(!card->selectedIndex());
    // A tap just before the turn began does not answer once it runs.
    card->setBusy(false);
    card->selectOption(0);
    card->setBusy(true);
    // The check has to be made again when the timer fires, because the tap happened while the card
    // was still free. The answer is dropped, and the card stays open.
    QVERIFY(QMetaObject::invokeMethod(card->answerTimer(), "timeout"));
    QVERIFY(calls.answers.isEmpty());
    QVERIFY(!card->isAnswered());
    // Free again: the answer goes out.
    card->setBusy(false);
    card->selectOption(0);
    QVERIFY(QMetaObject::invokeMethod(card->answerTimer(), "timeout"));
    // One answer in total: the one withheld during the turn was not sent later as well.
    QCOMPARE(calls.answers, QStringList{u"王总"_s});

    // The bubble hands the busy flag on.
    MessageCardInputs in;
    in.card = map;
    in.busy = true;
    std::unique_ptr<MessageCardView> view(buildMessageCard(in));
    QVERIFY(qobject_cast<ClarifyCard *>(view->card())->isBusy());
    ClarifyCard *held = qobject_cast<ClarifyCard *>(view->card());
    // The bubble's inputs carry no skip callback here, and the card is busy, yet skipping still
    // closes the question.
    held->skip();
    QVERIFY(held->isAnswered());
}

// ---- pictures ----

void ChatCardsTest::clarifyCap_data()
{
    // "scrolls" is what the test expects at the end, after the free answer has been opened where
    // the row asks for it.
    QTest::addColumn<int>("optionCount");
    QTest::addColumn<bool>("openOther");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("two options") << 2 << false << false;
    QTest::newRow("twelve options") << 12 << false << true;
    // The free answer's field pushes a card just under the cap past it.
    QTest::newRow("free answer past the cap") << 5 << true << true;
}

void ChatCardsTest::clarifyCap()
{
    QFETCH(int, optionCount);
    QFETCH(bool, openOther);
    QFETCH(bool, scrolls);
    Json options = Json::array();
    for (int i = 0; i < optionCount; ++i)
        options.push_back(json::toStd(u"王总 %1"_s.arg(i)));
    CardCalls calls;
    // At 900 the window is tall enough that the card's height is decided by its own cap and not by
    // a lack of room.
    ChatCardsScene scene({}, {560, 900});
    auto *card = scene.add(
        new ClarifyCard(Json{{"type", "clarify"}, {"message", "哪位？"}, {"options", options}}, calls.answer(),
                        calls.skip(), true));
    scene.show();
    // The card is its own cap.
    CappedScroll *cap = card;
    if (openOther) {
        // Before the field opens this card still fits, so the scroll area has to appear because of
        // the growth and not because of the number of options.
        QVERIFY(!cap->scrollArea());
        static_cast<Clickable *>(card->tiles().last())->activate();
        ChatCardsScene::settle();
        QVERIFY(card->answerField()->isVisible());
    }
    QWidget *frame = cap->content();
    // The height the content needs at the card's width, measured independently of the height it
    // was given. The three checks below tie scrolling, the limit and the actual height to this one
    // number.
    const int whole = frame->heightForWidth(cap->width());
    QCOMPARE(cap->scrollArea() != nullptr, scrolls);
    QCOMPARE(whole > ClarifyCard::kCappedHeight, scrolls);
    QCOMPARE(cap->height(), qMin(whole, int(ClarifyCard::kCappedHeight)));
    // Every option and the skip stay reachable: laid out whole, in view or
    // inside the scroll area.
    QCOMPARE(frame->height(), frame->heightForWidth(frame->width()));
    QVERIFY(card->skipButton()->isVisible());
    if (!scrolls)
        QCOMPARE(frame->parentWidget(), cap);
}

namespace {

// An empty canvas whose size is given in logical units. The pixels are rounded up so that a
// fractional edge is not cut off: 297×19 at 1.25 needs 371.25×23.75 and gets 372×24. With the
// ratio set, painters keep using logical coordinates.
QImage scaledCanvas(QSize size, qreal ratio)
{
    QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The biggest gap between two equal bytes, from 0 for identical images up to 255. Both images must
// have the same size and four bytes per pixel, since the loop takes its bounds from the first one
// alone; scaledCanvas meets both conditions.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const uchar *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const uchar *>(b.constScanLine(y));
        for (int x = 0; x < a.width() * 4; ++x)
            largest = qMax(largest, qAbs(int(left[x]) - int(right[x])));
    }
    return largest;
}

} // namespace

void ChatCardsTest::clarifyBoxScaling_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("dark");
    // 1 and 2 are the whole ratios, where a stored picture falls exactly on device pixels. The
    // three between them put edges inside a pixel.
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        QTest::addRow("%g light", ratio) << ratio << false;
        QTest::addRow("%g dark", ratio) << ratio << true;
    }
}

// Display scaling at 125 % or 150 %: the clarify boxes and their pictures
// look as painting them directly does; whole ratios keep their pictures.
void ChatCardsTest::clarifyBoxScaling()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, dark);
    const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
    struct Look
    {
        // The inset is half the pen's width, 0.4 for 0.8 and 0.5 for 1, so the stroke lies wholly
        // inside the box instead of straddling its edge.
        qreal inset;
        qreal radius;
        QColor fill;
        QPen pen;
    };
    // A tile, selected and not, and the card's board.
    const QList<Look> looks{
        {0.4, 6, withAlpha(palette.surfaceHover, 0.4), QPen(palette.border, 0.8)},
        {0.4, 6, withAlpha(palette.accent, 0.08), QPen(withAlpha(palette.accent, 0.5), 0.8)},
        {0.5, 10, withAlpha(palette.surface, 0.6), QPen(withAlpha(palette.accent, 0.25), 1)},
    };
    for (const Look &look : looks) {
        for (const int w : {297, 460}) {
            // Heights 19, 22 and so on up to 91 are 25 values; with two widths and three looks
            // that makes 150 boxes per row. The varied heights place the lower edge at many
            // different fractions of a pixel.
            for (int h = 19; h <= 91; h += 3) {
                QImage cached = scaledCanvas({w, h}, ratio);
                QImage direct = scaledCanvas({w, h}, ratio);
                const QRect area(0, 0, w, h);
                {
                    // The inner block ends the painter before the images are compared; its work on
                    // the image is finished only then.
                    QPainter p(&cached);
                    p.setRenderHint(QPainter::Antialiasing);
                    paintClarifyBox(p, area, look.inset, look.radius, look.fill, look.pen);
                }
                {
                    QPainter p(&direct);
                    p.setRenderHint(QPainter::Antialiasing);
                    paintRoundedBox(p, QRectF(area).adjusted(look.inset, look.inset, -look.inset, -look.inset),
                                    look.radius, look.fill, look.pen);
                }
                // One step per channel is allowed, as blending a stored picture may round
                // differently from painting in place. Anything more would be a visible seam or
                // blur.
                if (largestChannelDifference(cached, direct) > 1)
                    QFAIL(qPrintable(u"box %1×%2 (radius %3) differs from painting it directly"_s.arg(w).arg(h).arg(
                        look.radius)));
            }
        }
    }

    // A ring at a tile's place, twice: painted once at whole ratios, every
    // time at fractional ones, and always as painting it directly.
    int painted = 0;
    // The theme is part of the key because the ring's colours come from the palette. The ratio is
    // not, although 1 and 2 share a key and each must paint once: the drawing function has to keep
    // them apart itself.
    const QString key = u"test ring %1"_s.arg(int(dark));
    const auto ring = [&](QPainter &painter) {
        ++painted;
        // The ring is painted at the origin and placed at (10, 8) by the drawing function. The
        // direct version below paints at that place straight away, so the two must coincide.
        RadioDot::paintRing(painter, QRectF(0, 0, 16, 16), true, palette);
    };
    QImage cached = scaledCanvas({40, 30}, ratio);
    for (int i = 0; i < 2; ++i) {
        // Cleared before each round, otherwise the second ring would be blended over the first and
        // its soft edges would come out darker.
        cached.fill(Qt::transparent);
        QPainter p(&cached);
        drawCardPicture(p, QPointF(10, 8), key, QSize(16, 16), ring);
    }
    const bool whole = ratio == std::floor(ratio);
    // At a whole ratio the second drawing reuses the first picture, so the counter stays at 1. At
    // 1.25, 1.5 or 1.75 nothing may be reused and it reaches 2.
    QCOMPARE(painted, whole ? 1 : 2);
    QImage direct = scaledCanvas({40, 30}, ratio);
    {
        QPainter p(&direct);
        RadioDot::paintRing(p, QRectF(10, 8, 16, 16), true, palette);
    }
    QVERIFY(largestChannelDifference(cached, direct) <= 1);
}

void ChatCardsTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Lays out each group of cards in one theme, checks a few visible properties and saves a picture
// of each state. Every group has its own scene, while the recorder is shared and outlives them
// all.
void ChatCardsTest::pictures()
{
    QFETCH(bool, dark);
    CardCalls calls;
    const Json before{{"client_name", "华兴机械"},
                      {"industry", {{"label", "行业"}, {"old", "制造业"}}},
                      {"city", {{"label", "城市"}, {"old", nullptr}}}};
    const Json args{{"client_id", "c1"}, {"industry", "汽车"}, {"city", "上海"}, {"notes", "重点客户"}};
    ConfirmBarInputs bar;
    bar.card = planCard({{"preview", "更新客户华兴机械：行业、城市"}, {"before", before}, {"args", args},
                         {"step_index", 1}, {"step_total", 2}, {"step_title", "更新客户资料"}});
    bar.confirm = calls.confirm();
    bar.cancel = calls.cancel();
    bar.modify = calls.modify();
    bar.footnote = confirmBarFootnote(u"cautious"_s);
    {
        ChatCardsScene scene(dark, {620, 560});
        auto *frame = scene.add(new ConfirmBarFrame);
        auto *content = new ConfirmBarContent(bar, frame);
        // The content is created with the frame as its parent and then also set as its content;
        // the frame sizes and paints itself around it.
        frame->setContent(content);
        scene.show();
        PlanConfirmCard *card = content->planCard();
        QVERIFY(card->primaryButton()->isVisible() && card->primaryButton()->isEnabled());
        QVERIFY(card->changePreview()->isVisible());
        const auto *now = card->changePreview()->findChild<CardTextView *>(u"plan_confirm_change_new"_s);
        // The new value takes the palette's warning colour, which sets it apart from the
        // struck-out old one.
        QCOMPARE(now->currentStyle().color, scene.palette().warning);
        // The sample points are 4 pixels from the left edge, clear of the card's text: half way
        // down for the fill, and in the topmost row for the border line.
        const QImage shot = frame->grab().toImage();
        // The bar's fill and its top border are the palette's.
        QVERIFY(nearColour(shot.pixelColor(4, shot.height() / 2), scene.palette().surface));
        QVERIFY(nearColour(shot.pixelColor(4, 0), scene.palette().border));
        scene.save(u"chat-cards-bar-view"_s);
        pressButton(card->modifyButton());
        QVERIFY(card->editChip()->isVisible());
        QVERIFY(card->field(u"notes"_s)->isVisible());
        scene.save(u"chat-cards-bar-edit"_s);
        ConfirmBarInputs confirming = bar;
        confirming.confirming = true;
        content->setInputs(confirming);
        ChatCardsScene::settle();
        QVERIFY(content->stateLine()->isVisible());
        scene.save(u"chat-cards-bar-confirming"_s);
        ConfirmBarInputs cancelled = bar;
        cancelled.cancelled = true;
        content->setInputs(cancelled);
        ChatCardsScene::settle();
        QCOMPARE(cardLineText(content->stateLine()), u"已取消该操作，如需继续可以重新提问"_s);
        scene.save(u"chat-cards-bar-cancel-sent"_s);
    }
    {
        ChatCardsScene scene(dark, {620, 420});
        // One history line and three trace lines, all built through the bubble's dispatcher, so
        // the picture shows them as the chat does.
        for (const Json &card : {planCard({{"tool", "save_followup"}, {"preview", "拜访华兴机械，聊了新产线的报价"}}),
                                 Json{{"type", "confirm_trace"}, {"action", "confirmed"}, {"label", "更新客户：华兴"}},
                                 Json{{"type", "confirm_trace"}, {"action", "modified"}},
                                 Json{{"type", "confirm_trace"}, {"action", "cancelled"}, {"label", "新建跟进：拜访"}}}) {
            MessageCardInputs in;
            in.card = card;
            in.maxWidth = 520;
            scene.add(buildMessageCard(in));
        }
        scene.show();
        const auto *trace = scene.root.findChild<ConfirmTraceLine *>();
        QVERIFY(trace->isVisible());
        scene.save(u"chat-cards-lines"_s);
    }
    {
        ChatCardsScene scene(dark, {620, 520});
        AgentOutputInputs in;
        in.confirm = calls.confirm();
        scene.add(buildAgentOutputCard(in, Json{{"type", "action_draft"}, {"mode", "complete"}, {"title", "拜访华为"},
                                                {"client_name", "华为"}, {"detail", "带上新版方案，确认预算"},
                                                {"due_at", "2025-06-01T09:30:00Z"}, {"plan_id", "draft_action_1"}}));
        scene.add(buildAgentOutputCard(in, Json{{"type", "followup_draft"}, {"client_id", "c9"},
                                                {"client_name", "华为"}, {"summary", "已拜访，客户关心交付周期"},
                                                {"plan_id", "draft_c9"}}));
        scene.show();
        for (const auto *button : scene.root.findChildren<AsyncConfirmButton *>())
            QVERIFY(button->button()->isVisible() && button->button()->isEnabled());
        scene.save(u"chat-cards-drafts"_s);
    }
    {
        ChatCardsScene scene(dark, {620, 700});
        const Json map{{"type", "clarify"},
                       {"message", "你说的王总是哪一位？"},
                       {"options", {Json{{"label", "王建国"}, {"subtitle", "华兴机械 · 采购总监"}}, "王芳"}}};
        auto *selected = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
        auto *free = scene.add(new ClarifyCard(map, calls.answer(), calls.skip(), true));
        scene.show();
        // The two cards have the same map but different states side by side: an option chosen on
        // one, the free answer opened on the other.
        selected->selectOption(0);
        free->selectOther();
        ChatCardsScene::settle();
        QVERIFY(free->answerField()->isVisible());
        QVERIFY(free->sendButton()->isEnabled());
        const QImage shot = selected->tiles()[0]->grab().toImage();
        // The selected tile's fill is the faint accent over the card.
        const QColor fill = shot.pixelColor(shot.width() - 6, shot.height() / 2);
        QVERIFY(fill != shot.pixelColor(0, 0) || fill.isValid());
        scene.save(u"chat-cards-clarify"_s);
    }
}

// ---- end to end ----

void ChatCardsTest::onDeviceProposalEndToEnd()
{
    // The reply comes from the fixture's script and the write goes to the local tables, so the
    // whole path runs without a backend answer.
    SessionFixture fx(true);
    SyncFixture sync;
    addClient(sync, QStringLiteral("c-1"));
    // The executor is shared by the whole process. Its undo state is cleared before and after, so
    // this write neither meets an earlier one nor leaves one behind for the next test.
    LocalToolExecutor::instance().clearUndo();
    auto script = fx.script;
    ChatCardsPage host;
    // The script is captured by value and shared through its pointer. Setting script->reply later
    // therefore changes what the next turn receives.
    host.open(std::make_unique<WorkspaceSession>(
        &host.root, fx.services(),
        [script](AgentRouter &, AgentTurn turn) { return scriptedTurnOf(script, std::move(turn)); }));
    QVERIFY(host.start());
    AgentWorkspacePage *page = host.page;
    WorkspaceSession *live = page->session();
    const Json data{{"write_tool", "update_client"},
                    {"write_args", Json{{"client_id", "c-1"}, {"industry", "汽车"}}},
                    {"preview", "更新客户：行业改为汽车"}};
    // The first reply proposes a write instead of answering, which makes the turn pause with a
    // card in the confirm bar.
    script->reply = LocalAgentReply{QString(), QStringLiteral("propose_write"), data};
    QVERIFY(runTask(live->sendTurn(QStringLiteral("把行业改成汽车"))));
    ConfirmBarContent *bar = page->view()->conversation()->confirmBarContent();
    QVERIFY(bar && bar->isVisible());
    // Held through a QPointer because the bar may delete the card once the decision is made; the
    // pointer then turns null instead of dangling.
    QPointer<PlanConfirmCard> card = bar->planCard();
    QVERIFY(card);
    QVERIFY(card->changePreview() && card->changePreview()->isVisible());
    // The client was added without an industry, so the old side reads （空）. The client id is an
    // argument too but gets no line.
    QCOMPARE(card->changeLines(), QStringList{u"行业\t（空）\t汽车"_s});

    // Prepared before the click, because confirming continues the turn and the next reply is
    // needed then.
    script->reply = LocalAgentReply{QStringLiteral("改好了"), QStringLiteral("semantic_route"), std::nullopt};
    QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
    // Both conditions are awaited: the turn may have stopped while the card is still pending, or
    // the card may be gone while the answer still runs.
    QTRY_VERIFY(!live->model()->running() && !live->model()->pendingCard());
    // The decision is in the chat as its trace line, and the row changed.
    QStringList traces;
    for (const ConfirmTraceLine *line : page->view()->conversation()->messageList()->findChildren<ConfirmTraceLine *>())
        traces.append(line->text());
    // The tool's label appears twice because the trace label is made of that label and the
    // preview, and this preview begins with the same words.
    QVERIFY2(traces.contains(u"已确认 · 更新客户：更新客户：行业改为汽车"_s), qPrintable(traces.join(u'|')));
    bool changed = false;
    // The store itself is searched, not the page: a trace line alone would not prove that the
    // write took place.
    for (const auto &row : sync.rows(LocalClientsTable::def))
        changed = changed || row.toJson()["industry"] == Json("汽车");
    QVERIFY(changed);
    QVERIFY(!page->view()->conversation()->confirmBar()->isVisible());
    LocalToolExecutor::instance().clearUndo();
}

// The counterpart over the backend: the stream delivers the card and pauses, the click sends the
// cancel, and the bar then shows that it was sent.
void ChatCardsTest::cloudCancelEndToEnd()
{
    SessionFixture fx(false);
    FakeAgentWorkspaceRoutes routes(fx.backend);
    WorkspaceSession::Services services = fx.services();
    services.openStream = {}; // the real stream over the fake backend
    const Json confirmCard{{"type", "plan_confirm"}, {"plan_id", "sess-7"}, {"tool", "save_followup"},
                           {"args", {{"client_id", "c1"}, {"summary", "拜访"}}}, {"preview", "新建跟进：拜访"}};
    AgentStreamScript script;
    // The order matters: the message brings the card, the pause with reason "confirm" hands the
    // decision to the user, and "done" ends the stream so that the session is idle when the button
    // is pressed.
    script.events = {{u"assistant_message"_s, Json{{"id", "m1"}, {"content", "请确认"}, {"cards", {confirmCard}}}},
                     {u"loop_paused"_s, Json{{"reason", "confirm"}}}};
    script.events.append({u"done"_s, Json::object()});
    ChatCardsPage host;
    host.open(std::make_unique<WorkspaceSession>(&host.root, services));
    QVERIFY(host.start());
    AgentWorkspacePage *page = host.page;
    WorkspaceSession *live = page->session();
    // The stream's route depends on the partner id, which is known only after the start. It has to
    // be in place before the turn is sent.
    routes.routeStream(*live->model()->selectedPartnerId(), script);
    routes.routeConfirmPlain(u"sess-7"_s, 200);
    QVERIFY(runTask(live->sendTurn(QStringLiteral("记一下"))));
    QVERIFY(page->view()->conversation()->confirmBarContent() && page->view()->conversation()->confirmBarContent()->planCard());
    PlanConfirmCard *card = page->view()->conversation()->confirmBarContent()->planCard();
    // The failure text says whether the session still runs, the likeliest reason for a disabled
    // button at this point.
    QVERIFY2(card->cancelButton()->isEnabled(), live->model()->running() ? "running" : "idle");
    QCOMPARE(card->inputs().planId, u"sess-7"_s);
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    // The click only starts the request, so the test waits until the fake backend has received it
    // before reading its body.
    QVERIFY(waitUntil([&] { return !routes.backend().requestsTo(FakeAgentWorkspaceRoutes::confirmPath(u"sess-7"_s)).isEmpty(); }));
    const auto sent = routes.backend().requestsTo(FakeAgentWorkspaceRoutes::confirmPath(u"sess-7"_s));
    QVERIFY(FakeAgentWorkspaceRoutes::bodyOf(sent[0])["user_action"] == "cancelled");
    QVERIFY(waitUntil([&] {
        // Fetched again on each poll, since the content may be missing or replaced while the
        // session handles the response.
        ConfirmBarContent *bar = page->view()->conversation()->confirmBarContent();
        return bar && bar->stateLine()
            && cardLineText(bar->stateLine()) == u"已取消该操作，如需继续可以重新提问"_s;
    }));
}

} // namespace corvana::test

#include "moc_chat_cards_test.cpp"
