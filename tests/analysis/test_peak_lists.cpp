// Peak picking as the operator would, on real spectra against the
// instrument's own peak lists: the instrument's processed spectrum (its 1r,
// read by the processed-spectrum reader, so the comparison depends on no
// processing of ours) picked with the default options, and compared with
// the peaklist.xml beside it.
//
// A "line" is judged without the picker: a local maximum (or, where the
// list has negative peaks, minimum) of the 1r whose prominence, the textbook
// one (the top minus the higher of the lowest points on either side before
// the data rise above the top or end), is at least 5 noise sigmas. The
// instrument's peaks that stand on such a line within the tolerance
// (0.001 ppm on 1H, 0.01 ppm on 13C) are those to be found; the operator's
// lists also hold the noise's ripples (picked with no least intensity),
// which are not. For every set: at least 95 % of those found within the
// tolerance, at most 10 % of ours on no such line, every height the data's
// own at the top (so none above the data's largest), every interpolated top
// within what the three points around it allow, no negative or non-finite
// width;
// and the same peaks with the data multiplied by 2^-900 and 2^500. A table
// of the figures is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "io/brukerspectrum.h"

namespace {

using namespace orl::analysis;

const std::string kData = std::string(ORL_TEST_DATA) + "/bruker/";
const std::string kShared = std::string(ORL_TEST_DATA) + "/../../../../shared/data/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Listed {
    double ppm = 0;
    double intensity = 0;
};

struct PeakList {
    std::vector<Listed> peaks;
    std::vector<std::pair<double, double>> ranges;  // high, low
};

PeakList ParsePeakList(const std::string& path) {
    const std::string text = ReadText(path);
    PeakList out;
    const std::regex peak(R"re(<Peak1D\s+F1="([-0-9.eE+]+)"\s+intensity="([-0-9.eE+]+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), peak), end; it != end; ++it)
        out.peaks.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    const std::regex range(R"re(F1=([-0-9.]+)ppm,\s*F2=([-0-9.]+)ppm)re");
    for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it)
        out.ranges.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
}

// The instrument's 1r on its ppm axis (bins from low to high frequency).
struct RealSpectrum {
    std::vector<double> re;
    Axis axis;
};

RealSpectrum VendorSpectrum(const std::string& pdata) {
    const orl::io::Acquisition rec = orl::io::ReadBrukerSpectrumPath(pdata, {});
    RealSpectrum s;
    const std::size_t n = rec.values.size() / 2;
    s.re.resize(n);
    for (std::size_t j = 0; j < n; ++j) s.re[j] = rec.values[2 * j];
    // Bin 0 holds the far end of the 1r (the reader's rotation by one).
    s.re[0] = s.re[1];
    const double ppmPerBin =
        1.0 / (rec.dwellSeconds * static_cast<double>(n)) / orl::io::ReferenceMHz(rec);
    s.axis = {*rec.carrierPpm - static_cast<double>(n / 2) * ppmPerBin, ppmPerBin};
    return s;
}

// The textbook prominence of the extremum at i (of sign * y).
double Prominence(const std::vector<double>& y, std::size_t i, double sign) {
    const double top = sign * y[i];
    double left = top, right = top;
    for (std::size_t j = i; j-- > 0 && sign * y[j] <= top;) left = std::min(left, sign * y[j]);
    for (std::size_t j = i + 1; j < y.size() && sign * y[j] <= top; ++j)
        right = std::min(right, sign * y[j]);
    return top - std::max(left, right);
}

// The lines of the 1r: the ppm of every extremum at least 5 sigma from the
// median of the points within n / 512 on either side, of a prominence of at
// least 3 sigma (not a ripple on a line's flank).
std::vector<double> Lines(const RealSpectrum& s, double sigma, bool bothSigns) {
    std::vector<double> out;
    const std::vector<double>& y = s.re;
    const std::size_t n = y.size(), w = n / 512;
    std::vector<double> around;
    for (std::size_t i = 1; i + 1 < n; ++i)
        for (const double sign : {1.0, -1.0}) {
            if (sign < 0 && !bothSigns) continue;
            const double v = sign * y[i];
            if (!(v > sign * y[i - 1] && v >= sign * y[i + 1])) continue;
            around.assign(y.begin() + static_cast<std::ptrdiff_t>(i > w ? i - w : 0),
                          y.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + w + 1)));
            const auto mid = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
            std::nth_element(around.begin(), mid, around.end());
            if (v - sign * *mid >= 5 * sigma && Prominence(y, i, sign) >= 3 * sigma)
                out.push_back(s.axis.At(static_cast<double>(i)));
        }
    std::sort(out.begin(), out.end());
    return out;
}

bool Near(const std::vector<double>& sorted, double x, double tol) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), x - tol);
    return it != sorted.end() && *it <= x + tol;
}

struct Set {
    const char* name;
    std::string pdata;
    double tolPpm;
    bool bothSigns;  // DEPT-135: the CH2 lines negative
    // The list holds every line the operator's picking found (false: only
    // the main lines were kept, so ours beside them are not judged).
    bool complete = true;
};

const Set kSets[] = {
    {"strychnine 1H", kData + "strychnine-1h/10/pdata/1", 0.001, false},
    {"aspirin 1H", kData + "aspirin-1h-processed/1/pdata/1", 0.001, false, false},
    {"caryophyllene 13C", kData + "caryophyllene-13c/11/pdata/1", 0.01, false},
    {"caryophyllene DEPT-135", kData + "caryophyllene-oxide-dept/12/pdata/1", 0.01, true},
    {"caryophyllene 1H", kShared + "caryophyllene-oxide/10/pdata/1", 0.001, false},
};

