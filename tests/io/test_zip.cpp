// Zip files of a Bruker experiment: the layouts the sample sets come in
// (nested folders, a Mac's __MACOSX entries), the processed spectrum alone,
// and the archives refused, each leaving no temporary file behind (with the
// largest allocation each read made).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "core/files.h"
#include "dsp/workcontrol.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/zipfile.h"
#include "io_test_bytes.h"
#include "largest_allocation.h"

namespace {

namespace fs = std::filesystem;
using orl::io::Acquisition;
using orl::io::ReadError;
using orltest::ReadFileBytes;

// The macro has to expand to a string literal supplied by the build. The paths below append
// "/bruker/..." to it, so the value needs no trailing slash.
const std::string kData = ORL_TEST_DATA_DIR;

// One entry of an archive to be made. The two flags default to false, so most lists give just a
// name and the bytes; a test that needs a link or an uncompressed entry sets the flag afterwards
// on the member it picks by index.
struct Member {
    std::string name;
    std::string bytes;
    bool link = false;
    bool stored = false;  // no compression (for the tests that patch the bytes)
};

// Writes the members as a zip file at `path`.
void MakeZip(const std::string& path, const std::vector<Member>& members) {
    // The ASSERT macros need a function returning void, and on failure they leave this helper
    // alone: the calling test goes on and then fails on an archive that is absent or stale.
    int error = 0;
    // Truncating matters because several tests write the same path once per case; without it the
    // new members would be added to those of the case before.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr) << error;
    for (const Member& m : members) {
        // The last argument, 0, leaves the buffer with the caller: libzip keeps a pointer and
        // reads the bytes in zip_close. The members must therefore outlive that call, which the
        // reference parameter ensures here.
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        // The raw flag stores the name as given, with no guess at its encoding. Overwriting is not
        // asked for, so a second member of the same name makes this return a negative index; the
        // test for duplicate names has to go through Renamed instead.
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0) << m.name;
        // A stored entry has its bytes verbatim behind its local header, so a test can change a
        // chosen data byte. In a deflated entry the same change could break the compressed stream
        // before the checksum is ever compared.
        if (m.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        // For an entry marked as made on Unix, the file mode sits in the upper 16 bits of the
        // external attributes, hence the shift. The member's bytes are written as for a plain
        // file; the mode alone makes it a link.
        if (m.link)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    // The archive is written here, not in the calls above, so this is where a write error shows.
    ASSERT_EQ(zip_close(z), 0);
}

// Sets the uncompressed size that the local and central headers of `name`
// declare.
std::string DeclareSize(std::string zip, const std::string& name, std::uint32_t size) {
    // Zip headers are little-endian, so the lowest byte goes first: 65536 (0x00010000) is written
    // as 00 00 01 00.
    auto put = [&](std::size_t at) {
        for (int k = 0; k < 4; ++k) zip[at + static_cast<std::size_t>(k)] = static_cast<char>((size >> (8 * k)) & 0xFF);
    };
    // Reads a little-endian 16-bit field: bytes 05 00 give 5. The casts through unsigned char keep
    // a byte of 0x80 or more from being sign-extended into the upper bits.
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    int patched = 0;
    // A central header has 46 fixed bytes before its name and a local one 30, so this bound keeps
    // every fixed offset used below inside the string. No real header is missed, since a name or
    // further records follow those bytes.
    for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
        // Matching signature, name and name length together keeps "1/fid" from also matching an
        // entry such as "1/fid2". In the local header the name length is at offset 26 and the
        // uncompressed size at 22; in the central header they are at 28 and 24.
        if (zip.compare(at, 4, std::string("PK\3\4", 4)) == 0 && zip.compare(at + 30, name.size(), name) == 0 &&
            u16(at + 26) == name.size()) {
            put(at + 22);
            ++patched;
        } else if (zip.compare(at, 4, std::string("PK\1\2", 4)) == 0 &&
                   zip.compare(at + 46, name.size(), name) == 0 && u16(at + 28) == name.size()) {
            put(at + 24);
            ++patched;
        }
    }
    // One local and one central header. The compressed data and its size stay as they were, so the
    // entry really inflates to more or less than it now declares.
    EXPECT_EQ(patched, 2);
    return zip;
}

// The zip file with every `from` in it (an entry's name in its headers)
// replaced by `to`, of the same length: entries of one name, which libzip
// does not write.
std::string Renamed(std::string zip, const std::string& from, const std::string& to) {
    int replaced = 0;
    // Equal lengths keep the offsets recorded in the archive valid. The search resumes behind the
    // replaced text, so it ends even if `to` contains `from`.
    for (std::size_t at = zip.find(from); at != std::string::npos;
         at = zip.find(from, at + to.size())) {
        zip.replace(at, from.size(), to);
        ++replaced;
    }
    // The name stands once in the local header and once in the central directory. Another count
    // means that the text also occurred elsewhere, or not at all, and the archive is not the one
    // intended.
    EXPECT_EQ(replaced, 2);
    return zip;
}

// Points TMPDIR at an empty folder inside the test's scratch folder, so whatever a read leaves
// there can be listed. The archives are written beside that folder, not in it, and so are not
// counted as left behind.
class ZipTest : public orltest::TempDirTest {
protected:
    void SetUp() override {
        orltest::TempDirTest::SetUp();
        fs::create_directory(Path("tmp"));
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may not survive a change of the variable. The flag tells a variable that was unset from
        // one set to an empty text, so that TearDown can restore either.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        ::setenv("TMPDIR", Path("tmp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        orltest::TempDirTest::TearDown();
    }

