// The noise of a spectrum's real part: its standard deviation, the points
// far from any signal (the baseline regions), and the signal-to-noise ratio.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

struct AlsCurve;

// The standard deviation of the noise of `y`, robust against the signals in
// it: y is cut into blocks of n / 64 points, but at least 32 and at most
// 256; from each block its least-squares straight line is removed, and the
// block's sigma is sqrt(sum of squared residuals / (points - 2)); the result
// is the median of the blocks' sigmas. Lines in fewer than about a third of
// the blocks move it by a few percent at most; correlated noise (zero
// filling, smoothing) is measured as it is, unlike a sigma from first
// differences. Raises AnalysisError for fewer than 8 points.
double NoiseSigma(std::span<const double> y);

struct BaselineRegionOptions {
    // The moving average's half width in points, which is also how far the
    // signal points' marks are widened on either side; 0: n / 2048, at
    // least 4.
    std::size_t halfWindow = 0;
    // A point is baseline when the smoothed data lie within k sigma of the
    // baseline, sigma the smoothed data's NoiseSigma.
    double k = 3.5;
    // Shorter runs of baseline points are dropped; 0: 4 * halfWindow.
    std::size_t minRun = 0;
    // Each run of signal points is widened on either side by its own length
    // (at least by halfWindow).
    bool widenByRun = true;
    // The baseline the data are compared with, one value a point; empty:
    // AlsBaseline(y) with its default options.
    std::span<const double> baseline;
};

// The baseline regions of `y`: the runs of points far from any signal.
// y minus the baseline is summed over blocks of (2 halfWindow + 1) / 16
// points (single points for a halfWindow below 8; the last block may be
// shorter), and smoothed by a moving average over the 2 hb + 1 blocks
// around each (clipped to the data), hb = ((2 halfWindow + 1) / block) / 2,
// which is halfWindow on single points and spans about 2 halfWindow + 1
// points on blocks; a
// block is signal when its smoothed value is more than k sigma from 0
// (sigma: NoiseSigma of the means of disjoint windows of 2 hb + 1 whole
// blocks, which are about independent where neighbouring smoothed values
// are not; with fewer than 8 such windows, NoiseSigma(y) over the square
// root of a window's points).
// Each run of signal blocks is widened on either side by its own length in
// points, at least by halfWindow (the lines' flanks). The rest are baseline;
// runs shorter than minRun points are dropped. So a region's edges fall on
// a block's edge moved by a run's widening. In index order; empty when y is
// all signal or has fewer than 8 points. Raises AnalysisError for a baseline
// of another size.
std::vector<Region> BaselineRegions(std::span<const double> y,
                                    const BaselineRegionOptions& options = {});

// The same against the smooth curve `baseline` (options.baseline unused),
// summed over the blocks without its values at every point.
std::vector<Region> BaselineRegions(std::span<const double> y, const AlsCurve& baseline,
                                    const BaselineRegionOptions& options = {});

struct SignalFreeOptions {
    // The shorter of the two windows in points; 0: n / 1024, at least 16.
    // The longer one is 8 times as long.
    std::size_t window = 0;
    // A window is signal when the standard deviation of its points about
    // their own straight line exceeds the noise sigma by more than this many
    // standard errors of such a window's sigma, 1 / sqrt(2 (m - 2)) for m
    // points.
    double standardErrors = 5.0;
};

// The signal-free points of `y` (Golotvin and Williams' idea): windows of
// m points, half overlapping, at two lengths (options.window and 8 times
// it), each with the standard deviation of its points about their own
// least-squares straight line; a window whose deviation stands out of the
// noise sigma (NoiseSigma) by options.standardErrors standard errors holds
// signal, and so do all its points. A baseline that rolls slowly, however
// far from zero, keeps the deviation of every window at the noise, as no
// straight line over a window leaves it far; a line of a few sigmas does
// not, nor do the flanks of a broad one at the longer windows. Each run of
// signal points is then widened on either side by its own length (at least
// half the shorter window: the lines' flanks under the noise), and runs of
// baseline shorter than the shorter window are dropped. Independent of the
// data's scale and of their sign (negative lines count as lines); in index
// order; empty when y has fewer than 32 points or is all signal.
std::vector<Region> SignalFreeRegions(std::span<const double> y,
                                      const SignalFreeOptions& options = {});

// The trend removed from a noise region before its sigma is taken.
enum class Trend { kLinear, kQuadratic };

// The sigma of y over `noise` as spectrometer software reports it: the
// least-squares straight line (or parabola) removed,
//     sigma = sqrt( sum_i (y_i - trend_i)^2 / (m - 1) ),  m points.
// Raises AnalysisError for a region of fewer than 4 points or outside y.
double RegionNoise(std::span<const double> y, Region noise, Trend trend = Trend::kLinear);

// The signal-to-noise ratio as spectrometer software reports it:
//     S/N = (largest value of y over `signal`) / (2 * RegionNoise(noise)),
// the height measured from 0 (a spectrum with its baseline at 0). Raises
// AnalysisError for an empty signal region or a bad noise region.
double SignalToNoise(std::span<const double> y, Region signal, Region noise,
                     Trend trend = Trend::kLinear);

}  // namespace orl::analysis
