// Automatic zero- and first-order phase on synthetic spectra with a known
// phase error.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "synthetic.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::Phase;
using orl::dsp::ProcessingParams;
using orl::dsp::Spectrum;
using orltest::cplx;
using orltest::kPi;
using orltest::Line;

// The absorption-phased spectrum of `lines` (n points, SW 10 kHz, zero fill
// x2, no window), then mis-phased by `error` (ApplyPhase(result, error)
// gives the absorption back), plus a complex baseline offset and complex
// Gaussian noise of `noise` (as a fraction of the tallest bin) per part.
Spectrum MisPhased(std::size_t n, const std::vector<Line>& lines, Phase error, cplx offsetFraction,
                   double noise, unsigned seed) {
    const double dwell = 1e-4;
    const ComplexFid fid = orltest::SyntheticFid(n, dwell, lines);
    std::vector<double> re = fid.re(), im = fid.im();
    // Half the first point: no offset of the baseline from the transform.
    re[0] *= 0.5;
    im[0] *= 0.5;
    ProcessingParams p;
    p.removeDcOffset = false;
    p.zeroFillFactor = 2;
    orl::dsp::SpectrumProcessor proc;
    Spectrum s = proc.Run(ComplexFid(std::move(re), std::move(im), dwell), p);
    double top = 0;
    for (const cplx& b : s.bins()) top = std::max(top, std::abs(b));
    orl::dsp::RotateInPlace(const_cast<cplx*>(s.bins().data()), s.size(),
                            {-error.zeroDeg, -error.firstDeg});
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, noise * top);
    std::vector<cplx> bins = s.bins();
    for (cplx& b : bins) b += offsetFraction * top + cplx(g(rng), g(rng));
    return Spectrum(std::move(bins), dwell);
}

double AngleDiff(double a, double b) { return std::remainder(a - b, 360.0); }

