/*
 * Runs the sync engine one run after another, retries on a growing delay, and settles single
 * conflicts by pushing the local row or taking the cloud's copy. Writes reach it through
 * requestSync or through the outbox watcher's timer, and both end in syncNow, which loops over
 * runSyncOnce. Flags, the last failure and the retry timer sit in one process-wide state without
 * locks, so these functions belong on the UI thread. A run first settles its retry and then emits
 * the notifier's signals, so listeners read the new state.
 */
#include "app/data/sync/sync_runner.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/sync_conflict_store.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/data/sync/sync_engine.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

const QString kRunnerTag = QStringLiteral("Sync");
constexpr qint64 kFailureQuietSeconds = 30;

struct SyncState
{
    // Stays true through the extra run as well, until syncNow leaves its loop.
    bool running = false;
    // Set by a syncNow call that arrives during a run. Being a flag and not a counter, three such
    // calls still lead to one more run.
    bool again = false;
    bool restoreInProgress = false;
    std::optional<DateTime> lastFailureAt;
    QString lastFailureMessage; // for the status card, while lastFailureAt is set
    std::optional<DateTime> retryAt;
    // Completion of the run in progress, for the manual run to wait on.
    std::shared_ptr<QObject> currentRun;
    // Retries while a failed run left changes queued.
    QPointer<QTimer> retryTimer;
    // Retries scheduled in a row, including those after a clean run that left changes queued. It
    // drives the doubling in scheduleRetry, and cancelRetry sets it back to zero.
    int failedRuns = 0;
    std::chrono::milliseconds retryFirst{30'000};
    std::chrono::milliseconds retryMax{300'000};
};

SyncState &state()
{
    static SyncState s;
    return s;
}

// Its Q_OBJECT stands in a .cpp file, which is why sync_runner.moc is included at the end; without
// that include the signal has no definition.
class RunSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// Takes the pointer by value so the coroutine frame keeps the signal object alive while suspended.
// The cast holds because syncNow stores nothing but a RunSignal in currentRun.
QCoro::Task<> waitFor(std::shared_ptr<QObject> run)
{
    auto *signal = static_cast<RunSignal *>(run.get());
    co_await qCoro(signal, &RunSignal::finished);
}

// Also resets the back-off, so the next failure starts again at retryFirst.
void cancelRetry()
{
    auto &s = state();
    s.failedRuns = 0;
    s.retryAt.reset();
    if (s.retryTimer)
        s.retryTimer->stop();
}

QTimer &retryTimer()
{
    auto &s = state();
    // The timer belongs to the application object, and the QPointer turns null when that deletes
    // it, so a later call builds a new one.
    if (!s.retryTimer) {
        s.retryTimer = new QTimer(QCoreApplication::instance());
        s.retryTimer->setSingleShot(true);
        // Restore and the feature flag are checked when the timer fires, since either may have
        // changed during a wait of minutes.
        QObject::connect(s.retryTimer, &QTimer::timeout, [] {
            if (state().restoreInProgress || !FeatureFlags::isSyncEnabled())
                return;
            // A QCoro task starts at once and keeps running after its handle is destroyed, so
            // dropping it here does not cancel the run.
            auto task = syncNow();
            (void)task;
        });
    }
    return *s.retryTimer;
}

// Neither a queued change nor a failed pull may wait for a restart or the
// button: the quiet period first, then twice as long after each further
// failure, up to the cap. A clean run with changes kept retries only while
// some are queued.
QCoro::Task<> scheduleRetry(std::shared_ptr<LocalDatabase> db, bool failed)
{
    qint64 queued = 0;
    try {
        queued = co_await db->count(LocalSyncOutboxTable::def);
    } catch (...) {
        queued = 0; // a database that cannot count cannot push either
    }
    auto &s = state();
    // A failed run is retried even with an empty outbox, because its pull may be what failed. A
    // closed database ends the retries in both cases.
    if ((queued == 0 && !failed) || db->isClosed()) {
        cancelRetry();
        co_return;
    }
    ++s.failedRuns;
    // With 30 s and 300 s as limits, failedRuns 1, 2, 3 and 4 give 30, 60, 120 and 240 s. The
    // fifth doubles to 480 s and is cut to 300 s below. The loop stops once the cap is reached, so
    // a long row of failures cannot overflow the delay.
    auto delay = s.retryFirst;
    for (int i = 1; i < s.failedRuns && delay < s.retryMax; ++i)
        delay *= 2;
    delay = std::min(delay, s.retryMax);
    retryTimer().start(delay);
    s.retryAt = DateTime::now().addMicroseconds(qint64(delay.count()) * 1000);
    Logger::info(QStringLiteral("同步失败，") + QString::number(delay.count() / 1000.0) + QStringLiteral(" 秒后重试（outbox 剩余 ")
                     + QString::number(queued) + QStringLiteral("）"),
                 kRunnerTag);
}

// What the status card shows of a failure: the status text of a refused
// request, else the shared mapping of errors to user texts.
QString failureMessageOf(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. A SyncException whose status is
    // zero leaves the handler without returning and gets the shared mapping below.
    try {
        std::rethrow_exception(error);
    } catch (const SyncException &e) {
        if (e.status())
            return statusErrorMessage(e.status());
    } catch (...) {
    }
    return userMessageForError(error);
}

} // namespace

SyncRunNotifier &SyncRunNotifier::instance()
{
    static SyncRunNotifier notifier;
    return notifier;
}

void SyncRunNotifier::reportRun(const SyncResult &result)
{
    // Replaced ids go out first, so open pages can follow their records before the other signals
    // make listeners read again. A run that changed nothing emits runEnded alone.
    if (!result.replaced.isEmpty())
        Q_EMIT idsReplaced(result.replaced);
    if (result.applied > 0)
        Q_EMIT changesPulled();
    Q_EMIT runEnded();
}

QCoro::Task<bool> runSyncOnce()
{
    std::optional<SyncResult> result;
    // Failures are carried out of the handlers in these variables because C++ forbids co_await
    // inside a catch block, and scheduling the retry has to await.
    std::optional<QString> failure;
    bool tenantChanged = false;
    std::shared_ptr<LocalDatabase> db;
    try {
        auto engine = co_await SyncEngine::create();
        // Taken before the run, so that a run that throws still leaves a database whose outbox
        // scheduleRetry can count.
        db = engine->database();
        result = co_await engine->syncNow();
    } catch (const SyncTenantChanged &e) {
        tenantChanged = true;
        failure = e.toString();
    } catch (...) {
        failure = syncErrorText(std::current_exception());
        // Stays out of sight until lastFailureAt is set further down, since lastSyncFailureMessage
        // checks that first.
        state().lastFailureMessage = failureMessageOf(std::current_exception());
    }
    if (result) {
        Logger::info(QStringLiteral("syncNow 完成: accepted=") + QString::number(result->accepted)
                         + QStringLiteral(" rejected=") + QString::number(result->rejected)
                         + QStringLiteral(" applied=") + QString::number(result->applied)
                         + QStringLiteral(" conflicts=") + QString::number(result->conflicts.size()),
                     kRunnerTag);
        // Ends the quiet period too: maybeRun holds new writes back for as long as this is set and
        // recent.
        state().lastFailureAt.reset();
        // Changes an answer left out are tried again on the failure schedule
        // until they are taken or reach their cap (then they wait as conflicts).
        if ((result->unconfirmed > 0 || result->refusedOnce > 0) && db) {
            auto retry = scheduleRetry(db, false);
            co_await retry;
        } else {
            cancelRetry();
        }
        SyncRunNotifier::instance().reportRun(*result);
        co_return true;
    }
    Logger::warning(QStringLiteral("syncNow 失败（outbox 保留，下次重试）: ") + *failure, kRunnerTag);
    // A space switch is no failure of the new space: its runs are not held back.
    if (!tenantChanged) {
        state().lastFailureAt = DateTime::now();
        if (db) {
            auto retry = scheduleRetry(db, true);
            co_await retry;
        }
    }
    // Emitted after the retry is scheduled, because the status card answers by reading the failure
    // and the retry time.
    Q_EMIT SyncRunNotifier::instance().runEnded();
    co_return false;
}

QCoro::Task<> syncNow()
{
    auto &s = state();
    if (s.running) {
        s.again = true;
        co_return;
    }
    s.running = true;
    auto run = std::make_shared<RunSignal>();
    s.currentRun = run;
    bool ok = true;
    do {
        // Cleared before the run, not after it, so a request made while the run is suspended
        // survives to the loop condition. A failed run leaves the loop even when another was
        // requested, and the retry timer takes over.
        s.again = false;
        ok = co_await runSyncOnce();
    } while (ok && s.again);
    // State goes back to idle before finished is emitted. A waiter resumed by the signal may call
    // syncNow, and with running still true that call would merely set the flag. The local pointer
    // keeps the signal object alive after currentRun is dropped.
    s.running = false;
    s.again = false;
    s.currentRun.reset();
    Q_EMIT run->finished();
}

void requestSync()
{
    if (state().restoreInProgress || !FeatureFlags::isSyncEnabled())
        return;
    // Makes sure the current database is watched, then cancels the debounce timer but not the
    // watching: the run started below already takes the write that armed it.
    SyncAutoTrigger::instance().start();
    SyncAutoTrigger::instance().stop();
    auto task = syncNow();
    (void)task;
}

QCoro::Task<SyncResult> syncNowGuarded()
{
    // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
    // call.
    if (state().restoreInProgress)
        throw SyncException(QStringLiteral("正在恢复备份，请重启应用后再同步"));
    // Waits for the automatic loop including its extra run, because finished is emitted after the
    // loop ends.
    if (auto run = state().currentRun)
        co_await waitFor(run);
    auto engine = co_await SyncEngine::create();
    SyncResult result = co_await engine->syncNow();
    state().lastFailureAt.reset();
    if (result.unconfirmed > 0 || result.refusedOnce > 0) {
        auto retry = scheduleRetry(engine->database(), false);
        co_await retry;
    } else {
        cancelRetry();
    }
    SyncRunNotifier::instance().reportRun(result);
    co_return result;
}

void setSyncRestoreInProgress(bool on)
{
    state().restoreInProgress = on;
}

bool isSyncRestoreInProgress()
{
    return state().restoreInProgress;
}

bool isSyncRunning()
{
    return state().running;
}

std::optional<DateTime> lastSyncFailureAt()
{
    return state().lastFailureAt;
}

QString lastSyncFailureMessage()
{
    // A later success resets the time but leaves the text in place, so the time decides whether
    // the text still counts.
    return state().lastFailureAt ? state().lastFailureMessage : QString();
}

std::optional<DateTime> nextSyncRetryAt()
{
    const auto &s = state();
    if (!s.retryTimer || !s.retryTimer->isActive())
        return std::nullopt;
    return s.retryAt;
}

std::optional<std::chrono::milliseconds> pendingSyncRetry()
{
    const auto &s = state();
    if (!s.retryTimer || !s.retryTimer->isActive())
        return std::nullopt;
    // The full delay the timer was started with, not the time left: 20 s into a 30 s wait this is
    // still 30 s.
    return std::chrono::milliseconds(s.retryTimer->interval());
}

void setSyncRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds max)
{
    state().retryFirst = first;
    state().retryMax = max;
}

