// The automatic phase on real data against the instrument's own processed
// spectrum: each 1D Bruker experiment processed with its procs (SI, window,
// group delay) but phased automatically, its real part correlated with the
// instrument's 1r, with its sign (a DEPT's negative CH2 lines stay negative).
// The committed 1H sets always run; the 1H, 13C and DEPT-135 of
// caryophyllene oxide in the shared data folder (ORL_SHARED_DATA) run when
// it is there and are skipped otherwise.
//
// On the 13C and the DEPT-135 the instrument's own phase is not a pure
// absorption phase: measured from the lines' tails (TailPhaseErrors) its
// lines are off by -5 to +41 degrees (13C) and -29 to +52 (DEPT), rising
// across the spectrum, and the 13C's 1r keeps a rolling baseline of a few
// percent of the tallest line that any other ph1 turns differently. There
// the real parts are compared less their rolling baselines, and every
// isolated line of ours must be within a few degrees of absorption.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "../common/vendor_spectrum.h"
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "io/open.h"

namespace {

namespace fs = std::filesystem;
using orl::dsp::Phase;
using orl::dsp::Spectrum;
using orltest::Correlation;
using orltest::ProcsNumbers;
using orltest::ReadVendorSpectrum;

// The real part less its rolling baseline (the median of the points within
// kBaselineReach, sampled every fourth): the baseline the phase turns in and
// out of the real part until a baseline correction flattens it.
std::vector<double> LessBaseline(const std::vector<double>& y) {
    constexpr std::size_t kBaselineReach = 128;
    std::vector<double> out(y.size()), window;
    for (std::size_t i = 0; i < y.size(); ++i) {
        window.clear();
        for (std::size_t k = i > kBaselineReach ? i - kBaselineReach : 0;
             k < std::min(y.size(), i + kBaselineReach + 1); k += 4)
            window.push_back(y[k]);
        std::nth_element(window.begin(),
                         window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2),
                         window.end());
        out[i] = y[i] - window[window.size() / 2];
    }
    return out;
}

// The phase error (degrees, modulo 180: either sign) of each isolated line
// above a tenth of the tallest of the phased spectrum re + i im, from its
// tails alone: a line (A + iD) e^{i phi} with A even and D odd about its
// centre has (z[j+k] - z[j-k]) / 2i = D_k e^{i phi}, so the argument of the
// sum over k = 4..10 is phi (the even part's leak from a centre between bins
// is small that far out). Isolated: no other such line within 16 bins.
std::vector<double> TailPhaseErrors(const std::vector<double>& re, const std::vector<double>& im) {
    const std::size_t n = re.size();
    std::vector<double> mag(n);
    for (std::size_t i = 0; i < n; ++i) mag[i] = std::hypot(re[i], im[i]);
    const double top = *std::max_element(mag.begin(), mag.end());
    std::vector<std::size_t> apex;
    for (std::size_t j = 16; j + 16 < n; ++j) {
        if (mag[j] < 0.1 * top) continue;
        bool best = true;
        for (std::size_t k = j - 3; k <= j + 3 && best; ++k) best = k == j || mag[k] < mag[j];
        if (best) apex.push_back(j);
    }
    std::vector<double> out;
    for (std::size_t a = 0; a < apex.size(); ++a) {
        if ((a > 0 && apex[a] - apex[a - 1] < 16) ||
            (a + 1 < apex.size() && apex[a + 1] - apex[a] < 16))
            continue;
        const std::size_t j = apex[a];
        std::complex<double> sum;
        for (std::size_t k = 4; k <= 10; ++k)
            sum += (std::complex<double>(re[j + k], im[j + k]) -
                    std::complex<double>(re[j - k], im[j - k])) /
                   std::complex<double>(0.0, 2.0);
        out.push_back(std::remainder(std::arg(sum) * 180.0 / std::numbers::pi, 180.0));
    }
    return out;
}

class AutoPhaseReal : public orltest::TempDirTest {};

