// The whole chain on real data against the vendor's own processed spectra:
// each Bruker FID processed with the processing its procs records (group
// delay removed, the first point as it is) must give the vendor's 1r, and
// clearly better than with the first point halved; the Varian FID with its
// procpar's processing puts TMS at 0 ppm. The automatic phase is measured on every
// real data set: against the vendor's spectrum where one is bundled, else
// against the record's stored phase, else by its negative area.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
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
using orl::io::Acquisition;

const std::string kData = ORL_TEST_DATA;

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

struct Outcome {
    std::string format;
    std::size_t points = 0;
    double groupDelay = 0;
    double stored = NAN;     // the stored processing against the vendor's spectrum
    double automatic = NAN;  // the automatic phase against the reference
    const char* reference = "";
    double negativeArea = NAN;  // of the automatically phased real part
    double peakError = NAN;
    double milliseconds = NAN;
};

std::vector<double> PhasedReal(const Spectrum& s, const Phase& p) {
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(s, p, re, im);
    return re;
}

// The part of the real spectrum's area below its baseline (the median):
// 0 for a clean absorption spectrum, about 0.5 for a dispersion one.
double NegativeArea(std::vector<double> re) {
    std::vector<double> sorted = re;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double base = sorted[sorted.size() / 2];
    double pos = 0, neg = 0;
    for (double v : re) (v > base ? pos : neg) += std::abs(v - base);
    return neg / (pos + neg);
}

// The automatic phase of `s`, timed.
Phase TimedAutoPhase(const Spectrum& s, Outcome& o) {
    const auto t0 = std::chrono::steady_clock::now();
    const Phase p = orl::dsp::AutoPhase(s);
    o.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return p;
}

class Oracle : public orltest::TempDirTest {
protected:
    static void TearDownTestSuite() {
        std::printf("\n%-26s %-10s %7s %9s %11s %10s %-13s %9s %10s %8s\n", "data set", "format", "points", "GD used",
                    "corr stored", "corr auto", "auto against", "neg. area", "peak error", "auto ms");
        for (const auto& [name, o] : table_)
            std::printf("%-26s %-10s %7zu %9.4f %11.6f %10.6f %-13s %9.4f %10.6f %8.2f\n", name.c_str(),
                        o.format.c_str(), o.points, o.groupDelay, o.stored, o.automatic, o.reference, o.negativeArea,
                        o.peakError, o.milliseconds);
    }
    static inline std::map<std::string, Outcome> table_;
};

TEST_F(Oracle, BrukerMatchesTheVendorSpectrum) {
    // floor: the least correlation of the automatic phase's real part with
    // the vendor's 1r.
    struct BrukerCase {
        const char* name;
        // The experiment folder with acqus and fid; the folder whose pdata/1
        // holds the procs and 1r that belong to it (empty: the same).
        const char* experiment;
        const char* processed;
        double floor;
    };
    const BrukerCase cases[] = {
        {"aspirin-1h", "bruker/aspirin-1h/1", "bruker/aspirin-1h-processed/1", 0.99},
        {"cyclosporin-1h", "bruker/cyclosporin-1h/1", "", 0.99},
        {"strychnine-1h", "bruker/strychnine-1h/10", "", 0.99},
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
        o.format = rec.formatName;
        o.points = fid.size();
        o.groupDelay = p.groupDelayPoints;
        o.stored = Correlation(ours, vendor);
        if (!magnitude) {
            const std::vector<double> automatic = PhasedReal(s, TimedAutoPhase(s, o));
            o.automatic = Correlation(asVendor(automatic), vendor);
            o.reference = "vendor 1r";
            o.negativeArea = NegativeArea(automatic);
        }

        // The ten tallest lines of the vendor's spectrum, each against the
        // tallest of ours near it, on each one's own ppm axis.
        const double sf = procs["SF"];
        const auto vendorPpm = [&](double i) { return procs["OFFSET"] - i * procs["SW_p"] / sf / static_cast<double>(si); };
        const auto ourPpm = [&](double i) {  // i in the vendor's order
            const double j = static_cast<double>(si) - i;
            return *rec.carrierPpm + (j - static_cast<double>(si / 2)) * s.BinWidthHz() / sf;
        };
        o.peakError = 0;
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
            EXPECT_GE(o.automatic, c.floor);
        }
        EXPECT_LE(o.peakError, 0.001);

        // The first point of these digitally filtered FIDs as it is, not
        // halved, gives the vendor's spectrum (why DefaultProcessing leaves
        // it): the rest after the best scale of ours onto the vendor's is
        // several times larger with the first point halved.
        if (!magnitude) {
            const auto rest = [&](double scale) {
                orl::dsp::ProcessingParams q = p;
                q.firstPointScale = scale;
                const std::vector<double> y = asVendor(PhasedReal(proc.Run(fid, q), rec.stored->phase));
                double yy = 0, yv = 0;
                for (std::size_t i = 0; i < si; ++i) {
                    yy += y[i] * y[i];
                    yv += y[i] * vendor[i];
                }
                double sum = 0;
                for (std::size_t i = 0; i < si; ++i) sum += std::pow(vendor[i] - yv / yy * y[i], 2);
                return std::sqrt(sum / static_cast<double>(si));
            };
            const double whole = rest(1.0), halved = rest(0.5);
            EXPECT_LT(2 * whole, halved) << "first point as it is " << whole << ", halved " << halved;
        }
    }
}

