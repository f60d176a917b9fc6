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
#include "core/errors.h"
#include "forms/appstate.h"

namespace {

using orl::LocateSettingsFile;
using orl::SettingsEnvironment;

// Tests the choice of the settings file's place at two levels. The first tests hand
// LocateSettingsFile an environment built by Env and compare paths alone, without touching the
// disk. The SettingsLocationFiles fixture then runs an AppState over a scratch directory, writes
// and reads through SettingsBatch, and looks at the files and modes that result. Two callbacks
// steer that state, ExecutablePath and Environment; where a test leaves Environment alone, the
// real variables of the process decide, so such a test sets XDG_CONFIG_HOME around its checks.
SettingsEnvironment Env(std::optional<std::string> xdg, std::optional<std::string> home,
                        bool writable) {
    SettingsEnvironment env;
    env.xdgConfigHome = std::move(xdg);
    env.home = std::move(home);
    // The answer ignores the directory it is asked about, so a table row is decided by its flag
    // and its paths. The flag is captured by value because the callback outlives this call.
    env.directoryOwnedAndWritable = [writable](const std::string&) { return writable; };
    return env;
}

// One row of the table: four inputs, then the two expected results. The optionals keep a variable
// that is unset apart from one set to the empty text, and the table has a row for either.
struct LocationCase {
    const char* what;
    const char* exe;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    bool writable;
    const char* file;
    const char* configDir;  // "" for beside the executable
};

const std::optional<std::string> kUnset;

TEST(SettingsLocation, Table) {
    // The rows pin the order of the rules. A path under /usr, /opt or /bin goes to the
    // configuration directory even when writable is true, but whole path components count, so
    // /usrdata stays beside. The base is XDG_CONFIG_HOME if absolute, else .config under an
    // absolute home: "cfg" with "/home/u/" gives /home/u/.config/orlinde. With neither usable the
    // file is beside the executable, writable or not.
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
        // Names the row in a failure message; the checks below are EXPECTs, so one failing row
        // does not hide the ones after it.
        SCOPED_TRACE(c.what);
        const auto where = LocateSettingsFile(c.exe, Env(c.xdg, c.home, c.writable));
        EXPECT_EQ(where.file, c.file);
        EXPECT_EQ(where.configDir, c.configDir);
    }
}

TEST(SettingsLocation, AsksAboutTheExecutablesDirectory) {
    std::vector<std::string> asked;
    SettingsEnvironment env = Env("/x/cfg", "/home/u", true);
    // Replaces the fixed answer from Env by one that records its question. It holds a reference to
    // asked, so env must not be used after that vector is gone.
    env.directoryOwnedAndWritable = [&asked](const std::string& dir) {
        asked.push_back(dir);
        return true;
    };
    LocateSettingsFile("/home/u/orlinde/bin/orlinde", env);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "/home/u/orlinde/bin");
    asked.clear();
    // The parent of a file in the root must come out as "/", not as the empty text that cutting at
    // the last slash would leave.
    LocateSettingsFile("/orlinde", env);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "/");
}

TEST(SettingsLocation, ProcessEnvironmentReadsTheVariables) {
    const char* oldHome = std::getenv("HOME");
    // Copied into a string before the setenv calls below, since they may invalidate the pointer
    // that getenv returned.
    const std::optional<std::string> savedHome =
        oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
    ::setenv("HOME", "/home/someone", 1);
    SettingsEnvironment env = SettingsEnvironment::OfProcess();
    EXPECT_EQ(env.xdgConfigHome, "/some/where");
    EXPECT_EQ(env.home, "/home/someone");
    ::unsetenv("XDG_CONFIG_HOME");
    // The environment is a snapshot taken at the call, so it has to be fetched again to see that
    // the variable is gone.
    env = SettingsEnvironment::OfProcess();
    EXPECT_FALSE(env.xdgConfigHome.has_value());
    // Fatal on failure, because calling an empty std::function on the next line would throw.
    ASSERT_TRUE(env.directoryOwnedAndWritable);
    EXPECT_FALSE(env.directoryOwnedAndWritable("/no/such/directory/at/all"));
    if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
}

// Gives the tests an AppState whose executable seems to lie in a scratch "bin" directory. The
// directory is real, since its owner and mode are examined; the executable itself is not created.
class SettingsLocationFiles : public orltest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directory(Path("bin"));
        state_.ExecutablePath = [this] { return Path("bin") + "/orlinde"; };
    }
    // The state with an installed layout's answers: the executable's
    // directory takes no writes, XDG_CONFIG_HOME as given.
    void Installed(const std::string& xdg) {
        // Captures xdg by value, since the callback runs after the caller's string may be gone.
        // The home directory does not exist, so a path built from it by mistake would show.
        state_.Environment = [xdg] { return Env(xdg, "/nonexistent-home", false); };
    }
    void WriteAndCommit(const std::string& value) {
        orl::SettingsBatch batch(state_);
        batch.Ini().WriteString("Input", "dw value", value);
        batch.Commit();
    }
    std::string ReadBack() {
        // A new batch, separate from the writing one, so the value has to come back through the
        // stored settings. The default "none" marks a key that is not there.
        orl::SettingsBatch batch(state_);
        return batch.Ini().ReadString("Input", "dw value", "none");
    }

    orl::AppState state_;
};

