// The window kinds (exponential, Lorentz-to-Gauss, pure Gaussian, sine and
// squared sine bells), the first-point scale and the window's curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/dsperror.h"
#include "dsp/fftplans.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "synthetic.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::ProcessingParams;
using orl::dsp::Spectrum;
using orl::dsp::SpectrumProcessor;
using orl::dsp::WindowKind;
using orltest::cplx;
using orltest::kPi;
using orltest::Line;

ComplexFid Ones(std::size_t n, double dwell) {
    return ComplexFid(std::vector<double>(n, 1.0), std::vector<double>(n, 0.0), dwell);
}

// One kind of window with its parameters and its factor at point k of n
// (dwell dw) by the formula.
struct WindowCase {
    const char* name;
    ProcessingParams p;
    double (*formula)(const ProcessingParams& p, std::size_t k, std::size_t n, double dw);
    // Relative: the recurrences' rounding (the Gaussians: two products).
    double tol = 1e-12;
};

ProcessingParams Params(WindowKind kind, double lb, double gb, double shift, double gw, double c = 1.0) {
    ProcessingParams p;
    p.removeDcOffset = false;
    p.window = kind;
    p.lineBroadeningHz = lb;
    p.gaussianFraction = gb;
    p.sineShiftDeg = shift;
    p.gaussianWidthHz = gw;
    p.firstPointScale = c;
    return p;
}

double Scale(const ProcessingParams& p, std::size_t k) { return k == 0 ? p.firstPointScale : 1.0; }

double Exponential(const ProcessingParams& p, std::size_t k, std::size_t, double dw) {
    return Scale(p, k) * std::exp(-kPi * p.lineBroadeningHz * static_cast<double>(k) * dw);
}

double LorentzToGauss(const ProcessingParams& p, std::size_t k, std::size_t n, double dw) {
    const double t = static_cast<double>(k) * dw;
    const double a = kPi * p.lineBroadeningHz;
    const double b = -a / (2 * p.gaussianFraction * static_cast<double>(n) * dw);
    return Scale(p, k) * std::exp(-a * t - b * t * t);
}

double Gaussian(const ProcessingParams& p, std::size_t k, std::size_t, double dw) {
    const double t = static_cast<double>(k) * dw;
    const double x = kPi * p.gaussianWidthHz * t;
    return Scale(p, k) * std::exp(-x * x / (4 * std::log(2.0)));
}

double Bell(const ProcessingParams& p, std::size_t k, std::size_t n) {
    const double shift = p.sineShiftDeg * kPi / 180;
    return std::sin(shift + (kPi - shift) * static_cast<double>(k) / static_cast<double>(n - 1));
}

double Sine(const ProcessingParams& p, std::size_t k, std::size_t n, double) { return Scale(p, k) * Bell(p, k, n); }

double SineSquared(const ProcessingParams& p, std::size_t k, std::size_t n, double) {
    return Scale(p, k) * Bell(p, k, n) * Bell(p, k, n);
}

std::vector<WindowCase> WindowCases() {
    return {
        {"exponential LB 3", Params(WindowKind::kExponential, 3.0, 0, 0, 0), Exponential},
        {"exponential LB 0", Params(WindowKind::kExponential, 0.0, 0, 0, 0), Exponential},
        {"exponential, first point x0.5", Params(WindowKind::kExponential, 3.0, 0, 0, 0, 0.5), Exponential},
        {"Lorentz-to-Gauss", Params(WindowKind::kGaussian, -2.0, 0.3, 0, 0), LorentzToGauss, 1e-11},
        {"Gaussian 5 Hz", Params(WindowKind::kGaussianWidth, 7.0, 0, 0, 5.0), Gaussian, 1e-11},
        {"Gaussian 0 Hz", Params(WindowKind::kGaussianWidth, 7.0, 0, 0, 0.0), Gaussian},
        {"Gaussian, first point x2", Params(WindowKind::kGaussianWidth, 0, 0, 0, 1.5, 2.0), Gaussian, 1e-11},
        {"sine bell", Params(WindowKind::kSine, 7.0, 0, 0.0, 0), Sine},
        {"sine bell 30", Params(WindowKind::kSine, 0, 0, 30.0, 0), Sine},
        {"cosine bell", Params(WindowKind::kSine, 0, 0, 90.0, 0), Sine},
        {"sine bell 60, first point x0", Params(WindowKind::kSine, 0, 0, 60.0, 0, 0.0), Sine},
        {"squared sine bell", Params(WindowKind::kSineSquared, 0, 0, 0.0, 0), SineSquared},
        {"squared sine bell 45", Params(WindowKind::kSineSquared, 0, 0, 45.0, 0), SineSquared},
        {"squared cosine bell", Params(WindowKind::kSineSquared, 0, 0, 90.0, 0, 0.5), SineSquared},
    };
}

