/*
 * Hands the registry a builder that makes a new WorkLogPage, opened on period 0, whenever it is
 * called.
 */
#include "app/insights/timeline/work_log_module.h"

#include "app/insights/timeline/work_log_page.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerWorkLogInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::workLog, [](const QString &) -> SectionPage * { return new WorkLogPage(0); });
}

} // namespace corvana
