#pragma once

#include "app/core/json.h"
#include "app/shell_api/area_slots.h"
#include "app/ui_kit/glyph_icons.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace corvana {

class SectionPage;
struct DesktopShellBridge;

// How areas plug into the shell. Each area has one module
// (app/<area>/<area>_module.cpp) whose registerInto(ShellRegistry &) sets what
// it brings: section pages, routes, start, logout and space-switch steps,
// notification-tap targets and the slots other areas ask for (area_slots.h). app/app_modules.cpp calls the modules in order.
// Nothing registers from a static initialiser: the tests link the static area
// libraries and register what they need themselves.
//
// This header and its target (corvana_shell_api) sit below the feature areas;
// the composing shell (main window, root view, router) reads the registry.

// ---- sections ----

// The eight sections of the main window, in sidebar order.
enum class SectionId { agent, clients, assets, workLog, schedule, skills, mcp, settings };
inline constexpr int sectionCount = 8;

// What a section's page needs after a space switch.
enum class SpaceSwitchRefresh {
    rebuild,          // a new page with the new version's identity
    rebuildAndReload, // a new page, then reload(false)
    forcedReload,     // the same page, reload(true)
    refreshOnShow,    // the same page, refreshOnShow()
};

struct SectionInfo
{
    SectionId id;
    const char16_t *label;    // the sidebar's text
    const char16_t *pageName; // the page named in a feedback report
    Glyph glyph;
    // "agent_" + the section version; for a page that keeps its identity across
    // space switches, the identity itself.
    const char *identity;
    bool keepsIdentity;
    // Selected from the sidebar: refreshOnShow() (data that goes stale while hidden).
    bool refreshOnShow;
    SpaceSwitchRefresh afterSpaceSwitch;
};

inline constexpr std::array<SectionInfo, sectionCount> sectionTable{{
    {SectionId::agent, u"AI 助理", u"AI 助理", Glyph::robot, "agent_", false, false, SpaceSwitchRefresh::rebuild},
    {SectionId::clients, u"客户", u"客户", Glyph::people, "client_hub_", false, false, SpaceSwitchRefresh::rebuild},
    {SectionId::assets, u"资产", u"资产", Glyph::inventory, "asset_library_", false, true, SpaceSwitchRefresh::rebuild},
    {SectionId::workLog, u"工作日志", u"工作日志", Glyph::timeline, "work_log", true, true,
     SpaceSwitchRefresh::refreshOnShow},
    {SectionId::schedule, u"日程", u"日程", Glyph::calendar, "schedule", true, true, SpaceSwitchRefresh::forcedReload},
    {SectionId::skills, u"技能", u"技能", Glyph::puzzle, "skills_", false, false,
     SpaceSwitchRefresh::rebuildAndReload},
    {SectionId::mcp, u"MCP", u"MCP 连接器", Glyph::hub, "mcp_", false, false, SpaceSwitchRefresh::rebuild},
    // The sync status card's visibility follows the space: read again on every show.
    {SectionId::settings, u"设置", u"设置", Glyph::gear, "settings_", false, true, SpaceSwitchRefresh::rebuild},
}};

[[nodiscard]] constexpr const SectionInfo &sectionInfo(SectionId id)
{
    return sectionTable[static_cast<std::size_t>(id)];
}
[[nodiscard]] constexpr int sectionIndex(SectionId id)
{
    return static_cast<int>(id);
}
[[nodiscard]] constexpr SectionId sectionAt(int index)
{
    return sectionTable[static_cast<std::size_t>(index)].id;
}
[[nodiscard]] QString sectionLabel(SectionId id);
[[nodiscard]] QString sectionPageName(SectionId id);
// "agent_3", "client_hub_3" …; the work-log and schedule pages keep one identity.
[[nodiscard]] QString sectionIdentity(SectionId id, int version);

// What the shell asks of a section page beyond refresh and reload: `target`
// names the move inside the section, `args` its values. A page ignores
// targets it does not know. Pages that look something up answer through
// `reply` (true when found).
struct SectionRequest
{
    SectionId section = SectionId::agent;
    QString target{};
    QVariantMap args{};
    std::function<void(bool found)> reply{};
};

