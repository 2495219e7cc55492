/*
 * Reads and writes the device's client rows in two layers: static steps that work in a session the
 * caller already holds, and coroutines that wrap a step in a job for the database. A write
 * coroutine shares a result object with its job, awaits writeWithOutbox and reads that object only
 * once the write is reported as done, so rows and outbox entries stand or fall together. Deletes
 * then have a second stage after the commit, for screenshot files, index documents and attachment
 * folders. Pages are read as sorted ids first and rows second, and the rows are put back into the
 * order of the ids.
 */
#include "app/crm/clients/record/local_client_repo.h"

#include "app/core/api_errors.h"
#include "app/crm/clients/record/client_descriptions.h"

#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"
#include "app/shell_api/shell_registry.h"

#include <QCoreApplication>
#include <QHash>

namespace corvana {

namespace {

const QString repoPrefix = QStringLiteral("local_client_repo");
const QString logTag = QStringLiteral("LocalFirst");

using T = LocalClientsTable;

// Takes over only the filtering part of a query. Sort, limit and offset stay behind, so that
// listIn can use one predicate for the page, the total and the facets.
ClientListCriteria criteriaOf(const ClientQuery &q)
{
    return ClientListCriteria{q.search, q.levels, q.stages, q.industries, q.cities, q.sizes, q.filters};
}

// Two levels, facet to value to count: a facet f with a twice and b once becomes {"f": {"a": 2,
// "b": 1}}. A facet without values still gets its key, with an empty object.
Json facetsJson(const FacetCounts &facets)
{
    Json out = Json::object();
    for (auto it = facets.cbegin(); it != facets.cend(); ++it) {
        Json counts = Json::object();
        for (auto c = it->cbegin(); c != it->cend(); ++c)
            counts[json::toStd(c.key())] = *c;
        out[json::toStd(it.key())] = std::move(counts);
    }
    return out;
}

// A page's client rows and their contacts' three columns as the engine gave
// them: made into clients on the thread that takes them, so that an export's
// worker reads the next page meanwhile instead of allocating this one's values.
struct ClientRowsRead
{
    LocalCells rows;
    LocalCells contacts;
};

// Promises nothing about order: the engine may answer the rows in any sequence, and a repeated id
// gives one row. clientsInOrder has to run on the result to restore both. No ids means no
// statement at all and two empty sets of cells.
ClientRowsRead readRowsByIds(LocalDbSession &s, const QStringList &ids)
{
    ClientRowsRead read;
    if (ids.isEmpty())
        return read;
    LocalQuery rowQuery = LocalQuery::of<T>();
    rowQuery.filter().whereInTexts(T::id.index, ids);
    read.rows = s.selectCells(rowQuery);
    // IN matches each contact once, however often its client's id is repeated.
    using C = LocalContactsTable;
    // The order of these columns is what contactBriefsOf relies on: it reads them by position as
    // 0, 1 and 2, so a change here needs the same change there.
    read.contacts = s.selectCells(contactsOfClientsQuery(ids), {C::clientId.index, C::name.index, C::phone.index});
    return read;
}

// Groups the contacts by client in one pass, keeping the order they were read in. Rows (c1, Ann),
// (c2, Bo), (c1, Cy) give c1 the briefs Ann and Cy, and c2 the brief Bo.
QHash<QString, std::vector<ContactBrief>> contactBriefsOf(const LocalCells &contacts)
{
    QHash<QString, std::vector<ContactBrief>> briefs;
    const qsizetype count = contacts.rowCount();
    // An upper bound, reached when each contact belongs to a different client.
    briefs.reserve(count);
    for (qsizetype r = 0; r < count; ++r) {
        const std::optional<QString> clientId = contacts.text(r, 0);
        if (!clientId || clientId->isEmpty())
            continue;
        // A missing name becomes an empty string, while a missing phone stays absent.
        briefs[*clientId].push_back({contacts.text(r, 1).value_or(QString()), contacts.text(r, 2)});
    }
    return briefs;
}

// The clients of the rows in the order of `ids`; an id without a row is left out.
std::vector<Client> clientsInOrder(const QStringList &ids, const ClientRowsRead &read)
{
    // Must outlive rowOf and keep its elements where they are, since the hash holds pointers into
    // this vector.
    const std::vector<LocalClient> rows = read.rows.rows<T>();
    const QHash<QString, std::vector<ContactBrief>> briefs = contactBriefsOf(read.contacts);
    std::vector<Client> clients;
    QHash<QString, const LocalClient *> rowOf;
    rowOf.reserve(qsizetype(rows.size()));
    for (const auto &row : rows)
        rowOf.insert(row.get(T::id), &row);
    clients.reserve(rows.size());
    // Goes through the ids and not the rows, which keeps the caller's order and repeats: ids b, a,
    // x, b with rows for a and b give the clients b, a, b.
    for (const QString &id : ids) {
        const LocalClient *row = rowOf.value(id);
        if (!row)
            continue;
        auto found = briefs.find(id);
        // The briefs are copied and not moved out of the hash, because an id that comes again
        // needs them a second time. A client without contacts gets an empty list.
        clients.push_back(toClient(*row, found == briefs.end() ? std::vector<ContactBrief>{} : *found));
    }
    return clients;
}

std::optional<LocalClient> rowById(LocalDbSession &s, const QString &id)
{
    LocalQuery q = LocalQuery::of<T>();
    q.setFilter(byId(T::id.index, id));
    q.limit(1);
    auto rows = s.selectRows<T>(q);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// On a rename exceptId leaves the client itself out of the count; a create passes none. The answer
// holds only within the transaction that goes on to write the name, so call it in the same
// savepoint as the insert or update.
bool nameTaken(LocalDbSession &s, const QString &name, const std::optional<QString> &exceptId = {})
{
    return s.count(T::def, clientNamePredicate(name, exceptId)) > 0;
}

// The fields that a create and an update treat alike. Each is written as the request has it, with
// no fallback to the stored value. City and e-mail are left out on purpose: an update may keep the
// stored ones, so both callers set them on their own.
void setRequestFields(LocalClientsCompanion &row, const ClientWriteRequest &r)
{
    row.set(T::name, r.name)
        .set(T::industry, r.industry)
        .set(T::address, r.address)
        .set(T::phone, r.phone)
        .set(T::website, r.website)
        .set(T::size, r.size)
        .set(T::mainBusiness, r.mainBusiness)
        .set(T::customerLevel, r.customerLevel)
        .set(T::notes, r.notes)
        .set(T::tagsJson, json::dump(json::fromStringList(r.tags)));
}

// Jobs are built in plain functions: GCC miscompiles captures of coroutine
// parameters made inside a coroutine body.
LocalWriteJob createJob(ClientWriteRequest request, std::shared_ptr<ClientStepResult> result)
{
    // The request moves into the job, while the result is shared: the job fills it on the
    // database's side and the coroutine that made it reads it after its await.
    return [request = std::move(request), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalClientRepo::createIn(s, request, outbox);
        return outbox;
    };
}

LocalWriteJob updateJob(QString id, ClientWriteRequest request, std::shared_ptr<ClientStepResult> result)
{
    return [id = std::move(id), request = std::move(request), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalClientRepo::updateIn(s, id, request, outbox);
        return outbox;
    };
}

LocalWriteJob deleteJob(QString id, std::shared_ptr<ClientCascadeResult> result)
{
    return [id = std::move(id), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalClientRepo::deleteIn(s, id, outbox);
        return outbox;
    };
}

// Progress is posted to the UI thread after each id; the job itself runs on the worker.
LocalWriteJob deleteManyJob(QStringList ids, std::shared_ptr<std::vector<ClientCascadeResult>> results,
                            RemoveProgress progress)
{
    // Needs results to be as long as ids already, since slot i is written for id i without a
    // check. An id that throws leaves its slot as it was constructed.
    return [ids = std::move(ids), results, progress = std::move(progress)](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Caught for each id, so that the loop goes on after a failure. The savepoint in
            // deleteIn undoes the rows of that id, and a cascade that throws has put nothing into
            // the outbox yet, so the entries of the other ids stay correct.
            try {
                (*results)[static_cast<std::size_t>(i)] = LocalClientRepo::deleteIn(s, ids.at(i), outbox);
            } catch (const std::exception &e) {
                Logger::warning(QStringLiteral("删除公司异常: ") + QString::fromUtf8(e.what()),
                                QStringLiteral("DeleteHelper"));
            }
            if (progress) {
                // Counts the ids gone through, failed ones included: three ids report 1, 2, 3
                // whatever became of them. The function is copied into each queued call, which may
                // run after this job has ended. The last report can come before the transaction
                // commits, so it doesn't mean that the deletes are final.
                const int processed = int(i + 1);
                QMetaObject::invokeMethod(QCoreApplication::instance(), [progress, processed] { progress(processed); },
                                          Qt::QueuedConnection);
            }
        }
        return outbox;
    };
}

// This job and the read jobs below own their arguments, because they run later than the call that
// builds them.
std::function<QStringList(LocalDbSession &)> idsJob(ClientQuery query)
{
    return [query = std::move(query)](LocalDbSession &s) { return LocalClientRepo::listIdsIn(s, query); };
}

// Answers raw cells and not clients, unlike listByIdsIn, so that the caller can do the conversion
// on its own thread.
std::function<ClientRowsRead(LocalDbSession &)> rowsByIdsJob(QStringList ids)
{
    return [ids = std::move(ids)](LocalDbSession &s) { return readRowsByIds(s, ids); };
}

std::function<std::optional<Client>(LocalDbSession &)> getJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return LocalClientRepo::getByIdIn(s, id); };
}

