/*
 * Holds a built-in catalogue of tool servers and turns its entries into connectors. The presets
 * are built once, on first use, and the page functions filter that shared list or derive texts and
 * layout numbers from it. For installing, a preset becomes either a create body for the backend or
 * a local config for the device. Presets with a command pass through commandAuthConfig on both
 * routes, so paths and environment slots come out the same. A key typed by the user is merged in
 * by authConfigWithKey.
 */
#include "app/agent/mcp/mcp_market.h"

#include "app/account/account_settings.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace corvana {

namespace {

// These two are ordinary category strings: filterMcpPresets has no special case for them, so a
// preset shows under one only if its own categories name it.
const QString kAll = QStringLiteral("全部");
const QString kRecommended = QStringLiteral("推荐");

// Leaves authType, needsKey, keyHint and env at their defaults; a preset that needs a key sets
// them on the returned value.
McpMarketPreset stdioPreset(const QString &id, const QString &name, const QString &description,
                            QStringList categories, const QString &command, QStringList args, const QString &icon)
{
    McpMarketPreset preset;
    preset.id = id;
    preset.name = name;
    preset.description = description;
    preset.categories = std::move(categories);
    preset.transport = McpTransport::stdio;
    preset.url = QStringLiteral("stdio://") + id;
    preset.command = command;
    preset.args = std::move(args);
    preset.icon = icon;
    return preset;
}

// npx and uvx fetch the newest release at every start unless told which:
// each package is pinned to the release the catalogue was checked with.
QStringList npxArgs(const QString &package, QStringList rest = {})
{
    // With "-y" npx installs the package without asking, since a child process started by the
    // program has nobody to answer a prompt. The version is already part of the package text,
    // after the last "@".
    return QStringList{QStringLiteral("-y"), package} + rest;
}

// The package name appears twice: first as the pinned requirement for "--from", then as the
// command to run from it. This fits only packages whose executable has the package's own name. For
// mcp-server-time the result is "--from", "mcp-server-time==2026.10.19", "mcp-server-time".
QStringList uvxArgs(const QString &package, const QString &version, QStringList rest = {})
{
    return QStringList{QStringLiteral("--from"), package + QStringLiteral("==") + version, package} + rest;
}

// The order here is the order filterMcpPresets returns. Ids and names are also used for matching:
// toLocalConfig builds the connector id from the one, and isMcpPresetInstalled compares the other,
// so changing either detaches a preset from connectors already installed.
QList<McpMarketPreset> buildPresets()
{
    QList<McpMarketPreset> list;
    // The one preset without a command: it is reached over HTTP, and its key goes into "api_key"
    // and not into an environment variable.
    McpMarketPreset tavily;
    tavily.id = QStringLiteral("tavily-remote");
    tavily.name = QStringLiteral("Tavily 联网搜索");
    tavily.description = QStringLiteral("Tavily 在线搜索（HTTP 直连，需配置 API Key）");
    tavily.categories = {kRecommended, kAll, QStringLiteral("搜索")};
    tavily.transport = McpTransport::http;
    tavily.url = AccountSettings::mcpHostedSearchUrl();
    tavily.authType = QStringLiteral("api_key");
    tavily.needsKey = true;
    tavily.keyHint = QStringLiteral("需配置 Tavily API Key（") + AccountSettings::webSearchSignUpUrl()
        + QStringLiteral("）");
    tavily.icon = QStringLiteral("🔎");
    list.append(tavily);

    list.append(stdioPreset(QStringLiteral("time"), QStringLiteral("时间与时区"),
                            QStringLiteral("查询任意时区当前时间与时间换算"),
                            {kRecommended, kAll, QStringLiteral("效率")}, QStringLiteral("uvx"),
                            uvxArgs(QStringLiteral("mcp-server-time"), QStringLiteral("2026.10.19")),
                            QStringLiteral("🕐")));
    list.append(stdioPreset(QStringLiteral("memory"), QStringLiteral("知识记忆库"),
                            QStringLiteral("基于知识图谱的长期记忆：实体、关系与观察记录"),
                            {kRecommended, kAll, QStringLiteral("效率")}, QStringLiteral("npx"),
                            npxArgs(QStringLiteral("@modelcontextprotocol/server-memory@2026.8.31")),
                            QStringLiteral("🧠")));
    list.append(stdioPreset(QStringLiteral("playwright"), QStringLiteral("Playwright 浏览器"),
                            QStringLiteral("浏览器自动化：导航、点击、截图、表单填写与页面交互"),
                            {kAll, QStringLiteral("浏览器")}, QStringLiteral("npx"),
                            npxArgs(QStringLiteral("@playwright/mcp@0.0.86")), QStringLiteral("🎭")));
    // This server takes the folders it may work in as arguments; "~" is replaced by the home
    // folder when the arguments are resolved.
    list.append(stdioPreset(QStringLiteral("filesystem"), QStringLiteral("文件系统"),
                            QStringLiteral("读写本地文件与目录：搜索、创建、移动、元信息管理"),
                            {kAll, QStringLiteral("文件")}, QStringLiteral("npx"),
                            npxArgs(QStringLiteral("@modelcontextprotocol/server-filesystem@2026.8.31"),
                                    {QStringLiteral("~")}),
                            QStringLiteral("📁")));
    list.append(stdioPreset(QStringLiteral("git"), QStringLiteral("Git 仓库"),
                            QStringLiteral("读写 Git 仓库：状态、diff、提交、分支与历史查询"),
                            {kAll, QStringLiteral("开发")}, QStringLiteral("uvx"),
                            uvxArgs(QStringLiteral("mcp-server-git"), QStringLiteral("2026.10.19"),
                                    {QStringLiteral("--repository"), QStringLiteral(".")}),
                            QStringLiteral("🌿")));
    // The server writes as well as reads: the description does not promise read-only.
    list.append(stdioPreset(QStringLiteral("sqlite"), QStringLiteral("SQLite 数据库"),
                            QStringLiteral("SQLite 查询、表结构与业务数据分析"),
                            {kAll, QStringLiteral("数据库")}, QStringLiteral("uvx"),
                            uvxArgs(QStringLiteral("mcp-server-sqlite"), QStringLiteral("2025.4.25"),
                                    {QStringLiteral("--db-path"), QStringLiteral("corvana.db")}),
                            QStringLiteral("🗄️")));
    McpMarketPreset brave = stdioPreset(
        QStringLiteral("brave-search"), QStringLiteral("Brave 搜索"),
        QStringLiteral("Brave Search 联网搜索与本地企业查找（需配置 API Key）"), {kAll, QStringLiteral("搜索")},
        QStringLiteral("npx"), npxArgs(QStringLiteral("@modelcontextprotocol/server-brave-search@0.6.2")),
        QStringLiteral("🦁"));
    // The empty value marks a slot that authConfigWithKey fills with the user's key, because the
    // name ends in KEY.
    brave.env.insert(QStringLiteral("BRAVE_API_KEY"), QString());
    brave.authType = QStringLiteral("api_key");
    brave.needsKey = true;
    brave.keyHint = QStringLiteral("需配置 Brave API Key");
    list.append(brave);
    list.append(stdioPreset(QStringLiteral("puppeteer"), QStringLiteral("Puppeteer 浏览器"),
                            QStringLiteral("Puppeteer 浏览器自动化：导航、截图与 JS 执行"),
                            {kAll, QStringLiteral("浏览器")}, QStringLiteral("npx"),
                            npxArgs(QStringLiteral("@modelcontextprotocol/server-puppeteer@2025.5.12")),
                            QStringLiteral("🎬")));
    // The registry has no "server-slack-mcp"; the reference Slack server is "server-slack".
    McpMarketPreset slack = stdioPreset(
        QStringLiteral("slack"), QStringLiteral("Slack 消息"),
        QStringLiteral("Slack 频道列表、历史消息与发送（需配置 Bot Token）"), {kAll, QStringLiteral("通信")},
        QStringLiteral("npx"), npxArgs(QStringLiteral("@modelcontextprotocol/server-slack@2025.4.25")),
        QStringLiteral("💬"));
    slack.env.insert(QStringLiteral("SLACK_BOT_TOKEN"), QString());
    // This name ends in neither KEY nor TOKEN, so the bot token is not copied into it.
    slack.env.insert(QStringLiteral("SLACK_TEAM_ID"), QString());
    slack.authType = QStringLiteral("api_key");
    slack.needsKey = true;
    slack.keyHint = QStringLiteral("需配置 Slack Bot Token");
    list.append(slack);
    list.append(stdioPreset(QStringLiteral("everything"), QStringLiteral("协议演示（Everything）"),
                            QStringLiteral("MCP 协议全能力演示服务器：工具/资源/提示词/采样，联调首选"),
                            {kAll, QStringLiteral("开发")}, QStringLiteral("npx"),
                            npxArgs(QStringLiteral("@modelcontextprotocol/server-everything@2026.8.31")),
                            QStringLiteral("🧪")));
    return list;
}

// A child started without a shell gets "~" literally, and "." or a bare file
// name would depend on whatever folder the program was started from: every
// path argument is made absolute against the home folder.
QStringList resolvedPresetArgs(const QStringList &args)
{
    const QString home = QDir::homePath();
    QStringList out;
    // True when the previous argument was an option that takes a path. Only then is a bare name
    // such as "corvana.db" treated as a file; a package name must pass through unchanged.
    bool pathFollows = false;
    for (const QString &arg : args) {
        QString value = arg;
        // "~" and "." are replaced wherever they stand. For "~/notes" only the first character is
        // cut, so the slash remains and joins the home folder to the rest.
        if (arg == u"~" || arg == u".")
            value = home;
        else if (arg.startsWith(QStringLiteral("~/")))
            value = home + arg.mid(1);
        else if (pathFollows && QDir::isRelativePath(arg))
            value = QDir(home).filePath(arg);
        out.append(value);
        // Looks at the original argument and affects only the next one. After "--db-path",
        // "corvana.db" becomes that file in the home folder.
        pathFollows = arg.startsWith(QStringLiteral("--")) && (arg.endsWith(QStringLiteral("-path"))
                                                                || arg == u"--repository");
    }
    return out;
}

// Empty values are written as empty strings and not dropped, because authConfigWithKey later looks
// for exactly those entries.
Json envJson(const QMap<QString, QString> &env)
{
    Json object = Json::object();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        object[json::toStd(it.key())] = json::toStd(it.value());
    return object;
}

// {"command", "args", "env" when not empty, "cwd"} of a preset with a command.
Json commandAuthConfig(const McpMarketPreset &preset)
{
    // The preset must have a command, as the optional is dereferenced unchecked; callers test it
    // first.
    Json config = Json::object();
    config["command"] = json::toStd(*preset.command);
    config["args"] = json::fromStringList(resolvedPresetArgs(preset.args));
    if (!preset.env.isEmpty())
        config["env"] = envJson(preset.env);
    // The child also starts in the home folder, so relative paths it opens by itself do not depend
    // on where the program was started.
    config["cwd"] = json::toStd(QDir::homePath());
    return config;
}

// Compares the end of the name without regard to case: SLACK_BOT_TOKEN is a slot for the key,
// SLACK_TEAM_ID is not.
bool isSecretSlotName(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.endsWith(QStringLiteral("KEY")) || upper.endsWith(QStringLiteral("TOKEN"));
}

} // namespace

