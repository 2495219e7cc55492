/*
 * Reads sales actions from backend JSON and from local rows, and reads the answer of a reschedule.
 * The helpers at the top decide how strict the JSON reading is: a missing id or a number field of
 * another kind raises, while absent texts, lists and dates fall back to a default, empty or none.
 * Lists come as arrays from the backend but as JSON text in a row, so the row form decodes them
 * first.
 */
#include "app/crm/deals/sales_action.h"

#include "app/core/json_reader.h"

#include <QHash>

#include <cmath>

namespace corvana {

namespace {

// An absent key and a null both give none. The kind of any other value is not checked here; it
// goes to json::textOf as it is.
std::optional<QString> optTextForm(const Json &data, const char *key)
{
    // The presence test has to come first: operator[] on a const object cannot add the key and
    // needs it to exist.
    if (!data.contains(key) || data[key].is_null())
        return std::nullopt;
    return json::textOf(data[key]);
}

// The fallback replaces only an absent or null value. An empty status that is present stays empty
// and does not become "draft".
QString textFormOr(const Json &data, const char *key, const QString &fallback)
{
    return optTextForm(data, key).value_or(fallback);
}

QStringList readTextList(const Json &data, const char *key)
{
    QStringList out;
    if (data.contains(key) && data[key].is_array())
        for (const auto &item : data[key])
            out.append(json::textOf(item));
    return out;
}

std::optional<double> readNumber(const Json &data, const char *key)
{
    if (!data.contains(key) || data[key].is_null())
        return std::nullopt;
    // A text such as "30" is refused and not converted, which makes the whole action unreadable.
    if (!data[key].is_number())
        throw JsonReadError(QString::fromLatin1(key), QStringLiteral("expected a number"));
    return data[key].get<double>();
}

std::optional<qint64> readWhole(const Json &data, const char *key)
{
    const auto value = readNumber(data, key);
    if (!value)
        return std::nullopt;
    // Cuts towards zero: 45.9 gives 45, and -45.9 gives -45.
    return qint64(std::trunc(*value));
}

std::optional<DateTime> readActionDate(const Json &data, const char *key)
{
    const auto text = optTextForm(data, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    const auto parsed = tryParseDateTime(*text);
    if (!parsed)
        return std::nullopt;
    // Times are moved to the device's zone, which can change the calendar day: 18:00 UTC on 1 May
    // is 02:00 on 2 May in a UTC+8 zone. The requests that send a due time convert it back to UTC.
    return parsed->toLocal();
}

} // namespace

SalesAction SalesAction::fromJson(const Json &data)
{
    if (!data.is_object())
        throw JsonReadError(QString(), QStringLiteral("a sales action is an object"));
    // The one required field, and only its presence is tested, not its content. The other fields
    // have a default, an empty value or none to fall back on.
    const auto id = optTextForm(data, "id");
    if (!id)
        throw JsonReadError(QStringLiteral("id"), QStringLiteral("required"));
    SalesAction a;
    a.id = *id;
    a.clientId = optTextForm(data, "client_id");
    a.clientNameSnapshot = optTextForm(data, "client_name_snapshot");
    a.contactId = optTextForm(data, "contact_id");
    a.projectId = optTextForm(data, "project_id");
    a.followupId = optTextForm(data, "followup_id");
    a.screenshotIds = readTextList(data, "screenshot_ids");
    a.actionType = textFormOr(data, "action_type", QStringLiteral("other"));
    a.title = textFormOr(data, "title", QString());
    a.detail = optTextForm(data, "detail");
    a.status = textFormOr(data, "status", QStringLiteral("draft"));
    a.dueAt = readActionDate(data, "due_at");
    a.priority = optTextForm(data, "priority");
    a.estMinutes = readWhole(data, "est_minutes");
    a.location = optTextForm(data, "location");
    a.source = textFormOr(data, "source", QStringLiteral("manual"));
    a.aiConfidence = readNumber(data, "ai_confidence");
    a.aiExtractedFields = readTextList(data, "ai_extracted_fields");
    a.completedAt = readActionDate(data, "completed_at");
    a.resultFollowupId = optTextForm(data, "result_followup_id");
    a.skipReason = optTextForm(data, "skip_reason");
    a.parentActionId = optTextForm(data, "parent_action_id");
    // An absent, empty or unparseable time ends up as the moment of reading, because createdAt is
    // not optional.
    a.createdAt = readActionDate(data, "created_at").value_or(DateTime::now());
    a.updatedAt = readActionDate(data, "updated_at");
    a.score = readWhole(data, "score");
    a.reason = optTextForm(data, "reason");
    return a;
}

// parentActionId, score and reason are not set from a row and stay none, so code that works in
// both data modes cannot count on them.
SalesAction SalesAction::fromLocalRow(const LocalSalesAction &row)
{
    using T = LocalSalesActionsTable;
    SalesAction a;
    a.id = row.get(T::id);
    a.clientId = row.get(T::clientId);
    a.clientNameSnapshot = row.get(T::clientNameSnapshot);
    // The column customerId fills the field that the backend calls contact_id.
    a.contactId = row.get(T::customerId);
    a.projectId = row.get(T::projectId);
    a.followupId = row.get(T::followupId);
    a.screenshotIds = decodeStringList(row.get(T::screenshotIdsJson));
    a.actionType = row.get(T::actionType);
    a.title = row.get(T::title);
    a.detail = row.get(T::detail);
    a.status = row.get(T::status);
    a.dueAt = row.get(T::dueAt);
    a.priority = row.get(T::priority);
    a.estMinutes = row.get(T::estMinutes);
    a.location = row.get(T::location);
    a.source = row.get(T::source);
    a.aiConfidence = row.get(T::aiConfidence);
    a.aiExtractedFields = decodeStringList(row.get(T::aiExtractedFieldsJson));
    a.completedAt = row.get(T::completedAt);
    a.resultFollowupId = row.get(T::resultFollowupId);
    a.skipReason = row.get(T::skipReason);
    a.createdAt = row.get(T::createdAt);
    a.updatedAt = row.get(T::updatedAt);
    return a;
}

QStringList decodeStringList(const std::optional<QString> &jsonText)
{
    QStringList out;
    if (!jsonText || jsonText->isEmpty())
        return out;
    const auto parsed = json::parse(*jsonText);
    // For example, ["a","b"] gives two entries and {"a":1} an empty list.
    if (parsed && parsed->is_array())
        for (const auto &item : *parsed)
            out.append(json::textOf(item));
    return out;
}

QString salesActionTypeLabel(const QString &actionType)
{
    // Built once on the first call and then kept. The default type "other" has no entry, so the
    // lookup returns its second argument, the type itself.
    static const QHash<QString, QString> labels{
        {QStringLiteral("visit"), QStringLiteral("拜访")},
        {QStringLiteral("call"), QStringLiteral("电话")},
        {QStringLiteral("meeting"), QStringLiteral("会议")},
        {QStringLiteral("send_proposal"), QStringLiteral("发方案")},
        {QStringLiteral("quote"), QStringLiteral("报价")},
        {QStringLiteral("contract"), QStringLiteral("合同")},
        {QStringLiteral("wechat_follow"), QStringLiteral("微信跟进")},
    };
    return labels.value(actionType, actionType);
}

RescheduleResult RescheduleResult::fromJson(const Json &data)
{
    const JsonReader r(data, QStringLiteral("reschedule"));
    if (!r.isObject())
        throw JsonReadError(QString(), QStringLiteral("a reschedule answer is an object"));
    RescheduleResult out;
    out.oldActionId = r.optText("old_action_id");
    out.newActionId = r.optText("new_action_id");
    out.title = r.optText("title");
    // A text that is not a readable time leaves newDueAt none without raising. A readable one is
    // kept as parsed, without the change to the device's zone that the dates of an action get.
    if (const auto due = r.optText("new_due_at"))
        out.newDueAt = tryParseDateTime(*due);
    out.batchId = r.optText("batch_id");
    return out;
}

} // namespace corvana
