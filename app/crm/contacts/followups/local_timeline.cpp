#include "app/crm/contacts/followups/local_timeline.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <algorithm>
#include <map>

namespace corvana {

namespace {

using TF = LocalFollowupsTable;
using TC = LocalClientsTable;

struct DayGroupsBuild
{
    std::map<QString, TimelineDayGroup> groups; // company id → group
    std::vector<QString> order;
    std::map<QString, QStringList> needs;
};

bool presentText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

TimelineDay buildDay(const QString &key, DayGroupsBuild *build, int newLeads, const QString &todayKey,
                     const QString &yesterdayKey)
{
    TimelineDay day;
    day.date = key;
    day.dateLabel = timelineDayLabel(key, todayKey, yesterdayKey);
    day.newLeadsCount = newLeads;
    if (build) {
        for (const QString &id : build->order) {
            TimelineDayGroup g = std::move(build->groups[id]);
            std::stable_sort(g.entries.begin(), g.entries.end(), [](const TimelineEntry &a, const TimelineEntry &b) {
                return a.createdAt.value_or(DateTime()) > b.createdAt.value_or(DateTime());
            });
            g.mergedNeeds.clear();
            for (const QString &need : build->needs[id]) {
                if (!g.mergedNeeds.contains(need))
                    g.mergedNeeds.append(need);
            }
            g.followupCount = int(g.entries.size());
            day.companyCards.push_back(std::move(g));
        }
        std::stable_sort(day.companyCards.begin(), day.companyCards.end(),
                         [](const TimelineDayGroup &a, const TimelineDayGroup &b) {
                             return a.latestFollowupTime.value_or(DateTime()) > b.latestFollowupTime.value_or(DateTime());
                         });
    }
    day.companyCount = int(day.companyCards.size());
    for (const auto &g : day.companyCards) {
        day.followupCount += g.followupCount;
        if (!g.mergedNeeds.isEmpty())
            ++day.needsCount;
        const auto has = [&g](auto field) {
            return std::any_of(g.entries.begin(), g.entries.end(),
                               [field](const TimelineEntry &e) { return presentText(e.*field); });
        };
        if (has(&TimelineEntry::amount))
            ++day.amountCount;
        if (has(&TimelineEntry::nextAction))
            ++day.nextActionCount;
    }
    return day;
}

} // namespace

std::vector<TimelineDay> localTimelineDailyIn(LocalDbSession &s, const TimelineDailyRequest &request,
                                              const DateTime &now)
{
    const DateTime since = timelineSince(request.days, now);
    TimelineCriteria criteria;
    criteria.days = request.days;
    criteria.keyword = request.keyword;
    criteria.hasNeeds = request.filterNeeds;
    criteria.hasAmount = request.filterAmount;
    criteria.hasConcern = request.filterRisk;
    criteria.hasNextAction = request.filterNextAction;
    const auto rows = s.selectRows<TF>(timelineFollowupsQuery(criteria, since));

    QStringList companyIds;
    for (const auto &row : rows) {
        const QString id = row.get(TF::companyId).value_or(QString());
        if (!companyIds.contains(id))
            companyIds.append(id);
    }
    std::map<QString, TypedRow<TC>> clients;
    if (!companyIds.isEmpty()) {
        LocalQuery q = LocalQuery::of<TC>();
        q.filter().whereInTexts(TC::id.index, companyIds);
        for (auto &client : s.selectRows<TC>(q))
            clients.emplace(client.get(TC::id), client);
    }

    std::map<QString, int> newLeads;
    {
        LocalQuery q = LocalQuery::of<TC>();
        q.where(TC::createdAt, CompareOp::greaterOrEqual, since);
        for (const auto &client : s.selectRows<TC>(q))
            ++newLeads[localDateKey(client.get(TC::createdAt))];
    }

    std::map<QString, DayGroupsBuild> byDay;
    for (const auto &row : rows) {
        const DateTime time = row.get(TF::updatedAt).value_or(row.get(TF::createdAt));
        const QString dayKey = localDateKey(time);
        const QString companyId = row.get(TF::companyId).value_or(QString());
        DayGroupsBuild &build = byDay[dayKey];
        auto it = build.groups.find(companyId);
        if (it == build.groups.end()) {
            TimelineDayGroup g;
            g.companyId = companyId;
            if (const auto client = clients.find(companyId); client != clients.end()) {
                g.companyName = client->second.get(TC::name);
                g.customerLevel = client->second.get(TC::customerLevel);
            }
            g.salesStage = row.get(TF::salesStage);
            g.latestFollowupTime = time;
            it = build.groups.emplace(companyId, std::move(g)).first;
            build.order.push_back(companyId);
        }
        TimelineDayGroup &g = it->second;
        if (!g.salesStage)
            g.salesStage = row.get(TF::salesStage);
        const auto shot = row.get(TF::screenshotId);
        const bool hasShot = shot && !shot->trimmed().isEmpty();
        if (hasShot)
            ++g.totalThumbnailCount;
        TimelineEntry e;
        e.source = row.get(TF::source);
        e.summary = row.get(TF::summary);
        e.needs = decodeNeedsJson(row.get(TF::needsJson));
        e.amount = row.get(TF::amount);
        e.nextAction = row.get(TF::nextAction);
        e.notes = row.get(TF::notes);
        e.createdAt = time; // the row time: an edited follow-up carries its edit time
        e.screenshotCount = hasShot ? 1 : 0;
        build.needs[companyId].append(e.needs);
        g.entries.push_back(std::move(e));
        if (!g.latestFollowupTime || time > *g.latestFollowupTime)
            g.latestFollowupTime = time;
    }

    const QDate today = now.toLocal().date();
    const QString todayKey = localDateKey(today);
    const QString yesterdayKey = localDateKey(today.addDays(-1));
    QStringList keys;
    for (const auto &[key, _] : byDay)
        keys.append(key);
    for (const auto &[key, _] : newLeads) {
        if (!byDay.count(key))
            keys.append(key);
    }
    std::sort(keys.begin(), keys.end(), std::greater<>());

    std::vector<TimelineDay> days;
    days.reserve(size_t(keys.size()));
    for (const QString &key : keys) {
        const auto build = byDay.find(key);
        const auto leads = newLeads.find(key);
        days.push_back(buildDay(key, build == byDay.end() ? nullptr : &build->second,
                                leads == newLeads.end() ? 0 : leads->second, todayKey, yesterdayKey));
    }
    return days;
}

namespace {

std::function<std::vector<TimelineDay>(LocalDbSession &)> timelineJob(TimelineDailyRequest request, DateTime now)
{
    return [request = std::move(request), now](LocalDbSession &s) { return localTimelineDailyIn(s, request, now); };
}

} // namespace

QCoro::Task<std::optional<std::vector<TimelineDay>>> localTimelineDaily(std::shared_ptr<LocalDatabase> db,
                                                                        TimelineDailyRequest request)
{
    std::optional<std::vector<TimelineDay>> out;
    try {
        auto task = db->readValue<std::vector<TimelineDay>>(timelineJob(std::move(request), DateTime::now()));
        out = co_await task;
    } catch (...) {
        Logger::error(QStringLiteral("本地时间线聚合失败: ") + describeException(std::current_exception()));
    }
    co_return out;
}

} // namespace corvana