TEST(Window, FirstMiddleAndLastFactorOfEachKind) {
    // 1001 points: the middle one, 500, lies at half the bell. AQ = 1 s.
    const std::size_t n = 1001;
    const double dw = 1e-3;
    for (const WindowCase& c : WindowCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> curve = orl::dsp::WindowCurve(n, dw, c.p);
        ASSERT_EQ(curve.size(), n);
        for (std::size_t k : {std::size_t{0}, std::size_t{1}, n / 2, n - 2, n - 1}) {
            const double want = c.formula(c.p, k, n, dw);
            EXPECT_NEAR(curve[k], want, c.tol * std::max(1.0, std::abs(want))) << "point " << k;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const double want = c.formula(c.p, k, n, dw);
            ASSERT_NEAR(curve[k], want, c.tol * std::max(1.0, std::abs(want))) << "point " << k;
        }
    }
    // The bells' landmarks themselves.
    const auto at = [&](WindowKind kind, double shift, std::size_t k) {
        return orl::dsp::WindowCurve(n, dw, Params(kind, 0, 0, shift, 0))[k];
    };
    EXPECT_NEAR(at(WindowKind::kSine, 0, 0), 0.0, 1e-15);
    EXPECT_NEAR(at(WindowKind::kSine, 0, n / 2), 1.0, 1e-15);
    EXPECT_NEAR(at(WindowKind::kSine, 0, n - 1), 0.0, 1e-12);
    EXPECT_NEAR(at(WindowKind::kSine, 90, 0), 1.0, 1e-15);
    EXPECT_NEAR(at(WindowKind::kSine, 90, n / 2), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(at(WindowKind::kSineSquared, 90, n / 2), 0.5, 1e-12);
    EXPECT_NEAR(at(WindowKind::kSineSquared, 30, 0), 0.25, 1e-15);
    // The pure Gaussian is at half height where pi * GW * t = 2 ln 2.
    const double gw = 4.0;
    const double tHalf = 2 * std::log(2.0) / (kPi * gw);
    const ProcessingParams g = Params(WindowKind::kGaussianWidth, 0, 0, 0, gw);
    const std::vector<double> wide = orl::dsp::WindowCurve(100000, tHalf / 50000, g);
    EXPECT_NEAR(wide[50000], 0.5, 1e-12);
}

TEST(Window, CurveIsWhatTheChainMultipliesBy) {
    // An all-ones FID without offset removal: the time-domain stage gives the
    // curve to the bit, and the spectrum transformed back gives it again.
    const std::size_t n = 60;
    const double dw = 1e-3;
    const ComplexFid ones = Ones(n, dw);
    SpectrumProcessor proc;
    for (WindowCase c : WindowCases()) {
        SCOPED_TRACE(c.name);
        c.p.zeroFillFactor = 2;
        const std::vector<double> curve = orl::dsp::WindowCurve(n, dw, c.p);
        std::vector<cplx> td;
        orl::dsp::ProcessTimeDomain(ones, c.p, td);
        ASSERT_EQ(td.size(), 128u);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(td[k].real(), curve[k]) << k;
            ASSERT_EQ(td[k].imag(), 0.0) << k;
        }
        for (std::size_t k = n; k < td.size(); ++k) ASSERT_EQ(td[k], cplx()) << k;
        // Bin j lies at frequency index j - N/2: x_k = (1/N) sum_j X_j e^{+2 pi i (j - N/2) k / N}.
        const Spectrum s = proc.Run(ones, c.p);
        const std::size_t nn = s.size();
        for (std::size_t k = 0; k < nn; ++k) {
            cplx x;
            for (std::size_t j = 0; j < nn; ++j) {
                const double m = static_cast<double>(j) - static_cast<double>(nn / 2);
                x += s.bins()[j] * std::polar(1.0, 2 * kPi * m * static_cast<double>(k) / static_cast<double>(nn));
            }
            x /= static_cast<double>(nn);
            ASSERT_NEAR(x.real(), k < n ? curve[k] : 0.0, 1e-12) << k;
            ASSERT_NEAR(x.imag(), 0.0, 1e-12) << k;
        }
    }
}

