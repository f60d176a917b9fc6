// The baseline on real spectra, each processed as its instrument stored it
// (window, transform size and the instrument's own phase, so that only the
// baseline is on trial): the automatic baseline leaves every 1H, 13C and
// DEPT-135 set flat outside its lines and adds no peaks of its own, and
// "process as stored" replays the instrument's baseline correction so that
// the spectrum matches the instrument's 1r. A table of the figures is
// printed. Sets under /work/shared are used when present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/noise.h"
#include "analysis/spectrumanalysis.h"
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/storedbaseline.h"
#include "io/open.h"
#include "../common/line_points.h"
#include "../common/vendor_spectrum.h"

namespace {

using orltest::LinePoints;
using orltest::Correlation;

namespace fs = std::filesystem;
using namespace orl::analysis;

const std::string kData = std::string(ORL_TEST_DATA) + "/bruker/";
const std::string kShared = "/work/shared/data/caryophyllene-oxide/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The instrument's 1r (int32, little-endian, times 2^NC_proc) in this
// program's bin order: 1r[i] is bin (SI - i) mod SI.
std::vector<double> InstrumentSpectrum(const std::string& pdata) {
    const std::string procs = ReadText(pdata + "/procs");
    const std::size_t at = procs.find("##$NC_proc=");
    const int nc = at == std::string::npos ? 0 : std::atoi(procs.c_str() + at + 11);
    const std::string bytes = ReadText(pdata + "/1r");
    const std::size_t si = bytes.size() / 4;
    std::vector<double> vendor(si), out(si);
    for (std::size_t i = 0; i < si; ++i) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        vendor[i] = std::ldexp(static_cast<double>(v), nc);
    }
    for (std::size_t j = 0; j < si; ++j) out[j] = vendor[(si - j) % si];
    // Bin 0 holds the 1r's far end; it stands in for its neighbour.
    out[0] = out[1];
    return out;
}

struct Processed {
    orl::io::Acquisition record;
    std::vector<double> re;
    SpectrumAxis axis;
};

// The FID with its stored processing and phase.
Processed StoredSpectrum(const std::string& experiment) {
    Processed p;
    p.record = orl::io::Open(experiment);
    orl::dsp::ProcessingParams params = p.record.stored->params;
    params.groupDelayPoints = p.record.groupDelayPoints.value_or(0.0);
    const auto fid =
        orl::dsp::ComplexFid::FromValues(p.record.values, p.record.layout, p.record.dwellSeconds);
    orl::dsp::SpectrumProcessor proc;
    const orl::dsp::Spectrum s = proc.Run(fid, params);
    std::vector<double> im;
    orl::dsp::ApplyPhase(s, p.record.stored->phase, p.re, im);
    const double mhz = orl::io::ReferenceMHz(p.record);
    p.axis = {-static_cast<double>(s.size() / 2) * s.BinWidthHz(), s.BinWidthHz(), mhz,
              p.record.carrierPpm.value_or(0.0)};
    return p;
}

double Tallest(const std::vector<double>& y) {
    double top = 0;
    for (double v : y) top = std::max(top, std::abs(v));
    return top;
}

// The RMS of y (about 0) over the points outside the lines, over the
// tallest line.
double RmsOutside(const std::vector<double>& y, const std::vector<bool>& line) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!line[i]) {
            sum += y[i] * y[i];
            ++count;
        }
    return std::sqrt(sum / static_cast<double>(count)) / Tallest(y);
}

// The RMS of ours, scaled onto the instrument's by least squares, minus the
// instrument's, over the points outside its lines, over its tallest line.
double DifferenceOutside(const std::vector<double>& ours, const std::vector<double>& vendor,
                         const std::vector<bool>& line) {
    double oo = 0, ov = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        oo += ours[i] * ours[i];
        ov += ours[i] * vendor[i];
    }
    const double k = ov / oo;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (!line[i]) {
            sum += (k * ours[i] - vendor[i]) * (k * ours[i] - vendor[i]);
            ++count;
        }
    return std::sqrt(sum / static_cast<double>(count)) / Tallest(vendor);
}

