/*
 * Moves contracts between server JSON, local database rows and the Contract value, and formats
 * them for display. Server JSON is read into a companion, filled up to a whole row by rowOf and
 * then read by contractFromRow, so a pulled contract and a stored one share one reading path.
 * toRow goes the other way, and toOutboxJson builds on it. The label, colour and currency helpers
 * keep no changing state: they work from two fixed key tables and fall back to something that can
 * be shown for a key they do not know.
 */
#include "app/crm/contracts/contract.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/server_records.h"
#include "app/ui_kit/app_palette.h"

#include <cmath>

namespace corvana {

namespace {

using T = LocalContractsTable;

// A companion read from JSON as a whole row: the columns it leaves out are null.
LocalContract rowOf(const LocalContractsCompanion &companion)
{
    // The vector is sized to the table and filled by column index, so a column the companion
    // leaves out stays null at its own place and does not shift the others.
    const int n = T::def.columnCount();
    std::vector<LocalValue> values(static_cast<size_t>(n), LocalValue(std::monostate{}));
    for (int i = 0; i < n; ++i)
        if (companion.isPresent(i))
            values[static_cast<size_t>(i)] = companion.valueAt(i);
    // Written after the copy loop so that it replaces any sync status the companion carried: a row
    // built here, from server JSON or by toRow, is marked as synced.
    values[static_cast<size_t>(T::syncStatus.index)] = LocalValue(QStringLiteral("synced"));
    return LocalContract(LocalRow(T::def, std::move(values)));
}

QStringList decodeTags(const QString &text)
{
    QStringList tags;
    const auto parsed = json::parse(text);
    if (!parsed) {
        Logger::debug(QStringLiteral("local_contract_repo: tags JSON decode failed: ") + text);
        return tags;
    }
    // Valid JSON of another kind, such as an object or null, counts as no tags and is not logged.
    if (!parsed->is_array())
        return tags;
    for (const auto &item : *parsed) {
        // Reading stops at the first element that is not text, but the tags before it are kept:
        // ["a", 1, "b"] gives just "a".
        if (!item.is_string()) {
            Logger::debug(QStringLiteral("local_contract_repo: tags JSON decode failed: element is not text"));
            break;
        }
        tags.append(QString::fromStdString(item.get<std::string>()));
    }
    return tags;
}

// "#,##0.##": grouped by three, at most two decimals, no trailing zeros.
QString groupedAmount(double value)
{
    // The absolute value keeps a minus sign out of the grouping below. Two fixed decimals
    // guarantee a point in the text, so the zero trimming stops there and cannot reach the whole
    // part: 100 goes from "100.00" to "100." and then "100".
    QString text = QString::number(std::abs(value), 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot);
    // Runs from right to left so that an inserted comma does not move the positions still to come:
    // "1234567" takes commas at 4 and then at 1, giving "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    // The sign is decided after rounding: -0.001 has become "0" by now and shows no minus, while
    // -0.5 gives "-0.5".
    const bool negative = value < 0 && (whole != QStringLiteral("0") || !fraction.isEmpty());
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

} // namespace

Contract Contract::fromJson(const Json &data)
{
    const LocalContractsCompanion companion = contractFromServerJson(data);
    Contract c = contractFromRow(rowOf(companion));
    // The row has no place for the display names, so they are read from the JSON itself.
    // contractFromRow has already computed daysUntilExpiry from the end date; the assignment below
    // replaces that with the server's own count.
    const JsonReader r(data);
    c.companyName = r.optText("company_name");
    c.projectName = r.optText("project_name");
    c.customerName = r.optText("customer_name");
    c.daysUntilExpiry = r.optInteger("days_until_expiry");
    return c;
}

LocalContract Contract::toRow() const
{
    // companyId goes into the clientId column and customerId into contactId; contractFromRow
    // reverses this. A new stored field has to be added in both places, or it is lost on the way
    // through a row.
    LocalContractsCompanion row;
    row.set(T::id, id)
        .set(T::clientId, companyId)
        .set(T::projectId, projectId)
        .set(T::contactId, customerId)
        .set(T::contractNo, contractNo)
        .set(T::title, title)
        .set(T::contractType, contractType)
        .set(T::status, status)
        .set(T::amount, amount)
        .set(T::currency, currency)
        .set(T::signedDate, signedDate)
        .set(T::startDate, startDate)
        .set(T::endDate, endDate)
        .set(T::isRenewable, isRenewable)
        .set(T::reminderDays, reminderDays)
        .set(T::paymentTerms, paymentTerms)
        .set(T::tagsJson, json::dump(json::fromStringList(tags)))
        .set(T::notes, notes)
        .set(T::ownerId, ownerId)
        .set(T::ownerName, ownerName)
        .set(T::createdAt, createdAt)
        .set(T::updatedAt, updatedAt);
    return rowOf(row);
}

Json Contract::toOutboxJson() const
{
    Json p = contractRecordJson(toRow());
    // The record comes from toRow, which drops the display names, so they are added afterwards. An
    // absent name is written as null, which keeps its key in the payload.
    auto name = [](const std::optional<QString> &v) { return v ? Json(json::toStd(*v)) : Json(nullptr); };
    p["company_name"] = name(companyName);
    p["project_name"] = name(projectName);
    p["customer_name"] = name(customerName);
    return p;
}

Contract contractFromRow(const LocalContract &row)
{
    Contract c;
    c.id = row.get(T::id);
    c.companyId = row.get(T::clientId);
    c.projectId = row.get(T::projectId);
    c.customerId = row.get(T::contactId);
    c.contractNo = row.get(T::contractNo);
    c.title = row.get(T::title);
    c.contractType = row.get(T::contractType);
    c.status = row.get(T::status);
    c.amount = row.get(T::amount);
    c.currency = row.get(T::currency);
    c.signedDate = row.get(T::signedDate);
    c.startDate = row.get(T::startDate);
    c.endDate = row.get(T::endDate);
    c.isRenewable = row.get(T::isRenewable);
    c.reminderDays = row.get(T::reminderDays);
    c.paymentTerms = row.get(T::paymentTerms);
    c.tags = decodeTags(row.get(T::tagsJson));
    c.notes = row.get(T::notes);
    // Counted against today's date at the moment of reading, so the number goes stale in a
    // Contract that is kept past midnight.
    c.daysUntilExpiry = daysUntil(c.endDate);
    c.createdAt = row.get(T::createdAt);
    c.updatedAt = row.get(T::updatedAt);
    c.ownerId = row.get(T::ownerId);
    c.ownerName = row.get(T::ownerName);
    return c;
}

std::optional<qint64> daysUntil(const std::optional<DateTime> &date)
{
    if (!date)
        return std::nullopt;
    // Both sides are cut to local calendar days before the subtraction, so the time of day does
    // not matter: from 23:50 today to 00:10 tomorrow is 1, any time today is 0 and yesterday is
    // -1.
    return DateTime::now().toLocal().date().daysTo(date->toLocal().date());
}

ContractStats ContractStats::fromJson(const Json &data)
{
    const JsonReader r = readObject(data, QStringLiteral("statistics"));
    ContractStats s;
    s.total = r.integerOr("total_count", 0);
    s.active = r.integerOr("active_count", 0);
    s.expiringSoon = r.integerOr("expiring_soon_count", 0);
    s.totalAmount = r.optNumber("total_amount").value_or(0);
    // A missing map, or a value that is not an object, leaves the amounts empty without an error.
    // Inside the map the check is strict: a null amount is stored as 0, and anything else that is
    // not a number fails the whole read.
    if (r.has("total_amount_by_currency") && r.at("total_amount_by_currency").is_object()) {
        for (const auto &[code, value] : r.at("total_amount_by_currency").items()) {
            if (!value.is_null() && !value.is_number())
                r.fail("total_amount_by_currency", QStringLiteral("amount is not a number"));
            s.amountsByCurrency.insert(QString::fromStdString(code), value.is_null() ? 0 : value.get<double>());
        }
    }
    // The breakdown is checked but not kept, as ContractStats has no field for it. A malformed one
    // still fails the read; an absent or null one passes.
    if (r.has("monthly_breakdown")) {
        const Json &months = r.at("monthly_breakdown");
        if (!months.is_null()) {
            if (!months.is_array())
                r.fail("monthly_breakdown", QStringLiteral("not a list"));
            for (const auto &m : months)
                if (!m.is_object())
                    r.fail("monthly_breakdown", QStringLiteral("element is not an object"));
        }
    }
    return s;
}

ContractPage ContractPage::fromJson(const Json &data)
{
    const JsonReader r = readObject(data, QStringLiteral("contracts"));
    ContractPage page;
    // One unreadable contract throws out of the loop, so a partly filled page is never returned;
    // apiListContracts turns the exception into a failed page. Here failed stays false, which
    // tells an empty result from a failed one.
    for (const auto &item : r.array("items"))
        page.items.push_back(Contract::fromJson(item.json()));
    page.total = r.integerOr("total", 0);
    return page;
}

const std::vector<std::pair<QString, QString>> &contractTypes()
{
    // Built on the first call and kept until the process ends, so callers may hold on to the
    // reference.
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("annual_subscription"), QStringLiteral("年订阅合同")},
        {QStringLiteral("one_time"), QStringLiteral("一次性合同")},
        {QStringLiteral("service"), QStringLiteral("服务合同")},
        {QStringLiteral("maintenance"), QStringLiteral("维护合同")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return table;
}

const std::vector<std::pair<QString, QString>> &contractStatuses()
{
    // contractStatusColors walks this table, so the order here is also the order of its colours.
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("draft"), QStringLiteral("草稿")},         {QStringLiteral("active"), QStringLiteral("生效中")},
        {QStringLiteral("expired"), QStringLiteral("已过期")},     {QStringLiteral("archived"), QStringLiteral("已归档")},
        {QStringLiteral("cancelled"), QStringLiteral("已取消")},
    };
    return table;
}