// The targets the shell sends today, with their arguments.
namespace section_target {
// Client hub: select tab {"index": 0..5}.
inline constexpr QStringView tab = u"tab";
// Client hub: the pending page reloads its lists and count.
inline constexpr QStringView pendingView = u"pending_view";
// Client hub: scroll to one client's cards {"name", "archived": bool}; replies found.
inline constexpr QStringView focusPending = u"focus_pending";
// Client hub: open a client {"clientId", "projectId", "openSalesSummary": bool}.
inline constexpr QStringView navigationFocus = u"navigation_focus";
// Work log: the period {"period": 0 daily, 1 weekly, 2 monthly}.
inline constexpr QStringView timelinePeriod = u"timeline_period";
// Work log: open the report {"key": "2025-03-10_weekly", "period"}.
inline constexpr QStringView report = u"report";
// Asset library: the assets of one client {"first", "second"}.
inline constexpr QStringView clientAssets = u"client_assets";
// Client hub: the pending list of one company over a date range
// {"company", "first", "last": "YYYY-MM-DD"}.
inline constexpr QStringView pendingForCompany = u"pending_for_company";
// Skills: the navigation opened the section; the page picks its tab.
inline constexpr QStringView skillsNavigation = u"skills_navigation";
// Agent workspace: open the action centre once the workspace has started.
inline constexpr QStringView actionCenter = u"action_center";
} // namespace section_target

// What a page or an area's handler may ask of the main window, and how a page
// reports back. The main window implements it while it is mounted.
class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // Sets the section directly, without the sidebar's refresh.
    virtual void showSection(SectionId section) = 0;
    // The sidebar's move: the section's refresh-on-show rule applies.
    virtual void switchSection(SectionId section) = 0;
    // Hands the request to the section's page; the section is not changed.
    virtual void openInSection(const SectionRequest &request) = 0;
    virtual void reloadSection(SectionId section, bool forced) = 0;
    // The client hub's pending tab; with a client name its cards (pending or
    // archived) once the hub has settled.
    virtual void openPending(const std::optional<QString> &clientName = std::nullopt, bool archived = false) = 0;
    // Opens a client in the hub with its sales summary and makes it the workspace client.
    virtual void openClient(const QString &clientId, const std::optional<QString> &displayText,
                            const std::optional<QString> &projectId = std::nullopt) = 0;
    // Moves the hub's focus to a client without the summary (or clears it).
    virtual void focusClient(const std::optional<QString> &clientId) = 0;
    virtual void openTimeline(int period) = 0;
    // With `actionCenter` the workspace's page is sent section_target::actionCenter after the switch.
    virtual void openAgentWorkspace(bool actionCenter) = 0;
    // "client:<id>[:<name>]", "pending" or a section's name; any other text does nothing.
    virtual void navigateTo(const QString &target) { Q_UNUSED(target) }
    // The client and pending item the workspace's turns are about.
    [[nodiscard]] virtual std::optional<QString> workspaceClientId() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QString> workspaceDisplayText() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QString> workspacePendingId() const { return std::nullopt; }
    // Pushes a named route; not awaited.
    virtual void pushRoute(const QString &name) = 0;
    virtual void refreshPendingCount() = 0;
    // The pending list of one company from the first to the last day.
    virtual void showPendingForCompany(const QString &company, const QDate &first, const QDate &last)
    {
        Q_UNUSED(company)
        Q_UNUSED(first)
        Q_UNUSED(last)
    }

    // Reports from pages.
    virtual void reportPendingCount(int count) = 0;
    virtual void reportClientOpened(const QString &clientId, const std::optional<QString> &displayText) = 0;
    // The page has taken the navigation focus it was handed; it is cleared.
    virtual void reportNavigationConsumed() = 0;
    // The pending item selected in the recognition list (none, none when
    // cleared), kept for the agent workspace.
    virtual void reportPendingSelection(const std::optional<QString> &itemId, const std::optional<QString> &label)
    {
        Q_UNUSED(itemId)
        Q_UNUSED(label)
    }
};

// ---- routes ----

// What a routed page is built from. `topStrip` is set for routes registered
// with window chrome: the window buttons, for the page to place on top.
struct PageRequest
{
    QVariantMap arguments;
    QWidget *topStrip = nullptr;
};
// A page of a named route; `error` set (and null returned) for bad arguments.
using PageBuilder = std::function<QWidget *(const PageRequest &request, QString *error)>;

enum class RouteGroup {
    auth, // sign-in pages: also reachable from a password-reset link, shown without fade
    page, // other pages, faded in
};

struct NamedRoute
{
    QString name;
    RouteGroup group = RouteGroup::page;
    PageBuilder build;
    // Full-window page: the shell passes the window buttons and makes it drag the window.
    bool windowChrome = false;
};

// A route that moves the main window instead of showing a page ("/contracts"
// → the client hub's contracts tab). The shell pops to the start route first
// and calls `open` on the next frame while a main window is mounted.
struct SectionRoute
{
    QString name;
    SectionId section;
    std::function<void(DesktopShellBridge &bridge, const QVariantMap &args)> open;
};

// The login screen of the start page. `topStrip` holds the window buttons; the
// shell makes the screen drag the window.
using LoginScreenBuilder = std::function<QWidget *(std::function<void()> onSuccess, QWidget *topStrip)>;

