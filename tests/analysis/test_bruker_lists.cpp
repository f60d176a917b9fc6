// The analysis on real Bruker spectra against the instrument's own lists:
// its peak lists (peaklist.xml) and integrals (integrals.txt), files of the
// same experiments (tests/data/bruker). The spectrum is the instrument's 1r
// where the data set has one, read by the processed-spectrum reader, and
// this program's chain on the FID with the stored processing otherwise (or
// besides). A table of the comparison is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "analysis/spectrumanalysis.h"
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "io/brukerspectrum.h"
#include "io/open.h"

namespace {

using namespace orl::analysis;

const std::string kData = std::string(ORL_TEST_DATA) + "/bruker";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The listed peaks: every <Peak1D F1="ppm" ...>, and the ppm ranges the
// lists were picked over (PeakPickDetails F1=..ppm, F2=..ppm).
struct PeakList {
    std::vector<double> ppm;
    std::vector<std::pair<double, double>> ranges;  // high, low
};

PeakList ParsePeakList(const std::string& path) {
    const std::string text = ReadText(path);
    PeakList out;
    const std::regex peak(R"re(<Peak1D\s+F1="([-0-9.eE+]+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), peak), end; it != end; ++it)
        out.ppm.push_back(std::stod((*it)[1]));
    const std::regex range(R"re(F1=([-0-9.]+)ppm,\s*F2=([-0-9.]+)ppm)re");
    for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it)
        out.ranges.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
}

// The integrals: lines "number  from  to  value" after the header.
struct ListedIntegral {
    double from, to, value;
};

std::vector<ListedIntegral> ParseIntegrals(const std::string& path) {
    std::istringstream in(ReadText(path));
    std::vector<ListedIntegral> out;
    std::string line;
    while (std::getline(in, line)) {
        int number = 0;
        ListedIntegral v{};
        if (std::sscanf(line.c_str(), " %d %lf %lf %lf", &number, &v.from, &v.to, &v.value) == 4) out.push_back(v);
    }
    return out;
}

// A real spectrum on its ppm axis.
struct RealSpectrum {
    std::vector<double> re;
    Axis axis;  // ppm
    double mhz = 0;
};

// The instrument's 1r through the processed-spectrum reader: bins from low
// to high frequency, bin j at carrier + (j - N/2) * SW / N.
RealSpectrum VendorSpectrum(const std::string& pdata) {
    const orl::io::Acquisition rec = orl::io::ReadBrukerSpectrumPath(pdata, {});
    RealSpectrum s;
    const std::size_t n = rec.values.size() / 2;
    s.re.resize(n);
    for (std::size_t j = 0; j < n; ++j) s.re[j] = rec.values[2 * j];
    // Bin 0 holds 1r[0], the far end of the 1r (the reader's rotation by
    // one); it stands in for its neighbour here.
    s.re[0] = s.re[1];
    s.mhz = rec.spectrometerMHz;
    const double ppmPerBin = 1.0 / (rec.dwellSeconds * static_cast<double>(n)) / s.mhz;
    s.axis = {*rec.carrierPpm - static_cast<double>(n / 2) * ppmPerBin, ppmPerBin};
    return s;
}

// This program's chain on the experiment's FID with its stored processing
// and phase.
RealSpectrum OurSpectrum(const std::string& experiment) {
    const orl::io::Acquisition rec = orl::io::Open(experiment);
    orl::dsp::ProcessingParams p = rec.stored->params;
    p.groupDelayPoints = rec.groupDelayPoints.value_or(0.0);
    const auto fid = orl::dsp::ComplexFid::FromValues(rec.values, rec.layout, rec.dwellSeconds);
    orl::dsp::SpectrumProcessor proc;
    const orl::dsp::Spectrum spectrum = proc.Run(fid, p);
    RealSpectrum s;
    std::vector<double> im;
    orl::dsp::ApplyPhase(spectrum, rec.stored->phase, s.re, im);
    s.mhz = rec.spectrometerMHz;
    const double ppmPerBin = spectrum.BinWidthHz() / s.mhz;
    s.axis = {*rec.carrierPpm - static_cast<double>(spectrum.size() / 2) * ppmPerBin, ppmPerBin};
    return s;
}

