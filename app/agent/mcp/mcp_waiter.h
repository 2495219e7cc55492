#pragma once

#include "app/core/json.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <vector>

namespace corvana {

// One answer a request waits for; completed by the transport that reads it.
// Emits done() once, so that awaiting it is safe: QCoro resumes signal
// awaiters through queued events, and a second emission of a signal would
// resume a coroutine that has already moved on.
class McpWaiter : public QObject
{
    Q_OBJECT
public:
    void resolve(Json value);
    void fail(std::exception_ptr error);
    [[nodiscard]] bool isDone() const { return m_done; }
    // The answer, or the failure rethrown.
    [[nodiscard]] Json value() const;

Q_SIGNALS:
    void done();

private:
    bool m_done = false;
    Json m_value;
    std::exception_ptr m_error;
};

// Wakes everyone who asked, once per change: each wait gets a waiter of its own.
class McpWakeups
{
public:
    [[nodiscard]] std::shared_ptr<McpWaiter> watch();
    void wakeAll();

private:
    std::vector<std::weak_ptr<McpWaiter>> m_watchers;
};

// Until the next wakeAll().
QCoro::Task<> nextWakeup(McpWakeups &wakeups);

} // namespace corvana
