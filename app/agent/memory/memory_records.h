#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace corvana {

// "preference" → "偏好", "decision" → "决策", "entity" → "实体"; others unchanged.
[[nodiscard]] QString memoryCategoryLabel(const QString &category);

// One memory the backend keeps. Reading throws JsonReadError on a wrong type.
struct CloudMemory
{
    QString id;
    QString category;
    QString key;
    std::optional<QString> value;
    double confidence = 0.5;
    Json metadata = Json::object();
    QString createdAt;

    [[nodiscard]] static CloudMemory fromJson(const Json &value);
    [[nodiscard]] Json toJson() const;
};

// One memory kept on this device by the on-device agent.
struct LocalMemory
{
    QString id;
    QString category = QStringLiteral("preference");
    QString key;
    QString value;
    double confidence = 0.8;
    QString createdAt;
    std::optional<QString> supersededById;
    QString source = QStringLiteral("agent_tool");

    [[nodiscard]] static LocalMemory fromJson(const Json &value);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool isActive() const { return !supersededById.has_value(); }
};

struct MemoryExport
{
    std::vector<CloudMemory> preferences;
    std::vector<CloudMemory> decisions;
    std::vector<CloudMemory> entities;
};

} // namespace corvana