std::function<ClientPage(LocalDbSession &)> listJob(ClientQuery query)
{
    return [query = std::move(query)](LocalDbSession &s) { return LocalClientRepo::listIn(s, query); };
}

std::function<std::optional<QString>(LocalDbSession &)> resolveJob(QString name)
{
    return [name = std::move(name)](LocalDbSession &s) { return LocalClientRepo::resolveIdByNameIn(s, name); };
}

std::function<QStringList(LocalDbSession &)> fileCleanupJob(QStringList files)
{
    return [files = std::move(files)](LocalDbSession &s) { return removeUnreferencedScreenshotFiles(s, files); };
}

// Shared by create, update and remove for a write that was answered with false. removeMany doesn't
// use it and reports false for each id instead.
[[noreturn]] void raiseOutboxFailure()
{
    throw LocalWriteError("local_client_repo: outbox enqueue failed, the change was rolled back");
}

} // namespace

LocalClientRepo::LocalClientRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<Client> LocalClientRepo::getByIdIn(LocalDbSession &s, const QString &id)
{
    // A plain read of one row: toClient gets no contact briefs here, unlike in clientsInOrder.
    const auto row = rowById(s, id);
    if (!row)
        return std::nullopt;
    return toClient(*row);
}

ClientPage LocalClientRepo::listIn(LocalDbSession &s, const ClientQuery &query)
{
    // Built once and used for the page, the total and the facets. If they were filtered apart, the
    // counts could disagree with the rows on display.
    const LocalFilter filter = clientFilterPredicate(criteriaOf(query));
    LocalQuery pageQuery = LocalQuery::of<T>();
    pageQuery.setFilter(filter);
    applyClientOrder(pageQuery, query.sortBy, query.sortOrder);
    pageQuery.limit(query.limit, query.offset);
    // The page's ids first, then its rows: sorting whole rows for every page
    // cost an export of many pages most of its time.
    ClientPage page;
    page.items = listByIdsIn(s, s.selectTexts(pageQuery, T::id.index));
    // Counts all matches without limit or offset: with 45 matches, a limit of 20 and an offset of
    // 40, the page has 5 items and a total of 45.
    page.total = s.count(T::def, filter);
    // Counted only when asked: an export's pages need none.
    if (query.includeFacets)
        page.facets = facetsJson(clientFacetCounts(s, filter));
    return page;
}

