#include "analysis/peaks.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "analysis/magnitude.h"
#include "analysis/noise.h"

namespace orl::analysis {

namespace {

// The points of the local baseline's blocks and of its window's half width.
constexpr std::size_t kBaselineBlocks = 8;  // blocks a half window
constexpr std::size_t kBaselineWindowDivisor = 64;
constexpr std::size_t kBaselineLeastHalfWindow = 16;
constexpr double kBaselineWidths = 4.0;
// The broad baseline's window, which the widths are measured from, in the
// local baseline's.
constexpr std::size_t kBroadWindows = 4;
// The least reach of the dips, in points.
constexpr std::size_t kLeastDipReach = 64;
// The taller lines whose artefacts are looked at, the tallest first.
constexpr std::size_t kArtefactLines = 64;
constexpr double kArtefactWidths = 2.0;

// One side of a peak's half-height width (dir -1 or +1) on the data `v`
// (sign applied by the caller through `sign`): the crossing of `half` as a
// fractional index, or, when the data rise again by more than `rise` above
// their least value (a neighbour) or rise above `top` or reach the end first,
// the place of that least value and `resolved` false.
struct Side {
    double at = 0.0;
    bool resolved = false;
};

Side HalfSide(std::span<const double> v, std::size_t i, double half, double top, double rise,
              int dir, double sign) {
    std::size_t j = i;
    double least = sign * v[i];
    std::size_t leastAt = i;
    while (true) {
        if (dir < 0 ? j == 0 : j + 1 == v.size()) return {static_cast<double>(leastAt), false};
        const std::size_t k = dir < 0 ? j - 1 : j + 1;
        const double a = sign * v[j], b = sign * v[k];
        if (b <= half) {
            // a > half here (the walk goes on only above it), so t is in
            // (0, 1]; clamped all the same.
            const double t = a > b ? std::clamp((a - half) / (a - b), 0.0, 1.0) : 0.0;
            return {static_cast<double>(j) + dir * t, true};
        }
        if (b > top || b - least > rise) return {static_cast<double>(leastAt), false};
        if (b < least) {
            least = b;
            leastAt = k;
        }
        j = k;
    }
}

// A peak candidate on the scaled data.
struct Candidate {
    std::size_t index = 0;
    bool negative = false;
    PeakTop top;
    double base = 0.0;
    double above = 0.0;  // the height above the baseline (below, negative peaks), > 0
    double widthPoints = 0.0;
    bool unresolved = false;
};

// The local maxima of v standing `threshold` above the baseline, of the
// prominence and the least width, between first and last (and the minima
// with negativeToo), with their tops and widths.
std::vector<Candidate> Candidates(std::span<const double> v, std::span<const double> base,
                                  std::span<const double> broad, double threshold,
                                  double prominence, bool negativeToo, std::size_t first,
                                  std::size_t last, double minWidth) {
    std::vector<Candidate> found;
    for (std::size_t i = first; i < last; ++i) {
        const double x = v[i];
        bool negative = false;
        if (x - base[i] >= threshold && x > v[i - 1] && x >= v[i + 1]) {
            if (prominence > 0 && !IsProminent(v, i, prominence)) continue;
        } else if (negativeToo && base[i] - x >= threshold && x < v[i - 1] && x <= v[i + 1]) {
            if (prominence > 0 && !IsProminent(v, i, prominence, true)) continue;
            negative = true;
        } else {
            continue;
        }
        Candidate c;
        c.index = i;
        c.negative = negative;
        c.top = InterpolatePeakTop(v, i, negative);
        const double sign = negative ? -1.0 : 1.0;
        c.base = base[i];
        c.above = sign * (c.top.height - c.base);
        // The half height, below the top point whatever the interpolation.
        const double topPoint = sign * v[i];
        // Half way up from the broad baseline (which the feet of a line do
        // not lift), below the top point whatever the interpolation.
        const double fromBroad = sign * (c.top.height - broad[i]);
        const double half = std::min(sign * broad[i] + 0.5 * fromBroad, topPoint);
        const double rise = prominence > 0 ? prominence : INFINITY;
        const Side left = HalfSide(v, i, half, topPoint, rise, -1, sign);
        const Side right = HalfSide(v, i, half, topPoint, rise, +1, sign);
        const double at = static_cast<double>(i) + c.top.offset;
        if (left.resolved && right.resolved) {
            c.widthPoints = right.at - left.at;
        } else if (left.resolved) {
            c.widthPoints = 2 * std::max(0.0, at - left.at);
        } else if (right.resolved) {
            c.widthPoints = 2 * std::max(0.0, right.at - at);
        } else {
            c.widthPoints = right.at - left.at;
        }
        c.widthPoints = std::max(0.0, c.widthPoints);
        c.unresolved = !(left.resolved && right.resolved);
        if (c.widthPoints < minWidth) continue;
        found.push_back(c);
    }

    return found;
}

// The half window of the local baseline: eight times the median width of
// the sixteen tallest lines (resolved ones) found over a baseline of a
// narrow window, between 16 points and n / 64; n / 1024 when no line is
// resolved.
std::size_t BaselineHalfWindow(std::span<const double> v, std::size_t n, double threshold,
                               double prominence, bool negativeToo, double& lineWidth) {
    lineWidth = 1.0;
    const std::size_t least = kBaselineLeastHalfWindow,
                      most = std::max(least, n / kBaselineWindowDivisor);
    const std::size_t first = std::max(least, n / 1024);
    const std::vector<double> base = LocalBaseline(v, first, negativeToo);
    std::vector<Candidate> c =
        Candidates(v, base, base, threshold, prominence, negativeToo, 1, n - 1, 0.0);
    std::erase_if(c, [](const Candidate& k) { return k.unresolved; });
    if (c.empty()) return first;
    const std::size_t tall = std::min<std::size_t>(16, c.size());
    std::partial_sort(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(tall), c.end(),
                      [](const Candidate& a, const Candidate& b) { return a.above > b.above; });
    std::vector<double> widths;
    for (std::size_t k = 0; k < tall; ++k) widths.push_back(c[k].widthPoints);
    const auto mid = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), mid, widths.end());
    lineWidth = std::max(1.0, *mid);
    const double want = kBaselineWidths * *mid;
    return static_cast<std::size_t>(
        std::clamp(want, static_cast<double>(least), static_cast<double>(most)));
}

