/*
 * Keeps schedule events as rows of one local table and serves reads and writes from it. Rows
 * become events through scheduleEventFromRow(), and creating or updating ends by reading the row
 * back by id, so the caller gets what the table holds, or nullopt if the row is gone. The only
 * state is the shared database handle. Methods suspend at each database call, so a row can change
 * between two steps of the same method.
 */
#include "app/insights/schedule/local_schedule_event_repository.h"

#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

using T = LocalScheduleEventsTable;

LocalFilter byId(const QString &id)
{
    return LocalFilter().where(T::id, CompareOp::equal, id);
}

// Keeps null apart from text, so a key sent as null clears its column.
std::optional<QString> optionalText(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return json::textOf(value);
}

// "event_type", "status" and "priority" have no null in the table.
const Json &required(const Json &changes, const char *key)
{
    // Callers check that the key is present first, since at() needs it. The returned reference
    // points into `changes` and lives no longer than that object.
    const Json &value = changes.at(key);
    if (value.is_null())
        throw InvalidDataException(QString::fromLatin1(key) + QStringLiteral(": must not be null"));
    return value;
}

} // namespace

LocalScheduleEventRepository::LocalScheduleEventRepository(std::shared_ptr<LocalDatabase> database)
    : m_database(std::move(database))
{
}

QCoro::Task<ScheduleEventList> LocalScheduleEventRepository::listEvents(DateTime start, DateTime end,
                                                                        std::optional<ScheduleEventType> eventType)
{
    std::optional<QString> type;
    if (eventType)
        type = scheduleEventTypeWire(*eventType);
    auto selecting = m_database->selectRows<T>(scheduleRangeQuery(start, end, type));
    const auto rows = co_await selecting;
    ScheduleEventList out;
    for (const auto &row : rows)
        out.events.append(scheduleEventFromRow(row));
    co_return out;
}

QCoro::Task<std::optional<ScheduleEvent>> LocalScheduleEventRepository::getEvent(QString id)
{
    auto selecting = m_database->selectRows<T>(LocalQuery::of<T>().setFilter(byId(id)));
    const auto rows = co_await selecting;
    if (rows.empty())
        co_return std::nullopt;
    co_return scheduleEventFromRow(rows.front());
}

QCoro::Task<std::optional<DateTime>> LocalScheduleEventRepository::eventUpdatedAt(QString id)
{
    auto selecting = m_database->selectRows<T>(LocalQuery::of<T>().setFilter(byId(id)));
    const auto rows = co_await selecting;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().get(T::updatedAt);
}

QCoro::Task<ScheduleDeleteResult> LocalScheduleEventRepository::deleteEventIfUnchanged(QString id, DateTime updatedAt)
{
    // One statement: an edit landing between a read and the delete cannot be lost.
    LocalFilter unchanged = byId(id);
    unchanged.where(T::updatedAt, CompareOp::equal, updatedAt);
    auto removing = m_database->remove(T::def, std::move(unchanged));
    const qint64 removed = co_await removing;
    if (removed > 0)
        co_return ScheduleDeleteResult::deleted;
    // Nothing removed can mean two things, and this second read tells them apart. If the row was
    // stamped 10:00 and edited at 10:05, a call with 10:00 removes nothing, finds the row and
    // answers `changed`. The answer describes the moment of this read.
    auto reading = getEvent(id);
    const auto still = co_await reading;
    co_return still ? ScheduleDeleteResult::changed : ScheduleDeleteResult::missing;
}

