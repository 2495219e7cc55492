/*
 * Fills the registry slot through which a client delete reaches the clean-up of follow-up
 * attachments, so the clients' code can call it without including this area.
 */
#include "app/crm/contacts/contacts_module.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

QCoro::Task<int> cleanupOrphanFollowupAttachments(std::shared_ptr<LocalDatabase> db)
{
    // Lives in this coroutine's frame, so it lasts until the clean-up has finished.
    FollowupAttachLocal store(std::move(db));
    auto task = store.cleanupOrphans();
    co_return co_await task;
}

} // namespace

void registerContactsInto(ShellRegistry &registry)
{
    // A client delete also cleans the follow-ups' attachment files.
    registry.setSlot<AreaSlot::orphanAttachmentCleanup>(cleanupOrphanFollowupAttachments);
}

} // namespace corvana
