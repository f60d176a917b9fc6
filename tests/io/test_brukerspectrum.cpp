// The Bruker processed spectrum (pdata/<n>/1r, 1i, procs): real spectra with
// their peaks where the vendor listed them, the order and scaling of the
// values, the paths that lead to it, and the folders it refuses (with the
// largest allocation each read made).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../common/address_space.h"
#include "../common/sanitizer.h"
#include "../common/scratch_dir.h"
#include "dsp/fftplans.h"
#include "dsp/processor.h"
#include "dsp/workcontrol.h"
#include "io/bruker.h"
#include "io/brukerspectrum.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io_test_bytes.h"
#include "largest_allocation.h"

namespace {

namespace fs = std::filesystem;
using orl::io::Acquisition;
using orl::io::DataDomain;
using orl::io::ReadError;
using orltest::Float64Bytes;
using orltest::Int32Bytes;

const std::string kData = ORL_TEST_DATA_DIR;

std::string Procs(const std::string& extra, int si = 4) {
    // The first entry of a key wins: `extra` comes first.
    return "##TITLE= Parameter file\n" + extra + "##$SI= " + std::to_string(si) +
           "\n##$SF= 100\n##$OFFSET= 10\n##$SW_p= 1000\n##$BYTORDP= 0\n##END=\n";
}

class BrukerSpectrumTest : public orltest::TempDirTest {
protected:
    std::string Put(const std::string& rel, const std::string& bytes) {
        const fs::path p = fs::path(dir_) / rel;
        fs::create_directories(p.parent_path());
        return Write(rel, bytes);
    }
};

// ---- real spectra ------------------------------------------------------------------

// The ppm of bin j of a frequency-domain record.
double Ppm(const Acquisition& a, std::size_t j) {
    const double n = static_cast<double>(a.values.size() / 2);
    const double hz = (static_cast<double>(j) - std::floor(n / 2)) / (n * a.dwellSeconds);
    return *a.carrierPpm + hz / orl::io::ReferenceMHz(a);
}

std::size_t TallestBin(const Acquisition& a, double aboveppm, double belowppm) {
    std::size_t best = 0;
    double top = -INFINITY;
    for (std::size_t j = 0; j < a.values.size() / 2; ++j)
        if (Ppm(a, j) > aboveppm && Ppm(a, j) < belowppm && a.values[2 * j] > top) {
            top = a.values[2 * j];
            best = j;
        }
    return best;
}

// Coffee (methanol, a temperature calibration): the vendor listed its two
// peaks at +-1.5653 ppm; the carrier agrees with acqus' SFO1.
TEST(BrukerSpectrumReal, CoffeePeaksWhereTheVendorListedThem) {
    const std::string folder = kData + "/bruker/coffee-99999/pdata/1";
    const Acquisition a = orl::io::Open(folder);
    EXPECT_EQ(a.formatName, "Bruker processed spectrum");
    EXPECT_EQ(a.domain, DataDomain::kFrequency);
    ASSERT_EQ(a.values.size(), 2u * 16384);
    EXPECT_DOUBLE_EQ(a.dwellSeconds, 1.0 / 5000);
    EXPECT_DOUBLE_EQ(a.referenceMHz, 400.131348157959);
    const double sfo1 = 400.131348158;
    EXPECT_NEAR(*a.carrierPpm, (sfo1 - a.referenceMHz) * 1e6 / a.referenceMHz, 1e-4);
    // The carrier's frequency, from SF and the carrier's shift, is acqus's SFO1.
    EXPECT_NEAR(a.spectrometerMHz, sfo1, 1e-7);
    EXPECT_EQ(a.nucleus, "1H");
    EXPECT_EQ(a.title, "COFFEE_meoh_pilot1 COFFEE_calctemp {C:\\Bruker\\TOPSPIN} COFFEE 2");
    // No 1i: an imaginary part of 0, said once.
    ASSERT_EQ(a.warnings.size(), 1u);
    EXPECT_NE(a.warnings[0].find("1i"), std::string::npos);
    for (std::size_t k = 1; k < a.values.size(); k += 2) ASSERT_EQ(a.values[k], 0.0);
    const double binPpm = 5000.0 / 16384 / a.spectrometerMHz;
    EXPECT_NEAR(Ppm(a, TallestBin(a, 0, 10)), 1.5653, binPpm);
    EXPECT_NEAR(Ppm(a, TallestBin(a, -10, 0)), -1.5653, binPpm);
    // int32 values times 2^NC_proc (-14): 1r[0] is bin 0.
    EXPECT_EQ(std::fmod(a.values[0] * 16384.0, 1.0), 0.0);
}

// The sample sets' zipped processed aspirin, when they are unpacked here.
std::string SampleZip(const std::string& name) {
    const char* env = std::getenv("ORL_BRUKER_SAMPLES");
    const std::string path =
        std::string(env && *env ? env : "/tmp/bruker/package/data") + "/zipped/" + name;
    return fs::exists(path) ? path : "";
}

// Aspirin, processed only (no fid): the methyl singlet is the tallest peak at
// 2.21..2.34 ppm, the integral region the vendor listed; the imaginary part
// has the sign that makes the spectrum of a causal FID: transformed back, the
// points after the acquisition (a quarter of SI) hold next to nothing.
TEST(BrukerSpectrumReal, AspirinFromItsZipIsPhasedAndCausal) {
    const std::string zip = SampleZip("aspirin-1h-processed.zip");
    if (zip.empty()) GTEST_SKIP() << "the Bruker sample zips are not unpacked here";
    const Acquisition a = orl::io::Open(zip);
    EXPECT_EQ(a.formatName, "Bruker processed spectrum");
    EXPECT_EQ(a.sourcePath, zip);
    EXPECT_EQ(a.domain, DataDomain::kFrequency);
    EXPECT_TRUE(a.warnings.empty());
    const std::size_t n = a.values.size() / 2;
    ASSERT_EQ(n, 32768u);
    EXPECT_NEAR(*a.carrierPpm, (300.132250975 - 300.13) * 1e6 / 300.13, 1e-4);
    const double tallest = Ppm(a, TallestBin(a, -100, 100));
    EXPECT_GT(tallest, 2.211);
    EXPECT_LT(tallest, 2.341);

    orl::dsp::FftPlanCache fft;
    std::complex<double>* x = fft.Buffer(n);
    for (std::size_t j = 0; j < n; ++j) x[j] = std::conj(std::complex<double>(a.values[2 * j], a.values[2 * j + 1]));
    fft.Forward(n);  // |FFT(conj S)| = N |IFFT(S)|
    double early = 0, late = 0;  // the acquired 8192 points; the zero filling after them
    for (std::size_t k = 0; k < n; ++k) (k < n / 4 ? early : late) += std::norm(x[k]);
    EXPECT_GT(early, 100 * late);
}

// ---- order, scaling, axis ----------------------------------------------------------

TEST_F(BrukerSpectrumTest, ValuesInBinOrderWithTheirScale) {
    struct Case {
        const char* what;
        std::string procsExtra;
        std::string r, i;  // file contents; i "-": no 1i
        std::vector<double> values;
        std::size_t warnings;
    };
    // 1r[i] is bin (SI - i) mod SI; 1i holds minus the imaginary part.
    const Case cases[] = {
        {"int32 little-endian", "", Int32Bytes({10, 20, 30, 40}, false), Int32Bytes({1, 2, 3, 4}, false),
         {10, -1, 40, -4, 30, -3, 20, -2}, 0},
        {"int32 big-endian, NC_proc", "##$BYTORDP= 1\n##$NC_proc= -1\n", Int32Bytes({10, 20, 30, 40}, true),
         Int32Bytes({2, 0, 0, -6}, true), {5, -1, 20, 3, 15, 0, 10, 0}, 0},
        {"float64, NC_proc ignored", "##$DTYPP= 2\n##$NC_proc= 3\n", Float64Bytes({0.5, 1.5, 2.5, 3.5}, false),
         Float64Bytes({1, 1, 1, 1}, false), {0.5, -1, 3.5, -1, 2.5, -1, 1.5, -1}, 0},
        {"files longer than SI", "", Int32Bytes({1, 2, 3, 4, 99}, false), Int32Bytes({0, 0, 0, 0, 99, 99}, false),
         {1, 0, 4, 0, 3, 0, 2, 0}, 0},
        {"no 1i", "", Int32Bytes({1, 2, 3, 4}, false), "-", {1, 0, 4, 0, 3, 0, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("p"));
        Put("p/procs", Procs(c.procsExtra));
        Put("p/1r", c.r);
        if (std::string(c.i) != "-") Put("p/1i", c.i);
        const Acquisition a = orl::io::ReadBrukerSpectrumPath(Path("p"), orl::dsp::WorkControl());
        EXPECT_EQ(a.values, c.values);
        for (std::size_t k = 1; k < a.values.size(); k += 2) EXPECT_FALSE(std::signbit(a.values[k]) && a.values[k] == 0);
        EXPECT_EQ(a.warnings.size(), c.warnings);
        EXPECT_EQ(a.domain, DataDomain::kFrequency);
        EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
        // OFFSET 10 ppm is 1r[0], SW_p / SF = 10 ppm wide: the carrier at 5 ppm.
        EXPECT_DOUBLE_EQ(*a.carrierPpm, 5.0);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1e-3);
        // SF is the frequency of 0 ppm; the carrier's lies 5 ppm above.
        EXPECT_DOUBLE_EQ(a.referenceMHz, 100.0);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, 100.0 * (1.0 + 5e-6));
        EXPECT_FALSE(a.groupDelayPoints.has_value());
    }
}

