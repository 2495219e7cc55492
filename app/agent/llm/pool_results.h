#pragma once

#include <QException>
#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>

namespace corvana {

// QtConcurrent hands on anything but a QException a pool task throws wrapped
// in QUnhandledException; its waiters rethrow the original instead, so a part
// run on the pool fails as it would have on one thread.
[[noreturn]] inline void rethrowPoolFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

// Blocks until the task is done (running it here if it has not started).
inline void waitForPoolTask(QFuture<void> task)
{
    try {
        task.waitForFinished();
    } catch (...) {
        rethrowPoolFailure(std::current_exception());
    }
}

// Awaits the task without blocking the thread.
inline QCoro::Task<> poolDone(QFuture<void> task)
{
    std::exception_ptr failed;
    try {
        co_await task;
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        rethrowPoolFailure(failed);
}

// The same for a task with a result, which is moved out.
template<typename T>
QCoro::Task<T> poolResult(QFuture<T> task)
{
    auto waiting = poolDone(QFuture<void>(task));
    co_await waiting;
    co_return task.takeResult();
}

} // namespace corvana