TEST_F(SettingsLocationFiles, WritableDirectoryKeepsTheFileBesideTheExecutable) {
    // The process's own check: the scratch directory takes writes.
    ASSERT_TRUE(SettingsEnvironment::OfProcess().directoryOwnedAndWritable(Path("bin")));
    EXPECT_EQ(state_.SettingsFileName(), Path("bin") + "/orlinde.ini");
    WriteAndCommit("12.5");
    EXPECT_EQ(Read(Path("bin") + "/orlinde.ini"), "[Input]\r\ndw value=12.5\r\n");
    EXPECT_EQ(ReadBack(), "12.5");
    // The listing shows that the write left nothing else behind in the scratch directory, such as
    // a configuration directory.
    EXPECT_EQ(Listing(), "bin ");
}

TEST_F(SettingsLocationFiles, ReadOnlyDirectoryUsesTheConfigurationDirectory) {
    const std::string cfg = Path("cfg");  // not there yet
    Installed(cfg);
    EXPECT_EQ(state_.SettingsFileName(), cfg + "/orlinde/orlinde.ini");
    EXPECT_EQ(ReadBack(), "none");  // reading makes nothing
    EXPECT_FALSE(std::filesystem::exists(cfg));

    WriteAndCommit("7.25");
    struct stat st{};
    ASSERT_EQ(::stat((cfg + "/orlinde").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // Both levels made by the write, cfg and cfg/orlinde, must be closed to other users.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Read(cfg + "/orlinde/orlinde.ini"), "[Input]\r\ndw value=7.25\r\n");
    EXPECT_EQ(ReadBack(), "7.25");
    EXPECT_FALSE(std::filesystem::exists(Path("bin") + "/orlinde.ini"));

    // A second close writes into the directory that is there now.
    WriteAndCommit("8");
    EXPECT_EQ(ReadBack(), "8");
}

TEST_F(SettingsLocationFiles, ExistingConfigurationDirectoryKeepsItsMode) {
    const std::string cfg = Path("cfg");
    std::filesystem::create_directories(cfg + "/orlinde");
    // 0750 differs from the 0700 of a newly made directory, so a write that reset the mode would
    // be noticed. It is set by chmod because the mode from create_directories depends on the
    // umask.
    ASSERT_EQ(::chmod((cfg + "/orlinde").c_str(), 0750), 0);
    Installed(cfg);
    WriteAndCommit("3");
    struct stat st{};
    ASSERT_EQ(::stat((cfg + "/orlinde").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(ReadBack(), "3");
}

TEST_F(SettingsLocationFiles, UnmakeableDirectoryReportsTheWriteError) {
    Write("plainfile", "x");
    Installed(Path("plainfile"));  // a file where the directory would go
    // Caught by hand because the message matters too: it must name the full path of the file that
    // could not be written.
    try {
        WriteAndCommit("1");
        FAIL() << "no error";
    } catch (const orl::SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(Path("plainfile") + "/orlinde/orlinde.ini"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Read(Path("plainfile")), "x");
}

// Root may write into any directory, so ownership decides: a directory of
// another user is no place for root's settings.
TEST_F(SettingsLocationFiles, DirectoryOfAnotherUserUsesTheConfigurationDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the directory to another user needs root";
    ASSERT_EQ(::chown(Path("bin").c_str(), 12345, 12345), 0);
    EXPECT_FALSE(SettingsEnvironment::OfProcess().directoryOwnedAndWritable(Path("bin")));
    ::setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
    EXPECT_EQ(state_.SettingsFileName(), Path("cfg") + "/orlinde/orlinde.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsLocationFiles, OpenDialogStartsAtHomeForAnInstalledProgram) {
    EXPECT_EQ(state_.DefaultDataDir(), Path("bin"));
    Installed(Path("cfg"));
    // The same state gives a new answer after Installed, so the environment is consulted again and
    // not remembered from the first call.
    EXPECT_EQ(state_.DefaultDataDir(), "/nonexistent-home");
}

TEST_F(SettingsLocationFiles, ReadOnlyDirectoryByAccess) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any directory: the injected check covers it";
    ASSERT_EQ(::chmod(Path("bin").c_str(), 0555), 0);
    ::setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
    EXPECT_EQ(state_.SettingsFileName(), Path("cfg") + "/orlinde/orlinde.ini");
    // XDG_CONFIG_HOME stays set through the write and the reading back, since this state finds its
    // file through the process's own environment.
    WriteAndCommit("5");
    EXPECT_EQ(ReadBack(), "5");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
