// The whole analysis of a 1D spectrum's real part in one call, as the inspect
// window and the batch tool run it: the baseline (fitted, and subtracted when
// asked), the noise, the peaks, the integrals with their running curves and
// the signal-to-noise ratio. What is asked for is a small value
// (AnalysisSettings) that a data set's processing stores and an undo step
// copies; what comes out (AnalysisResult) is made anew from it and the
// spectrum on every change.
//
// Positions given in settings are in the unit of the spectrum's axis as it is
// shown: ppm (referenced) when the spectrometer frequency is known, else Hz
// from the carrier. The referencing (SpectrumAxis::carrierPpm) moves every
// ppm value, so regions stored in ppm stay on their lines once a spectrum is
// referenced anew only when they are set after the referencing; that is the
// order the window and the batch apply them in.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/axis.h"
#include "analysis/peaks.h"
#include "analysis/references.h"

namespace orl::analysis {

// A range between two positions in axis units (ppm or Hz), either order.
struct Span {
    double from = 0.0;
    double to = 0.0;

    double Low() const { return from < to ? from : to; }
    double High() const { return from < to ? to : from; }
    bool operator==(const Span&) const = default;
};

// The axis of the spectrum's bins: bin i sits at hz0 + i * dhz hertz from the
// carrier (rising with i, as the model keeps them); at mhz > 0 its chemical
// shift is carrierPpm + hz / mhz.
struct SpectrumAxis {
    double hz0 = 0.0;
    double dhz = 1.0;
    double mhz = 0.0;  // 0: unknown, the unit is Hz
    double carrierPpm = 0.0;  // the carrier's shift, referencing included

    bool InPpm() const { return mhz > 0.0 && std::isfinite(mhz); }
    // The axis in the unit positions are given in: ppm when InPpm(), else Hz.
    Axis UnitAxis() const;
    // Hertz per unit: mhz for ppm, 1 for Hz.
    double HzPerUnit() const { return InPpm() ? mhz : 1.0; }
};

// kAutomatic: the baseline the data need, chosen on their signal-free
// points (SignalFreeRegions): the polynomial of the lowest order (0..5) that
// follows those points as closely as the smooth curve does (its residual
// within 2 % of the smooth curve's), else the smooth curve: a flat or gently
// curved baseline is then not bent to the noise, and a rolling one (a 13C's,
// a DEPT's) is followed where no polynomial of few terms can.
enum class BaselineMethod { kNone, kPolynomial, kSmooth, kAutomatic };

struct BaselineSettings {
    BaselineMethod method = BaselineMethod::kNone;
    // The range the baseline is corrected over (axis units), as the
    // instrument's correction of a region records it: the baseline is
    // fitted to the baseline points within it and subtracted there only;
    // none: the whole spectrum.
    std::optional<Span> within;
    int order = 3;  // polynomial, 0..kMaxBaselineOrder
    double smoothLambda = 0.0;  // AlsOptions::lambda (0: automatic)
    // Subtract the fitted baseline (false: it is only fitted and drawn).
    bool subtract = true;
    // The regions the polynomial is fitted to: found from the noise when
    // automatic, else these (axis units), as the user dragged them.
    bool autoRegions = true;
    std::vector<Span> regions;

    bool operator==(const BaselineSettings&) const = default;
};

struct IntegralSettings {
    std::vector<Span> regions;
    // The region set to `nuclei` nuclei; the others scale with it.
    std::size_t reference = 0;
    double nuclei = 1.0;

    bool operator==(const IntegralSettings&) const = default;
};

// Removes integral region `index`, the normalisation's reference staying on
// its region: a reference after it moves down by one, one before it stays,
// and when the reference itself is removed the first region becomes the
// reference (with the same number of nuclei). False, and nothing changed,
// for an index beyond the regions. The one rule of every way the inspect
// window deletes an integral (its table, the plot's Delete key, the plot's
// context menu).
bool RemoveIntegral(IntegralSettings& s, std::size_t index);

struct PeakSettings {
    bool enabled = false;
    // The least height in noise sigmas, unless `threshold` is given (a
    // height in the spectrum's units).
    double thresholdSigmas = 5.5;
    std::optional<double> threshold;
    // Of two peaks closer than this only the taller is kept.
    double minSeparationHz = 0.0;
    bool negative = false;
    // Also the peaks within 1 % of the spectrum's ends and those among the
    // tallest lines' ripples and distorted feet (PeakOptions' edgeFraction,
    // artefactFraction and dipRatio at 0).
    bool keepArtefacts = false;

    bool operator==(const PeakSettings&) const = default;
};

struct SignalToNoiseSettings {
    // The signal's region; none: the tallest peak's neighbourhood (the whole
    // spectrum's largest point).
    std::optional<Span> signal;
    // The noise region; none: the widest automatic baseline region.
    std::optional<Span> noise;
    // Whether the ratio is measured at all (its automatic noise region may
    // need the baseline regions found once more).
    bool enabled = true;

