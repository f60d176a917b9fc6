// The analysis functions one by one on small inputs with exact answers:
// integrals of straight pieces, polynomial fits, the banded solver of the
// smooth baseline against a dense solve, the noise of a region after its
// trend, peak thinning and negative peaks, the reference table and the
// snap to a line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/multiplet.h"
#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "analysis/references.h"
#include "synthetic_spectrum.h"

namespace {

using namespace orl::analysis;

TEST(Axis, RegionOfValuesEitherWayAndClipped) {
    const Axis falling{10.0, -0.5};  // points at 10, 9.5, ..., 5.5 (n = 10)
    struct Case {
        double a, b;
        Region want;
    };
    const Case cases[] = {
        {9.5, 8.0, {1, 5}}, {8.0, 9.5, {1, 5}}, {9.7, 8.2, {1, 4}}, {20, -20, {0, 10}},
        {30, 20, {0, 0}},   {9.6, 9.55, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(RegionOf(falling, c.a, c.b, 10), c.want) << c.a << " .. " << c.b;
}

// The trapezoid with fractional end bins is exact for a straight line, on
// rising and falling axes, limits in either order, clipped at the ends.
TEST(Integrals, ExactForStraightPieces) {
    std::vector<double> y(11);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = 2.0 + 3.0 * static_cast<double>(i);
    const auto exact = [](double a, double b) { return (2 * b + 1.5 * b * b) - (2 * a + 1.5 * a * a); };
    struct Case {
        Axis axis;
        double from, to;  // axis values
        double a, b;      // the same as indices, clipped
    };
    const Case cases[] = {
        {{0, 1}, 2.25, 7.6, 2.25, 7.6},   {{0, 1}, 7.6, 2.25, 2.25, 7.6}, {{0, 1}, 3.1, 3.4, 3.1, 3.4},
        {{0, 1}, -5, 4.5, 0, 4.5},        {{0, 1}, 8.5, 30, 8.5, 10},     {{10, -0.5}, 8.875, 6.2, 2.25, 7.6},
        {{0, 1}, 4.0, 4.0, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        const double want = exact(c.a, c.b) * std::abs(c.axis.dx);
        EXPECT_NEAR(Integral(y, c.axis, c.from, c.to), want, 1e-12) << c.from << " .. " << c.to;
    }
    EXPECT_EQ(Integral(y, {0, 1}, 20, 30), 0.0);
}

TEST(Integrals, RunningIntegralEndsAtTheRegionsIntegral) {
    const std::vector<double> y = orltest::Lines(2000, {{100, 800.3, 7}, {50, 1200.8, 4}});
    const Axis axis{5.0, -0.001};
    const Region r{700, 1301};
    const std::vector<double> curve = RunningIntegral(y, axis, r);
    ASSERT_EQ(curve.size(), r.size());
    EXPECT_EQ(curve.front(), 0.0);
    EXPECT_NEAR(curve.back(), Integral(y, axis, axis.At(700), axis.At(1300)), 1e-12);
    for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_GE(curve[k], curve[k - 1]);
    EXPECT_THROW(RunningIntegral(y, axis, {1900, 2001}), AnalysisError);
}

TEST(Integrals, NormalisationToNuclei) {
    const std::vector<double> v = {2.0, 4.0, 6.5};
    const std::vector<double> n = NormaliseIntegrals(v, 1, 3.0);
    EXPECT_DOUBLE_EQ(n[0], 1.5);
    EXPECT_DOUBLE_EQ(n[1], 3.0);
    EXPECT_DOUBLE_EQ(n[2], 4.875);
    EXPECT_THROW(NormaliseIntegrals(v, 3, 1.0), AnalysisError);
    EXPECT_THROW(NormaliseIntegrals(std::vector<double>{0.0, 1.0}, 0, 1.0), AnalysisError);
}

// A polynomial of each order is recovered from part of its points to
// rounding (the fit extrapolates it over the gaps), on a million points too.
TEST(Baseline, PolynomialOfEachOrderRecovered) {
    for (std::size_t n : {std::size_t{50}, std::size_t{1} << 20}) {
        for (int order = 0; order <= kMaxBaselineOrder; ++order) {
            SCOPED_TRACE(testing::Message() << "n " << n << " order " << order);
            // Roots spread over the span, scaled to about 1.
            const auto p = [&](double i) {
                const double x = i / static_cast<double>(n - 1);
                double v = 1.0;
                for (int k = 0; k < order; ++k) v *= 3.0 * (x - 0.13 - 0.15 * k);
                return v + 0.5;
            };
            std::vector<double> y(n);
            for (std::size_t i = 0; i < n; ++i) y[i] = p(static_cast<double>(i));
            const std::vector<Region> regions = {{0, n / 5}, {2 * n / 5, n / 2}, {7 * n / 10, n}};
            const std::vector<double> b = PolynomialBaseline(y, regions, order);
            double worst = 0;
            for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(b[i] - y[i]));
            EXPECT_LT(worst, 1e-9);
        }
    }
}

TEST(Baseline, PolynomialRefusals) {
    const std::vector<double> y(100, 1.0);
    const std::vector<Region> few = {{10, 13}};
    EXPECT_THROW(FitPolynomialBaseline(y, few, 3), AnalysisError);  // 3 points, 4 unknowns
    EXPECT_NO_THROW(FitPolynomialBaseline(y, few, 2));
    EXPECT_THROW(FitPolynomialBaseline(y, few, -1), AnalysisError);
    EXPECT_THROW(FitPolynomialBaseline(y, few, 7), AnalysisError);
    const std::vector<Region> outside = {{200, 300}};
    EXPECT_THROW(FitPolynomialBaseline(y, outside, 0), AnalysisError);
}

// The first round of the smooth baseline (every weight 1) is the Whittaker
// smoother; the banded solve agrees with a dense elimination.
TEST(Baseline, BandedSolveMatchesDenseSolve) {
    for (std::size_t n : {std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{9}, std::size_t{40}}) {
        for (double lambda : {0.5, 10.0, 1e4}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " lambda " << lambda);
            std::vector<double> y(n);
            for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(0.7 * static_cast<double>(i)) + 0.1 * static_cast<double>(i % 3);
            // Dense (I + lambda D'D) z = y.
            std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
            for (std::size_t i = 0; i < n; ++i) {
                a[i][i] = 1.0;
                a[i][n] = y[i];
            }
            for (std::size_t r = 0; r + 2 < n; ++r) {
                const double d[3] = {1, -2, 1};
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q) a[r + p][r + q] += lambda * d[p] * d[q];
            }
            for (std::size_t c = 0; c < n; ++c)
                for (std::size_t r = c + 1; r < n; ++r) {
                    const double f = a[r][c] / a[c][c];
                    for (std::size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
                }
            std::vector<double> z(n);
            for (std::size_t i = n; i-- > 0;) {
                double s = a[i][n];
                for (std::size_t k = i + 1; k < n; ++k) s -= a[i][k] * z[k];
                z[i] = s / a[i][i];
            }
            AlsOptions o;
            o.lambda = lambda;
            o.p = 0.5;
            o.iterations = 1;
            o.signalSigmas = 0;
            std::vector<double> got = AlsBaseline(y, o);
            // AlsBaseline lifts its curve by a constant into the noise;
            // compare the shapes.
            const double lift = n >= 8 ? got[0] - z[0] : 0.0;
            for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i] - lift, z[i], 1e-9 * (1 + std::abs(z[i])));
        }
    }
}

