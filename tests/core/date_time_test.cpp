/*
 * Checks date parsing and writing, first against fixed texts and then against Qt's own time zone
 * rules. The tables feed a text or a microsecond count to the code under test, and the matching
 * slot compares the result. The zone tests switch to the row's zone before converting anything,
 * because both the code and the Qt reference values depend on it.
 */
#include "date_time_test.h"

#include "app/core/date_time.h"
#include "tests/support/zone_scope.h"

#include <QTest>

using namespace corvana;

// A text with Z or an offset must come out as UTC, one without as local time with no Z. Rows
// marked invalid leave iso empty, since parse() returns before comparing it.
void DateTimeTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("utc");
    QTest::addColumn<QString>("iso");

    QTest::newRow("utc") << QStringLiteral("2024-01-05T10:00:00Z") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    QTest::newRow("local with blank") << QStringLiteral("2024-01-05 10:00:00") << true << false
                                      << QStringLiteral("2024-01-05T10:00:00.000");
    QTest::newRow("date only") << QStringLiteral("2024-01-05") << true << false << QStringLiteral("2024-01-05T00:00:00.000");
    QTest::newRow("minutes only") << QStringLiteral("2024-01-05T10:30") << true << false << QStringLiteral("2024-01-05T10:30:00.000");
    // The offset is subtracted to reach UTC: 18:00 at +08:00 is 10:00Z. In the next row 05:30 at
    // -0430 gains four and a half hours and is 10:00Z as well.
    QTest::newRow("offset") << QStringLiteral("2024-01-05T18:00:00+08:00") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    QTest::newRow("offset no colon") << QStringLiteral("2024-01-05T05:30:00-0430") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    QTest::newRow("microseconds") << QStringLiteral("2024-01-05T10:00:00.123456Z") << true << true
                                  << QStringLiteral("2024-01-05T10:00:00.123456Z");
    // The seventh digit is dropped, not rounded: .1234567 stays .123456, where rounding would give
    // .123457.
    QTest::newRow("long fraction is cut") << QStringLiteral("2024-01-05T10:00:00.1234567Z") << true << true
                                          << QStringLiteral("2024-01-05T10:00:00.123456Z");
    // A comma and a lower-case z are accepted. The single 5 means half a second, and three digits
    // are written because no microseconds remain.
    QTest::newRow("short fraction is padded") << QStringLiteral("2024-01-05T10:00:00,5z") << true << true
                                              << QStringLiteral("2024-01-05T10:00:00.500Z");
    QTest::newRow("hour 24 is the next day") << QStringLiteral("2024-01-05T24:00:00Z") << true << true
                                             << QStringLiteral("2024-01-06T00:00:00.000Z");
    QTest::newRow("blank before the zone") << QStringLiteral("2024-01-05T10:00:00 Z") << true << true
                                           << QStringLiteral("2024-01-05T10:00:00.000Z");
    QTest::newRow("no such minute") << QStringLiteral("2024-01-05T10:60:00Z") << false << false << QString();
    QTest::newRow("point without digits") << QStringLiteral("2024-01-05T10:00:00.Z") << false << false << QString();
    QTest::newRow("text after the zone") << QStringLiteral("2024-01-05T10:00:00Zx") << false << false << QString();
    QTest::newRow("empty") << QString() << false << false << QString();
    QTest::newRow("word") << QStringLiteral("yesterday") << false << false << QString();
    QTest::newRow("slashes") << QStringLiteral("2024/01/05") << false << false << QString();
    QTest::newRow("no such day") << QStringLiteral("2024-02-30") << false << false << QString();
}

void DateTimeTest::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, utc);
    QFETCH(QString, iso);
    const auto parsed = tryParseDateTime(text);
    QCOMPARE(parsed.has_value(), valid);
    // Past this point parsed holds a value, so the dereferences below depend on this return.
    if (!valid)
        return;
    QCOMPARE(parsed->isUtc(), utc);
    QCOMPARE(parsed->toIso8601String(), iso);
}

