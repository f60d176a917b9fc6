// The analysis functions on synthetic spectra whose answers are known:
// Lorentzian lines of given area, position and width over a cubic baseline
// and Gaussian noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/multiplet.h"
#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "synthetic_spectrum.h"

namespace {

using namespace orl::analysis;
using orltest::Lorentzian;

// The noise sigma comes within 5 % of the noise added, with lines, a
// baseline roll and few or many points.
TEST(Noise, SigmaOfGaussianNoiseWithLinesPresent) {
    struct Case {
        const char* name;
        std::size_t n;
        double sigma;
        std::vector<Lorentzian> lines;
        double cubic;  // the baseline's size
    };
    const std::vector<Lorentzian> three = {{3000, 5000.3, 8}, {6000, 12000.7, 8}, {9000, 20000.5, 8}};
    std::vector<Lorentzian> many;
    for (int k = 0; k < 24; ++k) many.push_back({500.0 + 40 * k, 1000.0 + 2600.0 * k + 0.37 * k, 6.0 + k % 5});
    // A line every 6,000 points: most stretches of a few thousand points
    // hold one.
    std::vector<Lorentzian> crowded;
    for (int k = 0; k < 40; ++k) crowded.push_back({3000.0 + 100 * (k % 7), 3000.0 + 6000.0 * k + 0.41 * k, 10.0 + k % 9});
    const Case cases[] = {
        {"noise only", 32768, 1.0, {}, 0.0},
        {"crowded", 245760, 1.0, crowded, 50.0},
        {"three lines", 32768, 1.0, three, 0.0},
        {"three lines, small noise", 32768, 0.01, three, 0.0},
        {"three lines on a cubic", 32768, 1.0, three, 200.0},
        {"24 lines on a cubic", 65536, 0.5, many, 100.0},
        {"short", 1024, 1.0, {{300, 500.2, 5}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {1u, 2u, 3u}) {
            std::vector<double> y = orltest::Lines(c.n, c.lines);
            orltest::AddCubic(y, c.cubic, -c.cubic, 2 * c.cubic, 3 * c.cubic);
            orltest::AddNoise(y, c.sigma, seed);
            EXPECT_NEAR(NoiseSigma(y) / c.sigma, 1.0, 0.05) << "seed " << seed;
        }
    }
}

// Peak tops within 0.05 of a point and widths within 2 %, over widths and
// positions between points; with a little noise too.
TEST(Peaks, LorentzianPositionsAndWidths) {
    struct Case {
        double fwhm;
        double noise;  // sigma, relative to the height
    };
    const Case cases[] = {{2.5, 0}, {6, 0}, {10, 0}, {25, 0}, {60, 0}, {8, 0.001}, {20, 0.002}};
    const double offsets[] = {0.0, 0.13, 0.25, 0.5, 0.77, 0.91};
    const double dx = 0.25;  // Hz a point
    for (const Case& c : cases) {
        std::vector<Lorentzian> lines;
        for (std::size_t k = 0; k < std::size(offsets); ++k)
            lines.push_back({c.fwhm * (1.0 + 0.5 * static_cast<double>(k)), 1000.0 + 1500.0 * static_cast<double>(k) + offsets[k], c.fwhm});
        std::vector<double> y = orltest::Lines(10000, lines);
        if (c.noise > 0) orltest::AddNoise(y, c.noise * lines[0].Height(), 7);
        PeakOptions o;
        o.threshold = 0.2 * lines[0].Height();
        const std::vector<Peak> peaks = PickPeaks(y, {100.0, dx}, o);
        ASSERT_EQ(peaks.size(), lines.size()) << "fwhm " << c.fwhm;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "fwhm " << c.fwhm << " noise " << c.noise << " line " << k);
            EXPECT_NEAR(peaks[k].position, lines[k].position, 0.05);
            EXPECT_NEAR(peaks[k].x, 100.0 + dx * lines[k].position, 0.05 * dx);
            // The height of all lines there (the others' flanks add a little).
            double height = 0;
            for (const Lorentzian& l : lines) height += l.At(lines[k].position);
            EXPECT_NEAR(peaks[k].topHeight / height, 1.0, c.noise > 0 ? 0.01 : 1e-4);
            // Linear interpolation of the half-height crossings is good to
            // about 0.5 / fwhm^2.
            if (c.fwhm >= 6) {
                EXPECT_NEAR(peaks[k].widthPoints / c.fwhm, 1.0, 0.02);
                EXPECT_NEAR(peaks[k].width, c.fwhm * dx, 0.02 * c.fwhm * dx);
            }
        }
    }
}

