/*
 * Registers "/goals" as a page route that builds a new GoalsPage for each request.
 */
#include "app/insights/goals/goals_module.h"

#include "app/insights/goals/goals_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerGoalsInto(ShellRegistry &registry)
{
    registry.addRoute({QStringLiteral("/goals"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           return new GoalsPage([] {
                               // The navigator is looked up when back is pressed, not at
                               // registration, and a null one makes the press do nothing.
                               if (Navigator *navigator = AppRouter::navigator())
                                   navigator->pop();
                           });
                       },
                       false});
}

} // namespace corvana