// Uses the same snake_case keys as createMcpConnector sends.
Json McpMarketPreset::toCreateBody(const McpMarketPreset &preset)
{
    Json body = Json::object();
    body["name"] = json::toStd(preset.name);
    body["url"] = json::toStd(preset.url);
    body["transport"] = json::toStd(mcpTransportName(preset.transport));
    body["auth_type"] = json::toStd(preset.authType);
    // The command is tested before needsKey, so a command preset that needs a key shows this
    // through its empty environment entry and gets no "api_key" here.
    if (preset.command) {
        body["auth_config"] = commandAuthConfig(preset);
    } else if (preset.needsKey) {
        Json config = Json::object();
        // The empty string keeps a visible place for a key that has not been entered yet.
        config["api_key"] = "";
        body["auth_config"] = config;
    }
    return body;
}

// A blank key returns the plain command config, or an empty object for a preset without a command.
// For brave-search, " k1 " is trimmed and then stored both as "api_key" and in BRAVE_API_KEY.
Json McpMarketPreset::authConfigWithKey(const McpMarketPreset &preset, const QString &key)
{
    Json config = preset.command ? commandAuthConfig(preset) : Json::object();
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return config;
    if (preset.authType == u"api_key")
        config["api_key"] = json::toStd(trimmed);
    if (config.contains("env") && config["env"].is_object()) {
        for (auto it = config["env"].begin(); it != config["env"].end(); ++it) {
            // Only empty or null entries are filled, so a value the preset already sets is not
            // overwritten by the key.
            const bool empty = it->is_null() || (it->is_string() && it->get<std::string>().empty());
            if (empty && isSecretSlotName(json::toQString(it.key())))
                *it = json::toStd(trimmed);
        }
    }
    return config;
}