struct Row {
    std::string name;
    std::size_t points = 0;
    std::size_t listed = 0, aboveThreshold = 0, matched = 0, ours = 0, extra = 0;
    double worstPpm = NAN, meanPpm = NAN;
    double meanBins = NAN;    // ours minus listed, signed, in points of the spectrum
    double spreadBins = NAN;  // the largest distance of one from that mean
    // Integrals normalised to the instrument's reference region: the worst
    // relative difference, raw and after each baseline.
    double intRaw = NAN, intPoly = NAN, intAls = NAN;
};

// The integrals side by side (ours / listed), printed after the table.
std::vector<std::string> integralLines;

class BrukerLists : public testing::Test {
protected:
    static void TearDownTestSuite() {
        std::printf("\n%-28s %7s %6s %6s %7s %5s %5s %10s %10s %9s %6s %8s %8s %8s\n", "data set", "points", "listed",
                    ">thr", "matched", "ours", "extra", "worst ppm", "mean ppm", "mean bins", "spread", "int raw",
                    "int poly", "int als");
        for (const Row& r : rows_)
            std::printf("%-28s %7zu %6zu %6zu %7zu %5zu %5zu %10.6f %10.6f %+9.3f %6.3f %7.2f%% %7.2f%% %7.2f%%\n",
                        r.name.c_str(), r.points, r.listed, r.aboveThreshold, r.matched, r.ours, r.extra, r.worstPpm,
                        r.meanPpm, r.meanBins, r.spreadBins, 100 * r.intRaw, 100 * r.intPoly, 100 * r.intAls);
        for (const std::string& line : integralLines) std::printf("%s\n", line.c_str());
    }
    static inline std::vector<Row> rows_;
};

// The height of y at point i above the median of the points within n / 512
// on either side: a listed peak's height above the local baseline, as the
// picker measures its threshold (a spectrum's baseline may sit a few sigma
// above 0).
double AboveLocalMedian(std::span<const double> y, std::size_t i) {
    const std::size_t n = y.size(), w = n / 512;
    std::vector<double> around(y.begin() + static_cast<std::ptrdiff_t>(i > w ? i - w : 0),
                               y.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + w + 1)));
    const auto mid = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), mid, around.end());
    return y[i] - *mid;
}

// Every listed peak that stands above our threshold over the local baseline
// in our spectrum is one of ours within 0.001 ppm.
void ComparePeaks(const std::string& name, const RealSpectrum& s, const PeakList& list, Row& row) {
    SCOPED_TRACE(name);
    row.points = s.re.size();
    row.listed = list.ppm.size();
    const double sigma = NoiseSigma(s.re);
    PeakOptions o;
    const double threshold = o.thresholdSigmas * sigma;
    const std::vector<Peak> peaks = PickPeaks(s.re, s.axis, o);
    const auto inRanges = [&](double ppm) {
        for (const auto& [hi, lo] : list.ranges)
            if (ppm <= hi && ppm >= lo) return true;
        return list.ranges.empty();
    };
    double worst = 0, sum = 0, signedBins = 0;
    std::vector<double> offsets;  // ours minus listed, in points
    for (double ppm : list.ppm) {
        const double at = s.axis.IndexOf(ppm);
        const auto i = static_cast<std::size_t>(std::lround(at));
        if (i >= s.re.size() || AboveLocalMedian(s.re, i) < threshold) continue;
        ++row.aboveThreshold;
        double best = INFINITY, nearest = NAN;
        for (const Peak& p : peaks)
            if (std::abs(p.x - ppm) < best) {
                best = std::abs(p.x - ppm);
                nearest = p.x;
            }
        if (best <= 0.001) {
            ++row.matched;
            worst = std::max(worst, best);
            sum += best;
            signedBins += (nearest - ppm) / std::abs(s.axis.dx);
            offsets.push_back((nearest - ppm) / std::abs(s.axis.dx));
        } else {
            ADD_FAILURE() << "listed peak at " << ppm << " ppm (height " << s.re[i] / sigma
                          << " sigma) has none of ours within 0.001 ppm; nearest " << best << " ppm away";
        }
    }
    for (const Peak& p : peaks) {
        if (!inRanges(p.x)) continue;
        ++row.ours;
        bool listed = false;
        for (double ppm : list.ppm) listed = listed || std::abs(p.x - ppm) <= 0.001;
        row.extra += !listed;
    }
    row.worstPpm = worst;
    row.meanPpm = row.matched ? sum / static_cast<double>(row.matched) : NAN;
    row.meanBins = row.matched ? signedBins / static_cast<double>(row.matched) : NAN;
    row.spreadBins = 0;
    for (double b : offsets) row.spreadBins = std::max(row.spreadBins, std::abs(b - row.meanBins));
    EXPECT_GT(row.aboveThreshold, 0u);
}

