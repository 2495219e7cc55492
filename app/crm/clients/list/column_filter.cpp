/*
 * Holds the client list's per-column filters and turns them into three things: stored preference
 * text, request parameters and the wording of the status line. ColumnFilters is a small list
 * searched by column id; saving writes each entry as JSON, and loading rebuilds the list and
 * checks the stored sort against the current columns. For a request, buildClientQuery calls
 * buildClientFilterQuery and then copies some of its results into separate query fields. The
 * column ids spelled out in the kind, sort and query functions have to agree, since nothing else
 * ties them together.
 */
#include "app/crm/clients/list/column_filter.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/record/client_repository.h"

#include <exception>

namespace corvana {

namespace {

const QString kFilterTag = QStringLiteral("ContactList");

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json optionalDate(const std::optional<DateTime> &value)
{
    return value ? Json(value->toIso8601String().toStdString()) : Json(nullptr);
}

// An absent date is fine and gives nothing, but a text that does not parse throws, so a damaged
// bound is not silently read as "no limit".
std::optional<DateTime> readDate(const JsonReader &reader, const char *key)
{
    const std::optional<QString> text = reader.optText(key);
    if (!text)
        return std::nullopt;
    std::optional<DateTime> date = tryParseDateTime(*text);
    if (!date)
        throw FormatError("unreadable date");
    return date;
}

// Whitespace counts as blank, so a keyword of three spaces neither marks a column as filtered nor
// reaches the query.
bool notBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

bool notEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The first ten characters of an ISO 8601 text are the calendar day: "2024-03-05T14:30:00" becomes
// "2024-03-05". The time of day is dropped, so the query works in whole days.
QString dayOf(const DateTime &date)
{
    return date.toIso8601String().left(10);
}

} // namespace

QString sortOrderText(SortOrder order)
{
    switch (order) {
    case SortOrder::asc:
        return QStringLiteral("SortOrder.asc");
    case SortOrder::desc:
        return QStringLiteral("SortOrder.desc");
    case SortOrder::none:
        break;
    }
    return QStringLiteral("SortOrder.none");
}

// One step of the cycle none, asc, desc, none; three steps lead back to the start.
SortOrder nextSortOrder(SortOrder order)
{
    switch (order) {
    case SortOrder::none:
        return SortOrder::asc;
    case SortOrder::asc:
        return SortOrder::desc;
    case SortOrder::desc:
        break;
    }
    return SortOrder::none;
}

// Sorting alone does not make a filter active; isActiveOrSorted covers that case. An empty
// selection list counts the same as no selection.
bool ColumnFilter::isActive() const
{
    return notBlank(searchKeyword) || (selectedValues && !selectedValues->isEmpty()) || dateFrom || dateTo
        || numberFrom || numberTo;
}

Json ColumnFilter::toJson() const
{
    Json out = Json::object();
    out["columnId"] = columnId.toStdString();
    out["searchKeyword"] = optionalText(searchKeyword);
    // Unset and empty stay distinct here: no selection is written as null, an empty selection as
    // an empty list.
    out["selectedValues"] = selectedValues ? json::fromStringList(*selectedValues) : Json(nullptr);
    out["dateFrom"] = optionalDate(dateFrom);
    out["dateTo"] = optionalDate(dateTo);
    out["numberFrom"] = optionalText(numberFrom);
    out["numberTo"] = optionalText(numberTo);
    // The sort is stored as its enum number, so renumbering SortOrder would change the meaning of
    // filters already saved.
    out["sortOrder"] = static_cast<int>(sortOrder);
    return out;
}

ColumnFilter ColumnFilter::fromJson(const Json &value)
{
    const JsonReader reader = readObject(value, QStringLiteral("filter"));
    ColumnFilter f;
    f.columnId = reader.text("columnId");
    f.searchKeyword = reader.optText("searchKeyword");
    // A missing key and an explicit null both leave the selection unset; any other value that is
    // not a list is refused.
    if (reader.has("selectedValues") && !reader.at("selectedValues").is_null()) {
        const Json &list = reader.at("selectedValues");
        if (!list.is_array())
            throw FormatError("selectedValues is no list");
        QStringList values;
        for (const Json &v : list)
            values.append(json::textOf(v));
        f.selectedValues = values;
    }
    f.dateFrom = readDate(reader, "dateFrom");
    f.dateTo = readDate(reader, "dateTo");
    f.numberFrom = reader.optText("numberFrom");
    f.numberTo = reader.optText("numberTo");
    // A missing sort reads as 0, which is none. The range is checked before the cast because a
    // stored 3, for example, would otherwise become a SortOrder that matches no enumerator.
    const qint64 index = reader.optInteger("sortOrder").value_or(0);
    if (index < 0 || index > 2)
        throw FormatError("sort index out of range");
    f.sortOrder = static_cast<SortOrder>(index);
    return f;
}

// The pointer aims into the vector, so it holds only until an entry is added or removed.
const ColumnFilter *ColumnFilters::find(const QString &columnId) const
{
    for (const ColumnFilter &f : m_items) {
        if (f.columnId == columnId)
            return &f;
    }
    return nullptr;
}

ColumnFilter &ColumnFilters::entry(const QString &columnId)
{
    for (ColumnFilter &f : m_items) {
        if (f.columnId == columnId)
            return f;
    }
    // Adding can move the whole vector, which invalidates references and pointers handed out
    // earlier by entry() or find(). Only the id is set; the other members keep their defaults, so
    // a new entry is neither active nor sorted.
    m_items.push_back(ColumnFilter{columnId});
    return m_items.back();
}

void ColumnFilters::remove(const QString &columnId)
{
    std::erase_if(m_items, [&](const ColumnFilter &f) { return f.columnId == columnId; });
}

int ColumnFilters::activeCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const ColumnFilter &f) { return f.isActive(); }));
}