TEST(Window, CurveOfACutTransformAndOfNoPoints) {
    ProcessingParams p = Params(WindowKind::kSine, 0, 0, 20.0, 0);
    p.transformSize = 256;
    const std::vector<double> curve = orl::dsp::WindowCurve(1000, 1e-4, p);
    ASSERT_EQ(curve.size(), 1000u);
    // The bell spans the FID's 1000 points; the transform takes 256 of them.
    EXPECT_NEAR(curve[255], std::sin(20 * kPi / 180 + (kPi - 20 * kPi / 180) * 255 / 999), 1e-12);
    for (std::size_t k = 256; k < curve.size(); ++k) ASSERT_EQ(curve[k], 0.0) << k;
    EXPECT_TRUE(orl::dsp::WindowCurve(0, 1e-4, p).empty());
    // One point: the bell's start.
    p.transformSize = 0;
    EXPECT_NEAR(orl::dsp::WindowCurve(1, 1e-4, p)[0], std::sin(20 * kPi / 180), 1e-15);
}

TEST(Window, BadParametersAreRefused) {
    struct Case {
        const char* name;
        ProcessingParams p;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> bad;
    for (WindowKind kind : {WindowKind::kSine, WindowKind::kSineSquared})
        for (double shift : {-0.001, 90.001, 180.0, nan})
            bad.push_back({"sine shift", Params(kind, 0, 0, shift, 0)});
    for (double gw : {-1.0, -1e-300, inf, nan}) bad.push_back({"Gaussian width", Params(WindowKind::kGaussianWidth, 0, 0, 0, gw)});
    for (WindowKind kind : {WindowKind::kExponential, WindowKind::kSine})
        for (double c : {-0.01, 2.01, inf, nan}) bad.push_back({"first point", Params(kind, 0, 0, 0, 0, c)});
    for (int zf : {0, 3, 32, -2}) {
        ProcessingParams p;
        p.zeroFillFactor = zf;
        bad.push_back({"zero fill", p});
    }
    bad.push_back({"Lorentz-to-Gauss", Params(WindowKind::kGaussian, -1.0, 0.0, 0, 0)});
    const ComplexFid fid = Ones(100, 1e-3);
    SpectrumProcessor proc;
    for (const Case& c : bad) {
        SCOPED_TRACE(testing::Message() << c.name << " shift " << c.p.sineShiftDeg << " GW " << c.p.gaussianWidthHz
                                        << " c " << c.p.firstPointScale << " zf " << c.p.zeroFillFactor);
        EXPECT_THROW(orl::dsp::TransformSize(fid.size(), c.p), orl::dsp::DspError);
        std::vector<cplx> td;
        EXPECT_THROW(orl::dsp::ProcessTimeDomain(fid, c.p, td), orl::dsp::DspError);
        EXPECT_THROW(proc.Run(fid, c.p), orl::dsp::DspError);
        EXPECT_THROW(orl::dsp::WindowCurve(fid.size(), fid.dwell(), c.p), orl::dsp::DspError);
        EXPECT_THROW(orl::dsp::SpectrumBytes(fid.size(), c.p), orl::dsp::DspError);
    }
    // The ends of each range are fine, and a parameter of another kind is not
    // looked at.
    std::vector<ProcessingParams> good = {
        Params(WindowKind::kSine, 0, 0, 0.0, 0),          Params(WindowKind::kSine, 0, 0, 90.0, 0),
        Params(WindowKind::kSineSquared, 0, 0, 90.0, 0, 0), Params(WindowKind::kExponential, 1, 0, 0, 0, 2.0),
        Params(WindowKind::kGaussianWidth, 0, 0, 0, 0.0), Params(WindowKind::kExponential, 0, 0, -5.0, -5.0),
        Params(WindowKind::kSine, 0, 0, 45.0, nan),       Params(WindowKind::kGaussianWidth, 0, 0, 400.0, 3.0),
    };
    for (const ProcessingParams& p : good) {
        EXPECT_NO_THROW(proc.Run(fid, p)) << static_cast<int>(p.window) << " " << p.sineShiftDeg;
        EXPECT_NO_THROW(orl::dsp::WindowCurve(fid.size(), fid.dwell(), p));
    }
    EXPECT_THROW(orl::dsp::WindowCurve(10, 0.0, ProcessingParams{}), orl::dsp::DspError);
    EXPECT_THROW(orl::dsp::WindowCurve(10, nan, ProcessingParams{}), orl::dsp::DspError);
}

// Full width at half height (Hz) of the tallest line of the real part.
double LineWidth(const Spectrum& s) {
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(s, {}, re, im);
    const std::size_t top = static_cast<std::size_t>(std::max_element(re.begin(), re.end()) - re.begin());
    const double half = re[top] / 2;
    std::size_t l = top, r = top;
    while (re[l] > half) --l;
    while (re[r] > half) ++r;
    const double left = static_cast<double>(l) + (half - re[l]) / (re[l + 1] - re[l]);
    const double right = static_cast<double>(r) - (half - re[r]) / (re[r - 1] - re[r]);
    return (right - left) * s.BinWidthHz();
}

TEST(Window, GaussianMakesALineOfItsWidth) {
    // A line of T2 20 s (0.016 Hz wide): under the pure Gaussian its width is
    // the Gaussian's (a Voigt line with a tiny Lorentzian part).
    const double dwell = 1e-4;
    const ComplexFid fid = orltest::SyntheticFid(16384, dwell, {{1.0, 700.0, 20.0}});
    SpectrumProcessor proc;
    for (double gw : {3.0, 8.0}) {
        ProcessingParams p;
        p.removeDcOffset = false;  // the FID has not decayed
        p.zeroFillFactor = 8;
        p.window = WindowKind::kGaussianWidth;
        p.gaussianWidthHz = gw;
        EXPECT_NEAR(LineWidth(proc.Run(fid, p)), gw, 0.01 * gw) << gw;
    }
}

TEST(Window, DefaultsLeaveThePointsAlone) {
    // The new parameters at their defaults, and a pure Gaussian of width 0,
    // give the spectrum of no window to the bit.
    const ComplexFid fid = orltest::SyntheticFid(3000, 2e-4, {{1.0, 310.0, 0.05}, {0.2, -1220.0, 0.1}});
    SpectrumProcessor proc;
    ProcessingParams p;
    p.zeroFillFactor = 2;
    const Spectrum plain = proc.Run(fid, p);
    p.window = WindowKind::kGaussianWidth;
    EXPECT_EQ(proc.Run(fid, p).bins(), plain.bins());
    p.gaussianWidthHz = 0.0;
    p.lineBroadeningHz = 5.0;  // not used by the pure Gaussian
    EXPECT_EQ(proc.Run(fid, p).bins(), plain.bins());
}

// --- first-point scale ------------------------------------------------------

// The mean of the real part over the bins from -3/8 to -1/8 of the spectral
// width: far from a line at +SW/8, where the absorption's tail is below a
// thousandth of the line's amplitude.
double MeanOfTheEmptyRegion(const Spectrum& s) {
    const std::size_t n = s.size();
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t j = n / 2 - 3 * n / 8; j < n / 2 - n / 8; ++j, ++count) sum += s.bins()[j].real();
    return sum / static_cast<double>(count);
}