void resetSyncStateForTests()
{
    auto &s = state();
    s.running = false;
    s.again = false;
    s.restoreInProgress = false;
    s.lastFailureAt.reset();
    s.lastFailureMessage.clear();
    s.currentRun.reset();
    cancelRetry();
    s.retryFirst = std::chrono::seconds(30);
    s.retryMax = std::chrono::minutes(5);
    SyncAutoTrigger::instance().reset(nullptr);
    SyncAutoTrigger::instance().setDelay(std::chrono::milliseconds(3000));
}

SyncAutoTrigger &SyncAutoTrigger::instance()
{
    static SyncAutoTrigger trigger;
    return trigger;
}

SyncAutoTrigger::SyncAutoTrigger()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SyncAutoTrigger::maybeRun);
}

// Can be called before each run: a database already watched is left alone, pending timer included.
// A different one replaces the old subscription, so inserts are not reported twice.
void SyncAutoTrigger::start()
{
    const auto db = LocalDatabase::current();
    if (!db || db.get() == m_watched)
        return;
    reset(m_watched);
    m_watched = db.get();
    // A weak reference, so watching does not keep a database alive after its owners let go of it.
    m_watchedRef = db;
    m_subscription = connect(db.get(), &LocalDatabase::tableUpdated, this,
                             [this](const QString &table, TableUpdateKind kind) {
                                 if (table == QLatin1String(LocalSyncOutboxTable::def.name) && kind == TableUpdateKind::insert)
                                     onOutboxInsert();
                             });
    // The notices end with their database (a space switch): stop watching it.
    const LocalDatabase *watched = m_watched;
    // The pointer is captured for comparison and not dereferenced. If another database is watched
    // by the time this one dies, reset sees the mismatch and leaves the new subscription alone.
    m_closing = connect(db.get(), &QObject::destroyed, this, [this, watched] { reset(watched); });
}