TEST(AutoPhase, RecoversKnownPhase) {
    // Seven lines of different height and width across the spectral width.
    // T2 at most 0.12 s: the FIDs (0.41 s and longer) have decayed by their
    // end, as after the usual line broadening.
    const std::vector<Line> spread = {{1.0, 3200, 0.1},  {0.6, 2100, 0.08}, {0.4, 900, 0.12},
                                      {0.8, -300, 0.1},  {0.5, -1500, 0.1}, {0.3, -2800, 0.05},
                                      {0.45, -4100, 0.1}};
    // A tall solvent line with a few small ones.
    const std::vector<Line> solvent = {{20.0, 150, 0.1},
                                       {0.3, 2500, 0.1},
                                       {0.2, -1800, 0.1},
                                       {0.25, -3600, 0.1},
                                       {0.2, 3900, 0.1}};
    // Two lines only, close together.
    const std::vector<Line> pair = {{1.0, 1000, 0.1}, {0.7, 1040, 0.1}};
    struct Case {
        const char* name;
        const std::vector<Line>* lines;
        Phase error;
        cplx offset;
        double noise;
        std::size_t points;
    };
    const Case cases[] = {
        {"in phase", &spread, {0, 0}, {}, 0.0, 8192},
        {"ph0 only", &spread, {75, 0}, {}, 0.0, 8192},
        {"ph0 near 180", &spread, {-178, 0}, {}, 1e-3, 8192},
        {"both", &spread, {-120, 60}, {}, 1e-3, 8192},
        {"large ph1", &spread, {30, -540}, {}, 1e-3, 8192},
        {"baseline offset", &spread, {140, 35}, {0.02, -0.03}, 2e-3, 8192},
        {"noisy", &spread, {-60, -90}, {0.01, 0.0}, 1e-2, 8192},
        {"solvent", &solvent, {95, 45}, {}, 1e-4, 16384},
        {"two lines", &pair, {-30, 20}, {}, 1e-3, 4096},
        {"large spectrum", &spread, {10, 120}, {0.005, 0.005}, 1e-3, 1 << 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectrum s = MisPhased(c.points, *c.lines, c.error, c.offset, c.noise, 11);
        const Phase found = orl::dsp::AutoPhase(s);
        EXPECT_NEAR(AngleDiff(found.zeroDeg, c.error.zeroDeg), 0.0, 3.0) << found.zeroDeg;
        // Two close lines hardly tell ph1; with them the line region's phase
        // is what counts.
        if (c.lines != &pair)
            EXPECT_NEAR(found.firstDeg, c.error.firstDeg, 3.0);
        else
            EXPECT_NEAR(AngleDiff(found.zeroDeg + found.firstDeg * 0.1,
                                  c.error.zeroDeg + c.error.firstDeg * 0.1),
                        0.0, 3.0);
        EXPECT_GT(found.zeroDeg, -180.0);
        EXPECT_LE(found.zeroDeg, 180.0);
        // The same input, the same answer.
        const Phase again = orl::dsp::AutoPhase(s);
        EXPECT_EQ(again.zeroDeg, found.zeroDeg);
        EXPECT_EQ(again.firstDeg, found.firstDeg);
    }
}

TEST(AutoPhase, NothingToPhase) {
    const Spectrum empty;
    EXPECT_EQ(orl::dsp::AutoPhase(empty).zeroDeg, 0.0);
    const Spectrum zeros(std::vector<cplx>(1024), 1e-3);
    const Phase p = orl::dsp::AutoPhase(zeros);
    EXPECT_EQ(p.zeroDeg, 0.0);
    EXPECT_EQ(p.firstDeg, 0.0);
    // One line: its own phase as ph0, no ph1.
    const Spectrum one = MisPhased(4096, {{1.0, 700, 0.05}}, {50, 0}, {}, 0.0, 3);
    const Phase q = orl::dsp::AutoPhase(one);
    EXPECT_NEAR(AngleDiff(q.zeroDeg, 50), 0.0, 3.0);
    EXPECT_EQ(q.firstDeg, 0.0);
    // A processed spectrum read without its imaginary part, and one with a
    // value that is not a number: left as they are, not turned into a
    // fraction of themselves.
    const Spectrum phased = MisPhased(
        8192, {{1.0, 700, 0.05}, {0.6, -1500, 0.05}, {0.3, 2500, 0.05}}, {}, {}, 0.001, 4);
    std::vector<cplx> realOnly = phased.bins();
    for (cplx& b : realOnly) b.imag(0.0);
    std::vector<cplx> withNan = phased.bins();
    withNan[17] = cplx(std::nan(""), 0.0);
    for (const auto& bins : {realOnly, withNan}) {
        const Phase r = orl::dsp::AutoPhase(Spectrum(bins, 1e-4));
        EXPECT_EQ(r.zeroDeg, 0.0);
        EXPECT_EQ(r.firstDeg, 0.0);
    }
}

// Narrow lines of either sign, as in a 13C, DEPT-135, APT, 19F or 31P
// spectrum: an absorption phase must hold whatever the lines' signs, with
// the sign that makes most lines positive (a DEPT-135's CH and CH3 up, its
// CH2 lines down even when they are the taller ones).
TEST(AutoPhase, MixedSignsRecoverKnownPhase) {
    // T2 0.3 s: lines of about 1 Hz, a few bins wide, across the width.
    const auto narrow = [](std::initializer_list<std::pair<double, double>> ampHz) {
        std::vector<Line> out;
        for (const auto& [amp, hz] : ampHz) out.push_back({amp, hz, 0.3});
        return out;
    };
    const std::vector<Line> carbon = narrow({{0.6, 4300},
                                             {1.0, 3100},
                                             {0.8, 2650},
                                             {0.5, 1900},
                                             {0.9, 700},
                                             {0.7, -200},
                                             {1.0, -1350},
                                             {0.4, -2200},
                                             {0.8, -3050},
                                             {0.6, -4400}});
    // CH2 lines (negative) fewer and taller than the CH and CH3 lines.
    const std::vector<Line> dept = narrow({{0.5, 3900},
                                           {-1.0, 3000},
                                           {0.6, 2200},
                                           {-0.9, 1100},
                                           {0.4, 300},
                                           {-1.0, -900},
                                           {0.5, -1800},
                                           {0.45, -2900},
                                           {-0.95, -3700},
                                           {0.5, -4300}});
    // APT: quaternary and CH2 one way, CH and CH3 the other.
    const std::vector<Line> apt = narrow({{-0.4, 4100},
                                          {0.9, 3300},
                                          {-0.8, 2500},
                                          {0.7, 1500},
                                          {0.6, 400},
                                          {-0.3, -700},
                                          {0.8, -1600},
                                          {0.9, -2600},
                                          {-0.7, -3500}});
    // Few lines far apart, one much taller (a 19F or 31P).
    const std::vector<Line> sparse =
        narrow({{0.3, 4200}, {1.0, 1200}, {0.2, -2100}, {0.25, -4500}});
    struct Case {
        const char* name;
        const std::vector<Line>* lines;
        Phase error;
        cplx offset;
        double noise;
    };
    const Case cases[] = {
        {"13C, one sign", &carbon, {40, 150}, {}, 1e-3},
        {"13C, large ph1", &carbon, {-170, -420}, {0.01, -0.01}, 1e-3},
        {"DEPT-135", &dept, {-120, -60}, {}, 1e-3},
        {"DEPT-135, ph0 near 180", &dept, {175, 90}, {0.005, 0.0}, 2e-3},
        {"APT", &apt, {100, 300}, {}, 1e-3},
        {"sparse lines", &sparse, {-60, 200}, {}, 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectrum s = MisPhased(32768, *c.lines, c.error, c.offset, c.noise, 5);
        const Phase found = orl::dsp::AutoPhase(s);
        EXPECT_NEAR(AngleDiff(found.zeroDeg, c.error.zeroDeg), 0.0, 2.0) << found.zeroDeg;
        EXPECT_NEAR(found.firstDeg, c.error.firstDeg, 2.0);
    }
}

}  // namespace

// A carbon with little but its solvent's septet above the noise: lines in
// one narrow group cannot fix ph1, which must stay 0 (a first-order term at
// the search's bound, 720 degrees, turned the few weak lines elsewhere into
// dispersion). The septet's lines may be tilted against each other, as the
// tails of their neighbours tilt the phases measured at each line; that
// tilt is no first-order phase either.
TEST(AutoPhase, LinesInOneGroupKeepFirstOrderZero) {
    // A 1:3:6:7:6:3:1 septet of 21 Hz at -1700 Hz, each line `tilt` degrees
    // further from the last (its mean 0), and `weak` lines of 3 % of the
    // septet's centre elsewhere.
    const auto septet = [](double tiltDeg, bool weak) {
        const double share[] = {1, 3, 6, 7, 6, 3, 1};
        std::vector<Line> out;
        for (int k = 0; k < 7; ++k)
            out.push_back({share[k] / 7.0, -1700.0 + 21.0 * (k - 3), 0.3, tiltDeg * (k - 3)});
        if (weak)
            for (const double hz : {-2600.0, -900.0, 1400.0, 1600.0, 2000.0})
                out.push_back({0.03, hz, 0.3});
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        double zeroDeg;  // the error, with no first-order part
    };
    const Case cases[] = {
        {"septet", septet(0.0, false), 50.0},
        {"septet tilted by its neighbours", septet(-10.0, false), -120.0},
        {"tilted septet and weak lines", septet(-10.0, true), 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectrum s = MisPhased(32768, c.lines, {c.zeroDeg, 0.0}, {}, 2e-3, 7);
        const Phase found = orl::dsp::AutoPhase(s);
        EXPECT_NEAR(found.firstDeg, 0.0, 5.0);
        EXPECT_NEAR(AngleDiff(found.zeroDeg, c.zeroDeg), 0.0, 5.0) << found.zeroDeg;
    }
}
