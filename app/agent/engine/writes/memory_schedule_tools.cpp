/*
 * Carries out two write tools, saving a memory and creating a calendar event, and takes either
 * back on request. Each write checks its arguments first and answers a problem as error text;
 * after success it records an undo entry on the executor, holding the new item's id. The undo side
 * picks its routine by the tool name in that entry and refuses when it finds the target changed
 * since. Event work runs as coroutines on the database passed in, whereas memories go straight to
 * LocalMemoryStore.
 */
#include "app/agent/engine/writes/memory_schedule_tools.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/date_phrases.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/core/date_time.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_row.h"
#include "app/insights/schedule/local_schedule_event_repository.h"

#include <QRegularExpression>

#include <cmath>

namespace corvana {

namespace {

const QString kChangedText = QStringLiteral("撤销失败：目标已在之后被修改，未撤销。");

// A number, or a text that reads as one; none when absent or unreadable.
std::optional<double> numberArg(const Json &args, const char *key)
{
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double value = json::toQString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return std::nullopt;
}

// All checks come before the save, so a refused call leaves neither a memory nor an undo entry.
// `value` falls back to `content` when blank, and a missing or unreadable confidence becomes 0.8.
QString saveMemory(LocalToolExecutor &executor, const Json &args)
{
    const std::optional<QString> given = textArg(args, "category");
    const QString category = given ? given->trimmed() : QStringLiteral("preference");
    if (category != u"preference" && category != u"decision")
        return toolError(QStringLiteral("save_memory 仅支持 preference/decision"));
    const QString key = trimmedTextArg(args, "key");
    if (key.isEmpty())
        return toolError(QStringLiteral("缺少记忆主题（key 必填）"));
    QString value = trimmedTextArg(args, "value");
    if (value.isEmpty())
        value = trimmedTextArg(args, "content");
    if (value.isEmpty())
        return toolError(QStringLiteral("缺少记忆内容（value 必填）"));
    const double confidence = numberArg(args, "confidence").value_or(0.8);

    const auto [created, old] = LocalMemoryStore::save(category, key, value, confidence);
    Json undoArgs = Json::object();
    if (old)
        undoArgs["old_id"] = json::toStd(old->id);
    // The entry is named "create_memory", not "save_memory" like the tool: undoMemoryScheduleWrite
    // matches this exact name, so the two must change together.
    executor.recordUndo(QStringLiteral("create_memory"), created.id, undoArgs);

    Json reply = Json::object();
    reply["status"] = "success";
    reply["memory_id"] = json::toStd(created.id);
    reply["key"] = json::toStd(key);
    reply["superseded_old"] = old.has_value();
    return toolJson(reply);
}

// `duration_minutes` takes precedence, even when its value turns out to be unusable; hours count
// only without it, and zero hours are ignored. A length outside 5 to 1440 becomes 60 and is not
// cut to the nearest limit: 1.5 hours give 90, but 3 or 2000 minutes give 60.
int durationMinutes(const Json &args)
{
    int minutes = 60;
    if (const auto given = numberArg(args, "duration_minutes")) {
        const double truncated = std::trunc(*given);
        // Converting a double that does not fit into int is undefined, so the size is tested
        // before the cast. The 0 used instead falls below 5 and ends up as 60.
        minutes = std::abs(truncated) < 1e6 ? int(truncated) : 0;
    } else if (const auto hours = numberArg(args, "duration_hours"); hours && *hours != 0) {
        const double rounded = std::round(*hours * 60); // halves away from zero
        minutes = std::abs(rounded) < 1e6 ? int(rounded) : 0;
    }
    return minutes < 5 || minutes > 1440 ? 60 : minutes;
}

struct EventStart
{
    DateTime when;
    QString note;
};

// A text that looks like ISO but cannot be parsed also goes on to the phrase reader. The note
// stays empty for a parsed ISO time, since nothing was assumed.
EventStart eventStart(const QString &whenText, const DateTime &now)
{
    // Only a full date-time is taken as it stands; a bare date goes through the phrase reader.
    static const QRegularExpression isoDateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
    if (isoDateTime.match(whenText).hasMatch()) {
        if (const auto parsed = tryParseDateTime(whenText))
            return {parsed->toLocal(), {}};
    }
    const DatePhrase phrase = parseDatePhrase(whenText, now.toQDateTime());
    return {DateTime::fromQDateTime(phrase.when).toLocal(), phrase.note};
}

// `db` and `args` are taken by value, so the coroutine owns them across its suspensions;
// `executor` is a reference and has to outlive the task. Every refusal comes before the event is
// written.
QCoro::Task<QString> createCalendarEvent(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    const QString title = trimmedTextArg(args, "title");
    if (title.isEmpty())
        co_return toolError(QStringLiteral("缺少日程标题（title），请补全后重试"));
    QString whenText = trimmedTextArg(args, "when");
    if (whenText.isEmpty())
        whenText = trimmedTextArg(args, "time_text");
    if (whenText.isEmpty())
        co_return toolError(QStringLiteral("缺少时间信息（when，如「明天下午3点」或 ISO 时间）"));
    const QString description = trimmedTextArg(args, "description");
    const std::optional<QString> typeText = textArg(args, "event_type");
    const ScheduleEventType type =
        typeText && !typeText->trimmed().isEmpty() ? parseScheduleEventType(typeText->trimmed()) : ScheduleEventType::visit;
    // The calendar knows these five; any other text would be stored as a type no screen shows.
    if (type == ScheduleEventType::unknown)
        co_return toolError(QStringLiteral("日程类型（event_type）仅支持 visit/call/report/training/meeting"));
    const int minutes = durationMinutes(args);

    QString clientName = trimmedTextArg(args, "client_name");
    if (clientName.isEmpty())
        clientName = trimmedTextArg(args, "company_name");
    // Stays empty when no client was named or none was found. The event is created either way and
    // keeps the name as given.
    std::optional<QString> clientId;
    if (!clientName.isEmpty()) {
        // The write's own space, not whichever is current by now.
        auto resolving = executor.resolveClientIdIn(db, clientName);
        clientId = co_await resolving;
    }

    // Read after the client lookup, which may take time, and used both to interpret the phrase and
    // to test for the past, so the two cannot disagree.
    const DateTime now = DateTime::now().toLocal();
    const EventStart start = eventStart(whenText, now);
    // Five minutes of tolerance: at 15:00 a start of 14:56 is accepted and 14:54 refused. A
    // defaulted hour is tested too, so 今天 on its own means 09:00 and is refused in the afternoon.
    if (start.when < now.addSeconds(-5 * 60)) {
        const DateTime s = start.when;
        co_return toolError(QStringLiteral("解析出的时间 ") + QString::number(s.month()) + u'/' + QString::number(s.day())
                            + u' ' + twoDigits(s.hour()) + u':' + twoDigits(s.minute())
                            + QStringLiteral(" 已过去，请确认时间是否正确"));
    }

    ScheduleEvent event;
    event.id = newId();
    event.title = title;
    if (!description.isEmpty())
        event.description = description;
    event.startTime = start.when;
    event.endTime = start.when.addSeconds(qint64(minutes) * 60);
    event.eventType = type;
    event.clientId = clientId;
    if (!clientName.isEmpty())
        event.clientName = clientName;
    event.aiGenerated = true;

    LocalScheduleEventRepository repository(db);
    std::optional<ScheduleEvent> created;
    std::optional<DateTime> updatedAt;
    QString failure;
    // The exception is turned into text here, so the tool answers with an error reply and the
    // failure does not leave the coroutine as a throw.
    try {
        auto creating = repository.createEvent(event);
        created = co_await creating;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The event is written: a stamp that cannot be read only makes its undo
    // unconditional, it never turns the write into a failure.
    if (created) {
        try {
            auto reading = repository.eventUpdatedAt(created->id);
            updatedAt = co_await reading;
        } catch (const std::exception &) {
            updatedAt.reset();
        }
    }
    // Covers a create that returned nothing and an exception with an empty message; otherwise the
    // code below would read an empty `created`.
    if (!created && failure.isEmpty())
        failure = QStringLiteral("日程未写入");
    if (!failure.isEmpty())
        co_return toolError(QStringLiteral("日程创建失败：") + failure);

    // The row's updated_at at the write: the undo leaves an event edited after it.
    Json undoArgs = Json::object();
    if (updatedAt)
        undoArgs["updated_at"] = json::toStd(updatedAt->toIso8601String());
    // Recorded only once the event exists, under the id the repository returned.
    executor.recordUndo(QStringLiteral("create_calendar_event"), created->id, undoArgs);

    Json reply = Json::object();
    reply["status"] = "success";
    reply["event_id"] = json::toStd(created->id);
    reply["title"] = json::toStd(title);
    reply["start"] = json::toStd(created->startTime.toIso8601String());
    reply["end"] = json::toStd(created->endTime.toIso8601String());
    reply["client_id"] = clientId ? Json(json::toStd(*clientId)) : Json(nullptr);
    // The reply has room for one note, and an unmatched client outranks an assumed date or time.
    // With both, the assumption shows only through the start value.
    if (!clientName.isEmpty() && !clientId)
        reply["parse_note"] = json::toStd(QStringLiteral("客户「") + clientName + QStringLiteral("」未建档，日程以名称快照关联"));
    else if (!start.note.isEmpty())
        reply["parse_note"] = json::toStd(start.note);
    co_return toolJson(reply);
}

QString undoMemory(const UndoEntry &entry)
{
    // The lookup before the delete is what tells a memory that is gone from one that has been
    // replaced; each gets its own answer.
    const std::vector<LocalMemory> all = LocalMemoryStore::readAll();
    const auto target =
        std::find_if(all.begin(), all.end(), [&](const LocalMemory &m) { return m.id == entry.targetId; });
    if (target == all.end())
        return QStringLiteral("撤销失败：记忆条目不存在。");
    // A later save of the same topic replaced it: taking it out now would not bring the old one back.
    if (!target->isActive())
        return kChangedText;
    // The store's delete relinks the chain in the same write, so the memory
    // this save replaced is active again.
    return LocalMemoryStore::remove(entry.targetId) ? QStringLiteral("已撤销：删除了刚才保存的记忆。")
                                                    : QStringLiteral("撤销失败：记忆条目不存在。");
}

// `entry` is a copy held by the coroutine, so its id and stamp stay valid while the delete is
// awaited.
QCoro::Task<QString> undoEvent(std::shared_ptr<LocalDatabase> db, UndoEntry entry)
{
    const QString done = QStringLiteral("已撤销：删除了刚才创建的日程。");
    const QString missing = QStringLiteral("撤销失败：日程不存在。");
    LocalScheduleEventRepository repository(db);
    const std::optional<QString> stamp = json::stringAt(entry.args, "updated_at");
    const std::optional<DateTime> updatedAt = stamp ? tryParseDateTime(*stamp) : std::nullopt;
    // Without a readable stamp there is nothing to compare, so the event is deleted whatever its
    // present state.
    if (!updatedAt) {
        auto removing = repository.deleteEvent(entry.targetId);
        const bool removed = co_await removing;
        co_return removed ? done : missing;
    }
    auto removing = repository.deleteEventIfUnchanged(entry.targetId, *updatedAt);
    const ScheduleDeleteResult result = co_await removing;
    switch (result) {
    case ScheduleDeleteResult::deleted:
        co_return done;
    case ScheduleDeleteResult::changed:
        co_return kChangedText;
    // Leaves the switch for the shared return below, which also gives the function a result after
    // the last case.
    case ScheduleDeleteResult::missing:
        break;
    }
    co_return missing;
}

} // namespace

// An empty optional means the name is neither of these two tools. A tool that ran and failed still
// returns a value, its error text, so the two cases must not be confused.
QCoro::Task<std::optional<QString>> runMemoryScheduleTool(LocalToolExecutor &executor,
                                                          std::shared_ptr<LocalDatabase> db, QString name, Json args)
{
    if (name == u"save_memory")
        co_return saveMemory(executor, args);
    if (name == u"create_calendar_event")
        co_return co_await createCalendarEvent(executor, std::move(db), std::move(args));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> undoMemoryScheduleWrite(std::shared_ptr<LocalDatabase> db, const UndoEntry &entry)
{
    // Copied before the first suspension: the caller's entry may be gone by then.
    const UndoEntry kept = entry;
    // These names must match the ones passed to recordUndo above. Any other entry gives an empty
    // optional, not a failure text.
    if (kept.tool == u"create_memory")
        co_return undoMemory(kept);
    if (kept.tool == u"create_calendar_event")
        co_return co_await undoEvent(std::move(db), kept);
    co_return std::nullopt;
}

} // namespace corvana
