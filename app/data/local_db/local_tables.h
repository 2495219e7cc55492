/*
 * Ties each described table to C++ types, so that reading or writing a column with the wrong type
 * fails to compile. Each table struct is a tag that holds a reference to its TableDef and one
 * Column handle per column, which column() resolves to a position during compilation. The same tag
 * parameterizes TypedRow and TypedCompanion, whose get() and set() take only handles of that tag
 * and pass the stored position on to LocalRow and LocalCompanion. At run time a handle is just an
 * int, so no column name is looked up.
 */
#pragma once

#include "app/data/local_db/local_row.h"

#include <string_view>

namespace corvana {

// A column of table `Table` whose row value is `T` (std::optional<…> when the
// column is nullable). Made by column(), which checks name, kind and
// nullability against the table description at compile time.
template<typename Table, typename T>
struct Column
{
    // Zero-based position in TableDef::columns; for example, userEdited of LocalFollowupsTable
    // holds 19. The table and value type exist only in the handle's type and take no space here.
    int index;
};

namespace localdb::detail {

// Demands the exact type, not a convertible one: an integer column takes qint64, and int or bool
// is refused. That keeps the handle's type equal to the one used for reading and writing the
// value.
template<typename T>
consteval bool fitsKind(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::text:
        return std::is_same_v<T, QString>;
    case ColumnKind::integer:
        return std::is_same_v<T, qint64>;
    case ColumnKind::real:
        return std::is_same_v<T, double>;
    case ColumnKind::boolean:
        return std::is_same_v<T, bool>;
    case ColumnKind::dateTime:
        return std::is_same_v<T, DateTime>;
    case ColumnKind::blob:
        return std::is_same_v<T, QByteArray>;
    }
    // Reached for a kind without a case above. Returning false makes column() reject the handle,
    // so a new ColumnKind cannot be used by handles until it is given a type here.
    return false;
}

// Nullability has to agree in both directions: std::optional<QString> on a NOT NULL column is
// refused just like plain QString on a nullable one.
template<typename T>
consteval bool fits(const ColumnDef &c)
{
    // if constexpr drops the branch not taken, so Inner is looked up only when T really is an
    // optional.
    if constexpr (IsOptional<T>::value)
        return c.nullable && fitsKind<typename IsOptional<T>::Inner>(c.kind);
    else
        return !c.nullable && fitsKind<T>(c.kind);
}

} // namespace localdb::detail

// Being consteval, a call runs entirely in the compiler, and reaching a throw there is a compile
// error, not an exception. A misspelled column name or a wrong type therefore stops the build.
// When columns are inserted or reordered in the description, the indexes follow at the next build
// with no change to the handles.
template<typename Table, typename T>
consteval Column<Table, T> column(const localdb::TableDef &table, std::string_view name)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // Compares the text, not the pointers. The first match wins, so column names must be
        // unique within a table for each to be reachable.
        if (std::string_view(table.columns[i].name) == name) {
            if (!localdb::detail::fits<T>(table.columns[i]))
                throw "column type does not match the table description";
            // Looking up "tags_json" in localClients passes eleven columns first and so returns
            // index 11.
            return Column<Table, T>{static_cast<int>(i)};
        }
    }
    throw "no such column in the table description";
}

// A row of one table with typed reads by column handle.
template<typename Table>
class TypedRow : public LocalRow
{
public:
    // The row must hold its values in the column order of Table::def, because handles address them
    // by position. explicit keeps a plain LocalRow from turning into a row of some table without
    // the caller saying so.
    explicit TypedRow(LocalRow row)
        : LocalRow(std::move(row))
    {
    }
    // T comes from the handle, so the caller never names a type. A handle of another table has a
    // different Table argument and does not match this signature.
    template<typename T>
    [[nodiscard]] T get(Column<Table, T> c) const
    {
        // For a nullable column T is itself a std::optional, so the caller receives the optional
        // and has to deal with the empty case.
        return as<T>(c.index);
    }
};

// A companion of one table with typed writes by column handle.
template<typename Table>
class TypedCompanion : public LocalCompanion
{
public:
    // Passes the table's description to the base, so the positions that set() hands to setValue
    // refer to the same columns the handles were built from.
    TypedCompanion()
        : LocalCompanion(Table::def)
    {
    }
    // U is deduced apart from T, so a value that merely converts to the column type is accepted,
    // such as an int for a qint64 column. Returning the companion itself allows calls to be
    // chained.
    template<typename T, typename U>
    TypedCompanion &set(Column<Table, T> c, U &&value)
    {
        if constexpr (localdb::detail::IsOptional<T>::value) {
            // Building the optional first lets a bare value, a filled optional and std::nullopt
            // all go through the same test below.
            const T v(std::forward<U>(value));
            // An empty optional is passed on as std::monostate. The column is still set, which is
            // different from never calling set() for it.
            setValue(c.index, v ? LocalValue(*v) : LocalValue(std::monostate{}));
        } else {
            // Converts to T before building the LocalValue, so the value arrives with the column's
            // own type. Passing the int 3 for the priority of a schedule event, for example, hands
            // over a qint64.
            setValue(c.index, LocalValue(T(std::forward<U>(value))));
        }
        return *this;
    }
};

