/*
 * Holds the notification list in memory and writes it to the preferences as it changes. Notices
 * come in two ways: add takes those of local jobs, and mergeServerNotifications takes polled items
 * after mapServerNotifications has filtered and translated them. Two id lists, one of dismissed
 * notices and one of server notices already taken in, keep removed or trimmed entries from coming
 * back with the next poll. Changes to the list end in commit, which saves and then signals; init
 * should run first, because it replaces all three parts with what is stored.
 */
#include "app/insights/notifications/notification_service.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/data/local_db/local_row.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <stdexcept>

namespace corvana {

namespace {

const QString kServiceTag = QStringLiteral("NotificationService");
const QString kItemsKey = QStringLiteral("corvana_notifications_v1");
const QString kDismissedKey = QStringLiteral("corvana_notifications_dismissed_v1");
const QString kServerIdsKey = QStringLiteral("corvana_notifications_backend_ids_v1");

// The list is stored as one JSON text, as the other list-valued preferences.
QList<AppNotification> readItems()
{
    // A missing key is a normal first start and gives an empty list; a value of the wrong shape
    // throws, which loadPart turns into a warning.
    auto &prefs = PreferencesStore::instance();
    if (!prefs.containsKey(kItemsKey))
        return {};
    const auto text = prefs.getString(kItemsKey);
    if (!text)
        throw std::runtime_error("stored value is not a text");
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array())
        throw std::runtime_error("stored value is not a JSON list");
    QList<AppNotification> out;
    for (const Json &entry : *parsed) {
        // One unreadable entry (say, of a type this build does not know) costs only itself.
        if (auto n = AppNotification::fromJson(entry))
            out.append(std::move(*n));
    }
    return out;
}

QStringList readTexts(const QString &key)
{
    auto &prefs = PreferencesStore::instance();
    if (!prefs.containsKey(key))
        return {};
    const auto list = prefs.getStringList(key);
    if (!list)
        throw std::runtime_error("stored value is not a list of texts");
    return *list;
}

// Runs one reader and turns an exception into a logged warning and an empty result. Since init
// calls it once for each part, a damaged item list does not cost the dismissed or server ids.
template<typename Read>
auto loadPart(const QString &warning, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception &e) {
        Logger::warning(warning + QString::fromUtf8(e.what()), kServiceTag);
    }
    return {};
}

// Whole minutes between two times, truncated toward zero.
qint64 minutesBetween(const DateTime &from, const DateTime &to)
{
    return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 60'000'000;
}

std::optional<QString> optionalText(const Json &item, const char *key)
{
    return json::stringAt(item, key);
}

// Ages are compared in microseconds: kDayUs is 24 hours, kSilentUs is 10 minutes.
constexpr qint64 kDayUs = 86'400'000'000;
constexpr qint64 kSilentUs = 600'000'000;
// A failed run can arrive under the type automation_completed; this title prefix is how
// mapServerNotifications tells it apart.
const QString kFailedAutomationTitle = QStringLiteral("Automation completed: Automation failed: ");

// "已完成12家" → 12; nothing readable gives 0.
qint64 companyCount(const std::optional<QString> &content)
{
    if (!content)
        return 0;
    static const QRegularExpression pattern(QStringLiteral("已完成([0-9]+)家"));
    const auto match = pattern.match(*content);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // The pattern admits digits alone, so ok is false just for a number too large for qint64,
    // which then counts as 0.
    const qint64 n = match.captured(1).toLongLong(&ok);
    return ok ? n : 0;
}

// The window is counted in whole minutes: a notice 29 min 59 s old counts as 29 and still matches,
// one of exactly 30 min does not. Reading the notice ends the match at once.
bool hasUnreadRecent(const QList<AppNotification> &work, NotificationType type, const DateTime &now)
{
    return std::any_of(work.begin(), work.end(), [&](const AppNotification &n) {
        return n.type == type && !n.isRead() && minutesBetween(n.createdAt, now) < 30;
    });
}

