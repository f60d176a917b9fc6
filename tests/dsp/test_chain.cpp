#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/dsperror.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "dsp/units.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::Phase;
using orl::dsp::ProcessingParams;
using orl::dsp::Spectrum;
using orl::dsp::SpectrumProcessor;
using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// One line per entry: amplitude, frequency (Hz), T2 (s), phase (degrees).
struct Line {
    double amp;
    double hz;
    double t2;
    double phaseDeg;
};

ComplexFid MakeFid(std::size_t n, double dwell, const std::vector<Line>& lines, double sineSign = 1.0,
                   cplx offset = {}) {
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) * dwell;
        cplx v = offset;
        for (const Line& l : lines)
            v += l.amp * std::exp(-t / l.t2) * std::polar(1.0, 2 * kPi * l.hz * t + l.phaseDeg * kPi / 180);
        re[k] = v.real();
        im[k] = sineSign * v.imag();
    }
    return ComplexFid(std::move(re), std::move(im), dwell);
}

std::size_t PeakBin(const std::vector<double>& y) {
    return static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
}

// Full width at half height (Hz) of the peak at bin p of y, the crossings
// found by linear interpolation.
double HalfHeightWidth(const Spectrum& s, const std::vector<double>& y, std::size_t p) {
    const double half = y[p] / 2;
    std::size_t l = p;
    while (y[l - 1] > half) --l;
    std::size_t r = p;
    while (y[r + 1] > half) ++r;
    const double left = static_cast<double>(l) - (y[l] - half) / (y[l] - y[l - 1]);
    const double right = static_cast<double>(r) + (y[r] - half) / (y[r] - y[r + 1]);
    return (right - left) * s.BinWidthHz();
}

TEST(SpectrumChain, LorentzianPositionAndWidth) {
    struct Case {
        double hz;
        double t2;
        double lb;
        int zf;
    };
    // dwell 100 µs (SW 10 kHz), 16384 points: bins of 0.61 Hz before zero
    // filling; each line spans at least ~10 bins at half height.
    const Case cases[] = {
        {1234.5, 0.05, 0, 1}, {1234.5, 0.05, 5, 1}, {-2500.3, 0.05, 0, 2},
        {-2500.3, 0.2, 0, 4}, {0.0, 0.2, 3, 4},     {4000.0, 0.02, 20, 1},
    };
    SpectrumProcessor proc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, T2 " << c.t2 << ", LB " << c.lb << ", ZF " << c.zf);
        const ComplexFid fid = MakeFid(16384, 1e-4, {{1.0, c.hz, c.t2, 0.0}});
        const Spectrum s = proc.Run(fid, ProcessingParams{true, c.lb, c.zf});
        ASSERT_EQ(s.size(), 16384u * c.zf);
        std::vector<double> re, im;
        orl::dsp::ApplyPhase(s, Phase{}, re, im);
        const std::size_t p = PeakBin(re);
        EXPECT_LE(std::abs(s.FrequencyOf(p) - c.hz), s.BinWidthHz());
        const double expected = 1 / (kPi * c.t2) + c.lb;
        EXPECT_NEAR(HalfHeightWidth(s, re, p), expected, 0.02 * expected);
    }
}

TEST(SpectrumChain, SignOfTheFrequency) {
    // cos(2 pi f t) + i * sign * sin(2 pi f t) peaks at sign * f.
    SpectrumProcessor proc;
    for (double sign : {1.0, -1.0}) {
        for (double hz : {700.0, -1900.0}) {
            const Spectrum s = proc.Run(MakeFid(4096, 2e-4, {{1.0, hz, 0.05, 0.0}}, sign), {});
            std::vector<double> mag;
            s.Magnitude(mag);
            EXPECT_NEAR(s.FrequencyOf(PeakBin(mag)), sign * hz, s.BinWidthHz()) << sign << " " << hz;
        }
    }
}

