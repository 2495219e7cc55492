/*
 * Checks how a conversation message is stored, copied, retried and replaced, and how the step
 * records that hang on it report changes. Each _data method fills a table, and QTest runs the
 * method of the same name once per row. JSON text goes through historyJson into
 * ChatHistoryStore::fromJson, while messages built by historyMessageOf go to toJson, isStorable
 * and the copy, retry and replace rules. Tests that compare against the present time put a ClockAt
 * in place before the code under test reads the clock, so DateTime::now() gives a known value.
 */
#include "tests/agent/workspace/chat_message_test.h"

#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/chat_message.h"
#include "tests/support/clock_at.h"

#include <QSignalSpy>
#include <QTest>

namespace corvana::test {

namespace {

// A literal that does not parse is a mistake in the test itself, so qFatal ends the whole run.
// QVERIFY would not fit here, because it returns without a value and this function has to return a
// Json.
Json historyJson(const QByteArray &text)
{
    auto value = json::parse(text);
    if (!value)
        qFatal("bad test JSON: %s", text.constData());
    return *value;
}

// The fixed time, 456000 microseconds past the second, is what writeHistoryEntry expects as
// "2026-03-04T10:20:30.456". Changing it here means changing the expected texts there.
ChatMessage historyMessageOf(ChatMessageType type, const QString &id = QStringLiteral("m1"),
                      MessageStatus status = MessageStatus::sent)
{
    return ChatMessage(id, type, DateTime::local(2026, 3, 4, 10, 20, 30, 456000), status);
}

} // namespace

// Rows with readable set to false carry 0, an empty text and -1 only to fill the columns; the test
// returns before it compares them.
void ChatMessageTest::readHistoryEntry_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("credit"); // -1: none

    QTest::newRow("type by name")
        << QByteArray(R"({"id":"a","type":"agentText","text":"你好","ts":"2026-03-04T10:20:30.456"})") << true
        << int(ChatMessageType::agentText) << QStringLiteral("你好") << -1;
    // Types are accepted as a name or as a position in the enum, so the enum's order is part of
    // the stored form. Inserting a type ahead of agentText would give old entries another meaning.
    QTest::newRow("type by index 3") << QByteArray(R"({"id":"a","type":3,"text":"x"})") << true
                                     << int(ChatMessageType::agentText) << QStringLiteral("x") << -1;
    // The entry has no text. The test reads an absent text as an empty one, so this row does not
    // tell the two apart.
    QTest::newRow("type index 11 is card") << QByteArray(R"({"id":"a","type":11,"card":{"type":"war_report"}})")
                                           << true << int(ChatMessageType::card) << QString() << -1;
    // An unknown type costs the whole entry. Attachments behave differently: there an unknown type
    // turns into a document.
    QTest::newRow("unknown type name") << QByteArray(R"({"id":"a","type":"agentVoice","text":"x"})") << false << 0
                                       << QString() << -1;
    // Index 11 is still read in the row above, so 12 is the first position past the end. A message
    // type appended to the enum moves that border, and this row with it.
    QTest::newRow("type index past the end") << QByteArray(R"({"id":"a","type":12})") << false << 0 << QString()
                                             << -1;
    QTest::newRow("type missing") << QByteArray(R"({"id":"a","text":"x"})") << false << 0 << QString() << -1;
    QTest::newRow("no id") << QByteArray(R"({"type":"userText","text":"x"})") << false << 0 << QString() << -1;
    // The number is not turned into the text "7"; an id of the wrong kind counts like a missing
    // one.
    QTest::newRow("numeric id") << QByteArray(R"({"id":7,"type":"userText","text":"x"})") << false << 0
                                << QString() << -1;
    QTest::newRow("credit") << QByteArray(R"({"id":"a","type":"agentText","text":"x","credit":4})") << true
                            << int(ChatMessageType::agentText) << QStringLiteral("x") << 4;
    // A field of the wrong kind refuses the entry, even though the credit may be absent
    // altogether, as in the rows above.
    QTest::newRow("credit as text") << QByteArray(R"({"id":"a","type":"agentText","credit":"4"})") << false << 0
                                    << QString() << -1;
    QTest::newRow("text as number") << QByteArray(R"({"id":"a","type":"agentText","text":5})") << false << 0
                                    << QString() << -1;
    // Valid JSON whose root is a list gives an empty result, just like a map that lacks a needed
    // field.
    QTest::newRow("not a map") << QByteArray(R"(["a"])") << false << 0 << QString() << -1;
}

