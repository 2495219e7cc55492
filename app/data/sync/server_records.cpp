#include "app/data/sync/server_records.h"

#include "app/data/local_db/local_database.h"

namespace corvana {

UnmappableRecordError::UnmappableRecordError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

namespace {

const Json kNull = nullptr;

const Json &at(const Json &data, const char *key)
{
    if (!data.is_object())
        return kNull;
    const auto it = data.find(key);
    return it == data.end() ? kNull : *it;
}

bool has(const Json &data, const char *key)
{
    return !at(data, key).is_null();
}

[[noreturn]] void typeError(const char *key, const char *expected)
{
    throw UnmappableRecordError(QStringLiteral("type '%1' expected for \"%2\"")
                                    .arg(QString::fromLatin1(expected), QString::fromLatin1(key)));
}

QString reqText(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (!v.is_string())
        typeError(key, "String");
    return QString::fromStdString(v.get<std::string>());
}

std::optional<QString> optText(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        typeError(key, "String?");
    return QString::fromStdString(v.get<std::string>());
}

QString textOr(const Json &data, const char *key, const QString &fallback)
{
    return optText(data, key).value_or(fallback);
}

std::optional<QString> anyText(const Json &data, const char *key)
{
    return stringOrNull(at(data, key));
}

std::optional<DateTime> strictDate(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        typeError(key, "String");
    const auto parsed = tryParseDateTime(QString::fromStdString(v.get<std::string>()));
    if (!parsed)
        throw UnmappableRecordError(QStringLiteral("Invalid date format for \"%1\": %2")
                                        .arg(QString::fromLatin1(key), QString::fromStdString(v.get<std::string>())));
    return parsed;
}

DateTime reqStrictDate(const Json &data, const char *key)
{
    const auto value = strictDate(data, key);
    if (!value)
        typeError(key, "String");
    return *value;
}

std::optional<DateTime> lenientDate(const Json &data, const char *key)
{
    return parseDateTimeOrNull(at(data, key));
}

QString textList(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return QStringLiteral("[]");
    if (!v.is_array())
        typeError(key, "List<String>");
    for (const auto &item : v)
        if (!item.is_string())
            typeError(key, "String");
    return json::dump(v);
}

qint64 intOr(const Json &data, const char *key, qint64 fallback)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return fallback;
    if (!v.is_number_integer())
        typeError(key, "int");
    return v.get<qint64>();
}

std::optional<qint64> numberAsInt(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return std::nullopt;
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number())
        return qint64(v.get<double>());
    typeError(key, "num");
}

std::optional<double> numberAsReal(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        typeError(key, "num");
    return v.get<double>();
}

bool boolOr(const Json &data, const char *key, bool fallback)
{
    const Json &v = at(data, key);
    if (v.is_null())
        return fallback;
    if (!v.is_boolean())
        typeError(key, "bool");
    return v.get<bool>();
}

// Any JSON array as a list of texts; NULL for an empty one.
std::optional<QString> anyTextListOrNull(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (!v.is_array() || v.empty())
        return std::nullopt;
    Json list = Json::array();
    for (const auto &item : v)
        list.push_back(json::toStd(json::textOf(item)));
    return json::dump(list);
}

QString requireId(const Json &data)
{
    const auto id = optText(data, "id");
    if (!id || id->isEmpty())
        throw UnmappableRecordError(QStringLiteral("record without id"));
    return *id;
}

QString stripControls(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
    });
    return text;
}

std::optional<DateTime> nonEmptyDate(const Json &data, const char *key)
{
    const Json &v = at(data, key);
    if (!v.is_string() || v.get<std::string>().empty())
        return std::nullopt;
    return tryParseDateTime(QString::fromStdString(v.get<std::string>()));
}

template<typename Table>
std::vector<TypedRow<Table>> rowsWhere(LocalDbSession &s, int column, const QString &value, qint64 limit = -1)
{
    LocalQuery query(Table::def);
    query.filter().where(column, CompareOp::equal, LocalValue(value));
    if (limit > 0)
        query.limit(limit);
    return s.selectRows<Table>(query);
}

void setClientColumn(LocalDbSession &s, const QString &clientId, int column, LocalValue value)
{
    LocalClientsCompanion update;
    update.setValue(column, std::move(value));
    update.set(LocalClientsTable::updatedAt, std::optional<DateTime>(DateTime::now()));
    LocalFilter filter;
    filter.where(LocalClientsTable::id, CompareOp::equal, clientId);
    s.update(update, filter);
}