// One of three parts that belong together: run this query with the columns of
// clientDescriptionColumns and read each row with clientDescriptionAt. It has no filter and passes
// no sort, so applyClientOrder falls back to its default order before the limit cuts.
LocalQuery clientDescriptionsQuery(qint64 limit)
{
    LocalQuery query = LocalQuery::of<T>();
    applyClientOrder(query, std::nullopt, std::nullopt);
    query.limit(limit);
    return query;
}

const std::vector<int> &clientDescriptionColumns()
{
    // The position in this list is the column number that clientDescriptionAt reads. An entry put
    // in the middle shifts the ones after it, so add new columns at the end or renumber the reader
    // as well.
    static const std::vector<int> columns{T::id.index,       T::name.index,         T::industry.index,
                                          T::city.index,     T::mainBusiness.index, T::customerLevel.index,
                                          T::tagsJson.index, T::notes.index};
    return columns;
}

// Fills only the fields behind the eight columns and leaves the rest of the client at its
// defaults. Such a client is for describing and must not be written back as a whole record.
Client clientDescriptionAt(const LocalCells &cells, qsizetype row)
{
    Client c;
    c.id = cells.text(row, 0).value_or(QString());
    c.name = cells.text(row, 1).value_or(QString());
    c.industry = cells.text(row, 2);
    c.city = cells.text(row, 3);
    c.mainBusiness = cells.text(row, 4);
    c.customerLevel = cells.text(row, 5);
    // A null in the column reads as an empty list of tags.
    c.tags = tagsFromJson(cells.text(row, 6).value_or(QStringLiteral("[]")));
    c.notes = cells.text(row, 7);
    return c;
}