// The "local_clients" table: its description and one handle per column.
struct LocalClientsTable
{
    // A reference, not a copy: fieldNames() recognizes a table by its address, and a copied
    // TableDef would get an empty list. The same holds for def in the structs below.
    static constexpr const localdb::TableDef &def = localdb::schema::localClients;
    // LocalClientsTable is still incomplete at this point. That is allowed because Column uses it
    // only as a tag and stores nothing of that type.
    static constexpr auto id = column<LocalClientsTable, QString>(localdb::schema::localClients, "id");
    static constexpr auto name = column<LocalClientsTable, QString>(localdb::schema::localClients, "name");
    static constexpr auto industry = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "industry");
    static constexpr auto city = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "city");
    static constexpr auto address = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "address");
    static constexpr auto phone = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "phone");
    static constexpr auto email = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "email");
    static constexpr auto website = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "website");
    // The description gives this column the kind text, so it is read as a string; a qint64 handle
    // would not compile.
    static constexpr auto size = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "size");
    // The string picks the column and the handle's own name is not checked against it. Keeping
    // that name equal to what fieldNameOf returns, here mainBusiness, keeps C++ code and JSON keys
    // alike.
    static constexpr auto mainBusiness = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "main_business");
    static constexpr auto customerLevel = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "customer_level");
    // Plain QString because the column is NOT NULL. An insert that leaves it out gets the text [],
    // so stored tags can be parsed as a JSON array from the start.
    static constexpr auto tagsJson = column<LocalClientsTable, QString>(localdb::schema::localClients, "tags_json");
    static constexpr auto notes = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "notes");
    // The counters are not next to each other: this one and followupCount are at 13 and 14,
    // activeProjectCount and contractCount at 21 and 22.
    static constexpr auto contactCount = column<LocalClientsTable, qint64>(localdb::schema::localClients, "contact_count");
    static constexpr auto followupCount = column<LocalClientsTable, qint64>(localdb::schema::localClients, "followup_count");
    static constexpr auto createdAt = column<LocalClientsTable, DateTime>(localdb::schema::localClients, "created_at");
    // Optional, as nothing fills it on insert: a row that was never updated may have no value
    // here, and code that sorts by it needs a fallback such as createdAt.
    static constexpr auto updatedAt = column<LocalClientsTable, std::optional<DateTime>>(localdb::schema::localClients, "updated_at");
    static constexpr auto lastActivityAt = column<LocalClientsTable, std::optional<DateTime>>(localdb::schema::localClients, "last_activity_at");
    static constexpr auto latestFollowupSummary = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "latest_followup_summary");
    static constexpr auto defaultProjectId = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "default_project_id");
    // Separate from defaultProjectId and nullable on its own, so the table does not guarantee that
    // the two are set or cleared together.
    static constexpr auto defaultProjectStage = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "default_project_stage");
    static constexpr auto activeProjectCount = column<LocalClientsTable, qint64>(localdb::schema::localClients, "active_project_count");
    static constexpr auto contractCount = column<LocalClientsTable, qint64>(localdb::schema::localClients, "contract_count");
    // ownerId and ownerName are nullable independently, so a row may carry one without the other.
    static constexpr auto ownerId = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "owner_id");
    static constexpr auto ownerName = column<LocalClientsTable, std::optional<QString>>(localdb::schema::localClients, "owner_name");
};
using LocalClient = TypedRow<LocalClientsTable>;
using LocalClientsCompanion = TypedCompanion<LocalClientsTable>;

// The "local_followups" table: its description and one handle per column.
struct LocalFollowupsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localFollowups;
    static constexpr auto id = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "id");
    // Nullable, and the column behind local_followups_company_idx, which serves queries that look
    // up follow-ups by company.
    static constexpr auto companyId = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "company_id");
    // Stands beside companyId as a column of its own; neither is derived from the other, so a
    // writer sets each that applies.
    static constexpr auto customerId = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "customer_id");
    static constexpr auto projectId = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "project_id");
    static constexpr auto screenshotId = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "screenshot_id");
    static constexpr auto summary = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "summary");
    static constexpr auto type = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "type");
    static constexpr auto needsJson = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "needs_json");
    static constexpr auto notes = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "notes");
    static constexpr auto amount = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "amount");
    static constexpr auto nextAction = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "next_action");
    // A DateTime handle over an INTEGER column: the kind dateTime, not the SQL type, decides which
    // C++ type is accepted.
    static constexpr auto nextActionDate = column<LocalFollowupsTable, std::optional<DateTime>>(localdb::schema::localFollowups, "next_action_date");
    static constexpr auto salesStage = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "sales_stage");
    // source, eventType and aiStatus are plain strings in SQL too; the DDL has no CHECK on them,
    // so a misspelled value would be stored as given.
    static constexpr auto source = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "source");
    static constexpr auto eventType = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "event_type");
    static constexpr auto aiStatus = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "ai_status");
    static constexpr auto aiProcessLog = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "ai_process_log");
    // Optional double, so no recorded confidence stays distinguishable from a confidence of 0.0.
    static constexpr auto aiConfidence = column<LocalFollowupsTable, std::optional<double>>(localdb::schema::localFollowups, "ai_confidence");
    static constexpr auto aiError = column<LocalFollowupsTable, std::optional<QString>>(localdb::schema::localFollowups, "ai_error");
    // Stored as 0 or 1, with a CHECK that rejects other numbers, and 0 when the insert leaves it
    // out. Being NOT NULL it has two states and no third, unknown one.
    static constexpr auto userEdited = column<LocalFollowupsTable, bool>(localdb::schema::localFollowups, "user_edited");
    // Not optional here, although the handle of the same name in LocalSalesActionsTable is, so
    // code shared between the two tables must handle the difference.
    static constexpr auto aiExtractedFieldsJson = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "ai_extracted_fields_json");
    static constexpr auto createdAt = column<LocalFollowupsTable, DateTime>(localdb::schema::localFollowups, "created_at");
    static constexpr auto updatedAt = column<LocalFollowupsTable, std::optional<DateTime>>(localdb::schema::localFollowups, "updated_at");
    static constexpr auto syncedAt = column<LocalFollowupsTable, std::optional<DateTime>>(localdb::schema::localFollowups, "synced_at");
    // Defaults to 'local', so a row inserted without it starts in that state; a writer storing a
    // row in another state has to set it in the same insert.
    static constexpr auto syncStatus = column<LocalFollowupsTable, QString>(localdb::schema::localFollowups, "sync_status");
};
using LocalFollowup = TypedRow<LocalFollowupsTable>;
using LocalFollowupsCompanion = TypedCompanion<LocalFollowupsTable>;

