#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

class JsonReader;

// A persona the agent speaks as. Changed locally only through copyWith (pins
// and the time of the last reply); everything else comes back from the server.
struct Partner
{
    QString id;
    QString display_name;
    std::optional<QString> avatar;
    QString system_prompt;
    std::optional<QString> greeting;
    std::optional<QStringList> tool_ids_json; // none: every tool
    QString partner_kind = QStringLiteral("custom");
    QString depth_tier = QStringLiteral("baseline");
    QString tool_policy = QStringLiteral("open");
    std::optional<QStringList> tool_preferences_json;
    std::optional<QString> enhancement_profile_id;
    std::optional<QStringList> mentioned_clients_json;
    std::optional<DateTime> last_message_at;
    bool is_preset = false;
    bool is_archived = false;
    bool is_pinned = false;
    DateTime created_at;
    std::optional<DateTime> updated_at;

    // Throws JsonReadError for a value of the wrong type.
    [[nodiscard]] static Partner fromJson(const Json &value);
    [[nodiscard]] static Partner fromReader(const JsonReader &reader);

    [[nodiscard]] Partner copyWith(std::optional<std::optional<DateTime>> lastMessageAt,
                                   std::optional<bool> pinned = std::nullopt) const;
    [[nodiscard]] bool isEnhanced() const { return depth_tier == u"enhanced"; }
};

// What the on-device agent needs of a partner; never sent anywhere. Two
// configs are equal when their tool ids hold the same ids, order and
// repetitions aside (the engine rebuilds its tool filter only on a change).
struct PartnerConfig
{
    QString id;
    QString system_prompt;
    std::optional<QStringList> tool_ids; // none: every tool

    [[nodiscard]] static PartnerConfig of(const Partner &partner);
    friend bool operator==(const PartnerConfig &a, const PartnerConfig &b);
};

// A JSON array of partners; an element that fails to read is skipped with one
// warning line, so one bad partner never empties the list. Throws when the
// value is not an array.
[[nodiscard]] std::vector<Partner> readPartnerList(const Json &value);

} // namespace corvana