void ChatMessageTest::readHistoryEntry()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, readable);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, credit);

    const auto message = ChatHistoryStore::fromJson(historyJson(entry));
    // This comes before the early return, so an entry that is read although its row says it should
    // not be, or the reverse, fails here.
    QCOMPARE(message.has_value(), readable);
    if (!message)
        return;
    QCOMPARE(int(message->type), type);
    QCOMPARE(message->text.value_or(QString()), text);
    // -1 stands for an empty optional, so a row cannot use -1 as a stored credit.
    QCOMPARE(message->credit.value_or(-1), credit);
    // The stored form has no status, so a message read back counts as sent.
    QCOMPARE(message->status, MessageStatus::sent);
    // No row sets these, so they must come back switched off. A message from history should not
    // animate in or be typed out a second time.
    QVERIFY(!message->animateIn && !message->typewriter && !message->forceManual);
    QVERIFY(!message->retryInput && !message->thinking && message->toolCalls.isEmpty());
}

// Attachments are read more leniently than the message that holds them: an unknown type falls back
// to document, and a broken element is dropped while its neighbours stay in order.
void ChatMessageTest::readHistoryAttachments_data()
{
    QTest::addColumn<QByteArray>("atts");
    QTest::addColumn<QList<int>>("types");

    QTest::newRow("spreadsheet by name") << QByteArray(R"([{"name":"a.xlsx","type":"spreadsheet"}])")
                                         << QList<int>{int(AttachmentType::spreadsheet)};
    // Index 2 and the name "spreadsheet" give the same type, so both spellings must stay in step
    // with the enum's order.
    QTest::newRow("spreadsheet by index") << QByteArray(R"([{"type":2}])")
                                          << QList<int>{int(AttachmentType::spreadsheet)};
    QTest::newRow("unknown name is a document") << QByteArray(R"([{"type":"video"}])")
                                                << QList<int>{int(AttachmentType::document)};
    QTest::newRow("index past the end is a document") << QByteArray(R"([{"type":7}])")
                                                      << QList<int>{int(AttachmentType::document)};
    // The number and the text are dropped. What remains is one image given by name and one given
    // by index 0, so the result has two entries in their stored order.
    QTest::newRow("elements that are not maps are skipped")
        << QByteArray(R"([1,{"type":"image"},"x",{"type":0}])")
        << QList<int>{int(AttachmentType::image), int(AttachmentType::image)};
    // One bad attachment costs that attachment, not the whole message.
    QTest::newRow("an attachment with a numeric name is skipped")
        << QByteArray(R"([{"name":3,"type":"image"},{"type":"document"}])")
        << QList<int>{int(AttachmentType::document)};
    // A map where a list belongs gives no attachments, yet the test still demands that the message
    // itself is read.
    QTest::newRow("atts not a list") << QByteArray(R"({"type":"image"})") << QList<int>{};
}

void ChatMessageTest::readHistoryAttachments()
{
    QFETCH(QByteArray, atts);
    QFETCH(QList<int>, types);

    Json entry = historyJson(R"({"id":"u1","type":"userText","text":"看附件"})");
    // The message around the attachments is the same for every row, so a failing row can be traced
    // to its atts value.
    entry["atts"] = historyJson(atts);
    const auto message = ChatHistoryStore::fromJson(entry);
    QVERIFY(message);
    QList<int> read;
    for (const ChatAttachment &a : message->attachments)
        read.append(int(a.type));
    QCOMPARE(read, types);
    // No row stores a path, and none may be made up: the optional has to stay empty, not hold an
    // empty text.
    for (const ChatAttachment &a : message->attachments)
        QVERIFY(!a.path);
}

void ChatMessageTest::readHistoryTime_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("now");

    QTest::newRow("stored time") << QByteArray(R"({"id":"a","type":"userText","ts":"2026-03-04T10:20:30.456"})")
                                 << false;
    QTest::newRow("no ts") << QByteArray(R"({"id":"a","type":"userText"})") << true;
    // A time that cannot be parsed falls back to the clock, like a missing one, and does not cost
    // the message.
    QTest::newRow("unparsable ts") << QByteArray(R"({"id":"a","type":"userText","ts":"gestern"})") << true;
}