// A custom column is judged by its field type, a built-in one by its id. An unknown type or id
// leaves every kind false. The built-in ids must match those that buildClientFilterQuery maps, or
// a filter could be offered that never reaches the query.
ColumnFilterKinds filterKindsFor(const ClientColumn &column)
{
    ColumnFilterKinds kinds;
    if (column.isCustom) {
        const QString type = column.customType.value_or(QString());
        kinds.options = isChoiceFieldType(type);
        kinds.dateRange = type == u"date";
        kinds.numberRange = type == u"number";
        kinds.keyword = type == u"text";
        return kinds;
    }
    static const QStringList options{QStringLiteral("level"), QStringLiteral("stage"), QStringLiteral("industry"),
                                     QStringLiteral("city"), QStringLiteral("size")};
    static const QStringList dates{QStringLiteral("createdAt"), QStringLiteral("lastActivity")};
    static const QStringList numbers{QStringLiteral("followups"), QStringLiteral("projects"),
                                     QStringLiteral("contracts")};
    static const QStringList keywords{QStringLiteral("name"),    QStringLiteral("mainBusiness"),
                                      QStringLiteral("phone"),   QStringLiteral("website"),
                                      QStringLiteral("address"), QStringLiteral("tags"),
                                      QStringLiteral("notes"),   QStringLiteral("latestFollowup"),
                                      QStringLiteral("contacts")};
    kinds.options = options.contains(column.id);
    kinds.dateRange = dates.contains(column.id);
    kinds.numberRange = numbers.contains(column.id);
    kinds.keyword = keywords.contains(column.id);
    return kinds;
}

// Custom columns are refused before any id is compared. The second list counts only in local data
// mode, so "phone" is sortable there and nowhere else, while "tags" is in neither list.
bool isSortableColumn(const QString &columnId, bool isCustom, bool localDataMode)
{
    if (isCustom)
        return false;
    static const QStringList everywhere{
        QStringLiteral("name"),      QStringLiteral("level"),          QStringLiteral("industry"),
        QStringLiteral("city"),      QStringLiteral("size"),           QStringLiteral("mainBusiness"),
        QStringLiteral("followups"), QStringLiteral("projects"),       QStringLiteral("contracts"),
        QStringLiteral("contacts"),  QStringLiteral("latestFollowup"), QStringLiteral("stage"),
        QStringLiteral("createdAt"), QStringLiteral("lastActivity"),
    };
    static const QStringList localOnly{QStringLiteral("phone"), QStringLiteral("website"),
                                       QStringLiteral("address"), QStringLiteral("notes")};
    return everywhere.contains(columnId) || (localDataMode && localOnly.contains(columnId));
}

// With two filters and a sort the result is "已筛选 2 列 · 已排序"; with a sort alone the zero count is
// left out and only "已排序" remains.
QString filterStatusText(int activeFilters, bool sorted)
{
    const QString filtered = QStringLiteral("已筛选 ") + QString::number(activeFilters) + QStringLiteral(" 列");
    if (!sorted)
        return filtered;
    if (activeFilters == 0)
        return QStringLiteral("已排序");
    return filtered + QStringLiteral(" · 已排序");
}

