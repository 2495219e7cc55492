#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace corvana {

// What the edit text shows for a stored secret; left as it is, the previous value stays.
inline const QString kMcpSecretMask = QStringLiteral("••••••••");

// The pasted text is JSON but no server configuration, or no JSON at all
// (the reader's own message).
class McpConfigFormatError : public std::runtime_error
{
public:
    explicit McpConfigFormatError(const QString &message);
    [[nodiscard]] QString text() const { return QString::fromUtf8(what()); }
};

// One server to install, as the parser or the merge gives it.
struct McpServerEntry
{
    QString name;
    QString url;
    QString transport = QStringLiteral("http");
    QString authType = QStringLiteral("none");
    Json authConfig = Json::object();
    Json headers = Json::object();
    bool enabled = true;

    // An entry map of the parser; absent fields are empty, enabled true.
    [[nodiscard]] static McpServerEntry fromMap(const Json &entry);
};

struct McpConfigProblem
{
    QString name;
    QString problem;
    // "「name」problem"
    [[nodiscard]] QString text() const;
};
[[nodiscard]] QString joinMcpProblems(const QList<McpConfigProblem> &problems);

inline const QString kMcpCloudStdioProblem = QStringLiteral("仅本地模式可用：stdio 连接器在本机启动，云端模式无法安装");
inline const QString kMcpMaskLeftProblem = QStringLiteral("密钥仍是 •••••••• 占位，请填写实际值");

// The entry maps of a pasted configuration, at least one ("name", "url",
// "transport", "auth_type", "auth_config", "headers" when not empty). Throws
// McpConfigFormatError for text that is no configuration, FormatError for a
// server whose "args" is no list or whose "name" is no text.
[[nodiscard]] QList<Json> parseMcpServersJson(const QString &text);

struct McpDetectedAuth
{
    Json authConfig;
    Json remainingHeaders;
};
// The authorisation-like header as an API-key configuration, and the other headers.
[[nodiscard]] std::optional<McpDetectedAuth> detectAuthHeader(const Json &headers);

// At most one problem of one entry map (command, url).
[[nodiscard]] std::optional<McpConfigProblem> validateMcpEntry(const Json &entry);

// The connector being edited, from its row; cloud rows give no secrets.
struct McpEditedConnector : McpServerEntry
{
    QString id;
    bool local = false;

    [[nodiscard]] static McpEditedConnector fromRow(const Json &row);
};

// The compact "mcpServers" text of the edit dialog, secrets masked.
[[nodiscard]] QString mcpEditJson(const McpEditedConnector &connector);

// The pasted replacement with the previous secrets put back where the mask
// was left. `maskLeft` is set when a mask had no previous value to take:
// such an entry must not be saved (the mask would become the secret).
[[nodiscard]] McpServerEntry mergeEditedEntry(const Json &entry, const McpEditedConnector &previous,
                                              bool *maskLeft = nullptr);

// True when a pasted entry holds the mask as a key, header or environment value.
[[nodiscard]] bool mcpEntryHoldsMask(const McpServerEntry &entry);

} // namespace corvana
