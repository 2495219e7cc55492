/*
 * Implements a time value kept as microseconds since the epoch plus a flag that selects UTC or
 * local display. Parsed text goes through a quick reader for the common shape, then through a
 * regular expression, and both hand their numbers to one function that checks them and applies the
 * zone rules. Local conversions try the C library first and fall back to Qt near zone changes and
 * for years outside 1 to 9999. Both ways of asking for the current time read one replaceable clock
 * shared by the whole process.
 */
#include "app/core/date_time.h"

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace corvana {

namespace {

// Returned by reference so that setClockOverride can assign to it; an empty function means the
// system clock.
std::function<qint64()> &clockOverride()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    // C++ division truncates toward zero, which is one too high for negative inexact results. For
    // -1500 and 1000, q is -1 with remainder -500, so it becomes -2.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 wallClockMicros()
{
    // The override must return microseconds since the epoch, not milliseconds.
    if (const auto &clock = clockOverride())
        return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Longer numbers are not cut. Zeros would land in front of a minus sign, so callers pass the
// absolute value.
QString padded(qint64 n, int width)
{
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

// The C library's local conversion without Qt's tzset() in front of it, which
// reads the zone file again for every value: a long export spent a tenth of
// its time there, a tool listing follow-ups half. The zone is read again once
// a second. False for a year before 1 or past 9999.
bool localFields(qint64 secondsSinceEpoch, std::tm &fields)
{
    // -1 matches no second of the steady clock, so the first call reads the zone.
    static std::atomic<qint64> zoneRead{-1};
    const qint64 second = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // The exchange lets the first caller in a new second read the zone, while later ones in that
    // second skip it. localtime_r need not do this by itself.
    if (zoneRead.exchange(second) != second)
        tzset();
    const std::time_t seconds = std::time_t(secondsSinceEpoch);
    // tm_year counts from 1900, so 2024 is stored as 124. On false, callers take the Qt path.
    return localtime_r(&seconds, &fields) && fields.tm_year + 1900 > 0 && fields.tm_year + 1900 <= 9999;
}

// Local wall-clock fields to seconds through localtime_r alone (Qt's
// conversion reads the zone file again for each value; a history reopen spent
// a third of its time there). None within three hours of a zone change, where
// gaps and repeated hours take Qt's rules.
std::optional<qint64> localSecondsAwayFromChanges(const QDate &date, int hour, int minute, int second)
{
    // The fields read as if they were UTC: 1970-01-02 01:00:00 gives 86400 + 3600 = 90000.
    const qint64 asUtc = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hour * 3600
        + minute * 60 + second;
    std::tm fields{};
    if (!localFields(asUtc, fields))
        return std::nullopt;
    // The offset was looked up at the wrong instant, off by the offset itself, so this is a guess
    // until the probes confirm it. At +8 hours, 08:30 becomes 00:30 UTC.
    const qint64 candidate = asUtc - fields.tm_gmtoff;
    const long offset = fields.tm_gmtoff;
    // For New York on 2024-03-10 at 04:00 the candidate is 09:00 UTC. The probe at 06:00 still has
    // -5 hours but the one at 12:00 has -4, so Qt decides.
    for (const qint64 probe : {candidate - 3 * 3600, candidate + 3 * 3600}) {
        std::tm near{};
        if (!localFields(probe, near) || near.tm_gmtoff != offset)
            return std::nullopt;
    }
    // Converting back must reproduce the requested fields, or the candidate is dropped.
    if (!localFields(candidate, fields) || fields.tm_gmtoff != offset || fields.tm_hour != hour
        || fields.tm_min != minute || fields.tm_sec != second || fields.tm_mday != date.day())
        return std::nullopt;
    return candidate;
}

std::optional<DateTime> fromFields(int year, int month, int day, int hour, int minute, int second,
                                   int microsecond, bool utc)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0
        || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // QDate has no year 0, so that year is refused here.
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    // Counting from the first exposes days the month lacks: 30 February 2024 is 1 February plus 29
    // days, which is 1 March.
    const QDate date = first.addDays(day - 1);
    if (date.month() != month)
        return std::nullopt; // 2024-02-30 and the like
    // Hour 24 rolls into the next day; local fields go through the zone rules.
    const QDate wallDate = date.addDays(hour / 24);
    if (!utc) {
        if (const auto seconds = localSecondsAwayFromChanges(wallDate, hour % 24, minute, second))
            return DateTime::fromMicrosecondsSinceEpoch(*seconds * 1'000'000 + microsecond, false);
    }
    // Serves UTC values and the local ones refused above. The wall time has whole seconds; the
    // entire fraction comes from `microsecond`.
    const QDateTime wall(wallDate, QTime(hour % 24, minute, second), utc ? Qt::UTC : Qt::LocalTime);
    return DateTime::fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000 + microsecond, utc);
}

// The one shape nearly every stored or pulled time has
// ("2024-05-01T08:30:00", a fraction, a "Z"), read without the expression that
// cost a match per field of every pulled record. None when the text has any
// other shape: the expression reads those.
std::optional<std::optional<DateTime>> readPlainShape(QStringView text)
{
    // The bounds test is part of the check, so the fraction loop below stops at the end of the
    // text.
    const auto digit = [&](qsizetype i) { return i < text.size() && text[i] >= u'0' && text[i] <= u'9'; };
    const auto number = [&](qsizetype at, qsizetype width) {
        int n = 0;
        for (qsizetype i = at; i < at + width; ++i)
            n = n * 10 + (text[i].unicode() - u'0');
        return n;
    };
    const auto digits = [&](qsizetype at, qsizetype width) {
        for (qsizetype i = at; i < at + width; ++i)
            if (!digit(i))
                return false;
        return true;
    };
    // The length is tested first because the fixed positions after it are read without a check of
    // their own.
    if (text.size() < 19 || !digits(0, 4) || text[4] != u'-' || !digits(5, 2) || text[7] != u'-' || !digits(8, 2)
        || (text[10] != u'T' && text[10] != u' ') || !digits(11, 2) || text[13] != u':' || !digits(14, 2)
        || text[16] != u':' || !digits(17, 2))
        return std::nullopt;
    qsizetype at = 19;
    int micro = 0;
    // A separator with no digit after it is left unread, so the end check below turns the text
    // away.
    if (at < text.size() && (text[at] == u'.' || text[at] == u',') && digit(at + 1)) {
        // Only the first six fraction digits count; more are cut, fewer padded.
        int kept = 0;
        for (++at; digit(at); ++at) {
            if (kept < 6) {
                micro = micro * 10 + (text[at].unicode() - u'0');
                ++kept;
            }
        }
        // ".12" arrives as 12 with two digits kept, and four rounds make it 120000 microseconds.
        for (; kept < 6; ++kept)
            micro *= 10;
    }
    bool utc = false;
    if (at < text.size() && (text[at] == u'Z' || text[at] == u'z')) {
        utc = true;
        ++at;
    }
    // Anything left over, such as "+08:00", is for the expression to read.
    if (at != text.size())
        return std::nullopt;
    // The inner result may be empty: "2024-02-30T00:00:00" has the right shape but names no real
    // day.
    return fromFields(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2), micro, utc);
}

} // namespace

