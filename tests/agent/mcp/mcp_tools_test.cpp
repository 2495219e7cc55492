/*
 * Checks the way from stored connectors to the function tools built from them, and back from a
 * function name to a call. The smaller parts are tested alone: the name with its hash, the JSON
 * object around a tool, and the fingerprint that shows whether a connector changed. The last test
 * joins them: it saves four connectors, lets McpToolRegistry build, calls a tool, changes one
 * connector, builds again and logs out. The registry is a singleton, so cleanup() has to close its
 * sessions before the fake server goes.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/ui/mcp_module.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/mcp_tools.h"
#include "app/shell_api/shell_registry.h"
#include "tests/support/fake_mcp_server.h"

#include <csignal>

#include <QTest>

namespace corvana::test {

namespace {

using namespace std::chrono_literals;

McpTool tool(const QString &connector, const QString &name)
{
    McpTool t;
    t.connector = connector;
    t.name = name;
    return t;
}

} // namespace

void McpToolsTest::init()
{
    m_env = std::make_unique<McpTestEnv>();
    m_server = std::make_unique<FakeMcpServer>();
}

void McpToolsTest::cleanup()
{
    // Comes first, while the server and the private environment still exist: the registry outlives
    // the test, and a client left in it would point at a server that is gone.
    McpToolRegistry::instance().resetMcpSessions();
    m_server.reset();
    m_env.reset();
}

void McpToolsTest::functionNames_data()
{
    QTest::addColumn<QString>("connector");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The hash covers the raw connector and tool names, not the cleaned text. Nothing of the
    // Chinese name survives the cleaning, so the tool part and the hash remain, and here the
    // hyphen of send-msg becomes an underscore.
    const QString hashedChinese = QStringLiteral("mcp_send_msg_") + fnv1a32Base36(QStringLiteral("企业微信_send-msg"));
    QTest::newRow("plain") << "github" << "create_issue" << "mcp_github_create_issue";
    // Without the hash, the tools a.b and a_b would both end up as mcp_abc_a_b.
    QTest::newRow("dot: hashed") << "abc" << "a.b" << "mcp_abc_a_b_4qlnl7";
    QTest::newRow("hyphen stays plain") << "git" << "open-pr" << "mcp_git_open-pr";
    QTest::newRow("Chinese connector: tool part and hash") << "企业微信" << "send-msg" << hashedChinese;
    // mcp_c_ takes 6 characters, so 58 more reach the limit of 64 exactly.
    QTest::newRow("64 characters stay") << "c" << QString(58, u't') << QStringLiteral("mcp_c_") + QString(58, u't');
    const QString base65 = QStringLiteral("c_") + QString(59, u't');
    const QString hash65 = fnv1a32Base36(base65);
    // 4 characters for mcp_, 59 less the hash length, 1 underscore and the hash add up to 64 for a
    // hash of any length. With a hash of 6, the first 53 characters of the base are kept.
    QTest::newRow("65 characters hash") << "c" << QString(59, u't')
                                        << QStringLiteral("mcp_") + base65.left(59 - hash65.size()) + u'_' + hash65;
}

void McpToolsTest::functionNames()
{
    QFETCH(QString, connector);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The data rows call this function for their expected names, so it is pinned to a known result
    // first: the 32-bit FNV-1a of abc is 440920331, which is 7aigaz in base 36.
    QCOMPARE(fnv1a32Base36(QStringLiteral("abc")), QStringLiteral("7aigaz"));
    const QString functionName = mcpFunctionToolName(tool(connector, name));
    QCOMPARE(functionName, expected);
    QVERIFY(functionName.size() <= 64);
    // A function name cannot be split back into its two parts, as cleaning and cutting lose
    // characters; it is matched against a tool instead.
    QVERIFY(mcpToolNameMatches(functionName)(tool(connector, name)));
}

void McpToolsTest::functionToolObject()
{
    McpTool bare = tool(QStringLiteral("docs"), QStringLiteral("search"));
    // With no description the tool's name takes its place, and with no schema the parameters
    // become an object that allows no properties.
    const Json object = mcpFunctionToolJson(bare);
    MCP_COMPARE_JSON(object["type"], Json("function"));
    MCP_COMPARE_JSON(object["function"]["description"], Json("search（来自 MCP 连接器「docs」）"));
    MCP_COMPARE_JSON(object["function"]["parameters"],
             *json::parse(QStringLiteral(R"({"type":"object","properties":{},"additionalProperties":false})")));

    // Only an empty description is replaced: two spaces are kept as they are, ahead of the
    // connector note. A schema that is present passes through unchanged, even without properties.
    bare.description = QStringLiteral("  ");
    bare.inputSchema = Json::object({{"type", "object"}, {"required", Json::array({"q"})}});
    const Json described = mcpFunctionToolJson(bare);
    MCP_COMPARE_JSON(described["function"]["description"], Json("  （来自 MCP 连接器「docs」）"));
    MCP_COMPARE_JSON(described["function"]["parameters"], bare.inputSchema);

    // Names that sanitise alike still differ by their hash.
    QVERIFY(mcpFunctionToolName(tool(QStringLiteral("a.b"), QStringLiteral("t")))
            != mcpFunctionToolName(tool(QStringLiteral("a b"), QStringLiteral("t"))));
}

void McpToolsTest::fingerprint_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("differs");
    // A change in one of these fields must alter the fingerprint, whereas the name is just a label
    // and must not.
    for (const char *field : {"url", "transport", "authType", "enabled", "headers", "authConfig"})
        QTest::newRow(field) << QString::fromLatin1(field) << true;
    QTest::newRow("rename") << "name" << false;
}

void McpToolsTest::fingerprint()
{
    QFETCH(QString, change);
    QFETCH(bool, differs);
    McpConnectorConfig before;
    before.id = QStringLiteral("c1");
    before.name = QStringLiteral("Docs");
    before.url = QStringLiteral("https://a");
    McpConnectorConfig after = before;
    // Each branch has to set something other than the value in before, or the two fingerprints
    // would be equal. A row without a branch of its own falls through to the rename.
    if (change == u"url")
        after.url = QStringLiteral("https://b");
    else if (change == u"transport")
        after.transport = McpTransport::sse;
    else if (change == u"authType")
        after.authType = QStringLiteral("api_key");
    else if (change == u"enabled")
        after.enabled = false;
    else if (change == u"headers")
        after.headers["X-A"] = "1";
    else if (change == u"authConfig")
        after.authConfig["api_key"] = "k";
    else
        after.name = QStringLiteral("Renamed");
    QCOMPARE(mcpConnectorFingerprint(before) != mcpConnectorFingerprint(after), differs);
}

void McpToolsTest::buildLeavesOutOnlyTheFailingConnector()
{
    auto &registry = McpToolRegistry::instance();
    McpClientLimits limits;
    // These limits lie well below the 15 seconds allowed for build(), so a connector that hangs
    // runs into them before the test gives up.
    limits.requestTimeout = 2s;
    registry.setClientLimits(limits);
    registry.setListTimeouts(5s, 3s);

    McpConnectorConfig http;
    http.id = QStringLiteral("h");
    http.name = QStringLiteral("web");
    http.url = m_server->mcpUrl();
    McpConnectorConfig missing;
    missing.id = QStringLiteral("m");
    missing.name = QStringLiteral("gone");
    missing.transport = McpTransport::stdio;
    missing.authConfig["command"] = "no-such-runtime-xyz";
    // A copy of the reachable connector, so its absence later is due to enabled being false and
    // not to a bad address.
    McpConnectorConfig off = http;
    off.id = QStringLiteral("off");
    off.name = QStringLiteral("off");
    off.enabled = false;
    McpConnectorConfig local;
    local.id = QStringLiteral("s");
    local.name = QStringLiteral("helper");
    local.transport = McpTransport::stdio;
    local.authConfig["command"] = CORVANA_MCP_STDIO_HELPER;
    QVERIFY(runTaskValue(McpConnectorStore::instance().save({http, missing, off, local})));

    const QList<Json> tools = runTaskValue(registry.build(), 15s);
    QStringList names;
    for (const Json &t : tools)
        names.append(json::toQString(t["function"]["name"].get<std::string>()));
    // The names follow the order of the saved list: web first, then the two tools of helper, with
    // no gap for the missing or the disabled connector.
    QCOMPARE(names, (QStringList{QStringLiteral("mcp_web_echo"), QStringLiteral("mcp_helper_echo"),
                                 QStringLiteral("mcp_helper_env")}));
    QVERIFY(!registry.tools().contains(QStringLiteral("m")));
    QVERIFY(!registry.clients().contains(QStringLiteral("off")));

    const std::optional<McpCallOutcome> echoed =
        runTaskValue(registry.call(QStringLiteral("mcp_helper_echo"), Json::object({{"text", "hello"}})));
    QVERIFY(echoed && !echoed->failed);
    QCOMPARE(echoed->text, QStringLiteral("hello"));
    // The connector web exists but has no tool of that name: the result is nullopt, not an outcome
    // with failed set.
    QVERIFY(!runTaskValue(registry.call(QStringLiteral("mcp_web_nothing"), Json::object())));

    // Unchanged connectors keep their clients; a changed one gets a new client.
    const auto webClient = registry.clients().value(QStringLiteral("h"));
    const auto helperClient = registry.clients().value(QStringLiteral("s"));
    // The query changes the URL, which is part of the fingerprint, while host and path still lead
    // to the same fake server.
    http.url = m_server->mcpUrl() + QStringLiteral("?v=2");
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(http)));
    (void)runTaskValue(registry.build(), 15s);
    QVERIFY(registry.clients().value(QStringLiteral("h")) != webClient);
    QCOMPARE(registry.clients().value(QStringLiteral("s")), helperClient);

    // Logging out closes every session: the child is gone.
    const qint64 pid = helperClient->childPid();
    QVERIFY(pid > 0);
    ShellRegistry &shell = ShellRegistry::instance();
    registerMcpInto(shell);
    QVERIFY(runTask(shell.runLogoutSteps()));
    QVERIFY(registry.clients().isEmpty());
    QVERIFY(registry.tools().isEmpty());
    // Signal 0 sends nothing and just asks whether the process exists. A child that has ended but
    // was not yet reaped still counts as existing, so this waits until it has been reaped too.
    QVERIFY(waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 3s));
}

} // namespace corvana::test
