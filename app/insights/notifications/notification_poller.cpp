/*
 * Drives the periodic fetch of server notices. Both setEnabled and the timer's tick start
 * pollOnce, which hands the answer to NotificationService::mergeServerNotifications. Neither
 * awaits it, so a slow poll may still be running when the next one starts.
 */
#include "app/insights/notifications/notification_poller.h"

#include "app/data/local_db/tenant_scope.h"
#include "app/insights/notifications/notification_api.h"
#include "app/insights/notifications/notification_service.h"

#include <QTimer>

namespace corvana {

NotificationPoller &NotificationPoller::instance()
{
    static NotificationPoller *poller = new NotificationPoller;
    return *poller;
}

NotificationPoller::NotificationPoller(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &NotificationPoller::tick);
}

void NotificationPoller::setEnabled(bool enabled)
{
    // Stopping first means a repeated setEnabled(true) restarts the countdown with the current
    // m_interval.
    m_timer->stop();
    if (!enabled)
        return;
    m_timer->start(m_interval);
    // Unlike a tick, this first poll does not ask m_loggedIn; the captured scope alone decides.
    auto polling = pollOnce(); // not awaited: the timer does not wait for a slow poll
    (void)polling;
}

bool NotificationPoller::isEnabled() const
{
    return m_timer->isActive();
}

void NotificationPoller::tick()
{
    if (!m_loggedIn || !m_loggedIn())
        return;
    auto polling = pollOnce();
    (void)polling;
}

QCoro::Task<> NotificationPoller::pollOnce()
{
    // Captured before the request, so that isCurrent() below compares against the session that
    // asked.
    auto capturing = TenantScope::capture();
    const auto scope = co_await capturing;
    if (!scope)
        co_return; // nobody signed in
    auto fetching = NotificationApi::list();
    const auto items = co_await fetching;
    // Signed out or switched meanwhile: these notices belong to another session.
    if (!items || items->empty() || !scope->isCurrent())
        co_return;
    NotificationService::instance().mergeServerNotifications(*items);
}

} // namespace corvana

#include "moc_notification_poller.cpp"
