#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QTimer;

namespace corvana {

// Fetches the server's notices into the notification service: once when
// enabled, then on every tick while the window is signed in. Each poll belongs
// to the account it started under; an answer that arrives after a logout or a
// space switch is dropped.
class NotificationPoller : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{120'000};

    // The process's poller (the start and logout steps drive it).
    [[nodiscard]] static NotificationPoller &instance();

    explicit NotificationPoller(QObject *parent = nullptr);

    // Stops the timer; when true, polls at once and starts it again.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const;
    // Tests shorten it; takes effect at the next setEnabled(true).
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    // Whether a tick may poll (the main window's signed-in flag); unset: never.
    void setLoggedInCheck(std::function<bool()> check) { m_loggedIn = std::move(check); }

    // One fetch and merge; never raises.
    QCoro::Task<> pollOnce();

private:
    void tick();

    QTimer *m_timer;
    std::chrono::milliseconds m_interval = defaultInterval;
    std::function<bool()> m_loggedIn;
};

} // namespace corvana