// What a report action hands the feedback dialog.
struct FeedbackRequest
{
    QString page; // shown as "所在页面", sent as "page_route"
    // Sent as "error_stack"; an empty text is sent as it is, none lets the
    // snapshot's model error line take its place.
    std::optional<QString> errorContext{};
    QString description{};
    QString type{};
    int tab = 0; // 0 "提交反馈", 1 "我的反馈"
    QByteArray screenshotBytes{};
    QString screenshotName{};
    QString notice{}; // shown in the error banner
};

// The feedback dialog; without it the report actions are off.
using FeedbackOpener = std::function<void(QWidget *context, const FeedbackRequest &request)>;

// The answer of the MCP sign-in handler for one callback link.
struct McpOAuthOutcome
{
    bool completed = false;
    QString message;
};
using McpOAuthHandler = std::function<QCoro::Task<McpOAuthOutcome>(QUrl url)>;
// "corvana" URL whose host or path is the MCP OAuth callback (any letter case).
[[nodiscard]] bool isMcpOAuthCallback(const QUrl &uri);

// ---- steps ----

// The pluggable steps of the application start and of every sign-in (the main
// window's start sequence, run again after each space switch), in the order
// they run. The shell's own steps (settings, theme, window, logging, session
// restore, kill switch, repository reset) run between them at fixed places.
enum class StartStep {
    // after the shared HTTP client is set up
    notificationService,
    trayService,
    // before the first session read
    secureTokenStore,
    backupLeftovers,
    // after file logging
    crashReporting,
    // while the root view is built: the host's screenshot channel
    screenshotChannel,
    // each sign-in, after the repositories are reset for the tenant
    firstStartImport,
    sync,
    notificationPoller,
    updaterSetUp,
    updateCheck,
};
inline constexpr int startStepCount = 11;

enum class StepPhase { services, storage, reporting, rootView, signIn };

struct StartStepInfo
{
    StartStep step;
    StepPhase phase;
    const char16_t *operation; // logged with the step's failure
    bool onlySignedIn;         // skipped (without a line) for a signed-out run
};

inline constexpr std::array<StartStepInfo, startStepCount> startStepTable{{
    {StartStep::notificationService, StepPhase::services, u"通知服务初始化", false},
    {StartStep::trayService, StepPhase::services, u"托盘服务初始化", false},
    {StartStep::secureTokenStore, StepPhase::storage, u"安全存储初始化", false},
    {StartStep::backupLeftovers, StepPhase::storage, u"清理备份临时目录", false},
    {StartStep::crashReporting, StepPhase::reporting, u"崩溃上报初始化", false},
    {StartStep::screenshotChannel, StepPhase::rootView, u"截图通道初始化", false},
    {StartStep::firstStartImport, StepPhase::signIn, u"首次启动导入", true},
    {StartStep::sync, StepPhase::signIn, u"启动同步", true},
    {StartStep::notificationPoller, StepPhase::signIn, u"通知轮询", false},
    {StartStep::updaterSetUp, StepPhase::signIn, u"更新器初始化", false},
    {StartStep::updateCheck, StepPhase::signIn, u"检查更新", true},
}};

// A step gets whether the run is signed in. Steps the sequence does not wait
// for start their work and return a finished task.
using StartStepRun = std::function<QCoro::Task<>(bool signedIn)>;

// After the server logout and the repository reset, in this order. A failing
// step is logged and the logout goes on.
enum class LogoutStep {
    clearNotifications,
    clearChatHistories,
    clearCaptureSuggestions,
    clearPendingSummaries,
    closeMcpSessions,
};
inline constexpr int logoutStepCount = 5;

struct LogoutStepInfo
{
    LogoutStep step;
    const char16_t *failure; // the warning's text, the error appended
    const char16_t *tag;
};

inline constexpr std::array<LogoutStepInfo, logoutStepCount> logoutStepTable{{
    {LogoutStep::clearNotifications, u"登出清理通知失败（不阻断登出）: ", u"NotificationService"},
    {LogoutStep::clearChatHistories, u"登出清理本地对话历史失败（不阻断登出）: ", u"ChatHistoryStore"},
    {LogoutStep::clearCaptureSuggestions, u"登出清理截图客户建议失败（不阻断登出）: ", u"CaptureSuggestions"},
    {LogoutStep::clearPendingSummaries, u"登出清理待处理摘要失败（不阻断登出）: ", u"PendingList"},
    {LogoutStep::closeMcpSessions, u"登出关闭 MCP 会话失败（不阻断登出）: ", u"McpToolRegistry"},
}};

using LogoutStepRun = std::function<QCoro::Task<>()>;

// ---- notification taps ----

// What a tapped notification carries, as the shell hands it to its target.
struct NotificationTap
{
    QString type; // the stored type name ("aiSummaryComplete")
    std::optional<QString> subtitle;
    std::optional<QString> actionTarget;
    Json data;
};
using NotificationTarget = std::function<void(ShellServices &shell, const NotificationTap &tap)>;

