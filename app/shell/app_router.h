#pragma once

#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace corvana {

// The route table: the start route is the caller's; the rest comes from the
// shell registry's named and section routes.

// The main-section routes: they pop to the start route and move the main window.
[[nodiscard]] bool isMainSectionRoute(const QString &name);

// "/" and a missing name are the caller's start route; everything else.
[[nodiscard]] Route onGenerateRoute(const RouteSettings &settings);
[[nodiscard]] Route resolveRoute(const RouteSettings &settings);

// The page for a route that cannot be shown.
[[nodiscard]] QWidget *buildRouteErrorPage(const QString &message);
[[nodiscard]] QWidget *buildInvalidResetLinkPage();


} // namespace corvana
