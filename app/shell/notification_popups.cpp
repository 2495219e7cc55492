/*
 * Shows new notifications one at a time as banners over the window. Lists come in through
 * enqueue(), which skips ids already seen and queues the others that are unread and not silent.
 * showNext() takes one and puts it up; dismiss() ends it and calls showNext() again, so the queue
 * drains without outside help.
 */
#include "app/shell/notification_popups.h"

#include "app/insights/notifications/notification_banner.h"
#include "app/ui_kit/overlay_entry.h"

#include <QTimer>

namespace corvana {

namespace {
std::chrono::milliseconds g_displayTime{5000};
constexpr int kTop = 60;
constexpr int kRight = 20;
} // namespace

// The overlay entry holding one banner at the window's top right.
class NotificationPopupEntry : public OverlayEntry
{
public:
    NotificationPopupEntry(QWidget *context, AppNotification notification, std::function<void()> onTap,
                           std::function<void()> onClose)
        : OverlayEntry(context)
    {
        setObjectName(QStringLiteral("notificationPopup"));
        m_card = new NotificationBanner(std::move(notification), std::move(onTap), std::move(onClose),
                                        g_displayTime, this);
        // relayout() uses width() to keep the right edge 20 pixels from the window's, so the size
        // is set before insert().
        resize(m_card->size());
        insert();
    }

    [[nodiscard]] NotificationBanner *card() const { return m_card; }
    bool dismissed = false;

protected:
    void relayout() override
    {
        if (QWidget *window = parentWidget())
            move(window->width() - kRight - width(), kTop);
    }

private:
    NotificationBanner *m_card;
};

void NotificationPopupQueue::markSeen(const QList<AppNotification> &list)
{
    for (const auto &n : list)
        m_seen.insert(n.id);
}

void NotificationPopupQueue::enqueue(const QList<AppNotification> &list)
{
    if (m_seen.size() > seenLimit) {
        // Bounded memory: only the listed ids already handled are kept, so
        // what is new in this very list is still considered below.
        QSet<QString> kept;
        for (const auto &n : list) {
            if (m_seen.contains(n.id))
                kept.insert(n.id);
        }
        m_seen = std::move(kept);
    }
    // The list runs newest first; banners come in the order the notices arrived.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const AppNotification &n = *it;
        if (m_seen.contains(n.id))
            continue;
        // Recorded before the read and silent checks, so a notice passed over now does not pop up
        // later while its id is kept, and an id repeated within one list is queued once. From the
        // list C, B, A the queue gets A, B, C.
        m_seen.insert(n.id);
        if (!n.isRead() && !n.isSilent())
            m_queue.enqueue(n);
    }
}

std::optional<AppNotification> NotificationPopupQueue::takeNext()
{
    if (m_showing || m_queue.isEmpty())
        return std::nullopt;
    m_showing = true;
    return m_queue.dequeue();
}

NotificationPopupPresenter::NotificationPopupPresenter(QWidget *window, NotificationPopupQueue *queue,
                                                       std::function<void(const AppNotification &)> onTap)
    : m_window(window)
    , m_queue(queue)
    , m_onTap(std::move(onTap))
{
}

NotificationPopupPresenter::~NotificationPopupPresenter()
{
    // At once: its callbacks point at this presenter.
    delete m_entry.data();
}

void NotificationPopupPresenter::setDisplayTime(std::chrono::milliseconds time)
{
    g_displayTime = time;
}

std::chrono::milliseconds NotificationPopupPresenter::displayTime()
{
    return g_displayTime;
}

QWidget *NotificationPopupPresenter::current() const
{
    return m_entry.data();
}

void NotificationPopupPresenter::showNext()
{
    // Checked before takeNext(), which removes the notice from the queue: taking one with nowhere
    // to show it would lose it.
    if (m_entry || !m_window)
        return;
    const auto next = m_queue->takeNext();
    if (!next)
        return;
    // The entry's callbacks run from inside its card; dismissal defers the delete.
    auto entryHolder = std::make_shared<QPointer<NotificationPopupEntry>>();
    const AppNotification notification = *next;
    auto onTap = [this, entryHolder, notification] {
        // A local copy, since the tap callback may delete the entry and with it this closure and
        // its captures; after that only the local pointer can be read.
        QPointer<NotificationPopupEntry> entry = *entryHolder;
        if (m_onTap)
            m_onTap(notification);
        if (entry)
            dismiss(entry);
    };
    auto onClose = [this, entryHolder] {
        if (*entryHolder)
            dismiss(*entryHolder);
    };
    auto *entry = new NotificationPopupEntry(m_window, notification, onTap, onClose);
    *entryHolder = entry;
    m_entry = entry;
    // With the default 5000 ms this fires after 6000, one second past the time given to the
    // banner. As entry is the context, the call lapses when it is deleted first, and the dismissed
    // flag turns it into a no-op after an earlier close.
    QTimer::singleShot(g_displayTime + std::chrono::seconds(1), entry, [this, entry] { dismiss(entry); });
}

void NotificationPopupPresenter::dismiss(NotificationPopupEntry *entry)
{
    if (!entry || entry->dismissed)
        return;
    entry->dismissed = true;
    entry->hide();
    entry->deleteLater();
    if (m_entry == entry)
        m_entry = nullptr;
    // This and clearing m_entry must come before showNext(): a set m_entry makes it return at
    // once, and takeNext() hands out nothing while a banner counts as showing.
    m_queue->finishShowing();
    showNext();
}

} // namespace corvana