// The flag does not shift the instant; it decides which zone's fields are shown.
DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 us, bool isUtc)
{
    DateTime dt;
    dt.m_us = us;
    dt.m_utc = isUtc;
    return dt;
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 ms, bool isUtc)
{
    return fromMicrosecondsSinceEpoch(ms * 1000, isUtc);
}

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    // Any spec other than UTC, a fixed offset included, becomes local; the instant stays the same.
    return fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch(), dt.timeSpec() == Qt::UTC);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    // Invalid fields give a default-constructed value rather than an error; tryParseDateTime
    // reports them as none.
    return fromFields(year, month, day, hour, minute, second, microsecond, false).value_or(DateTime());
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    return fromFields(year, month, day, hour, minute, second, microsecond, true).value_or(DateTime());
}

DateTime DateTime::now()
{
    return fromMicrosecondsSinceEpoch(wallClockMicros(), false);
}

DateTime DateTime::nowUtc()
{
    return fromMicrosecondsSinceEpoch(wallClockMicros(), true);
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_us, 1000);
}

qint64 DateTime::secondsSinceEpoch() const
{
    return floorDiv(m_us, 1'000'000);
}

// The part below the millisecond, 0 to 999 even before 1970 because the milliseconds are rounded
// down: -1500 gives -2 ms and 500.
int DateTime::microsecond() const
{
    return int(m_us - millisecondsSinceEpoch() * 1000);
}

// QDateTime counts milliseconds, so the microseconds are lost here and toIso8601String adds them
// separately.
QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(),
                                          m_utc ? Qt::UTC : Qt::LocalTime);
}

