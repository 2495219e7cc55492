/*
 * Reads and writes one partner's autonomy settings, either over the backend's settings endpoint or
 * in the local preferences store. Both ways share AgentSettings::fromJson for reading, so missing
 * keys get the same defaults. Callers choose the way; nothing here checks the data mode. Failures
 * are logged here, and the remote update alone also raises HTTP-client errors, so that its caller
 * can show their message.
 */
#include "app/agent/partners/agent_settings.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/rest.h"

#include <functional>

namespace corvana {

namespace {

const QString settingsPath = QStringLiteral("/api/v1/agent/settings");
const QString localPrefix = QStringLiteral("agent_settings_v1_");

// Takes the request by value so that the coroutine frame owns it across the suspension, even if
// the callable that started it is gone.
QCoro::Task<AgentSettings> fetchSettings(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    const Json *body = rest::successObject(response);
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no settings object in a %1 answer").arg(response.status));
    co_return AgentSettings::fromJson(*body);
}

// Wraps the request in a callable for guardApiCall. Each invocation passes a copy of the stored
// request, so the callable can be run more than once.
std::function<QCoro::Task<AgentSettings>()> settingsCall(HttpRequest r)
{
    return [r = std::move(r)] { return fetchSettings(r); };
}

} // namespace

AgentSettings AgentSettings::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("agent_settings"));
    AgentSettings s;
    // Absent keys fall back to the careful side for writing: level "cautious" and all switches
    // off. An absent trust_auto_allowed means allowed, and forced_mode stays none. An empty object
    // therefore equals a default AgentSettings.
    s.auto_mode = r.optText("auto_mode").value_or(QStringLiteral("cautious"));
    s.save_followup_auto = r.optBool("save_followup_auto").value_or(false);
    s.save_war_report_auto = r.optBool("save_war_report_auto").value_or(false);
    s.save_action_auto = r.optBool("save_action_auto").value_or(false);
    s.forced_mode = r.optText("forced_mode");
    s.trust_auto_allowed = r.optBool("trust_auto_allowed").value_or(true);
    s.l2_approval_required = r.optBool("l2_approval_required").value_or(false);
    return s;
}

Json AgentSettings::toJson() const
{
    // forced_mode, trust_auto_allowed and l2_approval_required are left out, so
    // saveLocalAgentSettings neither adds nor overwrites them.
    Json j = Json::object();
    j["auto_mode"] = json::toStd(auto_mode);
    j["save_followup_auto"] = save_followup_auto;
    j["save_war_report_auto"] = save_war_report_auto;
    j["save_action_auto"] = save_action_auto;
    return j;
}

AgentSettings AgentSettings::withAutoMode(const QString &level) const
{
    AgentSettings copy = *this;
    copy.auto_mode = level;
    // Clearing happens on the way down only. "standard" with the follow-up switch on becomes
    // "cautious" with it off, and going back to "standard" does not turn it on again.
    if (level == u"cautious") {
        copy.save_followup_auto = false;
        copy.save_war_report_auto = false;
        copy.save_action_auto = false;
    }
    return copy;
}

bool isTrustMode(const QString &level)
{
    return level == u"standard" || level == u"efficient";
}

// A trust level already chosen is kept: trustAuto on "efficient" stays "efficient", while on
// "cautious" or an unknown level it gives "standard". confirmBefore gives "cautious" from any
// level.
QString autoModeForPermission(AgentPermissionMode mode, const QString &currentLevel)
{
    if (mode == AgentPermissionMode::confirmBefore)
        return QStringLiteral("cautious");
    return isTrustMode(currentLevel) ? currentLevel : QStringLiteral("standard");
}

QString autoModeLabel(const QString &level)
{
    if (level == u"cautious")
        return QStringLiteral("操作前确认（默认）");
    if (level == u"standard")
        return QStringLiteral("信任并自动");
    if (level == u"efficient")
        return QStringLiteral("高效（更多自动，仍可撤销）");
    // An unknown level is shown as its raw text instead of being hidden.
    return level;
}

QCoro::Task<std::optional<AgentSettings>> getAgentSettings(QString partnerId)
{
    HttpRequest r = rest::deviceRequest("GET", settingsPath);
    if (!partnerId.isEmpty())
        r.setQueryParameter(QStringLiteral("partner_id"), partnerId);
    co_return co_await guardApiCall(QStringLiteral("获取 Agent 设置"), settingsCall(std::move(r)));
}

QCoro::Task<std::optional<AgentSettings>> updateAgentSettings(AgentSettingsUpdate update)
{
    HttpRequest r = rest::deviceRequest("PATCH", settingsPath);
    r.setQueryParameter(QStringLiteral("partner_id"), update.partnerId);
    Json body = Json::object();
    body["auto_mode"] = json::toStd(update.level);
    // An unset switch is left out of the body instead of being sent as false, so "not part of this
    // update" and "turn off" stay distinct.
    if (update.saveFollowupAuto)
        body["save_followup_auto"] = *update.saveFollowupAuto;
    if (update.saveWarReportAuto)
        body["save_war_report_auto"] = *update.saveWarReportAuto;
    if (update.saveActionAuto)
        body["save_action_auto"] = *update.saveActionAuto;
    r.setJsonBody(body);
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        const Json *answer = rest::successObject(response);
        if (!answer)
            throw JsonReadError(QString(), QStringLiteral("settings update answered %1").arg(response.status));
        co_return AgentSettings::fromJson(*answer);
    } catch (const HttpError &error) {
        // Must stand before the catch-all, which would otherwise swallow the error;
        // AgentSettingsFlow::persist builds its user message from it.
        logApiError(error, QStringLiteral("更新 Agent 设置"));
        throw;
    } catch (...) {
        Logger::error(QStringLiteral("更新 Agent 设置: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

std::optional<AgentSettings> loadLocalAgentSettings(const QString &partnerId)
{
    if (partnerId.isEmpty())
        return std::nullopt;
    try {
        const auto text = PreferencesStore::instance().getString(localPrefix + partnerId);
        if (!text)
            return std::nullopt;
        const auto parsed = json::parse(*text);
        // Raised only to reach the catch below, so broken text is logged and answers none, just
        // like settings of the wrong type.
        if (!parsed)
            throw FormatError("stored settings are not JSON");
        AgentSettings s = AgentSettings::fromJson(*parsed);
        // Never stored locally: the local data mode has no enterprise switch.
        s.trust_auto_allowed = true;
        return s;
    } catch (...) {
        Logger::debug(QStringLiteral("加载本地 Agent 设置失败（忽略）: ") + describeException(std::current_exception()));
    }
    return std::nullopt;
}

void saveLocalAgentSettings(const QString &partnerId, const AgentSettings &settings)
{
    if (partnerId.isEmpty())
        return;
    try {
        PreferencesStore &prefs = PreferencesStore::instance();
        // Starts from the stored object so that keys beyond the four written here survive. Text
        // that doesn't parse or isn't an object is dropped, and the four keys then form the whole
        // entry.
        Json stored = Json::object();
        if (const auto text = prefs.getString(localPrefix + partnerId))
            if (auto parsed = json::parse(*text); parsed && parsed->is_object())
                stored = std::move(*parsed);
        const Json keys = settings.toJson();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            stored[it.key()] = it.value();
        if (!prefs.setString(localPrefix + partnerId, json::dump(stored)))
            Logger::debug(QStringLiteral("保存本地 Agent 设置失败（忽略）: 未写入"));
    } catch (...) {
        Logger::debug(QStringLiteral("保存本地 Agent 设置失败（忽略）: ") + describeException(std::current_exception()));
    }
}

} // namespace corvana
