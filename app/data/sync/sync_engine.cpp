/*
 * Runs a sync pass between the device's database and the backend: queued outbox rows are pushed
 * first, then entity types are pulled page by page, and a second push follows when the pull
 * released changes the first had to hold back. Database work is built as small job functions that
 * take a session, so several writes can share one transaction. The engine carries its token, its
 * last sync time, the held deals and the ids of sent rows from one step to the next.
 * ensureCurrent() is asked again after waits and before writes, so a run stops once its tenant is
 * no longer current. A refused change is retried in the next run and becomes a conflict when it is
 * refused again.
 */
#include "app/data/sync/sync_engine.h"

#include "app/core/api_client.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/sync_conflict_store.h"
#include "app/data/sync/sync_http.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace corvana {

namespace {

const QString kSync = QStringLiteral("Sync");
const QString kLastSyncAtKey = QStringLiteral("last_sync_at");
// How many changes the last push kept because its answers left them out.
const QString kUnconfirmedKey = QStringLiteral("push_unconfirmed");
// "type/id" of the changes the backend refused in the last push: a second
// refusal in a row holds the change for the conflicts panel.
const QString kRefusedOnceKey = QStringLiteral("push_refused_once");

// The backend's own refusal of the changes a push carried: another try would
// be refused again.
class PushRefusal : public SyncException
{
public:
    using SyncException::SyncException;
};

// An answer a redirect fetched from another origin says nothing of the
// changes: it fails the request, whatever its status.
void ensureOwnOrigin(const HttpResponse &response, const QString &baseUrl, const char *what)
{
    // The URL of the request that was finally answered is compared, not the one first asked for.
    // Only its host and the status go into the error text, never its path or query.
    const QUrl answered = response.request.url();
    if (isSameOrigin(answered, QUrl(baseUrl)))
        return;
    throw SyncException(QString::fromLatin1(what) + QStringLiteral(" failed: answered by another origin (")
                        + answered.host() + QStringLiteral(", HTTP ") + QString::number(response.status)
                        + QStringLiteral(")"));
}

// One meta row per entity type: "abc" gives "abc_cursor". readCursor, dropCursor and the page
// write in pullTypePages find the same row only because they all build the key here.
QString cursorKey(const QString &type)
{
    return type + QStringLiteral("_cursor");
}

// Only builds the write; nothing is stored until the job runs in a session. That lets
// pullTypePages hand a cursor write to the applier along with the page it belongs to. Key and
// value are owned by the job because it may run after the caller's arguments are gone.
std::function<void(LocalDbSession &)> metaWriteJob(QString key, QString value)
{
    return [key = std::move(key), value = std::move(value)](LocalDbSession &s) {
        LocalSyncMetaCompanion row;
        row.set(LocalSyncMetaTable::key, key)
            .set(LocalSyncMetaTable::value, value)
            .set(LocalSyncMetaTable::updatedAt, DateTime::now());
        s.insert(row, InsertMode::insertOrReplace);
    };
}

QString jsonErrorText(const QString &what)
{
    return QStringLiteral("FormatException: ") + what;
}

std::function<void(LocalDbSession &)> makeDeleteRowsJob(QStringList ids)
{
    return [ids = std::move(ids)](LocalDbSession &s) {
        // Ids go out in lists of at most 500 so that one statement never carries an unbounded
        // number of values: 1,200 ids give 500, 500 and 200. An empty list runs no statement at
        // all.
        for (qsizetype i = 0; i < ids.size(); i += 500) {
            std::vector<LocalValue> chunk;
            for (qsizetype j = i; j < std::min(ids.size(), i + 500); ++j)
                chunk.emplace_back(ids[j]);
            LocalFilter filter;
            filter.whereIn(LocalSyncOutboxTable::id.index, chunk);
            s.remove(LocalSyncOutboxTable::def, filter);
        }
    };
}

// The new count is computed from the row as it was read, not from the stored value: a row read
// with 2 attempts is written as 3. No cap applies here, unlike in makeUnaccountedJob, and no
// conflict is recorded.
std::function<void(LocalDbSession &)> makeAttemptsJob(OutboxRows rows)
{
    return [rows = std::move(rows)](LocalDbSession &s) {
        for (const auto &row : rows) {
            LocalSyncOutboxCompanion update;
            update.set(LocalSyncOutboxTable::attempts, row.get(LocalSyncOutboxTable::attempts) + 1);
            LocalFilter filter;
            filter.where(LocalSyncOutboxTable::id, CompareOp::equal, row.get(LocalSyncOutboxTable::id));
            s.update(update, filter);
        }
    };
}

// Ids are read as text so they can be compared with the outbox's entity ids. An entry with a
// missing or null id names nobody, so its change still counts as left out.
QSet<QString> conflictIds(const PushResult &response)
{
    QSet<QString> ids;
    for (const auto &conflict : response.conflicts)
        if (conflict.is_object() && conflict.contains("entity_id") && !conflict["entity_id"].is_null())
            ids.insert(json::textOf(conflict["entity_id"]));
    return ids;
}

// Each row the server left unaccounted counts one more attempt, up to the cap;
// a row at the cap becomes a conflict of its entity. Answers how many are there.
std::function<qint64(LocalDbSession &)> makeUnaccountedJob(QString type, OutboxRows rows)
{
    return [type = std::move(type), rows = std::move(rows)](LocalDbSession &s) {
        std::vector<Json> entries;
        QHash<QString, LocalSyncOutboxData> byEntity;
        for (const auto &row : rows) {
            const qint64 before = row.get(LocalSyncOutboxTable::attempts);
            // With a cap of N, a row at N-1 is written as N and becomes a conflict in this same
            // call. A row already at N is not written again but is still recorded.
            const qint64 after = before >= SyncEngine::maxUnaccountedAttempts ? before : before + 1;
            if (after != before) {
                LocalSyncOutboxCompanion update;
                update.set(LocalSyncOutboxTable::attempts, after);
                LocalFilter filter;
                filter.where(LocalSyncOutboxTable::id, CompareOp::equal, row.get(LocalSyncOutboxTable::id));
                s.update(update, filter);
            }
            if (after < SyncEngine::maxUnaccountedAttempts)
                continue;
            const QString entity = row.get(LocalSyncOutboxTable::entityId);
            Json entry = Json::object();
            entry["entity_id"] = json::toStd(entity);
            entry["reason"] = "push_unconfirmed";
            entries.push_back(std::move(entry));
            // Keyed by entity, so if two rows share one, the later row stays in the map while both
            // add an entry. The returned number counts rows, which is what keepUnaccounted
            // subtracts.
            byEntity.insert(entity, row);
        }
        SyncConflictStore::recordIn(s, type, entries, byEntity);
        return qint64(entries.size());
    };
}

// A change the server refuses on its own: held at the attempt cap (out of
// pushes) and shown as a conflict with the server's answer, until the conflicts
// panel settles it.
std::function<void(LocalDbSession &)> makeRefusedJob(QString type, LocalSyncOutboxData row, int status, QString detail)
{
    // The attempt cap and the conflict are written through the same session, so in a transaction a
    // row cannot end up out of the pushes without a conflict that explains it.
    return [type = std::move(type), row = std::move(row), status, detail = std::move(detail)](LocalDbSession &s) {
        LocalSyncOutboxCompanion update;
        update.set(LocalSyncOutboxTable::attempts, SyncEngine::maxUnaccountedAttempts);
        LocalFilter filter;
        filter.where(LocalSyncOutboxTable::id, CompareOp::equal, row.get(LocalSyncOutboxTable::id));
        s.update(update, filter);
        const QString entity = row.get(LocalSyncOutboxTable::entityId);
        Json entry = Json::object();
        entry["entity_id"] = json::toStd(entity);
        entry["reason"] = "push_refused";
        entry["status"] = status;
        entry["detail"] = json::toStd(detail);
        QHash<QString, LocalSyncOutboxData> byEntity;
        byEntity.insert(entity, row);
        SyncConflictStore::recordIn(s, type, {entry}, byEntity);
    };
}

// "type/id" of every change the server refused, held for the conflicts panel.
std::function<QSet<QString>(LocalDbSession &)> refusedEntitiesJob()
{
    // The reason is tested by a C++ predicate, so the conflict rows are read in full and filtered
    // here. The key must have the same shape as the ones pushOutbox builds for its rows, or a held
    // change would be sent again.
    return [](LocalDbSession &s) {
        QSet<QString> keys;
        for (const auto &c : s.selectRows<LocalSyncConflictTable>(LocalQuery::of<LocalSyncConflictTable>()))
            if (SyncConflictStore::isRefusal(c.get(LocalSyncConflictTable::reason)))
                keys.insert(c.get(LocalSyncConflictTable::entityType) + QLatin1Char('/')
                            + c.get(LocalSyncConflictTable::entityId));
        return keys;
    };
}

// The HTTP status of a failed push, when it had one.
std::optional<int> failureStatus(std::exception_ptr failure)
{
    // An exception_ptr can only be examined by throwing it again. Exceptions of other types, and
    // those without a status, give an empty result.
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const SyncException &e) {
        return e.status();
    } catch (const HttpError &e) {
        return e.status();
    } catch (...) {
    }
    return std::nullopt;
}

