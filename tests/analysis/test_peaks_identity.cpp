// PickPeaks against a copy of its earlier, slower implementation (kept here
// only, as the reference): the same peaks to the bit, every field, on the
// real 1r spectra of tests/data and on synthetic cases at the extremes of
// the doubles' scale, of both signs, with the artefacts' rules on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "analysis/magnitude.h"
#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "io/brukerspectrum.h"

namespace {

namespace reference {

using orl::analysis::Axis;
using orl::analysis::MagnitudeExponent;
using orl::analysis::NoiseSigma;
using orl::analysis::Peak;
using orl::analysis::PeakOptions;
using orl::analysis::PeakTop;
using orl::analysis::ScaledCopy;

std::vector<double> LocalBaseline(std::span<const double> y, std::size_t halfWindow,
                                  bool bothSigns = false);
PeakTop InterpolatePeakTop(std::span<const double> y, std::size_t i, bool negative = false);
bool IsProminent(std::span<const double> y, std::size_t i, double prominence,
                 bool negative = false);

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
        for (std::size_t b0 = 0; b0 < blocks; b0 += step) {
            const std::size_t b1 = std::min(blocks, b0 + step), b = (b0 + b1) / 2;
            const std::size_t from = b > reach ? b - reach : 0,
                              to = std::min(blocks, b + reach + 1);
            work.assign(medians.begin() + static_cast<std::ptrdiff_t>(from),
                        medians.begin() + static_cast<std::ptrdiff_t>(to));
            const auto at = work.begin() + static_cast<std::ptrdiff_t>(
                                               bothSigns ? work.size() / 2 : work.size() / 10);
            std::nth_element(work.begin(), at, work.end());
            std::fill(level.begin() + static_cast<std::ptrdiff_t>(b0),
                      level.begin() + static_cast<std::ptrdiff_t>(b1), *at);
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
    for (std::size_t i = 0; i < n; ++i) work[i] = y[i] - out[i];
    const auto mid = work.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(work.begin(), mid, work.end());
    const double offset = *mid;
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

}  // namespace reference

using orl::analysis::Axis;
using orl::analysis::Peak;
using orl::analysis::PeakOptions;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Every field of every peak the same, to the bit.
void ExpectSamePeaks(const std::vector<Peak>& want, const std::vector<Peak>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("peak " + std::to_string(k) + " at " + std::to_string(want[k].index));
        const Peak &a = want[k], &b = got[k];
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(Bits(a.position), Bits(b.position));
        EXPECT_EQ(Bits(a.x), Bits(b.x));
        EXPECT_EQ(Bits(a.height), Bits(b.height));
        EXPECT_EQ(Bits(a.topHeight), Bits(b.topHeight));
        EXPECT_EQ(Bits(a.baseline), Bits(b.baseline));
        EXPECT_EQ(Bits(a.widthPoints), Bits(b.widthPoints));
        EXPECT_EQ(Bits(a.width), Bits(b.width));
        EXPECT_EQ(a.unresolved, b.unresolved);
        EXPECT_EQ(a.negative, b.negative);
    }
}

// The option sets every spectrum is picked with.
struct Variant {
    const char* name;
    PeakOptions options;
};

std::vector<Variant> Variants(bool negative) {
    std::vector<Variant> out;
    PeakOptions o;
    o.negative = negative;
    out.push_back({"default", o});
    PeakOptions keep = o;  // the artefacts and ripples kept
    keep.artefactFraction = 0;
    keep.dipRatio = 0;
    out.push_back({"artefacts kept", keep});
    PeakOptions apart = o;
    apart.minSeparationPoints = 20;
    apart.edgeFraction = 0;
    out.push_back({"20 points apart, no edges", apart});
    PeakOptions fixed = o;  // explicit levels; every local maximum's prominence
    fixed.threshold = 1e-3;
    fixed.minProminence = 0;
    fixed.minWidthPoints = 0;
    out.push_back({"fixed threshold, no prominence", fixed});
    PeakOptions other = o;
    other.negative = !negative;
    out.push_back({"negative flipped", other});
    return out;
}

// y picked by both at scales 2^-900, 1, 2^500 and with its sign flipped;
// a fixed threshold is scaled with the data.
void ExpectSameEverywhere(const std::vector<double>& y, const Axis& axis, bool negative) {
    for (const Variant& var : Variants(negative))
        for (const int e : {-900, 0, 500})
            for (const double sign : {1.0, -1.0}) {
                SCOPED_TRACE(std::string(var.name) + ", 2^" + std::to_string(e) +
                             (sign < 0 ? ", negated" : ""));
                std::vector<double> v(y.size());
                for (std::size_t i = 0; i < y.size(); ++i) v[i] = sign * std::ldexp(y[i], e);
                PeakOptions o = var.options;
                if (!std::isnan(o.threshold)) o.threshold = std::ldexp(o.threshold, e);
                const std::vector<Peak> want = reference::PickPeaks(v, axis, o);
                const std::vector<Peak> got = orl::analysis::PickPeaks(v, axis, o);
                ExpectSamePeaks(want, got);
                if (testing::Test::HasFatalFailure()) return;
            }
}

const std::string kBruker = std::string(ORL_TEST_DATA) + "/bruker/";

TEST(PeakIdentity, RealSpectraAsBefore) {
    struct Set {
        const char* name;
        std::string pdata;
        bool bothSigns;
    };
    const Set sets[] = {
        {"strychnine 1H", kBruker + "strychnine-1h/10/pdata/1", false},
        {"aspirin 1H", kBruker + "aspirin-1h-processed/1/pdata/1", false},
        {"caryophyllene 13C", kBruker + "caryophyllene-13c/11/pdata/1", false},
        {"caryophyllene DEPT-135", kBruker + "caryophyllene-oxide-dept/12/pdata/1", true},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        ASSERT_TRUE(std::filesystem::exists(set.pdata + "/1r")) << set.pdata;
        const orl::io::Acquisition rec = orl::io::ReadBrukerSpectrumPath(set.pdata, {});
        const std::size_t n = rec.values.size() / 2;
        std::vector<double> re(n);
        for (std::size_t j = 0; j < n; ++j) re[j] = rec.values[2 * j];
        const Axis axis{10.0, -1e-3};
        ExpectSameEverywhere(re, axis, set.bothSigns);
    }
}

// Lorentzians of both signs and several widths on noise over a sloping,
// offset baseline, with truncation wiggles beside the tallest, a broad hump,
// a crowded multiplet and lines at the ends; and the small and degenerate
// inputs.
TEST(PeakIdentity, SyntheticAsBefore) {
    struct Case {
        const char* name;
        std::size_t n;
        unsigned seed;
        double noise;
        int lines;
    };
    const Case cases[] = {
        {"lines on noise, 32k", 32768, 1, 1.0, 30}, {"crowded lines, 8k", 8192, 2, 0.5, 200},
        {"noise alone, 4k", 4096, 3, 1.0, 0},       {"few points, 300", 300, 4, 0.1, 3},
        {"one line, 9 points", 9, 5, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(c.seed);
        std::normal_distribution<double> noise(0.0, c.noise);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double n = static_cast<double>(c.n);
        std::vector<double> y(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            const double x = static_cast<double>(i) / n;
            y[i] = noise(rng) + 3.0 + 4.0 * x - 2.0 * x * x;
        }
        for (int k = 0; k < c.lines; ++k) {
            const double pos = c.lines == 1 ? 4.3 : unit(rng) * n;
            const double g = 0.7 + 6.0 * unit(rng);
            const double height = (k % 5 == 0 ? -1.0 : 1.0) * std::pow(10.0, 1.0 + 3.0 * unit(rng));
            for (std::size_t i = 0; i < c.n; ++i) {
                const double d = static_cast<double>(i) - pos;
                y[i] += height * g * g / (d * d + g * g);
                // Wiggles beside the tallest (a truncated FID's).
                if (std::abs(height) > 500 && std::abs(d) > 2 * g)
                    y[i] += 0.01 * height * std::sin(0.9 * d) / (1.0 + 0.05 * std::abs(d));
            }
        }
        if (c.n > 1000)  // a broad hump
            for (std::size_t i = 0; i < c.n; ++i) {
                const double d = (static_cast<double>(i) - 0.3 * n) / (0.02 * n);
                y[i] += 40.0 / (1.0 + d * d);
            }
        for (const bool negative : {false, true}) {
            SCOPED_TRACE(negative ? "negative" : "positive only");
            ExpectSameEverywhere(y, {0.0, 1.0}, negative);
        }
    }
    // Degenerate data: flat, zero, a step, a single spike, 3 and 4 points.
    const std::vector<std::vector<double>> small = {
        std::vector<double>(100, 0.0), std::vector<double>(100, 2.5),        {0.0, 1.0, 0.0},
        {1.0, 3.0, 3.0, 1.0},          {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const std::vector<double>& y : small) {
        for (const bool negative : {false, true}) ExpectSameEverywhere(y, {0.0, 1.0}, negative);
    }
    // Lines on exact zeros of both signs (the medians zeros, whose sign the
    // order of the data decides).
    std::vector<double> zeros(8192, 0.0);
    for (std::size_t i = 0; i < zeros.size(); i += 3) zeros[i] = -0.0;
    for (const double pos : {1000.3, 4000.0, 4010.5, 7000.7})
        for (std::size_t i = 0; i < zeros.size(); ++i) {
            const double d = static_cast<double>(i) - pos;
            if (std::abs(d) < 40) zeros[i] += 100.0 / (1.0 + d * d);
        }
    ExpectSameEverywhere(zeros, {0.0, 1.0}, false);
    ExpectSameEverywhere(zeros, {0.0, 1.0}, true);
    std::vector<double> step(1000, 0.0);
    for (std::size_t i = 500; i < step.size(); ++i) step[i] = 100.0;
    step[250] = 50.0;
    ExpectSameEverywhere(step, {0.0, 1.0}, false);
}

}  // namespace
