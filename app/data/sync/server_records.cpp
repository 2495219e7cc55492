/*
 * Maps the backend's JSON records to local rows, writes them, and recomputes the figures a client
 * row derives from its children. A mapping function fills a companion, which knows for each column
 * whether it was set; the matching server_upsert function stores it, in some cases after adding
 * what the record left out. Counts, the latest follow-up and the default deal's stage are read
 * from the local tables, so a child row has to be written before the refresh that counts it. The
 * detach functions clear the columns that point at a contact or project.
 */
#include "app/data/sync/server_records.h"

#include "app/core/json_reader.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"

#include <algorithm>

namespace corvana {

namespace {

// Lenient readers where the server's records vary: any scalar reads as text,
// a date that does not parse reads as none.
std::optional<QString> anyText(const JsonReader &r, const char *key)
{
    return stringOrNull(r.at(key));
}

std::optional<DateTime> lenientDate(const JsonReader &r, const char *key)
{
    return parseDateTimeOrNull(r.at(key));
}

// A list of texts as the column's JSON text; "[]" when absent.
QString textList(const JsonReader &r, const char *key)
{
    // A list of texts already is its own column text: no copy through QString.
    const Json &given = r.at(key);
    if (given.is_array() && std::all_of(given.begin(), given.end(), [](const Json &item) { return item.is_string(); }))
        return json::dump(given);
    // Reached when the value is no array or holds something other than texts; the reader's
    // textList then decides what is kept.
    Json list = Json::array();
    for (const auto &item : r.textList(key))
        list.push_back(json::toStd(item));
    return json::dump(list);
}

// Any number, cut to a whole one: a fractional count is kept, not refused.
std::optional<qint64> numberAsInt(const JsonReader &r, const char *key)
{
    const Json &v = r.at(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    // The cast cuts toward zero: 12.9 gives 12 and -1.5 gives -1.
    const auto number = r.optNumber(key);
    return number ? std::optional<qint64>(qint64(*number)) : std::nullopt;
}

// Any JSON array as a list of texts; NULL for an empty one.
std::optional<QString> anyTextListOrNull(const JsonReader &r, const char *key)
{
    const Json &v = r.at(key);
    if (!v.is_array() || v.empty())
        return std::nullopt;
    // Items that are not texts go through textOf instead of being refused, so the column holds a
    // list of texts only.
    Json list = Json::array();
    for (const auto &item : v)
        list.push_back(json::toStd(json::textOf(item)));
    return json::dump(list);
}

// Relies on fail() not returning, since *id is read right after it. An empty id is refused like a
// missing one.
QString requireId(const JsonReader &r)
{
    const auto id = r.optText("id");
    if (!id || id->isEmpty())
        r.fail("id", QStringLiteral("record without id"));
    return *id;
}

// Stricter about the type than lenientDate: a number is not turned into text first, and both a
// non-text and an empty text give nullopt.
std::optional<DateTime> nonEmptyDate(const JsonReader &r, const char *key)
{
    const Json &v = r.at(key);
    if (!v.is_string() || v.get<std::string>().empty())
        return std::nullopt;
    return tryParseDateTime(QString::fromStdString(v.get<std::string>()));
}

// `column` is the column's index in the table definition. A limit of zero or less means no limit,
// so the default of -1 reads every match.
template<typename Table>
std::vector<TypedRow<Table>> rowsWhere(LocalDbSession &s, int column, const QString &value, qint64 limit = -1)
{
    LocalQuery query(Table::def);
    query.filter().where(column, CompareOp::equal, LocalValue(value));
    if (limit > 0)
        query.limit(limit);
    return s.selectRows<Table>(query);
}

// Sets one column of one client and stamps updatedAt with it. If no client has this id, the update
// matches no row and nothing is created.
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

// Counts the client's projects whose stage is in activeProjectStages; a project in another stage
// still exists but adds nothing to the figure.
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

// The newest follow-up of a client: created_at, then id, both descending.
std::optional<LocalFollowup> latestFollowupOf(LocalDbSession &s, const QString &clientId)
{
    using F = LocalFollowupsTable;
    LocalQuery latest = LocalQuery::of<F>();
    // The id breaks ties: of two follow-ups with the same created_at, the one with the greater id
    // is chosen each time, so the client's summary does not switch between them.
    latest.where(F::companyId, CompareOp::equal, clientId).orderBy(F::createdAt, true).orderBy(F::id, true).limit(1);
    auto rows = s.selectRows<F>(latest);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Sets `columns` to NULL in the rows where `column` equals `value`. The two are separate so that a
// column that depends on the link can be cleared with it. The matched column may itself be among
// them, since an update picks its rows by their old values.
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

// Removes the control characters below 0x20 and 0x7F, but keeps tab (0x09), line feed (0x0A) and
// carriage return (0x0D), so the layout of a text survives. For example, "a", 0x00, "b", line feed
// becomes "ab" and the line feed.
QString stripControlChars(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
    });
    return text;
}


// Only JSON null gives nullopt. An empty text is passed on as a value, so a caller that takes it
// for missing has to check for that itself.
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

// Reads texts only, where parseDateTimeOrNull turns any value but null into text before it parses.
std::optional<DateTime> asDateTime(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return tryParseDateTime(QString::fromStdString(value.get<std::string>()));
}

LocalClientsCompanion clientFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalClientsTable;
    LocalClientsCompanion c;
    c.set(T::id, requireId(r))
        .set(T::name, r.text("name"))
        .set(T::industry, r.optText("industry"))
        .set(T::city, r.optText("city"))
        .set(T::address, r.optText("address"))
        .set(T::phone, r.optText("phone"))
        .set(T::website, r.optText("website"))
        .set(T::size, r.optText("size"))
        .set(T::mainBusiness, r.optText("main_business"))
        .set(T::customerLevel, r.optText("customer_level"))
        .set(T::notes, r.optText("notes"))
        .set(T::tagsJson, textList(r, "tags"))
        .set(T::createdAt, r.dateTime("created_at"))
        .set(T::updatedAt, r.optDateTime("updated_at"))
        .set(T::lastActivityAt, r.optDateTime("last_activity_at"))
        .set(T::latestFollowupSummary, r.optText("latest_followup_summary"))
        .set(T::defaultProjectId, r.optText("default_project_id"))
        .set(T::defaultProjectStage, r.optText("default_project_stage"))
        .set(T::ownerId, r.optText("owner_id"))
        .set(T::ownerName, r.optText("owner_name"));
    // An absent column and one set to NULL mean different things here. Without the key the column
    // stays absent, and server_upsert::client fills in the stored email; with the key, the
    // record's value is written even if it is none.
    if (r.has("email"))
        c.set(T::email, r.optText("email"));
    // Counters the record lacks stay absent: the upsert recounts them locally.
    if (r.has("contact_count"))
        c.set(T::contactCount, r.integerOr("contact_count", 0));
    if (r.has("followup_count"))
        c.set(T::followupCount, r.integerOr("followup_count", 0));
    if (r.has("active_project_count"))
        c.set(T::activeProjectCount, r.integerOr("active_project_count", 0));
    if (r.has("contract_count"))
        c.set(T::contractCount, r.integerOr("contract_count", 0));
    return c;
}

LocalContactsCompanion contactFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalContactsTable;
    LocalContactsCompanion c;
    // The second key is read only when has() does not find the first, and the two are never
    // merged: a record with both client_id and company_id is filed under client_id.
    auto either = [&](const char *first, const char *second) {
        return r.has(first) ? r.optText(first) : r.optText(second);
    };
    c.set(T::id, requireId(r))
        .set(T::name, r.text("name"))
        .set(T::clientId, either("client_id", "company_id"))
        .set(T::company, either("client_name", "company"))
        .set(T::companyAddress, either("client_address", "company_address"))
        .set(T::phone, r.optText("phone"))
        .set(T::email, r.optText("email"))
        .set(T::address, r.optText("address"))
        .set(T::amount, r.optText("amount"))
        .set(T::notes, r.optText("notes"))
        .set(T::nickname, r.optText("nickname"))
        .set(T::gender, r.optText("gender"))
        .set(T::department, r.optText("department"))
        .set(T::position, r.optText("position"))
        .set(T::wechat, r.optText("wechat"))
        .set(T::city, r.optText("city"))
        .set(T::industry, r.optText("industry"))
        .set(T::customerSource, r.optText("customer_source"))
        .set(T::customerLevel, r.optText("customer_level"))
        .set(T::needsJson, textList(r, "needs"))
        .set(T::tagsJson, textList(r, "tags"))
        .set(T::createdAt, r.dateTime("created_at"))
        .set(T::updatedAt, r.optDateTime("updated_at"));
    (void)r.integerOr("screenshot_count", 0);
    return c;
}

