/*
 * Shared helpers of the tools: they read arguments out of the model's JSON, wrap replies in the
 * success or error envelope, and turn records and times into the form the tools show. Text readers
 * built on textArg are strict and throw ToolArgumentError on a wrong type, while the integer
 * readers are lenient and use the caller's default. Numbers are range-checked before they are
 * narrowed to int.
 */
#include "app/agent/engine/tools/tool_shared.h"

#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/followups/followup.h"
#include "app/crm/deals/stages/sales_stage.h"

#include <cmath>
#include <limits>

namespace corvana {

namespace {

// Keeps the key in the object with a null value when there is no text; an empty text stays an
// empty text.
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. The range is checked while the value is
// still a double, because converting a double that int can't hold is undefined behaviour.
std::optional<int> intOfDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(whole);
}

} // namespace

QString toolJson(const Json &value)
{
    return json::dump(value);
}

QString toolSuccess(const QString &text)
{
    Json j = Json::object();
    j["status"] = "success";
    j["data"] = json::toStd(text);
    return toolJson(j);
}

QString toolError(const QString &text)
{
    Json j = Json::object();
    j["status"] = "error";
    j["message"] = json::toStd(text);
    return toolJson(j);
}

std::optional<QString> textArg(const Json &args, const char *key)
{
    // Arguments that are no object count as having no keys.
    if (!args.is_object())
        return std::nullopt;
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ToolArgumentError(std::string("参数 ") + key + " 必须是文本");
    return json::toQString(it->get<std::string>());
}

// A wrong type still throws here, since the value comes through textArg.
QString trimmedTextArg(const Json &args, const char *key)
{
    return textArg(args, key).value_or(QString()).trimmed();
}

QString anyTextArg(const Json &args, const char *key)
{
    const auto it = args.find(key);
    return it == args.end() || it->is_null() ? QString() : json::textOf(*it).trimmed();
}

// The order of the keys is their priority. A null key is passed over, but a key of the wrong type
// throws before the later ones are tried.
QString clientLookupKey(const Json &args)
{
    for (const char *key : {"client_name", "client_id", "keyword", "name"})
        if (const auto value = textArg(args, key))
            return value->trimmed();
    return {};
}

int toIntArg(const Json &value, int fallback)
{
    if (value.is_number_integer()) {
        // Unsigned values are also integers to the JSON library, so they are read first as uint64:
        // 18446744073709551615 read as int64 would turn into -1 and pass the range check.
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            return n <= std::uint64_t(std::numeric_limits<int>::max()) ? int(n) : fallback;
        }
        const auto n = value.get<std::int64_t>();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? int(n) : fallback;
    }
    if (value.is_number_float())
        return intOfDouble(value.get<double>()).value_or(fallback);
    if (value.is_string()) {
        const QString text = json::toQString(value.get<std::string>()).trimmed();
        bool ok = false;
        // "12" is read here; "12.7" fails here and becomes 12 through the double below. A whole
        // number outside the int range gives the default at once.
        const qlonglong n = text.toLongLong(&ok);
        if (ok)
            return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? int(n) : fallback;
        const double d = text.toDouble(&ok);
        if (ok)
            return intOfDouble(d).value_or(fallback);
    }
    return fallback;
}

int clampedIntArg(const Json &args, const char *key, int fallback, int low, int high)
{
    const auto it = args.is_object() ? args.find(key) : args.end();
    const int value = it == args.end() ? fallback : toIntArg(*it, fallback);
    // The default is clamped too. With a range of 1 to 50, 200 becomes 50 and 0 becomes 1. low
    // must not exceed high, as std::clamp requires.
    return std::clamp(value, low, high);
}

QString actionDueText(const DateTime &due, const DateTime &now)
{
    // A due time equal to now is not overdue and reads as 0 minutes left. Subtracting in the order
    // the flag gives keeps the difference from being negative.
    const bool overdue = due < now;
    const qint64 us = overdue ? now.microsecondsSinceEpoch() - due.microsecondsSinceEpoch()
                              : due.microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
    const qint64 minutes = us / 60'000'000;
    const qint64 hours = us / 3'600'000'000LL;
    QString amount;
    // Below 60 minutes shows minutes, 1 to 23 hours shows hours, anything longer shows days: 90
    // minutes reads as 1 小时 and 47 hours as 1 天.
    if (minutes < 60)
        amount = QString::number(minutes) + QStringLiteral(" 分钟");
    else if (hours > 23)
        amount = QString::number(us / 86'400'000'000LL) + QStringLiteral(" 天");
    else
        amount = QString::number(hours) + QStringLiteral(" 小时");
    return overdue ? QStringLiteral("逾期 ") + amount : amount + QStringLiteral("后到期");
}

QString stageDisplayLabel(const QString &key)
{
    return salesStageLabel(key);
}

QString clientNameWithIndustry(const Client &client)
{
    if (!client.industry || client.industry->isEmpty())
        return client.name;
    return client.name + QStringLiteral("（") + *client.industry + QStringLiteral("）");
}

// Missing fields are written as null, so each row has the same six keys.
Json followupToolMap(const Followup &followup)
{
    Json j = Json::object();
    j.get_ref<Json::object_t &>().reserve(6); // a list of twenty would grow each row's fields four times
    j["id"] = json::toStd(followup.id);
    j["company_id"] = textOrNull(followup.companyId);
    j["customer_id"] = textOrNull(followup.customerId);
    j["summary"] = textOrNull(followup.summary);
    j["created_at"] = json::toStd(followup.createdAt.toIso8601String());
    j["next_action"] = textOrNull(followup.nextAction);
    return j;
}

Json clientToolMap(const Client &client)
{
    Json j = client.toJson();
    Json briefs = Json::array();
    for (const auto &brief : client.contactsBrief) {
        Json b = Json::object();
        b["name"] = json::toStd(brief.name);
        b["phone"] = textOrNull(brief.phone);
        briefs.push_back(std::move(b));
    }
    // Setting a key replaces the value toJson may have written under it, or else appends the key
    // at the end.
    j["contacts_brief"] = std::move(briefs);
    Json fields = Json::array();
    for (const auto &field : client.customFields) {
        Json f = Json::object();
        f["custom_field_id"] = json::toStd(field.customFieldId);
        f["custom_field_name"] = textOrNull(field.customFieldName);
        f["field_value"] = textOrNull(field.fieldValue);
        fields.push_back(std::move(f));
    }
    j["custom_fields"] = std::move(fields);
    j["owner_id"] = textOrNull(client.ownerId);
    j["owner_name"] = textOrNull(client.ownerName);
    return j;
}

// Moves the date and not a count of 24-hour spans, so the clock time holds across a
// daylight-saving change. Negative days go back.
DateTime addCalendarDays(const DateTime &value, int days)
{
    const DateTime moved = DateTime::fromQDateTime(value.toQDateTime().addDays(days));
    // Keep the microseconds below the millisecond that QDateTime drops.
    return moved.addMicroseconds(value.microsecond());
}

} // namespace corvana
