#pragma once

#include "app/crm/contacts/record/contact_repository.h"
#include "app/data/sync/local_first_write.h"

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// What one write step did inside a job: the stored contact (none for no such
// contact or a refusal), whether the rename was refused for a taken name, and
// whether a create completed a same-name contact instead of adding one.
struct ContactStepResult
{
    std::optional<Contact> contact{};
    bool nameTaken = false;
    bool merged = false;
};

// Contacts of a personal space in local_contacts, every change with its outbox
// entry in the same transaction (an outbox failure throws LocalWriteError after
// the rollback). A client never collects two contacts of exactly the same name:
// a create completes the existing one, a rename onto a taken name is refused.
class LocalContactRepo : public ContactRepository
{
public:
    explicit LocalContactRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<std::optional<std::vector<Contact>>> listByClient(QString clientId) override;
    QCoro::Task<std::optional<Contact>> create(ContactInput input) override;
    QCoro::Task<ContactUpdateResult> update(QString contactId, ContactInput input) override;
    QCoro::Task<bool> remove(QString contactId, QString clientId) override;
    // A non-empty filter also asks for that client (the ownership check of a delete).
    QCoro::Task<std::optional<Contact>> getById(QString contactId, QString clientFilter = {});

    // --- steps for a caller's own job (several writes in one transaction) ---
    // Each runs in a savepoint and appends the outbox changes it owes; the
    // same-name lookups run here, inside the transaction, so two racing saves
    // cannot both insert.
    static ContactStepResult createIn(LocalDbSession &s, const ContactInput &input, std::vector<OutboxChange> &outbox);
    static ContactStepResult updateIn(LocalDbSession &s, const QString &contactId, const ContactInput &input,
                                      std::vector<OutboxChange> &outbox);
    static bool deleteIn(LocalDbSession &s, const QString &contactId, const QString &clientId,
                         std::vector<OutboxChange> &outbox);
    // Fills the stored row's empty fields from the input; writes nothing when none fills.
    static ContactStepResult mergeIntoExisting(LocalDbSession &s, const LocalContact &row, const ContactInput &input,
                                               std::vector<OutboxChange> &outbox);
    [[nodiscard]] static std::optional<Contact> getByIdIn(LocalDbSession &s, const QString &contactId,
                                                          const QString &clientFilter = {});
    [[nodiscard]] static std::vector<Contact> listByClientIn(LocalDbSession &s, const QString &clientId);
    [[nodiscard]] static std::optional<LocalContact> findSameName(LocalDbSession &s,
                                                                  const std::optional<QString> &clientId,
                                                                  const QString &name);
    [[nodiscard]] static std::optional<QString> clientNameOf(LocalDbSession &s, const std::optional<QString> &clientId);
    // A contact pulled from the backend, written as it came; queues nothing.
    static void upsertFromServer(LocalDbSession &s, const Contact &contact);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