// The stage falls back to "initial", which is one of the active stages, so a project that names
// none counts as active for its client.
LocalProjectsCompanion projectFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalProjectsTable;
    LocalProjectsCompanion c;
    c.set(T::id, requireId(r))
        .set(T::clientId, r.text("company_id"))
        .set(T::name, r.text("name"))
        .set(T::salesStage, r.textOr("sales_stage", QStringLiteral("initial")))
        .set(T::projectType, r.optText("project_type"))
        .set(T::budget, r.optText("budget"))
        .set(T::amount, r.optText("amount"))
        .set(T::notes, r.optText("notes"))
        .set(T::ownerId, r.optText("owner_id"))
        .set(T::ownerName, r.optText("owner_name"))
        .set(T::startDate, r.optDateTime("start_date"))
        .set(T::closedDate, r.optDateTime("closed_date"))
        .set(T::ownerAssignedAt, r.optDateTime("owner_assigned_at"))
        .set(T::updatedAt, r.optDateTime("updated_at"));
    // Left absent when the record has no date, so that server_upsert::project can tell and put in
    // the current time.
    if (const auto created = r.optDateTime("created_at"))
        c.set(T::createdAt, *created);
    return c;
}

// next_action_date and updated_at are read leniently, so a date that does not parse is stored as
// none, while created_at goes through the reader's own dateTime. The texts given to textOr are the
// values for a record that lacks those keys.
LocalFollowupsCompanion followupFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalFollowupsTable;
    LocalFollowupsCompanion c;
    const auto confidence = r.optNumber("ai_confidence");
    c.set(T::id, requireId(r))
        .set(T::companyId, r.optText("company_id"))
        .set(T::customerId, r.optText("customer_id"))
        .set(T::projectId, r.optText("project_id"))
        .set(T::screenshotId, r.optText("screenshot_id"))
        .set(T::summary, r.optText("summary"))
        .set(T::amount, r.optText("amount"))
        .set(T::nextAction, r.optText("next_action"))
        .set(T::notes, r.optText("notes"))
        .set(T::salesStage, r.optText("sales_stage"))
        .set(T::aiProcessLog, r.optText("ai_process_log"))
        .set(T::aiError, r.optText("ai_error"))
        .set(T::needsJson, textList(r, "needs"))
        .set(T::nextActionDate, lenientDate(r, "next_action_date"))
        .set(T::updatedAt, lenientDate(r, "updated_at"))
        .set(T::source, r.textOr("source", QStringLiteral("ai_archive")))
        .set(T::eventType, r.textOr("event_type", QStringLiteral("manual")))
        .set(T::aiStatus, r.textOr("ai_status", QStringLiteral("completed")))
        .set(T::aiConfidence, confidence)
        .set(T::userEdited, r.boolOr("user_edited", false))
        .set(T::aiExtractedFieldsJson, textList(r, "ai_extracted_fields"))
        .set(T::createdAt, r.dateTime("created_at"));
    return c;
}

