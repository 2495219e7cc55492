#pragma once

#include "app/core/shell/navigator.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

// Holder of the root navigator and the return-to-start function; set once by
// the root view. Without a navigator every call logs "Navigator未初始化".
class AppRouter
{
public:
    static void attach(Navigator *navigator, std::function<void()> popToRoot);
    [[nodiscard]] static Navigator *navigator();
    [[nodiscard]] static bool hasPopToRoot();

    // Completes when the pushed route is popped.
    static QCoro::Task<> pushNamed(QString name, QVariantMap arguments = {});
    static void popToRoot();
};

// A page of a named route; `error` set (and null returned) for bad arguments.
using PageBuilder = std::function<QWidget *(const QVariantMap &arguments, QString *error)>;

// Routes whose pages live in other areas; they register when they are linked in.
class RouteTable
{
public:
    static void registerAuthRoute(const QString &name, PageBuilder builder);
    static void registerPage(const QString &name, PageBuilder builder);
    static void resetForTests();
};

// The main-section routes: they pop to the start route and move the main window.
[[nodiscard]] bool isMainSectionRoute(const QString &name);

// "/" and a missing name are the caller's start route; everything else.
[[nodiscard]] Route onGenerateRoute(const RouteSettings &settings);
[[nodiscard]] Route resolveRoute(const RouteSettings &settings);

// The page for a route that cannot be shown.
[[nodiscard]] QWidget *buildRouteErrorPage(const QString &message);
[[nodiscard]] QWidget *buildInvalidResetLinkPage();

// The feedback dialog (owned by a later area); without it the report action is off.
using FeedbackOpener = std::function<void(QWidget *context, const QString &pageName, const QString &errorText)>;
void setFeedbackOpener(FeedbackOpener opener);
[[nodiscard]] const FeedbackOpener &feedbackOpener();

// "corvana" URL whose host or path is the MCP OAuth callback (any letter case).
[[nodiscard]] bool isMcpOAuthCallback(const QUrl &uri);
// The same code again within 10 s of its last delivery.
[[nodiscard]] bool isDuplicateDeepLink(const QString &code, const QDateTime &now = QDateTime::currentDateTime());
void resetDeepLinkDuplicatesForTests();

} // namespace corvana
