#pragma once

#include "app/core/feature_flags.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

// Lower-cased and matched exactly (no trimming): "pro", "team", "enterprise";
// anything else, null included, is a free personal space.
[[nodiscard]] UserTier userTierFromTenantType(const std::optional<QString> &tenantType);
// "UserTier.pro"
[[nodiscard]] QString userTierText(UserTier tier);

// The seven flags by name, in their fixed order.
[[nodiscard]] Json featureFlagsSnapshot();

// Sets the tier and the six data-mode flags from the selected space's kind.
// Flags are only touched when they change, so a repeated run prints nothing
// but the tier line.
class TierBootstrap
{
public:
    static void apply(const std::optional<QString> &tenantType);
};

// The server kill switch: false only for a JSON false in "local_first_enabled";
// every failure (3 s time-outs) keeps the tier's flags. Never throws.
QCoro::Task<bool> fetchLocalFirstEnabled();
// A false answer while the local mode is on turns all seven flags off.
void applyKillSwitch(bool localFirstEnabled);
// The tier first, then the kill switch that the caller started earlier; the
// kill switch is applied only while `stillCurrent` holds (a newer start run
// applies its own).
QCoro::Task<bool> applyTierAndKillSwitch(QCoro::Task<bool> killSwitch, std::function<bool()> stillCurrent = {});

[[nodiscard]] bool isPersonalSpace();
[[nodiscard]] bool isOwnerOrAdmin();
[[nodiscard]] bool canManageSharedResources();

} // namespace corvana