// The listed integrals against ours over the same regions, each set
// normalised to the listed reference region (the one listed as 1): raw, and
// after a polynomial baseline (order 3, on the automatic baseline regions)
// and after the smooth baseline. Returns the worst relative difference of
// each.
void CompareIntegrals(const std::string& name, const RealSpectrum& s, const std::vector<ListedIntegral>& listed,
                      Row& row, double tolerance) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(listed.empty());
    std::size_t ref = 0;
    for (std::size_t k = 0; k < listed.size(); ++k)
        if (std::abs(listed[k].value - 1.0) < std::abs(listed[ref].value - 1.0)) ref = k;
    const std::vector<Region> regions = BaselineRegions(s.re);
    const std::vector<double> poly = SubtractBaseline(s.re, PolynomialBaseline(s.re, regions, 3));
    const std::vector<double> als = SubtractBaseline(s.re, AlsBaseline(s.re));
    const auto worst = [&](const std::vector<double>& y, const char* method) {
        std::vector<double> ours;
        for (const ListedIntegral& l : listed) ours.push_back(Integral(y, s.axis, l.from, l.to));
        const std::vector<double> norm = NormaliseIntegrals(ours, ref, listed[ref].value);
        double w = 0;
        std::string line = "  " + name + " " + method + ":";
        for (std::size_t k = 0; k < listed.size(); ++k) {
            const double rel = norm[k] / listed[k].value - 1.0;
            w = std::max(w, std::abs(rel));
            char buf[64];
            std::snprintf(buf, sizeof buf, " %.4f/%.4f", norm[k], listed[k].value);
            line += buf;
        }
        integralLines.push_back(line);
        return w;
    };
    row.intRaw = worst(s.re, "raw ");
    row.intPoly = worst(poly, "poly");
    row.intAls = worst(als, "als ");
    EXPECT_LE(row.intPoly, tolerance);
}

struct BrukerCase {
    const char* name;
    bool vendor;              // the instrument's 1r, else our chain on the FID
    const char* spectrum;     // the pdata folder (vendor) or the experiment
    const char* lists;        // the pdata folder of peaklist.xml and integrals.txt
    bool integrals;
};

RealSpectrum SpectrumOf(const BrukerCase& c) {
    return c.vendor ? VendorSpectrum(kData + "/" + c.spectrum) : OurSpectrum(kData + "/" + c.spectrum);
}

const BrukerCase kCases[] = {
    {"aspirin-1h (1r)", true, "aspirin-1h-processed/1/pdata/1", "aspirin-1h/1/pdata/1", true},
    {"aspirin-1h (our chain)", false, "aspirin-1h/1", "aspirin-1h/1/pdata/1", true},
    {"naphtoic-acid-1h (our chain)", false, "naphtoic-acid-1h/1", "naphtoic-acid-1h/1/pdata/1", true},
    {"strychnine-1h (1r)", true, "strychnine-1h/10/pdata/1", "strychnine-1h/10/pdata/1", false},
    {"strychnine-1h (our chain)", false, "strychnine-1h/10", "strychnine-1h/10/pdata/1", false},
};

TEST_F(BrukerLists, PeaksAndIntegralsAgainstTheInstrument) {
    for (const BrukerCase& c : kCases) {
        const RealSpectrum s = SpectrumOf(c);
        Row row;
        row.name = c.name;
        ComparePeaks(c.name, s, ParsePeakList(kData + "/" + c.lists + "/peaklist.xml"), row);
        if (c.integrals) CompareIntegrals(c.name, s, ParseIntegrals(kData + "/" + c.lists + "/integrals.txt"), row, 0.01);
        rows_.push_back(row);
    }
}

