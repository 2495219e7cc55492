/*
 * Settles items whose AI state is still "processing": too old ones are failed locally, the others
 * get the state the server reports. A run of converge walks the items one by one in the order
 * given, and a row that throws is logged while the next still gets its turn. The running flag
 * decides whether a run starts, and the captured tenant scope whether it may go on writing.
 */
#include "app/intake/pending_ai_status_sync.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_api.h"

namespace corvana {

namespace {

// One flag for all instances, so syncs over different repositories exclude each other too.
bool running = false;

// Cleared however the run ends.
struct RunMark
{
    RunMark() { running = true; }
    ~RunMark() { running = false; }
    RunMark(const RunMark &) = delete;
    RunMark &operator=(const RunMark &) = delete;
};

QCoro::Task<std::optional<PendingItem>> fetchFromApi(QString id)
{
    auto task = PendingApi::getPendingItem(std::move(id));
    co_return co_await task;
}

QCoro::Task<bool> retryOnApi(QString id)
{
    co_return co_await PendingApi::retryAi(std::move(id));
}

} // namespace

PendingAiStatusSync::PendingAiStatusSync(std::shared_ptr<LocalPendingItemRepository> repository, Fetch fetch,
                                         Retry retry)
    : m_repository(std::move(repository))
    , m_fetch(fetch ? std::move(fetch) : Fetch(fetchFromApi))
    , m_retry(retry ? std::move(retry) : Retry(retryOnApi))
{
}

bool PendingAiStatusSync::isRunning()
{
    return running;
}

QCoro::Task<> PendingAiStatusSync::converge(std::vector<PendingItem> items)
{
    if (running)
        co_return;
    // Set before the first co_await, so a second call that arrives while this run is suspended
    // already sees it.
    RunMark mark;
    // A space switch while the server answers must not write into the next
    // space's database.
    const auto scope = co_await TenantScope::capture();
    if (!scope || scope->database() != m_repository->database())
        co_return;
    for (const auto &item : items) {
        if (item.aiStatus != QStringLiteral("processing"))
            continue;
        std::optional<QString> failure;
        try {
            const DateTime since = item.updatedAt.value_or(item.createdAt);
            const qint64 age = DateTime::now().microsecondsSinceEpoch() - since.microsecondsSinceEpoch();
            // The age is in microseconds: a row 301 s old fails without a server call, one at
            // exactly 300 s is still asked about.
            if (age > timeoutSeconds * 1'000'000) {
                if (!scope->isCurrent())
                    co_return;
                co_await m_repository->setAiStatus(item.id, QStringLiteral("failed"), QStringLiteral("AI 识别超时，请重试"));
                continue;
            }
            auto fetch = m_fetch(item.id);
            const auto server = co_await fetch;
            if (!server || server->aiStatus == QStringLiteral("processing"))
                continue;
            // Asked again because the space may have changed during the fetch.
            if (!scope->isCurrent())
                co_return;
            co_await m_repository->setAiStatus(item.id, server->aiStatus, server->aiError);
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        if (failure)
            Logger::warning(QStringLiteral("本地待确认 AI 状态收敛失败（单行跳过）: ") + item.id, {},
                            Json{{"error", json::toStd(*failure)}});
    }
}

QCoro::Task<bool> PendingAiStatusSync::retry(QString id)
{
    auto call = m_retry(id);
    const bool ok = co_await call;
    // The local row returns to "processing", without an error text, only once the server has
    // accepted the retry.
    if (ok)
        co_await m_repository->setAiStatus(id, QStringLiteral("processing"), std::nullopt);
    co_return ok;
}

} // namespace corvana
