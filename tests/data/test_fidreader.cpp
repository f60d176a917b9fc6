/*
 * Checks orl::LoadFIDText by writing exact bytes to a scratch file, pointing DataFileName at it
 * and comparing what the load leaves in the FIDDataSet. Load lets errors out for tests that expect
 * success, while LoadRole turns an orl::Error into its role for tests that expect failure. The
 * tests cover line ends, number syntax, normalisation, the capacity limit and which fields survive
 * each kind of failure. Array new is replaced for the whole program, so that one test can make the
 * allocation of the data block fail through gFailNextBlock.
 */
#include <sys/stat.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>

#include "core/errors.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "fixture.h"

using orl::ErrorRole;
using orl::FIDDataSet;

// The next allocation of a data block fails when this is set.
static std::atomic<bool> gFailNextBlock{false};

// Zero-length requests are raised to one byte because malloc(0) may return null, which would be
// mistaken here for exhausted memory.
void* operator new[](std::size_t n) {
    // The size is tested first, so arrays of other sizes leave the flag set. The exchange clears
    // it as it fires, which makes just one block allocation fail.
    if (n == sizeof(double) * orl::kFIDCapacity && gFailNextBlock.exchange(false)) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms must be replaced along with operator new[]: the memory comes from malloc, and the
// compiler may call either the plain or the sized form.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Reader : public orltest::ScratchDir {
protected:
    // Keeps the data set passed in, so a second call on the same object shows what a load does to
    // earlier results.
    void Load(FIDDataSet& ds, const std::string& bytes, const std::string& name = "in.dat") {
        ds.DataFileName = Write(name, bytes);
        orl::LoadFIDText(ds);
    }

    // Role of the error a load of `path` raises (nullopt when it succeeds).
    static std::optional<ErrorRole> LoadRole(FIDDataSet& ds, const std::string& path) {
        ds.DataFileName = path;
        // Only orl::Error becomes a role. An exception of another type passes through and fails
        // the test instead of looking like an expected error.
        try {
            orl::LoadFIDText(ds);
        } catch (const orl::Error& e) {
            return e.role();
        }
        return std::nullopt;
    }

    // Copies the first n positions of the block without a check, so n must not exceed
    // kFIDCapacity, and the block must exist unless n is 0.
    static std::vector<double> Values(const FIDDataSet& ds, int n) {
        return std::vector<double>(ds.FIDData.get(), ds.FIDData.get() + n);
    }

    // Line i holds i and -i, which makes each position predictable: i is at index 2i - 2 and -i at
    // 2i - 1. Lines(2) gives "1 -1" and "2 -2".
    static std::string Lines(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += std::to_string(i) + " " + std::to_string(-i) + "\r\n";
        return s;
    }
};

