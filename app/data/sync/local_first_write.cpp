#include "app/data/sync/local_first_write.h"

#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/sync_types.h"

namespace corvana {

namespace {

// Marks a failure of the outbox insert apart from one of the row itself.
class OutboxEnqueueError : public std::exception
{
public:
    explicit OutboxEnqueueError(QString text)
        : m_text(std::move(text))
        , m_what(m_text.toStdString())
    {
    }
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

Json textJson(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

Json listJson(const QString &jsonText)
{
    const auto parsed = json::parse(jsonText);
    Json list = Json::array();
    if (parsed && parsed->is_array())
        for (const auto &item : *parsed)
            if (item.is_string())
                list.push_back(item);
    return list;
}

// Every element as text (a number in the list becomes its digits).
Json textListJson(const std::optional<QString> &jsonText)
{
    Json list = Json::array();
    if (!jsonText)
        return list;
    const auto parsed = json::parse(*jsonText);
    if (parsed && parsed->is_array())
        for (const auto &item : *parsed)
            list.push_back(json::toStd(json::textOf(item)));
    return list;
}

std::function<void(LocalDbSession &)> makeWriteWork(LocalWriteJob job)
{
    return [job = std::move(job)](LocalDbSession &session) {
        const auto changes = job(session);
        for (const auto &change : changes) {
            try {
                enqueueOutbox(session, change);
            } catch (const DiskFullCondition &) {
                throw; // the caller words it as a full disk, not as an outbox fault
            } catch (const std::exception &e) {
                throw OutboxEnqueueError(QString::fromUtf8(e.what()));
            }
        }
    };
}

} // namespace

LocalSyncOutboxCompanion newOutboxEntry(const DateTime &createdAt, const QString &dataJson, const QString &entityId,
                                        const QString &entityType, const QString &entryId, const QString &op,
                                        const DateTime &updatedAt)
{
    LocalSyncOutboxCompanion entry;
    entry.set(LocalSyncOutboxTable::id, entryId)
        .set(LocalSyncOutboxTable::entityType, entityType)
        .set(LocalSyncOutboxTable::entityId, entityId)
        .set(LocalSyncOutboxTable::op, op)
        .set(LocalSyncOutboxTable::dataJson, dataJson)
        .set(LocalSyncOutboxTable::updatedAt, updatedAt)
        .set(LocalSyncOutboxTable::createdAt, createdAt);
    return entry;
}

Json &normalizeOutboxDates(Json &payload, const QStringList &keys)
{
    for (const auto &key : keys) {
        const std::string k = json::toStd(key);
        if (!payload.contains(k) || !payload[k].is_string())
            continue;
        const auto parsed = tryParseDateTime(QString::fromStdString(payload[k].get<std::string>()));
        if (parsed)
            payload[k] = json::toStd(parsed->toUtc().toIso8601String());
    }
    return payload;
}

Json dateToJson(const std::optional<DateTime> &value)
{
    return value ? Json(json::toStd(value->toLocal().toIso8601String())) : Json(nullptr);
}

std::optional<QString> textOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text = json::textOf(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

Json deleteChangePayload(const QString &id, const DateTime &at)
{
    Json payload = Json::object();
    payload["id"] = json::toStd(id);
    payload["op"] = "delete";
    // Straight to UTC: a local text read back is an hour off in the fall-back hour.
    payload["updated_at"] = json::toStd(at.toUtc().toIso8601String());
    return payload;
}

Json projectChangePayload(const QString &op, const LocalProject &r)
{
    using T = LocalProjectsTable;
    Json p = Json::object();
    p["id"] = json::toStd(r.get(T::id));
    p["op"] = json::toStd(op);
    p["client_id"] = json::toStd(r.get(T::clientId));
    p["name"] = json::toStd(r.get(T::name));
    p["sales_stage"] = json::toStd(r.get(T::salesStage));
    p["project_type"] = textJson(r.get(T::projectType));
    p["budget"] = textJson(r.get(T::budget));
    p["amount"] = textJson(r.get(T::amount));
    p["start_date"] = dateToJson(r.get(T::startDate));
    p["closed_date"] = dateToJson(r.get(T::closedDate));
    p["notes"] = textJson(r.get(T::notes));
    p["owner_id"] = textJson(r.get(T::ownerId));
    p["owner_name"] = textJson(r.get(T::ownerName));
    p["owner_assigned_at"] = dateToJson(r.get(T::ownerAssignedAt));
    p["created_at"] = dateToJson(r.get(T::createdAt));
    p["updated_at"] = dateToJson(r.get(T::updatedAt));
    return normalizeOutboxDates(p, {QStringLiteral("owner_assigned_at"), QStringLiteral("created_at"),
                                    QStringLiteral("updated_at")});
}

Json contactChangePayload(const LocalContact &r, const QString &op)
{
    using T = LocalContactsTable;
    Json p = Json::object();
    p["id"] = json::toStd(r.get(T::id));
    p["op"] = json::toStd(op);
    p["client_id"] = textJson(r.get(T::clientId));
    p["name"] = json::toStd(r.get(T::name));
    p["company"] = textJson(r.get(T::company));
    p["phone"] = textJson(r.get(T::phone));
    p["email"] = textJson(r.get(T::email));
    p["address"] = textJson(r.get(T::address));
    p["company_address"] = textJson(r.get(T::companyAddress));
    p["needs"] = listJson(r.get(T::needsJson));
    p["amount"] = textJson(r.get(T::amount));
    p["notes"] = textJson(r.get(T::notes));
    p["nickname"] = textJson(r.get(T::nickname));
    p["gender"] = textJson(r.get(T::gender));
    p["department"] = textJson(r.get(T::department));
    p["position"] = textJson(r.get(T::position));
    p["wechat"] = textJson(r.get(T::wechat));
    p["city"] = textJson(r.get(T::city));
    p["industry"] = textJson(r.get(T::industry));
    p["customer_source"] = textJson(r.get(T::customerSource));
    p["customer_level"] = textJson(r.get(T::customerLevel));
    p["tags"] = listJson(r.get(T::tagsJson));
    p["created_at"] = dateToJson(r.get(T::createdAt));
    p["updated_at"] = dateToJson(r.get(T::updatedAt));
    return normalizeOutboxDates(p, {QStringLiteral("created_at"), QStringLiteral("updated_at")});
}

Json followupChangePayload(const LocalFollowup &r, const QString &op, const QStringList &clearedFields)
{
    using T = LocalFollowupsTable;
    Json p = Json::object();
    p["id"] = json::toStd(r.get(T::id));
    p["op"] = json::toStd(op);
    p["client_id"] = textJson(r.get(T::companyId));
    p["contact_id"] = textJson(r.get(T::customerId));
    p["project_id"] = textJson(r.get(T::projectId));
    p["screenshot_id"] = textJson(r.get(T::screenshotId));
    p["needs"] = listJson(r.get(T::needsJson));
    p["amount"] = textJson(r.get(T::amount));
    p["next_action"] = textJson(r.get(T::nextAction));
    p["next_action_date"] = dateToJson(r.get(T::nextActionDate));
    p["notes"] = textJson(r.get(T::notes));
    p["summary"] = textJson(r.get(T::summary));
    p["sales_stage"] = textJson(r.get(T::salesStage));
    p["source"] = json::toStd(r.get(T::source));
    p["created_at"] = dateToJson(r.get(T::createdAt));
    p["updated_at"] = dateToJson(r.get(T::updatedAt));
    p["event_type"] = json::toStd(r.get(T::eventType));
    p["ai_status"] = json::toStd(r.get(T::aiStatus));
    p["ai_process_log"] = textJson(r.get(T::aiProcessLog));
    const auto confidence = r.get(T::aiConfidence);
    p["ai_confidence"] = confidence ? Json(*confidence) : Json(nullptr);
    p["ai_error"] = textJson(r.get(T::aiError));
    p["user_edited"] = r.get(T::userEdited);
    p["ai_extracted_fields"] = listJson(r.get(T::aiExtractedFieldsJson));
    if (!clearedFields.isEmpty())
        p["cleared_fields"] = json::fromStringList(clearedFields);
    return normalizeOutboxDates(p, {QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                    QStringLiteral("next_action_date")});
}

Json salesActionChangePayload(const LocalSalesAction &r, const QString &op)
{
    using T = LocalSalesActionsTable;
    Json p = Json::object();
    p["op"] = json::toStd(op);
    p["id"] = json::toStd(r.get(T::id));
    p["client_id"] = textJson(r.get(T::clientId));
    p["client_name_snapshot"] = textJson(r.get(T::clientNameSnapshot));
    p["contact_id"] = textJson(r.get(T::customerId));
    p["project_id"] = textJson(r.get(T::projectId));
    p["followup_id"] = textJson(r.get(T::followupId));
    p["screenshot_ids"] = textListJson(r.get(T::screenshotIdsJson));
    p["action_type"] = json::toStd(r.get(T::actionType));
    p["title"] = json::toStd(r.get(T::title));
    p["detail"] = textJson(r.get(T::detail));
    p["status"] = json::toStd(r.get(T::status));
    p["due_at"] = dateToJson(r.get(T::dueAt));
    p["priority"] = textJson(r.get(T::priority));
    const auto minutes = r.get(T::estMinutes);
    p["est_minutes"] = minutes ? Json(*minutes) : Json(nullptr);
    p["location"] = textJson(r.get(T::location));
    p["source"] = json::toStd(r.get(T::source));
    const auto confidence = r.get(T::aiConfidence);
    p["ai_confidence"] = confidence ? Json(*confidence) : Json(nullptr);
    p["ai_extracted_fields"] = textListJson(r.get(T::aiExtractedFieldsJson));
    p["completed_at"] = dateToJson(r.get(T::completedAt));
    p["result_followup_id"] = textJson(r.get(T::resultFollowupId));
    p["skip_reason"] = textJson(r.get(T::skipReason));
    p["parent_action_id"] = nullptr;
    p["created_at"] = dateToJson(r.get(T::createdAt));
    p["updated_at"] = dateToJson(r.get(T::updatedAt));
    return normalizeOutboxDates(p, {QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                    QStringLiteral("due_at"), QStringLiteral("completed_at")});
}

Json contractRecordJson(const LocalContract &r)
{
    using T = LocalContractsTable;
    Json p = Json::object();
    p["id"] = json::toStd(r.get(T::id));
    p["company_id"] = json::toStd(r.get(T::clientId));
    p["company_name"] = nullptr;
    p["project_id"] = textJson(r.get(T::projectId));
    p["project_name"] = nullptr;
    p["customer_id"] = textJson(r.get(T::contactId));
    p["customer_name"] = nullptr;
    p["contract_no"] = textJson(r.get(T::contractNo));
    p["title"] = json::toStd(r.get(T::title));
    p["contract_type"] = json::toStd(r.get(T::contractType));
    p["status"] = json::toStd(r.get(T::status));
    p["amount"] = textJson(r.get(T::amount));
    p["currency"] = json::toStd(r.get(T::currency));
    p["signed_date"] = dateToJson(r.get(T::signedDate));
    p["start_date"] = dateToJson(r.get(T::startDate));
    p["end_date"] = dateToJson(r.get(T::endDate));
    p["is_renewable"] = r.get(T::isRenewable);
    const auto reminder = r.get(T::reminderDays);
    p["reminder_days"] = reminder ? Json(*reminder) : Json(nullptr);
    p["payment_terms"] = textJson(r.get(T::paymentTerms));
    p["tags"] = listJson(r.get(T::tagsJson));
    p["notes"] = textJson(r.get(T::notes));
    p["created_at"] = dateToJson(r.get(T::createdAt));
    p["updated_at"] = dateToJson(r.get(T::updatedAt));
    return p;
}

Json contractChangePayload(const LocalContract &r, const QString &op, const QStringList &clearedFields)
{
    using T = LocalContractsTable;
    // The record's own form, display names left out and the two links under
    // the sync names, in the record's order.
    const Json record = contractRecordJson(r);
    Json p = Json::object();
    for (const auto &[key, value] : record.items()) {
        if (key == "company_name" || key == "project_name" || key == "customer_name")
            continue;
        if (key == "company_id")
            p["client_id"] = value;
        else if (key == "customer_id")
            p["contact_id"] = value;
        else
            p[key] = value;
    }
    p["owner_id"] = textJson(r.get(T::ownerId));
    p["owner_name"] = textJson(r.get(T::ownerName));
    p["op"] = json::toStd(op);
    if (!clearedFields.isEmpty())
        p["cleared_fields"] = json::fromStringList(clearedFields);
    return normalizeOutboxDates(p, {QStringLiteral("created_at"), QStringLiteral("updated_at")});
}

QStringList contractClearedFields(const Json &input, const LocalContract &after)
{
    using T = LocalContractsTable;
    QStringList cleared;
    auto check = [&](const char *key, bool empty) {
        if (input.is_object() && input.contains(key) && empty)
            cleared.append(QString::fromLatin1(key));
    };
    check("amount", !after.get(T::amount).has_value());
    check("signed_date", !after.get(T::signedDate).has_value());
    check("start_date", !after.get(T::startDate).has_value());
    check("end_date", !after.get(T::endDate).has_value());
    return cleared;
}

void rewriteDefaultProjectRef(LocalDbSession &session, Json &payload)
{
    const auto projectId = json::stringAt(payload, "project_id");
    const auto clientId = json::stringAt(payload, "client_id");
    if (!projectId || projectId->isEmpty() || !clientId || clientId->isEmpty())
        return;
    LocalQuery query = LocalQuery::of<LocalClientsTable>();
    query.where(LocalClientsTable::id, CompareOp::equal, *clientId).limit(1);
    const auto rows = session.selectRows<LocalClientsTable>(query);
    if (rows.empty() || rows.front().get(LocalClientsTable::defaultProjectId) != *projectId)
        return;
    payload.erase("project_id");
    payload["project_ref"] = "default";
}

bool referDeviceDefaultDeal(Json &payload, const QString &entityType, const QHash<QString, QString> &deviceDeals)
{
    if (!payload.is_object())
        return false;
    if (entityType == sync_entity::project)
        return payload.erase("project_ref") > 0;
    if (deviceDeals.isEmpty())
        return false;
    const auto clientId = json::stringAt(payload, "client_id");
    if (entityType != sync_entity::followup && entityType != sync_entity::salesAction
        && entityType != sync_entity::contract)
        return false;
    const auto projectId = json::stringAt(payload, "project_id");
    const auto owner = projectId ? deviceDeals.constFind(*projectId) : deviceDeals.constEnd();
    if (owner == deviceDeals.constEnd() || !clientId || *owner != *clientId)
        return false;
    payload.erase("project_id");
    payload["project_ref"] = "default";
    return true;
}

// The default choice goes with the client, unless it names the device's own
// default deal, which the backend has never seen (it makes its own).
static void dropDeviceDefaultProject(LocalDbSession &session, Json &payload)
{
    const auto projectId = json::stringAt(payload, "default_project_id");
    if (!projectId || projectId->isEmpty())
        return;
    LocalQuery query = LocalQuery::of<LocalProjectsTable>();
    query.where(LocalProjectsTable::id, CompareOp::equal, *projectId).limit(1);
    const auto rows = session.selectRows<LocalProjectsTable>(query);
    if (!rows.empty() && isDeviceDefaultProject(rows.front()))
        payload.erase("default_project_id");
}

void enqueueOutbox(LocalDbSession &session, const OutboxChange &change)
{
    Json payload = change.payload;
    if (change.entityType == sync_entity::followup || change.entityType == sync_entity::salesAction
        || change.entityType == sync_entity::contract)
        rewriteDefaultProjectRef(session, payload);
    else if (change.entityType == sync_entity::client)
        dropDeviceDefaultProject(session, payload);
    session.insert(newOutboxEntry(DateTime::now(), json::dump(payload), change.entityId, change.entityType, newId(),
                                  change.op, change.updatedAt));
}

QCoro::Task<bool> writeWithOutbox(std::shared_ptr<LocalDatabase> db, QString repoPrefix, LocalWriteJob job)
{
    auto work = makeWriteWork(std::move(job));
    std::optional<QString> failure;
    try {
        co_await db->transaction(work);
    } catch (const OutboxEnqueueError &e) {
        failure = e.text();
    }
    if (failure) {
        Logger::warning(repoPrefix + QStringLiteral(": outbox enqueue failed: ") + *failure);
        co_return false;
    }
    co_return true;
}

} // namespace corvana
