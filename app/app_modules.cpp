/*
 * Hands one ShellRegistry to the registration function of each area in turn, and keeps no state of
 * its own. Start-up calls it right after resetting the registry and before it runs the services,
 * storage and reporting steps, so whatever an area wants run in those phases has to be registered
 * during this call. The calls run one after another on the caller's thread, and what they leave
 * behind lives in the registry.
 */
#include "app/app_modules.h"

#include "app/account/account_module.h"
#include "app/agent/assets/assets_module.h"
#include "app/agent/automations/automations_module.h"
#include "app/agent/llm/llm_module.h"
#include "app/agent/mcp/ui/mcp_module.h"
#include "app/agent/memory/memory_module.h"
#include "app/agent/models/models_module.h"
#include "app/agent/skills/skills_module.h"
#include "app/agent/workspace/workspace_module.h"
#include "app/crm/clients/clients_module.h"
#include "app/crm/clients/company/company_module.h"
#include "app/crm/clients/detail/client_detail_module.h"
#include "app/crm/clients/import/import_module.h"
#include "app/crm/clients/maintenance/maintenance_module.h"
#include "app/crm/contacts/contacts_module.h"
#include "app/crm/contracts/contracts_module.h"
#include "app/crm/first_start/first_start_module.h"
#include "app/crm/quotes/quotes_module.h"
#include "app/data/sync/sync_module.h"
#include "app/insights/calendar/calendar_module.h"
#include "app/insights/funnel/funnel_module.h"
#include "app/insights/goals/goals_module.h"
#include "app/insights/notifications/notifications_module.h"
#include "app/insights/timeline/work_log_module.h"
#include "app/installation/installation_module.h"
#include "app/intake/intake_module.h"
#include "app/settings/settings_module.h"
#include "app/shell/shell_module.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAppModules(ShellRegistry &registry)
{
    registerShellInto(registry);
    registerAccountInto(registry);
    registerSyncInto(registry);
    registerNotificationsInto(registry);
    registerClientsInto(registry);
    registerContactsInto(registry);
    registerCompanyDialogInto(registry);
    registerClientDetailInto(registry);
    registerClientImportInto(registry);
    registerClientMaintenanceInto(registry);
    registerIntakeInto(registry);
    registerContractsInto(registry);
    registerQuotesInto(registry);
    registerGoalsInto(registry);
    registerFunnelInto(registry);
    registerCalendarInto(registry);
    registerFirstStartInto(registry);
    registerAgentLlmInto(registry);
    registerMcpInto(registry);
    registerAgentSkillsInto(registry);
    registerAgentAutomationsInto(registry);
    registerAgentAssetsInto(registry);
    registerAgentMemoryInto(registry);
    registerAgentModelsInto(registry);
    // Registering builds no widget here: the workspace stores a builder that creates its page when
    // called, and a logout step that drops the undo records before the chat histories. The step's
    // slot, clearChatHistories, belongs to this area.
    registerAgentWorkspaceInto(registry);
    registerInstallationInto(registry);
    registerWorkLogInto(registry);
    registerSettingsInto(registry);
}

} // namespace corvana