qint64 countWhere(LocalDbSession &s, const localdb::TableDef &table, int column, const QString &value)
{
    LocalFilter filter;
    filter.where(column, CompareOp::equal, LocalValue(value));
    return s.count(table, filter);
}

qint64 activeProjects(LocalDbSession &s, const QString &clientId)
{
    std::vector<LocalValue> stages;
    for (const auto &stage : activeProjectStages())
        stages.emplace_back(stage);
    LocalFilter filter;
    filter.where(LocalProjectsTable::clientId, CompareOp::equal, clientId);
    filter.whereIn(LocalProjectsTable::salesStage.index, stages);
    return s.count(LocalProjectsTable::def, filter);
}

void nullColumnWhere(LocalDbSession &s, const localdb::TableDef &table, int column, const QString &value,
                     std::initializer_list<int> columns)
{
    LocalCompanion update(table);
    for (int c : columns)
        update.setValue(c, std::monostate{});
    LocalFilter filter;
    filter.where(column, CompareOp::equal, LocalValue(value));
    s.update(update, filter);
}

} // namespace

std::optional<QString> stringOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return json::textOf(value);
}

std::optional<DateTime> parseDateTimeOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return tryParseDateTime(json::textOf(value));
}

std::optional<DateTime> asDateTime(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return tryParseDateTime(QString::fromStdString(value.get<std::string>()));
}

LocalClientsCompanion clientFromServerJson(const Json &d)
{
    using T = LocalClientsTable;
    LocalClientsCompanion c;
    c.set(T::id, requireId(d))
        .set(T::name, reqText(d, "name"))
        .set(T::industry, optText(d, "industry"))
        .set(T::city, optText(d, "city"))
        .set(T::address, optText(d, "address"))
        .set(T::phone, optText(d, "phone"))
        .set(T::website, optText(d, "website"))
        .set(T::size, optText(d, "size"))
        .set(T::mainBusiness, optText(d, "main_business"))
        .set(T::customerLevel, optText(d, "customer_level"))
        .set(T::notes, optText(d, "notes"))
        .set(T::tagsJson, textList(d, "tags"))
        .set(T::createdAt, reqStrictDate(d, "created_at"))
        .set(T::updatedAt, strictDate(d, "updated_at"))
        .set(T::lastActivityAt, strictDate(d, "last_activity_at"))
        .set(T::latestFollowupSummary, optText(d, "latest_followup_summary"))
        .set(T::defaultProjectId, optText(d, "default_project_id"))
        .set(T::defaultProjectStage, optText(d, "default_project_stage"))
        .set(T::ownerId, optText(d, "owner_id"))
        .set(T::ownerName, optText(d, "owner_name"));
    if (has(d, "email"))
        c.set(T::email, optText(d, "email"));
    // Counters the record lacks stay absent: the upsert recounts them locally.
    if (has(d, "contact_count"))
        c.set(T::contactCount, intOr(d, "contact_count", 0));
    if (has(d, "followup_count"))
        c.set(T::followupCount, intOr(d, "followup_count", 0));
    if (has(d, "active_project_count"))
        c.set(T::activeProjectCount, intOr(d, "active_project_count", 0));
    if (has(d, "contract_count"))
        c.set(T::contractCount, intOr(d, "contract_count", 0));
    return c;
}

LocalContactsCompanion contactFromServerJson(const Json &d)
{
    using T = LocalContactsTable;
    LocalContactsCompanion c;
    auto either = [&](const char *first, const char *second) {
        return has(d, first) ? optText(d, first) : optText(d, second);
    };
    c.set(T::id, requireId(d))
        .set(T::name, reqText(d, "name"))
        .set(T::clientId, either("client_id", "company_id"))
        .set(T::company, either("client_name", "company"))
        .set(T::companyAddress, either("client_address", "company_address"))
        .set(T::phone, optText(d, "phone"))
        .set(T::email, optText(d, "email"))
        .set(T::address, optText(d, "address"))
        .set(T::amount, optText(d, "amount"))
        .set(T::notes, optText(d, "notes"))
        .set(T::nickname, optText(d, "nickname"))
        .set(T::gender, optText(d, "gender"))
        .set(T::department, optText(d, "department"))
        .set(T::position, optText(d, "position"))
        .set(T::wechat, optText(d, "wechat"))
        .set(T::city, optText(d, "city"))
        .set(T::industry, optText(d, "industry"))
        .set(T::customerSource, optText(d, "customer_source"))
        .set(T::customerLevel, optText(d, "customer_level"))
        .set(T::needsJson, textList(d, "needs"))
        .set(T::tagsJson, textList(d, "tags"))
        .set(T::createdAt, reqStrictDate(d, "created_at"))
        .set(T::updatedAt, strictDate(d, "updated_at"));
    (void)intOr(d, "screenshot_count", 0);
    return c;
}