// The record's company_id and customer_id become clientId and contactId here, whereas a follow-up
// keeps them as companyId and customerId. The amount may come as a number or a text and is stored
// as text. A missing reminder_days stays NULL, so it can be told from a reminder of 0 days.
LocalContractsCompanion contractFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalContractsTable;
    LocalContractsCompanion c;
    c.set(T::id, requireId(r))
        .set(T::clientId, r.text("company_id"))
        .set(T::projectId, r.optText("project_id"))
        .set(T::contactId, r.optText("customer_id"))
        .set(T::contractNo, r.optText("contract_no"))
        .set(T::paymentTerms, r.optText("payment_terms"))
        .set(T::notes, r.optText("notes"))
        .set(T::ownerId, r.optText("owner_id"))
        .set(T::ownerName, r.optText("owner_name"))
        .set(T::title, r.textOr("title", QString()))
        .set(T::contractType, r.textOr("contract_type", QStringLiteral("other")))
        .set(T::status, r.textOr("status", QStringLiteral("draft")))
        .set(T::amount, anyText(r, "amount"))
        .set(T::currency, r.textOr("currency", QStringLiteral("CNY")))
        .set(T::signedDate, r.optDateTime("signed_date"))
        .set(T::startDate, r.optDateTime("start_date"))
        .set(T::endDate, r.optDateTime("end_date"))
        .set(T::updatedAt, r.optDateTime("updated_at"))
        .set(T::isRenewable, r.boolOr("is_renewable", false))
        .set(T::reminderDays, r.has("reminder_days") ? std::optional<qint64>(r.integerOr("reminder_days", 0))
                                                      : std::nullopt)
        .set(T::tagsJson, textList(r, "tags"))
        .set(T::createdAt, r.dateTime("created_at"));
    return c;
}

