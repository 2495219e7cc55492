/*
 * Moves a contact between JSON, the Contact struct and a row of the local table. Reading JSON goes
 * from fromJson through fromReader, which accepts two generations of key names for the client
 * fields; toJson writes just the newer ones, so a read followed by a write renames old keys. Rows
 * take their own path through contactFromRow, which needs decodeTextList because the needs and
 * tags columns hold JSON text. A new field has to be added to each of these paths, or it is
 * dropped on one of them.
 */
#include "app/crm/contacts/record/contact.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"

namespace corvana {

namespace {

Json text(const std::optional<QString> &value)
{
    // An unset value becomes an explicit null, so the key stays in the object; an empty string
    // stays an empty string.
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

// The first key unless it is missing or null, then the older second key.
std::optional<QString> eitherText(const JsonReader &r, const char *first, const char *second)
{
    // With client_id null and company_id "7" this gives "7".
    return r.has(first) ? r.optText(first) : r.optText(second);
}

} // namespace

Contact Contact::fromJson(const Json &data)
{
    return fromReader(readObject(data, QStringLiteral("contact")));
}

Contact Contact::fromReader(const JsonReader &r)
{
    Contact c;
    c.id = r.text("id");
    c.name = r.text("name");
    c.clientId = eitherText(r, "client_id", "company_id");
    c.clientName = eitherText(r, "client_name", "company");
    c.phone = r.optText("phone");
    c.email = r.optText("email");
    c.address = r.optText("address");
    c.clientAddress = eitherText(r, "client_address", "company_address");
    c.needs = r.textList("needs");
    c.amount = r.optText("amount");
    c.notes = r.optText("notes");
    c.nickname = r.optText("nickname");
    c.gender = r.optText("gender");
    c.department = r.optText("department");
    c.position = r.optText("position");
    c.wechat = r.optText("wechat");
    c.city = r.optText("city");
    c.industry = r.optText("industry");
    c.customerSource = r.optText("customer_source");
    c.customerLevel = r.optText("customer_level");
    c.tags = r.textList("tags");
    c.createdAt = r.dateTime("created_at");
    c.updatedAt = r.optDateTime("updated_at");
    c.screenshotCount = r.integerOr("screenshot_count", 0);
    return c;
}

Json Contact::toJson() const
{
    Json j = Json::object();
    j["id"] = json::toStd(id);
    j["name"] = json::toStd(name);
    // A contact read from company_id leaves here as client_id; the older key is not written.
    j["client_id"] = text(clientId);
    j["client_name"] = text(clientName);
    j["phone"] = text(phone);
    j["email"] = text(email);
    j["address"] = text(address);
    j["client_address"] = text(clientAddress);
    j["needs"] = json::fromStringList(needs);
    j["amount"] = text(amount);
    j["notes"] = text(notes);
    j["nickname"] = text(nickname);
    j["gender"] = text(gender);
    j["department"] = text(department);
    j["position"] = text(position);
    j["wechat"] = text(wechat);
    j["city"] = text(city);
    j["industry"] = text(industry);
    j["customer_source"] = text(customerSource);
    j["customer_level"] = text(customerLevel);
    j["tags"] = json::fromStringList(tags);
    j["created_at"] = json::toStd(createdAt.toIso8601String());
    j["updated_at"] = updatedAt ? Json(json::toStd(updatedAt->toIso8601String())) : Json(nullptr);
    j["screenshot_count"] = screenshotCount;
    return j;
}

// The row's company columns fill the client fields. screenshotCount is not set from the row and
// keeps the default that Contact gives it.
Contact contactFromRow(const LocalContact &row)
{
    using T = LocalContactsTable;
    Contact c;
    c.id = row.get(T::id);
    c.name = row.get(T::name);
    c.clientId = row.get(T::clientId);
    c.clientName = row.get(T::company);
    c.phone = row.get(T::phone);
    c.email = row.get(T::email);
    c.address = row.get(T::address);
    c.clientAddress = row.get(T::companyAddress);
    // Text that cannot be decoded leaves the list empty and the rest of the contact still loads.
    c.needs = decodeTextList(row.get(T::needsJson));
    c.amount = row.get(T::amount);
    c.notes = row.get(T::notes);
    c.nickname = row.get(T::nickname);
    c.gender = row.get(T::gender);
    c.department = row.get(T::department);
    c.position = row.get(T::position);
    c.wechat = row.get(T::wechat);
    c.city = row.get(T::city);
    c.industry = row.get(T::industry);
    c.customerSource = row.get(T::customerSource);
    c.customerLevel = row.get(T::customerLevel);
    c.tags = decodeTextList(row.get(T::tagsJson));
    c.createdAt = row.get(T::createdAt);
    c.updatedAt = row.get(T::updatedAt);
    return c;
}

QStringList decodeTextList(const QString &text)
{
    // Declared outside the try, so items appended before an exception are still returned.
    QStringList out;
    try {
        const Json value = Json::parse(text.toStdString());
        // ["a","b"] gives two entries; valid JSON of another kind, such as {"a":1}, gives an empty
        // list without a log line.
        if (value.is_array())
            for (const auto &item : value)
                out.append(json::textOf(item));
    } catch (const std::exception &e) {
        Logger::debug(QStringLiteral("local_contact_repo: JSON decode failed: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace corvana