LocalProjectsCompanion projectFromServerJson(const Json &d)
{
    using T = LocalProjectsTable;
    LocalProjectsCompanion c;
    c.set(T::id, requireId(d))
        .set(T::clientId, reqText(d, "company_id"))
        .set(T::name, reqText(d, "name"))
        .set(T::salesStage, textOr(d, "sales_stage", QStringLiteral("initial")))
        .set(T::projectType, optText(d, "project_type"))
        .set(T::budget, optText(d, "budget"))
        .set(T::amount, optText(d, "amount"))
        .set(T::notes, optText(d, "notes"))
        .set(T::ownerId, optText(d, "owner_id"))
        .set(T::ownerName, optText(d, "owner_name"))
        .set(T::startDate, strictDate(d, "start_date"))
        .set(T::closedDate, strictDate(d, "closed_date"))
        .set(T::ownerAssignedAt, strictDate(d, "owner_assigned_at"))
        .set(T::updatedAt, strictDate(d, "updated_at"));
    if (const auto created = strictDate(d, "created_at"))
        c.set(T::createdAt, *created);
    return c;
}

LocalFollowupsCompanion followupFromServerJson(const Json &d)
{
    using T = LocalFollowupsTable;
    LocalFollowupsCompanion c;
    const auto confidence = numberAsReal(d, "ai_confidence");
    c.set(T::id, requireId(d))
        .set(T::companyId, optText(d, "company_id"))
        .set(T::customerId, optText(d, "customer_id"))
        .set(T::projectId, optText(d, "project_id"))
        .set(T::screenshotId, optText(d, "screenshot_id"))
        .set(T::summary, optText(d, "summary"))
        .set(T::amount, optText(d, "amount"))
        .set(T::nextAction, optText(d, "next_action"))
        .set(T::notes, optText(d, "notes"))
        .set(T::salesStage, optText(d, "sales_stage"))
        .set(T::aiProcessLog, optText(d, "ai_process_log"))
        .set(T::aiError, optText(d, "ai_error"))
        .set(T::needsJson, textList(d, "needs"))
        .set(T::nextActionDate, lenientDate(d, "next_action_date"))
        .set(T::updatedAt, lenientDate(d, "updated_at"))
        .set(T::source, textOr(d, "source", QStringLiteral("ai_archive")))
        .set(T::eventType, textOr(d, "event_type", QStringLiteral("manual")))
        .set(T::aiStatus, textOr(d, "ai_status", QStringLiteral("completed")))
        .set(T::aiConfidence, confidence)
        .set(T::userEdited, boolOr(d, "user_edited", false))
        .set(T::aiExtractedFieldsJson, textList(d, "ai_extracted_fields"))
        .set(T::createdAt, reqStrictDate(d, "created_at"));
    return c;
}

LocalContractsCompanion contractFromServerJson(const Json &d)
{
    using T = LocalContractsTable;
    LocalContractsCompanion c;
    c.set(T::id, requireId(d))
        .set(T::clientId, reqText(d, "company_id"))
        .set(T::projectId, optText(d, "project_id"))
        .set(T::contactId, optText(d, "customer_id"))
        .set(T::contractNo, optText(d, "contract_no"))
        .set(T::paymentTerms, optText(d, "payment_terms"))
        .set(T::notes, optText(d, "notes"))
        .set(T::ownerId, optText(d, "owner_id"))
        .set(T::ownerName, optText(d, "owner_name"))
        .set(T::title, textOr(d, "title", QString()))
        .set(T::contractType, textOr(d, "contract_type", QStringLiteral("other")))
        .set(T::status, textOr(d, "status", QStringLiteral("draft")))
        .set(T::amount, anyText(d, "amount"))
        .set(T::currency, textOr(d, "currency", QStringLiteral("CNY")))
        .set(T::signedDate, strictDate(d, "signed_date"))
        .set(T::startDate, strictDate(d, "start_date"))
        .set(T::endDate, strictDate(d, "end_date"))
        .set(T::updatedAt, strictDate(d, "updated_at"))
        .set(T::isRenewable, boolOr(d, "is_renewable", false))
        .set(T::reminderDays, has(d, "reminder_days") ? std::optional<qint64>(intOr(d, "reminder_days", 0))
                                                      : std::nullopt)
        .set(T::tagsJson, textList(d, "tags"))
        .set(T::createdAt, reqStrictDate(d, "created_at"));
    return c;
}

