/*
 * Checks settings file handling from outside, mostly by comparing exact bytes on disk. Parsing of
 * integers and paths is tested as plain functions with tables of cases, without touching the disk.
 * The file tests each get their own temporary directory, put raw text there, read or write through
 * IniFile, and then compare the returned values and the resulting file. The failure tests block a
 * write by permissions, by an impossible path or by a size limit, and then mostly check that the
 * old content has survived. Tests that change permissions or process limits have to put them back,
 * because the clean-up or later tests depend on them.
 */
#include "shell/inifile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/errors.h"

namespace orl {
namespace {

// ---------------------------------------------------------------------------
// Integer values

struct IntCase {
    // Passed to the parser exactly as it stands, so blanks inside the quotes are part of the case.
    const char* text;
    bool parses;
    // Compared only when parses is true; the 0 in the failing rows is a filler.
    std::int32_t value;
};

TEST(ParseSettingsInteger, Table) {
    // Hex digits give a 32-bit pattern, so 0xFFFFFFFF is accepted as -1, while decimal text must
    // lie in the signed range, so 2147483648 fails. Hex is limited by value and not by digit
    // count: $000000001 has nine digits and gives 1, but $1FFFFFFFF needs 33 bits and fails.
    // Leading spaces are allowed before a decimal number; a leading tab or a trailing space is
    // not. The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit in an int.
    const IntCase cases[] = {
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"0xFFFFFFFF", true, -1},
        {"$80000000", true, -2147483647 - 1},
        {"$7FFFFFFF", true, 2147483647},
        {"$000000001", true, 1},
        {"$1FFFFFFFF", false, 0},
        {"1F", false, 0},
        {"0x", false, 0},
        {"0X", false, 0},
        {"$", false, 0},
        {"-$10", false, 0},
        {"+$10", false, 0},
        {"0x-1", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {" 12", true, 12},
        {"12 ", false, 0},
        {"\t12", false, 0},
        {"+5", true, 5},
        {"-0", true, 0},
        {"007", true, 7},
        {"+", false, 0},
        {"-", false, 0},
        {"+-5", false, 0},
        {"1.0", false, 0},
        {" 0x10", false, 0},  // the prefix only counts at the very start
        {"0", true, 0},
    };
    for (const IntCase& c : cases) {
        // The quotes make the empty and blank-only cases visible in a failure message.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // No row expects 12345, so a parser that reports success without storing a result is
        // caught.
        std::int32_t v = 12345;
        EXPECT_EQ(ParseSettingsInteger(c.text, v), c.parses);
        // What v holds after a failed parse is left open here; callers should not rely on it.
        if (c.parses) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// ---------------------------------------------------------------------------
// Paths

TEST(SettingsPathForExecutable, ReplacesOrAppendsTheExtension) {
    // Only a dot after the last slash starts an extension, so /a/b.d/prog gets .ini appended
    // instead of losing part of its directory. With several dots just the last part is replaced,
    // and a bare trailing dot counts as an empty extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/prog", "/a/b/prog.ini"},
        {"/a/b.d/prog", "/a/b.d/prog.ini"},
        {"/a/prog.x.y", "/a/prog.x.ini"},
        {"/a/prog.exe", "/a/prog.ini"},
        {"/a/prog.", "/a/prog.ini"},
        {"prog", "prog.ini"},
        {"prog.bin", "prog.ini"},
    };
    for (const auto& [exe, ini] : cases) EXPECT_EQ(SettingsPathForExecutable(exe), ini) << exe;
}

TEST(ExtractFileDir, DropsTheLastSeparatorUnlessItIsARoot) {
    // The separator is dropped from /data/run1.dat, but kept when nothing stands before it
    // (/run1.dat gives /) or when another separator does (/a//b gives /a//). A path that ends in a
    // slash loses just that slash, and one without a slash gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/run1.dat", "/data"},
        {"/data/sub/run1.dat", "/data/sub"},
        {"/run1.dat", "/"},
        {"//x", "//"},
        {"/a//b", "/a//"},
        {"/data/", "/data"},
        {"run1.dat", ""},
        {"", ""},
    };
    for (const auto& [path, dir] : cases) EXPECT_EQ(ExtractFileDir(path), dir) << path;
}

// ---------------------------------------------------------------------------
// Files

class IniFileTest : public ::testing::Test {
protected:
    // Creates the directory but no settings file, so a test that does not call Put starts with the
    // file missing.
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/orlinde-ini-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/orlinde.ini";
    }
    // Owner access is given back first, since a test may have left the directory at 0500, where
    // its entries cannot be removed.
    void TearDown() override {
        ::chmod(dir_.c_str(), 0700);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Replaces any earlier content. Binary mode keeps the line ends as given, and the temporary
    // stream is closed at the end of the statement, so the bytes are in the file before the caller
    // goes on.
    void Put(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
    }
    // Returns the raw bytes, line ends included. A file that is missing or cannot be read gives an
    // empty string.
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the directory other than the settings file (left-over
    // temporary files).
    int StrayFiles() const {
        int n = 0;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name != "orlinde.ini") ++n;
            }
            ::closedir(d);
        }
        return n;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(IniFileTest, DefaultsWhenFileSectionOrKeyIsMissing) {
    // Created while there is no file and used again after Put below, so the object has to notice
    // content that appears after its first reads.
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Input", "dw value", "4.0"), "4.0");
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 448);

