#pragma once

#include "app/agent/config/partners/partner.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace corvana {

class LocalToolExecutor;
class TenantScope;

// One read tool and its arguments, chosen without a model.
struct FastPathRoute
{
    Json args = Json::object();
    QString intentLabel;
    QString tool;
};

struct FastPathResult
{
    QString text;
    QString tool;
};

// A tool the fast path does not run; the router words the refusal itself.
class FastPathUnsupported : public std::exception
{
public:
    explicit FastPathUnsupported(QString tool = {}) : m_tool(std::move(tool)) {}
    [[nodiscard]] const QString &tool() const { return m_tool; }
    [[nodiscard]] const char *what() const noexcept override { return "fast path unsupported"; }

private:
    QString m_tool;
};

// The phrase matchers of the quick chips and of the keyword fallback, and the
// route of a model classification. Until the phrase tables land they match
// nothing, so every turn goes on to the model steps.
[[nodiscard]] std::optional<FastPathRoute> matchQuickCommandPhrase(const QString &text);
[[nodiscard]] std::optional<FastPathRoute> matchKeywordFallback(const QString &text);
[[nodiscard]] std::optional<FastPathRoute> resolveSemanticRoute(const QString &intent, const Json &extract);

// Runs one fast-path tool for the router. This one runs none yet: every tool
// is refused with FastPathUnsupported.
class FastPathExecutor
{
public:
    explicit FastPathExecutor(LocalToolExecutor *executor) : m_executor(executor) {}
    virtual ~FastPathExecutor() = default;

    virtual QCoro::Task<FastPathResult> run(QString tool, Json args);

    void setPartnerConfig(std::optional<PartnerConfig> config) { m_partnerConfig = std::move(config); }
    [[nodiscard]] const std::optional<PartnerConfig> &partnerConfig() const { return m_partnerConfig; }
    // The space the running turn started in; its tool calls read that one.
    void setScope(std::shared_ptr<TenantScope> scope) { m_scope = std::move(scope); }
    [[nodiscard]] LocalToolExecutor *executor() const { return m_executor; }

protected:
    // One tool call of the turn, on the turn's space: an error envelope once
    // that space is no longer the current one, or when the turn has none.
    QCoro::Task<QString> executeTool(QString tool, Json args);

private:
    LocalToolExecutor *m_executor;
    std::optional<PartnerConfig> m_partnerConfig;
    std::shared_ptr<TenantScope> m_scope;
};

// The error envelope of a tool call made without a space (no sign-in).
[[nodiscard]] QString noScopeToolError();

} // namespace corvana