// The k-th least of `a` (no NaN among them) as std::nth_element finds it,
// without reordering `a`: a first pass counts the values below a bracket
// taken from a sample of them and gathers those within it into `mid`, whose
// own selection gives the value. The value of an order statistic is the
// same whichever way it is found, but for the sign of a zero (0 and -0
// compare equal): a zero, or a bracket that misses, is left to
// std::nth_element on `a` itself as before (then reordered). `sample` and
// `mid` are buffers reused between calls.
double SelectValue(std::vector<double>& a, std::size_t k, std::vector<double>& sample,
                   std::vector<double>& mid) {
    const std::size_t m = a.size();
    constexpr std::size_t kSample = 1024;
    if (m > 4 * kSample) {
        sample.resize(kSample);
        for (std::size_t s = 0; s < kSample; ++s)
            sample[s] = a[s * m / kSample + m / (2 * kSample)];
        std::sort(sample.begin(), sample.end());
        const std::size_t ks = k * kSample / m, spread = 64;
        const double lo = sample[ks > spread ? ks - spread : 0];
        const double hi = sample[std::min(kSample - 1, ks + spread)];
        std::size_t below = 0;
        mid.clear();
        for (const double x : a) {
            below += static_cast<std::size_t>(x < lo);
            if (x >= lo && x <= hi) mid.push_back(x);
        }
        if (below <= k && k < below + mid.size()) {
            const auto at = mid.begin() + static_cast<std::ptrdiff_t>(k - below);
            std::nth_element(mid.begin(), at, mid.end());
            if (*at != 0) return *at;
        }
    }
    const auto at = a.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(a.begin(), at, a.end());
    return *at;
}

