/*
 * Maps text to a fixed-length vector by hashing adjacent character pairs; both async entry points
 * simply return embed().
 */
#include "app/agent/llm/bigram_embedder.h"

#include <cmath>
#include <cstdint>

namespace corvana {

std::vector<double> BigramEmbedder::embed(const QString &text)
{
    std::vector<double> v(dimensions, 0.0);
    const QString folded = text.toLower().simplified();
    // Text folding to fewer than two units gives the zero vector.
    for (qsizetype j = 0; j + 1 < folded.size(); ++j) {
        // 32-bit FNV-1a over the two UTF-16 units.
        std::uint32_t hash = 2166136261u;
        for (qsizetype k = j; k < j + 2; ++k) {
            hash ^= folded[k].unicode();
            hash *= 16777619u;
        }
        const auto s = static_cast<std::int32_t>(hash);
        // Widened before negating, since -2147483648 has no positive 32-bit counterpart. A hash
        // read as -130 subtracts 1 from slot 2.
        const std::int64_t magnitude = s < 0 ? -static_cast<std::int64_t>(s) : s;
        v[static_cast<size_t>(magnitude % dimensions)] += s >= 0 ? 1.0 : -1.0;
    }
    double squares = 0;
    for (double x : v)
        squares += x * x;
    // The zero vector stays as it is; dividing would yield NaN.
    if (squares > 0) {
        const double norm = std::sqrt(squares);
        for (double &x : v)
            x /= norm;
    }
    return v;
}

QCoro::Task<std::vector<double>> BigramEmbedder::embedQuery(QString text)
{
    co_return embed(text);
}

QCoro::Task<std::vector<double>> BigramEmbedder::embedPassage(QString text)
{
    co_return embed(text);
}

} // namespace corvana