// What a notification's target opens: a section's page or a route. Until the
// owning area registers it, a tap does not go there.
struct NotificationOpens
{
    std::optional<SectionId> section{};
    QString route{};
};

enum class NotificationRouting {
    routed,
    unavailable, // what the target opens is not registered; the target did not run
    noTarget,
};

using SectionBuilder = std::function<SectionPage *(const QString &identity)>;

// The process-wide registry. Registering again under the same key replaces
// the earlier entry.
class ShellRegistry
{
public:
    [[nodiscard]] static ShellRegistry &instance();

    // Sections: a null builder (or none) shows the placeholder page.
    void setSectionBuilder(SectionId section, SectionBuilder builder);
    // The section's page, or null when no area builds it.
    [[nodiscard]] SectionPage *buildSection(SectionId section, const QString &identity) const;

    void addRoute(NamedRoute route);
    [[nodiscard]] const NamedRoute *route(const QString &name, RouteGroup group) const;
    void addSectionRoute(SectionRoute route);
    [[nodiscard]] const SectionRoute *sectionRoute(const QString &name) const;
    [[nodiscard]] const QList<SectionRoute> &sectionRoutes() const { return m_sectionRoutes; }

    void setLoginScreen(LoginScreenBuilder builder) { m_loginScreen = std::move(builder); }
    [[nodiscard]] const LoginScreenBuilder &loginScreen() const { return m_loginScreen; }
    void setFeedbackOpener(FeedbackOpener opener) { m_feedback = std::move(opener); }
    [[nodiscard]] const FeedbackOpener &feedbackOpener() const { return m_feedback; }
    void setMcpOAuthHandler(McpOAuthHandler handler) { m_mcpOAuth = std::move(handler); }
    [[nodiscard]] const McpOAuthHandler &mcpOAuthHandler() const { return m_mcpOAuth; }

    void setStartStep(StartStep step, StartStepRun run);
    [[nodiscard]] bool hasStartStep(StartStep step) const;
    // The phase's steps in enum order, each inside the step logger; an unset
    // step logs one line, a signed-in-only step of a signed-out run is skipped.
    // Once `goOn` answers false (a newer run took over) no further step starts.
    QCoro::Task<> runStartSteps(StepPhase phase, bool signedIn = false, std::function<bool()> goOn = {}) const;

    void setLogoutStep(LogoutStep step, LogoutStepRun run);
    QCoro::Task<> runLogoutSteps() const;

    // One target per notification type name.
    void setNotificationTarget(const QString &type, NotificationOpens opens, NotificationTarget target);
    // Runs the type's target when what it opens is registered.
    NotificationRouting routeNotification(ShellServices &shell, const NotificationTap &tap) const;
    // A section with a page, or a named or section route.
    [[nodiscard]] bool isRegistered(const NotificationOpens &opens) const;

    // An empty function unsets the slot.
    template <AreaSlot S>
    void setSlot(AreaSlotFunction<S> run)
    {
        auto &stored = m_slots[areaSlotIndex(S)];
        stored = run ? std::make_shared<const AreaSlotFunction<S>>(std::move(run)) : nullptr;
    }
    // A copy of the slot's function (it may be set again while it runs); empty
    // while unset, and then the first ask logs one line.
    template <AreaSlot S>
    [[nodiscard]] AreaSlotFunction<S> slot() const
    {
        if (const auto &stored = m_slots[areaSlotIndex(S)])
            return *static_cast<const AreaSlotFunction<S> *>(stored.get());
        noteUnsetSlot(S);
        return {};
    }
    // Without the line an unset slot's ask logs.
    [[nodiscard]] bool hasSlot(AreaSlot slot) const { return bool(m_slots[areaSlotIndex(slot)]); }

    // Back to empty (tests, and before the modules register).
    void reset();

private:
    ShellRegistry() = default;
    void noteUnsetSlot(AreaSlot slot) const;

    std::array<SectionBuilder, sectionCount> m_sections{};
    QList<NamedRoute> m_routes;
    QList<SectionRoute> m_sectionRoutes;
    LoginScreenBuilder m_loginScreen;
    FeedbackOpener m_feedback;
    McpOAuthHandler m_mcpOAuth;
    std::array<StartStepRun, startStepCount> m_startSteps{};
    std::array<LogoutStepRun, logoutStepCount> m_logoutSteps{};
    struct RegisteredTarget
    {
        NotificationOpens opens;
        NotificationTarget run;
    };
    std::map<QString, RegisteredTarget> m_notificationTargets;
    // Each holds the AreaSlotFunction of its slot; null while unset.
    std::array<std::shared_ptr<const void>, areaSlotCount> m_slots{};
    mutable std::array<bool, areaSlotCount> m_unsetSlotLogged{};
};

} // namespace corvana