// Only the backend's refusal naming the changes; a proxy's or a deploy's
// 403/404/405/410/413, or a body the backend did not write, fails the run.
bool isRefusal(std::exception_ptr failure)
{
    // The test is on the exception's own type, not its status: a plain SyncException with status
    // 409 is no refusal, since readPushResponse found no backend body in that answer.
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const PushRefusal &) {
        return true;
    } catch (...) {
    }
    return false;
}

std::function<void(LocalDbSession &)> metaListWriteJob(QString key, QSet<QString> values)
{
    return [key = std::move(key), values = std::move(values)](LocalDbSession &s) {
        // An empty set removes the row instead of storing an empty list; metaListReadJob reads
        // both the same way.
        if (values.isEmpty()) {
            LocalFilter filter;
            filter.where(LocalSyncMetaTable::key, CompareOp::equal, key);
            s.remove(LocalSyncMetaTable::def, filter);
            return;
        }
        // The iteration order of a QSet is unspecified, so the values are sorted to give the same
        // set the same stored text.
        QStringList sorted(values.begin(), values.end());
        sorted.sort();
        LocalSyncMetaCompanion row;
        row.set(LocalSyncMetaTable::key, key)
            .set(LocalSyncMetaTable::value, json::dump(json::fromStringList(sorted)))
            .set(LocalSyncMetaTable::updatedAt, DateTime::now());
        s.insert(row, InsertMode::insertOrReplace);
    };
}

// A missing row, text that does not parse and JSON that is not an array all read as the empty set,
// and items that are not strings are passed over. A damaged list therefore only forgets earlier
// refusals; it does not stop a push.
std::function<QSet<QString>(LocalDbSession &)> metaListReadJob(QString key)
{
    return [key = std::move(key)](LocalDbSession &s) {
        LocalQuery query = LocalQuery::of<LocalSyncMetaTable>();
        query.where(LocalSyncMetaTable::key, CompareOp::equal, key).limit(1);
        QSet<QString> values;
        const auto rows = s.selectRows<LocalSyncMetaTable>(query);
        if (rows.empty())
            return values;
        const auto parsed = json::parse(rows.front().get(LocalSyncMetaTable::value));
        if (parsed && parsed->is_array())
            for (const auto &item : *parsed)
                if (item.is_string())
                    values.insert(QString::fromStdString(item.get<std::string>()));
        return values;
    };
}

// Removing the accepted outbox rows and clearing the old conflicts of the same entities is one
// job, so a failed transaction leaves both in place rather than one without the other.
std::function<void(LocalDbSession &)> makeCleanupJob(QStringList rowIds, QString type, QSet<QString> cleared)
{
    auto remove = makeDeleteRowsJob(std::move(rowIds));
    return [remove, type = std::move(type), cleared = std::move(cleared)](LocalDbSession &s) {
        remove(s);
        SyncConflictStore::clearIn(s, type, cleared);
    };
}

PushResult readPushResponse(const HttpResponse &response)
{
    if (!rest::isSuccess(response)) {
        QString text = QStringLiteral("Push failed: ") + QString::number(response.status);
        const auto answer = json::parse(response.body);
        // The "detail" key marks an error body as the backend's own. A detail that is not text
        // still counts as such; it just adds nothing to the message.
        const bool backendBody = answer && answer->is_object() && answer->contains("detail");
        if (backendBody)
            if (const auto detail = json::stringAt(*answer, "detail"))
                text += QStringLiteral(": ") + *detail;
        const int status = response.status;
        // Both conditions are needed. A 422 with a "detail" is a refusal that pushOutbox handles
        // change by change, while a 422 with an HTML page, or a 413 with a "detail", is an
        // ordinary failure that ends the run.
        if (backendBody && (status == 400 || status == 409 || status == 422))
            throw PushRefusal(text, status);
        throw SyncException(text, status);
    }
    const auto body = json::parse(response.body);
    if (!body || !body->is_object())
        throw SyncException(jsonErrorText(QStringLiteral("push answer is not a JSON object")));
    PushResult result;
    // A missing or null count reads as 0. That leans towards keeping data: with 0 accepted and 0
    // rejected the answer accounts for none of its changes, so no outbox row is removed. A count
    // of another type fails the request.
    auto count = [&](const char *key) -> qint64 {
        const auto it = body->find(key);
        if (it == body->end() || it->is_null())
            return 0;
        if (!it->is_number_integer())
            throw SyncException(jsonErrorText(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key))));
        return it->get<qint64>();
    };
    result.accepted = count("accepted");
    result.rejected = count("rejected");
    const auto conflicts = body->find("conflicts");
    if (conflicts != body->end() && !conflicts->is_null()) {
        if (!conflicts->is_array())
            throw SyncException(jsonErrorText(QStringLiteral("\"conflicts\" is not a list")));
        // One unreadable entry is skipped: the changes the answer took still
        // leave the queue by its counts, and the run goes on to its pull.
        for (const auto &entry : *conflicts) {
            if (!entry.is_object()) {
                Logger::warning(QStringLiteral("SyncEngine: 推送回执中一条冲突无法读取，已跳过: ")
                                    + jsonErrorText(QStringLiteral("a conflict entry is not an object")),
                                kSync);
                continue;
            }
            result.conflicts.push_back(entry);
        }
    }
    return result;
}

