// The JEOL Delta reader: a real 1D FID, files made here in both byte orders
// and both value widths, and the files it must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "../common/address_space.h"
#include "../common/sanitizer.h"
#include "../common/scratch_dir.h"
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "io/ioerror.h"
#include "io/jeol.h"
#include "io/open.h"

// GCC takes the malloc/free pair below for a mismatch at every inlined new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation while `gTrack` is set: a reader must never
// ask for more than the file can hold.
namespace {
std::atomic<bool> gTrack{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

// Replaces the allocator of the whole test program, so allocations made inside the reader are
// measured without changing it. The default array form calls this one too, so the buffers of
// vectors and strings count as well. A request for 0 bytes asks malloc for 1, because malloc(0)
// may return null and that would be taken for a failure.
void* operator new(std::size_t n) {
    if (gTrack.load() && n > gLargest.load()) gLargest.store(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so it must go back through free. Both forms
// are needed, as the compiler may call the one with the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using orl::io::Acquisition;
using orl::io::ReadError;

const std::string kDataDir = ORL_TEST_DATA_DIR "/jeol/";

// ---- a small writer of such files ------------------------------------------

struct Param {
    std::string name;
    std::uint32_t type;  // 0 text, 1 integer, 2 float
    std::string text;
    double number = 0.0;
    // The first unit: prefix (high nibble) and power, base (28 seconds).
    std::uint8_t unitPrefixPower = 0;
    std::uint8_t unitBase = 0;
};

// The defaults describe a whole, readable file; a test changes the one or two fields it is about
// and passes the result to Make.
struct Jdf {
    bool little = false;
    unsigned type = 0;  // 0 float64, 1 float32
    unsigned dims = 1;
    unsigned format = 1;
    unsigned axis = 3;
    unsigned unit = 28;
    std::uint32_t points = 4;
    // `first` and `last` are indices from 0 and both belong to the range, so 0 to 3 covers the
    // four points.
    std::uint32_t first = 0;
    std::uint32_t last = 3;
    // Must be as long as `im`: Make bounds its loop by the size of `re` alone. The values are
    // short sums of powers of two, so they survive float32 without rounding.
    std::vector<double> re{1.5, -2.25, 3.0, 0.125};
    std::vector<double> im{0.5, 4.0, -1.0, 8.0};
    // Tests expect a delay of 19.65625 points from the two filter entries here. Make writes the
    // records in this order.
    std::vector<Param> params{
        {"X_SWEEP", 2, "", 1000.0},
        {"X_FREQ", 2, "", 400e6},
        {"X_OFFSET", 2, "", 5.0},
        {"X_DOMAIN", 0, "Proton"},
        {"factors", 0, "8  2"},
        {"orders", 0, "2 54 73"},
    };
    std::string title = "made by the test";
    // Overrides of the header's numbers (0: computed).
    std::uint64_t dataLength = 0;
    std::uint32_t paramRecordSize = 64;
    // 0xffffffff marks the default because 0 is itself a valid last index; that value therefore
    // cannot be asked for as an override.
    std::uint32_t paramHigh = 0xffffffffu;  // the last index; default: count - 1
    std::size_t cutAt = 0;                  // the file's length; 0: whole
};

// Writes the low `bytes` bytes of v over what is at `at`; the string must already reach that far.
// With v = 4 and 4 bytes, big-endian gives 00 00 00 04 and little-endian 04 00 00 00.
// Floating-point values come in as their bit pattern.
void Put(std::string& s, std::size_t at, std::uint64_t v, std::size_t bytes, bool little) {
    for (std::size_t i = 0; i < bytes; ++i)
        s[at + (little ? i : bytes - 1 - i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string Make(const Jdf& j) {
    constexpr std::size_t kParamStart = 1360;
    const std::size_t paramLength = 16 + 64 * j.params.size();
    const std::size_t dataStart = kParamStart + paramLength;
    const std::size_t w = j.type == 0 ? 8 : 4;
    std::string s(dataStart + 2 * j.points * w, '\0');
    std::memcpy(s.data(), "JEOL.NMR", 8);
    s[8] = j.little ? 1 : 0;
    s[12] = static_cast<char>(j.dims);
    s[14] = static_cast<char>((j.type << 6) | j.format);
    s[24] = static_cast<char>(j.axis);
    s[32] = 1;
    s[33] = static_cast<char>(j.unit);
    std::memcpy(s.data() + 48, j.title.data(), j.title.size());
    Put(s, 176, j.points, 4, false);
    Put(s, 208, j.first, 4, false);
    Put(s, 240, j.last, 4, false);
    Put(s, 336, std::bit_cast<std::uint64_t>(0.5), 8, false);  // time axis stop
    Put(s, 1064, std::bit_cast<std::uint64_t>(400.0), 8, false);
    Put(s, 1212, kParamStart, 4, false);
    Put(s, 1216, paramLength, 4, false);
    Put(s, 1284, dataStart, 4, false);
    Put(s, 1288, j.dataLength ? j.dataLength : 2 * j.points * w, 8, false);
    // Parameters, in the data's byte order.
    Put(s, kParamStart, j.paramRecordSize, 4, j.little);
    Put(s, kParamStart + 8, j.paramHigh != 0xffffffffu ? j.paramHigh : j.params.size() - 1, 4, j.little);
    Put(s, kParamStart + 12, paramLength, 4, j.little);
    for (std::size_t i = 0; i < j.params.size(); ++i) {
        const Param& p = j.params[i];
        const std::size_t r = kParamStart + 16 + 64 * i;
        if (p.type == 0) std::memcpy(s.data() + r + 16, p.text.data(), std::min<std::size_t>(16, p.text.size()));
        if (p.type == 1) Put(s, r + 16, static_cast<std::uint32_t>(static_cast<std::int32_t>(p.number)), 4, j.little);
        if (p.type == 2) Put(s, r + 16, std::bit_cast<std::uint64_t>(p.number), 8, j.little);
        Put(s, r + 32, p.type, 4, j.little);
        s[r + 6] = static_cast<char>(p.unitPrefixPower);
        s[r + 7] = static_cast<char>(p.unitBase);
        std::string name = p.name + std::string(28, ' ');
        std::memcpy(s.data() + r + 36, name.data(), 28);
    }
    const auto value = [&](std::size_t at, double v) {
        if (w == 8)
            Put(s, at, std::bit_cast<std::uint64_t>(v), 8, j.little);
        else
            Put(s, at, std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4, j.little);
    };
    for (std::size_t k = 0; k < j.points && k < j.re.size(); ++k) {
        value(dataStart + k * w, j.re[k]);
        value(dataStart + (j.points + k) * w, j.im[k]);
    }
    if (j.cutAt) s.resize(j.cutAt);
    return s;
}

class JeolTest : public orltest::TempDirTest {
protected:
    // The error message without "PATH: ", or "" when the file was read.
    std::string Error(const std::string& bytes) {
        const std::string path = Write("x.jdf", bytes);
        // Reset after the file is written and before tracking starts, so the writing does not
        // count.
        gLargest = 0;
        gTrack = true;
        try {
            orl::io::ReadJeolDeltaFile(path);
            gTrack = false;
        } catch (const ReadError& e) {
            // Tracking stops before the checks below, whose own strings and messages would count
            // otherwise. For the huge declared size the limit is 1824 + 256 = 2080 bytes, against
            // some 68 GB that the header claims.
            gTrack = false;
            // Nothing near the size the header declares: at most the file
            // and a little.
            EXPECT_LE(gLargest.load(), bytes.size() + 256) << "allocated for " << bytes.size() << " bytes";
            const std::string m = e.what();
            // rfind from position 0 can only match at the start, so this is a prefix test; the
            // substr below relies on it to drop the path and the two characters after it.
            EXPECT_EQ(m.rfind(path + ": ", 0), 0u) << m;
            return m.substr(path.size() + 2);
        }
        // No expected message is empty, so a file that is read by mistake fails its case.
        return "";
    }
};

// ---- real data -----------------------------------------------------------

// Expected values read from the raw bytes by a separate script (Python's
// struct on the header at 176/1284 and the two little-endian float64 runs,
// imaginary parts negated); the parameters from its own walk of the
// parameter records.
TEST(JeolReal, DecodesTheSampleFids) {
    struct Case {
        const char* file;
        std::size_t points;
        double re0, im0, re2, im2, reLast, imLast;
        double sweepHz, baseMHz, offsetPpm;
        const char* nucleus;
        const char* title;
    };
    const Case cases[] = {
        {"fluorine.jdf", 32768, 7.620145409751202e-06, -1.1279323971145658e-05, 0.04758865082335374,
         -0.06165872350445451, 0.9854882215952051, -7.403006410224372, 120192.30769230769, 470.3635083723063,
         -100.0, "19F", "MSC007_001 05.05.23 15:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kDataDir + c.file;
        const Acquisition a = orl::io::Open(path);
        EXPECT_EQ(a.formatName, "JEOL Delta");
        EXPECT_EQ(a.sourcePath, path);
        EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
        ASSERT_EQ(a.values.size(), 2 * c.points);
        EXPECT_EQ(a.values[0], c.re0);
        EXPECT_EQ(a.values[1], c.im0);
        EXPECT_EQ(a.values[4], c.re2);
        EXPECT_EQ(a.values[5], c.im2);
        EXPECT_EQ(a.values[2 * c.points - 2], c.reLast);
        EXPECT_EQ(a.values[2 * c.points - 1], c.imLast);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1.0 / c.sweepHz);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, c.baseMHz * (1.0 + c.offsetPpm * 1e-6));
        ASSERT_TRUE(a.carrierPpm.has_value());
        EXPECT_DOUBLE_EQ(*a.carrierPpm, c.offsetPpm);
        // factors "8 2", orders "2 54 73": ((54-1)/16 + (73-1)/2) / 2, less
        // ACQ_DELAY (5.52 us) and 2/pi of X_PULSE (3.215 us) in points.
        ASSERT_TRUE(a.groupDelayPoints.has_value());
        EXPECT_NEAR(*a.groupDelayPoints,
                    19.65625 - (5.52e-6 + 3.215e-6 * 2 / std::numbers::pi) * c.sweepHz, 1e-9);

        EXPECT_EQ(a.nucleus, c.nucleus);
        EXPECT_EQ(a.title, c.title);
        EXPECT_TRUE(a.warnings.empty());
    }
}

// The group delay on real FIDs: once the reader's delay is removed, the
// lines' phases lie flat across the spectrum. Each line's phase is measured
// from its tails (a line (A + iD) e^{i phi}, A even and D odd about its
// centre, has (z[j+k] - z[j-k]) / 2i = D_k e^{i phi}), for the lines above a
// twentieth of the tallest with no other within 16 bins; removing a delay
// of d points turns the line at f by 360 d (f/SW - 1/2) degrees, and the d
// that brings the lines' phases closest together (the largest resultant of
// their unit vectors weighted by size) is where the data put the FID's
// start. The reader's delay must lie within kDelayPoints of it (the
// digital filter's delay alone is 2.4 to 2.6 points off on the carbons of
// jeol-data-test, 0.9 on a 19F), and the automatic phase then needs a small
// first-order term. A set whose lines crowd in one narrow group (a carbon
// with little but its solvent's septet above the noise) does not fix the
// delay: there only the table row is printed.
//
// The committed sets always run; the sets of the npm package jeol-data-test
// (its data folder named by ORL_JEOL_DATA) run when it is given and are
// skipped otherwise.
TEST(JeolReal, LinesLieFlatOnceTheDelayIsRemoved) {
    constexpr double kDelayPoints = 0.15;
    struct Case {
        std::string path;
        bool delayFixed;  // the lines spread far enough to fix the delay
        double ph1Deg;  // the automatic phase's |ph1| at most (0: not checked)
    };
    const char* scratch = std::getenv("ORL_JEOL_DATA");
    const std::string more = scratch ? std::string(scratch) + "/" : std::string();
    std::vector<Case> cases = {
        {kDataDir + "carbon.jdf", true, 45.0},
        {kDataDir + "fluorine.jdf", false, 45.0},
    };
    if (scratch) {
        const Case others[] = {
            {more + "11_pm033220_400JEOL_278Kcarbon_.jdf", true, 45.0},
            {more + "12_pm033236_400JEOL_278k carbon_C.jdf", false, 0.0},
            {more + "13_pm032839_400JEOL_278k carbon_C.jdf", false, 0.0},
            {more + "14_400JEOL_PM033228 278K_C.jdf", false, 45.0},
            {more + "16_pm031642_400JEOL_278k_C.jdf", true, 45.0},
            {more + "EC=8C_5m200u_MeOD_bzhou21_20190228_qCarbon-1-1.jdf", true, 45.0},
            {more + "EC=8EC_2m200u_MeOD_bzhou21_20190328_qC-1-1.jdf", true, 45.0},
            {more + "EC=8eC_2m150u_MeOD_bzhou21_20190328_qC-2-1.jdf", true, 45.0},
            {more + "EC=8eEC_10m150u_MeOD_bzhou21_qC-1-1.jdf", true, 45.0},
            {more + "PM031528 255K_400JEOL_C.jdf", false, 0.0},
            {more + "PM032220_3000U200U_MeOD_18224Bin_qC-2-1.jdf", true, 45.0},
            {more + "Rutin_3080ug200uL_DMSOd6_13CNMR_400MHz_Jeol.jdf", false, 0.0},
            {more + "phosphorus.jdf", true, 0.0},
        };
        cases.insert(cases.end(), std::begin(others), std::end(others));
    } else {
        std::printf("\n(ORL_JEOL_DATA not set: the sets of jeol-data-test are skipped)\n");
    }
    std::printf("\n%-52s %-4s %8s %8s %8s %8s %10s\n", "data set", "nuc.", "delay", "flat at",
                "auto0", "auto1", "worst line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Acquisition a = orl::io::Open(c.path);
        ASSERT_TRUE(a.groupDelayPoints.has_value());
        const double delay = *a.groupDelayPoints;
        const auto fid = orl::dsp::ComplexFid::FromValues(a.values, a.layout, a.dwellSeconds);
        orl::dsp::ProcessingParams p = orl::dsp::DefaultProcessing(0.0);
        p.lineBroadeningHz = 1.0;
        orl::dsp::SpectrumProcessor proc;
        const orl::dsp::Spectrum raw = proc.Run(fid, p);
        const std::size_t n = raw.size();

        // The lines: maxima of the magnitude, away from the edges, apart.
        std::vector<double> mag;
        raw.Magnitude(mag);
        const double top = *std::max_element(mag.begin() + n / 100, mag.end() - n / 100);
        std::vector<std::size_t> apex, lines;
        for (std::size_t j = n / 100; j < n - n / 100; ++j) {
            if (mag[j] < top / 20) continue;
            bool best = true;
            for (std::size_t k = j - 3; k <= j + 3 && best; ++k) best = k == j || mag[k] < mag[j];
            if (best) apex.push_back(j);
        }
        for (std::size_t i = 0; i < apex.size(); ++i)
            if ((i == 0 || apex[i] - apex[i - 1] >= 16) &&
                (i + 1 == apex.size() || apex[i + 1] - apex[i] >= 16))
                lines.push_back(apex[i]);
        const auto tails = [](const auto& bin, std::size_t j) {
            std::complex<double> sum;
            for (std::size_t k = 4; k <= 10; ++k)
                sum += (bin(j + k) - bin(j - k)) / std::complex<double>(0.0, 2.0);
            return sum;
        };
        const auto rawBin = [&raw](std::size_t j) { return raw.bins()[j]; };
        // The resultant of the lines' phases with d points removed.
        const auto resultant = [&](double d) {
            std::complex<double> sum;
            for (const std::size_t j : lines) {
                const orl::dsp::Phase ph = orl::dsp::GroupDelayPhase(d);
                const double turn =
                    (ph.zeroDeg + ph.firstDeg * raw.FrequencyOf(j) / raw.SpectralWidthHz()) *
                    std::numbers::pi / 180.0;
                sum += mag[j] * std::polar(1.0, std::arg(tails(rawBin, j)) + turn);
            }
            return std::abs(sum);
        };
        double flat = 0.0, most = -1.0;
        for (double d = 0.0; d <= 40.0; d += 0.005)
            if (const double r = resultant(d); r > most) {
                most = r;
                flat = d;
            }

        // The automatic phase with the reader's delay, and how far its
        // isolated lines above a tenth of the tallest lie from absorption.
        p.groupDelayPoints = delay;
        const orl::dsp::Spectrum s = proc.Run(fid, p);
        const orl::dsp::Phase found = orl::dsp::AutoPhase(s);
        std::vector<double> re, im;
        orl::dsp::ApplyPhase(s, found, re, im);
        const auto phased = [&](std::size_t j) { return std::complex<double>(re[j], im[j]); };
        double worst = 0.0;
        for (const std::size_t j : lines)
            if (mag[j] >= top / 10)
                worst = std::max(
                    worst, std::abs(std::remainder(
                               std::arg(tails(phased, j)) * 180.0 / std::numbers::pi, 180.0)));
        const std::string name = c.path.substr(c.path.rfind('/') + 1);
        std::printf("%-52s %-4s %8.3f %8.3f %8.1f %8.1f %10.1f\n", name.c_str(), a.nucleus.c_str(),
                    delay, flat, found.zeroDeg, found.firstDeg, worst);
        if (c.delayFixed) {
            EXPECT_NEAR(delay, flat, kDelayPoints);
        }
        if (c.ph1Deg > 0.0) {
            EXPECT_LE(std::abs(found.firstDeg), c.ph1Deg);
        }
    }
}

// ---- files made here: byte orders, widths, valid range, parameters -----------

TEST_F(JeolTest, ReadsBothByteOrdersAndWidths) {
    struct Case {
        const char* what;
        bool little;
        unsigned type;
    };
    const Case cases[] = {
        {"big-endian float64", false, 0},
        {"little-endian float64", true, 0},
        {"big-endian float32", false, 1},
        {"little-endian float32", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Jdf j;
        j.little = c.little;
        j.type = c.type;
        const Acquisition a = orl::io::Open(Write("x.jdf", Make(j)));
        // All values are exact in float32 too; imaginary parts negated.
        EXPECT_EQ(a.values, (std::vector<double>{1.5, -0.5, -2.25, -4.0, 3.0, 1.0, 0.125, -8.0}));
        // X_SWEEP is 1000 Hz, which gives 1 ms per point and takes precedence over the header's
        // time axis.
        EXPECT_EQ(a.dwellSeconds, 1.0 / 1000.0);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, 400.0 * (1.0 + 5e-6));
        // Comparing an optional with a number also fails when it is empty, so no separate check is
        // needed.
        EXPECT_EQ(a.carrierPpm, 5.0);
        EXPECT_EQ(a.groupDelayPoints, 19.65625);
        EXPECT_EQ(a.nucleus, "1H");
        EXPECT_EQ(a.title, "made by the test");
        EXPECT_TRUE(a.warnings.empty());
    }
}

TEST_F(JeolTest, ValidRangeAndParameters) {
    // Only the valid points; the filter's delay counts from the first of them.
    Jdf j;
    j.first = 1;
    j.last = 2;
    Acquisition a = orl::io::ReadJeolDeltaFile(Write("x.jdf", Make(j)));
    EXPECT_EQ(a.values, (std::vector<double>{-2.25, -4.0, 3.0, 1.0}));
    EXPECT_EQ(a.groupDelayPoints, 18.65625);

    // Nucleus names; other filters; no X_SWEEP: the header's time axis
    // (0 to 0.5 s over 4 points); no X_FREQ: the header's base frequency.
    struct Case {
        const char* domain;
        const char* factors;
        const char* orders;
        const char* nucleus;
        std::optional<double> delay;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"Carbon13", "6  2", "2 41 73", "13C", (40.0 / 12 + 36.0) / 2, 0},
        {"13C", "2", "1 3", "13C", 0.5, 0},
        {"Fluorine19", "8 2", "3 54 73", "19F", std::nullopt, 1},  // count does not match
        {"Phosphorus31", "8 x", "2 54 73", "31P", std::nullopt, 1},
        {"Unobtainium7", "", " ", "Unobtainium7", std::nullopt, 0},  // no filter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        Jdf k;
        // A sweep width of 0 is none: not used (one too small for any
        // instrument is refused, test_physical).
        k.params = {{"X_DOMAIN", 0, c.domain},
                    {"FACTORS", 0, c.factors},
                    {"Orders", 0, c.orders},
                    {"X_POINTS", 1, "", 4},
                    {"X_SWEEP", 2, "", 0.0}};
        a = orl::io::ReadJeolDeltaFile(Write("x.jdf", Make(k)));
        EXPECT_EQ(a.nucleus, c.nucleus);
        EXPECT_EQ(a.groupDelayPoints, c.delay);
        EXPECT_EQ(a.warnings.size(), c.warnings);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 0.5 / 3);
        EXPECT_EQ(a.spectrometerMHz, 400.0);
        EXPECT_FALSE(a.carrierPpm.has_value());
    }
}

// The time from the FID's start to its first point takes its part off the
// filter's delay: ACQ_DELAY whole, the excitation pulse X_PULSE by 2/pi, each
// in the unit its record gives (seconds with a prefix); a value in no time
// unit is not one, a time out of range is not used and said so.
TEST_F(JeolTest, DeadTimeTakesItsPartOffTheFilterDelay) {
    constexpr std::uint8_t kSeconds = 28;
    constexpr std::uint8_t kPlain = 0x01, kMilli = 0x11, kMicro = 0x21;
    constexpr double kFilter = 19.65625;  // factors "8  2", orders "2 54 73"
    const double pulseShare = 2.0 / std::numbers::pi;
    struct Case {
        const char* what;
        double sweepHz;
        std::vector<Param> extra;
        std::optional<double> delay;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"no dead time given", 1000.0, {}, kFilter, 0},
        {"ACQ_DELAY in seconds",
         1000.0,
         {{"ACQ_DELAY", 2, "", 0.002, kPlain, kSeconds}},
         kFilter - 2.0,
         0},
        {"ACQ_DELAY in milliseconds",
         1000.0,
         {{"ACQ_DELAY", 2, "", 2.0, kMilli, kSeconds}},
         kFilter - 2.0,
         0},
        {"X_PULSE in microseconds",
         1000.0,
         {{"x_pulse", 2, "", 1000.0, kMicro, kSeconds}},
         kFilter - pulseShare,
         0},
        {"both, at 10 kHz",
         10000.0,
         {{"ACQ_DELAY", 2, "", 75.51e-6, kPlain, kSeconds},
          {"X_PULSE", 2, "", 10.05, kMicro, kSeconds}},
         kFilter - 0.7551 - 0.1005 * pulseShare,
         0},
        {"no unit: not a time", 1000.0, {{"ACQ_DELAY", 2, "", 0.002}}, kFilter, 0},
        {"hertz: not a time", 1000.0, {{"ACQ_DELAY", 2, "", 0.002, kPlain, 13}}, kFilter, 0},
        {"seconds squared: not a time",
         1000.0,
         {{"ACQ_DELAY", 2, "", 0.002, 0x02, kSeconds}},
         kFilter,
         0},
        {"negative", 1000.0, {{"ACQ_DELAY", 2, "", -0.002, kPlain, kSeconds}}, kFilter, 1},
        {"not a number", 1000.0, {{"X_PULSE", 2, "", std::nan(""), kMicro, kSeconds}}, kFilter, 1},
        {"a second: no instrument waits so long",
         1000.0,
         {{"ACQ_DELAY", 2, "", 1.0, kPlain, kSeconds}},
         kFilter,
         1},
        {"longer than the filter's delay",
         10000.0,
         {{"ACQ_DELAY", 2, "", 0.005, kPlain, kSeconds}},
         std::nullopt,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Jdf j;
        j.params[0].number = c.sweepHz;
        j.params.insert(j.params.end(), c.extra.begin(), c.extra.end());
        const Acquisition a = orl::io::ReadJeolDeltaFile(Write("x.jdf", Make(j)));
        ASSERT_EQ(a.groupDelayPoints.has_value(), c.delay.has_value());
        if (c.delay) {
            EXPECT_NEAR(*a.groupDelayPoints, *c.delay, 1e-9);
        }
        EXPECT_EQ(a.warnings.size(), c.warnings);
        for (const std::string& w : a.warnings) EXPECT_NE(w.find("delay"), std::string::npos) << w;
    }
}

// ---- what is refused -------------------------------------------------------

TEST_F(JeolTest, RefusesWhatItCannotRead) {
    // Applies one change to a fresh default file and returns its bytes, so the cases do not affect
    // each other.
    const auto with = [](auto change) {
        Jdf j;
        change(j);
        return Make(j);
    };
    const std::string whole = Make(Jdf());
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    // Each case breaks one thing in a readable file. The huge size needs three fields changed
    // together: 0xffffffff points, last index 0xfffffffe and 0xffffffff * 16 = 68719476720 bytes
    // agree with each other, so only the file's real length shows the error. The replacements give
    // their length because the strings contain zero bytes. A last index of 6 means seven records,
    // 16 + 7 * 64 = 464 bytes in a section of 400.
    const Case cases[] = {
        {"header cut", whole.substr(0, 1000), "the file ends inside its header"},
        {"2D", with([](Jdf& j) { j.dims = 2; }), "the data have 2 dimensions; only 1D data are read"},
        {"no dimension", with([](Jdf& j) { j.dims = 0; }), "the data have 0 dimensions; only 1D data are read"},
        {"2D format", with([](Jdf& j) { j.format = 2; }), "data format 2 is not the 1D format"},
        {"unknown type", with([](Jdf& j) { j.type = 2; }), "unknown data type 2"},
        {"unknown byte order", with([](Jdf& j) { j.little = false; }).replace(8, 1, "\x07"),
         "unknown byte order 7 of the data"},
        {"real axis", with([](Jdf& j) { j.axis = 1; }), "real-only data are not read; a complex FID is needed"},
        {"real-complex axis", with([](Jdf& j) { j.axis = 4; }), "axis type 4 is not complex"},
        {"spectrum (ppm axis)", with([](Jdf& j) { j.unit = 26; }),
         "this is a processed spectrum (its axis is not time); only FIDs are read"},
        {"no points", with([](Jdf& j) { j.points = 0; j.last = 0; }), "the header gives no data points"},
        {"valid range past the points", with([](Jdf& j) { j.last = 4; }),
         "the valid points 0 to 4 lie outside the 4 points of the header"},
        {"valid range reversed", with([](Jdf& j) { j.first = 3; j.last = 2; }),
         "the valid points 3 to 2 lie outside the 4 points of the header"},
        {"data length too short", with([](Jdf& j) { j.dataLength = 63; }),
         "the data section of 63 bytes is too short for 4 complex points"},
        {"huge declared size",
         std::string(whole)
             .replace(176, 4, "\xff\xff\xff\xff", 4)
             .replace(240, 4, "\xff\xff\xff\xfe", 4)
             .replace(1288, 8, "\x00\x00\x00\x0f\xff\xff\xff\xf0", 8),
         "the file ends inside its data (68719476720 bytes from byte 1760 needed, the file has 1824)"},
        {"data cut", with([](Jdf& j) { j.cutAt = 1800; }),
         "the file ends inside its data (64 bytes from byte 1760 needed, the file has 1800)"},
        {"parameter section past the end", std::string(whole).replace(1216, 4, "\x7f\xff\xff\xff", 4),
         "the file ends inside its parameter section"},
        {"parameter section shorter than its head", std::string(whole).replace(1216, 4, "\x00\x00\x00\x08", 4),
         "the parameter section is shorter than its own head"},
        {"parameter records of another size", with([](Jdf& j) { j.paramRecordSize = 128; }),
         "the parameter records are 128 bytes long, not 64"},
        {"more parameter records than room", with([](Jdf& j) { j.paramHigh = 6; }),
         "the parameter section holds fewer records than its head says"},
        {"huge parameter count", with([](Jdf& j) { j.paramHigh = 0xfffffffeu; }),
         "the parameter section holds fewer records than its head says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Error(c.bytes), c.error);
    }
    // Open hands such a file to this reader, whose message it passes on.
    const std::string path = Write("y.jdf", with([](Jdf& j) { j.dims = 2; }));
    try {
        orl::io::Open(path);
        // Reached only when Open returns without throwing, which would otherwise pass unnoticed.
        ADD_FAILURE() << "a 2D file was read";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": the data have 2 dimensions; only 1D data are read");
    }
}

// A file that is mostly the holes of a sparse file (128 MiB of values, the
// first 64 kB written) is refused before its values are allocated: under an
// address-space limit below what they would take.
TEST_F(JeolTest, SparseFileIsRefusedBeforeItsValuesAreAllocated) {
    Jdf j;
    j.type = 1;  // float32
    j.points = 1u << 24;
    j.last = j.points - 1;
    constexpr std::size_t kDataStart = 1360 + 16 + 64 * 6;
    j.cutAt = kDataStart + (64u << 10);
    const std::string path = Write("sparse.jdf", Make(j));
    std::error_code ec;
    std::filesystem::resize_file(path, kDataStart + std::uint64_t{8} * j.points, ec);
    ASSERT_FALSE(ec);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (std::uint64_t{16} << 20))
        GTEST_SKIP() << "no sparse files here";
    std::string message;
    {
        // (AddressSanitizer needs the address space: read without the limit)
        std::optional<orltest::AddressSpaceLimit> limit;
        if (!orltest::kAddressSanitizer) limit.emplace(std::uint64_t{128} << 20);
        ASSERT_TRUE(!limit || limit->ok());
        try {
            orl::io::ReadJeolDeltaFile(path);
        } catch (const ReadError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(
        message.rfind(
            path + ": the file is a sparse file: of the 134217728 bytes of its values only ", 0),
        0u)
        << message;
    EXPECT_NE(message.find(" were ever written; the rest are holes, not data"), std::string::npos)
        << message;
}

TEST(JeolHead, RecognisedByItsFirstBytes) {
    EXPECT_TRUE(orl::io::LooksLikeJeolDelta("JEOL.NMR\x01"));
    // One byte short of the mark, so the check must mind the length of what it is given.
    EXPECT_FALSE(orl::io::LooksLikeJeolDelta("JEOL.NM"));
    EXPECT_FALSE(orl::io::LooksLikeJeolDelta("jeol.nmr"));
    EXPECT_FALSE(orl::io::LooksLikeJeolDelta("1 2\n"));
}

}  // namespace