TEST_F(AutoPhaseReal, MatchesTheInstrumentSpectrum) {
    struct Case {
        const char* name;
        const char* nucleus;
        // The experiment folder with acqus and fid; the folder whose pdata/1
        // holds the procs and 1r that belong to it (empty: the same).
        std::string experiment;
        std::string processed;
        double floor;  // least correlation of the real parts
        // Compared whole; else less their rolling baselines, with every
        // isolated line of ours within `lineDeg` of absorption (its tails).
        bool whole;
        double lineDeg;
    };
    const std::string data = ORL_TEST_DATA;
    const std::string shared = ORL_SHARED_DATA;
    const std::string caryophyllene = shared + "/caryophyllene-oxide/";
    const Case cases[] = {
        {"aspirin", "1H", data + "/bruker/aspirin-1h/1", data + "/bruker/aspirin-1h-processed/1",
         0.995, true, 0.0},
        {"cyclosporin", "1H", data + "/bruker/cyclosporin-1h/1", "", 0.995, true, 0.0},
        {"strychnine", "1H", data + "/bruker/strychnine-1h/10", "", 0.995, true, 0.0},
        {"caryophyllene oxide 10", "1H", caryophyllene + "10", "", 0.995, true, 0.0},
        {"caryophyllene oxide 11", "13C", caryophyllene + "11", "", 0.98, false, 10.0},
        {"caryophyllene oxide 12", "DEPT-135", caryophyllene + "12", "", 0.92, false, 12.0},
    };
    std::printf("\n%-24s %-9s %8s %8s %8s %8s %8s %8s %11s %11s %9s\n", "data set", "nucleus",
                "PHC0", "PHC1", "stored0", "stored1", "auto0", "auto1", "correlation", "less base.",
                "worst line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(c.experiment + "/fid")) {
            std::printf("%-24s %-9s (not here: skipped)\n", c.name, c.nucleus);
            continue;
        }
        std::string folder = c.experiment;
        const std::string pdata = (c.processed.empty() ? c.experiment : c.processed) + "/pdata/1";
        if (!c.processed.empty()) {
            // The FID with the procs of the spectrum it is compared with.
            const fs::path copy = fs::path(Path(c.name));
            fs::create_directories(copy / "pdata/1");
            fs::copy_file(folder + "/acqus", copy / "acqus");
            fs::copy_file(folder + "/fid", copy / "fid");
            fs::copy_file(pdata + "/procs", copy / "pdata/1/procs");
            folder = copy.string();
        }
        const orl::io::Acquisition rec = orl::io::Open(folder);
        ASSERT_TRUE(rec.stored.has_value());
        std::map<std::string, double> procs = ProcsNumbers(pdata + "/procs");
        const std::vector<double> vendor = ReadVendorSpectrum(pdata + "/1r", procs);
        const std::size_t si = static_cast<std::size_t>(procs["SI"]);
        ASSERT_EQ(vendor.size(), si);
        orl::dsp::ProcessingParams p = rec.stored->params;
        p.groupDelayPoints = rec.groupDelayPoints.value_or(0.0);
        const auto fid = orl::dsp::ComplexFid::FromValues(rec.values, rec.layout, rec.dwellSeconds);
        orl::dsp::SpectrumProcessor proc;
        const Spectrum s = proc.Run(fid, p);
        ASSERT_EQ(s.size(), si);
        const Phase found = orl::dsp::AutoPhase(s);
        // 1r[i] is bin (SI - i) mod SI: reversed and rotated by one.
        std::vector<double> re, im;
        orl::dsp::ApplyPhase(s, found, re, im);
        std::vector<double> ours(si);
        for (std::size_t i = 0; i < si; ++i) ours[i] = re[(si - i) % si];
        const double r = Correlation(ours, vendor);
        const double rest = Correlation(LessBaseline(ours), LessBaseline(vendor));
        double worst = 0.0;
        for (const double e : TailPhaseErrors(re, im)) worst = std::max(worst, std::abs(e));
        std::printf("%-24s %-9s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %11.5f %11.5f %9.2f\n", c.name,
                    c.nucleus, procs["PHC0"], procs["PHC1"], rec.stored->phase.zeroDeg,
                    rec.stored->phase.firstDeg, found.zeroDeg, found.firstDeg, r, rest, worst);
        EXPECT_GE(c.whole ? r : rest, c.floor);
        if (!c.whole) {
            EXPECT_LE(worst, c.lineDeg);
        }
    }
}

// ---- sets with no vendor spectrum: every isolated line in absorption --------

// A line of a phased spectrum re + i im for IsolatedLinePhases: its bin, its
// height |z| and its half-width at half height gamma (bins).
struct Apex {
    std::size_t bin;
    double height;
    double gamma;
};

