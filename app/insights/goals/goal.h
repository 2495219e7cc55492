#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// One sales goal as the backend keeps it. The client never sets status,
// progress or plan counts: the backend derives them from the goal's plans.
struct Goal
{
    QString id;
    QString title;
    std::optional<QString> description;
    QString status;   // "active", "completed" or "archived"
    QString priority; // "P1", "P2" or "P3"
    std::optional<DateTime> dueDate;
    DateTime createdAt;
    DateTime updatedAt;
    std::optional<DateTime> completedAt;
    std::optional<DateTime> archivedAt;
    double progress = 0; // 1.0 = 100 %
    qint64 totalPlans = 0;
    qint64 completedPlans = 0;

    // Times come back in local time. Throws JsonReadError for a missing
    // required key or a value of another type.
    [[nodiscard]] static Goal fromJson(const Json &json);
    // The thirteen keys in table order, empty optional times as null.
    [[nodiscard]] Json toJson() const;
    // "Goal(id: …, title: …, status: …, progress: 0.5)".
    [[nodiscard]] QString toString() const;
};

// Active, with a due date, and that day has ended: a due date names a day, so
// the whole of it still counts as in time.
[[nodiscard]] bool isGoalOverdue(const Goal &goal, const DateTime &now = DateTime::now());
// "3月5日": month and day without leading zeros and without the year.
[[nodiscard]] QString formatMonthDay(const DateTime &time);
// The card's footer text: the due part, then the completion part, joined by
// U+3000; empty when neither applies. Days are calendar days.
[[nodiscard]] QString goalMetaLine(const Goal &goal, const DateTime &now = DateTime::now());

} // namespace corvana
