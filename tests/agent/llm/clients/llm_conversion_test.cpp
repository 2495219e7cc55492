#include "tests/agent/llm/clients/llm_conversion_test.h"

#include "app/agent/llm/clients/anthropic_messages_client.h"
#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/agent/llm/clients/openai_responses_client.h"
#include "app/core/api_errors.h"
#include "tests/agent/llm/clients/llm_test_support.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// Unwraps the parse result without a check, so it is meant for literals known to be valid JSON.
// The text is read up to its first NUL as UTF-8.
Json parsed(const char *text)
{
    return json::parse(QByteArray(text)).value();
}

} // namespace

// Each row gives the chat messages, the system text expected outside the list, and the messages
// expected to remain.
void LlmConversionTest::anthropicMessages_data()
{
    QTest::addColumn<Json>("messages");
    QTest::addColumn<QString>("system");
    QTest::addColumn<Json>("converted");

    // The empty system turn adds nothing: "A", "" and "B" give "A\n\nB", not four line breaks in a
    // row. Only the user turn stays in the list.
    QTest::newRow("system turns lifted and joined by a blank line")
        << parsed(R"([{"role":"system","content":"A"},{"role":"user","content":"u"},{"role":"system","content":""},
                      {"role":"system","content":"B"}])")
        << QStringLiteral("A\n\nB") << parsed(R"([{"role":"user","content":"u"}])");
    QTest::newRow("no role is a user, no content is empty")
        << parsed(R"([{"content":"x"},{"role":"assistant"}])") << QString()
        << parsed(R"([{"role":"user","content":"x"},{"role":"assistant","content":""}])");
    // The blank text makes no text block. Arguments always end up as an object: a string holding
    // one is parsed, an object passes through, a missing value gives {}, and "[1]", valid JSON but
    // no object, is kept under _raw. Calls without an id get toolu_1 to toolu_3. Both tool results
    // share one user message, and a missing tool_call_id becomes an empty string.
    QTest::newRow("tool calls and consecutive results")
        << parsed(R"([{"role":"assistant","content":"  ","tool_calls":[
                        {"id":"c1","type":"function","function":{"name":"a","arguments":"{\"q\":1}"}},
                        {"type":"function","function":{"name":"b","arguments":"[1]"}},
                        {"type":"function","function":{"name":"c","arguments":{"m":true}}},
                        {"type":"function","function":{"name":"d"}}]},
                      {"role":"tool","tool_call_id":"c1","content":"r1"},{"role":"tool","content":"r2"}])")
        << QString()
        << parsed(R"([{"role":"assistant","content":[
                        {"type":"tool_use","id":"c1","name":"a","input":{"q":1}},
                        {"type":"tool_use","id":"toolu_1","name":"b","input":{"_raw":"[1]"}},
                        {"type":"tool_use","id":"toolu_2","name":"c","input":{"m":true}},
                        {"type":"tool_use","id":"toolu_3","name":"d","input":{}}]},
                      {"role":"user","content":[{"type":"tool_result","tool_use_id":"c1","content":"r1"},
                                                {"type":"tool_result","tool_use_id":"","content":"r2"}]}])");
    // Blankness only decides whether a text block is made; the text itself keeps its outer spaces.
    // "oops" is no JSON at all and lands under _raw just like a non-object.
    QTest::newRow("text before the calls, untrimmed")
        << parsed(R"([{"role":"assistant","content":" 先查 ","tool_calls":[{"id":"x","function":{"name":"a","arguments":"oops"}}]}])")
        << QString()
        << parsed(R"([{"role":"assistant","content":[{"type":"text","text":" 先查 "},
                        {"type":"tool_use","id":"x","name":"a","input":{"_raw":"oops"}}]}])");
    // The tool result is appended to the preceding user message, which already holds a block list,
    // instead of opening a second user turn. The empty text part disappears, and the data URL is
    // split into media type and data.
    QTest::newRow("tool result joins an image message")
        << parsed(R"([{"role":"user","content":[{"type":"text","text":"看图"},{"type":"text","text":""},
                        {"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA"}}]},
                      {"role":"tool","tool_call_id":"t","content":"ok"}])")
        << QString()
        << parsed(R"([{"role":"user","content":[{"type":"text","text":"看图"},
                        {"type":"image","source":{"type":"base64","media_type":"image/png","data":"AAAA"}},
                        {"type":"tool_result","tool_use_id":"t","content":"ok"}]}])");
    // A web address, a data URL without a media type, an unknown part type and a part that is not
    // an object are each replaced by the placeholder text. Four parts in give four blocks out, so
    // nothing is dropped silently.
    QTest::newRow("parts that cannot be sent")
        << parsed(R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":"https://x/a.png"}},
                        {"type":"image_url","image_url":{"url":"data:;base64,AAAA"}},{"type":"audio"},7]}])")
        << QString()
        << parsed(R"([{"role":"user","content":[{"type":"text","text":"[不支持的附件类型]"},
                        {"type":"text","text":"[不支持的附件类型]"},{"type":"text","text":"[不支持的附件类型]"},
                        {"type":"text","text":"[不支持的附件类型]"}]}])");
}