McpConnectorConfig McpMarketPreset::toLocalConfig(const McpMarketPreset &preset)
{
    McpConnectorConfig config;
    // The id is the same on each call, for example "mkt_git", so an upsert of the same preset
    // replaces its earlier record and adds no second one.
    config.id = QStringLiteral("mkt_") + preset.id;
    config.name = preset.name;
    config.url = preset.url;
    config.transport = preset.transport;
    config.authType = preset.authType;
    config.headers = Json::object();
    config.enabled = true;
    if (preset.command) {
        config.authConfig = commandAuthConfig(preset);
    } else {
        config.authConfig = Json::object();
        if (preset.needsKey)
            config.authConfig["api_key"] = "";
    }
    return config;
}

const QStringList &mcpMarketCategories()
{
    // The texts must equal those in the presets' categories, as filterMcpPresets compares them
    // exactly.
    static const QStringList categories{kRecommended,           kAll,
                                        QStringLiteral("浏览器"), QStringLiteral("搜索"),
                                        QStringLiteral("数据库"), QStringLiteral("文件"),
                                        QStringLiteral("开发"),   QStringLiteral("效率"),
                                        QStringLiteral("通信")};
    return categories;
}

const QList<McpMarketPreset> &mcpMarketPresets()
{
    // Built on the first call and then kept until the program ends, so references to it stay
    // valid. The search address read from AccountSettings is therefore fixed at that moment.
    static const QList<McpMarketPreset> presets = buildPresets();
    return presets;
}