// The areas 1 : 2 : 3 of three lines survive an added cubic baseline
// removed by either method within 0.5 %.
TEST(Integrals, ThreeLinesOverACubicBaseline) {
    const std::size_t n = 32768;
    const double fwhm = 6;
    const std::vector<Lorentzian> lines = {{1000, 6000.3, fwhm}, {2000, 15000.6, fwhm}, {3000, 24000.2, fwhm}};
    const Axis axis{12.0, -12.0 / n};  // ppm, falling
    struct Case {
        const char* method;
        double sigma;
        double c0, c1, c2, c3;
    };
    // The noise: the first line stands 10,000 (or 5,000) sigma tall; the
    // noise alone moves the ratios by about 0.1 % (0.2 %).
    const Case cases[] = {
        {"polynomial", 0.01, 5, -8, 12, 30},  {"als", 0.01, 5, -8, 12, 30},
        {"polynomial", 0.01, -3, 10, -20, 40}, {"als", 0.01, -3, 10, -20, 40},
        {"polynomial", 0.02, 5, -8, 12, 30},
    };
    std::printf("%-10s %6s %10s %10s\n", "method", "noise", "2/1", "3/1");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " noise " << c.sigma);
        std::vector<double> y = orltest::Lines(n, lines);
        orltest::AddCubic(y, c.c0, c.c1, c.c2, c.c3);
        orltest::AddNoise(y, c.sigma, 11);
        std::vector<double> base;
        if (std::string(c.method) == "polynomial") {
            const std::vector<Region> regions = BaselineRegions(y);
            ASSERT_FALSE(regions.empty());
            base = PolynomialBaseline(y, regions, 3);
        } else {
            base = AlsBaseline(y);
        }
        const std::vector<double> flat = SubtractBaseline(y, base);
        // Each line over +-60 widths: the same share of each one's area.
        std::vector<double> areas;
        for (const Lorentzian& l : lines)
            areas.push_back(Integral(flat, axis, axis.At(l.position - 60 * fwhm), axis.At(l.position + 60 * fwhm)));
        const std::vector<double> norm = NormaliseIntegrals(areas, 0, 1.0);
        std::printf("%-10s %6.2f %10.5f %10.5f\n", c.method, c.sigma, norm[1], norm[2]);
        EXPECT_NEAR(norm[1], 2.0, 2.0 * 0.005);
        EXPECT_NEAR(norm[2], 3.0, 3.0 * 0.005);
    }
}

// The couplings of a doublet of doublets read from its picked lines within
// 0.05 Hz, on an axis in Hz with the lines between points.
TEST(Multiplets, DoubletOfDoubletsCouplings) {
    struct Case {
        double large, small, lineHz, hzPerPoint;
    };
    const Case cases[] = {{8.1, 2.3, 0.8, 0.1}, {15.7, 7.4, 1.0, 0.15}, {10.0, 1.2, 0.5, 0.0732}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << " / " << c.small << " Hz");
        const double centreHz = 1234.567;
        const double x0 = 1000.0;
        std::vector<Lorentzian> lines;
        for (double s1 : {-0.5, 0.5})
            for (double s2 : {-0.5, 0.5})
                lines.push_back({1.0, (centreHz + s1 * c.large + s2 * c.small - x0) / c.hzPerPoint, c.lineHz / c.hzPerPoint});
        const std::vector<double> y = orltest::Lines(static_cast<std::size_t>(600 / c.hzPerPoint), lines);
        PeakOptions o;
        o.threshold = 0.3 * lines[0].Height();
        const std::vector<Peak> peaks = PickPeaks(y, {x0, c.hzPerPoint}, o);
        ASSERT_EQ(peaks.size(), 4u);
        std::vector<double> hz;
        for (const Peak& p : peaks) hz.push_back(p.x);
        const DoubletOfDoublets dd = ReadDoubletOfDoublets(hz);
        EXPECT_NEAR(dd.largeHz, c.large, 0.05);
        EXPECT_NEAR(dd.smallHz, c.small, 0.05);
        EXPECT_NEAR(dd.centreHz, centreHz, 0.05);
        const Multiplet m = ReadMultiplet(hz);
        EXPECT_NEAR(m.centreHz, centreHz, 0.05);
        EXPECT_NEAR(m.spanHz, c.large + c.small, 0.05);
    }
}

// S/N of a line of known height over Gaussian noise of known sigma, as
// height / (2 sigma), within 5 %; the noise region's slope and curvature do
// not count.
TEST(SignalToNoise, KnownLineOverKnownNoise) {
    struct Case {
        double height, sigma, slope, curve;
        Trend trend;
    };
    const Case cases[] = {
        {100, 1, 0, 0, Trend::kLinear},   {1000, 1, 0, 0, Trend::kLinear},     {40, 0.5, 0, 0, Trend::kLinear},
        {100, 1, 50, 0, Trend::kLinear},  {100, 1, 50, 30, Trend::kQuadratic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " sigma " << c.sigma);
        const std::size_t n = 16384;
        const Lorentzian line{c.height * std::numbers::pi * 0.5 * 10, 4000.4, 10};
        std::vector<double> y = orltest::Lines(n, {line});
        orltest::AddNoise(y, c.sigma, 5);
        // The slope and curvature only under the noise region.
        for (std::size_t i = 8000; i < 16000; ++i) {
            const double x = (static_cast<double>(i) - 12000) / 4000;
            y[i] += c.slope * x + c.curve * x * x;
        }
        const double sn = SignalToNoise(y, {3900, 4100}, {8000, 16000}, c.trend);
        EXPECT_NEAR(sn / (c.height / (2 * c.sigma)), 1.0, 0.05);
    }
}

}  // namespace