void LlmConversionTest::anthropicMessages()
{
    QFETCH(Json, messages);
    QFETCH(QString, system);
    QFETCH(Json, converted);
    // The system text comes first in the returned pair, the converted list second.
    const auto [text, out] = toAnthropicMessages(messages);
    QCOMPARE(text, system);
    QCOMPARE(json::dump(out), json::dump(converted));
}

// Of four entries two survive: one of another type, and one whose function is not an object, are
// skipped. An empty description is left out, and missing parameters become an object schema with
// empty properties.
void LlmConversionTest::anthropicToolsAndChoice()
{
    const Json tools = parsed(R"([{"type":"function","function":{"name":"a","description":"","parameters":{"type":"object","required":["q"]}}},
                                  {"type":"function","function":{"name":"b","description":"找"}},
                                  {"type":"retrieval"},{"type":"function","function":"x"}])");
    QCOMPARE(json::dump(toAnthropicTools(tools)),
             json::dump(parsed(R"([{"name":"a","input_schema":{"type":"object","required":["q"]}},
                                   {"name":"b","description":"找","input_schema":{"type":"object","properties":{}}}])")));
    // "required" is spelled "any" on the Anthropic side, while "auto" keeps its name.
    QCOMPARE(json::dump(*toAnthropicToolChoice(QStringLiteral("required"))), QStringLiteral(R"({"type":"any"})"));
    QCOMPARE(json::dump(*toAnthropicToolChoice(QStringLiteral("auto"))), QStringLiteral(R"({"type":"auto"})"));
    // No value comes back for "none", and none for "Auto" either, because the match is
    // case-sensitive.
    QVERIFY(!toAnthropicToolChoice(QStringLiteral("none")));
    QVERIFY(!toAnthropicToolChoice(QStringLiteral("Auto")));
}

void LlmConversionTest::anthropicAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("calls");
    QTest::newRow("two text blocks join") << R"({"content":[{"type":"text","text":"a"},{"type":"text","text":""},{"type":"text","text":"b"}]})"
                                          << "ab" << "[]";
    // The thinking block and the bare 5 are passed over, so no text is found. The second tool_use
    // has no name and a string as input; it still counts as a call, with an empty name and {} as
    // arguments.
    QTest::newRow("tool use") << R"({"content":[{"type":"thinking","thinking":"x"},{"type":"tool_use","id":"t","name":"s","input":{"q":"x"}},
                                     {"type":"tool_use","input":"[1]"},5],"stop_reason":"tool_use"})"
                              << "<none>" << R"([{"name":"s","arguments":{"q":"x"}},{"name":"","arguments":{}}])";
    QTest::newRow("no content list") << R"({"content":"x"})" << "<none>" << "[]";
    // Valid JSON of the wrong shape yields an empty result instead of an exception.
    QTest::newRow("not an object") << "[]" << "<none>" << "[]";
}

void LlmConversionTest::anthropicAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, content);
    QFETCH(QString, calls);
    const LlmChatResult result = parseAnthropicResponse(answer);
    QCOMPARE(result.content.value_or(QStringLiteral("<none>")), content);
    QCOMPARE(callsJson(result.toolCalls), calls);
    QVERIFY(!result.streamed);
    // Text that is not JSON throws, in contrast to the row where the answer is a plain list. The
    // check does not depend on the row, so it repeats for each one.
    QVERIFY_THROWS_EXCEPTION(FormatError, (void)parseAnthropicResponse(QStringLiteral("<html>")));
}

