#pragma once

#include "app/core/http/http_types.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace corvana {

// The sync requests' own transport: one plain client with no interceptors
// (no tenant or device header; the engine asks for the session's token
// renewal after a 401 itself), 10 s to connect and 60 s of silence at most
// while the answer comes. Any status is answered, not thrown; transport
// failures and time-outs throw HttpError.
QCoro::Task<HttpResponse> sendSyncRequest(HttpRequest request);

// The two limits; tests shorten them to reach a time-out quickly.
struct SyncHttpLimits
{
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds receive{60'000};
};
void setSyncHttpLimits(SyncHttpLimits limits);

// "Bearer " + token when there is one.
void setSyncBearer(HttpRequest &request, const QString &token);

} // namespace corvana
