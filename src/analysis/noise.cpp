#include "analysis/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <string>

#include "analysis/baseline.h"

namespace orl::analysis {

namespace {

// The sum of squared residuals of y[first, last) about its least-squares
// straight line (centred index, so the two sums are independent).
double LineResidual(std::span<const double> y, std::size_t first, std::size_t last) {
    const double m = static_cast<double>(last - first);
    const double mid = 0.5 * (m - 1);
    double sy = 0, sty = 0, stt = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double t = static_cast<double>(i - first) - mid;
        sy += y[i];
        sty += t * y[i];
        stt += t * t;
    }
    const double mean = sy / m;
    const double slope = stt > 0 ? sty / stt : 0.0;
    double rss = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double r = y[i] - mean - slope * (static_cast<double>(i - first) - mid);
        rss += r * r;
    }
    return rss;
}

}  // namespace

double NoiseSigma(std::span<const double> y) {
    const std::size_t n = y.size();
    if (n < 8) throw AnalysisError("The noise of " + std::to_string(n) + " points cannot be measured; 8 at least.");
    // Blocks of 32 to 256 points: short enough that most hold no line even
    // in a crowded spectrum, long enough for a steady sigma each.
    const std::size_t length = std::clamp<std::size_t>(n / 64, 32, 256);
    const std::size_t blocks = std::max<std::size_t>(1, n / length);
    std::vector<double> sigmas;
    sigmas.reserve(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * n / blocks;
        const std::size_t last = (b + 1) * n / blocks;
        sigmas.push_back(std::sqrt(LineResidual(y, first, last) / static_cast<double>(last - first - 2)));
    }
    const auto mid = sigmas.begin() + static_cast<std::ptrdiff_t>(sigmas.size() / 2);
    std::nth_element(sigmas.begin(), mid, sigmas.end());
    if (sigmas.size() % 2 == 1) return *mid;
    return 0.5 * (*mid + *std::max_element(sigmas.begin(), mid));
}

