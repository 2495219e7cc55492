#include "app/core/shell/app_router.h"

#include "app/core/logger.h"
#include "app/core/shell/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace corvana {

namespace {

const QString kRouterTag = QStringLiteral("AppRouter");

struct RouterState
{
    QPointer<Navigator> navigator;
    std::function<void()> popToRoot;
    QList<QPair<QString, PageBuilder>> authRoutes;
    QList<QPair<QString, PageBuilder>> pages;
    FeedbackOpener feedback;
    QString lastCode;
    QDateTime lastCodeTime;
};

RouterState &state()
{
    static RouterState s;
    return s;
}

std::optional<QString> textArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The move itself: back to the start route, then (after the next frame) the slot.
Route mainSectionRoute(std::function<void(DesktopShellBridge &)> callSlot,
                       std::function<bool(const DesktopShellBridge &)> hasSlot)
{
    Route route;
    route.kind = Route::Kind::mainSection;
    route.action = [callSlot = std::move(callSlot), hasSlot = std::move(hasSlot)] {
        if (AppRouter::hasPopToRoot())
            AppRouter::popToRoot();
        QTimer::singleShot(0, [callSlot, hasSlot] {
            auto &bridge = DesktopShellBridge::instance();
            if (bridge.allAbsent()) {
                Logger::warning(QStringLiteral("DesktopShellBridge 未注册（MainWindow 未挂载）"),
                                QStringLiteral("MainRoutes"));
                return;
            }
            if (hasSlot(bridge))
                callSlot(bridge);
        });
    };
    return route;
}

std::optional<Route> mainSectionFor(const RouteSettings &settings)
{
    const QString &name = settings.name;
    const QVariantMap &args = settings.arguments;
    if (name == QStringLiteral("/agent-workspace")) {
        const QVariant flag = args.value(QStringLiteral("actionCenter"));
        const bool actionCenter = flag.typeId() == QMetaType::Bool && flag.toBool();
        return mainSectionRoute([actionCenter](auto &b) { b.openAgentWorkspace(actionCenter); },
                                [](const auto &b) { return bool(b.openAgentWorkspace); });
    }
    if (name == QStringLiteral("/contacts"))
        return mainSectionRoute([](auto &b) { b.openClients(); }, [](const auto &b) { return bool(b.openClients); });
    if (name == QStringLiteral("/pending")) {
        const auto clientName = textArgument(args, QStringLiteral("clientName"));
        return mainSectionRoute([clientName](auto &b) { b.openPending(clientName); },
                                [](const auto &b) { return bool(b.openPending); });
    }
    if (name == QStringLiteral("/timeline")) {
        const QVariant value = args.value(QStringLiteral("periodIndex"));
        const int period = value.typeId() == QMetaType::Int ? value.toInt() : 0;
        return mainSectionRoute([period](auto &b) { b.openTimeline(period); },
                                [](const auto &b) { return bool(b.openTimeline); });
    }
    if (name == QStringLiteral("/contracts"))
        return mainSectionRoute([](auto &b) { b.openContracts(); },
                                [](const auto &b) { return bool(b.openContracts); });
    if (name == QStringLiteral("/sales-funnel"))
        return mainSectionRoute([](auto &b) { b.openSalesFunnel(); },
                                [](const auto &b) { return bool(b.openSalesFunnel); });
    if (name == QStringLiteral("/settings"))
        return mainSectionRoute([](auto &b) { b.openSettings(); },
                                [](const auto &b) { return bool(b.openSettings); });
    return std::nullopt;
}

Route errorRoute(const QString &message)
{
    Route route;
    route.build = [message] { return buildRouteErrorPage(message); };
    return route;
}

std::optional<Route> fromTable(const QList<QPair<QString, PageBuilder>> &table, const RouteSettings &settings,
                               Route::Kind kind)
{
    for (const auto &[name, builder] : table) {
        if (name != settings.name)
            continue;
        Route route;
        route.kind = kind;
        route.build = [builder, settings] {
            QString error;
            QWidget *page = builder(settings.arguments, &error);
            return page ? page : buildRouteErrorPage(error);
        };
        return route;
    }
    return std::nullopt;
}

} // namespace

void AppRouter::attach(Navigator *navigator, std::function<void()> popToRoot)
{
    state().navigator = navigator;
    state().popToRoot = std::move(popToRoot);
}

