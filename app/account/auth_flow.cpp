/*
 * Runs the sign-in, space selection, space switch and logout sequences as coroutines on the
 * session held by ApiClient. A signed-in user must also have a selected space, and the login paths
 * send the user to the selector when there is none. Any co_await may outlive the window, so code
 * that goes on to use the host checks isMounted() first. Overlapping start sequences are settled
 * by a shared run number: a sequence whose number is no longer the newest stops at its next check.
 */
#include "app/account/auth_flow.h"

#include "app/account/data_mode.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/auth_event_bus.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"

#include <QPointer>
#include <QWidget>

namespace corvana {

namespace {

const QString kAuthTag = QStringLiteral("Auth");
const QString kMainWindowTag = QStringLiteral("MainWindow");

// Reads the live session each time, so the answer can change across a co_await. A missing name and
// an empty one both mean no space.
bool hasSelectedSpace()
{
    const auto &name = ApiClient::instance().session().tenantName;
    return name && !name->isEmpty();
}

AccountFields currentAccountFields(bool signedIn)
{
    const auto &session = ApiClient::instance().session();
    AccountFields fields;
    fields.signedIn = signedIn;
    fields.userName = session.userName;
    fields.userEmail = session.userEmail;
    fields.tenantType = session.tenantType;
    fields.tenantName = session.tenantName;
    return fields;
}

// Turns any exception into false, so callers need to handle only two outcomes and a failed restore
// leads to the login page.
QCoro::Task<bool> restoreOrSignedOut()
{
    try {
        co_return co_await ApiClient::instance().restoreSession();
    } catch (...) {
        Logger::warning(QStringLiteral("恢复登录状态失败（按未登录处理）: ") + describeException(std::current_exception()),
                        kMainWindowTag);
    }
    co_return false;
}

} // namespace

QCoro::Task<> checkSpaceAfterLogin(std::shared_ptr<AuthHost> host)
{
    const bool ok = co_await restoreOrSignedOut();
    if (!host->isMounted())
        co_return;
    if (ok && !hasSelectedSpace()) {
        Logger::warning(QStringLiteral("登录有效但未选择空间，强制进入空间选择（数据归属原则）"), kAuthTag);
        // The first flag is the one isChecking() reports, the second is signed in. Both are
        // cleared so that the user doesn't count as signed in while a space is still being chosen.
        host->setFlags(false, false);
        co_await enterForcedSpaceSelection(host);
        co_return;
    }
    host->setFlags(false, ok);
    host->refreshTray();
    co_await host->setLoginStatus(ok);
    if (ok)
        Logger::info(QStringLiteral("用户已登录，进入主界面"), kAuthTag);
}

QCoro::Task<> enterForcedSpaceSelection(std::shared_ptr<AuthHost> host)
{
    Logger::info(QStringLiteral("登录/注册成功，强制进入空间选择"), kAuthTag);
    // Returns with the flags and the login status untouched, as there is nowhere to show the
    // selector.
    if (!host->hasNavigator()) {
        Logger::warning(QStringLiteral("登录成功但导航上下文不可用，跳过空间选择"), kAuthTag);
        co_return;
    }
    const auto result = co_await host->openSpaceSelector(true);
    // A result of true isn't enough: the session must really hold a space name. A selector closed
    // without a value compares unequal to true and takes the path below.
    if (result == true && hasSelectedSpace() && host->isMounted()) {
        Logger::info(QStringLiteral("空间选择完成，进入主界面"), kAuthTag);
        co_await host->setLoginStatus(true);
        // Checked again because the window may have closed during the await just above.
        if (host->isMounted()) {
            host->setFlags(host->isChecking(), true);
            host->refreshTray();
        }
        co_return;
    }
    if (!host->isMounted())
        co_return;
    Logger::warning(QStringLiteral("空间选择未完成，回到登录界面"), kAuthTag);
    co_await host->setLoginStatus(false);
    if (!host->isMounted())
        co_return;
    host->setFlags(host->isChecking(), false);
    host->refreshTray();
}

void authGateOnLoggedOut(AuthHost &host)
{
    auto telling = host.setLoginStatus(false); // not awaited; the task runs on its own
    (void)telling;
    // Set without waiting for the status task, so the window's state changes at once.
    host.setFlags(false, false);
    host.refreshTray();
}

QMetaObject::Connection watchSessionExpiry(std::shared_ptr<AuthHost> host)
{
    // A weak pointer keeps the connection from holding the host alive. The context object is the
    // bus itself, so the connection doesn't end with the host; the caller ends it through the
    // returned handle.
    std::weak_ptr<AuthHost> weak = host;
    return QObject::connect(&AuthEventBus::instance(), &AuthEventBus::event, &AuthEventBus::instance(),
                            [weak](AuthEvent event) {
                                if (event != AuthEvent::expired)
                                    return;
                                Logger::warning(QStringLiteral("会话已过期，返回登录界面"), kAuthTag);
                                if (auto host = weak.lock(); host && host->isMounted()) {
                                    // A page left on top (the space selector) would cover the login page.
                                    host->popPushedRoutes();
                                    authGateOnLoggedOut(*host);
                                }
                            });
}

namespace {

// Runs of the start sequence overlap (start, space switch, menu login); each
// takes the next number and only the newest one applies anything.
quint64 &restoreRunCounter()
{
    // For example, run 1 is waiting when a space switch starts run 2. The counter is now 2, so run
    // 1 finds 1 != 2 at its next check and returns nullopt.
    static quint64 newest = 0;
    return newest;
}

// The start sequence; nullopt when a newer run overtook it, which then stops
// at its next step without applying flags, steps or the account.
QCoro::Task<std::optional<bool>> runRestoreLoginState(std::shared_ptr<MainWindowHost> host)
{
    const quint64 run = ++restoreRunCounter();
    const std::function<bool()> newest = [run] { return run == restoreRunCounter(); };
    // Started before the session restore so that the two overlap; its result is taken further
    // down.
    auto killSwitch = fetchLocalFirstEnabled();
    auto restoring = restoreOrSignedOut();
    const bool signedIn = co_await restoring;
    if (!newest())
        co_return std::nullopt;
    auto applying = applyTierAndKillSwitch(std::move(killSwitch), newest);
    co_await applying;
    if (!newest())
        co_return std::nullopt;
    // Nothing suspends between the check above and the start of the sign-in steps, so no newer run
    // can slip in. The repositories are switched to the tenant first, so the steps work on the
    // right space's data.
    resetRepositoriesForTenant(ApiClient::instance().session().tenantId);
    markSpaceApplied();
    auto steps = ShellRegistry::instance().runStartSteps(StepPhase::signIn, signedIn, newest);
    co_await steps;
    if (!newest())
        co_return std::nullopt;
    // A closed window skips only this; the run still returns the real sign-in state.
    if (host->isMounted())
        host->applyAccount(currentAccountFields(signedIn));
    co_return signedIn;
}

// The sequence for the new space and the sections rebuilt; false when the
// window is gone or a newer run took over (it does the rebuild itself).
QCoro::Task<bool> refreshForNewSpace(std::shared_ptr<MainWindowHost> host)
{
    auto restoring = runRestoreLoginState(host);
    const std::optional<bool> restored = co_await restoring;
    // This tests whether the optional is empty, not the bool inside it. A run that finished signed
    // out still rebuilds the sections.
    if (!restored || !host->isMounted())
        co_return false;
    const int version = host->refreshSectionsForNewSpace();
    Logger::info(QStringLiteral("空间切换刷新完成，版本: ") + QString::number(version), kMainWindowTag);
    co_return true;
}

} // namespace

QCoro::Task<bool> restoreLoginState(std::shared_ptr<MainWindowHost> host)
{
    auto restoring = runRestoreLoginState(std::move(host));
    const std::optional<bool> signedIn = co_await restoring;
    // An overtaken run reads as false here, the same as signed out; callers that must tell them
    // apart use runRestoreLoginState().
    co_return signedIn.value_or(false);
}

std::shared_ptr<MainWindowHost> enclosingAccountHost(const QWidget *widget)
{
    // The cast goes sideways, from the widget to an interface its class may also implement. The
    // nearest owner wins, even if its accountHost() is null, and a null widget gives null.
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget())
        if (auto *owner = dynamic_cast<AccountHostOwner *>(w))
            return owner->accountHost();
    return nullptr;
}

