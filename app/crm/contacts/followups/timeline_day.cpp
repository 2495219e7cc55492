/*
 * Reads timeline days from JSON from the top down: a day reads its company cards, and a card reads
 * its entries. The small readers throw on a value of the wrong kind, and each of the three object
 * parsers turns that into an empty optional, so the caller above skips one item with a warning and
 * keeps its siblings. The day key, label and needs helpers at the end also serve the days built
 * from local tables, so both routes share one format.
 */
#include "app/crm/contacts/followups/timeline_day.h"

#include "app/core/logger.h"

#include <cmath>

namespace corvana {

namespace {

const QString timelineReadTag = QStringLiteral("Timeline");

// Thrown inside the readers only: the value has the wrong kind.
struct TimelineShapeError
{
};

// An absent key and an explicit null both come back as nullptr. The pointer leads into the object
// itself, so it must not outlive it.
const Json *memberOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Null counts as missing and throws; an empty string passes.
QString requiredText(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (!v || !v->is_string())
        throw TimelineShapeError{};
    return json::toQString(v->get<std::string>());
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw TimelineShapeError{};
    return json::toQString(v->get<std::string>());
}

// Fractions are cut toward zero, so 3.9 reads as 3 and -3.9 as -3. An absent or null count is 0,
// but a number sent as a string throws.
int truncatedCount(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (!v)
        return 0;
    if (!v->is_number())
        throw TimelineShapeError{};
    return v->is_number_float() ? int(std::trunc(v->get<double>())) : int(v->get<qint64>());
}

// An absent time is accepted, but one that is present and cannot be parsed throws, which rejects
// the whole object being read.
std::optional<DateTime> optionalTime(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw TimelineShapeError{};
    const auto parsed = tryParseDateTime(json::toQString(v->get<std::string>()));
    if (!parsed)
        throw TimelineShapeError{};
    return parsed;
}

QStringList textList(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (!v)
        return {};
    if (!v->is_array())
        throw TimelineShapeError{};
    QStringList out;
    // Only the array itself is checked for its kind; each item is left to json::textOf.
    for (const Json &item : *v)
        out.append(json::textOf(item));
    return out;
}

const Json *listOf(const Json &object, const char *key)
{
    const Json *v = memberOf(object, key);
    if (v && !v->is_array())
        throw TimelineShapeError{};
    return v;
}

} // namespace

std::optional<TimelineEntry> timelineEntryFromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    try {
        TimelineEntry e;
        e.followupId = requiredText(value, "followup_id");
        // The default replaces an absent or null source only; an empty string is kept as sent.
        e.source = optionalText(value, "source").value_or(QStringLiteral("ai_archive"));
        e.summary = optionalText(value, "summary");
        e.needs = textList(value, "needs");
        e.amount = optionalText(value, "amount");
        e.nextAction = optionalText(value, "next_action");
        e.contactName = optionalText(value, "contact_name");
        e.notes = optionalText(value, "notes");
        e.createdAt = optionalTime(value, "created_at");
        e.thumbnailUrls = textList(value, "thumbnail_urls");
        // Stricter than truncatedCount: 2.0 is refused here and costs the whole entry, while a
        // card's followup_count of 2.0 reads as 2.
        if (const Json *count = memberOf(value, "screenshot_count")) {
            if (!count->is_number_integer())
                return std::nullopt;
            e.screenshotCount = int(count->get<qint64>());
        }
        return e;
    } catch (const TimelineShapeError &) {
        return std::nullopt;
    }
}

std::optional<TimelineDayGroup> timelineDayGroupFromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    try {
        TimelineDayGroup g;
        g.companyId = requiredText(value, "company_id");
        g.companyName = requiredText(value, "company_name");
        g.customerLevel = optionalText(value, "customer_level");
        g.salesStage = optionalText(value, "sales_stage");
        // Taken as sent, not counted from the entries, so it can exceed their number when some are
        // skipped below.
        g.followupCount = truncatedCount(value, "followup_count");
        g.latestFollowupTime = optionalTime(value, "latest_followup_time");
        if (const Json *entries = listOf(value, "entries")) {
            for (const Json &item : *entries) {
                if (auto entry = timelineEntryFromJson(item))
                    g.entries.push_back(std::move(*entry));
                else
                    Logger::warning(QStringLiteral("时间线条目无法读取，已跳过: ") + g.companyId, timelineReadTag);
            }
        }
        g.totalThumbnailCount = truncatedCount(value, "total_thumbnail_count");
        g.mergedNeeds = textList(value, "merged_needs");
        g.mergedContactNames = textList(value, "merged_contact_names");
        return g;
    } catch (const TimelineShapeError &) {
        return std::nullopt;
    }
}

std::optional<TimelineDay> timelineDayFromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    try {
        TimelineDay d;
        d.date = requiredText(value, "date");
        d.dateLabel = requiredText(value, "date_label");
        d.companyCount = truncatedCount(value, "company_count");
        d.followupCount = truncatedCount(value, "followup_count");
        d.needsCount = truncatedCount(value, "needs_count");
        d.amountCount = truncatedCount(value, "amount_count");
        d.nextActionCount = truncatedCount(value, "next_action_count");
        d.newLeadsCount = truncatedCount(value, "new_leads_count");
        if (const Json *cards = listOf(value, "company_cards")) {
            for (const Json &item : *cards) {
                if (auto card = timelineDayGroupFromJson(item))
                    d.companyCards.push_back(std::move(*card));
                else
                    Logger::warning(QStringLiteral("时间线公司卡片无法读取，已跳过: ") + d.date, timelineReadTag);
            }
        }
        return d;
    } catch (const TimelineShapeError &) {
        return std::nullopt;
    }
}

// Input that is not an array gives the same empty result as an empty array. Readable days keep the
// order of the input.
std::vector<TimelineDay> timelineDaysFromJson(const Json &list)
{
    std::vector<TimelineDay> days;
    if (!list.is_array())
        return days;
    for (const Json &item : list) {
        if (auto day = timelineDayFromJson(item))
            days.push_back(std::move(*day));
        else
            Logger::warning(QStringLiteral("时间线日期无法读取，已跳过"), timelineReadTag);
    }
    return days;
}

// The year is padded to four digits, 987 becoming 0987, because localTimelineDailyIn orders days
// by comparing these keys as text.
QString localDateKey(const QDate &date)
{
    return QString::number(date.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(date.month())
           + QLatin1Char('-') + twoDigits(date.day());
}

// The day is the local one: 23:30 UTC in a zone eight hours ahead gets the next day's key.
QString localDateKey(const DateTime &time)
{
    return localDateKey(time.toLocal().date());
}

QString timelineDayLabel(const QString &dayKey, const QString &todayKey, const QString &yesterdayKey)
{
    if (dayKey == todayKey)
        return QStringLiteral("今天");
    if (dayKey == yesterdayKey)
        return QStringLiteral("昨天");
    // Only the first ten characters are read, so a key with a time after the date still gets a
    // label. 2024-03-05 becomes 3月5日, without year or padding; an unreadable key is shown
    // unchanged.
    const QDate date = QDate::fromString(dayKey.left(10), Qt::ISODate);
    if (!date.isValid())
        return dayKey;
    return QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day()) + QStringLiteral("日");
}

// Text that does not parse and JSON other than an array both give an empty list, so one bad needs
// cell does not stop the read of the days.
QStringList decodeNeedsJson(const QString &text)
{
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return {};
    QStringList out;
    for (const Json &item : *parsed)
        out.append(json::textOf(item));
    return out;
}

} // namespace corvana