// The smooth baseline follows a slow roll under lines and passes through
// the middle of the noise; on a million points it runs on block means.
TEST(Baseline, AlsFollowsARollThroughTheNoise) {
    for (std::size_t n : {std::size_t{8192}, std::size_t{1} << 20}) {
        SCOPED_TRACE(n);
        const double scale = static_cast<double>(n) / 8192;
        std::vector<double> y = orltest::Lines(n, {{300 * scale, 2000.3 * scale, 6 * scale}, {500 * scale, 5000.1 * scale, 9 * scale}});
        std::vector<double> truth(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(n);
            truth[i] = 3.0 * std::sin(2 * std::numbers::pi * x) + 2.0 * x;
            y[i] += truth[i];
        }
        orltest::AddNoise(y, 0.2, 3);
        const std::vector<double> b = AlsBaseline(y);
        double mean = 0, worst = 0;
        for (std::size_t i = n / 50; i < n - n / 50; ++i) {
            mean += b[i] - truth[i];
            worst = std::max(worst, std::abs(b[i] - truth[i]));
        }
        mean /= static_cast<double>(n - 2 * (n / 50));
        EXPECT_LT(std::abs(mean), 0.05);  // a quarter of sigma
        EXPECT_LT(worst, 0.5);
    }
}

TEST(Baseline, AlsRefusals) {
    const std::vector<double> y(100, 1.0);
    for (double p : {0.0, 1.0, -0.1, double(NAN)}) {
        AlsOptions o;
        o.p = p;
        EXPECT_THROW(AlsBaseline(y, o), AnalysisError) << p;
    }
    AlsOptions o;
    o.lambda = -1;
    EXPECT_THROW(AlsBaseline(y, o), AnalysisError);
    o = {};
    o.iterations = 0;
    EXPECT_THROW(AlsBaseline(y, o), AnalysisError);
    EXPECT_THROW(SubtractBaseline(y, std::vector<double>(99)), AnalysisError);
}

