#pragma once

#include "app/core/http/http_types.h"

namespace corvana {

// True when the response's content-type names an HTML page (any letter case).
[[nodiscard]] bool isHtmlResponse(const HttpResponse &response);

} // namespace corvana