// Why a pulled change cannot be read, empty when it can.
QString unreadableChangeError(const Json &change)
{
    if (!change.is_object())
        return QStringLiteral("a change is not an object");
    // "op" and "data" may each be absent or null; only a value of the wrong type makes the change
    // unreadable. The checks run before the change reaches the applier.
    const auto op = change.find("op");
    if (op != change.end() && !op->is_null() && !op->is_string())
        return QStringLiteral("\"op\" is not text");
    const auto data = change.find("data");
    if (data != change.end() && !data->is_null() && !data->is_object())
        return QStringLiteral("\"data\" is not an object");
    return {};
}

PullPage readPullResponse(const HttpResponse &response, const QString &type)
{
    // The status travels with the exception because pullTypePages treats 422 differently from
    // every other failure.
    if (!rest::isSuccess(response))
        throw SyncException(QStringLiteral("Pull failed: ") + QString::number(response.status), response.status);
    auto body = json::parse(response.body); // the changes move out of it, never copied
    if (!body || !body->is_object())
        throw SyncException(jsonErrorText(QStringLiteral("pull answer is not a JSON object")));
    PullPage page;
    const auto changes = body->find("changes");
    if (changes != body->end() && !changes->is_null()) {
        if (!changes->is_array())
            throw SyncException(jsonErrorText(QStringLiteral("\"changes\" is not a list")));
        // One unreadable change is skipped with its line; the page's others
        // and the types after it are still applied.
        for (auto &change : *changes) {
            const QString why = unreadableChangeError(change);
            if (!why.isEmpty()) {
                Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 拉取页中一条变更无法读取，已跳过: ")
                                    + jsonErrorText(why),
                                kSync);
                continue;
            }
            page.changes.push_back(std::move(change));
        }
    }
    const auto more = body->find("has_more");
    if (more != body->end() && !more->is_null()) {
        // A wrong type here fails the page instead of being read as false, which would end the
        // type's pull early as if everything had arrived. An absent or null value leaves the
        // page's default.
        if (!more->is_boolean())
            throw SyncException(jsonErrorText(QStringLiteral("\"has_more\" is not a boolean")));
        page.hasMore = more->get<bool>();
    }
    const auto serverTime = body->find("server_time");
    if (serverTime != body->end() && !serverTime->is_null()) {
        if (!serverTime->is_string())
            throw SyncException(jsonErrorText(QStringLiteral("\"server_time\" is not text")));
        page.serverTime = QString::fromStdString(serverTime->get<std::string>());
    }
    return page;
}

// The last kept change decides, ahead of the page's own time. If the last change is stamped 10:05
// and the page 10:30, the result is 10:05, so the next request does not jump over changes in
// between. This relies on the changes arriving in time order. The page's time serves only when
// there are no changes or the last one has no stamp; with neither, there is no candidate.
std::optional<QString> cursorCandidate(const PullPage &page)
{
    if (!page.changes.empty()) {
        const Json &last = page.changes.back();
        const auto it = last.find("server_time");
        if (it != last.end() && !it->is_null())
            return json::textOf(*it);
    }
    return page.serverTime;
}

// Empty when the text is one JSON object; else why it is not.
QString objectTextError(const QByteArray &text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](char c) { return !std::isspace(uchar(c)); });
    // accept() checks the syntax without building a value, which matters for a large outbox. The
    // check itself is essential: pushRaw pastes these texts into the request body, where one
    // broken text would spoil the whole request.
    const bool valid = Json::accept(text.cbegin(), text.cend());
    if (!valid)
        return QStringLiteral("FormatException: data_json is not valid JSON");
    // The text is known to be valid JSON here, so its first character that is not white space
    // tells an object from a list, a number or a string.
    if (first == text.cend() || *first != '{')
        return QStringLiteral("data_json is not a JSON object");
    return {};
}

// The text value of a top-level key in a compact change text, without parsing
// it; none when the key is absent or its value is not plain text.
std::optional<QString> plainTextValue(const QByteArray &text, const QByteArray &key)
{
    // Works on the raw bytes, at the first place where the quoted key occurs: {"project_id":"p1"}
    // gives p1, while a null or numeric value gives none. A hit is only a hint for the caller,
    // which parses the text before it changes anything.
    const QByteArray quoted = '"' + key + '"';
    qsizetype at = text.indexOf(quoted);
    if (at < 0)
        return std::nullopt;
    at += quoted.size();
    auto skipSpace = [&] {
        while (at < text.size() && std::isspace(uchar(text[at])))
            ++at;
    };
    skipSpace();
    if (at >= text.size() || text[at] != ':')
        return std::nullopt;
    ++at;
    skipSpace();
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    const qsizetype end = text.indexOf('"', at + 1);
    if (end < 0)
        return std::nullopt;
    const QByteArray value = text.mid(at + 1, end - at - 1);
    // With an escape inside, the raw bytes are not the real value, and the quote found as the end
    // may itself be an escaped one. Such values are given up, not decoded.
    if (value.contains('\\'))
        return std::nullopt;
    return QString::fromUtf8(value);
}

// The row's change as sent: a child naming a default deal the device made and
// the backend has not named yet goes as "project_ref": "default"; a deal
// change never carries the key (rows queued by older builds lose it). Only
// such rows are decoded.
QByteArray withDeviceDealRefs(QByteArray text, const QString &type, const QHash<QString, QString> &deviceDeals)
{
    if (type == sync_entity::project) {
        // A cheap byte search that spares most deal changes the parse. It may also match inside a
        // value; the parsed check below settles that, and when nothing was altered the original
        // bytes are returned.
        if (!text.contains("\"project_ref\""))
            return text;
        auto change = json::parse(text);
        if (!change || !referDeviceDefaultDeal(*change, type, deviceDeals))
            return text;
        return json::dumpBytes(*change);
    }
    if (deviceDeals.isEmpty())
        return text;
    if (type != sync_entity::followup && type != sync_entity::salesAction && type != sync_entity::contract)
        return text;
    const auto deal = plainTextValue(text, QByteArrayLiteral("project_id"));
    // With "d7" among the device's default deals, a contract whose project_id is "d7" is parsed
    // and rewritten; one that names another deal is returned byte for byte.
    if (!deal || !deviceDeals.contains(*deal))
        return text;
    auto change = json::parse(text);
    if (!change || !referDeviceDefaultDeal(*change, type, deviceDeals))
        return text;
    return json::dumpBytes(*change);
}

std::function<QHash<QString, QString>(LocalDbSession &)> deviceDealsJob()
{
    return [](LocalDbSession &s) { return deviceDefaultProjectsIn(s); };
}

} // namespace

SyncTenantChanged::SyncTenantChanged()
    : SyncException(QStringLiteral("空间已切换，本次同步停止（不写入）"))
{
}

// Used for the push body's last_sync_at, which is sent in UTC; writeLastSyncAt stores local time
// instead.
QString syncUtcText(const DateTime &time)
{
    return time.toUtc().toIso8601String();
}

