// Chemical-shift referencing: the common reference signals by nucleus, and
// the snap of a reference onto the line nearest a clicked position.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

struct ReferenceSignal {
    std::string_view name;     // "TMS", "CDCl3", "DMSO-d6", ...
    std::string_view nucleus;  // "1H" or "13C"
    double ppm = 0.0;  // the line's shift, or its multiplet's centre
    // The lines of its multiplet (a carbon or residual proton coupled to
    // deuterium: 2n + 1 lines for n deuterons) and their spacing in Hz; 1
    // line (and 0 Hz) for a singlet, or a multiplet whose centre line is
    // also its tallest and is taken alone.
    int lines = 1;
    double couplingHz = 0.0;
};

// TMS at 0 ppm (1H and 13C) and the residual solvent signals: CDCl3 7.26 /
// 77.16, DMSO-d6 2.50 / 39.52, D2O 4.79 (1H only), CD3OD 3.31 / 49.00,
// acetone-d6 2.05 / 29.84, C6D6 7.16 / 128.06, CD3CN 1.94 / 1.32, CD2Cl2
// 5.32 / 53.84 (1H / 13C); the carbons' multiplets with their C-D couplings.
std::span<const ReferenceSignal> ReferenceSignals();

// The signals of one nucleus ("1H", "13C"; also "H1", "C13"), in the
// table's order; empty for another.
std::vector<ReferenceSignal> ReferenceSignalsOf(std::string_view nucleus);

// The signal of `name` for `nucleus`; none when the table lacks it.
std::optional<ReferenceSignal> FindReferenceSignal(std::string_view name, std::string_view nucleus);

struct Referencing {
    double peakX = 0.0;  // the line's interpolated top on the axis as it is
    // What to add to the carrier's ppm (and so to every ppm of the axis)
    // for the line to read the reference's value: target - peakX.
    double shift = 0.0;
};

// The referencing that puts the line nearest `clickedX` at `targetX`: the
// tallest local maximum of y within +-halfWidth (axis units) of the click,
// its top interpolated as PickPeaks does. None when there is no local
// maximum in that window.
std::optional<Referencing> SnapReference(std::span<const double> y, const Axis& axis, double clickedX,
                                         double halfWidth, double targetX);

// How far from a position a reference's line is looked for: 0.02 ppm, or
// 8 bins where the bins are wider (a 13C spectrum of few points); and how
// far a line stands out of the noise at the least, in noise sigmas: its top
// that far above the median of the window, and on both sides the data fall
// that far below its top before they rise above it (the noise's largest
// ripple over a thousand points is about 3.3 sigma, so a ripple is no line,
// nor is a ripple on the flank of a line beyond the window).
inline constexpr double kReferenceSearchPpm = 0.02;
inline constexpr double kReferenceSearchBins = 8.0;
inline constexpr double kReferenceLineSigmas = 5.0;

// The half width of that search on `ppmAxis`: max(0.02 ppm, 8 |dx|).
double ReferenceSearchHalfWidth(const Axis& ppmAxis);

// The one rule by which a reference is put on a line, that of the inspect
// window's Set Reference and of orlinde-batch --reference: the referencing
// that puts the line nearest `where` (ppm on the axis as it is) at
// `targetPpm`, the line the tallest local maximum within
// +-ReferenceSearchHalfWidth of `where` that stands kReferenceLineSigmas
// times NoiseSigma(y) out of the noise (above the window's median, and
// IsProminent), its top interpolated as PickPeaks does. None when there is
// no such line, or y has fewer than 8 points.
std::optional<Referencing> SnapReferenceToLine(std::span<const double> y, const Axis& ppmAxis,
                                               double where, double targetPpm);

// How far from its expected shift the automatic referencing looks for a
// line: TMS within 0.05 ppm (1H) or 0.5 ppm (13C) of 0, a solvent's line
// within 0.3 ppm (1H) or 2 ppm (13C, and any other nucleus) of its shift.
inline constexpr double kAutoTmsPpm1H = 0.05, kAutoTmsPpm13C = 0.5;
inline constexpr double kAutoSolventPpm1H = 0.3, kAutoSolventPpm13C = 2.0;
// The least height of a TMS line, a fraction of the spectrum's tallest point.
inline constexpr double kAutoTmsFraction = 0.01;

struct AutoReferencing {
    ReferenceSignal signal;  // what the spectrum was referenced to
    Referencing referencing;  // its line (or multiplet centre) and the shift
    int linesFound = 1;  // the lines of its multiplet that were found
};

// The automatic reference of a spectrum of `nucleus` in `solvent` (the
// reference table's names, io::SolventName): TMS when a line stands out of
// the noise within kAutoTms* of 0 ppm and is kAutoTmsFraction of the
// tallest point at least (the one nearest 0), else the solvent's signal:
// the tallest line within kAutoSolvent* of its shift (the rule of
// SnapReferenceToLine for what a line is, over a wider window), or for a
// multiplet its centre, the mean of the line whose neighbours at +-J, +-2J,
// ... are found and of those neighbours (the line with the most such pairs,
// the nearer the shift of two with as many). None when neither is found, the solvent is not in the
// table for the nucleus, or y has fewer than 8 points.
std::optional<AutoReferencing> AutoReference(std::span<const double> y, const Axis& ppmAxis,
                                             std::string_view nucleus, std::string_view solvent,
                                             double mhz);

}  // namespace orl::analysis