// Must keep matching what stableServerNoticeId builds, lower-case hex included, or isBackendId
// would take a local id for a server one.
bool isStableServerNoticeId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^srv-[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

QString stableServerNoticeId(const Json &item)
{
    // The field order and the JSON form are part of the id: changing either gives the same notice
    // a new id, so ones already taken in or dismissed would no longer be recognised. A missing
    // field is stored as null to hold its place, so a text given as title and the same text given
    // as content hash differently.
    Json key = Json::array();
    for (const char *field : {"notification_type", "related_id", "created_at", "title", "content"}) {
        const auto it = item.find(field);
        key.push_back(it != item.end() ? *it : Json());
    }
    const QByteArray digest = QCryptographicHash::hash(json::dumpBytes(key), QCryptographicHash::Sha256);
    // Keeps the first 16 of the digest's 32 bytes, as 32 hex digits.
    return QStringLiteral("srv-") + QString::fromLatin1(digest.toHex().left(32));
}

NotificationService &NotificationService::instance()
{
    static NotificationService *service = new NotificationService;
    return *service;
}

QCoro::Task<> NotificationService::init()
{
    // Nothing here suspends, and changed fires once after all three parts are in place, so a
    // listener does not see a new list beside old ids.
    m_items = loadPart(QStringLiteral("加载通知失败: "), readItems);
    m_dismissed = loadPart(QStringLiteral("加载已处理通知失败: "), [] { return readTexts(kDismissedKey); });
    m_backendIds = loadPart(QStringLiteral("加载后端通知 id 失败: "), [] { return readTexts(kServerIdsKey); });
    Q_EMIT changed();
    co_return;
}

QList<AppNotification> NotificationService::unreadNotifications() const
{
    QList<AppNotification> out;
    for (const auto &n : m_items) {
        if (!n.isRead())
            out.append(n);
    }
    return out;
}

// m_backendIds also holds the made-up "srv-" ids, because mergeServerNotifications records the id
// of each notice it takes in. Membership alone is therefore not enough, and the pattern has to
// rule those out.
bool NotificationService::isBackendId(const QString &id) const
{
    return !isStableServerNoticeId(id) && m_backendIds.contains(id);
}

// Saves before signalling, so listeners run when the write has already been tried. A directly
// connected listener may change m_items from inside the signal, which is why the loops that call
// this return right after it.
void NotificationService::commit()
{
    saveItems();
    Q_EMIT changed();
}

void NotificationService::add(const AppNotification &notification)
{
    if (notification.id.isEmpty() || m_dismissed.contains(notification.id))
        return;
    // The id is looked up before the merge rule, so an update to a listed notice replaces it and
    // is not merged with its own earlier form.
    for (auto &existing : m_items) {
        if (existing.id == notification.id) {
            existing = notification;
            commit();
            return;
        }
    }
    if (notification.priority != NotificationPriority::p0) {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const AppNotification &existing = m_items.at(i);
            // The distance counts in both directions and in whole minutes: 4 min 59 s apart gives
            // 4 and merges, 5 min gives 5 and does not. The search starts at the front, so the
            // first match in list order takes the merge.
            if (existing.type != notification.type || existing.isRead()
                || std::abs(minutesBetween(existing.createdAt, notification.createdAt)) >= 5)
                continue;
            // Merged into a separate object first, because `existing` refers into m_items and is
            // no longer valid once removeAt has run. The result moves to the front.
            const AppNotification merged = existing.mergeWith(notification);
            m_items.removeAt(i);
            m_items.prepend(merged);
            commit();
            return;
        }
    }
    m_items.prepend(notification);
    // Cuts from the back, where the longest-listed notices are. Their ids are not added to
    // m_dismissed.
    if (m_items.size() > listKept)
        m_items.resize(listKept);
    commit();
}

void NotificationService::markRead(const QString &id)
{
    for (auto &n : m_items) {
        if (n.id != id)
            continue;
        // An already read notice keeps its time, and nothing is saved or signalled.
        if (n.isRead())
            return;
        n.readAt = DateTime::now();
        commit();
        return;
    }
}

void NotificationService::markAllRead()
{
    const DateTime now = DateTime::now();
    for (auto &n : m_items) {
        if (!n.readAt)
            n.readAt = now;
    }
    commit();
}