TEST(SpectrumChain, ParsevalWithUnnormalisedTransform) {
    std::mt19937 rng(7);
    std::normal_distribution<double> g;
    SpectrumProcessor proc;
    for (std::size_t n : {1000u, 1024u, 3u}) {
        for (int zf : {1, 2}) {
            std::vector<double> re(n), im(n);
            double energy = 0;
            for (std::size_t k = 0; k < n; ++k) {
                re[k] = g(rng);
                im[k] = g(rng);
                energy += re[k] * re[k] + im[k] * im[k];
            }
            const Spectrum s = proc.Run(ComplexFid(re, im, 1e-3), ProcessingParams{false, 0.0, zf});
            double spectral = 0;
            for (const cplx& x : s.bins()) spectral += std::norm(x);
            EXPECT_NEAR(spectral, static_cast<double>(s.size()) * energy, 1e-9 * spectral) << n << " " << zf;
        }
    }
}

TEST(SpectrumChain, ZeroFillingInterpolatesOnly) {
    const ComplexFid fid = MakeFid(1000, 1e-4, {{1.0, 1500, 0.01, 30}, {0.4, -800, 0.02, 0}});
    SpectrumProcessor proc;
    const Spectrum one = proc.Run(fid, ProcessingParams{true, 2.0, 1});
    for (int zf : {2, 4}) {
        const Spectrum more = proc.Run(fid, ProcessingParams{true, 2.0, zf});
        ASSERT_EQ(more.size(), one.size() * zf);
        EXPECT_EQ(more.SpectralWidthHz(), one.SpectralWidthHz());
        for (std::size_t j = 0; j < one.size(); ++j) {
            ASSERT_NEAR(std::abs(more.bins()[j * zf] - one.bins()[j]), 0.0, 1e-9 * std::abs(one.bins()[j]) + 1e-9)
                << "zf " << zf << " bin " << j;
            ASSERT_DOUBLE_EQ(more.FrequencyOf(j * zf), one.FrequencyOf(j));
        }
    }
}

TEST(SpectrumChain, TimeDomainSteps) {
    const cplx offset(3, -2);
    const ComplexFid fid = MakeFid(1000, 1e-4, {{1.0, 1500, 0.005, 0}}, 1.0, offset);
    EXPECT_NEAR(std::abs(orl::dsp::DcOffset(fid) - offset), 0.0, 1e-9);

    std::vector<cplx> plain, broadened;
    orl::dsp::ProcessTimeDomain(fid, ProcessingParams{true, 0.0, 2}, plain);
    orl::dsp::ProcessTimeDomain(fid, ProcessingParams{true, 10.0, 2}, broadened);
    ASSERT_EQ(plain.size(), 2048u);
    ASSERT_EQ(broadened.size(), 2048u);
    EXPECT_NEAR(std::abs(plain[0] - cplx(1, 0)), 0.0, 1e-9);  // the offset is gone
    EXPECT_EQ(broadened[0], plain[0]);                        // broadening starts at 1
    for (std::size_t k : {1u, 100u, 513u, 999u}) {
        const double t = static_cast<double>(k) * 1e-4;
        EXPECT_NEAR(std::abs(broadened[k] - plain[k] * std::exp(-kPi * 10.0 * t)), 0.0, 1e-12) << k;
    }
    for (std::size_t k = 1000; k < 2048; ++k) ASSERT_EQ(broadened[k], cplx()) << k;

    ProcessingParams bad;
    bad.zeroFillFactor = 3;
    EXPECT_THROW(orl::dsp::ProcessTimeDomain(fid, bad, plain), orl::dsp::DspError);
}

TEST(SpectrumChain, Sizes) {
    struct Case {
        std::size_t n;
        int factor;
        std::size_t size;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{5, 1, 8}, Case{8, 1, 8}, Case{8, 2, 16}, Case{1000, 4, 4096},
                          Case{65536, 2, 131072}, Case{65537, 1, 131072}})
        EXPECT_EQ(orl::dsp::ZeroFilledSize(c.n, c.factor), c.size) << c.n << " x" << c.factor;
    SpectrumProcessor proc;
    EXPECT_TRUE(proc.Run(ComplexFid({}, {}, 1e-3), {}).empty());
}

