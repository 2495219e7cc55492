#pragma once

#include "app/intake/pending_item.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalPendingItemRepository;

// Closes local AI work left "processing": too old fails locally, otherwise the
// server's state is taken over. One run at a time in the process.
class PendingAiStatusSync
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<PendingItem>>(QString id)>;
    using Retry = std::function<QCoro::Task<bool>(QString id)>;
    static constexpr qint64 timeoutSeconds = 300;

    // The server calls default to PendingApi.
    explicit PendingAiStatusSync(std::shared_ptr<LocalPendingItemRepository> repository, Fetch fetch = {},
                                 Retry retry = {});

    QCoro::Task<> converge(std::vector<PendingItem> items);
    QCoro::Task<bool> retry(QString id);

    [[nodiscard]] static bool isRunning();

private:
    std::shared_ptr<LocalPendingItemRepository> m_repository;
    Fetch m_fetch;
    Retry m_retry;
};

} // namespace corvana
