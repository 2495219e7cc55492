/*
 * Runs the skill, web, MCP and report tools of the agent and compares their replies, mostly as
 * exact text. These tools keep state in process-wide places: the skill store, the search key and
 * caches, an environment variable, the MCP registry and the report folder resolver. init therefore
 * points them at a new temporary folder and fake backend before each test or data row, and cleanup
 * undoes the settings that would outlast it. Most calls go through runTool or runToolJson;
 * webTools calls runExtensionTool directly because it has to hand in its own fetch options.
 */
#include "tests/agent/writes/extension_tools_test.h"

#include "app/agent/engine/tools/extension_tools.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/llm/web/web_fetch_tool.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_store.h"
#include "app/crm/quotes/report_files.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/crm/quotes/docx_package.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_mcp_server.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

namespace {

using namespace std::chrono_literals;

// Second half of the missing-skill error. The requested tool name stands between the fixed start
// and this tail, spelled as it was asked for.
const QString kMissingSkillTail = QStringLiteral("。请改用内置工具或提示用户在技能面板启用。");
// reportFolder takes no arguments, so the folder of the current test reaches it through this
// global.
QString g_reportFolder;
// Holds the resolver that was in place before init replaced it, for cleanup to put back.
ReportDirResolver g_savedResolver;

// Builds a skill whose only file is SKILL.md, the text that comes back as the instruction. Without
// a command the id is made from a hash of the name, so skills lacking a command do not all share
// an empty id.
LocalSkill skill(const QString &name, const QString &command, const QString &markdown, bool enabled = true)
{
    LocalSkill s;
    s.id = command.isEmpty() ? QStringLiteral("id-") + QString::number(qHash(name)) : command;
    s.name = name;
    s.command = command;
    s.enabled = enabled;
    s.files.insert(QStringLiteral("SKILL.md"), markdown);
    return s;
}

// Text that is not JSON becomes a null value, so no empty optional is dereferenced.
Json parsed(const QString &text)
{
    return json::parse(text).value_or(Json(nullptr));
}

// A value of another type gives a null string, so a wrong reply ends in a failed comparison and
// not in a type exception.
QString text(const Json &value)
{
    return value.is_string() ? json::toQString(value.get<std::string>()) : QString();
}

// The real address rules, except that the loopback fake counts as public.
WebFetchOptions loopbackFetch()
{
    WebFetchOptions options;
    // Only public.test resolves, and to loopback; other hosts get an error, so no name is looked
    // up on the network. The lambda captures nothing and takes the host by value, so the coroutine
    // does not depend on the caller's objects after it suspends.
    options.resolve = [](QString host) -> QCoro::Task<HostLookup> {
        HostLookup answer;
        if (host == u"public.test")
            answer.addresses.append(QHostAddress(QStringLiteral("127.0.0.1")));
        else
            answer.error = QStringLiteral("Host not found");
        co_return answer;
    };
    options.isBlocked = [](const QHostAddress &address) {
        return address != QHostAddress(QStringLiteral("127.0.0.1")) && isBlockedAddress(address);
    };
    return options;
}

// Reads the global when it is called, so an export lands in the folder made by the init of the
// running test.
QCoro::Task<QString> reportFolder()
{
    // Copied: a co_returned lvalue is moved out.
    QString folder = g_reportFolder;
    co_return folder;
}

// A folder that does not exist also gives an empty list. The checks that no file was written mean
// something only because init verifies that the folder was created.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

// Qt Test calls this before each test function and again before each data row, so rows cannot
// build on one another.
void ExtensionToolsTest::init()
{
    m_fx = std::make_unique<SyncFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    LocalToolExecutor::instance().setHooks(nullptr);
    // skillTools expects a count of exactly 1 for a missed name and an empty map otherwise, so
    // misses of earlier rows have to go.
    LocalToolExecutor::instance().resetSkillMissCounts();
    // reportReadBack ends by asserting that there is nothing to undo, which holds only if the list
    // starts empty.
    LocalToolExecutor::instance().clearUndo();
    SkillStore::resetInstanceForTests(m_dir->filePath(QStringLiteral("support")));
    // The row "fetch with neither" follows one that stores a key. A key still remembered from
    // there would turn the expected refusal into a fetch.
    WebSearchKey::forgetCachedKey();
    // The web rows repeat one query and one page path, so a cached answer could otherwise stand in
    // for a real request to this row's backend.
    clearWebSearchCache();
    clearWebFetchCache();
    // Needs the fixture from above, since the address belongs to its running backend.
    qputenv("CORVANA_WEB_SEARCH_BASE_URL", m_fx->backend().baseUrl().toUtf8());
    g_reportFolder = m_dir->filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(g_reportFolder));
    // Must come before the next assignment, or cleanup would put the test's own resolver back.
    g_savedResolver = docxExportDirResolver();
    docxExportDirResolver() = reportFolder;
}

