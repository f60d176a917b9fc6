// Whole-file replacement: long names, owner and mode, symbolic links and
// targets that must not be replaced, through both kinds of temporary file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../common/scratch_dir.h"
#include "core/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kNew = "new content\r\n";
const std::string kOld = "old content\r\n";
constexpr orl::TargetLink kFollow = orl::TargetLink::kFollow;

// Each test runs with an unnamed temporary file (O_TMPFILE) and with the
// named one used where the file system has no unnamed files.
class ReplaceFileTest : public orltest::TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        orl::ReplaceFileHooks().noUnnamedFile = GetParam();
    }
    void TearDown() override {
        orl::ReplaceFileHooks().noUnnamedFile = false;
        TempDirTest::TearDown();
    }
    static struct stat Stat(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    }
};

INSTANTIATE_TEST_SUITE_P(TempFile, ReplaceFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(ReplaceFileTest, NamesOf255BytesAreUsable) {
    // 85 characters of 3 bytes each in UTF-8.
    const std::string kana = "データ";
    std::string japanese;
    for (int i = 0; i < 85; ++i) japanese += kana.substr((i % 3) * 3, 3);
    ASSERT_EQ(japanese.size(), 255u);
    for (const std::string& name : {std::string(255, 'a'), japanese}) {
        SCOPED_TRACE(name);
        // A new file, then an existing one replaced.
        ASSERT_EQ(orl::ReplaceFile(Path(name), kOld, 0644), 0);
        ASSERT_EQ(orl::ReplaceFile(Path(name), kNew, 0644), 0);
        EXPECT_EQ(Read(Path(name)), kNew);
        EXPECT_EQ(Listing(), name + " ");
        fs::remove(Path(name));
    }
}

TEST_P(ReplaceFileTest, KeepsOwnerAndMode) {
    const std::string target = Write("run.1r", kOld);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 12345, 12346), 0);
    }

    ASSERT_EQ(orl::ReplaceFile(target, kNew, 0666), 0);
    const struct stat st = Stat(target);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 12346u);
    }
    EXPECT_EQ(Read(target), kNew);

    // A new file gets the mode asked for.
    ASSERT_EQ(orl::ReplaceFile(Path("fresh.1r"), kNew, 0604), 0);
    EXPECT_EQ(Stat(Path("fresh.1r")).st_mode & 07777, 0604u);
    EXPECT_EQ(Listing(), "fresh.1r run.1r ");
}

// The program's outputs: a symbolic link at the target's name is refused,
// wherever it leads, and neither it nor the file it names is touched.
TEST_P(ReplaceFileTest, SymbolicLinksAtTheTargetAreRefused) {
    fs::create_directory(Path("outside"));
    const std::string outside = Write("outside/authorized_keys", kOld);
    struct Case {
        const char* what;
        std::string target;  // where the link "out.csv" leads
    };
    const Case cases[] = {
        {"an existing file elsewhere", outside},
        {"a file that does not exist yet", Path("outside/new")},
        {"a relative link", "outside/authorized_keys"},
        {"a link to a link", "hop"},
        {"a link loop", "out.csv"},
        {"a folder", Path("outside")},
    };
    fs::create_symlink(outside, Path("hop"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.target, Path("out.csv"));
        mode_t mode = 0;
        EXPECT_EQ(orl::CheckReplaceable(Path("out.csv"), &mode), orl::kRefusedLink);
        EXPECT_EQ(orl::ReplaceFile(Path("out.csv"), kNew, 0666), orl::kRefusedLink);
        EXPECT_EQ(orl::ReplaceFileStreaming(Path("out.csv"), 0666,
                                            [](orl::ReplaceSink& sink) { sink.Write(kNew); }),
                  orl::kRefusedLink);
        EXPECT_EQ(fs::read_symlink(Path("out.csv")), c.target);
        EXPECT_EQ(Read(outside), kOld);
        EXPECT_FALSE(fs::exists(Path("outside/new")));
        EXPECT_EQ(Listing(), "hop out.csv outside ");
        fs::remove(Path("out.csv"));
    }
}

