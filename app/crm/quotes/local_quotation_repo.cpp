/*
 * Stores products and quotations in the local database. Each public coroutine builds a job, a
 * function over a LocalDbSession, and awaits it through readValue when it only reads or
 * transactionValue when it writes. Jobs check their input before the first write and answer
 * refused input with an empty optional or false. A quotation is one header row plus item rows that
 * carry its id, so creating and deleting one handle both tables in a single job. Status changes go
 * through updateQuotationJob, which holds the rule for allowed moves.
 */
#include "app/crm/quotes/local_quotation_repo.h"

#include "app/core/json_reader.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QUuid>

#include <cmath>

namespace corvana {

namespace {

using P = LocalProductsTable;
using Q = LocalQuotationsTable;
using I = LocalQuotationItemsTable;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Approved and rejected are final, as no move leads out of them. An unchanged status is not a move
// and is let through by the caller.
bool isAllowedMove(const QString &from, const QString &to)
{
    return (from == u"draft" && to == u"sent") || (from == u"sent" && to == u"approved")
           || (from == u"sent" && to == u"rejected");
}

// Reads through the caller's session, so a job sees the row it has just inserted in its own
// transaction.
std::optional<Product> productIn(LocalDbSession &s, const QString &id)
{
    const auto row = s.rowById<P>(id);
    return row ? std::optional<Product>(productFromRow(*row)) : std::nullopt;
}

// The items are queried only once the header row is found.
std::optional<Quotation> quotationIn(LocalDbSession &s, const QString &id)
{
    const auto row = s.rowById<Q>(id);
    if (!row)
        return std::nullopt;
    return quotationFromRow(*row, s.selectRows<I>(quotationItemsQuery(id)));
}

// Lets an empty filter text mean the same as no filter.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// Jobs are built in plain functions: GCC miscompiles captures made inside a coroutine body.

std::function<ProductListResult(LocalDbSession &)> listProductsJob(qint64 skip, qint64 limit)
{
    // The job runs after this function has returned, so it holds copies and no references.
    return [skip, limit](LocalDbSession &s) {
        LocalQuery q = activeProductsQuery();
        ProductListResult result;
        // Counted by the filter alone: with 45 matches and a limit of 20, the result has up to 20
        // products and a total of 45.
        result.total = s.count(P::def, q.filter());
        q.limit(limit, skip);
        for (const auto &row : s.selectRows<P>(q))
            result.products.push_back(productFromRow(row));
        return result;
    };
}

std::function<std::optional<LocalProduct>(LocalDbSession &)> productRowJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return s.rowById<P>(id); };
}

// Gives an empty result, with nothing inserted, for a blank name or a negative price. A missing
// price counts as 0.
std::function<std::optional<Product>(LocalDbSession &)> createProductJob(Json fields)
{
    return [fields = std::move(fields)](LocalDbSession &s) -> std::optional<Product> {
        const JsonReader r = readObject(fields, QStringLiteral("product"));
        const QString name = r.optText("name").value_or(QString()).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        const double price = r.optNumber("base_price").value_or(0);
        if (price < 0)
            return std::nullopt;
        const QString id = newId();
        // Without a status the product becomes "active", the one status createQuotationJob accepts
        // in a quotation line.
        LocalProductsCompanion row;
        row.set(P::id, id)
            .set(P::name, name)
            .set(P::code, r.optText("code"))
            .set(P::type, r.optText("type").value_or(QStringLiteral("product")))
            .set(P::unitOfMeasure, r.optText("unit_of_measure"))
            .set(P::basePrice, roundMoney2(price))
            .set(P::costPrice, r.optNumber("cost_price"))
            .set(P::description, r.optText("description"))
            .set(P::attributesJson, attributesToJsonText(r.at("attributes")))
            .set(P::status, r.optText("status").value_or(QStringLiteral("active")))
            .set(P::createdAt, DateTime::now());
        s.insert(row);
        // Reads the row back, so the caller gets what the table holds and not what was sent.
        return productIn(s, id);
    };
}

