#pragma once

// The middle of a benchmark's rounds: one slow round of a busy machine moves
// it less than it moves a mean.

#include <algorithm>
#include <vector>

namespace corvana::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace corvana::bench
