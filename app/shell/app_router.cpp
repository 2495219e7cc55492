/*
 * Turns a route name and its arguments into a Route, which carries either an action that opens a
 * section of the main window or a builder that makes a page widget. Names are looked up in
 * ShellRegistry as sections first, then auth pages, then ordinary pages, and an unknown name still
 * yields a route, one that shows an error page. The lookup happens at once, but widgets are made
 * and sections opened only when the route's build or action is called.
 */
#include "app/shell/app_router.h"

#include "app/core/logger.h"
#include "app/shell/auth_gate.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window.h"
#include "app/shell/window_drag_area.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace corvana {

namespace {

std::optional<QString> textArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    // The type must match exactly: a number 42 gives nullopt, not "42". A missing key gives an
    // invalid variant and ends here too.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The move itself: back to the start route, then (after the next frame) the section route.
std::optional<Route> mainSectionFor(const RouteSettings &settings)
{
    const SectionRoute *found = ShellRegistry::instance().sectionRoute(settings.name);
    if (!found)
        return std::nullopt;
    Route route;
    route.kind = Route::Kind::mainSection;
    // The opener and the arguments are copied because the action runs after this function, and the
    // settings it was given, may be gone.
    route.action = [open = found->open, args = settings.arguments] {
        if (AppRouter::hasPopToRoot())
            AppRouter::popToRoot();
        // The zero timer lets the pop finish and control return to the event loop before the
        // section opens. The bridge is checked inside it, so its state counts at that moment and
        // not when the route was resolved.
        QTimer::singleShot(0, [open, args] {
            auto &bridge = DesktopShellBridge::instance();
            if (bridge.allAbsent()) {
                Logger::warning(QStringLiteral("DesktopShellBridge 未注册（MainWindow 未挂载）"),
                                QStringLiteral("MainRoutes"));
                return;
            }
            if (open)
                open(bridge, args);
        });
    };
    return route;
}

Route errorRoute(const QString &message)
{
    Route route;
    route.build = [message] { return buildRouteErrorPage(message); };
    return route;
}

std::optional<Route> fromRegistry(const RouteSettings &settings, RouteGroup group, Route::Kind kind)
{
    const NamedRoute *found = ShellRegistry::instance().route(settings.name, group);
    if (!found)
        return std::nullopt;
    Route route;
    route.kind = kind;
    route.build = [builder = found->build, chrome = found->windowChrome, settings] {
        // The window buttons are made before the page, so that the builder can place them in it.
        PageRequest request{settings.arguments, chrome ? new LoginWindowButtons : nullptr};
        QString error;
        QWidget *page = builder ? builder(request, &error) : nullptr;
        // Covers both an entry without a builder, where the error text stays empty, and a builder
        // that gave up and may have filled it in.
        if (!page) {
            // The strip was created without a parent, so it is freed here when there is no page to
            // hold it. A builder that returns null must therefore leave it alive; without chrome
            // it is null and the delete does nothing.
            delete request.topStrip;
            return buildRouteErrorPage(error);
        }
        return chrome ? static_cast<QWidget *>(new WindowDragArea(page)) : page;
    };
    return route;
}

} // namespace

bool isMainSectionRoute(const QString &name)
{
    // Only builds the route and discards it; its action is not run, so asking does not navigate.
    return mainSectionFor(RouteSettings{name, {}}).has_value();
}

Route onGenerateRoute(const RouteSettings &settings)
{
    if (settings.name == QStringLiteral("/reset-password")) {
        const auto token = textArgument(settings.arguments, QStringLiteral("token"));
        // A missing token, one that is not a string and an empty one all lead to the same page,
        // before the registry is asked.
        if (!token || token->isEmpty()) {
            Route route;
            route.build = [] { return buildInvalidResetLinkPage(); };
            return route;
        }
        // With a token, only the auth group is searched; a miss ends in the error below and does
        // not fall through to resolveRoute().
        if (auto route = fromRegistry(settings, RouteGroup::auth, Route::Kind::page))
            return *route;
        return errorRoute(QStringLiteral("未找到路由: ") + settings.name);
    }
    return resolveRoute(settings);
}

Route resolveRoute(const RouteSettings &settings)
{
    if (auto route = mainSectionFor(settings))
        return *route;
    if (auto route = fromRegistry(settings, RouteGroup::auth, Route::Kind::page))
        return *route;
    // Tests only that the key exists, so a null value under it passes. It must come before the
    // page lookup to keep that page from being built without the argument.
    if (settings.name == QStringLiteral("/client") && !settings.arguments.contains(QStringLiteral("client")))
        return errorRoute(QStringLiteral("缺少客户对象"));
    if (auto route = fromRegistry(settings, RouteGroup::page, Route::Kind::fadePage))
        return *route;
    return errorRoute(QStringLiteral("未找到路由: ") + settings.name);
}

QWidget *buildRouteErrorPage(const QString &message)
{
    std::function<void()> onReport;
    auto *body = new QWidget;
    if (const auto &open = ShellRegistry::instance().feedbackOpener()) {
        // The report can be requested long after this call; the QPointer turns null if the body
        // has been destroyed by then, instead of dangling.
        QPointer<QWidget> context = body;
        onReport = [open, context, message] { open(context, FeedbackRequest{QStringLiteral("路由错误"), message}); };
    }
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *card = new ErrorCard(QStringLiteral("路由错误"), message, {}, onReport, false);
    layout->addWidget(card, 0, Qt::AlignCenter);
    auto *page = new PageFrame(QStringLiteral("路由错误"), body, true);
    page->setObjectName(QStringLiteral("routeErrorPage"));
    page->setProperty("errorMessage", message);
    // With the page as context object, the connection ends when the page is destroyed. If there is
    // no navigator, going back does nothing.
    QObject::connect(page, &PageFrame::backRequested, page, [] {
        if (Navigator *navigator = AppRouter::navigator())
            navigator->pop();
    });
    return page;
}

QWidget *buildInvalidResetLinkPage()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->addWidget(new StyledLabel(QStringLiteral("重置链接无效"), [](const AppPalette &p) {
        return AppTextStyles::body(p);
    }),
                      0, Qt::AlignCenter);
    auto *page = new PageFrame(QStringLiteral("错误"), body, true);
    page->setObjectName(QStringLiteral("invalidResetLinkPage"));
    QObject::connect(page, &PageFrame::backRequested, page, [] {
        if (Navigator *navigator = AppRouter::navigator())
            navigator->pop();
    });
    return page;
}

} // namespace corvana