// The same comparison through the whole analysis in one call, as the
// inspect window and the batch tool run it: the spectrum on its axis in Hz
// with the frequency and the carrier's shift, a polynomial baseline of
// order 3 on the automatic regions, the peaks at 5 sigma, the instrument's
// integral regions as spans with the first set to its listed value. Every
// listed peak above the threshold is one of ours within 0.001 ppm, and the
// integrals agree within 1 %. A table of the numbers is printed.
TEST(BrukerListsThroughAnalyse, PeaksAndIntegrals) {
    struct Line {
        std::string name;
        std::size_t listed = 0, above = 0, matched = 0;
        double worstPpm = 0, worstIntegral = NAN;
    };
    std::vector<Line> table;
    for (const BrukerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const RealSpectrum s = SpectrumOf(c);
        const std::size_t n = s.re.size();
        SpectrumAxis axis;
        axis.mhz = s.mhz;
        axis.dhz = s.axis.dx * s.mhz;
        axis.hz0 = -static_cast<double>(n / 2) * axis.dhz;
        axis.carrierPpm = s.axis.At(static_cast<double>(n / 2));
        AnalysisSettings settings;
        settings.baseline.method = BaselineMethod::kPolynomial;
        settings.baseline.order = 3;
        settings.peaks.enabled = true;
        const std::string lists = kData + "/" + c.lists;
        std::vector<ListedIntegral> listed;
        if (c.integrals) listed = ParseIntegrals(lists + "/integrals.txt");
        for (const ListedIntegral& l : listed) settings.integrals.regions.push_back({l.from, l.to});
        if (!listed.empty()) settings.integrals.nuclei = listed[0].value;
        const AnalysisResult r = Analyse(s.re, axis, settings);
        const std::span<const double> y = r.Measured(s.re);
        const Axis unit = axis.UnitAxis();
        EXPECT_NEAR(unit.x0, s.axis.x0, 1e-9);
        Line line;
        line.name = c.name;
        const PeakList peaks = ParsePeakList(lists + "/peaklist.xml");
        line.listed = peaks.ppm.size();
        for (double ppm : peaks.ppm) {
            const auto i = static_cast<std::size_t>(std::lround(unit.IndexOf(ppm)));
            if (i >= n || AboveLocalMedian(y, i) < r.threshold) continue;
            ++line.above;
            double best = INFINITY;
            for (const Peak& p : r.peaks) best = std::min(best, std::abs(p.x - ppm));
            EXPECT_LE(best, 0.001) << "listed peak at " << ppm << " ppm";
            if (best <= 0.001) {
                ++line.matched;
                line.worstPpm = std::max(line.worstPpm, best);
            }
        }
        EXPECT_GT(line.above, 0u);
        if (!listed.empty()) {
            ASSERT_EQ(r.integrals.size(), listed.size());
            line.worstIntegral = 0;
            for (std::size_t k = 0; k < listed.size(); ++k)
                line.worstIntegral =
                    std::max(line.worstIntegral, std::abs(r.integrals[k].normalised / listed[k].value - 1.0));
            EXPECT_LE(line.worstIntegral, 0.01);
        }
        table.push_back(line);
    }
    std::printf("\n%-28s %6s %6s %7s %10s %10s\n", "data set (Analyse)", "listed", ">thr", "matched", "worst ppm",
                "worst int");
    for (const Line& l : table)
        std::printf("%-28s %6zu %6zu %7zu %10.6f %9.2f%%\n", l.name.c_str(), l.listed, l.above, l.matched, l.worstPpm,
                    100 * l.worstIntegral);
}

}  // namespace