// Members are initialised in the order of their declaration, so m_applier can be built from m_db
// only while m_db is declared before it. options.db has already been moved from by then and must
// not be used in its place.
SyncEngine::SyncEngine(SyncEngineOptions options)
    : m_baseUrl(std::move(options.baseUrl))
    , m_deviceId(std::move(options.deviceId))
    , m_token(std::move(options.token))
    , m_db(std::move(options.db))
    , m_scope(std::move(options.scope))
    , m_applier(m_db)
{
    // Request paths begin with a slash, so trailing ones are removed here, however many there are,
    // to avoid doubled slashes in the URL.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

// Token and database come from one captured scope, so both belong to the same tenant. The scope is
// moved into the options last because the lines before still read from it. Without a signed-in
// scope this throws and no engine is made.
QCoro::Task<std::shared_ptr<SyncEngine>> SyncEngine::create()
{
    auto scope = co_await TenantScope::capture();
    if (!scope)
        throw SyncException(QStringLiteral("未登录，无法同步"));
    SyncEngineOptions options;
    options.baseUrl = apiBaseUrl();
    options.deviceId = ApiClient::instance().deviceId().value_or(QString());
    options.token = scope->token();
    options.db = scope->database();
    options.scope = std::move(scope);
    co_return std::make_shared<SyncEngine>(std::move(options));
}

// An engine built from options without a scope passes this check every time. Otherwise it has to
// be repeated after a suspension, since the tenant can change while a coroutine waits; the
// exception then unwinds the run before its next write.
void SyncEngine::ensureCurrent() const
{
    if (m_scope && !m_scope->isCurrent())
        throw SyncTenantChanged();
}

// The order matters: the first push fills m_heldDeals, and only the pull can release those deals.
// An exception from any step skips the rest, so the stored last sync time moves only after a run
// that got through.
QCoro::Task<SyncResult> SyncEngine::syncNow()
{
    SyncResult result;
    const PushResult pushed = co_await push();
    result.accepted = pushed.accepted;
    result.rejected = pushed.rejected;
    result.conflicts = pushed.conflicts;
    result.unconfirmed = pushed.unconfirmed;
    result.refusedOnce = pushed.refusedOnce;

    // Originals stay on the device ("原图仅本地"): the run uploads none, also
    // for rows linked before a mode change.
    result.applied = co_await pull();
    // A pull that named the backend's default deal released the device's held
    // deal changes onto it: they go out in this run.
    if (!m_heldDeals.isEmpty()) {
        // A held deal that is no longer among the device's default deals has been released. One is
        // enough to push again; deals that are still the device's own are held once more by that
        // push.
        const QHash<QString, QString> still = co_await deviceDefaultDeals();
        bool released = false;
        for (const QString &deal : std::as_const(m_heldDeals))
            released = released || !still.contains(deal);
        if (released) {
            m_heldDeals.clear();
            // Only what the first push did not send: a change refused or left
            // unconfirmed a moment ago gets its next try in the next run.
            const PushResult again = co_await pushOutbox(true);
            result.accepted += again.accepted;
            result.rejected += again.rejected;
            result.conflicts.insert(result.conflicts.end(), again.conflicts.begin(), again.conflicts.end());
            result.unconfirmed += again.unconfirmed;
            result.refusedOnce += again.refusedOnce;
            // The second push has just overwritten the stored count with its own. If the first
            // push left 3 changes unconfirmed and the second 1, the row says 1 at this point and
            // must become 4.
            auto noting = writeUnconfirmedCount(result.unconfirmed);
            co_await noting;
        }
    }
    const DateTime end = DateTime::now();
    m_lastSyncAt = end;
    ensureCurrent();
    co_await writeLastSyncAt(end);
    co_return result;
}

QCoro::Task<PushResult> SyncEngine::push()
{
    auto pushing = pushOutbox(false);
    co_return co_await pushing;
}

// Works on a snapshot of the outbox, so a change queued meanwhile waits for the next push. Rows
// are grouped by type, filtered, cut into requests and settled answer by answer. With unsentOnly,
// the rows recorded in m_sentRows by the previous full push are left out, which is why only a full
// push empties that set.
QCoro::Task<PushResult> SyncEngine::pushOutbox(bool unsentOnly)
{
    PushResult totals;
    m_heldDeals.clear();
    if (!unsentOnly)
        m_sentRows.clear();
    OutboxRows snapshot = co_await m_db->outboxInOrder();
    if (snapshot.empty()) {
        // Nothing left of a change refused once: a later refusal starts anew.
        ensureCurrent();
        // An empty set makes this job delete the stored list.
        auto forgetting = metaListWriteJob(kRefusedOnceKey, {});
        co_await m_db->transaction(forgetting);
        auto noting = writeUnconfirmedCount(0);
        co_await noting;
        co_return totals;
    }
    // The refusal memory keeps what this push did not get an answer for.
    QSet<QString> queuedKeys;
    // Collected before the unsentOnly filter below. Built after it, a change refused by the first
    // push would look as if it had left the queue, and the second push would drop it from the
    // refusal memory.
    for (const auto &row : snapshot)
        queuedKeys.insert(row.get(LocalSyncOutboxTable::entityType) + QLatin1Char('/')
                          + row.get(LocalSyncOutboxTable::entityId));
    if (unsentOnly)
        std::erase_if(snapshot, [this](const LocalSyncOutboxData &row) {
            return m_sentRows.contains(row.get(LocalSyncOutboxTable::id));
        });
    auto groups = groupOutboxForPush(std::move(snapshot));
    auto readingDeals = deviceDefaultDeals();
    const QHash<QString, QString> deviceDeals = co_await readingDeals;
    SyncConflictStore conflicts(m_db);
    auto readingRefused = m_db->readValue<QSet<QString>>(refusedEntitiesJob());
    const QSet<QString> refused = co_await readingRefused;
    auto readingOnce = m_db->readValue<QSet<QString>>(metaListReadJob(kRefusedOnceKey));
    const QSet<QString> refusedBefore = co_await readingOnce;
    QSet<QString> refusedNow;
    QSet<QString> answered;
    // Evaluated when called, so it sees the sets as they stand at either exit. Say A and B were
    // refused last time: if A is accepted now, it is forgotten; if the run ends before B is sent,
    // B is kept, and its next refusal counts as the second.
    auto refusalMemory = [&] {
        QSet<QString> kept = refusedNow;
        for (const QString &key : refusedBefore)
            if (queuedKeys.contains(key) && !answered.contains(key) && !refused.contains(key))
                kept.insert(key);
        return kept;
    };
    for (auto &group : groups) {
        const QString &type = group.entityType;
        // changes and pushed run in parallel: changes[i] is the text sent for pushed[i], and the
        // batches below hold indexes into both. A skipped row must be added to neither.
        QByteArrayList changes;
        OutboxRows pushed;
        QStringList bad;
        for (auto &row : group.rows) {
            // A change the server refused waits for the conflicts panel.
            if (!refused.isEmpty() && refused.contains(type + QLatin1Char('/') + row.get(LocalSyncOutboxTable::entityId)))
                continue;
            // A change of a default deal the device made waits until a pull
            // names the backend's default deal: merged into it, it goes out on
            // the backend's id (the backend never had the device's).
            if (type == sync_entity::project && deviceDeals.contains(row.get(LocalSyncOutboxTable::entityId))) {
                // The row is not entered in m_sentRows, so the second push of the run can still
                // pick it up once the deal is released.
                m_heldDeals.insert(row.get(LocalSyncOutboxTable::entityId));
                continue;
            }
            QByteArray text = row.get(LocalSyncOutboxTable::dataJson).toUtf8();
            const QString why = objectTextError(text);
            if (!why.isEmpty()) {
                Logger::warning(QStringLiteral("outbox 坏数据已丢弃: id=") + row.get(LocalSyncOutboxTable::id)
                                    + QStringLiteral(" type=") + type + QStringLiteral(": ") + why,
                                QStringLiteral("SyncEngine"));
                // A text that is no JSON object could not be sent in any later run either, so the
                // row is collected here and deleted in one transaction after the loop.
                bad.append(row.get(LocalSyncOutboxTable::id));
                continue;
            }
            changes.append(withDeviceDealRefs(std::move(text), type, deviceDeals));
            // Marked before the request goes out, so the run's second push leaves the row alone
            // even when the answer refused it or did not account for it.
            m_sentRows.insert(row.get(LocalSyncOutboxTable::id));
            pushed.push_back(std::move(row));
        }
        if (!bad.isEmpty()) {
            ensureCurrent();
            auto job = makeDeleteRowsJob(bad);
            co_await m_db->transaction(job);
        }
        if (changes.empty())
            continue;

        // The group goes in requests of at most pushChunkSize changes. An
        // answer that does not account for every change it carried cannot say
        // which ones the server took: the changes it left out are split and
        // sent again until each unaccounted one stands alone (at once when the
        // answer took none at all). A request the server refuses is sent again
        // change by change; a change still refused leaves the pushes as a
        // conflict and the rest goes on. Any other failure costs only its
        // request's changes an attempt and ends the run.
        std::vector<std::vector<size_t>> batches;
        // With a chunk size of 3, seven changes give {0,1,2}, {3,4,5} and {6}.
        for (size_t start = 0; start < pushed.size(); start += pushChunkSize) {
            std::vector<size_t> chunk;
            for (size_t i = start; i < std::min(pushed.size(), start + pushChunkSize); ++i)
                chunk.push_back(i);
            batches.push_back(std::move(chunk));
        }
        // The list is used as a stack, taken from the back. Reversing it sends the chunks in queue
        // order, and the parts of a split batch, pushed on top, go out before the chunks that
        // follow.
        std::reverse(batches.begin(), batches.end());
        OutboxRows unaccounted;
        bool shortAnswer = false;
        PushCleanup cleanup;
        cleanup.entityType = type;
        while (!batches.empty()) {
            const std::vector<size_t> batch = std::move(batches.back());
            batches.pop_back();
            QByteArrayList batchChanges;
            OutboxRows rows;
            for (const size_t i : batch) {
                batchChanges.append(changes[qsizetype(i)]);
                rows.push_back(pushed[i]);
            }
            std::optional<PushResult> response;
            std::exception_ptr failure;
            try {
                response = co_await pushRaw(std::move(batchChanges), type, false);
            } catch (...) {
                // co_await is not allowed inside a catch handler, so the exception is kept and
                // dealt with after the block, where the database can be awaited.
                failure = std::current_exception();
            }
            if (failure) {
                // Rows accepted by earlier answers are removed first, and the removal is awaited,
                // because the handling below may end the run.
                co_await settleCleanup(cleanup);
                ensureCurrent();
                const std::optional<int> status = failureStatus(failure);
                const bool refusal = isRefusal(failure);
                // Only a request with a single change tells which change was refused. A refused
                // larger request answers for none of its rows until they have been sent one by
                // one.
                if (refusal && rows.size() == 1)
                    answered.insert(type + QLatin1Char('/') + rows.front().get(LocalSyncOutboxTable::entityId));
                if (refusal && rows.size() > 1) {
                    Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 推送被拒（HTTP ")
                                        + QString::number(*status) + QStringLiteral("），逐条重发 ")
                                        + QString::number(rows.size()) + QStringLiteral(" 条"),
                                    kSync);
                    // Pushed in reverse so that the first change ends up on top and is sent first.
                    // A batch of one cannot come back to this branch, so the resending ends.
                    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                        batches.push_back({*it});
                    continue;
                }
                // A batch is never empty, so front() exists. For a refusal there is exactly one
                // row here; for other failures the key goes unused.
                const QString refusedKey = type + QLatin1Char('/') + rows.front().get(LocalSyncOutboxTable::entityId);
                if (refusal && !refusedBefore.contains(refusedKey)) {
                    // A first refusal may be a deploy's passing state: the change
                    // stays queued for the next run, which parks it if refused again.
                    refusedNow.insert(refusedKey);
                    ++totals.refusedOnce;
                    auto job = makeAttemptsJob(rows);
                    co_await m_db->transaction(job);
                    Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 变更被云端拒绝，下次同步再试一次: id=")
                                        + rows.front().get(LocalSyncOutboxTable::entityId) + QStringLiteral(": ")
                                        + syncErrorText(failure),
                                    kSync);
                    continue;
                }
                if (refusal) {
                    const QString detail = syncErrorText(failure);
                    // A PushRefusal is thrown with its status, so *status holds a value. The key
                    // is not added to refusedNow: from now on the recorded conflict keeps the
                    // change out of pushes, not the refusal memory.
                    auto job = makeRefusedJob(type, rows.front(), *status, detail);
                    co_await m_db->transaction(job);
                    Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 变更被云端拒绝，转为同步冲突: id=")
                                        + rows.front().get(LocalSyncOutboxTable::entityId) + QStringLiteral(": ") + detail,
                                    kSync);
                    continue;
                }
                auto job = makeAttemptsJob(rows);
                co_await m_db->transaction(job);
                Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 推送失败（outbox 保留，attempts+1）: ")
                                    + syncErrorText(failure),
                                kSync);
                // Rows left out by earlier answers for this type get their attempt counted here,
                // because the rethrow below skips the same step after the loop.
                if (!unaccounted.empty()) {
                    auto noting = keepUnaccounted(type, unaccounted, qint64(pushed.size()));
                    totals.unconfirmed += co_await noting;
                }
                // This run's first refusals count even though the run ends here.
                ensureCurrent();
                auto remembering = metaListWriteJob(kRefusedOnceKey, refusalMemory());
                co_await m_db->transaction(remembering);
                std::rethrow_exception(failure);
            }

            // Any readable answer counts as an answer for all rows it carried, also those it left
            // out. An earlier refusal of them is then forgotten unless this answer names them
            // again.
            for (const auto &row : rows)
                answered.insert(type + QLatin1Char('/') + row.get(LocalSyncOutboxTable::entityId));
            // For 5 rows, 3 accepted and 2 rejected is complete. With 3 and 1 one change is
            // missing and nobody can say which: no row is cleared, and the 3 are not added to the
            // total, because the same changes are sent again and counted by a later answer.
            const bool complete = response->accepted + response->rejected >= qint64(rows.size());
            if (complete)
                totals.accepted += response->accepted;
            totals.rejected += response->rejected;
            totals.conflicts.insert(totals.conflicts.end(), response->conflicts.begin(), response->conflicts.end());
            const QSet<QString> cleared = complete ? idsToClearAfterPush(*response, rows) : QSet<QString>{};
            ensureCurrent();
            if (response->rejected > 0) {
                // The clearing of earlier answers is finished before new conflicts are recorded,
                // so the two writes cannot overlap or change places.
                co_await settleCleanup(cleanup);
                Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 推送被拒 rejected=")
                                    + QString::number(response->rejected) + QStringLiteral(" conflicts=")
                                    + QString::number(response->conflicts.size()) + QStringLiteral(" 保留实体=")
                                    + QString::number(qint64(rows.size()) - cleared.size())
                                    + QStringLiteral("（不清除，待用户侧对齐）"),
                                kSync);
                QHash<QString, LocalSyncOutboxData> byEntity;
                for (const auto &row : rows)
                    byEntity.insert(row.get(LocalSyncOutboxTable::entityId), row);
                // As with a refused request: a conflict named in two runs in a
                // row waits for the conflicts panel, a first one is tried again.
                std::vector<Json> repeated;
                for (const auto &entry : response->conflicts) {
                    // An entry without an id gives just "type/". Below, the part after the type is
                    // compared with this request's entities, so ids the request did not carry are
                    // not remembered as first refusals, and an entity named twice is counted once.
                    const QString key = type + QLatin1Char('/')
                                        + (entry.contains("entity_id") && !entry["entity_id"].is_null()
                                               ? json::textOf(entry["entity_id"])
                                               : QString());
                    if (refusedBefore.contains(key)) {
                        // Remembered while the backend names it, so each later run refreshes it.
                        refusedNow.insert(key);
                        repeated.push_back(entry);
                    } else if (byEntity.contains(key.mid(type.size() + 1)) && !refusedNow.contains(key)) {
                        refusedNow.insert(key);
                        ++totals.refusedOnce;
                    }
                }
                std::optional<QString> recordFailure;
                try {
                    co_await conflicts.recordConflicts(type, std::move(repeated), std::move(byEntity));
                } catch (...) {
                    recordFailure = syncErrorText(std::current_exception());
                }
                if (recordFailure)
                    Logger::warning(QStringLiteral("冲突落库失败（不阻断同步）: ") + *recordFailure, kSync);
            }
            if (!cleared.isEmpty()) {
                cleanup.rowIds += outboxRowIdsFor(group, rows, cleared);
                if (cleanup.entities.isEmpty())
                    cleanup.entities = cleared;
                else
                    cleanup.entities.unite(cleared);
                // Clearing runs alongside the next request. While one transaction is still busy,
                // the ids of further answers gather in cleanup and go out together later, so the
                // pushes do not wait for the database after each answer.
                if (!cleanup.running || cleanup.running->isReady())
                    co_await startCleanup(cleanup);
            }
            if (complete)
                continue;
            shortAnswer = true;
            // Entities named as conflicts are accounted for, so only the others are sent again.
            const QSet<QString> named = conflictIds(*response);
            std::vector<size_t> rest;
            for (const size_t i : batch)
                if (!named.contains(pushed[i].get(LocalSyncOutboxTable::entityId)))
                    rest.push_back(i);
            // Splitting stops when the answer took nothing or one change remains, as another
            // request would tell no more. The rows then wait for keepUnaccounted.
            if (response->accepted <= 0 || rest.size() <= 1) {
                for (const size_t i : rest)
                    unaccounted.push_back(pushed[i]);
                continue;
            }
            // Take 8 changes with 5 accepted and 1 named as rejected: 7 remain and are cut into 3
            // and 4. The second part is pushed first, so the first 3 go out next. Each part is
            // smaller than the batch it came from, so the loop ends.
            const auto middle = rest.begin() + std::ptrdiff_t(rest.size() / 2);
            batches.emplace_back(middle, rest.end());
            batches.emplace_back(rest.begin(), middle);
        }
        co_await settleCleanup(cleanup);
        if (shortAnswer) {
            auto noting = keepUnaccounted(type, unaccounted, qint64(pushed.size()));
            totals.unconfirmed += co_await noting;
        }
    }
    // With nothing remembered before and nothing refused now there is no list to change, and the
    // transaction is saved.
    if (!refusedBefore.isEmpty() || !refusedNow.isEmpty()) {
        ensureCurrent();
        auto job = metaListWriteJob(kRefusedOnceKey, refusalMemory());
        co_await m_db->transaction(job);
    }
    // Written for 0 as well, so the count of an earlier push does not linger.
    auto noting = writeUnconfirmedCount(totals.unconfirmed);
    co_await noting;
    co_return totals;
}

