/*
 * Completes a waiter at most once, with a value or an error, and wakes those who registered since
 * the last wake-up by resolving their waiters with an empty Json.
 */
#include "app/agent/mcp/mcp_waiter.h"

#include <qcoro/qcorosignal.h>

namespace corvana {

void McpWaiter::resolve(Json value)
{
    if (m_done)
        return;
    m_done = true;
    m_value = std::move(value);
    Q_EMIT done();
}

void McpWaiter::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    Q_EMIT done();
}

Json McpWaiter::value() const
{
    if (m_error)
        std::rethrow_exception(m_error);
    return m_value;
}

std::shared_ptr<McpWaiter> McpWakeups::watch()
{
    auto waiter = std::make_shared<McpWaiter>();
    m_watchers.push_back(waiter);
    return waiter;
}

void McpWakeups::wakeAll()
{
    // The list is emptied before the loop, so a watch() made while done() is emitted joins the
    // next round and cannot disturb this one.
    const auto watchers = std::exchange(m_watchers, {});
    for (const auto &weak : watchers)
        if (const auto waiter = weak.lock())
            waiter->resolve(Json());
}

QCoro::Task<> nextWakeup(McpWakeups &wakeups)
{
    const auto waiter = wakeups.watch();
    co_await qCoro(waiter.get(), &McpWaiter::done);
}

} // namespace corvana

#include "moc_mcp_waiter.cpp"
