#pragma once

#include "app/data/local_db/tenant_scope.h"
#include "app/core/date_time.h"
#include "app/core/http/http_types.h"
#include "app/data/sync/outbox.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/data/sync/sync_types.h"

#include <QByteArrayList>
#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;

// A sync run stopped because its tenant is no longer the current one.
class SyncTenantChanged : public SyncException
{
public:
    SyncTenantChanged();
};

struct RepullOutcome
{
    qint64 applied = 0;
    QSet<QString> seenIds{}; // every record id the cloud sent
    bool complete = false;   // the last page came, not the page cap
};

struct SyncEngineOptions
{
    QString baseUrl{};
    QString deviceId{};
    QString token{};
    std::shared_ptr<LocalDatabase> db{};
    // Without one (tests, reads) nothing checks for a tenant switch.
    std::optional<TenantScope> scope{};
};

// One sync run (or one conflict action) over one tenant's database: push of
// the outbox, upload of kept originals, pull of every type. Built per run;
// stops before its next write once its tenant scope went stale.
class SyncEngine
{
public:
    static constexpr int maxPagesPerType = 10;
    // A change the server's answers keep leaving out becomes a conflict at its
    // fifth attempt: the first run and the runner's retries after 30 s, 60 s,
    // 120 s and 240 s, before the retries would settle at every 5 minutes.
    static constexpr qint64 maxUnaccountedAttempts = 5;
    // Changes per push request: each request has its own time limit, and a
    // failing one costs only its own changes an attempt.
    static constexpr size_t pushChunkSize = 500;

    explicit SyncEngine(SyncEngineOptions options);
    // Over the current tenant, base URL, device id and token; throws
    // SyncException when no one is signed in.
    static QCoro::Task<std::shared_ptr<SyncEngine>> create();

    [[nodiscard]] const std::shared_ptr<LocalDatabase> &database() const { return m_db; }
    [[nodiscard]] const std::optional<DateTime> &lastSyncAt() const { return m_lastSyncAt; }

    QCoro::Task<SyncResult> syncNow();

    QCoro::Task<PushResult> push();
    QCoro::Task<PushResult> pushRequest(std::vector<Json> changes, QString entityType, bool force = false);
    // The default deals made here that the backend has not named yet (deal id
    // to client id): children on them are sent as "project_ref": "default",
    // the deals' own changes wait for the backend's default deal.
    QCoro::Task<QHash<QString, QString>> deviceDefaultDeals();

    // Every type in pull order; types that stopped at their page cap are
    // pulled again at once until drained.
    QCoro::Task<qint64> pull();
    QCoro::Task<qint64> pullType(QString entityType);
    // Asks "since" the given value only: a type without its own cursor is
    // pulled in full, never since another type's cursor or the device clock.
    QCoro::Task<PullPage> pullRequest(QString entityType, std::optional<QString> since);
    // The type from its beginning without moving its cursor (settling a
    // conflict in the cloud's favour).
    QCoro::Task<RepullOutcome> repullType(QString entityType);

    QCoro::Task<std::optional<QString>> readCursor(QString entityType);
    QCoro::Task<> dropCursor(QString entityType);
    QCoro::Task<> writeLastSyncAt(DateTime time);
    QCoro::Task<std::optional<DateTime>> readLastSyncAt();
    QCoro::Task<qint64> pendingCount();
    // Open conflicts, refused changes parked for the user among them.
    QCoro::Task<qint64> conflictCount();
    // The changes the last push kept because its answers left them out (below
    // the attempt cap); 0 before any push.
    QCoro::Task<qint64> readUnconfirmedCount();

    // Throws SyncTenantChanged when the run's tenant is no longer current.
    void ensureCurrent() const;

private:
    struct TypePull
    {
        qint64 applied = 0;
        bool capped = false; // stopped at maxPagesPerType with more to come
    };
    QCoro::Task<TypePull> pullTypePages(QString entityType);
    // unsentOnly: the outbox rows this run's first push did not send (the
    // deals a pull released, changes queued since), nothing tried already.
    QCoro::Task<PushResult> pushOutbox(bool unsentOnly);
    // Sends with the run's token; a 401 joins or starts the session's one
    // token renewal and is sent once more with the new token.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request);
    // The changes as their JSON texts, spliced into the body unchanged.
    QCoro::Task<PushResult> pushRaw(QByteArrayList changes, QString entityType, bool force);
    QCoro::Task<> writeMeta(QString key, QString value);
    QCoro::Task<> writeUnconfirmedCount(qint64 count);
    // Counts one more attempt on each row an answer left out, records those at
    // the cap as conflicts and logs the one error line of the group; answers
    // how many stay below the cap.
    QCoro::Task<qint64> keepUnaccounted(QString entityType, OutboxRows rows, qint64 sent);
    // The rows a group's answers cleared are deleted in the background while
    // the next requests go: one transaction at a time, and the rows cleared
    // while it runs go together in the next, since each commit costs about as
    // much as a request. A failed deletion ends the run at the next answer.
    struct PushCleanup
    {
        QString entityType;
        QStringList rowIds;
        QSet<QString> entities;
        std::optional<QCoro::Task<>> running{};
    };
    // Awaits the finished deletion and starts one for the rows waiting.
    QCoro::Task<> startCleanup(PushCleanup &cleanup);
    // Every cleared row deleted: before anything else touches the database.
    QCoro::Task<> settleCleanup(PushCleanup &cleanup);

    QString m_baseUrl;
    QString m_deviceId;
    QString m_token;
    std::shared_ptr<LocalDatabase> m_db;
    std::optional<TenantScope> m_scope;
    SyncChangeApplier m_applier;
    std::optional<DateTime> m_lastSyncAt;
    // Device-made default deals whose changes the last push held back.
    QSet<QString> m_heldDeals;
    // Outbox row ids the run's first push sent.
    QSet<QString> m_sentRows;
};

// The text of a date-time as sync requests send it: UTC ISO-8601 with "Z".
[[nodiscard]] QString syncUtcText(const DateTime &time);

} // namespace corvana