void ChatMessageTest::readHistoryTime()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, now);

    // This reading differs from the stored 4 March, so the fallback cannot be mistaken for a time
    // that was really read.
    const DateTime reading = DateTime::local(2026, 5, 6, 7, 8, 9);
    // The clock has to be set before fromJson runs, because the fallback time is taken during that
    // call.
    ClockAt clock(reading);
    const auto message = ChatHistoryStore::fromJson(historyJson(entry));
    QVERIFY(message);
    QCOMPARE(message->timestamp, now ? reading : DateTime::local(2026, 3, 4, 10, 20, 30, 456000));
    // The stored time and the fallback both have to be marked as local time, which is checked
    // apart from the value.
    QVERIFY(!message->timestamp.isUtc());
}

// Compares the written text as a whole, so the order of the keys and the fields left out count as
// much as the values.
void ChatMessageTest::writeHistoryEntry()
{
    ChatMessage user = historyMessageOf(ChatMessageType::userText, QStringLiteral("temp_1"));
    user.text = QStringLiteral("报价单");
    ChatAttachment sheet;
    sheet.id = QStringLiteral("att_1_0");
    sheet.name = QStringLiteral("报价.xlsx");
    sheet.type = AttachmentType::spreadsheet;
    sheet.path = QStringLiteral("/home/u/报价.xlsx");
    sheet.mime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    sheet.size = 2048;
    // The photo gets no name, MIME type or size. In the expected text its name is 附件, and the mime
    // and size keys are absent rather than null.
    ChatAttachment photo;
    photo.id = QStringLiteral("att_1_1");
    photo.type = AttachmentType::image;
    photo.path = QStringLiteral("/home/u/a.png");
    user.attachments = {sheet, photo};

    const Json written = ChatHistoryStore::toJson(user);
    // The sheet and the photo both have a path, and neither path may show up in the text: local
    // file locations stay out of the history.
    QCOMPARE(json::dump(written),
             QStringLiteral(R"({"id":"temp_1","type":"userText","text":"报价单","ts":"2026-03-04T10:20:30.456",)"
                            R"("atts":[{"id":"att_1_0","name":"报价.xlsx","type":"spreadsheet",)"
                            R"("mime":"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",)"
                            R"("size":2048},{"id":"att_1_1","name":"附件","type":"image"}]})"));
    const auto back = ChatHistoryStore::fromJson(written);
    QVERIFY(back);
    QCOMPARE(back->attachments.size(), 2);
    // The path was not written, so the original gives up its own before the two attachments are
    // compared as whole values.
    sheet.path.reset();
    QCOMPARE(back->attachments.at(0), sheet);
    // The comparison includes the fraction: the 456 milliseconds survive writing and reading.
    QCOMPARE(back->timestamp, user.timestamp);

    // A card without text is written with "text":null, so that key is there even when unset. The
    // credit and card keys appear in this text but not in the user message's above, which has
    // neither.
    ChatMessage card = historyMessageOf(ChatMessageType::card, QStringLiteral("card_1"));
    card.card = historyJson(R"({"type":"war_report","report":"r"})");
    card.credit = 3;
    QCOMPARE(json::dump(ChatHistoryStore::toJson(card)),
             QStringLiteral(R"({"id":"card_1","type":"card","text":null,"ts":"2026-03-04T10:20:30.456",)"
                            R"("credit":3,"card":{"type":"war_report","report":"r"}})"));

    // A UTC time is written as local time without a zone.
    ChatMessage answer(QStringLiteral("a"), ChatMessageType::agentText, DateTime::utc(2026, 3, 4, 2, 0, 0),
                       MessageStatus::sent);
    const QString ts = json::textOf(ChatHistoryStore::toJson(answer).at("ts"));
    QVERIFY(!ts.endsWith(u'Z'));
    // The expected value goes through the machine's own zone, so the test holds anywhere. In a
    // zone eight hours ahead of UTC, 02:00 is written as 10:00.
    QCOMPARE(ts, DateTime::utc(2026, 3, 4, 2, 0, 0).toLocal().toIso8601String());
}