void NotificationService::dismiss(const QString &id)
{
    // The entries are copied out before the removal, since rememberDismissed needs their ids
    // afterwards. It also runs before commit, so a listener of changed already finds the id in
    // dismissedIds().
    QList<AppNotification> removed;
    for (const auto &n : m_items) {
        if (n.id == id)
            removed.append(n);
    }
    if (removed.isEmpty())
        return;
    m_items.removeIf([&](const AppNotification &n) { return n.id == id; });
    rememberDismissed(removed);
    commit();
}

void NotificationService::clearRead()
{
    QList<AppNotification> removed;
    for (const auto &n : m_items) {
        if (n.isRead())
            removed.append(n);
    }
    // The same test as in the loop above, so what is removed is exactly what is remembered.
    m_items.removeIf([](const AppNotification &n) { return n.isRead(); });
    rememberDismissed(removed);
    commit();
}

void NotificationService::clearAll()
{
    // A cleared server notice stays away because its id is still in m_backendIds. A cleared local
    // notice is not held back: add accepts its id again.
    m_items.clear();
    commit();
}

void NotificationService::rememberDismissed(const QList<AppNotification> &removed)
{
    // An id already known keeps its place, so its age counts from the first removal. When nothing
    // is new, the write is skipped.
    bool grew = false;
    for (const auto &n : removed) {
        if (m_dismissed.contains(n.id))
            continue;
        m_dismissed.append(n.id);
        grew = true;
    }
    if (!grew)
        return;
    // Drops from the front, where the oldest ids are: with 305 ids, mid(5) leaves the last 300.
    if (m_dismissed.size() > dismissedKept)
        m_dismissed = m_dismissed.mid(m_dismissed.size() - dismissedKept);
    if (!PreferencesStore::instance().setStringList(kDismissedKey, m_dismissed))
        Logger::warning(QStringLiteral("保存已处理通知失败: ") + kDismissedKey, kServiceTag);
}

void NotificationService::recordBackendIds(const QStringList &ids)
{
    // Same scheme as rememberDismissed: known ids keep their place, and a poll that brought no new
    // notice does not rewrite this list.
    bool grew = false;
    for (const auto &id : ids) {
        if (m_backendIds.contains(id))
            continue;
        m_backendIds.append(id);
        grew = true;
    }
    if (!grew)
        return;
    if (m_backendIds.size() > backendIdsKept)
        m_backendIds = m_backendIds.mid(m_backendIds.size() - backendIdsKept);
    if (!PreferencesStore::instance().setStringList(kServerIdsKey, m_backendIds))
        Logger::warning(QStringLiteral("保存后端通知 id 失败: ") + kServerIdsKey, kServiceTag);
}

