#include "app/insights/notifications/app_notification.h"

#include <array>

namespace corvana {

namespace {

struct TypeName
{
    NotificationType type;
    const char16_t *name;
};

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

QString notificationPriorityName(NotificationPriority priority)
{
    switch (priority) {
    case NotificationPriority::p0:
        return QStringLiteral("p0");
    case NotificationPriority::p1:
        return QStringLiteral("p1");
    case NotificationPriority::p2:
        break;
    }
    return QStringLiteral("p2");
}

std::optional<NotificationPriority> notificationPriorityFromName(const QString &name)
{
    for (const auto priority : {NotificationPriority::p0, NotificationPriority::p1, NotificationPriority::p2}) {
        if (name == notificationPriorityName(priority))
            return priority;
    }
    return std::nullopt;
}

bool AppNotification::isSilent() const
{
    return data.is_object() && json::boolAt(data, "silent").value_or(false);
}

std::optional<QString> AppNotification::dataText(const char *key) const
{
    if (!data.is_object())
        return std::nullopt;
    return json::stringAt(data, key);
}

std::optional<QString> mergeSubtitles(const std::optional<QString> &existing, const std::optional<QString> &incoming)
{
    constexpr qsizetype kLimit = 48;
    if (!incoming || incoming->isEmpty())
        return existing;
    if (!existing || existing->isEmpty())
        return incoming;
    if (existing->contains(*incoming))
        return existing;
    const QString joined = *existing + QStringLiteral("、") + *incoming;
    if (joined.size() <= kLimit)
        return joined;
    qsizetype cut = kLimit;
    if (joined.at(cut - 1).isHighSurrogate())
        --cut;
    return joined.left(cut) + QStringLiteral("…");
}

AppNotification AppNotification::mergeWith(const AppNotification &incoming) const
{
    Json mergedData = data.is_object() ? data : Json::object();
    QStringList targets;
    if (const auto it = mergedData.find("merged_targets"); it != mergedData.end() && it->is_array()) {
        for (const Json &target : *it)
            targets.append(json::textOf(target));
    }
    for (const auto &target : {actionTarget, incoming.actionTarget}) {
        if (target && !target->isEmpty())
            targets.append(*target);
    }
    targets.removeDuplicates();
    mergedData["merged_targets"] = json::fromStringList(targets);

    AppNotification out = *this;
    if (!actionTarget || actionTarget->isEmpty())
        out.actionTarget = targets.isEmpty() ? std::nullopt : std::optional<QString>(targets.first());
    out.subtitle = mergeSubtitles(subtitle, incoming.subtitle);
    out.readAt = std::nullopt;
    out.isMerged = true;
    out.mergedCount = mergedCount + 1;
    out.data = std::move(mergedData);
    return out;
}

Json AppNotification::toJson() const
{
    const auto text = [](const std::optional<QString> &value) { return value ? Json(json::toStd(*value)) : Json(); };
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["type"] = json::toStd(notificationTypeName(type));
    out["priority"] = json::toStd(notificationPriorityName(priority));
    out["title"] = json::toStd(title);
    out["subtitle"] = text(subtitle);
    out["action_target"] = text(actionTarget);
    out["created_at"] = json::toStd(createdAt.toLocal().toIso8601String());
    out["read_at"] = readAt ? Json(json::toStd(readAt->toLocal().toIso8601String())) : Json();
    out["is_merged"] = isMerged;
    out["merged_count"] = mergedCount;
    out["data"] = data.is_object() ? data : Json();
    return out;
}

std::optional<AppNotification> AppNotification::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = json::stringAt(value, "id");
    const auto created = json::stringAt(value, "created_at");
    const auto createdAt = created ? tryParseDateTime(*created) : std::nullopt;
    if (!id || !createdAt)
        return std::nullopt;
    AppNotification n;
    n.id = *id;
    n.type = notificationTypeFromName(json::stringAt(value, "type").value_or(QString()))
                 .value_or(NotificationType::screenshotDetected);
    n.priority = notificationPriorityFromName(json::stringAt(value, "priority").value_or(QString()))
                     .value_or(NotificationPriority::p2);
    n.title = json::stringAt(value, "title").value_or(QString());
    n.subtitle = json::stringAt(value, "subtitle");
    n.actionTarget = json::stringAt(value, "action_target");
    n.createdAt = createdAt->toLocal();
    if (const auto read = json::stringAt(value, "read_at")) {
        if (const auto readAt = tryParseDateTime(*read))
            n.readAt = readAt->toLocal();
    }
    n.isMerged = json::boolAt(value, "is_merged").value_or(false);
    n.mergedCount = int(json::intAt(value, "merged_count").value_or(1));
    if (const auto it = value.find("data"); it != value.end() && it->is_object())
        n.data = *it;
    return n;
}

} // namespace corvana