void LlmConversionTest::dataUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("mediaType"); // empty: none
    QTest::addColumn<QString>("data");
    // The split is at the first comma; the second one stays in the data, giving "iVBO,RK".
    QTest::newRow("png") << "data:image/png;base64,iVBO,RK" << "image/png" << "iVBO,RK";
    // Without a media type the URL is refused as a whole, which is why the message conversion
    // above shows a placeholder for the same URL.
    QTest::newRow("no media type") << "data:;base64,AAAA" << "" << "";
    QTest::newRow("not base64") << "data:image/png,AAAA" << "" << "";
    QTest::newRow("no comma") << "data:image/png;base64" << "" << "";
    QTest::newRow("web address") << "https://x/a.png" << "" << "";
}

void LlmConversionTest::dataUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, mediaType);
    QFETCH(QString, data);
    const auto parsedUrl = parseDataUrl(url);
    // An empty mediaType column stands for a refused URL, so it decides whether a value must be
    // present. The fields are compared only if there is one.
    QCOMPARE(parsedUrl.has_value(), !mediaType.isEmpty());
    if (parsedUrl) {
        QCOMPARE(parsedUrl->mediaType, mediaType);
        QCOMPARE(parsedUrl->data, data);
    }
}

void LlmConversionTest::responsesInput_data()
{
    QTest::addColumn<Json>("messages");
    QTest::addColumn<Json>("converted");
    // Here system turns are not lifted out: each keeps its position under the role developer, and
    // one without content gets an empty string.
    QTest::newRow("system stays in place as developer")
        << parsed(R"([{"role":"user","content":"a"},{"role":"system","content":"规则"},{"role":"system"}])")
        << parsed(R"([{"type":"message","role":"user","content":"a"},{"type":"message","role":"developer","content":"规则"},
                      {"type":"message","role":"developer","content":""}])");
    // A message with calls is flattened: its text becomes one item, followed by an item per call
    // and per tool result. Unlike the Anthropic form, arguments stay a string with "{}" for a
    // missing one, a missing id stays empty instead of being generated, and results are not
    // merged. The call entry "x" is no object and is skipped.
    QTest::newRow("calls and outputs")
        << parsed(R"([{"role":"assistant","content":" 想 ","tool_calls":[{"id":"c1","function":{"name":"a","arguments":"{\"q\":1}"}},
                        {"function":{"name":"b"}},"x"]},{"role":"tool","tool_call_id":"c1","content":"r"},{"role":"tool"}])")
        << parsed(R"([{"type":"message","role":"assistant","content":" 想 "},
                      {"type":"function_call","call_id":"c1","name":"a","arguments":"{\"q\":1}"},
                      {"type":"function_call","call_id":"","name":"b","arguments":"{}"},
                      {"type":"function_call_output","call_id":"c1","output":"r"},
                      {"type":"function_call_output","call_id":"","output":""}])");
    // A message without a role counts as a user's. The text part lacking its text is dropped, the
    // data URL goes through unsplit, and the web address becomes the placeholder.
    QTest::newRow("parts")
        << parsed(R"([{"content":[{"type":"text","text":"看"},{"type":"text"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,/9j"}},
                        {"type":"image_url","image_url":{"url":"https://x/a.png"}}]}])")
        << parsed(R"([{"type":"message","role":"user","content":[{"type":"input_text","text":"看"},
                        {"type":"input_image","image_url":"data:image/jpeg;base64,/9j"},
                        {"type":"input_text","text":"[不支持的附件类型]"}]}])");
}

void LlmConversionTest::responsesInput()
{
    QFETCH(Json, messages);
    QFETCH(Json, converted);
    QCOMPARE(json::dump(toResponsesInput(messages)), json::dump(converted));
}

