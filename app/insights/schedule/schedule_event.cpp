/*
 * Converts schedule events between the in-memory struct, the API's JSON and local database rows.
 * Two tables tie the enum values to wire words and display labels; one set of functions looks up
 * by value, the parsers by word. Times become local when read from JSON or a row and UTC when
 * written to JSON. For recurring events the code also works out which series an occurrence belongs
 * to.
 */
#include "app/insights/schedule/schedule_event.h"

#include "app/core/json_reader.h"

#include <array>

namespace corvana {

namespace {

struct TypeEntry
{
    ScheduleEventType type;
    const char16_t *wire;
    const char16_t *label;
};

// `unknown` must stay last, because entryOf() falls back to the final entry.
constexpr std::array kTypes{
    TypeEntry{ScheduleEventType::visit, u"visit", u"客户拜访"},
    TypeEntry{ScheduleEventType::call, u"call", u"电话跟进"},
    TypeEntry{ScheduleEventType::report, u"report", u"战报提醒"},
    TypeEntry{ScheduleEventType::training, u"training", u"Agent 训练"},
    TypeEntry{ScheduleEventType::meeting, u"meeting", u"团队会议"},
    TypeEntry{ScheduleEventType::unknown, u"", u"日程"},
};

struct StatusEntry
{
    ScheduleEventStatus status;
    const char16_t *wire;
    const char16_t *label;
};

// The same order rule holds here: `unknown` comes last as the fallback.
constexpr std::array kStatuses{
    StatusEntry{ScheduleEventStatus::confirmed, u"confirmed", u"已确认"},
    StatusEntry{ScheduleEventStatus::cancelled, u"cancelled", u"已取消"},
    StatusEntry{ScheduleEventStatus::rescheduled, u"rescheduled", u"已改期"},
    StatusEntry{ScheduleEventStatus::completed, u"completed", u"已完成"},
    StatusEntry{ScheduleEventStatus::unknown, u"", u"未知"},
};

// The branch is chosen at compile time because each entry type has only one of the two members; an
// ordinary `if` would not compile. A value without an entry gets the last one, so the returned
// reference is valid in every case.
template<typename Entries, typename Value>
const auto &entryOf(const Entries &entries, Value value)
{
    for (const auto &entry : entries) {
        if constexpr (std::is_same_v<Value, ScheduleEventType>) {
            if (entry.type == value)
                return entry;
        } else {
            if (entry.status == value)
                return entry;
        }
    }
    return entries.back();
}

DateTime readTime(const JsonReader &reader, const char *key)
{
    const QString text = reader.text(key);
    const auto parsed = tryParseDateTime(text);
    // The code relies on fail() not returning, since the parsed value is dereferenced right after.
    if (!parsed)
        reader.fail(key, QStringLiteral("not an ISO-8601 date-time: ") + text);
    return parsed->toLocal();
}

} // namespace

QString scheduleEventTypeWire(ScheduleEventType type)
{
    return QString::fromUtf16(entryOf(kTypes, type).wire);
}

QString scheduleEventTypeLabel(ScheduleEventType type)
{
    return QString::fromUtf16(entryOf(kTypes, type).label);
}

QString scheduleEventStatusWire(ScheduleEventStatus status)
{
    return QString::fromUtf16(entryOf(kStatuses, status).wire);
}

QString scheduleEventStatusLabel(ScheduleEventStatus status)
{
    return QString::fromUtf16(entryOf(kStatuses, status).label);
}

// Matches whole words with case, so "Visit" gives `unknown`. An unfamiliar word is thus no error,
// and an event with a new type can still be read.
ScheduleEventType parseScheduleEventType(const QString &text)
{
    for (const auto &entry : kTypes) {
        if (entry.type != ScheduleEventType::unknown && text == QStringView(entry.wire))
            return entry.type;
    }
    return ScheduleEventType::unknown;
}

ScheduleEventStatus parseScheduleEventStatus(const QString &text)
{
    for (const auto &entry : kStatuses) {
        if (entry.status != ScheduleEventStatus::unknown && text == QStringView(entry.wire))
            return entry.status;
    }
    return ScheduleEventStatus::unknown;
}

// A null and an empty text count the same; either a rule or a parent is enough.
bool ScheduleEvent::isRecurring() const
{
    return (recurrenceRule && !recurrenceRule->isEmpty()) || (parentId && !parentId->isEmpty());
}

// The parent wins. Without one, a recurring id is cut at its first "#": "ev7#3" gives "ev7", while
// "#5" stays whole. An event that does not recur keeps its full id, even with a "#" in it.
QString ScheduleEvent::seriesId() const
{
    if (parentId && !parentId->isEmpty())
        return *parentId;
    if (!isRecurring())
        return id;
    // A leading "#" names no series.
    const qsizetype hash = id.indexOf(QLatin1Char('#'));
    return hash >= 1 ? id.left(hash) : id;
}

// Only the id and the parent change; the start, end and rule remain those of this occurrence. An
// event that recurred only through its parent is no longer recurring in the copy.
ScheduleEvent ScheduleEvent::seriesMaster() const
{
    ScheduleEvent master = *this;
    master.id = seriesId();
    master.parentId = std::nullopt;
    return master;
}

ScheduleEvent ScheduleEvent::fromJson(const Json &value)
{
    const JsonReader reader = readObject(value, QStringLiteral("event"));
    ScheduleEvent e;
    e.id = reader.text("id");
    e.title = reader.textOr("title", QString());
    e.description = reader.optText("description");
    e.clientId = reader.optText("client_id");
    e.clientName = reader.optText("client_name");
    e.parentId = reader.optText("parent_id");
    e.recurrenceRule = reader.optText("recurrence_rule");
    // Both times are required, and an unreadable one rejects the whole event.
    e.startTime = readTime(reader, "start_time");
    e.endTime = readTime(reader, "end_time");
    // A missing type defaults to a visit, whereas a type that is present but unfamiliar becomes
    // `unknown`. The status below works the same way with `confirmed`.
    e.eventType = parseScheduleEventType(reader.textOr("event_type", QStringLiteral("visit")));
    e.status = parseScheduleEventStatus(reader.textOr("status", QStringLiteral("confirmed")));
    e.priority = int(reader.optTruncated("priority").value_or(3));
    if (const auto offset = reader.optTruncated("remind_offset_minutes"))
        e.remindOffsetMinutes = int(*offset);
    e.aiGenerated = reader.boolOr("ai_generated", false);
    return e;
}

// Id, status, client name and parent are left out, so reading the result back does not restore the
// whole event. Unset optional fields are omitted rather than sent as null.
Json ScheduleEvent::toJson() const
{
    Json out = Json::object();
    out["title"] = json::toStd(title);
    if (description)
        out["description"] = json::toStd(*description);
    // Converted back from local time: 09:30 at UTC+8 is written as 01:30 UTC.
    out["start_time"] = json::toStd(startTime.toUtc().toIso8601String());
    out["end_time"] = json::toStd(endTime.toUtc().toIso8601String());
    out["event_type"] = json::toStd(scheduleEventTypeWire(eventType));
    if (clientId)
        out["client_id"] = json::toStd(*clientId);
    out["priority"] = priority;
    // Written only when true; fromJson() takes a missing key as false, so the value survives a
    // round trip.
    if (aiGenerated)
        out["ai_generated"] = true;
    if (recurrenceRule)
        out["recurrence_rule"] = json::toStd(*recurrenceRule);
    if (remindOffsetMinutes)
        out["remind_offset_minutes"] = *remindOffsetMinutes;
    return out;
}

// The parent, rule and reminder are not read from the row and keep their defaults.
ScheduleEvent scheduleEventFromRow(const LocalScheduleEvent &row)
{
    using T = LocalScheduleEventsTable;
    ScheduleEvent e;
    e.id = row.get(T::id);
    e.title = row.get(T::title);
    e.description = row.get(T::description);
    e.startTime = row.get(T::startTime).toLocal();
    e.endTime = row.get(T::endTime).toLocal();
    // Unfamiliar stored text becomes `unknown` instead of failing the read, which matters because
    // updateEvent() stores type and status unchecked.
    e.eventType = parseScheduleEventType(row.get(T::eventType));
    e.clientId = row.get(T::clientId);
    e.clientName = row.get(T::clientNameSnapshot);
    e.priority = int(row.get(T::priority));
    e.aiGenerated = row.get(T::aiGenerated);
    e.status = parseScheduleEventStatus(row.get(T::status));
    return e;
}

} // namespace corvana
