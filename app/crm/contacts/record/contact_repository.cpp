/*
 * Chooses between the device and the backend for contacts and keeps one shared repository for the
 * process. createContactForClient checks the mode itself: local data goes through the shared
 * repository, anything else straight to the cloud function.
 */
#include "app/crm/contacts/record/contact_repository.h"

#include "app/core/feature_flags.h"
#include "app/crm/contacts/record/contact_api.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

std::shared_ptr<ContactRepository> createContactRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalContactRepo>(LocalDatabase::current());
    return std::make_shared<ApiContactRepo>();
}

std::shared_ptr<ContactRepository> contactRepository()
{
    // Made on first use, so it registers with the resets then (no static initialiser).
    static RepositoryHolder<ContactRepository> holder(createContactRepository);
    return holder.get();
}

namespace {

ContactInput inputOf(const QString &clientId, const NewContactValues &v)
{
    ContactInput in;
    in.name = v.name;
    in.clientId = clientId;
    in.nickname = v.nickname;
    in.gender = v.gender;
    in.department = v.department;
    in.position = v.position;
    in.phone = v.phone;
    in.email = v.email;
    in.wechat = v.wechat;
    in.address = v.address;
    in.notes = v.notes;
    return in;
}

} // namespace

QCoro::Task<std::optional<Contact>> createContactForClient(QString clientId, NewContactValues values)
{
    if (isLocalDataMode()) {
        // Holding the pointer in the coroutine frame keeps the repository alive through the await,
        // even when a reset drops the shared one meanwhile.
        auto repository = contactRepository();
        auto create = repository->create(inputOf(clientId, values));
        co_return co_await create;
    }
    // The values go on as they are, since the cloud function takes the client id separately.
    auto create = apiCreateContact(std::move(clientId), std::move(values));
    co_return co_await create;
}

} // namespace corvana