// Baseline regions keep away from the lines and cover most of the rest, on
// a million points too (where the smoothing spans hundreds of points).
TEST(Noise, BaselineRegionsAvoidTheLines) {
    for (std::size_t n : {std::size_t{32768}, std::size_t{1} << 20}) {
        SCOPED_TRACE(n);
        const double f = static_cast<double>(n) / 32768;
        const std::vector<orltest::Lorentzian> lines = {
            {2000 * f, 6000.3 * f, 6 * f}, {4000 * f, 15000.6 * f, 10 * f}, {600 * f, 24000.2 * f, 6 * f}};
        std::vector<double> y = orltest::Lines(n, lines);
        orltest::AddCubic(y, 5, -8, 12, 30);
        orltest::AddNoise(y, 0.1, 2);
        const std::vector<Region> regions = BaselineRegions(y);
        std::size_t covered = 0;
        for (const Region& r : regions) {
            covered += r.size();
            for (const orltest::Lorentzian& l : lines) {
                // No baseline point where the line is still 1 sigma high.
                const double reach = 0.5 * l.fwhm * std::sqrt(l.Height() / 0.1);
                EXPECT_TRUE(static_cast<double>(r.end) < l.position - reach ||
                            static_cast<double>(r.begin) > l.position + reach)
                    << r.begin << ".." << r.end << " near " << l.position;
            }
        }
        EXPECT_GT(covered, n * 8 / 10);
    }
    // Without noise: all of a flat spectrum is baseline.
    const std::vector<Region> flat = BaselineRegions(std::vector<double>(4096, 0.0));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0], (Region{0, 4096}));
    EXPECT_TRUE(BaselineRegions(std::vector<double>(7, 1.0)).empty());
}

// On blocks of several points, a spectrum whose size is no multiple of the
// block and lines at its very ends: the regions stay sorted, apart, within
// the spectrum and clear of the lines, reach the ends where the ends are
// free, and agree with those found against the same curve given point by
// point within a block.
TEST(Noise, BaselineRegionsOnBlocksUpToTheEnds) {
    struct Case {
        std::size_t n;
        std::vector<orltest::Lorentzian> lines;
        bool startFree, endFree;
    };
    const Case cases[] = {
        {100003, {{400, 1000.2, 8}, {900, 50000.7, 10}}, false, false},  // block 6, one point left over
        {100003, {{900, 50000.7, 10}, {600, 99990.4, 8}}, true, false},  // a line in the last block
        {65537, {{500, 20.3, 6}, {700, 30000.1, 8}}, false, true},       // block 4, a line in the first
        {65537, {{700, 30000.1, 8}}, true, true},
        {40001, {{300, 2.5, 6}, {300, 39997.5, 6}}, false, false},       // block 2, lines at both ends
    };
    const double sigma = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " lines " << c.lines.size());
        std::vector<double> y = orltest::Lines(c.n, c.lines);
        orltest::AddCubic(y, 2, -3, 4, 6);
        orltest::AddNoise(y, sigma, 4);
        const std::vector<Region> regions = BaselineRegions(y);
        ASSERT_FALSE(regions.empty());
        const std::size_t h = std::max<std::size_t>(4, c.n / 2048);
        const std::size_t block = std::max<std::size_t>(1, (2 * h + 1) / 16);
        std::size_t covered = 0, from = 0;
        for (const Region& r : regions) {
            EXPECT_GE(r.begin, from);
            EXPECT_LE(r.end, c.n);
            EXPECT_GE(r.size(), 4 * h) << r.begin << ".." << r.end;
            from = r.end;
            covered += r.size();
            for (const orltest::Lorentzian& l : c.lines) {
                const double reach = 0.5 * l.fwhm * std::sqrt(l.Height() / sigma);
                EXPECT_TRUE(static_cast<double>(r.end) < l.position - reach ||
                            static_cast<double>(r.begin) > l.position + reach)
                    << r.begin << ".." << r.end << " near " << l.position;
            }
        }
        EXPECT_GT(covered, c.n * 7 / 10);
        if (c.startFree) {
            EXPECT_EQ(regions.front().begin, 0u);
        }
        if (c.endFree) {
            EXPECT_EQ(regions.back().end, c.n);
        }
        // The same curve at every point, summed point by point.
        const std::vector<double> base = AlsBaseline(y);
        BaselineRegionOptions o;
        o.baseline = base;
        const std::vector<Region> given = BaselineRegions(y, o);
        ASSERT_EQ(given.size(), regions.size());
        for (std::size_t k = 0; k < given.size(); ++k) {
            EXPECT_NEAR(static_cast<double>(given[k].begin), static_cast<double>(regions[k].begin),
                        static_cast<double>(block));
            EXPECT_NEAR(static_cast<double>(given[k].end), static_cast<double>(regions[k].end),
                        static_cast<double>(block));
        }
    }
}

