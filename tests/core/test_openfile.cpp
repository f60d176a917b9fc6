// Opening a file to read: what each kind of path gives, the size bound, the
// descriptor's flags and its ownership; and the English errno texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../common/scratch_dir.h"
#include "core/errnotext.h"
#include "core/files.h"
#include "core/openfile.h"

namespace {

using Status = orl::RegularFile::Status;

// Adds nothing to its base; it gives these tests their own suite name and the Write, Path and dir_
// they build paths with.
class OpenRegularFileTest : public orltest::TempDirTest {};

TEST_F(OpenRegularFileTest, KindsOfPath) {
    const std::string file = Write("data.txt", "1 2\n");
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = Path("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    struct Case {
        std::string what, path;
        Status status;
        // The errno to expect beside kFailed. Rows with another status expect 0: a refusal for the
        // kind of file is not a system error.
        int error;
    };
    const Case cases[] = {
        {"regular file", file, Status::kOpen, 0},
        {"link to a regular file", link, Status::kOpen, 0},
        {"missing file", Path("none.txt"), Status::kFailed, ENOENT},
        {"missing folder", Path("nodir/x.txt"), Status::kFailed, ENOENT},
        {"file as folder", file + "/x", Status::kFailed, ENOTDIR},
        {"directory", dir_, Status::kDirectory, 0},
        // Opened without waiting for a writer, and refused unread.
        {"FIFO", fifo, Status::kNotRegular, 0},
        {"device", "/dev/null", Status::kNotRegular, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const orl::RegularFile r = orl::OpenRegularFile(c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        // A directory, FIFO or device is refused by status and hands back no descriptor, so a
        // caller has nothing to close in those cases.
        EXPECT_EQ(r.fd.IsOpen(), c.status == Status::kOpen);
    }
}

TEST_F(OpenRegularFileTest, OpenFileIsBlockingWithItsSize) {
    const orl::RegularFile r = orl::OpenRegularFile(Write("data.txt", "12345"));
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.size, 5u);
    const int flags = ::fcntl(r.fd.get(), F_GETFL);
    // The FIFO case above needs an open that does not wait; the non-blocking flag must not remain
    // on the descriptor handed out.
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // The access mode is a small number, not a set of bits, and O_RDONLY is 0 on Linux, so it has
    // to be masked out and compared.
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    // Close-on-exec belongs to the descriptor and not to the open file, hence F_GETFD here and
    // F_GETFL above.
    EXPECT_NE(::fcntl(r.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

// The bound is inclusive: 100 bytes pass a bound of 100 and fail one of 99. The refusal still
// reports the real size, 100, but leaves no descriptor open.
TEST_F(OpenRegularFileTest, SizeBound) {
    const std::string path = Write("data.txt", std::string(100, 'x'));
    EXPECT_EQ(orl::OpenRegularFile(path, 100).status, Status::kOpen);
    const orl::RegularFile over = orl::OpenRegularFile(path, 99);
    EXPECT_EQ(over.status, Status::kTooLarge);
    EXPECT_EQ(over.size, 100u);
    EXPECT_FALSE(over.fd.IsOpen());
}

TEST_F(OpenRegularFileTest, UnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
    const std::string path = Write("locked.txt", "1 2\n");
    // Mode 0 takes the read right from the owner too, so the open itself fails and its errno must
    // reach the caller.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const orl::RegularFile r = orl::OpenRegularFile(path);
    EXPECT_EQ(r.status, Status::kFailed);
    EXPECT_EQ(r.error, EACCES);
}

// The descriptor is closed exactly once: when its owner goes, or by Close,
// and not after Release or a move.
TEST(FileDescriptorTest, Ownership) {
    // Asks the kernel, not the owning object: fcntl fails on a closed number. The answer holds
    // only until another open reuses that number, so each check follows directly.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int raw = -1;
    {
        orl::FileDescriptor a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = a.get();
        ASSERT_TRUE(isOpen(raw));
        orl::FileDescriptor b(std::move(a));
        // The moved-from object must give up the number, or both destructors would close it.
        EXPECT_FALSE(a.IsOpen());
        EXPECT_EQ(b.get(), raw);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    orl::FileDescriptor c(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = c.get();
    EXPECT_EQ(c.Close(), 0);
    EXPECT_FALSE(isOpen(raw));
    EXPECT_EQ(c.Close(), 0);  // nothing left to close

    orl::FileDescriptor d(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // From here the test owns the number and has to close it itself.
    raw = d.Release();
    EXPECT_FALSE(d.IsOpen());
    EXPECT_TRUE(isOpen(raw));
    ::close(raw);
}

TEST(EnglishErrnoText, ReadAndWrite) {
    using orl::FileAction;
    struct Case {
        int err;
        FileAction action;
        const char* text;
    };
    // ENOENT and EIO show that the action picks the wording. EXDEV has no text of its own and
    // falls back to a general sentence with its number, 18 on Linux.
    const Case cases[] = {
        {ENOENT, FileAction::kRead, "the file does not exist"},
        {ENOENT, FileAction::kWrite, "a folder in the path does not exist"},
        {EACCES, FileAction::kRead, "permission denied"},
        {EPERM, FileAction::kWrite, "permission denied"},
        {EISDIR, FileAction::kRead, "this is a folder, not a file"},
        {EIO, FileAction::kRead, "a read error occurred"},
        {EIO, FileAction::kWrite, "a write error occurred"},
        {ENOSPC, FileAction::kWrite, "the disk is full"},
        {EROFS, FileAction::kWrite, "the file system is read-only"},
        {orl::kRefusedLink, FileAction::kWrite, "it is a symbolic link; not written through it"},
        {EXDEV, FileAction::kRead, "the file cannot be read (system error 18)"},
        {EXDEV, FileAction::kWrite, "the file cannot be written (system error 18)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(orl::EnglishErrnoText(c.err, c.action), c.text);
    }
}

}  // namespace