// Keeps at most one clean-up transaction running: an earlier one is awaited, then the gathered ids
// are handed to a new one. A failure of the earlier transaction surfaces here, possibly several
// requests after the answer it belongs to.
QCoro::Task<> SyncEngine::startCleanup(PushCleanup &cleanup)
{
    if (cleanup.running) {
        // The task is moved out and the slot emptied before the wait. If the wait throws, a later
        // settleCleanup finds no task that has already been consumed.
        QCoro::Task<> finished = std::move(*cleanup.running);
        cleanup.running.reset();
        co_await finished;
    }
    if (cleanup.entities.isEmpty())
        co_return;
    ensureCurrent();
    // exchange() hands the ids over and leaves empty containers behind, so the next answers gather
    // afresh and no id is cleared twice.
    auto job = makeCleanupJob(std::exchange(cleanup.rowIds, {}), cleanup.entityType, std::exchange(cleanup.entities, {}));
    // A QCoro::Task starts running when it is created, so the transaction proceeds while the
    // caller goes on without awaiting it.
    cleanup.running.emplace(m_db->transaction(job));
}

// Flushes and waits: startCleanup awaits the running transaction and starts one for whatever has
// gathered, and that one is awaited here. Afterwards nothing is pending, which pushOutbox needs
// before it records conflicts, reports a failure or leaves a type.
QCoro::Task<> SyncEngine::settleCleanup(PushCleanup &cleanup)
{
    co_await startCleanup(cleanup);
    if (!cleanup.running)
        co_return;
    QCoro::Task<> last = std::move(*cleanup.running);
    cleanup.running.reset();
    co_await last;
}

