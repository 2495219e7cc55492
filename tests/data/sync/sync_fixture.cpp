/*
 * Sets up and takes down the signed-in state the sync tests run in, and gives them short blocking
 * ways to read and write the tenant's tables. Much of that state is process-wide (service locator,
 * API client, token store, flags, clock), so two fixtures must not live at once. The table helpers
 * go through db() and wait for the coroutine's result before they return. The free functions at
 * the end build the JSON that a fake pull route answers with.
 */
#include "sync_fixture.h"

#include "app/data/local_db/tenant_scope.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/http/http_client.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/sync_http.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/sync/sync_types.h"

namespace corvana::test {

SyncFixture::SyncFixture()
    : m_env(std::make_unique<TestEnv>())
    , m_backend(std::make_unique<FakeBackend>())
{
    Logger::resetForTests();
    ServiceLocator::resetForTests();
    runTask(ServiceLocator::init());
    ServiceLocator::sharedClient().setBaseUrl(m_backend->baseUrl());
    ApiClient::instance().setBaseUrl(m_backend->baseUrl());
    // The in-memory store has to be in place before the session and the token are saved below;
    // installed later, it would start without them.
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
    ApiClient::SessionUpdate update;
    update.tenantId = QStringLiteral("t1");
    update.tenantName = QStringLiteral("个人空间");
    update.tenantType = QStringLiteral("free");
    update.deviceId = QStringLiteral("dev-1");
    update.token = QStringLiteral("tok-1");
    runTask(ApiClient::instance().saveSession(update));
    runTask(saveAuthToken(QStringLiteral("tok-1")));
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setSyncEnabled(true);
    resetSyncStateForTests();
    setSyncHttpLimits({});
}

SyncFixture::~SyncFixture()
{
    resetSyncStateForTests();
    setSyncHttpLimits({});
    FeatureFlags::resetAll();
    DateTime::setClockOverride({});
    // The databases are closed while the private home still exists; m_env goes last for that
    // reason.
    runTask(LocalDatabase::closeAll());
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    m_backend.reset();
    m_env.reset();
}

std::shared_ptr<LocalDatabase> SyncFixture::db() const
{
    // Looked up afresh on each call, so after a change of tenant the helpers read the new tenant's
    // database.
    return LocalDatabase::current();
}

void SyncFixture::queue(const QString &type, const QString &entityId, const QString &op, const Json &payload,
                        const DateTime &updatedAt, const DateTime &createdAt)
{
    // Each call gets a new row id, so two edits of one entity stand as two rows, although insert()
    // replaces on an equal key.
    insert(newOutboxEntry(createdAt, json::dump(payload), entityId, type, newId(), op, updatedAt));
}

void SyncFixture::insert(const LocalCompanion &row) const
{
    (void)runTaskValue(db()->insert(row, InsertMode::insertOrReplace));
}

std::vector<LocalSyncOutboxData> SyncFixture::outbox() const
{
    return runTaskValue(db()->outboxInOrder());
}

std::vector<LocalSyncConflictData> SyncFixture::conflicts() const
{
    return runTaskValue(db()->selectRows<LocalSyncConflictTable>(LocalQuery::of<LocalSyncConflictTable>()));
}

std::vector<LocalRow> SyncFixture::rows(const localdb::TableDef &table) const
{
    LocalQuery query(table);
    query.orderByRowid();
    return runTaskValue(db()->select(query));
}

std::optional<QString> SyncFixture::meta(const QString &key) const
{
    LocalQuery query = LocalQuery::of<LocalSyncMetaTable>();
    query.where(LocalSyncMetaTable::key, CompareOp::equal, key);
    const auto found = runTaskValue(db()->selectRows<LocalSyncMetaTable>(query));
    if (found.empty())
        return std::nullopt;
    return found.front().get(LocalSyncMetaTable::value);
}

void SyncFixture::setMeta(const QString &key, const QString &value) const
{
    LocalSyncMetaCompanion row;
    row.set(LocalSyncMetaTable::key, key)
        .set(LocalSyncMetaTable::value, value)
        .set(LocalSyncMetaTable::updatedAt, DateTime::now());
    insert(row);
}

void SyncFixture::acceptAllPushes()
{
    m_backend->route("POST", QStringLiteral("/api/v1/sync/push"), [](const RecordedRequest &r) {
        const auto body = json::parse(r.body);
        Json answer = Json::object();
        // Counted from the request at hand, so the answer fits a batch of any size: three changes
        // give 3, a body that does not parse gives 0.
        answer["accepted"] = body ? (*body)["changes"].size() : 0;
        answer["rejected"] = 0;
        return FakeReply::json(json::dumpBytes(answer));
    });
}

void SyncFixture::emptyPulls()
{
    for (const auto &type : syncPullOrder())
        m_backend->route("GET", QStringLiteral("/api/v1/sync/pull/") + type, FakeReply::json(pageJson(Json::array())));
}

int SyncFixture::logCount(const QString &text)
{
    // Counts lines, not occurrences. The ring is shared by the process, so exact counts rely on
    // the logger reset in the constructor.
    int n = 0;
    for (const auto &line : Logger::ringLines())
        if (line.contains(text))
            ++n;
    return n;
}

QByteArray pageJson(const Json &changes, bool hasMore, const Json &serverTime)
{
    Json page = Json::object();
    page["changes"] = changes;
    page["has_more"] = hasMore;
    page["server_time"] = serverTime;
    return json::dumpBytes(page);
}

Json clientRecord(const QString &id, const QString &name, const QString &updatedAt)
{
    Json c = Json::object();
    c["id"] = json::toStd(id);
    c["name"] = json::toStd(name);
    c["created_at"] = "2024-05-01T00:00:00Z";
    // An empty time leaves the field out altogether instead of sending it empty.
    if (!updatedAt.isEmpty())
        c["updated_at"] = json::toStd(updatedAt);
    return c;
}

} // namespace corvana::test