// The "local_contacts" table: its description and one handle per column.
struct LocalContactsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localContacts;
    static constexpr auto id = column<LocalContactsTable, QString>(localdb::schema::localContacts, "id");
    // Optional in this table and plain QString in LocalProjectsTable. Copying a contact's client
    // into a project therefore needs a check for the empty case first.
    static constexpr auto clientId = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "client_id");
    // The one text field besides id that an insert must supply; the other NOT NULL texts here have
    // defaults.
    static constexpr auto name = column<LocalContactsTable, QString>(localdb::schema::localContacts, "name");
    // Free text that stands apart from clientId, so it can be filled for a contact that is linked
    // to no client.
    static constexpr auto company = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "company");
    static constexpr auto phone = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "phone");
    static constexpr auto email = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "email");
    static constexpr auto address = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "address");
    // Independent of address at position 6; this one is at position 7, and both may be NULL.
    static constexpr auto companyAddress = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "company_address");
    static constexpr auto needsJson = column<LocalContactsTable, QString>(localdb::schema::localContacts, "needs_json");
    // An amount kept as optional text, not as a number, so any arithmetic has to parse it and
    // decide what an empty value means.
    static constexpr auto amount = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "amount");
    static constexpr auto notes = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "notes");
    static constexpr auto nickname = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "nickname");
    static constexpr auto gender = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "gender");
    static constexpr auto department = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "department");
    static constexpr auto position = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "position");
    static constexpr auto wechat = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "wechat");
    static constexpr auto city = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "city");
    // LocalClientsTable has an industry handle too, but its type carries the other table tag, so
    // passing the wrong one to a contact row does not compile.
    static constexpr auto industry = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "industry");
    static constexpr auto customerSource = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "customer_source");
    static constexpr auto customerLevel = column<LocalContactsTable, std::optional<QString>>(localdb::schema::localContacts, "customer_level");
    // Position 20 here, but 11 in LocalClientsTable. Equal column names do not mean equal
    // positions, which is why a bare index must not be carried from one table to another.
    static constexpr auto tagsJson = column<LocalContactsTable, QString>(localdb::schema::localContacts, "tags_json");
    static constexpr auto createdAt = column<LocalContactsTable, DateTime>(localdb::schema::localContacts, "created_at");
    static constexpr auto updatedAt = column<LocalContactsTable, std::optional<DateTime>>(localdb::schema::localContacts, "updated_at");
    // Empty until something writes it; inserting the row does not set it.
    static constexpr auto syncedAt = column<LocalContactsTable, std::optional<DateTime>>(localdb::schema::localContacts, "synced_at");
    static constexpr auto syncStatus = column<LocalContactsTable, QString>(localdb::schema::localContacts, "sync_status");
};
using LocalContact = TypedRow<LocalContactsTable>;
using LocalContactsCompanion = TypedCompanion<LocalContactsTable>;

// The "local_projects" table: its description and one handle per column.
struct LocalProjectsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localProjects;
    static constexpr auto id = column<LocalProjectsTable, QString>(localdb::schema::localProjects, "id");
    // Required, and indexed by local_projects_client_idx. The DDL declares no foreign key, so it
    // does not check that the client exists.
    static constexpr auto clientId = column<LocalProjectsTable, QString>(localdb::schema::localProjects, "client_id");
    static constexpr auto name = column<LocalProjectsTable, QString>(localdb::schema::localProjects, "name");
    // NOT NULL with the default 'initial'; the default applies only if the column is left out of
    // the insert, not if a NULL is written to it.
    static constexpr auto salesStage = column<LocalProjectsTable, QString>(localdb::schema::localProjects, "sales_stage");
    static constexpr auto projectType = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "project_type");
    // budget and amount are separate optional texts, and neither is filled in from the other.
    static constexpr auto budget = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "budget");
    static constexpr auto amount = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "amount");
    static constexpr auto startDate = column<LocalProjectsTable, std::optional<DateTime>>(localdb::schema::localProjects, "start_date");
    // Nullable with no link to salesStage in the schema, so a change of stage does not set a
    // closing date by itself.
    static constexpr auto closedDate = column<LocalProjectsTable, std::optional<DateTime>>(localdb::schema::localProjects, "closed_date");
    static constexpr auto notes = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "notes");
    static constexpr auto ownerId = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "owner_id");
    static constexpr auto ownerName = column<LocalProjectsTable, std::optional<QString>>(localdb::schema::localProjects, "owner_name");
    // A third nullable owner column next to ownerId and ownerName; code that changes the owner has
    // to write this time as well if it is to stay in step.
    static constexpr auto ownerAssignedAt = column<LocalProjectsTable, std::optional<DateTime>>(localdb::schema::localProjects, "owner_assigned_at");
    static constexpr auto createdAt = column<LocalProjectsTable, DateTime>(localdb::schema::localProjects, "created_at");
    static constexpr auto updatedAt = column<LocalProjectsTable, std::optional<DateTime>>(localdb::schema::localProjects, "updated_at");
    static constexpr auto syncedAt = column<LocalProjectsTable, std::optional<DateTime>>(localdb::schema::localProjects, "synced_at");
    // The last of seventeen columns, so its index is 16. A column inserted before it shifts the
    // handle at the next build.
    static constexpr auto syncStatus = column<LocalProjectsTable, QString>(localdb::schema::localProjects, "sync_status");
};
using LocalProject = TypedRow<LocalProjectsTable>;
using LocalProjectsCompanion = TypedCompanion<LocalProjectsTable>;

