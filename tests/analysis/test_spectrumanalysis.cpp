// The whole analysis in one call (Analyse) on synthetic spectra whose
// answers are known, and its helpers: the unit axis, the reference, the CSV
// texts and the parsing of ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/references.h"
#include "analysis/spectrumanalysis.h"
#include "core/numtext.h"
#include "synthetic_spectrum.h"

namespace {

using namespace orl::analysis;
using orltest::Lorentzian;

// A 400 MHz axis of n bins 0.25 Hz apart, the carrier at 4.7 ppm in the
// middle (bins from the lowest frequency up, as the model keeps them).
SpectrumAxis PpmAxisOf(std::size_t n) {
    SpectrumAxis a;
    a.dhz = 0.25;
    a.hz0 = -0.5 * static_cast<double>(n) * a.dhz;
    a.mhz = 400.0;
    a.carrierPpm = 4.7;
    return a;
}

TEST(SpectrumAxis, UnitAxisInPpmAndHz) {
    struct Case {
        double mhz;
        double x0, dx;  // expected
    };
    const Case cases[] = {
        {400.0, 4.7 - 1024.0 / 400.0, 0.25 / 400.0},  // ppm, rising with the bin
        {0.0, -1024.0, 0.25},  // unknown frequency: Hz
        {NAN, -1024.0, 0.25},
        {-5.0, -1024.0, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        SpectrumAxis a = PpmAxisOf(8192);
        a.mhz = c.mhz;
        const Axis u = a.UnitAxis();
        EXPECT_DOUBLE_EQ(u.x0, c.x0);
        EXPECT_DOUBLE_EQ(u.dx, c.dx);
        EXPECT_DOUBLE_EQ(a.HzPerUnit(), a.InPpm() ? c.mhz : 1.0);
    }
}

// Three lines of areas 1 : 2 : 3 over a cubic baseline integrate to 1 : 2 : 3
// within 0.5 % once either baseline is subtracted, and their peaks sit
// within 0.05 bin of the lines (ppm and Hz alike); the regions are given in
// either order.
TEST(Analyse, ThreeLinesOverACubicBaseline) {
    const std::size_t n = 32768;
    const double fwhm = 6;
    const std::vector<Lorentzian> lines = {
        {1000, 6000.3, fwhm}, {2000, 15000.6, fwhm}, {3000, 24000.2, fwhm}};
    struct Case {
        const char* name;
        BaselineMethod method;
        bool ppm;
        orltest::Cubic cubic;
    };
    const Case cases[] = {
        {"polynomial, ppm", BaselineMethod::kPolynomial, true, {5, -8, 12, 30}},
        {"smooth, ppm", BaselineMethod::kSmooth, true, {5, -8, 12, 30}},
        {"polynomial, Hz", BaselineMethod::kPolynomial, false, {-3, 10, -20, 40}},
        {"smooth, Hz", BaselineMethod::kSmooth, false, {-3, 10, -20, 40}},
    };
    std::printf("%-18s %10s %10s %12s\n", "baseline", "2/1", "3/1", "worst bins");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = orltest::Spectrum(n, lines, c.cubic, 0.01, 11);
        SpectrumAxis axis = PpmAxisOf(n);
        if (!c.ppm) axis.mhz = 0;
        const Axis unit = axis.UnitAxis();
        AnalysisSettings s;
        s.baseline.method = c.method;
        s.peaks.enabled = true;
        // Above the noise's ripples on the lines' far flanks, which are
        // peaks of their own at 5 sigma.
        s.peaks.threshold = 0.2 * lines[0].Height();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const double lo = unit.At(lines[k].position - 60 * fwhm),
                         hi = unit.At(lines[k].position + 60 * fwhm);
            s.integrals.regions.push_back(k % 2 ? Span{hi, lo} : Span{lo, hi});
        }
        const AnalysisResult r = Analyse(y, axis, s);
        ASSERT_EQ(r.baseline.size(), n);
        ASSERT_EQ(r.corrected.size(), n);
        EXPECT_DOUBLE_EQ(r.corrected[100], y[100] - r.baseline[100]);
        ASSERT_EQ(r.integrals.size(), 3u);
        EXPECT_EQ(r.integralReference, std::optional<std::size_t>(0));
        EXPECT_DOUBLE_EQ(r.integrals[0].normalised, 1.0);
        EXPECT_NEAR(r.integrals[1].normalised, 2.0, 2.0 * 0.005);
        EXPECT_NEAR(r.integrals[2].normalised, 3.0, 3.0 * 0.005);
        for (const IntegralResult& ir : r.integrals) {
            ASSERT_EQ(ir.curve.size(), ir.points.size());
            EXPECT_NEAR(ir.curve.back(), ir.value, 1e-3 * ir.value);
        }
        ASSERT_EQ(r.peaks.size(), lines.size());
        double worst = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            worst = std::max(worst, std::abs(r.peaks[k].position - lines[k].position));
            EXPECT_NEAR(r.peaks[k].x, unit.At(lines[k].position), 0.05 * std::abs(unit.dx));
        }
        EXPECT_LE(worst, 0.05);
        std::printf("%-18s %10.5f %10.5f %12.4f\n", c.name, r.integrals[1].normalised,
                    r.integrals[2].normalised, worst);
    }
}

