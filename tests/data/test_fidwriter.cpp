/*
 * Saves data sets with SaveFID1r in a scratch directory and compares the resulting .1r file byte
 * for byte or, for a refused save, the error role and what is left on disk. Loaded builds a data
 * set by hand, while LoadFIDText supplies one where the reader's behaviour matters. SaveRole turns
 * a thrown error into a value that can be compared, and Listing reveals stray temporary files. The
 * umask, the file size limit and signal handling belong to the whole process, so tests that change
 * them put them back.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/errors.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "fixture.h"

using orl::ErrorRole;
using orl::FIDDataSet;

namespace {

class Writer : public orltest::ScratchDir {
protected:
    // A data set as a successful load of `name` would leave it.
    FIDDataSet Loaded(const std::string& name, const std::vector<double>& values) const {
        FIDDataSet ds;
        // Allocated at full capacity with the unused tail zeroed. The copy below checks no bound,
        // so values may hold at most kFIDCapacity numbers.
        ds.FIDData = std::make_unique<double[]>(orl::kFIDCapacity);
        std::copy(values.begin(), values.end(), ds.FIDData.get());
        // The count is 16 bits wide: more than 65535 values would wrap here without notice.
        ds.FIDCount = static_cast<std::uint16_t>(values.size());
        ds.FilledCount = ds.FIDCount;
        // Names the data file without creating it, so a listing after a save shows the output
        // alone.
        ds.DataFileName = Path(name);
        ds.LoadSucceeded = true;
        return ds;
    }

    // An empty result means the save went through. Exceptions not derived from orl::Error pass on
    // and fail the test.
    static std::optional<ErrorRole> SaveRole(const FIDDataSet& ds, double dwtime) {
        try {
            orl::SaveFID1r(ds, dwtime);
        } catch (const orl::Error& e) {
            return e.role();
        }
        return std::nullopt;
    }

    // Keeps the nine permission bits and drops the file type. If stat fails, the zeroed struct
    // yields 0 along with the recorded failure. Links are followed.
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 0777;
    }
};

// A field is 23 characters: a sign column (blank when positive), 1 digit, the point, 14 decimals,
// E, the exponent's sign and 4 digits. Two fields, a space between them and CR LF make a line of
// 49 bytes, the figure used in the size checks below.
constexpr const char* kZeroField = " 0.00000000000000E+0000";

TEST_F(Writer, WritesRealFields) {
    struct Case {
        double value;
        const char* field;
    };
    // Edge cases: 9.99999999999999999 is already 10 as a double, so the exponent becomes 1;
    // negative zero keeps its sign; the largest double rounds up in its 14th decimal, from
    // ...23157 to ...232.
    const Case cases[] = {
        {0, " 0.00000000000000E+0000"},         {1.5, " 1.50000000000000E+0000"},
        {100.5, " 1.00500000000000E+0002"},     {-3, "-3.00000000000000E+0000"},
        {-0.000123, "-1.23000000000000E-0004"}, {1234.5678, " 1.23456780000000E+0003"},
        {0.00002, " 2.00000000000000E-0005"},   {9.99999999999999999, " 1.00000000000000E+0001"},
        {-0.0, "-0.00000000000000E+0000"},      {1.7976931348623157e308, " 1.79769313486232E+0308"},
    };
    std::vector<double> values;
    std::string expected;
    for (const auto& c : cases) {
        values.push_back(c.value);
        expected += std::string(kZeroField) + " " + c.field + "\r\n";
    }
    // A dwell time of 0 makes every time field kZeroField, so the rows differ in the value field
    // alone.
    orl::SaveFID1r(Loaded("run1.dat", values), 0.0);
    EXPECT_EQ(Read(Path("run1.1r")), expected);
}

TEST_F(Writer, TimesAreIndexTimesDwellTime) {
    struct Case {
        const char* what;
        double dwtime;
        const char* times[3];
    };
    const Case cases[] = {
        {"20 us", 2e-05,
         {" 0.00000000000000E+0000", " 2.00000000000000E-0005", " 4.00000000000000E-0005"}},
        {"negative: the first product is a negative zero", -2e-05,
         {"-0.00000000000000E+0000", "-2.00000000000000E-0005", "-4.00000000000000E-0005"}},
        {"zero", 0.0, {kZeroField, kZeroField, kZeroField}},
    };
    // Each string starts with the separating space, so a positive value shows two blanks: the
    // separator and the empty sign column.
    const char* values[3] = {"  1.00500000000000E+0002", " -3.00000000000000E+0000", "  0.00000000000000E+0000"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orl::SaveFID1r(Loaded("run1.dat", {100.5, -3, 0}), c.dwtime);
        std::string expected;
        for (int i = 0; i < 3; ++i) expected += std::string(c.times[i]) + values[i] + "\r\n";
        EXPECT_EQ(Read(Path("run1.1r")), expected);
    }
}

TEST_F(Writer, TimeIsNotRoundedToDoubleBeforeFormatting) {
    // 5672 x dwtime is 0.50454488121262949... in extended precision but
    // 0.50454488121262953... once rounded to double: the 15th digit differs.
    const double dwtime = 8.8953610933115214e-05;
    // Indexes start at 0, so the row for 5672 needs at least 5673 points.
    orl::SaveFID1r(Loaded("t.dat", std::vector<double>(5674, 1.0)), dwtime);
    const std::string text = Read(Path("t.1r"));
    ASSERT_EQ(text.size(), 5674u * 49);
    // Row 5672 starts at byte 5672 x 49 = 277928, and its first 23 bytes are the time. At 14
    // decimals the extended product ends in 29; rounded to double first, it would end in 30.
    EXPECT_EQ(text.substr(5672 * 49, 23), " 5.04544881212629E-0001");
}

TEST_F(Writer, OutputNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"run1.dat", "run1.1r"},
        {"run1.txt", "run1.1r"},
        {"run1.old.dat", "run1.old.1r"},
        {"run1.", "run1.1r"},
        {"run1", "run1.1r"},
        {"/data/data.old/run1", "/data/data.old/run1.1r"},
        {"/data/data.old/run1.dat", "/data/data.old/run1.1r"},
        {"/データ.d/測定１.dat", "/データ.d/測定１.1r"},
        {"", ".1r"},
    };
    // The last extension of the file name is replaced, or .1r added if there is none: run1.old.dat
    // keeps .old, and the dot in the folder data.old does not count.
    for (const auto& [in, out] : cases) EXPECT_EQ(orl::OutputPath1r(in), out) << in;
}

TEST_F(Writer, SavingTwiceWritesTheSameBytes) {
    const FIDDataSet ds = Loaded("run1.dat", {1, -2, 3.25, 4e-7});
    orl::SaveFID1r(ds, 4e-6);
    const std::string first = Read(Path("run1.1r"));
    orl::SaveFID1r(ds, 4e-6);
    EXPECT_EQ(Read(Path("run1.1r")), first);
    EXPECT_EQ(first.size(), 4u * 49);
    // run1.txt writes the same output file, replacing it.
    orl::SaveFID1r(Loaded("run1.txt", {7, 8}), 4e-6);
    // The second output is shorter, 98 bytes against 196, so any tail left from the first would
    // show in the size.
    EXPECT_EQ(Read(Path("run1.1r")).size(), 2u * 49);
    EXPECT_EQ(Listing(), "run1.1r ");
}

TEST_F(Writer, WritesWhatTheReaderLoaded) {
    FIDDataSet ds;
    // Two rows of two numbers are read as one run of four points, which the output places at
    // indexes 0 to 3, 1e-3 apart.
    ds.DataFileName = Write("run2.dat", "1 2\r\n3 4\r\n");
    orl::LoadFIDText(ds);
    orl::SaveFID1r(ds, 1e-3);
    EXPECT_EQ(Read(Path("run2.1r")),
              " 0.00000000000000E+0000  1.00000000000000E+0000\r\n"
              " 1.00000000000000E-0003  2.00000000000000E+0000\r\n"
              " 2.00000000000000E-0003  3.00000000000000E+0000\r\n"
              " 3.00000000000000E-0003  4.00000000000000E+0000\r\n");
}

TEST_F(Writer, NothingIsWrittenWithoutASuccessfulLoad) {
    const std::string old = "previous output\r\n";
    {
        SCOPED_TRACE("no file loaded yet");
        FIDDataSet ds;
        ds.DataFileName = Path("a.dat");
        Write("a.1r", old);
        EXPECT_EQ(SaveRole(ds, 1e-6), ErrorRole::NoDataToSave);
        EXPECT_EQ(Read(Path("a.1r")), old);
    }
    {
        SCOPED_TRACE("the chosen file failed to load after a good one");
        FIDDataSet ds;
        ds.DataFileName = Write("good.dat", "1 2\r\n3 4\r\n");
        orl::LoadFIDText(ds);
        // The same data set is loaded again, so it still has a past success behind it. The failed
        // load must cancel that, or the save could put points under bad.1r that are not those of
        // bad.dat.
        ds.DataFileName = Write("bad.dat", "5 6\r\n7 x\r\n");
        EXPECT_THROW(orl::LoadFIDText(ds), orl::InvalidNumericInputError);
        Write("bad.1r", old);
        EXPECT_EQ(SaveRole(ds, 1e-6), ErrorRole::NoDataToSave);
        EXPECT_EQ(Read(Path("bad.1r")), old);
        // With the old output gone, the second attempt shows that a refused save creates no file
        // either; the first showed that it alters none.
        std::filesystem::remove(Path("bad.1r"));
        EXPECT_EQ(SaveRole(ds, 1e-6), ErrorRole::NoDataToSave);
        EXPECT_FALSE(std::filesystem::exists(Path("bad.1r")));
    }
    {
        SCOPED_TRACE("released data set");
        FIDDataSet ds = Loaded("c.dat", {1, 2});
        ds.Release();
        EXPECT_EQ(SaveRole(ds, 1e-6), ErrorRole::NoDataToSave);
        EXPECT_FALSE(std::filesystem::exists(Path("c.1r")));
    }
}

TEST_F(Writer, AFailedWriteLeavesTheTargetAsItWas) {
    const std::string old = "previous output\r\n";
    Write("run1.1r", old);
    // 8190 lines of 49 bytes are 401310 bytes, far beyond the 65536 allowed below.
    const FIDDataSet ds = Loaded("run1.dat", std::vector<double>(8190, 1.25));

    // Files may grow to 64 KiB only: the write fails part way as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error the
    // writer can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit alone; the hard one stays, so an ordinary user can raise it again.
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and judged after the limit and the handler are restored, so the checks
    // run under normal conditions.
    const auto role = SaveRole(ds, 1e-6);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(role, ErrorRole::DiskFull);
    EXPECT_EQ(Read(Path("run1.1r")), old);
    // The partly written temporary file must be gone as well.
    EXPECT_EQ(Listing(), "run1.1r ");
}

TEST_F(Writer, RefusedTargets) {
    const std::string old = "previous output\r\n";
    {
        SCOPED_TRACE("missing directory");
        EXPECT_EQ(SaveRole(Loaded("nodir/run1.dat", {1, 2}), 1e-6), ErrorRole::InvalidFileName);
    }
    {
        SCOPED_TRACE("read-only existing file");
        const std::string target = Write("ro.1r", old);
        // Renaming a new file over this one would need write permission on the folder alone, so
        // the target's own mode has to be respected by the writer. The save runs without
        // RunUnprivileged, so the refusal is expected for the superuser too.
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        EXPECT_EQ(SaveRole(Loaded("ro.dat", {1, 2}), 1e-6), ErrorRole::AccessDenied);
        EXPECT_EQ(Read(target), old);
        EXPECT_EQ(Mode(target), 0444u);
    }
    {
        SCOPED_TRACE("a directory of the output's name");
        std::filesystem::create_directory(Path("d.1r"));
        EXPECT_EQ(SaveRole(Loaded("d.dat", {1, 2}), 1e-6), ErrorRole::AccessDenied);
        EXPECT_TRUE(std::filesystem::is_directory(Path("d.1r")));
    }
    // Neither a temporary file nor the missing folder nodir has appeared.
    EXPECT_EQ(Listing(), "d.1r ro.1r ");
}

TEST_F(Writer, ReadOnlyDirectory) {
    // The existing output file is writable, its directory is not: the new
    // file cannot be made, and the old one stays.
    std::filesystem::create_directory(Path("ro"));
    const std::string target = Write("ro/run1.1r", "previous\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    // Has to follow the Write above: an ordinary user could no longer create the file in a folder
    // without write permission.
    ASSERT_EQ(::chmod(Path("ro").c_str(), 0555), 0);
    const FIDDataSet ds = Loaded("ro/run1.dat", {1, 2});
    // The save may run in a child process whose memory is lost, so the role returns as an exit
    // status. 200 stands for a save that went through, distinct from the 254 and 255 that
    // RunUnprivileged uses for its own failures.
    const int role = RunUnprivileged([&] {
        const auto r = SaveRole(ds, 1e-6);
        return r ? static_cast<int>(*r) : 200;
    });
    EXPECT_EQ(role, static_cast<int>(ErrorRole::AccessDenied));
    EXPECT_EQ(Read(target), "previous\r\n");
    EXPECT_EQ(Listing(), "ro ");
}

TEST_F(Writer, PermissionsOfTheOutput) {
    const mode_t savedMask = ::umask(022);
    orl::SaveFID1r(Loaded("new.dat", {1, 2}), 1e-6);
    // A new file gets the usual 0666 less the mask: with 022 that is 0644.
    EXPECT_EQ(Mode(Path("new.1r")), 0644u);

    ::umask(077);
    ASSERT_EQ(::chmod(Path("new.1r").c_str(), 0664), 0);
    orl::SaveFID1r(Loaded("new.dat", {3, 4}), 1e-6);
    // A replaced file passes its mode on. The mask of 077 would have cut a new file to 0600, so
    // 0664 shows that the old mode was carried over.
    EXPECT_EQ(Mode(Path("new.1r")), 0664u);
    ::umask(savedMask);
}

// A symbolic link planted under the output's name (a data folder unpacked
// from someone else's archive) is not written through, wherever it leads:
// the save is refused as access denied, the link and the file it names stay.
TEST_F(Writer, ASymbolicLinkAtTheOutputIsRefused) {
    std::filesystem::create_directory(Path("outside"));
    const std::string outside = Write("outside/bashrc", "old\r\n");
    struct Case {
        const char* what;
        std::string target;  // where the link run1.1r leads
    };
    // The link to a missing file matters because a plain open for writing would create outside/new
    // through it. The relative target is resolved from the link's own folder and reaches the same
    // bashrc.
    const Case cases[] = {
        {"an existing file elsewhere", outside},
        {"a file elsewhere that does not exist yet", Path("outside/new")},
        {"a relative link to a file beside it", "outside/bashrc"},
        {"a link loop", "run1.1r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_symlink(c.target, Path("run1.1r"));
        EXPECT_EQ(SaveRole(Loaded("run1.dat", {1, 2}), 1e-6), ErrorRole::AccessDenied);
        EXPECT_TRUE(std::filesystem::is_symlink(Path("run1.1r")));
        EXPECT_EQ(std::filesystem::read_symlink(Path("run1.1r")), c.target);
        EXPECT_EQ(Read(outside), "old\r\n");
        EXPECT_FALSE(std::filesystem::exists(Path("outside/new")));
        EXPECT_EQ(Listing(), "outside run1.1r ");
        // Removes the link itself, not what it names; the next create_symlink would fail on a name
        // still taken.
        std::filesystem::remove(Path("run1.1r"));
    }
    // The message is the role's, as for any other refused target.
    std::filesystem::create_symlink(outside, Path("run1.1r"));
    try {
        orl::SaveFID1r(Loaded("run1.dat", {1, 2}), 1e-6);
        ADD_FAILURE() << "saved through a link";
    } catch (const orl::Error& e) {
        EXPECT_EQ(e.message(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    }
    EXPECT_EQ(Read(outside), "old\r\n");
    EXPECT_EQ(Listing(), "outside run1.1r ");
}

// Every name the file system takes can be saved: the temporary name does
// not grow with the target's.
TEST_F(Writer, LongNamesSave) {
    // Builds a name of count characters, 3 bytes each, cutting at offsets 0, 3 and 6 so that none
    // is split: kana(84) is 252 bytes, and 255 with .1r.
    auto kana = [](int count) {
        const std::string chars = "データ";  // 3 bytes each in UTF-8
        std::string s;
        for (int i = 0; i < count; ++i) s += chars.substr((i % 3) * 3, 3);
        return s;
    };
    struct Case {
        std::string data, output;
    };
    // 255 bytes is the usual limit for one name on Linux file systems. An output name of that
    // length leaves no room for a temporary name made by adding to it.
    const Case cases[] = {
        {std::string(251, 'a') + ".dat", std::string(251, 'a') + ".1r"},  // 255-byte data name
        {std::string(252, 'b'), std::string(252, 'b') + ".1r"},           // 255-byte output name
        {kana(83) + ".dat", kana(83) + ".1r"},
        {kana(84) + ".d", kana(84) + ".1r"},                              // 255-byte output name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.size());
        Write(c.output, "old\r\n");
        EXPECT_EQ(SaveRole(Loaded(c.data, {1, 2}), 1e-6), std::nullopt);
        EXPECT_EQ(Read(Path(c.output)).size(), 2u * 49);
        EXPECT_EQ(Listing(), c.output + " ");
        std::filesystem::remove(Path(c.output));
    }
}

}  // namespace
