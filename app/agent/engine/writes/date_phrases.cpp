/*
 * Reads one event time out of a Chinese phrase by searching for known patterns, not by parsing the
 * whole sentence. Numerals before clock words become digits and white space is dropped; date,
 * clock time and part of day are then looked up separately in the same string. The part of day
 * adjusts the hour, and may move the date, before all is joined into one date-time. A date or hour
 * that nothing in the phrase settles takes a default and is named in the note.
 */
#include "app/agent/engine/writes/date_phrases.h"

#include "app/core/ecma_regex.h"

#include <QStringList>

#include <array>
#include <utility>

namespace corvana {

namespace {

// The lookahead leaves the clock word in place: 三点 becomes 3点, while the 三 of 三月 does not match.
const EcmaRegex &clockFollower(const QString &numeral)
{
    return EcmaRegex::cached(numeral + QStringLiteral("(?=[点时:分半])"));
}

// Numbered like QDate::dayOfWeek, Monday 1 to Sunday 7, so the two can be subtracted.
int weekdayNumber(QChar c)
{
    static const QString order = QStringLiteral("一二三四五六日");
    if (c == u'天')
        return 7;
    return int(order.indexOf(c)) + 1;
}

struct ClockTime
{
    bool known = false;
    int hour = 9;
    int minute = 0;
};

ClockTime readClock(const QString &s)
{
    static const EcmaRegex colon(u"(\\d{1,2}):(\\d{2})");
    static const EcmaRegex pointOrHalf(u"(\\d{1,2})[:点](\\d{1,2})分?|(\\d{1,2})点半");
    static const EcmaRegex hourOnly(u"(\\d{1,2})点(?!\\d)");
    if (const auto m = colon.match(s); m.hasMatch())
        return {true, m.captured(1).toInt(), m.captured(2).toInt()};
    // 3点半 fails the first alternative, which needs a digit after 点, and fills only group 3.
    if (const auto m = pointOrHalf.match(s); m.hasMatch()) {
        if (m.hasCaptured(3))
            return {true, m.captured(3).toInt(), 30};
        return {true, m.captured(1).toInt(), m.hasCaptured(2) ? m.captured(2).toInt() : 0};
    }
    if (const auto m = hourOnly.match(s); m.hasMatch())
        return {true, m.captured(1).toInt(), 0};
    return {};
}

bool containsAny(const QString &s, std::initializer_list<const char16_t *> words)
{
    for (const auto *word : words) {
        if (s.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

QString normalizeChineseNumerals(const QString &text)
{
    // Order matters: 十一 and 十二 come before 一 and 二, or 十一点 would become 十1点.
    static const std::array<std::pair<const char16_t *, const char16_t *>, 13> numerals{{
        {u"十一", u"11"}, {u"十二", u"12"}, {u"十", u"10"}, {u"一", u"1"}, {u"二", u"2"},
        {u"两", u"2"},    {u"三", u"3"},    {u"四", u"4"},  {u"五", u"5"}, {u"六", u"6"},
        {u"七", u"7"},    {u"八", u"8"},    {u"九", u"9"},
    }};
    QString result = text;
    for (const auto &[numeral, digits] : numerals)
        result = clockFollower(QString::fromUtf16(numeral)).replaceAll(result, QString::fromUtf16(digits));
    return result;
}

DatePhrase parseDatePhrase(const QString &text, const QDateTime &now)
{
    static const EcmaRegex whiteSpace(u"\\s+");
    static const EcmaRegex monthDay(u"(\\d{1,2})月(\\d{1,2})[日号]");
    static const EcmaRegex weekday(u"(?:下)?周([一二三四五六日天])");

    const QString s = whiteSpace.removeAll(normalizeChineseNumerals(text));
    const QDate base = now.date();
    QDate date = base;
    bool dateKnown = true;

    // 大后天 contains 后天, so it has to be tried first.
    static const std::array<std::pair<const char16_t *, int>, 6> relativeDays{{
        {u"大后天", 3}, {u"后天", 2}, {u"明天", 1}, {u"今天", 0}, {u"前天", -2}, {u"昨天", -1},
    }};
    bool relative = false;
    for (const auto &[word, days] : relativeDays) {
        if (s.contains(QStringView(word))) {
            date = base.addDays(days);
            relative = true;
            break;
        }
    }
    if (!relative) {
        if (const auto m = monthDay.match(s); m.hasMatch()) {
            const int month = m.captured(1).toInt();
            const int day = m.captured(2).toInt();
            QDate candidate(base.year(), month, day);
            if (!candidate.isValid() || candidate < base) {
                // Past this year (or no such day this year): the same day next year.
                const QDate next(base.year() + 1, month, day);
                // On 2027-01-10, 2月29日 is still ahead but 2027 has no such day, so it counts as
                // unreadable. On 2027-03-10 it has gone by, and 2028-02-29 is taken.
                if (!candidate.isValid() && std::pair(month, day) > std::pair(base.month(), base.day()))
                    candidate = QDate();
                else
                    candidate = next;
            }
            // 2月30日, 13月1日: no such day, read as no date at all.
            if (candidate.isValid())
                date = candidate;
            else
                dateKnown = false;
        } else if (const auto w = weekday.match(s); w.hasMatch()) {
            const int today = base.dayOfWeek();
            // Days to the next such weekday, 1 to 7: today's own weekday means a week from now.
            int delta = ((weekdayNumber(w.captured(1).at(0)) - today) % 7 + 7) % 7;
            if (delta == 0)
                delta = 7;
            // 8 - today is the distance to next Monday. On a Wednesday, 下周五 gives 2, less than 5,
            // so it becomes 9; 下周一 gives 5 and already lies in next week.
            if (s.contains(u"下周") && delta < 8 - today)
                delta += 7;
            date = base.addDays(delta);
        } else {
            dateKnown = false;
        }
    }

    const ClockTime clock = readClock(s);
    int hour = clock.hour;
    const int minute = clock.minute;
    bool dayPartSetsHour = false;
    if (containsAny(s, {u"下午", u"傍晚"})) {
        dayPartSetsHour = true;
        if (!clock.known)
            hour = 14;
        if (hour < 12)
            hour += 12;
    } else if (containsAny(s, {u"晚上", u"今晚"})) {
        dayPartSetsHour = true;
        if (!clock.known)
            hour = 19;
        // 晚上12点 is the midnight that ends the day, so it becomes 00:00 of the next date.
        if (hour == 12) {
            date = date.addDays(1);
            hour = 0;
        } else if (hour < 12) {
            hour += 12;
        }
    } else if (s.contains(u"中午")) {
        dayPartSetsHour = true;
        if (!clock.known)
            hour = 12;
        // 中午1点 becomes 13:00, while 11 and 12 stay as they are.
        if (hour < 11)
            hour += 12;
    }
    // 上午, 早上, 早晨 leave a clock time as it is and default to 09:00 like no word at all.

    QStringList notes;
    if (!dateKnown)
        notes << QStringLiteral("未识别日期按今天");
    // 明天下午 alone settles on 14:00 and gets no note.
    if (!clock.known && !dayPartSetsHour)
        notes << QStringLiteral("未识别时刻按 09:00");

    // Hours and minutes past the day's end carry over by calendar arithmetic.
    const qint64 minutes = qint64(hour) * 60 + minute;
    // 24:00 is 1440 minutes: one day more and 00:00. The remainder always makes a valid QTime.
    const QDate day = date.addDays(minutes / (24 * 60));
    const int rest = int(minutes % (24 * 60));
    return {QDateTime(day, QTime(rest / 60, rest % 60)), notes.join(QStringLiteral("，"))};
}

DatePhrase parseDatePhrase(const QString &text)
{
    return parseDatePhrase(text, QDateTime::currentDateTime());
}

} // namespace corvana
