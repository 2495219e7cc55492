/*
 * Turns connector rows, held as loose JSON, into what the plugin list shows: filtered rows, a
 * status pill and card models. McpCardModel::fromRow reads a row once and folds in
 * mcpConnectorWarning and mcpApiKeyMissing; badges, shownSubtitle and toolsLine then work from the
 * card's fields alone. Absent or null text counts as empty and an absent flag as false. No state
 * is kept here: command lookups come from the caller, keyed by row id.
 */
#include "app/agent/mcp/mcp_rows.h"

#include "app/account/account_settings.h"
#include "app/agent/mcp/mcp_market.h"
#include "app/core/api_errors.h"

namespace corvana {

namespace {

// A field as text; absent and null read as empty.
QString mcpRowField(const Json &row, const char *key)
{
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    return json::textOf(*it);
}

bool mcpRowFlag(const Json &row, const char *key)
{
    return json::boolAt(row, key).value_or(false);
}

// Compares the ending in upper case: "github_token" and "API_KEY" count, "KEY_ID" does not.
bool isSecretEntryName(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.endsWith(QStringLiteral("KEY")) || upper.endsWith(QStringLiteral("TOKEN"));
}

} // namespace

bool mcpApiKeyMissing(const Json &row)
{
    if (mcpRowField(row, "auth_type") != u"api_key")
        return false;
    const auto config = row.find("auth_config");
    if (config == row.end() || !config->is_object()) {
        // Without the config itself the row's flags decide. A false "has_api_key" means missing,
        // except on a preset row; only when that flag is absent is "has_auth_config" asked, so a
        // row with neither counts as missing.
        const std::optional<bool> hasKey = json::boolAt(row, "has_api_key");
        if (hasKey)
            return !*hasKey && !mcpRowFlag(row, "is_preset");
        return !mcpRowFlag(row, "has_auth_config");
    }
    const Json &auth = *config;
    // "api_key" wins by being present, even when blank; "key" is read only when "api_key" is
    // absent.
    const char *keyField = auth.contains("api_key") ? "api_key" : "key";
    if (!mcpRowField(auth, keyField).trimmed().isEmpty())
        return false;
    const auto env = auth.find("env");
    if (env != auth.end() && env->is_object()) {
        // One filled secret entry is enough: a blank "api_key" beside an env of FOO_TOKEN = "x" is
        // not missing. Entries with other names are passed over.
        for (auto it = env->begin(); it != env->end(); ++it) {
            if (!isSecretEntryName(json::toQString(it.key())) || it->is_null())
                continue;
            if (!json::textOf(*it).trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

std::optional<QString> mcpDelistedReason(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed == AccountSettings::mcpRetiredFetchUrl())
        return QStringLiteral("服务地址无效，无法修复");
    if (trimmed == u"stdio://gdrive")
        return QStringLiteral("需 OAuth 凭据文件，应用内无法配置");
    return std::nullopt;
}

// The first match wins: a delisted address, then stdio on a row that is not local, then separate
// checks for local and remote rows. The local branch returns in each case, so health_status and
// tool_count play no part in a local row's warning.
std::optional<QString> mcpConnectorWarning(const Json &row, const QHash<QString, McpCommandLookup> &lookups)
{
    if (const auto reason = mcpDelistedReason(mcpRowField(row, "url")))
        return QStringLiteral("该插件已下架（") + *reason + QStringLiteral("），建议删除");
    const bool local = mcpRowFlag(row, "local");
    if (!local && mcpRowField(row, "transport").toLower() == u"stdio")
        return QStringLiteral("云端模式下不可用：stdio 连接器在本机启动，仅本地模式可用");
    if (local) {
        // An id without a lookup reads as found, so a command not yet checked raises no warning;
        // only a definite notFound does.
        if (lookups.value(mcpRowField(row, "id"), McpCommandLookup::found) != McpCommandLookup::notFound) {
            // The last listing of its tools failed: a turn would go without them.
            const QString failure = mcpRowField(row, "health_error").trimmed();
            if (failure.isEmpty())
                return std::nullopt;
            return QStringLiteral("健康检查未通过：") + failure + QStringLiteral("，对话中暂不可用；请确认服务在运行，或编辑修正");
        }
        const auto config = row.find("auth_config");
        if (config == row.end() || !config->is_object())
            return std::nullopt;
        const QString command = mcpRowField(*config, "command").trimmed();
        if (command.isEmpty())
            return std::nullopt;
        QString text = QStringLiteral("应用找不到启动命令「") + command + QStringLiteral("」，该插件无法启动");
        if (const auto label = mcpRuntimeLabel(mcpRuntimeOfCommand(command)))
            text += QStringLiteral("（需本机安装 ") + *label + QStringLiteral("）");
        return text;
    }
    if (json::stringAt(row, "health_status") == u"unhealthy")
        return QStringLiteral("连接不健康：请检查 URL 是否为 MCP 端点（通常以 /mcp 结尾）及密钥是否有效");
    // An absent count is not zero and gives no warning; only a reported 0 does.
    if (json::intAt(row, "tool_count") == 0)
        return QStringLiteral("未发现任何工具：URL 可能不是 MCP 端点，请编辑修正或删除后从市场重装");
    return std::nullopt;
}

bool mcpConnectorMatches(const Json &row, const QString &searchText)
{
    const QString query = searchText.trimmed().toLower();
    return query.isEmpty() || mcpRowField(row, "name").toLower().contains(query)
        || mcpRowField(row, "url").toLower().contains(query);
}

QList<Json> mcpVisibleConnectors(const QList<Json> &rows, const QString &searchText)
{
    if (searchText.trimmed().isEmpty())
        return rows;
    QList<Json> out;
    for (const Json &row : rows) {
        if (mcpConnectorMatches(row, searchText))
            out.append(row);
    }
    return out;
}

// Local mode settles the pill without looking at the rows. Otherwise an error outranks loading in
// the text, and the neutral dot is kept for a finished, error-free load without rows.
McpStatusPillState mcpStatusPill(bool localMode, bool loading, bool hasError, const QList<Json> &rows)
{
    if (localMode)
        return {QStringLiteral("本地模式"), McpPillDot::success};
    McpStatusPillState pill;
    if (hasError)
        pill.text = QStringLiteral("加载失败");
    else if (loading)
        pill.text = QStringLiteral("加载中");
    else if (rows.isEmpty())
        pill.text = QStringLiteral("未配置连接器");
    else
        pill.text = QStringLiteral("环境就绪");
    if (!loading && !hasError && rows.isEmpty()) {
        pill.dot = McpPillDot::neutral;
        return pill;
    }
    // The dot follows the rows, not the text. Disabled rows do not count against it: one enabled
    // "healthy" row and one disabled "unhealthy" row give success, while an enabled row with an
    // empty health_status gives warning. No rows at all, during loading or after an error, also
    // gives warning.
    bool inOrder = !rows.isEmpty();
    for (const Json &row : rows) {
        const QString health = mcpRowField(row, "health_status");
        const bool enabled = mcpRowFlag(row, "enabled");
        inOrder = inOrder && (!enabled || health == u"healthy" || health == u"local");
    }
    pill.dot = inOrder ? McpPillDot::success : McpPillDot::warning;
    return pill;
}

QString mcpWriteFailureText(const McpWriteResult &result)
{
    if (!result.error)
        return QStringLiteral("请稍后重试");
    return apiErrorMessage(*result.error);
}

McpCardModel McpCardModel::fromRow(const Json &row, const QHash<QString, McpCommandLookup> &lookups)
{
    McpCardModel card;
    card.id = mcpRowField(row, "id");
    card.name = mcpRowField(row, "name");
    card.local = mcpRowFlag(row, "local");
    const QString url = mcpRowField(row, "url");
    card.subtitle = card.local && mcpRowField(row, "transport").toUpper() == u"STDIO"
        ? QStringLiteral("本地 stdio 进程：") + url
        : url;
    card.enabled = mcpRowFlag(row, "enabled");
    const QString health = mcpRowField(row, "health_status");
    // Stricter than the pill: "local" health does not count as connected, and a disabled row is
    // never connected.
    card.connected = card.enabled && health == u"healthy";
    card.oauth = mcpRowField(row, "auth_type") == u"oauth";
    card.transportLabel = card.oauth ? QStringLiteral("OAUTH") : mcpRowField(row, "transport").toUpper();
    card.toolCount = json::intAt(row, "tool_count");
    card.builtIn = mcpRowFlag(row, "is_preset");
    card.warning = mcpConnectorWarning(row, lookups);
    card.keyMissing = mcpApiKeyMissing(row);
    card.needsAuthorisation = card.oauth && health != u"healthy";
    return card;
}

QList<McpBadge> McpCardModel::badges() const
{
    // `local` is asked first, so a local card shows neither of the two connection badges.
    QList<McpBadge> list;
    if (local)
        list.append({QStringLiteral("本地"), McpBadgeTone::plain});
    else if (connected)
        list.append({QStringLiteral("已连接"), McpBadgeTone::success});
    else
        list.append({QStringLiteral("未连接"), McpBadgeTone::plain});
    if (!enabled)
        list.append({QStringLiteral("已禁用"), McpBadgeTone::plain});
    if (oauth)
        list.append({QStringLiteral("OAUTH"), McpBadgeTone::plain});
    else if (!transportLabel.isEmpty())
        list.append({transportLabel, McpBadgeTone::plain});
    if (keyMissing)
        list.append({QStringLiteral("未配置 Key"), McpBadgeTone::plain});
    if (builtIn)
        list.append({QStringLiteral("内置"), McpBadgeTone::plain});
    return list;
}

QString McpCardModel::shownSubtitle() const
{
    return subtitle.isEmpty() ? QStringLiteral("—") : subtitle;
}

QString McpCardModel::toolsLine() const
{
    // An unknown count and 0 both give an empty line; 3 gives "3 个工具".
    return toolCount && *toolCount > 0 ? QString::number(*toolCount) + QStringLiteral(" 个工具") : QString();
}

} // namespace corvana
