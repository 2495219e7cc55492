/*
 * Keeps contracts in the local database and queues their changes for sync. The async methods wrap
 * their work in a job: reads go through readValue, writes through runWrite, which hands the job's
 * outbox entries to writeWithOutbox. The static steps (createIn, updateIn, removeIn) do the real
 * writing inside a savepoint, so a caller can also combine them in a job of its own. Beyond the
 * contract row they move the linked deal's stage and refresh the client's contract count. A
 * write's outcome travels through a shared result that is read only once the write has been
 * awaited.
 */
#include "app/crm/contracts/local_contract_repo.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/replaced_ids.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

#include <QHash>

#include <cmath>

namespace corvana {

namespace {

using ContractCols = LocalContractsTable;

const QString repoPrefix = QStringLiteral("local_contract_repo");
// Creating a contract moves its deal to this stage; an undo puts the deal back only if it is found
// in this stage.
const QString wonStage = QStringLiteral("won");

// Raises the error type that callers of this repository expect for a rejected write. Being
// noreturn, it lets dateOf end on a refusal without a return value. Thrown inside a job, it also
// stops that job before it can hand over its outbox entries.
[[noreturn]] void refuse(const QString &why)
{
    throw LocalWriteError((QStringLiteral("local_contract_repo: ") + why).toStdString());
}

// Keeps a JSON null apart from text, so that a nullable column can be cleared and a required one
// can fall back with value_or. The qualified call inside goes to the json helper, not back to this
// function.
std::optional<QString> textOf(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    return json::textOf(v);
}

// A date field: null and "" clear it; any other text must be a date-time. A
// text the device cannot read is refused: sent as none it would wipe the
// server's date.
std::optional<DateTime> dateOf(const Json &v, const char *key)
{
    if (v.is_null())
        return std::nullopt;
    // Only strings can be dates. A number or a boolean skips this block and reaches the refusal at
    // the end, as unreadable text does, while a string of blanks counts as empty after trimming
    // and clears the date.
    if (v.is_string()) {
        const QString text = QString::fromStdString(v.get<std::string>()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        if (auto parsed = tryParseDateTime(text))
            return parsed;
    }
    refuse(QStringLiteral("%1 is not a date: %2").arg(QLatin1String(key), json::textOf(v)));
}

// Null clears the reminder. A fraction is cut toward zero, not rounded, so 7.9 is stored as 7. A
// value that is not finite is refused first, because converting it to an integer has no defined
// result.
std::optional<qint64> reminderOf(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        refuse(QStringLiteral("reminder_days is not a number: ") + json::textOf(v));
    const double d = v.get<double>();
    if (!std::isfinite(d))
        refuse(QStringLiteral("reminder_days is not a number"));
    return qint64(std::trunc(d));
}

// A deal id a sync replaced (a form opened before it) names the deal that took its place.
void mapReplacedDeal(LocalDbSession &s, const Json &fields, LocalContractsCompanion &row)
{
    // Must run after fieldRow, since it overwrites the project id set there with the current one.
    // Without the key the column stays as fieldRow left it, so an update that does not mention the
    // deal leaves the deal alone.
    if (fields.is_object() && fields.contains("project_id"))
        row.set(ContractCols::projectId, currentIdIn(s, sync_entity::project, textOf(fields.at("project_id"))));
}

// The columns of the keys the map holds; a create fills the others with their defaults.
LocalContractsCompanion fieldRow(const Json &fields, bool create)
{
    // An update sets just the columns whose keys are present, and the rest of the stored row stays
    // untouched. A create visits each column handled below: an absent key reads as null and ends
    // as none or as the column's default, so a create without a status is stored as "draft".
    LocalContractsCompanion row;
    const Json none = nullptr;
    auto has = [&](const char *key) { return fields.is_object() && fields.contains(key); };
    auto value = [&](const char *key) -> const Json & { return has(key) ? fields.at(key) : none; };
    auto take = [&](const char *key) { return create || has(key); };

    if (take("company_id"))
        row.set(ContractCols::clientId, textOf(value("company_id")).value_or(QString()));
    if (take("project_id"))
        row.set(ContractCols::projectId, textOf(value("project_id")));
    // Two keys feed one column, and customer_id wins whenever it is present, even as null:
    // {"customer_id": null, "contact_id": "c1"} clears the contact. An empty id is stored as none,
    // so the column holds either a real id or nothing.
    if (create || has("customer_id") || has("contact_id")) {
        const auto contact = textOf(has("customer_id") ? value("customer_id") : value("contact_id"));
        row.set(ContractCols::contactId, contact && !contact->isEmpty() ? contact : std::nullopt);
    }
    if (take("contract_no"))
        row.set(ContractCols::contractNo, textOf(value("contract_no")));
    if (take("title"))
        row.set(ContractCols::title, textOf(value("title")).value_or(QString()));
    if (take("contract_type"))
        row.set(ContractCols::contractType, textOf(value("contract_type")).value_or(QStringLiteral("one_time")));
    if (take("status"))
        row.set(ContractCols::status, textOf(value("status")).value_or(QStringLiteral("draft")));
    if (take("amount"))
        row.set(ContractCols::amount, textOf(value("amount")));
    if (take("currency"))
        row.set(ContractCols::currency, textOf(value("currency")).value_or(QStringLiteral("CNY")));
    if (take("signed_date"))
        row.set(ContractCols::signedDate, dateOf(value("signed_date"), "signed_date"));
    if (take("start_date"))
        row.set(ContractCols::startDate, dateOf(value("start_date"), "start_date"));
    if (take("end_date"))
        row.set(ContractCols::endDate, dateOf(value("end_date"), "end_date"));
    // Only a JSON true switches this on; null, a number or the text "true" is stored as false.
    if (take("is_renewable")) {
        const Json &v = value("is_renewable");
        row.set(ContractCols::isRenewable, v.is_boolean() && v.get<bool>());
    }
    if (take("reminder_days"))
        row.set(ContractCols::reminderDays, reminderOf(value("reminder_days")));
    if (take("payment_terms"))
        row.set(ContractCols::paymentTerms, textOf(value("payment_terms")));
    if (take("notes"))
        row.set(ContractCols::notes, textOf(value("notes")));
    if (take("owner_id"))
        row.set(ContractCols::ownerId, textOf(value("owner_id")));
    if (take("owner_name"))
        row.set(ContractCols::ownerName, textOf(value("owner_name")));
    if (take("tags")) {
        // Null becomes an empty array, so the column holds "[]" rather than the text "null".
        const Json &v = value("tags");
        row.set(ContractCols::tagsJson, json::dump(v.is_null() ? Json::array() : v));
    }
    return row;
}

// Takes the whole stored row, not just the changed fields, so callers read the row back after
// writing and pass that. The cleared list names fields for the payload that the user emptied; a
// create has none.
void queueContract(std::vector<OutboxChange> &outbox, const LocalContract &row, const QString &op,
                   const QStringList &cleared, const DateTime &at)
{
    outbox.push_back({sync_entity::contract, row.get(ContractCols::id), op, contractChangePayload(row, op, cleared), at});
}

LocalQuery clientContractsQuery(const QString &clientId)
{
    LocalQuery q = LocalQuery::of<ContractCols>();
    q.where(ContractCols::clientId, CompareOp::equal, clientId);
    // The id as second sort key gives contracts with the same creation time a fixed order.
    q.orderBy(ContractCols::createdAt, true).orderBy(ContractCols::id, true);
    return q;
}

// Local rows hold ids only: the names come from the rows they point at, each
// read once per list; a gone row leaves the name empty.
void fillNames(LocalDbSession &s, std::vector<Contract> &contracts)
{
    QHash<QString, std::optional<QString>> clients, deals, contacts;
    // The table argument only carries its type, which selects the table to read. Each table has
    // its own cache, so equal ids in two tables cannot mix up their names. A row that is gone is
    // cached too, as none: twenty contracts of a deleted client cost one lookup, not twenty.
    auto nameOf = [&s](auto table, QHash<QString, std::optional<QString>> &cache,
                       const QString &id) -> std::optional<QString> {
        using Table = decltype(table);
        if (id.isEmpty())
            return std::nullopt;
        auto found = cache.constFind(id);
        if (found != cache.constEnd())
            return *found;
        const auto row = s.rowById<Table>(id);
        std::optional<QString> name;
        if (row)
            name = row->get(Table::name);
        cache.insert(id, name);
        return name;
    };
    for (Contract &c : contracts) {
        // A name the contract already carries is kept; only absent ones are looked up.
        if (!c.companyName)
            c.companyName = nameOf(LocalClientsTable{}, clients, c.companyId);
        if (!c.projectName && c.projectId)
            c.projectName = nameOf(LocalProjectsTable{}, deals, *c.projectId);
        if (!c.customerName && c.customerId)
            c.customerName = nameOf(LocalContactsTable{}, contacts, *c.customerId);
    }
}

std::function<ContractPage(LocalDbSession &)> listJob(qint64 skip, QString status, QString type, QString search)
{
    return [=](LocalDbSession &s) {
        LocalQuery q = contractListQuery(status, type, search);
        ContractPage page;
        // Counted before the limit is set and with the same filter, so the total covers all
        // matching contracts and not just the page read below.
        page.total = s.count(ContractCols::def, q.filter());
        q.limit(ContractRepository::pageSize, skip);
        for (const auto &row : s.selectRows<ContractCols>(q))
            page.items.push_back(contractFromRow(row));
        fillNames(s, page.items);
        return page;
    };
}

std::function<std::vector<Contract>(LocalDbSession &)> clientJob(QString clientId)
{
    return [clientId = std::move(clientId)](LocalDbSession &s) {
        std::vector<Contract> out;
        for (const auto &row : s.selectRows<ContractCols>(clientContractsQuery(clientId)))
            out.push_back(contractFromRow(row));
        fillNames(s, out);
        return out;
    };
}

std::function<ContractStats(LocalDbSession &)> statsJob()
{
    return [](LocalDbSession &s) {
        ContractStats stats;
        const DateTime now = DateTime::now();
        const DateTime soon = now.addSeconds(30LL * 24 * 3600);
        // Reads the whole table and sorts the rows out here: each row counts toward the total, but
        // only active ones go on to the expiry and amount figures.
        for (const auto &row : s.selectRows<ContractCols>(LocalQuery::of<ContractCols>())) {
            ++stats.total;
            if (row.get(ContractCols::status) != QLatin1String("active"))
                continue;
            ++stats.active;
            // Both ends of the window count, to the microsecond. With now at 1 March 10:00 UTC, an
            // end on 31 March 10:00 is expiring soon and one a minute later is not. A contract
            // without an end date never counts here.
            const auto end = row.get(ContractCols::endDate);
            if (end && end->microsecondsSinceEpoch() >= now.microsecondsSinceEpoch()
                && end->microsecondsSinceEpoch() <= soon.microsecondsSinceEpoch())
                ++stats.expiringSoon;
            // Amounts are stored as text. One that is empty or does not parse adds nothing to the
            // sums, though its contract has already been counted as active. Two CNY contracts of
            // 100 and 50 and a USD one of 20 give 150 under CNY, 20 under USD and a total of 150.
            bool ok = false;
            const double amount = row.get(ContractCols::amount).value_or(QString()).trimmed().toDouble(&ok);
            if (ok && std::isfinite(amount))
                stats.amountsByCurrency[normalizeCurrency(row.get(ContractCols::currency))] += amount;
        }
        // Amounts of different currencies are never added up.
        stats.totalAmount = stats.amountsByCurrency.value(QStringLiteral("CNY"), 0);
        return stats;
    };
}

std::function<std::optional<Contract>(LocalDbSession &)> getJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return LocalContractRepo::getByIdIn(s, id); };
}

// Jobs are built in plain functions: GCC miscompiles captures of coroutine
// parameters made inside a coroutine body.
LocalWriteJob createJob(Json fields, std::shared_ptr<ContractCreated> result)
{
    // The job fills the shared result while it runs, before the write is known to be committed.
    // The result may therefore be used only after runWrite has returned normally; when runWrite
    // throws, the caller never gets to read it.
    return [fields = std::move(fields), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalContractRepo::createIn(s, fields, outbox);
        return outbox;
    };
}

LocalWriteJob updateJob(QString id, Json fields, std::shared_ptr<std::optional<Contract>> result)
{
    return [id = std::move(id), fields = std::move(fields), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalContractRepo::updateIn(s, id, fields, outbox);
        return outbox;
    };
}

LocalWriteJob removeJob(QString id, std::optional<ContractDealMove> restore, std::shared_ptr<bool> result)
{
    return [id = std::move(id), restore = std::move(restore), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalContractRepo::removeIn(s, id, restore, outbox);
        return outbox;
    };
}

QCoro::Task<void> runWrite(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), repoPrefix, std::move(job));
    // A false return means the rollback has already happened. Turning it into an exception keeps
    // callers from reading the shared result of a change that was not stored.
    const bool written = co_await write;
    if (!written)
        refuse(QStringLiteral("outbox enqueue failed, the change was rolled back"));
}

} // namespace

