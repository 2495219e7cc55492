/*
 * Converts a client between its three forms: server JSON, the in-memory Client and the row of the
 * local table. fromJson() and fromReader() read the JSON, toClient() reads the row, and toJson()
 * writes the keys back. clientChangePayload() builds on toJson() to make the change record for the
 * outbox. A new field has to be added in each of these places by hand, since nothing ties the key
 * names and columns together.
 */
#include "app/crm/clients/record/client.h"

#include "app/crm/clients/record/client_descriptions.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/data/sync/local_first_write.h"

namespace corvana {

namespace {

// Writes an absent value as an explicit null, so the key stays in the object; an empty string
// stays an empty string.
Json text(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

Json date(const std::optional<DateTime> &value)
{
    return value ? Json(json::toStd(value->toIso8601String())) : Json(nullptr);
}

// Checks array items before their fields are read, so an item such as a bare number is reported as
// a wrong type and not as a missing field.
JsonReader asObject(const JsonReader &item)
{
    if (!item.isObject())
        item.fail(nullptr, QStringLiteral("type 'Map' expected"));
    return item;
}

ContactBrief briefFrom(const JsonReader &r)
{
    return ContactBrief{r.textOr("name", QString()), r.optText("phone")};
}

ClientCustomFieldValue customFieldFrom(const JsonReader &r)
{
    // Read and dropped, but a time that is there must be one.
    (void)r.textOr("id", QString());
    (void)(r.has("client_id") ? r.optText("client_id") : r.optText("company_id"));
    (void)r.optDateTime("created_at");
    (void)r.optDateTime("updated_at");
    return ClientCustomFieldValue{r.textOr("custom_field_id", QString()), r.optText("custom_field_name"),
                                  r.optText("field_value")};
}

} // namespace

Client Client::fromJson(const Json &data)
{
    return fromReader(readObject(data, QStringLiteral("client")));
}

// id, name and created_at are read with the plain readers, without a default; the other single
// fields are optional, and absent counts become 0. Reading goes through one JsonReader, so nested
// items are checked in the same way.
Client Client::fromReader(const JsonReader &r)
{
    Client c;
    c.id = r.text("id");
    c.name = r.text("name");
    c.industry = r.optText("industry");
    c.city = r.optText("city");
    c.address = r.optText("address");
    c.phone = r.optText("phone");
    c.email = r.optText("email");
    c.website = r.optText("website");
    c.size = r.optText("size");
    c.mainBusiness = r.optText("main_business");
    c.customerLevel = r.optText("customer_level");
    c.tags = r.textList("tags");
    c.notes = r.optText("notes");
    c.contactCount = r.integerOr("contact_count", 0);
    for (const auto &item : r.array("contacts_brief"))
        c.contactsBrief.push_back(briefFrom(asObject(item)));
    c.followupCount = r.integerOr("followup_count", 0);
    c.createdAt = r.dateTime("created_at");
    c.updatedAt = r.optDateTime("updated_at");
    c.lastActivityAt = r.optDateTime("last_activity_at");
    c.latestFollowupSummary = r.optText("latest_followup_summary");
    c.defaultProjectId = r.optText("default_project_id");
    c.defaultProjectStage = r.optText("default_project_stage");
    c.activeProjectCount = r.integerOr("active_project_count", 0);
    c.contractCount = r.integerOr("contract_count", 0);
    for (const auto &item : r.array("custom_fields"))
        c.customFields.push_back(customFieldFrom(asObject(item)));
    c.ownerId = r.optText("owner_id");
    c.ownerName = r.optText("owner_name");
    return c;
}

// Leaves out contactsBrief, customFields, ownerId and ownerName, so a client read back from this
// JSON does not get them from it.
Json Client::toJson() const
{
    Json j = Json::object();
    j["id"] = json::toStd(id);
    j["name"] = json::toStd(name);
    j["industry"] = text(industry);
    j["city"] = text(city);
    j["address"] = text(address);
    j["phone"] = text(phone);
    j["email"] = text(email);
    j["website"] = text(website);
    j["size"] = text(size);
    j["main_business"] = text(mainBusiness);
    j["customer_level"] = text(customerLevel);
    j["tags"] = json::fromStringList(tags);
    j["notes"] = text(notes);
    j["contact_count"] = contactCount;
    j["followup_count"] = followupCount;
    j["created_at"] = date(createdAt);
    j["updated_at"] = date(updatedAt);
    j["last_activity_at"] = date(lastActivityAt);
    j["latest_followup_summary"] = text(latestFollowupSummary);
    j["default_project_id"] = text(defaultProjectId);
    j["default_project_stage"] = text(defaultProjectStage);
    j["active_project_count"] = activeProjectCount;
    j["contract_count"] = contractCount;
    return j;
}

// Returns a changed copy and leaves this client alone. No value means "keep the present project",
// so this call cannot reset the field to absent.
Client Client::withDefaultProject(const std::optional<QString> &projectId) const
{
    Client copy = *this;
    if (projectId)
        copy.defaultProjectId = projectId;
    return copy;
}

// Reads the tags column, where `["a","b"]` gives two tags. Text that does not parse is logged and
// gives an empty list; valid JSON that is not an array gives an empty list without a log entry. A
// damaged column therefore costs the tags but not the client.
QStringList tagsFromJson(const QString &tagsJson)
{
    // The shortcut matches the two characters "[]" exactly; "[ ]" takes the longer way through the
    // parser to the same empty list.
    QStringList tags;
    // Most clients have none: a long read skips parsing the empty list.
    if (tagsJson == QLatin1String("[]"))
        return tags;
    if (const auto parsed = json::parse(tagsJson)) {
        if (parsed->is_array())
            for (const auto &item : *parsed)
                tags.append(json::textOf(item));
    } else {
        Logger::debug(QStringLiteral("local_client_repo: tags JSON decode failed: ") + tagsJson);
    }
    return tags;
}

// The brief contacts are passed in by the caller and moved into the client, as they are not taken
// from the row. customFields is not filled here and stays empty.
Client toClient(const LocalClient &row, std::vector<ContactBrief> contactsBrief)
{
    using T = LocalClientsTable;
    Client c;
    c.id = row.get(T::id);
    c.name = row.get(T::name);
    c.industry = row.get(T::industry);
    c.city = row.get(T::city);
    c.address = row.get(T::address);
    c.phone = row.get(T::phone);
    c.email = row.get(T::email);
    c.website = row.get(T::website);
    c.size = row.get(T::size);
    c.mainBusiness = row.get(T::mainBusiness);
    c.customerLevel = row.get(T::customerLevel);
    c.tags = tagsFromJson(row.get(T::tagsJson));
    c.notes = row.get(T::notes);
    c.contactCount = row.get(T::contactCount);
    c.contactsBrief = std::move(contactsBrief);
    c.followupCount = row.get(T::followupCount);
    c.createdAt = row.get(T::createdAt);
    c.updatedAt = row.get(T::updatedAt);
    c.lastActivityAt = row.get(T::lastActivityAt);
    c.latestFollowupSummary = row.get(T::latestFollowupSummary);
    c.defaultProjectId = row.get(T::defaultProjectId);
    c.defaultProjectStage = row.get(T::defaultProjectStage);
    c.activeProjectCount = row.get(T::activeProjectCount);
    c.contractCount = row.get(T::contractCount);
    c.ownerId = row.get(T::ownerId);
    c.ownerName = row.get(T::ownerName);
    return c;
}

// Sends the fields of toJson() plus the operation name. Other absent texts stay in the payload as
// null, so a client with neither city nor default project has "city": null but no
// "default_project_id" key.
Json clientChangePayload(const Client &client, const QString &op)
{
    Json p = client.toJson();
    // No default yet must not read as "clear the default" on the backend.
    if (!client.defaultProjectId || client.defaultProjectId->isEmpty())
        p.erase("default_project_id");
    p["op"] = json::toStd(op);
    // Lists the three keys that toJson() writes through date(); a new date field has to be named
    // here as well to be normalized.
    return normalizeOutboxDates(p, {QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                    QStringLiteral("last_activity_at")});
}

} // namespace corvana
