#include "analysis/noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/magnitude.h"

namespace orl::analysis {

namespace {

// The loop over every point, made twice: for processors with AVX2 and for
// any x86-64, the choice made once at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORL_NOISE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORL_NOISE_CLONES
#endif

// The sum of squared residuals of y[first, last) about its least-squares
// straight line (centred index, so the two sums are independent); four
// points a step in one vector of GCC's (or clang's) extension.
ORL_NOISE_CLONES
double LineResidual(std::span<const double> y, std::size_t first, std::size_t last) {
    using V = double __attribute__((vector_size(32)));
    constexpr std::size_t kW = 4;
    const double m = static_cast<double>(last - first);
    const double mid = 0.5 * (m - 1);
    const V t0 = {-mid, 1 - mid, 2 - mid, 3 - mid};
    const double* p = y.data();
    V sy = {}, sty = {}, t = t0;
    std::size_t i = first;
    for (; i + kW <= last; i += kW) {
        V v;
        std::memcpy(&v, p + i, sizeof v);
        sy += v;
        sty += t * v;
        t += kW;
    }
    double sumY = (sy[0] + sy[1]) + (sy[2] + sy[3]), sumTY = (sty[0] + sty[1]) + (sty[2] + sty[3]);
    for (double ti = t[0]; i < last; ++i, ti += 1) {
        sumY += p[i];
        sumTY += ti * p[i];
    }
    // sum of (i - mid)^2 over the m points.
    const double stt = m * (m * m - 1) / 12;
    const double mean = sumY / m;
    const double slope = stt > 0 ? sumTY / stt : 0.0;
    V rr = {};
    t = t0;
    for (i = first; i + kW <= last; i += kW) {
        V v;
        std::memcpy(&v, p + i, sizeof v);
        const V r = v - mean - slope * t;
        rr += r * r;
        t += kW;
    }
    double rss = (rr[0] + rr[1]) + (rr[2] + rr[3]);
    for (double ti = t[0]; i < last; ++i, ti += 1) {
        const double r = p[i] - mean - slope * ti;
        rss += r * r;
    }
    return rss;
}

// sum_i (a_i - b_i)^2 over count values, in four lanes.
ORL_NOISE_CLONES
double SquaredDifference(const double* a, const double* b, std::size_t count) {
    using V = double __attribute__((vector_size(32)));
    constexpr std::size_t kW = 4;
    V acc = {};
    std::size_t i = 0;
    for (; i + kW <= count; i += kW) {
        V u, v;
        std::memcpy(&u, a + i, sizeof u);
        std::memcpy(&v, b + i, sizeof v);
        const V r = u - v;
        acc += r * r;
    }
    double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; i < count; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// The largest of count >= 1 values (a NaN is passed over unless it comes
// first, as std::max_element does), in four lanes.
double Largest(const double* y, std::size_t count) {
    constexpr std::size_t kW = 4;
    if (count < 2 * kW || std::isnan(y[0])) return *std::max_element(y, y + count);
    double lane[kW] = {y[0], y[1], y[2], y[3]};
    for (double& v : lane) v = std::isnan(v) ? y[0] : v;
    std::size_t i = kW;
    for (; i + kW <= count; i += kW)
        for (std::size_t l = 0; l < kW; ++l) lane[l] = y[i + l] > lane[l] ? y[i + l] : lane[l];
    double top = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
    for (; i < count; ++i) top = y[i] > top ? y[i] : top;
    return top;
}

// A sum of squares within this range lost nothing to an overflow or to
// squares below the normal doubles; outside it the values are brought near
// 1 and the sum is taken once more.
constexpr double kSafeSquaresLow = 0x1p-900;
constexpr double kSafeSquaresHigh = 0x1p+900;

bool SafeSquares(double sum) { return sum >= kSafeSquaresLow && sum <= kSafeSquaresHigh; }

// sqrt(the squared residuals about the block's straight line / (points -
// 2)) of y[first, last); `scratch` holds the block brought near 1 when its
// squares are out of range.
double BlockSigma(std::span<const double> y, std::size_t first, std::size_t last,
                  std::vector<double>& scratch) {
    const double dof = static_cast<double>(last - first - 2);
    const double rss = LineResidual(y, first, last);
    if (SafeSquares(rss)) return std::sqrt(rss / dof);
    const int e = MagnitudeExponent(y.subspan(first, last - first));
    if (e == 0) return std::sqrt(rss / dof);
    ScaledCopy(y.subspan(first, last - first), e, scratch);
    return std::ldexp(std::sqrt(LineResidual(scratch, 0, scratch.size()) / dof), e);
}

}  // namespace

double NoiseSigma(std::span<const double> y) {
    const std::size_t n = y.size();
    if (n < 8)
        throw AnalysisError("The noise of " + std::to_string(n) +
                            " points cannot be measured; 8 at least.");
    // Blocks of 32 to 256 points: short enough that most hold no line even
    // in a crowded spectrum, long enough for a steady sigma each.
    const std::size_t length = std::clamp<std::size_t>(n / 64, 32, 256);
    const std::size_t blocks = std::max<std::size_t>(1, n / length);
    std::vector<double> sigmas;
    sigmas.reserve(blocks);
    std::vector<double> scratch;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * n / blocks;
        const std::size_t last = (b + 1) * n / blocks;
        sigmas.push_back(BlockSigma(y, first, last, scratch));
    }
    const auto mid = sigmas.begin() + static_cast<std::ptrdiff_t>(sigmas.size() / 2);
    std::nth_element(sigmas.begin(), mid, sigmas.end());
    if (sigmas.size() % 2 == 1) return *mid;
    return 0.5 * (*mid + *std::max_element(sigmas.begin(), mid));
}

namespace {

// The block of BaselineRegions: about 16 blocks a moving-average window of
// 2 h + 1 points (single points for h < 16).
std::size_t RegionBlock(std::size_t h) { return std::max<std::size_t>(1, (2 * h + 1) / 16); }

// The sums of y over the blocks of `block` points (the last one clipped).
std::vector<double> BlockSumsOf(std::span<const double> y, std::size_t block) {
    const std::size_t n = y.size();
    std::vector<double> out((n + block - 1) / block);
    for (std::size_t b = 0; b < out.size(); ++b) {
        const std::size_t first = b * block, last = std::min(n, first + block);
        // Four sums side by side (independent chains of additions).
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            s0 += y[i];
            s1 += y[i + 1];
            s2 += y[i + 2];
            s3 += y[i + 3];
        }
        for (; i < last; ++i) s0 += y[i];
        out[b] = (s0 + s1) + (s2 + s3);
    }
    return out;
}

// BaselineRegions on the sums d of y - baseline over blocks of `block`
// points (n points in all, the last block clipped).
std::vector<Region> RegionsOfBlockSums(std::span<const double> y, std::span<const double> d,
                                       std::size_t block, std::size_t h,
                                       const BaselineRegionOptions& o) {
    const std::size_t n = y.size();
    const std::size_t nb = d.size();
    const std::size_t minRun = o.minRun ? o.minRun : 4 * h;
    // The window's half width in blocks (h itself on single points).
    const std::size_t hb = std::max<std::size_t>(1, (2 * h + 1) / block) / 2;
    const std::size_t wb = 2 * hb + 1;
    // The points of blocks [a, b).
    const auto pointsOf = [&](std::size_t a, std::size_t b) {
        return static_cast<double>(std::min(n, b * block) - std::min(n, a * block));
    };
    // The smoothed data's sigma from the means of disjoint windows of wb
    // whole blocks, about independent, where neighbouring smoothed values
    // are not (and a run of them would look too quiet).
    std::vector<double> samples;
    const std::size_t whole = n / block;
    for (std::size_t a = 0; a + wb <= whole; a += wb) {
        double sum = 0;
        for (std::size_t b = a; b < a + wb; ++b) sum += d[b];
        samples.push_back(sum / pointsOf(a, a + wb));
    }
    const double sigma = samples.size() >= 8
                             ? NoiseSigma(samples)
                             : NoiseSigma(y) / std::sqrt(static_cast<double>(wb * block));
    const double limit = o.k * sigma;
    // The widened runs of signal, in order, merged where they touch: each
    // widened on either side by its own length (at least by h), as a
    // Lorentzian's flanks carry on below the noise about as far again as
    // the part of it above.
    std::vector<Region> signal;
    const auto addSignal = [&](std::size_t firstBlock, std::size_t lastBlock) {
        const std::size_t first = firstBlock * block, last = std::min(n, lastBlock * block);
        const std::size_t widen = std::max(h, o.widenByRun ? last - first : 0);
        const Region r{first >= widen ? first - widen : 0, std::min(n, last + widen)};
        if (!signal.empty() && r.begin <= signal.back().end)
            signal.back().end = std::max(signal.back().end, r.end);
        else
            signal.push_back(r);
    };
    // One sweep of the moving sum over the blocks [b - hb, b + hb] clipped
    // to the data, a running sum, marking the signal blocks.
    double sum = 0;
    for (std::size_t b = 0; b < std::min(nb, hb); ++b) sum += d[b];
    std::size_t runStart = SIZE_MAX;
    for (std::size_t b = 0; b < nb; ++b) {
        if (b + hb < nb) sum += d[b + hb];
        if (b > hb) sum -= d[b - hb - 1];
        const std::size_t lo = b >= hb ? b - hb : 0;
        const bool isSignal = std::abs(sum) > limit * pointsOf(lo, std::min(nb, b + hb + 1));
        if (isSignal && runStart == SIZE_MAX) runStart = b;
        if (!isSignal && runStart != SIZE_MAX) {
            addSignal(runStart, b);
            runStart = SIZE_MAX;
        }
    }
    if (runStart != SIZE_MAX) addSignal(runStart, nb);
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

std::size_t HalfWindow(const BaselineRegionOptions& o, std::size_t n) {
    return o.halfWindow ? o.halfWindow : std::max<std::size_t>(4, n / 2048);
}

}  // namespace

std::vector<Region> BaselineRegions(std::span<const double> y, const BaselineRegionOptions& o) {
    const std::size_t n = y.size();
    if (n < 8) return {};
    if (o.baseline.empty()) return BaselineRegions(y, AlsBaselineCurve(y), o);
    if (o.baseline.size() != n)
        throw AnalysisError("The baseline has " + std::to_string(o.baseline.size()) +
                            " points, the spectrum " + std::to_string(n) + ".");
    // Values far from 1 are brought near it (the same regions, whose sums
    // of many points then stay within the doubles).
    const int e = MagnitudeExponent(std::max(LargestMagnitude(y), LargestMagnitude(o.baseline)));
    if (!SafeExponent(e)) {
        std::vector<double> ys, bs;
        ScaledCopy(y, e, ys);
        ScaledCopy(o.baseline, e, bs);
        BaselineRegionOptions scaled = o;
        scaled.baseline = bs;
        return BaselineRegions(ys, scaled);
    }
    const std::size_t h = HalfWindow(o, n);
    const std::size_t block = RegionBlock(h);
    std::vector<double> d = BlockSumsOf(y, block);
    const std::vector<double> base = BlockSumsOf(o.baseline, block);
    for (std::size_t b = 0; b < d.size(); ++b) d[b] -= base[b];
    return RegionsOfBlockSums(y, d, block, h, o);
}

std::vector<Region> BaselineRegions(std::span<const double> y, const AlsCurve& baseline,
                                    const BaselineRegionOptions& o) {
    const std::size_t n = y.size();
    if (n < 8) return {};
    if (baseline.points != n)
        throw AnalysisError("The baseline has " + std::to_string(baseline.points) +
                            " points, the spectrum " + std::to_string(n) + ".");
    const int e =
        MagnitudeExponent(std::max(LargestMagnitude(y), LargestMagnitude(baseline.values)));
    if (!SafeExponent(e)) {
        std::vector<double> ys;
        ScaledCopy(y, e, ys);
        AlsCurve scaled = baseline;
        ScaledCopy(baseline.values, e, scaled.values);
        return BaselineRegions(ys, scaled, o);
    }
    const std::size_t h = HalfWindow(o, n);
    const std::size_t block = RegionBlock(h);
    std::vector<double> d = BlockSumsOf(y, block);
    std::vector<double> base(d.size());
    baseline.BlockSums(block, base);
    for (std::size_t b = 0; b < d.size(); ++b) d[b] -= base[b];
    return RegionsOfBlockSums(y, d, block, h, o);
}

std::vector<Region> SignalFreeRegions(std::span<const double> y, const SignalFreeOptions& o) {
    const std::size_t n = y.size();
    if (n < 32) return {};
    // Values far from 1 are brought near it: the same points, whose squares
    // then stay within the doubles.
    if (const int e = MagnitudeExponent(y); !SafeExponent(e)) {
        std::vector<double> scaled;
        ScaledCopy(y, e, scaled);
        return SignalFreeRegions(scaled, o);
    }
    const double global = NoiseSigma(y);
    std::vector<char> signal(n, 0);
    const std::size_t shortWindow = std::min(
        n / 2, o.window ? std::max<std::size_t>(o.window, 8) : std::max<std::size_t>(16, n / 1024));
    if (!(global > 0) || !std::isfinite(global)) return {{0, n}};
    // The windows of a length m, half overlapping, the last one ending at
    // the data's end: their first points.
    const auto starts = [&](std::size_t m) {
        std::vector<std::size_t> out;
        const std::size_t step = std::max<std::size_t>(1, m / 2);
        for (std::size_t first = 0;; first += step) {
            const std::size_t a = first + m <= n ? first : n - m;
            out.push_back(a);
            if (a + m >= n) break;
        }
        return out;
    };
    // The noise where it is: the noise of a spectrum is not everywhere the
    // same (a digital filter's edges, a solvent's wings), so each window is
    // measured against the short windows' sigmas around it (a quarter of
    // them from the lowest, over 1/32 of the spectrum either side, brought
    // to the sigma it estimates), never below the sigma of the whole.
    const std::vector<std::size_t> shortStarts = starts(shortWindow);
    std::vector<double> shortSigma(shortStarts.size());
    const double dofShort = static_cast<double>(shortWindow - 2);
    for (std::size_t k = 0; k < shortStarts.size(); ++k)
        shortSigma[k] =
            std::sqrt(LineResidual(y, shortStarts[k], shortStarts[k] + shortWindow) / dofShort);
    const std::size_t reach =
        std::max<std::size_t>(16, n / 32 / std::max<std::size_t>(1, shortWindow / 2));
    const double quartileFactor = 1.0 - 0.674 / std::sqrt(2.0 * dofShort);
    std::vector<double> localSigma(shortStarts.size());
    std::vector<double> near;
    for (std::size_t k = 0; k < shortStarts.size(); ++k) {
        const std::size_t a = k >= reach ? k - reach : 0;
        const std::size_t b = std::min(shortStarts.size(), k + reach + 1);
        near.assign(shortSigma.begin() + static_cast<std::ptrdiff_t>(a),
                    shortSigma.begin() + static_cast<std::ptrdiff_t>(b));
        const auto q = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 4);
        std::nth_element(near.begin(), q, near.end());
        localSigma[k] = std::max(global, *q / quartileFactor);
    }
    // The local sigma at point i: that of the short window whose centre is
    // nearest.
    const std::size_t half = std::max<std::size_t>(1, shortWindow / 2);
    const auto sigmaAt = [&](std::size_t i) {
        const std::size_t k = i >= half ? std::min(shortStarts.size() - 1, (i - half) / half) : 0;
        return localSigma[k];
    };
    for (const std::size_t m : {shortWindow, std::min(n, 8 * shortWindow)}) {
        const double factor = 1.0 + o.standardErrors / std::sqrt(2.0 * static_cast<double>(m - 2));
        for (const std::size_t a : starts(m)) {
            const double limit = factor * sigmaAt(a + m / 2);
            if (LineResidual(y, a, a + m) > limit * limit * static_cast<double>(m - 2))
                std::fill(signal.begin() + static_cast<std::ptrdiff_t>(a),
                          signal.begin() + static_cast<std::ptrdiff_t>(a + m), 1);
        }
    }
    // The runs of signal, widened by their own length (at least half the
    // short window) and merged where they touch.
    std::vector<Region> runs;
    for (std::size_t i = 0; i < n;) {
        if (!signal[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && signal[j]) ++j;
        const std::size_t widen = std::clamp(j - i, shortWindow / 2, 4 * shortWindow);
        const Region r{i >= widen ? i - widen : 0, std::min(n, j + widen)};
        if (!runs.empty() && r.begin <= runs.back().end)
            runs.back().end = std::max(runs.back().end, r.end);
        else
            runs.push_back(r);
        i = j;
    }
    std::vector<Region> out;
    std::size_t from = 0;
    for (const Region& r : runs) {
        if (r.begin >= from + shortWindow) out.push_back({from, r.begin});
        from = std::max(from, r.end);
    }
    if (n >= from + shortWindow) out.push_back({from, n});
    return out;
}

namespace {

// The sum of squared residuals of `part` about its least-squares trend.
double TrendResidual(std::span<const double> part, Trend trend) {
    const Region all{0, part.size()};
    const ChebyshevPolynomial fit =
        FitPolynomialBaseline(part, {&all, 1}, trend == Trend::kLinear ? 1 : 2);
    // The trend's values a stretch at a time, in a buffer on the stack
    // rather than one of the region's size.
    constexpr std::size_t kStretch = 1024;
    std::array<double, kStretch> t{};
    double rss = 0;
    for (std::size_t first = 0; first < part.size(); first += kStretch) {
        const std::size_t count = std::min(kStretch, part.size() - first);
        fit.ValuesAt(first, std::span<double>(t.data(), count));
        rss += SquaredDifference(part.data() + first, t.data(), count);
    }
    return rss;
}

}  // namespace

double RegionNoise(std::span<const double> y, Region noise, Trend trend) {
    if (noise.end > y.size() || noise.size() < 4)
        throw AnalysisError("A noise region needs at least 4 points within the spectrum's " +
                            std::to_string(y.size()) + ".");
    const std::span<const double> part = y.subspan(noise.begin, noise.size());
    const double dof = static_cast<double>(part.size() - 1);
    const double rss = TrendResidual(part, trend);
    if (SafeSquares(rss)) return std::sqrt(rss / dof);
    // Squares beyond the doubles, or below the normal ones: the values
    // brought near 1 first.
    const int e = MagnitudeExponent(part);
    if (e == 0) return std::sqrt(rss / dof);
    std::vector<double> scaled;
    ScaledCopy(part, e, scaled);
    return std::ldexp(std::sqrt(TrendResidual(scaled, trend) / dof), e);
}

double SignalToNoise(std::span<const double> y, Region signal, Region noise, Trend trend) {
    if (signal.end > y.size() || signal.size() == 0)
        throw AnalysisError("The signal region is empty or outside the spectrum.");
    const double top = Largest(y.data() + signal.begin, signal.size());
    return top / (2.0 * RegionNoise(y, noise, trend));
}

}  // namespace orl::analysis
