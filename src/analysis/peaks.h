// Peak picking on a spectrum's real part as an operator would: local maxima
// whose height above the local baseline (not above 0) is a number of noise
// sigmas, that stand out from their neighbours (prominence) and have a
// width, away from the spectrum's ends and from the wiggles and tails of the
// tallest lines; each with its interpolated position and height and its
// width at half height.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

struct Peak {
    std::size_t index = 0;  // the top point
    double position = 0.0;  // the interpolated top, a fractional index
    double x = 0.0;  // the same on the axis
    // The height as the data hold it at the top point (negative for a
    // negative peak), as the operator's list reports it: never beyond the
    // data.
    double height = 0.0;
    // The interpolated height of the top between the points, never beyond
    // what the three points around it allow (InterpolatePeakTop).
    double topHeight = 0.0;
    // The local baseline under the top (LocalBaseline); the peak's height
    // above it is height - baseline (below it for a negative peak).
    double baseline = 0.0;
    // The full width at half height in points and on the axis, never
    // negative: half way up to the top from the broad baseline (the local
    // baseline of a window four times as wide, which the long feet of a
    // Lorentzian do not lift), from the half-height
    // crossings on either side, linearly interpolated between the two points
    // around each. A side on which the data rise again (into a neighbour) or
    // reach the end before they cross is unresolved: the width is then twice
    // the other side's half width, or with both sides unresolved the span
    // between the two valleys, and `unresolved` is set.
    double widthPoints = 0.0;
    double width = 0.0;
    bool unresolved = false;
    bool negative = false;
};

struct PeakOptions {
    // The least height above the local baseline; NaN: thresholdSigmas times
    // NoiseSigma(y) (0 for fewer than 8 points).
    double threshold = NAN;
    double thresholdSigmas = 5.5;
    // Of two peaks closer than this (in points) only the taller is kept
    // (1: every local maximum). Hz: MinSeparationPoints.
    double minSeparationPoints = 1.0;
    // The least prominence: on either side the data must fall this far
    // below the top before they rise above it (or end); NaN:
    // prominenceSigmas times NoiseSigma(y). This drops the noise's ripples
    // on a line's flanks, which are local maxima above the threshold. 0:
    // every local maximum above the threshold.
    double minProminence = NAN;
    double prominenceSigmas = 3.0;
    // The least width at half height in points (narrower maxima are spikes).
    double minWidthPoints = 0.5;
    // No peak within this fraction of the points from either end (where
    // the digital filter's roll-off and the processing's edge effects sit);
    // 0: up to the second and the last but one point.
    double edgeFraction = 0.01;
    // A peak must stand above this fraction of the envelope of the
    // artefacts of every taller line: its wiggles and tails, of the taller
    // line's height above the baseline times s / (s + d) at d points from
    // it, s twice the typical width of the spectrum's lines (the median of
    // the tallest ones'); a peak broader than twice that width is held to a
    // fraction larger by its width over it (a hump of the baseline). 0:
    // keeps the peaks among the artefacts.
    double artefactFraction = 0.001;
    // Where the data also dip below the baseline near a peak (ripples and
    // distorted feet beside tall lines), the peak must rise above it by
    // this many times the deepest dip within twice the baseline's window
    // (not with `negative`). 0: no such test.
    double dipRatio = 2.5;
    // Also the local minima below the baseline by -threshold.
    bool negative = false;
};

// The points that `hz` spans on an axis in ppm at `mhz` MHz.
double MinSeparationPoints(double hz, const Axis& ppmAxis, double mhz);

// The local baseline of y under its lines, one value a point: y is cut into
// blocks (halfWindow / 8 points, at least 1) whose medians are taken; each
// is first lifted to the lowest tenth of the medians within four half
// windows (so that a narrow negative lobe is no baseline, while a crowded
// multiplet does not raise it), or with `bothSigns` (negative lines
// expected, as in a DEPT) to the median of those within one; then what
// rises above the chord of its neighbours k blocks away is clipped to it, k
// from 1 to the blocks of halfWindow (so lines narrower than about twice
// halfWindow are cut off, and a rolling or offset baseline is followed: a
// 13C whose baseline sits a few sigma above 0). The result is raised by the
// median distance of the data above it (the clipping follows the noise's
// lower edge) and is linear between the blocks' centres. Only sums and
// order statistics: it scales with y. Empty for no points. PickPeaks takes
// halfWindow four times the typical width of the spectrum's tallest lines,
// between 16 points and n / 64.
std::vector<double> LocalBaseline(std::span<const double> y, std::size_t halfWindow,
                                  bool bothSigns = false);

// The offset (in -0.5..0.5 points) and height of the top of a peak at point
// i (1 <= i < y.size() - 1; y[i] is a local maximum of sign * y): the vertex
// of the parabola through 1 / y at i - 1, i, i + 1 (a Lorentzian's
// reciprocal is a parabola, so its top is found exactly whatever its
// width), used when it lies within half a point and rises above y[i] by no
// more than y[i] stands above the lower neighbour (a line at least about a
// point wide); else the vertex of the parabola through y itself (which rises
// above y[i] by at most an eighth of that); else (no curvature) y[i] itself.
// So the height never runs away on a flat or ill-conditioned top.
struct PeakTop {
    double offset = 0.0;
    double height = 0.0;
};
PeakTop InterpolatePeakTop(std::span<const double> y, std::size_t i, bool negative = false);

// Whether the data fall `prominence` below the top at point i (of -y with
// `negative`) on both sides before they rise above it; a side that reaches
// the end of the data first is not.
bool IsProminent(std::span<const double> y, std::size_t i, double prominence,
                 bool negative = false);

// The peaks of y, in index order: the points y[i] > y[i - 1] and
// y[i] >= y[i + 1] standing threshold above the local baseline, of at least
// minProminence and minWidthPoints, outside the edges, above the artefacts
// of the taller lines (and with `negative` the mirror images below the
// baseline), the taller first when two are closer than minSeparationPoints.
// The end points are never peaks. The same peaks at any scale of y (its
// heights scaled with it).
std::vector<Peak> PickPeaks(std::span<const double> y, const Axis& axis,
                            const PeakOptions& options = {});

}  // namespace orl::analysis