void DateTimeTest::writers()
{
    // TZ is Asia/Shanghai for this executable (see main).
    QCOMPARE(formatLocalDateTime(*tryParseDateTime(u"2025-03-05T01:07:03.999Z")), QStringLiteral("2025-03-05 09:07:03"));
    QCOMPARE(formatLocalDateTime(DateTime::local(999, 1, 2, 3, 4, 5)), QStringLiteral("999-01-02 03:04:05"));
    QCOMPARE(twoDigits(0), QStringLiteral("00"));
    QCOMPARE(twoDigits(7), QStringLiteral("07"));
    // The helper pads but never cuts: 123 keeps its three digits, and -5 already fills two
    // characters.
    QCOMPARE(twoDigits(123), QStringLiteral("123"));
    QCOMPARE(twoDigits(-5), QStringLiteral("-5"));
    // One microsecond before the epoch must borrow from the second, giving 59.999999 in 1969 and
    // not a negative fraction.
    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    QCOMPARE(t.toIso8601String(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

void DateTimeTest::localIsoText_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("micros");

    // 2024-03-10 10:30 UTC is just after New York's spring change; -1 µs is before the epoch.
    for (const char *zone : {"Asia/Shanghai", "America/New_York", "UTC", "Asia/Kolkata"}) {
        QTest::addRow("%s mid-day", zone) << QByteArray(zone) << qint64(1'715'000'000'123'456);
        QTest::addRow("%s around a change", zone) << QByteArray(zone) << qint64(1'710'066'600'000'000);
        QTest::addRow("%s before the epoch", zone) << QByteArray(zone) << qint64(-1);
        // The large negative number is the start of year 1 in UTC, in microseconds. One day is
        // added so that a zone behind UTC still falls inside year 1.
        QTest::addRow("%s year 1", zone) << QByteArray(zone) << qint64(-62'135'596'800'000'000) + 86'400'000'000;
    }
}

void DateTimeTest::localIsoText()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, micros);
    // Has to come before the first conversion, since the local fields and Qt's reference below
    // both use the zone in force.
    const test::ZoneScope scope(zone.constData());
    const DateTime local = DateTime::fromMicrosecondsSinceEpoch(micros, false);
    // The same wall time Qt's local conversion gives, to the microsecond.
    const QDateTime qt = QDateTime::fromMSecsSinceEpoch(local.millisecondsSinceEpoch(), Qt::LocalTime);
    QString expected = qt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Qt stops at milliseconds, so the rest is appended by hand: for ...123456 Qt writes .123 and
    // 456 follows. Padding turns a 7 into 007, and a zero adds nothing.
    if (const int us = local.microsecond())
        expected += QString::number(us).rightJustified(3, QLatin1Char('0'));
    QCOMPARE(local.toIso8601String(), expected);
    if (qt.date().year() >= 1000) // the log form writes the year unpadded
        QCOMPARE(formatLocalDateTime(local), qt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void DateTimeTest::localFieldsRead_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    for (const char *zone : {"Asia/Shanghai", "America/New_York", "UTC", "Asia/Kolkata"}) {
        QTest::addRow("%s plain", zone) << QByteArray(zone) << QStringLiteral("2024-05-06T12:34:56");
        // On this date New York skips from 02:00 to 03:00, so 02:30 does not exist there. In the
        // other zones it is an ordinary time.
        QTest::addRow("%s in a spring gap", zone) << QByteArray(zone) << QStringLiteral("2024-03-10T02:30:00");
        // New York sets its clocks back that night, so 01:30 happens twice and the reader has to
        // pick one of two instants.
        QTest::addRow("%s in a repeated hour", zone) << QByteArray(zone) << QStringLiteral("2024-11-03T01:30:00");
        QTest::addRow("%s near a change", zone) << QByteArray(zone) << QStringLiteral("2024-03-10T04:10:00");
        QTest::addRow("%s before the epoch", zone) << QByteArray(zone) << QStringLiteral("1965-07-01T08:00:00");
        QTest::addRow("%s hour 24", zone) << QByteArray(zone) << QStringLiteral("2024-12-31T24:00:00");
    }
}

void DateTimeTest::localFieldsRead()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    const test::ZoneScope scope(zone.constData());
    // Local wall times land where Qt's zone rules put them, gaps and repeats included.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // QTime cannot read hour 24, so it becomes 00 here and the next line adds the day:
    // 2024-12-31T24:00:00 turns into 2025-01-01 at midnight.
    const QTime time = QTime::fromString(text.mid(11).replace(QStringLiteral("24:"), QStringLiteral("00:")), Qt::ISODate);
    const QDateTime qt(text.mid(11, 2) == QStringLiteral("24") ? date.addDays(1) : date, time, Qt::LocalTime);
    const auto read = tryParseDateTime(text);
    QVERIFY(read);
    // Compares instants and not fields, so in a gap or a repeated hour the reader must make the
    // same choice as Qt.
    QCOMPARE(read->millisecondsSinceEpoch(), qt.toMSecsSinceEpoch());
    QVERIFY(!read->isUtc());
}

#include "moc_date_time_test.cpp"
