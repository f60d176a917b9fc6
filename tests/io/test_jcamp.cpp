// The JCAMP-DX reader: real FIDs of two producers, the compressed forms of
// the data lines, the choice of the FID block, and the files it refuses
// (with the size of the largest allocation each read made).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../common/address_space.h"
#include "../common/sanitizer.h"
#include "dsp/fftplans.h"
#include "dsp/workcontrol.h"
#include "io/ioerror.h"
#include "io/jcamp.h"
#include "io/open.h"
#include "largest_allocation.h"

namespace {

using orl::io::Acquisition;
using orl::io::ReadError;
using orltest::LargestAllocation;

const std::string kData = ORL_JCAMP_DATA;

// ---- real files ---------------------------------------------------------------

TEST(JcampRealFiles, DecodeWithTheirParameters) {
    struct Case {
        const char* file;
        std::size_t points;
        std::vector<double> firstValues;  // re, im, re, im, ...
        std::vector<double> lastValues;  // the last point: re, im (the LAST labels)
        std::size_t probe;  // a point in the middle
        double probeRe, probeIm;
        double minRe, maxRe, minIm, maxIm;
        double dwell, mhz;
        std::optional<double> groupDelay, carrierPpm;
        const char* nucleus;
        const char* title;
    };
    // clang-format off
    const Case cases[] = {
        // Bruker TopSpin export, DIF/DUP with Y checks; the stored integers
        // times 2^NC (NC -2), as the binary fid is read.
        {"aspirin-1h.fid.dx", 8192,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32 / 4.0},
         {4422 / 4.0, -2326 / 4.0}, 5000, 4984 / 4.0, -7415 / 4.0,
         -593436 / 4.0, 699919 / 4.0, -509203 / 4.0, 1007953 / 4.0,
         1.0 / 4789.27203065134, 300.132250975,
         61.020833, (300.132250975 - 300.13) * 1e6 / 300.13, "1H", "1H BBI"},
        // Q Magnetics, SQZ with decimal abscissas; dwell from the time axis,
        // carrier from the shift reference (point 20000.5 at 0 ppm).
        {"ibuprofen_j_ave_qmagnetics.jdx", 40000,
         {-1973, 394, -894, 1484, 502, 1337, 1142, 246, 645, -788},
         {0, 0}, 5000, 30, -2,
         -1973, 1189, -1412, 1484,
         3.9999 / 39999, 123.8826,
         std::nullopt, -(5000 - 19999.5 * 0.25) / 123.8826, "1H", "nmr_data/ibuprofen j_ave.jdx"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kData + "/" + c.file;
        const Acquisition a = orl::io::Open(path);
        EXPECT_EQ(a.formatName, "JCAMP-DX");
        EXPECT_EQ(a.sourcePath, path);
        EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
        ASSERT_EQ(a.values.size(), 2 * c.points);
        EXPECT_EQ(std::vector<double>(a.values.begin(), a.values.begin() + c.firstValues.size()),
                  c.firstValues);
        EXPECT_EQ(std::vector<double>(a.values.end() - 2, a.values.end()), c.lastValues);
        EXPECT_EQ(a.values[2 * c.probe], c.probeRe);
        EXPECT_EQ(a.values[2 * c.probe + 1], c.probeIm);
        double minRe = 1e300, maxRe = -1e300, minIm = 1e300, maxIm = -1e300;
        for (std::size_t k = 0; k < c.points; ++k) {
            minRe = std::min(minRe, a.values[2 * k]);
            maxRe = std::max(maxRe, a.values[2 * k]);
            minIm = std::min(minIm, a.values[2 * k + 1]);
            maxIm = std::max(maxIm, a.values[2 * k + 1]);
        }
        EXPECT_EQ(minRe, c.minRe);
        EXPECT_EQ(maxRe, c.maxRe);
        EXPECT_EQ(minIm, c.minIm);
        EXPECT_EQ(maxIm, c.maxIm);
        EXPECT_NEAR(a.dwellSeconds, c.dwell, 1e-12 * c.dwell);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, c.mhz);
        ASSERT_EQ(a.groupDelayPoints.has_value(), c.groupDelay.has_value());
        if (c.groupDelay) {
            EXPECT_DOUBLE_EQ(*a.groupDelayPoints, *c.groupDelay);
        }
        ASSERT_EQ(a.carrierPpm.has_value(), c.carrierPpm.has_value());
        if (c.carrierPpm) {
            EXPECT_NEAR(*a.carrierPpm, *c.carrierPpm, 1e-9);
        }
        EXPECT_EQ(a.nucleus, c.nucleus);
        EXPECT_EQ(a.title, c.title);
        EXPECT_TRUE(a.warnings.empty()) << a.warnings.front();
    }
}

// The carrier of the Bruker file by its other two labels agrees with the one
// from $SF and the observe frequency.
TEST(JcampRealFiles, CarrierFromOffsetAgrees) {
    const Acquisition a = orl::io::ReadJcampFile(kData + "/aspirin-1h.fid.dx");
    ASSERT_TRUE(a.carrierPpm.has_value());
    EXPECT_NEAR(*a.carrierPpm, 15.47866 - 4789.27203065134 / (2 * 300.13), 1e-5);
}

