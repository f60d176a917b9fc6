#include "analysis/peaks.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "analysis/magnitude.h"
#include "analysis/noise.h"

namespace orl::analysis {

namespace {

// The half-height crossing on one side of the top (dir -1 or +1), as a
// fractional index.
double HalfCrossing(std::span<const double> y, std::size_t i, double half, int dir, double sign) {
    std::size_t j = i;
    while (true) {
        if (dir < 0 ? j == 0 : j + 1 == y.size()) return static_cast<double>(j);
        const std::size_t k = dir < 0 ? j - 1 : j + 1;
        const double a = sign * y[j], b = sign * y[k];
        if (b <= half) {
            const double t = a != b ? (a - half) / (a - b) : 0.0;
            return static_cast<double>(j) + dir * t;
        }
        j = k;
    }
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
    return std::abs(hz / (ppmAxis.dx * mhz));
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
    if (a > 0 && b > 0 && c > 0) {
        const double ra = 1 / a, rb = 1 / b, rc = 1 / c;
        const double curv = ra - 2 * rb + rc;
        if (curv > 0) {
            const double off = std::clamp(0.5 * (ra - rc) / curv, -0.5, 0.5);
            const double top = rb - 0.125 * (ra - rc) * (ra - rc) / curv;
            if (top > 0) return {off, std::ldexp(s / top, e)};
        }
    }
    const double curv = a - 2 * b + c;
    if (curv < 0) {
        const double off = std::clamp(0.5 * (a - c) / curv, -0.5, 0.5);
        return {off, std::ldexp(s * (b - 0.125 * (a - c) * (a - c) / curv), e)};
    }
    return {0.0, y[i]};
}

std::vector<Peak> PickPeaks(std::span<const double> y, const Axis& axis, const PeakOptions& o) {
    const std::size_t n = y.size();
    if (n < 3) return {};
    // (Too few points for a noise level: every local maximum.)
    const double sigma = (std::isnan(o.threshold) || std::isnan(o.minProminence)) && n >= 8 ? NoiseSigma(y) : 0.0;
    const double threshold = std::isnan(o.threshold) ? o.thresholdSigmas * sigma : o.threshold;
    const double prominence = std::isnan(o.minProminence) ? o.prominenceSigmas * sigma : o.minProminence;
    std::vector<std::size_t> tops;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double v = y[i];
        if (v >= threshold && v > y[i - 1] && v >= y[i + 1]) {
            if (prominence <= 0 || IsProminent(y, i, prominence)) tops.push_back(i);
        } else if (o.negative && -v >= threshold && v < y[i - 1] && v <= y[i + 1]) {
            if (prominence <= 0 || IsProminent(y, i, prominence, true)) tops.push_back(i);
        }
    }
    // Thinning: the tallest first; each kept peak removes the lower ones
    // within the distance on both sides.
    if (o.minSeparationPoints > 1.0 && tops.size() > 1) {
        std::vector<std::size_t> order(tops.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return std::abs(y[tops[a]]) > std::abs(y[tops[b]]); });
        std::vector<char> keep(tops.size(), 1);
        for (std::size_t k : order) {
            if (!keep[k]) continue;
            const double at = static_cast<double>(tops[k]);
            for (std::size_t j = k; j-- > 0 && at - static_cast<double>(tops[j]) < o.minSeparationPoints;) keep[j] = 0;
            for (std::size_t j = k + 1; j < tops.size() && static_cast<double>(tops[j]) - at < o.minSeparationPoints; ++j)
                keep[j] = 0;
        }
        std::size_t w = 0;
        for (std::size_t k = 0; k < tops.size(); ++k)
            if (keep[k]) tops[w++] = tops[k];
        tops.resize(w);
    }
    std::vector<Peak> out;
    out.reserve(tops.size());
    for (std::size_t i : tops) {
        Peak p;
        p.index = i;
        p.negative = y[i] < 0 && o.negative && !(y[i] >= threshold);
        const PeakTop top = InterpolatePeakTop(y, i, p.negative);
        p.position = static_cast<double>(i) + top.offset;
        p.x = axis.At(p.position);
        p.height = top.height;
        const double sign = p.negative ? -1.0 : 1.0;
        const double half = 0.5 * sign * p.height;
        p.widthPoints = HalfCrossing(y, i, half, +1, sign) - HalfCrossing(y, i, half, -1, sign);
        p.width = std::abs(p.widthPoints * axis.dx);
        out.push_back(p);
    }
    return out;
}

}  // namespace orl::analysis
