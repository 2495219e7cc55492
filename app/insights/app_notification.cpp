/*
 * Converts in-app notifications to and from JSON and reads the optional flags kept in their data
 * object. A single table of type names serves both directions: toJson writes the name and fromJson
 * looks it up again, so a type is restored just when its row still has the same text. Absent or
 * unusable flags fall back to defaults and do not fail.
 */
#include "app/insights/app_notification.h"

#include <array>

namespace corvana {

namespace {

struct TypeName
{
    NotificationType type;
    const char16_t *name;
};

// The names are written into the JSON, so a renamed row makes entries stored under the old text
// unreadable: fromJson returns nullopt for them. A new enum value needs a row here, or its name
// comes out empty and cannot be read back.
constexpr std::array kTypeNames{
    TypeName{NotificationType::aiSummaryComplete, u"aiSummaryComplete"},
    TypeName{NotificationType::aiSalesSummaryComplete, u"aiSalesSummaryComplete"},
    TypeName{NotificationType::recurringAiSummaryComplete, u"recurringAiSummaryComplete"},
    TypeName{NotificationType::recurringAiSummaryFailed, u"recurringAiSummaryFailed"},
    TypeName{NotificationType::archiveSuccess, u"archiveSuccess"},
    TypeName{NotificationType::archiveError, u"archiveError"},
    TypeName{NotificationType::screenshotDetected, u"screenshotDetected"},
    TypeName{NotificationType::followUpReminder, u"followUpReminder"},
    TypeName{NotificationType::eventReminder, u"eventReminder"},
    TypeName{NotificationType::storageWarning, u"storageWarning"},
    TypeName{NotificationType::reportDailyGenerated, u"reportDailyGenerated"},
    TypeName{NotificationType::reportWeeklyGenerated, u"reportWeeklyGenerated"},
    TypeName{NotificationType::reportMonthlyGenerated, u"reportMonthlyGenerated"},
    TypeName{NotificationType::automationCompleted, u"automationCompleted"},
    TypeName{NotificationType::automationFailed, u"automationFailed"},
    TypeName{NotificationType::contractExpiring, u"contractExpiring"},
    TypeName{NotificationType::actionOverdue, u"actionOverdue"},
};

} // namespace

QString notificationTypeName(NotificationType type)
{
    for (const auto &entry : kTypeNames) {
        if (entry.type == type)
            return QString::fromUtf16(entry.name);
    }
    return {};
}

std::optional<NotificationType> notificationTypeFromName(const QString &name)
{
    for (const auto &entry : kTypeNames) {
        if (name == QStringView(entry.name))
            return entry.type;
    }
    return std::nullopt;
}

bool AppNotification::isSilent() const
{
    return json::boolAt(data, "silent").value_or(false);
}

bool AppNotification::isMerged() const
{
    return json::boolAt(data, "is_merged").value_or(false);
}

int AppNotification::mergedCount() const
{
    // An entry without a count stands for itself alone, hence 1 and not 0.
    return int(json::intAt(data, "merged_count").value_or(1));
}

std::optional<QString> AppNotification::dataText(const char *key) const
{
    return json::stringAt(data, key);
}

Json AppNotification::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["type"] = json::toStd(notificationTypeName(type));
    out["title"] = json::toStd(title);
    // The optional fields keep their key and become an explicit null when unset, so each written
    // entry has the same set of keys.
    out["subtitle"] = subtitle ? Json(json::toStd(*subtitle)) : Json();
    out["action_target"] = actionTarget ? Json(json::toStd(*actionTarget)) : Json();
    out["created_at"] = json::toStd(createdAt.toIso8601String());
    out["read_at"] = readAt ? Json(json::toStd(readAt->toIso8601String())) : Json();
    // Anything but an object is written as an empty object, the same shape fromJson accepts for
    // this key.
    out["data"] = data.is_object() ? data : Json::object();
    return out;
}

std::optional<AppNotification> AppNotification::fromJson(const Json &value)
{
    const auto id = json::stringAt(value, "id");
    const auto typeName = json::stringAt(value, "type");
    const auto created = json::stringAt(value, "created_at");
    if (!id || id->isEmpty() || !typeName || !created)
        return std::nullopt;
    // The name and the time are parsed before anything is built, so an unknown type or an
    // unreadable time drops the whole entry and no half-filled one gets out.
    const auto type = notificationTypeFromName(*typeName);
    const auto createdAt = tryParseDateTime(*created);
    if (!type || !createdAt)
        return std::nullopt;
    AppNotification n;
    n.id = *id;
    n.type = *type;
    n.title = json::stringAt(value, "title").value_or(QString());
    n.subtitle = json::stringAt(value, "subtitle");
    n.actionTarget = json::stringAt(value, "action_target");
    n.createdAt = *createdAt;
    // A read time that does not parse leaves readAt empty, and the entry then counts as unread.
    if (const auto read = json::stringAt(value, "read_at"))
        n.readAt = tryParseDateTime(*read);
    if (const auto it = value.find("data"); it != value.end() && it->is_object())
        n.data = *it;
    return n;
}

} // namespace corvana
