#include "app/ui_kit/relative_time.h"

#include <optional>

namespace corvana {

QString formatRelativeDay(const QString &text)
{
    const auto parsed = tryParseDateTime(text);
    if (!parsed)
        return QStringLiteral("未知时间");
    const QDate day = parsed->toLocal().date();
    const QDate today = DateTime::now().date();
    // Calendar days, not 24-hour spans: a 23- or 25-hour DST day still counts as one.
    const qint64 diff = day.daysTo(today);
    if (diff == 0)
        return QStringLiteral("今天");
    if (diff == 1)
        return QStringLiteral("昨天");
    return twoDigits(day.month()) + QLatin1Char('-') + twoDigits(day.day());
}

namespace {

// "刚刚", minutes, hours or days ago; none from seven days on.
std::optional<QString> withinAWeek(const DateTime &time)
{
    const qint64 diffUs = DateTime::now().microsecondsSinceEpoch() - time.microsecondsSinceEpoch();
    const qint64 minutes = diffUs / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分钟前");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("小时前");
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral("天前");
    return std::nullopt;
}

} // namespace

QString formatNotificationTime(const DateTime &time)
{
    if (auto recent = withinAWeek(time))
        return *recent;
    const DateTime local = time.toLocal();
    return QString::number(local.month()) + QStringLiteral("月") + QString::number(local.day())
        + QStringLiteral("日 ") + twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
}

QString formatRelativeTime(const DateTime &time)
{
    if (auto recent = withinAWeek(time))
        return *recent;
    // The day the user lived it: a UTC evening is the next morning at UTC+8.
    const DateTime local = time.toLocal();
    return QString::number(local.month()) + QLatin1Char('/') + QString::number(local.day());
}

QString shortTimeText(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("-");
    const auto parsed = tryParseDateTime(*value);
    if (!parsed)
        return *value;
    // One conversion for all four fields: each field of a DateTime converts anew.
    const QDateTime local = parsed->toLocal().toQDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day()) + QLatin1Char(' ')
        + twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

} // namespace corvana
