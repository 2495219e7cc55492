/*
 * Converts pending items between server JSON, local table rows and outbox payloads. A server
 * record becomes a row companion first and is then read column by column; toRow goes the opposite
 * way by writing JSON and handing it to the same converter. fromRow reads stored columns directly,
 * with the image paths supplied by its caller. The free functions build the delete, edit and
 * confirm payloads, whose times are turned to UTC. For a confirmation, pendingClearedFields
 * compares the row with the new values, and its list is an input of pendingItemOutboxPayload.
 */
#include "app/intake/pending_item.h"

#include "app/core/json_reader.h"
#include "app/data/sync/server_records.h"

namespace corvana {

namespace {

using P = LocalPendingItemsTable;

// get_if answers null when the column holds something other than a text, so such a column reads as
// none instead of throwing.
std::optional<QString> textAt(const LocalCompanion &c, int column)
{
    if (const auto *text = std::get_if<QString>(&c.valueAt(column)))
        return *text;
    return std::nullopt;
}

std::optional<DateTime> dateAt(const LocalCompanion &c, int column)
{
    if (const auto *date = std::get_if<DateTime>(&c.valueAt(column)))
        return *date;
    return std::nullopt;
}

// Unreadable JSON, or JSON that is not an array, gives an empty list. Entries that are not strings
// are skipped: ["a", 3, "b"] gives a and b.
QStringList needsOf(const QString &needsJson)
{
    const auto parsed = json::parse(needsJson);
    if (!parsed || !parsed->is_array())
        return {};
    QStringList needs;
    for (const auto &need : *parsed)
        if (need.is_string())
            needs.append(json::toQString(need.get<std::string>()));
    return needs;
}

Json textJson(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

Json dateJson(const std::optional<DateTime> &value)
{
    return value ? Json(json::toStd(value->toIso8601String())) : Json(nullptr);
}

} // namespace

PendingItem PendingItem::fromJson(const Json &json)
{
    // The shared reader of the backend's pending records checks every key the
    // row holds; the fields the row has no column for are read here.
    const LocalPendingItemsCompanion row = pendingItemFromServerJson(json);
    const JsonReader r(json);
    PendingItem item;
    item.id = textAt(row, P::id.index).value_or(QString());
    item.screenshotId = textAt(row, P::screenshotId.index).value_or(QString());
    item.customerName = textAt(row, P::customerName.index);
    item.company = textAt(row, P::company.index);
    item.phone = textAt(row, P::phone.index);
    item.email = textAt(row, P::email.index);
    item.address = textAt(row, P::address.index);
    item.companyAddress = textAt(row, P::companyAddress.index);
    item.needs = needsOf(textAt(row, P::needsJson.index).value_or(QString()));
    item.amount = textAt(row, P::amount.index);
    item.notes = textAt(row, P::notes.index);
    // The fallbacks repeat the member defaults, because value_or overwrites whatever the struct
    // started with.
    item.aiStatus = textAt(row, P::aiStatus.index).value_or(QStringLiteral("done"));
    item.aiError = textAt(row, P::aiError.index);
    item.screenshotType = textAt(row, P::screenshotType.index).value_or(QStringLiteral("contact"));
    item.rawText = textAt(row, P::rawText.index);
    item.status = textAt(row, P::status.index).value_or(QString());
    item.createdAt = dateAt(row, P::createdAt.index).value_or(DateTime());
    item.confirmedAt = dateAt(row, P::confirmedAt.index);
    item.updatedAt = dateAt(row, P::updatedAt.index);
    item.matchedContactId = textAt(row, P::matchedContactId.index);
    if (const auto *score = std::get_if<double>(&row.valueAt(P::matchScore.index)))
        item.matchScore = *score;
    item.thumbnailUrl = r.optText("thumbnail_url");
    // The type is tested before get<bool>, which throws on a value that is not a boolean; a null
    // therefore reads as false.
    item.thumbnailIsLocalFile = r.at("thumbnail_is_local_file").is_boolean() && r.at("thumbnail_is_local_file").get<bool>();
    item.matchedContactName = r.optText("matched_contact_name");
    return item;
}

PendingItem PendingItem::fromRow(const LocalPendingItem &row, const std::optional<QString> &thumbnail,
                                 const std::optional<QString> &original)
{
    PendingItem item;
    item.id = row.get(P::id);
    item.screenshotId = row.get(P::screenshotId);
    item.customerName = row.get(P::customerName);
    item.company = row.get(P::company);
    item.phone = row.get(P::phone);
    item.email = row.get(P::email);
    item.address = row.get(P::address);
    item.companyAddress = row.get(P::companyAddress);
    item.needs = needsOf(row.get(P::needsJson));
    item.amount = row.get(P::amount);
    item.notes = row.get(P::notes);
    item.aiStatus = row.get(P::aiStatus);
    item.aiError = row.get(P::aiError);
    item.screenshotType = row.get(P::screenshotType);
    item.rawText = row.get(P::rawText);
    item.status = row.get(P::status);
    item.createdAt = row.get(P::createdAt);
    item.confirmedAt = row.get(P::confirmedAt);
    item.updatedAt = row.get(P::updatedAt);
    item.matchedContactId = row.get(P::matchedContactId);
    item.matchScore = row.get(P::matchScore);
    item.thumbnailUrl = thumbnail;
    // The flag follows the path: a thumbnail passed in here is a file on this device, and without
    // one the flag stays false.
    item.thumbnailIsLocalFile = thumbnail.has_value();
    item.localImagePath = original;
    return item;
}

// A value that is none is written as null, not left out, so the object has the same keys for each
// item. toRow relies on this, since the reader it feeds checks the keys.
Json PendingItem::toJson() const
{
    Json m = Json::object();
    m["id"] = json::toStd(id);
    m["screenshot_id"] = json::toStd(screenshotId);
    m["customer_name"] = textJson(customerName);
    m["company"] = textJson(company);
    m["phone"] = textJson(phone);
    m["email"] = textJson(email);
    m["address"] = textJson(address);
    m["company_address"] = textJson(companyAddress);
    m["needs"] = json::fromStringList(needs);
    m["amount"] = textJson(amount);
    m["notes"] = textJson(notes);
    m["raw_text"] = textJson(rawText);
    m["ai_status"] = json::toStd(aiStatus);
    m["ai_error"] = textJson(aiError);
    m["screenshot_type"] = json::toStd(screenshotType);
    m["matched_contact_id"] = textJson(matchedContactId);
    m["match_score"] = matchScore ? Json(*matchScore) : Json(nullptr);
    m["status"] = json::toStd(status);
    m["confirmed_at"] = dateJson(confirmedAt);
    // The item's own times are written as they are, without the toUtc step the outbox payloads
    // take.
    m["created_at"] = json::toStd(createdAt.toIso8601String());
    m["updated_at"] = dateJson(updatedAt);
    return m;
}

LocalPendingItemsCompanion PendingItem::toRow() const
{
    // Going through JSON keeps the column mapping in one place: a server record and an item end up
    // in the same row form.
    return pendingItemFromServerJson(toJson());
}

Json pendingDeletePayload(const QString &id, const DateTime &at)
{
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["op"] = "delete";
    p["updated_at"] = json::toStd(at.toUtc().toIso8601String());
    return p;
}

Json pendingEditPayload(const QString &id, const std::optional<QString> &rawText, const QString &status,
                        const DateTime &at)
{
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["op"] = "update";
    p["raw_text"] = textJson(rawText);
    p["status"] = json::toStd(status);
    p["updated_at"] = json::toStd(at.toUtc().toIso8601String());
    return p;
}

QStringList pendingClearedFields(const LocalPendingItem &before, const PendingConfirmation &after)
{
    // The entries are matched to pendingClearableFields() by position, so both lists must keep the
    // same order and a name added there needs its pair here. The new values are pointed to in
    // `after`, which outlives the array; the old ones are held by value.
    const std::pair<const std::optional<QString> *, std::optional<QString>> fields[] = {
        {&after.customerName, before.get(P::customerName)},
        {&after.company, before.get(P::company)},
        {&after.phone, before.get(P::phone)},
        {&after.email, before.get(P::email)},
        {&after.address, before.get(P::address)},
        {&after.companyAddress, before.get(P::companyAddress)},
        {&after.amount, before.get(P::amount)},
        {&after.notes, before.get(P::notes)},
    };
    QStringList cleared;
    const QStringList &names = pendingClearableFields();
    for (int i = 0; i < names.size(); ++i) {
        const auto &[now, was] = fields[i];
        // Cleared means a non-empty text before and none now. A phone "123" that becomes none is
        // listed; one that becomes "" is not, and neither is a field that was already empty.
        if (!now->has_value() && was && !was->isEmpty())
            cleared.append(names[i]);
    }
    return cleared;
}

Json pendingItemOutboxPayload(const QString &id, const PendingConfirmation &f, const DateTime &at,
                              const QStringList &clearedFields)
{
    // One text serves both confirmed_at and updated_at, so the two are equal to the last digit.
    const std::string instant = json::toStd(at.toUtc().toIso8601String());
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["op"] = "update";
    p["customer_name"] = textJson(f.customerName);
    p["company"] = textJson(f.company);
    p["phone"] = textJson(f.phone);
    p["email"] = textJson(f.email);
    p["address"] = textJson(f.address);
    p["company_address"] = textJson(f.companyAddress);
    // Needs that are none go out as an empty array, unlike the text fields around them, which go
    // out as null.
    p["needs"] = json::fromStringList(f.needs.value_or(QStringList()));
    p["amount"] = textJson(f.amount);
    p["notes"] = textJson(f.notes);
    p["status"] = "confirmed";
    p["confirmed_at"] = instant;
    p["updated_at"] = instant;
    // The key is left out for an empty list. The nulls above do not tell a field the user emptied
    // from one that had no value before; this list does.
    if (!clearedFields.isEmpty())
        p["cleared_fields"] = json::fromStringList(clearedFields);
    return p;
}

} // namespace corvana
