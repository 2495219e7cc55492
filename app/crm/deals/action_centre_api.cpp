/*
 * Fetches the sales-action endpoints and turns their JSON answers into the structs that the
 * screens use. Each api function builds a device request, hands it with a reader to centreRead and
 * awaits the result. The readers may throw freely: a fault inside one list row stops at
 * readEachSkippingBad and costs that row, while a fault in the surrounding answer stops at
 * centreRead and costs the whole answer. Callers therefore tell a failed call (none) from a
 * successful but empty one (a value with no rows).
 */
#include "app/crm/deals/action_centre_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kCentreActionsPath = QStringLiteral("/api/v1/agent/sales-actions");
const QString kScoreWeightsPath = QStringLiteral("/api/v1/agent/sales-action-score-settings");

// "reasons": an array or null, each element taken as its text form.
QStringList centreReasons(const JsonReader &row)
{
    const Json &value = row.at("reasons");
    if (value.is_null())
        return {};
    // A bare string or an object is a fault of the row, not a list of one reason. In a list answer
    // the row is then dropped with a warning, whereas null above keeps it with no reasons.
    if (!value.is_array())
        row.fail("reasons", QStringLiteral("expected an array"));
    QStringList out;
    for (const auto &item : value)
        out.append(json::textOf(item));
    return out;
}

// Integers are taken as reals; only numbers and null are accepted.
std::optional<double> centreNumber(const JsonReader &row, const char *key)
{
    return row.optNumber(key);
}

std::optional<DateTime> centreDate(const JsonReader &row, const char *key)
{
    const auto text = row.optText(key);
    // Text that does not parse as a date gives none instead of throwing, so a row with a malformed
    // date stays in its list and merely shows no date.
    return text ? tryParseDateTime(*text) : std::nullopt;
}

// The answer's "items" as readers: absent or null gives none, another kind throws.
std::vector<JsonReader> centreItems(const Json &answer, const QString &what)
{
    const JsonReader r = readObject(answer, what);
    return r.array("items");
}

// A GET whose 2xx object answer is read by `read`; none after a logged failure.
template<typename T, typename Read>
QCoro::Task<std::optional<T>> centreRead(HttpRequest request, QString operation, Read read)
{
    std::optional<T> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        // `out` is assigned only when the status is 2xx and `read` returns, so a reader that
        // throws halfway leaves none behind, not a partial value.
        if (rest::isSuccess(response))
            out = read(response.data);
    } catch (const HttpError &error) {
        logApiError(error, operation);
    } catch (...) {
        // Whatever is not an HttpError ends here, such as a reader rejecting the shape of the
        // answer, so the awaiting caller gets none and no exception.
        logOperationError(std::current_exception(), operation);
    }
    co_return out;
}

std::optional<Json> weightsOf(const Json &answer)
{
    // The tests depend on their order: the subscript is reached only once the answer is known to
    // be an object that holds the key.
    if (answer.is_object() && answer.contains("weights") && answer["weights"].is_object())
        return answer["weights"];
    return std::nullopt;
}

} // namespace

void readEachSkippingBad(const std::vector<JsonReader> &rows, const QString &what,
                         const std::function<void(const JsonReader &)> &read)
{
    for (const JsonReader &row : rows) {
        try {
            // Checked before `read` runs, so the readers can count on an object. With the rows
            // {…}, 7, {…} the callback runs twice and the 7 costs one warning.
            if (!row.isObject())
                row.fail(nullptr, QStringLiteral("expected an object"));
            read(row);
        } catch (...) {
            // The exception must be described inside this handler, because
            // std::current_exception() is null once the handler has ended.
            Logger::warning(QStringLiteral("Skipped an unreadable %1: %2").arg(what, describeException(std::current_exception())),
                            QStringLiteral("ActionCentre"));
        }
    }
}

DealCountdown DealCountdown::fromJson(const JsonReader &row)
{
    DealCountdown d;
    d.clientId = row.optIdText("client_id");
    d.clientName = row.textOr("client_name", QString());
    d.customerLevel = row.optText("customer_level");
    d.salesStage = row.optText("sales_stage");
    d.expectedCloseDate = centreDate(row, "expected_close_date");
    // An absent or null days_left becomes 0, the same as a deal due now; effectiveDaysLeft on the
    // next line stays none and keeps that difference.
    d.daysLeft = centreNumber(row, "days_left").value_or(0);
    d.effectiveDaysLeft = centreNumber(row, "effective_days_left");
    // The header count in action_card.cpp looks for exactly "high", so a row without this key
    // falls among the remaining deals.
    d.urgencyLevel = row.textOr("urgency_level", QStringLiteral("low"));
    d.suggestedAction = row.textOr("suggested_action", QString());
    d.reasons = centreReasons(row);
    return d;
}