LocalContractRepo::LocalContractRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<Contract> LocalContractRepo::getByIdIn(LocalDbSession &s, const QString &id)
{
    const auto row = s.rowById<ContractCols>(id);
    if (!row)
        return std::nullopt;
    return contractFromRow(*row);
}

ContractCreated LocalContractRepo::createIn(LocalDbSession &s, const Json &fields, std::vector<OutboxChange> &outbox)
{
    ContractCreated result;
    LocalContractsCompanion row = fieldRow(fields, true);
    mapReplacedDeal(s, fields, row);
    const QString id = newId();
    // One timestamp serves the created and updated columns and the outbox entry, so the three
    // agree exactly.
    const DateTime now = DateTime::now();
    row.set(ContractCols::id, id).set(ContractCols::createdAt, now).set(ContractCols::updatedAt, std::optional<DateTime>(now));
    s.savepoint([&] {
        s.insert(row);
        // Read back so that the queued payload and the steps below work on what the table really
        // holds, including a deal id that mapReplacedDeal changed.
        const auto stored = s.rowById<ContractCols>(id);
        if (stored)
            queueContract(outbox, *stored, QStringLiteral("create"), {}, now);
        const auto dealId = stored ? stored->get(ContractCols::projectId) : std::nullopt;
        if (dealId && !dealId->isEmpty()) {
            const auto deal = LocalProjectRepo::getByIdIn(s, *dealId);
            // The prior stage is noted before the move, since it cannot be read afterwards. A deal
            // that is already won is left alone and dealMove stays empty, so undoing this creation
            // will not touch it. The stage change shares the contract's outbox and savepoint,
            // after the contract's own entry.
            if (deal && deal->salesStage != wonStage) {
                result.dealMove = ContractDealMove{*dealId, deal->salesStage};
                (void)LocalProjectRepo::setStageIn(s, *dealId, wonStage, outbox);
            }
        }
        if (stored && !stored->get(ContractCols::clientId).isEmpty())
            refreshClientContractCount(s, stored->get(ContractCols::clientId));
        result.contract = getByIdIn(s, id);
    });
    return result;
}

