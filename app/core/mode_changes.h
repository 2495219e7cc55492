#pragma once

namespace corvana {

class RevisionNotifier;

// Bumped whenever a feature flag or the user tier changes, so that a screen
// built before the space's mode was settled can follow it.
[[nodiscard]] RevisionNotifier &modeChanged();

} // namespace corvana
