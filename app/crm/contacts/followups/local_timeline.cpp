#include "app/crm/contacts/followups/local_timeline.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace corvana {

namespace {

using TF = LocalFollowupsTable;
using TC = LocalClientsTable;

// The device zone's calendar days of the read's span, with the instant each
// one starts: a row finds its day by a search instead of a zone conversion
// (the conversion asks the system for the zone file each time). Every other
// instant (a time in the future, a span too long to list) is converted.
class TimelineDayIndex
{
public:
    TimelineDayIndex(const QDate &first, const QDate &last)
    {
        constexpr qint64 listedDaysAtMost = 400;
        if (!first.isValid() || !last.isValid() || first > last || first.daysTo(last) > listedDaysAtMost)
            return;
        for (QDate d = first; d <= last.addDays(1); d = d.addDays(1)) {
            const QDateTime start = d.startOfDay();
            if (!start.isValid()) {
                m_starts.clear();
                m_keys.clear();
                return;
            }
            m_starts.push_back(start.toMSecsSinceEpoch());
            m_keys.push_back(localDateKey(d));
        }
        m_keys.pop_back(); // the last start only ends the last day
    }

    // The listed day of the instant, -1 outside them.
    [[nodiscard]] int dayOf(qint64 ms)
    {
        if (m_keys.empty() || ms < m_starts.front() || ms >= m_starts.back())
            return -1;
        if (m_last < 0 || ms < m_starts[size_t(m_last)] || ms >= m_starts[size_t(m_last) + 1])
            m_last = int(std::upper_bound(m_starts.begin(), m_starts.end(), ms) - m_starts.begin()) - 1;
        return m_last;
    }
    [[nodiscard]] int size() const { return int(m_keys.size()); }
    [[nodiscard]] const QString &key(int day) const { return m_keys[size_t(day)]; }

private:
    std::vector<qint64> m_starts; // one more than the days
    std::vector<QString> m_keys;
    int m_last = -1;
};

// One day being read: its company cards in the order of their first row.
struct TimelineDayBuild
{
    QString key;
    std::vector<TimelineDayGroup> cards;
    int newLeads = 0;
    bool reentered = false; // its rows did not all come in one run
};

// Days by their index: the listed days first, then any other day by its key.
class TimelineDaySlots
{
public:
    explicit TimelineDaySlots(TimelineDayIndex &index) : m_index(index)
    {
        m_days.resize(size_t(index.size()));
        for (int d = 0; d < index.size(); ++d) {
            m_days[size_t(d)].key = index.key(d);
            m_byKey.insert(index.key(d), d);
        }
    }

