/*
 * The matchers here find no route and run() refuses each tool, while executeTool gives derived
 * executors a guarded call into the local tool executor.
 */
#include "app/agent/engine/fast_path.h"

#include "app/agent/engine/local_tool_executor.h"
#include "app/agent/engine/tool_shared.h"
#include "app/data/local_db/tenant_scope.h"

namespace corvana {

std::optional<FastPathRoute> matchQuickCommandPhrase(const QString &)
{
    return std::nullopt;
}

std::optional<FastPathRoute> matchKeywordFallback(const QString &)
{
    return std::nullopt;
}

std::optional<FastPathRoute> resolveSemanticRoute(const QString &, const Json &)
{
    return std::nullopt;
}

QCoro::Task<FastPathResult> FastPathExecutor::run(QString tool, Json)
{
    // The co_return below is not reached, but it makes this a coroutine, so the exception surfaces
    // when the task is awaited.
    throw FastPathUnsupported(std::move(tool));
    co_return FastPathResult{};
}

QCoro::Task<QString> FastPathExecutor::executeTool(QString tool, Json args)
{
    if (!m_scope || !m_executor)
        co_return noScopeToolError();
    // This copy keeps the call on its space even if setScope replaces m_scope during the await.
    const TenantScope scope = *m_scope;
    auto running = m_executor->execute(std::move(tool), std::move(args), scope);
    const QString reply = co_await running;
    co_return reply;
}

QString noScopeToolError()
{
    return toolError(QStringLiteral("当前未登录空间，本次工具调用未执行。"));
}

} // namespace corvana