// The "local_contracts" table: its description and one handle per column.
struct LocalContractsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localContracts;
    static constexpr auto id = column<LocalContractsTable, QString>(localdb::schema::localContracts, "id");
    // Required and indexed, while projectId and contactId just below are optional, so a contract
    // hangs on its client first.
    static constexpr auto clientId = column<LocalContractsTable, QString>(localdb::schema::localContracts, "client_id");
    static constexpr auto projectId = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "project_id");
    static constexpr auto contactId = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "contact_id");
    // Optional and without any uniqueness rule in the table, so it cannot serve as a key; id does
    // that.
    static constexpr auto contractNo = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "contract_no");
    static constexpr auto title = column<LocalContractsTable, QString>(localdb::schema::localContracts, "title");
    // The default is 'one_time', so contracts of another type must name it when they are inserted.
    static constexpr auto contractType = column<LocalContractsTable, QString>(localdb::schema::localContracts, "contract_type");
    static constexpr auto status = column<LocalContractsTable, QString>(localdb::schema::localContracts, "status");
    static constexpr auto amount = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "amount");
    // Only the currency has a default, 'CNY'; amount may still be NULL, so a currency alone does
    // not mean that a price was entered.
    static constexpr auto currency = column<LocalContractsTable, QString>(localdb::schema::localContracts, "currency");
    static constexpr auto signedDate = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "signed_date");
    static constexpr auto startDate = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "start_date");
    // The end may be missing, and the schema does not compare it with startDate, so code working
    // out a duration has to check both for a value and for their order.
    static constexpr auto endDate = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "end_date");
    // A plain bool defaulting to 0, so a contract counts as not renewable unless the insert says
    // otherwise.
    static constexpr auto isRenewable = column<LocalContractsTable, bool>(localdb::schema::localContracts, "is_renewable");
    // Optional qint64: an empty value and 0 are different answers, and reading it through
    // value_or(0) would merge them.
    static constexpr auto reminderDays = column<LocalContractsTable, std::optional<qint64>>(localdb::schema::localContracts, "reminder_days");
    // Nullable, so a comparison with the current time must first handle the contract that has no
    // reminder recorded.
    static constexpr auto lastReminderAt = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "last_reminder_at");
    static constexpr auto paymentTerms = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "payment_terms");
    static constexpr auto tagsJson = column<LocalContractsTable, QString>(localdb::schema::localContracts, "tags_json");
    static constexpr auto notes = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "notes");
    static constexpr auto ownerId = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "owner_id");
    static constexpr auto ownerName = column<LocalContractsTable, std::optional<QString>>(localdb::schema::localContracts, "owner_name");
    static constexpr auto createdAt = column<LocalContractsTable, DateTime>(localdb::schema::localContracts, "created_at");
    static constexpr auto updatedAt = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "updated_at");
    static constexpr auto syncedAt = column<LocalContractsTable, std::optional<DateTime>>(localdb::schema::localContracts, "synced_at");
    static constexpr auto syncStatus = column<LocalContractsTable, QString>(localdb::schema::localContracts, "sync_status");
};
using LocalContract = TypedRow<LocalContractsTable>;
using LocalContractsCompanion = TypedCompanion<LocalContractsTable>;

// The "local_pending_items" table: its description and one handle per column.
struct LocalPendingItemsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localPendingItems;
    static constexpr auto id = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "id");
    // Required, so a pending item cannot be inserted without the id of its screenshot. The schema
    // allows several items to share one.
    static constexpr auto screenshotId = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "screenshot_id");
    static constexpr auto customerName = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "customer_name");
    // company, phone, email and the neighbouring contact details are all optional, so an item can
    // be stored before any of them is known.
    static constexpr auto company = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "company");
    static constexpr auto phone = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "phone");
    static constexpr auto email = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "email");
    static constexpr auto address = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "address");
    static constexpr auto companyAddress = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "company_address");
    static constexpr auto needsJson = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "needs_json");
    static constexpr auto amount = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "amount");
    static constexpr auto notes = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "notes");
    // Separate from aiSummaryJson and nullable like it, so either can be present while the other
    // is empty.
    static constexpr auto rawText = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "raw_text");
    static constexpr auto aiSummaryJson = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "ai_summary_json");
    // Starts as 'processing' when the insert leaves it out, unlike the follow-up column of the
    // same name, which starts as 'completed'.
    static constexpr auto aiStatus = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "ai_status");
    static constexpr auto aiError = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "ai_error");
    // Defaults to 'contact'; an item for another type of screenshot has to set it on insert.
    static constexpr auto screenshotType = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "screenshot_type");
    // May be NULL, and is independent of matchScore in the schema, so read each optional before
    // relying on the pair.
    static constexpr auto matchedContactId = column<LocalPendingItemsTable, std::optional<QString>>(localdb::schema::localPendingItems, "matched_contact_id");
    static constexpr auto matchScore = column<LocalPendingItemsTable, std::optional<double>>(localdb::schema::localPendingItems, "match_score");
    // Distinct from aiStatus: this is the column behind local_pending_items_status_idx, and it
    // starts as 'pending'.
    static constexpr auto status = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "status");
    // Not tied to status by the DDL, so the writer that changes the status has to set this time
    // too.
    static constexpr auto confirmedAt = column<LocalPendingItemsTable, std::optional<DateTime>>(localdb::schema::localPendingItems, "confirmed_at");
    static constexpr auto createdAt = column<LocalPendingItemsTable, DateTime>(localdb::schema::localPendingItems, "created_at");
    static constexpr auto updatedAt = column<LocalPendingItemsTable, std::optional<DateTime>>(localdb::schema::localPendingItems, "updated_at");
    static constexpr auto syncedAt = column<LocalPendingItemsTable, std::optional<DateTime>>(localdb::schema::localPendingItems, "synced_at");
    static constexpr auto syncStatus = column<LocalPendingItemsTable, QString>(localdb::schema::localPendingItems, "sync_status");
};
using LocalPendingItem = TypedRow<LocalPendingItemsTable>;
using LocalPendingItemsCompanion = TypedCompanion<LocalPendingItemsTable>;