QString DateTime::toIso8601String() const
{
    // UTC values skip this branch, since localFields would shift them into the local zone.
    if (std::tm fields{}; !m_utc && localFields(secondsSinceEpoch(), fields)) {
        char text[40];
        // One microsecond before the epoch is second -1 and millisecond -1, so the fraction is -1
        // + 1000 = 999, followed by 999 microseconds.
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", fields.tm_year + 1900,
                                    fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                                    int(millisecondsSinceEpoch() - secondsSinceEpoch() * 1000));
        QString out = QString::fromLatin1(text, n);
        // Three more digits appear only when needed: ".123" for whole milliseconds, ".123456"
        // otherwise.
        if (const int us = microsecond())
            out += padded(us, 3);
        return out;
    }
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int y = d.year();
    // Years beyond four digits get a sign and six digits, 12345 becoming "+012345", a form the
    // expression in tryParseDateTime accepts.
    QString year = (y >= 0 && y <= 9999) ? padded(y, 4)
                                          : (y < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                                                + padded(qAbs(y), 6);
    QString out = year + QLatin1Char('-') + padded(d.month(), 2) + QLatin1Char('-') + padded(d.day(), 2)
        + QLatin1Char('T') + padded(t.hour(), 2) + QLatin1Char(':') + padded(t.minute(), 2)
        + QLatin1Char(':') + padded(t.second(), 2) + QLatin1Char('.') + padded(t.msec(), 3);
    if (const int us = microsecond())
        out += padded(us, 3);
    // Local text carries no zone mark, so it is parsed as local time again, and in another zone it
    // means another instant.
    if (m_utc)
        out += QLatin1Char('Z');
    return out;
}

void DateTime::setClockOverride(std::function<qint64()> clock)
{
    clockOverride() = std::move(clock);
}

std::optional<DateTime> tryParseDateTime(QStringView text)
{
    // Returns even when the inner value is empty: the shape was recognised and the date refused,
    // so the expression is not tried.
    if (auto plain = readPlainShape(text))
        return *plain;
    // Built once and reused. Each smaller time part needs the larger one before it, and a zone
    // needs at least an hour; a date alone means local midnight.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d))"
        R"((?:[T ](\d\d)(?::(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]|[-+]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.capturedView(1).toInt();
    const int month = m.capturedView(2).toInt();
    const int day = m.capturedView(3).toInt();
    const int hour = m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt();
    const int minute = m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt();
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    int micro = 0;
    if (!m.capturedView(7).isEmpty()) {
        // Only the first six fraction digits count; more are cut, fewer padded.
        const QString digits = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
        micro = digits.toInt();
    }
    const QStringView zone = m.capturedView(8).trimmed();
    if (zone.isEmpty())
        return fromFields(year, month, day, hour, minute, second, micro, false);
    // With a zone given, the fields are first read as UTC so that local clock changes cannot
    // affect them.
    auto utc = fromFields(year, month, day, hour, minute, second, micro, true);
    if (!utc)
        return std::nullopt;
    if (zone.compare(u"z", Qt::CaseInsensitive) == 0)
        return utc;
    const int sign = zone.front() == QLatin1Char('-') ? -1 : 1;
    // Makes "+05:30" and "+0530" alike; "+08" leaves two digits and so zero minutes.
    const QString digits = zone.mid(1).toString().remove(QLatin1Char(':'));
    const int offHours = digits.left(2).toInt();
    const int offMinutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (offMinutes > 59)
        return std::nullopt;
    const qint64 offsetUs = sign * (qint64(offHours) * 3600 + qint64(offMinutes) * 60) * 1'000'000;
    // Zones ahead of UTC are subtracted: 08:30+08:00 becomes 00:30 UTC.
    return utc->addMicroseconds(-offsetUs);
}

QString formatLocalDateTime(const DateTime &dt)
{
    // Works from the instant, so a UTC value is shown in local time too. Fractions are dropped by
    // rounding down.
    if (std::tm fields{}; localFields(dt.secondsSinceEpoch(), fields)) {
        char text[48];
        const int n = std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", fields.tm_year + 1900,
                                    fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
        // snprintf returns the length it wanted to write, so a value of the buffer size or more
        // means the text was cut.
        if (n > 0 && n < int(sizeof text))
            return QString::fromLatin1(text, n);
    }
    // toLocal() is needed because toQDateTime() would keep a UTC value in UTC.
    const QDateTime local = dt.toLocal().toQDateTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-')
        + twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(t.hour()) + QLatin1Char(':')
        + twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second());
}

QString twoDigits(int n)
{
    const QString s = QString::number(n);
    // Pads 5 to "05" and leaves longer numbers whole.
    return s.size() < 2 ? QLatin1Char('0') + s : s;
}

} // namespace corvana