LocalSalesActionsCompanion salesActionFromServerJson(const Json &d)
{
    using T = LocalSalesActionsTable;
    LocalSalesActionsCompanion c;
    const auto id = anyText(d, "id");
    if (!id || id->isEmpty())
        throw UnmappableRecordError(QStringLiteral("record without id"));
    auto lenientNonEmpty = [&](const char *key) -> std::optional<DateTime> {
        const auto text = anyText(d, key);
        return text && !text->isEmpty() ? tryParseDateTime(*text) : std::nullopt;
    };
    if (has(d, "score") && !at(d, "score").is_number())
        typeError("score", "num");
    c.set(T::id, *id)
        .set(T::clientId, anyText(d, "client_id"))
        .set(T::clientNameSnapshot, anyText(d, "client_name_snapshot"))
        .set(T::projectId, anyText(d, "project_id"))
        .set(T::followupId, anyText(d, "followup_id"))
        .set(T::detail, anyText(d, "detail"))
        .set(T::priority, anyText(d, "priority"))
        .set(T::location, anyText(d, "location"))
        .set(T::skipReason, anyText(d, "skip_reason"))
        .set(T::resultFollowupId, anyText(d, "result_followup_id"))
        .set(T::customerId, anyText(d, "contact_id"))
        .set(T::screenshotIdsJson, anyTextListOrNull(d, "screenshot_ids"))
        .set(T::aiExtractedFieldsJson, anyTextListOrNull(d, "ai_extracted_fields"))
        .set(T::actionType, anyText(d, "action_type").value_or(QStringLiteral("other")))
        .set(T::title, anyText(d, "title").value_or(QString()))
        .set(T::status, anyText(d, "status").value_or(QStringLiteral("draft")))
        .set(T::source, anyText(d, "source").value_or(QStringLiteral("manual")))
        .set(T::dueAt, lenientNonEmpty("due_at"))
        .set(T::completedAt, lenientNonEmpty("completed_at"))
        .set(T::updatedAt, lenientNonEmpty("updated_at"))
        .set(T::createdAt, lenientNonEmpty("created_at").value_or(DateTime::now()))
        .set(T::estMinutes, numberAsInt(d, "est_minutes"))
        .set(T::aiConfidence, numberAsReal(d, "ai_confidence"));
    return c;
}

std::optional<LocalImportBatchesCompanion> importBatchFromServerJson(const Json &d)
{
    using T = LocalImportBatchesTable;
    const QString id = anyText(d, "id").value_or(QString());
    if (id.isEmpty())
        return std::nullopt;
    auto count = [&](const char *key) { return numberAsInt(d, key).value_or(0); };
    LocalImportBatchesCompanion c;
    c.set(T::id, id)
        .set(T::fileName, anyText(d, "file_name"))
        .set(T::fileHash, anyText(d, "file_hash"))
        .set(T::errorMessage, anyText(d, "error_message"))
        .set(T::fileSizeKb, numberAsInt(d, "file_size_kb"))
        .set(T::mode, anyText(d, "mode").value_or(QStringLiteral("create_and_update")))
        .set(T::enableAi, at(d, "enable_ai").is_boolean() && at(d, "enable_ai").get<bool>())
        .set(T::duplicateHandling, anyText(d, "duplicate_handling").value_or(QStringLiteral("skip")))
        .set(T::rowCount, count("row_count"))
        .set(T::validCount, count("valid_count"))
        .set(T::createdCount, count("created_count"))
        .set(T::updatedCount, count("updated_count"))
        .set(T::skippedCount, count("skipped_count"))
        .set(T::errorCount, count("error_count"))
        .set(T::creditCost, count("credit_cost"))
        .set(T::status, anyText(d, "status").value_or(QStringLiteral("processing")))
        .set(T::createdAt, parseDateTimeOrNull(at(d, "created_at")).value_or(DateTime::now()))
        .set(T::completedAt, parseDateTimeOrNull(at(d, "completed_at")))
        .set(T::rolledBackAt, parseDateTimeOrNull(at(d, "rolled_back_at")));
    return c;
}