QList<McpMarketPreset> filterMcpPresets(const QString &category, const QString &searchText)
{
    // Blank text after trimming means no text filter. Otherwise the name or the description must
    // contain the query, ignoring case; ids and package names are not searched. An unknown
    // category gives an empty list.
    const QString query = searchText.trimmed().toLower();
    QList<McpMarketPreset> out;
    for (const McpMarketPreset &preset : mcpMarketPresets()) {
        if (!preset.categories.contains(category))
            continue;
        if (!query.isEmpty() && !preset.name.toLower().contains(query)
            && !preset.description.toLower().contains(query))
            continue;
        out.append(preset);
    }
    return out;
}

bool isMcpPresetInstalled(const QList<Json> &rows, const McpMarketPreset &preset)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&preset](const Json &row) {
        // Matches by exact name, not by id, so rows need no "mkt_" id to count, and a connector
        // that was renamed no longer does.
        return json::stringAt(row, "name") == preset.name;
    });
}

// A missing or blank command needs no runtime. Otherwise only the last path component counts, in
// lower case, with either slash as separator: "/usr/local/bin/NPX" gives node.
McpRuntime mcpRuntimeOfCommand(const std::optional<QString> &command)
{
    const QString trimmed = command.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return McpRuntime::none;
    const QString last = trimmed.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last().toLower();
    if (last == u"npx" || last == u"node" || last == u"npm")
        return McpRuntime::node;
    if (last == u"uvx" || last == u"uv")
        return McpRuntime::pythonUv;
    return McpRuntime::none;
}

