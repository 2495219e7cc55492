#pragma once

#include "app/core/http/http_types.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana::llm {

// Who a whole-body provider call is for, as its diagnostics line names it.
struct ProviderCall
{
    QString protocol;
    QString url;
    QString model;
    QString key;
};

// One POST on an HTTP client of its own, answered by the text of a 200 (strict
// UTF-8). Another status writes the diagnostics line and throws LlmException;
// a lost connection or a time-out writes it and passes the HTTP error on.
QCoro::Task<QString> callProvider(ProviderCall call, HttpRequest request);

} // namespace corvana::llm
