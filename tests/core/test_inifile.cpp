#include "core/inifile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/errors.h"

namespace orl {
namespace {

// ---------------------------------------------------------------------------
// Integer values

struct IntCase {
    const char* text;
    bool parses;
    std::int32_t value;
};

TEST(ParseSettingsInteger, Table) {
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
        SCOPED_TRACE(std::string("'") + c.text + "'");
        std::int32_t v = 12345;
        EXPECT_EQ(ParseSettingsInteger(c.text, v), c.parses);
        if (c.parses) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// ---------------------------------------------------------------------------
// Paths

TEST(SettingsPathForExecutable, ReplacesOrAppendsTheExtension) {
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
    void SetUp() override {
        char tmpl[] = "/tmp/orlinde-ini-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/orlinde.ini";
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0700);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    void Put(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
    }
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
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Input", "dw value", "4.0"), "4.0");
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 448);

    Put("[Input]\r\nhow to=1\r\n");
    IniFile next(path_);  // a new batch reads the file again
    EXPECT_EQ(next.ReadString("Input", "dw value", "4.0"), "4.0");    // key missing
    EXPECT_EQ(next.ReadString("Directory", "Path", "x"), "x");         // section missing
    EXPECT_EQ(next.ReadInteger("Global", "how to", 0), 0);             // key in another section
    EXPECT_EQ(next.ReadInteger("Input", "how to", 0), 1);
}

TEST_F(IniFileTest, MissingAndMalformedIntegersGiveTheDefault) {
    Put("[Global]\nWidth=\nHeight=12 \nPosition Left=0x1F\nPosition Top=-$10\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 448);
    EXPECT_EQ(ini.ReadInteger("Global", "Height", 367), 12);  // blanks around the value are trimmed
    EXPECT_EQ(ini.ReadInteger("Global", "Position Left", 300), 31);
    EXPECT_EQ(ini.ReadInteger("Global", "Position Top", 100), 100);
}

TEST_F(IniFileTest, EmptyValueIsNotTheDefault) {
    Put("[Directory]\nPath=\n");
    EXPECT_EQ(IniFile(path_).ReadString("Directory", "Path", "dflt"), "");
}

TEST_F(IniFileTest, LongValuesAreCutTo1023Characters) {
    const std::string longValue(1030, 'a');
    IniFile ini(path_);
    ini.WriteString("Directory", "Path", longValue);
    ini.Commit();
    EXPECT_NE(Get().find(longValue), std::string::npos);  // written whole
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), std::string(1023, 'a'));

    const std::string exact(1023, 'b');
    ini.WriteString("Directory", "Path", exact);
    EXPECT_EQ(ini.ReadString("Directory", "Path", ""), exact);

    // A cut inside a multi-byte UTF-8 character drops the character.
    const std::string utf8 = std::string(1022, 'c') + "\xc3\xa9";  // ...cé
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
    ini.Commit();

