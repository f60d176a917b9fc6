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
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "io/open.h"

namespace {

namespace fs = std::filesystem;
using orl::dsp::Phase;
using orl::dsp::Spectrum;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbers of a procs file ("##$KEY= value" lines).
std::map<std::string, double> ProcsNumbers(const std::string& path) {
    std::map<std::string, double> out;
    std::istringstream in(ReadBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("##$", 0) != 0) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        double v = 0;
        if (std::sscanf(line.c_str() + eq + 1, "%lf", &v) == 1) out[line.substr(3, eq - 3)] = v;
    }
    return out;
}

// The instrument's real spectrum: int32 (DTYPP 0, times 2^NC_proc) or
// float64 (DTYPP 2), little- or big-endian (BYTORDP 0 or 1).
std::vector<double> ReadVendorSpectrum(const std::string& path,
                                       std::map<std::string, double>& procs) {
    const std::string bytes = ReadBytes(path);
    const bool isFloat = procs["DTYPP"] == 2;
    const bool big = procs["BYTORDP"] == 1;
    const std::size_t size = isFloat ? 8 : 4;
    const double scale = isFloat ? 1.0 : std::ldexp(1.0, static_cast<int>(procs["NC_proc"]));
    std::vector<double> out(bytes.size() / size);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char b[8];
        std::memcpy(b, bytes.data() + i * size, size);
        if (big != (std::endian::native == std::endian::big)) std::reverse(b, b + size);
        if (isFloat) {
            std::memcpy(&out[i], b, 8);
        } else {
            std::int32_t v;
            std::memcpy(&v, b, 4);
            out[i] = static_cast<double>(v) * scale;
        }
    }
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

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

}  // namespace