// The type decides for the rows without a card. For the card type the content decides as well,
// which is why the table has a card column.
void ChatMessageTest::isStorable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<bool>("storable");

    QTest::newRow("user text") << int(ChatMessageType::userText) << QByteArray() << true;
    QTest::newRow("answer") << int(ChatMessageType::agentText) << QByteArray() << true;
    QTest::newRow("brief") << int(ChatMessageType::brief) << QByteArray() << true;
    QTest::newRow("user image") << int(ChatMessageType::userImage) << QByteArray() << false;
    QTest::newRow("user document") << int(ChatMessageType::userDocument) << QByteArray() << false;
    QTest::newRow("thinking") << int(ChatMessageType::agentThinking) << QByteArray() << false;
    QTest::newRow("tool call") << int(ChatMessageType::agentToolCall) << QByteArray() << false;
    QTest::newRow("tool result") << int(ChatMessageType::agentToolResult) << QByteArray() << false;
    QTest::newRow("system") << int(ChatMessageType::system) << QByteArray() << false;
    // An error card on its own is left out of the history, while the report card below is kept
    // under the same message type.
    QTest::newRow("error card") << int(ChatMessageType::card) << QByteArray(R"({"type":"error_boundary"})")
                                << false;
    QTest::newRow("report card") << int(ChatMessageType::card) << QByteArray(R"({"type":"war_report"})") << true;
    // The error card inside this list does not keep the list from being stored: an artifact card
    // stands beside it.
    QTest::newRow("list of cards") << int(ChatMessageType::card)
                                   << QByteArray(R"([{"type":"error_boundary"},{"type":"artifact"}])") << true;
}

void ChatMessageTest::isStorable()
{
    QFETCH(int, type);
    QFETCH(QByteArray, card);
    QFETCH(bool, storable);

    ChatMessage message = historyMessageOf(ChatMessageType(type));
    // Rows without a card leave the field unset. Empty bytes are not valid JSON, so passing them
    // to historyJson would end the run.
    if (!card.isEmpty())
        message.card = historyJson(card);
    QCOMPARE(ChatHistoryStore::isStorable(message), storable);
}

// In a set of changes an unset field means "keep", so a copy can replace a value but cannot empty
// it.
void ChatMessageTest::copyWithCannotClear()
{
    ChatMessage answer = historyMessageOf(ChatMessageType::agentText);
    answer.text = QStringLiteral("旧答案");
    answer.card = historyJson(R"([{"type":"artifact"}])");
    answer.credit = 2;
    answer.iteration = 3;
    answer.thinking = std::make_shared<ThinkingState>(QStringLiteral("想"));

    ChatMessageChanges nothing;
    // An explicit JSON null is treated like an unset card, so it does not wipe the existing one.
    nothing.card = Json(nullptr);
    const ChatMessage same = answer.copyWith(nothing);
    QCOMPARE(same.text, answer.text);
    QCOMPARE(same.card, answer.card);
    QCOMPARE(same.credit, answer.credit);
    QCOMPARE(same.iteration, answer.iteration);
    // This compares the pointers: the copy shares the same thinking record, so text appended to it
    // later shows in both messages.
    QCOMPARE(same.thinking, answer.thinking);

    // Just two changes are named; the others stay unset and take the answer's values, its id and
    // time included.
    const ChatMessage typed = answer.copyWith({.text = QStringLiteral("新答案"), .typewriter = true});
    QCOMPARE(typed.text, std::optional<QString>(QStringLiteral("新答案")));
    QVERIFY(typed.typewriter);
    QCOMPARE(typed.id, answer.id);
    QCOMPARE(typed.timestamp, answer.timestamp);

    ChatMessage sending = historyMessageOf(ChatMessageType::userText, QStringLiteral("temp_1"), MessageStatus::sending);
    sending.text = QStringLiteral("hi");
    QVERIFY(!sending.canRetry());
    // The error status and the retry input arrive in one change because canRetry() needs both; the
    // table below takes each away in turn.
    const ChatMessage failed = sending.copyWith({.status = MessageStatus::error, .retryInput = RetryInput{
                                                                                     QStringLiteral("hi"), {}}});
    QVERIFY(failed.canRetry());
    QCOMPARE(failed.text, sending.text);
}

