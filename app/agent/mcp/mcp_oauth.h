#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

// What an open plugins page reloads quietly on.
enum class McpOAuthChange { authorized, healthChecked };

// One process-wide stream; events are not buffered.
class McpOAuthChanges : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed(corvana::McpOAuthChange change);
};
[[nodiscard]] McpOAuthChanges &mcpOAuthChanges();
void notifyMcpOAuthChange(McpOAuthChange change);

// The pending sign-in in the preferences, written only after the browser opened.
inline const QString kMcpOAuthConnectorIdKey = QStringLiteral("mcp_oauth_connector_id");
inline const QString kMcpOAuthRedirectUriKey = QStringLiteral("mcp_oauth_redirect_uri");
// The "state" of the authorisation address: a callback must bring the same one back.
inline const QString kMcpOAuthStateKey = QStringLiteral("mcp_oauth_state");

// The web-site base (one trailing "/" removed, else the product's web site) + "/mcp-oauth-callback".
[[nodiscard]] QString mcpOAuthRedirectUri();
// Opens an http(s) address in the browser and stores the pending sign-in
// only when it opened. Any other address is refused without a browser.
[[nodiscard]] bool openAuthorizationPage(const QString &authorizationUrl, const QString &connectorId,
                                         const QString &redirectUri);
// Whether the address may be handed to the browser at all.
[[nodiscard]] bool isOpenableAuthorizationUrl(const QUrl &url);

enum class McpOAuthDeepLinkOutcome {
    completed,
    missingContext,
    badParams,
    providerError,
    providerRateLimited,
    exchangeFailed,
    exception,
};
[[nodiscard]] QString mcpOAuthOutcomeMessage(McpOAuthDeepLinkOutcome outcome);

namespace McpOAuthDeepLink {
// Never throws. A code seen in the last 10 s gets the outcome of its first
// handling (awaited while that one runs), with no second exchange.
QCoro::Task<McpOAuthDeepLinkOutcome> handle(QUrl url);
// The health check after a sign-in or a key change; always ends in healthChecked.
QCoro::Task<> checkHealthInBackground(QString connectorId);
void resetForTests();
} // namespace McpOAuthDeepLink

struct McpOAuthCallbackParams
{
    std::optional<QString> code;
    std::optional<QString> state;
    std::optional<QString> error;
    std::optional<QString> errorDescription;
};
// The query, then the fragment read as a path with a query for what is still missing.
[[nodiscard]] McpOAuthCallbackParams parseOAuthCallbackParams(const QUrl &url);

struct McpOAuthCallbackState
{
    QString status = QStringLiteral("loading");
    QString message;
};

namespace McpOAuthCallback {
// The callback page's exchange; `apply` runs for every state change (the
// page drops it once gone).
QCoro::Task<> complete(QUrl url, std::function<void(McpOAuthCallbackState)> apply);
} // namespace McpOAuthCallback

} // namespace corvana