void ExtensionToolsTest::cleanup()
{
    docxExportDirResolver() = g_savedResolver;
    // The server in mcpTools is a local object and is gone by now; its tools and sessions must not
    // stay in the registry for later tests.
    McpToolRegistry::instance().resetMcpSessions();
    qunsetenv("CORVANA_WEB_SEARCH_BASE_URL");
    WebSearchKey::forgetCachedKey();
    m_fx.reset();
    m_dir.reset();
}

void ExtensionToolsTest::skillTools_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("skill"); // null: the skill is not found
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("task");

    // The command "Deep-Research" is sanitised to "deep-research" and so matches. The task also
    // comes back without its outer spaces.
    QTest::newRow("command compared after sanitising")
        << QStringLiteral("skill_deep-research") << QByteArray(R"({"task":"  调研储能  "})") << QStringLiteral("深度研究")
        << QStringLiteral("先列提纲") << QStringLiteral("调研储能");
    // Only the skill's side is sanitised. "Deep-Research" is compared as it stands with
    // "deep-research" and misses.
    QTest::newRow("the requested name is not lower-cased")
        << QStringLiteral("skill_Deep-Research") << QByteArray("{}") << QString() << QString() << QString();
    // The two Chinese characters and the space turn into one underscore each and "Writer" is
    // lower-cased, giving "___writer". With the underscore of the prefix that makes four in a row.
    QTest::newRow("no command: each character of the name")
        << QStringLiteral("skill____writer") << QByteArray("{}") << QStringLiteral("周报 Writer")
        << QStringLiteral("周报方法") << QString();
    // The local skill and the cloud skill both answer to "shared". The disabled local one is
    // passed over and does not block the cloud one.
    QTest::newRow("a disabled local skill leaves the cloud one")
        << QStringLiteral("skill_shared") << QByteArray(R"({"task":"x"})") << QStringLiteral("云端同名")
        << QStringLiteral("云端方法") << QStringLiteral("x");
    // This cloud skill has no skill_id, so "Market Scan" becomes "market_scan". Its empty
    // system_prompt_append falls back to the description.
    QTest::newRow("cloud skill by name, description as instruction")
        << QStringLiteral("skill_market_scan") << QByteArray("{}") << QStringLiteral("Market Scan")
        << QStringLiteral("扫描市场") << QString();
    // The stored text has 5000 characters: the first 4096 stay and the marker is added after them,
    // so the result is longer than 4096.
    QTest::newRow("long instruction cut at 4096")
        << QStringLiteral("skill_long") << QByteArray("{}") << QStringLiteral("长文")
        << QString(4096, QLatin1Char('x')) + QStringLiteral("…（截断）") << QString();
    QTest::newRow("empty slug") << QStringLiteral("skill_") << QByteArray("{}") << QString() << QString() << QString();
}