// The noise of a region is the sigma about its straight line (or parabola):
// a pure trend has none, and the formula divides by m - 1.
TEST(Noise, RegionNoiseAfterItsTrend) {
    std::vector<double> line(100), parabola(100), alternating(100);
    for (std::size_t i = 0; i < 100; ++i) {
        const double x = static_cast<double>(i);
        line[i] = 3.0 - 0.25 * x;
        parabola[i] = 1.0 + 0.01 * x * x;
        alternating[i] = i % 2 ? 1.0 : -1.0;
    }
    EXPECT_NEAR(RegionNoise(line, {0, 100}), 0.0, 1e-12);
    EXPECT_GT(RegionNoise(parabola, {0, 100}, Trend::kLinear), 0.1);
    EXPECT_NEAR(RegionNoise(parabola, {0, 100}, Trend::kQuadratic), 0.0, 1e-10);
    // +-1 about a nearly flat line: sum of squares about 100, over 99.
    EXPECT_NEAR(RegionNoise(alternating, {0, 100}), std::sqrt(100.0 / 99.0), 2e-3);
    EXPECT_THROW(RegionNoise(line, {98, 102}), AnalysisError);
    EXPECT_THROW(RegionNoise(line, {10, 13}), AnalysisError);
    EXPECT_THROW(SignalToNoise(line, {50, 50}, {0, 40}), AnalysisError);
    EXPECT_THROW(NoiseSigma(std::vector<double>(7, 1.0)), AnalysisError);
}

// Of peaks closer than the separation the tallest stays, whichever side;
// negative peaks are found only when asked, with their own sign.
TEST(Peaks, SeparationAndNegativePeaks) {
    std::vector<double> y = orltest::Lines(1000, {{10, 200, 4}, {30, 210, 4}, {20, 600, 4}, {12, 612, 4}});
    const std::vector<double> dip = orltest::Lines(1000, {{25, 800.4, 5}});
    for (std::size_t i = 0; i < y.size(); ++i) y[i] -= dip[i];
    PeakOptions o;
    o.threshold = 0.5;
    std::vector<Peak> all = PickPeaks(y, {0, 1}, o);
    ASSERT_EQ(all.size(), 4u);
    o.minSeparationPoints = 15;
    std::vector<Peak> thin = PickPeaks(y, {0, 1}, o);
    ASSERT_EQ(thin.size(), 2u);
    EXPECT_NEAR(thin[0].position, 210, 0.5);
    EXPECT_NEAR(thin[1].position, 600, 0.5);
    o.negative = true;
    std::vector<Peak> withDip = PickPeaks(y, {0, 1}, o);
    ASSERT_EQ(withDip.size(), 3u);
    EXPECT_TRUE(withDip[2].negative);
    EXPECT_NEAR(withDip[2].position, 800.4, 0.05);
    EXPECT_NEAR(withDip[2].topHeight, -25 / (std::numbers::pi * 2.5), 1e-3);
    EXPECT_NEAR(withDip[2].widthPoints, 5.0, 0.1);
    EXPECT_FALSE(withDip[0].negative);
    // Hz to points on a ppm axis: 0.5 Hz at 0.1 Hz a point.
    EXPECT_DOUBLE_EQ(MinSeparationPoints(0.5, PpmAxis(10.0, -0.1, 400.0), 400.0), 5.0);
}