TEST_F(Reader, LoadsEachLayout) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<double> values;
    };
    // The 1 and 63 zeros make 64 digits, read as 1e63; the six digits after them become a number
    // of their own, 123456.
    const std::string run70 = "1" + std::string(63, '0') + "123456";
    // The row with a NUL passes its length, 11, because a string built from a bare literal would
    // stop at the NUL. Literals are split after \x01 and \x1a where a digit follows, as that digit
    // would otherwise be taken into the hex escape.
    const Case cases[] = {
        {"CR LF line ends", "1 2\r\n3 4\r\n", {1, 2, 3, 4}},
        {"CR-only line ends", "1 2\r3 4\r", {1, 2, 3, 4}},
        {"LF-only line ends", "1 2\n3 4\n5 6\n", {1, 2, 3, 4, 5, 6}},
        {"LF-only, last line without a line end", "1 2\n3 4", {1, 2, 3, 4}},
        {"mixed CR LF, CR and LF line ends", "1 2\r\n3 4\n5 6\r7 8\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"an empty LF line ends the data", "1 2\n\n3 4\n", {1, 2}},
        {"an LF after CR LF is an empty line", "1 2\r\n\n3 4\r\n", {1, 2}},
        {"a CR after an LF is an empty line", "1 2\n\r3 4\n", {1, 2}},
        {"an empty first LF line is skipped", "\n\n1 2\n", {1, 2}},
        {"LF ends the line of a third number", "1 2 3\n4 5\n", {1, 2, 4, 5}},
        {"one number on an LF line takes the next line's first", "1\n2 3\n4 5\n", {1, 2, 4, 5}},
        {"separator-only LF line between data lines", "1 2\n \t \n3 4\n", {1, 2, 3, 4}},
        {"last line without a line end", "1 2\r\n3 4", {1, 2, 3, 4}},
        {"a third number is ignored", "1 2 3\r\n4 5\r\n", {1, 2, 4, 5}},
        {"one number takes the next line's first, the rest is skipped", "1\r\n2 3\r\n4 5\r\n", {1, 2, 4, 5}},
        {"separator-only line between data lines", "1 2\r\n \t \r\n3 4\r\n", {1, 2, 3, 4}},
        {"separator-only line at the end gives two zeros", "1 2\r\n \t \r\n  ", {1, 2, 0, 0}},
        {"an empty line ends the data", "1 2\r\n\r\n3 4\r\n", {1, 2}},
        {"an empty first line is skipped", "\r\n1 2\r\n", {1, 2}},
        {"a line end at the end of data", "1 2\r\n3 4\r\n\r\n", {1, 2, 3, 4}},
        {"control bytes and NUL separate", std::string("1\t2\0\r\n3\x01" "4\r\n", 11), {1, 2, 3, 4}},
        {"0x1A ends the data", "1 2\r\n3 4\x1a" "5 6\r\n", {1, 2, 3, 4}},
        {"0x1A ends a number and the data", "1 2\r\n3\x1a 4\r\n", {1, 2, 3, 0}},
        {"0x1A starting a line", "1 2\r\n\x1a" "3 4\r\n", {1, 2}},
        {"a 70-digit run is its first 64 digits and its last 6", run70 + "\r\n9 8\r\n", {1e63, 123456, 9, 8}},
        {"underflow reads as zero", "1e-400 -1e-400\r\n1 2\r\n", {0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FIDDataSet ds;
        ASSERT_NO_THROW(Load(ds, c.bytes));
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(ds.FIDCount, n);
        EXPECT_EQ(Values(ds, n), c.values);
        // After a successful load both counts agree. They differ after failures, where FilledCount
        // tells how far the new block was filled.
        EXPECT_EQ(ds.FilledCount, n);
        EXPECT_TRUE(ds.LoadSucceeded);
    }
}

TEST_F(Reader, NumberSyntax) {
    struct Valid {
        std::string run;
        double value;
    };
    const Valid valid[] = {
        {"12", 12},       {"-3.5", -3.5},    {"+.5", 0.5},     {"7.", 7},
        {"1.e3", 1000},   {"2E-05", 2e-05},  {".", 0},         {"e7", 0},
        {"-.e-3", 0},     {"0.1", 0.1},      {"+1e+0", 1},     {"00012.500", 12.5},
        {"1.7976931348623157e308", DBL_MAX}, {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1e-0000000000000000000000000000000000000000000000000000000000005", 1e-5},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.run);
        FIDDataSet ds;
        // The 5 shows that the run ended at the space. It also differs from every value in the
        // table, which matters because two equal numbers would make the load fail at
        // normalisation.
        ASSERT_NO_THROW(Load(ds, c.run + " 5\r\n"));
        EXPECT_EQ(Values(ds, 2), (std::vector<double>{c.value, 5}));
    }

    // An invalid run is reported after its pass has been read: both
    // positions of the pass are read.
    const std::string invalid[] = {
        "-", "+", "1,5", "0x1F", "1e", "--2", "1.2.3", "1.0,2.0", "1e+", "inf", "nan", "\xEF\xBB\xBF" "1", "1e5e5",
    };
    for (const auto& run : invalid) {
        SCOPED_TRACE(run);
        FIDDataSet ds;
        ds.DataFileName = Write("in.dat", run + " 5\r\n7 8\r\n");
        EXPECT_EQ(LoadRole(ds, ds.DataFileName), ErrorRole::InvalidNumericInput);
        // A count of 2 shows that reading stopped after the first line; the 7 and 8 would have
        // made it 4.
        EXPECT_EQ(ds.FilledCount, 2);
        EXPECT_EQ(ds.FIDData[1], 5);
    }
}

TEST_F(Reader, NormalisesBetweenTheExtremes) {
    struct Case {
        std::string bytes;
        double max, min;
        std::vector<double> norm;
    };
    // The scale is inverted: each result is (max - value) / (max - min), so the maximum gives 0
    // and the minimum 1. In the last row the extremes are 9 and -1, so 5 gives (9 - 5) / 10 = 0.4.
    const Case cases[] = {
        {"1 2\r\n3 4\r\n", 4, 1, {1, 2.0 / 3, 1.0 / 3, 0}},
        {"10 20\r\n30 40\r\n", 40, 10, {1, 2.0 / 3, 1.0 / 3, 0}},
        {"5 -1\r\n9 3\r\n", 9, -1, {0.4, 1, 0, 0.6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FIDDataSet ds;
        ASSERT_NO_THROW(Load(ds, c.bytes));
        EXPECT_EQ(ds.FIDMax, c.max);
        EXPECT_EQ(ds.FIDMin, c.min);
        for (std::size_t i = 0; i < c.norm.size(); ++i) EXPECT_DOUBLE_EQ(ds.FIDNorm[i], c.norm[i]) << i;
    }
}

TEST_F(Reader, CapacityIs4095Lines) {
    FIDDataSet ds;
    ASSERT_NO_THROW(Load(ds, Lines(4095)));
    EXPECT_EQ(ds.FIDCount, 8190);
    // The last of the 4095 pairs starts at index 2 * 4094 = 8188.
    EXPECT_EQ(ds.FIDData[8188], 4095);
    EXPECT_EQ(ds.FIDData[8189], -4095);
    EXPECT_EQ(ds.FIDMax, 4095);
    EXPECT_EQ(ds.FIDMin, -4095);
    // The last value, -4095, is the minimum and so normalises to 1.
    EXPECT_EQ(ds.FIDNorm[8189], 1);
}

// Every failure leaves the count, the extremes and the normalised values of
// the previous load, and a fresh block holding what was read before it.
TEST_F(Reader, FailuresKeepThePreviousDataSet) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        ErrorRole role;
        int filled;
        std::vector<double> read;  // leading values of the fresh block
    };
    // The filled counts show when each error is raised. An invalid number still lets its pass
    // finish, hence 4, whereas an overflow stops at once, hence 3 as a second number and 0 as a
    // first. The surplus line is stored before it is refused: 4096 * 2 = 8192.
    const Case cases[] = {
        {"missing file", Path("none.dat"), ErrorRole::FileNotFound, 0, {}},
        {"missing directory", Path("nodir/x.dat"), ErrorRole::InvalidFileName, 0, {}},
        {"a directory", dir_, ErrorRole::AccessDenied, 0, {}},
        {"a FIFO (refused, no wait for a writer)", Path("fifo"), ErrorRole::AccessDenied, 0, {}},
        {"a read error", "/proc/self/mem", ErrorRole::OtherIo, 0, {}},
        {"an invalid number in pass 2", Write("bad.dat", "5 6\r\n7 x\r\n8 9\r\n"), ErrorRole::InvalidNumericInput,
         4, {5, 6, 7}},
        {"an overflow as the second number of pass 2", Write("big.dat", "5 6\r\n7 1e400\r\n8 9\r\n"),
         ErrorRole::Overflow, 3, {5, 6, 7}},
        {"an overflow as the first number", Write("big1.dat", "-1e400 6\r\n"), ErrorRole::Overflow, 0, {}},
        {"a 4096th line", Write("long.dat", Lines(4096)), ErrorRole::RangeCheck, 8192, {1, -1, 2, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FIDDataSet ds;
        ASSERT_NO_THROW(Load(ds, "1 2\r\n3 4\r\n", "good.dat"));
        // Kept only to compare addresses. Once a failed load has put a fresh block in place, the
        // old one is gone and must not be read through this pointer.
        const double* before = ds.FIDData.get();

        EXPECT_EQ(LoadRole(ds, c.path), c.role);
        EXPECT_FALSE(ds.LoadSucceeded);
        EXPECT_EQ(ds.FIDCount, 4);
        EXPECT_EQ(ds.FIDMax, 4);
        EXPECT_EQ(ds.FIDMin, 1);
        EXPECT_DOUBLE_EQ(ds.FIDNorm[1], 2.0 / 3);
        EXPECT_EQ(ds.FIDNorm[3], 0);
        ASSERT_NE(ds.FIDData.get(), before);
        EXPECT_EQ(ds.FilledCount, c.filled);
        EXPECT_EQ(Values(ds, static_cast<int>(c.read.size())), c.read);
    }
    FIDDataSet ds;
    // Repeated outside the table to check the exception class and that the surplus pair itself
    // reached the last two positions, 8190 and 8191.
    ds.DataFileName = Write("long.dat", Lines(4096));
    EXPECT_THROW(orl::LoadFIDText(ds), orl::RangeCheckError);
    EXPECT_EQ(ds.FIDData[8190], 4096);
    EXPECT_EQ(ds.FIDData[8191], -4096);
}

TEST_F(Reader, UnreadableFile) {
    FIDDataSet ds;
    ds.DataFileName = Write("secret.dat", "1 2\r\n");
    // Mode 0200 leaves the owner write permission only. The superuser could read the file all the
    // same, so the load has to run unprivileged.
    ASSERT_EQ(::chmod(ds.DataFileName.c_str(), 0200), 0);
    // The lambda may run in a forked child, whose changes to ds are lost to this process. The role
    // therefore travels back as the exit status, with 200 standing for a load that succeeded.
    const int role = RunUnprivileged([&] {
        const auto r = LoadRole(ds, ds.DataFileName);
        return r ? static_cast<int>(*r) : 200;
    });
    EXPECT_EQ(role, static_cast<int>(ErrorRole::AccessDenied));
}

TEST_F(Reader, EqualExtremesFailAtNormalisation) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<double> values;
    };
    // Input without any number still yields one pass of two zeros, so it also ends with equal
    // extremes and a range of 0 to divide by.
    const Case cases[] = {
        {"all values equal", "3 3\r\n3 3\r\n", {3, 3, 3, 3}},
        {"an empty file", "", {0, 0}},
        {"only separators", " \r\n\t\r\n ", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FIDDataSet ds;
        // The filler value occurs in no row, so the check of FIDNorm below can only pass if the
        // load wrote those positions.
        ds.FIDNorm.fill(-7);
        EXPECT_EQ(LoadRole(ds, Write("eq.dat", c.bytes)), ErrorRole::InvalidOp);
        const int n = static_cast<int>(c.values.size());
        // Unlike the failures in the test above, this one comes after the count and the extremes
        // have been replaced by those of the new file.
        EXPECT_EQ(ds.FIDCount, n);
        EXPECT_EQ(ds.FIDMax, c.values[0]);
        EXPECT_EQ(ds.FIDMin, c.values[0]);
        EXPECT_EQ(Values(ds, n), c.values);
        // The normalised array is left holding the plain values, not scaled ones.
        EXPECT_EQ(std::vector<double>(ds.FIDNorm.begin(), ds.FIDNorm.begin() + n), c.values);
        EXPECT_EQ(ds.FilledCount, n);
        EXPECT_FALSE(ds.LoadSucceeded);
    }
}

TEST_F(Reader, OutOfMemoryKeepsEverything) {
    FIDDataSet ds;
    ASSERT_NO_THROW(Load(ds, "1 2\r\n3 4\r\n"));
    const double* before = ds.FIDData.get();
    ds.DataFileName = Write("other.dat", "5 6\r\n");
    // Set only after the first load, whose own block allocation would otherwise use up the
    // failure.
    gFailNextBlock = true;
    EXPECT_THROW(orl::LoadFIDText(ds), orl::OutOfMemoryError);
    // Cleared in case the load never asked for a block; a flag left set would make a later test
    // fail.
    gFailNextBlock = false;
    // The block is still the old one, so the failure comes before anything is replaced.
    // FilledCount stays at 4 for the same reason, where other failures reset it.
    EXPECT_EQ(ds.FIDData.get(), before);
    EXPECT_EQ(Values(ds, 4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(ds.FilledCount, 4);
    EXPECT_EQ(ds.FIDCount, 4);
    EXPECT_EQ(ds.FIDMax, 4);
    EXPECT_EQ(ds.FIDNorm[0], 1);
    // The file now chosen has not been loaded.
    EXPECT_FALSE(ds.LoadSucceeded);
}

TEST_F(Reader, ReadsAcrossChunkBoundaries) {
    // Numbers, a cut 70-digit run and CR LF pairs straddling the 64 KiB read
    // chunks.
    const std::string run70 = "1" + std::string(63, '0') + "123456";
    // Growing the padding moves the chunk boundary back through the text one byte at a time. At
    // 65464 it falls after 65 digits of the long run, at 65465 exactly at the 64-digit cut, at
    // 65530 between the first CR and LF, and at 65536 just before the 12.
    for (int pad = 65536 - 72; pad <= 65536; ++pad) {
        SCOPED_TRACE(pad);
        FIDDataSet ds;
        // The empty line ends the data, so the final 9 9 must not appear among the values.
        ASSERT_NO_THROW(Load(ds, std::string(static_cast<std::size_t>(pad), ' ') + "12 34\r\n" + run70 +
                                     "\r\n56 78\r\n\r\n9 9"));
        EXPECT_EQ(Values(ds, ds.FIDCount), (std::vector<double>{12, 34, 1e63, 123456, 56, 78}));
    }
}

}  // namespace