void ExtensionToolsTest::skillTools()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, args);
    QFETCH(QString, skill);
    QFETCH(QString, instruction);
    QFETCH(QString, task);

    // All skills are stored for every row, so a row also shows that its name picks the right one
    // among the others.
    SkillStore &store = SkillStore::instance();
    // The qualified name is needed because the local QString called skill hides the helper
    // function.
    store.upsertLocalSkill(corvana::test::skill(QStringLiteral("深度研究"), QStringLiteral("Deep-Research"), QStringLiteral("先列提纲")));
    store.upsertLocalSkill(corvana::test::skill(QStringLiteral("周报 Writer"), QString(), QStringLiteral("周报方法")));
    store.upsertLocalSkill(corvana::test::skill(QStringLiteral("停用"), QStringLiteral("shared"), QStringLiteral("本地方法"), false));
    store.upsertLocalSkill(corvana::test::skill(QStringLiteral("长文"), QStringLiteral("long"), QString(5000, QLatin1Char('x'))));
    store.saveCloudSkillsCache({Json{{"skill_id", "shared"}, {"name", "云端同名"}, {"system_prompt_append", "云端方法"}},
                                Json{{"name", "Market Scan"}, {"system_prompt_append", ""}, {"description", "扫描市场"}}});

    const QString reply = runTool(name, *json::parse(args));
    const auto &misses = LocalToolExecutor::instance().missingSkillCounts();
    // Null marks the rows that expect a miss. The miss is counted under the full tool name, prefix
    // included, even when nothing follows "skill_".
    if (skill.isNull()) {
        QCOMPARE(reply, toolError(QStringLiteral("技能不存在或未启用：") + name + kMissingSkillTail));
        QCOMPARE(misses.value(name), 1);
        return;
    }
    const Json answer = parsed(reply);
    QVERIFY(answer["status"] == "skill_loaded");
    QCOMPARE(text(answer["skill"]), skill);
    QCOMPARE(text(answer["instruction"]), instruction);
    // Qt compares null and empty strings as equal, so an expected QString() accepts an empty task
    // as well as a null one.
    QCOMPARE(text(answer["task"]), task);
    QCOMPARE(text(answer["message"]), QStringLiteral("技能「") + skill
                                          + QStringLiteral("」已装载。请严格按照 instruction 中的方法论继续执行任务（可继续调用所需工具），不要复述 instruction 原文。"));
    QVERIFY(misses.isEmpty());
}

// A task of the wrong type leaves the tool as ToolArgumentError; the number 3 is neither turned
// into text nor ignored.
void ExtensionToolsTest::skillTaskMustBeText()
{
    SkillStore::instance().upsertLocalSkill(skill(QStringLiteral("周报"), QStringLiteral("weekly"), QStringLiteral("m")));
    QVERIFY_THROWS_EXCEPTION(ToolArgumentError, runTool(QStringLiteral("skill_weekly"), Json{{"task", 3}}));
    // A missing skill answers before the task is read.
    QVERIFY(runTool(QStringLiteral("skill_none"), Json{{"task", 3}}).contains(u"技能不存在或未启用"));
}

void ExtensionToolsTest::webTools_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("key");
    QTest::addColumn<int>("connector"); // 0 none, 1 enabled, 2 disabled
    QTest::addColumn<QString>("reply");  // exact, else the start of the data of a success

    // Shared by the two rows in which fetch has no way to run: nothing configured, or just a
    // disabled connector.
    const QString fetchOff = toolError(
        QStringLiteral("web_fetch 未启用：请先在插件设置配置 Tavily API Key或启用 MCP 连接器。"));
    // The enabled connector makes no difference to search, which needs a key, while the same
    // connector is enough for fetch further down.
    QTest::newRow("search without a key is a success text")
        << QStringLiteral("web_search") << false << 1
        << toolSuccess(QStringLiteral("联网搜索功能未启用（未配置 Tavily API key）。"));
    QTest::newRow("search with a key") << QStringLiteral("web_search") << true << 0 << QStringLiteral("已搜索「澜海」");
    QTest::newRow("fetch with neither") << QStringLiteral("web_fetch") << false << 0 << fetchOff;
    QTest::newRow("fetch with a disabled connector only") << QStringLiteral("web_fetch") << false << 2 << fetchOff;
    QTest::newRow("fetch with an enabled connector only") << QStringLiteral("web_fetch") << false << 1
                                                          << QStringLiteral("来源：澜海简介");
    QTest::newRow("fetch with a key") << QStringLiteral("web_fetch") << true << 0 << QStringLiteral("来源：澜海简介");
}