double MaxMagnitude(const Spectrum& s) {
    double m = 0;
    for (const cplx& b : s.bins()) m = std::max(m, std::abs(b));
    return m;
}

TEST(FirstPointScale, WithoutDelayItScalesPointZero) {
    // The chain scales the first point in the spectrum; without a group delay
    // that is the same as multiplying point 0 by c before the transform.
    const double dwell = 1e-4;
    ComplexFid fid = orltest::SyntheticFid(3000, dwell, {{1.0, 310.0, 0.05, 20}, {0.4, -1220.0, 0.1}},
                                           {.offset = cplx(0.3, -0.1)});
    SpectrumProcessor proc;
    for (WindowCase w : WindowCases()) {
        for (double c : {0.0, 0.5, 1.3, 2.0}) {
            for (int zf : {1, 4}) {
                SCOPED_TRACE(testing::Message() << w.name << ", c " << c << ", zf " << zf);
                ProcessingParams p = w.p;
                p.zeroFillFactor = zf;
                p.firstPointScale = 1.0;
                // Point 0 of the FID itself scaled (no offset removal, which
                // would see the change).
                std::vector<double> re = fid.re(), im = fid.im();
                re[0] *= c;
                im[0] *= c;
                const Spectrum before = proc.Run(ComplexFid(re, im, dwell), p);
                p.firstPointScale = c;
                const Spectrum after = proc.Run(fid, p);
                ASSERT_EQ(after.size(), before.size());
                const double tol = 1e-12 * MaxMagnitude(before);
                for (std::size_t j = 0; j < after.size(); ++j)
                    ASSERT_NEAR(std::abs(after.bins()[j] - before.bins()[j]), 0.0, tol) << j;
                // With the offset removed: the time-domain stage's point 0
                // scaled, transformed.
                p.removeDcOffset = true;
                std::vector<cplx> td;
                orl::dsp::ProcessTimeDomain(fid, p, td);
                for (std::size_t k = 1; k < td.size(); k += 2) td[k] = -td[k];
                orl::dsp::FftPlanCache fft;
                cplx* buf = fft.Buffer(td.size());
                std::memcpy(static_cast<void*>(buf), td.data(), td.size() * sizeof(cplx));
                fft.Forward(td.size());
                const Spectrum chain = proc.Run(fid, p);
                const double tol2 = 1e-12 * MaxMagnitude(chain);
                for (std::size_t j = 0; j < chain.size(); ++j)
                    ASSERT_NEAR(std::abs(chain.bins()[j] - buf[j]), 0.0, tol2) << j;
            }
        }
    }
}

