#pragma once

#include "app/core/http/http_types.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

enum class McpWriteFailure { none, rejected, network, server, unknown };

// A connector write to the backend: the answer's object, or a failure with
// the HTTP-layer error the page builds its text from (none for other failures).
struct McpWriteResult
{
    std::optional<Json> value;
    McpWriteFailure failure = McpWriteFailure::none;
    std::optional<HttpError> error;
};

[[nodiscard]] McpWriteFailure classifyMcpWriteFailure(const HttpError &error);
// Runs the call; never throws. HTTP failures are logged through logApiError.
QCoro::Task<McpWriteResult> guardMcpWrite(QString operation, std::function<QCoro::Task<std::optional<Json>>()> call);

// The backend's connectors of the current space (rows as the plugins page shows them).
QCoro::Task<std::optional<QList<Json>>> listMcpConnectors();
QCoro::Task<McpWriteResult> createMcpConnector(QString authType, QString name, QString transport, QString url,
                                               std::optional<Json> authConfig = std::nullopt,
                                               std::optional<Json> headers = std::nullopt);
QCoro::Task<McpWriteResult> updateMcpConnector(QString id, bool enabled, std::optional<QString> url = std::nullopt,
                                               std::optional<Json> authConfig = std::nullopt,
                                               std::optional<QString> name = std::nullopt);
QCoro::Task<std::optional<Json>> updateMcpConnectorAuth(QString id, Json authConfig, bool enabled);
QCoro::Task<McpWriteResult> deleteMcpConnector(QString id);
QCoro::Task<std::optional<Json>> checkMcpConnectorHealth(QString id);
QCoro::Task<std::optional<Json>> startMcpOAuth(QString id, QString redirectUri);
QCoro::Task<std::optional<Json>> completeMcpOAuth(QString code, QString id, QString redirectUri, QString state);

} // namespace corvana