// A link put at the target's name while the content is being written (after
// the check) is replaced by the new file itself: the rename never writes
// through it.
TEST_P(ReplaceFileTest, ALinkPlantedDuringTheWriteIsReplacedNotFollowed) {
    static std::string s_link, s_outside;
    s_outside = Write("authorized_keys", kOld);
    s_link = Path("out.csv");
    orl::ReplaceFileHooks().stage = [](orl::ReplaceStage stage) {
        if (stage == orl::ReplaceStage::Writing) fs::create_symlink(s_outside, s_link);
    };
    const int err = orl::ReplaceFile(s_link, kNew, 0644);
    orl::ReplaceFileHooks().stage = nullptr;
    ASSERT_EQ(err, 0);
    EXPECT_FALSE(fs::is_symlink(s_link));
    EXPECT_EQ(Read(s_link), kNew);
    EXPECT_EQ(Read(s_outside), kOld);
    EXPECT_EQ(Listing(), "authorized_keys out.csv ");
}

// The program's own files (settings) follow a link at their name.
TEST_P(ReplaceFileTest, SymbolicLinksAreWrittenThroughWhenFollowed) {
    // link -> sub/link2 -> ../real.ini, both relative to their own directory.
    fs::create_directory(Path("sub"));
    const std::string real = Write("real.ini", kOld);
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("../real.ini", Path("sub/link2"));
    fs::create_symlink("sub/link2", Path("link"));

    ASSERT_EQ(orl::ReplaceFile(Path("link"), kNew, 0666, kFollow), 0);
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_TRUE(fs::is_symlink(Path("sub/link2")));
    EXPECT_EQ(Read(real), kNew);
    EXPECT_EQ(Stat(real).st_mode & 07777, 0600u);
    EXPECT_EQ(Listing(), "link real.ini sub ");

    // A link loop is refused and stays.
    fs::create_symlink("loop", Path("loop"));
    EXPECT_EQ(orl::ReplaceFile(Path("loop"), kNew, 0666, kFollow), ELOOP);
    EXPECT_TRUE(fs::is_symlink(Path("loop")));
}

// In a sticky world-writable directory a link is followed only when it
// belongs to the caller or to the directory's owner, as the kernel's
// protected_symlinks rule has it; elsewhere every link is followed. Planting
// a link of another user takes root.
TEST_P(ReplaceFileTest, LinksPlantedByOthersInStickyDirectories) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    constexpr uid_t kOther = 12345;
    const uid_t self = ::geteuid();
    struct Case {
        const char* what;
        mode_t dirMode;
        uid_t dirOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"sticky shared, link of another user", 01777, self, kOther, false},
        {"sticky shared, link of the caller", 01777, kOther, self, true},
        {"sticky shared, link of the directory's owner", 01777, kOther, kOther, true},
        {"shared without the sticky bit", 0777, self, kOther, true},
        {"sticky, not writable by all", 01770, self, kOther, true},
    };
    const std::string victim = Write("important.txt", kOld);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = Path("shared" + std::to_string(n++));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chown(dir.c_str(), c.dirOwner, 0), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
        const std::string link = dir + "/run.csv";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);

        EXPECT_EQ(orl::ReplaceFile(link, kNew, 0666, kFollow), c.followed ? 0 : EACCES);
        EXPECT_EQ(Read(victim), c.followed ? kNew : kOld);
        EXPECT_TRUE(fs::is_symlink(link));
        ASSERT_EQ(orl::ReplaceFile(victim, kOld, 0666), 0);

        // The same link reached through a trusted link elsewhere.
        const std::string outer = Path("outer" + std::to_string(n));
        fs::create_symlink(link, outer);
        EXPECT_EQ(orl::ReplaceFile(outer, kNew, 0666, kFollow), c.followed ? 0 : EACCES);
        EXPECT_EQ(Read(victim), c.followed ? kNew : kOld);
        ASSERT_EQ(orl::ReplaceFile(victim, kOld, 0666), 0);
    }
}