// A few points: no noise level, every local maximum; none at the ends.
TEST(Peaks, FewPoints) {
    const std::vector<double> y = {0, 2, 1, 3, 0};
    const std::vector<Peak> p = PickPeaks(y, {0, 1});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].index, 1u);
    EXPECT_EQ(p[1].index, 3u);
    EXPECT_TRUE(PickPeaks(std::vector<double>{5, 1}, {0, 1}).empty());
}

// The default threshold is 5 sigma of the noise: lines well above it are
// found, pure noise gives (almost) nothing.
TEST(Peaks, DefaultThresholdFromTheNoise) {
    std::vector<double> y = orltest::Lines(20000, {{100, 5000.5, 8}, {60, 12000.2, 8}});
    orltest::AddNoise(y, 0.05, 9);
    const std::vector<Peak> peaks = PickPeaks(y, {0, 1});
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].position, 5000.5, 0.1);
    std::vector<double> noise(20000, 0.0);
    orltest::AddNoise(noise, 1.0, 4);
    EXPECT_LE(PickPeaks(noise, {0, 1}).size(), 1u);
}

TEST(Multiplets, ReadoutOfLines) {
    const std::vector<double> triplet = {107.0, 100.0, 114.2};
    const Multiplet m = ReadMultiplet(triplet);
    EXPECT_DOUBLE_EQ(m.centreHz, 107.1);
    EXPECT_DOUBLE_EQ(m.spanHz, 14.2);
    ASSERT_EQ(m.separationsHz.size(), 2u);
    EXPECT_DOUBLE_EQ(m.separationsHz[0], 7.0);
    EXPECT_NEAR(m.separationsHz[1], 7.2, 1e-12);
    EXPECT_THROW(ReadMultiplet(std::vector<double>{1.0}), AnalysisError);
    EXPECT_THROW(ReadDoubletOfDoublets(triplet), AnalysisError);
}

TEST(References, TableByNucleus) {
    struct Case {
        const char* name;
        const char* nucleus;
        double ppm;
    };
    const Case cases[] = {
        {"TMS", "1H", 0.0},         {"TMS", "13C", 0.0},         {"CDCl3", "1H", 7.26},
        {"CDCl3", "13C", 77.16},    {"DMSO-d6", "1H", 2.50},     {"DMSO-d6", "13C", 39.52},
        {"D2O", "1H", 4.79},        {"CD3OD", "1H", 3.31},       {"CD3OD", "13C", 49.00},
        {"acetone-d6", "1H", 2.05}, {"acetone-d6", "13C", 29.84}, {"C6D6", "1H", 7.16},
        {"C6D6", "13C", 128.06},    {"CD3CN", "1H", 1.94},       {"CD3CN", "13C", 1.32},
        {"CD2Cl2", "1H", 5.32},     {"CD2Cl2", "13C", 53.84},
    };
    EXPECT_EQ(ReferenceSignals().size(), std::size(cases));
    for (const Case& c : cases) {
        const auto s = FindReferenceSignal(c.name, c.nucleus);
        ASSERT_TRUE(s.has_value()) << c.name << " " << c.nucleus;
        EXPECT_EQ(s->ppm, c.ppm) << c.name << " " << c.nucleus;
    }
    EXPECT_FALSE(FindReferenceSignal("D2O", "13C").has_value());
    EXPECT_EQ(ReferenceSignalsOf("1H").size(), 9u);
    EXPECT_EQ(ReferenceSignalsOf("C13").size(), 8u);
    EXPECT_TRUE(ReferenceSignalsOf("19F").empty());
}

// A click near a line snaps to its interpolated top, the tallest in the
// window, and gives the shift that moves it onto the reference.
TEST(References, SnapToTheLineNearTheClick) {
    // ppm axis falling from 10: the line at index 4000.37 sits at 6.0 - 0.37e-3 ppm.
    const Axis axis{10.0, -0.001};
    const std::vector<double> y = orltest::Lines(10000, {{10, 4000.37, 3}, {2, 4010.0, 3}, {10, 7000.0, 3}});
    const auto r = SnapReference(y, axis, 5.995, 0.02, 7.26);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->peakX, axis.At(4000.37), 0.05 * 0.001);
    EXPECT_NEAR(r->shift, 7.26 - axis.At(4000.37), 0.05 * 0.001);
    EXPECT_FALSE(SnapReference(std::vector<double>(100, 0.0), axis, 9.95, 0.01, 0.0).has_value());
    EXPECT_FALSE(SnapReference(y, axis, 50.0, 0.01, 0.0).has_value());
}

}  // namespace