// S/N of a line of known height over Gaussian noise of known sigma is
// height / (2 sigma) within 5 %, with the regions found or given.
TEST(Analyse, SignalToNoiseOfAKnownLine) {
    const std::size_t n = 16384;
    struct Case {
        const char* name;
        double height, sigma;
        bool giveRegions;
        BaselineMethod method;
    };
    const Case cases[] = {
        {"found", 100, 1, false, BaselineMethod::kNone},
        {"found, small noise", 1000, 0.1, false, BaselineMethod::kNone},
        {"given", 100, 1, true, BaselineMethod::kNone},
        {"found, polynomial", 100, 1, false, BaselineMethod::kPolynomial},
        {"found, smooth", 40, 0.5, false, BaselineMethod::kSmooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lorentzian line{c.height * std::numbers::pi * 0.5 * 10, 4000.4, 10};
        const std::vector<double> y = orltest::Spectrum(n, {line}, {}, c.sigma, 5);
        const SpectrumAxis axis = PpmAxisOf(n);
        const Axis unit = axis.UnitAxis();
        AnalysisSettings s;
        s.baseline.method = c.method;
        if (c.giveRegions) {
            s.signalToNoise.signal = Span{unit.At(4100), unit.At(3900)};
            s.signalToNoise.noise = Span{unit.At(8000), unit.At(16000)};
        }
        const AnalysisResult r = Analyse(y, axis, s);
        ASSERT_TRUE(r.signalToNoise.has_value());
        EXPECT_NEAR(*r.signalToNoise / (c.height / (2 * c.sigma)), 1.0, 0.05);
        EXPECT_GE(r.noiseRegion.size(), 1000u);
        EXPECT_TRUE(r.noiseRegion.begin > 4100 || r.noiseRegion.end < 3900)
            << "the noise region holds the line";
        EXPECT_NEAR(r.noiseSigma / c.sigma, 1.0, 0.05);
    }
    // Turned off, or too few points: none.
    AnalysisSettings off;
    off.signalToNoise.enabled = false;
    EXPECT_FALSE(Analyse(orltest::Spectrum(n, {}, {}, 1, 3), PpmAxisOf(n), off).signalToNoise);
    const AnalysisResult tiny = Analyse(std::vector<double>{1, 2, 1, 0}, PpmAxisOf(4), {});
    EXPECT_FALSE(tiny.signalToNoise);
    EXPECT_EQ(tiny.noiseSigma, 0.0);
}

// The peaks' threshold: a height given, else sigmas of the noise; the least
// separation in Hz through the axis; negative lines on request.
TEST(Analyse, PeakSettings) {
    const std::size_t n = 16384;
    // Two lines 8 bins (2 Hz) apart, a smaller one, a negative one.
    const std::vector<Lorentzian> lines = {
        {40, 3000.2, 4}, {30, 3008.2, 4}, {8, 9000.5, 4}, {-40, 12000.0, 4}};
    const std::vector<double> y = orltest::Spectrum(n, lines, {}, 0.02, 9);
    struct Case {
        const char* name;
        std::optional<double> threshold;
        double sigmas;
        double minSeparationHz;
        bool negative;
        std::size_t expected;
    };
    const double small = lines[2].Height();
    const Case cases[] = {
        {"defaults", std::nullopt, 5, 0, false, 3},
        {"above the small line", 1.5 * small, 5, 0, false, 2},
        {"sigmas above the small line", std::nullopt, 1.5 * small / 0.02, 0, false, 2},
        {"3 Hz apart", std::nullopt, 5, 3.0, false, 2},
        {"1 Hz apart", std::nullopt, 5, 1.0, false, 3},
        {"negative too", 0.5 * small, 5, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisSettings s;
        s.peaks.enabled = true;
        s.peaks.threshold = c.threshold;
        s.peaks.thresholdSigmas = c.sigmas;
        s.peaks.minSeparationHz = c.minSeparationHz;
        s.peaks.negative = c.negative;
        const AnalysisResult r = Analyse(y, PpmAxisOf(n), s);
        EXPECT_EQ(r.peaks.size(), c.expected);
        EXPECT_DOUBLE_EQ(r.threshold, c.threshold ? *c.threshold : c.sigmas * r.noiseSigma);
    }
    AnalysisSettings none;
    EXPECT_TRUE(Analyse(y, PpmAxisOf(n), none).peaks.empty());
}

// The normalisation: to the reference asked for; else to the first region
// of a finite nonzero value; else the values as they are. Never a throw.
TEST(Analyse, IntegralReferenceFallback) {
    const std::size_t n = 8192;
    const std::vector<double> y = orltest::Lines(n, {{100, 2000.3, 5}, {300, 6000.6, 5}});
    const SpectrumAxis axis = PpmAxisOf(n);
    const Axis u = axis.UnitAxis();
    const Span line1{u.At(1700), u.At(2300)}, line2{u.At(5700), u.At(6300)};
    const Span outside{u.At(-500), u.At(-100)};  // beyond the data: 0
    struct Case {
        const char* name;
        std::vector<Span> regions;
        std::size_t reference;
        double nuclei;
        std::optional<std::size_t> used;
        std::vector<double> expected;  // normalised; NaN: the value itself
    };
    const Case cases[] = {
        {"as asked", {line1, line2}, 1, 3.0, 1, {1.0, 3.0}},
        {"out of range", {line1, line2}, 5, 2.0, 0, {2.0, 6.0}},
        {"of value 0", {outside, line2, line1}, 0, 1.0, 1, {0.0, 1.0, 1.0 / 3}},
        {"all 0", {outside, outside}, 0, 1.0, std::nullopt, {NAN, NAN}},
        {"none", {}, 0, 1.0, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisSettings s;
        s.integrals.regions = c.regions;
        s.integrals.reference = c.reference;
        s.integrals.nuclei = c.nuclei;
        const AnalysisResult r = Analyse(y, axis, s);
        EXPECT_EQ(r.integralReference, c.used);
        ASSERT_EQ(r.integrals.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            const double want = std::isnan(c.expected[k]) ? r.integrals[k].value : c.expected[k];
            EXPECT_NEAR(r.integrals[k].normalised, want, 2e-3 * std::max(1.0, std::abs(want)))
                << "region " << k;
        }
    }
}

// Settings it cannot honour raise AnalysisError; the baseline regions set
// by hand are used as given.
// A deleted integral region takes the normalisation's reference along only
// when it was the reference: one after it moves down, one before it stays,
// the reference itself falls to the first region; beyond the regions
// nothing changes.
TEST(RemoveIntegral, TheReferenceStaysOnItsRegion) {
    struct Case {
        std::size_t reference, removed;
        bool removes;
        std::size_t after;
    };
    const Case cases[] = {
        {2, 0, true, 1}, {2, 1, true, 1}, {2, 2, true, 0},  {2, 3, true, 2},
        {0, 0, true, 0}, {3, 3, true, 0}, {1, 4, false, 1}, {1, 99, false, 1},
    };
    const std::vector<Span> regions = {{8, 7}, {6, 5}, {4, 3}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "reference " << c.reference << ", removed " << c.removed);
        IntegralSettings s{regions, c.reference, 3.0};
        EXPECT_EQ(RemoveIntegral(s, c.removed), c.removes);
        EXPECT_EQ(s.reference, c.after);
        EXPECT_EQ(s.nuclei, 3.0);
        std::vector<Span> left = regions;
        if (c.removes) left.erase(left.begin() + static_cast<std::ptrdiff_t>(c.removed));
        EXPECT_EQ(s.regions, left);
    }
}

TEST(Analyse, BaselineSettingsAndErrors) {
    const std::size_t n = 4096;
    const std::vector<double> y = orltest::Spectrum(n, {{50, 2000.3, 5}}, {2, 1, 0, 0}, 0.01, 4);
    const SpectrumAxis axis = PpmAxisOf(n);
    const Axis u = axis.UnitAxis();
    AnalysisSettings manual;
    manual.baseline.method = BaselineMethod::kPolynomial;
    manual.baseline.order = 1;
    manual.baseline.autoRegions = false;
    manual.baseline.regions = {{u.At(1000), u.At(100)}, {u.At(3000), u.At(4000)}};
    const AnalysisResult r = Analyse(y, axis, manual);
    ASSERT_EQ(r.baselineRegions.size(), 2u);
    EXPECT_EQ(r.baselineRegions[0], (Region{100, 1001}));
    EXPECT_NEAR(r.corrected[500], 0.0, 0.05);
    AnalysisSettings drawn = manual;
    drawn.baseline.subtract = false;
    const AnalysisResult d = Analyse(y, axis, drawn);
    EXPECT_TRUE(d.corrected.empty());
    EXPECT_EQ(d.baseline, r.baseline);
    EXPECT_EQ(d.Measured(y).data(), y.data());

    struct Bad {
        const char* name;
        AnalysisSettings settings;
        SpectrumAxis axis;
    };
    AnalysisSettings order7 = manual, order_1 = manual, outside = manual, noRegions = manual;
    order7.baseline.order = 7;
    order_1.baseline.order = -1;
    outside.baseline.regions = {{100.0, 200.0}};
    noRegions.baseline.regions.clear();
    SpectrumAxis flat = axis;
    flat.dhz = 0.0;
    const Bad bad[] = {
        {"order 7", order7, axis},
        {"order -1", order_1, axis},
        {"regions outside", outside, axis},
        {"no regions", noRegions, axis},
        {"bin width 0", AnalysisSettings{}, flat},
    };
    for (const Bad& b : bad) EXPECT_THROW(Analyse(y, b.axis, b.settings), AnalysisError) << b.name;
}

// The one rule of a reference's line (the window's Set Reference and the
// batch's --reference): the line nearest WHERE is to read VALUE when it lies
// within max(0.02 ppm, 8 bins) of WHERE and stands 5 noise sigmas out of the
// noise; the noise alone, a line just beyond the span (its flank, with the
// noise's ripples on it, reaching into it), a line of 3 sigmas, an unknown
// frequency: none. ReferencedCarrier (the batch's) and SnapReferenceToLine
// (the window's) agree on every case.
TEST(ReferencedCarrier, OneRuleOfTheLine) {
    const std::size_t n = 16384;
    // 0.25 Hz bins at 400 MHz: 0.000625 ppm, 8 bins 0.005 ppm, so the span
    // is 0.02 ppm. A tall line, and a small one of 3 sigmas far from it.
    const double sigma = 0.01;
    const orltest::Lorentzian tall{40, 5000.37, 4},
        small{3 * sigma * std::numbers::pi * 2, 12000.0, 4};
    const std::vector<double> y = orltest::Spectrum(n, {tall, small}, {}, sigma, 2);
    const SpectrumAxis axis = PpmAxisOf(n);
    const Axis unit = axis.UnitAxis();
    const double at = unit.At(tall.position);
    EXPECT_DOUBLE_EQ(ReferenceSearchHalfWidth(unit), 0.02);
    struct Case {
        const char* name;
        double where, value;
        bool found;
    };
    const Case cases[] = {
        {"on the line", at, 7.26, true},
        {"within the span above", at + 0.015, 0.0, true},
        {"within the span below", at - 0.019, -1.5, true},
        {"just beyond the span", at + 0.021, 7.26, false},
        {"beyond, in the flank", at - 0.025, 7.26, false},
        {"noise only", unit.At(9000.0), 7.26, false},
        {"a line of 3 sigmas", unit.At(small.position), 7.26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> carrier = ReferencedCarrier(y, axis, c.where, c.value);
        const std::optional<Referencing> snap = SnapReferenceToLine(y, unit, c.where, c.value);
        ASSERT_EQ(snap.has_value(), c.found) << (snap ? (snap->peakX - at) / unit.dx : 0.0);
        ASSERT_EQ(carrier.has_value(), c.found);
        if (!carrier) continue;
        EXPECT_EQ(*carrier, axis.carrierPpm + snap->shift);
        SpectrumAxis moved = axis;
        moved.carrierPpm = *carrier;
        EXPECT_NEAR(moved.UnitAxis().At(tall.position), c.value, 0.02 * std::abs(unit.dx));
    }
    // Wide bins (a 13C spectrum of few points): 8 of them, wider than
    // 0.02 ppm, are the span.
    SpectrumAxis wide = axis;
    wide.dhz = 2.0;
    const Axis wideUnit = wide.UnitAxis();
    EXPECT_DOUBLE_EQ(ReferenceSearchHalfWidth(wideUnit), 8 * 2.0 / 400.0);
    const double wideAt = wideUnit.At(tall.position);
    EXPECT_TRUE(ReferencedCarrier(y, wide, wideAt + 0.035, 0.0));
    EXPECT_FALSE(ReferencedCarrier(y, wide, wideAt + 0.045, 0.0));
    SpectrumAxis hz = axis;
    hz.mhz = 0;
    EXPECT_FALSE(ReferencedCarrier(y, hz, 0.0, 1.0));
}

// The automatic reference: TMS when it stands out near 0 ppm and is a
// hundredth of the tallest line at least (a trace of grease there is not
// it), else the solvent's tallest line near its shift, or the centre of its
// carbon multiplet even beside a taller line of the compound; nothing for a
// solvent line beyond the window or a solvent the table lacks.
TEST(AutoReference, TmsElseTheSolventsLineOrMultiplet) {
    struct Line {
        double ppm, height, fwhmHz;
    };
    struct Case {
        const char* name;
        const char* nucleus;
        const char* solvent;
        std::vector<Line> lines;
        const char* signal;  // "" for none
        double at;           // the line or centre found
        int linesFound;
    };
    const double j13 = 32.0 / 100.0, jDmso = 21.0 / 100.0;  // ppm at 100 MHz
    const Case cases[] = {
        {"TMS with CHCl3", "1H", "CDCl3", {{3.0, 100, 1}, {7.28, 20, 1}, {0.02, 10, 1}}, "TMS", 0.02, 1},
        {"grease near 0, no TMS", "1H", "CDCl3", {{3.0, 100, 1}, {7.28, 20, 1}, {0.03, 0.5, 1}}, "CDCl3", 7.28, 1},
        {"the tallest line near 7.26", "1H", "CDCl3", {{7.21, 30, 1}, {7.27, 10, 1}}, "CDCl3", 7.21, 1},
        {"CHCl3 beyond the window", "1H", "CDCl3", {{3.0, 100, 1}, {7.62, 20, 1}}, "", 0, 0},
        {"a solvent the table lacks", "1H", "Neat", {{3.0, 100, 1}, {7.26, 20, 1}}, "", 0, 0},
        {"vendor-named DMSO residual", "1H", "DMSO-d6", {{2.52, 20, 1}, {3.3, 50, 3}}, "DMSO-d6", 2.52, 1},
        {"CDCl3 triplet beside a taller line", "13C", "CDCl3",
         {{77.05 - j13, 10, 2}, {77.05, 10, 2}, {77.05 + j13, 10, 2}, {77.9, 40, 2}, {120, 40, 2}}, "CDCl3", 77.05, 3},
        {"DMSO-d6 septet", "13C", "DMSO-d6",
         {{39.4 - 3 * jDmso, 2, 2}, {39.4 - 2 * jDmso, 6, 2}, {39.4 - jDmso, 12, 2}, {39.4, 14, 2},
          {39.4 + jDmso, 12, 2}, {39.4 + 2 * jDmso, 6, 2}, {39.4 + 3 * jDmso, 2, 2}, {120, 40, 2}}, "DMSO-d6", 39.4, 7},
        {"13C TMS", "13C", "CDCl3", {{0.1, 5, 2}, {77.16, 10, 2}, {120, 40, 2}}, "TMS", 0.1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool proton = std::string(c.nucleus) == "1H";
        const double mhz = proton ? 400.0 : 100.0;
        const std::size_t n = proton ? 32768 : 65536;
        const Axis axis{proton ? -1.0 : -10.0, (proton ? 12.0 : 230.0) / static_cast<double>(n)};
        std::vector<Lorentzian> lorentzians;
        for (const Line& l : c.lines) {
            const double fwhm = l.fwhmHz / mhz / axis.dx;
            lorentzians.push_back({l.height * std::numbers::pi * 0.5 * fwhm, (l.ppm - axis.x0) / axis.dx, fwhm});
        }
        const std::vector<double> y = orltest::Spectrum(n, lorentzians, {}, 0.01, 7);
        const auto found = AutoReference(y, axis, c.nucleus, c.solvent, mhz);
        ASSERT_EQ(found.has_value(), *c.signal != 0);
        if (!found) continue;
        EXPECT_EQ(found->signal.name, c.signal);
        EXPECT_EQ(found->linesFound, c.linesFound);
        EXPECT_NEAR(found->referencing.peakX, c.at, proton ? 0.0005 : 0.005);
        EXPECT_EQ(found->referencing.shift, found->signal.ppm - found->referencing.peakX);
    }
}

TEST(CsvTexts, PeaksAndIntegrals) {
    AnalysisResult r;
    Peak p;
    p.position = 10.5;
    p.height = 2.5;
    p.widthPoints = 4;
    r.peaks = {p};
    IntegralResult a, b;
    a.span = {7.5, 7.0};
    a.value = 0.1;
    a.normalised = 1;
    b.span = {-1, 3.25e-7};
    b.value = -2e20;
    b.normalised = -2e21;
    r.integrals = {a, b};
    SpectrumAxis axis;
    axis.hz0 = -100;
    axis.dhz = 0.5;
    axis.mhz = 400;
    axis.carrierPpm = 1;
    struct Case {
        const char* name;
        std::string text, expected;
    };
    SpectrumAxis hz = axis;
    hz.mhz = 0;
    const Case cases[] = {
        {"peaks, ppm", PeaksCsv(r, axis), "ppm,Hz,height,width_Hz\n0.763125,-94.75,2.5,2\n"},
        {"peaks, Hz", PeaksCsv(r, hz), "ppm,Hz,height,width_Hz\n,-94.75,2.5,2\n"},
        {"no peaks", PeaksCsv(AnalysisResult{}, axis), "ppm,Hz,height,width_Hz\n"},
        {"integrals", IntegralsCsv(r),
         "from,to,value,normalised\n7.5,7,0.1,1\n-1,3.25e-07,-2e+20,-2e+21\n"},
        {"no integrals", IntegralsCsv(AnalysisResult{}), "from,to,value,normalised\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// The peak and integral tables hold no number that is not finite: one
// raises NonFiniteNumber naming its table, column and row.
TEST(CsvTexts, NonFiniteNumbersAreNeverWritten) {
    SpectrumAxis axis = PpmAxisOf(64);
    AnalysisResult r;
    Peak p;
    p.position = 3;
    p.height = 10;
    p.widthPoints = 2;
    r.peaks = {p, p};
    r.peaks[1].height = INFINITY;
    IntegralResult ir;
    ir.span = {1, 2};
    ir.value = 2;
    ir.normalised = 1;
    r.integrals = {ir, ir, ir};
    r.integrals[2].normalised = std::nan("");
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* message;
    };
    SpectrumAxis tiny = axis;
    tiny.mhz = 1e-320;
    const Case cases[] = {
        {"peak height", [&] { return PeaksCsv(r, axis); },
         "the peaks' height in row 2 is inf, not a finite number; no CSV holds one"},
        {"peak ppm", [&] { return PeaksCsv(r, tiny); },
         "the peaks' ppm in row 1 is -inf, not a finite number; no CSV holds one"},
        {"integral", [&] { return IntegralsCsv(r); },
         "the integrals' normalised in row 3 is NaN, not a finite number; no CSV holds one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ADD_FAILURE() << "written: " << c.text();
        } catch (const orl::NonFiniteNumber& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ParseSpans, RangesAndTheirErrors) {
    struct Good {
        const char* text;
        std::vector<Span> spans;
    };
    const Good good[] = {
        {"7.5:7.0", {{7.5, 7.0}}},     {"7.5:7.0,3.9:3.7", {{7.5, 7.0}, {3.9, 3.7}}},
        {"-1:-2.5e-1", {{-1, -0.25}}}, {" 1:2 , 3 : 4", {{1, 2}, {3, 4}}},
        {"100:-100", {{100, -100}}},
    };
    for (const Good& g : good) EXPECT_EQ(ParseSpans(g.text), g.spans) << g.text;
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"", "No range is given; ranges are written FROM:TO[,FROM:TO...]."},
        {"  ", "No range is given; ranges are written FROM:TO[,FROM:TO...]."},
        {"7.5:x", "'7.5:x' is not a range FROM:TO of two numbers."},
        {"7.5:7.0,3.9", "'3.9' is not a range FROM:TO of two numbers."},
        {"1:2:3", "'1:2:3' is not a range FROM:TO of two numbers."},
        {"1:2,", "An empty range in '1:2,'; ranges are written FROM:TO[,FROM:TO...]."},
        {"1:2,,3:4", "An empty range in '1:2,,3:4'; ranges are written FROM:TO[,FROM:TO...]."},
        {":2", "':2' is not a range FROM:TO of two numbers."},
        {"inf:2", "'inf:2' is not a range FROM:TO of two numbers."},
        {"1,5:1,5", "'1' is not a range FROM:TO of two numbers."},
        {"3:3", "'3:3' is a range of no width."},
    };
    for (const Bad& b : bad) {
        try {
            ParseSpans(b.text);
            ADD_FAILURE() << "'" << b.text << "' was read";
        } catch (const AnalysisError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

}  // namespace

// Peaks at the spectrum's ends and among the ripples beside a tall line are
// left out unless asked: a line 10 points from the end, and a small bump
// beside a line where the data also dip below the baseline.
TEST(Analyse, PeaksKeptAtTheEndsAndAmongRipplesWhenAsked) {
    const std::size_t n = 16384;
    std::vector<double> y = orltest::Spectrum(n, {{40, 10.3, 4}, {400, 8000.2, 4}}, {}, 0.02, 4);
    // Ripples beside the tall line: +0.6 and -0.6 lobes 40 and 48 points away.
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(i);
        y[i] += 0.6 * std::exp(-0.5 * (d - 8040) * (d - 8040) / 4) - 0.6 * std::exp(-0.5 * (d - 8048) * (d - 8048) / 4);
    }
    AnalysisSettings s;
    s.peaks.enabled = true;
    const AnalysisResult plain = Analyse(y, PpmAxisOf(n), s);
    ASSERT_EQ(plain.peaks.size(), 1u);
    EXPECT_NEAR(plain.peaks[0].position, 8000.2, 0.1);
    s.peaks.keepArtefacts = true;
    const AnalysisResult all = Analyse(y, PpmAxisOf(n), s);
    ASSERT_EQ(all.peaks.size(), 3u);
    EXPECT_NEAR(all.peaks[0].position, 10.3, 0.1);
    EXPECT_NEAR(all.peaks[2].position, 8040, 0.5);
}
