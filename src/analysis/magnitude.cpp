#include "analysis/magnitude.h"

#include <algorithm>

namespace orl::analysis {

double LargestMagnitude(std::span<const double> values) {
    double top = 0.0;
    for (const double v : values) {
        const double a = std::abs(v);
        if (a > top && std::isfinite(a)) top = a;
    }
    return top;
}

int MagnitudeExponent(double top) {
    if (!(top > 0.0) || !std::isfinite(top)) return 0;
    int e = 0;
    std::frexp(top, &e);
    return e;
}

void ScaledCopy(std::span<const double> values, int e, std::vector<double>& out) {
    out.resize(values.size());
    ScaledCopy(values, e, std::span<double>(out));
}

void ScaledCopy(std::span<const double> values, int e, std::span<double> out) {
    // Two steps for an exponent beyond a double's own range of powers of two
    // (a subnormal top needs 2^1074).
    const int half = e / 2;
    const double a = std::ldexp(1.0, -half), b = std::ldexp(1.0, half - e);
    std::transform(values.begin(), values.end(), out.begin(), [&](double v) { return v * a * b; });
}

}  // namespace orl::analysis