void SyncAutoTrigger::stop()
{
    m_timer.stop();
}

void SyncAutoTrigger::reset(const LocalDatabase *db)
{
    // Null detaches whatever is watched; a non-null pointer detaches just that database.
    if (db && db != m_watched)
        return;
    m_watched = nullptr;
    m_watchedRef.reset();
    disconnect(m_subscription);
    disconnect(m_closing);
    m_timer.stop();
}

void SyncAutoTrigger::onOutboxInsert()
{
    if (const auto db = m_watchedRef.lock(); !db || db->isClosed()) {
        reset(m_watched);
        return;
    }
    // Starting a running timer restarts it, so a burst becomes one run: with a 3 s delay, inserts
    // at 0, 1 and 2 s lead to a run at 5 s.
    m_timer.start(m_delay);
}

void SyncAutoTrigger::maybeRun()
{
    const auto &s = state();
    if (s.restoreInProgress || !FeatureFlags::isSyncEnabled())
        return;
    if (s.lastFailureAt && DateTime::now() < s.lastFailureAt->addSeconds(kFailureQuietSeconds)) {
        // Held back, not lost: the retry after the failure takes the write with
        // it. A failure that left nothing queued scheduled no retry, so the
        // write starts one for the end of the quiet period.
        if (!retryTimer().isActive()) {
            // With a failure at 12:00:00 and this call at 12:00:10, 20 s are left and the retry
            // waits 20 s. The lower bound of zero covers the period ending between the two clock
            // readings, and retryFirst wins when it was set shorter.
            const qint64 quietEnd = s.lastFailureAt->addSeconds(kFailureQuietSeconds).millisecondsSinceEpoch();
            const qint64 left = std::max<qint64>(0, quietEnd - DateTime::now().millisecondsSinceEpoch());
            const auto delay = std::min(s.retryFirst, std::chrono::milliseconds(left));
            retryTimer().start(delay);
            Logger::info(QStringLiteral("同步失败后的 30 秒内有新的写入，") + QString::number(delay.count() / 1000.0)
                             + QStringLiteral(" 秒后重试"),
                         kRunnerTag);
        }
        return;
    }
    auto task = syncNow();
    (void)task;
}