// In a sorted run, the place of std::lower_bound (the values below x) and
// of std::upper_bound (those not above it), counted without branches (a
// short run's binary search mispredicts at every step).
std::size_t CountBelow(const std::vector<double>& sorted, double x) {
    std::size_t c = 0;
    for (const double v : sorted) c += static_cast<std::size_t>(v < x);
    return c;
}
std::size_t CountNotAbove(const std::vector<double>& sorted, double x) {
    std::size_t c = 0;
    for (const double v : sorted) c += static_cast<std::size_t>(v <= x);
    return c;
}

// The largest (or least) of x within `reach` points of each point.
std::vector<double> SlidingExtreme(std::span<const double> x, std::size_t reach, bool largest) {
    const std::size_t n = x.size();
    std::vector<double> out(n);
    std::vector<std::size_t> q;  // indices whose values run from the extreme down
    std::size_t head = 0;
    const auto beats = [&](double a, double b) { return largest ? a >= b : a <= b; };
    for (std::size_t j = 0; j < n + reach; ++j) {
        if (j < n) {
            while (q.size() > head && beats(x[j], x[q.back()])) q.pop_back();
            q.push_back(j);
        }
        if (j >= reach) {
            const std::size_t i = j - reach;
            while (q[head] + reach < i) ++head;
            out[i] = x[q[head]];
        }
    }
    return out;
}

}  // namespace

bool IsProminent(std::span<const double> y, std::size_t i, double prominence, bool negative) {
    const double sign = negative ? -1.0 : 1.0;
    const double top = sign * y[i];
    const double floor = top - prominence;
    bool left = false;
    for (std::size_t j = i; j-- > 0;) {
        const double v = sign * y[j];
        if (v > top) return false;
        if (v <= floor) {
            left = true;
            break;
        }
    }
    if (!left) return false;
    for (std::size_t j = i + 1; j < y.size(); ++j) {
        const double v = sign * y[j];
        if (v > top) return false;
        if (v <= floor) return true;
    }
    return false;
}

double MinSeparationPoints(double hz, const Axis& ppmAxis, double mhz) {
    // The absolute value allows for an axis that runs downwards: 10 Hz at 500 MHz is 0.02 ppm,
    // which is 20 points for a dx of -0.001.
    return std::abs(hz / (ppmAxis.dx * mhz));
}

