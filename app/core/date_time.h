#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <compare>
#include <functional>
#include <optional>

namespace corvana {

// An instant to the microsecond (QDateTime stops at milliseconds), flagged UTC or
// local. Calendar fields and texts follow the flag; comparisons use the instant.
class DateTime
{
public:
    DateTime() = default;

    [[nodiscard]] static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool isUtc = false);
    [[nodiscard]] static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool isUtc = false);
    [[nodiscard]] static DateTime fromQDateTime(const QDateTime &dt);
    // Local wall-clock fields; `microsecond` is 0..999999 inside the second.
    [[nodiscard]] static DateTime local(int year, int month, int day, int hour = 0, int minute = 0,
                                        int second = 0, int microsecond = 0);
    [[nodiscard]] static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0, int microsecond = 0);

    [[nodiscard]] static DateTime now();
    [[nodiscard]] static DateTime nowUtc();

    [[nodiscard]] qint64 microsecondsSinceEpoch() const { return m_us; }
    [[nodiscard]] qint64 millisecondsSinceEpoch() const;
    [[nodiscard]] qint64 secondsSinceEpoch() const;
    [[nodiscard]] bool isUtc() const { return m_utc; }

    [[nodiscard]] DateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_us, true); }
    [[nodiscard]] DateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_us, false); }
    [[nodiscard]] DateTime addMicroseconds(qint64 us) const { return fromMicrosecondsSinceEpoch(m_us + us, m_utc); }
    [[nodiscard]] DateTime addSeconds(qint64 s) const { return addMicroseconds(s * 1'000'000); }

    // Fields in this value's own zone.
    [[nodiscard]] QDateTime toQDateTime() const;
    [[nodiscard]] QDate date() const { return toQDateTime().date(); }
    [[nodiscard]] QTime time() const { return toQDateTime().time(); }
    [[nodiscard]] int year() const { return date().year(); }
    [[nodiscard]] int month() const { return date().month(); }
    [[nodiscard]] int day() const { return date().day(); }
    [[nodiscard]] int hour() const { return time().hour(); }
    [[nodiscard]] int minute() const { return time().minute(); }
    [[nodiscard]] int second() const { return time().second(); }
    [[nodiscard]] int millisecond() const { return time().msec(); }
    [[nodiscard]] int microsecond() const; // 0..999 below the millisecond

    // yyyy-MM-ddTHH:mm:ss.mmm, three more digits when the microseconds are not
    // zero, and "Z" for a UTC value; the form stored and sent everywhere.
    [[nodiscard]] QString toIso8601String() const;

    friend bool operator==(const DateTime &a, const DateTime &b) { return a.m_us == b.m_us; }
    friend std::strong_ordering operator<=>(const DateTime &a, const DateTime &b) { return a.m_us <=> b.m_us; }

    // Test hook: replaces the wall clock (microseconds since the epoch).
    static void setClockOverride(std::function<qint64()> clock);

private:
    qint64 m_us = 0;
    bool m_utc = false;
};

// ISO-8601 reader: "2024-01-05", optional "T"/blank time with optional seconds,
// fraction and "Z" or offset. Zone given -> UTC instant; none -> local time.
[[nodiscard]] std::optional<DateTime> tryParseDateTime(QStringView text);

// year-month-day hour:minute:second in local time; the year is not padded.
[[nodiscard]] QString formatLocalDateTime(const DateTime &dt);

// Decimal text left-padded with "0" to two characters: 7 -> "07", -5 -> "-5".
[[nodiscard]] QString twoDigits(int n);

} // namespace corvana
