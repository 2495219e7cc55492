#pragma once

// Runs a coroutine to its end on a nested event loop, for the benchmarks'
// plain main functions.

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana::bench {

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
}

} // namespace corvana::bench