void saveClientListFilters(const ColumnFilters &filters)
{
    // An empty filter list is still written, as an empty object; it later loads as a result
    // without filters, not as "nothing stored".
    Json out = Json::object();
    for (const ColumnFilter &f : filters.items())
        out[f.columnId.toStdString()] = f.toJson();
    if (!PreferencesStore::instance().setString(clientListFiltersKey, json::dump(out)))
        Logger::warning(QStringLiteral("保存筛选设置失败（可忽略）"), kFilterTag);
}

std::optional<RestoredClientFilters> loadClientListFilters(const ClientColumns &columns)
{
    // The try spans the whole load, so a single unreadable entry discards all stored filters and
    // the caller gets the same answer as when none are stored, plus a log line.
    try {
        const std::optional<QString> stored = PreferencesStore::instance().getString(clientListFiltersKey);
        if (!stored)
            return std::nullopt;
        const std::optional<Json> decoded = json::parse(*stored);
        if (!decoded || !decoded->is_object())
            throw FormatError("not a JSON object");
        RestoredClientFilters out;
        for (const auto &[key, value] : decoded->items()) {
            ColumnFilter f = ColumnFilter::fromJson(value);
            // An entry saved without its own id takes the key it was stored under.
            f.columnId = f.columnId.isEmpty() ? json::toQString(key) : f.columnId;
            out.filters.entry(json::toQString(key)) = f;
        }
        // Iterates by reference because clearing an unusable sort must reach the filters that are
        // returned.
        for (ColumnFilter &f : out.filters.items()) {
            if (f.sortOrder == SortOrder::none)
                continue;
            const ClientColumn *column = findColumn(columns, f.columnId);
            // A sort stored in local data mode may no longer be allowed now, for example one on
            // "phone". A column not found is treated as built-in and then has to pass by its id
            // alone.
            if (isSortableColumn(f.columnId, column && column->isCustom, isLocalDataMode())) {
                out.sortColumn = f.columnId;
                out.sortOrder = f.sortOrder;
            } else {
                f.sortOrder = SortOrder::none;
                out.sortCleared = true;
            }
            // The first entry that carries a sort settles it; later entries are not looked at.
            break;
        }
        return out;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("加载筛选设置失败（可忽略）"), kFilterTag,
                        Json{{"error", std::string(e.what())}});
        return std::nullopt;
    }
}

ClientFacets clientFacetsOf(const std::optional<Json> &facets)
{
    ClientFacets out;
    if (!facets || !facets->is_object())
        return out;
    // The list keeps the order of the values, which the hash cannot; the hash gives the count for
    // a value. A count that is not a number becomes 0, but its value is still listed.
    auto read = [](const Json &group) {
        FacetValues values;
        if (!group.is_object())
            return values;
        for (const auto &[value, count] : group.items()) {
            values.values.append(json::toQString(value));
            values.counts.insert(json::toQString(value), count.is_number() ? count.get<qint64>() : 0);
        }
        return values;
    };
    // A group the reply lacks is inserted empty, so lookups of these five succeed whenever facets
    // is an object.
    for (const char *group : {"level", "stage", "industry", "city", "size"})
        out.insert(QString::fromLatin1(group), facets->contains(group) ? read(facets->at(group)) : FacetValues{});
    if (const auto custom = facets->find("custom_fields"); custom != facets->end() && custom->is_object()) {
        for (const auto &[key, group] : custom->items())
            out.insert(json::toQString(key), read(group));
    }
    return out;
}

