#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

// The server side of the notification list. Failures are logged as warnings
// and go no further: the local list stays the user's truth.
class NotificationApi
{
public:
    // PUT /api/v1/notifications/{id}/read for this device; never raises.
    static QCoro::Task<> markRead(QString id);
};

} // namespace corvana
