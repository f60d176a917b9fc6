// The chain's stages for spectrometer data: the digital filter's delay, the
// Lorentz-to-Gauss window and a fixed transform size.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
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

// The FID of `lines` as a digital filter hands it over: every point comes
// `delay` points late (fractional allowed), and the filter adds its constant
// phase of +180 * delay degrees. Each line is an exact damped exponential, so
// the delay is an exact factor per line.
ComplexFid DelayedFid(std::size_t n, double dwell, const std::vector<Line>& lines, double delay) {
    return orltest::SyntheticFid(n, dwell, lines, {.delay = delay});
}

TEST(GroupDelay, RemovedExactlyWithFractionalPart) {
    // SW 10 kHz, 8192 points: 1.22 Hz bins. One line at a time, on a bin of
    // the unfilled transform, so that the peak bin's phase is the line's
    // phase and no other line's tail adds to it.
    const double dwell = 1e-4;
    const std::size_t n = 8192;
    const double bin = 1.0 / (static_cast<double>(n) * dwell);
    const Line lines[] = {{1.0, 1000 * bin, 0.1}, {0.5, -2500 * bin, 0.05}, {0.8, 3900 * bin, 0.1}, {0.3, -40 * bin, 0.1}};
    SpectrumProcessor proc;
    for (double delay : {0.0, 0.37, 2.5, 46.0, 67.9842071533203, 71.625}) {
        for (const Line& l : lines) {
            SCOPED_TRACE(testing::Message() << "delay " << delay << ", " << l.hz << " Hz");
            const ComplexFid fid = DelayedFid(n, dwell, {l}, delay);
            for (int zf : {1, 2}) {
                ProcessingParams p;
                p.removeDcOffset = false;
                p.zeroFillFactor = zf;
                p.groupDelayPoints = delay;
                const Spectrum s = proc.Run(fid, p);
                const cplx peak = s.bins()[s.NearestBin(l.hz)];
                EXPECT_NEAR(std::arg(peak) * 180 / kPi, 0.0, 0.001) << "zf " << zf;
                // A phase only: every bin keeps its magnitude, nothing moves.
                p.groupDelayPoints = 0.0;
                const Spectrum plain = proc.Run(fid, p);
                for (std::size_t j = 0; j < s.size(); j += 7)
                    ASSERT_NEAR(std::abs(s.bins()[j]), std::abs(plain.bins()[j]),
                                1e-9 * std::abs(plain.bins()[j]) + 1e-12)
                        << j;
            }
        }
    }
}

TEST(GroupDelay, NoneLeavesTheTransformUntouched) {
    // With no delay the bins are bit for bit the reordered transform of the
    // time-domain stages.
    const ComplexFid fid = DelayedFid(3000, 2e-4, {{1.0, 310.0, 0.05}, {0.2, -1220.0, 0.1}}, 0.0);
    ProcessingParams p;
    p.lineBroadeningHz = 1.5;
    p.zeroFillFactor = 2;
    std::vector<cplx> td;
    orl::dsp::ProcessTimeDomain(fid, p, td);
    for (std::size_t k = 1; k < td.size(); k += 2) td[k] = -td[k];
    orl::dsp::FftPlanCache fft;
    cplx* buf = fft.Buffer(td.size());
    std::memcpy(static_cast<void*>(buf), td.data(), td.size() * sizeof(cplx));
    fft.Forward(td.size());
    SpectrumProcessor proc;
    const Spectrum s = proc.Run(fid, p);
    ASSERT_EQ(s.size(), td.size());
    for (std::size_t j = 0; j < s.size(); ++j) ASSERT_EQ(s.bins()[j], buf[j]) << j;
}

TEST(Window, LorentzToGauss) {
    // All-ones FID without offset removal: the time-domain stage gives the
    // window itself.
    const std::size_t n = 4000;
    const double dwell = 2.5e-4;  // AQ = 1 s
    const ComplexFid ones(std::vector<double>(n, 1.0), std::vector<double>(n, 0.0), dwell);
    struct Case {
        double lb;
        double gb;
    };
    const Case cases[] = {{-10.0, 0.1}, {-1.0, 0.33}, {-3.0, 1.0}, {2.0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LB " << c.lb << " GB " << c.gb);
        ProcessingParams p;
        p.removeDcOffset = false;
        p.window = WindowKind::kGaussian;
        p.lineBroadeningHz = c.lb;
        p.gaussianFraction = c.gb;
        std::vector<cplx> w;
        orl::dsp::ProcessTimeDomain(ones, p, w);
        ASSERT_EQ(w.size(), 4096u);
        const double a = kPi * c.lb;
        const double b = -a / (2 * c.gb * static_cast<double>(n) * dwell);
        std::size_t top = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) * dwell;
            const double expected = std::exp(-a * t - b * t * t);
            ASSERT_NEAR(w[k].real(), expected, 1e-10 * expected) << k;
            ASSERT_EQ(w[k].imag(), 0.0);
            if (w[k].real() > w[top].real()) top = k;
        }
        if (c.lb < 0) {  // narrowing: the window peaks at GB of the acquisition time
            EXPECT_NEAR(static_cast<double>(top) / static_cast<double>(n), c.gb, 1.0 / static_cast<double>(n));
        }
        for (std::size_t k = n; k < w.size(); ++k) ASSERT_EQ(w[k], cplx()) << k;
    }

    // LB 0 leaves the points alone whatever GB says; a misplaced maximum is
    // refused.
    ProcessingParams p;
    p.removeDcOffset = false;
    p.window = WindowKind::kGaussian;
    std::vector<cplx> w;
    orl::dsp::ProcessTimeDomain(ones, p, w);
    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(w[k], cplx(1.0, 0.0));
    p.lineBroadeningHz = -2.0;
    for (double gb : {0.0, -0.5, 1.5, std::nan("")}) {
        p.gaussianFraction = gb;
        EXPECT_THROW(orl::dsp::ProcessTimeDomain(ones, p, w), orl::dsp::DspError) << gb;
        SpectrumProcessor proc;
        EXPECT_THROW(proc.Run(ones, p), orl::dsp::DspError) << gb;
    }
}