std::vector<double> LocalBaseline(std::span<const double> y, std::size_t halfWindow,
                                  bool bothSigns) {
    const std::size_t n = y.size();
    if (n == 0) return {};
    const std::size_t halfPoints = std::max<std::size_t>(1, halfWindow);
    const std::size_t block = std::max<std::size_t>(1, halfPoints / kBaselineBlocks);
    const std::size_t blocks = (n + block - 1) / block;
    std::vector<double> medians(blocks);
    std::vector<double> work;
    work.reserve(std::max(block, 2 * blocks + 1));
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * block, to = std::min(n, from + block);
        work.assign(y.begin() + static_cast<std::ptrdiff_t>(from),
                    y.begin() + static_cast<std::ptrdiff_t>(to));
        const auto mid = work.begin() + static_cast<std::ptrdiff_t>(work.size() / 2);
        std::nth_element(work.begin(), mid, work.end());
        medians[b] = *mid;
    }
    const std::size_t half = std::max<std::size_t>(1, halfPoints / block);
    {
        // The negative lines (or dispersive lobes) lifted first, so that the
        // clipping below (which removes what rises above the chord of its
        // neighbours) does not sink into them: to the median of the
        // neighbourhood when lines of both signs are expected, else to the
        // lowest tenth of a neighbourhood four times as wide (which a
        // narrow negative lobe does not move, nor a crowded multiplet raise).
        const std::size_t reach = bothSigns ? half : 4 * half;
        // (Taken for runs of `step` blocks at a time, an eighth of the reach:
        // a floor needs no finer steps.)
        const std::size_t step = std::max<std::size_t>(1, reach / 8);
        std::vector<double> level(blocks);
        // The window's medians kept in order as it slides (its ends only
        // move on); the value at the rank is the one std::nth_element on the
        // window finds, which is taken instead for a zero (whose sign a
        // different order could change) and for all runs when a median is
        // NaN (which orders nothing).
        const bool ordered =
            std::none_of(medians.begin(), medians.end(), [](double m) { return std::isnan(m); });
        std::vector<double> window;
        window.reserve(2 * reach + 2);
        std::size_t wFrom = 0, wTo = 0;
        for (std::size_t b0 = 0; b0 < blocks; b0 += step) {
            const std::size_t b1 = std::min(blocks, b0 + step), b = (b0 + b1) / 2;
            const std::size_t from = b > reach ? b - reach : 0,
                              to = std::min(blocks, b + reach + 1);
            const std::size_t rank = bothSigns ? (to - from) / 2 : (to - from) / 10;
            double least = 0.0;
            if (ordered) {
                for (; wFrom < from && wFrom < wTo; ++wFrom)
                    window.erase(window.begin() +
                                 static_cast<std::ptrdiff_t>(CountBelow(window, medians[wFrom])));
                wFrom = std::max(wFrom, from);
                for (wTo = std::max(wTo, wFrom); wTo < to; ++wTo)
                    window.insert(window.begin() + static_cast<std::ptrdiff_t>(
                                                       CountNotAbove(window, medians[wTo])),
                                  medians[wTo]);
                least = window[rank];
            }
            if (!ordered || least == 0) {
                work.assign(medians.begin() + static_cast<std::ptrdiff_t>(from),
                            medians.begin() + static_cast<std::ptrdiff_t>(to));
                const auto at = work.begin() + static_cast<std::ptrdiff_t>(rank);
                std::nth_element(work.begin(), at, work.end());
                least = *at;
            }
            std::fill(level.begin() + static_cast<std::ptrdiff_t>(b0),
                      level.begin() + static_cast<std::ptrdiff_t>(b1), least);
        }
        for (std::size_t b = 0; b < blocks; ++b) medians[b] = std::max(medians[b], level[b]);
    }
    // The lines clipped: over widths of 1 to `half` blocks, each value
    // replaced by the mean of its two neighbours that far away when that is
    // lower (a chord under a line), the ends' neighbours clamped to the ends.
    std::vector<double> level = medians;
    std::vector<double> next(blocks);
    for (std::size_t k = 1; k <= half && k < blocks; ++k) {
        for (std::size_t b = 0; b < blocks; ++b) {
            const double l = level[b >= k ? b - k : 0], r = level[std::min(blocks - 1, b + k)];
            next[b] = std::min(level[b], 0.5 * (l + r));
        }
        level.swap(next);
    }
    // Linear between the blocks' centres (constant before the first and
    // after the last).
    std::vector<double> out(n);
    const double centre0 = 0.5 * static_cast<double>(block - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const double pos = (static_cast<double>(i) - centre0) / static_cast<double>(block);
        if (pos <= 0) {
            out[i] = level.front();
        } else if (pos >= static_cast<double>(blocks - 1)) {
            out[i] = level.back();
        } else {
            const auto b = static_cast<std::size_t>(pos);
            const double t = pos - static_cast<double>(b);
            out[i] = level[b] + t * (level[b + 1] - level[b]);
        }
    }
    // The clipping follows the lower edge of the noise: raised by the median
    // of the data's distance above it (most points are baseline).
    work.resize(n);
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        work[i] = y[i] - out[i];
        finite = finite && !std::isnan(work[i]);
    }
    double offset = 0.0;
    if (finite) {
        std::vector<double> sample, mid;
        offset = SelectValue(work, n / 2, sample, mid);
    } else {
        const auto mid = work.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(work.begin(), mid, work.end());
        offset = *mid;
    }
    for (double& b : out) b += offset;
    return out;
}

