#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvana {

struct Client;
struct Followup;

// A tool argument of the wrong JSON type: the call fails, the caller turns the
// text into the tool's observation.
class ToolArgumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// {"status": "success", "data": text} and {"status": "error", "message": text}.
[[nodiscard]] QString toolSuccess(const QString &text);
[[nodiscard]] QString toolError(const QString &text);
// JSON as the tools write it: keys in insertion order, non-ASCII unescaped.
[[nodiscard]] QString toolJson(const Json &value);

// The argument as text: none when absent or null; another type raises
// ToolArgumentError naming the key.
[[nodiscard]] std::optional<QString> textArg(const Json &args, const char *key);
// The same, trimmed, empty when absent.
[[nodiscard]] QString trimmedTextArg(const Json &args, const char *key);
// Any value in its text form (12 becomes "12"), trimmed; empty when absent or null.
[[nodiscard]] QString anyTextArg(const Json &args, const char *key);
// The first of client_name, client_id, keyword, name that is present, trimmed.
[[nodiscard]] QString clientLookupKey(const Json &args);
// An integer as it is; another number truncated; a text read as an integer,
// else as a decimal number truncated; anything else, or a value outside the
// int range, the default.
[[nodiscard]] int toIntArg(const Json &value, int fallback);
// The argument of `key` through toIntArg, kept within [low, high].
[[nodiscard]] int clampedIntArg(const Json &args, const char *key, int fallback, int low, int high);

// "逾期 5 分钟", "3 小时后到期", "1 天后到期": whole units, truncated.
[[nodiscard]] QString actionDueText(const DateTime &due, const DateTime &now);
// The one stage label (初接触 …); an unknown key unchanged.
[[nodiscard]] QString stageDisplayLabel(const QString &key);
// A war report's period as read: "今日", "本周", "本月"; any other period as it is.
[[nodiscard]] QString warReportPeriodLabel(const QString &period);
// name（industry）, the name alone without an industry.
[[nodiscard]] QString clientNameWithIndustry(const Client &client);
[[nodiscard]] Json followupToolMap(const Followup &followup);
// Client::toJson with the keys the tools show beside it: contacts_brief,
// custom_fields, owner_id, owner_name (the outbox payload stays without them).
[[nodiscard]] Json clientToolMap(const Client &client);
// The same wall time `days` calendar days away.
[[nodiscard]] DateTime addCalendarDays(const DateTime &value, int days);

} // namespace corvana
