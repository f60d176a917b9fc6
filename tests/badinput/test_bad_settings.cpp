// Settings files with damaged or unusual content, and settings paths that
// cannot be written. Reads fall back to the defaults without a message;
// writes either succeed and read back, or raise the write error with the
// file left as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "scratch.h"
#include "shell/inifile.h"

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
                  }),
                  std::nullopt);
        EXPECT_EQ(ini.ReadInteger("Global", "Position Left", 300), -20);
        EXPECT_EQ(ini.ReadInteger("Input", "how to", 0), 1);
        EXPECT_EQ(ini.ReadInteger("Global", "Width", 448), width);
        EXPECT_EQ(ini.ReadInteger("Global", "Height", 367), height);
        EXPECT_EQ(ini.ReadString("Input", "dw value", "4.0"), dw);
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
    EXPECT_EQ(RoleOf([&] { ini.WriteInteger("Global", "Width", 800); }), orl::ErrorRole::SettingsWrite);
    EXPECT_EQ(Read(path), old);
}

}  // namespace
}  // namespace badinput
