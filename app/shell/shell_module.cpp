/*
 * Fills the registry with the shell's routes, its tray start step and two slots for other areas. A
 * route pairs a path and a section with a callback that reads loosely typed arguments and calls
 * the matching function on the bridge, doing nothing if that function is unset. An argument of the
 * wrong type is treated as absent, never converted.
 */
#include "app/shell/shell_module.h"

#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/shell_registry.h"
#include "app/intake/screenshot_channel_handler.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"

#include <QWidget>

namespace corvana {

namespace {

// Gives nullopt for a missing key or a value of another type: the number 5 does not become "5". An
// empty string counts as a value and is returned.
std::optional<QString> shellTextArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A route that calls one bridge slot without arguments, when the slot is set.
SectionRoute plainRoute(QString name, SectionId section, std::function<void()> DesktopShellBridge::*slot)
{
    // Captures which member to use, not its present content, so the function is read from the
    // bridge at call time and may be set after registration. The test matters because calling an
    // empty std::function throws.
    return SectionRoute{std::move(name), section, [slot](DesktopShellBridge &bridge, const QVariantMap &) {
                            if (bridge.*slot)
                                (bridge.*slot)();
                        }};
}

} // namespace

void registerShellInto(ShellRegistry &registry)
{
    registry.addSectionRoute({QStringLiteral("/agent-workspace"), SectionId::agent,
                              [](DesktopShellBridge &bridge, const QVariantMap &args) {
                                  // Only a real bool true passes true; a missing flag or the text
                                  // "true" passes false.
                                  const QVariant flag = args.value(QStringLiteral("actionCenter"));
                                  if (bridge.openAgentWorkspace)
                                      bridge.openAgentWorkspace(flag.typeId() == QMetaType::Bool && flag.toBool());
                              }});
    registry.addSectionRoute(plainRoute(QStringLiteral("/contacts"), SectionId::clients, &DesktopShellBridge::openClients));
    registry.addSectionRoute({QStringLiteral("/pending"), SectionId::clients,
                              [](DesktopShellBridge &bridge, const QVariantMap &args) {
                                  // Without a text clientName the bridge gets nullopt, not an
                                  // empty name.
                                  if (bridge.openPending)
                                      bridge.openPending(shellTextArgument(args, QStringLiteral("clientName")));
                              }});
    registry.addSectionRoute({QStringLiteral("/timeline"), SectionId::workLog,
                              [](DesktopShellBridge &bridge, const QVariantMap &args) {
                                  // Falls back to period 0 unless the value is exactly an int: 2
                                  // opens period 2, while "2" or a 64-bit 2 opens period 0.
                                  const QVariant value = args.value(QStringLiteral("periodIndex"));
                                  if (bridge.openTimeline)
                                      bridge.openTimeline(value.typeId() == QMetaType::Int ? value.toInt() : 0);
                              }});
    registry.addSectionRoute(
        plainRoute(QStringLiteral("/contracts"), SectionId::clients, &DesktopShellBridge::openContracts));
    registry.addSectionRoute(
        plainRoute(QStringLiteral("/sales-funnel"), SectionId::clients, &DesktopShellBridge::openSalesFunnel));
    registry.addSectionRoute(
        plainRoute(QStringLiteral("/settings"), SectionId::settings, &DesktopShellBridge::openSettings));

    // init() catches standard exceptions itself, so a tray that fails with one does not fail this
    // step.
    registry.setStartStep(StartStep::trayService, [](bool) -> QCoro::Task<> {
        auto starting = TrayService::instance().init();
        co_await starting;
    });
    // The screenshot channel reaches the window and the tray also before sign-in.
    registry.setSlot<AreaSlot::appWindowRaise>([] {
        // Raised last, since focus has no use on a window that is still minimised or hidden.
        auto &window = WindowManager::instance();
        if (window.isMinimized())
            window.restore();
        window.show();
        window.focus();
    });
    // Does nothing until the tray's init() has finished.
    registry.setSlot<AreaSlot::trayRefresh>([] { TrayService::instance().refreshIfReady(); });
}

} // namespace corvana
