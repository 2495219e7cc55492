/*
 * Keeps one process-wide set of main-window callbacks, built on first use; clear() assigns a fresh
 * bridge over it, after which allAbsent() is true.
 */
#include "app/shell_api/desktop_shell_bridge.h"

namespace corvana {

DesktopShellBridge &DesktopShellBridge::instance()
{
    static DesktopShellBridge bridge;
    return bridge;
}

bool DesktopShellBridge::allAbsent() const
{
    // Slots are listed by hand, so a new one belongs here too.
    return !openAgentWorkspace && !openAssetLibrary && !openClients && !openPending && !openTimeline
        && !openContracts && !openQuotations && !openProducts && !openSalesFunnel && !openSkills && !openMcp
        && !openSettings && !navigateTo && !refreshPendingCount && !reloadPendingView && !toastContext;
}

void DesktopShellBridge::clear()
{
    *this = DesktopShellBridge{};
}

} // namespace corvana