Navigator *AppRouter::navigator()
{
    return state().navigator;
}

bool AppRouter::hasPopToRoot()
{
    return bool(state().popToRoot);
}

QCoro::Task<> AppRouter::pushNamed(QString name, QVariantMap arguments)
{
    QPointer<Navigator> navigator = state().navigator;
    if (!navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), kRouterTag);
        co_return;
    }
    auto pushed = navigator->pushNamed(std::move(name), std::move(arguments));
    co_await pushed;
}

void AppRouter::popToRoot()
{
    if (!state().navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), kRouterTag);
        return;
    }
    state().navigator->popUntilFirst();
}

void RouteTable::registerAuthRoute(const QString &name, PageBuilder builder)
{
    auto &routes = state().authRoutes;
    routes.removeIf([&](const auto &entry) { return entry.first == name; });
    routes.append({name, std::move(builder)});
}

void RouteTable::registerPage(const QString &name, PageBuilder builder)
{
    auto &pages = state().pages;
    pages.removeIf([&](const auto &entry) { return entry.first == name; });
    pages.append({name, std::move(builder)});
}

void RouteTable::resetForTests()
{
    state().authRoutes.clear();
    state().pages.clear();
    state().navigator = nullptr;
    state().popToRoot = nullptr;
}

bool isMainSectionRoute(const QString &name)
{
    return mainSectionFor(RouteSettings{name, {}}).has_value();
}

Route onGenerateRoute(const RouteSettings &settings)
{
    if (settings.name == QStringLiteral("/reset-password")) {
        const auto token = textArgument(settings.arguments, QStringLiteral("token"));
        if (!token || token->isEmpty()) {
            Route route;
            route.build = [] { return buildInvalidResetLinkPage(); };
            return route;
        }
        if (auto route = fromTable(state().authRoutes, settings, Route::Kind::page))
            return *route;
        return errorRoute(QStringLiteral("未找到路由: ") + settings.name);
    }
    return resolveRoute(settings);
}

Route resolveRoute(const RouteSettings &settings)
{
    if (auto route = mainSectionFor(settings))
        return *route;
    if (auto route = fromTable(state().authRoutes, settings, Route::Kind::page))
        return *route;
    if (settings.name == QStringLiteral("/client") && !settings.arguments.contains(QStringLiteral("client")))
        return errorRoute(QStringLiteral("缺少客户对象"));
    if (auto route = fromTable(state().pages, settings, Route::Kind::fadePage))
        return *route;
    return errorRoute(QStringLiteral("未找到路由: ") + settings.name);
}

QWidget *buildRouteErrorPage(const QString &message)
{
    std::function<void()> onReport;
    auto *body = new QWidget;
    if (const auto &open = feedbackOpener()) {
        QPointer<QWidget> context = body;
        onReport = [open, context, message] { open(context, QStringLiteral("路由错误"), message); };
    }
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *card = new ErrorCard(QStringLiteral("路由错误"), message, {}, onReport, false);
    layout->addWidget(card, 0, Qt::AlignCenter);
    auto *page = new PageFrame(QStringLiteral("路由错误"), body, true);
    page->setObjectName(QStringLiteral("routeErrorPage"));
    page->setProperty("errorMessage", message);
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

void setFeedbackOpener(FeedbackOpener opener)
{
    state().feedback = std::move(opener);
}

const FeedbackOpener &feedbackOpener()
{
    return state().feedback;
}

bool isMcpOAuthCallback(const QUrl &uri)
{
    if (uri.scheme().toLower() != QStringLiteral("corvana"))
        return false;
    return uri.host().toLower() == QStringLiteral("mcp-oauth-callback")
        || uri.path().toLower() == QStringLiteral("/mcp-oauth-callback");
}

bool isDuplicateDeepLink(const QString &code, const QDateTime &now)
{
    auto &s = state();
    if (code == s.lastCode && s.lastCodeTime.isValid() && s.lastCodeTime.msecsTo(now) < 10'000)
        return true;
    s.lastCode = code;
    s.lastCodeTime = now;
    return false;
}

void resetDeepLinkDuplicatesForTests()
{
    state().lastCode.clear();
    state().lastCodeTime = QDateTime();
}

} // namespace corvana