// Changes just the columns that are set on the companion row. False means an unknown id or a
// negative price, and then nothing is written.
std::function<bool(LocalDbSession &)> updateProductJob(QString id, Json fields)
{
    return [id = std::move(id), fields = std::move(fields)](LocalDbSession &s) {
        const JsonReader r = readObject(fields, QStringLiteral("product"));
        if (!s.rowById<P>(id))
            return false;
        // The presence of the key is kept apart from its value; otherwise an update without a
        // price would set the price to 0.
        const bool hasPrice = fields.contains("base_price");
        const double price = hasPrice ? r.optNumber("base_price").value_or(0) : 0;
        if (price < 0)
            return false;
        LocalProductsCompanion row;
        // A null keeps the name, type and status; it clears the other texts.
        if (const auto name = r.optText("name"))
            row.set(P::name, *name);
        if (const auto type = r.optText("type"))
            row.set(P::type, *type);
        if (const auto status = r.optText("status"))
            row.set(P::status, *status);
        // From here on the presence of the key decides: a null "code" clears the column, while a
        // missing "code" leaves it as it is.
        if (fields.contains("code"))
            row.set(P::code, r.optText("code"));
        if (fields.contains("unit_of_measure"))
            row.set(P::unitOfMeasure, r.optText("unit_of_measure"));
        if (fields.contains("description"))
            row.set(P::description, r.optText("description"));
        if (fields.contains("cost_price"))
            row.set(P::costPrice, r.optNumber("cost_price"));
        if (hasPrice)
            row.set(P::basePrice, roundMoney2(price));
        if (fields.contains("attributes"))
            row.set(P::attributesJson, attributesToJsonText(fields["attributes"]));
        // Set on each update, so even an empty change object writes the row and returns true.
        row.set(P::updatedAt, std::optional<DateTime>(DateTime::now()));
        return s.update(row, byId(P::id.index, id)) > 0;
    };
}

// The row stays in the table, so it can still be found by id, but createQuotationJob refuses it
// for new quotations. Archiving twice also returns true; false means no row has this id.
std::function<bool(LocalDbSession &)> archiveProductJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) {
        LocalProductsCompanion row;
        row.set(P::status, QStringLiteral("archived")).set(P::updatedAt, std::optional<DateTime>(DateTime::now()));
        return s.update(row, byId(P::id.index, id)) > 0;
    };
}

std::function<QuotationPage(LocalDbSession &)> listQuotationsJob(std::optional<QString> customerId, qint64 limit,
                                                                 std::optional<QString> status, qint64 skip)
{
    return [customerId = nonEmpty(customerId), limit, status = nonEmpty(status), skip](LocalDbSession &s) {
        // quotationListQuery takes the status before the customer, the reverse of this function's
        // own order. Both are optional texts, so a swap would compile without complaint.
        const LocalQuery q = quotationListQuery(status, customerId, limit, skip);
        QuotationPage page;
        // List entries are built from the header row alone; quotationIn is the one that loads the
        // items.
        for (const auto &row : s.selectRows<Q>(q))
            page.quotations.push_back(quotationFromRow(row));
        // The total covers all matches of the filter, not just this page.
        page.total = s.count(Q::def, q.filter());
        return page;
    };
}

std::function<std::optional<Quotation>(LocalDbSession &)> quotationJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return quotationIn(s, id); };
}