void LlmConversionTest::responsesAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("calls");
    // The refusal part between the two texts is ignored, so "a" and "b" join directly. The
    // argument string is parsed, and the call shows q as the number 2.
    QTest::newRow("texts and calls")
        << R"({"output":[{"type":"message","content":[{"type":"output_text","text":"a"},{"type":"refusal","refusal":"x"},{"type":"output_text","text":"b"}]},
                         {"type":"function_call","call_id":"c","name":"s","arguments":"{\"q\":2}"}]})"
        << "ab" << R"([{"name":"s","arguments":{"q":2}}])";
    // A search item is neither text nor a function call, so the content has no value and the call
    // list is empty.
    QTest::newRow("built-in search items only")
        << R"({"output":[{"type":"web_search_call","id":"ws","status":"completed"}]})" << "<none>" << "[]";
    // The answer is a valid JSON string, so parsing succeeds and finds nothing to read.
    QTest::newRow("not an object") << "\"x\"" << "<none>" << "[]";
}

void LlmConversionTest::responsesAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, content);
    QFETCH(QString, calls);
    const LlmChatResult result = parseResponsesOutput(answer);
    QCOMPARE(result.content.value_or(QStringLiteral("<none>")), content);
    QCOMPARE(callsJson(result.toolCalls), calls);
}

// Pins two helpers: reading tool arguments, which must yield an object, and the truth test for
// JSON values.
void LlmConversionTest::toolArgumentsAndTruthiness()
{
    QCOMPARE(json::dump(parseToolArguments(parsed(R"({"a":1})"))), QStringLiteral(R"({"a":1})"));
    // A string is parsed once; if it holds an object, that object is the result.
    QCOMPARE(json::dump(parseToolArguments(Json(R"({"a":[1]})"))), QStringLiteral(R"({"a":[1]})"));
    // Json("[1]") is a string that holds a list, while Json::array() is a list itself. Whatever
    // does not lead to an object gives {}, with no _raw entry as in the message conversion.
    for (const Json &other : {Json("[1]"), Json("{broken"), Json(3), Json(), Json::array()})
        QCOMPARE(json::dump(parseToolArguments(other)), QStringLiteral("{}"));

    // The rule matches Python's: null, false, zero and empty strings, lists and objects are false.
    for (const Json &falsy : {Json(), Json(false), Json(0), Json(0.0), Json(""), Json::array(), Json::object()})
        QVERIFY2(!isTruthy(falsy), qPrintable(json::dump(falsy)));
    // Only emptiness counts for containers, not what they hold: a list with a single 0 and an
    // object with a null value are both true. A lone space is a non-empty string.
    for (const Json &truthy : {Json(true), Json(-1), Json(0.5), Json(" "), Json::array({0}), parsed(R"({"a":null})")})
        QVERIFY2(isTruthy(truthy), qPrintable(json::dump(truthy)));
}

// The same text is an answer or thinking depending on the calls: without calls "  " is the answer,
// with one call it moves to thinking and the answer is empty.
void LlmConversionTest::recordAccessors_data()
{
    QTest::addColumn<QString>("content"); // "<none>" for none
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("thinking");
    QTest::newRow("two spaces, no calls") << "  " << 0 << "  " << "";
    QTest::newRow("two spaces, one call") << "  " << 1 << "" << "  ";
    QTest::newRow("empty, one call") << "" << 1 << "" << "";
    QTest::newRow("none") << "<none>" << 0 << "" << "";
}

void LlmConversionTest::recordAccessors()
{
    QFETCH(QString, content);
    QFETCH(int, calls);
    QFETCH(QString, answer);
    QFETCH(QString, thinking);
    LlmChatResult result;
    if (content != QLatin1String("<none>"))
        result.content = content;
    for (int i = 0; i < calls; ++i)
        result.toolCalls.push_back(LlmToolCall{QStringLiteral("t"), Json::object()});
    QCOMPARE(llmResultContent(result), answer);
    QCOMPARE(llmResultThinking(result), thinking);
    // Without calls there is no list at all, rather than an empty one.
    QCOMPARE(llmResultToolCalls(result).has_value(), calls > 0);

    const LlmToolCall call{QStringLiteral("search"), Json::object()};
    QCOMPARE(toolCallName(call), QStringLiteral("search"));
    // Only the arguments are written, not the name, and non-ASCII text stays readable instead of
    // being escaped.
    QCOMPARE(toolCallToJson(call), QStringLiteral("{}"));
    QCOMPARE(toolCallToJson(LlmToolCall{QString(), parsed(R"({"q":"中"})")}), QStringLiteral(R"({"q":"中"})"));
}

