/*
 * Feeds hand-made messages to the conversation views and checks the rows, scrolling, bubbles,
 * thinking blocks and drawn colours that come out. messagesFrom turns a short letter pattern into
 * messages and describeRows turns rows back into text, so a table can state input and result as
 * strings. ViewsScene supplies a themed window for a single widget, and ListScene adds a
 * MessageList that is fed through set(). Layout, row building, scrolling and deletion run in
 * posted events, so geometry is checked after settle() and colours after finishMotion(). Tests
 * that depend on the day pin the clock with ClockAt first.
 */
#include "tests/agent/workspace/conversation_views_test.h"

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/view/deep_thinking_block.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/tool_call_group_view.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/support/clock_at.h"
#include "tests/support/test_env.h"
#include "tests/support/zone_scope.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace corvana;
using namespace corvana::test;
using namespace Qt::StringLiterals;

namespace {

// The day the messages are dated by default. Noon keeps a distance from midnight, so a message and
// the pinned clock fall on the same date.
const DateTime kViewsNow = DateTime::local(2026, 3, 10, 12, 0, 0);

// The base of the builders below: a sent message with a text that may be missing, which is not the
// same as an empty one.
ChatMessage viewMessage(const QString &id, ChatMessageType type, const DateTime &at = kViewsNow,
                        const std::optional<QString> &text = std::nullopt)
{
    ChatMessage m(id, type, at, MessageStatus::sent);
    m.text = text;
    return m;
}

// With a finished state the step counts as done, otherwise as still running. An iteration without
// a value is allowed and is grouped with iteration 1.
ChatMessage thinkingMessage(const QString &id, const QString &text, bool done, std::optional<int> iteration = 1)
{
    ChatMessage m = viewMessage(id, ChatMessageType::agentThinking);
    // The state is held by pointer, so copies of the message share it and a later append or
    // markDone reaches a view that was built from a copy.
    m.thinking = std::make_shared<ThinkingState>(text);
    if (done)
        m.thinking->markDone();
    m.iteration = iteration;
    return m;
}

ChatMessage toolMessage(const QString &id, ToolCallStatus status, std::optional<int> iteration = 1)
{
    ChatMessage m = viewMessage(id, ChatMessageType::agentToolCall);
    // Shared in the same way: setting the status on the test's copy is seen by the block that
    // shows the call.
    auto call = std::make_shared<ToolCall>(u"search_clients"_s, Json::object({{"q", "x"}}));
    call->setStatus(status);
    m.toolCalls = {call};
    m.iteration = iteration;
    return m;
}

// A completed observation. The summary stands on the card; the optional content is the longer text
// that can be unfolded.
ChatMessage resultMessage(const QString &id, const QString &summary, std::optional<QString> content = std::nullopt)
{
    ChatMessage m = viewMessage(id, ChatMessageType::agentToolResult);
    m.observation = std::make_shared<ObservationEntry>(summary, ObservationPhase::completed, std::move(content));
    m.iteration = 1;
    return m;
}

// The card is any Json, not only an object; noticesAndCards passes an array to reach the fallback.
ChatMessage cardMessage(const QString &id, const Json &card)
{
    ChatMessage m = viewMessage(id, ChatMessageType::card);
    m.card = card;
    return m;
}

// "u" user, "a" answer, "t" thinking, "c" tool call, "r" result, "p" plan_confirm card, "s" system.
QList<ChatMessage> messagesFrom(const QString &pattern, const DateTime &at = kViewsNow)
{
    QList<ChatMessage> list;
    int n = 0;
    for (const QChar c : pattern) {
        // Ids are the letter plus a running number, so "uaa" gives u0, a1, a2. They are unique
        // within one call and the same on each call, which lets a list built again from the same
        // pattern match its old rows.
        const QString id = QString(c) + QString::number(n++);
        // Only the u, a and s messages take the given time; the others are dated by kViewsNow
        // whatever is passed.
        switch (c.unicode()) {
        case 'u': list.append(viewMessage(id, ChatMessageType::userText, at, u"问题"_s)); break;
        case 'a': list.append(viewMessage(id, ChatMessageType::agentText, at, u"回答"_s)); break;
        case 't': list.append(thinkingMessage(id, u"想一想"_s, true)); break;
        case 'c': list.append(toolMessage(id, ToolCallStatus::success)); break;
        case 'r': list.append(resultMessage(id, u"找到 3 位"_s)); break;
        case 'p': list.append(cardMessage(id, Json::object({{"type", "plan_confirm"}, {"preview", "确认计划"}}))); break;
        case 's': list.append(viewMessage(id, ChatMessageType::system, at, u"已切换"_s)); break;
        // An unknown letter adds no message, but its number is still used up.
        default: break;
        }
    }
    return list;
}

// "今天|S|T[1:2,2:1]|S": separators by label, items by kind and their blocks.
QString describeRows(const QList<MessageListRow> &rows)
{
    // Reduces the rows to what the tables compare, leaving ids and texts out.
    QStringList parts;
    for (const MessageListRow &row : rows) {
        if (row.isSeparator()) {
            parts.append(row.dayLabel);
            continue;
        }
        // An item is either one message with a row of its own or a run of agent steps shown
        // together.
        if (row.item->kind == MessageListItem::Kind::single) {
            parts.append(u"S"_s);
            continue;
        }
        QStringList blocks;
        const auto groups = messagesByIteration(row.item->messages);
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
            blocks.append(QString::number(it.key()) + u":"_s + QString::number(it.value().size()));
        // A run of three messages, two in iteration 1 and one in iteration 2, reads "T[1:2,2:1]":
        // the iteration first, then its number of messages.
        parts.append(u"T["_s + blocks.join(u',') + u"]"_s);
    }
    return parts.join(u'|');
}

// A themed window for the widgets under test. They are created as children of root, which
// therefore deletes them.
struct ViewsScene
{
    // The provider is attached to root before any test adds a widget, so views find the chosen
    // palette when they are built.
    explicit ViewsScene(bool dark = true, QSize size = {720, 800})
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light), provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        root.resize(size);
    }
    void show()
    {
        root.show();
        settle();
    }
    // Runs the event queue several times, since one handled event may post the next: a new size
    // leads to a layout, and that to new rows. Callers that wait for rows to be built and scrolled
    // to pass more rounds.
    static void settle(int rounds = 12)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            // Deletions are requested by type, because a plain flush outside a running event loop
            // may leave them queued, and the checks on dropped widgets would then see them alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    [[nodiscard]] const AppPalette &palette() const { return AppPalette::of(&root); }
    // Runs every appear and height-follow effect to its end (their clocks, not the wall clock).
    void finishMotion()
    {
        // Repeated because settling after one effect can lay out or build more rows, and these
        // bring effects of their own.
        for (int round = 0; round < 3; ++round) {
            for (FadeSlideIn *fade : root.findChildren<FadeSlideIn *>()) {
                // Either clock may be missing, so both are tested before they are moved to their
                // end.
                if (QVariantAnimation *clock = fade->clock())
                    clock->setCurrentTime(clock->duration());
                if (QVariantAnimation *clock = fade->resizeClock())
                    clock->setCurrentTime(clock->duration());
            }
            settle();
        }
    }
    void save(const QString &name)
    {
        finishMotion();
        // The theme is part of the file name, so the dark and light pictures of one scene do not
        // overwrite each other.
        root.grab().save(artifactPath(name + (palette().isDark ? u"-dark.png"_s : u"-light.png"_s)));
    }

    // The order of these members matters. The provider is built from pointers to the controller
    // and the window, so it must come after both and is destroyed before them.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    QVBoxLayout *layout;
};

// A scene with a message list that fills the window and with callbacks that record what the list
// asks for.
struct ListScene : ViewsScene
{
    explicit ListScene(bool dark = true) : ViewsScene(dark)
    {
        list = new MessageList(&root);
        layout->addWidget(list);
    }
    void set(const QList<ChatMessage> &messages, std::optional<QString> status = std::nullopt)
    {
        // Fresh inputs on each call, so a status that is not passed is taken away again;
        // waitingRow relies on this to make the row vanish.
        MessageListInputs in;
        in.messages = messages;
        in.statusText = std::move(status);
        // The two callbacks are recorded apart, so a test can tell filling the composer from
        // sending. They capture this, so the scene must not move.
        in.fillComposer = [this](const QString &text) { filled = text; };
        in.sendText = [this](const QString &text) { sent.append(text); };
        // The kind and the greeting are read here. Changing the fields has no effect until set()
        // is called again.
        in.partnerKind = kind;
        in.greeting = greeting;
        list->setInputs(std::move(in));
        settle();
    }
    [[nodiscard]] QScrollBar *bar() const { return list->scrollArea()->verticalScrollBar(); }
    // Sends a real wheel event to the middle of the viewport; a positive dy goes up, toward older
    // messages. Moving the scroll bar is not the same, because following the end is given up on
    // the reader's gesture.
    void wheel(int dy)
    {
        QWidget *viewport = list->scrollArea()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        settle();
    }
    // Top of row `index` in the viewport.
    [[nodiscard]] int rowTopInViewport(int index) const
    {
        // The row must be built, since rowHost has nothing to return for one that is not. The
        // result is negative when the row starts above the visible part.
        return list->rowHost(index)->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)).y();
    }

    MessageList *list;
    QString filled;
    QStringList sent;
    std::optional<QString> kind;
    std::optional<QString> greeting;
};