// Answers how many rows stay queued below the attempt cap. With 4 rows of which 1 is at the cap,
// that is 3; the fourth is now a conflict and no longer counts as unconfirmed.
QCoro::Task<qint64> SyncEngine::keepUnaccounted(QString type, OutboxRows rows, qint64 sent)
{
    ensureCurrent();
    auto job = makeUnaccountedJob(type, rows);
    const qint64 capped = co_await m_db->transactionValue<qint64>(job);
    const qint64 kept = qint64(rows.size()) - capped;
    Logger::error(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 推送回执未计入全部变更（已发送 ")
                      + QString::number(sent) + QStringLiteral(" 条），") + QString::number(rows.size())
                      + QStringLiteral(" 条保留并计入 attempts，其中 ") + QString::number(capped) + QStringLiteral(" 条已达 ")
                      + QString::number(maxUnaccountedAttempts) + QStringLiteral(" 次上限，转为同步冲突"),
                  kSync);
    co_return kept;
}

// Read anew on each call because a pull can change the set; syncNow compares it with the deals
// held before the pull.
QCoro::Task<QHash<QString, QString>> SyncEngine::deviceDefaultDeals()
{
    auto reading = m_db->readValue<QHash<QString, QString>>(deviceDealsJob());
    co_return co_await reading;
}