// The same accessors on a JSON result, where content and tool_calls sit directly in the first
// entry of choices. Wrong shapes must give empty strings and no calls, never a failure.
void LlmConversionTest::mapAccessors_data()
{
    QTest::addColumn<Json>("result");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("thinking");
    QTest::addColumn<int>("calls"); // -1: none
    QTest::newRow("content only") << parsed(R"({"choices":[{"content":"hi","tool_calls":[]}]})") << "hi" << "" << -1;
    QTest::newRow("content with calls") << parsed(R"({"choices":[{"content":"  ","tool_calls":[{"function":{}}]}]})") << ""
                                        << "  " << 1;
    // An object in place of the list counts as no calls, so the text remains the answer.
    QTest::newRow("calls not a list") << parsed(R"({"choices":[{"content":"x","tool_calls":{}}]})") << "x" << "" << -1;
    QTest::newRow("first choice not a map") << parsed(R"({"choices":["x"]})") << "" << "" << -1;
    QTest::newRow("no choices") << parsed(R"({"choices":[]})") << "" << "" << -1;
    QTest::newRow("not a map") << Json("x") << "" << "" << -1;
}

void LlmConversionTest::mapAccessors()
{
    QFETCH(Json, result);
    QFETCH(QString, answer);
    QFETCH(QString, thinking);
    QFETCH(int, calls);
    QCOMPARE(llmResultContent(result), answer);
    QCOMPARE(llmResultThinking(result), thinking);
    const auto list = llmResultToolCalls(result);
    // Maps an absent list to -1, so the table can tell it from a list with zero entries.
    QCOMPARE(list ? int(list->size()) : -1, calls);

    QCOMPARE(toolCallName(parsed(R"({"function":{"name":"s"}})")), QStringLiteral("s"));
    QCOMPARE(toolCallName(parsed(R"({"function":{}})")), QString());
    QCOMPARE(toolCallName(Json(3)), QString());
    // Object arguments are dumped to text, whereas a string is returned as it stands, even if it
    // is not JSON.
    QCOMPARE(toolCallToJson(parsed(R"({"function":{"arguments":{"a":1}}})")), QStringLiteral(R"({"a":1})"));
    QCOMPARE(toolCallToJson(parsed(R"({"function":{"arguments":"not json"}})")), QStringLiteral("not json"));
    // No value results if arguments are missing, are neither a string nor an object, or if there
    // is no function entry to look in.
    QVERIFY(!toolCallToJson(parsed(R"({"function":{"name":"s"}})")));
    QVERIFY(!toolCallToJson(parsed(R"({"function":{"arguments":5}})")));
    QVERIFY(!toolCallToJson(parsed(R"({"name":"s"})")));
}

void LlmConversionTest::truncatesTo200Characters()
{
    QCOMPARE(truncate200(QString(200, QLatin1Char('a'))), QString(200, QLatin1Char('a')));
    QCOMPARE(truncate200(QString(201, QLatin1Char('a'))), QString(200, QLatin1Char('a')));
    // Characters, not UTF-16 units: a character outside the BMP stays whole.
    const QString wide = QString(199, QLatin1Char('a')) + QStringLiteral("😀😀");
    // 199 letters and two emoji are 201 characters but 203 UTF-16 units. The cut at 200 characters
    // keeps the first emoji with both of its units, so the result is 201 units long.
    QCOMPARE(truncate200(wide), QString(199, QLatin1Char('a')) + QStringLiteral("😀"));
    // A digest is made from string results only, cut at the same 200; an object gives an empty
    // string.
    QCOMPARE(toolStepDigest(Json(std::string(250, 'x'))).size(), 200);
    QCOMPARE(toolStepDigest(Json("")), QString());
    QCOMPARE(toolStepDigest(parsed(R"({"ok":true})")), QString());
}

void LlmConversionTest::diagLine_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("written");
    QTest::newRow("2000 kept whole") << QString(2000, QLatin1Char('x')) << QString(2000, QLatin1Char('x'));
    QTest::newRow("2001 cut") << QString(2001, QLatin1Char('x')) << QString(2000, QLatin1Char('x'));
    // CR and LF are each replaced by one space, so the pair gives two and the length does not
    // change.
    QTest::newRow("crlf becomes two spaces") << "a\r\nb\nc\rd" << "a  b c d";
    // The body has 2003 characters: 1999 letters, CR, LF, y and z. Character 2000 is the space
    // that replaced the CR, and the rest falls away.
    QTest::newRow("line breaks before the cut") << QString(1999, QLatin1Char('x')) + QStringLiteral("\r\nyz")
                                                << QString(1999, QLatin1Char('x')) + QLatin1Char(' ');
}

