// The Bruker experiment folder: real folders decoded to their known values,
// the byte orders, types and lengths of `fid`, and the folders refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "io/bruker.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io_test_bytes.h"

// The largest single allocation since the last reset, to show that a
// declared size never turns into memory the file cannot fill.
namespace {
// Atomic because allocations may come from more than one thread. It is initialised at compile
// time, so it is ready for allocations made before main, while other globals are being built.
std::atomic<std::size_t> g_largestAllocation{0};
}  // namespace

// GCC takes the free() of a replaced operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Raises the recorded maximum without a lock. When the exchange fails, seen is reloaded with
    // the current value and the test runs again: with n = 300 and seen = 100, another thread
    // storing 500 makes the exchange fail, seen becomes 500 and the loop ends with 500 kept.
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
    }
    // malloc(0) may return null, which would look like a failed allocation, so a request for
    // nothing asks for one byte. A real failure has to throw, as operator new may not return null.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete must hand it to free. The standard array
// forms call these functions, so the buffers of arrays are counted and released the same way.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using orl::io::Acquisition;
using orl::io::ReadError;
using orltest::Int32Bytes;
using orltest::Float64Bytes;

// The macro must be a string literal, since it is joined with the next one by the compiler. The
// closing slash lets case paths be appended directly.
const std::string kData = ORL_TEST_DATA "/bruker/";

// Real folders (MIT-licensed public test set; see tests/data/bruker/LICENSE).
// The expected values were read from the raw bytes of each `fid` with
// Python's struct module (int32 in the byte order of BYTORDA, times 2^NC).
TEST(BrukerRealData, DecodesToTheKnownValues) {
    struct Case {
        const char* path;  // as chosen: the folder, a file in it, or its parent
        // Counts single numbers, two for each complex point, so 4096 values are 2048 points.
        std::size_t values;
        double at200, at201;  // values 200 and 201 (point 100)
        double last0, last1;
        // The plain sum shows a wrong sign anywhere in the data; the sum of magnitudes shows
        // errors that would cancel in the plain one.
        double sum, sumAbs;
        // The spectral width gives the expected dwell time as its inverse: 5000 Hz means 0.0002 s
        // from one complex point to the next.
        double swh, mhz, delay, ppm;
        const char* title;
    };
    // Rows that differ in path alone expect the same numbers, since the way a folder is chosen
    // must not affect what is read. The quarters come from the scaling: with NC -2 the stored
    // integer -335553 is multiplied by 0.25 and gives -83888.25.
    const Case cases[] = {
        // little-endian int32, NC 0, analog filter (DIGMOD 0)
        {"coffee-99999", 4096, 390, -17, 266, -2, 630670, 691314, 5000, 400.131348158, 0,
         1.0242662862411712e-07,
         "COFFEE_meoh_pilot1 COFFEE_calctemp {C:\\Bruker\\TOPSPIN} COFFEE 2"},
        {"coffee-99999/fid", 4096, 390, -17, 266, -2, 630670, 691314, 5000, 400.131348158, 0,
         1.0242662862411712e-07,
         "COFFEE_meoh_pilot1 COFFEE_calctemp {C:\\Bruker\\TOPSPIN} COFFEE 2"},
        // big-endian int32, NC -2, no GRPDLY: DSPFVS 10 and DECIM 24
        {"aspirin-1h/1", 16384, -83888.25, 11914.5, 1105.5, -581.5, 2416942, 193922300,
         4789.27203065134, 300.132250975, 61.020833, 7.499999999937631, "1H BBI"},
        // the same chosen one level up, and by its acqus
        {"aspirin-1h", 16384, -83888.25, 11914.5, 1105.5, -581.5, 2416942, 193922300,
         4789.27203065134, 300.132250975, 61.020833, 7.499999999937631, "1H BBI"},
        {"aspirin-1h/1/acqus", 16384, -83888.25, 11914.5, 1105.5, -581.5, 2416942, 193922300,
         4789.27203065134, 300.132250975, 61.020833, 7.499999999937631, "1H BBI"},
        // big-endian int32, NC -1, DSPFVS 12 and DECIM 8
        {"naphtoic-acid-1h/1", 16384, -19143.5, -140325, -3130.5, 10355.5, -118293.5, 259402597.5,
         17482.5174825175, 500.13750195, 53.25, 15.000000000010614, "1H BBI in Aceton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = kData + c.path;
        ASSERT_TRUE(orl::io::LooksLikeBrukerPath(path));
        const Acquisition a = orl::io::Open(path);
        // The count has to be right before values 200 and 201 and the last two are indexed, so a
        // mismatch ends the test here instead of reading past the end.
        ASSERT_EQ(a.values.size(), c.values);
        EXPECT_EQ(a.values[200], c.at200);
        EXPECT_EQ(a.values[201], c.at201);
        EXPECT_EQ(a.values[c.values - 2], c.last0);
        EXPECT_EQ(a.values[c.values - 1], c.last1);
        // Exact equality is fair for these sums: each value is an integer times a power of two and
        // the totals stay far below 2^53, so no addition rounds. The start value 0.0 keeps the
        // running total a double; a plain 0 would make it an int and cut off the fractions.
        EXPECT_EQ(std::accumulate(a.values.begin(), a.values.end(), 0.0), c.sum);
        double sumAbs = 0;
        for (double v : a.values) sumAbs += std::fabs(v);
        EXPECT_EQ(sumAbs, c.sumAbs);
        EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1.0 / c.swh);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, c.mhz);
        // The optional is checked with an assertion because the next line dereferences it.
        ASSERT_TRUE(a.groupDelayPoints.has_value());
        EXPECT_DOUBLE_EQ(*a.groupDelayPoints, c.delay);
        ASSERT_TRUE(a.carrierPpm.has_value());
        // A tolerance is used because the ppm comes from the small difference of two nearly equal
        // frequencies, where the leading digits cancel.
        EXPECT_NEAR(*a.carrierPpm, c.ppm, 1e-9);
        EXPECT_EQ(a.nucleus, "1H");
        EXPECT_EQ(a.title, c.title);
        EXPECT_EQ(a.sourcePath, path);
        EXPECT_EQ(a.formatName, "Bruker FID");
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(a.warnings.empty()) << a.warnings.front();
    }
}

