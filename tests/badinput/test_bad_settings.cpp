// Settings files with damaged or unusual content, and settings paths that
// cannot be written. Reads fall back to the defaults without a message;
// writes either succeed and read back, or raise the write error with the
// file left as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "core/inifile.h"
#include "scratch.h"

namespace badinput {
namespace {

class BadSettings : public Scratch {};

// Reads of "Global"/"Width" (default 448) and "Input"/"dw value" (default
// "4.0") from damaged files.
TEST_F(BadSettings, DamagedContentReads) {
    std::string junk(3000, '\0');
    std::mt19937 rng(7);
    for (char& c : junk) c = static_cast<char>(rng());
    struct Case {
        const char* what;
        std::string content;
        std::int32_t width;
        std::string dwValue;
    } const cases[] = {
        {"binary junk", junk, 448, "4.0"},
        {"garbage lines", "\x01\xff[\x80=\x1a\r\n;;==\r\n[Global\r\nWidth=9\r\n]]]\r\n=5\r\n", 448, "4.0"},
        {"junk around a good section",
         junk.substr(0, 500) + "\r\n[Global]\r\nWidth=640\r\n" + junk.substr(500, 500), 640, "4.0"},
        {"a value of 2000 characters is cut to 1023",
         "[Input]\r\ndw value=" + std::string(2000, '7') + "\r\n", 448, std::string(1023, '7')},
        {"an integer whose digits lie beyond the 1023rd character",
         "[Global]\r\nWidth=" + std::string(1500, '0') + "5\r\n", 0, "4.0"},
        {"an integer followed by junk", "[Global]\r\nWidth=640x\r\n", 448, "4.0"},
        {"duplicate sections and keys: the first key wins",
         "[Global]\r\nWidth=1\r\n[Input]\r\ndw value=8\r\n[Global]\r\nWidth=2\r\n"
         "[input]\r\nDW VALUE=9\r\n",
         1, "8"},
        {"no line end after the last value", "[Input]\r\ndw value=12.5", 448, "12.5"},
        {"CR-only line ends", "[Global]\rWidth=500\r[Input]\rdw value=20\r", 500, "20"},
        {"LF-only line ends", "[Global]\nWidth=501\n", 501, "4.0"},
        {"an empty file", "", 448, "4.0"},
        {"an empty value is not the default", "[Input]\r\ndw value=\r\n", 448, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const orl::IniFile ini(Write("settings.ini", c.content));
        EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), c.width);
        EXPECT_EQ(ini.ReadString("Input", "dw value", "4.0"), c.dwValue);
        EXPECT_EQ(ini.ReadInteger("Global", "Height", 367), 367);
    }
}

// Writing into a damaged file: the written key reads back, the keys that were
// readable keep their values, and the junk stays in the file.
TEST_F(BadSettings, WritesIntoDamagedContent) {
    const std::string contents[] = {
        "\x01\xff[\x80=\x1a\r\n;;==\r\n[Global\r\n]]]",
        "[Global]\rWidth=500\r[Input]\rdw value=20",
        "[Global]\r\nWidth=1\r\n[Global]\r\nWidth=2\r\nHeight=3",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        orl::IniFile ini(Write("settings.ini", content));
        const std::int32_t width = ini.ReadInteger("Global", "Width", 448);
        const std::int32_t height = ini.ReadInteger("Global", "Height", 367);
        const std::string dw = ini.ReadString("Input", "dw value", "4.0");
        ASSERT_EQ(RoleOf([&] {
                      ini.WriteInteger("Global", "Position Left", -20);
                      ini.WriteString("Input", "how to", "1");
                      ini.Commit();
                  }),
                  std::nullopt);
        const orl::IniFile back(ini.FileName());  // the next batch reads the file
        EXPECT_EQ(back.ReadInteger("Global", "Position Left", 300), -20);
        EXPECT_EQ(back.ReadInteger("Input", "how to", 0), 1);
        EXPECT_EQ(back.ReadInteger("Global", "Width", 448), width);
        EXPECT_EQ(back.ReadInteger("Global", "Height", 367), height);
        EXPECT_EQ(back.ReadString("Input", "dw value", "4.0"), dw);
        // Every line of the old content is still there.
        const std::string now = Read(ini.FileName());
        for (const std::string& line : {std::string("\x01\xff[\x80=\x1a"), std::string("]]]")})
            if (content.find(line) != std::string::npos) {
                EXPECT_NE(now.find(line), std::string::npos);
            }
    }
}

// Settings paths that cannot be written, the superuser included: the write
// error names the path, reads give the defaults, nothing is lost.
TEST_F(BadSettings, UnwritablePaths) {
    fs::create_directory(Path("dir.ini"));
    Write("file", "plain file\r\n");
    struct Case {
        const char* what;
        std::string path;
    } const cases[] = {
        {"a directory", Path("dir.ini")},
        {"a missing directory", Path("missing/prog.ini")},
        {"a path through a regular file", Path("file/prog.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orl::IniFile ini(c.path);
        EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), 448);
        EXPECT_EQ(ini.ReadString("Directory", "Path", ""), "");
        try {
            ini.WriteInteger("Global", "Width", 640);
            ini.Commit();
            ADD_FAILURE() << "the write succeeded";
        } catch (const orl::SettingsWriteError& e) {
            EXPECT_EQ(e.message(), c.path + " に書き込めません");
        }
    }
    EXPECT_TRUE(fs::is_directory(Path("dir.ini")));
    EXPECT_EQ(Read(Path("file")), "plain file\r\n");
}

// A settings file marked read-only cannot be written: the write fails with
// the write error and the file keeps its bytes (the permission bits decide,
// as for the superuser, who passes every access check).
TEST_F(BadSettings, ReadOnlyFileIsNotOverwritten) {
    const std::string old = "[Global]\r\nWidth=640\r\n";
    const std::string path = Write("prog.ini", old);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    orl::IniFile ini(path);
    EXPECT_EQ(RoleOf([&] {
                  ini.WriteInteger("Global", "Width", 800);
                  ini.Commit();
              }),
              orl::ErrorRole::SettingsWrite);
    EXPECT_EQ(Read(path), old);
}

// What the program does with its settings file in one run: the main window's
// and the mode window's start-up reads, then the close's eight writes and the
// commit. Returns 0 when the reads gave `width` and otherwise their defaults,
// the close raised the write error naming `path`, and no more than the read
// bound (with room to spare) was read; else the number of the failed check.
int StartAndClose(const std::string& path, std::int32_t width) {
    const long long readBefore = BytesRead();
    {
        orl::IniFile ini(path);
        if (ini.ReadString("Directory", "Path", "") != "") return 1;
        if (ini.ReadInteger("Directory", "Filter", 1) != 1) return 1;
        if (ini.ReadInteger("Global", "Position Left", 300) != 300) return 1;
        if (ini.ReadInteger("Global", "Position Top", 100) != 100) return 1;
        if (ini.ReadInteger("Global", "Width", 448) != width) return 2;
        if (ini.ReadInteger("Global", "Height", 367) != 367) return 1;
    }
    {
        orl::IniFile ini(path);
        if (ini.ReadInteger("Input", "how to", 0) != 0) return 1;
        if (ini.ReadString("Input", "dw value", "4.0") != "4.0") return 1;
    }
    orl::IniFile ini(path);
    try {
        ini.WriteString("Directory", "Path", "/data");
        ini.WriteInteger("Directory", "Filter", 1);
        ini.WriteInteger("Global", "Position Left", 300);
        ini.WriteInteger("Global", "Position Top", 100);
        ini.WriteInteger("Global", "Width", 448);
        ini.WriteInteger("Global", "Height", 367);
        ini.WriteInteger("Input", "how to", 0);
        ini.WriteString("Input", "dw value", "4.0");
        ini.Commit();
        return 3;  // the write succeeded
    } catch (const orl::SettingsWriteError& e) {
        if (e.message() != path + " に書き込めません") return 4;
    }
    // Two start-up batches and the close each read at most the bound.
    const long long limit = 3 * static_cast<long long>(orl::IniFile::kMaxFileSize) + (1 << 20);
    if (BytesRead() - readBefore > limit) return 5;
    return 0;
}

// Things that are no settings file, or one far too big, in the settings
// file's place: start-up reads them as no file (the big one from its first
// part) without blocking or reading without end, and the close gives the
// write error at once and leaves them as they were. Each run is in a child
// process with a generous limit, so that a hang fails instead of blocking.
TEST_F(BadSettings, HostileFilesInTheSettingsFilesPlace) {
    const std::string fifo = Path("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = Path("zero.ini");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string dir = Path("dir.ini");
    fs::create_directory(dir);

    // 100 MiB of junk lines after a good "Width".
    const std::string big = Path("big.ini");
    const std::uintmax_t bigSize = std::uintmax_t{100} << 20;
    {
        std::ofstream out(big, std::ios::binary);
        out << "[Global]\r\nWidth=640\r\n";
        std::string chunk;
        for (int i = 0; chunk.size() < (1u << 20); ++i)
            chunk += "junk line " + std::to_string(i) + " \x01\xff=;[\r\n";
        std::uintmax_t left = bigSize - 21;
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    ASSERT_EQ(fs::file_size(big), bigSize);
    const auto bigTime = fs::last_write_time(big);

    struct Case {
        const char* what;
        std::string path;
        std::int32_t width;
    } const cases[] = {
        {"a FIFO", fifo, 448},
        {"a link to /dev/zero", zero, 448},
        {"a directory", dir, 448},
        {"100 MiB of junk lines", big, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto code = RunWithWatchdog([&] { return StartAndClose(c.path, c.width); },
                                          std::chrono::seconds(20));
        ASSERT_TRUE(code.has_value()) << "start-up or close did not finish";
        EXPECT_EQ(*code, 0) << "1: a read gave no default, 2: Width, 3: no write error, "
                               "4: wrong message, 5: read too much";
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::read_symlink(zero), "/dev/zero");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(fs::file_size(big), bigSize);
    EXPECT_TRUE(fs::last_write_time(big) == bigTime);
    EXPECT_EQ(Listing(), "big.ini dir.ini fifo.ini zero.ini ");
}

}  // namespace
}  // namespace badinput
