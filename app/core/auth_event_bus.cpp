/*
 * Turns an emit call into a queued signal on the one shared bus.
 */
#include "app/core/auth_event_bus.h"

#include <QMetaObject>

namespace corvana {

QString authEventName(AuthEvent event)
{
    switch (event) {
    case AuthEvent::expired: return QStringLiteral("AuthEvent.expired");
    }
    return {};
}

AuthEventBus &AuthEventBus::instance()
{
    static AuthEventBus *bus = new AuthEventBus; // lives for the process
    return *bus;
}

void AuthEventBus::emitEvent(AuthEvent e)
{
    // Needs a running event loop in the thread that first called instance().
    QMetaObject::invokeMethod(this, [this, e] { Q_EMIT event(e); }, Qt::QueuedConnection);
}

} // namespace corvana

#include "moc_auth_event_bus.cpp"