// The "local_import_batches" table: its description and one handle per column.
struct LocalImportBatchesTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localImportBatches;
    static constexpr auto id = column<LocalImportBatchesTable, QString>(localdb::schema::localImportBatches, "id");
    static constexpr auto fileName = column<LocalImportBatchesTable, std::optional<QString>>(localdb::schema::localImportBatches, "file_name");
    // Optional and not indexed, unlike the hash of LocalScreenshotsTable, and nothing in the table
    // stops the same file hash from appearing in two batches.
    static constexpr auto fileHash = column<LocalImportBatchesTable, std::optional<QString>>(localdb::schema::localImportBatches, "file_hash");
    // One of three nullable integer columns in the schema, with reminderDays and estMinutes, so it
    // needs std::optional<qint64> where the counts below take plain qint64.
    static constexpr auto fileSizeKb = column<LocalImportBatchesTable, std::optional<qint64>>(localdb::schema::localImportBatches, "file_size_kb");
    // A missing value becomes 'create_and_update', so a batch that should only create or only
    // update must say so on insert.
    static constexpr auto mode = column<LocalImportBatchesTable, QString>(localdb::schema::localImportBatches, "mode");
    static constexpr auto enableAi = column<LocalImportBatchesTable, bool>(localdb::schema::localImportBatches, "enable_ai");
    // Defaults to 'skip' and is stored next to mode as a second, separate setting.
    static constexpr auto duplicateHandling = column<LocalImportBatchesTable, QString>(localdb::schema::localImportBatches, "duplicate_handling");
    // Seven integer columns in a row start here, at positions 7 to 13, and all default to 0. They
    // are written independently, so the table does not ensure that the parts add up to rowCount.
    static constexpr auto rowCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "row_count");
    static constexpr auto validCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "valid_count");
    static constexpr auto createdCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "created_count");
    static constexpr auto updatedCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "updated_count");
    static constexpr auto skippedCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "skipped_count");
    static constexpr auto errorCount = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "error_count");
    static constexpr auto creditCost = column<LocalImportBatchesTable, qint64>(localdb::schema::localImportBatches, "credit_cost");
    // Starts as 'processing' and is not changed by writing completedAt or rolledBackAt, so those
    // writes need to set it as well.
    static constexpr auto status = column<LocalImportBatchesTable, QString>(localdb::schema::localImportBatches, "status");
    static constexpr auto errorMessage = column<LocalImportBatchesTable, std::optional<QString>>(localdb::schema::localImportBatches, "error_message");
    static constexpr auto createdAt = column<LocalImportBatchesTable, DateTime>(localdb::schema::localImportBatches, "created_at");
    // Empty while no completion has been recorded; the table has no updated_at to fall back on.
    static constexpr auto completedAt = column<LocalImportBatchesTable, std::optional<DateTime>>(localdb::schema::localImportBatches, "completed_at");
    // Its own nullable column, so a batch can keep its completion time after a roll-back time is
    // added.
    static constexpr auto rolledBackAt = column<LocalImportBatchesTable, std::optional<DateTime>>(localdb::schema::localImportBatches, "rolled_back_at");
    static constexpr auto syncedAt = column<LocalImportBatchesTable, std::optional<DateTime>>(localdb::schema::localImportBatches, "synced_at");
    static constexpr auto syncStatus = column<LocalImportBatchesTable, QString>(localdb::schema::localImportBatches, "sync_status");
};
using LocalImportBatche = TypedRow<LocalImportBatchesTable>;
using LocalImportBatchesCompanion = TypedCompanion<LocalImportBatchesTable>;

// The "local_screenshots" table: its description and one handle per column.
struct LocalScreenshotsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localScreenshots;
    static constexpr auto id = column<LocalScreenshotsTable, QString>(localdb::schema::localScreenshots, "id");
    // Required without a default, unlike thumbnailPath below, so a row cannot be stored before the
    // path of its image is known.
    static constexpr auto localPath = column<LocalScreenshotsTable, QString>(localdb::schema::localScreenshots, "local_path");
    static constexpr auto thumbnailPath = column<LocalScreenshotsTable, std::optional<QString>>(localdb::schema::localScreenshots, "thumbnail_path");
    // Indexed by local_screenshots_hash_idx for quick lookup, but the index is not UNIQUE: two
    // rows with the same hash are accepted, and a duplicate check is up to the writer.
    static constexpr auto hash = column<LocalScreenshotsTable, QString>(localdb::schema::localScreenshots, "hash");
    // NOT NULL with a default of 0, so a 0 may mean either an empty file or a size that was never
    // supplied.
    static constexpr auto sizeBytes = column<LocalScreenshotsTable, qint64>(localdb::schema::localScreenshots, "size_bytes");
    // Nullable and indexed. LocalFollowupsTable has a screenshotId of its own, so the link exists
    // from both sides and each side must be written separately.
    static constexpr auto followupId = column<LocalScreenshotsTable, std::optional<QString>>(localdb::schema::localScreenshots, "followup_id");
    // Index 6 here; because column() searches by name, the unusual place in the table makes no
    // difference to code that uses the handle.
    static constexpr auto syncStatus = column<LocalScreenshotsTable, QString>(localdb::schema::localScreenshots, "sync_status");
    static constexpr auto createdAt = column<LocalScreenshotsTable, DateTime>(localdb::schema::localScreenshots, "created_at");
    static constexpr auto updatedAt = column<LocalScreenshotsTable, std::optional<DateTime>>(localdb::schema::localScreenshots, "updated_at");
    static constexpr auto syncedAt = column<LocalScreenshotsTable, std::optional<DateTime>>(localdb::schema::localScreenshots, "synced_at");
};
using LocalScreenshot = TypedRow<LocalScreenshotsTable>;
using LocalScreenshotsCompanion = TypedCompanion<LocalScreenshotsTable>;

