#pragma once

#include "app/agent/engine/routing/keyword_fast_path.h"
#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace corvana {

class LocalToolExecutor;
class TenantScope;

struct FastPathResult
{
    QString text;
    QString tool;
    Json cards = Json::array(); // cards travel in the reply's data, never here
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

// The fast-path call for a model classification; none for the intents
// without one and for an extract whose "query" or "industry" is not a text.
[[nodiscard]] std::optional<FastPathRoute> resolveSemanticRoute(const QString &intent, const Json &extract);

// A tool text without its write-confirmation instructions; none when it has
// none. Fast paths show read results, never the draft protocol.
[[nodiscard]] std::optional<QString> stripWriteConfirmTail(const QString &text);

// What the user sees of a fast-path tool's reply; a reply not in the
// expected shape is shown unchanged.
[[nodiscard]] QString fastPathReplyText(const QString &tool, const QString &reply);

// The ten read tools a fast path may run; aliases do not widen the set.
[[nodiscard]] bool isFastPathTool(const QString &tool);

// Runs one fast-path tool for the router and words its reply for the user.
class FastPathExecutor
{
public:
    explicit FastPathExecutor(LocalToolExecutor *executor) : m_executor(executor) {}
    virtual ~FastPathExecutor() = default;

    // FastPathUnsupported for a tool outside the set or one the partner may
    // not use; the tool executor's own failures pass.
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
