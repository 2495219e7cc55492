/*
 * Table-driven checks of how Chinese date and time phrases become a concrete timestamp. Qt Test
 * runs each _data slot first and then its partner once per row, so column names and types must
 * agree with the QFETCH lines. One table covers the digit conversion alone, the other the whole
 * parse against a fixed current day. The note column shows which half of a phrase fell back to a
 * default.
 */
#include "engine_tests.h"

#include "app/agent/engine/writes/date_phrases.h"

#include <QTest>

using namespace corvana;
using namespace Qt::StringLiterals;

namespace {
const QString unknownDate = u"未识别日期按今天"_s;
const QString unknownTime = u"未识别时刻按 09:00"_s;
} // namespace

void DatePhrasesTest::numerals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("half hour") << u"三点半"_s << u"3点半"_s;
    QTest::newRow("ten past ten") << u"十点十分"_s << u"10点10分"_s;
    QTest::newRow("两") << u"两点"_s << u"2点"_s;
    // The two-character numeral has to win over its last character: converting 一 alone would leave
    // 十1点.
    QTest::newRow("eleven before one") << u"十一点"_s << u"11点"_s;
    QTest::newRow("month and weekday stay") << u"三月周三"_s << u"三月周三"_s;
    // The conversion reaches back no further than 十, so 二 stays as it is. The phrase table shows
    // the effect: 二十点 is read as 10:00.
    QTest::newRow("only the last numeral") << u"二十点"_s << u"二10点"_s;
}

void DatePhrasesTest::numerals()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeChineseNumerals(text), normalized);
}