TEST_P(ReplaceFileTest, TargetsThatAreRefused) {
    const std::string ro = Write("ro.png", kOld);
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    fs::create_directory(Path("dir.png"));
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0666), 0);
    for (const char* name : {"ro.png", "dir.png", "fifo.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(orl::ReplaceFile(Path(name), kNew, 0666), EACCES);
    }
    EXPECT_EQ(Read(ro), kOld);
    EXPECT_EQ(Stat(ro).st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_directory(Path("dir.png")));
    EXPECT_TRUE(fs::is_fifo(Path("fifo.png")));
    EXPECT_EQ(Listing(), "dir.png fifo.png ro.png ");
}

// Streamed content arrives whole, in order; a write that fails half way
// (the file size limit standing in for a full disk) or a writer that throws
// leaves the old file as it was and no temporary file.
TEST_P(ReplaceFileTest, StreamedContentAndItsFailures) {
    const std::string target = Path("out.csv");
    const std::string piece(100000, 'x');
    ASSERT_EQ(orl::ReplaceFileStreaming(target, 0644,
                                        [&](orl::ReplaceSink& sink) {
                                            EXPECT_EQ(sink.Write("head\n"), 0);
                                            for (int k = 0; k < 30; ++k) EXPECT_EQ(sink.Write(piece), 0);
                                            EXPECT_EQ(sink.Write(""), 0);
                                        }),
              0);
    EXPECT_EQ(fs::file_size(target), 5u + 30u * piece.size());

    ASSERT_EQ(orl::ReplaceFile(target, kOld, 0644), 0);
    const auto onlyTheOldFile = [&] {
        EXPECT_EQ(Read(target), kOld);
        EXPECT_EQ(Listing(), "out.csv ");
    };

    {
        SCOPED_TRACE("file size limit reached while writing");
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1000000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        int firstError = 0;
        int calls = 0;
        const int err = orl::ReplaceFileStreaming(target, 0644, [&](orl::ReplaceSink& sink) {
            for (int k = 0; k < 30; ++k) {
                ++calls;
                if (const int e = sink.Write(piece); e != 0) {
                    if (firstError == 0) firstError = e;
                    EXPECT_EQ(e, firstError);
                }
            }
        });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(err, EFBIG);
        EXPECT_EQ(firstError, EFBIG);
        EXPECT_EQ(calls, 30);
        onlyTheOldFile();
    }
    {
        SCOPED_TRACE("writer throws");
        EXPECT_THROW(orl::ReplaceFileStreaming(target, 0644,
                                               [&](orl::ReplaceSink& sink) {
                                                   sink.Write(piece);
                                                   throw std::runtime_error("no more");
                                               }),
                     std::runtime_error);
        onlyTheOldFile();
    }
}

// Replacements on several threads at once. The stage hook holds every writer
// once its temporary file is named, until the test has done its part.
std::barrier<>* g_meetWhenNamed = nullptr;

void MeetWhenNamed(orl::ReplaceStage stage) {
    if (stage != orl::ReplaceStage::Named) return;
    g_meetWhenNamed->arrive_and_wait();  // every writer's file is named
    g_meetWhenNamed->arrive_and_wait();  // the test has done its part
}