// The limit and offset of the query are not applied: the answer has the id of each match, sorted
// as listIn sorts. A caller that wants pages cuts this list and passes the pieces to listByIds.
QStringList LocalClientRepo::listIdsIn(LocalDbSession &s, const ClientQuery &query)
{
    LocalQuery idQuery = LocalQuery::of<T>();
    idQuery.setFilter(clientFilterPredicate(criteriaOf(query)));
    applyClientOrder(idQuery, query.sortBy, query.sortOrder);
    return s.selectTexts(idQuery, T::id.index);
}

// Reads and converts in one go on the session's thread, for steps inside a job. The coroutine
// listByIds splits the same two halves between threads.
std::vector<Client> LocalClientRepo::listByIdsIn(LocalDbSession &s, const QStringList &ids)
{
    const ClientRowsRead read = readRowsByIds(s, ids);
    return clientsInOrder(ids, read);
}

std::optional<QString> LocalClientRepo::resolveIdByNameIn(LocalDbSession &s, const QString &name)
{
    // The empty string is contained in every name, so without this check it would resolve to the
    // one client of a space that has just one.
    if (name.isEmpty())
        return std::nullopt;
    // Two rows are enough to tell a single match from several, so the limit saves reading the
    // rest.
    const QStringList exact = s.selectTexts(clientByExactNameQuery(name, 2), T::id.index);
    // Several clients of exactly this name end the search with no answer. Falling through to the
    // looser query couldn't make the choice any clearer.
    if (!exact.isEmpty())
        return exact.size() == 1 ? std::optional<QString>(exact.front()) : std::nullopt;
    // Reached only without an exact match. "North" finds "North Mill" when that is the only
    // overlapping name; with "North Mill" and "North Lane" stored, two rows come back and the
    // answer is none.
    const QStringList near = s.selectTexts(clientsOverlappingNameQuery(name, 2), T::id.index);
    return near.size() == 1 ? std::optional<QString>(near.front()) : std::nullopt;
}

