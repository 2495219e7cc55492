#pragma once

#include <functional>

class QObject;

namespace corvana {

class RevisionNotifier;

// Bumped whenever a feature flag or the user tier changes, so that a screen
// built before the space's mode was settled can follow it.
[[nodiscard]] RevisionNotifier &modeChanged();

// The main window builds its pages before its start sequence has put the
// entered space's tenant and data mode in place; loads that send either wait
// for it. Held by the window, applied by the start sequence.
void holdLoadsUntilSpaceApplied();
void markSpaceApplied();
// Runs `load` now, or once the held space is applied; never after `context` is gone.
void whenSpaceApplied(QObject *context, std::function<void()> load);
// False while loads are held for a space still being applied.
[[nodiscard]] bool isSpaceApplied();

} // namespace corvana
