#include "app/crm/contacts/followups/local_timeline.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QDateTime>
#include <QHash>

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

// The rows come in time order, so most share the day of the row before:
// the zone conversion then runs once per day, not once per row.
class TimelineDayKeys
{
public:
    const QString &keyOf(const DateTime &time)
    {
        const qint64 ms = time.millisecondsSinceEpoch();
        if (m_key.isEmpty() || ms < m_start || ms >= m_end) {
            const QDate date = time.toLocal().date();
            m_key = localDateKey(date);
            const QDateTime start = date.startOfDay();
            const QDateTime end = date.addDays(1).startOfDay();
            const bool known = start.isValid() && end.isValid();
            m_start = known ? start.toMSecsSinceEpoch() : 0;
            m_end = known ? end.toMSecsSinceEpoch() : 0;
        }
        return m_key;
    }

private:
    QString m_key;
    qint64 m_start = 0;
    qint64 m_end = 0;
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
    // Only the columns the days show, read as cells: whole typed rows would
    // convert every column of every follow-up.
    enum FollowupColumn { fCompany, fSummary, fAmount, fNextAction, fNotes, fNeeds, fShot, fUpdated, fCreated, fStage, fSource };
    const LocalCells rows = s.selectCells(timelineFollowupsQuery(criteria, since),
                                          {TF::companyId.index, TF::summary.index, TF::amount.index,
                                           TF::nextAction.index, TF::notes.index, TF::needsJson.index,
                                           TF::screenshotId.index, TF::updatedAt.index, TF::createdAt.index,
                                           TF::salesStage.index, TF::source.index});

    // One read of the clients serves both the names and the new leads: an id
    // list of every company on the days would be a statement of its own for
    // each count of ids.
    struct ClientCell
    {
        QString name;
        std::optional<QString> level;
    };
    QHash<QString, ClientCell> clients;
    std::map<QString, int> newLeads;
    {
        const qint64 sinceSeconds = since.millisecondsSinceEpoch() / 1000;
        // Newest first, so that the day keys of the new leads come from the cache.
        LocalQuery q = LocalQuery::of<TC>();
        q.orderBy(TC::createdAt, true);
        const LocalCells cells =
            s.selectCells(q, {TC::id.index, TC::name.index, TC::customerLevel.index, TC::createdAt.index});
        clients.reserve(cells.rowCount());
        TimelineDayKeys leadKeys;
        for (qsizetype r = 0; r < cells.rowCount(); ++r) {
            clients.emplace(cells.text(r, 0).value_or(QString()),
                            ClientCell{cells.text(r, 1).value_or(QString()), cells.text(r, 2)});
            const LocalValue created = cells.value(r, 3);
            if (const auto *at = std::get_if<DateTime>(&created); at && at->millisecondsSinceEpoch() / 1000 >= sinceSeconds)
                ++newLeads[leadKeys.keyOf(*at)];
        }
    }

    const auto timeOf = [&rows](qsizetype r) {
        LocalValue v = rows.value(r, fUpdated);
        if (const auto *at = std::get_if<DateTime>(&v))
            return *at;
        v = rows.value(r, fCreated);
        const auto *at = std::get_if<DateTime>(&v);
        return at ? *at : DateTime();
    };

    std::map<QString, DayGroupsBuild> byDay;
    TimelineDayKeys dayKeys;
    // Most follow-ups share a few needs texts: each is decoded once.
    QHash<QString, QStringList> needsByText;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const DateTime time = timeOf(r);
        const QString dayKey = dayKeys.keyOf(time);
        const QString companyId = rows.text(r, fCompany).value_or(QString());
        DayGroupsBuild &build = byDay[dayKey];
        auto it = build.groups.find(companyId);
        if (it == build.groups.end()) {
            TimelineDayGroup g;
            g.companyId = companyId;
            if (const auto client = clients.constFind(companyId); client != clients.cend()) {
                g.companyName = client->name;
                g.customerLevel = client->level;
            }
            g.salesStage = rows.text(r, fStage);
            g.latestFollowupTime = time;
            it = build.groups.emplace(companyId, std::move(g)).first;
            build.order.push_back(companyId);
        }
        TimelineDayGroup &g = it->second;
        if (!g.salesStage)
            g.salesStage = rows.text(r, fStage);
        const auto shot = rows.text(r, fShot);
        const bool hasShot = shot && !shot->trimmed().isEmpty();
        if (hasShot)
            ++g.totalThumbnailCount;
        TimelineEntry e;
        e.source = rows.text(r, fSource).value_or(QString());
        e.summary = rows.text(r, fSummary);
        const QString needsText = rows.text(r, fNeeds).value_or(QString());
        auto decoded = needsByText.constFind(needsText);
        if (decoded == needsByText.cend())
            decoded = needsByText.insert(needsText, decodeNeedsJson(needsText));
        e.needs = *decoded;
        e.amount = rows.text(r, fAmount);
        e.nextAction = rows.text(r, fNextAction);
        e.notes = rows.text(r, fNotes);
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