// Checks, number and writes in one transaction: the worker runs one job at a
// time, so two creations in one month never take the same number.
std::function<std::optional<Quotation>(LocalDbSession &)> createQuotationJob(Json request)
{
    return [request = std::move(request)](LocalDbSession &s) -> std::optional<Quotation> {
        const JsonReader r = readObject(request, QStringLiteral("quotation"));
        const QString customerId = r.optText("customer_id").value_or(QString());
        if (customerId.isEmpty())
            return std::nullopt;
        const std::vector<JsonReader> items = r.array("items");
        if (items.empty())
            return std::nullopt;
        const DateTime now = DateTime::now();
        const QString quotationId = newId();
        // Adds amounts already rounded per line, so the total agrees with the lines: 3 at 19.99
        // and 2 at 5.25 give 59.97 and 10.50, together 70.47.
        double sum = 0;
        // Lines are collected first and inserted after the loop, so a bad third item returns
        // before anything has been written for the first two.
        std::vector<LocalQuotationItemsCompanion> lines;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const JsonReader item = readObject(items[i].json(), items[i].path());
            const QString productId = item.optText("product_id").value_or(QString());
            if (productId.isEmpty())
                return std::nullopt;
            const auto product = s.rowById<P>(productId);
            if (!product || product->get(P::status) != u"active")
                return std::nullopt;
            const double quantity = item.optNumber("quantity").value_or(0);
            // The price comes from the product row, not from the request. Price and name are
            // copied into the line, so later edits to the product leave this quotation as it was.
            const double unitPrice = product->get(P::basePrice);
            const double amount = roundMoney2(quantity * unitPrice);
            sum += amount;
            LocalQuotationItemsCompanion line;
            line.set(I::id, newId())
                .set(I::quotationId, quotationId)
                .set(I::productId, productId)
                .set(I::productName, product->get(P::name))
                .set(I::quantity, quantity)
                .set(I::unitPrice, unitPrice)
                .set(I::subtotal, amount)
                .set(I::total, amount)
                .set(I::notes, item.optText("notes"))
                .set(I::sortOrder, qint64(i));
            lines.push_back(std::move(line));
        }
        // Whole calendar days in the device's zone, so a DST change moves no time of day.
        const double days = std::trunc(r.optNumber("valid_days").value_or(30));
        // Bounded while still a double, because converting a double outside the range of qint64 is
        // undefined behaviour.
        const qint64 validDays = qint64(qBound(-3'650'000.0, days, 3'650'000.0));
        // QDateTime goes no finer than milliseconds, so the microseconds are added back after the
        // detour through it.
        const DateTime validUntil =
            DateTime::fromQDateTime(now.toQDateTime().addDays(validDays)).addMicroseconds(now.microsecond());
        const QString terms = r.optText("terms").value_or(QString()).trimmed();
        // Subtotal and total get the same sum; no tax or discount enters here. The number is taken
        // through the same session that inserts the row.
        LocalQuotationsCompanion row;
        row.set(Q::id, quotationId)
            .set(Q::quoteNumber, LocalQuotationRepo::nextQuoteNumberIn(s, now))
            .set(Q::customerId, customerId)
            .set(Q::customerName, r.optText("customer_name").value_or(QString()))
            .set(Q::validUntil, std::optional<DateTime>(validUntil))
            .set(Q::terms, std::optional<QString>(terms.isEmpty() ? DEFAULT_QUOTE_TERMS : terms))
            .set(Q::notes, r.optText("notes"))
            .set(Q::subtotal, sum)
            .set(Q::total, sum)
            .set(Q::createdAt, now);
        s.insert(row);
        for (const auto &line : lines)
            s.insert(line);
        return quotationIn(s, quotationId);
    };
}

