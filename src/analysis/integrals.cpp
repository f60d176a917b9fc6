#include "analysis/integrals.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/magnitude.h"

namespace orl::analysis {

double Integral(std::span<const double> y, const Axis& axis, double from, double to) {
    const std::size_t n = y.size();
    if (n < 2 || !(axis.dx != 0.0)) return 0.0;
    double a = axis.IndexOf(from), b = axis.IndexOf(to);
    if (a > b) std::swap(a, b);
    const double last = static_cast<double>(n - 1);
    a = std::clamp(a, 0.0, last);
    b = std::clamp(b, 0.0, last);
    if (!(b > a)) return 0.0;
    // Values far from 1 are brought near it, so that their sum stays within
    // the doubles (and the area below them keeps its digits); the area is
    // scaled back.
    {
        const auto first = static_cast<std::size_t>(std::floor(a));
        const std::size_t end = std::min(n, static_cast<std::size_t>(std::floor(b)) + 2);
        const std::span<const double> covered = y.subspan(first, end - first);
        if (const int e = MagnitudeExponent(covered); !SafeExponent(e)) {
            std::vector<double> scaled(n, 0.0);
            ScaledCopy(covered, e, std::span<double>(scaled).subspan(first, covered.size()));
            return std::ldexp(Integral(scaled, axis, from, to), e);
        }
    }
    // The area of the straight piece over [k, k + 1] from s to e.
    const auto piece = [&](std::size_t k, double s, double e) {
        const double y0 = y[k], y1 = y[std::min(k + 1, n - 1)];
        return (e - s) * (y0 + (y1 - y0) * (0.5 * (s + e) - static_cast<double>(k)));
    };
    const auto ka = static_cast<std::size_t>(std::floor(a));
    const auto kb = static_cast<std::size_t>(std::floor(b));
    double sum = 0;
    if (ka == kb) {
        sum = piece(ka, a, b);
    } else {
        sum = piece(ka, a, static_cast<double>(ka + 1));
        for (std::size_t k = ka + 1; k < kb; ++k) sum += 0.5 * (y[k] + y[k + 1]);
        if (b > static_cast<double>(kb)) sum += piece(kb, static_cast<double>(kb), b);
    }
    return sum * std::abs(axis.dx);
}

std::vector<double> RunningIntegral(std::span<const double> y, const Axis& axis, Region region) {
    if (region.end > y.size() || region.begin > region.end)
        throw AnalysisError("The integral region " + std::to_string(region.begin) + ".." +
                            std::to_string(region.end) + " lies outside the spectrum's " +
                            std::to_string(y.size()) + " points.");
    std::vector<double> out(region.size());
    if (out.empty()) return out;
    const double w = 0.5 * std::abs(axis.dx);
    // Values far from 1 brought near it, the curve scaled back.
    std::span<const double> values = y.subspan(region.begin, region.size());
    std::vector<double> scaled;
    int e = MagnitudeExponent(values);
    if (SafeExponent(e)) {
        e = 0;
    } else {
        ScaledCopy(values, e, scaled);
        values = scaled;
    }
    double sum = 0;
    out[0] = 0;
    for (std::size_t k = 1; k < out.size(); ++k) {
        sum += values[k - 1] + values[k];
        out[k] = e == 0 ? sum * w : std::ldexp(sum * w, e);
    }
    return out;
}

std::vector<double> NormaliseIntegrals(std::span<const double> values, std::size_t reference, double nuclei) {
    if (reference >= values.size() || values[reference] == 0.0 || !std::isfinite(values[reference]))
        throw AnalysisError("The reference integral is missing or 0.");
    const double f = nuclei / values[reference];
    std::vector<double> out(values.size());
    // A reference so small (or large) that its factor leaves the normal
    // doubles: each value's ratio to it instead.
    const bool ratio = !std::isnormal(f);
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = ratio ? values[i] / values[reference] * nuclei : values[i] * f;
    return out;
}

}  // namespace orl::analysis
