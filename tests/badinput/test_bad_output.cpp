// ".1r" targets that cannot be written: the save fails with its error and
// every existing file keeps its bytes.
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "scratch.h"

namespace badinput {
namespace {

using orl::ErrorRole;

const std::string kOld = "previous output\r\n";

class BadOutput : public Scratch {
protected:
    // Loads `lines` lines of "i -i" from `name` (inside the scratch directory
    // unless absolute).
    orl::FIDDataSet Loaded(const std::string& path, int lines = 2) {
        std::string text;
        for (int i = 1; i <= lines; ++i) text += std::to_string(i) + " -" + std::to_string(i) + "\r";
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        orl::FIDDataSet ds;
        ds.DataFileName = path;
        orl::LoadFIDText(ds);
        return ds;
    }

    static std::vector<std::string> Names(const std::string& dir) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    static std::optional<ErrorRole> Save(const orl::FIDDataSet& ds) {
        return RoleOf([&] { orl::SaveFID1r(ds, 1e-6); });
    }
};

// Targets refused for everyone, the superuser included.
TEST_F(BadOutput, RefusedTargetsKeepTheirBytes) {
    {
        SCOPED_TRACE("the data file's directory removed after the load");
        const orl::FIDDataSet ds = Loaded(Path("gone/run.dat"));
        fs::remove_all(Path("gone"));
        EXPECT_EQ(Save(ds), ErrorRole::InvalidFileName);
        EXPECT_FALSE(fs::exists(Path("gone")));
    }
    {
        SCOPED_TRACE("the data file's directory replaced by a file");
        const orl::FIDDataSet ds = Loaded(Path("was-dir/run.dat"));
        fs::remove_all(Path("was-dir"));
        Write("was-dir", kOld);
        EXPECT_EQ(Save(ds), ErrorRole::InvalidFileName);
        EXPECT_EQ(Read(Path("was-dir")), kOld);
    }
    {
        SCOPED_TRACE("an existing read-only target");
        const orl::FIDDataSet ds = Loaded(Path("ro/run.dat"));
        const std::string target = Write("ro/run.1r", kOld);
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        EXPECT_EQ(Save(ds), ErrorRole::AccessDenied);
        EXPECT_EQ(Read(target), kOld);
        EXPECT_EQ(Names(Path("ro")), (std::vector<std::string>{"run.1r", "run.dat"}));
    }
    {
        SCOPED_TRACE("a directory of the target's name");
        const orl::FIDDataSet ds = Loaded(Path("d/run.dat"));
        fs::create_directory(Path("d/run.1r"));
        Write("d/run.1r/inside", kOld);
        EXPECT_EQ(Save(ds), ErrorRole::AccessDenied);
        EXPECT_EQ(Read(Path("d/run.1r/inside")), kOld);
    }
    {
        // Refused as a symbolic link at the output, like any other.
        SCOPED_TRACE("a target that is a symbolic link loop");
        const orl::FIDDataSet ds = Loaded(Path("l/run.dat"));
        ASSERT_EQ(::symlink("run.1r", Path("l/run.1r").c_str()), 0);
        EXPECT_EQ(Save(ds), ErrorRole::AccessDenied);
        EXPECT_TRUE(fs::is_symlink(Path("l/run.1r")));
    }
}

// A read-only directory, with and without an old output in it. The saves run
// in a child without privileges, since the superuser writes anyway.
TEST_F(BadOutput, ReadOnlyDirectory) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    for (const bool withOld : {false, true}) {
        SCOPED_TRACE(withOld ? "old output present" : "no old output");
        const std::string sub = withOld ? "ro-old" : "ro-new";
        const orl::FIDDataSet ds = Loaded(Path(sub + "/run.dat"));
        const std::string target = Path(sub + "/run.1r");
        if (withOld) Write(sub + "/run.1r", kOld);
        ASSERT_EQ(::chmod(Path(sub).c_str(), 0555), 0);
        const auto code = RunUnprivileged([&] { return RoleCode(Save(ds)); });
        ASSERT_TRUE(code.has_value());
        ASSERT_NE(*code, 124) << "could not give up the superuser's privileges";
        EXPECT_EQ(*code, RoleCode(ErrorRole::AccessDenied));
        if (withOld) {
            EXPECT_EQ(Read(target), kOld);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(Names(Path(sub)).size(), withOld ? 2u : 1u);
    }
}

// A full disk: a 64 KiB tmpfs holds the data file and an old output; the new
// output (8190 lines, 401310 bytes) does not fit.
TEST_F(BadOutput, FullDiskKeepsTheExistingTarget) {
    const std::string mnt = Path("small-disk");
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs the superuser)";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{mnt};