void LlmConversionTest::diagLine()
{
    QFETCH(QString, body);
    QFETCH(QString, written);
    // 89 milliseconds must be padded to .089 in the line.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    QCOMPARE(llmDiagLine(at, QStringLiteral("anthropic"), QStringLiteral("api.example.com"), QStringLiteral("m"), 429, body),
             QStringLiteral("[LLM_DIAG] 2026-03-04T05:06:07.089Z protocol=anthropic host=api.example.com model=m status=429 body=")
                 + written);
    // The same instant seen at +08:00 reads 13:06:07 locally, yet the line must still show UTC.
    // Empty fields keep their labels, and a missing status is written as a dash.
    QVERIFY(llmDiagLine(at.toOffsetFromUtc(8 * 3600), QString(), QString(), QString(), std::nullopt, QString())
                .startsWith(QStringLiteral("[LLM_DIAG] 2026-03-04T05:06:07.089Z protocol= host= model= status=- body=")));

    // The key goes before the cut: a key straddling it leaves no prefix behind.
    QStringList lines;
    // The sink holds a reference to the local list, so it must be removed before the list goes out
    // of scope.
    setLlmDiagSink([&](const QString &line) { lines << line; });
    const QString key = QStringLiteral("sk-abcdef");
    // The body is 1995 letters plus a key of 9, 2004 in all. Cutting first would leave "sk-ab" in
    // the line; masking first makes it 1998, below the limit of 2000.
    emitLlmDiag(QStringLiteral("openai_chat"), QStringLiteral("h"), QStringLiteral("m"), 401,
                QString(1995, QLatin1Char('x')) + key, key);
    // Reset ahead of the checks, because a failing QCOMPARE returns from the function at once.
    setLlmDiagSink({});
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QString(1995, QLatin1Char('x')) + QStringLiteral("***")));
}

// Only the exact lower-case names select the other two clients. An empty, unknown or differently
// cased protocol falls back to the chat client.
void LlmConversionTest::factoryMatchesProtocolExactly_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("kind");
    QTest::newRow("anthropic") << "anthropic" << "anthropic";
    QTest::newRow("responses") << "openai_responses" << "responses";
    QTest::newRow("chat") << "openai_chat" << "chat";
    QTest::newRow("empty") << "" << "chat";
    QTest::newRow("other letter case") << "OpenAI_Responses" << "chat";
    QTest::newRow("unknown") << "gemini" << "chat";
}

void LlmConversionTest::factoryMatchesProtocolExactly()
{
    QFETCH(QString, protocol);
    QFETCH(QString, kind);
    const LlmEndpointConfig config{QStringLiteral("http://h"), QStringLiteral("k"), QStringLiteral("m")};
    const auto client = createLlmClient(config, protocol);
    QVERIFY(client->config() == config);
    // The factory returns a common base pointer, so the concrete type is found by dynamic_cast,
    // which gives null for any other class.
    if (kind == QLatin1String("anthropic")) {
        QVERIFY(dynamic_cast<AnthropicMessagesClient *>(client.get()));
    } else if (kind == QLatin1String("responses")) {
        auto *responses = dynamic_cast<OpenAiResponsesClient *>(client.get());
        QVERIFY(responses);
        // The factory takes no search tool type from its caller, so this is the value a client
        // gets by default.
        QCOMPARE(responses->builtInSearchToolType(), QStringLiteral("web_search"));
    } else {
        auto *chat = dynamic_cast<OpenAiChatClient *>(client.get());
        QVERIFY(chat);
        QCOMPARE(chat->path(), QStringLiteral("/chat/completions"));
    }
    // Conversion keeps the three strings in their order; the protocol and the flag have no
    // counterpart in the endpoint config.
    const LocalModelConfig local{QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("anthropic"), true};
    // The extra parentheses keep the commas inside the braces from splitting the macro argument.
    QVERIFY((LlmEndpointConfig::fromLocalModel(local) == LlmEndpointConfig{QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("m")}));
}

#include "moc_llm_conversion_test.cpp"
