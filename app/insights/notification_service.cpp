#include "app/insights/notification_service.h"

#include "app/core/logger.h"
#include "app/core/preferences_store.h"

#include <stdexcept>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("NotificationService");
const QString kItemsKey = QStringLiteral("corvana_notifications_v1");
const QString kDismissedKey = QStringLiteral("corvana_notifications_dismissed_v1");
const QString kServerIdsKey = QStringLiteral("corvana_notifications_backend_ids_v1");

// The list is stored as one JSON text, as the other list-valued preferences.
QList<AppNotification> readItems()
{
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

template<typename Read>
auto loadPart(const QString &warning, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception &e) {
        Logger::warning(warning + QString::fromUtf8(e.what()), kTag);
    }
    return {};
}

} // namespace

NotificationService &NotificationService::instance()
{
    static NotificationService *service = new NotificationService;
    return *service;
}

QCoro::Task<> NotificationService::init()
{
    m_items = loadPart(QStringLiteral("加载通知失败: "), readItems);
    m_dismissed = loadPart(QStringLiteral("加载已处理通知失败: "), [] { return readTexts(kDismissedKey); });
    const QStringList server =
        loadPart(QStringLiteral("加载后端通知 id 失败: "), [] { return readTexts(kServerIdsKey); });
    m_serverIds = QSet<QString>(server.begin(), server.end());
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

bool NotificationService::insert(const AppNotification &notification)
{
    if (notification.id.isEmpty() || m_dismissed.contains(notification.id))
        return false;
    for (auto &existing : m_items) {
        if (existing.id == notification.id) {
            existing = notification;
            return true;
        }
    }
    m_items.prepend(notification);
    return true;
}

void NotificationService::add(const AppNotification &notification)
{
    if (!insert(notification))
        return;
    saveItems();
    Q_EMIT changed();
}

void NotificationService::addFromServer(const AppNotification &notification)
{
    if (notification.id.isEmpty())
        return;
    // Remembered even when dismissed, so the server's copy is not taken again.
    if (!m_serverIds.contains(notification.id)) {
        m_serverIds.insert(notification.id);
        saveServerIds();
    }
    add(notification);
}

void NotificationService::markRead(const QString &id)
{
    for (auto &n : m_items) {
        if (n.id != id)
            continue;
        if (n.isRead())
            return;
        n.readAt = DateTime::now();
        saveItems();
        Q_EMIT changed();
        return;
    }
}

void NotificationService::clearAll()
{
    m_items.clear();
    saveItems();
    Q_EMIT changed();
}

void NotificationService::dismiss(const QString &id)
{
    if (id.isEmpty())
        return;
    // Also for an id no longer listed: a server copy must not come back.
    m_items.removeIf([&](const AppNotification &n) { return n.id == id; });
    m_dismissed.removeAll(id);
    m_dismissed.append(id);
    if (m_dismissed.size() > dismissedKept)
        m_dismissed = m_dismissed.mid(m_dismissed.size() - dismissedKept);
    saveDismissed();
    saveItems();
    Q_EMIT changed();
}

void NotificationService::saveItems()
{
    Json list = Json::array();
    for (const auto &n : m_items)
        list.push_back(n.toJson());
    // A failed write is logged by the store; memory stays the truth until the next save.
    (void)PreferencesStore::instance().setString(kItemsKey, json::dump(list));
}

void NotificationService::saveDismissed()
{
    (void)PreferencesStore::instance().setStringList(kDismissedKey, m_dismissed);
}

void NotificationService::saveServerIds()
{
    QStringList ids(m_serverIds.begin(), m_serverIds.end());
    ids.sort();
    (void)PreferencesStore::instance().setStringList(kServerIdsKey, ids);
}

void NotificationService::resetForTests()
{
    m_items.clear();
    m_dismissed.clear();
    m_serverIds.clear();
}

} // namespace corvana
