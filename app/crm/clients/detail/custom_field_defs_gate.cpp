/*
 * Callers share one running load through a reference-counted flight. withCustomFieldDefs answers
 * at once when loaded, joins the current flight, or starts one; run awaits the loader, updates the
 * gate and then wakes the waiters. Each coroutine holds the flight itself, so it can finish
 * without the gate.
 */
#include "app/crm/clients/detail/custom_field_defs_gate.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QPointer>

#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

namespace corvana {

// One running load and everyone waiting for it. It outlives the gate, so
// waiters still hear the answer when the page goes away first.
struct CustomFieldDefsGate::Flight
{
    std::optional<bool> answer;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(bool value)
    {
        // Set before the resumes, so a coroutine that awaits this flight during them does not
        // suspend.
        answer = value;
        for (auto handle : std::exchange(waiters, {}))
            handle.resume();
    }
};

namespace {

template<typename F>
struct FlightAwaiter
{
    std::shared_ptr<F> flight;

    bool await_ready() const noexcept { return flight->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    bool await_resume() const { return *flight->answer; }
};

} // namespace

CustomFieldDefsGate::CustomFieldDefsGate(Loader loader, QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
{
}

CustomFieldDefsGate::~CustomFieldDefsGate() = default;

QCoro::Task<bool> CustomFieldDefsGate::withCustomFieldDefs(bool force)
{
    if (!force && m_loaded)
        co_return true;
    std::shared_ptr<Flight> flight = m_flight;
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Stored before the signal, so a slot sees isLoading() true and a call made from it joins
        // this load.
        m_flight = flight;
        Q_EMIT changed();
        auto running = run(flight);
        // Dropping a QCoro task does not cancel it; run carries on alone.
        Q_UNUSED(running);
    }
    FlightAwaiter<Flight> waiting{flight};
    co_return co_await waiting;
}

QCoro::Task<> CustomFieldDefsGate::run(std::shared_ptr<Flight> flight)
{
    QPointer<CustomFieldDefsGate> self(this);
    bool answered = false;
    try {
        auto loading = m_loader();
        answered = co_await loading;
    } catch (...) {
        Logger::error(QStringLiteral("自定义字段定义加载抛异常"), QStringLiteral("CustomFields"),
                      describeException(std::current_exception()));
    }
    bool loaded = answered;
    // The gate may be destroyed during the await; then no member may be touched and the loader's
    // own answer stands.
    if (self) {
        if (answered)
            m_loaded = true;
        loaded = m_loaded;
        if (m_flight == flight)
            m_flight.reset();
        Q_EMIT changed();
    }
    flight->finish(loaded);
}

} // namespace corvana

#include "moc_custom_field_defs_gate.cpp"