// Peaks as an operator picks them, on small spectra with a known answer:
// heights never beyond what the three points around a top allow (the
// reciprocal parabola through a flat-topped line once ran away to 38 times
// the data), widths never negative (the half height above the top point
// once gave one), a threshold above the local baseline and not above 0 (a
// baseline 4 sigma above 0 once gave the noise's ripples as peaks), and no
// peak at the spectrum's ends unless asked.
TEST(Peaks, AsAnOperatorPicksThem) {
    // Three-point tops: the height lies between the top point and the top
    // point plus its drop to the lower neighbour.
    const std::vector<std::vector<double>> tops = {
        {1.3, 10, 9.8}, {2, 10, 9.5}, {9.99, 10, 9.995}, {0.01, 10, 9}};
    for (const std::vector<double>& t : tops) {
        for (const bool negative : {false, true}) {
            std::vector<double> y = t;
            if (negative)
                for (double& v : y) v = -v;
            const PeakTop top = InterpolatePeakTop(y, 1, negative);
            const double s = negative ? -1.0 : 1.0;
            const double drop = t[1] - std::min(t[0], t[2]);
            EXPECT_GE(s * top.height, t[1]) << t[0] << " " << t[1] << " " << t[2];
            EXPECT_LE(s * top.height, t[1] + drop) << t[0] << " " << t[1] << " " << t[2];
            EXPECT_LE(std::abs(top.offset), 0.5);
        }
    }
    // The same top in a spectrum: a finite width of at least 0.
    {
        std::vector<double> y(64, 0.0);
        y[30] = 1.3;
        y[31] = 10;
        y[32] = 9.8;
        y[33] = 1.0;
        PeakOptions o;
        o.threshold = 1;
        const std::vector<Peak> p = PickPeaks(y, {0, 1}, o);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(std::isfinite(p[0].widthPoints) && p[0].widthPoints >= 0) << p[0].widthPoints;
        EXPECT_EQ(p[0].height, 10);
        EXPECT_LE(p[0].topHeight, 10 + 8.7);
    }
    // Lines over a baseline 4 sigma above 0, the noise sigma 1: only the
    // lines, their heights measured above that baseline.
    struct Case {
        const char* name;
        double offset;  // the baseline
        double slope;  // its rise over the spectrum
    };
    const Case cases[] = {
        {"flat at 0", 0, 0}, {"flat at 4 sigma", 4, 0}, {"rising 0 to 8 sigma", 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = 16384;
        std::vector<double> y =
            orltest::Lines(n, {{400, 4000.3, 6}, {200, 9000.7, 6}, {300, 13000.1, 6}});
        for (std::size_t i = 0; i < n; ++i)
            y[i] += c.offset + c.slope * static_cast<double>(i) / static_cast<double>(n);
        orltest::AddNoise(y, 1.0, 5);
        const std::vector<Peak> p = PickPeaks(y, {0, 1});
        ASSERT_EQ(p.size(), 3u);
        EXPECT_NEAR(p[0].position, 4000.3, 0.3);
        EXPECT_NEAR(p[1].position, 9000.7, 0.3);
        EXPECT_NEAR(p[2].position, 13000.1, 0.3);
        const double base = c.offset + c.slope * 9000.7 / static_cast<double>(n);
        EXPECT_NEAR(p[1].baseline, base, 1.0);
        for (const Peak& q : p) EXPECT_TRUE(q.widthPoints >= 0 && !q.unresolved);
    }
    // A line at the end: kept only when asked.
    {
        std::vector<double> y = orltest::Lines(4096, {{100, 12.2, 4}, {100, 2000.5, 4}});
        orltest::AddNoise(y, 0.05, 3);
        EXPECT_EQ(PickPeaks(y, {0, 1}).size(), 1u);
        PeakOptions o;
        o.edgeFraction = 0;
        EXPECT_EQ(PickPeaks(y, {0, 1}, o).size(), 2u);
    }
}