QMap<QString, QString> buildClientFilterQuery(const ColumnFilters &filters, const ClientColumns &columns)
{
    QMap<QString, QString> out;
    auto keyword = [&](const QString &column, const QString &key) {
        if (const ColumnFilter *f = filters.find(column); f && notBlank(f->searchKeyword))
            out.insert(key, f->searchKeyword->trimmed());
    };
    // Several choices share one parameter: selecting A and B for "level" gives filter_level =
    // "A,B".
    auto values = [&](const QString &column, const QString &key) {
        if (const ColumnFilter *f = filters.find(column); f && f->selectedValues && !f->selectedValues->isEmpty())
            out.insert(key, f->selectedValues->join(QLatin1Char(',')));
    };
    auto dates = [&](const QString &column, const QString &from, const QString &to) {
        if (const ColumnFilter *f = filters.find(column)) {
            if (f->dateFrom)
                out.insert(from, dayOf(*f->dateFrom));
            if (f->dateTo)
                out.insert(to, dayOf(*f->dateTo));
        }
    };
    // Each bound is sent independently: "followups" from 2 without an upper bound yields only
    // filter_followups_from = "2".
    auto numbers = [&](const QString &column, const QString &prefix) {
        if (const ColumnFilter *f = filters.find(column)) {
            if (notEmpty(f->numberFrom))
                out.insert(prefix + QStringLiteral("_from"), *f->numberFrom);
            if (notEmpty(f->numberTo))
                out.insert(prefix + QStringLiteral("_to"), *f->numberTo);
        }
    };
    keyword(QStringLiteral("name"), QStringLiteral("filter_name"));
    for (const char16_t *id : {u"level", u"stage", u"industry", u"city", u"size"})
        values(QString::fromUtf16(id), QStringLiteral("filter_") + QString::fromUtf16(id));
    dates(QStringLiteral("createdAt"), QStringLiteral("filter_created_from"), QStringLiteral("filter_created_to"));
    dates(QStringLiteral("lastActivity"), QStringLiteral("filter_activity_from"), QStringLiteral("filter_activity_to"));
    const std::pair<const char16_t *, const char16_t *> keywordKeys[] = {
        {u"mainBusiness", u"filter_main_business"},
        {u"phone", u"filter_phone"},
        {u"website", u"filter_website"},
        {u"address", u"filter_address"},
        {u"tags", u"filter_tags"},
        {u"notes", u"filter_notes"},
        {u"contacts", u"filter_contacts"},
        {u"latestFollowup", u"filter_latest_followup"},
    };
    for (const auto &[id, key] : keywordKeys)
        keyword(QString::fromUtf16(id), QString::fromUtf16(key));
    for (const char16_t *id : {u"followups", u"projects", u"contracts"})
        numbers(QString::fromUtf16(id), QStringLiteral("filter_") + QString::fromUtf16(id));

    // Custom fields travel together in one JSON parameter keyed by column id. The loop runs over
    // the given columns, so a filter whose custom column is not among them is not sent.
    Json custom = Json::object();
    for (const ClientColumn &column : columns) {
        if (!column.isCustom)
            continue;
        const ColumnFilter *f = filters.find(column.id);
        if (!f || !f->isActiveOrSorted())
            continue;
        const QString type = column.customType.value_or(QString());
        Json small = Json::object();
        // The field type decides which members are read, so values of another kind left in the
        // same filter are ignored.
        if (isChoiceFieldType(type)) {
            if (f->selectedValues && !f->selectedValues->isEmpty())
                small["selectedValues"] = json::fromStringList(*f->selectedValues);
        } else if (type == u"text") {
            if (notBlank(f->searchKeyword))
                small["searchKeyword"] = f->searchKeyword->trimmed().toStdString();
        } else if (type == u"number") {
            if (notEmpty(f->numberFrom))
                small["numberFrom"] = f->numberFrom->toStdString();
            if (notEmpty(f->numberTo))
                small["numberTo"] = f->numberTo->toStdString();
        } else if (type == u"date") {
            if (f->dateFrom)
                small["dateFrom"] = dayOf(*f->dateFrom).toStdString();
            if (f->dateTo)
                small["dateTo"] = dayOf(*f->dateTo).toStdString();
        }
        // A filter that is only sorted passes the check above but adds nothing here, so its column
        // is left out; if all are left out, the parameter itself is omitted.
        if (!small.empty())
            custom[column.id.toStdString()] = small;
    }
    if (!custom.empty())
        out.insert(QStringLiteral("filter_custom_fields"), json::dump(custom));
    return out;
}

ClientQuery buildClientQuery(const ColumnFilters &filters, const ClientColumns &columns,
                             const std::optional<QString> &keyword)
{
    ClientQuery q;
    q.filters = buildClientFilterQuery(filters, columns);
    // Reads back from the finished map, so these fields hold exactly the text sent as filter
    // parameters; a key that was not produced becomes an unset field.
    auto pick = [&q](const char *key) -> std::optional<QString> {
        const auto it = q.filters.constFind(QString::fromLatin1(key));
        return it == q.filters.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    q.levels = pick("filter_level");
    q.stages = pick("filter_stage");
    q.industries = pick("filter_industry");
    q.cities = pick("filter_city");
    q.sizes = pick("filter_size");
    q.search = keyword;
    return q;
}

} // namespace corvana