// A taken name is answered through the result and not thrown: nameTaken is set, the client stays
// empty and nothing is inserted or queued. Callers have to look at the result before they take the
// create as done. On success exactly one create entry is appended, and a failed default deal shows
// only in the warning.
ClientStepResult LocalClientRepo::createIn(LocalDbSession &s, const ClientWriteRequest &request,
                                           std::vector<OutboxChange> &outbox)
{
    ClientStepResult result;
    s.savepoint([&] {
        if (nameTaken(s, request.name)) {
            result.nameTaken = true;
            return;
        }
        const QString id = newId();
        // One moment for the whole step: the created and updated times, the default deal and the
        // outbox entry all carry the same value.
        const DateTime now = DateTime::now();
        LocalClientsCompanion row;
        // A create has no stored values to protect, so city and e-mail are taken straight from the
        // request, absent or not.
        row.set(T::id, id).set(T::city, request.city).set(T::email, request.email);
        setRequestFields(row, request);
        row.set(T::createdAt, now)
            .set(T::updatedAt, std::optional<DateTime>(now))
            .set(T::defaultProjectStage, std::optional<QString>(QStringLiteral("initial")));
        s.insert(row);
        // The default deal first, so that the create carries its link and
        // counters; failing to make it never fails the create.
        try {
            // The inner savepoint confines a failure to the deal: its half-written rows are undone
            // while the client inserted above stays.
            s.savepoint([&] { (void)ensureDefaultProjectIn(s, id, now); });
        } catch (const DiskFullCondition &) {
            throw; // a client without its default deal would split it at the first sync
        } catch (const std::exception &e) {
            result.warning = QStringLiteral("默认商机补建失败（不阻断主流程）: ") + QString::fromUtf8(e.what());
        }
        // Read back from the table, not put together from the request, because the deal step may
        // have changed the row since the insert. The payload and the returned client then both
        // show what is stored.
        result.client = getByIdIn(s, id);
        if (result.client)
            outbox.push_back({sync_entity::client, id, QStringLiteral("create"),
                              clientChangePayload(*result.client, QStringLiteral("create")), now});
    });
    return result;
}

// Three outcomes: an unknown id gives an empty result, a taken name sets nameTaken, and otherwise
// the result holds the client as stored after the update. In the first two nothing is written and
// nothing is queued.
ClientStepResult LocalClientRepo::updateIn(LocalDbSession &s, const QString &id, const ClientWriteRequest &request,
                                           std::vector<OutboxChange> &outbox)
{
    ClientStepResult result;
    s.savepoint([&] {
        const auto stored = rowById(s, id);
        if (!stored)
            return;
        // Only a name that differs from the stored one is checked, so saving other fields never
        // fails over the name. The comparison is exact: a change of letter case alone counts as a
        // rename, and the client's own id is left out of the check.
        const bool renamed = request.name != stored->get(T::name);
        if (renamed && nameTaken(s, request.name, id)) {
            result.nameTaken = true;
            return;
        }
        const DateTime now = DateTime::now();
        LocalClientsCompanion row;
        setRequestFields(row, request);
        // No city in the request keeps the stored one unless the user emptied it.
        if (request.city)
            row.set(T::city, request.city);
        else if (request.clearedFields.contains(QStringLiteral("city")))
            row.set(T::city, std::optional<QString>());
        // E-mail lives only on the device: a request without one keeps it.
        if (request.email)
            row.set(T::email, request.email);
        row.set(T::updatedAt, std::optional<DateTime>(now));
        s.update(row, byId(T::id.index, id));
        // The payload is built from the row after the update, so it also carries the values that
        // the request left untouched, such as a kept city.
        result.client = getByIdIn(s, id);
        if (result.client)
            outbox.push_back({sync_entity::client, id, QStringLiteral("update"),
                              clientChangePayload(*result.client, QStringLiteral("update")), DateTime::now()});
        // The contacts hold a copy of the client's name as their company, which has to follow a
        // rename. It runs in a savepoint of its own, so that a failure undoes only the contacts
        // and becomes a warning while the client keeps its new name.
        if (renamed) {
            try {
                s.savepoint([&] {
                    LocalContactsCompanion company;
                    company.set(LocalContactsTable::company, std::optional<QString>(request.name));
                    s.update(company, byId(LocalContactsTable::clientId.index, id));
                });
            } catch (const std::exception &e) {
                result.warning = QStringLiteral("local_client_repo: 联系人 company 快照联动失败: ") + QString::fromUtf8(e.what());
            }
        }
    });
    return result;
}

// Hands the outbox changes of the cascade to the caller and keeps the rest of the result, meaning
// the removed records and the screenshot files and ids, which the clean-up after the commit needs.
ClientCascadeResult LocalClientRepo::deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox)
{
    ClientCascadeResult result;
    s.savepoint([&] {
        result = deleteClientCascade(s, id, DateTime::now(), CascadeOrigin::local);
        for (auto &change : result.changes)
            outbox.push_back(std::move(change));
        // The entries were moved from just above. Emptying the list keeps a caller from queuing
        // the hollow remains a second time.
        result.changes.clear();
    });
    return result;
}

