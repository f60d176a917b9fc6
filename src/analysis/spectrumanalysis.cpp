/*
 * Runs the analysis of one spectrum: baseline first, then noise level, peaks, integrals and the
 * signal-to-noise ratio, gathered in one AnalysisResult. The order matters, because the later
 * measurements are made on the values the baseline step leaves, and the noise sigma found next
 * sets the default peak threshold and the prominence. Signal-free regions found for the baseline
 * are kept and serve again as the noise region. Referencing stands apart: it reads the points it
 * is given and returns a new carrier without changing the axis. The CSV writers format a finished
 * result, and ParseSpans turns typed ranges into the spans that the settings hold.
 */
#include "analysis/spectrumanalysis.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/magnitude.h"
#include "analysis/noise.h"
#include "analysis/references.h"
#include "core/numtext.h"

namespace orl::analysis {

namespace {

// A ratio for a message, to three significant digits.
std::string NumberTextOf(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// Fewer points than this have no noise level (NoiseSigma's least).
constexpr std::size_t kNoisePoints = 8;

// The bins of spans given in axis units, the empty ones left out.
std::vector<Region> RegionsOf(const Axis& unit, std::span<const Span> spans, std::size_t n) {
    std::vector<Region> out;
    out.reserve(spans.size());
    for (const Span& s : spans) {
        const Region r = RegionOf(unit, s.from, s.to, n);
        if (r.size() > 0) out.push_back(r);
    }
    return out;
}

// The widest region; an empty one when there is none.
Region Widest(std::span<const Region> regions) {
    // Only a strictly larger region replaces the best so far, so of several equally wide ones the
    // first is kept.
    Region best;
    for (const Region& r : regions)
        if (r.size() > best.size()) best = r;
    return best;
}

// The sum of squares of y - z over the points of `regions`, y and z
// brought near 1 by 2^-e first.
double RegionResidual(std::span<const double> y, std::span<const double> z,
                      std::span<const Region> regions, int e) {
    double sum = 0;
    for (const Region& r : regions)
        for (std::size_t i = r.begin; i < std::min(r.end, y.size()); ++i) {
            // Scaled before squaring, since the square of a difference near 1e200 would overflow a
            // double. The scale stays in the sum, so two residuals can be compared only when both
            // were made with the same e.
            const double d = std::ldexp(y[i] - z[i], -e);
            sum += d * d;
        }
    return sum;
}

// What FitBaseline found: the regions it was fitted to (or, for the smooth
// one, those the curve was fitted to), the method and order used, and why
// (automatic only).
struct FittedBaseline {
    // Bins counted from the start of the stretch that was fitted, not of the whole spectrum;
    // Analyse adds the stretch's offset before storing them.
    std::vector<Region> regions;
    bool regionsAutomatic = false;
    BaselineMethod method = BaselineMethod::kNone;
    int order = 0;
    std::string why;
    // The polynomial's fit (its values are made later, once, with the
    // corrected values), else the values.
    std::optional<ChebyshevPolynomial> fit;
    // Filled for the smooth curve and left empty when `fit` is set, so a reader has to look at
    // `fit` first.
    std::vector<double> values;
};

constexpr int kAutomaticMaxOrder = 5;
// kAutomatic takes the polynomial whose residual over the signal-free
// points is within this factor of the smooth curve's.
constexpr double kAutomaticTolerance = 1.02;

// Does not return: callers go on after it as if their regions were not empty.
void NoBaselinePoints(bool automatic) {
    throw AnalysisError(automatic
                            ? std::string("The spectrum has no baseline points: no stretch "
                                          "of it is free of signals.")
                            : std::string("The baseline regions hold no point of the spectrum."));
}

// The baseline of y as `b` asks.
FittedBaseline FitBaseline(std::span<const double> y, const Axis& unit, const BaselineSettings& b,
                           std::size_t offset) {
    // y is the stretch to fit and `offset` the bin of the whole spectrum at which it starts, while
    // `unit` remains the whole spectrum's axis. Just the polynomial method reads the regions and
    // the order in `b`; the two others look for signal-free points themselves.
    FittedBaseline out;
    if (b.method == BaselineMethod::kPolynomial) {
        if (b.order < 0 || b.order > kMaxBaselineOrder)
            throw AnalysisError("The baseline polynomial's order " + std::to_string(b.order) +
                                " is not between 0 and " + std::to_string(kMaxBaselineOrder) + ".");
        out.regionsAutomatic = b.autoRegions;
        if (b.autoRegions) {
            out.regions = SignalFreeRegions(y);
        } else {
            // The regions are given on the whole spectrum's axis.
            for (Region r : RegionsOf(unit, b.regions, offset + y.size())) {
                // Moves a region from whole-spectrum bins to bins of the stretch and clips it.
                // With offset 100 and 50 points, 90..120 becomes 0..20. A region of 20..60 lies
                // before the stretch: its end is set to 0 rather than wrapping below zero in
                // unsigned arithmetic, and the test below drops it.
                r.begin = std::max(r.begin, offset) - offset;
                r.end = std::min(r.end, offset + y.size());
                r.end = r.end > offset ? r.end - offset : 0;
                if (r.end > r.begin) out.regions.push_back(r);
            }
        }
        if (out.regions.empty()) NoBaselinePoints(b.autoRegions);
        out.fit = FitPolynomialBaseline(y, out.regions, b.order);
        out.method = BaselineMethod::kPolynomial;
        out.order = b.order;
        return out;
    }
    // The smooth curve through the signal-free points; automatic: the
    // polynomial instead where one follows them as closely.
    out.regions = SignalFreeRegions(y);
    out.regionsAutomatic = true;
    if (out.regions.empty()) NoBaselinePoints(true);
    // The curve is made even for the automatic choice, as its residual is the yardstick for the
    // polynomials tried below.
    out.values = MaskedWhittakerCurve(y, out.regions, b.smoothLambda).Values();
    out.method = BaselineMethod::kSmooth;
    if (b.method != BaselineMethod::kAutomatic) return out;
    // One exponent serves the smooth curve and the polynomials alike, so it cancels when their
    // residuals are compared or divided.
    const int e = MagnitudeExponent(y);
    const double smooth = RegionResidual(y, out.values, out.regions, e);
    std::vector<double> poly(y.size());
    // The smallest residual of the orders tried, needed just for the message when none of them is
    // accepted.
    double best = 0;
    for (int k = 0; k <= kAutomaticMaxOrder; ++k) {
        ChebyshevPolynomial fit;
        try {
            fit = FitPolynomialBaseline(y, out.regions, k);
        } catch (const AnalysisError&) {
            break;  // too few points for this order and the higher ones
        }
        fit.ValuesInto(poly);
        const double r = RegionResidual(y, poly, out.regions, e);
        if (k == 0 || r < best) best = r;
        // The residuals are sums of squares, so the tolerance on the deviation is squared too:
        // 1.02 becomes 1.0404, and against a smooth residual of 100 a polynomial passes at up to
        // 104.04. Orders are tried upwards and the first to pass returns, so the lowest sufficient
        // order wins even if a higher one would fit better.
        if (r <= kAutomaticTolerance * kAutomaticTolerance * smooth) {
            out.method = BaselineMethod::kPolynomial;
            out.order = k;
            out.fit = std::move(fit);
            out.values.clear();
            out.why = "a polynomial of order " + std::to_string(k) +
                      " follows the signal-free points as closely as the smooth curve";
            return out;
        }
    }
    // The square root turns the ratio of squared residuals back into a ratio of deviations, the
    // scale on which the tolerance is defined: residuals of 400 and 100 are reported as 2 times. A
    // smooth residual of 0 gives a dash instead of a division by zero.
    out.why = "the smooth curve: the baseline rolls, and no polynomial of order up to " +
              std::to_string(kAutomaticMaxOrder) + " follows the signal-free points as closely (" +
              (smooth > 0 ? NumberTextOf(std::sqrt(best / smooth)) : std::string("-")) +
              " times the smooth curve's residual at best)";
    return out;
}

// Shortest text that reads back as the same double (the CSV writers' form).
std::string NumberText(double v) {
    // The shortest form of a double takes at most 24 characters, so the conversion fits the
    // buffer.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "the peaks' height in row 3" (rows counted from 1 after the header).
std::string CellName(const char* table, const char* column, std::size_t k) {
    return "the " + std::string(table) + "' " + column + " in row " + std::to_string(k + 1);
}

// Strips spaces and tabs but no line breaks. The result is a view into the caller's text and must
// not outlive it.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Keeps the reference on the same integral while the indices close up: with reference 3, removing
// 1 makes it 2 and removing 5 leaves it at 3. Removing the reference itself falls back to index 0,
// which is also what remains once the list is empty. An index out of range changes nothing and
// returns false.
bool RemoveIntegral(IntegralSettings& s, std::size_t index) {
    if (index >= s.regions.size()) return false;
    s.regions.erase(s.regions.begin() + static_cast<std::ptrdiff_t>(index));
    if (s.reference == index)
        s.reference = 0;
    else if (s.reference > index)
        --s.reference;
    return true;
}

// Offsets in Hz divided by the frequency in MHz are ppm: at 400 MHz with the carrier at 5 ppm, an
// hz0 of -2000 puts the first bin at 0 ppm, and bins of 0.5 Hz are 0.00125 ppm apart. Without a
// ppm scale the axis stays in Hz, and spans in the settings are then read as Hz.
Axis SpectrumAxis::UnitAxis() const {
    if (InPpm()) return {carrierPpm + hz0 / mhz, dhz / mhz};
    return {hz0, dhz};
}

AnalysisResult Analyse(std::span<const double> y, const SpectrumAxis& axis,
                       const AnalysisSettings& settings) {
    AnalysisResult r;
    Analyse(y, axis, settings, r);
    return r;
}

// Replaces the whole of `r` while reusing its large arrays, so y must not be a view into r's own
// baseline or corrected values. A bad axis throws before r is touched; a later throw leaves r
// cleared or partly filled.
void Analyse(std::span<const double> y, const SpectrumAxis& axis, const AnalysisSettings& settings,
             AnalysisResult& r) {
    if (!(axis.dhz != 0.0) || !std::isfinite(axis.dhz) || !std::isfinite(axis.hz0))
        throw AnalysisError("The spectrum's bin width of " + NumberText(axis.dhz) +
                            " Hz cannot be analysed.");
    const std::size_t n = y.size();
    const Axis unit = axis.UnitAxis();
    // The full-size arrays of the last result keep their storage: filled
    // anew, they cost no fresh pages.
    std::vector<double> baselineStore = std::move(r.baseline);
    // Taken out before the reset below, which would otherwise release the storage.
    std::vector<double> correctedStore = std::move(r.corrected);
    r = AnalysisResult{};

    // The baseline, subtracted in one pass into the corrected values.
    bool regionsAutomatic = false;
    if (settings.baseline.method != BaselineMethod::kNone) {
        const BaselineSettings& bs = settings.baseline;
        // The stretch it is corrected over.
        Region part{0, n};
        if (bs.within) {
            // The limit is the least number of points NoiseSigma works on, so a narrower stretch
            // is refused before a fit is tried.
            part = RegionOf(unit, bs.within->from, bs.within->to, n);
            if (part.size() < kNoisePoints)
                throw AnalysisError("The baseline's range " + NumberText(bs.within->from) + " to " +
                                    NumberText(bs.within->to) + " holds fewer than " +
                                    std::to_string(kNoisePoints) + " points of the spectrum.");
        }
        // The points are cut to the stretch but the axis is not, hence the offset passed along to
        // line up regions given in axis units.
        FittedBaseline fb = FitBaseline(y.subspan(part.begin, part.size()), unit, bs, part.begin);
        regionsAutomatic = fb.regionsAutomatic;
        r.baselineMethod = fb.method;
        r.baselineOrder = fb.order;
        r.baselineChoice = std::move(fb.why);
        // Back to bins of the whole spectrum, as the noise region may be taken from these further
        // down.
        for (Region& reg : fb.regions) {
            reg.begin += part.begin;
            reg.end += part.begin;
        }
        r.baselineRegions = std::move(fb.regions);
        r.baseline = std::move(baselineStore);
        // Recycled storage still holds the last spectrum's numbers, so each branch below has to
        // write all n points.
        r.baseline.resize(n);
        if (bs.subtract) {
            r.corrected = std::move(correctedStore);
            r.corrected.resize(n);
        }
        if (fb.fit && part.size() == n) {
            fb.fit->ValuesInto(r.baseline, y, r.corrected);
        } else {
            if (fb.fit) fb.values = fb.fit->Values();
            // Outside the stretch the baseline is 0, so the corrected values there equal the
            // input: with 1000 points and a stretch of 200..700, bins 0 to 199 and 700 to 999 pass
            // through unchanged.
            std::fill(r.baseline.begin(), r.baseline.end(), 0.0);
            std::copy(fb.values.begin(), fb.values.end(),
                      r.baseline.begin() + static_cast<std::ptrdiff_t>(part.begin));
            if (bs.subtract)
                for (std::size_t i = 0; i < n; ++i) r.corrected[i] = y[i] - r.baseline[i];
        }
    }
    // The noise, peaks, integrals and signal-to-noise ratio are all measured on this one view, so
    // it can be taken only once the baseline step is done.
    const std::span<const double> m = r.Measured(y);
    r.noiseSigma = n >= kNoisePoints ? NoiseSigma(m) : 0.0;

    if (settings.peaks.enabled) {
        const PeakSettings& p = settings.peaks;
        PeakOptions o;
        // A given threshold is used as it stands; otherwise it is a multiple of the noise, so 5
        // sigmas of 2.0 give 10.
        r.threshold = p.threshold ? *p.threshold : p.thresholdSigmas * r.noiseSigma;
        o.threshold = r.threshold;
        // The prominence as PickPeaks takes it by default, from the sigma
        // measured here rather than once more.
        o.minProminence = o.prominenceSigmas * r.noiseSigma;
        // The bin width may be negative, hence the absolute value. At 0.5 Hz per bin a separation
        // of 3 Hz is 6 points, while 0.2 Hz would be 0.4 and is raised to 1.
        o.minSeparationPoints = std::max(1.0, std::abs(p.minSeparationHz / axis.dhz));
        o.negative = p.negative;
        if (p.keepArtefacts) {
            o.edgeFraction = 0;
            o.artefactFraction = 0;
            o.dipRatio = 0;
        }
        r.peaks = PickPeaks(m, unit, o);
    }

    // The integrals; the normalisation falls back on the first region of a
    // finite nonzero value when the reference is missing or 0, and leaves
    // the values as they are when there is none.
    const IntegralSettings& is = settings.integrals;
    r.integrals.reserve(is.regions.size());
    std::vector<double> values;
    values.reserve(is.regions.size());
    for (const Span& s : is.regions) {
        IntegralResult ir;
        ir.span = s;
        ir.points = RegionOf(unit, s.from, s.to, n);
        ir.value = Integral(m, unit, s.from, s.to);
        ir.curve = RunningIntegral(m, unit, ir.points);
        values.push_back(ir.value);
        r.integrals.push_back(std::move(ir));
    }
    // Tests the index as well as the value, since the reference in the settings may point past the
    // last region. A value of 0 or a non-finite one cannot serve as a divisor.
    const auto usable = [&](std::size_t k) {
        return k < values.size() && values[k] != 0.0 && std::isfinite(values[k]);
    };
    std::optional<std::size_t> reference;
    if (usable(is.reference)) reference = is.reference;
    // Runs only when the requested reference failed. For values 0, NaN and 4 with reference 0 it
    // settles on index 2.
    for (std::size_t k = 0; !reference && k < values.size(); ++k)
        if (usable(k)) reference = k;
    r.integralReference = reference;
    if (reference) {
        const std::vector<double> norm = NormaliseIntegrals(values, *reference, is.nuclei);
        for (std::size_t k = 0; k < norm.size(); ++k) r.integrals[k].normalised = norm[k];
        // Rounding could otherwise show in the reference itself: in doubles, 49 * (1 / 49) falls
        // just short of 1.
        r.integrals[*reference].normalised = is.nuclei;  // exactly, not value * (nuclei / value)
    } else {
        for (IntegralResult& ir : r.integrals) ir.normalised = ir.value;
    }

    // The signal-to-noise ratio.
    const SignalToNoiseSettings& sn = settings.signalToNoise;
    if (sn.enabled && n >= kNoisePoints) {
        r.signalRegion =
            sn.signal ? RegionOf(unit, sn.signal->from, sn.signal->to, n) : Region{0, n};
        // The noise region is, in this order, the one asked for, the widest of those already found
        // for the baseline, or the widest from a new search. That search is needed when no
        // baseline was fitted or its regions were given by hand, as hand-picked ones need not suit
        // a noise measurement.
        if (sn.noise) {
            r.noiseRegion = RegionOf(unit, sn.noise->from, sn.noise->to, n);
        } else if (regionsAutomatic) {
            r.noiseRegion = Widest(r.baselineRegions);
        } else {
            const std::vector<Region> found = SignalFreeRegions(y);
            r.noiseRegion = Widest(found);
        }
        // An empty signal region or fewer than 4 noise points leaves the ratio unassigned rather
        // than failing the analysis; so does a ratio that is not finite.
        if (r.signalRegion.size() > 0 && r.noiseRegion.size() >= 4) {
            const double s = SignalToNoise(m, r.signalRegion, r.noiseRegion);
            if (std::isfinite(s)) r.signalToNoise = s;
        }
    }
}

std::optional<double> ReferencedCarrier(std::span<const double> y, const SpectrumAxis& axis,
                                        double where, double value) {
    if (!axis.InPpm() || !(axis.dhz != 0.0) || y.size() < kNoisePoints) return std::nullopt;
    const std::optional<Referencing> ref = SnapReferenceToLine(y, axis.UnitAxis(), where, value);
    if (!ref) return std::nullopt;
    return axis.carrierPpm + ref->shift;
}

std::optional<AutoReferenced> AutoReferencedCarrier(std::span<const double> y,
                                                    const SpectrumAxis& axis,
                                                    std::string_view nucleus,
                                                    std::string_view solvent) {
    if (!axis.InPpm() || !(axis.dhz != 0.0) || y.size() < kNoisePoints) return std::nullopt;
    // The spectrometer frequency goes along because the table's couplings are in Hz and the axis
    // is in ppm: 32 Hz at 100 MHz is a spacing of 0.32 ppm.
    const std::optional<AutoReferencing> found =
        AutoReference(y, axis.UnitAxis(), nucleus, solvent, axis.mhz);
    if (!found) return std::nullopt;
    return AutoReferenced{axis.carrierPpm + found->referencing.shift, *found};
}

std::string PeaksCsv(const AnalysisResult& r, const SpectrumAxis& axis) {
    std::string out = "ppm,Hz,height,width_Hz\n";
    out.reserve(out.size() + r.peaks.size() * 80);
    const double dhz = std::abs(axis.dhz);
    for (std::size_t k = 0; k < r.peaks.size(); ++k) {
        const Peak& p = r.peaks[k];
        const auto cell = [&](double v, const char* column) {
            // The cell's name is passed as a callable, so its text need not be built for each
            // number written.
            AppendFiniteShortest(out, v, [&] { return CellName("peaks", column, k); });
        };
        // Peak positions are in bins and may be fractional, so the axis has to be the one the
        // analysis ran on.
        const double hz = axis.hz0 + p.position * axis.dhz;
        // Without a ppm scale the cell stays empty but its comma is still written, which keeps the
        // other columns in place.
        if (axis.InPpm()) cell(axis.carrierPpm + hz / axis.mhz, "ppm");
        out += ',';
        cell(hz, "Hz");
        out += ',';
        cell(p.height, "height");
        out += ',';
        // Widths are lengths, so the sign of the bin width is dropped.
        cell(p.widthPoints * dhz, "width_Hz");
        out += '\n';
    }
    return out;
}

std::string IntegralsCsv(const AnalysisResult& r) {
    std::string out = "from,to,value,normalised\n";
    out.reserve(out.size() + r.integrals.size() * 80);
    for (std::size_t k = 0; k < r.integrals.size(); ++k) {
        const IntegralResult& ir = r.integrals[k];
        const auto cell = [&](double v, const char* column) {
            AppendFiniteShortest(out, v, [&] { return CellName("integrals", column, k); });
        };
        // The limits are written as they were asked for, in their given order and unrounded to
        // bins.
        cell(ir.span.from, "from");
        out += ',';
        cell(ir.span.to, "to");
        out += ',';
        cell(ir.value, "value");
        out += ',';
        cell(ir.normalised, "normalised");
        out += '\n';
    }
    return out;
}

// Reads "1:2, 8:7" as two spans, with blanks around the numbers ignored and the order within a
// span kept, so the second runs from 8 down to 7. The first faulty range throws, and no partial
// list is returned.
std::vector<Span> ParseSpans(const std::string& text) {
    if (Trimmed(text).empty())
        throw AnalysisError("No range is given; ranges are written FROM:TO[,FROM:TO...].");
    std::vector<Span> out;
    std::string_view rest = text;
    // The end is tested only after a part has been read, so a trailing comma as in "1:2," leaves
    // one more, empty part and is refused.
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        const std::string quoted = "'" + std::string(part) + "'";
        if (Trimmed(part).empty())
            throw AnalysisError("An empty range in '" + text +
                                "'; ranges are written FROM:TO[,FROM:TO...].");
        const std::size_t colon = part.find(':');
        Span s;
        // Exactly one colon is required, so "1:2:3" fails here instead of losing its last number.
        if (colon == std::string_view::npos ||
            part.find(':', colon + 1) != std::string_view::npos ||
            !ParseFiniteReal(Trimmed(part.substr(0, colon)), s.from) ||
            !ParseFiniteReal(Trimmed(part.substr(colon + 1)), s.to))
            throw AnalysisError(quoted + " is not a range FROM:TO of two numbers.");
        if (s.from == s.to) throw AnalysisError(quoted + " is a range of no width.");
        out.push_back(s);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace orl::analysis
