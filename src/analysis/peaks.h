// Peak picking on a spectrum's real part (its baseline at 0): local maxima
// above a threshold, at least a given distance apart, each with its
// interpolated position and height and its width at half height.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

struct Peak {
    std::size_t index = 0;   // the top point
    double position = 0.0;   // the interpolated top, a fractional index
    double x = 0.0;          // the same on the axis
    double height = 0.0;     // the interpolated height (negative for a negative peak)
    // The full width at half height in points and on the axis (always >= 0):
    // from the half-height crossings on either side, linearly interpolated
    // between the two points around each; a side that reaches the end of the
    // data without crossing ends there.
    double widthPoints = 0.0;
    double width = 0.0;
    bool negative = false;
};

struct PeakOptions {
    // The least height; NaN: thresholdSigmas times NoiseSigma(y) (0 for
    // fewer than 8 points).
    double threshold = NAN;
    double thresholdSigmas = 5.0;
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
    // Also the local minima below -threshold.
    bool negative = false;
};

// The points that `hz` spans on an axis in ppm at `mhz` MHz.
double MinSeparationPoints(double hz, const Axis& ppmAxis, double mhz);

// The offset (in -0.5..0.5 points) and height of the top of a peak at point
// i (1 <= i < y.size() - 1; y[i] is a local maximum of sign * y): the vertex
// of the parabola through 1 / y at i - 1, i, i + 1. A Lorentzian's
// reciprocal is a parabola, so its top is found exactly whatever its width;
// when a neighbour is not of the peak's sign it falls back to the parabola
// through y itself.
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
// y[i] >= y[i + 1] with y[i] >= threshold and of at least minProminence
// (and with `negative` the mirror image below -threshold), the taller first
// when two are closer than minSeparationPoints. The end points are never
// peaks.
std::vector<Peak> PickPeaks(std::span<const double> y, const Axis& axis, const PeakOptions& options = {});

}  // namespace orl::analysis
