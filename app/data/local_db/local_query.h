#pragma once

#include "app/data/local_db/local_tables.h"

#include <optional>
#include <string_view>
#include <vector>

namespace corvana {

enum class CompareOp { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, isNull, isNotNull, like, notLike, in };

// Conditions joined by AND over the columns of the statement's table. Columns
// are named by index or handle, never by text from outside; every value is bound.
class LocalFilter
{
public:
    struct Condition
    {
        int column;
        CompareOp op;
        std::vector<LocalValue> values;
    };

    LocalFilter &where(int column, CompareOp op, LocalValue value = std::monostate{});
    LocalFilter &whereIn(int column, std::vector<LocalValue> values);

    template<typename Table, typename T, typename U>
    LocalFilter &where(Column<Table, T> c, CompareOp op, U &&value)
    {
        using Inner = typename localdb::detail::Unwrap<T>::type;
        return where(c.index, op, LocalValue(Inner(std::forward<U>(value))));
    }
    template<typename Table, typename T>
    LocalFilter &where(Column<Table, T> c, CompareOp op)
    {
        return where(c.index, op);
    }

    [[nodiscard]] const std::vector<Condition> &conditions() const { return m_conditions; }
    [[nodiscard]] bool isEmpty() const { return m_conditions.empty(); }

private:
    std::vector<Condition> m_conditions;
};

// A select over one table: filter, ordering and paging.
class LocalQuery
{
public:
    // Sorting by the implicit rowid, the order of insertion.
    static constexpr int rowidColumn = -1;

    struct Order
    {
        int column;
        bool descending;
    };

    explicit LocalQuery(const localdb::TableDef &table)
        : m_table(&table)
    {
    }
    template<typename Table>
    [[nodiscard]] static LocalQuery of()
    {
        return LocalQuery(Table::def);
    }

    [[nodiscard]] LocalFilter &filter() { return m_filter; }
    [[nodiscard]] const LocalFilter &filter() const { return m_filter; }
    LocalQuery &setFilter(LocalFilter filter)
    {
        m_filter = std::move(filter);
        return *this;
    }

    template<typename Table, typename T, typename U>
    LocalQuery &where(Column<Table, T> c, CompareOp op, U &&value)
    {
        m_filter.where(c, op, std::forward<U>(value));
        return *this;
    }

    LocalQuery &orderBy(int column, bool descending = false);
    template<typename Table, typename T>
    LocalQuery &orderBy(Column<Table, T> c, bool descending = false)
    {
        return orderBy(c.index, descending);
    }
    // Sort keys from a screen: only a column of this table is accepted (throws
    // std::invalid_argument otherwise), so the text never reaches the SQL.
    LocalQuery &orderByName(std::string_view column, bool descending = false);
    LocalQuery &orderByRowid(bool descending = false) { return orderBy(rowidColumn, descending); }
    LocalQuery &limit(qint64 count, qint64 offset = 0);

    [[nodiscard]] const localdb::TableDef &table() const { return *m_table; }
    [[nodiscard]] const std::vector<Order> &order() const { return m_order; }
    [[nodiscard]] std::optional<qint64> limitCount() const { return m_limit; }
    [[nodiscard]] qint64 offset() const { return m_offset; }

private:
    const localdb::TableDef *m_table;
    LocalFilter m_filter;
    std::vector<Order> m_order;
    std::optional<qint64> m_limit;
    qint64 m_offset = 0;
};

} // namespace corvana