// A retry needs a user message, the error status and a retry input. The last three rows each break
// one of these and keep the other two.
void ChatMessageTest::canRetry_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withRetry");
    QTest::addColumn<bool>("canRetry");

    QTest::newRow("user text") << int(ChatMessageType::userText) << int(MessageStatus::error) << true << true;
    QTest::newRow("user image") << int(ChatMessageType::userImage) << int(MessageStatus::error) << true << true;
    QTest::newRow("user document") << int(ChatMessageType::userDocument) << int(MessageStatus::error) << true
                                   << true;
    QTest::newRow("no retry input") << int(ChatMessageType::userText) << int(MessageStatus::error) << false
                                    << false;
    QTest::newRow("sent") << int(ChatMessageType::userText) << int(MessageStatus::sent) << true << false;
    QTest::newRow("answer") << int(ChatMessageType::agentText) << int(MessageStatus::error) << true << false;
}

void ChatMessageTest::canRetry()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(bool, withRetry);
    QFETCH(bool, canRetry);

    ChatMessage message = historyMessageOf(ChatMessageType(type), QStringLiteral("temp_1"), MessageStatus(status));
    if (withRetry)
        message.retryInput = RetryInput{QStringLiteral("再试"), {}};
    QCOMPARE(message.canRetry(), canRetry);
    // This relies on the enum's order, with the user's own types standing at or before
    // userDocument. A type inserted among them would count as a user message here.
    QCOMPARE(message.isUserMessage(), type <= int(ChatMessageType::userDocument));
}

// Replacing merges two messages. The new one supplies the text and the flags, the old one keeps
// its time and position, and what the new one leaves unset is taken over from the old.
void ChatMessageTest::replaceByIdKeepsPositionAndSharedState()
{
    QList<ChatMessage> messages;
    messages.append(historyMessageOf(ChatMessageType::userText, QStringLiteral("u")));
    ChatMessage tools = historyMessageOf(ChatMessageType::agentToolCall, QStringLiteral("_tool_1_1"));
    // The pointer is kept so the check further down can ask for this very object, not for one that
    // looks the same.
    const auto call = std::make_shared<ToolCall>(QStringLiteral("search_clients"));
    tools.toolCalls = {call};
    tools.iteration = 2;
    tools.executionTraceId = QStringLiteral("t-old");
    messages.append(tools);
    messages.append(historyMessageOf(ChatMessageType::agentText, QStringLiteral("a")));

    // The update shares the id but has no tool calls, iteration or trace id, which makes the
    // values carried over visible.
    ChatMessage update(QStringLiteral("_tool_1_1"), ChatMessageType::agentToolCall, DateTime::now(),
                       MessageStatus::sent);
    update.text = QStringLiteral("新");
    update.animateIn = true;
    QVERIFY(replaceById(messages, update));
    QCOMPARE(messages.size(), 3);
    const ChatMessage &replaced = messages.at(1);
    QCOMPARE(replaced.id, QStringLiteral("_tool_1_1"));
    QCOMPARE(replaced.toolCalls.size(), 1);
    // Whoever already holds this call goes on seeing its status change after the message is
    // replaced. A fresh copy would cut that link.
    QCOMPARE(replaced.toolCalls.first(), call);
    QCOMPARE(replaced.iteration, std::optional<int>(2));
    // The update was built with the present time, and that time is dropped, so a message keeps its
    // place in the conversation's timeline.
    QCOMPARE(replaced.timestamp, tools.timestamp);
    QCOMPARE(replaced.text, update.text);
    QCOMPARE(replaced.executionTraceId, tools.executionTraceId); // the new one has none
    QVERIFY(replaced.animateIn);

    // The flags always come from the new message, also when they switch off.
    update.animateIn = false;
    QVERIFY(replaceById(messages, update));
    QVERIFY(!messages.at(1).animateIn);

    ChatMessage stranger = historyMessageOf(ChatMessageType::agentText, QStringLiteral("nobody"));
    // An unknown id is reported with false and is not added to the list, and the neighbours stay
    // where they were.
    QVERIFY(!replaceById(messages, stranger));
    QCOMPARE(messages.at(0).id, QStringLiteral("u"));
    QCOMPARE(messages.at(2).id, QStringLiteral("a"));
}