// Data sets without a vendor spectrum: the automatic phase against the
// stored phase on the same spectrum, where the record (or, for a JCAMP-DX
// export of a bundled Bruker experiment, that experiment) stores one; else
// only the negative area of the automatically phased spectrum is bounded.
TEST_F(Oracle, AutomaticPhaseOnEveryDataSet) {
    struct Case {
        const char* name;
        const char* path;
        // The record whose stored processing and phase stand for this one's
        // when it has none (empty: none).
        const char* storedFrom;
        double floor;        // least correlation with the stored phase
        double negativeMax;  // most negative area of the automatic phase
    };
    const Case cases[] = {
        {"naphtoic-acid-1h", "bruker/naphtoic-acid-1h/1", "", 0.99, 0.05},
        {"varian-1H", "varian/1H.fid", "", 0.99, 0.05},
        {"aspirin-1h.fid.dx", "jcamp/aspirin-1h.fid.dx", "bruker/aspirin-1h/1", 0.99, 0.05},
        // No stored phase: a bound on the negative area only (guards the
        // present result; these lines are not all absorption-like).
        {"ibuprofen (jcamp)", "jcamp/ibuprofen_j_ave_qmagnetics.jdx", "", NAN, 0.2},
        {"fluorine.jdf", "jeol/fluorine.jdf", "", NAN, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Acquisition rec = orl::io::Open(kData + "/" + c.path);
        std::optional<orl::io::StoredProcessing> stored = rec.stored;
        if (!stored && *c.storedFrom) stored = orl::io::Open(kData + "/" + c.storedFrom).stored;
        orl::dsp::ProcessingParams p =
            stored ? stored->params : orl::dsp::DefaultProcessing(rec.groupDelayPoints.value_or(0.0));
        p.groupDelayPoints = rec.groupDelayPoints.value_or(0.0);
        const auto fid = orl::dsp::ComplexFid::FromValues(rec.values, rec.layout, rec.dwellSeconds);
        orl::dsp::SpectrumProcessor proc;
        const Spectrum s = proc.Run(fid, p);
        Outcome o;
        o.format = rec.formatName;
        o.points = fid.size();
        o.groupDelay = p.groupDelayPoints;
        const std::vector<double> automatic = PhasedReal(s, TimedAutoPhase(s, o));
        o.negativeArea = NegativeArea(automatic);
        o.reference = "none";
        if (!std::isnan(c.floor)) {
            ASSERT_TRUE(stored.has_value());
            o.automatic = Correlation(automatic, PhasedReal(s, stored->phase));
            o.reference = "stored phase";
            EXPECT_GE(o.automatic, c.floor);
        }
        EXPECT_LE(o.negativeArea, c.negativeMax);
        table_[c.name] = o;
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
    const Phase automatic = orl::dsp::AutoPhase(s);
    const double agreement = Correlation(re, PhasedReal(s, automatic));
    std::printf("Varian 1H: TMS at %.5f ppm; stored phase %.2f/%.2f, automatic %.2f/%.2f, correlation %.5f\n",
                ppm(j), rec.stored->phase.zeroDeg, rec.stored->phase.firstDeg, automatic.zeroDeg,
                automatic.firstDeg, agreement);
    EXPECT_GE(agreement, 0.99);
}

// The FID that Bruker's software exported as JCAMP-DX is the binary fid,
// value for value at the same scale (2^NC), with the same parameters and
// stored processing.
TEST_F(Oracle, BrukerJcampFidIsTheBinaryFid) {
    const Acquisition bin = orl::io::Open(kData + "/bruker/aspirin-1h/1");
    const Acquisition dx = orl::io::Open(kData + "/jcamp/aspirin-1h.fid.dx");
    EXPECT_EQ(dx.values, bin.values);
    EXPECT_EQ(dx.dwellSeconds, bin.dwellSeconds);
    EXPECT_EQ(dx.spectrometerMHz, bin.spectrometerMHz);
    EXPECT_EQ(dx.groupDelayPoints, bin.groupDelayPoints);
    EXPECT_NEAR(dx.carrierPpm.value_or(-1), bin.carrierPpm.value_or(-2), 1e-9);
    ASSERT_TRUE(dx.stored && bin.stored);
    EXPECT_EQ(dx.stored->params, bin.stored->params);
    EXPECT_NEAR(dx.stored->phase.zeroDeg, bin.stored->phase.zeroDeg, 1e-9);
    EXPECT_NEAR(dx.stored->phase.firstDeg, bin.stored->phase.firstDeg, 1e-9);
}

}  // namespace
