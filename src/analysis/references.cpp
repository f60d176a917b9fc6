#include "analysis/references.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "analysis/noise.h"
#include "analysis/peaks.h"

namespace orl::analysis {

namespace {

// The C-D couplings: CDCl3 32.0 Hz (1:1:1), DMSO-d6 21.0 Hz (septet),
// CD3OD 21.4, acetone-d6 19.4, C6D6 24.3 (1:1:1), CD3CN 21.0, CD2Cl2 27.2
// (quintet). The residual protons' quintets (J(H,D) about 2 Hz) have their
// tallest line at the centre: taken alone.
constexpr std::array<ReferenceSignal, 17> kSignals{{
    {"TMS", "1H", 0.0},
    {"TMS", "13C", 0.0},
    {"CDCl3", "1H", 7.26},
    {"CDCl3", "13C", 77.16, 3, 32.0},
    {"DMSO-d6", "1H", 2.50},
    {"DMSO-d6", "13C", 39.52, 7, 21.0},
    {"D2O", "1H", 4.79},
    {"CD3OD", "1H", 3.31},
    {"CD3OD", "13C", 49.00, 7, 21.4},
    {"acetone-d6", "1H", 2.05},
    {"acetone-d6", "13C", 29.84, 7, 19.4},
    {"C6D6", "1H", 7.16},
    {"C6D6", "13C", 128.06, 3, 24.3},
    {"CD3CN", "1H", 1.94},
    {"CD3CN", "13C", 1.32, 7, 21.0},
    {"CD2Cl2", "1H", 5.32},
    {"CD2Cl2", "13C", 53.84, 5, 27.2},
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
    // The end points are left out because the test below reads both neighbours.
    const std::size_t first = std::max<std::size_t>(r.begin, 1);
    const std::size_t last = std::min(r.end, y.size() - 1);
    // The tallest maximum wins, not the closest to the click; of equal ones, the first.
    for (std::size_t i = first; i < last; ++i)
        if (y[i] > y[i - 1] && y[i] >= y[i + 1] && (!best || y[i] > y[*best])) best = i;
    if (!best) return std::nullopt;
    const double x = axis.At(static_cast<double>(*best) + InterpolatePeakTop(y, *best).offset);
    // A line read at 7.20 with a target of 7.26 gives a shift of +0.06.
    return Referencing{x, targetX - x};
}

double ReferenceSearchHalfWidth(const Axis& ppmAxis) {
    return std::max(kReferenceSearchPpm, kReferenceSearchBins * std::abs(ppmAxis.dx));
}

namespace {

// A line that stands out of the noise: its top (interpolated) on the axis
// and its height.
struct Line {
    double x = 0.0;
    double height = 0.0;
};

// The lines within +-halfWidth of `where`, the tallest first, by the rule of
// SnapReferenceToLine: local maxima whose top stands `least` above the
// window's median and that are prominent by as much. Empty for an axis of
// step 0 or not finite, or fewer than 8 points.
std::vector<Line> LinesNear(std::span<const double> y, const Axis& ppmAxis, double where,
                            double halfWidth, double least) {
    // Fewer points than NoiseSigma measures have no noise to stand above.
    constexpr std::size_t kNoisePoints = 8;
    std::vector<Line> lines;
    if (y.size() < kNoisePoints || !(ppmAxis.dx != 0.0) || !std::isfinite(ppmAxis.dx)) return lines;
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
    if (tops.empty()) return lines;
    std::vector<double> part(y.begin() + static_cast<std::ptrdiff_t>(window.begin),
                             y.begin() + static_cast<std::ptrdiff_t>(window.end));
    const auto mid = part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2);
    std::nth_element(part.begin(), mid, part.end());
    const double median = *mid;
    for (const std::size_t i : tops) {
        if (!(y[i] - median >= least)) break;  // the rest are lower still
        if (!IsProminent(y, i, least)) continue;
        lines.push_back(
            Line{ppmAxis.At(static_cast<double>(i) + InterpolatePeakTop(y, i).offset), y[i]});
    }
    return lines;
}

}  // namespace

std::optional<Referencing> SnapReferenceToLine(std::span<const double> y, const Axis& ppmAxis,
                                               double where, double targetPpm) {
    if (y.size() < 8) return std::nullopt;
    const std::vector<Line> lines = LinesNear(y, ppmAxis, where, ReferenceSearchHalfWidth(ppmAxis),
                                              kReferenceLineSigmas * NoiseSigma(y));
    if (lines.empty()) return std::nullopt;
    return Referencing{lines.front().x, targetPpm - lines.front().x};
}

std::optional<AutoReferencing> AutoReference(std::span<const double> y, const Axis& ppmAxis,
                                             std::string_view nucleus, std::string_view solvent,
                                             double mhz) {
    if (y.size() < 8 || !(ppmAxis.dx != 0.0) || !std::isfinite(ppmAxis.dx)) return std::nullopt;
    const bool proton = CanonicalNucleus(nucleus) == "1H";
    const double least = kReferenceLineSigmas * NoiseSigma(y);
    const auto nearest = [](const std::vector<Line>& lines, double ppm) {
        return *std::min_element(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
            return std::abs(a.x - ppm) < std::abs(b.x - ppm);
        });
    };
    if (const auto tms = FindReferenceSignal("TMS", nucleus)) {
        const std::vector<Line> lines =
            LinesNear(y, ppmAxis, 0.0, proton ? kAutoTmsPpm1H : kAutoTmsPpm13C, least);
        // TMS is added to be seen: its line a hundredth of the tallest at
        // least (a trace of grease or a ripple near 0 ppm is not it).
        const double tallest = *std::max_element(y.begin(), y.end());
        std::vector<Line> tall;
        for (const Line& l : lines)
            if (l.height >= kAutoTmsFraction * tallest) tall.push_back(l);
        if (!tall.empty()) {
            const Line line = nearest(tall, 0.0);
            return AutoReferencing{*tms, Referencing{line.x, -line.x}, 1};
        }
    }
    const std::optional<ReferenceSignal> signal = FindReferenceSignal(solvent, nucleus);
    if (!signal) return std::nullopt;
    const std::vector<Line> lines =
        LinesNear(y, ppmAxis, signal->ppm, proton ? kAutoSolventPpm1H : kAutoSolventPpm13C, least);
    if (lines.empty()) return std::nullopt;
    // A multiplet: the line with the most pairs of neighbours at +-kJ (a
    // tenth of J and two bins their tolerance), the nearer the expected shift
    // of two with as many; its centre the mean of the pairs found.
    if (signal->lines > 1 && mhz > 0.0 && std::isfinite(mhz)) {
        const double j = signal->couplingHz / mhz;
        const double tolerance = 0.1 * j + 2.0 * std::abs(ppmAxis.dx);
        const auto at = [&](double x) -> std::optional<double> {
            std::optional<double> found;
            for (const Line& l : lines)
                if (std::abs(l.x - x) <= tolerance &&
                    (!found || std::abs(l.x - x) < std::abs(*found - x)))
                    found = l.x;
            return found;
        };
        int bestPairs = 0;
        double bestCentre = 0.0;
        for (const Line& c : lines) {
            int pairs = 0;
            double sum = c.x;
            for (int k = 1; k <= (signal->lines - 1) / 2; ++k) {
                const auto low = at(c.x - k * j), high = at(c.x + k * j);
                if (!low || !high) break;
                ++pairs;
                sum += *low + *high;
            }
            const double centre = sum / (1 + 2 * pairs);
            if (pairs > bestPairs ||
                (pairs == bestPairs && pairs > 0 &&
                 std::abs(centre - signal->ppm) < std::abs(bestCentre - signal->ppm))) {
                bestPairs = pairs;
                bestCentre = centre;
            }
        }
        if (bestPairs > 0)
            return AutoReferencing{*signal, Referencing{bestCentre, signal->ppm - bestCentre},
                                   1 + 2 * bestPairs};
    }
    // A singlet (or a multiplet whose centre is its tallest line): the
    // tallest line, as SnapReferenceToLine takes it.
    const Line line = lines.front();
    return AutoReferencing{*signal, Referencing{line.x, signal->ppm - line.x}, 1};
}

}  // namespace orl::analysis