PeakTop InterpolatePeakTop(std::span<const double> y, std::size_t i, bool negative) {
    const double s = negative ? -1.0 : 1.0;
    // The three values brought near 1 by a power of two (which changes no
    // digit), so that neither their reciprocals nor the squares below leave
    // the doubles; the height is scaled back.
    const std::array<double, 3> three{y[i - 1], y[i], y[i + 1]};
    const int e = MagnitudeExponent(three);
    std::array<double, 3> v = three;
    if (e != 0) ScaledCopy(three, e, v);
    const double a = s * v[0], b = s * v[1], c = s * v[2];
    const double drop = b - std::min(a, c);  // how far the lower neighbour lies below the top
    if (a > 0 && b > 0 && c > 0) {
        const double ra = 1 / a, rb = 1 / b, rc = 1 / c;
        const double curv = ra - 2 * rb + rc;
        if (curv > 0) {
            const double off = 0.5 * (ra - rc) / curv;
            const double top = rb - 0.125 * (ra - rc) * (ra - rc) / curv;
            if (top > 0 && std::abs(off) <= 0.5) {
                const double h = 1 / top;
                if (h >= b && h - b <= drop) return {off, std::ldexp(s * h, e)};
            }
        }
    }
    const double curv = a - 2 * b + c;
    if (curv < 0) {
        const double off = std::clamp(0.5 * (a - c) / curv, -0.5, 0.5);
        // The vertex at the clamped offset, never below the top point nor
        // above it by more than an eighth of the drop.
        const double h = std::clamp(b - 0.125 * (a - c) * (a - c) / curv, b, b + 0.125 * drop);
        return {off, std::ldexp(s * h, e)};
    }
    return {0.0, y[i]};
}