QCoro::Task<bool> ensureSpaceAfterRouteLogin(std::shared_ptr<MainWindowHost> host)
{
    const auto routed = co_await host->pushLoginRoute();
    if (routed != true)
        co_return false;
    // Needs no isMounted() check, since this path doesn't touch the host again.
    if (hasSelectedSpace())
        co_return true;
    Logger::warning(QStringLiteral("登录成功但未选择空间，路由式入口强制补选（数据归属原则）"), kAuthTag);
    if (!host->isMounted())
        co_return false;
    const auto chosen = co_await host->openSpaceSelector(true);
    co_return chosen == true;
}

QCoro::Task<bool> loginFromShell(std::shared_ptr<MainWindowHost> host)
{
    const bool ok = co_await ensureSpaceAfterRouteLogin(host);
    if (!ok)
        co_return false;
    // Reached only with a login and a space, so backing out of either page leaves the current
    // account as it was.
    co_return co_await restoreLoginState(host);
}

QCoro::Task<> logoutSession()
{
    // A start sequence still on its way must not sign the account back in.
    ++restoreRunCounter();
    auto loggingOut = ApiClient::instance().logout();
    co_await loggingOut;
    // Comes after the logout call has finished and before the logout steps, which therefore run
    // with the repositories already reset.
    resetRepositoriesAfterLogout();
    auto steps = ShellRegistry::instance().runLogoutSteps();
    co_await steps;
}