// ---- synthetic files ----------------------------------------------------------

struct Pieces {
    std::string head = "##TITLE= t\n##JCAMP-DX= 6.0\n##DATA TYPE= NMR FID\n##DATA CLASS= NTUPLES\n";
    std::string params = "##.OBSERVE FREQUENCY= 400\n##$SW_h= 1000\n";
    std::string forms = "AFFN, ASDF, ASDF";
    std::string dims = "4, 4, 4";
    std::string factors = "1, 1, 1";
    std::string re = "0 1 2\n2 3 4\n";
    std::string im = "0 5 6 7 8\n";
    std::string tail = "##END NTUPLES= NMR FID\n##END=\n";

    std::string Text() const {
        return head + params + "##NTUPLES= NMR FID\n##SYMBOL= X, R, I\n##VAR_FORM= " + forms +
               "\n##VAR_DIM= " + dims + "\n##FACTOR= " + factors +
               "\n##FIRST= 0, 0, 0\n##LAST= 0.003, 0, 0\n##PAGE= N=1\n##DATA TABLE= (X++(R..R)), "
               "XYDATA\n" +
               re + "##PAGE= N=2\n##DATA TABLE= (X++(I..I)), XYDATA\n" + im + tail;
    }
};

// The values read, or "error: " and the message without the name.
std::string Outcome(const std::string& text) {
    try {
        std::string out;
        for (double v : orl::io::ParseJcampText(text, "f.jdx").values) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g ", v);
            out += buf;
        }
        return out;
    } catch (const ReadError& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("f.jdx: ", 0), 0u) << m;
        return "error: " + m.substr(7);
    }
}

