/*
 * Turns a list of days into day, week or month groups and derives labels, date ranges and report
 * text from them. groupsForPeriod copies days one to one or hands them to the week or month
 * grouping, which buckets day pointers under a text key and passes each bucket to
 * mergeDaysIntoGroup. There a company's cards become one card and the company counts are taken
 * anew. Keys written here are read back by periodKeyRange and periodTitle, so their formats must
 * change together.
 */
#include "app/insights/timeline/period_groups.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace corvana {

namespace {

// The position in this list is the period index, so its order must agree with periodLabel and
// periodDays.
const QStringList &periodNames()
{
    static const QStringList names{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")};
    return names;
}

bool hasEntryText(const TimelineDayGroup &card, std::optional<QString> TimelineEntry::*field)
{
    return std::any_of(card.entries.begin(), card.entries.end(), [field](const TimelineEntry &e) {
        return (e.*field).has_value() && !(e.*field)->isEmpty();
    });
}

// Qt numbers Monday 1 to Sunday 7, so a Sunday goes back to the Monday before it: 2024-06-09 minus
// 6 days is 2024-06-03.
QDate mondayOf(const QDate &date)
{
    return date.addDays(-(date.dayOfWeek() - 1));
}

// The leading "YYYY-MM-DD" of a day key, read as a calendar date.
QDate dateOfKey(const QString &key)
{
    return QDate::fromString(key.left(10), QStringLiteral("yyyy-MM-dd"));
}

QString md(const QDate &d)
{
    return QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日");
}

} // namespace

// An index outside 0 to 2 means daily here, in periodLabel and in periodDays, so a -1 from
// periodIndexOfName ends up as daily.
QString periodName(int periodIndex)
{
    return periodNames().value(periodIndex, periodNames().front());
}

QString periodLabel(int periodIndex)
{
    static const QStringList labels{QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")};
    return labels.value(periodIndex, labels.front());
}

int periodDays(int periodIndex)
{
    return periodIndex == 1 ? 60 : periodIndex == 2 ? 180 : 30;
}

int periodIndexOfName(const QString &name)
{
    return int(periodNames().indexOf(name));
}

std::vector<TimelinePeriodGroup> groupsForPeriod(const std::vector<TimelineDay> &days, int periodIndex)
{
    if (periodIndex == 1)
        return groupDaysByWeek(days);
    if (periodIndex == 2)
        return groupDaysByMonth(days);
    // Daily groups keep the incoming order and each day's own counts; nothing is sorted, merged or
    // recounted.
    std::vector<TimelinePeriodGroup> out;
    out.reserve(days.size());
    for (const TimelineDay &d : days) {
        TimelinePeriodGroup g;
        g.label = d.dateLabel;
        g.key = d.date;
        g.companyCount = d.companyCount;
        g.followupCount = d.followupCount;
        g.needsCount = d.needsCount;
        g.amountCount = d.amountCount;
        g.nextActionCount = d.nextActionCount;
        g.newLeadsCount = d.newLeadsCount;
        g.cards = d.companyCards;
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<TimelinePeriodGroup> groupDaysByWeek(const std::vector<TimelineDay> &days)
{
    // Descending text order is newest first because the keys are year-first. The buckets point
    // into `days`, which must stay unchanged until the merge is done.
    std::map<QString, std::vector<const TimelineDay *>, std::greater<>> weeks;
    for (const TimelineDay &d : days) {
        const QDate date = dateOfKey(d.date);
        if (!date.isValid())
            continue; // a day without a readable date has no week
        weeks[formatDateKey(mondayOf(date))].push_back(&d);
    }
    const int currentYear = DateTime::now().year();
    std::vector<TimelinePeriodGroup> out;
    for (const auto &[key, members] : weeks) {
        const QDate start = dateOfKey(key);
        out.push_back(mergeDaysIntoGroup(members, weekLabel(start, start.addDays(6), currentYear), key));
    }
    return out;
}

std::vector<TimelinePeriodGroup> groupDaysByMonth(const std::vector<TimelineDay> &days)
{
    static const QRegularExpression monthKey(QStringLiteral("^\\d{4}-\\d{2}$"));
    std::map<QString, std::vector<const TimelineDay *>, std::greater<>> months;
    for (const TimelineDay &d : days) {
        const QString key = d.date.left(7);
        if (!monthKey.match(key).hasMatch())
            continue;
        months[key].push_back(&d);
    }
    const int currentYear = DateTime::now().year();
    std::vector<TimelinePeriodGroup> out;
    for (const auto &[key, members] : months) {
        const int year = key.left(4).toInt();
        const int month = key.mid(5, 2).toInt();
        out.push_back(mergeDaysIntoGroup(members, monthLabel(year, month, currentYear), key));
    }
    return out;
}

namespace {

// The second list's texts missing from the first, appended in their order.
void appendDistinctTexts(QStringList &into, const QStringList &more)
{
    for (const QString &s : more) {
        if (!into.contains(s))
            into.append(s);
    }
}

// mergeDayGroups into the first group: a company's month then grows by each
// day's entries instead of copying all it holds at every day. The first merge
// also drops repeats within the first group's own lists; after it they hold none.
void mergeDayGroupInPlace(TimelineDayGroup &a, const TimelineDayGroup &b, bool firstMerge)
{
    // Level and stage come from the first card that has them, so the order of the days decides
    // which value wins; the follow-up time is the later one in either order.
    if (!a.customerLevel)
        a.customerLevel = b.customerLevel;
    if (!a.salesStage)
        a.salesStage = b.salesStage;
    if (b.latestFollowupTime && (!a.latestFollowupTime || *b.latestFollowupTime > *a.latestFollowupTime))
        a.latestFollowupTime = b.latestFollowupTime;
    a.followupCount += b.followupCount;
    a.totalThumbnailCount += b.totalThumbnailCount;
    a.entries.insert(a.entries.end(), b.entries.begin(), b.entries.end());
    if (firstMerge) {
        a.mergedNeeds = mergeDistinct(a.mergedNeeds, b.mergedNeeds);
        a.mergedContactNames = mergeDistinct(a.mergedContactNames, b.mergedContactNames);
    } else {
        appendDistinctTexts(a.mergedNeeds, b.mergedNeeds);
        appendDistinctTexts(a.mergedContactNames, b.mergedContactNames);
    }
}

} // namespace

TimelinePeriodGroup mergeDaysIntoGroup(const std::vector<const TimelineDay *> &days, const QString &label,
                                       const QString &key)
{
    TimelinePeriodGroup g;
    g.label = label;
    g.key = key;
    // Each company's card is built in place, in the order of its first day.
    QHash<QString, size_t> cardOf;
    // Runs parallel to g.cards and must grow with it. Cards are found by index, since a pointer
    // into the vector would dangle once push_back moves its storage.
    std::vector<bool> merged;
    for (const TimelineDay *d : days) {
        // These two add up across days. The other counts cannot: a company with needs on Monday
        // and Tuesday would give 1 + 1 = 2 where the week has 1, so they are counted below from
        // the merged cards.
        g.followupCount += d->followupCount;
        g.newLeadsCount += d->newLeadsCount;
        for (const TimelineDayGroup &card : d->companyCards) {
            const auto it = cardOf.constFind(card.companyId);
            if (it == cardOf.cend()) {
                // Must come before push_back, while the size is still the index the new card will
                // get.
                cardOf.insert(card.companyId, g.cards.size());
                g.cards.push_back(card);
                merged.push_back(false);
            } else {
                mergeDayGroupInPlace(g.cards[*it], card, !merged[*it]);
                merged[*it] = true;
            }
        }
    }
    g.companyCount = int(g.cards.size());
    for (const TimelineDayGroup &card : g.cards) {
        if (!card.mergedNeeds.isEmpty())
            ++g.needsCount;
        if (hasEntryText(card, &TimelineEntry::amount))
            ++g.amountCount;
        if (hasEntryText(card, &TimelineEntry::nextAction))
            ++g.nextActionCount;
    }
    return g;
}

TimelineDayGroup mergeDayGroups(const TimelineDayGroup &a, const TimelineDayGroup &b)
{
    TimelineDayGroup m = a;
    mergeDayGroupInPlace(m, b, true);
    return m;
}

// Repeats inside either list go too, and first appearance sets the order: [x, x] and [y, x] give
// [x, y].
QStringList mergeDistinct(const QStringList &first, const QStringList &second)
{
    QStringList out;
    appendDistinctTexts(out, first);
    appendDistinctTexts(out, second);
    return out;
}

// The Monday's year appears only when it is not the current one, the Sunday's only when it differs
// from the Monday's: 2024-12-30 to 2025-01-05 with 2024 current has a year on the second line
// alone. TimelineGroupCard looks for the line break to pick its smaller badge font.
QString weekLabel(const QDate &monday, const QDate &sunday, int currentYear)
{
    QString s;
    if (monday.year() != currentYear)
        s += QString::number(monday.year()) + QStringLiteral("年");
    s += md(monday) + QStringLiteral("\n～");
    if (sunday.year() != monday.year())
        s += QString::number(sunday.year()) + QStringLiteral("年");
    return s + md(sunday);
}

QString monthLabel(int year, int month, int currentYear)
{
    const QString m = QString::number(month) + QStringLiteral("月");
    return year == currentYear ? m : QString::number(year) + QStringLiteral("年") + m;
}

QString formatDateKey(const QDate &date)
{
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
           + twoDigits(date.day());
}

QString formatDateKey(const DateTime &time)
{
    return formatDateKey(time.date());
}

// The key's shape decides before `weekly` does: a month key gives the whole month even with the
// flag set, so 2024-02 runs from the 1st to the 29th. The day pattern has no end anchor and
// accepts a time behind the date. A key of neither shape, or with an impossible date, becomes a
// single day, today if it cannot be parsed.
std::pair<QDate, QDate> periodKeyRange(const QString &key, bool weekly)
{
    static const QRegularExpression dayKey(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression monthKey(QStringLiteral("^\\d{4}-\\d{2}$"));
    if (dayKey.match(key).hasMatch()) {
        const QDate date = dateOfKey(key);
        if (date.isValid()) {
            if (!weekly)
                return {date, date};
            const QDate monday = mondayOf(date);
            return {monday, monday.addDays(6)};
        }
    }
    if (monthKey.match(key).hasMatch()) {
        const QDate first(key.left(4).toInt(), key.mid(5, 2).toInt(), 1);
        if (first.isValid())
            return {first, first.addDays(first.daysInMonth() - 1)};
    }
    const QDate date = tryParseDateTime(key).value_or(DateTime::now()).date();
    return {date, date};
}

// Goes by length: 7 characters are read as a month, other keys under 10 come back unchanged,
// longer ones are read by position as a date. Unlike weekLabel, it keeps a week on one line and
// always names the Monday's year.
QString periodTitle(const QString &key, bool weekly)
{
    if (key.size() < 10) {
        if (key.size() == 7)
            return key.left(4) + QStringLiteral("年") + QString::number(key.mid(5, 2).toInt()) + QStringLiteral("月");
        return key;
    }
    const QDate date(key.left(4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
    if (!date.isValid())
        return key;
    if (!weekly)
        return QString::number(date.year()) + QStringLiteral("年") + md(date);
    const QDate monday = mondayOf(date);
    const QDate sunday = monday.addDays(6);
    QString s = QString::number(monday.year()) + QStringLiteral("年") + md(monday) + QStringLiteral("～");
    if (sunday.year() != monday.year())
        s += QString::number(sunday.year()) + QStringLiteral("年");
    return s + md(sunday);
}

// Both ends are included and compared as text, which matches date order when d.date is plain
// YYYY-MM-DD.
int unfilteredFollowupCount(const std::vector<TimelineDay> &days, const QString &key, const QString &periodName)
{
    const auto [first, last] = periodKeyRange(key, periodName == QStringLiteral("weekly"));
    const QString s = formatDateKey(first);
    const QString e = formatDateKey(last);
    int sum = 0;
    for (const TimelineDay &d : days) {
        if (s <= d.date && d.date <= e)
            sum += d.followupCount;
    }
    return sum;
}

std::optional<PeriodDigest> periodDigest(const TimelinePeriodGroup &group)
{
    QStringList lines;
    int companies = 0;
    for (const TimelineDayGroup &card : group.cards) {
        // The first entry with a non-blank summary speaks for the company; next action and amount
        // come from that same entry, even if another one has them.
        const auto entry = std::find_if(card.entries.begin(), card.entries.end(), [](const TimelineEntry &e) {
            return e.summary && !e.summary->trimmed().isEmpty();
        });
        if (entry == card.entries.end())
            continue;
        lines.append(QStringLiteral("公司：") + card.companyName);
        lines.append(QStringLiteral("摘要：") + entry->summary->trimmed());
        const QString next = entry->nextAction.value_or(QString()).trimmed();
        if (!next.isEmpty())
            lines.append(QStringLiteral("待办：") + next);
        const QString amount = entry->amount.value_or(QString()).trimmed();
        if (!amount.isEmpty())
            lines.append(QStringLiteral("金额：") + amount);
        lines.append(QString());
        ++companies;
    }
    // Companies without a summary were skipped, so this count can be below group.companyCount.
    if (companies == 0)
        return std::nullopt;
    return PeriodDigest{companies, lines.join(QLatin1Char('\n'))}; // ends with the blank line
}

} // namespace corvana
