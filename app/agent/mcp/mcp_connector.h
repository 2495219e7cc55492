#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

enum class McpTransport { http, sse, stdio };

[[nodiscard]] QString mcpTransportName(McpTransport transport);
// Exact, case-sensitive; any other text is http.
[[nodiscard]] McpTransport parseMcpTransport(const QString &name);

// "password" marks an environment variable, not a header; "cookie" the other way round.
[[nodiscard]] bool isSecretEnvName(const QString &name);
[[nodiscard]] bool isSecretHeaderName(const QString &name);

// One tool server the device keeps; in memory its secrets are always plain.
struct McpConnectorConfig
{
    QString id;
    QString name;
    QString url;
    McpTransport transport = McpTransport::http;
    Json headers = Json::object();
    QString authType = QStringLiteral("none");
    Json authConfig = Json::object();
    bool enabled = true;

    // The stored form: none when a present field has the wrong type. Secrets
    // still held as "enc:v1:" values are deciphered under keyText; one that
    // fails stays as read.
    [[nodiscard]] static std::optional<McpConnectorConfig> fromJson(const Json &object, const QString &keyText);
    // Every value plain, camelCase keys.
    [[nodiscard]] Json toJson() const;

    bool operator==(const McpConnectorConfig &) const = default;
};

// The row the plugins page shows for a record of the local store.
namespace McpConnectorRow {
[[nodiscard]] Json fromConfig(const McpConnectorConfig &config);
}

} // namespace corvana