// The "local_sales_actions" table: its description and one handle per column.
struct LocalSalesActionsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localSalesActions;
    static constexpr auto id = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "id");
    static constexpr auto clientId = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "client_id");
    // A copy of the client's name with no rule tying it to clientId, so it does not change when
    // the client is renamed.
    static constexpr auto clientNameSnapshot = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "client_name_snapshot");
    static constexpr auto customerId = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "customer_id");
    static constexpr auto projectId = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "project_id");
    static constexpr auto followupId = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "followup_id");
    // Nullable, so it needs a check before parsing. The plural ids are held as one JSON text,
    // which leaves them out of reach of an ordinary index or join.
    static constexpr auto screenshotIdsJson = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "screenshot_ids_json");
    // Required without a default, as is title: an insert that omits either is incomplete.
    static constexpr auto actionType = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "action_type");
    static constexpr auto title = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "title");
    static constexpr auto detail = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "detail");
    // Starts as 'scheduled' and is indexed by local_sales_actions_status_idx.
    static constexpr auto status = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "status");
    // An action may have no due time, so ordering by it must give the empty values a place.
    static constexpr auto dueAt = column<LocalSalesActionsTable, std::optional<DateTime>>(localdb::schema::localSalesActions, "due_at");
    // Optional text here but qint64 in LocalScheduleEventsTable. The two cannot be assigned to
    // each other without a conversion.
    static constexpr auto priority = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "priority");
    // The name gives minutes as the unit; an empty value means that no estimate is stored, which
    // is not the same as 0 minutes.
    static constexpr auto estMinutes = column<LocalSalesActionsTable, std::optional<qint64>>(localdb::schema::localSalesActions, "est_minutes");
    static constexpr auto location = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "location");
    static constexpr auto source = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "source");
    static constexpr auto aiConfidence = column<LocalSalesActionsTable, std::optional<double>>(localdb::schema::localSalesActions, "ai_confidence");
    static constexpr auto aiExtractedFieldsJson = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "ai_extracted_fields_json");
    // Nothing in the schema requires a reason when an action is skipped, so readers must expect it
    // to be empty whatever the status.
    static constexpr auto skipReason = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "skip_reason");
    static constexpr auto completedAt = column<LocalSalesActionsTable, std::optional<DateTime>>(localdb::schema::localSalesActions, "completed_at");
    // Different from followupId at position 5: this one is at position 20, and both may be set, to
    // different follow-ups.
    static constexpr auto resultFollowupId = column<LocalSalesActionsTable, std::optional<QString>>(localdb::schema::localSalesActions, "result_followup_id");
    static constexpr auto createdAt = column<LocalSalesActionsTable, DateTime>(localdb::schema::localSalesActions, "created_at");
    static constexpr auto updatedAt = column<LocalSalesActionsTable, std::optional<DateTime>>(localdb::schema::localSalesActions, "updated_at");
    static constexpr auto syncedAt = column<LocalSalesActionsTable, std::optional<DateTime>>(localdb::schema::localSalesActions, "synced_at");
    static constexpr auto syncStatus = column<LocalSalesActionsTable, QString>(localdb::schema::localSalesActions, "sync_status");
};
using LocalSalesAction = TypedRow<LocalSalesActionsTable>;
using LocalSalesActionsCompanion = TypedCompanion<LocalSalesActionsTable>;

// The "local_schedule_events" table: its description and one handle per column.
struct LocalScheduleEventsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localScheduleEvents;
    static constexpr auto id = column<LocalScheduleEventsTable, QString>(localdb::schema::localScheduleEvents, "id");
    static constexpr auto title = column<LocalScheduleEventsTable, QString>(localdb::schema::localScheduleEvents, "title");
    static constexpr auto description = column<LocalScheduleEventsTable, std::optional<QString>>(localdb::schema::localScheduleEvents, "description");
    // Both this and endTime are required DateTime columns without defaults, so an event always has
    // two ends. The table does not check that the end comes after the start.
    static constexpr auto startTime = column<LocalScheduleEventsTable, DateTime>(localdb::schema::localScheduleEvents, "start_time");
    static constexpr auto endTime = column<LocalScheduleEventsTable, DateTime>(localdb::schema::localScheduleEvents, "end_time");
    // Defaults to 'visit'; the same SQL name in local_followups defaults to 'manual', so the two
    // columns do not share a starting value.
    static constexpr auto eventType = column<LocalScheduleEventsTable, QString>(localdb::schema::localScheduleEvents, "event_type");
    // Optional, so events that belong to no client are allowed; clientNameSnapshot can then be
    // empty as well.
    static constexpr auto clientId = column<LocalScheduleEventsTable, std::optional<QString>>(localdb::schema::localScheduleEvents, "client_id");
    static constexpr auto clientNameSnapshot = column<LocalScheduleEventsTable, std::optional<QString>>(localdb::schema::localScheduleEvents, "client_name_snapshot");
    // Never empty: an insert without it stores 3, and a reader cannot tell that from a 3 that was
    // chosen.
    static constexpr auto priority = column<LocalScheduleEventsTable, qint64>(localdb::schema::localScheduleEvents, "priority");
    // The CHECK built for boolean columns limits it to 0 and 1, and it is 0 unless the insert sets
    // it.
    static constexpr auto aiGenerated = column<LocalScheduleEventsTable, bool>(localdb::schema::localScheduleEvents, "ai_generated");
    static constexpr auto status = column<LocalScheduleEventsTable, QString>(localdb::schema::localScheduleEvents, "status");
    static constexpr auto createdAt = column<LocalScheduleEventsTable, DateTime>(localdb::schema::localScheduleEvents, "created_at");
    static constexpr auto updatedAt = column<LocalScheduleEventsTable, std::optional<DateTime>>(localdb::schema::localScheduleEvents, "updated_at");
    // The table has no sync_status column to go with this time, so code that walks over synced
    // tables cannot assume a syncStatus handle here.
    static constexpr auto syncedAt = column<LocalScheduleEventsTable, std::optional<DateTime>>(localdb::schema::localScheduleEvents, "synced_at");
};
using LocalScheduleEvent = TypedRow<LocalScheduleEventsTable>;
using LocalScheduleEventsCompanion = TypedCompanion<LocalScheduleEventsTable>;

// The "local_products" table: its description and one handle per column.
struct LocalProductsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localProducts;
    static constexpr auto id = column<LocalProductsTable, QString>(localdb::schema::localProducts, "id");
    static constexpr auto name = column<LocalProductsTable, QString>(localdb::schema::localProducts, "name");
    // Optional and not unique in the table, so a lookup by code may find no product or more than
    // one.
    static constexpr auto code = column<LocalProductsTable, std::optional<QString>>(localdb::schema::localProducts, "code");
    static constexpr auto type = column<LocalProductsTable, QString>(localdb::schema::localProducts, "type");
    static constexpr auto unitOfMeasure = column<LocalProductsTable, std::optional<QString>>(localdb::schema::localProducts, "unit_of_measure");
    // A double that must be supplied on insert, unlike the text amounts of projects and contracts.
    // Binary floating point cannot hold most decimal fractions exactly, so compare prices with a
    // tolerance.
    static constexpr auto basePrice = column<LocalProductsTable, double>(localdb::schema::localProducts, "base_price");
    // Optional double: a margin can be worked out only after checking that a cost is present.
    static constexpr auto costPrice = column<LocalProductsTable, std::optional<double>>(localdb::schema::localProducts, "cost_price");
    static constexpr auto currency = column<LocalProductsTable, QString>(localdb::schema::localProducts, "currency");
    static constexpr auto description = column<LocalProductsTable, std::optional<QString>>(localdb::schema::localProducts, "description");
    // Defaults to an empty JSON object, {}, not to an array like the tags columns, so parse it as
    // an object.
    static constexpr auto attributesJson = column<LocalProductsTable, QString>(localdb::schema::localProducts, "attributes_json");
    static constexpr auto status = column<LocalProductsTable, QString>(localdb::schema::localProducts, "status");
    // Defaults to 0 and is not unique, so many products may share a value and a second sort key is
    // needed for a stable order.
    static constexpr auto sortOrder = column<LocalProductsTable, qint64>(localdb::schema::localProducts, "sort_order");
    static constexpr auto createdAt = column<LocalProductsTable, DateTime>(localdb::schema::localProducts, "created_at");
    static constexpr auto updatedAt = column<LocalProductsTable, std::optional<DateTime>>(localdb::schema::localProducts, "updated_at");
};
using LocalProduct = TypedRow<LocalProductsTable>;
using LocalProductsCompanion = TypedCompanion<LocalProductsTable>;