// Reads nearly everything as text of any scalar, with defaults for the columns that need a value,
// so a loosely typed record is still taken. The record's contact_id goes into customerId, the
// column detachContact clears.
LocalSalesActionsCompanion salesActionFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalSalesActionsTable;
    LocalSalesActionsCompanion c;
    // Read with anyText and not with requireId, so an id sent as a number becomes its text. A
    // record without one is still refused.
    const auto id = anyText(r, "id");
    if (!id || id->isEmpty())
        r.fail("id", QStringLiteral("record without id"));
    // An empty text counts as no date and is not parsed. For created_at, a missing, empty or
    // unreadable date becomes the current time.
    auto lenientNonEmpty = [&](const char *key) -> std::optional<DateTime> {
        const auto text = anyText(r, key);
        return text && !text->isEmpty() ? tryParseDateTime(*text) : std::nullopt;
    };
    (void)r.optNumber("score");
    c.set(T::id, *id)
        .set(T::clientId, anyText(r, "client_id"))
        .set(T::clientNameSnapshot, anyText(r, "client_name_snapshot"))
        .set(T::projectId, anyText(r, "project_id"))
        .set(T::followupId, anyText(r, "followup_id"))
        .set(T::detail, anyText(r, "detail"))
        .set(T::priority, anyText(r, "priority"))
        .set(T::location, anyText(r, "location"))
        .set(T::skipReason, anyText(r, "skip_reason"))
        .set(T::resultFollowupId, anyText(r, "result_followup_id"))
        .set(T::customerId, anyText(r, "contact_id"))
        .set(T::screenshotIdsJson, anyTextListOrNull(r, "screenshot_ids"))
        .set(T::aiExtractedFieldsJson, anyTextListOrNull(r, "ai_extracted_fields"))
        .set(T::actionType, anyText(r, "action_type").value_or(QStringLiteral("other")))
        .set(T::title, anyText(r, "title").value_or(QString()))
        .set(T::status, anyText(r, "status").value_or(QStringLiteral("draft")))
        .set(T::source, anyText(r, "source").value_or(QStringLiteral("manual")))
        .set(T::dueAt, lenientNonEmpty("due_at"))
        .set(T::completedAt, lenientNonEmpty("completed_at"))
        .set(T::updatedAt, lenientNonEmpty("updated_at"))
        .set(T::createdAt, lenientNonEmpty("created_at").value_or(DateTime::now()))
        .set(T::estMinutes, numberAsInt(r, "est_minutes"))
        .set(T::aiConfidence, r.optNumber("ai_confidence"));
    return c;
}

