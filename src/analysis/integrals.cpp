/*
 * Integrates a spectrum by the trapezoid rule in units of points, applying |dx| last, and rescales
 * lists of integrals by one common factor. The functions share no state.
 */
#include "analysis/integrals.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orl::analysis {

double Integral(std::span<const double> y, const Axis& axis, double from, double to) {
    const std::size_t n = y.size();
    if (n < 2 || !(axis.dx != 0.0)) return 0.0;
    double a = axis.IndexOf(from), b = axis.IndexOf(to);
    if (a > b) std::swap(a, b);
    const double last = static_cast<double>(n - 1);
    // Limits that both lie beyond the same end clamp to one index, so the test below returns 0.
    a = std::clamp(a, 0.0, last);
    b = std::clamp(b, 0.0, last);
    if (!(b > a)) return 0.0;
    // The area of the straight piece over [k, k + 1] from s to e.
    const auto piece = [&](std::size_t k, double s, double e) {
        // Width times the line's height midway between s and e, exact for a straight piece: y of 2
        // and 4 at points 0 and 1, with s 0.5 and e 1, gives 0.5 * 3.5 = 1.75.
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
        // When b falls exactly on point kb, the area up to it is already in the sum.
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
    double sum = 0;
    out[0] = 0;
    for (std::size_t k = 1; k < out.size(); ++k) {
        const std::size_t i = region.begin + k;
        // The trapezoids' factor 1/2 sits in w, so sum holds doubled areas: y of 1, 3, 5 with dx 1
        // gives 0, 2, 6.
        sum += y[i - 1] + y[i];
        out[k] = sum * w;
    }
    return out;
}

std::vector<double> NormaliseIntegrals(std::span<const double> values, std::size_t reference, double nuclei) {
    if (reference >= values.size() || values[reference] == 0.0 || !std::isfinite(values[reference]))
        throw AnalysisError("The reference integral is missing or 0.");
    const double f = nuclei / values[reference];
    std::vector<double> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i] * f;
    return out;
}

}  // namespace orl::analysis