// ---- synthetic folders --------------------------------------------------------

std::string Acqus(const std::string& extra, int td = 4) {
    // Keys may come in any order; the first entry of a key wins, so `extra`
    // overrides the defaults after it.
    return "##TITLE= Parameter file\n##JCAMPDX= 5.0\n$$ a comment\n" + extra +
           "##$TD= " + std::to_string(td) +
           "\n##$SW_h= 1000\n##$BF1= 100\n##$O1= 200\n##$SFO1= 100.0002\n##$BYTORDA= 0\n##$DTYPA= "
           "0\n"
           "##$AQ_mod= 3\n##$DIGMOD= 1\n##$GRPDLY= 12.5\n##$NC= 0\n##$NUC1= <13C>\n##$PARMODE= 0\n"
           "##$PROBHD= <a probe\nover two lines>\n##$XY= (0..3)\n1 2 3 4\n##END=\n";
}

class BrukerFolderTest : public orltest::TempDirTest {
protected:
    // Writes to the same folder on each call, replacing acqus and fid but leaving other files
    // there. A test that adds more files has to remove the folder between cases.
    std::string Folder(const std::string& acqus, const std::string& fid) {
        std::filesystem::create_directories(Path("exp"));
        Write("exp/acqus", acqus);
        Write("exp/fid", fid);
        return Path("exp");
    }
    // The message without the path, or "" when the folder was read.
    std::string Refusal(const std::string& path) {
        // Only a ReadError counts as a refusal; another exception passes through and fails the
        // test.
        try {
            orl::io::Open(path);
            return "";
        } catch (const ReadError& e) {
            const std::string m = e.what();
            // Searching backwards from position 0 can match at the start alone, so this checks
            // that the message begins with the path as it was chosen.
            EXPECT_EQ(m.rfind(path + ": ", 0), 0u) << m;
            // The 2 skips the colon and the blank after the path, so "exp: acqus has no TD" leaves
            // "acqus has no TD" to compare.
            return m.substr(path.size() + 2);
        }
    }
};