    [[nodiscard]] int slotOf(const DateTime &time)
    {
        const qint64 ms = time.millisecondsSinceEpoch();
        const int listed = m_index.dayOf(ms);
        if (listed >= 0)
            return listed;
        // Outside the list: converted once per run of rows on one day.
        if (m_otherSlot >= 0 && ms >= m_otherStart && ms < m_otherEnd)
            return m_otherSlot;
        const QDate date = time.toLocal().date();
        const QString key = localDateKey(date);
        auto it = m_byKey.constFind(key);
        if (it == m_byKey.cend()) {
            m_days.push_back(TimelineDayBuild{key, {}, 0, false});
            it = m_byKey.insert(key, int(m_days.size()) - 1);
        }
        const QDateTime start = date.startOfDay();
        const QDateTime end = date.addDays(1).startOfDay();
        const bool known = start.isValid() && end.isValid();
        m_otherSlot = known ? *it : -1;
        m_otherStart = known ? start.toMSecsSinceEpoch() : 0;
        m_otherEnd = known ? end.toMSecsSinceEpoch() : 0;
        return *it;
    }
    [[nodiscard]] TimelineDayBuild &day(int slot) { return m_days[size_t(slot)]; }
    [[nodiscard]] std::vector<TimelineDayBuild> &days() { return m_days; }

private:
    TimelineDayIndex &m_index;
    std::vector<TimelineDayBuild> m_days;
    QHash<QString, int> m_byKey;
    int m_otherSlot = -1;
    qint64 m_otherStart = 0;
    qint64 m_otherEnd = 0;
};

// A cell as a hash key without a copy: a text cell's bytes in place, another
// kind as its text.
QByteArray cellKey(const LocalCells &cells, qsizetype row, int column)
{
    if (const auto bytes = cells.utf8(row, column))
        return QByteArray::fromRawData(bytes->data(), bytes->size());
    return cells.text(row, column).value_or(QString()).toUtf8();
}

// The texts of a column whose rows mostly repeat a few values (a source, a
// stage): made again only when a row's bytes differ from the last ones.
class RepeatedTexts
{
public:
    std::optional<QString> of(const LocalCells &cells, qsizetype row, int column)
    {
        const auto bytes = cells.utf8(row, column);
        if (!bytes)
            return cells.text(row, column);
        if (!m_made || *bytes != m_bytes) {
            m_bytes = *bytes;
            m_text = QString::fromUtf8(*bytes);
            m_made = true;
        }
        return m_text;
    }

private:
    QByteArrayView m_bytes;
    QString m_text;
    bool m_made = false;
};

// Not blank as QString::trimmed sees it; an ASCII byte other than white space
// settles it without making the text.
bool presentShot(const LocalCells &cells, qsizetype row, int column)
{
    if (const auto bytes = cells.utf8(row, column)) {
        for (const char c : *bytes) {
            const auto u = uchar(c);
            if (u < 0x80 && u != 0x20 && (u < 0x09 || u > 0x0d))
                return true;
        }
    }
    const auto shot = cells.text(row, column);
    return shot && !shot->trimmed().isEmpty();
}

bool presentText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

void appendDistinctNeeds(QStringList &merged, const QStringList &needs)
{
    for (const QString &need : needs) {
        if (!merged.contains(need))
            merged.append(need);
    }
}

// The rows come newest first, so the cards and their entries already stand in
// the order shown; sorted only when the engine's order was another.
TimelineDay finishDay(TimelineDayBuild &build, const QString &todayKey, const QString &yesterdayKey)
{
    TimelineDay day;
    day.date = build.key;
    day.dateLabel = timelineDayLabel(build.key, todayKey, yesterdayKey);
    day.newLeadsCount = build.newLeads;
    day.companyCards = std::move(build.cards);
    const auto newerEntry = [](const TimelineEntry &a, const TimelineEntry &b) {
        return a.createdAt.value_or(DateTime()) > b.createdAt.value_or(DateTime());
    };
    const auto newerCard = [](const TimelineDayGroup &a, const TimelineDayGroup &b) {
        return a.latestFollowupTime.value_or(DateTime()) > b.latestFollowupTime.value_or(DateTime());
    };
    for (TimelineDayGroup &g : day.companyCards) {
        if (!std::is_sorted(g.entries.begin(), g.entries.end(), newerEntry))
            std::stable_sort(g.entries.begin(), g.entries.end(), newerEntry);
        g.followupCount = int(g.entries.size());
    }
    if (!std::is_sorted(day.companyCards.begin(), day.companyCards.end(), newerCard))
        std::stable_sort(day.companyCards.begin(), day.companyCards.end(), newerCard);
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

    const QDate today = now.toLocal().date();
    TimelineDayIndex dayIndex(since.toLocal().date(), today);
    TimelineDaySlots slots(dayIndex);

    // One read of the clients serves both the names and the new leads: an id
    // list of every company on the days would be a statement of its own for
    // each count of ids. Ids are matched by their bytes; a name becomes a text
    // only for a company on the days.
    const LocalCells clients =
        s.selectCells(LocalQuery::of<TC>(), {TC::id.index, TC::name.index, TC::customerLevel.index, TC::createdAt.index});
    QHash<QByteArray, qsizetype> clientRow;
    clientRow.reserve(clients.rowCount());
    {
        const qint64 sinceSeconds = since.millisecondsSinceEpoch() / 1000;
        for (qsizetype r = 0; r < clients.rowCount(); ++r) {
            clientRow.emplace(cellKey(clients, r, 0), r);
            const LocalValue created = clients.value(r, 3);
            if (const auto *at = std::get_if<DateTime>(&created); at && at->millisecondsSinceEpoch() / 1000 >= sinceSeconds)
                ++slots.day(slots.slotOf(*at)).newLeads;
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

    // A company of the days, with its card on the day it was last seen: the
    // rows of one day come in one run, so that card is the one to grow.
    struct Company
    {
        QString id;
        QString name;
        std::optional<QString> level;
        int slot = -1;
        int card = -1;
    };
    QHash<QByteArray, Company> companies;
    // Most follow-ups share a few needs texts: each is decoded once.
    QHash<QByteArray, QStringList> needsByText;
    RepeatedTexts sources;
    RepeatedTexts stages;
    int previousSlot = -1;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const DateTime time = timeOf(r);
        const int slot = slots.slotOf(time);
        TimelineDayBuild &build = slots.day(slot);
        if (slot != previousSlot && !build.cards.empty())
            build.reentered = true;
        previousSlot = slot;
        const QByteArray companyKey = cellKey(rows, r, fCompany);
        auto company = companies.find(companyKey);
        if (company == companies.end()) {
            Company c;
            c.id = QString::fromUtf8(companyKey);
            if (const auto client = clientRow.constFind(companyKey); client != clientRow.cend()) {
                c.name = clients.text(*client, 1).value_or(QString());
                c.level = clients.text(*client, 2);
            }
            company = companies.insert(companyKey, std::move(c));
        }
        int card = company->slot == slot ? company->card : -1;
        if (card < 0 && build.reentered) {
            const QString &id = company->id;
            const auto it = std::find_if(build.cards.begin(), build.cards.end(),
                                         [&id](const TimelineDayGroup &g) { return g.companyId == id; });
            if (it != build.cards.end())
                card = int(it - build.cards.begin());
        }
        if (card < 0) {
            TimelineDayGroup g;
            g.companyId = company->id;
            g.companyName = company->name;
            g.customerLevel = company->level;
            g.salesStage = stages.of(rows, r, fStage);
            g.latestFollowupTime = time;
            build.cards.push_back(std::move(g));
            card = int(build.cards.size()) - 1;
        }
        company->slot = slot;
        company->card = card;
        TimelineDayGroup &g = build.cards[size_t(card)];
        if (!g.salesStage)
            g.salesStage = stages.of(rows, r, fStage);
        const bool hasShot = presentShot(rows, r, fShot);
        if (hasShot)
            ++g.totalThumbnailCount;
        TimelineEntry e;
        e.source = sources.of(rows, r, fSource).value_or(QString());
        e.summary = rows.text(r, fSummary);
        const QByteArray needsKey = cellKey(rows, r, fNeeds);
        auto decoded = needsByText.constFind(needsKey);
        if (decoded == needsByText.cend())
            decoded = needsByText.insert(needsKey, decodeNeedsJson(QString::fromUtf8(needsKey)));
        e.needs = *decoded;
        appendDistinctNeeds(g.mergedNeeds, e.needs);
        e.amount = rows.text(r, fAmount);
        e.nextAction = rows.text(r, fNextAction);
        e.notes = rows.text(r, fNotes);
        e.createdAt = time; // the row time: an edited follow-up carries its edit time
        e.screenshotCount = hasShot ? 1 : 0;
        g.entries.push_back(std::move(e));
        if (!g.latestFollowupTime || time > *g.latestFollowupTime)
            g.latestFollowupTime = time;
    }

    const QString todayKey = localDateKey(today);
    const QString yesterdayKey = localDateKey(today.addDays(-1));
    std::vector<TimelineDayBuild *> shown;
    for (TimelineDayBuild &d : slots.days()) {
        if (!d.cards.empty() || d.newLeads > 0)
            shown.push_back(&d);
    }
    std::sort(shown.begin(), shown.end(),
              [](const TimelineDayBuild *a, const TimelineDayBuild *b) { return a->key > b->key; });
    std::vector<TimelineDay> days;
    days.reserve(shown.size());
    for (TimelineDayBuild *d : shown)
        days.push_back(finishDay(*d, todayKey, yesterdayKey));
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
