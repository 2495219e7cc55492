/*
 * Defines the funnel record, its JSON form and the rules for periods and emptiness, and fetches
 * the record from the backend. fetchSalesFunnel() sends the request and passes the body to
 * SalesFunnel::fromJson(), which reads the totals directly and the two lists element by element
 * through readFunnelList(). The stage list and the period start also serve LocalFunnelCalculator,
 * so both sources fill the same kind of record.
 */
#include "app/insights/funnel/sales_funnel.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kSalesFunnelTag = QStringLiteral("SalesFunnel");

// The array under `key` (required), each element read on its own: one that
// does not read is left out with a warning.
template<typename T>
QList<T> readFunnelList(const JsonReader &r, const char *key)
{
    const Json &value = r.at(key);
    // Checked outside the try below, so a value that is no list fails the whole read instead of
    // counting as a skipped element.
    if (!value.is_array())
        r.fail(key, QStringLiteral("not a list"));
    QList<T> out;
    int skipped = 0;
    QString firstError;
    for (const JsonReader &item : r.array(key)) {
        try {
            out.append(T::fromReader(item));
        } catch (const std::exception &error) {
            if (skipped++ == 0)
                firstError = QString::fromUtf8(error.what());
        }
    }
    if (skipped > 0)
        Logger::warning(QStringLiteral("销售漏斗数据中有 ") + QString::number(skipped) + QStringLiteral(" 项无法解析，已跳过: ")
                            + firstError,
                        kSalesFunnelTag);
    return out;
}

} // namespace

// An exception from one of these reads ends in readFunnelList(), which drops this stage alone. The
// average stay is read as optional, so its absence does not cost the stage.
FunnelStageStat FunnelStageStat::fromReader(const JsonReader &r)
{
    FunnelStageStat s;
    s.stage = r.text("stage");
    s.label = r.text("label");
    s.count = r.integer("count");
    s.percentage = r.number("percentage");
    s.avgDurationDays = r.optNumber("avg_duration_days");
    return s;
}

Json FunnelStageStat::toJson() const
{
    Json j = Json::object();
    j["stage"] = stage.toStdString();
    j["label"] = label.toStdString();
    j["count"] = count;
    j["percentage"] = percentage;
    // Written as null when absent, so the key stays in the object.
    j["avg_duration_days"] = avgDurationDays ? Json(*avgDurationDays) : Json(nullptr);
    return j;
}

FunnelConversion FunnelConversion::fromReader(const JsonReader &r)
{
    FunnelConversion c;
    c.fromStage = r.text("from_stage");
    c.toStage = r.text("to_stage");
    c.fromLabel = r.text("from_label");
    c.toLabel = r.text("to_label");
    c.rate = r.number("rate");
    c.countFrom = r.integer("count_from");
    c.countTo = r.integer("count_to");
    return c;
}

Json FunnelConversion::toJson() const
{
    Json j = Json::object();
    j["from_stage"] = fromStage.toStdString();
    j["to_stage"] = toStage.toStdString();
    j["from_label"] = fromLabel.toStdString();
    j["to_label"] = toLabel.toStdString();
    j["rate"] = rate;
    j["count_from"] = countFrom;
    j["count_to"] = countTo;
    return j;
}

// The totals are taken as sent, not recounted: when a stage is skipped, they can still include its
// deals.
SalesFunnel SalesFunnel::fromJson(const Json &json)
{
    const JsonReader r = readObject(json, QStringLiteral("sales_funnel"));
    SalesFunnel f;
    f.stages = readFunnelList<FunnelStageStat>(r, "stages");
    f.totalActive = r.integer("total_active");
    f.totalWon = r.integer("total_won");
    f.totalLost = r.integer("total_lost");
    f.conversionRates = readFunnelList<FunnelConversion>(r, "conversion_rates");
    f.period = r.text("period");
    return f;
}

Json SalesFunnel::toJson() const
{
    Json j = Json::object();
    Json stageList = Json::array();
    for (const FunnelStageStat &s : stages)
        stageList.push_back(s.toJson());
    j["stages"] = std::move(stageList);
    j["total_active"] = totalActive;
    j["total_won"] = totalWon;
    j["total_lost"] = totalLost;
    Json conversions = Json::array();
    for (const FunnelConversion &c : conversionRates)
        conversions.push_back(c.toJson());
    j["conversion_rates"] = std::move(conversions);
    j["period"] = period.toStdString();
    return j;
}

// The order carries meaning: funnelFromCounts() pairs neighbours into conversion rates. The
// reference is to a static list, so callers may keep it.
const QStringList &funnelActiveStages()
{
    static const QStringList stages{QStringLiteral("initial"), QStringLiteral("qualifying"),
                                    QStringLiteral("proposing"), QStringLiteral("negotiating")};
    return stages;
}

// Rolling windows, not calendar ones: "month" asked on 31 March at 09:00 gives 1 March at 09:00.
// No value means no lower bound, so LocalFunnelCalculator treats an unknown period like "all".
std::optional<DateTime> funnelSinceTime(const QString &period, const DateTime &now)
{
    int days = 0;
    if (period == u"week")
        days = 7;
    else if (period == u"month")
        days = 30;
    else if (period == u"quarter")
        days = 90;
    else
        return std::nullopt;
    // Calendar days at the same wall time, also across a daylight-saving change.
    return DateTime::fromQDateTime(now.toLocal().toQDateTime().addDays(-days));
}

// A funnel without stages counts as empty whatever its totals say. Otherwise one non-zero total or
// stage count makes it non-empty, so won deals alone are enough.
bool isFunnelEmpty(const SalesFunnel &funnel)
{
    if (funnel.stages.isEmpty())
        return true;
    if (funnel.totalActive != 0 || funnel.totalWon != 0 || funnel.totalLost != 0)
        return false;
    for (const FunnelStageStat &s : funnel.stages) {
        if (s.count != 0)
            return false;
    }
    return true;
}

QCoro::Task<std::optional<SalesFunnel>> fetchSalesFunnel(QString period)
{
    // The closure has to be a named local: its coroutine reads the captured period from the
    // closure object, and this frame keeps that object alive until the awaited call is done.
    auto call = [period]() -> QCoro::Task<SalesFunnel> {
        HttpRequest request = rest::deviceRequest("GET", QStringLiteral("/api/v1/analytics/sales-funnel"));
        request.setQueryParameter(QStringLiteral("period"), period);
        auto fetching = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await fetching;
        // Thrown inside the guarded call, so another status ends like any other failed request,
        // with no value for the caller.
        if (response.status != 200)
            throw FormatError("sales funnel answered status " + std::to_string(response.status));
        co_return SalesFunnel::fromJson(response.data);
    };
    auto guarded = guardApiCall(QStringLiteral("获取销售漏斗数据"), call);
    co_return co_await guarded;
}

} // namespace corvana