TEST(Window, GaussianSpectrumNarrowsTheLine) {
    // A line of T2 0.1 s (3.2 Hz wide): LB -3.18 Hz takes the Lorentzian
    // decay away, GB 0.1 leaves a Gaussian narrower than the line was.
    const double dwell = 1e-4;
    const ComplexFid fid = DelayedFid(16384, dwell, {{1.0, 500.0, 0.1}}, 0.0);
    ProcessingParams p;
    p.removeDcOffset = false;
    p.zeroFillFactor = 4;
    SpectrumProcessor proc;
    const auto width = [&](const Spectrum& s) {
        std::vector<double> re, im;
        orl::dsp::ApplyPhase(s, {}, re, im);
        const std::size_t top = s.NearestBin(500.0);
        std::size_t l = top, r = top;
        const double half = re[top] / 2;
        while (re[l] > half) --l;
        while (re[r] > half) ++r;
        // Half-height crossings interpolated between the bins around them.
        const double left = static_cast<double>(l) + (half - re[l]) / (re[l + 1] - re[l]);
        const double right = static_cast<double>(r) - (half - re[r]) / (re[r - 1] - re[r]);
        return (right - left) * s.BinWidthHz();
    };
    const double lorentz = width(proc.Run(fid, p));
    p.window = WindowKind::kGaussian;
    p.lineBroadeningHz = -1.0 / (kPi * 0.1);
    p.gaussianFraction = 0.1;
    const double gauss = width(proc.Run(fid, p));
    EXPECT_NEAR(lorentz, 1 / (kPi * 0.1), 0.03);
    // exp(-b t^2) with b = a / (2 * 0.1 * 1.64 s): FWHM = 2 sqrt(b ln 2) / pi.
    const double b = (1.0 / 0.1) / (2 * 0.1 * 16384 * dwell);
    EXPECT_NEAR(gauss, 2 * std::sqrt(b * std::log(2.0)) / kPi, 0.03);
    EXPECT_LT(gauss, lorentz);
}

TEST(TransformSize, CutsOrFillsTheFid) {
    std::vector<double> re(1000), im(1000);
    for (std::size_t k = 0; k < re.size(); ++k) {
        re[k] = static_cast<double>(k) + 1.0;
        im[k] = -static_cast<double>(k);
    }
    const ComplexFid fid(re, im, 1e-3);
    struct Case {
        std::size_t size;
        int zf;  // ignored when size is set
        std::size_t expected;
    };
    const Case cases[] = {{0, 2, 2048}, {256, 4, 256}, {1024, 1, 1024}, {4096, 1, 4096}, {1, 2, 1}};
    SpectrumProcessor proc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ProcessingParams p;
        p.removeDcOffset = false;
        p.zeroFillFactor = c.zf;
        p.transformSize = c.size;
        EXPECT_EQ(orl::dsp::TransformSize(fid.size(), p), c.expected);
        std::vector<cplx> td;
        orl::dsp::ProcessTimeDomain(fid, p, td);
        ASSERT_EQ(td.size(), c.expected);
        for (std::size_t k = 0; k < td.size(); ++k)
            ASSERT_EQ(td[k], k < fid.size() ? fid.at(k) : cplx()) << k;
        EXPECT_EQ(proc.Run(fid, p).size(), c.expected);
        EXPECT_EQ(orl::dsp::SpectrumBytes(fid.size(), p), c.expected * 56);
    }
    for (std::size_t bad : {3u, 1000u, 4097u}) {
        ProcessingParams p;
        p.transformSize = bad;
        EXPECT_THROW(orl::dsp::TransformSize(fid.size(), p), orl::dsp::DspError) << bad;
        EXPECT_THROW(proc.Run(fid, p), orl::dsp::DspError) << bad;
    }
}

TEST(TransformSize, MemoryCheckCountsIt) {
    ProcessingParams p;
    p.zeroFillFactor = 4;
    // Without a transform size: the zero-fill wording and numbers as before.
    EXPECT_EQ(orl::dsp::SpectrumBytes(100'000, p), orl::dsp::SpectrumBytes(100'000, 4));
    EXPECT_EQ(orl::dsp::SpectrumMemoryMessage(100'000, p), orl::dsp::SpectrumMemoryMessage(100'000, 4));
    p.transformSize = std::size_t{1} << 24;
    EXPECT_EQ(orl::dsp::SpectrumBytes(1000, p), (std::uint64_t{1} << 24) * 56);
    EXPECT_EQ(orl::dsp::SpectrumMemoryMessage(1000, p),
              "Not enough memory for the spectrum: 940 MB needed for a transform of 16.8 M points.");
    orl::dsp::SetAvailableMemoryForTesting(100'000'000);
    EXPECT_THROW(orl::dsp::CheckSpectrumMemory(1000, p), orl::dsp::DspError);
    p.transformSize = 1024;  // a large FID cut to a small transform fits
    EXPECT_NO_THROW(orl::dsp::CheckSpectrumMemory(50'000'000, p));
    orl::dsp::SetAvailableMemoryForTesting(std::nullopt);
}

}  // namespace