// A record without an id gives nullopt instead of failing as the other mappings do, so the caller
// has to handle a missing result.
std::optional<LocalImportBatchesCompanion> importBatchFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalImportBatchesTable;
    const QString id = anyText(r, "id").value_or(QString());
    if (id.isEmpty())
        return std::nullopt;
    // A missing count becomes 0, while file_size_kb below stays NULL when it is not known.
    auto count = [&](const char *key) { return numberAsInt(r, key).value_or(0); };
    LocalImportBatchesCompanion c;
    // enable_ai is on only for a JSON true: a text "true" or the number 1 gives false. The type is
    // tested first because get<bool> throws on other types.
    c.set(T::id, id)
        .set(T::fileName, anyText(r, "file_name"))
        .set(T::fileHash, anyText(r, "file_hash"))
        .set(T::errorMessage, anyText(r, "error_message"))
        .set(T::fileSizeKb, numberAsInt(r, "file_size_kb"))
        .set(T::mode, anyText(r, "mode").value_or(QStringLiteral("create_and_update")))
        .set(T::enableAi, r.at("enable_ai").is_boolean() && r.at("enable_ai").get<bool>())
        .set(T::duplicateHandling, anyText(r, "duplicate_handling").value_or(QStringLiteral("skip")))
        .set(T::rowCount, count("row_count"))
        .set(T::validCount, count("valid_count"))
        .set(T::createdCount, count("created_count"))
        .set(T::updatedCount, count("updated_count"))
        .set(T::skippedCount, count("skipped_count"))
        .set(T::errorCount, count("error_count"))
        .set(T::creditCost, count("credit_cost"))
        .set(T::status, anyText(r, "status").value_or(QStringLiteral("processing")))
        .set(T::createdAt, parseDateTimeOrNull(r.at("created_at")).value_or(DateTime::now()))
        .set(T::completedAt, parseDateTimeOrNull(r.at("completed_at")))
        .set(T::rolledBackAt, parseDateTimeOrNull(r.at("rolled_back_at")));
    return c;
}

// The keys pendingItemFields can copy one by one. The id is not among them, as it selects the row.
// A key added here must match a column name of the table, or be translated in that function as
// needs is; otherwise it is passed over without an error.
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

// Each of these is also in pendingItemServerKeys and belongs to a column that can hold NULL. The
// needs list is not here: its column holds "[]" when empty.
const QStringList &pendingClearableFields()
{
    static const QStringList fields{QStringLiteral("customer_name"), QStringLiteral("company"),
                                    QStringLiteral("phone"),         QStringLiteral("email"),
                                    QStringLiteral("address"),       QStringLiteral("company_address"),
                                    QStringLiteral("amount"),        QStringLiteral("notes")};
    return fields;
}

// Tells a whole record from a partial one by two keys: a non-empty text as screenshot_id and a
// created_at that parses. pendingItemFromServerJson reads both without a default. A payload with
// only a status and an updated_at gives false.
bool isFullPendingItemPayload(const Json &d)
{
    const JsonReader r(d);
    const Json &shot = r.at("screenshot_id");
    const Json &created = r.at("created_at");
    return shot.is_string() && !shot.get<std::string>().empty() && created.is_string()
        && tryParseDateTime(QString::fromStdString(created.get<std::string>())).has_value();
}

LocalPendingItemsCompanion pendingItemFromServerJson(const Json &d)
{
    const JsonReader r(d);
    using T = LocalPendingItemsTable;
    LocalPendingItemsCompanion c;
    // Null stays NULL and an empty text stays empty. Control characters are stripped only from a
    // real text; any other value is stored as textOf gives it.
    const Json &raw = r.at("raw_text");
    std::optional<QString> rawText;
    if (!raw.is_null())
        rawText = raw.is_string() ? stripControlChars(json::textOf(raw)) : json::textOf(raw);
    c.set(T::id, requireId(r))
        .set(T::screenshotId, r.text("screenshot_id"))
        .set(T::customerName, r.optText("customer_name"))
        .set(T::company, r.optText("company"))
        .set(T::phone, r.optText("phone"))
        .set(T::email, r.optText("email"))
        .set(T::address, r.optText("address"))
        .set(T::companyAddress, r.optText("company_address"))
        .set(T::needsJson, textList(r, "needs"))
        .set(T::amount, anyText(r, "amount"))
        .set(T::notes, r.optText("notes"))
        .set(T::rawText, rawText)
        .set(T::aiStatus, r.textOr("ai_status", QStringLiteral("done")))
        .set(T::aiError, r.optText("ai_error"))
        .set(T::screenshotType, r.textOr("screenshot_type", QStringLiteral("contact")))
        .set(T::matchedContactId, r.optText("matched_contact_id"))
        .set(T::matchScore, r.optNumber("match_score"))
        .set(T::status, r.text("status"))
        .set(T::confirmedAt, nonEmptyDate(r, "confirmed_at"))
        .set(T::createdAt, r.dateTime("created_at"))
        .set(T::updatedAt, nonEmptyDate(r, "updated_at"));
    return c;
}

