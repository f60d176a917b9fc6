// The settings file of the windows' state, where it lives: beside the
// executable for a program run from the user's own directory, else in the
// configuration directory, made at the first write. The installed layout is
// given through AppState's injected environment, so that it is tested also
// when the tests run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../common/scratch_dir.h"
#include "../common/settings_env.h"
#include "core/errors.h"
#include "forms/appstate.h"

namespace {

using orl::SettingsEnvironment;

const auto Env = orltest::FixedEnvironment;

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
        state_.Environment = [xdg] { return Env(xdg, "/nonexistent-home", false); };
    }
    void WriteAndCommit(const std::string& value) {
        orl::SettingsBatch batch(state_);
        batch.Ini().WriteString("Input", "dw value", value);
        batch.Commit();
    }
    std::string ReadBack() {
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
    EXPECT_EQ(state_.DefaultDataDir(), "/nonexistent-home");
}

TEST_F(SettingsLocationFiles, ReadOnlyDirectoryByAccess) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any directory: the injected check covers it";
    ASSERT_EQ(::chmod(Path("bin").c_str(), 0555), 0);
    ::setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
    EXPECT_EQ(state_.SettingsFileName(), Path("cfg") + "/orlinde/orlinde.ini");
    WriteAndCommit("5");
    EXPECT_EQ(ReadBack(), "5");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