void ExtensionToolsTest::webTools()
{
    QFETCH(QString, tool);
    QFETCH(bool, key);
    QFETCH(int, connector);
    QFETCH(QString, reply);

    if (key)
        QVERIFY(runTask(WebSearchKey::write(QStringLiteral("tvly-k"))));
    if (connector != 0) {
        McpConnectorConfig config;
        config.id = QStringLiteral("c1");
        config.name = QStringLiteral("CRM");
        // The registry is never built in this test, so no server has to answer here; the rows
        // differ only in the enabled flag.
        config.url = QStringLiteral("http://127.0.0.1:9/mcp");
        config.enabled = connector == 1;
        QVERIFY(runTaskValue(McpConnectorStore::instance().save({config})));
    }
    FakeBackend &backend = m_fx->backend();
    backend.route("POST", QStringLiteral("/search"),
                  FakeReply::json(QByteArray::fromStdString(
                      Json{{"results", Json::array({{{"title", "澜海"}, {"url", "https://a.example"}, {"content", "简介"}}})}}
                          .dump())));
    FakeReply page;
    page.body = "<html><head><title>澜海简介</title></head><body><p>做储能的公司</p></body></html>";
    page.contentType = "text/html; charset=utf-8";
    backend.route("GET", QStringLiteral("/about"), page);

    Json args = tool == u"web_search" ? Json{{"query", "澜海"}}
                                      : Json{{"url", json::toStd(QStringLiteral("http://public.test:%1/about").arg(backend.port()))}};
    const auto answer = runTaskValue(runExtensionTool(tool, args, loopbackFetch()));
    QVERIFY(answer);
    // toolError and toolSuccess give whole JSON envelopes, which begin with a brace, so those rows
    // compare the full reply. Other rows give a piece of text to find in the data.
    if (reply.startsWith(u'{')) {
        QCOMPARE(*answer, reply);
        return;
    }
    const Json envelope = parsed(*answer);
    QVERIFY2(envelope["status"] == "success", qPrintable(*answer));
    QVERIFY2(text(envelope["data"]).contains(reply), qPrintable(*answer));
    // The title alone would also match if the page body were lost, so the paragraph is checked
    // too.
    if (tool == u"web_fetch")
        QVERIFY(text(envelope["data"]).contains(u"做储能的公司"));
}

// Steps one server through its ways of failing. Each switch is cleared before the next is set,
// except rawBody, since the last call comes after the reset and expects no tool.
void ExtensionToolsTest::mcpTools()
{
    FakeMcpServer server;
    McpToolRegistry &registry = McpToolRegistry::instance();
    McpClientLimits limits;
    // Shorter than the 10 seconds allowed for the build below, so a request that hangs runs into
    // its own limit first.
    limits.requestTimeout = 3s;
    registry.setClientLimits(limits);
    McpConnectorConfig http;
    http.id = QStringLiteral("h");
    http.name = QStringLiteral("web");
    http.url = server.mcpUrl();
    QVERIFY(runTaskValue(McpConnectorStore::instance().save({http})));
    // Tools can be called only after a build. Their names join "mcp", the connector name and the
    // tool name, so "echo" of "web" becomes mcp_web_echo.
    QCOMPARE(runTaskValue(registry.build(), 10s).size(), 1);

    // Arguments pass on unchanged; the tool's answer is success data.
    QCOMPARE(runTool(QStringLiteral("mcp_web_echo"), Json{{"text", "你好"}}), QStringLiteral(R"({"status":"success","data":"你好"})"));
    QCOMPARE(runTool(QStringLiteral("mcp_web_nothing"), Json::object()),
             QStringLiteral(R"({"status":"error","data":"未找到 MCP 工具: mcp_web_nothing"})"));
    // A tool that failed, in any of its ways, is an error with its text.
    server.callIsError = true;
    QCOMPARE(runTool(QStringLiteral("mcp_web_echo"), Json{{"text", "额度不足"}}),
             QStringLiteral(R"({"status":"error","data":"MCP 工具执行出错：额度不足"})"));
    server.callIsError = false;
    server.callError = nlohmann::json{{"code", -32000}, {"message", "backend down"}};
    const Json remote = runToolJson(QStringLiteral("mcp_web_echo"), Json{{"text", "x"}});
    QVERIFY(remote["status"] == "error");
    // A protocol error gets another prefix than a tool that reports failure itself: it names
    // connector and tool, then the error type with its code.
    QVERIFY2(text(remote["data"]).startsWith(u"MCP 工具调用失败（web/echo）：McpRemoteError(-32000)"), remote.dump().c_str());
    server.callError.reset();
    server.rawBody = QByteArray("not json");
    const Json failed = runToolJson(QStringLiteral("mcp_web_echo"), Json{{"text", "x"}});
    QVERIFY(failed["status"] == "error");
    // Only the prefix is compared, since the reason after it depends on how the client words an
    // unreadable body.
    QVERIFY2(text(failed["data"]).startsWith(u"MCP 工具调用失败（web/echo）："), failed.dump().c_str());
    // After a reset (connectors changed) the tool is gone until the next build.
    registry.resetMcpSessions();
    QCOMPARE(text(runToolJson(QStringLiteral("mcp_web_echo"), Json::object())["data"]),
             QStringLiteral("未找到 MCP 工具: mcp_web_echo"));
}