// Takes three step records through the same course: a change sends one signal, and after dispose()
// a late change alters nothing and sends nothing. Results that arrive after a conversation is gone
// depend on this.
void ChatMessageTest::stepRecordsSignalAndIgnoreChangesOnceDisposed()
{
    ClockAt clock(DateTime::local(2026, 1, 2, 3, 4, 5));
    ThinkingState thinking;
    QVERIFY(!thinking.startedAt());
    QSignalSpy texts(&thinking, &ThinkingState::textChanged);
    // An empty piece of text is no change, so it sends no signal.
    thinking.append(QString());
    QCOMPARE(texts.count(), 0);
    thinking.append(QStringLiteral("先查"));
    QCOMPARE(texts.count(), 1);
    // The start time is unset at first and is taken when the first real text arrives. The clock
    // stands still, so both sides read the same instant.
    QCOMPARE(thinking.startedAt(), std::optional<DateTime>(DateTime::now()));
    // The clock moves on four seconds, from 3:04:05 to 3:04:09, so an end time that wrongly
    // repeated the start would fail below.
    ClockAt::set(DateTime::local(2026, 1, 2, 3, 4, 9));
    thinking.markDone();
    QVERIFY(thinking.done());
    QCOMPARE(thinking.endedAt(), std::optional<DateTime>(DateTime::now()));
    thinking.dispose();
    // The late piece must change neither the text nor the signal count.
    thinking.append(QStringLiteral("晚到"));
    QCOMPARE(thinking.text(), QStringLiteral("先查"));
    QCOMPARE(texts.count(), 1);

    ToolCall call(QStringLiteral("get_followups"), historyJson(R"({"client_id":1})"));
    QSignalSpy statuses(&call, &ToolCall::statusChanged);
    QVERIFY(call.isRunning() && !call.endedAt());
    // Degraded is an end state too: it sets the end time, which was unset while the call was
    // running.
    call.setStatus(ToolCallStatus::degraded);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(call.endedAt(), std::optional<DateTime>(DateTime::now()));
    call.dispose();
    // Both late changes are ignored: the status stays degraded and the result stays unset.
    call.setStatus(ToolCallStatus::failed);
    call.setResult(QStringLiteral("晚到"));
    QCOMPARE(call.status(), ToolCallStatus::degraded);
    QVERIFY(!call.result());
    QCOMPARE(statuses.count(), 1);

    ObservationEntry observation(QStringLiteral("找到 3 位客户"));
    QSignalSpy summaries(&observation, &ObservationEntry::summaryChanged);
    observation.setSummary(QStringLiteral("找到 4 位客户"));
    observation.dispose();
    observation.setSummary(QStringLiteral("晚到"));
    // One signal for two calls: the second came after dispose().
    QCOMPARE(summaries.count(), 1);
    QCOMPARE(observation.summary(), QStringLiteral("找到 4 位客户"));
    QCOMPARE(observation.phase(), ObservationPhase::completed);

    QCOMPARE(enumText(MessageStatus::sent), QStringLiteral("MessageStatus.sent"));
    QCOMPARE(enumText(ToolCallStatus::timeout), QStringLiteral("ToolCallStatus.timeout"));
}

// The clock stands still, so the time part of both step ids is the same, and what tells them apart
// has to come from the part after the last underscore.
void ChatMessageTest::stepIdsInOneMillisecondDiffer()
{
    ClockAt clock(DateTime::fromMillisecondsSinceEpoch(1'700'000'000'123));
    const QString first = MessageIds::step(QStringLiteral("_obs_"));
    const QString second = MessageIds::step(QStringLiteral("_obs_"));
    QVERIFY(first != second);
    QVERIFY(first.startsWith(QStringLiteral("_obs_1700000000123_")));
    QVERIFY(second.startsWith(QStringLiteral("_obs_1700000000123_")));
    // The endings are compared as numbers, because as text "10" would sort before "9".
    QVERIFY(second.section(u'_', -1).toULongLong() > first.section(u'_', -1).toULongLong());
    // The microsecond form of a whole millisecond ends in three zeros: 1700000000123 becomes
    // 1700000000123000. These two id forms carry no counter, unlike the step ids.
    QCOMPARE(MessageIds::micros(QStringLiteral("done_")), QStringLiteral("done_1700000000123000"));
    QCOMPARE(MessageIds::millis(QStringLiteral("decomp_trunc_")), QStringLiteral("decomp_trunc_1700000000123"));
}

} // namespace corvana::test

#include "moc_chat_message_test.cpp"