    EXPECT_EQ(Get(),
              "[Directory]\r\nPath=/home/user/nmr data\r\nFilter=2\r\n\r\n"
              "[Global]\r\nPosition Left=-8\r\nPosition Top=0\r\nWidth=1936\r\n"
              "Height=-2147483648\r\n\r\n"
              "[Input]\r\nhow to=-1\r\ndw value=12.5\r\n");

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
    again.Commit();
    EXPECT_EQ(Get(),
              "[Directory]\r\nPath=\r\nFilter=2\r\n\r\n"
              "[Global]\r\nPosition Left=-8\r\nPosition Top=0\r\nWidth=1936\r\n"
              "Height=-2147483648\r\n\r\n"
              "[Input]\r\nhow to=1\r\ndw value=12.5\r\n");
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, ReadsWindowsProfileStyle) {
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

    ini.WriteInteger("Global", "Height", 20);
    ini.Commit();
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
    EXPECT_EQ(ini.ReadString("", "stray", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Input", "how to", 5), 0);
    EXPECT_EQ(ini.ReadString("Input", "garbage line", "d"), "d");
    EXPECT_EQ(ini.ReadString("Input", "; how to", "d"), "d");

    ini.WriteInteger("Input", "how to", 1);
    ini.Commit();
    std::string expected = original;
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
    ini.WriteInteger("Global", "Position Top", 5);
    ini.Commit();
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
    ini.WriteString("Input", "dw value", "\"4.0\" ; =x");
    EXPECT_EQ(ini.ReadString("Input", "dw value", ""), "\"4.0\" ; =x");

    // A line break cannot stand in a value: the value ends before it, and no
    // extra line (here a fake section) gets into the file.
    ini.WriteString("Input", "dw value", "4.0\r\n[Global]\r\nWidth=1");
    ini.WriteString("Directory", "Path", std::string("/a\0b", 4));
    ini.Commit();
    EXPECT_EQ(Get(), "[Input]\r\ndw value=4.0\r\n\r\n[Directory]\r\nPath=/a\r\n");
}

TEST_F(IniFileTest, WriteKeepsTheFileMode) {
    Put("[Input]\r\nhow to=0\r\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    IniFile ini(path_);
    ini.WriteInteger("Input", "how to", 1);
    ini.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A settings file that is a symbolic link (to a file kept elsewhere) stays a
// link; the file it points to takes the new content.
TEST_F(IniFileTest, WriteThroughALinkKeepsTheLink) {
    const std::string real = dir_ + "/kept-elsewhere.ini";
    std::ofstream(real, std::ios::binary) << "[Input]\r\nhow to=0\r\n";
    ASSERT_EQ(::symlink("kept-elsewhere.ini", path_.c_str()), 0);
    IniFile ini(path_);
    ini.WriteInteger("Input", "how to", 1);
    ini.Commit();
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::ifstream in(real, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Input]\r\nhow to=1\r\n");
}

// Expects the write to fail with the settings file's full path in the message.
void ExpectWriteError(const std::string& path, void (*write)(IniFile&)) {
    IniFile ini(path);
    try {
        write(ini);
        ADD_FAILURE() << "no error for " << path;
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    }
}

void WriteWidth(IniFile& ini) {
    ini.WriteInteger("Global", "Width", 1);
    ini.Commit();
}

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
    EXPECT_EQ(Get(), "[Global]\r\nWidth=448\r\n");
}

TEST_F(IniFileTest, ReadOnlyDirectoryRaisesTheWriteError) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    Put("[Global]\r\nWidth=448\r\n");
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    ExpectWriteError(path_, WriteWidth);
    EXPECT_EQ(Get(), "[Global]\r\nWidth=448\r\n");
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    Put("[Global]\r\nWidth=500\r\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
    EXPECT_EQ(IniFile(path_).ReadInteger("Global", "Width", 448), 448);  // read: default
    ExpectWriteError(path_, WriteWidth);                                  // write: refused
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
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        IniFile ini(path_);
        ini.WriteString("Directory", "Path", std::string(10000, 'p'));
        ini.Commit();
    } catch (const SettingsWriteError& e) {
        raised = true;
        EXPECT_EQ(std::string(e.what()), path_ + " に書き込めません");
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(Get(), previous);
    EXPECT_EQ(StrayFiles(), 0);
    EXPECT_EQ(IniFile(path_).ReadInteger("Global", "Width", 0), 448);
}

TEST_F(IniFileTest, UnreadableDirectoryEntryGivesDefaults) {
    // A directory in place of the file reads as no file.
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    EXPECT_EQ(IniFile(path_).ReadString("Input", "dw value", "4.0"), "4.0");
}

// ---------------------------------------------------------------------------
// Batches and the size bound

// Bytes this process has passed through read() and write() so far.
struct IoCount {
    long long read = -1;
    long long written = -1;
};
IoCount Io() {
    std::ifstream io("/proc/self/io");
    IoCount c;
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") c.read = value;
        if (key == "wchar:") c.written = value;
    }
    return c;
}

// `head`, then comment lines, then `tail`: exactly `total` bytes.
std::string Padded(const std::string& head, std::size_t total, const std::string& tail) {
    std::string s = head;
    std::size_t fill = total - head.size() - tail.size();
    while (fill > 0) {
        std::size_t line = fill >= 160 ? 80 : fill;
        if (line < 3) line = 3;  // ";" and CR LF at least
        s += ";" + std::string(line - 3, 'x') + "\r\n";
        fill -= line;
    }
    return s + tail;
}

const std::pair<const char*, const char*> kEightKeys[] = {
    {"Directory", "Path"}, {"Directory", "Filter"}, {"Global", "Position Left"},
    {"Global", "Position Top"}, {"Global", "Width"}, {"Global", "Height"},
    {"Input", "how to"}, {"Input", "dw value"},
};

// A batch reads the file once however many keys it reads, and stores its
// writes with one replacement at its commit.
TEST_F(IniFileTest, OneReadAndOneReplacementPerBatch) {
    const std::string original = Padded("[Global]\r\nWidth=640\r\n", 300000, "[Input]\r\nhow to=1\r\n");
    Put(original);
    const double size = static_cast<double>(original.size());

    const IoCount t0 = Io();
    IniFile ini(path_);
    for (const auto& [section, key] : kEightKeys) ini.ReadString(section, key, "");
    EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 640);
    ini.Commit();  // nothing written: nothing stored
    const IoCount t1 = Io();
    EXPECT_LT(t1.read - t0.read, 1.5 * size) << "the file was read more than once";
    // Other bytes than the file's may pass (a sanitizer's own output, say);
    // writing the file would move hundreds of kilobytes.
    EXPECT_LT(t1.written - t0.written, 0.1 * size) << "nothing to store, yet the file was written";

    std::int32_t n = 0;
    for (const auto& [section, key] : kEightKeys) ini.WriteInteger(section, key, ++n);
    const IoCount t2 = Io();
    EXPECT_LT(t2.read - t1.read, 0.5 * size) << "a write read the file again";
    EXPECT_LT(t2.written - t1.written, 0.1 * size) << "a write reached the file before the commit";
    EXPECT_EQ(Get(), original);

    const IoCount t3 = Io();
    ini.Commit();
    const IoCount t4 = Io();
    EXPECT_LT(t4.written - t3.written, 1.5 * size) << "the file was written more than once";
    EXPECT_LT(t4.read - t3.read, 0.5 * size);

    IniFile next(path_);
    n = 0;
    for (const auto& [section, key] : kEightKeys) EXPECT_EQ(next.ReadInteger(section, key, 0), ++n) << key;
    EXPECT_NE(Get().find(original.substr(100, 200000)), std::string::npos);  // the comments stay
    EXPECT_EQ(StrayFiles(), 0);

    // A batch that ends without its commit (an error on the way) stores nothing.
    const std::string stored = Get();
    {
        IniFile dropped(path_);
        dropped.WriteInteger("Global", "Width", 1);
    }
    EXPECT_EQ(Get(), stored);
}

// At most 1 MiB is read: a longer file is read up to the last line end within
// its first 1 MiB and is not rewritten (the write error, file unchanged); a
// rewrite that would pass 1 MiB is refused the same way.
TEST_F(IniFileTest, FilesNearAndOverTheSizeBound) {
    const std::size_t bound = IniFile::kMaxFileSize;
    ASSERT_EQ(bound, 1048576u);
    const std::string head = "[Global]\r\nWidth=640\r\n";
    struct Case {
        const char* what;
        std::string content;
        std::int32_t height;     // "Height", default 367
        std::int32_t top;        // "Position Top", default 100
        bool writable;
    } const cases[] = {
        {"well under the bound", Padded(head, bound - 100, "Height=5\r\n"), 5, 100, true},
        {"exactly the bound: read whole, but a new key would pass it",
         Padded(head, bound, "Height=5\r\n"), 5, 100, false},
        {"one byte over the bound: the last line end lies within it",
         Padded(head, bound + 1, "Height=5\r\n\n"), 5, 100, false},
        {"a line cut by the bound is dropped, what follows is not read",
         Padded(head, bound + 25, "Height=12345678\r\nPosition Top=7\r\n"), 367, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.content);
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 640);
        EXPECT_EQ(ini.ReadInteger("Global", "Height", 367), c.height);
        EXPECT_EQ(ini.ReadInteger("Global", "Position Top", 100), c.top);
        ini.WriteInteger("Global", "Position Left", 1);
        if (c.writable) {
            EXPECT_NO_THROW(ini.Commit());
            EXPECT_EQ(Get().size(), c.content.size() + 17);  // "Position Left=1" CR LF
            EXPECT_EQ(IniFile(path_).ReadInteger("Global", "Position Left", 300), 1);
        } else {
            try {
                ini.Commit();
                ADD_FAILURE() << "no write error";
            } catch (const SettingsWriteError& e) {
                EXPECT_EQ(std::string(e.what()), path_ + " に書き込めません");
            }
            EXPECT_TRUE(Get() == c.content) << "the file was changed";
        }
        EXPECT_EQ(StrayFiles(), 0);
    }
}

// ---------------------------------------------------------------------------
// The executable's path

// The running program's path as bytes: a copy of this test program in a
// directory whose name is not valid UTF-8 finds itself, and its settings file
// beside it. The copy runs this same test, which then only reports the path.
TEST(ExecutableFilePath, AnyDirectoryName) {
    if (const char* report = std::getenv("ORL_TEST_REPORT_EXE")) {
        std::ofstream(report, std::ios::binary) << ExecutableFilePath();
        return;
    }
    const std::string self = ExecutableFilePath();
    struct stat a {}, b {};
    ASSERT_EQ(::stat(self.c_str(), &a), 0) << self;
    ASSERT_EQ(::stat("/proc/self/exe", &b), 0);
    EXPECT_TRUE(a.st_ino == b.st_ino && a.st_dev == b.st_dev);

    // Beside this program, where programs may run.
    std::string scratch = ExtractFileDir(self) + "/exe-path-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    const std::string dir = scratch + "/bin-\xff\xfe\x80";
    const std::string copy = dir + "/orlinde";
    const std::string report = scratch + "/report";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::error_code ec;
    std::filesystem::copy_file(self, copy, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("ORL_TEST_REPORT_EXE", report.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=ExecutableFilePath.AnyDirectoryName",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(report, std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(got, copy);
    EXPECT_EQ(SettingsPathForExecutable(got), dir + "/orlinde.ini");
    std::filesystem::remove_all(scratch, ec);
}

}  // namespace
}  // namespace orl