// The clean-up of SIGINT and SIGTERM removes the temporary file of every
// replacement in progress, not only the one named last; each of them then
// fails and leaves nothing.
TEST_P(ReplaceFileTest, TheTemporaryFilesOfAllThreadsAreRemoved) {
    constexpr int kWriters = 3;
    std::barrier<> meet(kWriters + 1);
    g_meetWhenNamed = &meet;
    orl::ReplaceFileHooks().stage = MeetWhenNamed;
    std::vector<int> results(kWriters, -1);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] { results[i] = orl::ReplaceFile(Path("out" + std::to_string(i)), kNew, 0644); });
    meet.arrive_and_wait();
    const std::string named = Listing();
    orl::RemovePendingTempFile();
    meet.arrive_and_wait();
    for (std::thread& t : writers) t.join();
    orl::ReplaceFileHooks().stage = nullptr;

    EXPECT_EQ(std::count(named.begin(), named.end(), ' '), kWriters) << named;
    for (int i = 0; i < kWriters; ++i) EXPECT_EQ(results[i], ENOENT) << "writer " << i;
    EXPECT_EQ(Listing(), "");
}

// A TempFolder and what is made through it: private, removed when it goes,
// removed by the signal clean-up at any moment before (also for folders of
// other threads), and refusing what it could not record for the clean-up.
class TempFolderTest : public orltest::TempDirTest {};

TEST_F(TempFolderTest, MadeRecordedAndRemoved) {
    {
        orl::TempFolder folder(dir_, "orlinde-zip-");
        ASSERT_EQ(folder.Error(), 0);
        EXPECT_EQ(folder.Path().rfind(Path("orlinde-zip-"), 0), 0u) << folder.Path();
        EXPECT_EQ(folder.Path().size(), Path("orlinde-zip-").size() + 12);
        struct stat st {};
        ASSERT_EQ(::stat(folder.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.MakeFolder("pdata"), 0);
        EXPECT_EQ(folder.MakeFolder("pdata/1"), 0);
        const int fd = folder.CreateFile("pdata/1/procs");
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        EXPECT_EQ(folder.CreateFile("pdata/1/procs"), -EEXIST);
        EXPECT_EQ(folder.MakeFolder(std::string(64, 'n')), E2BIG);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/pdata/1/procs"));
    }
    EXPECT_EQ(Listing(), "");

    // Two folders, one on another thread: the clean-up removes both with
    // what they hold, and their ends find nothing left to remove.
    std::barrier<> meet(2);
    std::thread other([&] {
        orl::TempFolder folder(dir_, "other-");
        EXPECT_EQ(folder.MakeFolder("d"), 0);
        ::close(folder.CreateFile("d/f"));
        meet.arrive_and_wait();  // made
        meet.arrive_and_wait();  // cleaned up
    });
    {
        orl::TempFolder folder(dir_, "mine-");
        for (int i = 0; i < 32; ++i) ::close(folder.CreateFile("f" + std::to_string(i)));
        EXPECT_EQ(folder.CreateFile("one-too-many"), -E2BIG);
        meet.arrive_and_wait();
        const std::string both = Listing();
        EXPECT_EQ(std::count(both.begin(), both.end(), ' '), 2) << both;
        orl::RemovePendingTempFile();
        EXPECT_EQ(Listing(), "");
        meet.arrive_and_wait();
    }
    other.join();
    EXPECT_EQ(Listing(), "");
}

TEST_F(TempFolderTest, AFolderThatCannotBeMadeSaysWhy) {
    orl::TempFolder folder(Path("missing"), "orlinde-zip-");
    EXPECT_EQ(folder.Error(), ENOENT);
    EXPECT_EQ(folder.CreateFile("x"), -ENOENT);
    EXPECT_EQ(Listing(), "");
}

// Threads writing files at once each read the mask as it is; none sees
// another's momentary 0, and the mask stays.
TEST(NewFileMode, ReadOnSeveralThreadsAtOnce) {
    const mode_t saved = ::umask(027);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 20000; ++i)
                if (orl::NewFileMode() != 0640) ++wrong;
        });
    }
    for (std::thread& t : threads) t.join();
    const mode_t after = ::umask(saved);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(after, mode_t{027});
}

}  // namespace
