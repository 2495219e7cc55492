/*
 * Searches the lowercased content-type for text/html, so a charset suffix still matches; no header
 * gives false.
 */
#include "app/core/http/html_response.h"

namespace corvana {

bool isHtmlResponse(const HttpResponse &response)
{
    const QByteArray type = response.headers.value("content-type").value_or(QByteArray()).toLower();
    return type.contains("text/html");
}

} // namespace corvana
