#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>

#include <optional>

namespace corvana {

// The order is the editor's chips and the calendar's type filter; unknown
// stands for a wire value this version does not know and is never offered.
enum class ScheduleEventType { visit, call, report, training, meeting, unknown };
enum class ScheduleEventStatus { confirmed, cancelled, rescheduled, completed, unknown };

// "visit" …; empty for unknown.
[[nodiscard]] QString scheduleEventTypeWire(ScheduleEventType type);
[[nodiscard]] QString scheduleEventTypeLabel(ScheduleEventType type);
[[nodiscard]] QString scheduleEventStatusWire(ScheduleEventStatus status);
[[nodiscard]] QString scheduleEventStatusLabel(ScheduleEventStatus status);
// Exact, case-sensitive match, else unknown.
[[nodiscard]] ScheduleEventType parseScheduleEventType(const QString &text);
[[nodiscard]] ScheduleEventStatus parseScheduleEventStatus(const QString &text);

// One calendar entry. Instances of a server-expanded series have ids made of
// the series id, "#" and a number; parent id, rule and reminder exist only in
// the cloud.
struct ScheduleEvent
{
    QString id{};
    QString title{};
    std::optional<QString> description{};
    DateTime startTime{};
    DateTime endTime{};
    ScheduleEventType eventType = ScheduleEventType::visit;
    std::optional<QString> clientId{};
    std::optional<QString> clientName{};
    int priority = 3;
    bool aiGenerated = false;
    ScheduleEventStatus status = ScheduleEventStatus::confirmed;
    std::optional<QString> parentId{};
    std::optional<QString> recurrenceRule{};
    std::optional<int> remindOffsetMinutes{};

    [[nodiscard]] bool isRecurring() const;
    [[nodiscard]] QString seriesId() const;
    [[nodiscard]] bool isInstance() const { return seriesId() != id; }
    // The series itself: id = seriesId, no parent, everything else kept.
    [[nodiscard]] ScheduleEvent seriesMaster() const;

    // Throws JsonReadError without a text id or with an unreadable time.
    [[nodiscard]] static ScheduleEvent fromJson(const Json &value);
    // The creation body: no id, status, client name or parent; times in UTC.
    [[nodiscard]] Json toJson() const;

    friend bool operator==(const ScheduleEvent &, const ScheduleEvent &) = default;
};

[[nodiscard]] ScheduleEvent scheduleEventFromRow(const LocalScheduleEvent &row);

} // namespace corvana