const QStringList &pendingItemServerKeys()
{
    static const QStringList keys{
        QStringLiteral("screenshot_id"),   QStringLiteral("customer_name"),      QStringLiteral("company"),
        QStringLiteral("phone"),           QStringLiteral("email"),              QStringLiteral("address"),
        QStringLiteral("company_address"), QStringLiteral("needs"),              QStringLiteral("amount"),
        QStringLiteral("notes"),           QStringLiteral("raw_text"),           QStringLiteral("ai_status"),
        QStringLiteral("ai_error"),        QStringLiteral("screenshot_type"),    QStringLiteral("matched_contact_id"),
        QStringLiteral("match_score"),     QStringLiteral("status"),             QStringLiteral("confirmed_at"),
        QStringLiteral("created_at"),      QStringLiteral("updated_at")};
    return keys;
}

const QStringList &pendingClearableFields()
{
    static const QStringList fields{QStringLiteral("customer_name"), QStringLiteral("company"),
                                    QStringLiteral("phone"),         QStringLiteral("email"),
                                    QStringLiteral("address"),       QStringLiteral("company_address"),
                                    QStringLiteral("amount"),        QStringLiteral("notes")};
    return fields;
}

bool isFullPendingItemPayload(const Json &d)
{
    const Json &shot = at(d, "screenshot_id");
    const Json &created = at(d, "created_at");
    return shot.is_string() && !shot.get<std::string>().empty() && created.is_string()
        && tryParseDateTime(QString::fromStdString(created.get<std::string>())).has_value();
}

LocalPendingItemsCompanion pendingItemFromServerJson(const Json &d)
{
    using T = LocalPendingItemsTable;
    LocalPendingItemsCompanion c;
    const Json &raw = at(d, "raw_text");
    std::optional<QString> rawText;
    if (!raw.is_null())
        rawText = stripControls(json::textOf(raw));
    c.set(T::id, requireId(d))
        .set(T::screenshotId, reqText(d, "screenshot_id"))
        .set(T::customerName, optText(d, "customer_name"))
        .set(T::company, optText(d, "company"))
        .set(T::phone, optText(d, "phone"))
        .set(T::email, optText(d, "email"))
        .set(T::address, optText(d, "address"))
        .set(T::companyAddress, optText(d, "company_address"))
        .set(T::needsJson, textList(d, "needs"))
        .set(T::amount, anyText(d, "amount"))
        .set(T::notes, optText(d, "notes"))
        .set(T::rawText, rawText)
        .set(T::aiStatus, textOr(d, "ai_status", QStringLiteral("done")))
        .set(T::aiError, optText(d, "ai_error"))
        .set(T::screenshotType, textOr(d, "screenshot_type", QStringLiteral("contact")))
        .set(T::matchedContactId, optText(d, "matched_contact_id"))
        .set(T::matchScore, numberAsReal(d, "match_score"))
        .set(T::status, reqText(d, "status"))
        .set(T::confirmedAt, nonEmptyDate(d, "confirmed_at"))
        .set(T::createdAt, reqStrictDate(d, "created_at"))
        .set(T::updatedAt, nonEmptyDate(d, "updated_at"));
    return c;
}