    Put("[Input]\r\nhow to=1\r\n");
    EXPECT_EQ(ini.ReadString("Input", "dw value", "4.0"), "4.0");    // key missing
    EXPECT_EQ(ini.ReadString("Directory", "Path", "x"), "x");         // section missing
    EXPECT_EQ(ini.ReadInteger("Global", "how to", 0), 0);             // key in another section
    EXPECT_EQ(ini.ReadInteger("Input", "how to", 0), 1);
}

TEST_F(IniFileTest, MissingAndMalformedIntegersGiveTheDefault) {
    // The value "12 " is accepted here although ParseSettingsInteger refuses "12 ", because the
    // blanks are gone before the number is parsed. "-$10" stays malformed and gives the default.
    Put("[Global]\nWidth=\nHeight=12 \nPosition Left=0x1F\nPosition Top=-$10\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 448);
    EXPECT_EQ(ini.ReadInteger("Global", "Height", 367), 12);  // blanks around the value are trimmed
    EXPECT_EQ(ini.ReadInteger("Global", "Position Left", 300), 31);
    EXPECT_EQ(ini.ReadInteger("Global", "Position Top", 100), 100);
}

TEST_F(IniFileTest, EmptyValueIsNotTheDefault) {
    // Unlike an integer, where an empty value falls back to the default, an empty string is a
    // valid stored value.
    Put("[Directory]\nPath=\n");
    EXPECT_EQ(IniFile(path_).ReadString("Directory", "Path", "dflt"), "");
}

TEST_F(IniFileTest, LongValuesAreCutTo1023Characters) {
    const std::string longValue(1030, 'a');
    IniFile ini(path_);
    ini.WriteString("Directory", "Path", longValue);
    EXPECT_NE(Get().find(longValue), std::string::npos);  // written whole
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), std::string(1023, 'a'));

    // Exactly at the limit, so nothing may be cut; this catches an off-by-one in the length check.
    const std::string exact(1023, 'b');
    ini.WriteString("Directory", "Path", exact);
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), exact);

    // A cut inside a multi-byte UTF-8 character drops the character.
    const std::string utf8 = std::string(1022, 'c') + "\xc3\xa9";  // ...cé
    // The limit counts bytes: 1022 letters plus a two-byte character make 1024. Cutting at 1023
    // would leave half of the character, so the result stops at 1022.
    ini.WriteString("Directory", "Path", utf8);
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), std::string(1022, 'c'));
}

