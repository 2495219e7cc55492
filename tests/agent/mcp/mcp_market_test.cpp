/*
 * Checks the preset catalogue, the connector card model and the small text and layout rules of the
 * MCP market by calling them directly, without building a page. Table-driven checks come in pairs:
 * the _data slot fills a table and the slot of the same name runs once per row, so column names
 * and types must agree on both sides. JSON rows pass through parsedRow() before they reach the
 * function being tested. Expected values are the exact strings a user sees, so a change of wording
 * in the app has to be repeated here.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/account/account_settings.h"
#include "app/agent/mcp/mcp_market.h"
#include "app/agent/mcp/mcp_rows.h"
#include "app/core/http/http_types.h"

#include <QDir>

namespace corvana::test {

namespace {

// Looks a preset up by id for tests that need one particular entry. The result is a reference, so
// callers have no null to check.
const McpMarketPreset &marketPreset(const QString &id)
{
    for (const McpMarketPreset &preset : mcpMarketPresets())
        if (preset.id == id)
            return preset;
    // An unknown id ends the whole test program instead of failing one check. qFatal() does not
    // return, which is why no return statement follows it.
    qFatal("no preset %s", qPrintable(id));
}

// Keeps the order of the list, so comparing the result checks the sequence of presets as well as
// which ones are there.
QStringList presetIds(const QList<McpMarketPreset> &presets)
{
    QStringList ids;
    for (const McpMarketPreset &preset : presets)
        ids << preset.id;
    return ids;
}

Json parsedRow(const char *text)
{
    // Text that does not parse gives an empty object and no error. A typing mistake in a JSON
    // literal therefore shows up as missing fields in a later comparison.
    return json::parse(QByteArray(text)).value_or(Json::object());
}

// Folds a badge list into one comparable string. A success badge gets a leading "+", so a success
// "已连接" followed by "HTTP" becomes "+已连接|HTTP". The other tones are not marked, so a mix-up
// between them would not show here.
QString badgeLine(const QList<McpBadge> &badges)
{
    QStringList parts;
    for (const McpBadge &badge : badges)
        parts << (badge.tone == McpBadgeTone::success ? QStringLiteral("+") : QString()) + badge.text;
    return parts.join(QLatin1Char('|'));
}

} // namespace

// Qt Test calls this before each test function and, for table-driven ones, before each row, so no
// row sees what an earlier row left in the environment.
void McpMarketTest::init()
{
    m_env = std::make_unique<McpTestEnv>();
}

void McpMarketTest::cleanup()
{
    // Destroys the environment now, before the next init() builds another, so two of them never
    // overlap.
    m_env.reset();
}

void McpMarketTest::catalogueFilter_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    // The catalogue in display order. The filter must keep this order, because the lists are
    // compared element by element.
    const QStringList all{QStringLiteral("tavily-remote"), QStringLiteral("time"),         QStringLiteral("memory"),
                          QStringLiteral("playwright"),    QStringLiteral("filesystem"),   QStringLiteral("git"),
                          QStringLiteral("sqlite"),        QStringLiteral("brave-search"), QStringLiteral("puppeteer"),
                          QStringLiteral("slack"),         QStringLiteral("everything")};
    QTest::newRow("全部: eleven in order") << QStringLiteral("全部") << QString() << all;
    // A query of three spaces must act like an empty one and return the full list.
    QTest::newRow("spaces are no query") << QStringLiteral("全部") << QStringLiteral("   ") << all;
    // The second column is a null string, which means that the category alone decides.
    QTest::newRow("推荐: three") << QStringLiteral("推荐") << QString()
                               << QStringList{QStringLiteral("tavily-remote"), QStringLiteral("time"),
                                              QStringLiteral("memory")};
    // The query is the word for browser; two of the eleven presets match it.
    QTest::newRow("浏览器 under 全部") << QStringLiteral("全部") << QStringLiteral("浏览器")
                                   << QStringList{QStringLiteral("playwright"), QStringLiteral("puppeteer")};
    // Category and query both have to match. The two browser presets are not among the three of
    // 推荐, so the result is empty and does not fall back to the whole catalogue.
    QTest::newRow("浏览器 under 推荐") << QStringLiteral("推荐") << QStringLiteral("浏览器") << QStringList();
    // The outer spaces and the upper-case BOT must not matter: the query is trimmed and compared
    // without regard to case, and slack is the one match.
    QTest::newRow("mixed case, description") << QStringLiteral("全部") << QStringLiteral(" BOT token ")
                                             << QStringList{QStringLiteral("slack")};
    QTest::newRow("category only") << QStringLiteral("数据库") << QString() << QStringList{QStringLiteral("sqlite")};
}

void McpMarketTest::catalogueFilter()
{
    QFETCH(QString, category);
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    QCOMPARE(presetIds(filterMcpPresets(category, query)), ids);
    // The checks from here on use no column, so they simply repeat for each row of the table.
    QCOMPARE(mcpMarketCategories().size(), 9);
    QCOMPARE(mcpMarketCategories().first(), QStringLiteral("推荐"));
    // The rows for 全部 expect the full catalogue, so each preset has to carry that category in its
    // own list.
    for (const McpMarketPreset &preset : mcpMarketPresets())
        QVERIFY(preset.categories.contains(QStringLiteral("全部")));

    // Installed is the exact name, never the id.
    const McpMarketPreset &time = marketPreset(QStringLiteral("time"));
    // This row has the id the local builder gives the preset, "mkt_time", but a name the user
    // changed, so the preset does not count as installed. The row added below has an unrelated id
    // and the exact preset name, and that is enough.
    QList<Json> rows{parsedRow(R"({"id":"mkt_time","name":"我的时间"})")};
    QVERIFY(!isMcpPresetInstalled(rows, time));
    rows.append(parsedRow(R"({"id":"x","name":"时间与时区"})"));
    QVERIFY(isMcpPresetInstalled(rows, time));
}

void McpMarketTest::runtimeOfCommand_data()
{
    // The optional keeps "no command at all" apart from a blank command. Both have rows below and
    // both expect no runtime.
    QTest::addColumn<std::optional<QString>>("command");
    // The enum is carried as an int; the test casts the result the same way before it compares.
    QTest::addColumn<int>("runtime");
    // Only the last part of a path counts: "/usr/local/bin/npx" is judged as "npx".
    QTest::newRow("path to npx") << std::optional<QString>(QStringLiteral("/usr/local/bin/npx")) << int(McpRuntime::node);
    // Backslashes separate path parts too, and case is ignored, so "Node" at the end is enough.
    QTest::newRow("windows path to node") << std::optional<QString>(QStringLiteral("C:\\tools\\Node")) << int(McpRuntime::node);
    // An extension is not removed. "npx.cmd" is not the name "npx", so no runtime is recognised.
    QTest::newRow("npx.cmd") << std::optional<QString>(QStringLiteral("npx.cmd")) << int(McpRuntime::none);
    // Surrounding spaces are trimmed before the name is compared.
    QTest::newRow("uvx") << std::optional<QString>(QStringLiteral(" uvx ")) << int(McpRuntime::pythonUv);
    QTest::newRow("uv") << std::optional<QString>(QStringLiteral("uv")) << int(McpRuntime::pythonUv);
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << int(McpRuntime::none);
    QTest::newRow("none") << std::optional<QString>() << int(McpRuntime::none);
}

void McpMarketTest::runtimeOfCommand()
{
    QFETCH(std::optional<QString>, command);
    QFETCH(int, runtime);
    QCOMPARE(int(mcpRuntimeOfCommand(command)), runtime);
    // These three lines do not depend on the row. They tie the badge to the presets themselves:
    // memory needs Node.js, git needs uv.
    QCOMPARE(mcpRuntimeBadgeText(marketPreset(QStringLiteral("memory"))), std::optional<QString>(QStringLiteral("需 Node.js")));
    QCOMPARE(mcpRuntimeBadgeText(marketPreset(QStringLiteral("git"))), std::optional<QString>(QStringLiteral("需 Python uv")));
    // A preset reached over http starts nothing on this machine, so it has no runtime notice.
    QCOMPARE(mcpRuntimeNotice(marketPreset(QStringLiteral("tavily-remote"))), std::nullopt);
}

// The rows agree with the width divided by 380, rounded down and held between 1 and 4. So 760
// gives 2 and 1140 gives 3; 1900 would give 5 but stays at 4, while 379 and 0 would give 0 but
// stay at 1.
void McpMarketTest::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("379") << 379 << 1;
    QTest::newRow("380") << 380 << 1;
    QTest::newRow("760") << 760 << 2;
    QTest::newRow("1140") << 1140 << 3;
    QTest::newRow("1900") << 1900 << 4;
    QTest::newRow("0") << 0 << 1;
}

void McpMarketTest::gridColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(mcpMarketColumns(width), columns);
}

// Follows three kinds of preset through the builders: a remote one with a key, two commands that
// take their key from the environment, and a command without a key. toCreateBody() makes the cloud
// request and toLocalConfig() the stored connector, and both must describe the same
// authentication.
void McpMarketTest::builders()
{
    const McpMarketPreset &tavily = marketPreset(QStringLiteral("tavily-remote"));
    // The address comes from AccountSettings, so the test compares with that source and then
    // checks only the shape of the address.
    QCOMPARE(tavily.url, AccountSettings::mcpHostedSearchUrl());
    QVERIFY(tavily.url.startsWith(QStringLiteral("https://")) && tavily.url.endsWith(QStringLiteral("/mcp")));
    // The key is trimmed: " tvly-1 " is stored as "tvly-1".
    MCP_COMPARE_JSON(McpMarketPreset::authConfigWithKey(tavily, QStringLiteral(" tvly-1 ")),
                     parsedRow(R"({"api_key":"tvly-1"})"));
    // A blank key gives an empty object, not an empty "api_key". The builders called without a
    // key, just below, do keep the field with an empty value, so the two cases must not be merged.
    MCP_COMPARE_JSON(McpMarketPreset::authConfigWithKey(tavily, QStringLiteral("  ")), Json::object());
    MCP_COMPARE_JSON(McpMarketPreset::toCreateBody(tavily)["auth_config"], parsedRow(R"({"api_key":""})"));
    MCP_COMPARE_JSON(McpMarketPreset::toLocalConfig(tavily).authConfig, parsedRow(R"({"api_key":""})"));
    MCP_COMPARE_JSON(McpMarketPreset::toCreateBody(tavily)["transport"], Json("http"));

    const McpMarketPreset &brave = marketPreset(QStringLiteral("brave-search"));
    const Json braveAuth = McpMarketPreset::authConfigWithKey(brave, QStringLiteral("bk"));
    // A preset with a command carries its key twice: in the environment variable the child process
    // reads and in "api_key".
    MCP_COMPARE_JSON(braveAuth["command"], Json("npx"));
    MCP_COMPARE_JSON(braveAuth["env"]["BRAVE_API_KEY"], Json("bk"));
    MCP_COMPARE_JSON(braveAuth["api_key"], Json("bk"));
    // The arguments must survive when the key is filled in; losing them would leave a bare "npx".
    QVERIFY(braveAuth["args"].is_array());

    const McpMarketPreset &slack = marketPreset(QStringLiteral("slack"));
    const Json slackAuth = McpMarketPreset::authConfigWithKey(slack, QStringLiteral("xoxb"));
    // This preset has two environment variables and one key. The key goes into the token variable,
    // and the team id stays present but empty for the user to fill in.
    MCP_COMPARE_JSON(slackAuth["env"]["SLACK_BOT_TOKEN"], Json("xoxb"));
    MCP_COMPARE_JSON(slackAuth["env"]["SLACK_TEAM_ID"], Json(""));
    // Without a key the variable is kept with an empty value, so the name to be filled in is not
    // lost.
    MCP_COMPARE_JSON(McpMarketPreset::authConfigWithKey(slack, QString())["env"]["SLACK_BOT_TOKEN"], Json(""));

    const McpMarketPreset &time = marketPreset(QStringLiteral("time"));
    const Json body = McpMarketPreset::toCreateBody(time);
    const McpConnectorConfig local = McpMarketPreset::toLocalConfig(time);
    // Runs the same checks on the cloud body and on the local configuration, so the two builders
    // cannot drift apart unnoticed.
    for (const Json &auth : {body["auth_config"], local.authConfig}) {
        MCP_COMPARE_JSON(auth["command"], Json("uvx"));
        QVERIFY(json::toStringList(auth["args"]).contains(QStringLiteral("mcp-server-time")));
        // A preset without environment variables has no "env" member at all, not an empty object.
        QVERIFY(!auth.contains("env"));
    }
    QCOMPARE(local.id, QStringLiteral("mkt_time"));
    QCOMPARE(local.name, QStringLiteral("时间与时区"));
    QCOMPARE(local.url, QStringLiteral("stdio://time"));
    QCOMPARE(local.transport, McpTransport::stdio);
    QVERIFY(local.enabled);
    MCP_COMPARE_JSON(local.headers, Json::object());

    // The second argument says whether the page is in local mode. Only a stdio preset in cloud
    // mode is refused: time with false gives this text, while time with true and the http preset
    // with false give nullopt.
    QCOMPARE(mcpStdioInstallRefusal(time, false),
             std::optional<QString>(QStringLiteral("「时间与时区」仅本地模式可用：stdio 连接器在本机启动，云端模式无法安装")));
    QCOMPARE(mcpStdioInstallRefusal(time, true), std::nullopt);
    QCOMPARE(mcpStdioInstallRefusal(tavily, false), std::nullopt);
}

// Looks at the arguments as toLocalConfig() delivers them, since that is the form that gets
// stored, and skips presets that have no command.
void McpMarketTest::presetsArePinnedAndAbsolute()
{
    // A child started without a shell never sees "~" expanded, and "." or a
    // bare file name would follow the program's start folder; npx and uvx
    // would run whatever release is newest at each start.
    const QString home = QDir::homePath();
    // Counts the arguments that carry a version. The loop passes over arguments whose form it does
    // not recognise, so the total checked at the end is what reveals a package that slipped past.
    int pinned = 0;
    for (const McpMarketPreset &preset : mcpMarketPresets()) {
        if (!preset.command)
            continue;
        const McpConnectorConfig config = McpMarketPreset::toLocalConfig(preset);
        const QStringList args = json::toStringList(config.authConfig["args"]);
        // The working folder must be the full home path for each preset that starts a command.
        MCP_COMPARE_JSON(config.authConfig["cwd"], Json(json::toStd(home)));
        const QString line = mcpPresetCommandLine(preset);
        QVERIFY2(!line.contains(QStringLiteral("@latest")), qPrintable(line));
        for (const QString &arg : args) {
            QVERIFY2(arg != u"~" && arg != u"." && !arg.startsWith(QStringLiteral("~/")), qPrintable(line));
            // Selects the arguments that name a package: scoped npm names start with "@", the
            // others here with "mcp-server-". Flags and paths are not held to the version rule.
            if (arg.startsWith(QLatin1Char('@')) || arg.startsWith(QStringLiteral("mcp-server-"))) {
                const bool npxPinned = arg.lastIndexOf(QLatin1Char('@')) > 0
                    && arg.at(arg.lastIndexOf(QLatin1Char('@')) + 1).isDigit();
                // Python packages are pinned with a double equals sign, as in "mcp-server-x==1.0".
                const bool uvxPinned = arg.contains(QStringLiteral("=="));
                // uvx names the package twice: pinned in "--from", then as the command to run.
                const bool uvxCommand = args.contains(QStringLiteral("--from")) && !arg.contains(QLatin1Char('='));
                QVERIFY2(npxPinned || uvxPinned || uvxCommand, qPrintable(arg));
                // Adds one for a pinned argument and nothing for the bare command name after
                // "--from", so a uvx package that is named twice counts once.
                pinned += npxPinned || uvxPinned;
            }
        }
        // The line shown to the user has to begin with the program that will be started, followed
        // by a space.
        QVERIFY(line.startsWith(*preset.command + QLatin1Char(' ')));
    }
    QCOMPARE(pinned, 10);
    const auto argsOf = [](const QString &id) {
        return json::toStringList(McpMarketPreset::toLocalConfig(marketPreset(id)).authConfig["args"]);
    };
    // For these three presets the path is the last argument. It has to be the expanded home folder
    // itself, or for sqlite a file directly in it.
    QCOMPARE(argsOf(QStringLiteral("filesystem")).last(), home);
    QCOMPARE(argsOf(QStringLiteral("git")).last(), home);
    QCOMPARE(argsOf(QStringLiteral("sqlite")).last(), QDir(home).filePath(QStringLiteral("corvana.db")));
    QVERIFY(!marketPreset(QStringLiteral("sqlite")).description.contains(QStringLiteral("只读")));
}

// Each row pairs a connector as JSON with the four texts its card must show. An empty "tools" or
// "warning" means that the card has no such line, and "badges" uses the notation of badgeLine().
void McpMarketTest::cardRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("commandMissing");
    QTest::addColumn<QString>("badges");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("tools");
    QTest::addColumn<QString>("warning");
    QTest::newRow("local stdio")
        << QByteArray(R"({"id":"l1","name":"Time","url":"stdio://time","transport":"stdio","enabled":true,"local":true,"health_status":"local","auth_type":"none","auth_config":{"command":"uvx"}})")
        << false << QStringLiteral("本地|STDIO") << QStringLiteral("本地 stdio 进程：stdio://time") << QString() << QString();
    // The badges keep a fixed order: local, disabled, then transport. Unlike a stdio row, a local
    // http row shows its address without a prefix.
    QTest::newRow("local http keeps its address")
        << QByteArray(R"({"id":"l2","name":"Docs","url":"https://d.example/mcp","transport":"http","enabled":false,"local":true,"health_status":"local"})")
        << false << QStringLiteral("本地|已禁用|HTTP") << QStringLiteral("https://d.example/mcp") << QString() << QString();
    // For an OAuth row the OAUTH badge takes the place of the transport badge, and the unknown
    // health reads as not connected.
    QTest::newRow("oauth, tools")
        << QByteArray(R"({"id":"c1","name":"Drive","url":"https://g.example/mcp","transport":"http","auth_type":"oauth","enabled":true,"health_status":"unknown","tool_count":4})")
        << false << QStringLiteral("未连接|OAUTH") << QStringLiteral("https://g.example/mcp") << QStringLiteral("4 个工具") << QString();
    QTest::newRow("zero tools: no line, a warning")
        << QByteArray(R"({"id":"c2","name":"X","url":"https://x.example","transport":"http","enabled":true,"health_status":"healthy","tool_count":0})")
        << false << QStringLiteral("+已连接|HTTP") << QStringLiteral("https://x.example") << QString()
        << QStringLiteral("未发现任何工具：URL 可能不是 MCP 端点，请编辑修正或删除后从市场重装");
    // A missing count is not zero, so there is no warning. The empty address is shown as a dash.
    QTest::newRow("tool count missing: no warning")
        << QByteArray(R"({"id":"c3","name":"Y","url":"","transport":"sse","enabled":true,"health_status":"healthy","is_preset":true})")
        << false << QStringLiteral("+已连接|SSE|内置") << QStringLiteral("—") << QString() << QString();
    // The address is recognised as delisted despite its outer spaces, yet the subtitle shows it
    // exactly as stored. Zero tools and cloud stdio would also apply here, but the delisted text
    // comes first.
    QTest::newRow("delisted wins over healthy")
        << QByteArray(R"({"id":"c4","name":"GDrive","url":" stdio://gdrive ","transport":"stdio","enabled":true,"health_status":"healthy","tool_count":0})")
        << false << QStringLiteral("+已连接|STDIO") << QStringLiteral(" stdio://gdrive ") << QString()
        << QStringLiteral("该插件已下架（需 OAuth 凭据文件，应用内无法配置），建议删除");
    // The transport is written in capitals here and must still be recognised. Being unhealthy as
    // well, the row shows that the stdio text wins over the general health warning.
    QTest::newRow("cloud stdio")
        << QByteArray(R"({"id":"c5","name":"Git","url":"stdio://git","transport":"STDIO","enabled":true,"health_status":"unhealthy"})")
        << false << QStringLiteral("未连接|STDIO") << QStringLiteral("stdio://git") << QString()
        << QStringLiteral("云端模式下不可用：stdio 连接器在本机启动，仅本地模式可用");
    // Zero tools and poor health apply together; the health warning is the one shown. The missing
    // key adds a badge and does not change the warning.
    QTest::newRow("unhealthy")
        << QByteArray(R"({"id":"c6","name":"Z","url":"https://z.example","transport":"http","enabled":true,"health_status":"unhealthy","tool_count":0,"auth_type":"api_key","has_api_key":false})")
        << false << QStringLiteral("未连接|HTTP|未配置 Key") << QStringLiteral("https://z.example") << QString()
        << QStringLiteral("连接不健康：请检查 URL 是否为 MCP 端点（通常以 /mcp 结尾）及密钥是否有效");
    // The command is trimmed before it is quoted in the message, and a known runtime adds what has
    // to be installed.
    QTest::newRow("missing npx")
        << QByteArray(R"({"id":"l3","name":"Mem","url":"stdio://memory","transport":"stdio","enabled":true,"local":true,"health_status":"local","auth_config":{"command":" npx "}})")
        << true << QStringLiteral("本地|STDIO") << QStringLiteral("本地 stdio 进程：stdio://memory") << QString()
        << QStringLiteral("应用找不到启动命令「npx」，该插件无法启动（需本机安装 Node.js）");
    // No runtime is known for this command, so the message ends without an install hint. The row
    // has no health status and still gets the local badge.
    QTest::newRow("missing other command")
        << QByteArray(R"({"id":"l4","name":"Bin","url":"stdio://bin","transport":"stdio","enabled":true,"local":true,"auth_config":{"command":"mytool"}})")
        << true << QStringLiteral("本地|STDIO") << QStringLiteral("本地 stdio 进程：stdio://bin") << QString()
        << QStringLiteral("应用找不到启动命令「mytool」，该插件无法启动");
}

void McpMarketTest::cardRows()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, commandMissing);
    QFETCH(QString, badges);
    QFETCH(QString, subtitle);
    QFETCH(QString, tools);
    QFETCH(QString, warning);
    const Json parsed = parsedRow(row.constData());
    // Lookup results are keyed by connector id. The map stays empty unless the row says that the
    // command is missing, and a connector without an entry must get no such warning.
    QHash<QString, McpCommandLookup> lookups;
    if (commandMissing)
        lookups.insert(json::stringAt(parsed, "id").value_or(QString()), McpCommandLookup::notFound);
    const McpCardModel card = McpCardModel::fromRow(parsed, lookups);
    QCOMPARE(badgeLine(card.badges()), badges);
    QCOMPARE(card.shownSubtitle(), subtitle);
    QCOMPARE(card.toolsLine(), tools);
    QCOMPARE(card.warning.value_or(QString()), warning);
    // Derived from the row instead of a column: an OAuth card asks for authorisation unless its
    // health is exactly "healthy". A missing status counts as not healthy too.
    QCOMPARE(card.needsAuthorisation, card.oauth && json::stringAt(parsed, "health_status") != u"healthy");
}

void McpMarketTest::apiKeyMissing_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("missing");
    QTest::newRow("not api_key") << QByteArray(R"({"auth_type":"none"})") << false;
    // Without "auth_config" the answer rests on the server's flags. "has_api_key" decides when
    // present; here it is absent, so "has_auth_config" does.
    QTest::newRow("cloud, has_api_key absent, has_auth_config false")
        << QByteArray(R"({"auth_type":"api_key","has_auth_config":false})") << true;
    QTest::newRow("cloud, has_auth_config true") << QByteArray(R"({"auth_type":"api_key","has_auth_config":true})") << false;
    // A built-in preset is not reported as lacking a key, even though the flag says there is none.
    QTest::newRow("cloud, has_api_key false, preset")
        << QByteArray(R"({"auth_type":"api_key","has_api_key":false,"is_preset":true})") << false;
    QTest::newRow("cloud, has_api_key false") << QByteArray(R"({"auth_type":"api_key","has_api_key":false})") << true;
    QTest::newRow("cloud, has_api_key true") << QByteArray(R"({"auth_type":"api_key","has_api_key":true})") << false;
    // A blank "api_key" does not count, but a filled environment variable whose name ends in KEY
    // does.
    QTest::newRow("api_key blank, env key set")
        << QByteArray(R"({"auth_type":"api_key","auth_config":{"api_key":" ","env":{"BRAVE_API_KEY":"b1"}}})") << false;
    // Both names contain KEY or TOKEN without ending in it, so their values are not taken for a
    // key.
    QTest::newRow("KEY only in the middle")
        << QByteArray(R"({"auth_type":"api_key","auth_config":{"env":{"KEY_FILE":"x","TOKENS_DIR":"y"}}})") << true;
    QTest::newRow("lower-case token name")
        << QByteArray(R"({"auth_type":"api_key","auth_config":{"env":{"slack_bot_token":"t"}}})") << false;
    QTest::newRow("key field when api_key absent") << QByteArray(R"({"auth_type":"api_key","auth_config":{"key":"k"}})") << false;
    // The "key" field is consulted only when "api_key" is absent. Here "api_key" exists but is
    // empty, so the key is missing although "key" has a value.
    QTest::newRow("api_key present wins over key")
        << QByteArray(R"({"auth_type":"api_key","auth_config":{"api_key":"","key":"k"}})") << true;
    QTest::newRow("empty config") << QByteArray(R"({"auth_type":"api_key","auth_config":{}})") << true;
}

void McpMarketTest::apiKeyMissing()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, missing);
    QCOMPARE(mcpApiKeyMissing(parsedRow(row.constData())), missing);
}

void McpMarketTest::statusPill_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dot");
    // Loading and error are both set on purpose: local mode wins over either.
    QTest::newRow("local") << true << true << true << QByteArray("[]") << QStringLiteral("本地模式") << int(McpPillDot::success);
    QTest::newRow("cloud empty") << false << false << false << QByteArray("[]") << QStringLiteral("未配置连接器")
                                 << int(McpPillDot::neutral);
    QTest::newRow("error") << false << false << true << QByteArray("[]") << QStringLiteral("加载失败") << int(McpPillDot::warning);
    QTest::newRow("loading") << false << true << false << QByteArray("[]") << QStringLiteral("加载中") << int(McpPillDot::warning);
    // Poor health changes only the dot; the text still says that the environment is ready.
    QTest::newRow("one unhealthy")
        << false << false << false << QByteArray(R"([{"enabled":true,"health_status":"unhealthy"}])")
        << QStringLiteral("环境就绪") << int(McpPillDot::warning);
    // The disabled row is left out of the judgement, so the healthy one alone makes the dot a
    // success.
    QTest::newRow("disabled unhealthy is in order")
        << false << false << false
        << QByteArray(R"([{"enabled":false,"health_status":"unhealthy"},{"enabled":true,"health_status":"healthy"}])")
        << QStringLiteral("环境就绪") << int(McpPillDot::success);
}

void McpMarketTest::statusPill()
{
    QFETCH(bool, local);
    QFETCH(bool, loading);
    QFETCH(bool, error);
    QFETCH(QByteArray, rows);
    QFETCH(QString, text);
    QFETCH(int, dot);
    QList<Json> list;
    // value_or() yields a new array, which the range loop keeps alive until it ends.
    for (const Json &row : json::parse(rows).value_or(Json::array()))
        list.append(row);
    const McpStatusPillState pill = mcpStatusPill(local, loading, error, list);
    QCOMPARE(pill.text, text);
    QCOMPARE(int(pill.dot), dot);
}

void McpMarketTest::searchAndFailureTexts()
{
    const QList<Json> rows{parsedRow(R"({"name":"GitHub Tools","url":"https://a.example"})"),
                           parsedRow(R"({"name":"Other","url":"https://GITHUB.example/mcp"})"),
                           parsedRow(R"({"name":"Third","url":"https://c.example"})")};
    // Blank text filters nothing. " GitHub " finds two rows, one by name and one by its upper-case
    // host, so name and address are both searched without regard to case.
    QCOMPARE(mcpVisibleConnectors(rows, QStringLiteral("   ")).size(), 3);
    QCOMPARE(mcpVisibleConnectors(rows, QStringLiteral(" GitHub ")).size(), 2);
    QCOMPARE(mcpVisibleConnectors(rows, QStringLiteral("third")).size(), 1);

    McpWriteResult noError;
    // A failure without any detail must still give the user a sentence to read.
    noError.failure = McpWriteFailure::unknown;
    QCOMPARE(mcpWriteFailureText(noError), QStringLiteral("请稍后重试"));

    // The leading space shows that the address is trimmed before it is compared with the retired
    // one.
    QCOMPARE(mcpDelistedReason(QStringLiteral(" ") + AccountSettings::mcpRetiredFetchUrl()),
             std::optional<QString>(QStringLiteral("服务地址无效，无法修复")));
    QVERIFY(AccountSettings::mcpRetiredFetchUrl().startsWith(QStringLiteral("https://")));
    QVERIFY(AccountSettings::mcpRetiredFetchUrl().endsWith(QStringLiteral("/fetch")));
}

} // namespace corvana::test
