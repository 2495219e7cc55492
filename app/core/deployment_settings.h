#pragma once

#include <QString>

namespace corvana {

// Settings a deployment gives instead of values built into the program: each
// is read from its environment variable, else from `configKey` in the
// [account] group of "corvana/corvana.conf" in the user's config folder.
// Empty when neither holds a value. Never fails.
[[nodiscard]] QString deploymentSetting(const char *environmentName, const QString &configKey);
// A switch among them: on for "1", "true", "yes" or "on" (any case), off otherwise.
[[nodiscard]] bool deploymentSwitch(const char *environmentName, const QString &configKey);
[[nodiscard]] QString deploymentConfigFilePath();

} // namespace corvana