const char* MethodName(BaselineMethod m) {
    switch (m) {
    case BaselineMethod::kNone:
        return "none";
    case BaselineMethod::kPolynomial:
        return "polynomial";
    case BaselineMethod::kSmooth:
        return "smooth";
    case BaselineMethod::kAutomatic:
        return "automatic";
    }
    return "?";
}

struct RealSet {
    const char* name;
    std::string experiment;
    // The folder of the instrument's procs and 1r (empty: the experiment's
    // pdata/1).
    std::string processed;
    // Carbon: its peaks are counted against the instrument's lines.
    bool carbon;
    // The methods to try besides the automatic one: a polynomial cannot
    // follow a 13C's roll, so it is tried on the others only.
    bool polynomial;
};

std::vector<RealSet> Sets() {
    return {
        {"aspirin-1h", kData + "aspirin-1h/1", kData + "aspirin-1h-processed/1/pdata/1", false,
         true},
        {"cyclosporin-1h", kData + "cyclosporin-1h/1", "", false, true},
        {"strychnine-1h", kData + "strychnine-1h/10", "", false, true},
        {"naphtoic-acid-1h", kData + "naphtoic-acid-1h/1", "", false, true},
        {"caryophyllene-13c", kData + "caryophyllene-13c/11", "", true, false},
        {"caryophyllene-dept135", kData + "caryophyllene-oxide-dept/12", "", true, true},
        {"caryophyllene-oxide-1h (shared)", kShared + "10", "", false, true},
        {"caryophyllene-oxide-13c (shared)", kShared + "11", "", true, false},
    };
}

bool Present(const RealSet& s) { return fs::exists(s.experiment + "/fid"); }

std::string ProcessedOf(const RealSet& s) {
    return s.processed.empty() ? s.experiment + "/pdata/1" : s.processed;
}

TEST(RealBaseline, AutomaticBaselineIsFlatAndAddsNoPeaks) {
    std::printf("\n%-34s %-10s %-12s %9s %9s %6s %6s  %s\n", "data set", "method", "used", "RMS %",
                "before %", "peaks", "false", "why");
    for (const RealSet& set : Sets()) {
        if (!Present(set)) continue;
        SCOPED_TRACE(set.name);
        const Processed p = StoredSpectrum(set.experiment);
        const std::vector<bool> lines = LinePoints(p.re);
        // The instrument's lines, where it gives its spectrum, else ours.
        std::vector<bool> instrumentLines = lines;
        if (fs::exists(ProcessedOf(set) + "/1r")) {
            const std::vector<double> vendor = InstrumentSpectrum(ProcessedOf(set));
            ASSERT_EQ(vendor.size(), p.re.size());
            instrumentLines = LinePoints(vendor);
        }
        std::vector<BaselineMethod> methods = {BaselineMethod::kAutomatic, BaselineMethod::kSmooth};
        if (set.polynomial) methods.push_back(BaselineMethod::kPolynomial);
        for (const BaselineMethod method : methods) {
            SCOPED_TRACE(MethodName(method));
            AnalysisSettings settings;
            settings.baseline.method = method;
            settings.peaks.enabled = true;
            const AnalysisResult r = Analyse(p.re, p.axis, settings);
            ASSERT_EQ(r.corrected.size(), p.re.size());
            const double rms = RmsOutside(r.corrected, LinePoints(r.corrected));
            // Peaks where the instrument's spectrum has no line: the
            // baseline's own.
            std::size_t false_ = 0;
            for (const Peak& peak : r.peaks)
                false_ += !instrumentLines[std::min(p.re.size() - 1, peak.index)];
            std::printf("%-34s %-10s %-12s %9.4f %9.4f %6zu %6zu  %s\n", set.name,
                        MethodName(method),
                        (std::string(MethodName(r.baselineMethod)) +
                         (r.baselineMethod == BaselineMethod::kPolynomial
                              ? " " + std::to_string(r.baselineOrder)
                              : ""))
                            .c_str(),
                        100 * rms, 100 * RmsOutside(p.re, lines), r.peaks.size(), false_,
                        r.baselineChoice.c_str());
            EXPECT_LE(rms, 0.005);
            if (set.carbon) {
                EXPECT_LE(false_, 1u);
            }
        }
    }
}