TEST_F(IniFileTest, RoundTripOfTheEightKeys) {
    IniFile ini(path_);
    ini.WriteString("Directory", "Path", "/home/user/nmr data");
    ini.WriteInteger("Directory", "Filter", 2);
    ini.WriteInteger("Global", "Position Left", -8);
    ini.WriteInteger("Global", "Position Top", 0);
    ini.WriteInteger("Global", "Width", 1936);
    ini.WriteInteger("Global", "Height", -2147483647 - 1);
    ini.WriteInteger("Input", "how to", -1);
    ini.WriteString("Input", "dw value", "12.5");

    // Sections appear in the order of their first write, with one blank line between them, and
    // keys in the order they were added within their section.
    EXPECT_EQ(Get(),
              "[Directory]\r\nPath=/home/user/nmr data\r\nFilter=2\r\n\r\n"
              "[Global]\r\nPosition Left=-8\r\nPosition Top=0\r\nWidth=1936\r\n"
              "Height=-2147483648\r\n\r\n"
              "[Input]\r\nhow to=-1\r\ndw value=12.5\r\n");

    // A second object makes sure that the values come from the file and not from anything the
    // writing object may hold.
    IniFile again(path_);
    EXPECT_EQ(again.ReadString("Directory", "Path", ""), "/home/user/nmr data");
    EXPECT_EQ(again.ReadInteger("Directory", "Filter", 1), 2);
    EXPECT_EQ(again.ReadInteger("Global", "Position Left", 300), -8);
    EXPECT_EQ(again.ReadInteger("Global", "Position Top", 100), 0);
    EXPECT_EQ(again.ReadInteger("Global", "Width", 448), 1936);
    EXPECT_EQ(again.ReadInteger("Global", "Height", 367), -2147483647 - 1);
    EXPECT_EQ(again.ReadInteger("Input", "how to", 0), -1);
    EXPECT_EQ(again.ReadString("Input", "dw value", "4.0"), "12.5");

    // Writing everything again changes values in place: same layout.
    again.WriteString("Directory", "Path", "");
    again.WriteInteger("Input", "how to", 1);
    EXPECT_EQ(Get(),
              "[Directory]\r\nPath=\r\nFilter=2\r\n\r\n"
              "[Global]\r\nPosition Left=-8\r\nPosition Top=0\r\nWidth=1936\r\n"
              "Height=-2147483648\r\n\r\n"
              "[Input]\r\nhow to=1\r\ndw value=12.5\r\n");
    // A temporary file used during the writes must be gone after they succeed.
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, ReadsWindowsProfileStyle) {
    // Section and key names match whatever their case, and blanks around the brackets, names,
    // equals sign and value are ignored, tabs included. Blanks inside a value stay, as in "run 1".
    Put("; written elsewhere\r\n"
        "[directory]\r\n"
        "path = C:\\data\\run 1\r\n"
        "  FILTER=2\r\n"
        "\r\n"
        " [ GLOBAL ] \r\n"
        "Position left\t=\t 260 \r\n"
        "WIDTH=500");  // no final line end
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), "C:\\data\\run 1");
    EXPECT_EQ(ini.ReadInteger("Directory", "Filter", 1), 2);
    EXPECT_EQ(ini.ReadInteger("Global", "Position Left", 300), 260);
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 500);
}

TEST_F(IniFileTest, LineEndsOfAllKinds) {
    // LF only, CR only and mixed line ends; a lone CR ends a line.
    Put("[Input]\rhow to=1\r\rdw value=7.5\n[Global]\r\nWidth=10\n\r");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Input", "how to", 0), 1);
    EXPECT_EQ(ini.ReadString("Input", "dw value", ""), "7.5");
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 10);

    // Writing one key turns the line ends of the whole file into CR LF. The final "\n\r" counts as
    // two line ends, which leaves an empty line after Width=10; the new key goes before that empty
    // line, next to the other keys.
    ini.WriteInteger("Global", "Height", 20);
    EXPECT_EQ(Get(), "[Input]\r\nhow to=1\r\n\r\ndw value=7.5\r\n[Global]\r\nWidth=10\r\nHeight=20\r\n\r\n");
}

