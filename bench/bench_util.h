#pragma once
// Small helpers the bench programs share.
#include <algorithm>
#include <vector>

namespace hh::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The value below which the share q (0..1) of the samples lie; q = 1 gives the largest.
inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<size_t>(q * double(v.size() - 1) + 0.5);
    return v[std::min(rank, v.size() - 1)];
}

} // namespace hh::bench
