#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// The server side of the notification list. Failures are logged and go no
// further: the local list stays the user's truth.
class NotificationApi
{
public:
    // GET /api/v1/notifications (this device, the last 100, read or not): the
    // objects of "notifications"; nullopt for another status than 200, a body
    // without the list, or a failure (logged as an error).
    static QCoro::Task<std::optional<std::vector<Json>>> list();
    // PUT /api/v1/notifications/{id}/read for this device; never raises.
    static QCoro::Task<> markRead(QString id);
    // PUT /api/v1/notifications/read-all for this device; never raises.
    static QCoro::Task<> markAllRead();
};

} // namespace corvana