// The "local_quotations" table: its description and one handle per column.
struct LocalQuotationsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localQuotations;
    static constexpr auto id = column<LocalQuotationsTable, QString>(localdb::schema::localQuotations, "id");
    // Required, but neither a key nor unique in the schema, so the code that hands out numbers has
    // to avoid repeats.
    static constexpr auto quoteNumber = column<LocalQuotationsTable, QString>(localdb::schema::localQuotations, "quote_number");
    // Required, while customerName beside it has a default and may be left out of an insert.
    static constexpr auto customerId = column<LocalQuotationsTable, QString>(localdb::schema::localQuotations, "customer_id");
    static constexpr auto customerName = column<LocalQuotationsTable, QString>(localdb::schema::localQuotations, "customer_name");
    // An empty value means no end date is stored, so an expiry check must not treat it as already
    // past.
    static constexpr auto validUntil = column<LocalQuotationsTable, std::optional<DateTime>>(localdb::schema::localQuotations, "valid_until");
    static constexpr auto terms = column<LocalQuotationsTable, std::optional<QString>>(localdb::schema::localQuotations, "terms");
    static constexpr auto notes = column<LocalQuotationsTable, std::optional<QString>>(localdb::schema::localQuotations, "notes");
    static constexpr auto status = column<LocalQuotationsTable, QString>(localdb::schema::localQuotations, "status");
    // subtotal and total must both be written, while discountAmount falls back to 0.0. The three
    // are stored separately, so changing one means recomputing the others before the update.
    static constexpr auto subtotal = column<LocalQuotationsTable, double>(localdb::schema::localQuotations, "subtotal");
    static constexpr auto discountAmount = column<LocalQuotationsTable, double>(localdb::schema::localQuotations, "discount_amount");
    static constexpr auto total = column<LocalQuotationsTable, double>(localdb::schema::localQuotations, "total");
    // Like other created_at columns it has no default: the clock is read by the writer, not by the
    // database.
    static constexpr auto createdAt = column<LocalQuotationsTable, DateTime>(localdb::schema::localQuotations, "created_at");
    static constexpr auto updatedAt = column<LocalQuotationsTable, std::optional<DateTime>>(localdb::schema::localQuotations, "updated_at");
};
using LocalQuotation = TypedRow<LocalQuotationsTable>;
using LocalQuotationsCompanion = TypedCompanion<LocalQuotationsTable>;

// The "local_quotation_items" table: its description and one handle per column.
struct LocalQuotationItemsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localQuotationItems;
    static constexpr auto id = column<LocalQuotationItemsTable, QString>(localdb::schema::localQuotationItems, "id");
    // Required link to the quotation. No foreign key is declared, so deleting a quotation does not
    // by itself remove its items.
    static constexpr auto quotationId = column<LocalQuotationItemsTable, QString>(localdb::schema::localQuotationItems, "quotation_id");
    static constexpr auto productId = column<LocalQuotationItemsTable, QString>(localdb::schema::localQuotationItems, "product_id");
    // Position 3, next to productId at 2. As a stored copy it keeps the wording used in the
    // quotation when the product is renamed later.
    static constexpr auto productName = column<LocalQuotationItemsTable, QString>(localdb::schema::localQuotationItems, "product_name");
    // A double, not a qint64, so fractional quantities such as 2.5 can be stored.
    static constexpr auto quantity = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "quantity");
    static constexpr auto unitPrice = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "unit_price");
    // Falls back to 1.0, whereas discountAmount falls back to 0.0. Both are plain stored numbers,
    // and the schema does not apply either of them to subtotal or total.
    static constexpr auto discountRate = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "discount_rate");
    static constexpr auto discountAmount = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "discount_amount");
    static constexpr auto subtotal = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "subtotal");
    // Required and not computed by the table, so each change of quantity, price or discount has to
    // write a new total too.
    static constexpr auto total = column<LocalQuotationItemsTable, double>(localdb::schema::localQuotationItems, "total");
    static constexpr auto notes = column<LocalQuotationItemsTable, std::optional<QString>>(localdb::schema::localQuotationItems, "notes");
    // Items carry no timestamps, so this number is the stored means of ordering them; all items
    // have 0 unless it is set.
    static constexpr auto sortOrder = column<LocalQuotationItemsTable, qint64>(localdb::schema::localQuotationItems, "sort_order");
};
using LocalQuotationItem = TypedRow<LocalQuotationItemsTable>;
using LocalQuotationItemsCompanion = TypedCompanion<LocalQuotationItemsTable>;

// The "local_embeddings" table: its description and one handle per column.
struct LocalEmbeddingsTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localEmbeddings;
    static constexpr auto id = column<LocalEmbeddingsTable, QString>(localdb::schema::localEmbeddings, "id");
    static constexpr auto content = column<LocalEmbeddingsTable, QString>(localdb::schema::localEmbeddings, "content");
    // The one handle of type QByteArray, as it belongs to the only blob column. The bytes are
    // stored as given, with no length or element type beside them in a column, so writer and
    // reader must agree on the layout.
    static constexpr auto vector = column<LocalEmbeddingsTable, QByteArray>(localdb::schema::localEmbeddings, "vector");
    // A JSON object by default, {}, so a row without metadata still parses.
    static constexpr auto metadataJson = column<LocalEmbeddingsTable, QString>(localdb::schema::localEmbeddings, "metadata_json");
    // Plain DateTime, not optional as in most tables, and indexed by local_embeddings_updated_idx.
    static constexpr auto updatedAt = column<LocalEmbeddingsTable, DateTime>(localdb::schema::localEmbeddings, "updated_at");
};
using LocalEmbedding = TypedRow<LocalEmbeddingsTable>;
using LocalEmbeddingsCompanion = TypedCompanion<LocalEmbeddingsTable>;