// Changes the validity date, terms, notes and status; the items and amounts stay untouched. Any
// refused part refuses the whole update, since the single write comes last.
std::function<bool(LocalDbSession &)> updateQuotationJob(QString id, Json changes)
{
    return [id = std::move(id), changes = std::move(changes)](LocalDbSession &s) {
        const JsonReader r = readObject(changes, QStringLiteral("changes"));
        const auto current = s.rowById<Q>(id);
        if (!current)
            return false;
        const QString currentStatus = current->get(Q::status);
        const auto status = r.optText("status");
        // Sending the current status again passes, so a form may return all its fields. From
        // draft, "sent" is accepted and "approved" is refused.
        if (status && *status != currentStatus && !isAllowedMove(currentStatus, *status))
            return false;
        // Starts from the stored date, so a change without "valid_until" writes the same value
        // back.
        std::optional<DateTime> validUntil = current->get(Q::validUntil);
        if (changes.contains("valid_until")) {
            const Json &value = changes["valid_until"];
            // Null clears the date. A blank text, a value that is not a string, or a date that
            // cannot be parsed refuses the update, so a typing error does not erase the stored
            // date.
            if (value.is_null()) {
                validUntil.reset();
            } else {
                const QString text = value.is_string() ? json::toQString(value.get<std::string>()).trimmed() : QString();
                if (text.isEmpty())
                    return false;
                validUntil = parseStrictDate(text);
                if (!validUntil)
                    return false;
            }
        }
        LocalQuotationsCompanion row;
        // These columns are written each time; a key that is absent gets its current value, and a
        // null for terms or notes clears them.
        row.set(Q::validUntil, validUntil)
            .set(Q::terms, changes.contains("terms") ? r.optText("terms") : current->get(Q::terms))
            .set(Q::notes, changes.contains("notes") ? r.optText("notes") : current->get(Q::notes))
            .set(Q::status, status.value_or(currentStatus))
            .set(Q::updatedAt, std::optional<DateTime>(DateTime::now()));
        return s.update(row, byId(Q::id.index, id)) > 0;
    };
}

// Only drafts can be deleted. The status is read in the same job that deletes, and false covers
// both an unknown id and any other status.
std::function<bool(LocalDbSession &)> deleteQuotationJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) {
        const auto row = s.rowById<Q>(id);
        if (!row || row->get(Q::status) != u"draft")
            return false;
        // The items are removed before their header, in the same transaction, so no item rows are
        // left pointing to a quotation that is gone.
        LocalFilter items;
        items.where(I::quotationId, CompareOp::equal, id);
        s.remove(I::def, items);
        return s.remove(Q::def, byId(Q::id.index, id)) > 0;
    };
}

// An id without a row is simply absent from the result, so callers must check before use.
// Duplicate ids end up as one entry.
std::function<QHash<QString, Product>(LocalDbSession &)> productsByIdsJob(QStringList ids)
{
    return [ids = std::move(ids)](LocalDbSession &s) {
        QHash<QString, Product> out;
        constexpr qsizetype run = 500;
        // Keeps each query to at most 500 ids: 1200 ids take three queries of 500, 500 and 200, as
        // mid() stops at the end of the list.
        for (qsizetype start = 0; start < ids.size(); start += run) {
            LocalQuery q = LocalQuery::of<P>();
            q.setFilter(byIds(P::id.index, ids.mid(start, run)));
            for (const auto &row : s.selectRows<P>(q))
                out.insert(row.get(P::id), productFromRow(row));
        }
        return out;
    };
}

std::function<QString(LocalDbSession &)> numberJob(DateTime createdAt)
{
    return [createdAt](LocalDbSession &s) { return LocalQuotationRepo::nextQuoteNumberIn(s, createdAt); };
}

} // namespace

LocalQuotationRepo::LocalQuotationRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// Arguments are taken by value here and in the other coroutines, so they live in the coroutine's
// own frame and outlast a caller that does not wait.
QCoro::Task<ProductListResult> LocalQuotationRepo::listProducts(qint64 skip, qint64 limit)
{
    co_return co_await m_db->readValue<ProductListResult>(listProductsJob(skip, limit));
}

// The job returns the stored row, and the conversion to a Product happens here after the await.
QCoro::Task<std::optional<Product>> LocalQuotationRepo::getProduct(QString id)
{
    const auto row = co_await m_db->readValue<std::optional<LocalProduct>>(productRowJob(std::move(id)));
    co_return row ? std::optional<Product>(productFromRow(*row)) : std::nullopt;
}

// A transaction although it returns a value, because the job inserts the row and then reads it
// back.
QCoro::Task<std::optional<Product>> LocalQuotationRepo::createProduct(Json fields)
{
    co_return co_await m_db->transactionValue<std::optional<Product>>(createProductJob(std::move(fields)));
}

