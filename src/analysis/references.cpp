#include "analysis/references.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "analysis/noise.h"
#include "analysis/peaks.h"

namespace orl::analysis {

namespace {

constexpr std::array<ReferenceSignal, 15> kSignals{{
    {"TMS", "1H", 0.0},
    {"TMS", "13C", 0.0},
    {"CDCl3", "1H", 7.26},
    {"CDCl3", "13C", 77.16},
    {"DMSO-d6", "1H", 2.50},
    {"DMSO-d6", "13C", 39.52},
    {"D2O", "1H", 4.79},
    {"CD3OD", "1H", 3.31},
    {"CD3OD", "13C", 49.00},
    {"acetone-d6", "1H", 2.05},
    {"acetone-d6", "13C", 29.84},
    {"C6D6", "1H", 7.16},
    {"C6D6", "13C", 128.06},
    {"CD3CN", "1H", 1.94},
    {"CD3CN", "13C", 1.32},
}};

std::string_view CanonicalNucleus(std::string_view nucleus) {
    if (nucleus == "H1") return "1H";
    if (nucleus == "C13") return "13C";
    return nucleus;
}

}  // namespace

std::span<const ReferenceSignal> ReferenceSignals() { return kSignals; }

std::vector<ReferenceSignal> ReferenceSignalsOf(std::string_view nucleus) {
    const std::string_view n = CanonicalNucleus(nucleus);
    std::vector<ReferenceSignal> out;
    for (const ReferenceSignal& s : kSignals)
        if (s.nucleus == n) out.push_back(s);
    return out;
}

std::optional<ReferenceSignal> FindReferenceSignal(std::string_view name, std::string_view nucleus) {
    const std::string_view n = CanonicalNucleus(nucleus);
    for (const ReferenceSignal& s : kSignals)
        if (s.name == name && s.nucleus == n) return s;
    return std::nullopt;
}

std::optional<Referencing> SnapReference(std::span<const double> y, const Axis& axis, double clickedX,
                                         double halfWidth, double targetX) {
    const Region r = RegionOf(axis, clickedX - halfWidth, clickedX + halfWidth, y.size());
    if (y.size() < 3 || r.size() == 0) return std::nullopt;
    std::optional<std::size_t> best;
    const std::size_t first = std::max<std::size_t>(r.begin, 1);
    const std::size_t last = std::min(r.end, y.size() - 1);
    for (std::size_t i = first; i < last; ++i)
        if (y[i] > y[i - 1] && y[i] >= y[i + 1] && (!best || y[i] > y[*best])) best = i;
    if (!best) return std::nullopt;
    const double x = axis.At(static_cast<double>(*best) + InterpolatePeakTop(y, *best).offset);
    return Referencing{x, targetX - x};
}

double ReferenceSearchHalfWidth(const Axis& ppmAxis) {
    return std::max(kReferenceSearchPpm, kReferenceSearchBins * std::abs(ppmAxis.dx));
}

std::optional<Referencing> SnapReferenceToLine(std::span<const double> y, const Axis& ppmAxis,
                                               double where, double targetPpm) {
    // Fewer points than NoiseSigma measures have no noise to stand above.
    constexpr std::size_t kNoisePoints = 8;
    if (y.size() < kNoisePoints || !(ppmAxis.dx != 0.0) || !std::isfinite(ppmAxis.dx))
        return std::nullopt;
    const double halfWidth = ReferenceSearchHalfWidth(ppmAxis);
    const Region window = RegionOf(ppmAxis, where - halfWidth, where + halfWidth, y.size());
    // The local maxima in the window, the tallest first; the first of them
    // that stands out of the noise is the line: its top stands the least
    // height above the window's median (a ripple of the noise does not), and
    // the data fall that far below it on both sides before they rise above
    // it (a ripple on the flank of a line beyond the window does not).
    std::vector<std::size_t> tops;
    for (std::size_t i = std::max<std::size_t>(window.begin, 1);
         i < std::min(window.end, y.size() - 1); ++i)
        if (y[i] > y[i - 1] && y[i] >= y[i + 1]) tops.push_back(i);
    std::stable_sort(tops.begin(), tops.end(),
                     [&](std::size_t a, std::size_t b) { return y[a] > y[b]; });
    if (tops.empty()) return std::nullopt;
    const double least = kReferenceLineSigmas * NoiseSigma(y);
    std::vector<double> part(y.begin() + static_cast<std::ptrdiff_t>(window.begin),
                             y.begin() + static_cast<std::ptrdiff_t>(window.end));
    const auto mid = part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2);
    std::nth_element(part.begin(), mid, part.end());
    const double median = *mid;
    for (const std::size_t i : tops) {
        if (!(y[i] - median >= least)) break;  // the rest are lower still
        if (!IsProminent(y, i, least)) continue;
        const double x = ppmAxis.At(static_cast<double>(i) + InterpolatePeakTop(y, i).offset);
        return Referencing{x, targetPpm - x};
    }
    return std::nullopt;
}

}  // namespace orl::analysis
