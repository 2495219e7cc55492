#pragma once

#include "app/data/local_db/local_tables.h"

#include <QMap>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace corvana {

// `is` and `isNot` are SQL's null-safe comparisons (summary IS NOT '' holds for
// NULL too). `like` and `notLike` take a pattern built with escapeLikeTerm:
// "\" is the escape character of every LIKE the module writes. `contains`
// (the column holds the text) and `containedIn` (the text holds the column)
// compare exactly, case included, through instr.
// `inSubquery`: the column is among one column of another select's rows.
enum class CompareOp { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, isNull, isNotNull, like, notLike, in, is, isNot, contains, containedIn, inSubquery };

// A column, or COALESCE over several columns of one kind; `nocase` compares
// and sorts text with COLLATE NOCASE. Columns are indexes of the statement's
// table, never text from outside.
struct LocalExpr
{
    std::vector<int> columns;
    bool nocase = false;
    // Surrounding blanks (spaces, tabs, line breaks, the ideographic space) removed.
    bool trim = false;

    static LocalExpr column(int index) { return LocalExpr{{index}, false}; }
    static LocalExpr coalesce(std::initializer_list<int> indexes) { return LocalExpr{indexes, false}; }
    template<typename Table, typename T>
    static LocalExpr of(Column<Table, T> c)
    {
        return column(c.index);
    }
    [[nodiscard]] LocalExpr noCase() const { return LocalExpr{columns, true, trim}; }
    [[nodiscard]] LocalExpr trimmed() const { return LocalExpr{columns, nocase, true}; }
};

class LocalQuery;

// Conditions joined by AND; OR groups nest further filters. An empty filter
// is TRUE, an OR group without alternatives FALSE. Every value is bound.
class LocalFilter
{
public:
    struct Condition
    {
        LocalExpr expr;
        CompareOp op = CompareOp::equal;
        std::vector<LocalValue> values;
        std::vector<LocalFilter> anyOf; // used when `isGroup`
        bool isGroup = false;
        std::shared_ptr<const LocalQuery> subquery{}; // with `inSubquery`
        int subqueryColumn = -1;
    };

