/*
 * Builds the login and space selection pages and registers them with the shell. The shell calls
 * the builders later, and each turns its request into an Options struct of callbacks. The route
 * builders' callbacks close their page through the navigator, popping true on success.
 */
#include "app/account/account_module.h"

#include "app/account/login_page.h"
#include "app/account/qt_keychain.h"
#include "app/account/space_selector_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

namespace corvana {

namespace {

// Sets no close callbacks, unlike the route version: the outcome is reported only through
// onSuccess.
QWidget *buildLoginScreen(std::function<void()> onSuccess, QWidget *topStrip)
{
    LoginPage::Options options;
    options.onLoginSuccess = std::move(onSuccess);
    options.topStrip = topStrip;
    return new LoginPage(std::move(options));
}

QWidget *buildLoginRoute(const PageRequest &request, QString *)
{
    // Held as a QPointer because the callbacks can run long after this builder returns; each
    // checks that the navigator still exists.
    QPointer<Navigator> navigator = AppRouter::navigator();
    LoginPage::Options options;
    // Evaluated at each call, so it follows the current stack: depth 1 means nothing lies beneath
    // to return to, depth 2 allows closing.
    options.canClose = [navigator] { return navigator && navigator->depth() > 1; };
    options.closeWithTrue = [navigator] {
        if (navigator)
            navigator->pop(true);
    };
    options.topStrip = request.topStrip;
    return new LoginPage(std::move(options));
}

QWidget *buildSpaceSelector(const PageRequest &request, QString *)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    SpaceSelectorPage::Options options;
    options.forced = request.arguments.value(QStringLiteral("isForcedSelection")).toBool();
    options.onSelected = [navigator] {
        if (navigator)
            navigator->pop(true);
    };
    // The forced selection has no way back: only a chosen space closes it.
    if (!options.forced) {
        // Pops without a value, so going back can be told apart from a selection, which pops true.
        options.onBack = [navigator] {
            if (navigator)
                navigator->pop();
        };
    }
    options.onReport = [](const QString &pageName, const QString &error) {
        // The opener and the navigator are looked up when a report is made. With no opener
        // registered the report is dropped.
        if (const auto &open = ShellRegistry::instance().feedbackOpener())
            open(AppRouter::navigator(), FeedbackRequest{pageName, error});
    };
    // The forced selection may be the only way out of a failing backend: the
    // window must still move and close.
    options.topStrip = request.topStrip;
    return new SpaceSelectorPage(std::move(options));
}

} // namespace

void registerAccountInto(ShellRegistry &registry)
{
    registry.setLoginScreen(buildLoginScreen);
    registry.addRoute({QStringLiteral("/auth"), RouteGroup::auth, buildLoginRoute, true});
    registry.addRoute({QStringLiteral("/space-selector"), RouteGroup::page, buildSpaceSelector, true});
    // Before the first session read.
    registry.setStartStep(StartStep::secureTokenStore, [](bool) -> QCoro::Task<> {
        installSecureTokenStore();
        co_return;
    });
}

} // namespace corvana