CoolingRisk CoolingRisk::fromJson(const JsonReader &row)
{
    CoolingRisk c;
    c.clientId = row.optIdText("client_id");
    c.clientName = row.textOr("client_name", QString());
    c.customerLevel = row.optText("customer_level");
    c.salesStage = row.optText("sales_stage");
    // Both silence counts stay none when absent, so an unknown silence is not mistaken for zero
    // days.
    c.silentDays = centreNumber(row, "silent_days");
    c.effectiveSilentDays = centreNumber(row, "effective_silent_days");
    c.riskLevel = row.textOr("risk_level", QStringLiteral("low"));
    c.suggestedAction = row.textOr("suggested_action", QString());
    c.reasons = centreReasons(row);
    return c;
}

namespace {

// A list answer of the centre: its "total" and the items under `key`, each
// read by its type's fromJson; an unreadable item is skipped.
template <typename List>
List readCentreList(const Json &answer, const QString &key, const QString &what)
{
    using Item = typename decltype(List::items)::value_type;
    List list;
    // `key` only names the answer for readObject; the rows themselves are taken from "items"
    // whichever list is read.
    const auto rows = centreItems(answer, key);
    // The total is the backend's own figure and is not lowered for skipped rows: with a total of
    // 10 and one unreadable row among ten, `items` holds 9 and `total` stays 10. Do not use it as
    // an index bound for `items`.
    list.total = readObject(answer).optInteger("total");
    // The push happens after fromJson has returned, so a row that throws leaves no half-filled
    // item in the list.
    readEachSkippingBad(rows, what, [&list](const JsonReader &row) { list.items.push_back(Item::fromJson(row)); });
    return list;
}

} // namespace

DealCountdownList DealCountdownList::fromJson(const Json &answer)
{
    return readCentreList<DealCountdownList>(answer, QStringLiteral("deal_countdowns"), QStringLiteral("deal countdown"));
}

CoolingRiskList CoolingRiskList::fromJson(const Json &answer)
{
    return readCentreList<CoolingRiskList>(answer, QStringLiteral("cooling_risks"), QStringLiteral("cooling risk"));
}

TeamMemberActions TeamMemberActions::fromJson(const JsonReader &row)
{
    TeamMemberActions m;
    m.memberId = row.optIdText("member_id");
    m.userName = row.textOr("user_name", QString());
    m.role = row.textOr("role", QStringLiteral("member"));
    m.openCount = row.integerOr("open_count", 0);
    m.doneCount = row.integerOr("done_count", 0);
    m.overdueCount = row.integerOr("overdue_count", 0);
    // Unlike the three counts above, which fall back to 0, these two stay none when absent, so
    // "not reported" can be told from a real zero.
    m.skippedCount = row.optInteger("skipped_count");
    m.completionRate = row.optNumber("completion_rate");
    return m;
}

TeamActionOverview TeamActionOverview::fromJson(const Json &answer)
{
    const JsonReader r = readObject(answer, QStringLiteral("team_overview"));
    TeamActionOverview o;
    // Without a summary the four totals keep their default 0 and the members are still read. The
    // totals are never summed from the members, so a skipped member does not change them.
    if (const auto summary = r.optObject("summary")) {
        o.memberCount = summary->integerOr("member_count", 0);
        o.openTotal = summary->integerOr("open_total", 0);
        o.doneTotal = summary->integerOr("done_total", 0);
        o.overdueTotal = summary->integerOr("overdue_total", 0);
    }
    readEachSkippingBad(r.array("members"), QStringLiteral("team member"),
                        [&o](const JsonReader &row) { o.members.push_back(TeamMemberActions::fromJson(row)); });
    return o;
}

TeamActivityEvent TeamActivityEvent::fromJson(const JsonReader &row)
{
    TeamActivityEvent e;
    e.eventType = row.textOr("event_type", QStringLiteral("created"));
    e.actionId = row.optIdText("action_id");
    e.memberName = row.textOr("member_name", QString());
    e.actionTitle = row.textOr("action_title", QString());
    e.actionType = row.optText("action_type");
    e.clientName = row.optText("client_name");
    e.occurredAt = centreDate(row, "occurred_at");
    return e;
}