    bool operator==(const SignalToNoiseSettings&) const = default;
};

struct AnalysisSettings {
    BaselineSettings baseline;
    IntegralSettings integrals;
    PeakSettings peaks;
    SignalToNoiseSettings signalToNoise;

    bool operator==(const AnalysisSettings&) const = default;
};

struct IntegralResult {
    Span span;  // as set
    Region points;  // the bins it covers
    double value = 0.0;  // Integral over the corrected spectrum, in the unit's scale
    double normalised = 0.0;
    // The running integral over `points` (RunningIntegral), value at its end.
    std::vector<double> curve;
};

struct AnalysisResult {
    // The fitted baseline, one value a bin (empty: BaselineMethod::kNone).
    std::vector<double> baseline;
    // The spectrum the rest is measured on: y minus the baseline when it is
    // subtracted, else empty (y itself is).
    std::vector<double> corrected;
    // The baseline regions found or set, as bins.
    std::vector<Region> baselineRegions;
    // The baseline that was fitted (kAutomatic's choice among them), its
    // polynomial order, and why, in one English sentence (automatic only).
    BaselineMethod baselineMethod = BaselineMethod::kNone;
    int baselineOrder = 0;
    std::string baselineChoice;
    double noiseSigma = 0.0;
    double threshold = 0.0;  // the peak threshold used
    std::vector<Peak> peaks;  // x in axis units; empty unless enabled
    std::vector<IntegralResult> integrals;
    // The region the integrals were normalised to: the reference asked for,
    // else (out of range, or of value 0 or not finite) the first region of a
    // finite nonzero value; none when there is no such region, and then
    // every normalised value is the value itself.
    std::optional<std::size_t> integralReference;
    std::optional<double> signalToNoise;
    Region signalRegion, noiseRegion;  // what the S/N was taken over

    // The values the analysis measured: corrected, or y when that is empty.
    std::span<const double> Measured(std::span<const double> y) const {
        return corrected.empty() ? y : std::span<const double>(corrected);
    }
};

// Analyses y (the phased real part, bins from the lowest frequency up) on
// `axis` as `settings` say. Raises AnalysisError for settings it cannot
// honour (a polynomial order out of range, no baseline points) and for a bin
// width of 0 or not finite. With fewer than 8 points there is no noise level:
// noiseSigma is 0 and there is no signal-to-noise ratio; there is none
// either when the noise region holds fewer than 4 points.
AnalysisResult Analyse(std::span<const double> y, const SpectrumAxis& axis,
                       const AnalysisSettings& settings);
// The same into `into`, whose full-size arrays (baseline, corrected) keep
// their storage from one call to the next: a window analysing the spectrum
// on every step of a drag takes no fresh pages. After an error `into` holds
// a partial result, to be dropped.
void Analyse(std::span<const double> y, const SpectrumAxis& axis, const AnalysisSettings& settings,
             AnalysisResult& into);

// The reference "VALUE@WHERE" of the batch tool: the line nearest WHERE
// (axis units as read) is to read VALUE. Returns the carrierPpm that makes it
// so, by the inspect window's rule (SnapReferenceToLine: the tallest local
// maximum within +-max(0.02 ppm, 8 bins) that stands 5 noise sigmas out of
// the noise); none when there is no line there, when the
// frequency is unknown or y has fewer than 8 points.
std::optional<double> ReferencedCarrier(std::span<const double> y, const SpectrumAxis& axis,
                                        double where, double value);

// The automatic reference of the batch tool's "--reference auto" and of
// the inspect window's Reference Automatically: AutoReference (TMS, else the
// solvent's line or multiplet centre) on y of `nucleus` in `solvent`, and
// the carrierPpm that puts that line on its shift; none when no such line is
// found, when the frequency is unknown or y has fewer than 8 points.
struct AutoReferenced {
    double carrierPpm = 0.0;
    AutoReferencing found;
};
std::optional<AutoReferenced> AutoReferencedCarrier(std::span<const double> y,
                                                    const SpectrumAxis& axis,
                                                    std::string_view nucleus,
                                                    std::string_view solvent);

// CSV texts (one header line, one line a row, '\n' line ends, numbers in the
// shortest exact form): "ppm,Hz,height,width_Hz" (ppm empty when unknown)
// for the peaks and "from,to,value,normalised" for the integrals. A number
// that is not finite is never written: it raises NonFiniteNumber naming its
// column and row.
std::string PeaksCsv(const AnalysisResult& r, const SpectrumAxis& axis);
std::string IntegralsCsv(const AnalysisResult& r);

// Integral regions parsed from "7.5:7.0,3.9:3.7" (axis units). Raises
// AnalysisError naming the faulty part.
std::vector<Span> ParseSpans(const std::string& text);

}  // namespace orl::analysis
