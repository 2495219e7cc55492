/*
 * Checks the JSON conversions behind the connector settings, without starting a client or a
 * server. Pasted text is parsed into entries, entries are validated, a stored connector is turned
 * into edit text with its secrets masked, and the edited entry is merged back with those secrets
 * restored. The last test covers the decision whether an edit can be applied to an existing
 * connector in place or is blocked. Most cases are table rows holding the input and expected
 * output as JSON text, so a new rule usually needs just a new row.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/agent/mcp/mcp_cloud_update.h"
#include "app/agent/mcp/mcp_config_json.h"
#include "app/core/api_errors.h"

namespace corvana::test {

namespace {

Json cfgJson(const char *text)
{
    // Text that is not JSON becomes a null value and raises no error. The parse test leans on
    // this: if a row expecting "error:" or "general" is parsed after all, its list is compared
    // with null and the row fails.
    return json::parse(QByteArray(text)).value_or(Json());
}

} // namespace

void McpConfigTest::parse_data()
{
    QTest::addColumn<QString>("text");
    // The entry maps as JSON, or "error:" + the format error's text, or "general" for any other error.
    QTest::addColumn<QString>("expected");
    // A lone server object needs no wrapper. It gets the name manual-mcp, and the transport
    // defaults to http.
    QTest::newRow("single url, no name") << R"({"url":"https://a.example/mcp"})"
                                         << R"([{"name":"manual-mcp","url":"https://a.example/mcp","transport":"http","auth_type":"none","auth_config":{}}])";
    QTest::newRow("array") << "[1,2]" << "error:无法识别的配置格式";
    QTest::newRow("no server objects") << R"({"a":1,"b":"x"})" << "error:未找到任何 server 配置";
    // The scheme is recognized in any case and stored as "Bearer", and the spaces around the key
    // go. The header moves into auth_config, so just Accept is left under headers.
    QTest::newRow("bearer any case")
        << R"({"mcpServers":{"s":{"url":"https://s.example","transport":"sse","headers":{"Authorization":"bearer  k1 ","Accept":"x"}}}})"
        << R"([{"name":"s","url":"https://s.example","transport":"sse","auth_type":"api_key","auth_config":{"api_key":"k1","header_name":"Authorization","prefix":"Bearer"},"headers":{"Accept":"x"}}])";
    // A header holding a bare key gets an empty prefix, so that no scheme is put before it when it
    // is sent. With no other header left, the headers entry disappears altogether.
    QTest::newRow("bare X-Api-Key")
        << R"({"mcpServers":{"s":{"url":"https://s.example","headers":{"X-Api-Key":"k2"}}}})"
        << R"([{"name":"s","url":"https://s.example","transport":"http","auth_type":"api_key","auth_config":{"api_key":"k2","header_name":"X-Api-Key","prefix":""}}])";
    // Accept is no credential, so the entry stays without authentication and keeps the header.
    QTest::newRow("accept only")
        << R"({"mcpServers":{"s":{"url":"https://s.example","headers":{"Accept":"text/event-stream"}}}})"
        << R"([{"name":"s","url":"https://s.example","transport":"http","auth_type":"none","auth_config":{},"headers":{"Accept":"text/event-stream"}}])";
    // This row and the next hold the same kinds of header in opposite order. Authorization is
    // taken as the credential both times, and X-Api-Token stays an ordinary header, so the result
    // does not depend on the order in the text.
    QTest::newRow("authorization first")
        << R"({"s":{"url":"https://s.example","headers":{"Authorization":"Token a","X-Api-Token":"b"}}})"
        << R"([{"name":"s","url":"https://s.example","transport":"http","auth_type":"api_key","auth_config":{"api_key":"a","header_name":"Authorization","prefix":"Token"},"headers":{"X-Api-Token":"b"}}])";
    QTest::newRow("authorization last")
        << R"({"s":{"url":"https://s.example","headers":{"X-Api-Token":"b","Authorization":"Basic a"}}})"
        << R"([{"name":"s","url":"https://s.example","transport":"http","auth_type":"api_key","auth_config":{"api_key":"a","header_name":"Authorization","prefix":"Basic"},"headers":{"X-Api-Token":"b"}}])";
    // The number 3 becomes the text "3", since arguments are strings. A url is made up from the
    // name, and the member that is not an object is skipped because another one is usable.
    QTest::newRow("stdio")
        << R"({"mcpServers":{"fs":{"command":"npx","args":["-y",3],"env":{"A_KEY":"v"}},"skip":"x"}})"
        << R"([{"name":"fs","url":"stdio://fs","transport":"stdio","auth_type":"none","auth_config":{"command":"npx","args":["-y","3"],"env":{"A_KEY":"v"}}}])";
    QTest::newRow("args as text") << R"({"mcpServers":{"fs":{"command":"npx","args":"-y"}}})" << "general";
    // Nothing after "error:" means that some message must be there, but its wording belongs to the
    // JSON reader and is not fixed here.
    QTest::newRow("not json") << "{" << "error:";
}

void McpConfigTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    try {
        const QList<Json> entries = parseMcpServersJson(text);
        // The entries are gathered into one array, so that their number and order are compared
        // along with their content.
        Json list = Json::array();
        for (const Json &entry : entries)
            list.push_back(entry);
        MCP_COMPARE_JSON(list, cfgJson(expected.toUtf8().constData()));
    } catch (const McpConfigFormatError &error) {
        QVERIFY2(expected.startsWith(QStringLiteral("error:")), qPrintable(error.text()));
        // Cuts off the six characters of "error:" and leaves the expected message.
        const QString message = expected.mid(6);
        if (message.isEmpty())
            QVERIFY(!error.text().isEmpty()); // the reader's own message
        else
            QCOMPARE(error.text(), message);
    } catch (const FormatError &) {
        QCOMPARE(expected, QStringLiteral("general"));
    }
}

void McpConfigTest::urlProblems_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("problem");
    QTest::newRow("ftp") << R"({"name":"x","url":"ftp://h","transport":"http"})" << "服务地址不是有效的 http(s) URL";
    QTest::newRow("no host") << R"({"name":"x","url":"http://","transport":"http"})" << "服务地址不是有效的 http(s) URL";
    QTest::newRow("empty") << R"({"name":"x","url":"  ","transport":"http"})" << "缺少服务地址（url）";
    QTest::newRow("good") << R"({"name":"x","url":"https://h/mcp","transport":"http"})" << "";
    QTest::newRow("no command") << R"({"name":"x","url":"stdio://x","transport":"stdio","auth_config":{"command":" "}})"
                                << "缺少启动命令（command）";
}

void McpConfigTest::urlProblems()
{
    QFETCH(QString, entry);
    QFETCH(QString, problem);
    const auto found = validateMcpEntry(cfgJson(entry.toUtf8().constData()));
    // A valid entry yields no result at all, which the rows write as an empty problem.
    QCOMPARE(found ? found->problem : QString(), problem);
    if (found)
        QCOMPARE(found->text(), QStringLiteral("「x」") + problem);
}

void McpConfigTest::editTextKeepsSecretsMasked()
{
    McpEditedConnector local = McpEditedConnector::fromRow(cfgJson(R"({"id":"l1","name":"Docs","url":"https://d.example/mcp",
        "transport":"http","auth_type":"api_key","local":true,
        "auth_config":{"api_key":"sk-1","header_name":"X-Api-Key","prefix":""},
        "headers":{"X-Api-Key":"sk-1","X-Trace":"on","X-Session-Token":"t9"}})"));
    // The key is stored twice in this row, in auth_config and as a header. The edit text must show
    // it once, masked, while harmless headers such as X-Trace stay readable.
    const QString text = mcpEditJson(local);
    QVERIFY(!text.contains(QStringLiteral("sk-1")));
    QVERIFY(!text.contains(QStringLiteral("t9")));
    MCP_COMPARE_JSON(*json::parse(text), cfgJson(R"({"mcpServers":{"Docs":{"url":"https://d.example/mcp",
        "headers":{"X-Trace":"on","X-Session-Token":"••••••••","X-Api-Key":"••••••••"}}}})"));

    // Saved unchanged: the key, its header and the masked header come back.
    bool maskLeft = true;
    // maskLeft starts as true, so the check below proves that the merge cleared it. The text is
    // passed through the normal parser first, the same path an edited text takes.
    const McpServerEntry merged = mergeEditedEntry(parseMcpServersJson(text).first(), local, &maskLeft);
    QVERIFY(!maskLeft);
    QCOMPARE(merged.authType, QStringLiteral("api_key"));
    MCP_COMPARE_JSON(merged.authConfig, cfgJson(R"({"api_key":"sk-1","header_name":"X-Api-Key","prefix":""})"));
    // X-Api-Key is no longer among the headers because parsing moved it into the auth config. The
    // masked session token is replaced by its stored value, t9.
    MCP_COMPARE_JSON(merged.headers, cfgJson(R"({"X-Trace":"on","X-Session-Token":"t9"})"));

    // A stdio connector: masked secret env values come back, plain ones stay as typed.
    McpEditedConnector stdio = McpEditedConnector::fromRow(cfgJson(R"({"id":"s1","name":"fs","url":"stdio://fs",
        "transport":"stdio","auth_type":"api_key","local":true,
        "auth_config":{"command":"npx","args":["-y","srv"],"env":{"BRAVE_API_KEY":"b1","MODE":"fast"},"api_key":"b1"}})"));
    const QString stdioText = mcpEditJson(stdio);
    // The same secret sits in env and in api_key, so this one check covers both places.
    QVERIFY(!stdioText.contains(QStringLiteral("b1")));
    const McpServerEntry back = mergeEditedEntry(parseMcpServersJson(stdioText).first(), stdio, &maskLeft);
    QVERIFY(!maskLeft);
    MCP_COMPARE_JSON(back.authConfig["env"], cfgJson(R"({"BRAVE_API_KEY":"b1","MODE":"fast"})"));
    // The edit text holds no b1, so this key can only have come from the stored connector. Without
    // that step, saving an unchanged text would lose it.
    MCP_COMPARE_JSON(back.authConfig["api_key"], Json("b1"));

    // A mask with nothing behind it is flagged, never taken as the secret.
    QString foreign = stdioText;
    // Renaming the variable leaves a mask under a name for which no value is stored. maskLeft was
    // false after the previous merge, so a true value now comes from this one.
    foreign.replace(QStringLiteral("BRAVE_API_KEY"), QStringLiteral("OTHER_TOKEN"));
    (void)mergeEditedEntry(parseMcpServersJson(foreign).first(), stdio, &maskLeft);
    QVERIFY(maskLeft);
}

void McpConfigTest::inPlacePlan_data()
{
    QTest::addColumn<QString>("connector");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("ambiguous");
    QTest::addColumn<QString>("expected"); // block text, or "url|name|key" of the changes
    const QString remote = QStringLiteral(R"({"id":"c1","name":"Docs","url":"https://d.example/mcp","transport":"http","auth_type":"api_key"})");
    // In the expected text "-" stands for no change. An empty api_key in the replacement means the
    // key was not retyped, so the plan leaves authentication alone.
    QTest::newRow("rename only") << remote << R"({"name":"Docs 2","url":"https://d.example/mcp","transport":"http","auth_type":"api_key","auth_config":{"api_key":"","header_name":"Authorization","prefix":"Bearer"}})" << false << "-|Docs 2|-";
    // The url is trimmed before it is compared and stored, and the name is equal to the old one,
    // so it is not part of the plan.
    QTest::newRow("new url and key") << remote << R"({"name":"Docs","url":" https://e.example/mcp ","transport":"http","auth_type":"api_key","auth_config":{"api_key":"k","header_name":"Authorization","prefix":"Bearer"}})" << false << "https://e.example/mcp|-|k";
    QTest::newRow("stdio") << R"({"id":"c1","name":"fs","transport":"stdio"})" << R"({"name":"fs","transport":"stdio","auth_type":"none"})" << false << "云端 stdio 连接器的启动配置";
    // The same kind of rename as in the first row, but blocked, because it is unclear which of
    // several servers the old connector corresponds to.
    QTest::newRow("ambiguous") << remote << R"({"name":"X","url":"https://d.example/mcp","transport":"http","auth_type":"api_key"})" << true << "多台服务器且原连接器被改名";
    // This row and the two after it each differ from the stored connector in one property that
    // cannot be changed in place, and the expected text names that property.
    QTest::newRow("transport") << remote << R"({"name":"Docs","url":"https://d.example/mcp","transport":"sse","auth_type":"api_key"})" << false << "传输类型";
    QTest::newRow("headers") << remote << R"({"name":"Docs","url":"https://d.example/mcp","transport":"http","auth_type":"api_key","headers":{"A":"b"}})" << false << "请求头";
    QTest::newRow("auth type") << remote << R"({"name":"Docs","url":"https://d.example/mcp","transport":"http","auth_type":"none"})" << false << "鉴权类型";
}

void McpConfigTest::inPlacePlan()
{
    QFETCH(QString, connector);
    QFETCH(QString, replacement);
    QFETCH(bool, ambiguous);
    QFETCH(QString, expected);
    const McpInPlacePlan plan = planInPlaceUpdate(ambiguous, McpEditedConnector::fromRow(cfgJson(connector.toUtf8().constData())),
                                                  McpServerEntry::fromMap(cfgJson(replacement.toUtf8().constData())));
    // A blocked plan is judged by its reason alone, since its change fields have no meaning.
    if (plan.block) {
        QCOMPARE(mcpInPlaceBlockText(*plan.block), expected);
        return;
    }
    // Tells "no new auth config" ("-") from "new config with an empty key" (empty text), so a plan
    // that would wipe the key does not pass for one that leaves it alone.
    const QString key = plan.authConfig ? json::stringAt(*plan.authConfig, "api_key").value_or(QString()) : QStringLiteral("-");
    QCOMPARE(plan.newUrl.value_or(QStringLiteral("-")) + QLatin1Char('|') + plan.newName.value_or(QStringLiteral("-"))
                 + QLatin1Char('|') + key,
             expected);
}

} // namespace corvana::test
