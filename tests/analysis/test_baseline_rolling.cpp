// The baseline where it rolls far from zero and the lines have either sign:
// the signal-free points found by the windows' own noise (where the noise
// itself is not the same everywhere), the smooth curve through them that
// follows the roll and keeps a broad line, the polynomial that is held
// beyond its regions, the automatic choice between them, and all of it
// independent of the data's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/noise.h"
#include "analysis/spectrumanalysis.h"
#include "synthetic_spectrum.h"

namespace {

using namespace orl::analysis;
using orltest::Lorentzian;

// A baseline that rolls over a third of the spectrum, `amplitude` high.
double Roll(std::size_t i, std::size_t n, double amplitude) {
    const double x = static_cast<double>(i) / static_cast<double>(n);
    return amplitude * (std::sin(2 * std::numbers::pi * 3 * x) +
                        0.5 * std::cos(2 * std::numbers::pi * 1.3 * x));
}

struct RollingCase {
    const char* name;
    std::size_t n;
    double amplitude;  // of the roll, in noise sigmas of the quieter half
    double loudHalf;  // the noise of the upper half over that of the lower
    std::vector<Lorentzian> lines;  // a negative area: a negative line
};

std::vector<RollingCase> RollingCases() {
    // Rolls of the size of a real 13C's (about 50 sigmas over a third of the
    // spectrum), a broad line a few hundredths of a percent of the spectrum
    // wide (a 1H's OH or NH), noise louder in one half.
    return {
        {"13C-like, lines up",
         32768,
         60,
         1.8,
         {{3000, 5000.2, 3},
          {20000, 12000.5, 3},
          {900, 20000.1, 3},
          {5000, 27000.7, 3},
          {8000, 16000.3, 40}}},
        {"DEPT-like, lines either way",
         32768,
         60,
         1.0,
         {{3000, 5000.2, 3},
          {-4000, 9000.5, 3},
          {-900, 20000.1, 3},
          {2500, 27000.7, 3},
          {-8000, 14000.3, 40}}},
        {"long, flat noise",
         1 << 18,
         60,
         1.0,
         {{30000, 50000.2, 24}, {-20000, 120000.5, 24}, {60000, 200000.3, 300}}},
    };
}

struct Made {
    std::vector<double> y, roll, noise;  // noise: its sigma at each point
};

Made Make(const RollingCase& c) {
    Made m;
    m.y = orltest::Lines(c.n, c.lines);
    m.roll.resize(c.n);
    m.noise.resize(c.n);
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    for (std::size_t i = 0; i < c.n; ++i) {
        m.roll[i] = Roll(i, c.n, c.amplitude);
        m.noise[i] = i < c.n / 2 ? 1.0 : c.loudHalf;
        m.y[i] += m.roll[i] + m.noise[i] * g(rng);
    }
    return m;
}

TEST(RollingBaseline, SignalFreeRegionsKeepClearOfLinesOfEitherSign) {
    for (const RollingCase& c : RollingCases()) {
        SCOPED_TRACE(c.name);
        const Made m = Make(c);
        const std::vector<Region> regions = SignalFreeRegions(m.y);
        ASSERT_FALSE(regions.empty());
        std::size_t covered = 0;
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const Region& r = regions[k];
            ASSERT_LT(r.begin, r.end);
            ASSERT_LE(r.end, c.n);
            if (k > 0) {
                EXPECT_LT(regions[k - 1].end, r.begin);
            }
            covered += r.size();
            for (const Lorentzian& l : c.lines) {
                // No baseline point where the line is still one sigma high.
                const double reach = 0.5 * l.fwhm * std::sqrt(std::abs(l.Height()) / 1.0);
                EXPECT_TRUE(static_cast<double>(r.end) < l.position - reach ||
                            static_cast<double>(r.begin) > l.position + reach)
                    << r.begin << ".." << r.end << " near the line at " << l.position;
            }
        }
        // The roll itself, far from zero, and the louder half are baseline.
        EXPECT_GT(covered, c.n / 2);
        // The same points at any scale.
        for (const int e : {-900, 500}) {
            std::vector<double> scaled = m.y;
            for (double& v : scaled) v = std::ldexp(v, e);
            EXPECT_EQ(SignalFreeRegions(scaled), regions) << "scale 2^" << e;
        }
    }
    // Pure noise is baseline throughout; too few points give none.
    std::vector<double> noise(4096, 0.0);
    orltest::AddNoise(noise, 1.0, 3);
    const std::vector<Region> all = SignalFreeRegions(noise);
    std::size_t covered = 0;
    for (const Region& r : all) covered += r.size();
    EXPECT_GT(covered, 4096u * 9 / 10);
    EXPECT_TRUE(SignalFreeRegions(std::vector<double>(31, 1.0)).empty());
}