// Gives two messages per pair, with the ids u0, a0, u1, a1 and so on, all of one day. The list
// then has one separator plus two rows per pair.
QList<ChatMessage> longConversation(int pairs)
{
    QList<ChatMessage> list;
    for (int i = 0; i < pairs; ++i) {
        list.append(viewMessage(u"u%1"_s.arg(i), ChatMessageType::userText, kViewsNow, u"第 %1 个问题"_s.arg(i)));
        // The sentence is repeated twelve times so that a few pairs are already taller than the
        // window and leave something to scroll.
        list.append(viewMessage(u"a%1"_s.arg(i), ChatMessageType::agentText, kViewsNow,
                                u"第 %1 个回答。\n\n"_s.arg(i) + QString(u"这是一段较长的说明文字。"_s).repeated(12)));
    }
    return list;
}

// Six questions and answers, shown and settled at the list's end.
QList<ChatMessage> settledConversation(ListScene &scene)
{
    // Returned so that the caller can append to the same messages; the list recognises the old
    // rows by their ids.
    QList<ChatMessage> messages = longConversation(6);
    scene.set(messages);
    // More rounds than the default, since rows are first built near the end and the jump then has
    // to be made on their final heights.
    ViewsScene::settle(30);
    return messages;
}

} // namespace

// ---- rows ----

void ConversationViewsTest::rows_data()
{
    // Each row names a time zone, or none for the process's own, the current time, the messages
    // and the expected description.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<QList<ChatMessage>>("messages");
    QTest::addColumn<QString>("rows");

    QTest::newRow("two today") << QString() << kViewsNow << messagesFrom(u"ua"_s) << u"今天|S|S"_s;
    // Two messages on two dates need two separators, each in front of the first message of its
    // day.
    QList<ChatMessage> twoDays = messagesFrom(u"u"_s, DateTime::local(2026, 3, 9, 18, 0)) + messagesFrom(u"a"_s);
    twoDays[1].id = u"later"_s;
    QTest::newRow("yesterday, today") << QString() << kViewsNow << twoDays << u"昨天|S|今天|S"_s;
    // The year is not shown, although the message is two years old.
    QTest::newRow("an earlier year") << QString() << kViewsNow << messagesFrom(u"u"_s, DateTime::local(2024, 3, 5, 9, 0))
                                     << u"3月5日|S"_s;
    // The thinking step, the tool call and the result between question and answer become one item:
    // three messages, all of iteration 1.
    QTest::newRow("a run between two bubbles") << QString() << kViewsNow << messagesFrom(u"utcra"_s)
                                               << u"今天|S|T[1:3]|S"_s;
    // The blocks are ordered by iteration and not by arrival. The message without an iteration
    // joins block 1, which gives two there and one in block 2.
    QList<ChatMessage> iterations = {thinkingMessage(u"t2"_s, u"x"_s, true, 2),
                                     thinkingMessage(u"tn"_s, u"x"_s, true, std::nullopt),
                                     thinkingMessage(u"t1"_s, u"x"_s, true, 1)};
    QTest::newRow("iterations 2, none, 1") << QString() << kViewsNow << iterations << u"今天|T[1:2,2:1]"_s;
    // 29 March 2026 had 23 hours in Berlin: 24 hours before the next midnight is still the 28th.
    QTest::newRow("the day after a DST change") << u"Europe/Berlin"_s << DateTime::local(2026, 3, 30, 0, 30)
                                                << messagesFrom(u"u"_s, DateTime::local(2026, 3, 29, 0, 30))
                                                << u"昨天|S"_s;
}

// Covers the grouping and the day labels alone, without a widget.
void ConversationViewsTest::rows()
{
    QFETCH(QString, zone);
    QFETCH(DateTime, now);
    QFETCH(QString, rows);
    // Held by pointer because only some rows change the zone. It has to live to the end of the
    // test, since the labels are computed in that zone.
    std::unique_ptr<ZoneScope> scope;
    if (!zone.isEmpty())
        scope = std::make_unique<ZoneScope>(zone.toLatin1().constData());
    // Built in the zone under test: the table's times are that zone's wall clock.
    QFETCH(QList<ChatMessage>, messages);
    // The table's times were made outside the zone: rebuild them as that zone's wall clock.
    if (!zone.isEmpty())
        for (ChatMessage &m : messages)
            m.timestamp = DateTime::local(2026, 3, 29, 0, 30);
    const DateTime at = zone.isEmpty() ? now : DateTime::local(2026, 3, 30, 0, 30);
    ClockAt clock(at);
    // Taken after the zone and the clock are both set, so today is the date on the wall of the
    // zone under test.
    const QDate today = DateTime::now().toLocal().date();
    // Grouping into items comes first and the separators second. In the Berlin row the message is
    // dated the 29th and today is the 30th, one calendar day apart, so the label must be "昨天" even
    // though the day was short.
    QCOMPARE(describeRows(buildMessageListRows(buildMessageListItems(messages), today)), rows);
}

void ConversationViewsTest::footer_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("shown"); // one mark per item row: "+" footer, "-" none
    // Four items without the separator: each answer carries the footer and each question has none.
    QTest::newRow("the answer before the next question") << u"uaua"_s << u"-+-+"_s;
    // The rule gives the card's row a mark too, yet the bubble never draws a footer for such a
    // card; the test below treats that case apart.
    QTest::newRow("kept before a plan_confirm card") << u"uap"_s << u"-++"_s;
    QTest::newRow("of two answers only the second") << u"uaa"_s << u"--+"_s;
    // The thinking step and the tool call form one item, so the pattern has three marks and the
    // last belongs to the run.
    QTest::newRow("a run hides the answer's footer before it") << u"uatc"_s << u"--+"_s;
}

// Checks the footer rule twice: on the bare rows and then on the widgets that the list builds from
// them.
void ConversationViewsTest::footer()
{
    QFETCH(QString, pattern);
    QFETCH(QString, shown);
    ClockAt clock(kViewsNow);
    const auto rows = buildMessageListRows(buildMessageListItems(messagesFrom(pattern)), kViewsNow.toLocal().date());
    QString marks;
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].isSeparator())
            marks += messageRowShowsActions(rows, i) ? u'+' : u'-';
    QCOMPARE(marks, shown);

    // The list draws it: the answer's bubble holds the footer exactly where the rule says.
    ListScene scene;
    scene.show();
    scene.set(messagesFrom(pattern));
    // Counts only the rows that are no separators, because the expected string has no mark for
    // those.
    int item = 0;
    for (int i = 0; i < scene.list->rowCount(); ++i) {
        if (scene.list->rows()[i].isSeparator())
            continue;
        const QChar mark = shown[item++];
        // A run of steps has no bubble. It is skipped, but its mark has been counted already,
        // which keeps the string in step.
        MessageBubble *bubble = scene.list->bubbleAt(i);
        if (!bubble || bubble->form() == MessageBubble::Form::user)
            continue;
        // A plan_confirm card never carries one, whatever its place.
        const Json *card = bubble->inputs().message.card ? &*bubble->inputs().message.card : nullptr;
        const bool confirmCard = card && json::stringAt(*card, "type") == std::optional<QString>(u"plan_confirm"_s);
        // Compares in both directions, so a footer too many fails just as a missing one does.
        QCOMPARE(bubble->footer() != nullptr, mark == u'+' && !confirmCard);
    }
}

void ConversationViewsTest::waitingRow_data()
{
    // The second column says whether the moving dots are expected in place of the busy ring.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("dots");
    QTest::newRow("thinking") << u"思考中..."_s << true;
    QTest::newRow("processing") << u"正在处理..."_s << true;
    // Neither of the two plain texts, so the ring stands beside it while the seconds go up.
    QTest::newRow("the watchdog's elapsed time") << u"思考中 61s…"_s << false;
}