std::vector<TeamActivityEvent> TeamActivityEvent::listFromJson(const Json &answer)
{
    // Events keep the order of the answer; nothing is sorted here, and skipped rows leave no gap.
    std::vector<TeamActivityEvent> out;
    readEachSkippingBad(centreItems(answer, QStringLiteral("team_activity")), QStringLiteral("team event"),
                        [&out](const JsonReader &row) { out.push_back(TeamActivityEvent::fromJson(row)); });
    return out;
}

QCoro::Task<std::optional<PrepBriefAnswer>> apiGetPrepBrief(QString actionId)
{
    HttpRequest r = rest::deviceRequest("GET", kCentreActionsPath + QLatin1Char('/') + rest::pathSegment(actionId)
                                                   + QStringLiteral("/prep-brief"));
    auto task = centreRead<PrepBriefAnswer>(std::move(r), QStringLiteral("获取拜访作战包"), [](const Json &answer) {
        PrepBriefAnswer out;
        // An answer without a "prep_brief" object still counts as a successful read with an empty
        // `brief`. An outer none therefore means that the call failed, an inner none that there is
        // no brief.
        if (answer.is_object() && answer.contains("prep_brief") && answer["prep_brief"].is_object())
            out.brief = answer["prep_brief"];
        return out;
    });
    co_return co_await task;
}

QCoro::Task<std::optional<DealCountdownList>> apiListDealCountdowns()
{
    HttpRequest r = rest::deviceRequest("GET", kCentreActionsPath + QStringLiteral("/deal-countdowns"));
    r.setQueryParameter(QStringLiteral("limit"), QStringLiteral("10"));
    auto task = centreRead<DealCountdownList>(std::move(r), QStringLiteral("获取成交倒计时"),
                                              [](const Json &answer) { return DealCountdownList::fromJson(answer); });
    co_return co_await task;
}

QCoro::Task<std::optional<CoolingRiskList>> apiListCoolingRisks()
{
    HttpRequest r = rest::deviceRequest("GET", kCentreActionsPath + QStringLiteral("/cooling-risks"));
    r.setQueryParameter(QStringLiteral("limit"), QStringLiteral("10"));
    auto task = centreRead<CoolingRiskList>(std::move(r), QStringLiteral("获取冷却风险"),
                                            [](const Json &answer) { return CoolingRiskList::fromJson(answer); });
    co_return co_await task;
}

QCoro::Task<std::optional<Json>> apiGetScoreWeights()
{
    HttpRequest r = rest::deviceRequest("GET", kScoreWeightsPath);
    // weightsOf itself returns an optional, so the awaited value is nested: the outer level says
    // whether the call worked, the inner one whether the answer had weights.
    auto task = centreRead<std::optional<Json>>(std::move(r), QStringLiteral("读取评分权重"), weightsOf);
    const auto answer = co_await task;
    // Flattens the two levels, so a failed call and an answer without weights look the same to the
    // caller.
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<std::optional<Json>> apiSaveScoreWeights(Json weights)
{
    HttpRequest r = rest::deviceRequest("PUT", kScoreWeightsPath);
    Json body = Json::object();
    // The weights go out wrapped as {"weights": …}, the same shape that weightsOf expects in the
    // answer.
    body["weights"] = std::move(weights);
    r.setJsonBody(body);
    auto task = centreRead<std::optional<Json>>(std::move(r), QStringLiteral("保存评分权重"), weightsOf);
    const auto answer = co_await task;
    // Returns the weights from the answer, not the ones passed in. None does not prove that the
    // save failed, since a 2xx answer without weights gives it too.
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<std::optional<TeamActionOverview>> apiGetTeamOverview()
{
    HttpRequest r = rest::deviceRequest("GET", kCentreActionsPath + QStringLiteral("/team-overview"));
    auto task = centreRead<TeamActionOverview>(std::move(r), QStringLiteral("获取团队行动视图"),
                                               [](const Json &answer) { return TeamActionOverview::fromJson(answer); });
    co_return co_await task;
}

QCoro::Task<std::optional<std::vector<TeamActivityEvent>>> apiGetTeamActivity()
{
    HttpRequest r = rest::deviceRequest("GET", kCentreActionsPath + QStringLiteral("/team-activity"));
    r.setQueryParameter(QStringLiteral("limit"), QStringLiteral("30"));
    // An empty vector means that no readable events came back; none means that the call failed.
    auto task = centreRead<std::vector<TeamActivityEvent>>(std::move(r), QStringLiteral("获取团队行动日志"),
                                                           TeamActivityEvent::listFromJson);
    co_return co_await task;
}

} // namespace corvana