TEST(RollingBaseline, SmoothCurveFollowsTheRollAndKeepsTheLines) {
    for (const RollingCase& c : RollingCases()) {
        SCOPED_TRACE(c.name);
        const Made m = Make(c);
        const std::vector<Region> regions = SignalFreeRegions(m.y);
        const std::vector<double> z = MaskedWhittakerCurve(m.y, regions).Values();
        ASSERT_EQ(z.size(), c.n);
        // Within a few sigmas of the roll everywhere, under the lines too
        // (the ends, where the roll runs on past the last region, aside).
        const std::size_t first = regions.front().begin, last = regions.back().end;
        double worst = 0;
        for (std::size_t i = first; i < last; ++i)
            worst = std::max(worst, std::abs(z[i] - m.roll[i]) / m.noise[i]);
        EXPECT_LT(worst, 3.0);
        // Every line's area is kept, the broad one's too, but for the far
        // flanks under the noise that no method tells from the baseline.
        std::vector<double> corrected = SubtractBaseline(m.y, z);
        const Axis points{0, 1};
        for (const Lorentzian& l : c.lines) {
            const double from = l.position - 10 * l.fwhm, to = l.position + 10 * l.fwhm;
            // The Lorentzian's own share of its area within +-10 widths.
            const double within = l.area * 2 / std::numbers::pi * std::atan(20.0);
            EXPECT_NEAR(Integral(corrected, points, from, to), within, 0.05 * std::abs(within))
                << "line at " << l.position;
        }
        // At any scale the same curve, scaled.
        std::vector<double> scaled = m.y;
        for (double& v : scaled) v = std::ldexp(v, 500);
        const std::vector<double> zs = MaskedWhittakerCurve(scaled, regions).Values();
        for (std::size_t i = 0; i < c.n; i += c.n / 64)
            EXPECT_NEAR(std::ldexp(zs[i], -500), z[i], 1e-9 * c.amplitude);
    }
    const std::vector<double> y(100, 1.0);
    const Region two{10, 12};
    EXPECT_THROW(MaskedWhittakerCurve(y, {&two, 1}), AnalysisError);
    const Region some{10, 40};
    EXPECT_THROW(MaskedWhittakerCurve(y, {&some, 1}, -1.0), AnalysisError);
}

// A polynomial fitted to regions in the middle is held at its end values
// beyond them, where it would otherwise grow as fast as its order lets it.
TEST(RollingBaseline, PolynomialIsHeldBeyondItsRegions) {
    const std::size_t n = 1000;
    std::vector<double> y(n);
    const auto cubic = [](double i) { return 1 + 0.01 * i - 3e-5 * i * i + 4e-8 * i * i * i; };
    for (std::size_t i = 0; i < n; ++i) y[i] = cubic(static_cast<double>(i));
    const Region regions[] = {{300, 400}, {550, 700}};
    const ChebyshevPolynomial p = FitPolynomialBaseline(y, regions, 3);
    EXPECT_EQ(p.fitted, (Region{300, 700}));
    const std::vector<double> v = p.Values();
    std::vector<double> at(200);
    p.ValuesAt(200, at);
    for (std::size_t i = 0; i < n; ++i) {
        const double want = cubic(static_cast<double>(std::clamp<std::size_t>(i, 300, 699)));
        EXPECT_NEAR(v[i], want, 1e-9) << i;
        EXPECT_NEAR(p(static_cast<double>(i)), want, 1e-9) << i;
        if (i >= 200 && i < 400) {
            EXPECT_NEAR(at[i - 200], v[i], 1e-12) << i;
        }
    }
    std::vector<double> out(n), corrected(n);
    p.ValuesInto(out, y, corrected);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(corrected[i], y[i] - out[i]) << i;
}

// The automatic baseline: a polynomial where one of few terms follows the
// baseline, the smooth curve where it rolls; either way flat after it.
TEST(RollingBaseline, AutomaticChoiceByWhatTheDataNeed) {
    struct Case {
        const char* name;
        bool rolling;
        BaselineMethod want;
    };
    const Case cases[] = {{"cubic baseline", false, BaselineMethod::kPolynomial},
                          {"rolling baseline", true, BaselineMethod::kSmooth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = 16384;
        std::vector<double> y =
            orltest::Lines(n, {{2000, 3000.3, 4}, {-1500, 9000.6, 4}, {800, 13000.1, 4}});
        if (c.rolling)
            for (std::size_t i = 0; i < n; ++i) y[i] += Roll(i, n, 12);  // 60 sigmas
        else
            orltest::AddCubic(y, 5, -8, 12, 30);
        orltest::AddNoise(y, 0.2, 5);
        AnalysisSettings s;
        s.baseline.method = BaselineMethod::kAutomatic;
        s.signalToNoise.enabled = false;
        const AnalysisResult r = Analyse(y, SpectrumAxis{0, 1, 0, 0}, s);
        EXPECT_EQ(r.baselineMethod, c.want) << r.baselineChoice;
        EXPECT_FALSE(r.baselineChoice.empty());
        if (c.want == BaselineMethod::kPolynomial) {
            EXPECT_LE(r.baselineOrder, 3);
        }
        // Flat within the noise over the baseline regions.
        double sum = 0;
        std::size_t count = 0;
        for (const Region& reg : r.baselineRegions)
            for (std::size_t i = reg.begin; i < reg.end; ++i) {
                sum += r.corrected[i] * r.corrected[i];
                ++count;
            }
        EXPECT_LT(std::sqrt(sum / static_cast<double>(count)), 0.2 * 1.2);
    }
}

}  // namespace
