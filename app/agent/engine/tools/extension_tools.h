#pragma once

#include "app/agent/llm/web/web_fetch_tool.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The first step of the executor's dispatch: web_search, web_fetch,
// export_report_docx and the "mcp_" tools of the user's connectors; none for
// any other name. Web and MCP failures are answers ("data" texts), never
// exceptions. `fetchOptions` decide how web_fetch looks hosts up and which
// addresses it refuses (tests on loopback put their own in).
QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json args);
QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json args, WebFetchOptions fetchOptions);

// The tool of the cached connector tool lists whose function name this is,
// called on its connector's client; {"status", "data"} either way.
QCoro::Task<QString> callMcpTool(QString name, Json args);

} // namespace corvana