Json pendingItemToJson(const LocalPendingItem &r)
{
    using T = LocalPendingItemsTable;
    auto text = [](const std::optional<QString> &v) { return v ? Json(json::toStd(*v)) : Json(nullptr); };
    auto date = [](const std::optional<DateTime> &v) {
        return v ? Json(json::toStd(v->toIso8601String())) : Json(nullptr);
    };
    Json needs = Json::array();
    if (const auto parsed = json::parse(r.get(T::needsJson)); parsed && parsed->is_array()) {
        bool allText = true;
        for (const auto &item : *parsed)
            allText = allText && item.is_string();
        if (allText)
            needs = *parsed;
    }
    Json m = Json::object();
    m["id"] = json::toStd(r.get(T::id));
    m["screenshot_id"] = json::toStd(r.get(T::screenshotId));
    m["customer_name"] = text(r.get(T::customerName));
    m["company"] = text(r.get(T::company));
    m["phone"] = text(r.get(T::phone));
    m["email"] = text(r.get(T::email));
    m["address"] = text(r.get(T::address));
    m["company_address"] = text(r.get(T::companyAddress));
    m["needs"] = needs;
    m["amount"] = text(r.get(T::amount));
    m["notes"] = text(r.get(T::notes));
    m["raw_text"] = text(r.get(T::rawText));
    m["ai_status"] = json::toStd(r.get(T::aiStatus));
    m["ai_error"] = text(r.get(T::aiError));
    m["screenshot_type"] = json::toStd(r.get(T::screenshotType));
    m["matched_contact_id"] = text(r.get(T::matchedContactId));
    const auto score = r.get(T::matchScore);
    m["match_score"] = score ? Json(*score) : Json(nullptr);
    m["status"] = json::toStd(r.get(T::status));
    m["confirmed_at"] = date(r.get(T::confirmedAt));
    m["created_at"] = date(r.get(T::createdAt));
    m["updated_at"] = date(r.get(T::updatedAt));
    return m;
}

