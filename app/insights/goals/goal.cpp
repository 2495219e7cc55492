/*
 * Converts goals between JSON and the Goal struct, and derives the overdue test and the texts
 * shown for them. Reading moves the times to the local zone, and the day-based functions convert
 * again, so they don't depend on how a Goal was filled. goalMetaLine() relies on isGoalOverdue()
 * to choose its wording and passes its own now along, so both judge by the same moment.
 */
#include "app/insights/goals/goal.h"

#include "app/core/json_reader.h"

namespace corvana {

namespace {

// An unset time is written as an explicit null, so its key stays in the object.
Json goalTimeJson(const std::optional<DateTime> &time)
{
    return time ? Json(time->toIso8601String().toStdString()) : Json(nullptr);
}

std::optional<DateTime> localTime(const std::optional<DateTime> &time)
{
    return time ? std::optional<DateTime>(time->toLocal()) : std::nullopt;
}

} // namespace

Goal Goal::fromJson(const Json &json)
{
    const JsonReader r = readObject(json, QStringLiteral("goal"));
    Goal g;
    g.id = r.text("id");
    g.title = r.text("title");
    g.description = r.optText("description");
    g.status = r.text("status");
    g.priority = r.text("priority");
    g.dueDate = localTime(r.optDateTime("due_date"));
    g.createdAt = r.dateTime("created_at").toLocal();
    g.updatedAt = r.dateTime("updated_at").toLocal();
    g.completedAt = localTime(r.optDateTime("completed_at"));
    g.archivedAt = localTime(r.optDateTime("archived_at"));
    g.progress = r.number("progress");
    g.totalPlans = r.integer("total_plans");
    g.completedPlans = r.integer("completed_plans");
    return g;
}

Json Goal::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["description"] = description ? Json(description->toStdString()) : Json(nullptr);
    j["status"] = status.toStdString();
    j["priority"] = priority.toStdString();
    j["due_date"] = goalTimeJson(dueDate);
    j["created_at"] = createdAt.toIso8601String().toStdString();
    j["updated_at"] = updatedAt.toIso8601String().toStdString();
    j["completed_at"] = goalTimeJson(completedAt);
    j["archived_at"] = goalTimeJson(archivedAt);
    j["progress"] = progress;
    j["total_plans"] = totalPlans;
    j["completed_plans"] = completedPlans;
    return j;
}

QString Goal::toString() const
{
    // Progress prints as the raw fraction, not as a percentage: 0.46 becomes 0.5.
    return QStringLiteral("Goal(id: ") + id + QStringLiteral(", title: ") + title + QStringLiteral(", status: ")
        + status + QStringLiteral(", progress: ") + QString::number(progress, 'f', 1) + QStringLiteral(")");
}

bool isGoalOverdue(const Goal &goal, const DateTime &now)
{
    // Only dates are compared: a goal due on 5 March at 00:00 is in time all through that day and
    // overdue from 6 March, local time.
    return goal.status == u"active" && goal.dueDate && goal.dueDate->toLocal().date() < now.toLocal().date();
}

QString formatMonthDay(const DateTime &time)
{
    const QDate day = time.toLocal().date();
    return QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
}

QString goalMetaLine(const Goal &goal, const DateTime &now)
{
    QStringList parts;
    if (goal.dueDate) {
        // Counts calendar days, not hours: at 23:00 on 1 March, a goal due at 01:00 on 2 March has
        // 1 day left. An overdue goal gives a negative count, hence the sign flip below; 0 to 7
        // show as days left, 8 or more as a date.
        const qint64 days = now.toLocal().date().daysTo(goal.dueDate->toLocal().date());
        if (isGoalOverdue(goal, now))
            parts.append(QStringLiteral("⚠️ 逾期 ") + QString::number(-days) + QStringLiteral(" 天"));
        else if (days > 7 || days < 0) // past due but no longer active: the date, never negative days
            parts.append(QStringLiteral("📅 ") + formatMonthDay(*goal.dueDate));
        else
            parts.append(QStringLiteral("📅 剩余 ") + QString::number(days) + QStringLiteral(" 天"));
    }
    if (goal.status == u"completed" && goal.completedAt)
        parts.append(QStringLiteral("✅ ") + formatMonthDay(*goal.completedAt) + QStringLiteral(" 完成"));
    return parts.join(QChar(0x3000));
}

} // namespace corvana
