#pragma once

#include <QObject>
#include <QString>

namespace corvana {

enum class AuthEvent { expired };

[[nodiscard]] QString authEventName(AuthEvent event); // "AuthEvent.expired"

// Broadcast of session events. Delivery is queued, so a listener never runs
// inside the request that ended the session; late subscribers miss earlier events.
class AuthEventBus : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static AuthEventBus &instance();
    void emitEvent(AuthEvent event);

Q_SIGNALS:
    void event(corvana::AuthEvent event);
};

} // namespace corvana