std::optional<Contract> LocalContractRepo::updateIn(LocalDbSession &s, const QString &id, const Json &fields,
                                                    std::vector<OutboxChange> &outbox)
{
    LocalContractsCompanion row = fieldRow(fields, false);
    mapReplacedDeal(s, fields, row);
    std::optional<Contract> result;
    s.savepoint([&] {
        // The old row tells whether the id exists and which client the contract belonged to; after
        // the update that client id would be gone. An unknown id leaves here with nothing written
        // or queued.
        const auto before = s.rowById<ContractCols>(id);
        if (!before)
            return;
        const QString oldClient = before->get(ContractCols::clientId);
        const bool movesClient = fields.is_object() && fields.contains("company_id");
        const QString newClient = movesClient ? textOf(fields.at("company_id")).value_or(QString()) : oldClient;
        const DateTime now = DateTime::now();
        row.set(ContractCols::updatedAt, std::optional<DateTime>(now));
        s.update(row, byId(ContractCols::id.index, id));
        const auto after = s.rowById<ContractCols>(id);
        if (!after)
            return;
        queueContract(outbox, *after, QStringLiteral("update"), contractClearedFields(fields, *after), now);
        // Moving a contract from client A to client B changes two counts, so both are refreshed,
        // and only after the row has been updated. An update that keeps the client skips this.
        if (!newClient.isEmpty() && newClient != oldClient) {
            refreshClientContractCount(s, newClient);
            if (!oldClient.isEmpty())
                refreshClientContractCount(s, oldClient);
        }
        result = contractFromRow(*after);
    });
    return result;
}

