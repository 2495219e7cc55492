/*
 * Carries an MCP connector's OAuth sign-in from the browser to the token exchange.
 * openAuthorizationPage stores connector id, redirect address and state in the preferences, and
 * McpOAuthDeepLink::handle or McpOAuthCallback::complete reads them back when the callback
 * arrives, so the page has to be opened first. Both check the parameters and the stored state
 * before completeMcpOAuth, and a successful exchange clears the entries. The deep link also keeps
 * a table of runs per code, so repeated links share one exchange, and announces success through
 * mcpOAuthChanges.
 */
#include "app/agent/mcp/mcp_oauth.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/agent/mcp/mcp_connector_api.h"
#include "app/agent/mcp/mcp_waiter.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/shell_registry.h"

#include <QHash>
#include <QUrlQuery>

#include <memory>

namespace corvana {

namespace {

const QString kDeepLinkTag = QStringLiteral("McpOAuthDeepLink");
// Counted from the start of the first handling: at 9,999 ms a finished run still answers a
// repeated code, at 10,000 ms it is dropped and the code is handled anew.
constexpr qint64 kDuplicateWindowMs = 10'000;

// One code's handling: its outcome once known; later copies of the link wait for it.
struct McpOAuthRun
{
    qint64 startedMs = 0;
    std::optional<McpOAuthDeepLinkOutcome> outcome;
    McpWakeups finished;
};

QHash<QString, std::shared_ptr<McpOAuthRun>> &oauthRuns()
{
    static QHash<QString, std::shared_ptr<McpOAuthRun>> runs;
    return runs;
}

// Keeps absent apart from empty: no "code" item gives nullopt, "code=" gives an empty string.
// parseOAuthCallbackParams relies on this, since it fills only absent values from the fragment.
std::optional<QString> oauthQueryValue(const QUrlQuery &query, const QString &name)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

bool oauthFilled(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

void removePendingSignIn()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    prefs.remove(kMcpOAuthConnectorIdKey);
    prefs.remove(kMcpOAuthRedirectUriKey);
    prefs.remove(kMcpOAuthStateKey);
}

// The callback's state against the stored one; an authorisation address that
// carried none stored none, and such a callback is taken with a warning.
bool oauthStateMatches(const QString &state, const QString &tag)
{
    const std::optional<QString> stored = PreferencesStore::instance().getString(kMcpOAuthStateKey);
    if (!stored || stored->isEmpty()) {
        Logger::warning(QStringLiteral("MCP OAuth 授权地址未带 state，回调未核对 state"), tag);
        return true;
    }
    // A mismatch leaves the stored sign-in in place in both callers, so the callback with the
    // right state can still finish it.
    return *stored == state;
}

// Needs a filled code and state, which handle has checked, as both are dereferenced untested.
// Exceptions are turned into an outcome here: one that escaped would keep handle from setting the
// run's outcome, and the waiters would stay suspended.
QCoro::Task<McpOAuthDeepLinkOutcome> handleOnce(QUrl url, McpOAuthCallbackParams params)
{
    Q_UNUSED(url);
    try {
        PreferencesStore &prefs = PreferencesStore::instance();
        const std::optional<QString> connectorId = prefs.getString(kMcpOAuthConnectorIdKey);
        const std::optional<QString> redirectUri = prefs.getString(kMcpOAuthRedirectUriKey);
        if (!oauthFilled(connectorId) || !redirectUri)
            co_return McpOAuthDeepLinkOutcome::missingContext;
        if (!oauthStateMatches(*params.state, kDeepLinkTag))
            co_return McpOAuthDeepLinkOutcome::missingContext;
        auto exchanging = completeMcpOAuth(*params.code, *connectorId, *redirectUri, *params.state);
        const std::optional<Json> answer = co_await exchanging;
        // The stored sign-in survives a failed exchange, so a link with another code can still be
        // tried against it.
        if (!answer)
            co_return McpOAuthDeepLinkOutcome::exchangeFailed;
        removePendingSignIn();
        notifyMcpOAuthChange(McpOAuthChange::authorized);
        // QCoro tasks start at once and run on after their Task object is gone, so the outcome is
        // returned without waiting for the health check. `authorized` goes out before the check
        // starts, `healthChecked` after it.
        auto checking = McpOAuthDeepLink::checkHealthInBackground(*connectorId);
        Q_UNUSED(checking);
        co_return McpOAuthDeepLinkOutcome::completed;
    } catch (...) {
        Logger::error(QStringLiteral("MCP OAuth 深链处理失败"), kDeepLinkTag, describeException(std::current_exception()));
        co_return McpOAuthDeepLinkOutcome::exception;
    }
}

} // namespace

McpOAuthChanges &mcpOAuthChanges()
{
    static McpOAuthChanges changes;
    return changes;
}

void notifyMcpOAuthChange(McpOAuthChange change)
{
    Q_EMIT mcpOAuthChanges().changed(change);
}

// A blank base falls back to webSiteUrl; otherwise one final "/" is cut, because the appended path
// brings its own.
QString mcpOAuthRedirectUri()
{
    QString base = AccountSettings::webSiteBaseUrl().trimmed();
    if (base.isEmpty())
        base = AccountSettings::webSiteUrl();
    else if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/mcp-oauth-callback");
}

bool isOpenableAuthorizationUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool openAuthorizationPage(const QString &authorizationUrl, const QString &connectorId, const QString &redirectUri)
{
    try {
        const QUrl url(authorizationUrl, QUrl::StrictMode);
        if (!isOpenableAuthorizationUrl(url)) {
            Logger::warning(QStringLiteral("MCP OAuth 授权地址不是 http(s) 地址，未打开"), QStringLiteral("McpSettings"));
            return false;
        }
        // The browser comes first: if it does not open, the entries of an earlier sign-in stay
        // untouched and its callback can still be matched.
        if (!openExternalUrl(url))
            return false;
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setString(kMcpOAuthConnectorIdKey, connectorId);
        prefs.setString(kMcpOAuthRedirectUriKey, redirectUri);
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // The removal matters: a state left from an earlier sign-in would make oauthStateMatches
        // refuse this one's callback.
        if (state.isEmpty())
            prefs.remove(kMcpOAuthStateKey);
        else
            prefs.setString(kMcpOAuthStateKey, state);
        return true;
    } catch (...) {
        Logger::error(QStringLiteral("打开 MCP OAuth 授权页失败"), QStringLiteral("McpSettings"),
                      describeException(std::current_exception()));
        return false;
    }
}

QString mcpOAuthOutcomeMessage(McpOAuthDeepLinkOutcome outcome)
{
    switch (outcome) {
    case McpOAuthDeepLinkOutcome::completed: return QStringLiteral("授权成功，连接器已更新");
    case McpOAuthDeepLinkOutcome::missingContext: return QStringLiteral("授权上下文缺失，请在本机重新发起授权");
    case McpOAuthDeepLinkOutcome::badParams: return QStringLiteral("回调参数缺失，请重新发起授权");
    case McpOAuthDeepLinkOutcome::providerError: return QStringLiteral("授权服务返回错误");
    case McpOAuthDeepLinkOutcome::providerRateLimited:
        return QStringLiteral("授权服务限流（slow_down），请稍候 30 秒后重新发起授权");
    case McpOAuthDeepLinkOutcome::exchangeFailed: return QStringLiteral("换取 token 失败，请重试或重新授权");
    case McpOAuthDeepLinkOutcome::exception: return QStringLiteral("授权处理异常，请重试");
    }
    return {};
}

namespace McpOAuthDeepLink {

// Provider errors and missing parameters are answered before the table of runs is touched, so only
// a link with a filled code and state gets a run. An address that is no MCP callback gives
// `exception` without a log line.
QCoro::Task<McpOAuthDeepLinkOutcome> handle(QUrl url)
{
    if (!isMcpOAuthCallback(url))
        co_return McpOAuthDeepLinkOutcome::exception;
    McpOAuthCallbackParams params;
    try {
        const QUrlQuery query(url);
        params.code = oauthQueryValue(query, QStringLiteral("code"));
        params.state = oauthQueryValue(query, QStringLiteral("state"));
        params.error = oauthQueryValue(query, QStringLiteral("error"));
        params.errorDescription = oauthQueryValue(query, QStringLiteral("error_description"));
    } catch (...) {
        Logger::error(QStringLiteral("MCP OAuth 深链处理失败"), kDeepLinkTag, describeException(std::current_exception()));
        co_return McpOAuthDeepLinkOutcome::exception;
    }
    // Tested before the code, because an error redirect usually carries none and would otherwise
    // come out as badParams.
    if (oauthFilled(params.error)) {
        QString line = QStringLiteral("MCP OAuth 深链返回错误: ") + *params.error;
        if (oauthFilled(params.errorDescription))
            line += QStringLiteral("（") + *params.errorDescription + QStringLiteral("）");
        Logger::warning(line, kDeepLinkTag);
        co_return *params.error == u"slow_down" ? McpOAuthDeepLinkOutcome::providerRateLimited
                                                : McpOAuthDeepLinkOutcome::providerError;
    }
    if (!oauthFilled(params.code) || !oauthFilled(params.state))
        co_return McpOAuthDeepLinkOutcome::badParams;

    // A doubled link shares the first one's handling, success or not.
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    auto &runs = oauthRuns();
    // Old runs are cleared when a link arrives; no timer does it. One without an outcome stays
    // however old it is, or a repeated code would start a second exchange.
    for (auto it = runs.begin(); it != runs.end();) {
        if (now - it.value()->startedMs >= kDuplicateWindowMs && it.value()->outcome)
            it = runs.erase(it);
        else
            ++it;
    }
    if (const auto found = runs.constFind(*params.code); found != runs.constEnd()) {
        // The pointer is copied because other links may change the hash during the wait, which
        // would invalidate `found`.
        const std::shared_ptr<McpOAuthRun> run = *found;
        while (!run->outcome)
            co_await nextWakeup(run->finished);
        co_return *run->outcome;
    }
    auto run = std::make_shared<McpOAuthRun>();
    run->startedMs = now;
    // Nothing suspends between the lookup and this insert, and the run is in place before the
    // exchange starts, so a second copy of the link finds it and waits.
    runs.insert(*params.code, run);
    auto handling = handleOnce(url, params);
    const McpOAuthDeepLinkOutcome outcome = co_await handling;
    // The outcome has to be set before the wake-up: a waiter that found it still empty would wait
    // again, with no further wake-up coming.
    run->outcome = outcome;
    run->finished.wakeAll();
    co_return outcome;
}

QCoro::Task<> checkHealthInBackground(QString connectorId)
{
    try {
        auto checking = checkMcpConnectorHealth(connectorId);
        co_await checking;
    } catch (...) {
        Logger::error(QStringLiteral("授权后 MCP 健康检查异常"), kDeepLinkTag, describeException(std::current_exception()));
    }
    notifyMcpOAuthChange(McpOAuthChange::healthChecked);
}

void resetForTests()
{
    oauthRuns().clear();
}

} // namespace McpOAuthDeepLink

McpOAuthCallbackParams parseOAuthCallbackParams(const QUrl &url)
{
    McpOAuthCallbackParams params;
    const QUrlQuery query(url);
    params.code = oauthQueryValue(query, QStringLiteral("code"));
    params.state = oauthQueryValue(query, QStringLiteral("state"));
    params.error = oauthQueryValue(query, QStringLiteral("error"));
    params.errorDescription = oauthQueryValue(query, QStringLiteral("error_description"));
    // Kept encoded so that values are decoded once, in oauthQueryValue: a "%26" inside a code
    // stays part of it instead of splitting the query.
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    // The fragment is read only when code or state is absent from the query; with both there, even
    // an error in the fragment is ignored.
    if ((!params.code || !params.state) && !fragment.isEmpty()) {
        const QString path = fragment.startsWith(QLatin1Char('/')) ? fragment : QLatin1Char('/') + fragment;
        // The fixed host only lets QUrl split path from query: "/cb?code=a&state=b" yields code
        // "a" and state "b".
        const QUrlQuery inner(QUrl(QStringLiteral("http://fragment.invalid") + path));
        auto fill = [&inner](std::optional<QString> &slot, const QString &name) {
            if (!slot)
                slot = oauthQueryValue(inner, name);
        };
        fill(params.code, QStringLiteral("code"));
        fill(params.state, QStringLiteral("state"));
        fill(params.error, QStringLiteral("error"));
        fill(params.errorDescription, QStringLiteral("error_description"));
    }
    return params;
}

namespace McpOAuthCallback {

// `apply` is called once, after the try block, so a caught exception reaches the page as an error
// state too. This path works apart from the deep link's table of runs and emits no mcpOAuthChanges
// event.
QCoro::Task<> complete(QUrl url, std::function<void(McpOAuthCallbackState)> apply)
{
    const QString tag = QStringLiteral("McpOAuthCallback");
    McpOAuthCallbackState state;
    try {
        const McpOAuthCallbackParams params = parseOAuthCallbackParams(url);
        PreferencesStore &prefs = PreferencesStore::instance();
        const std::optional<QString> connectorId = prefs.getString(kMcpOAuthConnectorIdKey);
        const std::optional<QString> redirectUri = prefs.getString(kMcpOAuthRedirectUriKey);
        if (params.error) {
            state.status = QStringLiteral("error");
            if (*params.error == u"slow_down")
                state.message = mcpOAuthOutcomeMessage(McpOAuthDeepLinkOutcome::providerRateLimited);
            else
                state.message = QStringLiteral("授权服务返回错误：")
                    + (oauthFilled(params.errorDescription) ? *params.errorDescription : *params.error);
        } else if (!oauthFilled(params.code) || !oauthFilled(params.state) || !oauthFilled(connectorId)
                   || !oauthFilled(redirectUri)) {
            state.status = QStringLiteral("error");
            state.message = mcpOAuthOutcomeMessage(McpOAuthDeepLinkOutcome::badParams);
        } else if (!oauthStateMatches(*params.state, tag)) {
            state.status = QStringLiteral("error");
            state.message = mcpOAuthOutcomeMessage(McpOAuthDeepLinkOutcome::missingContext);
        } else {
            auto exchanging = completeMcpOAuth(*params.code, *connectorId, *redirectUri, *params.state);
            const std::optional<Json> answer = co_await exchanging;
            // Cleared whether or not a token came back, unlike in handleOnce: the failure text
            // asks for a new sign-in, which stores its own entries. An exception in the exchange
            // skips this step.
            removePendingSignIn();
            if (answer) {
                state.status = QStringLiteral("success");
            } else {
                state.status = QStringLiteral("error");
                state.message = QStringLiteral("换取 token 失败，请重新授权");
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("MCP OAuth 回调失败"), tag, describeException(std::current_exception()));
        state.status = QStringLiteral("error");
        state.message = QStringLiteral("授权处理异常");
    }
    if (apply)
        apply(state);
}

} // namespace McpOAuthCallback

} // namespace corvana

#include "moc_mcp_oauth.cpp"