// The way back from pendingItemFromServerJson: the same keys, with needs taken from needs_json. A
// missing value is written as null and its key is kept, so the object has the id and every key of
// pendingItemServerKeys whatever the row holds.
Json pendingItemToJson(const LocalPendingItem &r)
{
    using T = LocalPendingItemsTable;
    auto text = [](const std::optional<QString> &v) { return v ? Json(json::toStd(*v)) : Json(nullptr); };
    auto date = [](const std::optional<DateTime> &v) {
        return v ? Json(json::toStd(v->toIso8601String())) : Json(nullptr);
    };
    // The list is sent whole or not at all: stored text that does not parse, is no array or holds
    // a non-text gives []. So ["a", 1] is sent as [], not as ["a"].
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

// Completes the record from local data and then stores it. The insert replaces the whole row, so
// whatever the record leaves out has to be put into `row` before it. The order matters: the
// default project is settled first, since the stage is looked up from it.
void client(LocalDbSession &s, LocalClientsCompanion row)
{
    using T = LocalClientsTable;
    // std::get throws if the id is absent or not a text; clientFromServerJson always sets it,
    // through requireId.
    const QString id = std::get<QString>(row.valueAt(T::id.index));
    if (!row.isPresent(T::email.index)) {
        const auto existing = rowsWhere<T>(s, T::id.index, id, 1);
        row.set(T::email, existing.empty() ? std::nullopt : existing.front().get(T::email));
    }
    // The server knows nothing yet of a default deal made here: a record that
    // names none must not unlink it.
    const LocalValue &named = row.valueAt(T::defaultProjectId.index);
    // NULL, absent and empty all count as naming no project; the one held here is then put in. A
    // project the record does name is taken as it stands.
    if (!std::holds_alternative<QString>(named) || std::get<QString>(named).isEmpty())
        row.set(T::defaultProjectId, heldDefaultProjectIn(s, id));
    // The record's figures are the server's view of children that may not have
    // reached it (or this device) yet: the local rows decide.
    row.set(T::contactCount, countWhere(s, LocalContactsTable::def, LocalContactsTable::clientId.index, id))
        .set(T::followupCount, countWhere(s, LocalFollowupsTable::def, LocalFollowupsTable::companyId.index, id))
        .set(T::contractCount, countWhere(s, LocalContractsTable::def, LocalContractsTable::clientId.index, id))
        .set(T::activeProjectCount, activeProjects(s, id));
    // The local project's stage wins over the record's: with "initial" in the record and
    // "negotiating" on the project held here, "negotiating" is stored. If the project is not held
    // here, the record's stage stays.
    if (const LocalValue &deal = row.valueAt(T::defaultProjectId.index); std::holds_alternative<QString>(deal)) {
        if (const auto held = s.rowById<LocalProjectsTable>(std::get<QString>(deal)))
            row.set(T::defaultProjectStage, std::optional<QString>(held->get(LocalProjectsTable::salesStage)));
    }
    // With no follow-up stored here, the record's own last activity and summary are kept.
    // refreshClientFollowupStats differs: it sets both to NULL in that case.
    if (const auto latest = latestFollowupOf(s, id)) {
        row.set(T::lastActivityAt, std::optional<DateTime>(latest->get(LocalFollowupsTable::createdAt)))
            .set(T::latestFollowupSummary, latest->get(LocalFollowupsTable::summary));
    }
    s.insert(row, InsertMode::insertOrReplace);
}

// Writes the contact alone. The client's contact count does not follow by itself;
// refreshClientContactCount recounts it.
void contact(LocalDbSession &s, const LocalContactsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

// Stores the project and brings its client's figures up to date, for two clients when the project
// changed hands.
void project(LocalDbSession &s, LocalProjectsCompanion row)
{
    using T = LocalProjectsTable;
    if (!row.isPresent(T::createdAt.index))
        row.set(T::createdAt, DateTime::now());
    const QString id = std::get<QString>(row.valueAt(T::id.index));
    const QString client = std::get<QString>(row.valueAt(T::clientId.index));
    // Read before the insert, which overwrites the client the project belonged to until now.
    const auto before = s.rowById<T>(id);
    s.insert(row, InsertMode::insertOrReplace);
    // Has to follow the insert, because it counts the rows as they stand in the table.
    refreshClientProjectStats(s, client);
    // For a project moved from c1 to c2, c2 has been refreshed above and c1 is refreshed here, as
    // its count may have dropped. A new project, or one that stayed, needs the first refresh only.
    if (before && before->get(T::clientId) != client && !before->get(T::clientId).isEmpty())
        refreshClientProjectStats(s, before->get(T::clientId));
}

// Writes one follow-up and notes the clients whose figures it changes: its
// own, and the one it moved away from.
void writeFollowup(LocalDbSession &s, const LocalFollowupsCompanion &row, QStringList &clients)
{
    using T = LocalFollowupsTable;
    const QString id = std::get<QString>(row.valueAt(T::id.index));
    // Taken before the insert replaces the row; afterwards the former client could no longer be
    // found.
    const auto before = rowsWhere<T>(s, T::id.index, id, 1);
    s.insert(row, InsertMode::insertOrReplace);
    const LocalValue &company = row.valueAt(T::companyId.index);
    const QString newClient = std::holds_alternative<QString>(company) ? std::get<QString>(company) : QString();
    // `clients` collects across calls, so the check keeps a client from being recounted once per
    // row. A follow-up without a client adds none.
    if (!newClient.isEmpty() && !clients.contains(newClient))
        clients.append(newClient);
    // A follow-up moved away from a client lowers that client's figures too.
    if (!before.empty()) {
        const QString oldClient = before.front().get(T::companyId).value_or(QString());
        if (!oldClient.isEmpty() && oldClient != newClient && !clients.contains(oldClient))
            clients.append(oldClient);
    }
}

// The recount comes after the write, so it sees the new row, and for a moved follow-up it covers
// both clients.
void followup(LocalDbSession &s, const LocalFollowupsCompanion &row)
{
    QStringList clients;
    writeFollowup(s, row, clients);
    for (const QString &client : clients)
        refreshClientFollowupStats(s, client);
}

void followups(LocalDbSession &s, const std::vector<LocalFollowupsCompanion> &rows)
{
    // The figures are recounted from the table: once after the page's rows
    // gives what a recount after each row ends with.
    QStringList clients;
    for (const LocalFollowupsCompanion &row : rows)
        writeFollowup(s, row, clients);
    // A page of 50 rows that belong to two clients, none of them moved, takes two recounts instead
    // of 50.
    for (const QString &client : clients)
        refreshClientFollowupStats(s, client);
}

// Writes the contract alone; refreshClientContractCount brings the client's figure up to date.
void contract(LocalDbSession &s, const LocalContractsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

// syncedAt is no part of the server's record and salesActionFromServerJson leaves it absent, so
// the time of this write is put in here.
void salesAction(LocalDbSession &s, LocalSalesActionsCompanion row)
{
    row.set(LocalSalesActionsTable::syncedAt, std::optional<DateTime>(DateTime::now()));
    s.insert(row, InsertMode::insertOrReplace);
}

void importBatch(LocalDbSession &s, LocalImportBatchesCompanion row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

// Stores a whole item. To change single fields of a stored one, pendingItemFields updates just the
// named columns and leaves the others alone.
void pendingItem(LocalDbSession &s, const LocalPendingItemsCompanion &row)
{
    s.insert(row, InsertMode::insertOrReplace);
}

// Copies from `item` only the columns whose server key is in `keys`. The result tells whether an
// update was run, not whether a row with this id exists: for an unknown id with a usable key it is
// still true.
bool pendingItemFields(LocalDbSession &s, const QString &id, const LocalPendingItemsCompanion &item,
                       const QSet<QString> &keys)
{
    LocalPendingItemsCompanion update;
    bool any = false;
    for (const auto &key : pendingItemServerKeys()) {
        if (!keys.contains(key))
            continue;
        // The other keys are spelled like their columns; only needs is stored under another name.
        const std::string column = key == QStringLiteral("needs") ? std::string("needs_json") : key.toStdString();
        for (size_t i = 0; i < LocalPendingItemsTable::def.columns.size(); ++i) {
            // A requested key is also passed over when `item` leaves its column absent. A column
            // set to NULL is present, though, and clears the stored value. The loop's position
            // serves as the column index for both companions.
            if (column == LocalPendingItemsTable::def.columns[i].name && item.isPresent(int(i))) {
                update.setValue(int(i), item.valueAt(int(i)));
                any = true;
            }
        }
    }
    // Without a single column to set there is no update to run, for example when `keys` is empty
    // or names only unknown keys.
    if (!any)
        return false;
    LocalFilter filter;
    filter.where(LocalPendingItemsTable::id, CompareOp::equal, id);
    s.update(update, filter);
    return true;
}

} // namespace server_upsert

// The stages that count toward a client's active projects. A change here reaches stored figures
// only when a client is next written or refreshed, since the count is kept in the client row.
const QStringList &activeProjectStages()
{
    static const QStringList stages{QStringLiteral("initial"), QStringLiteral("qualifying"),
                                    QStringLiteral("proposing"), QStringLiteral("negotiating")};
    return stages;
}

// Recounts from the contacts table instead of adding or subtracting one, so calling it twice gives
// the same count. It has to run after the contact was written or removed.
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

// Changes the count only; refreshClientProjectStats also renews the stage of the default project.
void refreshClientActiveProjectCount(LocalDbSession &s, const QString &clientId)
{
    setClientColumn(s, clientId, LocalClientsTable::activeProjectCount.index, activeProjects(s, clientId));
}

// Renews the active count and the default project's stage in one update. It is called after a
// project was written, so a new stage of the default deal reaches the client row here.
void refreshClientProjectStats(LocalDbSession &s, const QString &clientId)
{
    if (clientId.isEmpty())
        return;
    LocalClientsCompanion update;
    update.set(LocalClientsTable::activeProjectCount, activeProjects(s, clientId))
        .set(LocalClientsTable::updatedAt, std::optional<DateTime>(DateTime::now()));
    const auto client = s.rowById<LocalClientsTable>(clientId);
    // The stage is set only when the client exists, names a default project and that project is
    // held here; otherwise the stored stage stays as it is.
    if (const auto deal = client ? client->get(LocalClientsTable::defaultProjectId) : std::nullopt) {
        if (const auto held = s.rowById<LocalProjectsTable>(*deal))
            update.set(LocalClientsTable::defaultProjectStage, std::optional<QString>(held->get(LocalProjectsTable::salesStage)));
    }
    LocalFilter filter;
    filter.where(LocalClientsTable::id, CompareOp::equal, clientId);
    s.update(update, filter);
}

// Works out the count, last activity and summary afresh from the follow-ups table, so it fits an
// added, edited or moved follow-up alike.
void refreshClientFollowupStats(LocalDbSession &s, const QString &clientId)
{
    using F = LocalFollowupsTable;
    const qint64 n = countWhere(s, F::def, F::companyId.index, clientId);
    const auto latest = latestFollowupOf(s, clientId);
    LocalClientsCompanion update;
    // When no follow-up is left, last activity and summary become NULL, so a client whose only
    // follow-up moved away does not keep showing it. A client with three that loses the newest
    // shows the second newest and a count of 2.
    update.set(LocalClientsTable::followupCount, n)
        .set(LocalClientsTable::lastActivityAt,
             latest ? std::optional<DateTime>(latest->get(F::createdAt)) : std::nullopt)
        .set(LocalClientsTable::latestFollowupSummary, latest ? latest->get(F::summary) : std::nullopt)
        .set(LocalClientsTable::updatedAt, std::optional<DateTime>(DateTime::now()));
    LocalFilter filter;
    filter.where(LocalClientsTable::id, CompareOp::equal, clientId);
    s.update(update, filter);
}

// Clears the links to a contact and keeps the rows that held them. Each table has its own column
// for the link: customerId in follow-ups and sales actions, contactId in contracts,
// matchedContactId in pending items.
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

// Clears the links to a project in four tables and keeps their rows. A new table or column that
// refers to projects needs a line here too, or it goes on pointing at the detached project.
void detachProject(LocalDbSession &s, const QString &projectId)
{
    // The stage goes with the id, as it was copied from that project. refreshClientProjectStats
    // would not clear it later: without a default project it leaves the stage alone.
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