bool LocalContractRepo::removeIn(LocalDbSession &s, const QString &id, const std::optional<ContractDealMove> &restore,
                                 std::vector<OutboxChange> &outbox)
{
    bool removed = false;
    s.savepoint([&] {
        // Read before the delete, because the client id is needed afterwards to refresh that
        // client's count. If the delete hits no row, nothing is queued and no deal is moved back,
        // so a repeated undo has no effect.
        const auto before = s.rowById<ContractCols>(id);
        const DateTime now = DateTime::now();
        if (s.remove(ContractCols::def, byId(ContractCols::id.index, id)) == 0)
            return;
        removed = true;
        outbox.push_back({sync_entity::contract, id, QStringLiteral("delete"), deleteChangePayload(id, now), now});
        if (before && !before->get(ContractCols::clientId).isEmpty())
            refreshClientContractCount(s, before->get(ContractCols::clientId));
        // The undo of a creation: the deal goes back only while nothing else moved it.
        if (restore && !restore->dealId.isEmpty()) {
            const auto deal = LocalProjectRepo::getByIdIn(s, restore->dealId);
            if (deal && deal->salesStage == wonStage && restore->priorStage != wonStage)
                (void)LocalProjectRepo::setStageIn(s, restore->dealId, restore->priorStage, outbox);
        }
    });
    return removed;
}