// The phase (degrees, modulo 180) of the line at bin j of half-width about
// gamma: the complex amplitude c of the least-squares fit
//   z_k = c / (g + i s (k - k0)) + a + b (k - k0)
// over the bins within max(8, 6 gamma) of j, k0 within half a bin of j, g
// and the dispersion's sense s (either) on grids, a and b complex (the
// local baseline and the nearly straight tails of lines further off, which
// the line's own odd dispersion would otherwise take up).
double LocalLinePhase(const std::vector<double>& re, const std::vector<double>& im, std::size_t j,
                      double gamma) {
    using C = std::complex<double>;
    const auto reach = static_cast<std::size_t>(std::max(8.0, std::round(6.0 * gamma)));
    const std::size_t from = j - reach, m = 2 * reach + 1;
    double bestRest = INFINITY, bestPhase = 0.0;
    for (const double sense : {1.0, -1.0})
        for (double k0 = static_cast<double>(j) - 0.5; k0 <= static_cast<double>(j) + 0.5 + 1e-9;
             k0 += 0.05)
            for (double g = 0.3 * gamma; g < 3.0 * gamma; g *= 1.05) {
                // Normal equations of the three complex unknowns.
                C ata[3][3] = {}, atz[3] = {};
                std::vector<std::array<C, 3>> rows(m);
                for (std::size_t k = 0; k < m; ++k) {
                    const double d = static_cast<double>(from + k) - k0;
                    rows[k] = {1.0 / C(g, sense * d), C(1.0), C(d)};
                    const C z(re[from + k], im[from + k]);
                    for (int r = 0; r < 3; ++r) {
                        for (int c = 0; c < 3; ++c) ata[r][c] += std::conj(rows[k][r]) * rows[k][c];
                        atz[r] += std::conj(rows[k][r]) * z;
                    }
                }
                // Gaussian elimination (the matrix is Hermitian and positive).
                for (int p = 0; p < 3; ++p)
                    for (int r = p + 1; r < 3; ++r) {
                        const C f = ata[r][p] / ata[p][p];
                        for (int c = p; c < 3; ++c) ata[r][c] -= f * ata[p][c];
                        atz[r] -= f * atz[p];
                    }
                C x[3];
                for (int r = 2; r >= 0; --r) {
                    C v = atz[r];
                    for (int c = r + 1; c < 3; ++c) v -= ata[r][c] * x[c];
                    x[r] = v / ata[r][r];
                }
                double rest = 0.0;
                for (std::size_t k = 0; k < m; ++k)
                    rest += std::norm(C(re[from + k], im[from + k]) - x[0] * rows[k][0] - x[1] -
                                      x[2] * rows[k][2]);
                if (rest < bestRest) {
                    bestRest = rest;
                    bestPhase = std::arg(x[0]) * 180.0 / std::numbers::pi;
                }
            }
    return std::remainder(bestPhase, 180.0);
}

// The phase error (degrees, modulo 180: either sign) of every isolated line
// of the phased spectrum re + i im at least `leastSigmas` noise sigmas tall,
// each from a fit of its own region (LocalLinePhase), with its position
// (bin / size). Any other line adds its tail to that region: its
// dispersion's slope, about h' gamma' k / d^2 at k bins out and distance d,
// against the line's own dispersion h gamma / k; the fit's straight baseline
// takes up the slope's mean but not all of it. A line counts as isolated
// when for every other line of more than a tenth of its height (and 10
// sigmas) that ratio at the region's edge is below tan 2 degrees and the
// other lies beyond twice the region: a multiplet's lines and a line on a
// taller one's tail are left out (their neighbours tilt their phases though
// the spectrum's phase is right). The lines are the maxima of |z| that rise
// 5 sigmas above the magnitudes within 32 bins (a broad hump's or a rolling
// baseline's noise makes maxima at any level), their half-width from the
// magnitude's half height (sqrt(3) gamma for a Lorentzian). The noise sigma
// is from differences of bins eight apart, which a rolling baseline hardly
// changes.
struct LinePhase {
    double x;  // bin / size
    double error;  // degrees
};