// Sends changes that need not come from the outbox. No row, attempt count or conflict is touched
// here; the caller has to act on the result itself.
QCoro::Task<PushResult> SyncEngine::pushRequest(std::vector<Json> changes, QString entityType, bool force)
{
    QByteArrayList texts;
    for (const auto &change : changes)
        texts.append(json::dumpBytes(change));
    co_return co_await pushRaw(std::move(texts), std::move(entityType), force);
}

QCoro::Task<PushResult> SyncEngine::pushRaw(QByteArrayList changes, QString entityType, bool force)
{
    if (changes.isEmpty())
        co_return PushResult{};
    // Same keys and order as the JSON object would give, without decoding and
    // re-encoding every change of a large outbox.
    qsizetype size = 256;
    // One byte extra per change for its comma; the starting 256 leaves room for the fields around
    // the list. This is only a reservation, and the body can still grow beyond it.
    for (const QByteArray &change : std::as_const(changes))
        size += change.size() + 1;
    QByteArray body;
    body.reserve(size);
    body += "{\"device_id\":" + json::dumpBytes(Json(json::toStd(m_deviceId)));
    body += ",\"entity_type\":" + json::dumpBytes(Json(json::toStd(entityType)));
    body += ",\"changes\":[";
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (i > 0)
            body += ',';
        // The texts are pasted in unchecked, so each must already be valid JSON. pushOutbox sees
        // to that with objectTextError, and pushRequest by writing the texts itself.
        body += changes[i];
    }
    body += ']';
    body += ",\"last_sync_at\":"
        + (m_lastSyncAt ? json::dumpBytes(Json(json::toStd(syncUtcText(*m_lastSyncAt)))) : QByteArray("null"));
    if (force)
        body += ",\"force\":true";
    body += "}";
    HttpRequest request;
    request.method = "POST";
    request.path = m_baseUrl + QStringLiteral("/api/v1/sync/push");
    request.headers.set("Content-Type", "application/json");
    request.body = std::move(body);
    const HttpResponse response = co_await sendAuthorized(std::move(request));
    // Comes before any look at the status: a success answered by another origin would otherwise
    // read as an answer about these changes and could clear them from the outbox.
    ensureOwnOrigin(response, m_baseUrl, "Push");
    if (rest::isSuccess(response))
        m_lastSyncAt = DateTime::now();
    co_return readPushResponse(response);
}

QCoro::Task<qint64> SyncEngine::pull()
{
    qint64 total = 0;
    QStringList types = syncPullOrder();
    // A type that stopped at its page cap goes again at once (in pull order),
    // until every type is drained; a cursor that no longer moves ends it.
    while (!types.isEmpty()) {
        QStringList capped;
        for (const auto &type : std::as_const(types)) {
            const std::optional<QString> before = co_await readCursor(type);
            const TypePull pulled = co_await pullTypePages(type);
            total += pulled.applied;
            if (!pulled.capped)
                continue;
            const std::optional<QString> after = co_await readCursor(type);
            // A type at its page cap goes again only if its stored cursor moved. If it reads T1
            // before and T2 after, there was progress; if it is still T1, the same pages would
            // come back forever.
            if (after != before)
                capped.append(type);
        }
        types = std::move(capped);
    }
    co_return total;
}

// Makes a single round for one type. Unlike pull(), it does not go on after the page cap, so
// changes may remain on the server.
QCoro::Task<qint64> SyncEngine::pullType(QString type)
{
    const TypePull pulled = co_await pullTypePages(std::move(type));
    co_return pulled.applied;
}

// Reads pages from the stored cursor until the last one or the page cap. Each turn takes a page,
// asks for the following one, applies the current one with its cursor, and only then moves on.
QCoro::Task<SyncEngine::TypePull> SyncEngine::pullTypePages(QString type)
{
    TypePull pulled;
    qint64 &applied = pulled.applied;
    // The run's own copy of the stored cursor: each page's candidate is written
    // with its changes, so the file holds what this copy holds.
    std::optional<QString> cursor = co_await readCursor(type);
    // The next page, asked for while this one is applied: its "since" is this
    // page's cursor, known before the page is written. It is awaited before the
    // run goes on or ends, so no request outlives the run.
    std::optional<QCoro::Task<PullPage>> next;
    for (int pageNo = 1;; ++pageNo) {
        std::optional<PullPage> page;
        bool refused = false;
        try {
            if (next) {
                QCoro::Task<PullPage> asked = std::move(*next);
                next.reset();
                page = co_await asked;
            } else {
                page = co_await pullRequest(type, cursor);
            }
        } catch (const SyncException &e) {
            // Only 422 is taken as a rejected cursor. The flag carries it out of the handler,
            // where co_await is not allowed; other errors end the pull.
            if (e.status() != 422)
                throw;
            refused = true;
        }
        if (refused) {
            Logger::warning(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" since 非法（422），丢弃后全量重拉自愈"),
                            kSync);
            // The stored cursor is deleted before the restart, so a run that breaks off now does
            // not begin with the rejected value again.
            if (cursor) {
                ensureCurrent();
                co_await dropCursor(type);
                cursor.reset();
            }
            // Asks without "since", from the start of the type. This call stands outside the try
            // block, so a second 422 ends the run and cannot loop.
            page = co_await pullRequest(type, std::nullopt);
        }
        ensureCurrent();
        const std::optional<QString> candidate = cursorCandidate(*page);
        // An empty page ends the type even when it claims there is more, because it brings no
        // change to move on from.
        const bool lastPage = !page->hasMore || page->changes.empty();
        const bool capped = !lastPage && pageNo == maxPagesPerType;
        // Without a candidate the previous cursor stays in use for the next request, and no cursor
        // is written with this page.
        if (candidate)
            cursor = candidate;
        // At the cap nothing is asked for ahead, as no further turn of the loop would await it.
        if (!lastPage && !capped)
            next.emplace(pullRequest(type, cursor));
        std::function<void(LocalDbSession &)> writingCursor;
        if (candidate)
            writingCursor = metaWriteJob(cursorKey(type), *candidate);
        std::exception_ptr failure;
        try {
            applied += co_await m_applier.applyPage(type, std::move(page->changes), writingCursor);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (next) {
                QCoro::Task<PullPage> asked = std::move(*next);
                next.reset();
                try {
                    (void)co_await asked;
                } catch (...) {
                    // The page's own failure is the one to report.
                }
            }
            std::rethrow_exception(failure);
        }
        // Done only after the page has been applied. A cursor that does not parse as a time leaves
        // m_lastSyncAt as it was.
        if (candidate) {
            if (const auto at = tryParseDateTime(*candidate))
                m_lastSyncAt = *at;
        }
        if (lastPage)
            break;
        if (capped) {
            Logger::info(QStringLiteral("SyncEngine: ") + type + QStringLiteral(" 拉取达到单次页数上限 ")
                             + QString::number(maxPagesPerType) + QStringLiteral(" 页，立即续拉（applied=")
                             + QString::number(applied) + QStringLiteral("）"),
                         kSync);
            pulled.capped = true;
            break;
        }
    }
    co_return pulled;
}