// Separates two outcomes: input of the wrong type throws, while input of the right shape with
// nothing in it gets an error reply.
void ExtensionToolsTest::reportWithoutContent_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<bool>("throws");
    QTest::newRow("no sections") << QByteArray(R"({"title":"空"})") << false;
    QTest::newRow("empty list") << QByteArray(R"({"title":"空","sections":[]})") << false;
    // A bare string inside the list is skipped like an empty section, whereas a string in place of
    // the whole list throws in the next row.
    QTest::newRow("only empty objects")
        << QByteArray(R"({"title":"空","sections":[{},{"heading":""},{"paragraphs":[]},"文本"]})") << false;
    QTest::newRow("sections that are no list") << QByteArray(R"({"title":"空","sections":"正文"})") << true;
    QTest::newRow("a block of the wrong kind") << QByteArray(R"({"sections":[{"paragraphs":"正文"}]})") << true;
}

void ExtensionToolsTest::reportWithoutContent()
{
    QFETCH(QByteArray, args);
    QFETCH(bool, throws);
    const Json input = *json::parse(args);
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(ToolArgumentError, runTool(QStringLiteral("export_report_docx"), input));
    } else {
        QCOMPARE(runTool(QStringLiteral("export_report_docx"), input),
                 QStringLiteral(R"({"status":"error","data":"未提供报告内容，未生成 Word 文档。请先收集资料并整理为 sections（章节标题/段落/要点/引述/代码/表格）后重新调用。"})"));
    }
    // Checked after both outcomes, so neither a throw nor an error reply may leave a file behind.
    QVERIFY(filesIn(g_reportFolder).isEmpty());
}

void ExtensionToolsTest::reportReadBack()
{
    // The file name carries the time to the minute, 20250320_1430, and drops the 5 seconds. With
    // the clock fixed, the second export below is sure to want the same name.
    fixClock(DateTime::local(2025, 3, 20, 14, 30, 5));
    // The table rows use Json::array explicitly because a braced list holding a pair of strings
    // would be read as an object with "华东" as its key.
    const Json args{{"title", "Q3 / 市场:分析?"},
                    {"sections",
                     Json::array({{{"heading", "市场概况"},
                                   {"paragraphs", {"需求回暖"}},
                                   {"table", {{"headers", {"区域", "份额"}}, {"rows", Json::array({Json::array({"华东", "40%"})})}}}},
                                  {{"bullets", {"要点一"}}}})}};
    const Json first = runToolJson(QStringLiteral("export_report_docx"), args);
    QVERIFY2(first["status"] == "success", first.dump().c_str());
    // The run " / " becomes a single underscore, and ":" and "?" become one each. The last of
    // these meets the separator before the date, hence the double underscore.
    const QString path = QDir(g_reportFolder).filePath(QStringLiteral("澜序报告_Q3_市场_分析__20250320_1430.docx"));
    QCOMPARE(text(first["path"]), path);
    QVERIFY(first["status"] == "success" && first["file"] == "docx");
    // The message keeps the title as given, unlike the file name. The section that has only
    // bullets counts towards the 2.
    QCOMPARE(text(first["data"]), QStringLiteral("已生成 Word 文档《Q3 / 市场:分析?》（2 个章节），已保存到：") + path
                                      + QStringLiteral("。请在回复中原样告知用户该保存路径。"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Closed so that the same QFile can be opened again after the second export.
    file.close();
    QCOMPARE(docxPackageFaults(bytes), QStringList());
    QByteArray document;
    for (const DocxEntry &entry : readDocxEntries(bytes))
        if (entry.name == u"word/document.xml")
            document = entry.bytes;
    // Covers a heading, a paragraph, two table cells and a bullet, so a block kind that is dropped
    // shows up by its text.
    for (const char *expected : {"市场概况", "需求回暖", "华东", "40%", "要点一"})
        QVERIFY2(QString::fromUtf8(document).contains(QString::fromUtf8(expected)), expected);

    // The same minute again: a second file, the first one untouched.
    const Json second = runToolJson(QStringLiteral("export_report_docx"), args);
    QCOMPARE(text(second["path"]), QDir(g_reportFolder).filePath(QStringLiteral("澜序报告_Q3_市场_分析__20250320_1430-2.docx")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // Exactly two files also means that no partial or temporary file stays next to them.
    QCOMPARE(filesIn(g_reportFolder).size(), 2);
    // The export needs no confirmation and leaves nothing to undo.
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
}

} // namespace corvana::test

#include "moc_extension_tools_test.cpp"
