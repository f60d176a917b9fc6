/*
 * Turns a span of axis values into a half-open run of point indices, rounding inward so that no
 * point outside the span is taken.
 */
#include "analysis/axis.h"

#include <algorithm>
#include <cmath>

namespace orl::analysis {

Region RegionOf(const Axis& axis, double a, double b, std::size_t n) {
    if (!(axis.dx != 0.0) || !std::isfinite(axis.dx) || n == 0) return {};
    double lo = axis.IndexOf(a);
    double hi = axis.IndexOf(b);
    if (lo > hi) std::swap(lo, hi);
    // Negated comparisons, so that a NaN index also ends here, before the casts.
    if (!(hi >= 0.0) || !(lo <= static_cast<double>(n - 1))) return {};
    const auto first = static_cast<std::size_t>(std::ceil(std::max(lo, 0.0)));
    const auto last = static_cast<std::size_t>(std::floor(std::min(hi, static_cast<double>(n - 1))));
    if (first > last) return {};
    return {first, last + 1};
}

}  // namespace orl::analysis
