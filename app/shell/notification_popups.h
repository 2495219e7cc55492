#pragma once

#include "app/insights/notifications/app_notification.h"

#include <QPointer>
#include <QQueue>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace corvana {

class NotificationPopupEntry;

// Which notifications may still pop up: every id is considered once, oldest
// first; unread, non-silent ones wait in arrival order.
class NotificationPopupQueue
{
public:
    static constexpr int seenLimit = 2000;

    // Marks the whole list seen without queueing (start, popups switched off).
    void markSeen(const QList<AppNotification> &list);
    void enqueue(const QList<AppNotification> &list);
    // The next popup, or nullopt while one is showing or nothing waits.
    [[nodiscard]] std::optional<AppNotification> takeNext();
    void finishShowing() { m_showing = false; }

    [[nodiscard]] bool isShowing() const { return m_showing; }
    [[nodiscard]] qsizetype waiting() const { return m_queue.size(); }
    [[nodiscard]] bool hasSeen(const QString &id) const { return m_seen.contains(id); }

private:
    QSet<QString> m_seen;
    QQueue<AppNotification> m_queue;
    bool m_showing = false;
};

// Shows the queue's notifications one at a time at the top right of the
// window. A popup leaves on its close icon, after its display time, on a tap
// (after the tap action) or at the latest one second after its display time.
class NotificationPopupPresenter
{
public:
    NotificationPopupPresenter(QWidget *window, NotificationPopupQueue *queue,
                               std::function<void(const AppNotification &)> onTap);
    ~NotificationPopupPresenter();

    void showNext();
    [[nodiscard]] QWidget *current() const;

    // 5 s; tests shorten it. The latest dismissal follows one second later.
    static void setDisplayTime(std::chrono::milliseconds time);
    [[nodiscard]] static std::chrono::milliseconds displayTime();

private:
    void dismiss(NotificationPopupEntry *entry);

    QPointer<QWidget> m_window;
    NotificationPopupQueue *m_queue;
    std::function<void(const AppNotification &)> m_onTap;
    QPointer<NotificationPopupEntry> m_entry;
};

} // namespace corvana
