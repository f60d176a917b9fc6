/*
 * Feeds synthetic signals with known lines through the processing chain and compares the results
 * with closed-form values. Most spectrum tests go from SyntheticFid through SpectrumProcessor::Run
 * to a Spectrum, which is then read as magnitude or through ApplyPhase and searched with PeakBin.
 * The plan cache tests work one level lower: they take an array from Buffer, fill it, transform it
 * in place with Forward and watch how much memory stays held. The memory tests check the size
 * estimate, its message and the limits it is compared with. Two of those change state of the whole
 * process, the available-memory override and the address space limit, and put it back before they
 * end.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/dsperror.h"
#include "dsp/fftplans.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "dsp/workcontrol.h"
#include "../common/sanitizer.h"
#include "synthetic.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::Phase;
using orl::dsp::ProcessingParams;
using orl::dsp::Spectrum;
using orl::dsp::SpectrumProcessor;
using orltest::cplx;
using orltest::kPi;
using orltest::Line;
using orltest::SyntheticFid;

// Ties go to the lowest bin, and an empty vector gives 0, so callers must check the size first if
// that matters.
std::size_t PeakBin(const std::vector<double>& y) {
    return static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
}

// Full width at half height (Hz) of the peak at bin p of y, the crossings
// found by linear interpolation.
double HalfHeightWidth(const Spectrum& s, const std::vector<double>& y, std::size_t p) {
    // Half height is measured from zero, so the baseline must be near zero. Neither walk checks
    // the ends of y: the peak has to fall to half or below on both sides before the first and last
    // bins.
    const double half = y[p] / 2;
    std::size_t l = p;
    while (y[l - 1] > half) --l;
    std::size_t r = p;
    while (y[r + 1] > half) ++r;
    // The walk stops with y[l] above half and y[l - 1] at or below it, so the divisor is positive.
    // With l = 10, y[10] = 6, y[9] = 4 and half = 5, the crossing is 10 - 1/2 = 9.5.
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
        const ComplexFid fid = SyntheticFid(16384, 1e-4, {{1.0, c.hz, c.t2, 0.0}});
        const Spectrum s = proc.Run(fid, ProcessingParams{true, c.lb, c.zf});
        ASSERT_EQ(s.size(), 16384u * c.zf);
        std::vector<double> re, im;
        // The width is taken from the real part, since 1/(pi T2) is the width of the absorption
        // line; a magnitude line is wider by a factor of sqrt(3).
        orl::dsp::ApplyPhase(s, Phase{}, re, im);
        const std::size_t p = PeakBin(re);
        EXPECT_LE(std::abs(s.FrequencyOf(p) - c.hz), s.BinWidthHz());
        // Exponential broadening adds its own width to the natural one. For T2 = 0.05 s and LB 5
        // this gives 6.37 + 5 = 11.37 Hz, allowed to differ by 2 %.
        const double expected = 1 / (kPi * c.t2) + c.lb;
        EXPECT_NEAR(HalfHeightWidth(s, re, p), expected, 0.02 * expected);
    }
}

TEST(SpectrumChain, SignOfTheFrequency) {
    // cos(2 pi f t) + i * sign * sin(2 pi f t) peaks at sign * f.
    SpectrumProcessor proc;
    for (double sign : {1.0, -1.0}) {
        for (double hz : {700.0, -1900.0}) {
            // A reversed sine sign makes the signal its complex conjugate, which mirrors the
            // spectrum: 700 Hz must then appear at -700 Hz. The magnitude is used so that phase
            // plays no part.
            const Spectrum s = proc.Run(SyntheticFid(4096, 2e-4, {{1.0, hz, 0.05, 0.0}}, {.sineSign = sign}), {});
            std::vector<double> mag;
            s.Magnitude(mag);
            EXPECT_NEAR(s.FrequencyOf(PeakBin(mag)), sign * hz, s.BinWidthHz()) << sign << " " << hz;
        }
    }
}

// Without normalisation the sum of |X|^2 is N times the sum of |x|^2, where N is the length after
// zero filling. For 3 points and factor 2, N is 8, not 3 or 6.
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
            // Offset removal and broadening are both off, because either would change the energy
            // summed above.
            const Spectrum s = proc.Run(ComplexFid(re, im, 1e-3), ProcessingParams{false, 0.0, zf});
            double spectral = 0;
            for (const cplx& x : s.bins()) spectral += std::norm(x);
            EXPECT_NEAR(spectral, static_cast<double>(s.size()) * energy, 1e-9 * spectral) << n << " " << zf;
        }
    }
}

// Appending zeros samples the same transform on a finer grid. The 1000 points become 1024, 2048 or
// 4096 bins, and bin j of the first must come back as bin j * zf of the others, at the same
// frequency. This holds because bin 0 sits at the lower edge of the axis for each size.
TEST(SpectrumChain, ZeroFillingInterpolatesOnly) {
    const ComplexFid fid = SyntheticFid(1000, 1e-4, {{1.0, 1500, 0.01, 30}, {0.4, -800, 0.02, 0}});
    SpectrumProcessor proc;
    const Spectrum one = proc.Run(fid, ProcessingParams{true, 2.0, 1});
    for (int zf : {2, 4}) {
        const Spectrum more = proc.Run(fid, ProcessingParams{true, 2.0, zf});
        ASSERT_EQ(more.size(), one.size() * zf);
        EXPECT_EQ(more.SpectralWidthHz(), one.SpectralWidthHz());
        for (std::size_t j = 0; j < one.size(); ++j) {
            // The absolute term covers bins whose magnitude is close to zero, where a relative
            // tolerance alone would be too tight for rounding.
            ASSERT_NEAR(std::abs(more.bins()[j * zf] - one.bins()[j]), 0.0, 1e-9 * std::abs(one.bins()[j]) + 1e-9)
                << "zf " << zf << " bin " << j;
            ASSERT_DOUBLE_EQ(more.FrequencyOf(j * zf), one.FrequencyOf(j));
        }
    }
}

TEST(SpectrumChain, TimeDomainSteps) {
    const cplx offset(3, -2);
    // The record lasts 0.1 s, 20 times T2, so the line has decayed to about 2e-9 at the end and
    // the tail is practically the offset alone.
    const ComplexFid fid = SyntheticFid(1000, 1e-4, {{1.0, 1500, 0.005, 0}}, {.offset = offset});
    EXPECT_NEAR(std::abs(orl::dsp::DcOffset(fid) - offset), 0.0, 1e-9);

    std::vector<cplx> plain, broadened;
    orl::dsp::ProcessTimeDomain(fid, ProcessingParams{true, 0.0, 2}, plain);
    orl::dsp::ProcessTimeDomain(fid, ProcessingParams{true, 10.0, 2}, broadened);
    ASSERT_EQ(plain.size(), 2048u);
    ASSERT_EQ(broadened.size(), 2048u);
    EXPECT_NEAR(std::abs(plain[0] - cplx(1, 0)), 0.0, 1e-9);  // the offset is gone
    EXPECT_EQ(broadened[0], plain[0]);                        // broadening starts at 1
    // Broadening multiplies point k by exp(-pi LB t). At k = 100, t is 0.01 s and the factor is
    // exp(-0.314), about 0.73. The chosen points all lie inside the 1000 recorded ones.
    for (std::size_t k : {1u, 100u, 513u, 999u}) {
        const double t = static_cast<double>(k) * 1e-4;
        EXPECT_NEAR(std::abs(broadened[k] - plain[k] * std::exp(-kPi * 10.0 * t)), 0.0, 1e-12) << k;
    }
    // The fill is compared exactly: the offset may be taken from recorded points only. Subtracting
    // it after padding would leave (-3, 2) in each of these places.
    for (std::size_t k = 1000; k < 2048; ++k) ASSERT_EQ(broadened[k], cplx()) << k;

    ProcessingParams bad;
    bad.zeroFillFactor = 3;
    EXPECT_THROW(orl::dsp::ProcessTimeDomain(fid, bad, plain), orl::dsp::DspError);
}

// The length is rounded up to a power of two first and then multiplied: 1000 becomes 1024, times 4
// is 4096. A length that is already a power of two is kept, while 65537 jumps to 131072.
TEST(SpectrumChain, Sizes) {
    struct Case {
        std::size_t n;
        int factor;
        std::size_t size;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{5, 1, 8}, Case{8, 1, 8}, Case{8, 2, 16}, Case{1000, 4, 4096},
                          Case{65536, 2, 131072}, Case{65537, 1, 131072}, Case{1000, 8, 8192},
                          Case{1000, 16, 16384}, Case{65537, 16, 2097152}, Case{1, 16, 16}})
        EXPECT_EQ(orl::dsp::ZeroFilledSize(c.n, c.factor), c.size) << c.n << " x" << c.factor;
    // The factors accepted here are 1, 2, 4, 8 and 16; zero, negative values, other numbers and 32
    // are refused with an exception rather than rounded.
    for (int bad : {0, 3, 5, 32, -1}) EXPECT_THROW(orl::dsp::ZeroFilledSize(1000, bad), orl::dsp::DspError) << bad;
    // Sizes beyond size_t are refused, not wrapped round.
    constexpr std::size_t kTop = std::numeric_limits<std::size_t>::max() / 2 + 1;
    // kTop is the largest power of two that size_t can hold, so it is the last length that still
    // has a result.
    EXPECT_EQ(orl::dsp::ZeroFilledSize(kTop, 1), kTop);
    // These three overflow at different steps. With a 64-bit size_t, kTop + 1 would round up to
    // 2^64; kTop / 4 + 1 rounds to 2^62, which still fits, but times 4 is 2^64; kTop / 8 is 2^60
    // and needs no rounding, yet times 16 is again 2^64.
    EXPECT_THROW(orl::dsp::ZeroFilledSize(kTop + 1, 1), orl::dsp::DspError);
    EXPECT_THROW(orl::dsp::ZeroFilledSize(kTop / 4 + 1, 4), orl::dsp::DspError);
    EXPECT_THROW(orl::dsp::ZeroFilledSize(kTop / 8, 16), orl::dsp::DspError);
    SpectrumProcessor proc;
    // A signal without points is no error: it gives an empty spectrum.
    EXPECT_TRUE(proc.Run(ComplexFid({}, {}, 1e-3), {}).empty());
}

// Bin j lies at (j - n/2) * SW / n, so zero frequency is at bin n/2 and the upper edge, +500 Hz
// here, has no bin of its own.
TEST(SpectrumAxis, FrequenciesAndBins) {
    const Spectrum s(std::vector<cplx>(8), 1e-3);  // SW 1000 Hz, bins of 125 Hz
    EXPECT_EQ(s.FrequencyOf(0), -500.0);
    EXPECT_EQ(s.FrequencyOf(4), 0.0);
    EXPECT_EQ(s.FrequencyOf(7), 375.0);
    struct Case {
        double hz;
        std::size_t bin;
    };
    // 130 Hz is 1.04 bins above the centre and gives 4 + 1 = 5; -440 Hz is 3.52 bins below and
    // rounds to 4 - 4 = 0. Frequencies outside the axis are clamped to the first or last bin.
    for (const Case& c : {Case{0, 4}, Case{130, 5}, Case{-440, 0}, Case{-9999, 0}, Case{9999, 7}, Case{370, 7}})
        EXPECT_EQ(s.NearestBin(c.hz), c.bin) << c.hz;
}

TEST(Phasing, MatchesTheDefinitionAtEveryBin) {
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    // A Spectrum built directly from bins need not have a power-of-two length; 777 also covers an
    // odd one.
    for (std::size_t n : {777u, 1024u}) {
        std::vector<cplx> bins(n);
        for (cplx& b : bins) b = {g(rng), g(rng)};
        const Spectrum s(bins, 2e-4);
        for (const Phase p : {Phase{0, 0}, Phase{37, 0}, Phase{0, 720}, Phase{-45, 123.4}, Phase{200, -3000}}) {
            std::vector<double> re, im;
            orl::dsp::ApplyPhase(s, p, re, im);
            ASSERT_EQ(re.size(), n);
            for (std::size_t j = 0; j < n; ++j) {
                // The first-order term is the total change across the spectral width and is zero
                // at zero frequency. For Phase{-45, 123.4} the lowest bin is turned by -45 - 61.7
                // = -106.7 degrees.
                const double deg = p.zeroDeg + p.firstDeg * s.FrequencyOf(j) / s.SpectralWidthHz();
                const cplx want = bins[j] * std::polar(1.0, deg * kPi / 180);
                // The bound is close to rounding error at each bin, so a rotation built up step by
                // step must not drift, even over the more than eight turns of the -3000 degree
                // case.
                ASSERT_NEAR(re[j], want.real(), 1e-12 * std::abs(want) + 1e-14) << j;
                ASSERT_NEAR(im[j], want.imag(), 1e-12 * std::abs(want) + 1e-14) << j;
            }
        }
    }
}

// The difference of two angles in degrees, folded into [0, 180].
double AngleGap(double a, double b) {
    // 179 and -179 differ by 358, which folds to 2. Without the fold, equal phases written a turn
    // apart would look far apart.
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
        ComplexFid clean = SyntheticFid(8192, 1e-4, lines);
        std::vector<double> re = clean.re(), im = clean.im();
        for (std::size_t k = 0; k < re.size(); ++k) {
            re[k] += noise(rng);
            im[k] += noise(rng);
        }
        Spectrum s = proc.Run(ComplexFid(re, im, 1e-4), ProcessingParams{true, 1.0, 2});
        // Spoil the phase: theta_j = error + (-firstDeg) * f_j / SW.
        std::vector<double> pr, pi;
        // AutoPhaseZero is later given firstDeg, which cancels the -firstDeg put in here, so only
        // the constant error is left to find. For the case {-65, 90} the answer must be near +65.
        orl::dsp::ApplyPhase(s, Phase{c.errorDeg, -c.firstDeg}, pr, pi);
        std::vector<cplx> spoiled(s.size());
        for (std::size_t j = 0; j < s.size(); ++j) spoiled[j] = {pr[j], pi[j]};
        // The dwell must be that of the original signal, since the first-order term depends on
        // each bin's frequency relative to the spectral width.
        const Spectrum bad(spoiled, 1e-4);
        EXPECT_LE(AngleGap(orl::dsp::AutoPhaseZero(bad, c.firstDeg), -c.errorDeg), 2.0);
    }
    // A spectrum of zeros has no phase to find; the result must be exactly 0, not NaN or an
    // arbitrary angle.
    EXPECT_EQ(orl::dsp::AutoPhaseZero(Spectrum(std::vector<cplx>(16), 1e-3)), 0.0);
}

using orltest::kAddressSanitizer;

// Bytes the C library's allocator has handed out and not yet taken back.
std::size_t HeapInUse() {
    // uordblks counts blocks from the allocator's arena and hblkhd those mapped directly with
    // mmap. Large arrays can land in either, so both are needed.
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

TEST(PlanCache, HoldsTheLastSizeOnly) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer keeps its own heap";
    constexpr std::size_t kMiB = 1u << 20;
    const std::size_t before = HeapInUse();
    {
        // The inner scope destroys the cache before the last check, which then shows that the
        // destructor gives the memory back.
        orl::dsp::FftPlanCache plans;
        // 16 MiB, 64 MiB, then 16 MiB again: the larger array is given back.
        for (std::size_t n : {std::size_t{1} << 20, std::size_t{1} << 22, std::size_t{1} << 20}) {
            // Buffer is called anew for each size because a change of size replaces the array and
            // earlier pointers go stale. It is filled before Forward, which overwrites it with the
            // transform.
            std::complex<double>* b = plans.Buffer(n);
            for (std::size_t k = 0; k < n; ++k) b[k] = {1.0, 0.0};
            plans.Forward(n);
            EXPECT_EQ(b[0], cplx(double(n), 0.0));  // the transform of a constant
        }
        const std::size_t held = HeapInUse() - before;
        // 2^20 complex values of 16 bytes are 16 MiB. The 4 MiB of slack leaves room for the plan
        // and small blocks, but not for a kept 64 MiB array or a second one of 16 MiB.
        EXPECT_GE(held, 16 * kMiB);
        EXPECT_LE(held, 20 * kMiB);
    }
    EXPECT_LE(HeapInUse(), before + kMiB);
}

TEST(PlanCache, ReleaseFreesTheArray) {
    orl::dsp::FftPlanCache plans;
    EXPECT_EQ(plans.HeldBytes(), 0u);
    plans.Buffer(4096);
    EXPECT_EQ(plans.HeldSize(), 4096u);
    EXPECT_EQ(plans.HeldBytes(), 4096u * sizeof(cplx));
    // A smaller request also replaces the array; the cache does not keep the larger one to serve
    // it.
    plans.Buffer(1024);
    EXPECT_EQ(plans.HeldSize(), 1024u);
    plans.Release();
    EXPECT_EQ(plans.HeldBytes(), 0u);
    // Usable again after.
    plans.Buffer(8)[0] = 1.0;
    plans.Forward(8);
}

TEST(PlanCache, TransformsAnArrayOfItsOwnAtAnyAlignment) {
    // The transform of an array of the caller's, at each 16-byte step of a
    // 64-byte alignment, equals the work array's; a plan made for such an
    // array keeps no work array.
    constexpr std::size_t n = 1024;
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    std::vector<cplx> x(n);
    for (cplx& v : x) v = {g(rng), g(rng)};
    // A separate cache supplies the expected values, so the caches under test start without a plan
    // or an array.
    orl::dsp::FftPlanCache reference;
    std::copy(x.begin(), x.end(), reference.Buffer(n));
    reference.Forward(n);
    const std::vector<cplx> want(reference.Buffer(n), reference.Buffer(n) + n);
    // aligned_alloc wants a size that is a multiple of the alignment: 1028 * 16 = 16448 = 257 *
    // 64. The four extra elements make room for shifting the start by up to three.
    void* raw = std::aligned_alloc(64, (n + 4) * sizeof(cplx));
    ASSERT_NE(raw, nullptr);
    cplx* storage = static_cast<cplx*>(raw);
    // The second pass has a work array of the same length in place first, so a plan made for one
    // array must not disturb or be mistaken for one that suits another alignment.
    for (const bool workArrayFirst : {false, true}) {
        orl::dsp::FftPlanCache plans;
        if (workArrayFirst) plans.Buffer(n);
        for (std::size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << (workArrayFirst ? ", work array first" : ""));
            cplx* a = storage + offset;
            // The transform is done in place, so the input has to be restored before each offset.
            std::copy(x.begin(), x.end(), a);
            plans.ForwardOn(a, n);
            double worst = 0.0;
            for (std::size_t j = 0; j < n; ++j) worst = std::max(worst, std::abs(a[j] - want[j]));
            EXPECT_LE(worst, 1e-9);
            if (!workArrayFirst) {
                EXPECT_EQ(plans.HeldBytes(), 0u);
            }
        }
        // The work array works as before after plans for other arrays.
        std::copy(x.begin(), x.end(), plans.Buffer(n));
        plans.Forward(n);
        EXPECT_LE(std::abs(plans.Buffer(n)[7] - want[7]), 1e-9);
        EXPECT_EQ(plans.HeldBytes(), n * sizeof(cplx));
    }
    std::free(raw);
}

TEST(PlanCache, ThreadsPlanAtTheSameTime) {
    // Each thread makes plans of sizes it has not used before, again and
    // again; the FFTW planner must not see two of them at once.
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    // Sizes that are not powers of two are mixed in, so the planner has different factorisations
    // to deal with.
    const std::size_t sizes[] = {96, 128, 200, 256, 360, 512, 1000, 1024};
    std::vector<std::vector<cplx>> inputs;
    std::vector<std::vector<cplx>> want;
    for (std::size_t n : sizes) {
        std::vector<cplx> x(n);
        for (cplx& v : x) v = {g(rng), g(rng)};
        // The expected transforms are made one after another before any thread starts; afterwards
        // the threads only read inputs and want, which therefore need no lock.
        orl::dsp::FftPlanCache plans;
        std::copy(x.begin(), x.end(), plans.Buffer(n));
        plans.Forward(n);
        want.emplace_back(plans.Buffer(n), plans.Buffer(n) + n);
        inputs.push_back(std::move(x));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // A new cache in each round has no plans yet, so planning happens again in all 30
                // rounds instead of only the first.
                orl::dsp::FftPlanCache plans;
                for (std::size_t i = 0; i < std::size(sizes); ++i) {
                    // The shift makes threads in the same round start at different sizes: in round
                    // 3, thread 2 begins at index 5 (512) and thread 3 at index 6 (1000).
                    const std::size_t k = (i + static_cast<std::size_t>(t + round)) % std::size(sizes);
                    const std::size_t n = sizes[k];
                    std::copy(inputs[k].begin(), inputs[k].end(), plans.Buffer(n));
                    plans.Forward(n);
                    for (std::size_t j = 0; j < n; ++j)
                        if (std::abs(plans.Buffer(n)[j] - want[k][j]) > 1e-9) ++wrong;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SpectrumChain, CancelledBetweenSteps) {
    const ComplexFid fid = SyntheticFid(4096, 1e-4, {{1.0, 500, 0.05, 0}});
    SpectrumProcessor proc;
    Spectrum s;
    std::vector<double> seen;
    orl::dsp::WorkControl control;
    control.progress = [&](double f) { seen.push_back(f); };
    proc.Run(fid, ProcessingParams{}, s, control);
    EXPECT_EQ(s.size(), 4096u);
    ASSERT_FALSE(seen.empty());
    // Progress must not run backwards, and a completed run has to end on exactly 1.0, so a display
    // can rely on that value.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    // The same as without a control.
    EXPECT_EQ(s.bins(), proc.Run(fid, ProcessingParams{}).bins());

    // A flag set at any step stops the run at the next check.
    for (std::size_t stopAt = 0; stopAt < seen.size() - 1; ++stopAt) {
        std::atomic<bool> cancel{false};
        std::size_t calls = 0;
        // The control holds the address of the flag, so a value set inside the progress callback
        // is seen by the run that is calling it.
        control.cancel = &cancel;
        control.progress = [&](double) {
            if (calls++ == stopAt) cancel = true;
        };
        EXPECT_THROW(proc.Run(fid, ProcessingParams{}, s, control), orl::dsp::Cancelled) << stopAt;
    }
    std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    // A flag that is set beforehand wins over the empty-input case, which would otherwise return
    // an empty spectrum without an error.
    EXPECT_THROW(proc.Run(ComplexFid({}, {}, 1e-3), ProcessingParams{}, s, control), orl::dsp::Cancelled);
}

TEST(SpectrumMemory, MessageSaysWhatIsNeeded) {
    // The units are decimal and the bin count is the zero-filled one. 50 M points round up to
    // 67108864, times 4 and times 56 bytes is 15.03e9, shown as 15 GB. Values below ten keep one
    // decimal, as in 1.9 GB, and larger ones are rounded to whole numbers.
    struct Case {
        std::size_t points;
        int factor;
        const char* message;
    };
    // 56 bytes a bin: transform array, bins, |S|, phased re and im.
    const Case cases[] = {
        {50'000'000, 4, "15 GB needed for 50 M points at zero fill \u00d74"},
        {10'000'000, 2, "1.9 GB needed for 10 M points at zero fill \u00d72"},
        {1'500'000, 1, "117 MB needed for 1.5 M points at zero fill \u00d71"},
        {200'000, 1, "15 MB needed for 200 k points at zero fill \u00d71"},
        {100'000, 4, "29 MB needed for 100 k points at zero fill \u00d74"},
        {1000, 1, "57 kB needed for 1000 points at zero fill \u00d71"},
        {1, 1, "56 bytes needed for 1 points at zero fill \u00d71"},
        {50'000'000, 16, "60 GB needed for 50 M points at zero fill \u00d716"},
        {100'000, 8, "59 MB needed for 100 k points at zero fill \u00d78"},
        {1000, 16, "918 kB needed for 1000 points at zero fill \u00d716"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orl::dsp::SpectrumBytes(c.points, c.factor), orl::dsp::ZeroFilledSize(c.points, c.factor) * 56);
        EXPECT_EQ(orl::dsp::SpectrumMemoryMessage(c.points, c.factor),
                  std::string("Not enough memory for the spectrum: ") + c.message + ".");
    }
}

TEST(SpectrumMemory, RefusedBeforeItIsMade) {
    // A fixed figure makes the outcome independent of the machine's real memory.
    orl::dsp::SetAvailableMemoryForTesting(1'000'000);
    EXPECT_EQ(orl::dsp::AvailableMemoryBytes(), 1'000'000u);
    std::string message;
    // The exception is caught by hand so that its text can be compared. If nothing is thrown,
    // message stays empty and the comparison below fails.
    try {
        orl::dsp::CheckSpectrumMemory(100'000, 4);  // 29 MB
    } catch (const orl::dsp::DspError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, orl::dsp::SpectrumMemoryMessage(100'000, 4));
    // 10,000 points round up to 16384 bins, and 16384 * 56 = 917504 bytes, just under the limit.
    EXPECT_NO_THROW(orl::dsp::CheckSpectrumMemory(10'000, 1));  // 917 kB
    // The override lasts beyond this call, so it must be cleared or later tests in the same
    // process would also see only 1 MB.
    orl::dsp::SetAvailableMemoryForTesting(std::nullopt);
    EXPECT_GT(orl::dsp::AvailableMemoryBytes(), 1'000'000u);
}

// The control group's limits, v2 and v1, of the group and the groups above
// it, and the available memory: the least of them counts. Fake trees of
// /proc and /sys/fs/cgroup.
TEST(SpectrumMemory, ControlGroupLimitsV1AndV2) {
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "orl_cgroup_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and base
    // names the new directory afterwards.
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    constexpr std::uint64_t kMeminfo = 8'000'000 * 1024ULL;  // MemAvailable: 8000000 kB
    struct Case {
        const char* what;
        std::string cgroupLine;  // /proc/self/cgroup ("" for none)
        std::vector<std::pair<std::string, std::string>> files;  // under the cgroup mount
        std::uint64_t room;
    };
    // The expected room is the least of MemAvailable and, at each level with a limit, limit minus
    // usage. The group-above case has "max" for its own group and 300 - 200 = 100 million for the
    // parent. Levels without files set no limit. A v1 group without a limit shows a huge number
    // instead of "max", and usage beyond the limit must give 0, not an unsigned wrap-around.
    const Case cases[] = {
        {"no control group", "", {}, kMeminfo},
        {"v2 without a limit",
         "0::/user.slice/app\n",
         {{"user.slice/app/memory.max", "max\n"}, {"user.slice/app/memory.current", "1000\n"}},
         kMeminfo},
        {"v2 limit",
         "0::/user.slice/app\n",
         {{"user.slice/app/memory.max", "500000000\n"},
          {"user.slice/app/memory.current", "100000000\n"}},
         400'000'000},
        {"v2 limit of the group above",
         "0::/user.slice/app\n",
         {{"user.slice/app/memory.max", "max\n"},
          {"user.slice/memory.max", "300000000\n"},
          {"user.slice/memory.current", "200000000\n"}},
         100'000'000},
        {"v2 limit above the memory available",
         "0::/a\n",
         {{"a/memory.max", "900000000000\n"}, {"a/memory.current", "0\n"}},
         kMeminfo},
        {"v1 limit",
         "12:memory:/docker/x\n1:cpu,cpuacct:/docker/x\n",
         {{"memory/docker/x/memory.limit_in_bytes", "700000000\n"},
          {"memory/docker/x/memory.usage_in_bytes", "200000000\n"}},
         500'000'000},
        {"v1 limit among other controllers",
         "4:cpu,memory:/job\n",
         {{"memory/job/memory.limit_in_bytes", "600000000\n"},
          {"memory/job/memory.usage_in_bytes", "0\n"}},
         600'000'000},
        {"v1 without a limit",
         "12:memory:/docker/x\n",
         {{"memory/docker/x/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/docker/x/memory.usage_in_bytes", "200000000\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         kMeminfo},
        {"v1 used beyond its limit",
         "12:memory:/x\n",
         {{"memory/x/memory.limit_in_bytes", "1000\n"},
          {"memory/x/memory.usage_in_bytes", "2000\n"}},
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own tree, so limits written for one cannot be found by the next.
        const fs::path root = fs::path(base) / std::to_string(n++);
        fs::create_directories(root / "proc/self");
        fs::create_directories(root / "cgroup");
        std::ofstream(root / "proc/meminfo") << "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";
        // With an empty line the file is not created at all, which tests a missing
        // /proc/self/cgroup. The temporary streams here close at the end of their statement, so
        // the text is on disk before it is read.
        if (!c.cgroupLine.empty()) std::ofstream(root / "proc/self/cgroup") << c.cgroupLine;
        for (const auto& [rel, text] : c.files) {
            fs::create_directories((root / "cgroup" / rel).parent_path());
            std::ofstream(root / "cgroup" / rel) << text;
        }
        orl::dsp::MemorySources sources;
        sources.proc = (root / "proc").string();
        sources.cgroup = (root / "cgroup").string();
        EXPECT_EQ(orl::dsp::MemoryLimitRoom(sources), c.room);
    }
    fs::remove_all(base);
}

TEST(SpectrumMemory, AddressSpaceLimitCounts) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs the address space";
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The first field of statm is the total size of the address space in pages, the quantity
        // that RLIMIT_AS restricts.
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    ASSERT_GT(pages, 0u);
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    rlimit lower = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    lower.rlim_cur = used + (256u << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &lower), 0);
    // The measurement is stored and the limit restored before any check, so a failing check cannot
    // leave the process short of address space.
    const std::uint64_t room = orl::dsp::AvailableMemoryBytes();
    ::setrlimit(RLIMIT_AS, &old);
    EXPECT_LE(room, std::uint64_t{256} << 20);
    // The gap between 200 and 256 MiB allows for address space mapped after statm was read.
    EXPECT_GT(room, std::uint64_t{200} << 20);
}

}  // namespace