// While a status is set, a row at the end of the list shows it; without one the row must not
// exist.
void ConversationViewsTest::waitingRow()
{
    QFETCH(QString, status);
    QFETCH(bool, dots);
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    scene.set(messagesFrom(u"u"_s), status);
    QVERIFY(scene.list->waitingRow());
    QVERIFY(scene.list->waitingRow()->isVisible());
    QCOMPARE(scene.list->waitingShowsDots(), dots);
    // Dots and ring exclude each other.
    QCOMPARE(scene.list->waitingRow()->findChild<BusyRing *>() != nullptr, !dots);
    auto *text = scene.list->waitingRow()->findChild<StyledLabel *>(u"message_list_waiting_text"_s);
    QVERIFY(text);
    QCOMPARE(text->text(), status);
    // The same messages without a status: the waiting row is removed, not only hidden.
    scene.set(messagesFrom(u"u"_s));
    QVERIFY(!scene.list->waitingRow());
}

// Without messages the list shows suggested questions and, if there is one, the greeting.
void ConversationViewsTest::emptyConversation()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    // A kind without questions of its own gets the general ones, which the comparison below shows.
    scene.kind = u"custom"_s;
    // A greeting of nothing but spaces counts as none, so no empty bubble appears.
    scene.greeting = u"   "_s;
    scene.show();
    scene.set({});
    QVERIFY(scene.list->isEmptyForm());
    QVERIFY(!scene.list->greetingBubble());
    QStringList shown;
    for (Clickable *chip : scene.list->questionChips())
        shown.append(chip->accessibleName());
    QCOMPARE(shown, suggestedQuestions(u"general"_s));
    QCOMPARE(shown, (QStringList{u"帮我查一下客户情况"_s, u"今日简报"_s, u"有哪些待确认的数据？"_s}));
    QCOMPARE(suggestedQuestions(u"followup_coach"_s).first(), u"最近跟进有什么问题？"_s);
    QVERIFY(scene.list->findChild<StyledLabel *>(u"message_list_sensitive_note"_s)->isVisible());

    // A chip only puts its question into the composer. The user still decides whether to send it,
    // so sent must stay empty.
    scene.list->questionChips()[1]->activate();
    QCOMPARE(scene.filled, u"今日简报"_s);
    QVERIFY(scene.sent.isEmpty());

    scene.greeting = u"  你好，我是你的销售搭档  "_s;
    scene.set({});
    QVERIFY(scene.list->greetingBubble());
    // The greeting is drawn by an ordinary bubble under a fixed id. It is not a message of the
    // conversation, and so it has no footer.
    QCOMPARE(scene.list->greetingBubble()->inputs().message.id, u"__greeting__"_s);
    // The spaces around the text are trimmed before it is shown.
    QCOMPARE(scene.list->greetingBubble()->markdown()->text(), u"你好，我是你的销售搭档"_s);
    QVERIFY(!scene.list->greetingBubble()->footer());
}

void ConversationViewsTest::bubbleMaxWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("max");
    // The expected values fit 90 % of the width less 48: for 400 that is 0.9 × 352 = 316.8, and
    // for 300 it is 0.9 × 252 = 226.8.
    QTest::newRow("400") << 400.0 << 316.8;
    QTest::newRow("300") << 300.0 << 226.8;
    // 0.9 × 212 would be 190.8, so the lower bound of 200 takes over.
    QTest::newRow("260: the lower bound") << 260.0 << 200.0;
    // Before the first layout there is no width to work from, and a fixed value stands in.
    QTest::newRow("no width") << 0.0 << 280.0;
    // The bound of 200 would be wider than the room there is, so the width less 48 limits it to
    // 152.
    QTest::newRow("200: the upper bound wins") << 200.0 << 152.0;
    // 30 less 48 is negative, and a negative maximum is no valid widget width, so the result stops
    // at 0.
    QTest::newRow("30: never below 0") << 30.0 << 0.0;
}

void ConversationViewsTest::bubbleMaxWidth()
{
    QFETCH(double, width);
    QFETCH(double, max);
    // The function is named with its namespace because the test method of the same name would hide
    // it. The tolerance is there because a product with 0.9 is not exact in a double.
    QVERIFY(qAbs(corvana::bubbleMaxWidth(width) - max) < 1e-9);
}


void ConversationViewsTest::answerStandsWholeAtItsCap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    // Forty letters without a space, so the line can only be broken around or inside the word;
    // this is the harder case for the computed height.
    const QString unbroken = u"（开发后端的云端替身）关于“"_s + QString(40, u'x') + u"”：找到 0 位客户。"_s;
    QTest::newRow("720, one word too long") << 720 << unbroken;
    QTest::newRow("720, paragraphs") << 720 << u"共跟进 3 家客户，其中 1 家进入商务谈判，"_s.repeated(9) + u"\n\n第二段。"_s;
}

void ConversationViewsTest::answerStandsWholeAtItsCap()
{
    // The answer is capped narrower than the list; its height must be the one
    // at the cap, or the last line is cut off.
    QFETCH(int, width);
    QFETCH(QString, text);
    ClockAt clock(kViewsNow);
    ListScene scene;
    // Resized before it is shown, so the first layout already has the width under test.
    scene.root.resize(width, 800);
    scene.show();
    scene.set({viewMessage(u"q"_s, ChatMessageType::userText, kViewsNow, u"问题"_s),
               viewMessage(u"a"_s, ChatMessageType::agentText, kViewsNow, text)});
    MessageBubble *answer = scene.list->bubbleAt(scene.list->rowCount() - 1);
    QVERIFY(answer && answer->markdown());
    // Text reaches the markdown view with a delay, as it would while streaming. Without the flush
    // the height could be that of an older text.
    answer->markdown()->flush();
    ViewsScene::settle(30);
    StreamingMarkdown *markdown = answer->markdown();
    QVERIFY(markdown->width() < answer->width()); // capped
    QVERIFY2(markdown->mapTo(answer, QPoint(0, 0)).x() <= 16, "the answer starts at the left, not centred");
    // The real height has to match the capped width; a height computed for the wider list would be
    // too small for the wrapped lines.
    QCOMPARE(markdown->height(), markdown->heightForWidth(markdown->width()));
    // Each label of the answer has to lie inside the view, which finds a cut line even where the
    // total height looks right.
    for (const QLabel *label : markdown->findChildren<QLabel *>())
        QVERIFY2(markdown->rect().contains(label->geometry()), qPrintable(label->text().left(40)));
}

// ---- incremental ----

void ConversationViewsTest::incrementalRows()
{
    // Follows the same list through four changes, none, a longer last answer, a narrower window
    // and fewer messages, and counts what is rebuilt each time.
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    QList<ChatMessage> messages = messagesFrom(u"uau"_s);
    messages.append(viewMessage(u"answer"_s, ChatMessageType::agentText, kViewsNow, u"开始"_s));
    scene.set(messages);
    // The addresses of the row widgets. Comparing them later shows whether a row was kept or
    // replaced by an equal one.
    QList<QWidget *> before;
    for (int i = 0; i < scene.list->rowCount(); ++i)
        before.append(scene.list->rowContent(i));
    MessageBubble *growing = scene.list->bubbleAt(scene.list->rowCount() - 1);
    QVERIFY(growing);
    // Both counters are compared with their values from here, so the work of the first build does
    // not matter.
    const int builds = growing->buildCount();
    const int touched = scene.list->rowsTouched();

    // Nothing changed: no row is touched.
    scene.set(messages);
    QCOMPARE(scene.list->rowsTouched(), touched);

    // A delta: the one row, in place, through its markdown only.
    messages.last().text = u"开始，然后继续"_s;
    scene.set(messages);
    // One more than before: the answer is the only row whose message changed.
    QCOMPARE(scene.list->rowsTouched(), touched + 1);
    for (int i = 0; i < scene.list->rowCount(); ++i)
        QCOMPARE(scene.list->rowContent(i), before[i]);
    // The text grew inside the existing markdown view. A rebuild would show up here and would lose
    // the state of the bubble's widgets.
    QCOMPARE(growing->buildCount(), builds);
    growing->markdown()->flush();
    QCOMPARE(growing->markdown()->text(), u"开始，然后继续"_s);

    // A narrower window: every bubble keeps its widgets and takes the new cap.
    MessageBubble *question = scene.list->bubbleAt(1);
    // Row 0 is the day's separator, so the first question stands in row 1.
    QVERIFY(question && question->userFill());
    const int questionBuilds = question->buildCount();
    scene.root.resize(520, scene.root.height());
    ViewsScene::settle();
    for (int i = 0; i < scene.list->rowCount(); ++i)
        QCOMPARE(scene.list->rowContent(i), before[i]);
    QCOMPARE(growing->buildCount(), builds);
    QCOMPARE(question->buildCount(), questionBuilds);
    // The list takes 24 px off the viewport before the cap is computed, and the result is rounded
    // down. A viewport of 520 would give 0.9 × 448 = 403.2, so 403.
    const int cap = int(std::floor(corvana::bubbleMaxWidth(scene.list->scrollArea()->viewport()->width() - 24)));
    QCOMPARE(growing->markdown()->parentWidget()->maximumWidth(), cap);
    // The user's fill is narrower than the answer's cap by another 28 and 8 px; with a cap of 403
    // that leaves 367.
    QCOMPARE(question->userFill()->maximumWidth(), cap - 28 - 8);
    QVERIFY(growing->markdown()->parentWidget()->width() <= cap);

    // A shorter list drops the rows it no longer has.
    QPointer<QWidget> dropped = scene.list->rowHost(scene.list->rowCount() - 1);
    scene.set(messages.mid(0, 2));
    // Two messages and their separator.
    QCOMPARE(scene.list->rowCount(), 3);
    QVERIFY(!dropped);
}