void DatePhrasesTest::phrases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("note");

    const QDate wednesday(2025, 3, 12);
    const QString both = unknownDate + u"，"_s + unknownTime;
    QTest::newRow("明天下午3点") << u"明天下午3点"_s << wednesday << u"2025-03-13 15:00"_s << QString();
    QTest::newRow("后天上午十点半") << u"后天上午十点半"_s << wednesday << u"2025-03-14 10:30"_s << QString();
    QTest::newRow("大后天") << u"大后天"_s << wednesday << u"2025-03-15 09:00"_s << unknownTime;
    QTest::newRow("昨天 and 前天") << u"前天"_s << wednesday << u"2025-03-10 09:00"_s << unknownTime;
    QTest::newRow("下午") << u"下午"_s << wednesday << u"2025-03-12 14:00"_s << unknownDate;
    // Twelve in the evening is the end of the day, so 12 March rolls over to 00:00 on 13 March.
    // The day still comes from the today fallback, hence the date note.
    QTest::newRow("今晚12点") << u"今晚12点"_s << wednesday << u"2025-03-13 00:00"_s << unknownDate;
    QTest::newRow("晚上8点") << u"晚上8点"_s << wednesday << u"2025-03-12 20:00"_s << unknownDate;
    QTest::newRow("晚上 alone") << u"晚上"_s << wednesday << u"2025-03-12 19:00"_s << unknownDate;
    QTest::newRow("中午1点") << u"中午1点"_s << wednesday << u"2025-03-12 13:00"_s << unknownDate;
    QTest::newRow("中午11点") << u"中午11点"_s << wednesday << u"2025-03-12 11:00"_s << unknownDate;
    QTest::newRow("早上7点") << u"早上7点"_s << wednesday << u"2025-03-12 07:00"_s << unknownDate;
    // 上午 alone keeps the time note, while 下午 and 晚上 bring their own hours, 14:00 and 19:00, and
    // count as recognised times.
    QTest::newRow("上午 keeps the fallback note") << u"上午"_s << wednesday << u"2025-03-12 09:00"_s << both;
    // A month and day moves to next year only once it has passed: 5 March lies before 12 March,
    // but 12 March itself stays in 2025.
    QTest::newRow("3月5日 14:00 is next year") << u"3月5日 14:00"_s << wednesday << u"2026-03-05 14:00"_s << QString();
    QTest::newRow("3月12日 is today") << u"3月12日"_s << wednesday << u"2025-03-12 09:00"_s << unknownTime;
    QTest::newRow("5月20号 19:30") << u"5月20号 19:30"_s << wednesday << u"2025-05-20 19:30"_s << QString();
    QTest::newRow("2月30日 is no date") << u"2月30日下午3点"_s << wednesday << u"2025-03-12 15:00"_s << unknownDate;
    QTest::newRow("13月1日 is no date") << u"13月1日"_s << wednesday << u"2025-03-12 09:00"_s << both;
    // 2027 has no 29 February, so the following year must be tried before the date is given up.
    QTest::newRow("2月29日 in a leap year ahead") << u"2月29日"_s << QDate(2027, 3, 1) << u"2028-02-29 09:00"_s
                                               << unknownTime;
    // A bare weekday is searched for strictly after today, so Wednesday asked on a Wednesday lands
    // seven days on.
    QTest::newRow("周三 is next week") << u"周三"_s << wednesday << u"2025-03-19 09:00"_s << unknownTime;
    QTest::newRow("周五") << u"周五"_s << wednesday << u"2025-03-14 09:00"_s << unknownTime;
    // 下周 counts from the Monday after the current week, here 17 March, so Friday adds four days.
    // Weeks start on Monday: from Sunday 16 March, 下周一 is the very next day.
    QTest::newRow("下周五") << u"下周五"_s << wednesday << u"2025-03-21 09:00"_s << unknownTime;
    QTest::newRow("下周一") << u"下周一"_s << wednesday << u"2025-03-17 09:00"_s << unknownTime;
    QTest::newRow("下周日") << u"下周日"_s << wednesday << u"2025-03-23 09:00"_s << unknownTime;
    QTest::newRow("周日") << u"周日"_s << wednesday << u"2025-03-16 09:00"_s << unknownTime;
    QTest::newRow("周天") << u"周天"_s << wednesday << u"2025-03-16 09:00"_s << unknownTime;
    QTest::newRow("Monday: 下周二") << u"下周二"_s << QDate(2025, 3, 10) << u"2025-03-18 09:00"_s << unknownTime;
    QTest::newRow("Monday: 下周一") << u"下周一"_s << QDate(2025, 3, 10) << u"2025-03-17 09:00"_s << unknownTime;
    QTest::newRow("Sunday: 下周一") << u"下周一"_s << QDate(2025, 3, 16) << u"2025-03-17 09:00"_s << unknownTime;
    // Without a part of day the hour is taken as written, and 03:15 stays on 12 March although the
    // clock already shows 10:00.
    QTest::newRow("3点15分") << u"3点15分"_s << wednesday << u"2025-03-12 03:15"_s << unknownDate;
    QTest::newRow("3:15") << u"3:15"_s << wednesday << u"2025-03-12 03:15"_s << unknownDate;
    QTest::newRow("15点") << u"15点"_s << wednesday << u"2025-03-12 15:00"_s << unknownDate;
    QTest::newRow("下午3:30") << u"下午3:30"_s << wednesday << u"2025-03-12 15:30"_s << unknownDate;
    QTest::newRow("二十点 reads 10点") << u"二十点"_s << wednesday << u"2025-03-12 10:00"_s << unknownDate;
    QTest::newRow("三月五日 is no date") << u"三月五日"_s << wednesday << u"2025-03-12 09:00"_s << both;
    QTest::newRow("星期三 is no weekday") << u"星期三"_s << wednesday << u"2025-03-12 09:00"_s << both;
    QTest::newRow("下周 alone") << u"下周"_s << wednesday << u"2025-03-12 09:00"_s << both;
    QTest::newRow("ideographic space removed") << u"明天\u3000下午 3 点"_s << wednesday << u"2025-03-13 15:00"_s
                                               << QString();
    // Hour 30 is not rejected: 24 hours move into the date, leaving 06:00 on 14 March.
    QTest::newRow("hours carry over") << u"明天30点"_s << wednesday << u"2025-03-14 06:00"_s << QString();
    QTest::newRow("empty") << QString() << wednesday << u"2025-03-12 09:00"_s << both;
}

void DatePhrasesTest::phrases()
{
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(QString, when);
    QFETCH(QString, note);
    // The clock stands at 10:00, so rows expecting 09:00 today also show that the default hour
    // neither follows the current time nor jumps to tomorrow.
    const auto parsed = parseDatePhrase(text, QDateTime(today, QTime(10, 0)));
    QCOMPARE(parsed.when.toString(u"yyyy-MM-dd HH:mm"), when);
    QCOMPARE(parsed.note, note);
}