McpRuntime mcpPresetRuntime(const McpMarketPreset &preset)
{
    // The transport is checked first, so a preset reached over HTTP has no runtime whatever its
    // command field holds.
    return preset.transport == McpTransport::stdio ? mcpRuntimeOfCommand(preset.command) : McpRuntime::none;
}

// None means that no badge is to be shown, for a remote preset as well as for a command whose
// runtime is not recognised.
std::optional<QString> mcpRuntimeBadgeText(const McpMarketPreset &preset)
{
    switch (mcpPresetRuntime(preset)) {
    case McpRuntime::node: return QStringLiteral("需 Node.js");
    case McpRuntime::pythonUv: return QStringLiteral("需 Python uv");
    case McpRuntime::none: break;
    }
    return std::nullopt;
}

std::optional<QString> mcpRuntimeNotice(const McpMarketPreset &preset)
{
    switch (mcpPresetRuntime(preset)) {
    case McpRuntime::node: return QStringLiteral("需本机安装 Node.js（提供 npx 命令）；未安装时该插件无法启动。");
    case McpRuntime::pythonUv:
        return QStringLiteral("需本机安装 Python uv（提供 uvx 命令）；未安装时该插件无法启动。");
    case McpRuntime::none: break;
    }
    return std::nullopt;
}

std::optional<QString> mcpRuntimeLabel(McpRuntime runtime)
{
    switch (runtime) {
    case McpRuntime::node: return QStringLiteral("Node.js");
    case McpRuntime::pythonUv: return QStringLiteral("Python uv");
    case McpRuntime::none: break;
    }
    return std::nullopt;
}

std::optional<QString> mcpStdioInstallRefusal(const McpMarketPreset &preset, bool localMode)
{
    // None means the install may go ahead. Only a stdio preset outside local mode is refused, with
    // the preset's name in the text.
    if (localMode || preset.transport != McpTransport::stdio)
        return std::nullopt;
    return QStringLiteral("「") + preset.name + QStringLiteral("」")
        + QStringLiteral("仅本地模式可用：stdio 连接器在本机启动，云端模式无法安装");
}

// Shows the arguments after path resolution. An argument with a space is put in double quotes:
// with the home folder "/home/my user", the filesystem preset ends in "/home/my user" within
// quotes. A preset without a command shows its url instead.
QString mcpPresetCommandLine(const McpMarketPreset &preset)
{
    if (!preset.command)
        return preset.url;
    QStringList parts{*preset.command};
    for (const QString &arg : resolvedPresetArgs(preset.args))
        parts.append(arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    return parts.join(QLatin1Char(' '));
}

int mcpMarketColumns(int width)
{
    // Integer division gives one column per full 380 units of width, held between 1 and 4: 300
    // gives 0 and becomes 1, 800 gives 2, and 1900 gives 5 and becomes 4.
    return std::clamp(width / 380, 1, 4);
}

// Fewer columns give a larger ratio. A width of 800 leads to 2 columns and 1.7, while 3 and 4
// columns share 1.45; zero or a negative count is treated as one column.
double mcpMarketCellRatio(int columns)
{
    if (columns <= 1)
        return 2.6;
    if (columns == 2)
        return 1.7;
    return 1.45;
}

} // namespace corvana