TEST(FirstPointScale, HalfTakesTheOffsetOfAnUndelayedFidAway) {
    // The transform counts the first point, at t = 0, whole: the spectrum of
    // a FID whose first point is its full value has a constant offset of half
    // that value (a line of amplitude 1: 0.5) beside its lines. Half the
    // first point makes the sum the trapezoid rule, and the offset goes.
    const double dwell = 1e-4;
    const std::size_t n = 8192;
    const ComplexFid fid = orltest::SyntheticFid(n, dwell, {{1.0, 1.0 / dwell / 8, 0.05}});
    SpectrumProcessor proc;
    ProcessingParams p;
    p.removeDcOffset = false;
    EXPECT_NEAR(MeanOfTheEmptyRegion(proc.Run(fid, p)), 0.5, 0.002);
    p.firstPointScale = 0.5;
    EXPECT_NEAR(MeanOfTheEmptyRegion(proc.Run(fid, p)), 0.0, 0.002);
}

TEST(FirstPointScale, ActsOnTheDelayFreeFirstPoint) {
    // The same FID 46 points late, zeros in front: the stored point 0 is one
    // of the zeros, so scaling it would change nothing. The chain scales the
    // first point of the FID without its delay, the signal's own first point,
    // and so gives the undelayed FID's spectrum (but for the 46 points cut
    // off at the end, which have decayed to 1e-7).
    const double dwell = 1e-4;
    const std::size_t n = 8192;
    const std::size_t delay = 46;
    const std::vector<Line> line = {{1.0, 1.0 / dwell / 8, 0.05}};
    const ComplexFid plain = orltest::SyntheticFid(n, dwell, line);
    std::vector<double> re(n), im(n);
    for (std::size_t k = delay; k < n; ++k) {
        re[k] = plain.re()[k - delay];
        im[k] = plain.im()[k - delay];
    }
    const ComplexFid late(re, im, dwell);
    SpectrumProcessor proc;
    for (double c : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(c);
        ProcessingParams p;
        p.removeDcOffset = false;
        p.firstPointScale = c;
        const Spectrum want = proc.Run(plain, p);
        p.groupDelayPoints = static_cast<double>(delay);
        const Spectrum got = proc.Run(late, p);
        const double tol = 1e-6 * MaxMagnitude(want);
        for (std::size_t j = 0; j < got.size(); ++j)
            ASSERT_NEAR(std::abs(got.bins()[j] - want.bins()[j]), 0.0, tol) << j;
        EXPECT_NEAR(MeanOfTheEmptyRegion(got), c - 0.5, 0.002);
    }
}