    // What the reader left in TMPDIR: nothing, after any read.
    std::string LeftBehind() const {
        std::string names;
        // Lists the top level without sorting, which is enough for the callers: they compare with
        // an empty text or look at the first name's beginning.
        for (const auto& e : fs::directory_iterator(Path("tmp"))) names += e.path().filename().string() + " ";
        return names;
    }

    // The files under TMPDIR (each "NAME/PATH" below its orlinde-zip-*
    // folder), sorted, each followed by a space.
    std::string TempFiles() const {
        std::vector<std::string> v;
        for (const auto& e : fs::recursive_directory_iterator(Path("tmp")))
            if (e.is_regular_file()) {
                // Drops the first path component, whose ending differs from run to run:
                // "orlinde-zip-ab/pdata/1/procs" becomes "pdata/1/procs". For a file directly in
                // TMPDIR, find gives npos, npos + 1 wraps to 0, and the whole name is kept.
                const std::string rel = fs::relative(e.path(), Path("tmp")).string();
                v.push_back(rel.substr(rel.find('/') + 1));
            }
        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed text.
        std::sort(v.begin(), v.end());
        std::string names;
        for (const auto& n : v) names += n + " ";
        return names;
    }

    std::string oldTmp_;
    bool hadTmp_ = false;
};

// The committed aspirin experiment under `prefix` in the archive.
std::vector<Member> Aspirin(const std::string& prefix) {
    const std::string dir = kData + "/bruker/aspirin-1h/1/";
    // The prefix is joined as it is, so it must be empty or end in a slash. The order counts too:
    // the refusal test changes the fid as element 1.
    return {{prefix + "acqus", ReadFileBytes(dir + "acqus")},
            {prefix + "fid", ReadFileBytes(dir + "fid")},
            {prefix + "pdata/1/procs", ReadFileBytes(dir + "pdata/1/procs")},
            {prefix + "pdata/1/title", ReadFileBytes(dir + "pdata/1/title")}};
}

// Takes the left list by value, so the operands stay unchanged, and keeps the order: the entries
// of `b` come last in the archive.
std::vector<Member> operator+(std::vector<Member> a, const std::vector<Member>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ZipTest, ExperimentInTheLayoutsOfTheSampleSets) {
    // The same experiment read from its folder is the yardstick: the zip has to give equal values,
    // parameters and warnings, whatever these are.
    const Acquisition folder = orl::io::Open(kData + "/bruker/aspirin-1h/1");
    // None of these entries may change the result: some would add an experiment or stand in for
    // the fid, others offer a processed spectrum or a processing folder without a number.
    const std::vector<Member> mac = {
        {"__MACOSX/aspirin/1/._acqus", "\0\5\26\7junk"},
        {"__MACOSX/aspirin/other/acqus", "##$TD= 2\n"},  // would be a second experiment
        {"aspirin/1/._fid", "junk"},
        {"aspirin/1/.DS_Store", "junk"},
        {"aspirin/1/pdata/1/1r", "never unpacked: there is a fid"},
        {"aspirin/1/pdata/x/procs", "not a processing folder"},
    };
    struct Case {
        const char* what;
        std::vector<Member> members;
    };
    const Case cases[] = {
        {"at the top", Aspirin("")},
        {"in its folder", Aspirin("1/")},
        {"nested, with a Mac's entries", Aspirin("aspirin/1/") + mac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = Path("aspirin.zip");
        MakeZip(zip, c.members);
        const Acquisition a = orl::io::Open(zip);
        EXPECT_EQ(a.formatName, "Bruker FID");
        // The source is the archive the user chose, not the temporary folder its files were
        // unpacked to.
        EXPECT_EQ(a.sourcePath, zip);
        EXPECT_EQ(a.values, folder.values);
        EXPECT_EQ(a.dwellSeconds, folder.dwellSeconds);
        EXPECT_EQ(a.carrierPpm, folder.carrierPpm);
        EXPECT_EQ(a.groupDelayPoints, folder.groupDelayPoints);
        EXPECT_EQ(a.title, folder.title);
        EXPECT_EQ(a.warnings, folder.warnings);
        EXPECT_EQ(LeftBehind(), "");
    }
}

TEST_F(ZipTest, ProcessedSpectrumWithoutFid) {
    const std::string dir = kData + "/bruker/coffee-99999/";
    const Acquisition folder = orl::io::Open(dir + "pdata/1");
    const std::string zip = Path("coffee.zip");
    // There is no fid member, which is what makes the reader turn to 1r; the same archive with a
    // fid would be read as an FID.
    MakeZip(zip, {{"c/99999/acqus", ReadFileBytes(dir + "acqus")},
                  {"c/99999/pdata/1/procs", ReadFileBytes(dir + "pdata/1/procs")},
                  {"c/99999/pdata/1/1r", ReadFileBytes(dir + "pdata/1/1r")},
                  {"c/99999/pdata/1/title", ReadFileBytes(dir + "pdata/1/title")}});
    const Acquisition a = orl::io::Open(zip);
    EXPECT_EQ(a.formatName, "Bruker processed spectrum");
    EXPECT_EQ(a.domain, orl::io::DataDomain::kFrequency);
    EXPECT_EQ(a.sourcePath, zip);
    EXPECT_EQ(a.values, folder.values);
    EXPECT_EQ(a.carrierPpm, folder.carrierPpm);
    EXPECT_EQ(a.nucleus, "1H");
    EXPECT_EQ(a.title, folder.title);
    EXPECT_EQ(a.warnings, folder.warnings);
    EXPECT_EQ(LeftBehind(), "");
}

TEST_F(ZipTest, RefusalsSayWhyAndLeaveNothing) {
    const std::string fid = ReadFileBytes(kData + "/bruker/aspirin-1h/1/fid");
    const std::string acqus = ReadFileBytes(kData + "/bruker/aspirin-1h/1/acqus");
    std::vector<Member> linked = Aspirin("1/");
    linked[1].link = true;
    std::vector<Member> storedFid = Aspirin("1/");
    storedFid[1].stored = true;
    std::vector<Member> bomb = Aspirin("1/");
    // 4 MiB of zeros deflate to a few kilobytes. With the declared size patched to 65536, the
    // reader meets the excess only while inflating.
    bomb[1].bytes = std::string(1 << 22, '\0');
    // An empty `limits` keeps the defaults of ZipLimits. Given numbers are, in order, the most
    // entries, the most bytes of one entry and the most bytes together: {100, 1000, 1u << 30}
    // refuses acqus with its 7857 bytes. `patch` is a plain function pointer, so its lambdas
    // cannot capture; null leaves the archive as written.
    struct Case {
        const char* what;
        std::vector<Member> members;
        orl::io::ZipLimits limits;
        std::string message;  // after "ZIP: "
        std::string (*patch)(const std::string&);
    };
    const Case cases[] = {
        {"no experiment",
         {{"readme.txt", "hello"}, {"1/pdata/1/1r", "x"}},
         {},
         "the zip file holds no Bruker experiment (no acqus file)",
         nullptr},
        {"several experiments",
         {{"a/10/acqus", acqus}, {"a/20/acqus", acqus}, {"b/acqus", acqus}},
         {},
         "the zip file holds several experiments (a/10, a/20, b); unpack it and open one of them",
         nullptr},
        {"2D",
         Aspirin("1/") + std::vector<Member>{{"1/ser", "x"}},
         {},
         "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D data are read",
         nullptr},
        {"a name climbing out",
         Aspirin("1/") + std::vector<Member>{{"1/../../acqus", "x"}},
         {},
         "the zip file holds an entry named '1/../../acqus', which leads out of its folder; it is "
         "not read",
         nullptr},
        {"an absolute name",
         {{"/etc/acqus", acqus}},
         {},
         "the zip file holds an entry named '/etc/acqus', which leads out of its folder; it is not "
         "read",
         nullptr},
        {"a link", linked, {}, "'1/fid': the entry is a link, which is not followed", nullptr},
        {"too many entries",
         Aspirin("1/"),
         {3, 1u << 30, 1u << 30},
         "the zip file holds 4 entries, more than the 3 this program looks at",
         nullptr},
        {"a file too large",
         Aspirin("1/"),
         {100, 1000, 1u << 30},
         "'1/acqus': the entry is too large (7857 bytes unpacked; at most 1000 are read)",
         nullptr},
        {"too large together",
         Aspirin("1/"),
         {100, 1u << 20, 20000},
         "'1/fid': the experiment's files are too large together (more than 20000 bytes unpacked)",
         nullptr},
        {"inflating past its declared size",
         bomb,
         {},
         "'1/fid': the entry unpacks to more than the 65536 bytes it declares",
         [](const std::string& z) { return DeclareSize(z, "1/fid", 65536); }},
        {"a damaged entry",
         storedFid,
         {},
         "'1/fid': CRC error",
         [](const std::string& z) {
             std::string d = z;
             // The first "1/fid" is the name in the local header; 5 skips the name and 1000 lands
             // well inside the stored data. Flipping one bit there leaves all sizes right, so the
             // checksum is what has to catch it.
             const std::size_t at = d.find("1/fid") + 5 + 1000;
             d[at] = static_cast<char>(d[at] ^ 1);
             return d;
         }},
        {"an empty zip file",
         {{"x", "x"}},
         {},
         "the zip file is empty: it holds no data set",
         [](const std::string&) { return std::string("PK\5\6", 4) + std::string(18, '\0'); }},
        {"two entries of one name",
         Aspirin("1/") + std::vector<Member>{{"1/fiQ", "other"}},
         {},
         "the zip file holds two entries named '1/fid', and which of them is meant is not known; "
         "it is not read",
         [](const std::string& z) { return Renamed(z, "1/fiQ", "1/fid"); }},
        {"the Bruker reader's refusal",
         {{"1/acqus", "##$SW_h= 1000\n##$BYTORDA= 0\n"}, {"1/fid", fid}},
         {},
         "acqus has no TD",
         nullptr},
        {"the Bruker reader's refusal of a file",
         {{"1/acqus", acqus}, {"1/fid", ""}},
         {},
         "the fid file holds no complete point (0 bytes)",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = Path("bad.zip");
        MakeZip(zip, c.members);
        if (c.patch) Write("bad.zip", c.patch(ReadFileBytes(zip)));
        // Created after the archive is made and patched, so that the large buffers of that work
        // are not charged to the read.
        orltest::LargestAllocation largest;
        try {
            // Called directly rather than through Open, to pass the limits of the case.
            orl::io::ReadBrukerZip(orl::io::OpenDataFile(zip), zip, orl::dsp::WorkControl(), c.limits);
            // ADD_FAILURE does not leave the test, so the check for leftover files and the
            // remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const ReadError& e) {
            // The whole message is compared. It begins with the zip's path even where the Bruker
            // reader refused an unpacked file, so no temporary path may show in it.
            EXPECT_EQ(std::string(e.what()), zip + ": " + c.message);
        }
        // The 1 MiB bound lies below the 4 MiB the inflating entry really holds, so a reader that
        // made room for all of it would fail here.
        EXPECT_LE(largest.bytes(), 1u << 20);
        EXPECT_EQ(LeftBehind(), "");
    }
}

// Only the files read are unpacked, however many processing folders the
// zip holds: seen in TMPDIR while the experiment is read.
TEST_F(ZipTest, OnlyTheFilesReadAreUnpacked) {
    const std::string dir = kData + "/bruker/coffee-99999/";
    const std::string procs = ReadFileBytes(dir + "pdata/1/procs");
    const std::string spectrum = ReadFileBytes(dir + "pdata/1/1r");
    std::vector<Member> many;
    // Numbers 10 to 2999 give 2990 folders that have procs but no 1r. Starting at 10 avoids the
    // folders 1, 2, 3 and 7 used below, whose procs would otherwise clash.
    for (int n = 10; n < 3000; ++n)
        many.push_back({"e/1/pdata/" + std::to_string(n) + "/procs", "##$SI= 4\n"});
    struct Case {
        const char* what;
        std::vector<Member> members;
        std::string unpacked;
    };
    // In the first case the fid wins over the spectrum in folder 2. In the second, folder 1 has
    // the lowest number but no 1r, and 7 is listed before 3, so neither the lowest number alone
    // nor the archive's order gives the expected 3.
    const Case cases[] = {
        {"a fid beside many processing folders",
         Aspirin("e/1/") + many + std::vector<Member>{{"e/1/pdata/2/1r", spectrum}},
         "acqus fid pdata/1/procs pdata/1/title "},
        {"the spectrum of the lowest-numbered folder that has one",
         std::vector<Member>{{"e/1/acqus", ReadFileBytes(dir + "acqus")},
                             {"e/1/pdata/1/title", "no spectrum here"},
                             {"e/1/pdata/7/procs", procs},
                             {"e/1/pdata/7/1r", spectrum},
                             {"e/1/pdata/3/procs", procs},
                             {"e/1/pdata/3/1r", spectrum},
                             {"e/1/pdata/3/title", "three"}} +
             many,
         "acqus pdata/3/1r pdata/3/procs pdata/3/title "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = Path("many.zip");
        MakeZip(zip, c.members);
        std::string seen;
        orl::dsp::WorkControl control;
        // The callback runs in the middle of the read, while the unpacked files still exist; the
        // first listing that is not empty is kept. If progress were never reported, `seen` would
        // stay empty and the comparison below would fail.
        control.progress = [&](double) {
            if (seen.empty()) seen = TempFiles();
        };
        const Acquisition a = orl::io::ReadBrukerZip(orl::io::OpenDataFile(zip), zip, control);
        EXPECT_FALSE(a.values.empty());
        EXPECT_EQ(seen, c.unpacked);
        EXPECT_EQ(LeftBehind(), "");
    }
}

// A Mac's resource forks and folder records never count, also for the
// name of the experiment inside the zip file.
TEST_F(ZipTest, MacEntriesAreIgnored) {
    for (const char* name : {"__MACOSX/", "__MACOSX/s/1/acqus", "s/1/._acqus", "._acqus", "s/._1"})
        EXPECT_TRUE(orl::io::IgnoredZipEntry(name)) << name;
    // Near misses that must count: __MACOSX is ignored as the top folder but not deeper down, and
    // a name is ignored for beginning with "._", not for a dot alone.
    for (const char* name :
         {"s/1/acqus", "acqus", "MACOSX/acqus", "s/__MACOSX/acqus", "s/1/.acqus"})
        EXPECT_FALSE(orl::io::IgnoredZipEntry(name)) << name;
}

// SIGTERM or SIGINT while a zip file is read (its files unpacked) removes
// the temporary folder: a child process reads the zip and waits in the
// middle of the read for the signal, which the test sends.
TEST_F(ZipTest, SignalMidReadLeavesNoTemporaryFolder) {
    const std::string zip = Path("aspirin.zip");
    MakeZip(zip, Aspirin("a/1/"));
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        int ready[2];
        // The child writes to ready[1] and the parent reads from ready[0]. The pipe is made before
        // the fork so that both processes hold it.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Installed in the child alone, so the test process keeps its own signal handling. The
            // child inherits TMPDIR, which lets the parent see its temporary folder.
            orl::RemoveTempFileOnTermSignals();
            orl::dsp::WorkControl control;
            control.progress = [&](double) {
                const char byte = 1;
                // This byte tells the parent that the read is under way. The child then stays
                // here, and pause stands in a loop because it returns after a signal whose handler
                // returns.
                if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
                for (;;) ::pause();
            };
            // Reaching the end means that the read finished or threw without stopping in the
            // callback. The child then leaves by _exit with code 2, so that it runs neither the
            // remaining tests nor the fixture's teardown on the shared folder.
            try {
                orl::io::ReadBrukerZip(orl::io::OpenDataFile(zip), zip, control);
            } catch (...) {
            }
            ::_exit(2);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child is in mid-read. Since the parent has closed its own write end, a
        // child that ends early gives end of file, 0 bytes, instead of a wait without end.
        const bool midRead = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(midRead);
        // Listed before the signal is sent, to prove that there was a folder to remove; otherwise
        // the empty listing at the end would show nothing.
        const std::string during = LeftBehind();
        ::kill(child, sig);
        int status = 0;
        // Waiting for the child's end makes sure its cleanup is over before the folder is listed
        // again, and leaves no zombie process.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child has to die of the signal itself, not exit normally after cleaning up, so that
        // whoever started it sees the true cause. Exit codes 2 and 3 from above fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(during.rfind("orlinde-zip-", 0), 0u) << during;
        EXPECT_EQ(LeftBehind(), "");
    }
}

TEST_F(ZipTest, RecognisedByItsFirstBytes) {
    // The extension plays no part: an archive named data.bin is read as a zip.
    MakeZip(Path("data.bin"), Aspirin("1/"));
    EXPECT_EQ(orl::io::Open(Path("data.bin")).formatName, "Bruker FID");
    // The right signature with no directory behind it: the file is taken for a zip and refused as
    // one, not tried as text.
    Write("fake.zip", std::string("PK\3\4", 4) + std::string(100, 'x'));
    try {
        orl::io::Open(Path("fake.zip"));
        ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
        // Only the beginning is compared, since the reason in the brackets is not fixed by this
        // test.
        EXPECT_EQ(std::string(e.what()).rfind(Path("fake.zip") + ": not a zip file this program reads (", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(orl::io::LooksLikeZip(std::string("PK\3\4", 4)));
    EXPECT_FALSE(orl::io::LooksLikeZip("PK"));
    // An empty archive is a zip file too, refused as one (not taken for text).
    EXPECT_TRUE(orl::io::LooksLikeZip(std::string("PK\5\6", 4)));
    // The end-of-directory record alone, 4 bytes of signature and 18 zero bytes, is a complete
    // archive of no entries.
    Write("empty.zip", std::string("PK\5\6", 4) + std::string(18, '\0'));
    try {
        orl::io::Open(Path("empty.zip"));
        ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  Path("empty.zip") + ": the zip file is empty: it holds no data set");
    }
}

// The experiments a zip file lists, as the search for data sets under a
// folder counts them: one, two, none beside the Mac's copies, or no zip.
TEST_F(ZipTest, ExperimentsCountedForTheSearch) {
    MakeZip(Path("one.zip"), Aspirin("sample/1/") + std::vector<Member>{{"__MACOSX/sample/1/._acqus", "x"}});
    MakeZip(Path("two.zip"), Aspirin("a/1/") + Aspirin("b/1/"));
    MakeZip(Path("none.zip"), {{"readme.txt", "nothing"}});
    Write("fake.zip", std::string("PK\3\4", 4) + std::string(100, 'x'));
    EXPECT_EQ(orl::io::ZipExperimentCount(Path("one.zip")), 1u);
    EXPECT_EQ(orl::io::ZipExperimentCount(Path("two.zip")), 2u);
    EXPECT_EQ(orl::io::ZipExperimentCount(Path("none.zip")), 0u);
    // A file that cannot be read as a zip, or does not exist, counts as 0 and must not throw, so
    // that one bad file does not end a search.
    EXPECT_EQ(orl::io::ZipExperimentCount(Path("fake.zip")), 0u);
    EXPECT_EQ(orl::io::ZipExperimentCount(Path("missing.zip")), 0u);
}

// The real archives of the sample sets, when they are unpacked here.
TEST_F(ZipTest, SampleSets) {
    const char* env = std::getenv("ORL_BRUKER_SAMPLES");
    // A variable set to an empty text is treated like one not set.
    const std::string dir = std::string(env && *env ? env : "/tmp/bruker/package/data") + "/zipped/";
    // One archive stands for the whole set: if it is there, the others are expected too, and a
    // missing one fails its case.
    if (!fs::exists(dir + "strychnine-1h.zip")) GTEST_SKIP() << "the Bruker sample zips are not unpacked here";
    struct Case {
        const char* file;
        std::string outcome;  // the format's name, or the message after "ZIP: "
    };
    const Case cases[] = {
        {"aspirin-1h.zip", "Bruker FID"},
        {"naphtoicAcid-1h.zip", "Bruker FID"},
        {"strychnine-1h.zip", "Bruker FID"},
        {"aspirin-1h-processed.zip", "Bruker processed spectrum"},
        {"t1rho-1H.zip", "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D data are read"},
        {"cyclosporin/cyclosporin_cosy.zip", "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D data are read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string zip = dir + c.file;
        std::string outcome;
        try {
            const Acquisition a = orl::io::Open(zip);
            outcome = a.formatName;
            EXPECT_FALSE(a.values.empty());
        } catch (const ReadError& e) {
            // Cuts off the path and the ": " behind it, so that the table can hold a format name
            // or a bare message in the same field.
            outcome = std::string(e.what()).substr(zip.size() + 2);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(LeftBehind(), "");
    }
}

}  // namespace
