/*
 * Manages the client table's column list: the built-in defaults, the stored JSON form and the
 * columns made from a space's custom fields. Loading leaves out other spaces' columns and appends
 * missing defaults, while saving puts those spaces' entries back behind the current list. Merging
 * with the field definitions adds or refreshes custom columns, and a separate call removes those
 * whose definition is gone. The caller owns the vector being changed; what the functions share is
 * one preferences entry and the session's tenant id.
 */
#include "app/crm/clients/list/client_columns.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"

#include <algorithm>
#include <exception>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ContactList");

// A missing value is written as an explicit null, so its key is present in the entry either way.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// Makes an empty string and a missing value the same, which the comparison in
// mergeDefinitionsIntoColumns relies on.
std::optional<QString> nonEmptyCell(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// Custom-field columns belong to the space whose field they show; the one
// stored list carries every space's, each tagged with its tenant id.
const char *const kTenantKey = "tenant_id";

// Read from the session on each call, so a load or save follows the space that is current at that
// moment.
std::optional<QString> currentTenant()
{
    return ApiClient::instance().session().tenantId;
}

// Another space's custom column: tagged, and not with this space's tenant.
bool belongsElsewhere(const Json &entry, const std::optional<QString> &tenant)
{
    // The object test must come first, because value() works only on objects. An entry that fails
    // it does not count as another space's, so loading passes it on to fromJson, which throws.
    if (!entry.is_object() || !entry.value("is_custom", false))
        return false;
    const auto it = entry.find(kTenantKey);
    if (it == entry.end() || !it->is_string())
        return false; // stored before columns were kept per space: the current one's
    // Without a tenant in the session, a tagged custom column counts as another space's: it is not
    // loaded, and a save carries it over unchanged.
    return !tenant || QString::fromStdString(it->get<std::string>()) != *tenant;
}

QString columnsLine(const ClientColumns &columns)
{
    QStringList parts;
    for (const ClientColumn &c : columns)
        parts.append(c.id + QLatin1Char(':') + c.displayLabel());
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The tenant tag is not part of this form; saveClientListColumns adds it to custom columns, and
// fromJson does not read it.
Json ClientColumn::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["default_label"] = defaultLabel.toStdString();
    out["custom_label"] = optionalText(customLabel);
    out["width"] = width;
    out["visible"] = visible;
    out["is_custom"] = isCustom;
    out["custom_type"] = optionalText(customType);
    out["custom_options"] = optionalText(customOptions);
    return out;
}

// Only the id is required. The label falls back from "default_label" to "label" to the id, so an
// entry holding just the id "x" becomes a visible column labelled "x", 120 wide and not custom.
ClientColumn ClientColumn::fromJson(const Json &value)
{
    const JsonReader reader = readObject(value, QStringLiteral("column"));
    ClientColumn c;
    c.id = reader.text("id");
    c.defaultLabel = reader.optText("default_label").value_or(reader.optText("label").value_or(c.id));
    c.customLabel = reader.optText("custom_label");
    c.width = reader.optNumber("width").value_or(120.0);
    c.visible = reader.boolOr("visible", true);
    c.isCustom = reader.boolOr("is_custom", false);
    c.customType = reader.optText("custom_type");
    c.customOptions = reader.optText("custom_options");
    return c;
}

ClientColumns defaultClientColumns()
{
    struct Row
    {
        const char16_t *id;
        const char16_t *label;
        double width;
        bool visible;
    };
    // The row order is the column order of a fresh list. Each id needs a matching branch in
    // clientCell, which shows the dash for ids it does not know.
    static constexpr Row rows[] = {
        {u"name", u"公司名称", 180, true},        {u"level", u"等级", 60, true},
        {u"stage", u"销售阶段", 100, true},       {u"industry", u"行业", 140, true},
        {u"size", u"规模", 100, false},           {u"mainBusiness", u"主营业务", 200, false},
        {u"phone", u"电话", 120, false},          {u"website", u"官网", 150, false},
        {u"city", u"城市", 80, true},             {u"address", u"地址", 200, false},
        {u"contacts", u"联系人", 150, true},      {u"projects", u"商机", 80, true},
        {u"contracts", u"合同", 80, true},        {u"followups", u"跟进次数", 80, true},
        {u"latestFollowup", u"最新跟进", 200, true}, {u"lastActivity", u"最新更新", 120, true},
        {u"createdAt", u"创建时间", 140, true},   {u"tags", u"标签", 150, false},
        {u"notes", u"备注", 200, false},
    };
    ClientColumns out;
    out.reserve(std::size(rows));
    for (const Row &r : rows) {
        ClientColumn c;
        c.id = QString::fromUtf16(r.id);
        c.defaultLabel = QString::fromUtf16(r.label);
        c.width = r.width;
        c.visible = r.visible;
        out.push_back(std::move(c));
    }
    return out;
}

// Built-in columns missing here, such as stage, contacts and the counts, are not offered by
// editableClientColumns.
const QStringList &editableClientFieldIds()
{
    static const QStringList ids{
        QStringLiteral("name"),    QStringLiteral("level"),        QStringLiteral("industry"),
        QStringLiteral("size"),    QStringLiteral("mainBusiness"), QStringLiteral("phone"),
        QStringLiteral("website"), QStringLiteral("city"),         QStringLiteral("address"),
        QStringLiteral("tags"),    QStringLiteral("notes"),
    };
    return ids;
}

ClientColumns editableClientColumns(const QList<CustomFieldDef> &definitions)
{
    ClientColumns out;
    // The returned vector is a temporary that lives until the loop ends, so its elements can be
    // moved out.
    for (ClientColumn &c : defaultClientColumns()) {
        if (editableClientFieldIds().contains(c.id))
            out.push_back(std::move(c));
    }
    for (const CustomFieldDef &d : definitions) {
        ClientColumn c;
        c.id = d.id;
        c.defaultLabel = d.fieldName;
        c.isCustom = true;
        c.customType = d.fieldType;
        // Taken over as it is, empty string included, whereas the merge turns empty options into
        // none.
        c.customOptions = d.fieldOptions;
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<ClientColumns> loadClientListColumns()
{
    try {
        const std::optional<QString> stored = PreferencesStore::instance().getString(clientListColumnsKey);
        if (!stored)
            return std::nullopt;
        const std::optional<Json> decoded = json::parse(*stored);
        // Thrown to reach the catch below, so unreadable text is logged as an error, while valid
        // JSON that is no array gives none silently. One entry that fromJson rejects ends in the
        // same catch and discards the whole list.
        if (!decoded)
            throw FormatError("not JSON");
        if (!decoded->is_array())
            return std::nullopt;
        const std::optional<QString> tenant = currentTenant();
        ClientColumns columns;
        for (const Json &entry : *decoded) {
            if (!belongsElsewhere(entry, tenant))
                columns.push_back(ClientColumn::fromJson(entry));
        }
        // Missing defaults go to the end with their default width and visibility, leaving the
        // stored order alone. With 17 of the 19 built-in columns stored, two are appended.
        for (ClientColumn &d : defaultClientColumns()) {
            if (!findColumn(columns, d.id))
                columns.push_back(std::move(d));
        }
        Logger::debug(QStringLiteral("加载已保存的列配置: ") + columnsLine(columns), kTag);
        return columns;
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("列配置加载失败"), kTag, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void saveClientListColumns(const ClientColumns &columns)
{
    const std::optional<QString> tenant = currentTenant();
    Json list = Json::array();
    for (const ClientColumn &c : columns) {
        Json entry = c.toJson();
        // Only custom columns are tagged, since built-in ones are loaded whatever the space.
        if (c.isCustom && tenant)
            entry[kTenantKey] = tenant->toStdString();
        list.push_back(std::move(entry));
    }
    // Other spaces' custom columns stay stored for when the user switches back.
    if (const std::optional<QString> stored = PreferencesStore::instance().getString(clientListColumnsKey)) {
        // This has to happen before setString replaces the entry. Stored text that is no JSON
        // array contributes nothing and is overwritten.
        const std::optional<Json> decoded = json::parse(*stored);
        if (decoded && decoded->is_array()) {
            for (const Json &entry : *decoded) {
                // The current space's stored entries are skipped, so a column the caller removed
                // from its list also disappears from the store.
                if (belongsElsewhere(entry, tenant))
                    list.push_back(entry);
            }
        }
    }
    // A failed write is only logged; the caller's list stays as it is.
    if (!PreferencesStore::instance().setString(clientListColumnsKey, json::dump(list)))
        Logger::warning(QStringLiteral("保存列配置失败（可忽略）"), kTag);
}

// Matches by id. An unknown definition becomes a visible column at the end, 120 wide; a known one
// gets a new label, type and options, while its custom label, width, visibility and position stay
// as the user left them.
void mergeDefinitionsIntoColumns(const QList<CustomFieldDef> &definitions, ClientColumns &columns)
{
    for (const CustomFieldDef &d : definitions) {
        const std::optional<QString> options = nonEmptyCell(d.fieldOptions);
        auto it = std::find_if(columns.begin(), columns.end(), [&](const ClientColumn &c) { return c.id == d.id; });
        if (it == columns.end()) {
            ClientColumn c;
            c.id = d.id;
            c.defaultLabel = d.fieldName;
            c.isCustom = true;
            c.customType = d.fieldType;
            c.customOptions = options;
            columns.push_back(std::move(c));
            continue;
        }
        if (!it->isCustom)
            continue; // a definition may not take over a built-in column
        // Options are compared after nonEmptyCell, so a stored empty string against a definition
        // without options is no difference.
        if (it->defaultLabel != d.fieldName || it->customType != std::optional<QString>(d.fieldType)
            || nonEmptyCell(it->customOptions) != options) {
            it->defaultLabel = d.fieldName;
            it->customType = d.fieldType;
            it->customOptions = options;
        }
    }
}

// Built-in columns stay whatever the definitions say. An empty list removes every custom column,
// so a failed load must not be passed on as an empty list.
QStringList dropColumnsWithoutDefinition(const QList<CustomFieldDef> &definitions, ClientColumns &columns)
{
    QStringList dropped;
    // The predicate also collects the ids, which works because erase_if calls it exactly once per
    // element.
    std::erase_if(columns, [&](const ClientColumn &c) {
        if (!c.isCustom)
            return false;
        const bool known = std::any_of(definitions.cbegin(), definitions.cend(),
                                       [&c](const CustomFieldDef &d) { return d.id == c.id; });
        if (!known)
            dropped.append(c.id);
        return !known;
    });
    return dropped;
}

// Both references are used across the await, so the client and the columns must outlive the task.
// The columns change only after a successful load; on failure they stay as they were.
QCoro::Task<std::optional<QList<CustomFieldDef>>> mergeCustomFieldColumns(ApiClient &client, ClientColumns &columns)
{
    if (isLocalDataMode())
        co_return QList<CustomFieldDef>{};
    try {
        auto loading = CustomFieldService::loadDefinitions(client);
        std::optional<QList<CustomFieldDef>> definitions = co_await loading;
        if (!definitions)
            co_return std::nullopt;
        mergeDefinitionsIntoColumns(*definitions, columns);
        co_return definitions;
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("加载自定义字段定义失败"), kTag, QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// The pointer leads into the vector, so adding or removing columns can leave it dangling; use it
// before the list changes.
const ClientColumn *findColumn(const ClientColumns &columns, const QString &id)
{
    for (const ClientColumn &c : columns) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// Returns copies in list order; changing them does not touch the source list.
ClientColumns visibleColumns(const ClientColumns &columns)
{
    ClientColumns out;
    for (const ClientColumn &c : columns) {
        if (c.visible)
            out.push_back(c);
    }
    return out;
}

} // namespace corvana