namespace server_upsert {

void client(LocalDbSession &s, LocalClientsCompanion row)
{
    using T = LocalClientsTable;
    const QString id = std::get<QString>(row.valueAt(T::id.index));
    if (!row.isPresent(T::email.index)) {
        const auto existing = rowsWhere<T>(s, T::id.index, id, 1);
        row.set(T::email, existing.empty() ? std::nullopt : existing.front().get(T::email));
    }
    if (!row.isPresent(T::contactCount.index))
        row.set(T::contactCount, countWhere(s, LocalContactsTable::def, LocalContactsTable::clientId.index, id));
    if (!row.isPresent(T::followupCount.index))
        row.set(T::followupCount, countWhere(s, LocalFollowupsTable::def, LocalFollowupsTable::companyId.index, id));
    if (!row.isPresent(T::contractCount.index))
        row.set(T::contractCount, countWhere(s, LocalContractsTable::def, LocalContractsTable::clientId.index, id));
    if (!row.isPresent(T::activeProjectCount.index))
        row.set(T::activeProjectCount, activeProjects(s, id));
    s.insert(row, InsertMode::insertOrReplace);
}

void contact(LocalDbSession &s, const LocalContactsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

void project(LocalDbSession &s, LocalProjectsCompanion row)
{
    if (!row.isPresent(LocalProjectsTable::createdAt.index))
        row.set(LocalProjectsTable::createdAt, DateTime::now());
    s.insert(row, InsertMode::insertOrReplace);
}

void followup(LocalDbSession &s, const LocalFollowupsCompanion &row)
{
    using T = LocalFollowupsTable;
    const QString id = std::get<QString>(row.valueAt(T::id.index));
    const auto before = rowsWhere<T>(s, T::id.index, id, 1);
    s.insert(row, InsertMode::insertOrReplace);
    const LocalValue &company = row.valueAt(T::companyId.index);
    const QString newClient = std::holds_alternative<QString>(company) ? std::get<QString>(company) : QString();
    if (!newClient.isEmpty())
        refreshClientFollowupStats(s, newClient);
    // A follow-up moved away from a client lowers that client's figures too.
    if (!before.empty()) {
        const QString oldClient = before.front().get(T::companyId).value_or(QString());
        if (!oldClient.isEmpty() && oldClient != newClient)
            refreshClientFollowupStats(s, oldClient);
    }
}

void contract(LocalDbSession &s, const LocalContractsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

void salesAction(LocalDbSession &s, LocalSalesActionsCompanion row)
{
    row.set(LocalSalesActionsTable::syncedAt, std::optional<DateTime>(DateTime::now()));
    s.insert(row, InsertMode::insertOrReplace);
}

void importBatch(LocalDbSession &s, LocalImportBatchesCompanion row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

void pendingItem(LocalDbSession &s, const LocalPendingItemsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

bool pendingItemFields(LocalDbSession &s, const QString &id, const LocalPendingItemsCompanion &item,
                       const QSet<QString> &keys)
{
    LocalPendingItemsCompanion update;
    bool any = false;
    for (const auto &key : pendingItemServerKeys()) {
        if (!keys.contains(key))
            continue;
        const std::string column = key == QStringLiteral("needs") ? std::string("needs_json") : key.toStdString();
        for (size_t i = 0; i < LocalPendingItemsTable::def.columns.size(); ++i) {
            if (column == LocalPendingItemsTable::def.columns[i].name && item.isPresent(int(i))) {
                update.setValue(int(i), item.valueAt(int(i)));
                any = true;
            }
        }
    }
    if (!any)
        return false;
    LocalFilter filter;
    filter.where(LocalPendingItemsTable::id, CompareOp::equal, id);
    s.update(update, filter);
    return true;
}

} // namespace server_upsert

const QStringList &activeProjectStages()
{
    static const QStringList stages{QStringLiteral("initial"), QStringLiteral("qualifying"),
                                    QStringLiteral("proposing"), QStringLiteral("negotiating")};
    return stages;
}

void refreshClientContactCount(LocalDbSession &s, const QString &clientId)
{
    const qint64 n = countWhere(s, LocalContactsTable::def, LocalContactsTable::clientId.index, clientId);
    setClientColumn(s, clientId, LocalClientsTable::contactCount.index, n);
}

void refreshClientContractCount(LocalDbSession &s, const QString &clientId)
{
    const qint64 n = countWhere(s, LocalContractsTable::def, LocalContractsTable::clientId.index, clientId);
    setClientColumn(s, clientId, LocalClientsTable::contractCount.index, n);
}

void refreshClientActiveProjectCount(LocalDbSession &s, const QString &clientId)
{
    setClientColumn(s, clientId, LocalClientsTable::activeProjectCount.index, activeProjects(s, clientId));
}

void refreshClientFollowupStats(LocalDbSession &s, const QString &clientId)
{
    using F = LocalFollowupsTable;
    const qint64 n = countWhere(s, F::def, F::companyId.index, clientId);
    LocalQuery latest = LocalQuery::of<F>();
    latest.where(F::companyId, CompareOp::equal, clientId)
        .orderBy(F::createdAt, true)
        .orderBy(F::id, true)
        .limit(1);
    const auto rows = s.selectRows<F>(latest);
    LocalClientsCompanion update;
    update.set(LocalClientsTable::followupCount, n)
        .set(LocalClientsTable::lastActivityAt,
             rows.empty() ? std::nullopt : std::optional<DateTime>(rows.front().get(F::createdAt)))
        .set(LocalClientsTable::latestFollowupSummary, rows.empty() ? std::nullopt : rows.front().get(F::summary))
        .set(LocalClientsTable::updatedAt, std::optional<DateTime>(DateTime::now()));
    LocalFilter filter;
    filter.where(LocalClientsTable::id, CompareOp::equal, clientId);
    s.update(update, filter);
}

void detachContact(LocalDbSession &s, const QString &contactId)
{
    nullColumnWhere(s, LocalFollowupsTable::def, LocalFollowupsTable::customerId.index, contactId,
                    {LocalFollowupsTable::customerId.index});
    nullColumnWhere(s, LocalContractsTable::def, LocalContractsTable::contactId.index, contactId,
                    {LocalContractsTable::contactId.index});
    nullColumnWhere(s, LocalPendingItemsTable::def, LocalPendingItemsTable::matchedContactId.index, contactId,
                    {LocalPendingItemsTable::matchedContactId.index});
    nullColumnWhere(s, LocalSalesActionsTable::def, LocalSalesActionsTable::customerId.index, contactId,
                    {LocalSalesActionsTable::customerId.index});
}

void detachProject(LocalDbSession &s, const QString &projectId)
{
    nullColumnWhere(s, LocalClientsTable::def, LocalClientsTable::defaultProjectId.index, projectId,
                    {LocalClientsTable::defaultProjectId.index, LocalClientsTable::defaultProjectStage.index});
    nullColumnWhere(s, LocalContractsTable::def, LocalContractsTable::projectId.index, projectId,
                    {LocalContractsTable::projectId.index});
    nullColumnWhere(s, LocalFollowupsTable::def, LocalFollowupsTable::projectId.index, projectId,
                    {LocalFollowupsTable::projectId.index});
    nullColumnWhere(s, LocalSalesActionsTable::def, LocalSalesActionsTable::projectId.index, projectId,
                    {LocalSalesActionsTable::projectId.index});
}

} // namespace corvana