QCoro::Task<ConflictOutcome> forcePushConflict(LocalSyncConflictData conflict)
{
    auto engine = co_await SyncEngine::create();
    SyncConflictStore store(engine->database());
    const QString type = conflict.get(LocalSyncConflictTable::entityType);
    const QString id = conflict.get(LocalSyncConflictTable::entityId);
    const auto latest = co_await store.latestOutboxRow(type, id);
    if (!latest) {
        // With no row left there is nothing to push, so the conflict is closed without naming one.
        co_await store.resolve(conflict, std::nullopt);
        co_return ConflictOutcome::alreadySettled;
    }
    const auto parsed = json::parse(latest->get(LocalSyncOutboxTable::dataJson));
    Json change = parsed && parsed->is_object() ? *parsed : Json::object();
    auto readingDeals = engine->deviceDefaultDeals();
    const QHash<QString, QString> deviceDeals = co_await readingDeals;
    referDeviceDefaultDeal(change, type, deviceDeals);
    std::vector<Json> changes;
    changes.push_back(std::move(change));
    const PushResult answer = co_await engine->pushRequest(std::move(changes), type, true);
    engine->ensureCurrent();
    // One change was sent, so a count below one means it was refused. The new reasons are recorded
    // with the pushed row under its id, and a failure to record them is logged without changing
    // the outcome.
    if (answer.accepted < 1) {
        QHash<QString, LocalSyncOutboxData> pushed;
        pushed.insert(id, *latest);
        std::optional<QString> failure;
        try {
            co_await store.recordConflicts(type, answer.conflicts, std::move(pushed));
        } catch (...) {
            failure = syncErrorText(std::current_exception());
        }
        if (failure)
            Logger::warning(QStringLiteral("冲突原因落库失败（不阻断）: ") + *failure, kRunnerTag);
        co_return ConflictOutcome::rejected;
    }
    co_await store.resolve(conflict, latest);
    co_return ConflictOutcome::accepted;
}