// ---------------------------------------------------------------- async forms

QCoro::Task<ContractPage> LocalContractRepo::list(qint64 skip, std::optional<QString> status,
                                                  std::optional<QString> type, std::optional<QString> search)
{
    // An absent filter reaches contractListQuery as an empty string.
    auto task = m_db->readValue<ContractPage>(listJob(skip, status.value_or(QString()), type.value_or(QString()),
                                                      search.value_or(QString())));
    co_return co_await task;
}

QCoro::Task<std::optional<ContractStats>> LocalContractRepo::statistics()
{
    auto task = m_db->readValue<ContractStats>(statsJob());
    ContractStats stats = co_await task;
    co_return std::optional<ContractStats>(std::move(stats));
}

QCoro::Task<std::vector<Contract>> LocalContractRepo::listForClient(QString clientId)
{
    auto task = m_db->readValue<std::vector<Contract>>(clientJob(std::move(clientId)));
    co_return co_await task;
}

QCoro::Task<std::optional<Contract>> LocalContractRepo::getById(QString id)
{
    auto task = m_db->readValue<std::optional<Contract>>(getJob(std::move(id)));
    co_return co_await task;
}

QCoro::Task<ContractCreated> LocalContractRepo::createWithDeal(Json fields)
{
    auto result = std::make_shared<ContractCreated>();
    auto write = runWrite(m_db, createJob(std::move(fields), result));
    co_await write;
    // The contract is read again once the write is done, so the caller gets the committed row.
    // dealMove is kept from the job, as it cannot be worked out from the stored data.
    if (result->contract) {
        auto read = getById(result->contract->id);
        result->contract = co_await read;
    }
    co_return ContractCreated(*result);
}

QCoro::Task<std::optional<Contract>> LocalContractRepo::create(Json fields)
{
    auto task = createWithDeal(std::move(fields));
    ContractCreated created = co_await task;
    co_return created.contract;
}

QCoro::Task<std::optional<Contract>> LocalContractRepo::update(QString id, Json fields)
{
    auto result = std::make_shared<std::optional<Contract>>();
    // The id is copied into the job rather than moved, because the read after the write still
    // needs it.
    auto write = runWrite(m_db, updateJob(id, std::move(fields), result));
    co_await write;
    if (!*result)
        co_return std::nullopt;
    auto read = getById(id);
    co_return co_await read;
}

QCoro::Task<bool> LocalContractRepo::remove(QString id)
{
    // Without a restore the deal keeps its stage, even if this contract's creation had moved it to
    // won.
    auto task = remove(std::move(id), std::nullopt);
    co_return co_await task;
}

QCoro::Task<bool> LocalContractRepo::remove(QString id, std::optional<ContractDealMove> restore)
{
    auto result = std::make_shared<bool>(false);
    auto write = runWrite(m_db, removeJob(std::move(id), std::move(restore), result));
    co_await write;
    co_return bool(*result);
}

void LocalContractRepo::upsertFromServerIn(LocalDbSession &s, const Contract &contract)
{
    // The record's own columns; the device's reminder and sync columns stay out.
    const LocalContract row = contract.toRow();
    LocalContractsCompanion c;
    // Copying by column index takes along any column later added to the table, so a new column
    // that belongs to the device alone has to be excluded here as well.
    for (int i = 0; i < ContractCols::def.columnCount(); ++i)
        if (i != ContractCols::lastReminderAt.index && i != ContractCols::syncedAt.index && i != ContractCols::syncStatus.index)
            c.setValue(i, row.value(i));
    server_upsert::contract(s, c);
    if (!contract.companyId.isEmpty())
        refreshClientContractCount(s, contract.companyId);
}

} // namespace corvana
