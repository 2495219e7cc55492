/*
 * Turns the server's JSON into Partner values and derives the smaller PartnerConfig from them.
 * readPartnerList() hands each element to Partner::fromReader(), which fills in defaults for
 * absent fields, while a value of the wrong type is thrown as an error. None and an empty list are
 * kept apart throughout, because for tool ids none means every tool.
 */
#include "app/agent/partners/partner.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"

#include <QSet>

namespace corvana {

namespace {

// The "_json" lists carry JSON arrays; each element is kept in its text form.
std::optional<QStringList> optTextList(const JsonReader &r, const char *key)
{
    // Null gives none, while an empty array gives an engaged, empty list; merging the two would
    // turn "no tools" into "every tool".
    const Json &value = r.at(key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        r.fail(key, QStringLiteral("expected an array"));
    QStringList list;
    for (const Json &item : value)
        list << json::textOf(item);
    return list;
}

// A date-time that does not parse is none, not a failure.
std::optional<DateTime> optLooseDateTime(const JsonReader &r, const char *key)
{
    const auto text = r.optText(key);
    if (!text)
        return std::nullopt;
    return tryParseDateTime(*text);
}

} // namespace

Partner Partner::fromJson(const Json &value)
{
    return fromReader(readObject(value, QStringLiteral("partner")));
}

Partner Partner::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    Partner p;
    p.id = r.optText("id").value_or(QString());
    p.display_name = r.optText("display_name").value_or(QString());
    p.avatar = r.optText("avatar");
    p.system_prompt = r.optText("system_prompt").value_or(QString());
    p.greeting = r.optText("greeting");
    p.tool_ids_json = optTextList(r, "tool_ids_json");
    p.partner_kind = r.optText("partner_kind").value_or(QStringLiteral("custom"));
    p.depth_tier = r.optText("depth_tier").value_or(QStringLiteral("baseline"));
    p.tool_policy = r.optText("tool_policy").value_or(QStringLiteral("open"));
    p.tool_preferences_json = optTextList(r, "tool_preferences_json");
    p.enhancement_profile_id = r.optText("enhancement_profile_id");
    p.mentioned_clients_json = optTextList(r, "mentioned_clients_json");
    p.last_message_at = optLooseDateTime(r, "last_message_at");
    p.is_preset = r.optBool("is_preset").value_or(false);
    p.is_archived = r.optBool("is_archived").value_or(false);
    p.is_pinned = r.optBool("is_pinned").value_or(false);
    // Without a readable created_at the time of reading stands in, so reading the same JSON twice
    // can give two different times.
    p.created_at = optLooseDateTime(r, "created_at").value_or(DateTime::now());
    p.updated_at = optLooseDateTime(r, "updated_at");
    return p;
}

// The outer optional says whether to change the time, the inner one what to set: std::nullopt
// leaves last_message_at alone, an engaged outer holding an empty inner clears it.
Partner Partner::copyWith(std::optional<std::optional<DateTime>> lastMessageAt, std::optional<bool> pinned) const
{
    Partner copy = *this;
    if (lastMessageAt)
        copy.last_message_at = *lastMessageAt;
    if (pinned)
        copy.is_pinned = *pinned;
    return copy;
}

PartnerConfig PartnerConfig::of(const Partner &partner)
{
    return PartnerConfig{partner.id, partner.system_prompt, partner.tool_ids_json};
}

bool operator==(const PartnerConfig &a, const PartnerConfig &b)
{
    // None against an empty list is unequal here already; below, ["a","b","a"] equals ["b","a"]
    // because both become the set {a, b}.
    if (a.id != b.id || a.system_prompt != b.system_prompt || a.tool_ids.has_value() != b.tool_ids.has_value())
        return false;
    if (!a.tool_ids)
        return true;
    const QSet<QString> left(a.tool_ids->cbegin(), a.tool_ids->cend());
    const QSet<QString> right(b.tool_ids->cbegin(), b.tool_ids->cend());
    return left == right;
}

std::vector<Partner> readPartnerList(const Json &value)
{
    const JsonReader list(value, QStringLiteral("partners"));
    std::vector<Partner> partners;
    for (const JsonReader &item : list.items()) {
        // The try sits inside the loop so that a throwing element costs only itself; the elements
        // that can be read keep their order.
        try {
            partners.push_back(Partner::fromReader(item));
        } catch (const std::exception &e) {
            Logger::warning(QStringLiteral("跳过无法读取的搭档: ") + QString::fromUtf8(e.what()),
                            QStringLiteral("AgentPartners"));
        }
    }
    return partners;
}

} // namespace corvana