TEST(SpectrumAxis, FrequenciesAndBins) {
    const Spectrum s(std::vector<cplx>(8), 1e-3);  // SW 1000 Hz, bins of 125 Hz
    EXPECT_EQ(s.FrequencyOf(0), -500.0);
    EXPECT_EQ(s.FrequencyOf(4), 0.0);
    EXPECT_EQ(s.FrequencyOf(7), 375.0);
    struct Case {
        double hz;
        std::size_t bin;
    };
    for (const Case& c : {Case{0, 4}, Case{130, 5}, Case{-440, 0}, Case{-9999, 0}, Case{9999, 7}, Case{370, 7}})
        EXPECT_EQ(s.NearestBin(c.hz), c.bin) << c.hz;
    EXPECT_DOUBLE_EQ(orl::dsp::HzToPpm(1500.0, 500.0), 3.0);
    EXPECT_DOUBLE_EQ(orl::dsp::PpmToHz(3.0, 500.0), 1500.0);
}

TEST(Phasing, MatchesTheDefinitionAtEveryBin) {
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    for (std::size_t n : {777u, 1024u}) {
        std::vector<cplx> bins(n);
        for (cplx& b : bins) b = {g(rng), g(rng)};
        const Spectrum s(bins, 2e-4);
        for (const Phase p : {Phase{0, 0}, Phase{37, 0}, Phase{0, 720}, Phase{-45, 123.4}, Phase{200, -3000}}) {
            std::vector<double> re, im;
            orl::dsp::ApplyPhase(s, p, re, im);
            ASSERT_EQ(re.size(), n);
            for (std::size_t j = 0; j < n; ++j) {
                const double deg = p.zeroDeg + p.firstDeg * s.FrequencyOf(j) / s.SpectralWidthHz();
                const cplx want = bins[j] * std::polar(1.0, deg * kPi / 180);
                ASSERT_NEAR(re[j], want.real(), 1e-12 * std::abs(want) + 1e-14) << j;
                ASSERT_NEAR(im[j], want.imag(), 1e-12 * std::abs(want) + 1e-14) << j;
            }
        }
    }
}

// The difference of two angles in degrees, folded into [0, 180].
double AngleGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST(Phasing, AutomaticZeroOrderUndoesAKnownError) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.02);
    SpectrumProcessor proc;
    struct Case {
        double errorDeg;
        double firstDeg;  // a first-order error the caller knows
    };
    for (const Case& c : {Case{37, 0}, Case{-120, 0}, Case{179, 0}, Case{-65, 90}}) {
        SCOPED_TRACE(c.errorDeg);
        const std::vector<Line> lines = {{1.0, 1200, 0.03, 0}, {0.5, -700, 0.05, 0}, {0.3, 2900, 0.02, 0}};
        ComplexFid clean = MakeFid(8192, 1e-4, lines);
        std::vector<double> re = clean.re(), im = clean.im();
        for (std::size_t k = 0; k < re.size(); ++k) {
            re[k] += noise(rng);
            im[k] += noise(rng);
        }
        Spectrum s = proc.Run(ComplexFid(re, im, 1e-4), ProcessingParams{true, 1.0, 2});
        // Spoil the phase: theta_j = error + (-firstDeg) * f_j / SW.
        std::vector<double> pr, pi;
        orl::dsp::ApplyPhase(s, Phase{c.errorDeg, -c.firstDeg}, pr, pi);
        std::vector<cplx> spoiled(s.size());
        for (std::size_t j = 0; j < s.size(); ++j) spoiled[j] = {pr[j], pi[j]};
        const Spectrum bad(spoiled, 1e-4);
        EXPECT_LE(AngleGap(orl::dsp::AutoPhaseZero(bad, c.firstDeg), -c.errorDeg), 2.0);
    }
    EXPECT_EQ(orl::dsp::AutoPhaseZero(Spectrum(std::vector<cplx>(16), 1e-3)), 0.0);
}

}  // namespace
