#pragma once

#include "app/core/http/http_types.h"

#include <QString>

namespace corvana::rest {

// Success of a create, update or delete: any 2xx. Callers that expect a record
// still check that the body reads as one.
[[nodiscard]] constexpr bool isSuccessStatus(int status) { return status >= 200 && status < 300; }
[[nodiscard]] inline bool isSuccess(const HttpResponse &response) { return isSuccessStatus(response.status); }

// A 2xx answer whose body is a JSON object; null otherwise.
[[nodiscard]] const Json *successObject(const HttpResponse &response);

// A refusal of a raw-bytes request (a download, an export) carries its body
// undecoded: a small one is read as JSON, so that apiErrorMessage shows the
// server's own reason ("detail") instead of a generic text. Any other error as it is.
[[nodiscard]] HttpError withReadableErrorBody(const HttpError &error);

// A request to the backend with the device id in its query, as every call sends.
[[nodiscard]] HttpRequest deviceRequest(const QByteArray &method, const QString &path);

// An id placed in a REST path, percent-encoded as exactly one segment
// ("a/b" → "a%2Fb", "e1#3" → "e1%233").
[[nodiscard]] QString pathSegment(const QString &id);

} // namespace corvana::rest
