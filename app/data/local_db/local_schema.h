/*
 * Describes the local database as compile-time data: each table lists its columns and key, and the
 * DDL, field names and typed handles are derived from those lists. A TableDef only points at its
 * column and key arrays through spans, so the arrays come first and live for the whole program.
 * allTables gathers the tables' addresses, which tableNamed searches by name and fieldNames by
 * identity. Column order carries meaning, because indexOf and the handles in local_tables.h refer
 * to a column by its position.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace corvana::localdb {

// How a column's value is held in SQL, in a row and in JSON.
enum class ColumnKind : unsigned char { text, integer, real, boolean, dateTime, blob };

// One column, described once; DDL, row reading, companion writes, validation
// texts and JSON keys are all derived from it.
struct ColumnDef
{
    // Goes between double quotes in the DDL without escaping, so it must not contain one.
    // fieldNameOf reads it up to the terminating null, so it must never be nullptr.
    const char *name;           // snake_case SQL name
    // Selects both the SQL type in columnSql and the C++ type that column() accepts: dateTime, for
    // example, is INTEGER in SQL and DateTime in code.
    ColumnKind kind;
    // Has to agree with the handle in local_tables.h: true needs std::optional<T> there and false
    // needs plain T, or the build stops.
    bool nullable;
    // The text carries its own SQL quotes: "'local'" gives DEFAULT 'local', while "0" gives
    // DEFAULT 0. With nullptr the DEFAULT clause is left out.
    const char *defaultLiteral; // SQL literal as written after DEFAULT, or nullptr

    // True when neither NULL nor a default can stand in for a missing value. In clientsColumns,
    // name gives true, tags_json gives false because of its default, and city gives false because
    // it is nullable.
    [[nodiscard]] constexpr bool requiredOnInsert() const { return !nullable && defaultLiteral == nullptr; }
};

// Describes one table. Its address is its identity: fieldNames() compares the object's pointer
// with the entries of allTables, so hand it around by pointer or reference and do not copy it.
struct TableDef
{
    // tableNamed matches this text exactly, case included, and createTableSql puts it between
    // double quotes as it stands.
    const char *name;
    // Name of the row type as text, spelled like the alias in local_tables.h; localImportBatches,
    // for example, holds "LocalImportBatche". Nothing ties the two together, so renaming the alias
    // means changing this string by hand.
    const char *rowClass;
    const char *companionClass;
    // A span owns nothing, so the array behind it must outlive the table; the inline constexpr
    // arrays below do. Their order is the column order of CREATE TABLE and the source of each
    // handle's index.
    std::span<const ColumnDef> columns;
    // Key columns in key order; two entries make a composite key. createTableSql writes them out
    // as given, so each must also be the name of one of the columns.
    std::span<const char *const> primaryKey;

    // An int like the result of indexOf, so valid positions run from 0 to columnCount() - 1
    // without mixing signed and unsigned values.
    [[nodiscard]] int columnCount() const { return static_cast<int>(columns.size()); }
    // -1 when the table has no such column.
    [[nodiscard]] int indexOf(std::string_view column) const;
    // Converts the name to UTF-8 and defers to the overload above. It expects the snake_case SQL
    // name: "created_at" is found, "createdAt" gives -1.
    [[nodiscard]] int indexOf(const QString &column) const;
    // lowerCamelCase field names in column order (row fields, JSON keys, error keys).
    [[nodiscard]] const QStringList &fieldNames() const;
};

// The name appears a second time inside the statement, and the two must agree: the name decides
// whether an index is missing, and the statement then creates it.
struct IndexDef
{
    const char *name;
    const char *statement;
};

inline constexpr int schemaVersion = 15;

// `main_business` -> `mainBusiness`.
[[nodiscard]] QString fieldNameOf(const char *column);

// The column definition used by CREATE TABLE and ALTER TABLE ... ADD COLUMN.
[[nodiscard]] QString columnSql(const ColumnDef &column);
// Returns the text only; running it is up to the caller. Because of IF NOT EXISTS, a table that is
// already there keeps its old columns, so a column added to a description reaches an existing file
// only through ALTER TABLE.
[[nodiscard]] QString createTableSql(const TableDef &table);

namespace schema {

using K = ColumnKind;
// Shared by the fifteen tables from localClients to localSyncOutbox; the remaining three define
// their own key.
inline constexpr const char *idKey[] = {"id"};

// An insert has to supply id, name and created_at. The four counters are plain stored numbers
// starting at 0; the DDL does not recompute them when rows of other tables change.
inline constexpr ColumnDef clientsColumns[] = {
    {"id", K::text, false, nullptr},
    {"name", K::text, false, nullptr},
    {"industry", K::text, true, nullptr},
    {"city", K::text, true, nullptr},
    {"address", K::text, true, nullptr},
    {"phone", K::text, true, nullptr},
    {"email", K::text, true, nullptr},
    {"website", K::text, true, nullptr},
    {"size", K::text, true, nullptr},
    {"main_business", K::text, true, nullptr},
    {"customer_level", K::text, true, nullptr},
    {"tags_json", K::text, false, "'[]'"},
    {"notes", K::text, true, nullptr},
    {"contact_count", K::integer, false, "0"},
    {"followup_count", K::integer, false, "0"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"last_activity_at", K::dateTime, true, nullptr},
    {"latest_followup_summary", K::text, true, nullptr},
    {"default_project_id", K::text, true, nullptr},
    {"default_project_stage", K::text, true, nullptr},
    {"active_project_count", K::integer, false, "0"},
    {"contract_count", K::integer, false, "0"},
    {"owner_id", K::text, true, nullptr},
    {"owner_name", K::text, true, nullptr},
};

// Only id and created_at are required, so a row may exist without a company, customer or project.
// A row inserted without source and ai_status counts as 'manual' and 'completed'; any other state
// must be written explicitly.
inline constexpr ColumnDef followupsColumns[] = {
    {"id", K::text, false, nullptr},
    {"company_id", K::text, true, nullptr},
    {"customer_id", K::text, true, nullptr},
    {"project_id", K::text, true, nullptr},
    {"screenshot_id", K::text, true, nullptr},
    {"summary", K::text, true, nullptr},
    {"type", K::text, true, nullptr},
    {"needs_json", K::text, false, "'[]'"},
    {"notes", K::text, true, nullptr},
    {"amount", K::text, true, nullptr},
    {"next_action", K::text, true, nullptr},
    {"next_action_date", K::dateTime, true, nullptr},
    {"sales_stage", K::text, true, nullptr},
    {"source", K::text, false, "'manual'"},
    {"event_type", K::text, false, "'manual'"},
    {"ai_status", K::text, false, "'completed'"},
    {"ai_process_log", K::text, true, nullptr},
    {"ai_confidence", K::real, true, nullptr},
    {"ai_error", K::text, true, nullptr},
    {"user_edited", K::boolean, false, "0"},
    {"ai_extracted_fields_json", K::text, false, "'[]'"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// client_id is nullable here, unlike in projectsColumns and contractsColumns, so a contact can
// stand without a client. Its name cannot be left out.
inline constexpr ColumnDef contactsColumns[] = {
    {"id", K::text, false, nullptr},
    {"client_id", K::text, true, nullptr},
    {"name", K::text, false, nullptr},
    {"company", K::text, true, nullptr},
    {"phone", K::text, true, nullptr},
    {"email", K::text, true, nullptr},
    {"address", K::text, true, nullptr},
    {"company_address", K::text, true, nullptr},
    {"needs_json", K::text, false, "'[]'"},
    {"amount", K::text, true, nullptr},
    {"notes", K::text, true, nullptr},
    {"nickname", K::text, true, nullptr},
    {"gender", K::text, true, nullptr},
    {"department", K::text, true, nullptr},
    {"position", K::text, true, nullptr},
    {"wechat", K::text, true, nullptr},
    {"city", K::text, true, nullptr},
    {"industry", K::text, true, nullptr},
    {"customer_source", K::text, true, nullptr},
    {"customer_level", K::text, true, nullptr},
    {"tags_json", K::text, false, "'[]'"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// client_id is NOT NULL without a default, so a project cannot be inserted before its client is
// known. A missing sales_stage becomes 'initial'.
inline constexpr ColumnDef projectsColumns[] = {
    {"id", K::text, false, nullptr},
    {"client_id", K::text, false, nullptr},
    {"name", K::text, false, nullptr},
    {"sales_stage", K::text, false, "'initial'"},
    {"project_type", K::text, true, nullptr},
    {"budget", K::text, true, nullptr},
    {"amount", K::text, true, nullptr},
    {"start_date", K::dateTime, true, nullptr},
    {"closed_date", K::dateTime, true, nullptr},
    {"notes", K::text, true, nullptr},
    {"owner_id", K::text, true, nullptr},
    {"owner_name", K::text, true, nullptr},
    {"owner_assigned_at", K::dateTime, true, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// A contract needs a client and a title, while the links to a project and a contact are optional.
// A NULL in reminder_days is distinct from a stored 0.
inline constexpr ColumnDef contractsColumns[] = {
    {"id", K::text, false, nullptr},
    {"client_id", K::text, false, nullptr},
    {"project_id", K::text, true, nullptr},
    {"contact_id", K::text, true, nullptr},
    {"contract_no", K::text, true, nullptr},
    {"title", K::text, false, nullptr},
    {"contract_type", K::text, false, "'one_time'"},
    {"status", K::text, false, "'active'"},
    {"amount", K::text, true, nullptr},
    {"currency", K::text, false, "'CNY'"},
    {"signed_date", K::dateTime, true, nullptr},
    {"start_date", K::dateTime, true, nullptr},
    {"end_date", K::dateTime, true, nullptr},
    {"is_renewable", K::boolean, false, "0"},
    {"reminder_days", K::integer, true, nullptr},
    {"last_reminder_at", K::dateTime, true, nullptr},
    {"payment_terms", K::text, true, nullptr},
    {"tags_json", K::text, false, "'[]'"},
    {"notes", K::text, true, nullptr},
    {"owner_id", K::text, true, nullptr},
    {"owner_name", K::text, true, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// Two independent states start side by side: ai_status at 'processing' and status at 'pending'.
// Changing one does not change the other.
inline constexpr ColumnDef pendingItemsColumns[] = {
    {"id", K::text, false, nullptr},
    {"screenshot_id", K::text, false, nullptr},
    {"customer_name", K::text, true, nullptr},
    {"company", K::text, true, nullptr},
    {"phone", K::text, true, nullptr},
    {"email", K::text, true, nullptr},
    {"address", K::text, true, nullptr},
    {"company_address", K::text, true, nullptr},
    {"needs_json", K::text, false, "'[]'"},
    {"amount", K::text, true, nullptr},
    {"notes", K::text, true, nullptr},
    {"raw_text", K::text, true, nullptr},
    {"ai_summary_json", K::text, true, nullptr},
    {"ai_status", K::text, false, "'processing'"},
    {"ai_error", K::text, true, nullptr},
    {"screenshot_type", K::text, false, "'contact'"},
    {"matched_contact_id", K::text, true, nullptr},
    {"match_score", K::real, true, nullptr},
    {"status", K::text, false, "'pending'"},
    {"confirmed_at", K::dateTime, true, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// A batch can be inserted with just id and created_at: the counts start at 0, the status at
// 'processing', and the two end times stay NULL until written.
inline constexpr ColumnDef importBatchesColumns[] = {
    {"id", K::text, false, nullptr},
    {"file_name", K::text, true, nullptr},
    {"file_hash", K::text, true, nullptr},
    {"file_size_kb", K::integer, true, nullptr},
    {"mode", K::text, false, "'create_and_update'"},
    {"enable_ai", K::boolean, false, "0"},
    {"duplicate_handling", K::text, false, "'skip'"},
    {"row_count", K::integer, false, "0"},
    {"valid_count", K::integer, false, "0"},
    {"created_count", K::integer, false, "0"},
    {"updated_count", K::integer, false, "0"},
    {"skipped_count", K::integer, false, "0"},
    {"error_count", K::integer, false, "0"},
    {"credit_cost", K::integer, false, "0"},
    {"status", K::text, false, "'processing'"},
    {"error_message", K::text, true, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"completed_at", K::dateTime, true, nullptr},
    {"rolled_back_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// sync_status is at position 6 here, ahead of the timestamps, while the other tables that have it
// keep it last. Go by name or handle, not by distance from the end.
inline constexpr ColumnDef screenshotsColumns[] = {
    {"id", K::text, false, nullptr},
    {"local_path", K::text, false, nullptr},
    {"thumbnail_path", K::text, true, nullptr},
    {"hash", K::text, false, nullptr},
    {"size_bytes", K::integer, false, "0"},
    {"followup_id", K::text, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
};

// screenshot_ids_json and ai_extracted_fields_json are nullable without a default, so a reader
// must cope with NULL. In followupsColumns the latter is NOT NULL and defaults to '[]'.
inline constexpr ColumnDef salesActionsColumns[] = {
    {"id", K::text, false, nullptr},
    {"client_id", K::text, true, nullptr},
    {"client_name_snapshot", K::text, true, nullptr},
    {"customer_id", K::text, true, nullptr},
    {"project_id", K::text, true, nullptr},
    {"followup_id", K::text, true, nullptr},
    {"screenshot_ids_json", K::text, true, nullptr},
    {"action_type", K::text, false, nullptr},
    {"title", K::text, false, nullptr},
    {"detail", K::text, true, nullptr},
    {"status", K::text, false, "'scheduled'"},
    {"due_at", K::dateTime, true, nullptr},
    {"priority", K::text, true, nullptr},
    {"est_minutes", K::integer, true, nullptr},
    {"location", K::text, true, nullptr},
    {"source", K::text, false, "'manual'"},
    {"ai_confidence", K::real, true, nullptr},
    {"ai_extracted_fields_json", K::text, true, nullptr},
    {"skip_reason", K::text, true, nullptr},
    {"completed_at", K::dateTime, true, nullptr},
    {"result_followup_id", K::text, true, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
    {"sync_status", K::text, false, "'local'"},
};

// Both ends of the event are required. priority is an integer defaulting to 3, whereas
// salesActionsColumns holds text under the same name. There is a synced_at but no sync_status.
inline constexpr ColumnDef scheduleEventsColumns[] = {
    {"id", K::text, false, nullptr},
    {"title", K::text, false, nullptr},
    {"description", K::text, true, nullptr},
    {"start_time", K::dateTime, false, nullptr},
    {"end_time", K::dateTime, false, nullptr},
    {"event_type", K::text, false, "'visit'"},
    {"client_id", K::text, true, nullptr},
    {"client_name_snapshot", K::text, true, nullptr},
    {"priority", K::integer, false, "3"},
    {"ai_generated", K::boolean, false, "0"},
    {"status", K::text, false, "'confirmed'"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
    {"synced_at", K::dateTime, true, nullptr},
};

// base_price must be given, while cost_price may be NULL, which keeps an unknown cost apart from a
// cost of 0.
inline constexpr ColumnDef productsColumns[] = {
    {"id", K::text, false, nullptr},
    {"name", K::text, false, nullptr},
    {"code", K::text, true, nullptr},
    {"type", K::text, false, "'product'"},
    {"unit_of_measure", K::text, true, nullptr},
    {"base_price", K::real, false, nullptr},
    {"cost_price", K::real, true, nullptr},
    {"currency", K::text, false, "'CNY'"},
    {"description", K::text, true, nullptr},
    {"attributes_json", K::text, false, "'{}'"},
    {"status", K::text, false, "'active'"},
    {"sort_order", K::integer, false, "0"},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
};

// subtotal and total have no default and the DDL does not compute them, so the writer must supply
// both even for a quotation with no items.
inline constexpr ColumnDef quotationsColumns[] = {
    {"id", K::text, false, nullptr},
    {"quote_number", K::text, false, nullptr},
    {"customer_id", K::text, false, nullptr},
    {"customer_name", K::text, false, "''"},
    {"valid_until", K::dateTime, true, nullptr},
    {"terms", K::text, true, nullptr},
    {"notes", K::text, true, nullptr},
    {"status", K::text, false, "'draft'"},
    {"subtotal", K::real, false, nullptr},
    {"discount_amount", K::real, false, "0.0"},
    {"total", K::real, false, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"updated_at", K::dateTime, true, nullptr},
};

// product_name is stored beside product_id and required, so an item can be shown without reading
// the product. Of the amounts, the discounts have defaults, but quantity, unit_price, subtotal and
// total do not.
inline constexpr ColumnDef quotationItemsColumns[] = {
    {"id", K::text, false, nullptr},
    {"quotation_id", K::text, false, nullptr},
    {"product_id", K::text, false, nullptr},
    {"product_name", K::text, false, nullptr},
    {"quantity", K::real, false, nullptr},
    {"unit_price", K::real, false, nullptr},
    {"discount_rate", K::real, false, "1.0"},
    {"discount_amount", K::real, false, "0.0"},
    {"subtotal", K::real, false, nullptr},
    {"total", K::real, false, nullptr},
    {"notes", K::text, true, nullptr},
    {"sort_order", K::integer, false, "0"},
};

// Holds the schema's one blob column. There is no created_at, and updated_at is NOT NULL, so each
// insert must supply a time.
inline constexpr ColumnDef embeddingsColumns[] = {
    {"id", K::text, false, nullptr},
    {"content", K::text, false, nullptr},
    {"vector", K::blob, false, nullptr},
    {"metadata_json", K::text, false, "'{}'"},
    {"updated_at", K::dateTime, false, nullptr},
};

// The key is id, and entity_type with entity_id has only an ordinary index, so several entries may
// wait for the same entity. Everything but attempts must be supplied.
inline constexpr ColumnDef syncOutboxColumns[] = {
    {"id", K::text, false, nullptr},
    {"entity_type", K::text, false, nullptr},
    {"entity_id", K::text, false, nullptr},
    {"op", K::text, false, nullptr},
    {"data_json", K::text, false, nullptr},
    {"updated_at", K::dateTime, false, nullptr},
    {"created_at", K::dateTime, false, nullptr},
    {"attempts", K::integer, false, "0"},
};

// One row per key. value is NOT NULL, so an absent setting shows as a missing row and not as a
// NULL.
inline constexpr ColumnDef syncMetaColumns[] = {
    {"key", K::text, false, nullptr},
    {"value", K::text, false, nullptr},
    {"updated_at", K::dateTime, false, nullptr},
};
inline constexpr const char *syncMetaKey[] = {"key"};

// Keyed by entity, so a second conflict for the same entity has to update the existing row. Both
// times are required, which means the first insert fills last_seen_at too.
inline constexpr ColumnDef syncConflictColumns[] = {
    {"entity_type", K::text, false, nullptr},
    {"entity_id", K::text, false, nullptr},
    {"data_json", K::text, false, nullptr},
    {"reason", K::text, false, nullptr},
    {"attempts", K::integer, false, "0"},
    {"first_seen_at", K::dateTime, false, nullptr},
    {"last_seen_at", K::dateTime, false, nullptr},
};
// Both columns are needed for uniqueness: the same entity_id may occur under different entity
// types.
inline constexpr const char *syncConflictKey[] = {"entity_type", "entity_id"};

// Ids a sync replaced (the device's default deal merged into the backend's):
// a screen or form still holding the old id writes onto the new one.
inline constexpr ColumnDef idMapColumns[] = {
    {"entity_type", K::text, false, nullptr},
    {"old_id", K::text, false, nullptr},
    {"new_id", K::text, false, nullptr},
    {"client_id", K::text, true, nullptr},
    {"replaced_at", K::dateTime, false, nullptr},
};
// Gives each old id one replacement per entity type. new_id is outside the key, so several old ids
// may lead to the same new one.
inline constexpr const char *idMapKey[] = {"entity_type", "old_id"};

// The array arguments convert to spans that take their length from the array type, so adding a
// column to an array needs no count changed here.
inline constexpr TableDef localClients{"local_clients", "LocalClient", "LocalClientsCompanion", clientsColumns, idKey};
inline constexpr TableDef localFollowups{"local_followups", "LocalFollowup", "LocalFollowupsCompanion", followupsColumns, idKey};
inline constexpr TableDef localContacts{"local_contacts", "LocalContact", "LocalContactsCompanion", contactsColumns, idKey};
inline constexpr TableDef localProjects{"local_projects", "LocalProject", "LocalProjectsCompanion", projectsColumns, idKey};
inline constexpr TableDef localContracts{"local_contracts", "LocalContract", "LocalContractsCompanion", contractsColumns, idKey};
inline constexpr TableDef localPendingItems{"local_pending_items", "LocalPendingItem", "LocalPendingItemsCompanion", pendingItemsColumns, idKey};
inline constexpr TableDef localImportBatches{"local_import_batches", "LocalImportBatche", "LocalImportBatchesCompanion", importBatchesColumns, idKey};
inline constexpr TableDef localScreenshots{"local_screenshots", "LocalScreenshot", "LocalScreenshotsCompanion", screenshotsColumns, idKey};
inline constexpr TableDef localSalesActions{"local_sales_actions", "LocalSalesAction", "LocalSalesActionsCompanion", salesActionsColumns, idKey};
inline constexpr TableDef localScheduleEvents{"local_schedule_events", "LocalScheduleEvent", "LocalScheduleEventsCompanion", scheduleEventsColumns, idKey};
inline constexpr TableDef localProducts{"local_products", "LocalProduct", "LocalProductsCompanion", productsColumns, idKey};
inline constexpr TableDef localQuotations{"local_quotations", "LocalQuotation", "LocalQuotationsCompanion", quotationsColumns, idKey};
inline constexpr TableDef localQuotationItems{"local_quotation_items", "LocalQuotationItem", "LocalQuotationItemsCompanion", quotationItemsColumns, idKey};
inline constexpr TableDef localEmbeddings{"local_embeddings", "LocalEmbedding", "LocalEmbeddingsCompanion", embeddingsColumns, idKey};
// From here on the row names end in Data instead of being a singular of the table name.
inline constexpr TableDef localSyncOutbox{"local_sync_outbox", "LocalSyncOutboxData", "LocalSyncOutboxCompanion", syncOutboxColumns, idKey};
// The first table with a key other than idKey; it has no id column at all.
inline constexpr TableDef localSyncMeta{"local_sync_meta", "LocalSyncMetaData", "LocalSyncMetaCompanion", syncMetaColumns, syncMetaKey};
inline constexpr TableDef localSyncConflict{"local_sync_conflict", "LocalSyncConflictData", "LocalSyncConflictCompanion", syncConflictColumns, syncConflictKey};
inline constexpr TableDef localIdMap{"local_id_map", "LocalIdMapData", "LocalIdMapCompanion", idMapColumns, idMapKey};

// Creation order of a new file.
inline constexpr const TableDef *allTables[] = {
    &localClients,     &localFollowups,     &localContacts,       &localProjects,     &localContracts,
    &localPendingItems, &localImportBatches, &localScreenshots,   &localSalesActions, &localScheduleEvents,
    &localProducts,    &localQuotations,    &localQuotationItems, &localEmbeddings,   &localSyncOutbox,
    &localSyncMeta,    &localSyncConflict,  &localIdMap,
};

// Creation order; the statements carry no IF NOT EXISTS, so they run only on
// a new file or after the name was found missing.
inline constexpr IndexDef allIndexes[] = {
    {"local_followups_company_idx", "CREATE INDEX local_followups_company_idx ON local_followups (company_id)"},
    {"local_contacts_client_idx", "CREATE INDEX local_contacts_client_idx ON local_contacts (client_id)"},
    {"local_projects_client_idx", "CREATE INDEX local_projects_client_idx ON local_projects (client_id)"},
    {"local_contracts_client_idx", "CREATE INDEX local_contracts_client_idx ON local_contracts (client_id)"},
    {"local_pending_items_status_idx", "CREATE INDEX local_pending_items_status_idx ON local_pending_items (status)"},
    {"local_import_batches_created_idx", "CREATE INDEX local_import_batches_created_idx ON local_import_batches (created_at)"},
    {"local_screenshots_hash_idx", "CREATE INDEX local_screenshots_hash_idx ON local_screenshots (hash)"},
    {"local_screenshots_followup_idx", "CREATE INDEX local_screenshots_followup_idx ON local_screenshots (followup_id)"},
    {"local_sales_actions_status_idx", "CREATE INDEX local_sales_actions_status_idx ON local_sales_actions (status)"},
    {"local_sales_actions_client_idx", "CREATE INDEX local_sales_actions_client_idx ON local_sales_actions (client_id)"},
    {"local_embeddings_updated_idx", "CREATE INDEX local_embeddings_updated_idx ON local_embeddings (updated_at)"},
    {"local_sync_outbox_entity_idx", "CREATE INDEX local_sync_outbox_entity_idx ON local_sync_outbox (entity_type, entity_id)"},
    {"local_sync_conflict_entity_idx", "CREATE INDEX local_sync_conflict_entity_idx ON local_sync_conflict (entity_type, entity_id)"},
};

} // namespace schema

// nullptr for a name that is not one of the tables.
[[nodiscard]] const TableDef *tableNamed(std::string_view name);

} // namespace corvana::localdb