// The peak list of a set: beside its 1r, or for the aspirin's processed
// spectrum in the experiment of its FID.
std::string ListOf(const Set& s) {
    const std::string beside = s.pdata + "/peaklist.xml";
    if (std::filesystem::exists(beside)) return beside;
    return kData + "aspirin-1h/1/pdata/1/peaklist.xml";
}

TEST(PeakLists, AsTheOperatorPicksThem) {
    std::printf("\n%-24s %7s %6s %6s %6s %7s %6s %8s\n", "data set", "listed", "lines", "ours",
                "found", "false", "unlst", "unresolv");
    for (const Set& set : kSets) {
        SCOPED_TRACE(set.name);
        if (!std::filesystem::exists(set.pdata + "/1r")) {
            std::printf("%-24s (absent)\n", set.name);
            continue;
        }
        const RealSpectrum s = VendorSpectrum(set.pdata);
        const PeakList list = ParsePeakList(ListOf(set));
        const double sigma = NoiseSigma(s.re);
        double largest = 0;
        for (double v : s.re) largest = std::max(largest, std::abs(v));
        PeakOptions o;
        o.negative = set.bothSigns;
        const std::vector<Peak> all = PickPeaks(s.re, s.axis, o);
        const auto inRanges = [&](double ppm) {
            for (const auto& [hi, lo] : list.ranges)
                if (ppm <= hi && ppm >= lo) return true;
            return list.ranges.empty();
        };
        std::vector<double> ours, listed;
        std::size_t unresolved = 0;
        for (const Peak& p : all) {
            // Heights the data's, interpolated tops within the three points'
            // bound, widths never negative.
            const std::size_t i = p.index;
            ASSERT_TRUE(i >= 1 && i + 1 < s.re.size());
            const double sign = p.negative ? -1.0 : 1.0;
            const double top = sign * s.re[i];
            const double drop = top - std::min(sign * s.re[i - 1], sign * s.re[i + 1]);
            EXPECT_EQ(p.height, s.re[i]) << p.x << " ppm";
            EXPECT_LE(std::abs(p.height), largest) << p.x << " ppm";
            EXPECT_GE(sign * p.topHeight, top) << p.x << " ppm";
            EXPECT_LE(sign * p.topHeight, top + drop) << p.x << " ppm";
            EXPECT_TRUE(std::isfinite(p.widthPoints) && p.widthPoints >= 0)
                << p.x << " ppm: " << p.widthPoints;
            EXPECT_TRUE(std::isfinite(p.width) && p.width >= 0);
            if (!inRanges(p.x)) continue;
            ours.push_back(p.x);
            unresolved += p.unresolved;
        }
        std::sort(ours.begin(), ours.end());
        for (const Listed& l : list.peaks) listed.push_back(l.ppm);
        std::sort(listed.begin(), listed.end());
        const std::vector<double> lines = Lines(s, sigma, set.bothSigns);
        std::size_t real = 0, found = 0;
        for (const Listed& l : list.peaks) {
            if (!Near(lines, l.ppm, set.tolPpm)) continue;
            ++real;
            const bool hit = Near(ours, l.ppm, set.tolPpm);
            found += hit;
            if (!hit) std::printf("  missed %.5f ppm (%g)\n", l.ppm, l.intensity);
        }
        std::size_t falsePeaks = 0, unlisted = 0;
        for (double x : ours) {
            const bool isListed = Near(listed, x, set.tolPpm);
            unlisted += !isListed;
            falsePeaks += !isListed && !Near(lines, x, set.tolPpm);
        }
        std::printf("%-24s %7zu %6zu %6zu %6zu %7zu %6zu %8zu\n", set.name, list.peaks.size(), real,
                    ours.size(), found, falsePeaks, unlisted, unresolved);
        ASSERT_GT(real, 0u);
        EXPECT_GE(static_cast<double>(found), 0.95 * static_cast<double>(real));
        if (set.complete) {
            EXPECT_LE(static_cast<double>(falsePeaks), 0.10 * static_cast<double>(ours.size()));
        }
    }
}

// The same peaks, to the point, at 2^-900, 1 and 2^500 times the data; the
// heights scaled with them.
TEST(PeakLists, SamePeaksAtEveryScale) {
    const double factors[] = {std::ldexp(1.0, -900), 1.0, std::ldexp(1.0, 500)};
    for (const Set& set : kSets) {
        SCOPED_TRACE(set.name);
        if (!std::filesystem::exists(set.pdata + "/1r")) continue;
        const RealSpectrum s = VendorSpectrum(set.pdata);
        PeakOptions o;
        o.negative = set.bothSigns;
        const std::vector<Peak> one = PickPeaks(s.re, s.axis, o);
        ASSERT_FALSE(one.empty());
        for (const double f : factors) {
            SCOPED_TRACE(testing::Message() << "factor " << f);
            std::vector<double> y = s.re;
            for (double& v : y) v *= f;
            const std::vector<Peak> peaks = PickPeaks(y, s.axis, o);
            ASSERT_EQ(peaks.size(), one.size());
            for (std::size_t k = 0; k < peaks.size(); ++k) {
                ASSERT_EQ(peaks[k].index, one[k].index) << "peak " << k;
                EXPECT_EQ(peaks[k].position, one[k].position) << "peak " << k;
                EXPECT_EQ(peaks[k].widthPoints, one[k].widthPoints) << "peak " << k;
                EXPECT_EQ(peaks[k].height / f, one[k].height) << "peak " << k;
                EXPECT_EQ(peaks[k].topHeight / f, one[k].topHeight) << "peak " << k;
            }
        }
    }
}

}  // namespace