QCoro::Task<bool> LocalQuotationRepo::updateProduct(QString id, Json fields)
{
    co_return co_await m_db->transactionValue<bool>(updateProductJob(std::move(id), std::move(fields)));
}

QCoro::Task<bool> LocalQuotationRepo::archiveProduct(QString id)
{
    co_return co_await m_db->transactionValue<bool>(archiveProductJob(std::move(id)));
}

QCoro::Task<QuotationPage> LocalQuotationRepo::listQuotations(std::optional<QString> customerId, qint64 limit,
                                                              std::optional<QString> status, qint64 skip)
{
    co_return co_await m_db->readValue<QuotationPage>(
        listQuotationsJob(std::move(customerId), limit, std::move(status), skip));
}

QCoro::Task<std::optional<Quotation>> LocalQuotationRepo::getQuotation(QString id)
{
    co_return co_await m_db->readValue<std::optional<Quotation>>(quotationJob(std::move(id)));
}

QCoro::Task<std::optional<Quotation>> LocalQuotationRepo::createQuotation(Json request)
{
    co_return co_await m_db->transactionValue<std::optional<Quotation>>(createQuotationJob(std::move(request)));
}

QCoro::Task<bool> LocalQuotationRepo::updateQuotation(QString id, Json changes)
{
    co_return co_await m_db->transactionValue<bool>(updateQuotationJob(std::move(id), std::move(changes)));
}

// Uses the general update, so the same move rule applies: a draft is sent, an already sent
// quotation returns true again, and an approved or rejected one returns false.
QCoro::Task<bool> LocalQuotationRepo::sendQuotation(QString id)
{
    Json change = Json::object();
    change["status"] = "sent";
    co_return co_await m_db->transactionValue<bool>(updateQuotationJob(std::move(id), std::move(change)));
}

// Succeeds from "sent", or when already approved; a draft has to be sent first.
QCoro::Task<bool> LocalQuotationRepo::approveQuotation(QString id)
{
    Json change = Json::object();
    change["status"] = "approved";
    co_return co_await m_db->transactionValue<bool>(updateQuotationJob(std::move(id), std::move(change)));
}

QCoro::Task<bool> LocalQuotationRepo::deleteQuotation(QString id)
{
    co_return co_await m_db->transactionValue<bool>(deleteQuotationJob(std::move(id)));
}

// Returns the row as stored, where getProduct returns the converted Product.
QCoro::Task<std::optional<LocalProduct>> LocalQuotationRepo::getProductRow(QString id)
{
    co_return co_await m_db->readValue<std::optional<LocalProduct>>(productRowJob(std::move(id)));
}

QCoro::Task<QHash<QString, Product>> LocalQuotationRepo::getProductsByIds(QStringList ids)
{
    // Empty ids are dropped before the job is built; if none remain, its loop runs no query and
    // the result is empty.
    ids.removeAll(QString());
    co_return co_await m_db->readValue<QHash<QString, Product>>(productsByIdsJob(std::move(ids)));
}

// A preview that reserves nothing: two calls with no creation between them give the same number.
// createQuotationJob takes its own number when it writes.
QCoro::Task<QString> LocalQuotationRepo::nextQuoteNumber(DateTime createdAt)
{
    co_return co_await m_db->readValue<QString>(numberJob(createdAt));
}

// Numbers run per calendar month, taken in local time, so near midnight at a month's end the
// prefix can differ from the UTC month. For March 2025 with a highest sequence of 7 the result is
// QUO-202503-0008.
QString LocalQuotationRepo::nextQuoteNumberIn(LocalDbSession &s, const DateTime &createdAt)
{
    const DateTime local = createdAt.toLocal();
    const QString prefix = QStringLiteral("QUO-") + QString::number(local.year()) + twoDigits(local.month()) + u'-';
    const qint64 sequence = maxQuoteSequence(s, prefix) + 1;
    // Four digits are a minimum width: after 9999 comes 10000, not a cut or restarted number.
    return prefix + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
}

} // namespace corvana
