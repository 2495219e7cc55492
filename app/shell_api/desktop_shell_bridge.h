#pragma once

#include <QString>

class QWidget;

#include <functional>
#include <optional>

namespace corvana {

// The callbacks the main window registers while it is mounted, so routes and
// other screens can move it. Every slot is empty while no main window exists.
struct DesktopShellBridge
{
    std::function<void(bool actionCenter)> openAgentWorkspace;
    std::function<void(std::optional<QString> first, std::optional<QString> second)> openAssetLibrary;
    std::function<void()> openClients;
    std::function<void(std::optional<QString> clientName)> openPending;
    std::function<void(int periodIndex)> openTimeline;
    std::function<void()> openContracts;
    std::function<void()> openQuotations;
    std::function<void()> openProducts;
    std::function<void()> openSalesFunnel;
    std::function<void()> openSkills;
    std::function<void()> openMcp;
    std::function<void()> openSettings;
    // The main window's navigateTo: "client:<id>[:<name>]", "pending", hub tabs, sections.
    std::function<void(const QString &target)> navigateTo;
    // Loads the pending count into the sidebar and rebuilds the tray with it.
    std::function<void()> refreshPendingCount;
    // Reloads the pending list page when it is mounted.
    std::function<void()> reloadPendingView;
    // The widget toasts are raised over.
    std::function<QWidget *()> toastContext;

    [[nodiscard]] static DesktopShellBridge &instance();

    [[nodiscard]] bool allAbsent() const;
    // Empties every slot.
    void clear();
};

} // namespace corvana