TEST_F(IniFileTest, CommentsAndGarbageAreIgnoredAndKept) {
    const std::string original =
        "stray=before any section\r\n"
        "[Input]\r\n"
        "; how to=1\r\n"
        "garbage line\r\n"
        "[broken section\r\n"
        "=no key\r\n"
        "how to=0\r\n";
    Put(original);
    IniFile ini(path_);
    // A key above the first section header cannot be reached, not even with an empty section name.
    EXPECT_EQ(ini.ReadString("", "stray", "d"), "d");
    // The header without a closing bracket does not start a new section, so the key below it still
    // belongs to Input.
    EXPECT_EQ(ini.ReadInteger("Input", "how to", 5), 0);
    EXPECT_EQ(ini.ReadString("Input", "garbage line", "d"), "d");
    EXPECT_EQ(ini.ReadString("Input", "; how to", "d"), "d");

    ini.WriteInteger("Input", "how to", 1);
    std::string expected = original;
    // The search text includes the value 0, so it skips the commented "how to=1" line and changes
    // just the real key.
    expected.replace(expected.find("how to=0"), 8, "how to=1");
    EXPECT_EQ(Get(), expected);
}

TEST_F(IniFileTest, DuplicateSectionsAndKeys) {
    Put("[Global]\r\n"
        "Width=1\r\n"
        "width=2\r\n"
        "\r\n"
        "[Input]\r\n"
        "how to=1\r\n"
        "\r\n"
        "[global]\r\n"
        "Width=3\r\n"
        "Height=4\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 1);   // first occurrence wins
    EXPECT_EQ(ini.ReadInteger("Global", "Height", 0), 4);  // later block of the same section

    // Writes change what the reads found, and new keys join the first block.
    ini.WriteInteger("Global", "Width", 10);
    ini.WriteInteger("Global", "Height", 40);
    // Height was changed in the later block because it already exists there. Position Top exists
    // nowhere, so it is added to the first block, after its last key and before the blank line.
    ini.WriteInteger("Global", "Position Top", 5);
    EXPECT_EQ(Get(),
              "[Global]\r\n"
              "Width=10\r\n"
              "width=2\r\n"
              "Position Top=5\r\n"
              "\r\n"
              "[Input]\r\n"
              "how to=1\r\n"
              "\r\n"
              "[global]\r\n"
              "Width=3\r\n"
              "Height=40\r\n");
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 10);
    EXPECT_EQ(ini.ReadInteger("Global", "Height", 0), 40);
    EXPECT_EQ(ini.ReadInteger("Global", "Position Top", 0), 5);
}

TEST_F(IniFileTest, ValuesAreWrittenUnchangedUpToALineBreak) {
    IniFile ini(path_);
    // Quotes, semicolons and equals signs have no special meaning inside a value and come back as
    // written.
    ini.WriteString("Input", "dw value", "\"4.0\" ; =x");
    EXPECT_EQ(ini.ReadString("Input", "dw value", ""), "\"4.0\" ; =x");

    // A line break cannot stand in a value: the value ends before it, and no
    // extra line (here a fake section) gets into the file.
    ini.WriteString("Input", "dw value", "4.0\r\n[Global]\r\nWidth=1");
    // The explicit length of 4 keeps the zero byte in the string; a plain literal would end at it.
    // The value is cut there as at a line break, so /a is stored.
    ini.WriteString("Directory", "Path", std::string("/a\0b", 4));
    EXPECT_EQ(Get(), "[Input]\r\ndw value=4.0\r\n\r\n[Directory]\r\nPath=/a\r\n");
}