// Works on a copy of the list that grows with each notice made, so the duplicate, pending and
// 30-minute checks see earlier items of the same batch as well as the stored ones. An item skipped
// here leaves no trace in the id lists and is judged afresh if a later poll brings it again.
QList<AppNotification> NotificationService::mapServerNotifications(const std::vector<Json> &items) const
{
    const DateTime now = DateTime::now();
    QList<AppNotification> work = m_items;
    QList<AppNotification> made;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Json &item = items[index];
        if (!item.is_object())
            continue;
        // A missing type becomes an empty text, which matches none of the branches below, so the
        // item is skipped.
        const QString type = optionalText(item, "notification_type").value_or(QString());
        std::optional<QString> serverId;
        try {
            serverId = JsonReader(item, QStringLiteral("notifications[%1]").arg(index)).optIdText("id");
        } catch (const JsonReadError &e) {
            // One odd item costs only itself.
            Logger::warning(QStringLiteral("跳过无法读取的服务端通知: ") + QString::fromUtf8(e.what()), kServiceTag);
            continue;
        }
        // A notice without an id gets a stable one, so the next poll knows it.
        const QString id = serverId.value_or(stableServerNoticeId(item));
        // Taken in before (and perhaps trimmed or cleared since), or removed by the user.
        if (m_dismissed.contains(id) || m_backendIds.contains(id))
            continue;
        // Needed beside the id lists: it catches an id that occurs twice in one batch, and a
        // listed one whose id has since been trimmed from m_backendIds.
        const bool duplicate =
            std::any_of(work.begin(), work.end(), [&](const AppNotification &n) { return n.id == id; });
        if (duplicate)
            continue;
        const auto title = optionalText(item, "title");
        const auto content = optionalText(item, "content");
        const auto relatedId = optionalText(item, "related_id");
        // Stays unset when created_at is missing or cannot be parsed. Such a notice counts as
        // neither too old nor silent.
        std::optional<qint64> ageUs;
        if (const auto created = optionalText(item, "created_at")) {
            if (const auto at = tryParseDateTime(*created))
                ageUs = now.microsecondsSinceEpoch() - at->microsecondsSinceEpoch();
        }
        const bool tooOld = ageUs && *ageUs > kDayUs;

        AppNotification n;
        n.id = id;
        n.priority = NotificationPriority::p1;
        n.subtitle = content;
        // The time of taking in, not the server's created_at, which serves for the age checks
        // alone. The 30-minute rule therefore counts from when the notice was listed here.
        n.createdAt = now;
        const auto relatedJson = relatedId ? Json(json::toStd(*relatedId)) : Json();
        if (type == QStringLiteral("ai_summary_complete") || type == QStringLiteral("ai_sales_summary_complete")) {
            // Holds the notice back while an unread summary for the same company is listed,
            // whether it came from the server or from salesSummaryNotice, which also puts the
            // company id in actionTarget. Without a related id there is no company to open, so the
            // item is skipped.
            const bool pending = relatedId && std::any_of(work.begin(), work.end(), [&](const AppNotification &w) {
                return w.type == NotificationType::aiSalesSummaryComplete && !w.isRead() && w.actionTarget == relatedId;
            });
            if (!relatedId || pending)
                continue;
            n.type = NotificationType::aiSalesSummaryComplete;
            n.title = title.value_or(QStringLiteral("AI总结已生成"));
            n.actionTarget = relatedId;
            n.data = Json{{"company_id", relatedJson}};
        } else if (type == QStringLiteral("recurring_ai_summary_complete")
                   || type == QStringLiteral("recurring_ai_summary_archived")) {
            if (hasUnreadRecent(work, NotificationType::recurringAiSummaryComplete, now))
                continue;
            n.type = NotificationType::recurringAiSummaryComplete;
            n.title = title.value_or(QStringLiteral("定时AI汇总完成"));
            n.subtitle = content.value_or(QStringLiteral("请进行确认哦"));
            n.actionTarget = QStringLiteral("pending");
            n.data = Json{{"company_count", companyCount(content)}};
        } else if (type == QStringLiteral("event_reminder")) {
            n.type = NotificationType::eventReminder;
            n.title = title.value_or(QStringLiteral("日程提醒"));
            n.actionTarget = QStringLiteral("schedule");
        } else if (type == QStringLiteral("recurring_ai_summary_failed")) {
            if (hasUnreadRecent(work, NotificationType::recurringAiSummaryFailed, now))
                continue;
            // The prefix of the related id decides where the notice leads: "recurring_credits_7"
            // opens credits and sets credits_blocked, while another id or none opens settings.
            const bool blocked = relatedId && relatedId->startsWith(QStringLiteral("recurring_credits_"));
            n.type = NotificationType::recurringAiSummaryFailed;
            n.priority = NotificationPriority::p0;
            n.title = title.value_or(QStringLiteral("定时AI汇总失败"));
            n.subtitle = content.value_or(QStringLiteral("请检查设置"));
            n.actionTarget = blocked ? QStringLiteral("credits") : QStringLiteral("settings");
            n.data = Json{{"error_message", content ? Json(json::toStd(*content)) : Json()},
                          {"credits_blocked", blocked}};
        } else if (type == QStringLiteral("automation_completed") || type == QStringLiteral("automation_failed")) {
            if (tooOld)
                continue;
            const QString text = title.value_or(QString());
            // An automation_completed item titled "Automation completed: Automation failed:
            // timeout" becomes automationFailed with priority p0, and its title is shown
            // unchanged.
            const bool failed =
                type == QStringLiteral("automation_failed") || text.startsWith(kFailedAutomationTitle);
            n.type = failed ? NotificationType::automationFailed : NotificationType::automationCompleted;
            n.priority = failed ? NotificationPriority::p0 : NotificationPriority::p1;
            // Here an empty title gets the default text too; the other branches use theirs just
            // for a missing one.
            n.title = !text.isEmpty() ? text
                : failed              ? QStringLiteral("自动任务执行失败")
                                      : QStringLiteral("自动任务已完成");
            n.actionTarget = QStringLiteral("automation");
            // An 11-minute-old notice is 660'000'000 µs old, above kSilentUs, so silent is true;
            // at exactly 10 minutes it is false.
            n.data = Json{{"automation_id", relatedJson}, {"silent", ageUs && *ageUs > kSilentUs}};
        } else if (type == QStringLiteral("contract_expiring")) {
            if (tooOld)
                continue;
            n.type = NotificationType::contractExpiring;
            n.title = title.value_or(QStringLiteral("合同即将到期"));
            n.actionTarget = QStringLiteral("clients");
            n.data = Json{{"client_id", relatedJson}};
        } else if (type == QStringLiteral("action_overdue")) {
            if (tooOld)
                continue;
            n.type = NotificationType::actionOverdue;
            n.title = title.value_or(QStringLiteral("行动已逾期"));
            n.actionTarget = QStringLiteral("action_center");
            n.data = Json{{"action_id", relatedJson}};
        } else {
            // An unknown type is not recorded, so these polls do not block it for a build that
            // knows it.
            continue;
        }
        // Read on the server (on another device, say): listed read, no banner.
        if (json::boolAt(item, "is_read").value_or(false))
            n.readAt = now;
        // The two lists run in opposite orders: work is newest first like m_items, made keeps the
        // order of the items for the caller to prepend one by one.
        work.prepend(n);
        made.append(n);
    }
    return made;
}