std::vector<Peak> PickPeaks(std::span<const double> y, const Axis& axis, const PeakOptions& o) {
    const std::size_t n = y.size();
    if (n < 3) return {};
    // The data brought near 1 by a power of two: the baseline's sums and
    // every comparison below are then those of any scale of y.
    const int e = MagnitudeExponent(y);
    std::vector<double> scaled;
    std::span<const double> v = y;
    if (e != 0) {
        ScaledCopy(y, e, scaled);
        v = scaled;
    }
    // (Too few points for a noise level: every local maximum.)
    const double sigma =
        (std::isnan(o.threshold) || std::isnan(o.minProminence)) && n >= 8 ? NoiseSigma(v) : 0.0;
    const double threshold =
        std::isnan(o.threshold) ? o.thresholdSigmas * sigma : std::ldexp(o.threshold, -e);
    const double prominence =
        std::isnan(o.minProminence) ? o.prominenceSigmas * sigma : std::ldexp(o.minProminence, -e);
    // The baseline's window from the lines themselves: a first look with a
    // narrow one finds the tallest lines, whose typical width sets it.
    double lineWidth = 1.0;
    const std::size_t half = BaselineHalfWindow(v, n, threshold, prominence, o.negative, lineWidth);
    std::vector<double> base = LocalBaseline(v, half, o.negative);
    const bool bothSigns = o.negative;
    const auto edge = static_cast<std::size_t>(
        std::floor(std::max(0.0, o.edgeFraction) * static_cast<double>(n)));
    const std::size_t first = std::max<std::size_t>(1, edge),
                      last = n - 1 > edge ? n - 1 - edge : 0;

    const std::vector<double> broad = LocalBaseline(v, kBroadWindows * half, bothSigns);
    std::vector<Candidate> found = Candidates(v, base, broad, threshold, prominence, o.negative,
                                              first, last, o.minWidthPoints);

    // Ripples: where the data also dip below the baseline (a tall line's
    // truncation wiggles, its distorted foot, a negative lobe), a peak must
    // rise above the baseline by more than dipRatio times the deepest dip
    // within 2.5 baseline windows. A dip is measured from the lowest baseline within that reach, and counts only
    // where the data stay below it for a baseline block on either side, so
    // that a valley inside a multiplet (above the baseline on either side of
    // it, or a single point below it) is none. (Not with lines of both
    // signs, whose negative lines are no dips.)
    if (!bothSigns && o.dipRatio > 0 && !found.empty()) {
        const std::vector<double> stretch =
            SlidingExtreme(v, std::max<std::size_t>(1, half / kBaselineBlocks), true);
        std::vector<double> dip(n);
        const auto deepestWithin = [&](std::size_t reach) {
            const std::vector<double> lowest = SlidingExtreme(base, reach, false);
            for (std::size_t i = 0; i < n; ++i) dip[i] = std::max(0.0, lowest[i] - stretch[i]);
            return SlidingExtreme(dip, reach, true);
        };
        const std::vector<double> deepest =
            deepestWithin(std::max<std::size_t>(kLeastDipReach, 5 * half / 2));
        std::erase_if(found,
                      [&](const Candidate& c) { return c.above < o.dipRatio * deepest[c.index]; });
    }

    // The artefacts of the taller lines: a peak below the fraction of the
    // envelope of a taller line's wiggles and tails is dropped.
    if (o.artefactFraction > 0 && found.size() > 1) {
        std::vector<std::size_t> order(found.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        const std::size_t tall = std::min(kArtefactLines, order.size());
        std::partial_sort(
            order.begin(), order.begin() + static_cast<std::ptrdiff_t>(tall), order.end(),
            [&](std::size_t a, std::size_t b) { return found[a].above > found[b].above; });
        std::vector<char> keep(found.size(), 1);
        for (std::size_t k = 0; k < found.size(); ++k) {
            const Candidate& c = found[k];
            // A peak broader than the spectrum's lines is held to a larger
            // fraction (a hump of the baseline beside a tall line).
            const double fraction =
                o.artefactFraction * std::max(1.0, c.widthPoints / (2 * lineWidth));
            for (std::size_t t = 0; t < tall; ++t) {
                const Candidate& big = found[order[t]];
                if (big.above * fraction <= c.above) break;  // the rest are lower still
                if (order[t] == k) continue;
                const double d =
                    std::abs(static_cast<double>(big.index) - static_cast<double>(c.index));
                const double scale = kArtefactWidths * lineWidth;
                if (c.above < fraction * big.above * scale / (scale + d)) {
                    keep[k] = 0;
                    break;
                }
            }
        }
        std::size_t w = 0;
        for (std::size_t k = 0; k < found.size(); ++k)
            if (keep[k]) found[w++] = found[k];
        found.resize(w);
    }

    // Thinning: the tallest first; each kept peak removes the lower ones
    // within the distance on both sides.
    if (o.minSeparationPoints > 1.0 && found.size() > 1) {
        std::vector<std::size_t> order(found.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::abs(v[found[a].index]) > std::abs(v[found[b].index]);
        });
        std::vector<char> keep(found.size(), 1);
        for (std::size_t k : order) {
            if (!keep[k]) continue;
            const double at = static_cast<double>(found[k].index);
            for (std::size_t j = k;
                 j-- > 0 && at - static_cast<double>(found[j].index) < o.minSeparationPoints;)
                keep[j] = 0;
            for (std::size_t j = k + 1;
                 j < found.size() &&
                 static_cast<double>(found[j].index) - at < o.minSeparationPoints;
                 ++j)
                keep[j] = 0;
        }
        std::size_t w = 0;
        for (std::size_t k = 0; k < found.size(); ++k)
            if (keep[k]) found[w++] = found[k];
        found.resize(w);
    }

    std::vector<Peak> out;
    out.reserve(found.size());
    for (const Candidate& c : found) {
        Peak p;
        p.index = c.index;
        p.negative = c.negative;
        p.position = static_cast<double>(c.index) + c.top.offset;
        p.x = axis.At(p.position);
        p.height = y[c.index];
        p.topHeight = std::ldexp(c.top.height, e);
        p.baseline = std::ldexp(c.base, e);
        p.widthPoints = c.widthPoints;
        p.width = std::abs(p.widthPoints * axis.dx);
        p.unresolved = c.unresolved;
        out.push_back(p);
    }
    return out;
}

}  // namespace orl::analysis