// ---- the paths ---------------------------------------------------------------------

TEST_F(BrukerSpectrumTest, PathsThatLeadToTheSpectrum) {
    Put("exp/acqus", "##$NUC1= <13C>\n##$TD= 8\n##$SW_h= 1000\n##$BYTORDA= 0\n##END=\n");
    Put("exp/pdata/7/procs", Procs(""));
    Put("exp/pdata/7/1r", Int32Bytes({7, 7, 7, 7}, false));
    Put("exp/pdata/3/procs", Procs(""));
    Put("exp/pdata/3/1r", Int32Bytes({3, 3, 3, 3}, false));
    Put("exp/pdata/3/1i", Int32Bytes({0, 0, 0, 0}, false));
    Put("exp/pdata/3/title", "  first line \r\nsecond\n");
    Put("exp/pdata/1/procs", Procs(""));  // no 1r: not a spectrum
    struct Case {
        std::string path;
        double first;
    };
    const Case cases[] = {
        {"exp", 3},  // no fid: the lowest-numbered spectrum
        {"exp/acqus", 3},
        {"exp/pdata/7", 7},
        {"exp/pdata/7/1r", 7},
        {"exp/pdata/7/", 7},
        {"exp/pdata/3/1i", 3},
        {"exp/pdata/3/procs", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Acquisition a = orl::io::Open(Path(c.path));
        EXPECT_EQ(a.formatName, "Bruker processed spectrum");
        EXPECT_EQ(a.sourcePath, Path(c.path));
        EXPECT_EQ(a.values.at(0), c.first);
        EXPECT_EQ(a.nucleus, "13C");
    }
    EXPECT_EQ(orl::io::Open(Path("exp")).title, "first line second");
    EXPECT_FALSE(orl::io::LooksLikeBrukerSpectrumPath(Path("exp/pdata/1")));
    EXPECT_FALSE(orl::io::LooksLikeBrukerSpectrumPath(Path("exp/pdata/1/procs")));
    EXPECT_FALSE(orl::io::LooksLikeBrukerSpectrumPath(Path("nothing")));
    // With a fid the experiment is its FID.
    EXPECT_EQ(orl::io::Open(kData + "/bruker/coffee-99999").formatName, "Bruker FID");
}

// ---- refusals ------------------------------------------------------------------------

TEST_F(BrukerSpectrumTest, RefusalsSayWhyAndAllocateLittle) {
    struct Case {
        const char* what;
        std::string procs;
        std::string r, i;  // "-": no such file
        const char* extraFile;  // a file that makes the folder 2D, or ""
        std::string message;
    };
    const std::string four = Int32Bytes({1, 2, 3, 4}, false);
    const Case cases[] = {
        {"no SI", "##$SF= 100\n##$OFFSET= 1\n##$SW_p= 1\n##$BYTORDP= 0\n", four, four, "",
         "procs has no SI"},
        {"SI far beyond the file", Procs("", 1 << 30), four, four, "",
         "1r holds 4 values, fewer than SI = 1073741824"},
        {"SI beyond the limit", "##$SI= 1e300\n" + Procs(""), four, four, "",
         "procs: SI = 1e300 is out of range"},
        {"SI of 0", Procs("", 0), four, four, "", "procs: SI = 0 is out of range"},
        {"1i shorter than SI", Procs(""), four, Int32Bytes({1, 2, 3}, false), "",
         "1i holds 3 values, fewer than SI = 4"},
        {"a data type of int16", Procs("##$DTYPP= 1\n"), four, four, "",
         "procs: data type DTYPP 1 is not read (0 int32, 2 float64)"},
        {"no byte order", "##$SI= 4\n##$SF= 100\n##$OFFSET= 1\n##$SW_p= 1\n", four, four, "",
         "procs has no BYTORDP"},
        {"a byte order of 2", "##$BYTORDP= 2\n" + Procs(""), four, four, "",
         "procs: BYTORDP = 2 is out of range"},
        {"SW_p of 0", "##$SW_p= 0\n" + Procs(""), four, four, "", "procs: SW_p must be positive"},
        {"SF negative", "##$SF= -1\n" + Procs(""), four, four, "", "procs: SF must be positive"},
        {"OFFSET not a number", "##$OFFSET= abc\n" + Procs(""), four, four, "",
         "procs: OFFSET = 'abc' is not a number"},
        {"a width no instrument has", "##$SF= 1e-300\n##$SW_p= 1e300\n" + Procs(""), four, four, "",
         "procs: SW_p = 1e+300 Hz is outside 0.01 to 100000000 Hz, the range of a spectral width"},
        {"a frequency no instrument has", "##$SF= 1e-300\n" + Procs(""), four, four, "",
         "procs: SF = 1e-300 MHz is outside 0.001 to 10000 MHz, the range of a spectrometer "
         "frequency"},
        {"NC_proc out of range", "##$NC_proc= 5000\n" + Procs(""), four, four, "",
         "procs: NC_proc = 5000 is out of range"},
        {"NC_proc with two signs", "##$NC_proc= +-1\n" + Procs(""), four, four, "",
         "procs: NC_proc = '+-1' is not a number"},
        {"a NaN in float64 data", Procs("##$DTYPP= 2\n"), Float64Bytes({1, NAN, 3, 4}, false),
         Float64Bytes({1, 2, 3, 4}, false), "",
         "1r holds a value that is not a finite number (value 2)"},
        {"2D by its files", Procs(""), four, four, "2rr",
         "a 2D processed spectrum (2rr); only 1D spectra are read"},
        {"2D by PPARMOD", Procs("##$PPARMOD= 1\n"), four, four, "",
         "a 2D processed spectrum (PPARMOD >= 1); only 1D spectra are read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("p"));
        Put("p/procs", c.procs);
        if (c.r != "-") Put("p/1r", c.r);
        if (c.i != "-") Put("p/1i", c.i);
        if (*c.extraFile) Put(std::string("p/") + c.extraFile, "");
        const std::string folder = Path("p");
        orltest::LargestAllocation largest;
        try {
            orl::io::ReadBrukerSpectrumPath(folder, orl::dsp::WorkControl());
            ADD_FAILURE() << "read";
        } catch (const ReadError& e) {
            EXPECT_EQ(std::string(e.what()), folder + ": " + c.message);
        }
        EXPECT_LE(largest.bytes(), 16384u);
    }
    // A folder without 1r is none.
    fs::remove_all(Path("p"));
    Put("p/procs", Procs(""));
    try {
        orl::io::ReadBrukerSpectrumPath(Path("p"), orl::dsp::WorkControl());
        ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), Path("p") + ": not a Bruker processing folder (no procs and 1r files)");
    }
}