TEST(JcampDataLines, EveryFormDecodes) {
    struct Case {
        const char* what;
        std::string re, im, forms, factors, expected;
    };
    const std::string affnIm = "0 5 6 7 8\n";
    const Case cases[] = {
        {"AFFN, signs as separators", "0 1-2+3,4\n", affnIm, "AFFN, AFFN, AFFN", "1, 1, 1",
         "1 5 -2 6 3 7 4 8 "},
        {"AFFN exponents in an AFFN column", "0 1E2 -2.5e-1 3e+0 4\n", affnIm, "AFFN, AFFN, AFFN",
         "1, 1, 1", "100 5 -0.25 6 3 7 4 8 "},
        {"SQZ, first digit coded", "0@A1b2C\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "0 5 11 6 -22 7 3 8 "},
        {"e is a pseudo-digit, never an exponent", "0 3e9E1a\n", affnIm, "AFFN, ASDF, ASDF",
         "1, 1, 1", "3 5 -59 6 51 7 -1 8 "},
        {"DIF from the value before", "0A0J1%k\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "10 5 21 6 21 7 19 8 "},
        {"DUP of an absolute value", "0A5U\n3A6\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "15 5 15 6 15 7 16 8 "},
        {"DUP of a difference repeats it", "0A0JU\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "10 5 11 6 12 7 13 8 "},
        {"Y check after DIF dropped", "0A0J\n2A1JJ\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "10 5 11 6 12 7 13 8 "},
        {"Y check after DUP of DIF dropped", "0@JT\n2BJ\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "0 5 1 6 2 7 3 8 "},
        {"no check after SQZ", "0A0\n1B\n2C\n3D\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "10 5 2 6 3 7 4 8 "},
        {"FACTOR per column", "0 1 2 3 4\n", affnIm, "AFFN, AFFN, AFFN", "1, 0.5, 2",
         "0.5 10 1 12 1.5 14 2 16 "},
        {"comments and blank lines", "$$ a comment\n0 1 2 $$ 99\n\n   \n2 3 4\n", affnIm,
         "AFFN, AFFN, AFFN", "1, 1, 1", "1 5 2 6 3 7 4 8 "},
        {"abscissa with an exponent", "0.0E+00 1 2\n2.0E-3 3 4\n", affnIm, "AFFN, AFFN, AFFN",
         "1, 1, 1", "1 5 2 6 3 7 4 8 "},
        {"abscissa before a pseudo-digit E", "35E02A1B2C\n", affnIm, "AFFN, ASDF, ASDF", "1, 1, 1",
         "502 5 11 6 22 7 3 8 "},
        {"CR and CR LF line ends", "0 1 2\r2 3 4\r\n", "0 5 6 7 8\r\n", "AFFN, AFFN, AFFN",
         "1, 1, 1", "1 5 2 6 3 7 4 8 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces p;
        p.re = c.re;
        p.im = c.im;
        p.forms = c.forms;
        p.factors = c.factors;
        EXPECT_EQ(Outcome(p.Text()), c.expected);
    }
}

TEST(JcampBlocks, LinkFilePicksTheFidBlock) {
    Pieces fid;
    fid.head = "##TITLE= the fid\n##DATA TYPE= NMR FID\n##BLOCK_ID= 3\n";
    const std::string spectrum =
        "##TITLE= a spectrum\n##DATA TYPE= NMR SPECTRUM\n##BLOCK_ID= 2\n##XYDATA= (X++(Y..Y))\n1 2 "
        "3\n##END=\n";
    const std::string link =
        "##TITLE= link\n##DATA TYPE= LINK\n##BLOCKS= 2\n" + spectrum + fid.Text() + "##END=\n";
    const Acquisition a = orl::io::ParseJcampText(link, "f.jdx");
    EXPECT_EQ(a.title, "the fid");
    EXPECT_EQ(a.values, (std::vector<double>{1, 5, 2, 6, 3, 7, 4, 8}));
    EXPECT_DOUBLE_EQ(a.dwellSeconds, 1e-3);
    EXPECT_DOUBLE_EQ(a.spectrometerMHz, 400);
}

// ---- spectra ------------------------------------------------------------------

// The ppm of bin j of a frequency-domain record.
double BinPpm(const Acquisition& a, std::size_t j) {
    const double n = static_cast<double>(a.values.size() / 2);
    const double hz = (static_cast<double>(j) - std::floor(n / 2)) / (n * a.dwellSeconds);
    return *a.carrierPpm + hz / orl::io::ReferenceMHz(a);
}

std::size_t TallestBin(const Acquisition& a) {
    std::size_t best = 0;
    for (std::size_t j = 0; j < a.values.size() / 2; ++j)
        if (a.values[2 * j] > a.values[2 * best]) best = j;
    return best;
}

// A real 1H spectrum of MestReNova (XYDATA, DIF/DUP, absolute Hz, a LINK
// file): its ends where FIRSTX and LASTX put them, its first value FIRSTY,
// its largest MAXY (both rounded by the writer), the tallest peak the
// solvent's.
TEST(JcampSpectra, RealXyDataSpectrum) {
    const std::string path = kData + "/rutin-1h-spectrum.jdx";
    const Acquisition a = orl::io::Open(path);
    EXPECT_EQ(a.formatName, "JCAMP-DX");
    EXPECT_EQ(a.domain, orl::io::DataDomain::kFrequency);
    const std::size_t n = 52430;
    ASSERT_EQ(a.values.size(), 2 * n);
    const double mhz = 399.78219837824997285;
    EXPECT_DOUBLE_EQ(a.spectrometerMHz, mhz);
    const double firstX = 7604.450041814470751, lastX = -408.37047100600989324;
    EXPECT_NEAR(a.dwellSeconds, (n - 1) / ((firstX - lastX) * n), 1e-15);
    EXPECT_NEAR(BinPpm(a, n - 1), firstX / mhz, 1e-9);
    EXPECT_NEAR(BinPpm(a, 0), lastX / mhz, 1e-9);
    EXPECT_NEAR(a.values[2 * (n - 1)], -0.00036584879853762686253, 1e-3 * 0.00036584879853762686253);
    EXPECT_NEAR(a.values[2 * TallestBin(a)], 0.12090309709310531616, 1e-6);
    EXPECT_NEAR(BinPpm(a, TallestBin(a)), 2.5, 0.05);  // the solvent, DMSO-d5
    for (std::size_t k = 1; k < a.values.size(); k += 2) ASSERT_EQ(a.values[k], 0.0);
    EXPECT_EQ(a.warnings.size(), 1u);
    EXPECT_EQ(a.nucleus, "1H");
    EXPECT_EQ(a.title, "Rutin_RUTI01_3080u200u");
    EXPECT_FALSE(a.stored.has_value());
    EXPECT_FALSE(a.groupDelayPoints.has_value());
}

// The sample set's Bruker export of aspirin (NTUPLES, R and I pages, Hz from
// the right edge), when it is unpacked here: the highest point at $OFFSET,
// the methyl singlet the tallest peak at 2.21..2.34 ppm, and an imaginary
// part whose sign makes the spectrum of a causal FID (transformed back, the
// zero filling after the 8192 acquired points holds next to nothing).
TEST(JcampSpectra, RealBrukerExportWhenPresent) {
    const char* env = std::getenv("ORL_JCAMP_SAMPLES");
    const std::string path = std::string(env && *env ? env : "/tmp/wt5-io/jc/package/data") + "/aspirin-1h.dx";
    if (!std::ifstream(path)) GTEST_SKIP() << "the JCAMP-DX sample set is not unpacked here";
    const Acquisition a = orl::io::Open(path);
    const std::size_t n = a.values.size() / 2;
    ASSERT_EQ(n, 32768u);
    EXPECT_TRUE(a.warnings.empty());
    EXPECT_DOUBLE_EQ(a.spectrometerMHz, 300.13);
    EXPECT_NEAR(BinPpm(a, n - 1), 15.47866, 1e-9);
    EXPECT_GT(BinPpm(a, TallestBin(a)), 2.211);
    EXPECT_LT(BinPpm(a, TallestBin(a)), 2.341);
    orl::dsp::FftPlanCache fft;
    std::complex<double>* x = fft.Buffer(n);
    for (std::size_t j = 0; j < n; ++j) x[j] = std::complex<double>(a.values[2 * j], -a.values[2 * j + 1]);
    fft.Forward(n);  // |FFT(conj S)| = N |IFFT(S)|
    double early = 0, late = 0;
    for (std::size_t k = 0; k < n; ++k) (k < n / 4 ? early : late) += std::norm(x[k]);
    EXPECT_GT(early, 100 * late);
    ASSERT_TRUE(a.stored.has_value());
    EXPECT_NEAR(a.stored->phase.zeroDeg, 106.2011 - 9.2 / 2, 1e-9);
    EXPECT_NEAR(a.stored->phase.firstDeg, 9.2, 1e-12);
}

struct SpectrumPieces {
    std::string head = "##TITLE= s\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n##.OBSERVE FREQUENCY= 100\n";
    std::string axis = "##XUNITS= HZ\n##FIRSTX= 300\n##LASTX= 0\n##NPOINTS= 4\n##YFACTOR= 2\n";
    std::string table = "##XYDATA= (X++(Y..Y))\n300 1 2\n100 3 4\n";
    std::string Text() const { return head + axis + table + "##END=\n"; }
};

// Points from the lowest frequency to the highest whatever the file's order,
// the axis from FIRSTX, LASTX and the number of points alone, placed by the
// labels each producer writes.
TEST(JcampSpectra, OrderAndAxis) {
    auto with = [](auto change) {
        SpectrumPieces p;
        change(p);
        return p.Text();
    };
    const std::vector<double> down = {8, 0, 6, 0, 4, 0, 2, 0};
    const std::string ntuples =
        "##NTUPLES= NMR SPECTRUM\n##VAR_NAME= FREQUENCY, SPECTRUM/REAL, SPECTRUM/IMAG\n##SYMBOL= X, R, I\n"
        "##VAR_FORM= AFFN, ASDF, ASDF\n##VAR_DIM= 4, 4, 4\n##UNITS= HZ, ARBITRARY UNITS, ARBITRARY UNITS\n"
        "##FACTOR= 1, 2, 3\n##FIRST= 300, 1, 5\n##LAST= 0, 4, 8\n##PAGE= N=1\n##DATA TABLE= (X++(R..R)), XYDATA\n"
        "300 1 2 3 4\n##PAGE= N=2\n##DATA TABLE= (X++(I..I)), XYDATA\n300 5 6 7 8\n##END NTUPLES= NMR SPECTRUM\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> values;
        double carrierPpm, mhz;
    };
    // 4 points 100 Hz apart: 400 Hz wide; the carrier is bin 2.
    const Case cases[] = {
        {"XYDATA from high to low, Hz from 0 ppm", SpectrumPieces().Text(), down, 2, 100},
        {"from low to high", with([](SpectrumPieces& p) { p.axis = "##XUNITS= HZ\n##FIRSTX= 0\n##LASTX= 300\n##NPOINTS= 4\n##YFACTOR= 2\n"; }),
         {2, 0, 4, 0, 6, 0, 8, 0}, 2, 100},
        {"in ppm", with([](SpectrumPieces& p) { p.axis = "##XUNITS= PPM\n##FIRSTX= 3\n##LASTX= 0\n##NPOINTS= 4\n##YFACTOR= 2\n"; }),
         down, 2, 100},
        {"placed by $OFFSET", with([](SpectrumPieces& p) { p.head += "##$OFFSET= 10\n"; }), down, 9, 100},
        {"placed by .SHIFT REFERENCE", with([](SpectrumPieces& p) { p.head += "##.SHIFT REFERENCE= INTERNAL, CDCl3, 2, 5\n"; }),
         down, 5, 100},
        {"$SF before the observe frequency", with([](SpectrumPieces& p) { p.head += "##$SF= 50\n"; }), down, 4, 50},
        {"the lines' X values and DELTAX are not used",
         with([](SpectrumPieces& p) {
             p.axis += "##DELTAX= 100\n";
             p.table = "##XYDATA= (X++(Y..Y))\n999 1 2\n-5 3 4\n";
         }),
         down, 2, 100},
        {"AFFN with exponents", with([](SpectrumPieces& p) { p.table = "##XYDATA= (X++(Y..Y))\n300 1E0 2e0\n100 3.0E+00 4\n"; }),
         down, 2, 100},
        {"ASDF with the Y check", with([](SpectrumPieces& p) { p.table = "##XYDATA= (X++(Y..Y))\n300AJ\n100BJJ\n"; }),
         down, 2, 100},
        {"NTUPLES with real and imaginary pages", with([&](SpectrumPieces& p) {
             p.axis = "";
             p.table = ntuples;
         }),
         {8, 24, 6, 21, 4, 18, 2, 15}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Acquisition a = orl::io::ParseJcampText(c.text, "s.jdx");
        EXPECT_EQ(a.domain, orl::io::DataDomain::kFrequency);
        EXPECT_EQ(a.values, c.values);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1.0 / 400);
        ASSERT_TRUE(a.carrierPpm.has_value());
        EXPECT_NEAR(*a.carrierPpm, c.carrierPpm, 1e-12);
        // The axis divides by the frequency of 0 ppm ($SF), else the
        // observed one.
        EXPECT_DOUBLE_EQ(orl::io::ReferenceMHz(a), c.mhz);
        // Real-only spectra say that their imaginary part is 0.
        EXPECT_EQ(a.warnings.size(), c.values[1] == 0 ? 1u : 0u);
    }
    // A LINK file with an FID and a spectrum gives the FID; with the
    // spectrum alone, the spectrum.
    const std::string spectrum = SpectrumPieces().Text();
    EXPECT_EQ(orl::io::ParseJcampText("##TITLE= l\n##DATA TYPE= LINK\n" + spectrum + Pieces().Text() + "##END=\n", "l.jdx").domain,
              orl::io::DataDomain::kTime);
    EXPECT_EQ(orl::io::ParseJcampText("##TITLE= l\n##DATA TYPE= LINK\n" + spectrum + "##END=\n", "l.jdx").values, down);
}

// The vendor's processing from its $-labels.
TEST(JcampSpectra, StoredProcessing) {
    const Acquisition fid = orl::io::ReadJcampFile(kData + "/aspirin-1h.fid.dx");
    ASSERT_TRUE(fid.stored.has_value());
    EXPECT_EQ(fid.stored->params.window, orl::dsp::WindowKind::kExponential);
    EXPECT_DOUBLE_EQ(fid.stored->params.lineBroadeningHz, 0.3);
    EXPECT_EQ(fid.stored->params.transformSize, 32768u);
    EXPECT_EQ(fid.stored->params.groupDelayPoints, 0.0);
    EXPECT_NEAR(fid.stored->phase.zeroDeg, 106.2011 - 9.2 / 2, 1e-9);
    EXPECT_DOUBLE_EQ(fid.stored->phase.firstDeg, 9.2);
    struct Case {
        const char* what;
        std::string labels;
        bool stored;
        orl::dsp::WindowKind window;
        double lb, gb;
        std::size_t transformSize, warnings;
    };
    const Case cases[] = {
        {"none", "", false, orl::dsp::WindowKind::kExponential, 0, 0, 0, 0},
        {"Gaussian", "##$WDW= 2\n##$LB= -1.5\n##$GB= 0.25\n##$SI= 1024\n", true, orl::dsp::WindowKind::kGaussian, -1.5, 0.25,
         1024, 0},
        {"no window", "##$WDW= 0\n##$LB= 3\n##$SI= 1000\n", true, orl::dsp::WindowKind::kExponential, 0, 0, 0, 0},
        {"a sine window", "##$WDW= 3\n##$PHC0= 10\n", true, orl::dsp::WindowKind::kExponential, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpectrumPieces p;
        p.head += c.labels;
        const Acquisition a = orl::io::ParseJcampText(p.Text(), "s.jdx");
        ASSERT_EQ(a.stored.has_value(), c.stored);
        EXPECT_EQ(a.warnings.size(), 1 + c.warnings);  // 1: the real-only spectrum
        if (!c.stored) continue;
        EXPECT_EQ(a.stored->params.window, c.window);
        EXPECT_EQ(a.stored->params.lineBroadeningHz, c.lb);
        EXPECT_EQ(a.stored->params.gaussianFraction, c.gb);
        EXPECT_EQ(a.stored->params.transformSize, c.transformSize);
    }
}

TEST(JcampSpectra, RefusalsSayWhyAndAllocateLittle) {
    auto with = [](auto change) {
        SpectrumPieces p;
        change(p);
        return p.Text();
    };
    const std::string huge = with([](SpectrumPieces& p) { p.axis = "##XUNITS= HZ\n##FIRSTX= 3\n##LASTX= 0\n##NPOINTS= 1e9\n"; });
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"more points than the file holds", huge,
         "NPOINTS declares 1e9 points, more than a file of " + std::to_string(huge.size()) + " bytes can hold"},
        {"one point", with([](SpectrumPieces& p) { p.axis = "##XUNITS= HZ\n##FIRSTX= 3\n##LASTX= 0\n##NPOINTS= 1\n"; }),
         "the spectrum has fewer than 2 points, which give no frequency axis"},
        {"FIRSTX equals LASTX", with([](SpectrumPieces& p) { p.axis = "##XUNITS= HZ\n##FIRSTX= 3\n##LASTX= 3\n##NPOINTS= 4\n"; }),
         "the first and last X values are equal: no frequency axis"},
        {"FIRSTX not a number", with([](SpectrumPieces& p) { p.axis = "##XUNITS= HZ\n##FIRSTX= abc\n##LASTX= 3\n##NPOINTS= 4\n"; }),
         "the spectrum's FIRSTX 'abc' is not a number"},
        {"no X units", with([](SpectrumPieces& p) { p.axis = "##FIRSTX= 300\n##LASTX= 0\n##NPOINTS= 4\n"; }),
         "the spectrum does not give the units of its X axis (Hz or ppm)"},
        {"X in seconds", with([](SpectrumPieces& p) { p.axis = "##XUNITS= SECONDS\n##FIRSTX= 300\n##LASTX= 0\n##NPOINTS= 4\n"; }),
         "the spectrum's X units 'SECONDS' are not Hz or ppm"},
        {"ppm without a frequency", with([](SpectrumPieces& p) {
             p.head = "##TITLE= s\n##DATA TYPE= NMR SPECTRUM\n";
             p.axis = "##XUNITS= PPM\n##FIRSTX= 3\n##LASTX= 0\n##NPOINTS= 4\n";
         }),
         "the X axis is in ppm, but the file gives no spectrometer frequency (.OBSERVE FREQUENCY)"},
        {"fewer values than NPOINTS", with([](SpectrumPieces& p) { p.table = "##XYDATA= (X++(Y..Y))\n300 1 2\n"; }),
         "the real page holds 2 values, not the 4 that NPOINTS declares"},
        {"more values than NPOINTS", with([](SpectrumPieces& p) { p.table = "##XYDATA= (X++(Y..Y))\n300 1 2 3 4 5\n"; }),
         "line 11: more values than NPOINTS declares (4)"},
        {"an XYDATA of another form", with([](SpectrumPieces& p) { p.table = "##XYDATA= (XY..XY)\n1, 2\n"; }),
         "line 10: the table '(XY..XY)' is not an (X++(Y..Y)) table"},
        {"a peak table", with([](SpectrumPieces& p) { p.table = "##PEAK TABLE= (XY..XY)\n1, 2\n"; }),
         "the spectrum block holds a PEAKTABLE table, not the spectrum's values this program reads"},
        {"a 2D spectrum", with([](SpectrumPieces& p) { p.head = "##TITLE= s\n##DATA TYPE= nD NMR SPECTRUM\n"; }),
         "the file holds a 2D or multidimensional NMR spectrum, which this program does not read"},
        {"a 1D spectrum of NUMDIM 2", with([](SpectrumPieces& p) { p.head += "##NUMDIM= 2\n"; }),
         "the file holds a 2D or multidimensional NMR spectrum, which this program does not read"},
        {"a peak table file", "##TITLE= p\n##DATA TYPE= NMR PEAK TABLE\n##END=\n",
         "the data type 'NMR PEAK TABLE' is not an NMR FID or spectrum"},
        {"no X column", with([](SpectrumPieces& p) {
             p.axis = "";
             p.table = "##NTUPLES= NMR SPECTRUM\n##SYMBOL= R, I\n##VAR_DIM= 4, 4\n##PAGE= N=1\n##DATA TABLE= (X++(R..R)), XYDATA\n0 1 2 3 4\n";
         }),
         "the spectrum's table has no X column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t largest = 0;
        std::string outcome;
        {
            const LargestAllocation count;
            try {
                orl::io::ParseJcampText(c.text, "f.jdx");
                outcome = "read";
            } catch (const ReadError& e) {
                outcome = std::string(e.what()).substr(7);
            }
            largest = count.bytes();
        }
        EXPECT_EQ(outcome, c.message);
        EXPECT_LE(largest, 64 * c.text.size() + 4096) << c.text.size() << " bytes of text";
    }
}

TEST(JcampParameters, GroupDelayAndDwell) {
    struct Case {
        const char* what;
        std::string params;
        std::optional<double> delay;
        double dwell;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"GRPDLY wins", "##$SW_h= 1000\n##$GRPDLY= 67.98\n##$DSPFVS= 12\n##$DECIM= 8\n", 67.98,
         1e-3, 0},
        {"table DSPFVS 12 DECIM 8", "##$SW_h= 1000\n##$GRPDLY= -1\n##$DSPFVS= 12\n##$DECIM= 8\n",
         53.25, 1e-3, 0},
        {"table DSPFVS 13", "##$SW_h= 1000\n##$DSPFVS= 13\n##$DECIM= 4\n", 2.875, 1e-3, 0},
        {"analogue filter", "##$SW_h= 1000\n##$DIGMOD= 0\n##$DSPFVS= 10\n##$DECIM= 24\n", 0.0, 1e-3,
         0},
        {"unknown table entry", "##$SW_h= 1000\n##$DSPFVS= 10\n##$DECIM= 5\n", std::nullopt, 1e-3,
         1},
        {"no Bruker labels: time axis", "", std::nullopt, 0.001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces p;
        p.params = c.params;
        const Acquisition a = orl::io::ParseJcampText(p.Text(), "f.jdx");
        EXPECT_EQ(a.groupDelayPoints, c.delay);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, c.dwell);
        EXPECT_EQ(a.warnings.size(), c.warnings);
    }
}

// Each refusal says why in one sentence, and no read allocates more than a
// small multiple of the file's size, whatever the file declares.
TEST(JcampRefusals, SayWhyAndAllocateNoMoreThanTheFileHolds) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    auto with = [](auto change) {
        Pieces p;
        change(p);
        return p.Text();
    };
    const Case cases[] = {
        {"a spectrum without its number of points",
         "##TITLE= s\n##DATA TYPE= NMR SPECTRUM\n##XYDATA= (X++(Y..Y))\n1 2 3\n##END=\n",
         "NPOINTS does not give the number of points"},
        {"a LINK file of a spectrum without values",
         "##TITLE= l\n##DATA TYPE= LINK\n##TITLE= s\n##DATA TYPE= NMR SPECTRUM\n##END=\n##END=\n",
         "the spectrum block has no ##XYDATA= or ##NTUPLES= table"},
        {"a 2D data type",
         with([](Pieces& p) { p.head = "##TITLE= t\n##DATA TYPE= nD NMR FID\n"; }),
         "the file holds a 2D or multidimensional NMR FID, which this program does not read"},
        {"NUMDIM 2", with([](Pieces& p) { p.head += "##NUMDIM= 2\n"; }),
         "the file holds a 2D or multidimensional NMR FID, which this program does not read"},
        {"PARMODE 1", with([](Pieces& p) { p.params += "##$PARMODE= 1\n"; }),
         "the data set is 2D or pseudo-2D (PARMODE 1), which this program does not read"},
        {"two real pages",
         with([](Pieces& p) { p.im += "##PAGE= N=3\n##DATA TABLE= (X++(R..R)), XYDATA\n0 1\n"; }),
         "the block holds more than one real page, as a 2D data set does, which this program does "
         "not read"},
        {"non-uniform sampling", with([](Pieces& p) { p.params += "##$FnTYPE= 2\n"; }),
         "the data set is non-uniformly sampled, which this program does not read"},
        {"real-only acquisition", with([](Pieces& p) { p.params += "##$AQ_mod= 0\n"; }),
         "the data set was acquired real-only (AQ_mod 0), which this program does not read"},
        {"no imaginary page",
         "##TITLE= t\n##DATA TYPE= NMR FID\n##NTUPLES= NMR FID\n##SYMBOL= X, R\n##VAR_DIM= 2, 2\n"
         "##PAGE= N=1\n##DATA TABLE= (X++(R..R)), XYDATA\n0 1 2\n##END NTUPLES= NMR FID\n##END=\n",
         "the FID block has no imaginary page (symbol I): a real-only FID, which this program does "
         "not read"},
        {"unknown data type", "##TITLE= t\n##DATA TYPE= INFRARED SPECTRUM\n##END=\n",
         "the data type 'INFRARED SPECTRUM' is not an NMR FID or spectrum"},
        {"no data type", "##TITLE= t\n##END=\n", "the file declares no data type (##DATA TYPE=)"},
        {"truncated: fewer values than declared", with([](Pieces& p) { p.re = "0 1 2\n"; }),
         "the real page holds 2 values, not the 4 that VAR_DIM declares"},
        {"truncated: file ends in the header",
         "##TITLE= t\n##DATA TYPE= NMR FID\n##NTUPLES= NMR FID\n##SYM",
         "the file ends inside the data block (no ##END=): the file is cut short"},
        {"truncated: file ends before the imaginary page",
         [] {
             const std::string whole = Pieces().Text();
             return whole.substr(0, whole.find("##PAGE= N=2"));
         }(),
         "the file ends inside the data block (no ##END=): the file is cut short"},
        {"more values than declared", with([](Pieces& p) { p.re = "0 1 2 3 4 5\n"; }),
         "line 16: more values than VAR_DIM declares (4)"},
        {"huge declared size",
         with([](Pieces& p) { p.dims = "1000000000000000, 1000000000000000, 1000000000000000"; }),
         "VAR_DIM declares 1000000000000000 points, more than a file of 439 bytes can hold"},
        {"huge repeat count", with([](Pieces& p) { p.re = "0A1s99999999999999999\n"; }),
         "line 16: more values than VAR_DIM declares (4)"},
        {"repeat count too long", with([](Pieces& p) { p.re = "0A1s9999999999999999999999\n"; }),
         "line 16: a repeat count of more than 19 digits"},
        {"different real and imaginary sizes", with([](Pieces& p) { p.dims = "4, 4, 3"; }),
         "VAR_DIM declares '4' real and '3' imaginary points"},
        {"zero points", with([](Pieces& p) { p.dims = "0, 0, 0"; }),
         "VAR_DIM '0' is not a number of points"},
        {"a wrong Y check", with([](Pieces& p) { p.re = "0A0J\n2C1J\n"; }),
         "line 17: the check value 31 differs from the last value 11 of the line before"},
        {"a difference first", with([](Pieces& p) { p.re = "0J1J\n"; }),
         "line 16: a difference comes before any value"},
        {"a bad character", with([](Pieces& p) { p.re = "0 1 2 x\n"; }),
         "line 16: 'x' is not a character of a data line"},
        {"a bad FACTOR", with([](Pieces& p) { p.factors = "1, abc, 1"; }),
         "FACTOR 'abc' is not a number"},
        {"a value out of range", with([](Pieces& p) {
             p.forms = "AFFN, AFFN, AFFN";
             p.re = "0 1e308 1 1 1\n";
             p.factors = "1, 10, 1";
         }),
         "a value times its FACTOR is out of range"},
        {"a table that is no FID page",
         with([](Pieces& p) { p.im += "##DATA TABLE= (XY..XY), PEAKS\n"; }),
         "line 21: the data table '(XY..XY), PEAKS' is not a real or imaginary FID page"},
        {"text before the first label", "hello\n##TITLE= t\n",
         "line 1: text before the first label"},
        {"no block", "##DATA TYPE= NMR FID\n",
         "line 1: a label outside a block (the file does not start with ##TITLE=)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t largest = 0;
        std::string outcome;
        {
            const LargestAllocation count;
            outcome = Outcome(c.text);
            largest = count.bytes();
        }
        EXPECT_EQ(outcome, "error: " + c.message);
        EXPECT_LE(largest, 64 * c.text.size() + 4096) << c.text.size() << " bytes of text";
    }
}

TEST(JcampRefusals, FileLargerThanTheLimit) {
    const std::string path = ::testing::TempDir() + "/huge.jdx";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const bool sized =
            ::ftruncate(fileno(f), static_cast<off_t>(orl::io::kJcampMaxBytes + 1)) == 0;
        std::fclose(f);
        if (!sized) GTEST_SKIP() << "no sparse files here";
    }
    std::string message;
    {
        const LargestAllocation count;
        try {
            orl::io::ReadJcampFile(path);
        } catch (const ReadError& e) {
            message = e.what();
        }
        EXPECT_LT(count.bytes(), 1u << 20);
    }
    std::remove(path.c_str());
    EXPECT_EQ(
        message,
        path + ": the file is larger than 256 MiB, more than a JCAMP-DX FID this program reads");
}

// A large file is read in a few times its size plus the values it holds,
// whatever its lines are: under an address-space limit of that.
TEST(JcampMemory, LargeFilesTakeAFewTimesTheirSize) {
    constexpr std::size_t kBytes = std::size_t{24} << 20;
    const auto repeat = [](const std::function<std::string(std::size_t)>& piece) {
        std::string s;
        for (std::size_t i = 0; s.size() < kBytes; ++i) s += piece(i);
        return s;
    };
    constexpr std::size_t kShortLines = 3000000;
    struct Case {
        const char* what;
        std::function<void(Pieces&)> change;
        std::size_t points;
        std::string message;  // empty: read
    };
    const Case cases[] = {
        {"blank lines in a page",
         [&](Pieces& p) { p.re += repeat([](std::size_t) { return "\n"; }); }, 4, ""},
        {"a label not used, repeated",
         [&](Pieces& p) { p.params += repeat([](std::size_t) { return "##$ZGOPTNS= x\n"; }); }, 4,
         ""},
        {"a label used, repeated (the first counts)",
         [&](Pieces& p) { p.params += repeat([](std::size_t) { return "##$SW_h= 2000\n"; }); }, 4,
         ""},
        {"blocks of another data type in a LINK file",
         [&](Pieces& p) {
             p.head = "##TITLE= l\n##DATA TYPE= LINK\n" + repeat([](std::size_t) {
                          return "##TITLE= b\n##DATA TYPE= IR SPECTRUM\n##END=\n";
                      }) +
                      p.head;
             p.tail += "##END=\n";
         },
         4, ""},
        {"many short data lines",
         [&](Pieces& p) {
             const std::string n = std::to_string(kShortLines);
             p.dims = n + ", " + n + ", " + n;
             p.re.clear();
             for (std::size_t i = 0; i < kShortLines; ++i) p.re += "0 1\n";
             p.im = p.re;
         },
         kShortLines, ""},
        {"labels all different, more than a block may hold",
         [&](Pieces& p) {
             p.params += repeat([](std::size_t i) { return "##$P" + std::to_string(i) + "= 1\n"; });
         },
         0, "line 100001: the block holds more than 100000 labels"},
    };
    const std::string path = ::testing::TempDir() + "/large.jdx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t bytes = 0;
        {
            Pieces p;
            c.change(p);
            const std::string text = p.Text();
            bytes = text.size();
            std::ofstream(path, std::ios::binary) << text;
        }
        std::string message;
        std::size_t values = 0;
        {
            // (AddressSanitizer needs the address space: read without the limit)
            std::optional<orltest::AddressSpaceLimit> limit;
            if (!orltest::kAddressSanitizer) limit.emplace(3 * bytes + 16 * c.points + (16u << 20));
            ASSERT_TRUE(!limit || limit->ok());
            try {
                values = orl::io::ReadJcampFile(path).values.size();
            } catch (const ReadError& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message, c.message.empty() ? "" : path + ": " + c.message);
        if (c.message.empty()) EXPECT_EQ(values, 2 * c.points);
    }
    std::remove(path.c_str());
}

TEST(JcampOpen, RecognisedByItsFirstLabel) {
    for (const char* head : {"##TITLE= x\n", "\xef\xbb\xbf##TITLE=x",
                             "\n\n  $$ note\n##JCAMP-DX= 5\n", "  ##TITLE=\r\n"}) {
        SCOPED_TRACE(head);
        EXPECT_TRUE(orl::io::LooksLikeJcamp(head));
    }
    for (const char* head :
         {"", "1 2\n", "# TITLE= x\n", "##TITLE x\n", "$$ only a comment\n", "x\n##TITLE= y\n"}) {
        SCOPED_TRACE(head);
        EXPECT_FALSE(orl::io::LooksLikeJcamp(head));
    }
}

TEST(JcampOpen, ProgressAndCancel) {
    Pieces p;
    double last = 0.0;
    orl::dsp::WorkControl control;
    control.progress = [&](double f) { last = f; };
    EXPECT_EQ(orl::io::ParseJcampText(p.Text(), "f.jdx", control).values.size(), 8u);
    EXPECT_EQ(last, 1.0);
    std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_THROW(orl::io::ParseJcampText(p.Text(), "f.jdx", control), orl::dsp::Cancelled);
}

}  // namespace
