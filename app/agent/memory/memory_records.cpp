/*
 * Converts memories between JSON and the two record types. The backend's form uses names such as
 * "created_at" and "metadata_json", the device's form "createdAt" and "supersededById", so the two
 * are not interchangeable. Each toJson() writes the names its own fromJson() reads, and a rename
 * must change both.
 */
#include "app/agent/memory/memory_records.h"

#include "app/core/json_reader.h"

namespace corvana {

QString memoryCategoryLabel(const QString &category)
{
    if (category == u"preference")
        return QStringLiteral("偏好");
    if (category == u"decision")
        return QStringLiteral("决策");
    if (category == u"entity")
        return QStringLiteral("实体");
    // An unknown category is shown by its raw name rather than left blank.
    return category;
}

CloudMemory CloudMemory::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("memory"));
    CloudMemory m;
    m.id = r.textOr("id", {});
    m.category = r.textOr("category", {});
    m.key = r.textOr("key", {});
    m.value = r.optText("value");
    // A memory without a confidence gets 0.5, the same default as the struct.
    m.confidence = r.optNumber("confidence").value_or(0.5);
    if (const auto metadata = r.optObject("metadata_json"))
        m.metadata = metadata->json();
    m.createdAt = r.textOr("created_at", {});
    return m;
}

Json CloudMemory::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["category"] = json::toStd(category);
    out["key"] = json::toStd(key);
    out["value"] = value ? Json(json::toStd(*value)) : Json();
    out["confidence"] = confidence;
    out["metadata_json"] = metadata;
    out["created_at"] = json::toStd(createdAt);
    return out;
}

// Absent fields get the struct's defaults, so an entry without a category is a preference with
// confidence 0.8. A wrong type throws, and the local store then skips that entry.
LocalMemory LocalMemory::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("local_memory"));
    LocalMemory m;
    m.id = r.textOr("id", {});
    m.category = r.textOr("category", QStringLiteral("preference"));
    m.key = r.textOr("key", {});
    m.value = r.textOr("value", {});
    m.confidence = r.optNumber("confidence").value_or(0.8);
    m.createdAt = r.textOr("createdAt", {});
    m.supersededById = r.optText("supersededById");
    m.source = r.textOr("source", QStringLiteral("agent_tool"));
    return m;
}

Json LocalMemory::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["category"] = json::toStd(category);
    out["key"] = json::toStd(key);
    out["value"] = json::toStd(value);
    out["confidence"] = confidence;
    out["createdAt"] = json::toStd(createdAt);
    // Null marks an active memory; an id here means that a newer one has replaced it.
    out["supersededById"] = supersededById ? Json(json::toStd(*supersededById)) : Json();
    out["source"] = json::toStd(source);
    return out;
}

} // namespace corvana