TEST_F(IniFileTest, WriteKeepsTheFileMode) {
    Put("[Input]\r\nhow to=0\r\n");
    // If a write puts a new file in place of the old one, the mode has to be carried over, or the
    // file would end up with the new file's own mode.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    IniFile(path_).WriteInteger("Input", "how to", 1);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Expects the write to fail with the settings file's full path in the message.
void ExpectWriteError(const std::string& path, void (*write)(IniFile&)) {
    IniFile ini(path);
    try {
        write(ini);
        // Reached only when the write returns normally. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "no error for " << path;
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    }
}

// Writes 1, a value that the tests' prepared files do not contain, so a write that got through
// would show up in the later comparison.
void WriteWidth(IniFile& ini) { ini.WriteInteger("Global", "Width", 1); }

TEST_F(IniFileTest, UnwritablePathsRaiseTheWriteError) {
    // Parent is a regular file.
    Put("[Global]\r\nWidth=448\r\n");
    ExpectWriteError(path_ + "/sub.ini", WriteWidth);
    // Parent directory missing.
    ExpectWriteError(dir_ + "/missing/orlinde.ini", WriteWidth);
    // The settings path is a directory.
    const std::string asDir = dir_ + "/dir.ini";
    ASSERT_EQ(::mkdir(asDir.c_str(), 0700), 0);
    ExpectWriteError(asDir, WriteWidth);
    // A file system that takes no writes.
    ExpectWriteError("/proc/orlinde.ini", WriteWidth);
    // The first case used this file as if it were a directory; the failed attempt must not have
    // changed it.
    EXPECT_EQ(Get(), "[Global]\r\nWidth=448\r\n");
}

TEST_F(IniFileTest, ReadOnlyDirectoryRaisesTheWriteError) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    Put("[Global]\r\nWidth=448\r\n");
    // The file itself is still writable, but its directory takes no new entries. The write has to
    // fail instead of falling back to rewriting the file in place, where an interruption could
    // damage it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    ExpectWriteError(path_, WriteWidth);
    EXPECT_EQ(Get(), "[Global]\r\nWidth=448\r\n");
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    Put("[Global]\r\nWidth=500\r\n");
    // Writable but not readable. Treating it as missing is harmless for a read, but a write that
    // did so would replace content it never saw and lose the other keys.
    ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
    EXPECT_EQ(IniFile(path_).ReadInteger("Global", "Width", 448), 448);  // read: default
    ExpectWriteError(path_, WriteWidth);                                  // write: refused
    // Without read permission Get would return an empty string, and the comparison below would
    // fail for the wrong reason.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(Get(), "[Global]\r\nWidth=500\r\n");
}

// A write cut short (here by the file size limit, which binds root as well)
// leaves the previous file whole and no temporary file behind.
TEST_F(IniFileTest, FailedWriteLeavesThePreviousFile) {
    const std::string previous = "[Global]\r\nWidth=448\r\n; kept\r\n";
    Put(previous);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // fails with an error instead, which the code under test can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so an unprivileged process may raise it again afterwards.
    // The 10000-character value below cannot fit into 4096 bytes, so the write breaks off partway.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        IniFile(path_).WriteString("Directory", "Path", std::string(10000, 'p'));
    } catch (const SettingsWriteError& e) {
        raised = true;
        EXPECT_EQ(std::string(e.what()), path_ + " に書き込めません");
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler belong to the whole process, so both are put back before the checks; a
    // fatal check placed earlier would return and leave them set for later tests.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(Get(), previous);
    EXPECT_EQ(StrayFiles(), 0);
    EXPECT_EQ(IniFile(path_).ReadInteger("Global", "Width", 0), 448);
}

TEST_F(IniFileTest, UnreadableDirectoryEntryGivesDefaults) {
    // A directory in place of the file reads as no file.
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    // Reads fall back to the default here, whereas a write to a path that is a directory raises an
    // error.
    EXPECT_EQ(IniFile(path_).ReadString("Input", "dw value", "4.0"), "4.0");
}

}  // namespace
}  // namespace orl
