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

} // namespace hh::bench