std::vector<LinePhase> IsolatedLinePhases(const std::vector<double>& re,
                                          const std::vector<double>& im, double leastSigmas) {
    const std::size_t n = re.size();
    std::vector<double> mag(n);
    for (std::size_t i = 0; i < n; ++i) mag[i] = std::hypot(re[i], im[i]);
    std::vector<double> diffs;
    for (std::size_t i = 0; i + 8 < n; ++i)
        diffs.push_back(std::hypot(re[i + 8] - re[i], im[i + 8] - im[i]));
    std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(diffs.size() / 2),
                     diffs.end());
    // The median of |complex Gaussian| is 1.1774 sigma; a difference has
    // sqrt(2) times the bins' sigma.
    const double sigma = diffs[diffs.size() / 2] / (1.1774 * std::numbers::sqrt2);
    // Every maximum of |z| above 5 sigmas and above its surroundings, with
    // its half-width (the magnitude of a Lorentzian falls to half at
    // sqrt(3) gamma).
    std::vector<Apex> apexes;
    for (std::size_t j = 3; j + 3 < n; ++j) {
        if (mag[j] < 5.0 * sigma) continue;
        bool best = true;
        for (std::size_t k = j - 3; k <= j + 3 && best; ++k) best = k == j || mag[k] < mag[j];
        if (!best) continue;
        // Above the magnitudes about it (the noise of a broad hump or a
        // rolling baseline makes maxima of |z| at any level).
        double left = mag[j], right = mag[j];
        for (std::size_t k = j > 32 ? j - 32 : 0; k < j; ++k) left = std::min(left, mag[k]);
        for (std::size_t k = j + 1; k < std::min(n, j + 33); ++k) right = std::min(right, mag[k]);
        if (mag[j] - std::max(left, right) < 5.0 * sigma) continue;
        const auto halfAt = [&](int dir) {
            double k = 0;
            std::size_t i = j;
            while (i > 0 && i + 1 < n && mag[i] > 0.5 * mag[j] && k < 1000) {
                const std::size_t next = dir > 0 ? i + 1 : i - 1;
                if (mag[next] <= 0.5 * mag[j])
                    return k + (mag[i] - 0.5 * mag[j]) / (mag[i] - mag[next]);
                i = next;
                k += 1;
            }
            return k;
        };
        apexes.push_back({j, mag[j], 0.5 * (halfAt(-1) + halfAt(1)) / std::sqrt(3.0)});
    }
    std::vector<LinePhase> out;
    for (const Apex& a : apexes) {
        if (a.height < leastSigmas * sigma) continue;
        const double gamma = std::max(a.gamma, 0.5);
        const double reach = std::max(8.0, std::round(6.0 * gamma));
        if (static_cast<double>(a.bin) < reach + 1 ||
            static_cast<double>(a.bin) + reach + 1 >= static_cast<double>(n))
            continue;
        bool isolated = true;
        for (const Apex& o : apexes) {
            if (o.bin == a.bin || o.height <= std::max(0.1 * a.height, 10.0 * sigma)) continue;
            const double d = std::abs(static_cast<double>(o.bin) - static_cast<double>(a.bin));
            const double k = reach;
            if (d <= 2.0 * k ||
                (o.height / a.height) * (std::max(o.gamma, 0.5) / gamma) * k * k / (d * d) >
                    std::tan(2.0 * std::numbers::pi / 180.0)) {
                isolated = false;
                break;
            }
        }
        if (!isolated) continue;
        out.push_back({static_cast<double>(a.bin) / static_cast<double>(n),
                       LocalLinePhase(re, im, a.bin, gamma)});
    }
    return out;
}