TEST_F(BrukerSpectrumTest, CancelStopsTheRead) {
    Put("p/procs", Procs(""));
    Put("p/1r", Int32Bytes({1, 2, 3, 4}, false));
    std::atomic<bool> cancel{true};
    orl::dsp::WorkControl control;
    control.cancel = &cancel;
    EXPECT_THROW(orl::io::ReadBrukerSpectrumPath(Path("p"), control), orl::dsp::Cancelled);
}

}  // namespace

namespace {

// A file of `bytes` bytes whose first 64 kB are written and the rest a hole:
// false where the file system makes no sparse files.
bool MakeSparse(const std::string& path, std::uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string head(64 << 10, '\1');
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
              ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    struct stat st {};
    ok = ok && ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_blocks) * 512 < bytes / 4;
    ::close(fd);
    return ok;
}

// A binary data file longer than the data written in it (a sparse file: a
// 1 GiB 1r or fid holding 64 kB) is refused before its values are
// allocated: under an address-space limit far below what they would take.
TEST_F(BrukerSpectrumTest, SparseFilesAreRefusedBeforeTheirValuesAreAllocated) {
    constexpr std::uint64_t kBytes = std::uint64_t{1} << 30;
    const std::string acqus = orltest::ReadFileBytes(kData + "/bruker/aspirin-1h/1/acqus");
    struct Case {
        const char* what;
        std::string dataFile;  // made sparse
        std::string open;  // the path read
        std::string message;  // after "OPEN: "
    };
    Put("s/procs", Procs("", static_cast<int>(kBytes / 4)));
    std::string td = acqus;
    td.replace(td.find("##$TD= "), td.find('\n', td.find("##$TD= ")) - td.find("##$TD= "),
               "##$TD= " + std::to_string(kBytes / 4));
    Put("e/acqus", td);
    const Case cases[] = {
        {"a 1r", "s/1r", "s",
         "1r is a sparse file: of the 1073741824 bytes of its values only 65536 were ever written; "
         "the rest "
         "are holes, not data"},
        {"a fid", "e/fid", "e",
         "the fid file is a sparse file: of the 1073741824 bytes of its values only 65536 were "
         "ever "
         "written; the rest are holes, not data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!MakeSparse(Path(c.dataFile), kBytes)) GTEST_SKIP() << "no sparse files here";
        std::string message;
        {
            // (AddressSanitizer needs the address space: read without the limit)
            std::optional<orltest::AddressSpaceLimit> limit;
            if (!orltest::kAddressSanitizer) limit.emplace(std::uint64_t{256} << 20);
            ASSERT_TRUE(!limit || limit->ok());
            try {
                orl::io::Open(Path(c.open));
            } catch (const ReadError& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message, Path(c.open) + ": " + c.message);
    }
}

// The values of a data file are not allocated beyond the memory the
// process may take: refused with the bytes needed and available.
TEST(BrukerSpectrumReal, ValuesBeyondTheMemoryAvailableAreRefused) {
    const std::string folder = kData + "/bruker/coffee-99999/pdata/1";
    orl::dsp::SetAvailableMemoryForTesting(100000);
    std::string message;
    try {
        orl::io::Open(folder);
    } catch (const ReadError& e) {
        message = e.what();
    }
    orl::dsp::SetAvailableMemoryForTesting(std::nullopt);
    EXPECT_EQ(message,
              folder + ": not enough memory for its 32768 values: 263 kB needed, 100 kB available");
    EXPECT_EQ(orl::io::Open(folder).values.size(), 32768u);
}

}  // namespace