QCoro::Task<> confirmAndLogout(std::shared_ptr<MainWindowHost> host)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("退出");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(host->context(), QStringLiteral("确定要退出登录吗？"), QStringLiteral("确认退出"),
                                    options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    co_await logoutSession();
    // The session has ended by now whether or not the window still exists; only the display part
    // is skipped.
    if (!host->isMounted())
        co_return;
    host->applyAccount(AccountFields{});
    host->onLoggedOut();
}

QCoro::Task<> logoutFromShell(std::shared_ptr<MainWindowHost> host)
{
    co_await confirmAndLogout(std::move(host));
}

QCoro::Task<> switchSpaceFromShell(std::shared_ptr<MainWindowHost> host)
{
    // False makes the selector optional, so leaving it without a choice changes nothing.
    const auto chosen = co_await host->openSpaceSelector(false);
    if (chosen != true)
        co_return;
    auto refreshing = refreshForNewSpace(host);
    const bool refreshed = co_await refreshing;
    if (!refreshed)
        co_return; // a newer run tells its own story
    // Read after the refresh, so the banner names the space of the restored session.
    const auto &name = ApiClient::instance().session().tenantName;
    // The one toast of a switch; the selector leaves it to this flow.
    NoticeBannerOptions banner;
    banner.message = QStringLiteral("已切换到「") + name.value_or(QStringLiteral("新空间"))
        + QStringLiteral("」");
    banner.topInset = host->toastTopInset();
    showNoticeBanner(host->context(), OverlayFeedbackSeverity::success, QStringLiteral("空间切换成功"),
                     std::move(banner));
}

QCoro::Task<> refreshAfterSpaceSwitch(std::shared_ptr<MainWindowHost> host)
{
    auto refreshing = refreshForNewSpace(std::move(host));
    // The result is ignored on purpose: unlike switchSpaceFromShell(), this path shows no banner
    // that would depend on it.
    co_await refreshing;
}

} // namespace corvana