QCoro::Task<bool> isNeverSyncedCreate(LocalSyncConflictData conflict)
{
    auto engine = co_await SyncEngine::create();
    LocalFilter creates;
    creates.where(LocalSyncOutboxTable::entityType, CompareOp::equal, conflict.get(LocalSyncConflictTable::entityType));
    creates.where(LocalSyncOutboxTable::entityId, CompareOp::equal, conflict.get(LocalSyncConflictTable::entityId));
    creates.where(LocalSyncOutboxTable::op, CompareOp::equal, QStringLiteral("create"));
    const qint64 pending = co_await engine->database()->count(LocalSyncOutboxTable::def, std::move(creates));
    co_return pending > 0;
}

QCoro::Task<ConflictOutcome> takeCloudConflict(LocalSyncConflictData conflict)
{
    auto engine = co_await SyncEngine::create();
    const auto db = engine->database();
    SyncConflictStore store(db);
    const QString type = conflict.get(LocalSyncConflictTable::entityType);
    const QString id = conflict.get(LocalSyncConflictTable::entityId);
    // A create still queued was never accepted: the cloud may hold no copy at all.
    LocalFilter creates;
    creates.where(LocalSyncOutboxTable::entityType, CompareOp::equal, type);
    creates.where(LocalSyncOutboxTable::entityId, CompareOp::equal, id);
    creates.where(LocalSyncOutboxTable::op, CompareOp::equal, QStringLiteral("create"));
    // Counted before discardLocal, which drops the entity's queued rows; afterwards the count
    // could not tell a queued create from an update.
    const qint64 pendingCreates = co_await db->count(LocalSyncOutboxTable::def, std::move(creates));
    const qint64 dropped = co_await store.discardLocal(conflict);
    // The cloud's version replaces the rejected local values now, not at the
    // next change the cloud happens to make to the record.
    std::optional<RepullOutcome> repulled;
    std::optional<QString> failure;
    try {
        // The local changes are already discarded here, so a failed pull is logged and the outcome
        // still reports them as dropped.
        repulled = co_await engine->repullType(type);
    } catch (...) {
        failure = syncErrorText(std::current_exception());
    }
    if (failure)
        Logger::warning(QStringLiteral("采纳云端后重拉失败（下次同步补齐）: ") + *failure, kRunnerTag);
    // The cloud's version of a record it never had is no record: the local-only
    // row goes the way a pulled delete goes (children too, nothing queued).
    if (pendingCreates > 0 && repulled && repulled->complete && !repulled->seenIds.contains(id)) {
        // Absence is proof only after a complete pull: one that failed or stopped early may not
        // have reached the id, and then the local row stays.
        engine->ensureCurrent();
        SyncChangeApplier applier(db);
        auto removing = applier.removeLocalOnly(type, id);
        co_await removing;
        Logger::info(QStringLiteral("采纳云端：云端无此记录，已移除本地记录 ") + type + QLatin1Char('/') + id, kRunnerTag);
    }
    // Depends on the dropped rows alone. With none left it reports alreadySettled, although the
    // type was pulled again all the same.
    co_return dropped == 0 ? ConflictOutcome::alreadySettled : ConflictOutcome::accepted;
}

} // namespace corvana

#include "sync_runner.moc"

#include "moc_sync_runner.cpp"