// Reads a type from the beginning, whatever the stored cursor says, and passes no cursor write to
// the applier, so the normal pull goes on from where it was. seenIds gathers the ids met on the
// way.
QCoro::Task<RepullOutcome> SyncEngine::repullType(QString type)
{
    RepullOutcome outcome;
    std::optional<QString> since;
    for (int pageNo = 1; pageNo <= maxPagesPerType; ++pageNo) {
        const PullPage page = co_await pullRequest(type, since);
        ensureCurrent();
        outcome.applied += co_await m_applier.applyPage(type, page.changes);
        for (const auto &change : page.changes) {
            const auto data = change.find("data");
            // A change without "data", or whose data has no id, adds nothing to seenIds.
            if (data != change.end() && data->is_object() && data->contains("id") && !(*data)["id"].is_null())
                outcome.seenIds.insert(json::textOf((*data)["id"]));
        }
        since = cursorCandidate(page);
        // A missing cursor has to end the loop too, since the next request would start at the
        // first page again. Only this exit sets complete. After the page cap it stays as it was,
        // and an id absent from seenIds may simply lie on a later page.
        if (!page.hasMore || page.changes.empty() || !since) {
            outcome.complete = true;
            break;
        }
    }
    co_return outcome;
}

QCoro::Task<PullPage> SyncEngine::pullRequest(QString type, std::optional<QString> since)
{
    HttpRequest request;
    request.method = "GET";
    request.path = m_baseUrl + QStringLiteral("/api/v1/sync/pull/") + type;
    request.query.append({QStringLiteral("device_id"), m_deviceId});
    // Without a cursor the parameter is left out altogether, not sent empty.
    if (since)
        request.query.append({QStringLiteral("since"), *since});
    const HttpResponse response = co_await sendAuthorized(std::move(request));
    ensureOwnOrigin(response, m_baseUrl, "Pull");
    co_return readPullResponse(response, type);
}

QCoro::Task<HttpResponse> SyncEngine::sendAuthorized(HttpRequest request)
{
    // The copy is taken before the request is moved into the first send and before it gets the old
    // token.
    HttpRequest again = request;
    setSyncBearer(request, m_token);
    HttpResponse response = co_await sendSyncRequest(std::move(request));
    // Only a 401 leads to a second try, and there is just one: the answer to the repeated request
    // is returned whatever its status.
    if (response.status != 401)
        co_return response;
    // A renewal in progress (or one already done) brings the new token; else
    // this run asks for the session's one renewal, shared with the other
    // callers. Without a new token the run fails (a failed renewal ended the
    // session).
    auto renewal = waitForTokenRefresh();
    co_await renewal;
    QString token = (co_await readAuthToken()).value_or(QString());
    // If another caller has already stored a token that differs from the one just refused, it is
    // used as it is. An empty or unchanged one means that no renewal has arrived yet, so one is
    // asked for.
    if (token.isEmpty() || token == m_token) {
        // The renewal's own token: storing it may have failed.
        const std::optional<QString> renewed = co_await renewTokenAfterUnauthorized(m_token);
        // The original 401 is handed back, and the push or pull reader turns it into the exception
        // that ends the request.
        if (!renewed || renewed->isEmpty() || *renewed == m_token)
            co_return response;
        token = *renewed;
    }
    // Kept in the engine, so the later requests of this run start with the new token and do not
    // meet the same 401.
    m_token = token;
    Logger::info(QStringLiteral("SyncEngine: 401 后以刷新后的令牌重试一次"), kSync);
    setSyncBearer(again, m_token);
    co_return co_await sendSyncRequest(std::move(again));
}

// An empty result means that this type has no stored position, and the pull then asks from the
// beginning.
QCoro::Task<std::optional<QString>> SyncEngine::readCursor(QString type)
{
    LocalQuery query = LocalQuery::of<LocalSyncMetaTable>();
    query.where(LocalSyncMetaTable::key, CompareOp::equal, cursorKey(type)).limit(1);
    const auto rows = co_await m_db->selectRows<LocalSyncMetaTable>(std::move(query));
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().get(LocalSyncMetaTable::value);
}

QCoro::Task<> SyncEngine::writeMeta(QString key, QString value)
{
    auto job = metaWriteJob(std::move(key), std::move(value));
    co_await m_db->transaction(job);
}

QCoro::Task<> SyncEngine::dropCursor(QString type)
{
    LocalFilter filter;
    filter.where(LocalSyncMetaTable::key, CompareOp::equal, cursorKey(type));
    co_await m_db->remove(LocalSyncMetaTable::def, std::move(filter));
}

QCoro::Task<> SyncEngine::writeLastSyncAt(DateTime time)
{
    // Stored as local time in ISO form; readLastSyncAt parses the same text.
    co_await writeMeta(kLastSyncAtKey, time.toLocal().toIso8601String());
}

QCoro::Task<std::optional<DateTime>> SyncEngine::readLastSyncAt()
{
    LocalQuery query = LocalQuery::of<LocalSyncMetaTable>();
    query.where(LocalSyncMetaTable::key, CompareOp::equal, kLastSyncAtKey).limit(1);
    const auto rows = co_await m_db->selectRows<LocalSyncMetaTable>(std::move(query));
    // A missing row and an empty value both mean that no sync time is known; text that does not
    // parse gives an empty result as well.
    if (rows.empty() || rows.front().get(LocalSyncMetaTable::value).isEmpty())
        co_return std::nullopt;
    co_return tryParseDateTime(rows.front().get(LocalSyncMetaTable::value));
}

QCoro::Task<> SyncEngine::writeUnconfirmedCount(qint64 count)
{
    // Checked here as well, because both callers reach this point after other waits.
    ensureCurrent();
    auto writing = writeMeta(kUnconfirmedKey, QString::number(count));
    co_await writing;
}

QCoro::Task<qint64> SyncEngine::readUnconfirmedCount()
{
    LocalQuery query = LocalQuery::of<LocalSyncMetaTable>();
    query.where(LocalSyncMetaTable::key, CompareOp::equal, kUnconfirmedKey).limit(1);
    auto reading = m_db->selectRows<LocalSyncMetaTable>(std::move(query));
    const auto rows = co_await reading;
    if (rows.empty())
        co_return 0;
    // toLongLong() answers 0 for text that is not a number, so a damaged value reads like a
    // missing one.
    co_return rows.front().get(LocalSyncMetaTable::value).toLongLong();
}

// Counts every row in the outbox, including those held at the attempt cap that wait for the
// conflicts panel, so it can stay above 0 after a successful run.
QCoro::Task<qint64> SyncEngine::pendingCount()
{
    co_return co_await m_db->count(LocalSyncOutboxTable::def);
}

QCoro::Task<qint64> SyncEngine::conflictCount()
{
    co_return co_await m_db->count(LocalSyncConflictTable::def);
}

} // namespace corvana