// A long conversation must not build a widget for each row, as that would make opening it slow;
// rows are built when they come near the viewport.
void ConversationViewsTest::lazyRows()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    // 300 messages, so 301 rows with the separator, against the fewer than 60 that may be built.
    scene.set(longConversation(150));
    ViewsScene::settle(30);
    // Only the rows near the viewport (the end, where the view opens) are built.
    QVERIFY2(scene.list->rowsBuilt() < 60, qPrintable(QString::number(scene.list->rowsBuilt())));
    QVERIFY(scene.list->rowContent(scene.list->rowCount() - 1));
    // The first question is far above the view and has no widget yet.
    QVERIFY(!scene.list->rowContent(1));
    scene.bar()->setValue(0);
    ViewsScene::settle();
    // Scrolling to the top brings the row near the view, and now it exists.
    QVERIFY(scene.list->rowContent(1));
}

// Rows built near the view, from the end up and then above on scrolling up,
// still stand in row order for a screen reader and for Tab.
void ConversationViewsTest::lazyRowsKeepRowOrder()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    // Focus and the Tab key only work in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&scene.root));
    scene.set(longConversation(30));
    ViewsScene::settle(30);
    // Finds the row that holds an object, either the row's host itself or something inside it; -1
    // means that it lies outside the built rows.
    const auto rowOf = [&](const QObject *object) {
        for (int i = 0; i < scene.list->rowCount(); ++i)
            if (QWidget *host = scene.list->rowHost(i);
                host && (host == object || host->isAncestorOf(qobject_cast<const QWidget *>(object))))
                return i;
        return -1;
    };
    // Run once at the end of the list and once after scrolling up. The name of the place goes into
    // the failure texts.
    const auto check = [&](const char *where) {
        QList<int> built;
        QWidget *box = nullptr;
        for (int i = 0; i < scene.list->rowCount(); ++i)
            if (QWidget *host = scene.list->rowHost(i)) {
                built.append(i);
                // The hosts share one parent, so it does not matter from which of them it is
                // taken.
                box = host->parentWidget();
            }
        QVERIFY2(built.size() >= 3, where);
        QList<int> children;
        for (const QObject *child : box->children())
            if (const int row = rowOf(child); row >= 0)
                children.append(row);
        // New widgets are appended to their parent's children by default, so rows built later but
        // standing higher would come last unless the list puts them in place.
        QCOMPARE(children, built);
        // Tab from the first built row's first stop runs down the rows.
        QWidget *start = nullptr;
        // The outer loop stops at the first match. A row without a focusable widget is passed
        // over.
        for (int i = 0; i < built.size() && !start; ++i)
            for (QWidget *w : scene.list->rowHost(built[i])->findChildren<QWidget *>())
                if (w->isVisibleTo(&scene.root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    start = w;
                    break;
                }
        QVERIFY2(start, where);
        start->setFocus(Qt::TabFocusReason);
        QList<int> reached{rowOf(start)};
        // The limit keeps the loop finite, since Tab may go round in circles within the window.
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(scene.root.focusWidget(), Qt::Key_Tab);
            const int row = rowOf(scene.root.focusWidget());
            // The focus has left the rows, so the run through them is complete.
            if (row < 0)
                break;
            reached.append(row);
        }
        QList<int> sorted = reached;
        std::sort(sorted.begin(), sorted.end());
        // Repeated numbers are fine, because one row may hold several stops; only a step back to
        // an earlier row fails.
        QVERIFY2(reached == sorted, qPrintable(QString::fromLatin1(where) + u": "_s + QString::number(reached.size())));
        // At least one change of row is needed, or staying in the first row would count as being
        // in order.
        QVERIFY2(reached.last() > reached.first(), where);
    };
    check("at the end");
    // A failed check inside the lambda only leaves the lambda, so the test has to stop by itself
    // here.
    if (QTest::currentTestFailed())
        return;
    // Up by a few viewports: the rows above are built after the newer ones.
    scene.bar()->setValue(scene.bar()->value() - 3 * scene.list->scrollArea()->viewport()->height());
    ViewsScene::settle(30);
    check("scrolled up");
}

// ---- scroll ----

void ConversationViewsTest::scrollFollowsAndLetsGo()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    QList<ChatMessage> messages = settledConversation(scene);

    // Scrolled up, then a send: the new question stands at the top of the viewport.
    scene.wheel(240);
    // The wheel step toward older messages has ended the following; sending must bring it back.
    QVERIFY(!scene.list->following());
    messages.append(viewMessage(u"new"_s, ChatMessageType::userText, kViewsNow, u"新的问题"_s));
    scene.set(messages);
    ViewsScene::settle(30);
    QVERIFY(scene.list->following());
    // The question is the last message and so the last row.
    const int newRow = scene.list->rowCount() - 1;
    // The row should start about 12 px below the top edge, and 24 px in either direction are
    // tolerated.
    QVERIFY2(qAbs(scene.rowTopInViewport(newRow) - 12) <= 24, qPrintable(QString::number(scene.rowTopInViewport(newRow))));

    // The answer grows; the reader scrolls toward older messages and is left alone.
    messages.append(viewMessage(u"reply"_s, ChatMessageType::agentText, kViewsNow, u"好的"_s));
    scene.set(messages);
    ViewsScene::settle(30);
    scene.wheel(360);
    QVERIFY(!scene.list->following());
    // Any change of this value while the answer grows would move the text under the reader's eyes.
    const int held = scene.bar()->value();
    messages.last().text = u"好的。"_s + QString(u"更多的内容。"_s).repeated(200);
    scene.set(messages);
    ViewsScene::settle(30);
    QCOMPARE(scene.bar()->value(), held);

    // Back within 80 px of the end: it follows again.
    scene.bar()->setValue(scene.bar()->maximum() - 40);
    // Placed 40 px from the end, inside the 80 px limit. The wheel step is the gesture on which
    // the list decides to follow again.
    scene.wheel(-120);
    QVERIFY(scene.list->following());
    messages.last().text = *messages.last().text + QString(u"再多一些。"_s).repeated(200);
    scene.set(messages);
    ViewsScene::settle(30);
    // One pixel of difference is allowed for rounding.
    QVERIFY2(scene.bar()->maximum() - scene.bar()->value() <= 1,
             qPrintable(u"%1 of %2"_s.arg(scene.bar()->value()).arg(scene.bar()->maximum())));
}

void ConversationViewsTest::sentQuestionStandsWhole_data()
{
    QTest::addColumn<QString>("after"); // what follows the question
    QTest::newRow("waiting") << u"waiting"_s;
    QTest::newRow("short answer") << u"answer"_s;
    QTest::newRow("long question") << u"long"_s;
    // The page's card stack, empty: the rows' spacing still stands before it.
    QTest::newRow("empty card stack") << u"stack"_s;
    QTest::newRow("thinking, no answer yet") << u"thinking"_s;
}