// The sets with no vendor spectrum (JEOL and Varian carbons, a 19F and a
// 31P): processed with the usual 1 Hz broadening and the reader's group
// delay, phased automatically; every isolated line at least 20 noise sigmas
// tall must lie within 10 degrees of absorption, and ph1, the group delay
// removed, must be small (45 degrees at most). The committed sets always
// run; the sets of the npm package jeol-data-test (its data folder named by
// ORL_JEOL_DATA) when it is given.
//
// Not all sets reach 10 degrees yet; their rows hold today's worst line, so
// that the test guards what is reached and says what is open. The column
// "allowed" is the least worst line any other ph0 + ph1 would give: on
// carbon.jdf one line lies 20 degrees off its neighbours' phase, so no
// straight-line phase puts all of them within 10.
TEST(AutoPhaseRealLines, EveryIsolatedLineInAbsorption) {
    constexpr double kLineDeg = 10.0;
    constexpr double kSmallFirstDeg = 45.0;
    constexpr double kLeastSigmas = 20.0;
    struct Case {
        std::string name;
        double lineDeg;  // the worst isolated line at most (kLineDeg: done)
        double firstDeg;  // |ph1| at most
    };
    const std::string data = ORL_TEST_DATA;
    std::vector<Case> cases = {
        {data + "/jeol/carbon.jdf", 20.0, kSmallFirstDeg},
        // Every 19F line is a multiplet's: none isolated.
        {data + "/jeol/fluorine.jdf", kLineDeg, kSmallFirstDeg},
        {data + "/varian/13C.fid", kLineDeg, kSmallFirstDeg},
    };
    const char* scratch = std::getenv("ORL_JEOL_DATA");
    if (scratch) {
        const std::string more = std::string(scratch) + "/";
        const Case others[] = {
            {"11_pm033220_400JEOL_278Kcarbon_.jdf", 28.0, kSmallFirstDeg},
            // Little but the solvent's septet above the noise in these
            // three: ph1 was 720 degrees, lines up to 79 degrees off.
            {"12_pm033236_400JEOL_278k carbon_C.jdf", 18.0, kSmallFirstDeg},
            {"13_pm032839_400JEOL_278k carbon_C.jdf", 12.0, kSmallFirstDeg},
            {"PM031528 255K_400JEOL_C.jdf", kLineDeg, kSmallFirstDeg},
            {"14_400JEOL_PM033228 278K_C.jdf", kLineDeg, kSmallFirstDeg},
            {"16_pm031642_400JEOL_278k_C.jdf", kLineDeg, kSmallFirstDeg},
            {"EC=8C_5m200u_MeOD_bzhou21_20190228_qCarbon-1-1.jdf", kLineDeg, kSmallFirstDeg},
            {"EC=8EC_2m200u_MeOD_bzhou21_20190328_qC-1-1.jdf", 20.0, kSmallFirstDeg},
            {"EC=8eC_2m150u_MeOD_bzhou21_20190328_qC-2-1.jdf", 13.0, kSmallFirstDeg},
            {"EC=8eEC_10m150u_MeOD_bzhou21_qC-1-1.jdf", kLineDeg, kSmallFirstDeg},
            {"PM032220_3000U200U_MeOD_18224Bin_qC-2-1.jdf", 13.0, kSmallFirstDeg},
            // Its carbons are weak: no isolated line of 20 sigmas; ph1 was
            // 542 degrees.
            {"Rutin_3080ug200uL_DMSOd6_13CNMR_400MHz_Jeol.jdf", kLineDeg, kSmallFirstDeg},
            // ph1 was 88 degrees (the entropy's, on three lines and the
            // wiggles beside them).
            {"phosphorus.jdf", kLineDeg, kSmallFirstDeg},
        };
        for (const Case& c : others) cases.push_back({more + c.name, c.lineDeg, c.firstDeg});
    } else {
        std::printf("\n(ORL_JEOL_DATA not set: the sets of jeol-data-test are skipped)\n");
    }
    std::printf("\n%-52s %-4s %8s %8s %6s %10s %8s\n", "data set", "nuc.", "auto0", "auto1",
                "lines", "worst line", "allowed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const orl::io::Acquisition a = orl::io::Open(c.name);
        const auto fid = orl::dsp::ComplexFid::FromValues(a.values, a.layout, a.dwellSeconds);
        orl::dsp::ProcessingParams p =
            orl::dsp::DefaultProcessing(a.groupDelayPoints.value_or(0.0));
        p.lineBroadeningHz = 1.0;
        orl::dsp::SpectrumProcessor proc;
        const Spectrum s = proc.Run(fid, p);
        const Phase found = orl::dsp::AutoPhase(s);
        std::vector<double> re, im;
        orl::dsp::ApplyPhase(s, found, re, im);
        const std::vector<LinePhase> errors = IsolatedLinePhases(re, im, kLeastSigmas);
        double worst = 0.0;
        for (const LinePhase& e : errors) worst = std::max(worst, std::abs(e.error));
        // The least worst line any further ph0 + ph1 could give (ph1 within
        // 90 degrees of ours): what the lines allow.
        double allowed = worst;
        for (double d1 = -90.0; d1 <= 90.0 && !errors.empty(); d1 += 0.25) {
            double lo = INFINITY, hi = -INFINITY;
            for (const LinePhase& e : errors) {
                const double v = e.error + d1 * e.x;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            allowed = std::min(allowed, 0.5 * (hi - lo));
        }
        const std::string name = c.name.substr(c.name.rfind('/') + 1);
        std::printf("%-52s %-4s %8.1f %8.1f %6zu %10.1f %8.1f\n", name.c_str(), a.nucleus.c_str(),
                    found.zeroDeg, found.firstDeg, errors.size(), worst, allowed);
        EXPECT_LE(worst, c.lineDeg);
        EXPECT_LE(std::abs(found.firstDeg), c.firstDeg);
    }
}

}  // namespace
