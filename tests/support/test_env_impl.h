/*
 * Runs a coroutine to its end as runTask does, but hands back its value; a filled result or a
 * stored exception ends the wait.
 */
#pragma once

#include <QTest>

#include <memory>
#include <optional>

namespace corvana::test {

template<typename T>
T runTaskValue(QCoro::Task<T> task, std::chrono::milliseconds timeout)
{
    struct State
    {
        // Optional, so T needs no default constructor.
        std::optional<T> result;
        std::exception_ptr failure;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            s->result.emplace(co_await inner);
        } catch (...) {
            s->failure = std::current_exception();
        }
    };
    wrapper(std::move(task), state);
    const bool finished = waitUntil([&] { return state->result.has_value() || state->failure; }, timeout);
    if (state->failure)
        std::rethrow_exception(state->failure);
    // A timeout leaves no value to return, so the whole process is aborted.
    if (!finished)
        qFatal("runTaskValue: the task did not finish in time");
    return std::move(*state->result);
}

} // namespace corvana::test