// ---------------------------------------------------------------- async forms

QCoro::Task<ClientPage> LocalClientRepo::list(ClientQuery query)
{
    auto job = listJob(std::move(query));
    auto task = m_db->readValue<ClientPage>(job);
    co_return co_await task;
}

QCoro::Task<std::optional<QString>> LocalClientRepo::resolveIdByName(QString name)
{
    auto task = m_db->readValue<std::optional<QString>>(resolveJob(std::move(name)));
    co_return co_await task;
}

QCoro::Task<QStringList> LocalClientRepo::listIds(ClientQuery query)
{
    auto job = idsJob(std::move(query));
    auto task = m_db->readValue<QStringList>(job);
    co_return co_await task;
}

QCoro::Task<std::vector<Client>> LocalClientRepo::listByIds(QStringList ids)
{
    // The ids are copied into the job, not moved, because they are needed again after the await to
    // put the rows in order.
    auto job = rowsByIdsJob(ids);
    auto task = m_db->readValue<ClientRowsRead>(job);
    const ClientRowsRead read = co_await task;
    // Made into clients on the caller's thread: an export writes one page
    // while the database reads the next, and the reading is the longer half.
    co_return clientsInOrder(ids, read);
}

QCoro::Task<std::optional<Client>> LocalClientRepo::getById(QString id)
{
    auto job = getJob(std::move(id));
    auto task = m_db->readValue<std::optional<Client>>(job);
    co_return co_await task;
}

QCoro::Task<std::optional<Client>> LocalClientRepo::create(ClientWriteRequest request)
{
    // Kept for the log line, as the request is moved into the job below.
    const QString name = request.name;
    auto result = std::make_shared<ClientStepResult>();
    auto job = createJob(std::move(request), result);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    // The result must not be read before this check: the job may have filled in a client whose row
    // was then rolled back.
    if (!co_await write)
        raiseOutboxFailure();
    // No client means that nothing came of the create, which the caller sees as nullopt. Only a
    // taken name is logged here.
    if (!result->client) {
        if (result->nameTaken)
            Logger::warning(QStringLiteral("local_client_repo: 客户「") + nameForLog(name) + QStringLiteral("」已存在，创建被拒（对齐云端 409）"),
                            logTag);
        co_return std::nullopt;
    }
    if (result->warning)
        Logger::warning(*result->warning, logTag);
    co_return result->client;
}

QCoro::Task<std::optional<Client>> LocalClientRepo::update(QString id, ClientWriteRequest request)
{
    const QString name = request.name;
    auto result = std::make_shared<ClientStepResult>();
    auto job = updateJob(id, std::move(request), result);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    if (!co_await write)
        raiseOutboxFailure();
    // A refused name and an unknown id both end in nullopt for the caller; only the refused name
    // leaves a line in the log.
    if (result->nameTaken)
        Logger::warning(QStringLiteral("local_client_repo: 客户名「") + nameForLog(name) + QStringLiteral("」已存在，更新被拒（对齐云端 409）"),
                        logTag);
    if (result->warning)
        Logger::warning(*result->warning);
    co_return result->client;
}

QCoro::Task<bool> LocalClientRepo::remove(QString id)
{
    auto result = std::make_shared<ClientCascadeResult>();
    auto job = deleteJob(id, result);
    auto write = writeWithOutbox(m_db, repoPrefix, job);
    if (!co_await write)
        raiseOutboxFailure();
    // The client was not there, so no files or documents were collected and the clean-up has
    // nothing to work on.
    if (!result->deleted)
        co_return false;
    // After the commit: files no remaining row points at, index chunks, attachment folders.
    auto cleanup = m_db->readValue<QStringList>(fileCleanupJob(result->screenshotFiles));
    (void)co_await cleanup;
    // The document names come from the list kept by the cascade. They can't be looked up any more,
    // since the rows are gone by now.
    auto vectors = removeRecordVectors(m_db, indexDocumentsOf(*result), result->screenshotIds);
    co_await vectors;
    auto orphans = cleanupOrphanAttachments(m_db);
    (void)co_await orphans;
    co_return true;
}