QCoro::Task<std::optional<ScheduleEvent>> LocalScheduleEventRepository::createEvent(ScheduleEvent event,
                                                                                    ErrorCallback)
{
    // One clock reading serves both stamps, so a new row has equal created and updated times.
    const DateTime now = DateTime::now();
    // The id is settled before the insert because the read-back below needs it, whether it was
    // given or newly made.
    const QString rowId = event.id.isEmpty() ? newId() : event.id;
    LocalScheduleEventsCompanion row;
    row.set(T::id, rowId);
    row.set(T::title, event.title);
    row.set(T::description, event.description);
    row.set(T::startTime, event.startTime);
    row.set(T::endTime, event.endTime);
    row.set(T::eventType, scheduleEventTypeWire(event.eventType));
    row.set(T::clientId, event.clientId);
    row.set(T::clientNameSnapshot, event.clientName);
    row.set(T::priority, qint64(event.priority));
    row.set(T::aiGenerated, event.aiGenerated);
    row.set(T::status, scheduleEventStatusWire(event.status));
    row.set(T::createdAt, now);
    row.set(T::updatedAt, std::optional<DateTime>(now));
    // A duplicate id makes the insert a no-op, and the read-back then returns the stored event
    // rather than the argument.
    auto inserting = m_database->insert(std::move(row), InsertMode::insertOrIgnore);
    co_await inserting;
    auto reading = getEvent(rowId);
    co_return co_await reading;
}

QCoro::Task<std::optional<ScheduleEvent>> LocalScheduleEventRepository::updateEvent(QString id, Json changes,
                                                                                    ErrorCallback)
{
    auto reading = getEvent(id);
    const auto current = co_await reading;
    if (!current)
        co_return std::nullopt;
    // Anything but an object counts as no changes; the update still runs and renews updated_at.
    if (!changes.is_object())
        changes = Json::object();
    const auto has = [&](const char *key) { return changes.contains(key); };
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    // Both times are parsed before any column is set, so an unreadable end also discards a good
    // start. A missing or null time is skipped and the stored one stays.
    for (const auto &[key, target] : {std::pair{"start_time", &start}, std::pair{"end_time", &end}}) {
        if (!has(key) || changes.at(key).is_null())
            continue;
        const auto parsed = tryParseDateTime(json::textOf(changes.at(key)));
        if (!parsed)
            co_return std::nullopt; // the empty text too: nothing is written
        *target = parsed->toLocal();
    }

    LocalScheduleEventsCompanion row;
    // A null title is ignored because the stored title is kept, whereas a null description below
    // clears the column.
    if (has("title") && !changes.at("title").is_null())
        row.set(T::title, json::textOf(changes.at("title")));
    // Set on every update: without the key, the description read at the start is written back.
    row.set(T::description, has("description") ? optionalText(changes.at("description")) : current->description);
    if (start)
        row.set(T::startTime, *start);
    if (end)
        row.set(T::endTime, *end);
    // The word is stored as sent, without a check against the known types; an unfamiliar one reads
    // back as `unknown`. A null throws here, before anything is written.
    if (has("event_type"))
        row.set(T::eventType, json::textOf(required(changes, "event_type")));
    if (has("priority")) {
        const Json &priority = required(changes, "priority");
        if (!priority.is_number())
            throw InvalidDataException(QStringLiteral("priority: not a number"));
        // Fractions are cut toward zero: 2.9 is stored as 2.
        row.set(T::priority, qint64(std::trunc(priority.get<double>())));
    }
    if (has("status"))
        row.set(T::status, json::textOf(required(changes, "status")));
    if (has("client_id"))
        row.set(T::clientId, optionalText(changes.at("client_id")));
    if (has("client_name"))
        row.set(T::clientNameSnapshot, optionalText(changes.at("client_name")));
    // Stamped even when no other field changes, since deleteEventIfUnchanged() compares this value
    // to notice edits.
    row.set(T::updatedAt, std::optional<DateTime>(DateTime::now()));
    auto updating = m_database->update(std::move(row), byId(id));
    co_await updating;
    auto rereading = getEvent(id);
    co_return co_await rereading;
}

// Deletes whatever updated_at says, unlike deleteEventIfUnchanged(). False means no row had the
// id.
QCoro::Task<bool> LocalScheduleEventRepository::deleteEvent(QString id)
{
    auto removing = m_database->remove(T::def, byId(id));
    const qint64 removed = co_await removing;
    co_return removed > 0;
}

} // namespace corvana
