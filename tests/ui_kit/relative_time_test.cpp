/*
 * Checks the texts made for relative days, notification times and past moments, and the life of a
 * progress overlay. The time tests first set a zone with ZoneScope, then freeze the clock through
 * freezeAt, then format a fixed input, so the results do not depend on when or where they run.
 * cleanup takes the frozen clock away again after each of them.
 */
#include "relative_time_test.h"

#include "app/ui_kit/relative_time.h"
#include "tests/support/zone_scope.h"

#include <QTest>

using namespace corvana;
using corvana::test::ZoneScope;

namespace {

// Reads the instant once and returns the same microsecond count on each clock query. A
// DateTime::local argument must be built after the ZoneScope, or its hour is taken in another
// zone.
void freezeAt(const DateTime &now)
{
    const qint64 us = now.microsecondsSinceEpoch();
    DateTime::setClockOverride([us] { return us; });
}

} // namespace

// Qt Test runs this after each data row as well, even when a comparison failed and left the test
// early, so a frozen clock does not leak into the next one.
void RelativeTimeTest::cleanup()
{
    DateTime::setClockOverride({});
}

void RelativeTimeTest::relativeDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Now is 2025-03-07 10:00 in Shanghai (UTC+8).
    QTest::newRow("earlier today") << QStringLiteral("2025-03-07 00:01:00") << QStringLiteral("今天");
    QTest::newRow("yesterday evening") << QStringLiteral("2025-03-06 23:30:00") << QStringLiteral("昨天");
    QTest::newRow("two days back") << QStringLiteral("2025-03-05 12:00:00") << QStringLiteral("03-05");
    // Only today and yesterday have words of their own; the day ahead gets the month-day form,
    // like days further back.
    QTest::newRow("tomorrow") << QStringLiteral("2025-03-08 08:00:00") << QStringLiteral("03-08");
    // 2025-03-06T17:00Z is 01:00 on the 7th in Shanghai: judged by the local day.
    QTest::newRow("zone offset") << QStringLiteral("2025-03-06T17:00:00Z") << QStringLiteral("今天");
    QTest::newRow("empty") << QString() << QStringLiteral("未知时间");
    QTest::newRow("unparsable") << QStringLiteral("next week") << QStringLiteral("未知时间");
}

void RelativeTimeTest::relativeDay()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ZoneScope zone("Asia/Shanghai");
    freezeAt(DateTime::local(2025, 3, 7, 10, 0));
    QCOMPARE(formatRelativeDay(text), expected);
}

void RelativeTimeTest::relativeDayAcrossDaylightSaving()
{
    // New York moved its clocks forward on 2024-03-10: that day had 23 hours.
    // 00:10 on the 10th is yesterday at 00:30 on the 11th, though under 24 hours ago.
    ZoneScope zone("America/New_York");
    freezeAt(DateTime::local(2024, 3, 11, 0, 30));
    // By the wall clock these are 24 h 20 min apart; the skipped hour makes it 23 h 20 min. A
    // division by 24 hours would give 0 days and call it today.
    QCOMPARE(formatRelativeDay(QStringLiteral("2024-03-10 00:10:00")), QStringLiteral("昨天"));
    QCOMPARE(formatRelativeDay(QStringLiteral("2024-03-11 00:05:00")), QStringLiteral("今天"));
}

void RelativeTimeTest::notificationTime_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("59 s") << qint64(59) << QStringLiteral("刚刚");
    // A negative count puts the time 600 s after now; times ahead read as just now instead of
    // giving a negative number.
    QTest::newRow("future") << qint64(-600) << QStringLiteral("刚刚");
    // 330 s is five and a half minutes, which shows that the count is cut down and not rounded.
    QTest::newRow("5 min") << qint64(5 * 60 + 30) << QStringLiteral("5分钟前");
    QTest::newRow("61 min") << qint64(61 * 60) << QStringLiteral("1小时前");
    QTest::newRow("6 d 23 h") << qint64((6 * 24 + 23) * 3600) << QStringLiteral("6天前");
    // 604800 s is the first value past the "days ago" wording: 14 March 09:05 minus seven days
    // gives 7 March 09:05, with month and day unpadded.
    QTest::newRow("exactly 7 d") << qint64(7 * 24 * 3600) << QStringLiteral("3月7日 09:05");
}

void RelativeTimeTest::notificationTime()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    ZoneScope zone("Asia/Shanghai");
    const DateTime now = DateTime::local(2025, 3, 14, 9, 5);
    freezeAt(now);
    QCOMPARE(formatNotificationTime(now.addSeconds(-secondsAgo)), expected);
}

void RelativeTimeTest::relativeTime_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");
    // Now is 2025-03-21 12:00 in Shanghai (04:00Z).
    QTest::newRow("59 s") << QStringLiteral("2025-03-21T03:59:01Z") << QStringLiteral("刚刚");
    QTest::newRow("future") << QStringLiteral("2025-03-21T05:00:00Z") << QStringLiteral("刚刚");
    QTest::newRow("61 min") << QStringLiteral("2025-03-21T02:59:00Z") << QStringLiteral("1小时前");
    QTest::newRow("6 d 23 h") << QStringLiteral("2025-03-14T05:00:00Z") << QStringLiteral("6天前");
    // 04:00Z is noon on the 14th in Shanghai, seven days before now to the second, so the date
    // form starts here.
    QTest::newRow("exactly 7 d") << QStringLiteral("2025-03-14T04:00:00Z") << QStringLiteral("3/14");
    // 18:00Z is 02:00 the next day in Shanghai.
    QTest::newRow("local day") << QStringLiteral("2025-03-12T18:00:00Z") << QStringLiteral("3/13");
}

void RelativeTimeTest::relativeTime()
{
    QFETCH(QString, time);
    QFETCH(QString, expected);
    ZoneScope zone("Asia/Shanghai");
    freezeAt(DateTime::utc(2025, 3, 21, 4, 0));
    // The parse result is dereferenced directly, so each row has to hold a time that parses.
    QCOMPARE(formatRelativeTime(*tryParseDateTime(time)), expected);
}

#include "app/ui_kit/progress_overlay.h"

#include <QLabel>

// The overlay is asked for from a nested child, yet has to fill the whole window and follow its
// size.
void ProgressOverlayTest::coversWindowUntilDismissed()
{
    QWidget window;
    window.resize(400, 300);
    auto *inner = new QWidget(&window);
    window.show();
    auto handle = showProgressOverlay([](QWidget *parent) { return new QLabel(QStringLiteral("下载中…"), parent); }, inner);
    QVERIFY(handle.isShown());
    auto *label = window.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("下载中…"));
    // The label's parent is the overlay itself, so its geometry tells how much of the window is
    // covered.
    QCOMPARE(label->parentWidget()->geometry(), window.rect());
    window.resize(500, 350);
    QCoreApplication::processEvents();
    QCOMPARE(label->parentWidget()->geometry(), window.rect());
    handle.dismiss();
    handle.dismiss(); // a second dismiss is harmless
    QVERIFY(!handle.isShown());
    // The label may go only once events have run, so this polls instead of checking at once.
    QTRY_VERIFY(!window.findChild<QLabel *>());
}

#include "moc_relative_time_test.cpp"