QCoro::Task<std::vector<bool>> LocalClientRepo::removeMany(QStringList ids, RemoveProgress progress)
{
    // Runs parallel to ids. An entry turns true only if its client was there and deleted and the
    // whole batch was committed; every early return below leaves them all false.
    std::vector<bool> answers(static_cast<std::size_t>(ids.size()), false);
    if (ids.isEmpty())
        co_return answers;
    // Sized up front, because the job writes its results by index.
    auto results = std::make_shared<std::vector<ClientCascadeResult>>(static_cast<std::size_t>(ids.size()));
    auto job = deleteManyJob(ids, results, std::move(progress));
    bool committed = false;
    // Unlike remove, an exception doesn't reach the caller: it is logged, committed stays false
    // and each id is answered as not deleted.
    try {
        auto write = writeWithOutbox(m_db, repoPrefix, job);
        committed = co_await write;
    } catch (...) {
        Logger::warning(QStringLiteral("删除公司异常: ") + describeException(std::current_exception()),
                        QStringLiteral("DeleteHelper"));
    }
    if (!committed)
        co_return answers;
    QStringList files;
    QStringList screenshotIds;
    QStringList documents;
    // With ids a, b, c and a failure at b, the answers are true, false, true, and the clean-up
    // below gets the files and documents of a and c together.
    for (std::size_t i = 0; i < results->size(); ++i) {
        const ClientCascadeResult &r = (*results)[i];
        answers[i] = r.deleted;
        if (!r.deleted)
            continue;
        files += r.screenshotFiles;
        screenshotIds += r.screenshotIds;
        documents += indexDocumentsOf(r);
    }
    // Empty whenever no id was deleted, so a batch without effect starts no clean-up.
    if (documents.isEmpty())
        co_return answers;
    // Once for the batch, after the commit, as a single delete does.
    auto cleanup = m_db->readValue<QStringList>(fileCleanupJob(files));
    (void)co_await cleanup;
    auto vectors = removeRecordVectors(m_db, documents, screenshotIds);
    co_await vectors;
    auto orphans = cleanupOrphanAttachments(m_db);
    (void)co_await orphans;
    co_return answers;
}

// ---------------------------------------------------------------- area slots

QCoro::Task<int> cleanupOrphanAttachments(std::shared_ptr<LocalDatabase> db)
{
    // Kept in the frame: the slot's function outlives the task it starts.
    const auto cleanup = ShellRegistry::instance().slot<AreaSlot::orphanAttachmentCleanup>();
    if (!cleanup)
        co_return 0;
    auto task = cleanup(std::move(db));
    co_return co_await task;
}

namespace {
QCoro::Task<> removeRecordVectorsNow(std::shared_ptr<LocalDatabase> db, QStringList ids, QStringList screenshotIds)
{
    const auto removal = ShellRegistry::instance().slot<AreaSlot::recordVectorRemoval>();
    if (!removal)
        co_return;
    // Covers both starting the task and awaiting it, so a failure in either is logged and ends
    // here. The delete that led to it is already committed.
    try {
        auto task = removal(std::move(db), std::move(ids), std::move(screenshotIds));
        co_await task;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除客户索引（不阻断）"));
    }
}
} // namespace

QCoro::Task<> removeRecordVectors(std::shared_ptr<LocalDatabase> db, QStringList documentIds, QStringList screenshotIds)
{
    return removeRecordVectorsNow(std::move(db), std::move(documentIds), std::move(screenshotIds));
}

// Keeps the order of result.removed and skips records of other types, for which no document name
// is made.
QStringList indexDocumentsOf(const ClientCascadeResult &result)
{
    static const QStringList indexed{sync_entity::client, sync_entity::contact, sync_entity::followup,
                                     sync_entity::project};
    QStringList documents;
    for (const auto &[entity, id] : result.removed)
        if (indexed.contains(entity))
            documents.append(entity + QLatin1Char('_') + id);
    return documents;
}

void LocalClientRepo::upsertFromServerIn(LocalDbSession &s, const Client &client)
{
    // Goes through the client's JSON form to get the record type that server_upsert takes.
    server_upsert::client(s, clientFromServerJson(client.toJson()));
}

} // namespace corvana
