/*
 * Checks how a stdio command is turned into an executable and an environment for the child. The
 * first tests cover the parts, such as splitting PATH, ordering Node versions and listing extra
 * tool folders, and the next ones combine them through resolveStdioLaunch. One test starts a real
 * child to see which variables reach it, and the last marks connectors whose command cannot be
 * found. The process environment is shared by all of this, so tests change it through EnvScope,
 * which puts the old value back.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/agent/mcp/mcp_client.h"
#include "app/agent/mcp/mcp_stdio_launch.h"
#include "app/core/command_lookup.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

namespace {

// Sets or unsets an environment variable for one scope.
class EnvScope
{
public:
    // The old value is read in the initializer list, before the body changes the variable. An
    // unset variable is remembered as nullopt, so that it is unset again later and not left behind
    // as an empty one.
    EnvScope(const char *name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Runs on an early return too, so a failed check cannot leak a changed PATH or HOME into the
    // next test.
    ~EnvScope() { set(m_old); }

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // The pointer is kept without copying the text, so the name must outlive the scope. The tests
    // pass string literals.
    const char *m_name;
    std::optional<QByteArray> m_old;
};

void makeFile(const QString &path)
{
    // Drops the last path section, so "/a/bin/npx" creates "/a/bin" first. The file itself is
    // empty and gets no execute permission, so the lookups tested here have to accept it without
    // one.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void McpLaunchTest::init()
{
    m_env = std::make_unique<McpTestEnv>();
}

void McpLaunchTest::cleanup()
{
    m_env.reset();
}

void McpLaunchTest::pathListAndVersions()
{
    // Empty sections are dropped. A shell reads them as the current folder, which must not become
    // a place to search.
    QCOMPARE(splitPathList(QStringLiteral("/usr/bin::/bin:")), (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));
    QCOMPARE(splitPathList(std::nullopt), QStringList());
    QCOMPARE(parseNodeVersion(QStringLiteral("v20.11.1")), std::optional<QList<int>>(QList<int>{20, 11, 1}));
    QCOMPARE(parseNodeVersion(QStringLiteral("18")), std::optional<QList<int>>(QList<int>{18}));
    // Pre-release tags, a lone "v", words and empty sections are refused as a whole, not read up
    // to the first bad character.
    for (const QString &bad : {QStringLiteral("v20.1.0-rc.1"), QStringLiteral("v"), QStringLiteral("system"),
                               QStringLiteral("v20..1")})
        QCOMPARE(parseNodeVersion(bad), std::nullopt);
    // Sections are compared as numbers: 20 is newer than 9, although "9" sorts after "20" as text.
    QVERIFY(isVersionNotOlder({20, 11, 1}, {9, 0, 0}));
    QVERIFY(!isVersionNotOlder({9}, {18, 19}));
    // Lists may differ in length, and a missing section counts as 0, so 20.1 equals 20.1.0.
    QVERIFY(isVersionNotOlder({20, 1}, {20, 1, 0})); // equal: the later entry wins
}

void McpLaunchTest::newestNodeFolder()
{
    const QString home = m_env->env->home();
    // v9.0.0 would win a comparison by text, and system is no version at all, so picking v20.11.1
    // needs both rules from the test above.
    for (const char *name : {"v18.19.0", "v20.11.1", "v9.0.0", "system"})
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.nvm/versions/node/") + QLatin1String(name) + QStringLiteral("/bin")));
    const QString newest = home + QStringLiteral("/.nvm/versions/node/v20.11.1/bin");
    QCOMPARE(newestNvmNodeBin(home), std::optional<QString>(newest));
    // The order is part of the contract, as it decides which folder wins. ~/.local/bin is listed
    // although it was never created; folders that do not exist are left out later, when the
    // child's PATH is built.
    QCOMPARE(extraToolDirs(home), (QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                                               home + QStringLiteral("/.local/bin"), newest}));

    // npx only in the newest Node folder, which PATH lacks: found, and the child's PATH gains the folder.
    makeFile(newest + QStringLiteral("/npx"));
    // A PATH that leads nowhere makes sure that an npx installed on the test machine is not found
    // in place of the one just created.
    EnvScope path("PATH", QByteArray("/nowhere/bin"));
    QVERIFY(isCommandAvailable(QStringLiteral(" npx ")));
    const StdioLaunch launch = resolveStdioLaunch(QStringLiteral("npx"), std::nullopt);
    QCOMPARE(launch.executable, newest + QStringLiteral("/npx"));
    const QStringList childPath = launch.environment.value(QStringLiteral("PATH")).split(u':');
    // The user's own PATH stays in front, so the added folders fill gaps and do not override a
    // tool the user already has.
    QCOMPARE(childPath.first(), QStringLiteral("/nowhere/bin"));
    QCOMPARE(childPath.last(), newest);
    QVERIFY(!childPath.contains(home + QStringLiteral("/.local/bin"))); // it does not exist
}

void McpLaunchTest::extraFoldersWithoutHome()
{
    // HOME is unset as well, so no home folder can slip in through the environment.
    EnvScope home("HOME", std::nullopt);
    QCOMPARE(extraToolDirs(std::nullopt), (QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}));
    // An empty home is treated like none. Otherwise folders such as "/.local/bin" would be built
    // from it.
    QCOMPARE(extraToolDirs(QString()), (QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}));
    QCOMPARE(newestNvmNodeBin(std::nullopt), std::nullopt);
}

void McpLaunchTest::environmentPathReplacesTheSearch()
{
    const QString own = m_env->env->path(QStringLiteral("tools/bin"));
    makeFile(own + QStringLiteral("/mytool"));
    EnvScope path("PATH", QByteArray("/usr/bin:/bin"));
    // Shows first that the tool cannot be found through the process's PATH, so the success below
    // is due to the connector's own one.
    QVERIFY_THROWS_EXCEPTION(McpCommandNotFound, (void)resolveStdioLaunch(QStringLiteral("mytool"), std::nullopt));

    QHash<QString, QString> env{{QStringLiteral("PATH"), own}, {QStringLiteral("FOO"), QStringLiteral("bar")}};
    const StdioLaunch launch = resolveStdioLaunch(QStringLiteral("mytool"), env);
    QCOMPARE(launch.executable, own + QStringLiteral("/mytool"));
    // The connector's PATH replaces the inherited one, so /usr/bin is gone. Extra folders may
    // still follow it, which is why the start is compared and not the whole value.
    QVERIFY(launch.environment.value(QStringLiteral("PATH")).startsWith(own));
    QVERIFY(!launch.environment.value(QStringLiteral("PATH")).contains(QStringLiteral("/usr/bin")));
    QCOMPARE(launch.environment.value(QStringLiteral("FOO")), QStringLiteral("bar"));

    // A path is never reported missing by the launch, even when no file is there.
    QCOMPARE(resolveStdioLaunch(QStringLiteral("/no/such/server"), std::nullopt).executable,
             QStringLiteral("/no/such/server"));
    // The availability check does look at the disk, so a missing path is reported here even though
    // resolveStdioLaunch passes it through.
    QVERIFY(!isCommandAvailable(QStringLiteral("/no/such/server")));
}

void McpLaunchTest::missingCommandTexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    // Known launchers name the runtime to install, such as Node.js for npx. Other commands get the
    // general text, and spaces around the command do not show up in it.
    QTest::newRow("npx") << "npx" << "未找到 npx（需要 Node.js）。请安装 Node.js 后重启应用，或改用云端接入";
    QTest::newRow("uvx with spaces") << "  uvx " << "未找到 uvx（需要 uv）。请安装 uv 后重启应用，或改用云端接入";
    QTest::newRow("python3") << "python3" << "未找到 python3。请安装对应运行时后重启应用，或改用云端接入";
}

void McpLaunchTest::missingCommandTexts()
{
    QFETCH(QString, command);
    QFETCH(QString, text);
    QCOMPARE(commandNotFoundMessage(command), text);
    QCOMPARE(McpCommandNotFound(command).message(), text);
}

void McpLaunchTest::childEnvironmentHasNoProgramSettings()
{
    // Set in the parent before the child is started, so the test would see it if the program's own
    // settings were inherited.
    EnvScope key("CORVANA_MCP_SECRET_KEY", QByteArray("do-not-leak"));
    McpConnectorConfig connector;
    connector.name = QStringLiteral("helper");
    connector.transport = McpTransport::stdio;
    connector.authConfig["command"] = CORVANA_MCP_STDIO_HELPER;
    connector.authConfig["env"] = Json::object({{"HELPER_FLAG", "on"}});
    McpClient client(connector);
    // The helper's env tool answers with the environment it really received, which covers the
    // whole way from the connector to the started process.
    const QString env = runTaskValue(client.callTool(QStringLiteral("env"), Json::object())).text;
    QVERIFY2(env.contains(QStringLiteral("HELPER_FLAG=on")), qPrintable(env.left(300)));
    QVERIFY(env.contains(QStringLiteral("HOME=")));
    QVERIFY(!env.contains(QStringLiteral("CORVANA_")));
    QVERIFY(!env.contains(QStringLiteral("do-not-leak")));

    connector.authConfig["args"] = "--log-lines";
    McpClient badArgs(connector);
    // Arguments given as text and not as a list are refused. request is used here because it
    // throws, while callTool would put the failure into its outcome.
    QVERIFY_THROWS_EXCEPTION(McpError, runTaskValue(badArgs.request(QStringLiteral("tools/list"), Json::object())));
}

void McpLaunchTest::stdioCommandCheckMarksMissingIds()
{
    // Results of earlier lookups are cached, so they are cleared to make this test independent of
    // what ran before it.
    resetStdioLookupCacheForTests();
    EnvScope testMode("CORVANA_TEST_MODE", QByteArray("false"));
    const auto row = [](const char *id, const char *transport, const char *command) {
        Json r = Json::object({{"id", id}, {"transport", transport}});
        r["auth_config"] = Json::object({{"command", command}});
        return r;
    };
    // Each row covers one case: a is missing and gets marked, b exists, c is not stdio and is
    // skipped despite its bad command, and d has a blank command, which is not reported as
    // missing.
    const QList<Json> rows{row("a", "stdio", "no-such-runtime-xyz"), row("b", "stdio", "sh"),
                           row("c", "http", "no-such-runtime-xyz"), row("d", "stdio", "  ")};
    // b starts with an outdated mark. Its command is found now, so the check has to remove the
    // entry as well as add the one for a.
    QHash<QString, McpCommandLookup> missing{{QStringLiteral("b"), McpCommandLookup::notFound}};
    runTask(checkStdioCommands([] { return true; }, rows, &missing));
    QCOMPARE(missing.keys(), QStringList{QStringLiteral("a")});

    // A page no longer shown is left alone.
    QHash<QString, McpCommandLookup> untouched;
    // The same rows would mark a, so an empty map shows that the condition is respected before
    // results are written.
    runTask(checkStdioCommands([] { return false; }, rows, &untouched));
    QVERIFY(untouched.isEmpty());
}

} // namespace corvana::test
