// Automatic zero- and first-order phase.
//
// Method: the phase that maximises the real integral over the peak regions.
// The spectrum's baseline (its complex median) is taken off, the bins well
// above the noise (estimated from the median absolute deviation) are grouped
// into regions around the lines, and each region is summed to one complex
// number z_k at its frequency x_k (in units of the spectral width). For an
// isolated line the sum over a region symmetric about it keeps the
// absorption and cancels the dispersion, so arg(z_k) is the line's phase
// error; the straight line through the region's ends is taken off first, so
// that other lines' tails add nothing. The criterion
//   R(ph0, ph1) = Re sum_k w_k * u_k * exp(i * (ph0 + ph1 * x_k)),
// u_k = z_k / |z_k|, w_k = sqrt(|z_k|), has its maximum over ph0 in closed
// form (ph0 = -arg of the sum, value |sum|), so only ph1 is searched: a grid
// over the whole range then a golden-section refinement. Why this and not
// a whole-spectrum entropy minimisation: its cost after one pass over the
// bins is a few thousand numbers whatever the spectrum's size (1 M bins
// cost a few milliseconds), the ph1 search is exhaustive on a cheap function
// so it cannot stop in a local minimum, it is deterministic, and a baseline
// offset or the noise floor do not pull it (they are taken off or fall
// below the threshold). The square-root weight lets many small lines stand
// against one dominant (often distorted) solvent line.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "dsp/phase.h"

namespace orl::dsp {

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
constexpr double kMaxFirstDeg = 720.0;
constexpr double kGridStepDeg = 2.0;
// More regions than this: the largest are kept.
constexpr std::size_t kMaxRegions = 4000;
// Medians are taken on at most about this many bins (evenly spaced).
constexpr std::size_t kMedianSample = 1 << 16;
// A bin belongs to a line when its magnitude exceeds this many noise sigmas.
constexpr double kThresholdSigmas = 8.0;
// A rise of less than this many noise sigmas is noise, not a neighbour.
constexpr double kRiseSigmas = 4.0;
// ... and this part of the tallest line.
constexpr double kFloorOfTallest = 1e-3;
// A line's region reaches this many of its half-height half widths out.
constexpr std::size_t kHalfWidths = 4;

double Median(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

struct Region {
    std::complex<double> sum;
    double x;  // frequency / SW
};

// The summed regions of `s` (baseline taken off), largest kMaxRegions.
std::vector<Region> PeakRegions(const Spectrum& s) {
    const std::size_t n = s.size();
    const std::complex<double>* b = s.bins().data();
    const std::size_t stride = std::max<std::size_t>(1, n / kMedianSample);
    std::vector<double> re, im;
    re.reserve(n / stride + 1);
    im.reserve(n / stride + 1);
    for (std::size_t j = 0; j < n; j += stride) {
        re.push_back(b[j].real());
        im.push_back(b[j].imag());
    }
    const std::complex<double> base(Median(re), Median(im));
    for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = std::abs(re[i] - base.real());
        im[i] = std::abs(im[i] - base.imag());
    }
    // Noise sigma of one part: 1.4826 * median absolute deviation.
    const double sigma = 1.4826 * 0.5 * (Median(re) + Median(im));

    std::vector<double> mag(n);
    double top = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        mag[j] = std::abs(b[j] - base);
        top = std::max(top, mag[j]);
    }
    if (!(top > 0.0)) return {};
    // Noise-free data (sigma 0) still need a floor: a small part of the
    // tallest line.
    const double threshold = std::max(kThresholdSigmas * sigma, kFloorOfTallest * top);

