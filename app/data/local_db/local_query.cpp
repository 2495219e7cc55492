/*
 * Builds filters and queries as plain data and turns them into SQL text with "?" marks plus a list
 * of values to bind. The builders only collect conditions and sort terms; appendWhere() and
 * appendOrder() later walk them and write the text. Marks and values meet by position alone, so
 * both must be added in the same order. The functions after the builders put together the filters
 * and queries of the application's lists, and several share one predicate so that related reads
 * agree on which rows count. Conditions of one filter are joined by AND; OR needs anyOf().
 */
#include "app/data/local_db/local_query.h"

#include "app/data/local_db/local_database.h"

#include <QRegularExpression>

#include <stdexcept>

namespace corvana {

using localdb::ColumnDef;
using localdb::TableDef;

namespace localdb {

namespace {

QString quotedName(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

QString opSql(CompareOp op)
{
    switch (op) {
    case CompareOp::equal:
        return QStringLiteral(" = ?");
    case CompareOp::notEqual:
        return QStringLiteral(" <> ?");
    case CompareOp::less:
        return QStringLiteral(" < ?");
    case CompareOp::lessOrEqual:
        return QStringLiteral(" <= ?");
    case CompareOp::greater:
        return QStringLiteral(" > ?");
    case CompareOp::greaterOrEqual:
        return QStringLiteral(" >= ?");
    case CompareOp::isNull:
        return QStringLiteral(" IS NULL");
    case CompareOp::isNotNull:
        return QStringLiteral(" IS NOT NULL");
    case CompareOp::like:
        return QStringLiteral(" LIKE ? ESCAPE '\\'");
    case CompareOp::notLike:
        return QStringLiteral(" NOT LIKE ? ESCAPE '\\'");
    // IS and IS NOT treat null as a value like others, so a null column does differ from a given
    // text. With "=" or "<>" a null on either side makes the test unknown, and the row drops out.
    case CompareOp::is:
        return QStringLiteral(" IS ?");
    case CompareOp::isNot:
        return QStringLiteral(" IS NOT ?");
    // conditionSql() writes these four itself, since they need more than a suffix after the
    // column, and returns before it would come here.
    case CompareOp::in:
    case CompareOp::contains:
    case CompareOp::containedIn:
    case CompareOp::inSubquery:
        break;
    }
    return {};
}

// Declared ahead because this and conditionSql() call each other: groups and subqueries hold
// filters of their own, which may hold groups again.
QString conditionsSql(std::vector<SqlValue> &args, const TableDef &table, const LocalFilter &filter);

QString conditionSql(std::vector<SqlValue> &args, const TableDef &table, const LocalFilter::Condition &cond)
{
    if (cond.isGroup) {
        // An OR over no alternatives is false, so an empty group matches no row.
        // clientsOverlappingNameQuery() relies on this for a blank key.
        if (cond.anyOf.empty())
            return QStringLiteral("0");
        QStringList alternatives;
        for (const LocalFilter &f : cond.anyOf) {
            if (f.isEmpty())
                return QStringLiteral("1");
            alternatives.append(QLatin1Char('(') + conditionsSql(args, table, f) + QLatin1Char(')'));
        }
        // The outer brackets keep the OR together once conditionsSql() joins it to its neighbours:
        // without them "a AND b OR c" would be read as "(a AND b) OR c".
        return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // The first column decides how the values are converted, also for a COALESCE of several, so
    // the columns of one expression should hold the same kind of value, as updatedAt and createdAt
    // do.
    const ColumnDef &c = columnOf(table, cond.expr.columns.at(0));
    const QString name = exprSql(table, cond.expr);
    if (cond.op == CompareOp::in) {
        // "In nothing" matches no row. A caller for whom an empty list means "no restriction" has
        // to leave the condition out, as csvInPredicate() does.
        if (cond.values.empty())
            return QStringLiteral("0");
        QStringList marks;
        for (const LocalValue &v : cond.values) {
            marks.append(QStringLiteral("?"));
            args.push_back(toSql(c.kind, coerce(c, v)));
        }
        return name + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (cond.op == CompareOp::inSubquery) {
        // Only the inner query's table and filter enter the SQL; its order and limit have no
        // effect here. The inner values are pushed at the point where the inner marks stand in the
        // text, which keeps marks and values in step.
        const TableDef &inner = cond.subquery->table();
        QString select = QStringLiteral("SELECT ") + quotedName(columnOf(inner, cond.subqueryColumn).name)
                         + QStringLiteral(" FROM ") + quotedName(inner.name);
        if (!cond.subquery->filter().isEmpty())
            select += QStringLiteral(" WHERE ") + conditionsSql(args, inner, cond.subquery->filter());
        return name + QStringLiteral(" IN (") + select + QLatin1Char(')');
    }
    // Must come before the read of values.at(0): where() stores no value for these two.
    if (cond.op == CompareOp::isNull || cond.op == CompareOp::isNotNull)
        return name + opSql(cond.op);
    const LocalValue &v = cond.values.at(0);
    // instr() compares text exactly, where LIKE ignores the case of ASCII letters, and it gives
    // "%" and "_" no special meaning. The first form looks for the value inside the column, the
    // second for the column inside the value. The value must be a text, or std::get throws.
    if (cond.op == CompareOp::contains || cond.op == CompareOp::containedIn) {
        args.push_back(std::get<QString>(v));
        return cond.op == CompareOp::contains ? QStringLiteral("instr(") + name + QStringLiteral(", ?) > 0")
                                              : QStringLiteral("instr(?, ") + name + QStringLiteral(") > 0");
    }
    // LIKE patterns are text whatever the column holds; IS with null binds null.
    if (cond.op == CompareOp::like || cond.op == CompareOp::notLike) {
        const QString &pattern = std::get<QString>(v);
        args.push_back(pattern);
        // Without a "\" in the pattern the escape clause changes no match, and
        // the engine would read it again for every row.
        if (!pattern.contains(QLatin1Char('\\')))
            return name + (cond.op == CompareOp::like ? QStringLiteral(" LIKE ?") : QStringLiteral(" NOT LIKE ?"));
    } else if (std::holds_alternative<std::monostate>(v))
        args.push_back(std::monostate{});
    else
        args.push_back(toSql(c.kind, coerce(c, v)));
    return name + opSql(cond.op);
}

// An empty filter gives an empty text, so a caller must test isEmpty() before it writes WHERE or
// brackets around the result.
QString conditionsSql(std::vector<SqlValue> &args, const TableDef &table, const LocalFilter &filter)
{
    QStringList parts;
    for (const auto &cond : filter.conditions())
        parts.append(conditionSql(args, table, cond));
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

// The range is tested before the cast, as a negative index would turn into a huge unsigned one.
// Columns of filters, sort terms and subqueries pass through here on their way into SQL, so a
// wrong index throws instead of naming another column.
const ColumnDef &columnOf(const TableDef &table, int column)
{
    if (column < 0 || column >= table.columnCount())
        throw std::invalid_argument(std::string("column index outside ") + table.name);
    return table.columns[static_cast<size_t>(column)];
}

// Wraps from the inside out: a trimmed, case-blind expression over columns a and b becomes
// trim(COALESCE("a", "b"), char(...)) COLLATE NOCASE. It binds no values, so it can be written
// anywhere in a statement without shifting the marks.
QString exprSql(const TableDef &table, const LocalExpr &expr)
{
    if (expr.columns.empty())
        throw std::invalid_argument("expression without a column");
    QStringList names;
    for (int column : expr.columns)
        names.append(quotedName(columnOf(table, column).name));
    // SQLite's COALESCE takes at least two arguments, so a single column is written bare.
    QString sql = names.size() == 1 ? names.front()
                                    : QStringLiteral("COALESCE(") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    // With one argument SQLite's trim() removes spaces only. The second lists the characters to
    // strip by code point, among them tab, line breaks and the wide space U+3000 used in Chinese
    // text.
    if (expr.trim)
        sql = QStringLiteral("trim(") + sql + QStringLiteral(", char(32, 9, 10, 11, 12, 13, 12288))");
    // NOCASE folds only the 26 ASCII letters; other letters still differ by case.
    if (expr.nocase)
        sql += QStringLiteral(" COLLATE NOCASE");
    return sql;
}

// Adds to the end of both `sql` and `args`: values for marks already in `sql` must be in `args`
// before the call, and values for later marks must follow it.
void appendWhere(QString &sql, std::vector<SqlValue> &args, const TableDef &table, const LocalFilter &filter)
{
    if (filter.isEmpty())
        return;
    sql += QStringLiteral(" WHERE ") + conditionsSql(args, table, filter);
}

void appendOrder(QString &sql, const LocalQuery &query)
{
    if (query.order().empty())
        return;
    QStringList terms;
    for (const auto &o : query.order()) {
        // The rowid is no column of the table description, so it skips exprSql(), which would
        // throw on the empty expression that orderByRowid() stores.
        const QString name = o.rowid ? QStringLiteral("rowid") : exprSql(query.table(), o.expr);
        // SQLite sorts nulls first in ascending order; NULLS LAST moves rows without a value
        // behind the others.
        terms.append(name + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"))
                     + (o.nullsLast ? QStringLiteral(" NULLS LAST") : QString()));
    }
    sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

} // namespace localdb

// ---------------------------------------------------------------- builders

LocalFilter &LocalFilter::where(int column, CompareOp op, LocalValue value)
{
    return where(LocalExpr::column(column), op, std::move(value));
}

LocalFilter &LocalFilter::where(const LocalExpr &expr, CompareOp op, LocalValue value)
{
    Condition c;
    c.expr = expr;
    c.op = op;
    // A value given with a null test is dropped. Every other operator passed here stores exactly
    // one, which conditionSql() reads by position.
    if (op != CompareOp::isNull && op != CompareOp::isNotNull)
        c.values.push_back(std::move(value));
    m_conditions.push_back(std::move(c));
    return *this;
}

LocalFilter &LocalFilter::whereIn(int column, std::vector<LocalValue> values)
{
    return whereIn(LocalExpr::column(column), std::move(values));
}

LocalFilter &LocalFilter::whereIn(const LocalExpr &expr, std::vector<LocalValue> values)
{
    Condition c;
    c.expr = expr;
    c.op = CompareOp::in;
    c.values = std::move(values);
    m_conditions.push_back(std::move(c));
    return *this;
}

// Binds one value per text, so a long list counts against the engine's limit on bound values;
// whereInSubquery() avoids that. An empty list matches no row.
LocalFilter &LocalFilter::whereInTexts(int column, const QStringList &values)
{
    std::vector<LocalValue> list;
    list.reserve(size_t(values.size()));
    for (const auto &v : values)
        list.emplace_back(v);
    return whereIn(column, std::move(list));
}

LocalFilter &LocalFilter::whereInSubquery(int column, const LocalQuery &query, int selectColumn)
{
    Condition c;
    c.expr = LocalExpr::column(column);
    c.op = CompareOp::inSubquery;
    // The filter keeps its own copy of the query, so changes the caller makes to it afterwards
    // have no effect here. Copies of the filter share this one, which is why it is const.
    c.subquery = std::make_shared<const LocalQuery>(query);
    c.subqueryColumn = selectColumn;
    m_conditions.push_back(std::move(c));
    return *this;
}

// The term is escaped first, so the term 50% becomes the pattern %50\%% and finds a real percent
// sign. An empty term gives %%, which matches each row whose expression is not null; callers that
// mean "no search" must test for it.
LocalFilter &LocalFilter::containsTerm(const LocalExpr &expr, const QString &term)
{
    return where(expr, CompareOp::like, QLatin1Char('%') + escapeLikeTerm(term) + QLatin1Char('%'));
}

// The group is one condition: its alternatives are joined by OR, and the whole is then joined by
// AND to the filter's other conditions.
LocalFilter &LocalFilter::anyOf(std::vector<LocalFilter> alternatives)
{
    Condition c;
    c.isGroup = true;
    c.anyOf = std::move(alternatives);
    m_conditions.push_back(std::move(c));
    return *this;
}

// Copies the conditions in, so each of them must hold beside those already here; an empty `other`
// changes nothing. It must not be this same filter, as the loop reads that list while this one
// grows.
LocalFilter &LocalFilter::allOf(const LocalFilter &other)
{
    for (const auto &c : other.conditions())
        m_conditions.push_back(c);
    return *this;
}

LocalQuery &LocalQuery::orderBy(int column, bool descending)
{
    return orderBy(LocalExpr::column(column), descending);
}

// exprSql() is run only for its checks: an empty expression or a bad column index throws here,
// where the query is built, and not later when its SQL is made. Repeated calls add further sort
// keys, the first call being the strongest.
LocalQuery &LocalQuery::orderBy(const LocalExpr &expr, bool descending, bool nullsLast)
{
    (void)localdb::exprSql(*m_table, expr);
    m_order.push_back({expr, descending, false, nullsLast});
    return *this;
}

LocalQuery &LocalQuery::orderByRowid(bool descending)
{
    m_order.push_back({{}, descending, true, false});
    return *this;
}

// The name is only looked up and never put into SQL itself, so a text that is no column of this
// table cannot reach a statement; it throws instead.
LocalQuery &LocalQuery::orderByName(std::string_view column, bool descending)
{
    const int index = m_table->indexOf(column);
    if (index < 0)
        throw std::invalid_argument(std::string("not a sort column of ") + m_table->name);
    return orderBy(index, descending);
}

LocalQuery &LocalQuery::limit(qint64 count, qint64 offset)
{
    m_limit = count;
    m_offset = offset;
    return *this;
}

// ---------------------------------------------------------------- vocabulary

namespace {

LocalFilter contains(const LocalExpr &expr, const QString &term)
{
    LocalFilter f;
    f.containsTerm(expr, term);
    return f;
}

// Any of the columns contains the term.
void containsAny(LocalFilter &filter, const std::vector<int> &columns, const QString &term)
{
    // One filter per column, as conditions within a single filter would all have to hold at once.
    std::vector<LocalFilter> alternatives;
    for (int c : columns)
        alternatives.push_back(contains(LocalExpr::column(c), term));
    filter.anyOf(std::move(alternatives));
}

// Not null and not the empty text (IS NOT is null-safe).
void hasText(LocalFilter &filter, int column)
{
    filter.where(column, CompareOp::isNotNull).where(column, CompareOp::isNot, QString());
}

// Gives none, not 0, for anything but a whole number, so that a caller can leave the bound out. "
// 12 " gives 12, while "1.5" and "12a" give none. Digits beyond the 64-bit range pass the pattern
// but fail the conversion, and give none too.
std::optional<qint64> strictInteger(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// The backslash has to be escaped as well, being the escape character named in opSql(): a_b\c
// becomes a\_b\\c. A single pass over the term makes sure that the added backslashes are not
// escaped again.
QString escapeLikeTerm(const QString &term)
{
    QString out;
    out.reserve(term.size());
    for (const QChar c : term) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

// Blank parts are dropped and the others trimmed, so "A, ,B," gives A and B. Repeated parts stay.
QStringList csvParts(const std::optional<QString> &text)
{
    QStringList parts;
    if (!text)
        return parts;
    for (const auto &part : text->split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

// Text without a usable part, such as "," or blanks, adds no condition. Passing the empty list on
// would match no row instead of every row.
void csvInPredicate(LocalFilter &filter, int column, const std::optional<QString> &text)
{
    const QStringList parts = csvParts(text);
    if (!parts.isEmpty())
        filter.whereInTexts(column, parts);
}

// A text in year-month-day form must name a day that exists: should the parser roll 2024-02-30
// over to March 1, the month no longer equals the one written and the answer is none. Text in
// another form is taken as the parser reads it.
std::optional<DateTime> parseStrictDate(const QString &text)
{
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto parsed = tryParseDateTime(text);
    if (!parsed)
        return std::nullopt;
    const auto m = ymd.match(text);
    if (!m.hasMatch())
        return parsed;
    if (parsed->year() != m.captured(1).toInt() || parsed->month() != m.captured(2).toInt()
        || parsed->day() != m.captured(3).toInt())
        return std::nullopt;
    return parsed;
}

// QDateTime holds milliseconds only, so the microseconds lost on the way are added back at the
// end.
DateTime nextCalendarDay(const DateTime &value)
{
    // QDateTime keeps the wall time across a DST change, as a calendar day should.
    return DateTime::fromQDateTime(value.toQDateTime().addDays(1)).addMicroseconds(value.microsecond());
}

// --- clients ---

LocalFilter clientFilterPredicate(const ClientListCriteria &q)
{
    using T = LocalClientsTable;
    LocalFilter f;
    // The search may match any of four columns, while each further criterion below narrows the
    // result, as all of them are joined by AND.
    if (q.search && !q.search->isEmpty())
        containsAny(f, {T::name.index, T::industry.index, T::city.index, T::phone.index}, *q.search);
    csvInPredicate(f, T::customerLevel.index, q.levels);
    csvInPredicate(f, T::industry.index, q.industries);
    csvInPredicate(f, T::city.index, q.cities);
    csvInPredicate(f, T::size.index, q.sizes);
    csvInPredicate(f, T::defaultProjectStage.index, q.stages);

    // A missing key reads as an empty text, which the code below takes as "no filter".
    auto value = [&](const char *key) { return q.filters.value(QLatin1String(key)); };
    // Where a key lists several columns, a match in one is enough: "filter_name" also finds
    // clients by industry or main business.
    const struct
    {
        const char *key;
        std::vector<int> columns;
    } textFilters[] = {
        {"filter_name", {T::name.index, T::industry.index, T::mainBusiness.index}},
        {"filter_main_business", {T::mainBusiness.index}},
        {"filter_phone", {T::phone.index}},
        {"filter_website", {T::website.index}},
        {"filter_address", {T::address.index}},
        {"filter_notes", {T::notes.index}},
        {"filter_tags", {T::tagsJson.index}},
        // The agent's industry word: part of the industry, not one of its exact values.
        {"filter_industry_contains", {T::industry.index}},
    };
    for (const auto &t : textFilters) {
        const QString v = value(t.key);
        if (!v.isEmpty())
            containsAny(f, t.columns, v);
    }

    // An end that parses to 2024-03-05 00:00 becomes "less than 2024-03-06 00:00", so an entry at
    // 23:59 on the 5th still counts. A text that doesn't parse leaves its side open instead of
    // failing the whole filter.
    auto dateRange = [&](const char *fromKey, const char *toKey, const LocalExpr &expr) {
        if (const QString v = value(fromKey); !v.isEmpty())
            if (const auto from = tryParseDateTime(v))
                f.where(expr, CompareOp::greaterOrEqual, *from);
        // The whole named day counts, by the calendar (D4), also across a DST change.
        if (const QString v = value(toKey); !v.isEmpty())
            if (const auto to = tryParseDateTime(v))
                f.where(expr, CompareOp::less, nextCalendarDay(*to));
    };
    dateRange("filter_created_from", "filter_created_to", LocalExpr::of(T::createdAt));
    dateRange("filter_activity_from", "filter_activity_to", LocalExpr::coalesce({T::lastActivityAt.index, T::createdAt.index}));

    // Both ends count: from 2 to 5 keeps 2 and 5. A start above the end is not swapped and matches
    // no row.
    auto intRange = [&](const char *fromKey, const char *toKey, int column) {
        if (const auto from = strictInteger(value(fromKey)))
            f.where(column, CompareOp::greaterOrEqual, *from);
        if (const auto to = strictInteger(value(toKey)))
            f.where(column, CompareOp::lessOrEqual, *to);
    };
    intRange("filter_followups_from", "filter_followups_to", T::followupCount.index);
    intRange("filter_projects_from", "filter_projects_to", T::activeProjectCount.index);
    intRange("filter_contracts_from", "filter_contracts_to", T::contractCount.index);
    return f;
}

namespace {

struct SortKey
{
    // The field name a caller sends. Two names may stand for the same column, as "level" and
    // "customer_level" do.
    const char *id;
    // With more than one, the first that is not null counts, in this order.
    std::vector<int> columns;
    bool text;
};

const std::vector<SortKey> &sortKeys()
{
    using T = LocalClientsTable;
    static const std::vector<SortKey> keys{
        {"name", {T::name.index}, true},
        {"level", {T::customerLevel.index}, true},
        {"customer_level", {T::customerLevel.index}, true},
        {"stage", {T::defaultProjectStage.index}, true},
        {"industry", {T::industry.index}, true},
        {"city", {T::city.index}, true},
        {"size", {T::size.index}, true},
        {"mainBusiness", {T::mainBusiness.index}, true},
        {"phone", {T::phone.index}, true},
        {"website", {T::website.index}, true},
        {"address", {T::address.index}, true},
        {"notes", {T::notes.index}, true},
        {"latestFollowup", {T::latestFollowupSummary.index}, true},
        {"contacts", {T::contactCount.index}, false},
        {"projects", {T::activeProjectCount.index}, false},
        {"contracts", {T::contractCount.index}, false},
        {"followups", {T::followupCount.index}, false},
        {"createdAt", {T::createdAt.index}, false},
        {"created_at", {T::createdAt.index}, false},
        // The column shows last_activity_at and its filter falls back to
        // created_at: the sort follows the same value.
        {"lastActivity", {T::lastActivityAt.index, T::createdAt.index}, false},
        {"last_activity_at", {T::lastActivityAt.index, T::createdAt.index}, false},
    };
    return keys;
}

// The pointer leads into the constant static list of sortKeys(), so it stays valid after the call.
// Names must match exactly, upper and lower case included.
const SortKey *findSortKey(const QString &id)
{
    for (const auto &k : sortKeys())
        if (id == QLatin1String(k.id))
            return &k;
    return nullptr;
}

} // namespace

// An unknown field gives none and no error; applyClientOrder() then falls back to its default
// order.
std::optional<LocalExpr> clientSortColumn(const QString &fieldId)
{
    const SortKey *k = findSortKey(fieldId);
    if (!k)
        return std::nullopt;
    LocalExpr expr{k->columns, k->text};
    return expr;
}

bool isTextSortKey(const QString &fieldId)
{
    const SortKey *k = findSortKey(fieldId);
    return k && k->text;
}

// The id is the last sort key in both branches: without it, clients with equal values could change
// places between two pages, and one would show twice while another is missed.
void applyClientOrder(LocalQuery &query, const std::optional<QString> &sortBy, const std::optional<QString> &sortOrder)
{
    const auto expr = sortBy ? clientSortColumn(*sortBy) : std::nullopt;
    // Without a known sort field `sortOrder` has no effect: the newest clients come first.
    if (!expr) {
        query.orderBy(LocalClientsTable::createdAt, true).orderBy(LocalClientsTable::id, true);
        return;
    }
    // Only the exact text "desc" sorts downwards; anything else, a missing value included, sorts
    // upwards.
    const bool descending = sortOrder == QStringLiteral("desc");
    query.orderBy(*expr, descending).orderBy(LocalClientsTable::id.index, descending);
}

FacetCounts clientFacetCounts(LocalDbSession &s, const LocalFilter &filter)
{
    using T = LocalClientsTable;
    const std::pair<const char *, int> keys[] = {{"city", T::city.index},
                                                  {"size", T::size.index},
                                                  {"industry", T::industry.index},
                                                  {"level", T::customerLevel.index},
                                                  {"stage", T::defaultProjectStage.index}};
    FacetCounts facets;
    for (const auto &[key, column] : keys) {
        // Made before the loop, so a facet without any values still appears in the answer, as an
        // empty map.
        auto &counts = facets[QLatin1String(key)];
        for (const auto &[value, n] : s.groupCounts(T::def, filter, column)) {
            // groupCounts() also returns a group for null. It and the empty text are left out, so
            // a facet's counts may add up to less than the number of matching clients.
            const auto *text = std::get_if<QString>(&value);
            if (text && !text->isEmpty())
                counts.insert(*text, n);
        }
    }
    return facets;
}

// `exceptId` leaves one client out, so that a client's name can be checked against the others
// without finding itself.
LocalFilter clientNamePredicate(const QString &name, const std::optional<QString> &exceptId)
{
    LocalFilter f;
    f.where(LocalClientsTable::name, CompareOp::equal, name);
    if (exceptId)
        f.where(LocalClientsTable::id, CompareOp::notEqual, *exceptId);
    return f;
}

LocalQuery clientsByTrimmedNameQuery(const QString &name)
{
    using T = LocalClientsTable;
    LocalQuery q = LocalQuery::of<T>();
    // Both sides are trimmed, the stored name by the engine and the given one here, so a stored "
    // abc" is found by "abc ".
    q.filter().where(LocalExpr::of(T::name).trimmed(), CompareOp::equal, LocalValue(name.trimmed()));
    // The client list's own order: the newest first.
    q.orderBy(T::createdAt, true).orderBy(T::id, true);
    return q;
}

// Gives the contacts of all the clients in one list, oldest first and not grouped by client. An
// empty list of ids gives no rows.
LocalQuery contactsOfClientsQuery(const QStringList &clientIds)
{
    LocalQuery q = LocalQuery::of<LocalContactsTable>();
    q.filter().whereInTexts(LocalContactsTable::clientId.index, clientIds);
    q.orderBy(LocalContactsTable::createdAt).orderBy(LocalContactsTable::id);
    return q;
}

// --- timeline ---

const QStringList &concernWords()
{
    static const QStringList words{
        QStringLiteral("顾虑"), QStringLiteral("异议"),     QStringLiteral("竞品"),     QStringLiteral("担心"),
        QStringLiteral("风险"), QStringLiteral("紧急"),     QStringLiteral("制约"),     QStringLiteral("纳闷"),
        QStringLiteral("价格问题"), QStringLiteral("交期问题"), QStringLiteral("延迟"), QStringLiteral("等待回复"),
        QStringLiteral("没消息"), QStringLiteral("失联"),
    };
    return words;
}

// Counts back in calendar days on the local clock: 7 days before March 10, 15:00 is March 3,
// 15:00, even if the clocks changed in between. Subtracting 7 times 24 hours could be an hour off.
DateTime timelineSince(int days, const DateTime &now)
{
    return DateTime::fromQDateTime(now.toLocal().toQDateTime().addDays(-days));
}

LocalFilter timelineFollowupPredicate(const TimelineCriteria &c, const DateTime &since)
{
    using F = LocalFollowupsTable;
    LocalFilter f;
    // These first two conditions hold for every timeline read; the criteria below only narrow it
    // further.
    f.where(F::companyId, CompareOp::isNotNull);
    hasText(f, F::summary.index);
    if (!c.keyword.isEmpty()) {
        std::vector<LocalFilter> any;
        for (int column : {F::summary.index, F::nextAction.index, F::notes.index})
            any.push_back(contains(LocalExpr::column(column), c.keyword));
        // Subqueries, not id lists: a short keyword can match more pending
        // texts than a statement may bind values.
        LocalQuery clients = LocalQuery::of<LocalClientsTable>();
        clients.filter().containsTerm(LocalClientsTable::name, c.keyword);
        // The keyword is sought in the client's name here, though a follow-up stores only the
        // client's id.
        any.push_back(LocalFilter().whereInSubquery(F::companyId.index, clients, LocalClientsTable::id.index));
        LocalQuery shots = LocalQuery::of<LocalPendingItemsTable>();
        shots.filter().containsTerm(LocalPendingItemsTable::rawText, c.keyword);
        // Inner rows without a screenshot id do no harm: a null in an IN list can only make the
        // test unknown, which drops the row as a false one would.
        any.push_back(
            LocalFilter().whereInSubquery(F::screenshotId.index, shots, LocalPendingItemsTable::screenshotId.index));
        f.anyOf(std::move(any));
    }
    // A stored empty JSON array counts as no needs. It is compared as text, so only the exact form
    // "[]" is recognised.
    if (c.hasNeeds)
        f.where(F::needsJson, CompareOp::isNotNull).where(F::needsJson.index, CompareOp::isNot, QStringLiteral("[]"));
    if (c.hasAmount)
        hasText(f, F::amount.index);
    if (c.hasConcern) {
        // One alternative for each pair of word and column: 14 words in 3 columns make 42 LIKE
        // tests, and a single hit is enough.
        std::vector<LocalFilter> any;
        for (const auto &word : concernWords())
            for (int column : {F::notes.index, F::summary.index, F::nextAction.index})
                any.push_back(contains(LocalExpr::column(column), word));
        f.anyOf(std::move(any));
    }
    if (c.hasNextAction)
        hasText(f, F::nextAction.index);
    // A follow-up that was never updated has its creation time tested instead;
    // timelineFollowupsQuery() sorts by the same value.
    f.where(LocalExpr::coalesce({F::updatedAt.index, F::createdAt.index}), CompareOp::greaterOrEqual, since);
    return f;
}

LocalQuery timelineFollowupsQuery(const TimelineCriteria &c, const DateTime &since)
{
    using F = LocalFollowupsTable;
    LocalQuery q = LocalQuery::of<F>();
    q.setFilter(timelineFollowupPredicate(c, since));
    q.orderBy(LocalExpr::coalesce({F::updatedAt.index, F::createdAt.index}), true);
    return q;
}

// --- pending items ---

LocalFilter pendingDateRangePredicate(const QString &status, const QString &dateFrom, const QString &dateTo)
{
    using P = LocalPendingItemsTable;
    // An empty or unreadable date leaves that side of the range open.
    const auto from = dateFrom.isEmpty() ? std::nullopt : tryParseDateTime(dateFrom);
    const auto to = dateTo.isEmpty() ? std::nullopt : tryParseDateTime(dateTo);
    // The date of a confirmed item: its confirmation if known, otherwise its last update,
    // otherwise its creation. Pending items go by their creation alone.
    const LocalExpr effective = LocalExpr::coalesce({P::confirmedAt.index, P::updatedAt.index, P::createdAt.index});
    const LocalExpr created = LocalExpr::of(P::createdAt);
    auto within = [&](const LocalExpr &expr) {
        LocalFilter f;
        if (from)
            f.where(expr, CompareOp::greaterOrEqual, *from);
        if (to)
            f.where(expr, CompareOp::lessOrEqual, *to);
        return f;
    };
    if (status == QStringLiteral("confirmed"))
        return within(effective);
    if (status == QStringLiteral("pending"))
        return within(created);
    LocalFilter f;
    // Without this return the two status tests below would drop items of other statuses even
    // though no date was asked for. Once a date is given, only confirmed and pending items can
    // match, each kind by its own date.
    if (!from && !to)
        return f;
    LocalFilter confirmed = within(effective);
    confirmed.where(P::status, CompareOp::equal, QStringLiteral("confirmed"));
    LocalFilter pending = within(created);
    pending.where(P::status, CompareOp::equal, QStringLiteral("pending"));
    f.anyOf({confirmed, pending});
    return f;
}

LocalQuery pendingItemsQuery(const QString &status, const QString &dateFrom, const QString &dateTo,
                             const QString &keyword, std::optional<qint64> limit, qint64 offset)
{
    using P = LocalPendingItemsTable;
    LocalQuery q = LocalQuery::of<P>();
    if (!status.isEmpty() && status != QStringLiteral("all"))
        q.where(P::status, CompareOp::equal, status);
    // Added with allOf(), since setting a new filter would lose the status condition placed just
    // before.
    q.filter().allOf(pendingDateRangePredicate(status, dateFrom, dateTo));
    if (!keyword.isEmpty())
        containsAny(q.filter(), {P::rawText.index, P::customerName.index, P::company.index}, keyword);
    q.orderBy(P::createdAt, true).orderBy(P::id, true);
    // The offset works only together with a limit; without one the whole list is returned.
    if (limit)
        q.limit(*limit, offset);
    return q;
}

// --- sales actions ---

const QStringList &activeSalesActionStatuses()
{
    static const QStringList statuses{QStringLiteral("draft"), QStringLiteral("scheduled"), QStringLiteral("doing")};
    return statuses;
}

// The earliest due date comes first and actions without one go to the end; among equal due dates
// the newest action leads.
void salesActionDefaultOrder(LocalQuery &q)
{
    using A = LocalSalesActionsTable;
    q.orderBy(LocalExpr::of(A::dueAt), false, true).orderBy(A::createdAt, true);
}

LocalQuery salesActionsQuery(const QStringList &statuses)
{
    LocalQuery q = LocalQuery::of<LocalSalesActionsTable>();
    q.filter().whereInTexts(LocalSalesActionsTable::status.index, statuses);
    salesActionDefaultOrder(q);
    return q;
}

// --- contracts, deals, follow-ups, contacts, schedule ---

LocalQuery contractListQuery(const QString &status, const QString &type, const QString &keyword)
{
    using C = LocalContractsTable;
    // An empty status, type or keyword means "any" here, so contracts whose status is empty can't
    // be asked for through it.
    LocalQuery q = LocalQuery::of<C>();
    if (!status.isEmpty())
        q.where(C::status, CompareOp::equal, status);
    if (!type.isEmpty())
        q.where(C::contractType, CompareOp::equal, type);
    if (!keyword.isEmpty())
        containsAny(q.filter(), {C::title.index, C::contractNo.index}, keyword);
    q.orderBy(C::createdAt, true).orderBy(C::id, true);
    return q;
}

const QStringList &openProjectStages()
{
    static const QStringList stages{QStringLiteral("initial"), QStringLiteral("qualifying"),
                                    QStringLiteral("proposing"), QStringLiteral("negotiating")};
    return stages;
}

LocalQuery projectsOfClientQuery(const QString &clientId, bool activeOnly)
{
    using P = LocalProjectsTable;
    LocalQuery q = LocalQuery::of<P>();
    q.where(P::clientId, CompareOp::equal, clientId);
    if (activeOnly)
        q.filter().whereInTexts(P::salesStage.index, openProjectStages());
    q.orderBy(P::createdAt, true).orderBy(P::id, true);
    return q;
}

// Names are compared within one client only; the same project name under another client doesn't
// match.
LocalFilter projectNamePredicate(const QString &clientId, const QString &name, const std::optional<QString> &exceptId)
{
    using P = LocalProjectsTable;
    LocalFilter f;
    f.where(P::clientId, CompareOp::equal, clientId).where(P::name, CompareOp::equal, name);
    if (exceptId)
        f.where(P::id, CompareOp::notEqual, *exceptId);
    return f;
}

LocalQuery followupsOfCompanyQuery(const QString &companyId, const std::optional<QString> &projectId,
                                   bool includeUnassigned)
{
    using F = LocalFollowupsTable;
    LocalQuery q = LocalQuery::of<F>();
    q.where(F::companyId, CompareOp::equal, companyId);
    // Three cases: without a project id all of the company's follow-ups count, whatever
    // `includeUnassigned` says; with one, either that project's alone or those without a project
    // too. The latter need their own IS NULL test, as "=" never matches null.
    if (projectId) {
        LocalFilter same;
        same.where(F::projectId, CompareOp::equal, *projectId);
        if (includeUnassigned)
            q.filter().anyOf({same, LocalFilter().where(F::projectId, CompareOp::isNull)});
        else
            q.filter().allOf(same);
    }
    q.orderBy(F::createdAt, true).orderBy(F::id, true);
    return q;
}

LocalQuery recentFollowupsQuery(qint64 limit)
{
    LocalQuery q = LocalQuery::of<LocalFollowupsTable>();
    q.orderBy(LocalFollowupsTable::createdAt, true).orderBy(LocalFollowupsTable::id, true).limit(limit);
    return q;
}

LocalQuery contactsOfClientQuery(const QString &clientId)
{
    return contactsOfClientsQuery({clientId});
}

LocalFilter contactNamePredicate(const QString &clientId, const QString &name, const std::optional<QString> &exceptId)
{
    using C = LocalContactsTable;
    LocalFilter f;
    f.where(C::clientId, CompareOp::equal, clientId).where(C::name, CompareOp::equal, name);
    if (exceptId)
        f.where(C::id, CompareOp::notEqual, *exceptId);
    return f;
}

LocalFilter scheduleRangePredicate(const DateTime &start, const DateTime &end, const std::optional<QString> &eventType)
{
    using E = LocalScheduleEventsTable;
    LocalFilter f;
    // Keeps events that overlap the range, not only those inside it. For 10:00 to 12:00, an event
    // from 8:00 to 14:00 counts, as does one that ends at exactly 10:00, but one that starts at
    // 12:00 does not.
    f.where(E::startTime, CompareOp::less, end).where(E::endTime, CompareOp::greaterOrEqual, start);
    if (eventType)
        f.where(E::eventType, CompareOp::equal, *eventType);
    return f;
}

LocalQuery scheduleRangeQuery(const DateTime &start, const DateTime &end, const std::optional<QString> &eventType)
{
    LocalQuery q = LocalQuery::of<LocalScheduleEventsTable>();
    q.setFilter(scheduleRangePredicate(start, end, eventType));
    q.orderBy(LocalScheduleEventsTable::startTime).orderBy(LocalScheduleEventsTable::id);
    return q;
}

// --- import batches, products, quotations ---

LocalQuery importBatchesPageQuery(qint64 page)
{
    LocalQuery q = LocalQuery::of<LocalImportBatchesTable>();
    // Pages count from 1 and hold 20 rows: page 3 skips 40. The lower limit of 0 makes page 0 or a
    // negative one read as the first page.
    q.orderBy(LocalImportBatchesTable::createdAt, true).limit(20, std::max<qint64>(0, page - 1) * 20);
    return q;
}

Json importBatchToMap(const TypedRow<LocalImportBatchesTable> &r, const DateTime &now)
{
    using B = LocalImportBatchesTable;
    // Times leave as ISO text in local time, and a missing one as a JSON null, so the keys are
    // present in every map.
    auto date = [](const std::optional<DateTime> &d) {
        return d ? Json(json::toStd(d->toLocal().toIso8601String())) : Json(nullptr);
    };
    const DateTime created = r.get(B::createdAt);
    // Within 24 hours to the microsecond, not "the same day". The cast makes the product 64 bits
    // wide, as 86,400,000,000 doesn't fit into a 32-bit int.
    const bool withinDay = now.microsecondsSinceEpoch() - created.microsecondsSinceEpoch() < qint64(24) * 3600 * 1'000'000;
    Json m = Json::object();
    m["id"] = json::toStd(r.get(B::id));
    m["file_name"] = r.get(B::fileName) ? Json(json::toStd(*r.get(B::fileName))) : Json(nullptr);
    m["row_count"] = r.get(B::rowCount);
    m["created_count"] = r.get(B::createdCount);
    m["updated_count"] = r.get(B::updatedCount);
    m["skipped_count"] = r.get(B::skippedCount);
    m["error_count"] = r.get(B::errorCount);
    m["enable_ai"] = r.get(B::enableAi);
    m["credit_cost"] = r.get(B::creditCost);
    m["status"] = json::toStd(r.get(B::status));
    m["mode"] = json::toStd(r.get(B::mode));
    m["created_at"] = date(created);
    m["completed_at"] = date(r.get(B::completedAt));
    m["rolled_back_at"] = date(r.get(B::rolledBackAt));
    // All three must hold: the import succeeded, it wasn't rolled back before, and it is less than
    // 24 hours old. The answer depends on `now`, so a map kept for long can be out of date.
    m["can_rollback"] = r.get(B::status) == QStringLiteral("success") && !r.get(B::rolledBackAt) && withinDay;
    return m;
}

LocalQuery activeProductsQuery()
{
    using P = LocalProductsTable;
    LocalQuery q = LocalQuery::of<P>();
    q.where(P::status, CompareOp::equal, QStringLiteral("active"));
    q.orderBy(P::sortOrder).orderBy(P::createdAt, true).limit(200);
    return q;
}

// Only an absent status or customer drops its condition. Unlike in contractListQuery(), an empty
// text is compared like any other value.
LocalQuery quotationListQuery(const std::optional<QString> &status, const std::optional<QString> &customerId,
                              qint64 limit, qint64 offset)
{
    using Q = LocalQuotationsTable;
    LocalQuery q = LocalQuery::of<Q>();
    if (status)
        q.where(Q::status, CompareOp::equal, *status);
    if (customerId)
        q.where(Q::customerId, CompareOp::equal, *customerId);
    q.orderBy(Q::createdAt, true).orderBy(Q::id, true).limit(limit, offset);
    return q;
}

LocalQuery quotationItemsQuery(const QString &quotationId)
{
    LocalQuery q = LocalQuery::of<LocalQuotationItemsTable>();
    q.where(LocalQuotationItemsTable::quotationId, CompareOp::equal, quotationId);
    q.orderBy(LocalQuotationItemsTable::sortOrder);
    return q;
}

qint64 maxQuoteSequence(LocalDbSession &s, const QString &prefix)
{
    using Q = LocalQuotationsTable;
    LocalFilter f;
    // The prefix is escaped so that a "_" in it stands for itself and not for any one character.
    f.where(Q::quoteNumber, CompareOp::like, escapeLikeTerm(prefix) + QLatin1Char('%'));
    // Character positions count from 1, so the number starts right after the prefix: with "AB-"
    // reading starts at 4, and "AB-0012" gives 12. Without a match the answer is 0, so the next
    // number would be 1.
    return s.maxIntegerTail(Q::def, f, Q::quoteNumber.index, prefix.size() + 1).value_or(0);
}

// --- the on-device agent's read tools ---

LocalQuery clientByExactNameQuery(const QString &name, qint64 limit)
{
    using T = LocalClientsTable;
    LocalQuery q = LocalQuery::of<T>();
    q.where(T::name, CompareOp::equal, name);
    q.orderByRowid().limit(limit);
    return q;
}

LocalQuery clientsOverlappingNameQuery(const QString &key, qint64 limit)
{
    using T = LocalClientsTable;
    // Finds names in both directions: the key "abc" finds "abcd", which contains it, and "ab",
    // which it contains. Upper and lower case must agree, as the test uses instr().
    LocalQuery q = LocalQuery::of<T>();
    // Blank names sit inside every key with a space, a blank key inside every
    // name with one: neither names a client.
    // The overlap test first: the trim would otherwise run on every row of a scan.
    if (key.trimmed().isEmpty())
        q.filter().anyOf({});
    else
        q.filter().anyOf({LocalFilter().where(T::name.index, CompareOp::contains, key),
                          LocalFilter().where(T::name.index, CompareOp::containedIn, key)});
    q.filter().where(LocalExpr::column(T::name.index).trimmed(), CompareOp::notEqual, QString());
    q.orderByRowid().limit(limit);
    return q;
}

LocalFilter followupsOfCompanyPredicate(const QString &companyId)
{
    LocalFilter f;
    f.where(LocalFollowupsTable::companyId, CompareOp::equal, companyId);
    return f;
}

LocalQuery followupRemindersQuery(const DateTime &horizon, qint64 limit)
{
    using F = LocalFollowupsTable;
    LocalQuery q = LocalQuery::of<F>();
    // There is no lower bound, so reminders already past are included and, sorted by date, come
    // first. The horizon itself still counts.
    q.filter().where(F::nextActionDate, CompareOp::isNotNull).where(F::nextActionDate, CompareOp::lessOrEqual, horizon);
    q.orderBy(F::nextActionDate).orderByRowid().limit(limit);
    return q;
}

LocalFilter openActionsPredicate(const DateTime &soon)
{
    using A = LocalSalesActionsTable;
    const QString draft = QStringLiteral("draft");
    LocalFilter f;
    f.whereInTexts(A::status.index, activeSalesActionStatuses());
    // Scheduled and doing actions count whatever their date, a draft only when it is due before
    // `soon`. A draft without a due date stays out, as a comparison with null is never true.
    f.anyOf({LocalFilter().where(A::status, CompareOp::notEqual, draft), LocalFilter().where(A::dueAt, CompareOp::less, soon)});
    return f;
}

LocalQuery overdueOpenActionsQuery(const DateTime &soon, const DateTime &now, qint64 limit)
{
    using A = LocalSalesActionsTable;
    LocalQuery q = LocalQuery::of<A>();
    q.setFilter(openActionsPredicate(soon));
    // Splits the open actions at `now` together with laterOpenActionsQuery(): given the same two
    // times, an open action belongs to exactly one of the two lists. One due at exactly `now` is
    // not overdue yet.
    q.filter().where(A::dueAt, CompareOp::less, now);
    q.orderBy(A::dueAt).orderByRowid().limit(limit);
    return q;
}

LocalQuery laterOpenActionsQuery(const DateTime &soon, const DateTime &now, qint64 limit)
{
    using A = LocalSalesActionsTable;
    LocalQuery q = LocalQuery::of<A>();
    q.setFilter(openActionsPredicate(soon));
    // Actions without a due date need their own test, as neither "less" nor "greater or equal"
    // matches null; both lists would lose them. They are sorted among the others by their creation
    // time.
    q.filter().anyOf({LocalFilter().where(A::dueAt, CompareOp::isNull), LocalFilter().where(A::dueAt, CompareOp::greaterOrEqual, now)});
    q.orderBy(LocalExpr::coalesce({A::dueAt.index, A::createdAt.index})).orderByRowid().limit(limit);
    return q;
}

LocalQuery pendingItemsInTableOrderQuery(const QString &status, qint64 limit)
{
    using P = LocalPendingItemsTable;
    LocalQuery q = LocalQuery::of<P>();
    q.where(P::status, CompareOp::equal, status);
    q.orderByRowid().limit(limit);
    return q;
}

LocalQuery contractsInTableOrderQuery(qint64 limit)
{
    LocalQuery q = LocalQuery::of<LocalContractsTable>();
    q.orderByRowid().limit(limit);
    return q;
}

LocalQuery quietClientsQuery(const DateTime &staleBefore, qint64 limit)
{
    using T = LocalClientsTable;
    LocalQuery q = LocalQuery::of<T>();
    // Clients without any recorded activity are left out; here the creation time doesn't stand in
    // for it, as it does in the client list's activity filter.
    q.filter().where(T::lastActivityAt, CompareOp::isNotNull).where(T::lastActivityAt, CompareOp::less, staleBefore);
    q.orderByRowid().limit(limit);
    return q;
}

LocalQuery contactSearchQuery(const QString &keyword, qint64 limit)
{
    using C = LocalContactsTable;
    LocalQuery q = LocalQuery::of<C>();
    // An empty keyword is not treated apart: it matches each contact that has at least one of the
    // three fields set.
    containsAny(q.filter(), {C::name.index, C::phone.index, C::company.index}, keyword);
    q.orderBy(C::createdAt, true).orderBy(C::id, true).limit(limit);
    return q;
}

// --- cascade ---

LocalFilter byId(int idColumn, const QString &id)
{
    LocalFilter f;
    f.where(idColumn, CompareOp::equal, id);
    return f;
}

// An empty list matches no row, so a delete or update over no ids changes nothing, where an empty
// filter would put no WHERE in the statement at all.
LocalFilter byIds(int idColumn, const QStringList &ids)
{
    LocalFilter f;
    f.whereInTexts(idColumn, ids);
    return f;
}

} // namespace corvana