    LocalFilter &where(int column, CompareOp op, LocalValue value = std::monostate{});
    LocalFilter &where(const LocalExpr &expr, CompareOp op, LocalValue value = std::monostate{});
    LocalFilter &whereIn(int column, std::vector<LocalValue> values);
    LocalFilter &whereIn(const LocalExpr &expr, std::vector<LocalValue> values);
    LocalFilter &whereInTexts(int column, const QStringList &values);
    // column IN (SELECT selectColumn FROM the query's table WHERE its filter):
    // no list of values, so no limit on how many rows match. Order and paging
    // of the query are ignored.
    LocalFilter &whereInSubquery(int column, const LocalQuery &query, int selectColumn);
    // expr LIKE '%' + term + '%' with "%", "_" and "\" in the term matched literally.
    LocalFilter &containsTerm(const LocalExpr &expr, const QString &term);
    // (a) OR (b) OR …
    LocalFilter &anyOf(std::vector<LocalFilter> alternatives);
    // Appends the other filter's conditions (AND).
    LocalFilter &allOf(const LocalFilter &other);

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
    template<typename Table, typename T>
    LocalFilter &containsTerm(Column<Table, T> c, const QString &term)
    {
        return containsTerm(LocalExpr::of(c), term);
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
    struct Order
    {
        LocalExpr expr;
        bool descending = false;
        bool rowid = false;     // the implicit rowid, the order of insertion
        bool nullsLast = false;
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
    LocalQuery &orderBy(const LocalExpr &expr, bool descending = false, bool nullsLast = false);
    template<typename Table, typename T>
    LocalQuery &orderBy(Column<Table, T> c, bool descending = false)
    {
        return orderBy(c.index, descending);
    }
    // Sort keys from a screen: only a column of this table is accepted (throws
    // std::invalid_argument otherwise), so the text never reaches the SQL.
    LocalQuery &orderByName(std::string_view column, bool descending = false);
    LocalQuery &orderByRowid(bool descending = false);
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

namespace localdb {
// The statement text of the builders, for the session that runs them.
void appendWhere(QString &sql, std::vector<SqlValue> &args, const TableDef &table, const LocalFilter &filter);
void appendOrder(QString &sql, const LocalQuery &query);
[[nodiscard]] QString exprSql(const TableDef &table, const LocalExpr &expr);
[[nodiscard]] const ColumnDef &columnOf(const TableDef &table, int column);
} // namespace localdb

class LocalDbSession;

// ------------------------------------------------------------------ shared vocabulary

// "%", "_" and "\" preceded by "\".
[[nodiscard]] QString escapeLikeTerm(const QString &term);
// Split on ",", trimmed, empty parts dropped.
[[nodiscard]] QStringList csvParts(const std::optional<QString> &text);
// column IN the parts; nothing for no parts (TRUE).
void csvInPredicate(LocalFilter &filter, int column, const std::optional<QString> &text);
// YYYY-MM-DD must name a real day (no roll-over); other ISO-8601 forms as parsed.
[[nodiscard]] std::optional<DateTime> parseStrictDate(const QString &text);
// The same wall time one calendar day later (a date alone: the next local midnight).
[[nodiscard]] DateTime nextCalendarDay(const DateTime &value);

// --- clients ---
struct ClientListCriteria
{
    std::optional<QString> search{};
    std::optional<QString> levels{};
    std::optional<QString> stages{};
    std::optional<QString> industries{};
    std::optional<QString> cities{};
    std::optional<QString> sizes{};
    QMap<QString, QString> filters{};
};
[[nodiscard]] LocalFilter clientFilterPredicate(const ClientListCriteria &criteria);
// The sort column or expression of a client field id; none for an unlisted id.
[[nodiscard]] std::optional<LocalExpr> clientSortColumn(const QString &fieldId);
[[nodiscard]] bool isTextSortKey(const QString &fieldId);
// The chosen key then id, both in one direction; created_at descending by default.
void applyClientOrder(LocalQuery &query, const std::optional<QString> &sortBy, const std::optional<QString> &sortOrder);
using FacetCounts = QMap<QString, QMap<QString, qint64>>;
// "city", "size", "industry", "level", "stage" over every row the filter matches.
[[nodiscard]] FacetCounts clientFacetCounts(LocalDbSession &s, const LocalFilter &filter);
// Name taken: equal name, and not the client itself when an id is given.
[[nodiscard]] LocalFilter clientNamePredicate(const QString &name, const std::optional<QString> &exceptId = {});
// The clients whose name, without surrounding blanks, is the given name
// without them; every match, newest first, however many share the keyword.
[[nodiscard]] LocalQuery clientsByTrimmedNameQuery(const QString &name);
[[nodiscard]] LocalQuery contactsOfClientsQuery(const QStringList &clientIds);

// --- timeline ---
[[nodiscard]] const QStringList &concernWords();
struct TimelineCriteria
{
    int days = 7;
    QString keyword{};
    bool hasNeeds = false;
    bool hasAmount = false;
    bool hasConcern = false;
    bool hasNextAction = false;
};
// The start of the window: `days` calendar days before now.
[[nodiscard]] DateTime timelineSince(int days, const DateTime &now);
// With a keyword, also the follow-ups of clients whose name holds it and of
// screenshots whose recognised text holds it (subqueries, matched literally).
[[nodiscard]] LocalFilter timelineFollowupPredicate(const TimelineCriteria &criteria, const DateTime &since);
[[nodiscard]] LocalQuery timelineFollowupsQuery(const TimelineCriteria &criteria, const DateTime &since);

// --- pending items ---
[[nodiscard]] LocalFilter pendingDateRangePredicate(const QString &status, const QString &dateFrom, const QString &dateTo);
[[nodiscard]] LocalQuery pendingItemsQuery(const QString &status, const QString &dateFrom, const QString &dateTo,
                                           const QString &keyword, std::optional<qint64> limit, qint64 offset);

// --- sales actions ---
[[nodiscard]] const QStringList &activeSalesActionStatuses();
// Actions with a due time first, by due time; then newest created.
void salesActionDefaultOrder(LocalQuery &query);
[[nodiscard]] LocalQuery salesActionsQuery(const QStringList &statuses);

// --- contracts, deals, follow-ups, contacts, schedule ---
[[nodiscard]] LocalQuery contractListQuery(const QString &status, const QString &type, const QString &keyword);
[[nodiscard]] const QStringList &openProjectStages();
[[nodiscard]] LocalQuery projectsOfClientQuery(const QString &clientId, bool activeOnly);
[[nodiscard]] LocalFilter projectNamePredicate(const QString &clientId, const QString &name,
                                               const std::optional<QString> &exceptId = {});
[[nodiscard]] LocalQuery followupsOfCompanyQuery(const QString &companyId, const std::optional<QString> &projectId,
                                                 bool includeUnassigned);
[[nodiscard]] LocalQuery recentFollowupsQuery(qint64 limit);
[[nodiscard]] LocalQuery contactsOfClientQuery(const QString &clientId);
// Same client and exactly the same name (no trimming, case-sensitive), not the contact itself when an id is given.
[[nodiscard]] LocalFilter contactNamePredicate(const QString &clientId, const QString &name,
                                               const std::optional<QString> &exceptId = {});
[[nodiscard]] LocalFilter scheduleRangePredicate(const DateTime &start, const DateTime &end,
                                                 const std::optional<QString> &eventType = {});
[[nodiscard]] LocalQuery scheduleRangeQuery(const DateTime &start, const DateTime &end,
                                            const std::optional<QString> &eventType = {});

// --- the on-device agent's read tools ---
// The first clients (table order) whose name is exactly the key; one unless
// asked for more (two tell one from several).
[[nodiscard]] LocalQuery clientByExactNameQuery(const QString &name, qint64 limit = 1);
// Clients with a name that contains the key or that the key contains, empty
// names left out; table order, at most `limit` (two tell one from several).
[[nodiscard]] LocalQuery clientsOverlappingNameQuery(const QString &key, qint64 limit);
[[nodiscard]] LocalFilter followupsOfCompanyPredicate(const QString &companyId);
// Follow-ups with a next action due by the horizon, the earliest first.
[[nodiscard]] LocalQuery followupRemindersQuery(const DateTime &horizon, qint64 limit);
// Scheduled and running actions, and drafts due before `soon`.
[[nodiscard]] LocalFilter openActionsPredicate(const DateTime &soon);
// Of those, the ones overdue at `now`, the earliest due first.
[[nodiscard]] LocalQuery overdueOpenActionsQuery(const DateTime &soon, const DateTime &now, qint64 limit);
// The others by due time, an action without one by its creation time.
[[nodiscard]] LocalQuery laterOpenActionsQuery(const DateTime &soon, const DateTime &now, qint64 limit);
// Rows of a status in table order, at most `limit`.
[[nodiscard]] LocalQuery pendingItemsInTableOrderQuery(const QString &status, qint64 limit);
[[nodiscard]] LocalQuery contractsInTableOrderQuery(qint64 limit);
// Clients last active before `staleBefore` (never active: left out).
[[nodiscard]] LocalQuery quietClientsQuery(const DateTime &staleBefore, qint64 limit);
// Contacts whose name, phone or company holds the keyword, newest first.
[[nodiscard]] LocalQuery contactSearchQuery(const QString &keyword, qint64 limit);

// --- import batches, products, quotations ---
[[nodiscard]] LocalQuery importBatchesPageQuery(qint64 page);
[[nodiscard]] Json importBatchToMap(const TypedRow<LocalImportBatchesTable> &row, const DateTime &now);
[[nodiscard]] LocalQuery activeProductsQuery();
[[nodiscard]] LocalQuery quotationListQuery(const std::optional<QString> &status, const std::optional<QString> &customerId,
                                            qint64 limit, qint64 offset);
[[nodiscard]] LocalQuery quotationItemsQuery(const QString &quotationId);
// The greatest sequence after `prefix` among the quote numbers that start with
// it (compared as numbers, so 10000 ranks above 9999); 0 when there is none.
[[nodiscard]] qint64 maxQuoteSequence(LocalDbSession &s, const QString &prefix);

// --- the client delete cascade ---
[[nodiscard]] LocalFilter byId(int idColumn, const QString &id);
[[nodiscard]] LocalFilter byIds(int idColumn, const QStringList &ids);

} // namespace corvana