void NotificationService::mergeServerNotifications(const std::vector<Json> &items)
{
    // Mapped in full before m_items changes, since the checks compare against the list as it
    // stood.
    const QList<AppNotification> made = mapServerNotifications(items);
    QStringList ids;
    for (const auto &n : made) {
        // Items A then B end up as B, A in front of the old list.
        m_items.prepend(n);
        ids.append(n.id);
    }
    // Only notices taken in: one held back (same company, 30-minute rule) may come later.
    recordBackendIds(ids);
    // Trimmed after the ids were recorded, so a notice cut off here is still known and does not
    // return with the next poll.
    if (m_items.size() > listKept)
        m_items.resize(listKept);
    commit();
}

void NotificationService::saveItems()
{
    Json list = Json::array();
    for (const auto &n : m_items)
        list.push_back(n.toJson());
    // A failed write is logged by the store; memory stays the truth until the next save.
    (void)PreferencesStore::instance().setString(kItemsKey, json::dump(list));
}

void NotificationService::resetForTests()
{
    // Neither saves nor signals, so a following init() loads the stored parts again.
    m_items.clear();
    m_dismissed.clear();
    m_backendIds.clear();
}

// Goes through add like other local notices, so a like unread notice of the last 5 minutes absorbs
// it. The id is new on each call, which leaves the replace-in-place rule nothing to match.
void salesSummaryNotice(const SalesSummaryJob &job)
{
    const bool isWon = job.deal && job.deal->stageKey == QStringLiteral("won");
    AppNotification n;
    n.id = newId();
    n.type = NotificationType::aiSalesSummaryComplete;
    n.priority = NotificationPriority::p1;
    n.title = isWon ? QStringLiteral("成交总结已生成") : QStringLiteral("流失分析已生成");
    n.subtitle = job.companyName;
    if (job.deal && !job.deal->name.isEmpty())
        n.subtitle = job.companyName + QStringLiteral(" · ") + job.deal->name;
    // Must stay the company id: mapServerNotifications compares it with related_id to hold back
    // the server's notice for the same summary.
    n.actionTarget = job.companyId;
    n.createdAt = DateTime::now();
    // Without a deal the project fields are null and not empty texts. The arguments below need
    // their own check of job.deal, because they are evaluated before this one runs.
    const auto dealText = [&](const QString &value) { return job.deal ? Json(json::toStd(value)) : Json(); };
    n.data = Json{{"company_id", json::toStd(job.companyId)},
                  {"is_won", isWon},
                  {"project_id", dealText(job.deal ? job.deal->id : QString())},
                  {"project_name", dealText(job.deal ? job.deal->name : QString())}};
    NotificationService::instance().add(n);
}

} // namespace corvana

#include "moc_notification_service.cpp"