TEST_F(BrukerFolderTest, ByteOrdersTypesAndLengths) {
    struct Case {
        const char* what;
        std::string acqusExtra;
        int td;
        std::string fid;
        std::vector<double> values;
        bool warned;
    };
    // Both ends of the int32 range are included, where a mistake in sign or width would show. The
    // smallest is written as a subtraction because 2147483648 by itself does not fit in an int.
    const std::vector<std::int32_t> ints{1, -2, 2147483647, -2147483647 - 1};
    // 1e300 cannot pass through a float, and negative zero differs from zero in its sign bit
    // alone.
    const std::vector<double> reals{1.5, -2.25, 1e300, -0.0};
    // TD counts single values: with TD 2 and four integers in the file, the last two are padding
    // and give no warning. With TD 8 and three integers, 12 bytes hold one complete point, so 1
    // and 2 are kept, the 3 is dropped and the shortfall is warned of. NC 5 would multiply by 32,
    // but the float64 values must come back unscaled.
    const Case cases[] = {
        {"int32 little-endian",
         "",
         4,
         Int32Bytes(ints, false),
         {1, -2, 2147483647, -2147483648.0},
         false},
        {"int32 big-endian",
         "##$BYTORDA= 1\n",
         4,
         Int32Bytes(ints, true),
         {1, -2, 2147483647, -2147483648.0},
         false},
        {"int32 times 2^NC",
         "##$NC= -3\n",
         4,
         Int32Bytes(ints, false),
         {0.125, -0.25, 2147483647 / 8.0, -2147483648.0 / 8},
         false},
        {"float64 little-endian, NC not applied", "##$DTYPA= 2\n##$NC= 5\n", 4,
         Float64Bytes(reals, false), reals, false},
        {"float64 big-endian", "##$DTYPA= 2\n##$BYTORDA= 1\n", 4, Float64Bytes(reals, true), reals,
         false},
        {"padding past TD", "", 2, Int32Bytes(ints, false), {1, -2}, false},
        {"short: the complete points there", "", 8, Int32Bytes({1, 2, 3}, false), {1, 2}, true},
        {"huge TD, small file",
         "",
         1 << 30,
         Int32Bytes(ints, false),
         {1, -2, 2147483647, -2147483648.0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Folder(Acqus(c.acqusExtra, c.td), c.fid);
        // Reset after the folder is written, so that what the test itself allocated does not
        // count.
        g_largestAllocation = 0;
        const Acquisition a = orl::io::Open(path);
        // The allowance follows the bytes really there: an int32 doubles in size when it becomes a
        // float64, and the rest is a fixed margin. In the huge TD case 2^30 values would need 8
        // GiB, while the 16-byte file allows 4128 bytes.
        EXPECT_LE(g_largestAllocation.load(), 4096u + c.fid.size() * 2);
        EXPECT_EQ(a.values.size(), c.values.size());
        // A wrong count is reported above without ending the test, so the loop stops at the
        // shorter of the two lists.
        for (std::size_t i = 0; i < a.values.size() && i < c.values.size(); ++i) {
            EXPECT_EQ(a.values[i], c.values[i]) << i;
            // Needed beside the equality check because -0.0 compares equal to 0.0; it shows that
            // the bytes were carried over and the sign kept.
            EXPECT_EQ(std::signbit(a.values[i]), std::signbit(c.values[i])) << i;
        }
        EXPECT_EQ(a.warnings.size(), c.warned ? 1u : 0u);
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1e-3);
        EXPECT_DOUBLE_EQ(a.spectrometerMHz, 100.0002);
        EXPECT_DOUBLE_EQ(*a.carrierPpm, 2.0);  // O1/BF1 without procs
        EXPECT_EQ(*a.groupDelayPoints, 12.5);
        EXPECT_EQ(a.nucleus, "13C");
    }
}

TEST_F(BrukerFolderTest, GroupDelayAndCarrier) {
    struct Case {
        const char* what;
        std::string extra;
        double delay;
        bool warned;
    };
    // The defaults of Acqus still hold GRPDLY 12.5 in the first case, so DIGMOD 0 has to win over
    // it. Both -1 and 0 in GRPDLY mean that the delay is looked up from DSPFVS and DECIM. When
    // that pair is not in the table the folder is still read, with a delay of 0 and a warning.
    const Case cases[] = {
        {"analog filter", "##$DIGMOD= 0\n", 0, false},
        {"GRPDLY wins over the table", "##$GRPDLY= 67.98\n##$DSPFVS= 10\n##$DECIM= 24\n", 67.98,
         false},
        {"table, DSPFVS 11", "##$GRPDLY= -1\n##$DSPFVS= 11\n##$DECIM= 16\n", 72.25, false},
        {"table, DSPFVS 12", "##$GRPDLY= -1\n##$DSPFVS= 12\n##$DECIM= 16\n", 71.625, false},
        {"table, DSPFVS 13", "##$GRPDLY= 0\n##$DSPFVS= 13\n##$DECIM= 2\n", 2.75, false},
        {"unknown firmware", "##$GRPDLY= -1\n##$DSPFVS= 20\n##$DECIM= 2\n", 0, true},
        {"DECIM off the table", "##$GRPDLY= -1\n##$DSPFVS= 10\n##$DECIM= 5\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Acquisition a = orl::io::Open(Folder(Acqus(c.extra), Int32Bytes({1, 2, 3, 4}, false)));
        // The delay is dereferenced in the warned cases too: an unknown filter gives a delay of 0,
        // not an empty optional.
        EXPECT_DOUBLE_EQ(*a.groupDelayPoints, c.delay);
        EXPECT_EQ(a.warnings.size(), c.warned ? 1u : 0u);
    }
    // With a processed SF the carrier's ppm is (SFO1 - SF)/SF.
    std::filesystem::create_directories(Path("exp/pdata/1"));
    // Added to the folder the last case left behind, so its acqus still has O1 200 and BF1 100.
    // Only the carrier is checked afterwards.
    Write("exp/pdata/1/procs", "##$SF= 100.0001\n##END=\n");
    const Acquisition a = orl::io::Open(Path("exp"));
    // The difference of 0.0001 MHz at 100.0001 MHz is about 1 ppm. Without procs the same acqus
    // gives 200/100 = 2 ppm, so the result shows which of the two routes was taken.
    EXPECT_NEAR(*a.carrierPpm, (100.0002 - 100.0001) * 1e6 / 100.0001, 1e-12);
}

// The stored baseline correction: the last abs or absf of the audit trail
// after its last start of processing, its order as the entry or procs gives
// it, the range from ABSF1/ABSF2; without an audit trail, procs's limits
// when they differ and ABSG is above 0.
TEST_F(BrukerFolderTest, StoredBaselineCorrection) {
    // ABSG 3 is the order that procs supplies; the audit entries below use other numbers, so the
    // result tells where the order came from.
    const std::string procs = "##$PHC0= 10\n##$PHC1= 0\n##$SF= 100.0001\n##$ABSG= 3\n";
    const std::string limits = "##$ABSF1= 12.5\n##$ABSF2= -1.5\n";
    // An entry that marks a new start from the raw data. Corrections listed before it were made to
    // a spectrum that has since been replaced, so they must not be reported.
    const std::string start = "(   3,<2017>,<nmr>,<pc>,<proc1d>,<TopSpin>,\n      <Start of raw data processing\n"
                              "       ef LB = 1 FT_mod = 6 SI = 32K>)\n";
    struct Case {
        const char* what;
        std::string procs;
        // Empty means that no audit file is written at all, which lets procs decide. A trail that
        // is there but names no abs gives no correction, even with limits in procs.
        std::optional<std::string> audit;
        const char* step;  // "": none
        int order;
        bool range;
    };
    // In the first case the entry's 5 wins over the 3 of procs; absf names no order and so gets
    // the 3. An entry with ABSG = 9 comes back as order 5. Limits of 0 and 0 are equal and so give
    // no range: with an abs in the trail the correction still counts, without a trail there is
    // none. The names must match whole, since absd begins like abs but is a different step.
    const Case cases[] = {
        {"abs with its order", procs + limits, start + "(4,<t>,<n>,<p>,<proc1d>,<T>,\n      <abs ABSG = 5 \n  hash>)\n",
         "abs", 5, true},
        {"absf, the order from procs", procs + limits, start + "(4,<t>,<n>,<p>,<proc1d>,<T>,\n      <absf \n>)\n", "absf",
         3, true},
        {"abs before the last processing is not its", procs + limits,
         "(2,<t>,<n>,<p>,<proc1d>,<T>,\n      <abs ABSG = 5>)\n" + start + "(4,<t>,<n>,<p>,<proc1d>,<T>,\n      <apk>)\n",
         "", 0, false},
        {"absd and apk are not abs", procs + limits, start + "(4,<t>,<n>,<p>,<proc1d>,<T>,\n      <absd>)\n(5,<apks>)\n",
         "", 0, false},
        {"abs without limits: the whole spectrum", procs + "##$ABSF1= 0\n##$ABSF2= 0\n",
         start + "(4,<t>,<n>,<p>,<proc1d>,<T>,\n      <abs ABSG = 9>)\n", "abs", 5, false},
        {"no audit trail, limits in procs", procs + limits, std::nullopt, "abs", 3, true},
        {"no audit trail, no limits", procs + "##$ABSF1= 0\n##$ABSF2= 0\n", std::nullopt, "", 0, false},
        {"no audit trail, order 0", "##$PHC0= 10\n##$PHC1= 0\n##$ABSG= 0\n" + limits, std::nullopt, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this an audit file from the case before would stay in the folder, and the cases
        // meant to have none would read it.
        std::filesystem::remove_all(Path("exp"));
        const std::string folder = Folder(Acqus(""), Int32Bytes({1, 2, 3, 4}, false));
        std::filesystem::create_directories(Path("exp/pdata/1"));
        Write("exp/pdata/1/procs", c.procs + "##END=\n");
        if (c.audit) Write("exp/pdata/1/auditp.txt", "##TITLE= Audit trail\n" + *c.audit + "##END=\n");
        const Acquisition a = orl::io::Open(folder);
        // Stored processing is present in each case because procs is there, also where no baseline
        // correction is found.
        ASSERT_TRUE(a.stored.has_value());
        // An empty step string begins with its terminating zero. The case ends here, as there is
        // no correction to dereference below.
        if (!*c.step) {
            EXPECT_FALSE(a.stored->baseline.has_value());
            continue;
        }
        ASSERT_TRUE(a.stored->baseline.has_value());
        EXPECT_EQ(a.stored->baseline->step, c.step);
        EXPECT_EQ(a.stored->baseline->order, c.order);
        EXPECT_EQ(a.stored->baseline->fromPpm.has_value(), c.range);
        if (c.range) {
            // ABSF1 is the start of the range and ABSF2 its end, so the higher ppm value comes
            // first.
            EXPECT_EQ(*a.stored->baseline->fromPpm, 12.5);
            EXPECT_EQ(*a.stored->baseline->toPpm, -1.5);
        }
    }
}

TEST_F(BrukerFolderTest, RefusedWithAMessage) {
    struct Case {
        const char* what;
        std::string acqus;
        std::string fid;
        const char* extraFile;  // made empty beside acqus; may be null
        std::string message;
    };
    // A good fid of two complex points, so in the cases that use it the refusal comes from the
    // header or from the extra file.
    const std::string fid = Int32Bytes({1, 2, 3, 4}, false);
    // Several cases fix which problem is named. The header cut after SW_h= 10 still holds a
    // readable number, so the missing BYTORDA is reported; cut after 1e, the number itself is at
    // fault. One int32 is half a point, hence 4 bytes without a complete one. Values are counted
    // from 1, so the NaN in second place is value 2. A control byte is shown as a question mark.
    const Case cases[] = {
        {"2D: ser", Acqus(""), fid, "ser",
         "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read"},
        {"2D: acqu2s", Acqus(""), fid, "acqu2s",
         "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read"},
        {"pseudo-2D: PARMODE", Acqus("##$PARMODE= 1\n"), fid, nullptr,
         "a 2D or pseudo-2D experiment (PARMODE >= 1); only 1D FIDs are read"},
        {"non-uniform sampling", Acqus("##$FnTYPE= 2\n"), fid, nullptr,
         "non-uniformly sampled data (FnTYPE 2) are not read: this program reads only 1D FIDs "
         "sampled at even intervals"},
        {"real-only", Acqus("##$AQ_mod= 0\n"), fid, nullptr,
         "a real-only acquisition (AQ_mod 0) is not read; this program reads only complex FIDs"},
        {"unknown type", Acqus("##$DTYPA= 1\n"), fid, nullptr,
         "acqus: data type DTYPA 1 is not read (0 int32, 2 float64)"},
        {"truncated header", "##TITLE= Parameter file\n##$TD= 4\n##$SW_h= 10", fid, nullptr,
         "acqus has no BYTORDA"},
        {"header cut inside a number", "##$TD= 4\n##$BYTORDA= 0\n##$SW_h= 1e", fid, nullptr,
         "acqus: SW_h = '1e' is not a number"},
        {"no TD", "##$SW_h= 10\n##$BYTORDA= 0\n", fid, nullptr, "acqus has no TD"},
        {"odd TD", Acqus("##$TD= 3\n"), fid, nullptr,
         "acqus: TD = 3 is not a whole, nonzero number of complex points"},
        {"TD beyond any count", Acqus("##$TD= 1e300\n"), fid, nullptr,
         "acqus: TD = 1e300 is out of range"},
        {"zero width", Acqus("##$SW_h= 0\n"), fid, nullptr, "acqus: SW_h must be positive"},
        {"NC out of range", Acqus("##$NC= 5000\n"), fid, nullptr,
         "acqus: NC = 5000 is out of range"},
        {"NC with two signs", Acqus("##$NC= +-1\n"), fid, nullptr,
         "acqus: NC = '+-1' is not a number"},
        {"a control byte in a value", Acqus("##$SW_h= 1\x01\n"), fid, nullptr,
         "acqus: SW_h = '1?' is not a number"},
        {"empty fid", Acqus(""), "", nullptr, "the fid file holds no complete point (0 bytes)"},
        {"half a point", Acqus(""), Int32Bytes({7}, false), nullptr,
         "the fid file holds no complete point (4 bytes)"},
        {"not a finite float", Acqus("##$DTYPA= 2\n"), Float64Bytes({1, NAN, 0, 0}, false), nullptr,
         "the fid file holds a value that is not a finite number (value 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A ser or acqu2s left by an earlier case would have the later ones refused as 2D, with
        // the wrong message.
        std::filesystem::remove_all(Path("exp"));
        const std::string path = Folder(c.acqus, c.fid);
        if (c.extraFile) Write(std::string("exp/") + c.extraFile, "");
        g_largestAllocation = 0;
        EXPECT_EQ(Refusal(path), c.message);
        // The allowance depends on the size of the header alone, so a TD such as 1e300 has to be
        // refused before memory is set aside for it.
        EXPECT_LE(g_largestAllocation.load(), 8192u + c.acqus.size() * 2);
    }
}

// Real experiments that are not 1D FIDs (their acqus and acqu2s from the
// sample sets): each refused with its own reason, the non-uniform one as
// such although it is 2D as well.
TEST_F(BrukerFolderTest, RealExperimentsRefused) {
    const struct {
        const char* folder;
        const char* message;
    } cases[] = {
        {"refused/cosy-2d", "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read"},
        {"refused/inversion-recovery",
         "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read"},
        {"refused/hsqc-nus",
         "non-uniformly sampled data (FnTYPE 2) are not read: this program reads only 1D FIDs "
         "sampled at even intervals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // These folders are read where they lie in the test data; the fixture is used for Refusal,
        // which also checks that the message starts with the folder's path.
        EXPECT_EQ(Refusal(kData + c.folder), c.message);
    }
}

TEST_F(BrukerFolderTest, FoldersAndFiles) {
    // No fid: the processed spectrum is read when it is there (1r and procs).
    std::filesystem::create_directories(Path("a/10/pdata/1"));
    Write("a/10/acqus", Acqus(""));
    EXPECT_EQ(Refusal(Path("a/10")), "no fid file in the experiment folder");
    Write("a/10/pdata/1/1r", "");
    // The spectrum file alone is not enough: until procs is there as well, the folder is still
    // refused for its missing fid.
    EXPECT_EQ(Refusal(Path("a/10")), "no fid file in the experiment folder");
    Write("a/10/pdata/1/procs", "##$SI= 4\n##$SF= 1\n##$OFFSET= 1\n##$SW_p= 1\n##$BYTORDP= 0\n");
    // With both files there the reader turns to the spectrum. The empty 1r against SI = 4 makes it
    // stop with a message of its own, which shows that this route was taken.
    EXPECT_EQ(Refusal(Path("a/10")), "1r holds 0 values, fewer than SI = 4");
    // Two experiments one level down: the user chooses.
    std::filesystem::create_directories(Path("a/11"));
    Write("a/11/acqus", Acqus(""));
    // Both subfolders count as experiments because each has an acqus. The names are expected in
    // order, although a directory listing promises none, so the reader must not depend on the
    // order in which it finds them.
    EXPECT_EQ(Refusal(Path("a")),
              "this folder holds several experiments (10, 11); choose one of them");
    // Chosen by its ser: the 2D refusal.
    Write("a/11/ser", "");
    EXPECT_TRUE(orl::io::LooksLikeBrukerPath(Path("a/11/ser")));
    EXPECT_EQ(Refusal(Path("a/11/ser")),
              "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read");
    // Not claimed: another file in the folder, a folder without acqus, a
    // fid without acqus, nothing at all.
    Write("a/11/fid", "");
    // The folder now has acqus, fid and ser, yet a path to a different name in it is not claimed:
    // the chosen name matters, not just its surroundings.
    EXPECT_FALSE(orl::io::LooksLikeBrukerPath(Path("a/11/pulseprogram")));
    EXPECT_FALSE(orl::io::LooksLikeBrukerPath(Path("a/10/pdata")));
    std::filesystem::create_directories(Path("b"));
    Write("b/fid", "1 2\n");
    EXPECT_FALSE(orl::io::LooksLikeBrukerPath(Path("b/fid")));
    // A file called fid without an acqus beside it goes to the other readers, and its two numbers
    // on a line are read as text.
    EXPECT_EQ(orl::io::Open(Path("b/fid")).formatName, "two-column text");
    EXPECT_FALSE(orl::io::LooksLikeBrukerPath(Path("none")));
    EXPECT_FALSE(orl::io::LooksLikeBrukerPath(""));
    // A parameter file that is no such file is refused before it is read whole.
    std::filesystem::create_directories(Path("c"));
    // 5u << 20 is 5242880 bytes, the size the message below must quote.
    Write("c/acqus", std::string(5u << 20, '#'));
    Write("c/fid", "");
    // Building that 5 MiB text was itself a large allocation, so the record is cleared before the
    // read.
    g_largestAllocation = 0;
    // Refusal is not used here because it expects the message to start with the path that was
    // opened; this one names the acqus inside the folder. The text stays empty if nothing is
    // thrown, and the comparison then fails.
    std::string message;
    try {
        orl::io::Open(Path("c"));
    } catch (const ReadError& e) {
        message = e.what();
    }
    EXPECT_EQ(message,
              Path("c/acqus") + ": the file is too large for a parameter file (5242880 bytes)");
    // The limit of 1 MiB lies well below the 5 MiB of the file, so loading it whole before
    // refusing would be noticed.
    EXPECT_LT(g_largestAllocation.load(), 1u << 20);
}

TEST(BrukerParameters, StringsArraysAndComments) {
    // One text holds the awkward forms together, with CRLF line ends throughout. Keys are looked
    // up without their leading ## or ##$, so TITLE and TD are found in the same way.
    const auto p = orl::io::ParseBrukerParameters(
        "##TITLE= x\r\n$$ ##$TD= 9\r\n##$TD= 8\r\n##$TD= 16\r\n##$NUC1= <1H>\r\n##$S= "
        "<two\r\nlines>  \r\n"
        "##$A= (0..2)\r\n1 2 3\r\n##$E= <>\r\n##$Q= (0..1)5 6\r\n##END=\r\n##$AFTER= 1\r\n");
    EXPECT_EQ(p.at("TITLE"), "x");
    // The 9 stands in a comment line and is skipped; of the two real entries, 8 comes first and
    // the later 16 does not replace it.
    EXPECT_EQ(p.at("TD"), "8");
    EXPECT_EQ(p.at("NUC1"), "1H");
    // The line end inside the brackets becomes a single newline, and the blanks after the closing
    // bracket are dropped.
    EXPECT_EQ(p.at("S"), "two\nlines");
    // Of an array only the bounds are kept; its numbers are left out whether they follow on the
    // next line or, as for Q, on the same one.
    EXPECT_EQ(p.at("A"), "(0..2)");
    EXPECT_EQ(p.at("E"), "");
    EXPECT_EQ(p.at("Q"), "(0..1)");
    // Reading stops at END, so the entry after it is absent. It is counted because at() would
    // throw for a missing key.
    EXPECT_EQ(p.count("AFTER"), 0u);
    // An unclosed string runs to the end of the text.
    EXPECT_EQ(orl::io::ParseBrukerParameters("##$S= <open\n##$TD= 4\n").at("S"), "open\n##$TD= 4");
}

}  // namespace
