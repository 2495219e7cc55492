/*
 * Keeps contacts in the local_contacts table and pairs each local change with an outbox entry for
 * the sync. The async methods wrap a static step in a job, hand writes to writeWithOutbox and read
 * the outcome from a shared result after the await. The steps do the actual work inside savepoints
 * and hand their outbox entries back through a vector, so another caller's job can combine several
 * of them. Within a step the order matters: name lookup, write, read back, queue, then the
 * client's contact count.
 */
#include "app/crm/contacts/record/local_contact_repo.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

namespace corvana {

namespace {

const QString repoPrefix = QStringLiteral("local_contact_repo");

using T = LocalContactsTable;

bool hasValueText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

std::optional<LocalContact> rowById(LocalDbSession &s, const QString &id, const QString &clientFilter = {})
{
    LocalQuery q = LocalQuery::of<T>();
    q.setFilter(byId(T::id.index, id));
    // With a filter the row must match both the id and the client, so a contact of another client
    // looks the same as a missing one. An empty filter accepts whichever client owns it.
    if (!clientFilter.isEmpty())
        q.filter().allOf(byId(T::clientId.index, clientFilter));
    q.limit(1);
    auto rows = s.selectRows<T>(q);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Callers pass the row as read back after the write, so the payload is built from the stored
// values and not just from the columns that changed.
void queueChange(std::vector<OutboxChange> &outbox, const LocalContact &row, const QString &op, const DateTime &at)
{
    outbox.push_back({sync_entity::contact, row.get(T::id), op, contactChangePayload(row, op), at});
}

// The nine optional fields of an input, each written only when given.
void setGivenFields(LocalContactsCompanion &row, const ContactInput &in)
{
    // An absent value leaves its column out of the companion, so an update does not touch it. An
    // empty text is present and is written. mergeIntoExisting relies on this to see whether there
    // is anything to write.
    auto given = [&](auto column, const std::optional<QString> &value) {
        if (value)
            row.set(column, value);
    };
    given(T::phone, in.phone);
    given(T::email, in.email);
    given(T::address, in.address);
    given(T::notes, in.notes);
    given(T::nickname, in.nickname);
    given(T::gender, in.gender);
    given(T::department, in.department);
    given(T::position, in.position);
    given(T::wechat, in.wechat);
}

// Jobs are built in plain functions: GCC miscompiles captures of coroutine
// parameters made inside a coroutine body.
LocalWriteJob createJob(ContactInput input, std::shared_ptr<ContactStepResult> result)
{
    // The job and the waiting coroutine share ownership of the result, so it exists for whichever
    // finishes last. The outbox list is local to the lambda, so a run starts with an empty one.
    return [input = std::move(input), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalContactRepo::createIn(s, input, outbox);
        return outbox;
    };
}

LocalWriteJob updateJob(QString id, ContactInput input, std::shared_ptr<ContactStepResult> result)
{
    return [id = std::move(id), input = std::move(input), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalContactRepo::updateIn(s, id, input, outbox);
        return outbox;
    };
}

LocalWriteJob deleteJob(QString id, QString clientId, std::shared_ptr<bool> deleted)
{
    return [id = std::move(id), clientId = std::move(clientId), deleted](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *deleted = LocalContactRepo::deleteIn(s, id, clientId, outbox);
        return outbox;
    };
}

std::function<std::optional<std::vector<Contact>>(LocalDbSession &)> listJob(QString clientId)
{
    return [clientId = std::move(clientId)](LocalDbSession &s) {
        // Always holds a list, empty for a client without contacts. The optional is there for the
        // repository interface, where none stands for a failed fetch.
        return std::optional<std::vector<Contact>>(LocalContactRepo::listByClientIn(s, clientId));
    };
}

std::function<std::optional<Contact>(LocalDbSession &)> getJob(QString id, QString clientFilter)
{
    return [id = std::move(id), clientFilter = std::move(clientFilter)](LocalDbSession &s) {
        return LocalContactRepo::getByIdIn(s, id, clientFilter);
    };
}

// Raised when writeWithOutbox answers false. By then the shared result may describe a change that
// was undone, so it must not be returned.
[[noreturn]] void raiseOutboxFailure()
{
    throw LocalWriteError("local_contact_repo: outbox enqueue failed, the change was rolled back");
}

} // namespace

LocalContactRepo::LocalContactRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<Contact> LocalContactRepo::getByIdIn(LocalDbSession &s, const QString &id, const QString &clientFilter)
{
    const auto row = rowById(s, id, clientFilter);
    if (!row)
        return std::nullopt;
    return contactFromRow(*row);
}

std::vector<Contact> LocalContactRepo::listByClientIn(LocalDbSession &s, const QString &clientId)
{
    std::vector<Contact> out;
    for (const auto &row : s.selectRows<T>(contactsOfClientQuery(clientId)))
        out.push_back(contactFromRow(row));
    return out;
}

std::optional<LocalContact> LocalContactRepo::findSameName(LocalDbSession &s, const std::optional<QString> &clientId,
                                                           const QString &name)
{
    // Without a client there is no match, so contacts that belong to no client may share a name
    // and createIn inserts each of them.
    if (!hasValueText(clientId))
        return std::nullopt;
    LocalQuery q = LocalQuery::of<T>();
    q.setFilter(contactNamePredicate(*clientId, name));
    q.limit(1);
    auto rows = s.selectRows<T>(q);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// None also when the client has no row on this device; a new contact is then stored without a
// company name.
std::optional<QString> LocalContactRepo::clientNameOf(LocalDbSession &s, const std::optional<QString> &clientId)
{
    if (!hasValueText(clientId))
        return std::nullopt;
    LocalQuery q = LocalQuery::of<LocalClientsTable>();
    q.setFilter(byId(LocalClientsTable::id.index, *clientId));
    q.limit(1);
    const auto rows = s.selectRows<LocalClientsTable>(q);
    if (rows.empty())
        return std::nullopt;
    return rows.front().get(LocalClientsTable::name);
}

// Stored values win over the input. With gender "F" and no nickname stored, an input of gender "M"
// and nickname "Li" writes just the nickname. The returned contact is the existing one with its
// old id, and merged is true even when nothing was written.
ContactStepResult LocalContactRepo::mergeIntoExisting(LocalDbSession &s, const LocalContact &stored,
                                                      const ContactInput &in, std::vector<OutboxChange> &outbox)
{
    ContactStepResult result;
    result.merged = true;
    const Contact before = contactFromRow(stored);
    // Its name stays empty, which does no harm because setGivenFields does not read the name.
    ContactInput fill;
    fill.nickname = fillIfEmpty(before.nickname, in.nickname);
    fill.gender = fillIfEmpty(before.gender, in.gender);
    fill.department = fillIfEmpty(before.department, in.department);
    fill.position = fillIfEmpty(before.position, in.position);
    fill.phone = fillIfEmpty(before.phone, in.phone);
    fill.email = fillIfEmpty(before.email, in.email);
    fill.wechat = fillIfEmpty(before.wechat, in.wechat);
    fill.address = fillIfEmpty(before.address, in.address);
    fill.notes = fillIfEmpty(before.notes, in.notes);
    LocalContactsCompanion row;
    setGivenFields(row, fill);
    // Must come before updatedAt is set: that would make the mask non-zero, and a repeated create
    // with nothing new would still write the row and queue an update.
    if (row.presentMask() == 0) {
        result.contact = before;
        return result;
    }
    s.savepoint([&] {
        // One time for both the row and its outbox entry, so the two agree.
        const DateTime now = DateTime::now();
        row.set(T::updatedAt, std::optional<DateTime>(now));
        s.update(row, byId(T::id.index, before.id));
        // The companion holds just the filled columns, so the full row is read back for the
        // payload and the result.
        if (const auto after = rowById(s, before.id)) {
            queueChange(outbox, *after, QStringLiteral("update"), now);
            result.contact = contactFromRow(*after);
        }
    });
    return result;
}

ContactStepResult LocalContactRepo::createIn(LocalDbSession &s, const ContactInput &in, std::vector<OutboxChange> &outbox)
{
    ContactStepResult result;
    s.savepoint([&] {
        // The return leaves the lambda only. The merge has queued its own update, and the count
        // refresh below is skipped because no contact was added.
        if (const auto same = findSameName(s, in.clientId, in.name)) {
            result = mergeIntoExisting(s, *same, in, outbox);
            return;
        }
        // The id is made on the device, so the row can be read back by it and queued before the
        // backend has seen the contact.
        const QString id = newId();
        const DateTime now = DateTime::now();
        LocalContactsCompanion row;
        row.set(T::id, id)
            .set(T::clientId, in.clientId)
            .set(T::name, in.name)
            .set(T::company, clientNameOf(s, in.clientId))
            .set(T::needsJson, QStringLiteral("[]"))
            .set(T::tagsJson, QStringLiteral("[]"))
            .set(T::createdAt, now)
            .set(T::updatedAt, std::optional<DateTime>(now));
        setGivenFields(row, in);
        s.insert(row);
        if (const auto stored = rowById(s, id)) {
            queueChange(outbox, *stored, QStringLiteral("create"), now);
            result.contact = contactFromRow(*stored);
        }
        // Comes after the insert so that the refreshed count can see the new row, and inside the
        // savepoint so that both are undone together.
        if (hasValueText(in.clientId))
            refreshClientContactCount(s, *in.clientId);
    });
    return result;
}

ContactStepResult LocalContactRepo::updateIn(LocalDbSession &s, const QString &id, const ContactInput &in,
                                             std::vector<OutboxChange> &outbox)
{
    ContactStepResult result;
    s.savepoint([&] {
        const auto stored = rowById(s, id);
        // The result keeps its defaults, no contact and nameTaken false, which tells a missing
        // contact from a refused rename.
        if (!stored)
            return;
        // A rename onto another contact's name of the same client would make two.
        const auto owner = stored->get(T::clientId);
        // The owner is taken from the stored row, not from the input. For a client with "Wang"
        // (p1) and "Li" (p2), renaming p2 to "Wang" counts one match and is refused. Saving p2 as
        // "Li" skips the lookup, so an unchanged name does not block edits to other fields.
        if (in.name != stored->get(T::name) && hasValueText(owner)
            && s.count(T::def, contactNamePredicate(*owner, in.name, id)) > 0) {
            result.nameTaken = true;
            return;
        }
        LocalContactsCompanion row;
        // The name is written on every update, unlike the optional fields, so a caller must pass
        // the current name even when it changes something else.
        row.set(T::name, in.name);
        if (hasValueText(in.clientId))
            row.set(T::company, clientNameOf(s, in.clientId));
        setGivenFields(row, in);
        row.set(T::updatedAt, std::optional<DateTime>(DateTime::now()));
        s.update(row, byId(T::id.index, id));
        if (const auto after = rowById(s, id)) {
            queueChange(outbox, *after, QStringLiteral("update"), DateTime::now());
            result.contact = contactFromRow(*after);
        }
    });
    return result;
}

bool LocalContactRepo::deleteIn(LocalDbSession &s, const QString &id, const QString &clientId,
                                std::vector<OutboxChange> &outbox)
{
    bool deleted = false;
    s.savepoint([&] {
        // Read before the removal because the owning client is still needed afterwards for the
        // count.
        const auto stored = rowById(s, id);
        // A second lookup with the client checks ownership. A contact of another client gives
        // false, with nothing detached, removed or queued.
        if (!stored || (!clientId.isEmpty() && !rowById(s, id, clientId)))
            return;
        detachContact(s, id);
        // No removed row means no outbox entry, and the step answers false.
        if (s.remove(T::def, byId(T::id.index, id)) == 0)
            return;
        deleted = true;
        const DateTime now = DateTime::now();
        // The row is gone at this point, so the payload is made from the id and the time alone.
        outbox.push_back({sync_entity::contact, id, QStringLiteral("delete"), deleteChangePayload(id, now), now});
        if (const auto owner = stored->get(T::clientId); hasValueText(owner))
            refreshClientContactCount(s, *owner);
    });
    return deleted;
}

void LocalContactRepo::upsertFromServer(LocalDbSession &s, const Contact &contact)
{
    // Goes back through the JSON form because contactFromServerJson expects it. No outbox is
    // involved, so a pulled contact is not sent up again.
    server_upsert::contact(s, contactFromServerJson(contact.toJson()));
}

// ---------------------------------------------------------------- async forms

QCoro::Task<std::optional<std::vector<Contact>>> LocalContactRepo::listByClient(QString clientId)
{
    auto job = listJob(std::move(clientId));
    auto task = m_db->readValue<std::optional<std::vector<Contact>>>(job);
    co_return co_await task;
}

QCoro::Task<std::optional<Contact>> LocalContactRepo::getById(QString contactId, QString clientFilter)
{
    auto job = getJob(std::move(contactId), std::move(clientFilter));
    auto task = m_db->readValue<std::optional<Contact>>(job);
    co_return co_await task;
}

QCoro::Task<std::optional<Contact>> LocalContactRepo::create(ContactInput input)
{
    // Filled by the job and read only after the await below has reported success.
    auto result = std::make_shared<ContactStepResult>();
    auto job = createJob(std::move(input), result);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    if (!co_await write)
        raiseOutboxFailure();
    // Holds the new contact or the completed one of the same name. The merged flag is not passed
    // on, so a caller of this form sees a merge only by the older id.
    co_return std::optional<Contact>(result->contact);
}

QCoro::Task<ContactUpdateResult> LocalContactRepo::update(QString contactId, ContactInput input)
{
    // Copied before the input is moved into the job, since the warning below still needs it.
    const QString name = input.name;
    auto result = std::make_shared<ContactStepResult>();
    auto job = updateJob(std::move(contactId), std::move(input), result);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    if (!co_await write)
        raiseOutboxFailure();
    // A refused rename is no write failure: the job ends normally with an empty outbox, so it is
    // logged and reported through nameTaken instead of thrown.
    if (result->nameTaken)
        Logger::warning(QStringLiteral("local_contact_repo: 该客户下已有联系人「") + nameForLog(name) + QStringLiteral("」，改名被拒"));
    co_return ContactUpdateResult{std::optional<Contact>(result->contact), result->nameTaken};
}

QCoro::Task<bool> LocalContactRepo::remove(QString contactId, QString clientId)
{
    auto deleted = std::make_shared<bool>(false);
    // Built before contactId is moved into the job. Contact p7 gives contact_p7.
    const QString document = QStringLiteral("contact_") + contactId;
    auto job = deleteJob(std::move(contactId), std::move(clientId), deleted);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    if (!co_await write)
        raiseOutboxFailure();
    // Runs only after the delete has gone through, so a missing contact or a delete that was
    // rolled back keeps its vectors.
    if (*deleted) {
        // Out of the agent's prompts now, not at the next index run.
        auto vectors = removeRecordVectors(m_db, {document});
        co_await vectors;
    }
    co_return bool(*deleted);
}

} // namespace corvana