TEST(FirstPointScale, DigitallyFilteredFidHasNoOffset) {
    // A digital filter makes the signal band-limited: with its delay removed,
    // the FID at t = 0 is already half the signal's first value (a
    // band-limited step is at half height at its centre), and the transform
    // is the signal's spectrum without an offset. Halving the first point
    // there makes one of a quarter of the line's amplitude. So
    // DefaultProcessing leaves the first point of digitally filtered data
    // alone. The same holds for the delayed FIDs of SyntheticFid, whose
    // points before the signal continue it (no step at t = 0 at all).
    const double dwell = 1e-4;
    const std::size_t n = 8192;
    const std::vector<Line> line = {{1.0, 1.0 / dwell / 8, 0.05}};
    struct Case {
        const char* name;
        ComplexFid fid;
        double delay;
        double halved;  // the offset with the first point halved
    };
    const Case cases[] = {
        {"filtered, 64.375 points late", orltest::DigitallyFilteredFid(n, dwell, line, 64, 0.375, 16),
         orltest::FilteredFidDelay(64, 0.375), -0.25},
        {"filtered, 40 points late", orltest::DigitallyFilteredFid(n, dwell, line, 40, 0.0, 8),
         orltest::FilteredFidDelay(40, 0.0), -0.25},
        {"continued, 67.98 points late", orltest::SyntheticFid(n, dwell, line, {.delay = 67.9842071533203}),
         67.9842071533203, -0.5},
        {"continued, 71.625 points late", orltest::SyntheticFid(n, dwell, line, {.delay = 71.625}), 71.625, -0.5},
    };
    SpectrumProcessor proc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingParams p = orl::dsp::DefaultProcessing(c.delay);
        EXPECT_EQ(p.firstPointScale, 1.0);
        p.removeDcOffset = false;
        const Spectrum s = proc.Run(c.fid, p);
        EXPECT_NEAR(MeanOfTheEmptyRegion(s), 0.0, 0.01);
        // The line comes out in phase: the delay is the one the FID has.
        const cplx top = s.bins()[s.NearestBin(1.0 / dwell / 8)];
        EXPECT_NEAR(std::arg(top), 0.0, 0.01);
        p.firstPointScale = 0.5;
        EXPECT_NEAR(MeanOfTheEmptyRegion(proc.Run(c.fid, p)), c.halved, 0.01);
    }
    EXPECT_EQ(orl::dsp::DefaultProcessing(0.0).firstPointScale, 1.0);
}

}  // namespace
