#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/crm/clients/list/client_columns.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

struct ClientQuery;

enum class SortOrder { none = 0, asc = 1, desc = 2 };

[[nodiscard]] QString sortOrderText(SortOrder order); // "SortOrder.asc"
[[nodiscard]] SortOrder nextSortOrder(SortOrder order);

// One column's filter and sort; changed by copying.
struct ColumnFilter
{
    QString columnId;
    std::optional<QString> searchKeyword{};
    std::optional<QStringList> selectedValues{};
    std::optional<DateTime> dateFrom{};
    std::optional<DateTime> dateTo{};
    std::optional<QString> numberFrom{};
    std::optional<QString> numberTo{};
    SortOrder sortOrder = SortOrder::none;

    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isActiveOrSorted() const { return isActive() || sortOrder != SortOrder::none; }
    [[nodiscard]] Json toJson() const;
    // Throws JsonReadError / FormatError for an unreadable entry or a sort index outside 0..2.
    [[nodiscard]] static ColumnFilter fromJson(const Json &value);

    friend bool operator==(const ColumnFilter &, const ColumnFilter &) = default;
};

// The page's filters by column id, in insertion order.
class ColumnFilters
{
public:
    [[nodiscard]] const ColumnFilter *find(const QString &columnId) const;
    // The entry of the column, made (empty) when it has none.
    ColumnFilter &entry(const QString &columnId);
    void remove(const QString &columnId);
    void clear() { m_items.clear(); }
    [[nodiscard]] bool isEmpty() const { return m_items.empty(); }
    [[nodiscard]] int activeCount() const;
    [[nodiscard]] const std::vector<ColumnFilter> &items() const { return m_items; }
    std::vector<ColumnFilter> &items() { return m_items; }

    friend bool operator==(const ColumnFilters &, const ColumnFilters &) = default;

private:
    std::vector<ColumnFilter> m_items;
};

struct ColumnFilterKinds
{
    bool options = false;
    bool dateRange = false;
    bool numberRange = false;
    bool keyword = false;
};

[[nodiscard]] ColumnFilterKinds filterKindsFor(const ClientColumn &column);
[[nodiscard]] bool isSortableColumn(const QString &columnId, bool isCustom, bool localDataMode);
[[nodiscard]] QString filterStatusText(int activeFilters, bool sorted);

inline const QString clientListFiltersKey = QStringLiteral("company_list_filters_v1");

struct RestoredClientFilters
{
    ColumnFilters filters;
    std::optional<QString> sortColumn;
    SortOrder sortOrder = SortOrder::none;
    bool sortCleared = false; // an unsortable stored sort was dropped: store again
};

void saveClientListFilters(const ColumnFilters &filters);
// Nothing when none is stored or the stored text is unreadable (logged).
[[nodiscard]] std::optional<RestoredClientFilters> loadClientListFilters(const ClientColumns &columns);

// Value counts of the last loaded page, by group ("level" … "size", custom
// field ids), each group's values in the order they came.
struct FacetValues
{
    QStringList values;
    QHash<QString, qint64> counts;
};
using ClientFacets = QMap<QString, FacetValues>;
// The five built-in groups always present; nothing for a page without facets.
[[nodiscard]] ClientFacets clientFacetsOf(const std::optional<Json> &facets);

// The query's filter texts of the filters (keys "filter_…"), none empty.
[[nodiscard]] QMap<QString, QString> buildClientFilterQuery(const ColumnFilters &filters, const ClientColumns &columns);
// The list's filters and keyword as a query, without paging, order or facets:
// what the list shows and what its exports hold.
[[nodiscard]] ClientQuery buildClientQuery(const ColumnFilters &filters, const ClientColumns &columns,
                                           const std::optional<QString> &keyword);

} // namespace corvana
