/*
 * Turns the list's filter and its dates into a query window and into the texts shown for them.
 * windowOf maps the preset to a pair of UTC texts, while the label functions read the same preset
 * and custom dates for display. Comparisons with the present day go through today(), so a window
 * or label depends on the moment of the call and on the local zone. The remaining functions clean
 * recognised text and derive image paths, and need no clock.
 */
#include "app/intake/pending_filters.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvana {

namespace {

QDate today()
{
    return DateTime::now().toLocal().date();
}

QString utcText(const QDateTime &local)
{
    return DateTime::fromQDateTime(local).toUtc().toIso8601String();
}

// The window runs from the first moment of `from` to 23:59:59 of `to`, both local, then turned to
// UTC. In a UTC+8 zone, from = to = 7 March gives 6 March 16:00:00 to 7 March 15:59:59. startOfDay
// also copes with zones where a clock change skips midnight.
PendingWindow dayRange(const QDate &from, const QDate &to)
{
    return {utcText(from.startOfDay()), utcText(QDateTime(to, QTime(23, 59, 59)))};
}

QString isoDate(const DateTime &at)
{
    return at.toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 countOf(const QMap<QString, qint64> &counts, const QString &key)
{
    return counts.value(key, 0);
}

} // namespace

QString PendingFilter::itemStatus() const
{
    return archived() ? QStringLiteral("confirmed") : QStringLiteral("pending");
}

PendingWindow windowOf(const PendingFilter &filter)
{
    const QDate now = today();
    const QString &preset = filter.datePreset;
    if (preset == QStringLiteral("today"))
        return dayRange(now, now);
    if (preset == QStringLiteral("yesterday"))
        return dayRange(now.addDays(-1), now.addDays(-1));
    if (preset == QStringLiteral("last7days"))
        return dayRange(now.addDays(-7), now);
    if (preset == QStringLiteral("custom")) {
        // Half a range counts as no range: both texts stay empty and no window is sent.
        if (!filter.customStart || !filter.customEnd)
            return {};
        // The start keeps its own time of day, but the end is stretched to 23:59:59, so an end
        // stored as midnight still covers its whole last day.
        const QDateTime start = filter.customStart->toLocal().toQDateTime();
        return {utcText(start), utcText(QDateTime(filter.customEnd->toLocal().date(), QTime(23, 59, 59)))};
    }
    return {};
}

QString presetLabel(const QString &preset)
{
    if (preset == QStringLiteral("yesterday"))
        return QStringLiteral("昨天");
    if (preset == QStringLiteral("last7days"))
        return QStringLiteral("最近7天");
    if (preset == QStringLiteral("custom"))
        return QStringLiteral("自定义");
    return QStringLiteral("今天");
}

QString customRangeLabel(const PendingFilter &filter)
{
    if (!filter.customStart || !filter.customEnd)
        return QStringLiteral("自定义");
    const QString start = isoDate(*filter.customStart);
    const QString end = isoDate(*filter.customEnd);
    return start == end ? start : start + QStringLiteral(" 至 ") + end;
}

QString filterLabel(const PendingFilter &filter)
{
    if (filter.datePreset == QStringLiteral("custom") && filter.customStart)
        return customRangeLabel(filter);
    return presetLabel(filter.datePreset);
}

std::optional<PresetShortcut> shortcutFor(const PendingFilter &filter, const QMap<QString, qint64> &pendingCounts)
{
    // The counts passed in are pending ones and know nothing of a search, so they would mislead in
    // the archived tab or beside a search text.
    if (filter.archived() || !filter.searchText.isEmpty())
        return std::nullopt;
    const qint64 todayCount = countOf(pendingCounts, QStringLiteral("today"));
    const qint64 yesterday = countOf(pendingCounts, QStringLiteral("yesterday"));
    const qint64 week = countOf(pendingCounts, QStringLiteral("last7days"));
    const auto chip = [](const char *key, qint64 count) {
        const QString k = QString::fromLatin1(key);
        return PresetShortcut{k, presetLabel(k), count};
    };
    const QString &preset = filter.datePreset;
    if (preset == QStringLiteral("today")) {
        if (yesterday > 0)
            return chip("yesterday", yesterday);
        if (week > 0)
            return chip("last7days", week);
    } else if (preset == QStringLiteral("yesterday")) {
        if (todayCount >= 1)
            return chip("today", todayCount);
        // Today is empty here, so the wider window helps only if it holds more than yesterday
        // alone: yesterday 2 and week 5 offers 5, yesterday 2 and week 2 offers nothing.
        if (week > yesterday)
            return chip("last7days", week);
    } else if (preset == QStringLiteral("last7days")) {
        if (todayCount >= 1)
            return chip("today", todayCount);
        if (yesterday >= 1)
            return chip("yesterday", yesterday);
    }
    return std::nullopt;
}

QString emptyStateTitle(const PendingFilter &filter)
{
    QString scope;
    // For a custom range the title names just the start day, as in "2024-03-01 · 待处理：暂无数据".
    if (filter.datePreset == QStringLiteral("custom") && filter.customStart)
        scope = isoDate(*filter.customStart);
    else
        scope = presetLabel(filter.datePreset);
    return scope + QStringLiteral(" · ") + (filter.archived() ? QStringLiteral("已归档") : QStringLiteral("待处理"))
           + QStringLiteral("：暂无数据");
}

QString dayLabelOf(const std::optional<DateTime> &at)
{
    if (!at)
        return QStringLiteral("未知日期");
    const QDate day = at->toLocal().date();
    // A day in the future gives a negative distance and so falls through to the month and day
    // form.
    const qint64 back = day.daysTo(today());
    if (back == 0)
        return QStringLiteral("今天");
    if (back == 1)
        return QStringLiteral("昨天");
    return QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
}

bool compareDayLabels(const DayGroupLabel &a, const DayGroupLabel &b)
{
    // A group without a date gets rank 2 whatever its label, so rank 3 guarantees a date and the
    // dereference below needs no check.
    const auto rank = [](const DayGroupLabel &g) {
        if (g.label == QStringLiteral("今天"))
            return 0;
        if (g.label == QStringLiteral("昨天"))
            return 1;
        if (g.label == QStringLiteral("未知日期") || !g.date)
            return 2;
        return 3;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb;
    if (ra == 3)
        return *a.date > *b.date;
    // Equal groups must answer false both ways, or the comparison would break the strict ordering
    // std::stable_sort needs.
    return false;
}

QString formatDueLabel(const DateTime &at)
{
    const QDateTime local = at.toLocal().toQDateTime();
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    const qint64 ahead = today().daysTo(local.date());
    if (ahead == 0)
        return QStringLiteral("今天 ") + time;
    if (ahead == 1)
        return QStringLiteral("明天 ") + time;
    return QString::number(local.date().month()) + QStringLiteral("月") + QString::number(local.date().day())
           + QStringLiteral("日 ") + time;
}

QString originalPathOf(const QString &thumbnailPath)
{
    QString path = thumbnailPath;
    path.replace(QStringLiteral("/thumbnails/"), QStringLiteral("/"));
    // The pattern matches "_thumb" just before the final extension and puts that extension back:
    // "a_thumb.jpg" becomes "a.jpg", while "a_thumb_b.jpg" stays as it is.
    static const QRegularExpression thumb(QStringLiteral("_thumb(\\.[^./]*)$"));
    path.replace(thumb, QStringLiteral("\\1"));
    return path;
}

QString cleanRecognisedText(const std::optional<QString> &raw, QChar separator)
{
    if (!raw)
        return {};
    QString text;
    text.reserve(raw->size());
    for (const QChar c : *raw) {
        const ushort u = c.unicode();
        // Tab, line feed and carriage return (0x09, 0x0A, 0x0D) pass, since the split below needs
        // the line ends.
        const bool control = u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
        if (!control)
            text.append(c);
    }
    QStringList kept;
    // "\r\n" comes first in the pattern so that it counts as one break. Kept lines are not
    // trimmed, so indentation survives.
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (!line.trimmed().isEmpty())
            kept.append(line);
    return kept.join(separator);
}

bool isCollapsibleText(const QString &text)
{
    // The number of lines is the line feeds plus one: 5 feeds make 6 lines and stay open, 6 feeds
    // make 7 and collapse. Exactly 240 characters still count as short.
    return text.size() > 240 || text.count(QLatin1Char('\n')) + 1 > 6;
}

QString captureTimeText(const DateTime &at)
{
    return at.toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString libraryDayLabel(const QDate &day)
{
    const QDate now = today();
    const qint64 back = day.daysTo(now);
    if (back == 0)
        return QStringLiteral("今天");
    if (back == 1)
        return QStringLiteral("昨天");
    const QString monthDay = QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day())
                             + QStringLiteral("日");
    if (day.year() == now.year())
        return monthDay;
    return QString::number(day.year()) + QStringLiteral("年") + monthDay;
}

} // namespace corvana
