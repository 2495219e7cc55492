#include "app/crm/contacts/contacts_module.h"

#include "app/shell_api/shell_registry.h"
#include "app/crm/contacts/followups/followup_repository.h"

namespace corvana {

void registerContactsInto(ShellRegistry &)
{
    // A client delete also cleans the follow-ups' attachment files.
    installFollowupHooks();
}

} // namespace corvana