namespace {
QString labelIn(const std::vector<std::pair<QString, QString>> &table, const QString &key)
{
    for (const auto &[k, label] : table)
        if (k == key)
            return label;
    return key;
}
} // namespace

QString contractTypeLabel(const QString &key)
{
    return labelIn(contractTypes(), key);
}

QString contractStatusLabel(const QString &key)
{
    return labelIn(contractStatuses(), key);
}

QColor contractStatusColor(const QString &key, const AppPalette &palette)
{
    if (key == QLatin1String("active"))
        return palette.success;
    if (key == QLatin1String("expired"))
        return palette.danger;
    if (key == QLatin1String("archived"))
        return palette.border;
    // Drafts and unknown keys both end up here. The colour is copied because the palette is const
    // and a cancelled contract needs the same colour at half opacity.
    QColor muted = palette.textSecondary;
    if (key == QLatin1String("cancelled"))
        muted.setAlphaF(0.5F);
    return muted;
}

std::vector<std::pair<QString, QColor>> contractStatusColors(const AppPalette &palette)
{
    std::vector<std::pair<QString, QColor>> out;
    for (const auto &[key, label] : contractStatuses())
        out.emplace_back(key, contractStatusColor(key, palette));
    return out;
}

QString normalizeCurrency(const QString &code)
{
    // " usd " becomes "USD" and blank text becomes "CNY", so currencySymbol has to compare one
    // spelling only.
    const QString c = code.trimmed().toUpper();
    return c.isEmpty() ? QStringLiteral("CNY") : c;
}

QString currencySymbol(const QString &code)
{
    const QString c = normalizeCurrency(code);
    if (c == QLatin1String("CNY"))
        return QStringLiteral("¥");
    if (c == QLatin1String("USD"))
        return QStringLiteral("$");
    return c + QLatin1Char(' ');
}

QString formatContractAmount(const std::optional<QString> &amount, const QString &currency)
{
    const QString text = amount.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QStringLiteral("--");
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return text;
    return currencySymbol(currency) + groupedAmount(value);
}

QString formatContractDate(const std::optional<DateTime> &date)
{
    if (!date)
        return QStringLiteral("—");
    // Month and day are padded, so 7 March 2025 gives "2025-03-07". The fields are taken without
    // toLocal(), unlike in daysUntil.
    return QString::number(date->year()) + QLatin1Char('-') + twoDigits(date->month()) + QLatin1Char('-')
           + twoDigits(date->day());
}

} // namespace corvana