std::vector<Region> BaselineRegions(std::span<const double> y, const BaselineRegionOptions& o) {
    const std::size_t n = y.size();
    if (n < 8) return {};
    std::vector<double> own;
    std::span<const double> base = o.baseline;
    if (base.empty()) {
        own = AlsBaseline(y);
        base = own;
    }
    if (base.size() != n)
        throw AnalysisError("The baseline has " + std::to_string(base.size()) + " points, the spectrum " +
                            std::to_string(n) + ".");
    const std::size_t h = o.halfWindow ? o.halfWindow : std::max<std::size_t>(4, n / 2048);
    const std::size_t minRun = o.minRun ? o.minRun : 4 * h;
    const std::size_t stride = 2 * h + 1;
    // The mean of y - base over [a, b).
    const auto windowMean = [&](std::size_t a, std::size_t b) {
        // Four sums side by side (independent chains of additions).
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::size_t i = a;
        for (; i + 4 <= b; i += 4) {
            s0 += y[i] - base[i];
            s1 += y[i + 1] - base[i + 1];
            s2 += y[i + 2] - base[i + 2];
            s3 += y[i + 3] - base[i + 3];
        }
        for (; i < b; ++i) s0 += y[i] - base[i];
        return ((s0 + s1) + (s2 + s3)) / static_cast<double>(b - a);
    };
    // The smoothed data's sigma from the means of disjoint windows of
    // 2h + 1 points, about independent, where neighbouring smoothed values
    // are not (and a block of them would look too quiet).
    std::vector<double> samples;
    for (std::size_t a = 0; a + stride <= n; a += stride) samples.push_back(windowMean(a, a + stride));
    const double sigma = samples.size() >= 8 ? NoiseSigma(samples) : NoiseSigma(y) / std::sqrt(static_cast<double>(stride));
    const double limit = o.k * sigma;
    // One sweep of the moving average of 2h + 1 points (fewer at the ends),
    // a running sum, collecting the runs of signal points, each widened on
    // either side by its own length (at least by h): a Lorentzian's flanks
    // carry on below the noise about as far again as the part of it above.
    // The widened runs, in order, merged where they touch.
    std::vector<Region> signal;
    const auto addSignal = [&](std::size_t first, std::size_t last) {
        const std::size_t widen = std::max(h, o.widenByRun ? last - first : 0);
        const Region r{first >= widen ? first - widen : 0, std::min(n, last + widen)};
        if (!signal.empty() && r.begin <= signal.back().end) signal.back().end = std::max(signal.back().end, r.end);
        else signal.push_back(r);
    };
    // The moving sums over the window [i - h, i + h] clipped to the data,
    // marking the signal points: in kWays stretches of the points swept side
    // by side, each with its own running sum begun on its first window, so
    // that the chains of additions run at once.
    constexpr std::size_t kWays = 4;
    std::vector<unsigned char> isSignal(n);
    const auto d = [&](std::size_t i) { return y[i] - base[i]; };
    std::size_t at[kWays], end[kWays];
    double sums[kWays];
    for (std::size_t k = 0; k < kWays; ++k) {
        at[k] = k * n / kWays;
        end[k] = (k + 1) * n / kWays;
        // The window of at[k] less its last point, which the sweep adds.
        const std::size_t first = at[k] >= h ? at[k] - h : 0;
        double sum = 0;
        for (std::size_t i = first; i < std::min(n, at[k] + h); ++i) sum += d(i);
        sums[k] = sum;
    }
    const auto step = [&](std::size_t k) {
        const std::size_t i = at[k]++;
        double sum = sums[k];
        if (i + h < n) sum += d(i + h);
        if (i > h && i - h - 1 >= (k * n / kWays >= h ? k * n / kWays - h : 0)) sum -= d(i - h - 1);
        sums[k] = sum;
        const double count = static_cast<double>(std::min(n, i + h + 1) - (i >= h ? i - h : 0));
        isSignal[i] = std::abs(sum) > limit * count;
    };
    for (bool more = true; more;) {
        more = false;
        for (std::size_t k = 0; k < kWays; ++k) {
            if (at[k] < end[k]) {
                step(k);
                more = true;
            }
        }
    }
    std::size_t runStart = SIZE_MAX;
    for (std::size_t i = 0; i < n; ++i) {
        if (isSignal[i] && runStart == SIZE_MAX) runStart = i;
        if (!isSignal[i] && runStart != SIZE_MAX) {
            addSignal(runStart, i);
            runStart = SIZE_MAX;
        }
    }
    if (runStart != SIZE_MAX) addSignal(runStart, n);
    // The gaps between them, the short ones dropped.
    std::vector<Region> out;
    std::size_t from = 0;
    for (const Region& r : signal) {
        if (r.begin >= from + minRun && r.begin > from) out.push_back({from, r.begin});
        from = std::max(from, r.end);
    }
    if (n >= from + minRun && n > from) out.push_back({from, n});
    return out;
}

double RegionNoise(std::span<const double> y, Region noise, Trend trend) {
    if (noise.end > y.size() || noise.size() < 4)
        throw AnalysisError("A noise region needs at least 4 points within the spectrum's " +
                            std::to_string(y.size()) + ".");
    const std::span<const double> part = y.subspan(noise.begin, noise.size());
    const Region all{0, part.size()};
    const ChebyshevPolynomial fit = FitPolynomialBaseline(part, {&all, 1}, trend == Trend::kLinear ? 1 : 2);
    const std::vector<double> t = fit.Values();
    double rss = 0;
    for (std::size_t i = 0; i < part.size(); ++i) rss += (part[i] - t[i]) * (part[i] - t[i]);
    return std::sqrt(rss / static_cast<double>(part.size() - 1));
}

double SignalToNoise(std::span<const double> y, Region signal, Region noise, Trend trend) {
    if (signal.end > y.size() || signal.size() == 0)
        throw AnalysisError("The signal region is empty or outside the spectrum.");
    const double top = *std::max_element(y.begin() + static_cast<std::ptrdiff_t>(signal.begin),
                                         y.begin() + static_cast<std::ptrdiff_t>(signal.end));
    return top / (2.0 * RegionNoise(y, noise, trend));
}

}  // namespace orl::analysis