// Process as stored: the stored window, size and phase, and the stored
// baseline correction replayed, against the instrument's 1r.
TEST(RealBaseline, ProcessAsStoredReplaysTheInstrumentsBaselineCorrection) {
    struct Expected {
        const char* name;
        // The correction the processing records: its step, order and range
        // (empty step: none).
        const char* step;
        int order;
        double fromPpm, toPpm;
    };
    const Expected expected[] = {
        {"aspirin-1h", "", 0, 0, 0},  // its FID's procs records none (the 1r is another folder's)
        {"cyclosporin-1h", "abs", 5, 9.99032, -0.9958344},
        {"strychnine-1h", "abs", 5, 18.19698, -5.833672},
        {"caryophyllene-13c", "", 0, 0, 0},
        {"caryophyllene-dept135", "abs", 5, 218.3265, -18.33401},
        {"caryophyllene-oxide-1h (shared)", "abs", 5, 15.18749, -2.83667},
        {"caryophyllene-oxide-13c (shared)", "", 0, 0, 0},
    };
    std::printf("\n%-34s %-5s %11s %11s %12s %12s\n", "data set", "step", "corr before",
                "corr after", "diff before%", "diff after%");
    for (const Expected& e : expected) {
        const RealSet* set = nullptr;
        const std::vector<RealSet> sets = Sets();
        for (const RealSet& s : sets)
            if (std::string(s.name) == e.name) set = &s;
        ASSERT_NE(set, nullptr) << e.name;
        if (!Present(*set)) continue;
        SCOPED_TRACE(e.name);
        Processed p = StoredSpectrum(set->experiment);
        ASSERT_TRUE(p.record.stored.has_value());
        const std::optional<BaselineSettings> stored =
            orl::StoredBaselineSettings(*p.record.stored);
        if (!*e.step) {
            EXPECT_FALSE(p.record.stored->baseline.has_value());
            EXPECT_FALSE(stored.has_value());
        } else {
            ASSERT_TRUE(p.record.stored->baseline.has_value());
            EXPECT_EQ(p.record.stored->baseline->step, e.step);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->method, BaselineMethod::kPolynomial);
            EXPECT_EQ(stored->order, e.order);
            ASSERT_TRUE(stored->within.has_value());
            EXPECT_DOUBLE_EQ(stored->within->from, e.fromPpm);
            EXPECT_DOUBLE_EQ(stored->within->to, e.toPpm);
        }
        if (*e.step == 0 && set->processed.empty() && !fs::exists(set->experiment + "/pdata/1/1r"))
            continue;
        // The FID with the procs of the spectrum it is compared with.
        const std::vector<double> vendor = InstrumentSpectrum(ProcessedOf(*set));
        ASSERT_EQ(vendor.size(), p.re.size());
        const std::vector<bool> lines = LinePoints(vendor);
        std::vector<double> ours = p.re;
        if (stored) {
            AnalysisSettings settings;
            settings.baseline = *stored;
            settings.signalToNoise.enabled = false;
            ours = Analyse(p.re, p.axis, settings).corrected;
        }
        const double corr = Correlation(ours, vendor),
                     diff = DifferenceOutside(ours, vendor, lines);
        std::printf("%-34s %-5s %11.6f %11.6f %12.5f %12.5f\n", e.name, *e.step ? e.step : "-",
                    Correlation(p.re, vendor), corr, 100 * DifferenceOutside(p.re, vendor, lines),
                    100 * diff);
        EXPECT_GE(corr, 0.99);
        EXPECT_LE(diff, 0.001);
    }
}

}  // namespace
