// The automatic phase on real data against the instrument's own processed
// spectrum: each 1D Bruker experiment processed with its procs (SI, window,
// group delay) but phased automatically must give the instrument's 1r, its
// real part correlated at least `floor` with it, with its sign (a DEPT's
// negative CH2 lines stay negative). The committed 1H sets always run; the
// 1H, 13C and DEPT-135 of caryophyllene oxide in the shared data folder
// (ORL_SHARED_DATA) run when it is there and are skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
std::vector<double> ReadVendorSpectrum(const std::string& path, std::map<std::string, double>& procs) {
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

std::vector<double> PhasedReal(const Spectrum& s, const Phase& p) {
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(s, p, re, im);
    return re;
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
    };
    const std::string data = ORL_TEST_DATA;
    const std::string shared = ORL_SHARED_DATA;
    const std::string caryophyllene = shared + "/caryophyllene-oxide/";
    const Case cases[] = {
        {"aspirin", "1H", data + "/bruker/aspirin-1h/1", data + "/bruker/aspirin-1h-processed/1", 0.995},
        {"cyclosporin", "1H", data + "/bruker/cyclosporin-1h/1", "", 0.995},
        {"strychnine", "1H", data + "/bruker/strychnine-1h/10", "", 0.995},
        {"caryophyllene oxide 10", "1H", caryophyllene + "10", "", 0.995},
        {"caryophyllene oxide 11", "13C", caryophyllene + "11", "", 0.99},
        {"caryophyllene oxide 12", "DEPT-135", caryophyllene + "12", "", 0.99},
    };
    std::printf("\n%-24s %-9s %9s %9s %9s %9s %9s %9s %11s\n", "data set", "nucleus", "PHC0", "PHC1", "stored0",
                "stored1", "auto0", "auto1", "correlation");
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
        const std::vector<double> re = PhasedReal(s, found);
        std::vector<double> ours(si);
        for (std::size_t i = 0; i < si; ++i) ours[i] = re[(si - i) % si];
        const double r = Correlation(ours, vendor);
        const std::vector<double> st = PhasedReal(s, rec.stored->phase);
        for (std::size_t i = 0; i < si; ++i) ours[i] = st[(si - i) % si];
        std::printf("stored phase correlation %.5f\n", Correlation(ours, vendor));
        if (std::getenv("ORL_AP_DEBUG")) {
            // energy of difference (normalized) in line regions vs elsewhere
            std::vector<double> mag; s.Magnitude(mag);
            double top = *std::max_element(mag.begin(), mag.end());
            double dl = 0, db = 0, el = 0;
            for (std::size_t i = 0; i < si; ++i) {
                bool line = false;
                for (std::size_t k = (i > 5 ? i - 5 : 1); k < std::min(si - 1, i + 6) && !line; ++k) line = st[k] > 0.05 * top && st[k] > st[k-1] && st[k] >= st[k+1];
                const double d = (re[i] - st[i]) / top;
                (line ? dl : db) += d * d;
                el += st[i] / top * st[i] / top;
            }
            for (std::size_t jm : {std::size_t(std::max_element(mag.begin(), mag.end()) - mag.begin()), std::size_t(si - 15092)}) {
                std::printf("at %zu:\n", jm);
                for (std::size_t k = jm - 8; k <= jm + 8; ++k) std::printf(" %.0f", st[k] / 1000);
                std::printf("\n");
                for (std::size_t k = jm - 8; k <= jm + 8; ++k) std::printf(" %.0f", re[k] / 1000);
                std::printf("\n");
            }
            {
                std::vector<double> sr, sim;
                orl::dsp::ApplyPhase(s, rec.stored->phase, sr, sim);
                for (std::size_t blk = 0; blk < 32; ++blk) {
                    std::vector<double> a(sr.begin() + blk * si / 32, sr.begin() + (blk + 1) * si / 32), bb(sim.begin() + blk * si / 32, sim.begin() + (blk + 1) * si / 32), c(re.begin() + blk * si / 32, re.begin() + (blk + 1) * si / 32);
                    std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end());
                    std::nth_element(bb.begin(), bb.begin() + bb.size() / 2, bb.end());
                    std::nth_element(c.begin(), c.begin() + c.size() / 2, c.end());
                    std::printf("  blk %2zu re %.4f im %.4f found re %.4f\n", blk, a[a.size() / 2] / top, bb[bb.size() / 2] / top, c[c.size() / 2] / top);
                }
            }
            std::printf("diff energy lines %.4g baseline %.4g (signal %.4g)\n", dl, db, el);
        }
        std::printf("%-24s %-9s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %11.5f\n", c.name, c.nucleus, procs["PHC0"],
                    procs["PHC1"], rec.stored->phase.zeroDeg, rec.stored->phase.firstDeg, found.zeroDeg,
                    found.firstDeg, r);
        EXPECT_GE(r, c.floor);
    }
}

}  // namespace