// The analysis does not depend on the data's absolute scale: the same real
// spectra (the instrument's 1r) multiplied by a table of factors, from far
// above 1 to where the noise's squares and the smallest values underflow,
// give the same noise, peaks, integrals and baselines, each scaled by the
// factor (the counts and positions equal). Checked on the functions one by
// one and on the whole Analyse.
TEST(BrukerScale, AnalysisIsInvariantToTheDataScale) {
    struct Scale {
        const char* name;
        double factor;
    };
    const Scale scales[] = {
        {"1", 1.0},
        {"2^500", std::ldexp(1.0, 500)},
        {"2^-900", std::ldexp(1.0, -900)},
        {"2^-1000", std::ldexp(1.0, -1000)},
        {"2^-1040", std::ldexp(1.0, -1040)},
        {"1e300", 1e300},
    };
    const char* spectra[] = {"strychnine-1h/10/pdata/1", "aspirin-1h-processed/1/pdata/1"};
    for (const char* name : spectra) {
        SCOPED_TRACE(name);
        const RealSpectrum s = VendorSpectrum(kData + "/" + name);
        const std::size_t n = s.re.size();
        // The values as the instrument wrote them (integers up to about
        // 10^8): 2^500 puts the noise's squares beyond the doubles, 2^-900
        // and 2^-1000 below the smallest of them (2^-1000 the noise itself
        // near the subnormal numbers), 2^-1040 the noise and the smaller
        // values among the subnormal numbers, 1e300 the largest value near
        // the top of the doubles.
        double top = 0;
        for (double v : s.re) top = std::max(top, std::abs(v));
        ASSERT_GT(top, 0);
        ASSERT_TRUE(std::isfinite(top * 1e300));
        SpectrumAxis axis;
        axis.mhz = s.mhz;
        axis.dhz = s.axis.dx * s.mhz;
        axis.hz0 = -static_cast<double>(n / 2) * axis.dhz;
        axis.carrierPpm = s.axis.At(static_cast<double>(n / 2));
        const Axis unit = axis.UnitAxis();
        AnalysisSettings settings;
        settings.baseline.method = BaselineMethod::kPolynomial;
        settings.baseline.order = 3;
        settings.peaks.enabled = true;
        settings.integrals.regions = {{unit.At(0.30 * n), unit.At(0.35 * n)},
                                      {unit.At(0.6 * n), unit.At(0.7 * n)}};
        AnalysisSettings smooth = settings;
        smooth.baseline.method = BaselineMethod::kSmooth;
        // The results at scale 1.
        std::vector<double> y(n);
        const auto scaled = [&](double factor) {
            for (std::size_t i = 0; i < n; ++i) y[i] = s.re[i] * factor;
        };
        scaled(1.0);
        const double sigma1 = NoiseSigma(y);
        const std::vector<Peak> peaks1 = PickPeaks(y, unit);
        const AnalysisResult poly1 = Analyse(y, axis, settings);
        const AnalysisResult als1 = Analyse(y, axis, smooth);
        ASSERT_GT(peaks1.size(), 10u);
        for (const Scale& sc : scales)
            [&] {
                SCOPED_TRACE(sc.name);
                scaled(sc.factor);
                // Within a few rounding steps of the value or of the range it
                // is measured on.
                const auto near = [&](double got, double want, double range) {
                    return std::abs(got / sc.factor - want) <= 1e-9 * (std::abs(want) + range);
                };
                EXPECT_TRUE(near(NoiseSigma(y), sigma1, sigma1))
                    << NoiseSigma(y) / sc.factor << " vs " << sigma1;
                const std::vector<Peak> peaks = PickPeaks(y, unit);
                ASSERT_EQ(peaks.size(), peaks1.size());
                for (std::size_t k = 0; k < peaks.size(); ++k) {
                    ASSERT_EQ(peaks[k].index, peaks1[k].index) << "peak " << k;
                    ASSERT_NEAR(peaks[k].position, peaks1[k].position, 1e-6) << "peak " << k;
                    ASSERT_TRUE(near(peaks[k].height, peaks1[k].height, top)) << "peak " << k;
                }
                for (const auto& [settingsOf, want] :
                     {std::pair{&settings, &poly1}, std::pair{&smooth, &als1}}) {
                    const AnalysisResult r = Analyse(y, axis, *settingsOf);
                    EXPECT_TRUE(near(r.noiseSigma, want->noiseSigma, want->noiseSigma));
                    EXPECT_EQ(r.baselineRegions.size(), want->baselineRegions.size());
                    ASSERT_EQ(r.baseline.size(), want->baseline.size());
                    for (std::size_t i = 0; i < r.baseline.size(); i += 97)
                        ASSERT_TRUE(near(r.baseline[i], want->baseline[i], top))
                            << "baseline at " << i;
                    ASSERT_EQ(r.peaks.size(), want->peaks.size());
                    for (std::size_t k = 0; k < r.peaks.size(); ++k) {
                        ASSERT_EQ(r.peaks[k].index, want->peaks[k].index);
                        ASSERT_NEAR(r.peaks[k].x, want->peaks[k].x, 1e-9);
                    }
                    ASSERT_EQ(r.integrals.size(), want->integrals.size());
                    for (std::size_t k = 0; k < r.integrals.size(); ++k) {
                        EXPECT_TRUE(near(r.integrals[k].value, want->integrals[k].value,
                                         top * std::abs(unit.dx) * n));
                        EXPECT_NEAR(r.integrals[k].normalised, want->integrals[k].normalised,
                                    1e-9 * std::abs(want->integrals[k].normalised));
                    }
                    EXPECT_EQ(r.signalToNoise.has_value(), want->signalToNoise.has_value());
                    if (r.signalToNoise && want->signalToNoise) {
                        EXPECT_NEAR(*r.signalToNoise, *want->signalToNoise,
                                    1e-9 * *want->signalToNoise);
                    }
                }
            }();
    }
}
