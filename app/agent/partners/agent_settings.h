#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// How far the agent may write into the CRM store for one partner.
struct AgentSettings
{
    QString auto_mode = QStringLiteral("cautious");
    bool save_followup_auto = false;
    bool save_war_report_auto = false;
    bool save_action_auto = false;
    std::optional<QString> forced_mode;
    bool trust_auto_allowed = true;
    bool l2_approval_required = false;

    // Throws JsonReadError for a value of the wrong type.
    [[nodiscard]] static AgentSettings fromJson(const Json &value);
    // The level and the three switches only.
    [[nodiscard]] Json toJson() const;
    // A copy at `level`; "cautious" clears the three switches.
    [[nodiscard]] AgentSettings withAutoMode(const QString &level) const;

    friend bool operator==(const AgentSettings &, const AgentSettings &) = default;
};

enum class AgentPermissionMode { confirmBefore, trustAuto };

[[nodiscard]] bool isTrustMode(const QString &level);
[[nodiscard]] QString autoModeForPermission(AgentPermissionMode mode, const QString &currentLevel);
[[nodiscard]] QString autoModeLabel(const QString &level);

// GET /api/v1/agent/settings: none after a logged failure.
QCoro::Task<std::optional<AgentSettings>> getAgentSettings(QString partnerId);

struct AgentSettingsUpdate
{
    QString level;
    QString partnerId;
    std::optional<bool> saveFollowupAuto;
    std::optional<bool> saveWarReportAuto;
    std::optional<bool> saveActionAuto;
};
// PATCH /api/v1/agent/settings. An HTTP-client error is logged and raised;
// anything else is logged and answers none.
QCoro::Task<std::optional<AgentSettings>> updateAgentSettings(AgentSettingsUpdate update);

// The local data mode's copy under "agent_settings_v1_" + id: none when
// nothing is stored (or the id is empty); saving merges the four keys into
// what is there.
[[nodiscard]] std::optional<AgentSettings> loadLocalAgentSettings(const QString &partnerId);
void saveLocalAgentSettings(const QString &partnerId, const AgentSettings &settings);

} // namespace corvana
