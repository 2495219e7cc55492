/*
 * Registers the schedule section and a /schedule route, each building a fresh SchedulePage on
 * request; the route wraps its page in a PageFrame whose callback pops the navigator.
 */
#include "app/insights/calendar/calendar_module.h"

#include "app/insights/calendar/schedule_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

#include <QPointer>

namespace corvana {

void registerCalendarInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::schedule, [](const QString &) -> SectionPage * { return new SchedulePage; });
    // Its own page and controller above the main window; the toolbar carries the title.
    registry.addRoute({QStringLiteral("/schedule"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           auto *page = new SchedulePage;
                           // Weakly held, since the callback runs later than this builder: if the
                           // navigator has been destroyed by then, the pointer is null and the
                           // callback does nothing.
                           QPointer<Navigator> navigator = AppRouter::navigator();
                           auto *frame = new PageFrame(QString(), page, true, [navigator] {
                               if (navigator)
                                   navigator->pop({});
                           });
                           frame->setObjectName(QStringLiteral("schedulePageFrame"));
                           return frame;
                       },
                       false});
}

} // namespace corvana
