#pragma once

#include <exception>

namespace corvana {

class HttpError;

// A refusal of the plan: an HTTP-layer error with a response of status 402
// (quota used up) or 403 (not in the plan). False without a response, and for
// any other error. Defined with the other error readers in api_errors.cpp.
[[nodiscard]] bool isQuotaExceededError(const HttpError &error);
[[nodiscard]] bool isQuotaExceededError(std::exception_ptr error);
[[nodiscard]] bool isEntitlementRejectedError(const HttpError &error);
[[nodiscard]] bool isEntitlementRejectedError(std::exception_ptr error);

} // namespace corvana