// After a send the view ends at the bottom space: the question's bubble stands
// whole just below the viewport's top edge, from the laid-out geometry.
void ConversationViewsTest::sentQuestionStandsWhole()
{
    // The cases differ in what stands below the question, since each adds a height that the space
    // at the end must allow for.
    QFETCH(QString, after);
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    QList<ChatMessage> messages = settledConversation(scene);
    // Thirty repetitions make the question wrap over many lines, and it still has to fit whole.
    const QString question = after == u"long" ? QString(u"这是一个很长的问题。"_s).repeated(30) : u"新的问题"_s;
    messages.append(viewMessage(u"new"_s, ChatMessageType::userText, kViewsNow, question));
    std::optional<QString> status;
    if (after == u"waiting")
        status = u"思考中..."_s;
    else if (after == u"answer")
        messages.append(viewMessage(u"reply"_s, ChatMessageType::agentText, kViewsNow, u"好的"_s));
    else if (after == u"thinking")
        messages.append(thinkingMessage(u"think"_s, u"先查一下客户列表，再按阶段分组。"_s, false));
    else if (after == u"stack")
        scene.list->setTrailingView(new QWidget);
    scene.set(messages, status);
    ViewsScene::settle(30);
    // Being at the very end of the range and showing the question at the top are the same
    // position; the space at the bottom is what makes that possible.
    QCOMPARE(scene.bar()->value(), scene.bar()->maximum());
    // An answer or a thinking step adds a row after the question, which is then the last but one.
    // The waiting row and the card stack are not counted as rows.
    const int row = after == u"answer" || after == u"thinking" ? scene.list->rowCount() - 2 : scene.list->rowCount() - 1;
    MessageBubble *bubble = scene.list->bubbleAt(row);
    QVERIFY(bubble);
    // Makes sure that the right bubble is measured before its position is judged.
    QCOMPARE(bubble->inputs().message.id, u"new"_s);
    QWidget *viewport = scene.list->scrollArea()->viewport();
    const QRect shown(bubble->mapTo(viewport, QPoint(0, 0)), bubble->size());
    // Within 4 to 16 px of the top edge: not cut off, and without a strip of the older
    // conversation above it.
    QVERIFY2(shown.top() >= 4 && shown.top() <= 16, qPrintable(QString::number(shown.top())));
    QVERIFY(shown.bottom() < viewport->height());
}

// Fewer messages than before mean that another conversation is shown, so the old position has no
// meaning. The list goes to the end and follows, even though the reader had scrolled away.
void ConversationViewsTest::shorterListJumpsToEnd()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    QList<ChatMessage> messages = longConversation(8);
    scene.set(messages);
    ViewsScene::settle(30);
    scene.wheel(600);
    QVERIFY(!scene.list->following());
    // The first ten of sixteen messages.
    scene.set(messages.mid(0, 10));
    ViewsScene::settle(30);
    QVERIFY(scene.list->following());
    QVERIFY(scene.bar()->maximum() - scene.bar()->value() <= 1);
}

void ConversationViewsTest::jumpWaitsWhileHidden_data()
{
    QTest::addColumn<bool>("hiddenFirst");
    QTest::newRow("messages come while hidden") << true;
    QTest::newRow("hidden before the jump runs") << false;
}

// A list hidden (behind the loading ring, another section) when its jump to the
// end comes due makes the jump once shown again, not on the unbuilt rows at the top.
void ConversationViewsTest::jumpWaitsWhileHidden()
{
    QFETCH(bool, hiddenFirst);
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    scene.set(longConversation(2));
    ViewsScene::settle(30);
    // Given to the list directly and not through scene.set, which would settle and so make the
    // jump before the list can be hidden.
    MessageListInputs in;
    in.messages = longConversation(20);
    if (hiddenFirst) {
        scene.list->hide();
        scene.list->setInputs(in);
    } else {
        scene.list->setInputs(in);
        // The frame task takes the jump and leaves it for the next frame; hidden meanwhile.
        QCoreApplication::sendPostedEvents(scene.list, QEvent::MetaCall);
        scene.list->hide();
    }
    ViewsScene::settle(30);
    // The jump is still owed. Made while hidden, it would have used heights that do not count yet.
    QCOMPARE(scene.list->pendingScroll(), MessageList::PendingScroll::contentEnd);

    scene.list->show();
    ViewsScene::settle(30);
    QCOMPARE(scene.list->pendingScroll(), MessageList::PendingScroll::none);
    // Without something to scroll, the next comparison would be 0 with 0 and prove nothing.
    QVERIFY(scene.bar()->maximum() > 0);
    QCOMPARE(scene.bar()->value(), scene.bar()->maximum());
    // The last row has been built, so the view did not stop on a place that is still empty.
    QVERIFY(scene.list->rowContent(scene.list->rowCount() - 1));
}

// A sent question asks to be shown at the top. A plain jump to the end requested in the same frame
// must not take its place.
void ConversationViewsTest::userToTopNotReplaced()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    QList<ChatMessage> messages = messagesFrom(u"ua"_s);
    scene.set(messages);
    ViewsScene::settle(30);
    messages.append(viewMessage(u"q"_s, ChatMessageType::userText, kViewsNow, u"再问"_s));
    MessageListInputs in;
    in.messages = messages;
    // Called directly, because scene.set would settle and the waiting request could no longer be
    // read.
    scene.list->setInputs(in);
    QCOMPARE(scene.list->pendingScroll(), MessageList::PendingScroll::userToTop);
    scene.list->requestScroll(MessageList::PendingScroll::contentEnd);
    QCOMPARE(scene.list->pendingScroll(), MessageList::PendingScroll::userToTop);
    ViewsScene::settle();
    // Once the jump has been made the request is cleared, so that it does not pull the view back
    // later.
    QCOMPARE(scene.list->pendingScroll(), MessageList::PendingScroll::none);
}

void ConversationViewsTest::scrollButtons()
{
    ClockAt clock(kViewsNow);
    ListScene scene;
    scene.show();
    scene.set(longConversation(10));
    ViewsScene::settle(30);
    QScrollBar *bar = scene.bar();
    bar->setValue(bar->maximum());
    ViewsScene::settle();
    QVERIFY(!scene.list->endButton()->isVisible());
    QVERIFY(scene.list->topButton()->isVisible());
    // The end button shows from more than 120 px above the end: 121 px away it is there, at 120 px
    // it is not.
    bar->setValue(bar->maximum() - 121);
    QVERIFY(scene.list->endButton()->isVisible());
    bar->setValue(bar->maximum() - 120);
    QVERIFY(!scene.list->endButton()->isVisible());
    // The limit for the top button is 300 px from the start, again exclusive. The visibility
    // follows the bar at once, so no settling is needed in between.
    bar->setValue(300);
    QVERIFY(!scene.list->topButton()->isVisible());
    bar->setValue(301);
    QVERIFY(scene.list->topButton()->isVisible());

    scene.wheel(120);
    QVERIFY(!scene.list->following());
    scene.list->endButton()->activate();
    // Following is on as soon as the button is pressed; the movement itself comes with the next
    // frames.
    QVERIFY(scene.list->following());
    ViewsScene::settle(30);
    QVERIFY(bar->maximum() - bar->value() <= 1);
}

// ---- bubble ----

void ConversationViewsTest::userBubble_data()
{
    // The tag column is empty where no skill tag may appear.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    // The word directly after the slash names the skill.
    QTest::newRow("a skill word") << u"/report x"_s << u"技能 report"_s;
    // With a space after the slash there is no word, so the text is ordinary.
    QTest::newRow("a slash and a space") << u"/ x"_s << QString();
    QTest::newRow("plain") << u"你好"_s << QString();
}

void ConversationViewsTest::userBubble()
{
    QFETCH(QString, text);
    QFETCH(QString, tag);
    ViewsScene scene;
    MessageBubbleInputs in;
    in.message = viewMessage(u"u"_s, ChatMessageType::userText, DateTime::local(2026, 3, 10, 9, 5), text);
    // A message that is being sent shows the ring and no error icon.
    in.message.status = MessageStatus::sending;
    in.maxWidth = 400;
    auto *bubble = new MessageBubble(in, &scene.root);
    scene.layout->addWidget(bubble);
    scene.show();
    QCOMPARE(bubble->skillTag() ? bubble->skillTag()->text() : QString(), tag);
    // The tag is an addition: the text below it keeps the slash and the word as they were typed.
    QCOMPARE(bubble->textLabel()->text(), text);
    // Hours and minutes are padded to two digits, so five past nine reads "09:05".
    QCOMPARE(bubble->timeLabel()->text(), u"09:05"_s);
    QVERIFY(bubble->sendingRing() && bubble->sendingRing()->isVisible());
    QVERIFY(!bubble->errorIcon());
    QCOMPARE(formatHourMinute(DateTime::local(2026, 1, 2, 9, 5)), u"09:05"_s);
}

