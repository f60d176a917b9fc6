// The whole chain on real data against the vendor's own processed spectra:
// each Bruker FID processed with the processing its procs records (group
// delay removed) must give the vendor's 1r; the Varian FID with its procpar's
// processing puts TMS at 0 ppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
using orl::io::Acquisition;

const std::string kData = ORL_TEST_DATA;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbers of a procs file ("##$KEY= value" lines).
std::map<std::string, double> ProcsNumbers(const std::string& path) {
    std::map<std::string, double> out;
    std::istringstream in(ReadAll(path));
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

// The vendor's processed real spectrum: int32 (DTYPP 0, times 2^NC_proc) or
// float64 (DTYPP 2), little- or big-endian (BYTORDP 0 or 1).
std::vector<double> ReadVendorSpectrum(const std::string& path, std::map<std::string, double>& procs) {
    const std::string bytes = ReadAll(path);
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
            double d;
            std::memcpy(&d, b, 8);
            out[i] = d;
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

// The `count` tallest local maxima of y, as fractional indices (a parabola
// through the top three points).
std::vector<double> TallestPeaks(const std::vector<double>& y, std::size_t count) {
    std::vector<std::size_t> tops;
    for (std::size_t i = 1; i + 1 < y.size(); ++i)
        if (y[i] > y[i - 1] && y[i] >= y[i + 1]) tops.push_back(i);
    std::sort(tops.begin(), tops.end(), [&](std::size_t a, std::size_t b) { return y[a] > y[b]; });
    tops.resize(std::min(count, tops.size()));
    std::vector<double> out;
    for (std::size_t i : tops) {
        const double den = y[i - 1] - 2 * y[i] + y[i + 1];
        out.push_back(static_cast<double>(i) + (den != 0 ? 0.5 * (y[i - 1] - y[i + 1]) / den : 0.0));
    }
    return out;
}

struct BrukerCase {
    const char* name;
    // The experiment folder with acqus and fid; the folder whose pdata/1
    // holds the procs and 1r that belong to it (empty: the same).
    const char* experiment;
    const char* processed;
};

struct Outcome {
    std::size_t points = 0;
    double groupDelay = 0;
    double stored = 0;
    double automatic = 0;
    double peakError = 0;
};

std::vector<double> PhasedReal(const Spectrum& s, const Phase& p) {
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(s, p, re, im);
    return re;
}

class Oracle : public orltest::TempDirTest {
protected:
    static void TearDownTestSuite() {
        std::printf("\n%-22s %8s %12s %18s %16s %16s\n", "data set", "points", "GD used", "correlation stored",
                    "correlation auto", "peak error ppm");
        for (const auto& [name, o] : table_)
            std::printf("%-22s %8zu %12.6g %18.6f %16.6f %16.6f\n", name.c_str(), o.points, o.groupDelay, o.stored,
                        o.automatic, o.peakError);
    }
    static inline std::map<std::string, Outcome> table_;
};

TEST_F(Oracle, BrukerMatchesTheVendorSpectrum) {
    const BrukerCase cases[] = {
        {"aspirin-1h", "bruker/aspirin-1h/1", "bruker/aspirin-1h-processed/1"},
        {"cyclosporin-1h", "bruker/cyclosporin-1h/1", ""},
    };
    for (const BrukerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = kData + "/" + c.experiment;
        const std::string pdata = kData + "/" + (*c.processed ? c.processed : c.experiment) + "/pdata/1";
        if (*c.processed) {
            // The FID with the procs of the spectrum it is compared with.
            const fs::path copy = fs::path(Path(c.name));
            fs::create_directories(copy / "pdata/1");
            fs::copy_file(folder + "/acqus", copy / "acqus");
            fs::copy_file(folder + "/fid", copy / "fid");
            fs::copy_file(pdata + "/procs", copy / "pdata/1/procs");
            folder = copy.string();
        }
        const Acquisition rec = orl::io::Open(folder);
        ASSERT_TRUE(rec.stored.has_value());
        ASSERT_TRUE(rec.groupDelayPoints.has_value());
        std::map<std::string, double> procs = ProcsNumbers(pdata + "/procs");
        const std::vector<double> vendor = ReadVendorSpectrum(pdata + "/1r", procs);
        const std::size_t si = static_cast<std::size_t>(procs["SI"]);
        ASSERT_EQ(vendor.size(), si);
        ASSERT_EQ(rec.stored->params.transformSize, si);

        orl::dsp::ProcessingParams p = rec.stored->params;
        p.groupDelayPoints = *rec.groupDelayPoints;
        const auto fid = orl::dsp::ComplexFid::FromValues(rec.values, rec.layout, rec.dwellSeconds);
        orl::dsp::SpectrumProcessor proc;
        const Spectrum s = proc.Run(fid, p);
        ASSERT_EQ(s.size(), si);
        // 1r[i] is bin (SI - i) mod SI: reversed and rotated by one.
        const auto asVendor = [&](const std::vector<double>& re) {
            std::vector<double> out(si);
            for (std::size_t i = 0; i < si; ++i) out[i] = re[(si - i) % si];
            return out;
        };
        // PH_mod 2: the vendor shows the magnitude, which no phase changes.
        const bool magnitude = procs["PH_mod"] == 2;
        std::vector<double> mag;
        s.Magnitude(mag);
        const std::vector<double> ours = asVendor(magnitude ? mag : PhasedReal(s, rec.stored->phase));
        Outcome o;
        o.points = fid.size();
        o.groupDelay = p.groupDelayPoints;
        o.stored = Correlation(ours, vendor);
        o.automatic = magnitude ? NAN : Correlation(asVendor(PhasedReal(s, orl::dsp::AutoPhase(s))), vendor);

        // The ten tallest lines of the vendor's spectrum, each against the
        // tallest of ours near it, on each one's own ppm axis.
        const double sf = procs["SF"];
        const auto vendorPpm = [&](double i) { return procs["OFFSET"] - i * procs["SW_p"] / sf / static_cast<double>(si); };
        const auto ourPpm = [&](double i) {  // i in the vendor's order
            const double j = static_cast<double>(si) - i;
            return *rec.carrierPpm + (j - static_cast<double>(si / 2)) * s.BinWidthHz() / sf;
        };
        for (double i : TallestPeaks(vendor, 10)) {
            const std::size_t at = static_cast<std::size_t>(std::lround(i));
            std::vector<double> near(ours.begin() + static_cast<std::ptrdiff_t>(at) - 3,
                                     ours.begin() + static_cast<std::ptrdiff_t>(at) + 4);
            const std::vector<double> top = TallestPeaks(near, 1);
            if (top.empty()) {
                ADD_FAILURE() << "no line near " << vendorPpm(i) << " ppm";
                o.peakError = INFINITY;
                continue;
            }
            o.peakError = std::max(o.peakError, std::abs(ourPpm(static_cast<double>(at) - 3 + top[0]) - vendorPpm(i)));
        }
        table_[c.name] = o;
        EXPECT_GE(o.stored, 0.999);
        if (!magnitude) {
            EXPECT_GE(o.automatic, 0.95);
        }
        EXPECT_LE(o.peakError, 0.001);
    }
}

TEST_F(Oracle, VarianTmsAtZeroWithTheStoredProcessing) {
    const Acquisition rec = orl::io::Open(kData + "/varian/1H.fid");
    ASSERT_TRUE(rec.stored.has_value());
    ASSERT_TRUE(rec.carrierPpm.has_value());
    const auto fid = orl::dsp::ComplexFid::FromValues(rec.values, rec.layout, rec.dwellSeconds);
    orl::dsp::SpectrumProcessor proc;
    const Spectrum s = proc.Run(fid, rec.stored->params);
    const std::vector<double> re = PhasedReal(s, rec.stored->phase);
    const auto ppm = [&](double j) {
        return *rec.carrierPpm + (j - static_cast<double>(s.size() / 2)) * s.BinWidthHz() / rec.spectrometerMHz;
    };
    // The tallest point within 0.1 ppm of 0, interpolated.
    std::size_t best = 0;
    for (std::size_t j = 1; j + 1 < s.size(); ++j)
        if (std::abs(ppm(static_cast<double>(j))) < 0.1 && (best == 0 || re[j] > re[best])) best = j;
    ASSERT_GT(best, 0u);
    const std::vector<double> three(re.begin() + static_cast<std::ptrdiff_t>(best) - 1,
                                    re.begin() + static_cast<std::ptrdiff_t>(best) + 2);
    const double j = static_cast<double>(best) - 1 + TallestPeaks(three, 1).at(0);
    EXPECT_NEAR(ppm(j), 0.0, 0.002);
    // Phased by the stored phase, the line is an absorption line: positive,
    // and close to what the automatic phase makes of the spectrum.
    EXPECT_GT(re[best], 0.0);
    const double agreement = Correlation(re, PhasedReal(s, orl::dsp::AutoPhase(s)));
    std::printf("Varian 1H: TMS at %.5f ppm; stored phase %.2f/%.2f, automatic %.2f/%.2f, correlation %.5f\n",
                ppm(j), rec.stored->phase.zeroDeg, rec.stored->phase.firstDeg, orl::dsp::AutoPhase(s).zeroDeg,
                orl::dsp::AutoPhase(s).firstDeg, agreement);
    EXPECT_GE(agreement, 0.99);
}

}  // namespace
