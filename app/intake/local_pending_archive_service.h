#pragma once

#include "app/core/json.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/record/contact.h"
#include "app/data/sync/local_first_write.h"
#include "app/intake/pending_archive_input.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// A line the archive owes the log, written on the UI thread after the job.
struct ArchiveLogLine
{
    bool isError = false;
    QString message;
    QString tag;
    QString detail{};
};

// The company values an archive brings to its client.
struct ArchiveClientFields
{
    std::optional<QString> address{};
    std::optional<QString> city{};
    std::optional<QString> clusterClientId{};
    QString clientName{};
    std::optional<QString> customerLevel{};
    std::optional<QString> email{};
    std::optional<QString> industry{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> notes{};
    std::optional<QString> phone{};
    std::optional<QString> size{};
    std::optional<QString> website{};
};

// The contact values of an archive, with the first item's phone and e-mail
// as fallbacks.
struct ArchiveContactFields
{
    std::optional<QString> address{};
    QString clientId{};
    std::optional<QString> department{};
    std::optional<QString> email{};
    std::optional<QString> gender{};
    std::optional<QString> customerName{};
    std::optional<QString> nickname{};
    std::optional<QString> phone{};
    std::optional<QString> position{};
    std::optional<QString> fallbackEmail{};
    std::optional<QString> fallbackPhone{};
    std::optional<QString> wechat{};
};

struct ArchiveContactResult
{
    std::optional<Contact> contact{};
    std::optional<QString> warning{};
};

// Archives one cluster into the local database of one tenant: client, deal
// stage, the day's AI follow-up, the items' confirmation and the contact, as
// one job with their outbox entries. A blocking failure (no item, no client,
// no item confirmed) undoes everything; a failed side step (stage, follow-up,
// contact) undoes only itself. The tenant's one database worker runs two
// archives one after the other, so the second sees the first's follow-up.
class LocalPendingArchiveService
{
public:
    explicit LocalPendingArchiveService(std::shared_ptr<LocalDatabase> db);

    // {"success", "customer_id", "company_id", "confirmed_count"[, "contact_warning"]},
    // or none when the archive failed (nothing written then).
    QCoro::Task<std::optional<Json>> archive(PendingArchiveInput input);
    // The newest client whose trimmed name is the trimmed name.
    QCoro::Task<std::optional<Client>> findClientByTrimmedName(QString name);

    // --- steps inside the archive's job ---
    static std::optional<QString> findOrCreateClient(LocalDbSession &s, const ArchiveClientFields &fields,
                                                     std::vector<OutboxChange> &outbox,
                                                     std::vector<ArchiveLogLine> &log);
    static ArchiveContactResult saveContact(LocalDbSession &s, const ArchiveContactFields &fields,
                                            std::vector<OutboxChange> &outbox, std::vector<ArchiveLogLine> &log);
    [[nodiscard]] static std::optional<Client> clientByTrimmedNameIn(LocalDbSession &s, const QString &name);
    // Throws to undo the whole job on a blocking failure.
    static Json archiveIn(LocalDbSession &s, const PendingArchiveInput &input, std::vector<OutboxChange> &outbox,
                          std::vector<ArchiveLogLine> &log);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

// The D8 merge of a text into the day's follow-up: a filled new text goes on
// a new line unless the old one already holds it; the old stays otherwise.
[[nodiscard]] std::optional<QString> appendArchiveText(const std::optional<QString> &old,
                                                       const std::optional<QString> &incoming);

} // namespace corvana