    // Each local maximum above the threshold is a line: its region is
    // symmetric about it, kHalfWidths times the narrower of its half-height
    // half widths on either side (a side ends early where the magnitude rises
    // again: a neighbour).
    std::vector<Region> regions;
    const double nd = static_cast<double>(n);
    const double half = static_cast<double>(n / 2);
    for (std::size_t j = 1; j + 1 < n; ++j) {
        if (mag[j] <= threshold || mag[j] < mag[j - 1] || mag[j] <= mag[j + 1]) continue;
        // Half height must be reached on at least one side: a ripple on a
        // taller line's tail or a shoulder is not a line of its own.
        const double h = 0.5 * mag[j];
        std::size_t l = j;
        // A rise within the noise does not stop the walk down a flank.
        const double rise = kRiseSigmas * sigma;
        while (l > 0 && mag[l - 1] > h && mag[l - 1] <= mag[l] + rise) --l;
        std::size_t r = j;
        while (r + 1 < n && mag[r + 1] > h && mag[r + 1] <= mag[r] + rise) ++r;
        const bool leftDown = l > 0 && mag[l - 1] <= h;
        const bool rightDown = r + 1 < n && mag[r + 1] <= h;
        if (!leftDown && !rightDown) continue;
        const std::size_t hw = leftDown && rightDown ? std::min(j - l, r - j) : leftDown ? j - l : r - j;
        const std::size_t w = kHalfWidths * (hw + 1);
        const std::size_t lo = j > w ? j - w : 0;
        const std::size_t hi = std::min(n - 1, j + w);
        const std::size_t reach = std::min(j - lo, hi - j);
        if (reach < 2) continue;
        // The tallest in its own neighbourhood only: noise makes several
        // maxima on one line's top and flanks.
        bool tallest = true;
        for (std::size_t i = j - std::min(j, 2 * (hw + 1)); i <= std::min(n - 1, j + 2 * (hw + 1)) && tallest; ++i)
            tallest = mag[i] <= mag[j];
        if (!tallest) continue;
        // Less the straight line through the region's two ends (the mean of
        // three bins at each): the tails of other lines are nearly straight
        // here and would otherwise add their dispersion to this line's sum;
        // the line's own ends are symmetric, so they take away absorption
        // only.
        std::complex<double> ends;
        for (std::size_t i = 0; i < 3; ++i) ends += b[std::min(j - reach + i, j)] + b[std::max(j + reach - i, j)];
        ends /= 6.0;
        std::complex<double> sum;
        for (std::size_t i = j - reach; i <= j + reach; ++i) sum += b[i] - ends;
        if (std::abs(sum) > 0.0) regions.push_back({sum, (static_cast<double>(j) - half) / nd});
    }
    if (regions.size() > kMaxRegions) {
        std::nth_element(regions.begin(), regions.begin() + kMaxRegions, regions.end(),
                         [](const Region& a, const Region& c) { return std::abs(a.sum) > std::abs(c.sum); });
        regions.resize(kMaxRegions);
    }
    return regions;
}

// sum_k w_k u_k exp(i * ph1 * x_k), ph1 in degrees.
std::complex<double> Coherent(const std::vector<Region>& regions, double firstDeg) {
    std::complex<double> acc;
    for (const Region& r : regions) {
        const double mag = std::abs(r.sum);
        acc += (r.sum / mag) * std::sqrt(mag) * std::polar(1.0, firstDeg * kRadPerDeg * r.x);
    }
    return acc;
}

double Wrap180(double deg) {
    double d = std::remainder(deg, 360.0);
    if (d <= -180.0) d += 360.0;
    return d;
}

}  // namespace

Phase AutoPhase(const Spectrum& s) {
    const std::vector<Region> regions = s.size() < 8 ? std::vector<Region>() : PeakRegions(s);
    if (regions.empty()) return {AutoPhaseZero(s, 0.0), 0.0};
    if (regions.size() == 1) return {Wrap180(-std::arg(regions.front().sum) / kRadPerDeg), 0.0};

    // The grid: the largest |sum|, a slight preference for a small ph1 where
    // two are (nearly) equal, as with few lines the criterion repeats.
    double best = 0.0;
    double bestScore = -1.0;
    for (double ph1 = -kMaxFirstDeg; ph1 <= kMaxFirstDeg; ph1 += kGridStepDeg) {
        const double score = std::abs(Coherent(regions, ph1)) * (1.0 - 0.01 * std::abs(ph1) / kMaxFirstDeg);
        if (score > bestScore) {
            bestScore = score;
            best = ph1;
        }
    }
    // Golden-section search for the maximum of |sum| around the grid's best.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = best - kGridStepDeg;
    double c = best + kGridStepDeg;
    double x1 = c - g * (c - a);
    double x2 = a + g * (c - a);
    double f1 = std::abs(Coherent(regions, x1));
    double f2 = std::abs(Coherent(regions, x2));
    for (int it = 0; it < 40; ++it) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (c - a);
            f2 = std::abs(Coherent(regions, x2));
        } else {
            c = x2;
            x2 = x1;
            f2 = f1;
            x1 = c - g * (c - a);
            f1 = std::abs(Coherent(regions, x1));
        }
    }
    const double firstDeg = std::clamp(0.5 * (a + c), -kMaxFirstDeg, kMaxFirstDeg);
    const double zeroDeg = -std::arg(Coherent(regions, firstDeg)) / kRadPerDeg;
    return {Wrap180(zeroDeg), firstDeg};
}

}  // namespace orl::dsp