// The "local_sync_outbox" table: its description and one handle per column.
struct LocalSyncOutboxTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localSyncOutbox;
    // The entry's own id, not that of the changed entity, which is in entityId.
    static constexpr auto id = column<LocalSyncOutboxTable, QString>(localdb::schema::localSyncOutbox, "id");
    static constexpr auto entityType = column<LocalSyncOutboxTable, QString>(localdb::schema::localSyncOutbox, "entity_type");
    // Identifies the entity only together with entityType; local_sync_outbox_entity_idx covers the
    // pair in that order.
    static constexpr auto entityId = column<LocalSyncOutboxTable, QString>(localdb::schema::localSyncOutbox, "entity_id");
    static constexpr auto op = column<LocalSyncOutboxTable, QString>(localdb::schema::localSyncOutbox, "op");
    // NOT NULL without a default, so every operation needs some text here, including one that has
    // no data to send.
    static constexpr auto dataJson = column<LocalSyncOutboxTable, QString>(localdb::schema::localSyncOutbox, "data_json");
    // Comes before createdAt here, at positions 5 and 6, the reverse of the order in the tables
    // above that have both.
    static constexpr auto updatedAt = column<LocalSyncOutboxTable, DateTime>(localdb::schema::localSyncOutbox, "updated_at");
    static constexpr auto createdAt = column<LocalSyncOutboxTable, DateTime>(localdb::schema::localSyncOutbox, "created_at");
    // Starts at 0 when left out. It rises only if the code handling the entry writes the new
    // number.
    static constexpr auto attempts = column<LocalSyncOutboxTable, qint64>(localdb::schema::localSyncOutbox, "attempts");
};
using LocalSyncOutboxData = TypedRow<LocalSyncOutboxTable>;
using LocalSyncOutboxCompanion = TypedCompanion<LocalSyncOutboxTable>;

// The "local_sync_meta" table: its description and one handle per column.
struct LocalSyncMetaTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localSyncMeta;
    // The primary key of the table, so writing a key that exists must be an update or a replace; a
    // plain insert would fail.
    static constexpr auto key = column<LocalSyncMetaTable, QString>(localdb::schema::localSyncMeta, "key");
    // Always text, so numbers and times kept here have to be converted by the code that reads and
    // writes them.
    static constexpr auto value = column<LocalSyncMetaTable, QString>(localdb::schema::localSyncMeta, "value");
    // Required on each write that inserts a row, since it has neither a default nor a NULL to fall
    // back on.
    static constexpr auto updatedAt = column<LocalSyncMetaTable, DateTime>(localdb::schema::localSyncMeta, "updated_at");
};
using LocalSyncMetaData = TypedRow<LocalSyncMetaTable>;
using LocalSyncMetaCompanion = TypedCompanion<LocalSyncMetaTable>;

// The "local_sync_conflict" table: its description and one handle per column.
struct LocalSyncConflictTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localSyncConflict;
    // First half of the composite key, with entityId as the second; a lookup needs both to reach a
    // single row.
    static constexpr auto entityType = column<LocalSyncConflictTable, QString>(localdb::schema::localSyncConflict, "entity_type");
    static constexpr auto entityId = column<LocalSyncConflictTable, QString>(localdb::schema::localSyncConflict, "entity_id");
    // Has the same type as dataJson of the outbox but a different table tag, so moving the text
    // from one to the other takes a get() and a set() with separate handles.
    static constexpr auto dataJson = column<LocalSyncConflictTable, QString>(localdb::schema::localSyncConflict, "data_json");
    static constexpr auto reason = column<LocalSyncConflictTable, QString>(localdb::schema::localSyncConflict, "reason");
    // Because a conflict row is unique per entity, a repeated conflict can be counted here instead
    // of adding rows.
    static constexpr auto attempts = column<LocalSyncConflictTable, qint64>(localdb::schema::localSyncConflict, "attempts");
    // To keep its meaning, leave it out of updates and write only lastSeenAt when the same
    // conflict turns up again.
    static constexpr auto firstSeenAt = column<LocalSyncConflictTable, DateTime>(localdb::schema::localSyncConflict, "first_seen_at");
    static constexpr auto lastSeenAt = column<LocalSyncConflictTable, DateTime>(localdb::schema::localSyncConflict, "last_seen_at");
};
using LocalSyncConflictData = TypedRow<LocalSyncConflictTable>;
using LocalSyncConflictCompanion = TypedCompanion<LocalSyncConflictTable>;

// The "local_id_map" table: its description and one handle per column.
struct LocalIdMapTable
{
    static constexpr const localdb::TableDef &def = localdb::schema::localIdMap;
    static constexpr auto entityType = column<LocalIdMapTable, QString>(localdb::schema::localIdMap, "entity_type");
    // Part of the key together with entityType, so looking up a replaced id takes the entity type
    // as well.
    static constexpr auto oldId = column<LocalIdMapTable, QString>(localdb::schema::localIdMap, "old_id");
    // Not part of the key and not required to be final: if this id is itself replaced later, it
    // appears as the oldId of another row.
    static constexpr auto newId = column<LocalIdMapTable, QString>(localdb::schema::localIdMap, "new_id");
    // The only optional column of this table, so a mapping can be stored without a client.
    static constexpr auto clientId = column<LocalIdMapTable, std::optional<QString>>(localdb::schema::localIdMap, "client_id");
    static constexpr auto replacedAt = column<LocalIdMapTable, DateTime>(localdb::schema::localIdMap, "replaced_at");
};
using LocalIdMapData = TypedRow<LocalIdMapTable>;
using LocalIdMapCompanion = TypedCompanion<LocalIdMapTable>;

} // namespace corvana
