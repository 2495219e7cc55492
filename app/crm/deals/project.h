#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>

#include <optional>

namespace corvana {

class JsonReader;

// A deal ("商机") of one client. Budget and amount are free text. No JSON
// writer: writes go through the repositories with explicit fields.
struct Project
{
    QString id{};
    QString companyId{};
    QString name{};
    QString salesStage = QStringLiteral("initial");
    std::optional<QString> projectType{};
    std::optional<QString> budget{};
    std::optional<QString> amount{};
    std::optional<DateTime> startDate{};
    std::optional<DateTime> closedDate{};
    std::optional<QString> notes{};
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<QString> ownerId{};
    std::optional<QString> ownerName{};
    std::optional<DateTime> ownerAssignedAt{};

    // Throws JsonReadError for a missing id, client or name, or a malformed time.
    [[nodiscard]] static Project fromJson(const Json &data);
    [[nodiscard]] static Project fromReader(const JsonReader &r);
    [[nodiscard]] static Project fromRow(const LocalProject &row);
};

// Open: neither "won" nor "lost"; closed: one of the two.
[[nodiscard]] bool isProjectOpen(const Project &project);
[[nodiscard]] bool isProjectClosed(const Project &project);

} // namespace corvana