// A failed message is sent again by a click on its bubble, but only if a retry callback was given.
void ConversationViewsTest::failedSendRetries()
{
    ViewsScene scene;
    int retried = 0;
    MessageBubbleInputs in;
    in.message = viewMessage(u"u"_s, ChatMessageType::userText, kViewsNow, u"发不出去"_s);
    in.message.status = MessageStatus::error;
    in.retry = [&retried] { ++retried; };
    auto *bubble = new MessageBubble(in, &scene.root);
    MessageBubbleInputs without = in;
    // The second bubble differs in nothing but the missing callback, so differences in behaviour
    // come from that alone.
    without.retry = {};
    auto *plain = new MessageBubble(without, &scene.root);
    scene.layout->addWidget(bubble);
    scene.layout->addWidget(plain);
    scene.layout->addStretch(1);
    scene.show();

    QVERIFY(bubble->errorIcon()->isVisible());
    QCOMPARE(bubble->userFill()->toolTip(), u"发送失败，点击重试"_s);
    QCOMPARE(bubble->userFill()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(bubble->userFill(), Qt::LeftButton, {}, QPoint(4, 4));
    ViewsScene::settle();
    QCOMPARE(retried, 1);
    // The label lies over the fill and gets the click first. It has to pass it on, or the larger
    // part of the bubble would not react.
    QTest::mouseClick(bubble->textLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    ViewsScene::settle();
    QCOMPARE(retried, 2);

    QVERIFY(plain->errorIcon()->isVisible());
    // Without a callback there is no tooltip that promises a retry, and the click below leaves the
    // count at 2.
    QVERIFY(plain->userFill()->toolTip().isEmpty());
    QTest::mouseClick(plain->userFill(), Qt::LeftButton, {}, QPoint(4, 4));
    ViewsScene::settle();
    QCOMPARE(retried, 2);
}

void ConversationViewsTest::confidenceBadge_data()
{
    QTest::addColumn<double>("confidence"); // below 0: none
    QTest::addColumn<bool>("forceManual");
    QTest::addColumn<QString>("badge");
    // The score is shown as a whole percentage, 0.4 as 40 %.
    QTest::newRow("0.4") << 0.4 << false << u"低置信度 (40%)"_s;
    QTest::newRow("0.6") << 0.6 << false << u"置信度一般 (60%)"_s;
    // The manual flag turns a middling score into the low-confidence text and keeps the real
    // percentage.
    QTest::newRow("0.6, manual") << 0.6 << true << u"低置信度 (60%)"_s;
    QTest::newRow("0.9") << 0.9 << false << QString();
    // The flag alone is not enough: without a score there is nothing to show.
    QTest::newRow("none, manual") << -1.0 << true << QString();
}

void ConversationViewsTest::confidenceBadge()
{
    QFETCH(double, confidence);
    QFETCH(bool, forceManual);
    QFETCH(QString, badge);
    ViewsScene scene;
    MessageBubbleInputs in;
    in.message = viewMessage(u"a"_s, ChatMessageType::agentText, kViewsNow, u"答案"_s);
    // A negative value in the table leaves the score unset, as for an answer that came without
    // one.
    if (confidence >= 0)
        in.message.confidence = confidence;
    in.message.forceManual = forceManual;
    auto *bubble = new MessageBubble(in, &scene.root);
    scene.layout->addWidget(bubble);
    scene.show();
    QCOMPARE(bubble->badgeText(), badge);
    // No text means that the badge widget does not exist, so it takes no space.
    QCOMPARE(bubble->badge() != nullptr, !badge.isEmpty());
}

// Which form a bubble takes depends on the message type and on whether the card is an object. This
// test goes through the fallbacks.
void ConversationViewsTest::noticesAndCards()
{
    ViewsScene scene;
    // The bubbles belong to the scene's root through their parent, so the returned pointers need
    // no deleting.
    auto add = [&scene](const ChatMessage &m) {
        MessageBubbleInputs in;
        in.message = m;
        auto *bubble = new MessageBubble(in, &scene.root);
        scene.layout->addWidget(bubble);
        return bubble;
    };
    MessageBubble *system = add(viewMessage(u"s"_s, ChatMessageType::system, kViewsNow, u"已切换搭档"_s));
    MessageBubble *brief = add(viewMessage(u"b"_s, ChatMessageType::brief, kViewsNow, std::nullopt));
    // The card is a list and not an object, so it cannot be drawn as a card. The bubble falls back
    // to an answer with the message's text.
    ChatMessage listCard = cardMessage(u"c1"_s, Json::array({Json::object({{"type", "x"}})}));
    listCard.text = u"卡片之外的文字"_s;
    MessageBubble *asAnswer = add(listCard);
    MessageBubble *preview = add(cardMessage(u"c2"_s, Json::object({{"type", "x"}, {"preview", "预览"}})));
    MessageBubble *unknown = add(cardMessage(u"c3"_s, Json::object({{"type", "x"}})));
    scene.show();
    QCOMPARE(system->form(), MessageBubble::Form::notice);
    QCOMPARE(system->textLabel()->text(), u"已切换搭档"_s);
    QCOMPARE(brief->form(), MessageBubble::Form::notice);
    // A missing text becomes an empty one.
    QCOMPARE(brief->textLabel()->text(), QString());
    QCOMPARE(asAnswer->form(), MessageBubble::Form::answer);
    QCOMPARE(asAnswer->markdown()->text(), u"卡片之外的文字"_s);
    QCOMPARE(preview->form(), MessageBubble::Form::card);
    QCOMPARE(qobject_cast<StyledLabel *>(preview->card())->plainText(), u"预览"_s);
    // With neither a known type nor a preview, a fixed sentence tells the user that the card is
    // not supported.
    QCOMPARE(qobject_cast<StyledLabel *>(unknown->card())->plainText(), u"暂不支持此卡片类型"_s);

    ConfirmBarInputs bar;
    bar.card = Json::object({{"type", "plan_confirm"}, {"preview", "删除 2 条"}});
    ConfirmBarFrame frame;
    // Without a card there is nothing to build, and the caller gets null.
    QVERIFY(!buildPlanConfirmCardIfAny(ConfirmBarInputs{}, &frame));
    frame.setContent(buildPlanConfirmCardIfAny(bar, &frame));
    QCOMPARE(frame.objectName(), u"agent_confirm_bar"_s);
    // The test never calls show() on the frame, so receiving content is what makes it visible.
    QVERIFY(!frame.isHidden());
    QVERIFY(frame.content());
}

void ConversationViewsTest::attachments()
{
    TestEnv env;
    ViewsScene scene;
    ChatMessage m = viewMessage(u"u"_s, ChatMessageType::userImage, kViewsNow, u"看图"_s);
    ChatAttachment gone;
    gone.name = u"现场.png"_s;
    gone.type = AttachmentType::image;
    // This file is never written, so loading the picture must fail.
    gone.path = env.path(u"deleted.png"_s);
    ChatAttachment sheet;
    sheet.name = u"报价.xlsx"_s;
    sheet.type = AttachmentType::spreadsheet;
    sheet.size = 1536;
    m.attachments = {gone, sheet};
    MessageBubbleInputs in;
    in.message = m;
    in.maxWidth = 400;
    auto *bubble = new MessageBubble(in, &scene.root);
    scene.layout->addWidget(bubble);
    scene.show();
    // Pictures and other files are kept in separate lists; of the two attachments each list gets
    // one.
    QCOMPARE(bubble->images().size(), 1);
    // The picture is loaded in the background, so the state has to be waited for.
    QVERIFY(waitUntil([bubble] { return bubble->images().first()->isBroken(); }));
    auto *broken = bubble->images().first()->findChild<QWidget *>(u"bubble_file_chip"_s);
    QVERIFY(broken);
    // The failed picture is replaced by a file chip with the broken-picture glyph, and the name
    // stays readable.
    QCOMPARE(broken->property("glyph").toInt(), int(Glyph::brokenImage));
    QCOMPARE(bubble->fileChips().size(), 1);
    QCOMPARE(bubble->fileChips().first()->property("glyph").toInt(), int(Glyph::table));
    // 1536 bytes are 1.5 × 1024.
    QCOMPARE(bubble->fileChips().first()->findChild<StyledLabel *>(u"bubble_file_size"_s)->text(), u"1.5KB"_s);
    // Just below 1024 the size stays in bytes; 1048576 is 1024 × 1024 and so the first full
    // megabyte.
    QCOMPARE(formatByteSize(1023), u"1023B"_s);
    QCOMPARE(formatByteSize(1048576), u"1.0MB"_s);

    // A readable picture: decoded once, fitted inside 200 × 140.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = env.path(u"shown.png"_s);
    QVERIFY(picture.save(path));
    ChatAttachment shown = gone;
    shown.path = path;
    m.attachments = {shown};
    in.message = m;
    // The same bubble gets new attachments. Its pictures are read again below, because the earlier
    // objects belonged to the old ones.
    bubble->setInputs(in);
    QVERIFY(waitUntil([bubble] { return bubble->images().first()->isLoaded(); }));
    ViewsScene::settle();
    // 800 × 400 has to shrink by 200/800 = 0.25 for the width and by 140/400 = 0.35 for the
    // height; the smaller factor wins and gives 200 × 100.
    QCOMPARE(bubble->images().first()->size(), QSize(200, 100));
    QCOMPARE(bubble->images().first()->toolTip(), u"点击查看大图"_s);
}

// ---- thinking ----

void ConversationViewsTest::thinkingBlock_data()
{
    QTest::addColumn<int>("iteration");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("title");
    // The number is left out for the iterations 0 and 1 and appears from 2 on, so a single round
    // of thinking has a plain title.
    QTest::newRow("iteration 0, finished") << 0 << false << u"深度思考"_s;
    QTest::newRow("iteration 1, running") << 1 << true << u"深度思考"_s;
    QTest::newRow("iteration 2, finished") << 2 << false << u"深度思考 · 2"_s;
}

void ConversationViewsTest::thinkingBlock()
{
    QFETCH(int, iteration);
    QFETCH(bool, running);
    QFETCH(QString, title);
    ViewsScene scene;
    QList<ChatMessage> messages = {thinkingMessage(u"t"_s, u"先查客户"_s, true),
                                   toolMessage(u"c"_s, running ? ToolCallStatus::running : ToolCallStatus::success),
                                   resultMessage(u"r"_s, u"找到 3 位"_s)};
    auto *block = new DeepThinkingBlock(iteration, messages, &scene.root);
    scene.layout->addWidget(block);
    scene.layout->addStretch(1);
    scene.show();
    QCOMPARE(block->titleText(), title);
    QCOMPARE(block->stepCountText(), u"3 步"_s);
    // A running block opens by itself and a finished one starts folded.
    QCOMPARE(block->isExpanded(), running);
    QCOMPARE(block->runningRing()->isVisible(), running);
    QCOMPARE(block->doneMark()->isVisible(), !running);
    // The timeline is only built when the block is open, so a folded block costs no step views.
    QCOMPARE(block->timeline() != nullptr, running);
    block->toggle();
    // After one toggle the state is the reverse of where it began, and the count of steps stays
    // the same.
    QCOMPARE(block->isExpanded(), !running);
    QCOMPARE(block->stepCountText(), u"3 步"_s);
}

// Two running blocks finish, one left open and one folded by hand. The open one folds by itself
// and the folded one must not open.
void ConversationViewsTest::blockFoldsOnFinish()
{
    ViewsScene scene;
    QList<ChatMessage> open = {toolMessage(u"c"_s, ToolCallStatus::running)};
    QList<ChatMessage> folded = {toolMessage(u"d"_s, ToolCallStatus::running)};
    auto *a = new DeepThinkingBlock(1, open, &scene.root);
    auto *b = new DeepThinkingBlock(1, folded, &scene.root);
    scene.layout->addWidget(a);
    scene.layout->addWidget(b);
    scene.show();
    QVERIFY(a->isExpanded());
    b->toggle();
    QVERIFY(!b->isExpanded());
    // The block watches the shared tool call, so changing it here is enough; no new inputs are
    // passed and no settling is needed.
    open[0].toolCalls[0]->setStatus(ToolCallStatus::success);
    folded[0].toolCalls[0]->setStatus(ToolCallStatus::success);
    QVERIFY(!a->isExpanded());
    QVERIFY(!a->runningRing()->isVisible());
    QVERIFY(!b->isExpanded());
    // Running again does not open it.
    a->toggle();
    a->toggle();
    QVERIFY(!a->isExpanded());
}

void ConversationViewsTest::timelineDots()
{
    ViewsScene scene(true, {520, 800});
    ChatMessage degraded = toolMessage(u"c1"_s, ToolCallStatus::degraded);
    ChatMessage timeout = toolMessage(u"c2"_s, ToolCallStatus::timeout);
    ChatMessage failed = toolMessage(u"c3"_s, ToolCallStatus::failed);
    // A thinking message without a state has nothing to draw. It still takes its place in the
    // timeline, with a step view of size zero.
    ChatMessage unknown = viewMessage(u"x"_s, ChatMessageType::agentThinking); // no state: no step view
    ChatMessage thinking = thinkingMessage(u"t"_s, u"想想"_s, false);
    QList<ChatMessage> messages = {thinking, degraded, timeout, failed, resultMessage(u"r"_s, u"结果"_s), unknown};
    auto *block = new DeepThinkingBlock(1, messages, &scene.root);
    scene.layout->addWidget(block);
    scene.layout->addStretch(1);
    scene.show();
    ViewsScene::settle(20);
    // Dot positions depend on the laid-out text, so they are measured only after the layout has
    // settled.
    block->measureDots();
    ReactTimeline *timeline = block->timeline();
    QVERIFY(timeline);
    QCOMPARE(timeline->rowCount(), 6);
    // A degraded or timed-out call is drawn like a success; only the failed one gets the failed
    // state, and the open thinking step is running.
    const QList<ProcessState> states = {ProcessState::running, ProcessState::success, ProcessState::success,
                                        ProcessState::failed, ProcessState::success, ProcessState::success};
    for (int i = 0; i < timeline->rowCount(); ++i) {
        auto *dot = block->findChild<TimelineDot *>(u"react_timeline_dot_%1"_s.arg(i));
        QVERIFY(dot);
        QVERIFY(dot->isVisible());
        QCOMPARE(dot->state(), states[i]);
        // The line joins a dot to the next one, so the last row has none.
        QCOMPARE(timeline->rail(i)->hasConnector(), i < timeline->rowCount() - 1);
    }
    QCOMPARE(timeline->stepView(5)->size(), QSize(0, 0));
    // Each dot's centre level with its row's first text line.
    for (int i = 0; i < 5; ++i) {
        QWidget *step = timeline->stepView(i);
        const auto centre = firstTextLineCentre(step);
        QVERIFY(centre);
        // The two centres come from different widgets and are compared in the window's
        // coordinates.
        const double lineY = step->mapTo(&scene.root, QPointF(0, *centre)).y();
        TimelineDot *dot = timeline->rail(i)->dot();
        const double dotY = dot->mapTo(&scene.root, QPointF(0, dot->height() / 2.0)).y();
        QVERIFY2(qAbs(lineY - dotY) <= 1.0, qPrintable(u"row %1: line %2, dot %3"_s.arg(i).arg(lineY).arg(dotY)));
    }
    // Measured again without a change: nothing moves.
    const auto offsets = block->dotOffsets();
    block->measureDots();
    QCOMPARE(block->dotOffsets(), offsets);
}

// Takes a thinking step through its forms: typing while there is no text, live while text comes
// in, then finished, or nothing if no text ever came.
void ConversationViewsTest::thinkingView()
{
    ViewsScene scene;
    // Spaces alone are treated like no text.
    auto blank = std::make_shared<ThinkingState>(u"   "_s);
    auto *view = new ThinkingView(blank, &scene.root);
    auto state = std::make_shared<ThinkingState>(u"先看客户"_s);
    auto *live = new ThinkingView(state, &scene.root);
    scene.layout->addWidget(view);
    scene.layout->addWidget(live);
    scene.layout->addStretch(1);
    scene.show();
    QCOMPARE(view->form(), ThinkingView::Form::typing);
    QVERIFY(view->findChild<StyledLabel *>(u"thinking_typing_text"_s)->isVisible());
    blank->markDone();
    ViewsScene::settle();
    QCOMPARE(view->form(), ThinkingView::Form::nothing);
    // The empty form must not leave a gap between the other steps.
    QCOMPARE(view->sizeHint(), QSize(0, 0));

    QCOMPARE(live->form(), ThinkingView::Form::live);
    // The live text is limited to 80 px, so a long thought does not push the conversation away.
    QVERIFY(live->textArea()->height() <= 80);
    state->markDone();
    ViewsScene::settle();
    QCOMPARE(live->form(), ThinkingView::Form::finished);
    QVERIFY(live->findChild<StyledLabel *>(u"thinking_done_text"_s)->isVisible());
    // Finishing folds the text away and its area is removed.
    QVERIFY(!live->textArea());
    live->header()->activate();
    ViewsScene::settle();
    QVERIFY(live->isExpanded());
    // Opened by hand, the text may take up to 400 px, more than in the live form.
    QCOMPARE(live->textArea()->cap(), 400);
}

// While text comes in, the area stays at its last line, unless the reader has scrolled 80 px or
// more away from it.
void ConversationViewsTest::thinkingFollowsStream()
{
    ViewsScene scene(true, {420, 600});
    auto state = std::make_shared<ThinkingState>(u"开始"_s);
    auto *view = new ThinkingView(state, &scene.root);
    scene.layout->addWidget(view);
    scene.layout->addStretch(1);
    scene.show();
    // Settled after each line, since the area has to follow each growth and not only the last one.
    for (int i = 0; i < 20; ++i) {
        state->append(u"\n第 %1 行推理"_s.arg(i));
        ViewsScene::settle(4);
    }
    QScrollBar *bar = view->textArea()->verticalScrollBar();
    // There must be more than 80 px to scroll, or the two positions below could not be reached.
    QVERIFY(bar->maximum() > 80);
    QCOMPARE(bar->value(), bar->maximum());
    // Exactly 80 px from the end is already too far, so the next line must not move the view.
    bar->setValue(bar->maximum() - 80);
    state->append(u"\n又一行"_s);
    ViewsScene::settle(4);
    QVERIFY(bar->maximum() - bar->value() >= 80);
    // One pixel nearer and the area follows again; the two positions together fix the limit.
    bar->setValue(bar->maximum() - 79);
    state->append(u"\n再一行"_s);
    ViewsScene::settle(4);
    QCOMPARE(bar->value(), bar->maximum());
}

// An observation can be unfolded only if its full content is clearly longer than the summary;
// otherwise opening it would show almost the same text again.
void ConversationViewsTest::observationCard()
{
    ViewsScene scene;
    auto near = std::make_shared<ObservationEntry>(u"找到 3 位"_s, ObservationPhase::completed,
                                                   u"找到 3 位客户：甲乙"_s); // 4 longer: not collapsible
    auto full = std::make_shared<ObservationEntry>(u"找到 3 位"_s, ObservationPhase::completed,
                                                   u"张三 138…\n李四 139…\n王五 137…\n以及更多的细节内容"_s);
    auto *plain = new ObservationCard(near, 2, &scene.root);
    auto *open = new ObservationCard(full, 2, &scene.root);
    scene.layout->addWidget(plain);
    scene.layout->addWidget(open);
    scene.layout->addStretch(1);
    scene.show();
    QVERIFY(!plain->isCollapsible());
    QVERIFY(!plain->arrow());
    // Toggling has no effect on a card that cannot be unfolded, so no empty content area appears.
    plain->toggle();
    QVERIFY(!plain->contentArea());
    QVERIFY(open->isCollapsible());
    QVERIFY(open->arrow()->isVisible());
    open->arrow()->activate();
    ViewsScene::settle();
    QVERIFY(open->isExpanded());
    QVERIFY(open->contentArea()->isVisible());
    // Longer content scrolls inside the card once it reaches 240 px.
    QCOMPARE(open->contentArea()->cap(), 240);
    // Selectable, so that names and numbers can be copied from a result.
    QVERIFY(open->contentArea()->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// ---- pictures ----

void ConversationViewsTest::conversationPngs()
{
    // Draws a conversation with each kind of bubble in both themes, saves pictures of it and
    // checks a few colours in what was drawn.
    for (const bool dark : {true, false}) {
        ClockAt clock(kViewsNow);
        ListScene scene(dark);
        scene.show();
        QList<ChatMessage> messages;
        ChatMessage sent = viewMessage(u"u1"_s, ChatMessageType::userText, kViewsNow, u"/report 本周战报"_s);
        ChatMessage sending = viewMessage(u"u2"_s, ChatMessageType::userText, kViewsNow, u"正在发送的问题"_s);
        sending.status = MessageStatus::sending;
        // The retry input goes with the failed status; it holds the text that would be sent again.
        ChatMessage failed = viewMessage(u"u3"_s, ChatMessageType::userText, kViewsNow, u"发送失败的问题"_s);
        failed.status = MessageStatus::error;
        failed.retryInput = RetryInput{u"发送失败的问题"_s, {}};
        ChatMessage answer = viewMessage(u"a1"_s, ChatMessageType::agentText, kViewsNow,
                                         u"## 本周概况\n\n- 新增客户 **3** 位\n- 跟进 12 次"_s);
        // Puts the middling confidence badge into the picture.
        answer.confidence = 0.6;
        messages << sent << viewMessage(u"s1"_s, ChatMessageType::system, kViewsNow, u"已切换到 销售助理"_s)
                 << thinkingMessage(u"t1"_s, u"先查询本周新增的客户"_s, true) << toolMessage(u"c1"_s, ToolCallStatus::success)
                 << resultMessage(u"r1"_s, u"找到 3 位新客户"_s, u"张三\n李四\n王五\n来自上周的展会与转介绍"_s)
                 << answer << sending << failed << thinkingMessage(u"t2"_s, u"正在整理跟进记录的要点"_s, false, 2)
                 << toolMessage(u"c2"_s, ToolCallStatus::running, 2);
        scene.set(messages, u"思考中..."_s);
        ViewsScene::settle(30);
        // The thinking block stands near the start, and only rows near the view are built, so the
        // list is scrolled there before blocks are looked for.
        scene.bar()->setValue(0);
        ViewsScene::settle(10);
        // The folded finished block opened by hand, its observation unfolded.
        for (int i = 0; i < scene.list->rowCount(); ++i)
            for (DeepThinkingBlock *block : scene.list->blocksAt(i))
                if (!block->isExpanded())
                    block->toggle();
        ViewsScene::settle(10);
        if (auto *card = scene.list->findChild<ObservationCard *>(); card && card->isCollapsible())
            card->toggle();
        // Read from the top: a gesture toward older messages stops the following.
        scene.finishMotion();
        scene.wheel(120);
        scene.bar()->setValue(0);
        scene.finishMotion();
        scene.save(u"conversation-top"_s);
        scene.bar()->setValue(scene.bar()->maximum());
        ViewsScene::settle(10);
        scene.save(u"conversation-end"_s);

        const AppPalette &p = scene.palette();
        const QImage image = scene.root.grab().toImage();
        // The sent bubble's accent fill, sampled inside its padding.
        MessageBubble *bubble = scene.list->bubbleAt(1);
        QVERIFY(bubble && bubble->form() == MessageBubble::Form::user);
        scene.wheel(120);
        scene.bar()->setValue(0);
        scene.finishMotion();
        // Grabbed from the fill itself, so the sample does not depend on where the bubble stands
        // in the window.
        const QImage top = bubble->userFill()->grab().toImage();
        const QColor fill = top.pixelColor(6, top.height() / 2);
        // Either of the two accent colours is accepted, within a tolerance of 40.
        QVERIFY2(nearColour(fill, p.accent, 40) || nearColour(fill, p.accentStrong, 40),
                 qPrintable(fill.name() + u" vs "_s + p.accent.name()));
        QVERIFY(bubble->skillTag()->isVisible());
        Q_UNUSED(image)

        // The failed bubble's error icon in the error colour.
        scene.bar()->setValue(scene.bar()->maximum());
        scene.finishMotion();
        // A grab is made in device pixels, which can be more than the window's own. Scaled back to
        // the window's size, positions from mapTo can be used as pixel positions.
        const QImage end = scene.root.grab().toImage().scaled(scene.root.size());
        MessageBubble *failedBubble = nullptr;
        // Looked up by its id, because the row number depends on how the steps are grouped.
        for (int i = 0; i < scene.list->rowCount(); ++i)
            if (MessageBubble *b = scene.list->bubbleAt(i); b && b->inputs().message.id == u"u3"_s)
                failedBubble = b;
        QVERIFY(failedBubble && failedBubble->errorIcon()->isVisible());
        const QRect iconBox(failedBubble->errorIcon()->mapTo(&scene.root, QPoint(0, 0)), failedBubble->errorIcon()->size());
        bool red = false;
        // One pixel in the error colour is enough, since an icon covers only part of its box and
        // its edges are blended.
        for (int y = iconBox.top(); y <= iconBox.bottom() && !red; ++y)
            for (int x = iconBox.left(); x <= iconBox.right() && !red; ++x)
                red = nearColour(end.pixelColor(x, y), p.danger, 40);
        QVERIFY(red);
        QVERIFY(scene.list->waitingRow()->isVisible());

        // A success dot in the success colour.
        auto *dot = scene.list->findChild<TimelineDot *>(u"react_timeline_dot_1"_s);
        QVERIFY(dot);
        if (dot->state() == ProcessState::success && dot->isVisible()) {
            const QImage dotImage = dot->grab().toImage();
            QVERIFY(nearColour(dotImage.pixelColor(1, 5), p.success, 60) || nearColour(dotImage.pixelColor(8, 5), p.success, 60));
        }

        // A second scene for the start page, because the greeting and the questions appear only
        // without messages.
        ListScene empty(dark);
        empty.greeting = u"你好，我是你的销售搭档，可以帮你查客户、写跟进。"_s;
        empty.kind = u"client_analyst"_s;
        empty.show();
        empty.set({});
        empty.save(u"conversation-empty"_s);
        QVERIFY(empty.list->greetingBubble()->isVisible());
        // A kind with questions of its own offers three of them, as the general one does.
        QCOMPARE(empty.list->questionChips().size(), 3);
    }
}

#include "moc_conversation_views_test.cpp"