    const orl::FIDDataSet ds = Loaded(mnt + "/run.dat", 4095);
    ASSERT_EQ(ds.FIDCount, 8190);
    const std::string target = mnt + "/run.1r";
    std::ofstream(target, std::ios::binary) << kOld;

    EXPECT_EQ(Save(ds), ErrorRole::DiskFull);
    EXPECT_EQ(Read(target), kOld);
    EXPECT_EQ(Names(mnt), (std::vector<std::string>{"run.1r", "run.dat"}));

    // Without an old output the failed save leaves no file either.
    fs::remove(target);
    EXPECT_EQ(Save(ds), ErrorRole::DiskFull);
    EXPECT_EQ(Names(mnt), (std::vector<std::string>{"run.dat"}));
}

// A save killed part way, at a point chosen through the replacement's stage
// hook: only the old file (or no file) stays, with no temporary file beside
// it. SIGKILL cannot be handled, so it is tried while the content is still
// in an unnamed file; SIGINT and SIGTERM run the cleanup handler at any stage.
int g_stopPipe = -1;
orl::ReplaceStage g_stopAt = orl::ReplaceStage::Writing;

TEST_F(BadOutput, KilledSaveLeavesTheOldFileOnly) {
    using orl::ReplaceStage;
    struct Case {
        int sig;
        ReplaceStage stage;
        bool namedTemp;
        const char* what;
    };
    const Case cases[] = {
        {SIGKILL, ReplaceStage::Writing, false, "SIGKILL while writing"},
        {SIGTERM, ReplaceStage::Writing, false, "SIGTERM while writing"},
        {SIGTERM, ReplaceStage::Named, false, "SIGTERM between link and rename"},
        {SIGINT, ReplaceStage::Named, false, "SIGINT between link and rename"},
        {SIGTERM, ReplaceStage::Writing, true, "SIGTERM while writing a named temporary file"},
        {SIGTERM, ReplaceStage::Named, true, "SIGTERM before renaming a named temporary file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool withOld : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (withOld ? ", old output present" : ", no old output"));
            const std::string sub = "k" + std::to_string(n++);
            // 8190 lines, 401310 bytes: several pieces of writing.
            const orl::FIDDataSet ds = Loaded(Path(sub + "/run.dat"), 4095);
            const std::string target = Path(sub + "/run.1r");
            if (withOld) Write(sub + "/run.1r", kOld);

            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(fds[0]);
                g_stopPipe = fds[1];
                g_stopAt = c.stage;
                orl::RemoveTempFileOnTermSignals();
                orl::ReplaceFileHooks().noUnnamedFile = c.namedTemp;
                orl::ReplaceFileHooks().stage = [](ReplaceStage stage) {
                    if (stage != g_stopAt) return;
                    if (::write(g_stopPipe, "s", 1) != 1) ::_exit(4);
                    for (;;) ::pause();
                };
                try {
                    orl::SaveFID1r(ds, 1e-6);
                } catch (...) {
                }
                ::_exit(3);  // the stage was never reached
            }
            ::close(fds[1]);
            pollfd pfd{fds[0], POLLIN, 0};
            char byte = 0;
            const bool stopped = ::poll(&pfd, 1, 30000) == 1 && ::read(fds[0], &byte, 1) == 1;
            ::close(fds[0]);
            EXPECT_TRUE(stopped) << "the save never reached the stage";
            ::kill(pid, stopped ? c.sig : SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;

            if (withOld) {
                EXPECT_EQ(Read(target), kOld);
                EXPECT_EQ(Names(Path(sub)), (std::vector<std::string>{"run.1r", "run.dat"}));
            } else {
                EXPECT_EQ(Names(Path(sub)), (std::vector<std::string>{"run.dat"}));
            }
        }
    }
}

}  // namespace
}  // namespace badinput
