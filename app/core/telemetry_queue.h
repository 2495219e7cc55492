#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// One run of the on-device agent, as queued and sent.
struct AgentRunTelemetry
{
    std::optional<QString> intentId;
    std::optional<double> confidence;
    std::optional<QString> route;
    std::optional<QString> modelId;
    std::optional<QString> modelProtocol;
    std::optional<qint64> durationMs;
    std::optional<qint64> iterations;
    std::optional<QString> finishReason;
    std::optional<QString> errorCode;
    std::optional<QString> errorTier;
    std::optional<qint64> toolCalls;
    std::optional<QString> engineVersion; // the JSON form writes "1.5.21" for none
    std::optional<DateTime> createdAt = DateTime::now();

    // Thirteen keys in a fixed order, absent values as null, "created_at" in
    // whole milliseconds.
    [[nodiscard]] Json toJson() const;
    // The same keys and types (any number for "confidence"); null and absent
    // read as none, a value of another type answers none for the record.
    [[nodiscard]] static std::optional<AgentRunTelemetry> fromJson(const Json &json);
};

// Best-effort queue of agent-run records (the 50 newest) sent in batches. Never
// throws and never logs at a written level; a failed send keeps the queue.
class TelemetryQueue
{
public:
    static constexpr int maxRecords = 50;
    static constexpr int sendThreshold = 10;

    static QCoro::Task<> enqueue(const AgentRunTelemetry &record);
    static QCoro::Task<> flush();
    [[nodiscard]] static bool isEnabled();
    [[nodiscard]] static bool isDue();
    [[nodiscard]] static QList<Json> load();
    static void save(const QList<Json> &records);
    static void clear();
    // Removes exactly the records that were sent, wherever they now stand;
    // records queued during the send stay.
    static void removeSent(const QList<Json> &sent);
    static void markFlushed();
    [[nodiscard]] static bool isFlushing();
};

} // namespace corvana
