#include "app/agent/engine/fast_path.h"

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
    throw FastPathUnsupported(std::move(tool));
    co_return FastPathResult{};
}

} // namespace corvana
