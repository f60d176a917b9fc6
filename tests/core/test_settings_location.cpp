// Where the settings file lives: beside the executable when its directory is
// the user's own (a build directory), else in the user's configuration
// directory (an installed program, also when root runs it). The ownership and
// writability check is injected, so that the read-only case is tested also
// when the tests run as root (for whom access() reports nearly every
// directory writable).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "../common/settings_env.h"
#include "core/settingslocation.h"

namespace {

using orl::LocateSettingsFile;
using orl::SettingsEnvironment;

const auto Env = orltest::FixedEnvironment;

struct LocationCase {
    const char* what;
    const char* exe;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    bool writable;
    const char* file;
    const char* configDir;  // "" for beside the executable
};

// Stands for a variable that is absent, as opposed to "" for one that is set but empty; the table
// expects both to fall through to the next choice.
const std::optional<std::string> kUnset;

// The cases fix this order of choice. An executable outside /usr, /opt and /bin whose directory is
// the user's own gets its file beside it. Otherwise an absolute XDG_CONFIG_HOME is the base, then
// .config under an absolute HOME, and failing both the file goes beside the executable even where
// the check said no. Prefixes match whole path parts, so /usrdata is not under /usr.
TEST(SettingsLocation, Table) {
    // Beside the executable the file takes its name with the extension replaced (orlinde.bin gives
    // orlinde.ini); in a configuration directory it is orlinde.ini even for an executable named
    // orl. Slashes are joined singly: "/x/cfg//" gives /x/cfg/orlinde and "/" gives /orlinde.
    const LocationCase cases[] = {
        {"checkout build, writable", "/work/main/build/orlinde", "/x/cfg", "/home/u", true,
         "/work/main/build/orlinde.ini", ""},
        {"extension replaced", "/home/u/o/orlinde.bin", kUnset, "/home/u", true, "/home/u/o/orlinde.ini",
         ""},
        {"installed, run by root who may write there", "/usr/bin/orlinde", "/root/cfg", "/root", true,
         "/root/cfg/orlinde/orlinde.ini", "/root/cfg/orlinde"},
        {"under /usr/local", "/usr/local/bin/orlinde", kUnset, "/home/u", true,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"under /opt", "/opt/orlinde/bin/orlinde", kUnset, "/home/u", true,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"/bin itself", "/bin/orlinde", kUnset, "/home/u", true, "/home/u/.config/orlinde/orlinde.ini",
         "/home/u/.config/orlinde"},
        {"a name that only begins like /usr", "/usrdata/build/orlinde", kUnset, "/home/u", true,
         "/usrdata/build/orlinde.ini", ""},
        {"a directory not the user's own", "/srv/shared/build/orlinde", kUnset, "/home/u", false,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"installed, XDG_CONFIG_HOME set", "/usr/bin/orlinde", "/x/cfg", "/home/u", false,
         "/x/cfg/orlinde/orlinde.ini", "/x/cfg/orlinde"},
        {"XDG_CONFIG_HOME with a trailing slash", "/usr/bin/orlinde", "/x/cfg//", "/home/u", false,
         "/x/cfg/orlinde/orlinde.ini", "/x/cfg/orlinde"},
        {"XDG_CONFIG_HOME unset", "/usr/bin/orlinde", kUnset, "/home/u", false,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"XDG_CONFIG_HOME empty", "/usr/bin/orlinde", "", "/home/u", false,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"XDG_CONFIG_HOME relative", "/usr/bin/orlinde", "cfg", "/home/u/", false,
         "/home/u/.config/orlinde/orlinde.ini", "/home/u/.config/orlinde"},
        {"home is the root", "/usr/bin/orlinde", kUnset, "/", false, "/.config/orlinde/orlinde.ini",
         "/.config/orlinde"},
        {"configuration base is the root", "/usr/bin/orlinde", "/", "/home/u", false,
         "/orlinde/orlinde.ini", "/orlinde"},
        {"no usable directory: beside", "/usr/bin/orlinde", "rel", "also-rel", false,
         "/usr/bin/orlinde.ini", ""},
        {"nothing set: beside", "/usr/bin/orlinde", kUnset, kUnset, false, "/usr/bin/orlinde.ini",
         ""},
        {"renamed executable: same file name", "/usr/local/bin/orl", "/x/cfg", kUnset, false,
         "/x/cfg/orlinde/orlinde.ini", "/x/cfg/orlinde"},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto where = LocateSettingsFile(c.exe, Env(c.xdg, c.home, c.writable));
        EXPECT_EQ(where.file, c.file);
        EXPECT_EQ(where.configDir, c.configDir);
    }
}

TEST(SettingsLocation, AsksAboutTheExecutablesDirectory) {
    std::vector<std::string> asked;
    SettingsEnvironment env = Env("/x/cfg", "/home/u", true);
    // Records each question and answers yes. The lambda holds asked by reference, so asked must
    // outlive the calls made through env.
    env.directoryOwnedAndWritable = [&asked](const std::string& dir) {
        asked.push_back(dir);
        return true;
    };
    // A bin folder below /home is no system directory, so the check is still asked, once and with
    // the parent directory.
    LocateSettingsFile("/home/u/orlinde/bin/orlinde", env);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "/home/u/orlinde/bin");
    asked.clear();
    // For an executable directly under the root, the directory must come out as "/" and not as an
    // empty string.
    LocateSettingsFile("/orlinde", env);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "/");
}

TEST(SettingsLocation, ProcessEnvironmentReadsTheVariables) {
    const char* oldHome = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> savedHome =
        oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
    ::setenv("HOME", "/home/someone", 1);
    SettingsEnvironment env = SettingsEnvironment::OfProcess();
    EXPECT_EQ(env.xdgConfigHome, "/some/where");
    EXPECT_EQ(env.home, "/home/someone");
    ::unsetenv("XDG_CONFIG_HOME");
    env = SettingsEnvironment::OfProcess();
    EXPECT_FALSE(env.xdgConfigHome.has_value());
    ASSERT_TRUE(env.directoryOwnedAndWritable);
    EXPECT_FALSE(env.directoryOwnedAndWritable("/no/such/directory/at/all"));
    if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
}

using SettingsDirectory = orltest::TempDirTest;

TEST_F(SettingsDirectory, MakesMissingParentsWithOwnerOnlyMode) {
    const std::string dir = Path("a/b/orlinde");
    ASSERT_TRUE(orl::MakeSettingsDirectory(dir));
    // Each level made on the way is checked, since a parent made with a wider mode would not show
    // in the last one.
    for (const std::string& made : {Path("a"), Path("a/b"), dir}) {
        struct stat st{};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
    // Already there: still true, and its mode stays.
    ASSERT_EQ(::chmod(dir.c_str(), 0750), 0);
    // 0750 differs from the 0700 of a new directory, so a reset of the mode would show. The
    // trailing slash must not matter either.
    EXPECT_TRUE(orl::MakeSettingsDirectory(dir + "/"));
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// A plain file blocks the path both as its last part and as a parent; both calls return false and
// leave its content alone.
TEST_F(SettingsDirectory, FileInTheWayIsNoDirectory) {
    Write("plain", "x");
    EXPECT_FALSE(orl::MakeSettingsDirectory(Path("plain")));
    EXPECT_FALSE(orl::MakeSettingsDirectory(Path("plain/orlinde")));
    EXPECT_EQ(Read(Path("plain")), "x");
}

}  // namespace
