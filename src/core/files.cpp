#include "core/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace orl {

namespace {

// Symbolic links followed at the target before giving up with ELOOP (the
// kernel's own limit).
constexpr int kMaxLinkDepth = 40;
// Temporary names: ".orl" and 12 letters or digits, whatever the target.
constexpr std::size_t kTempRandomChars = 12;
constexpr std::size_t kTempNameSize = 4 + kTempRandomChars + 1;
constexpr int kTempNameTries = 100;
// Content is written in pieces of this size.
constexpr std::size_t kWriteChunk = std::size_t(1) << 16;
// Returned by the unnamed-file way when the system cannot take it.
constexpr int kNoUnnamedFile = -1;
// Returned by FillFile when the writer threw; ReplaceFileStreaming passes the
// exception on once the temporary file is gone.
constexpr int kWriterThrew = -2;

ReplaceFileTestHooks g_hooks;

// The temporary names of the ReplaceFile calls in progress, one slot each,
// so that several threads may replace files at once. A slot's name is
// relative to its directory descriptor, which is -1 while the slot holds no
// name. Read by the signal handler, on whatever thread it runs: the atomics
// are lock-free, and the name is complete before its descriptor is stored.
constexpr int kPendingSlots = 256;
struct PendingSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> dirFd{-1};
    char name[kTempNameSize];
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads the slots");
PendingSlot g_pending[kPendingSlots];
// Set by the signal handler before it removes the temporary files: a thread
// that gives a file its temporary name after that removes it itself.
std::atomic<bool> g_dying{false};
// How many threads are between taking a temporary name and knowing whether
// a handler that began meanwhile passed it: from just before the name is
// registered (and g_dying looked at) until the file or folder of that name
// exists and g_dying has been looked at again. The handler waits for them to
// settle before it removes the names, so no file made in that moment is left
// behind. t_arming is this thread's own share, which a handler running on
// this thread does not wait for.
std::atomic<int> g_arming{0};
thread_local int t_arming = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the count");

// One thread's stretch between registering a temporary name and settling it.
class Arming {
public:
    Arming() {
        ++t_arming;
        g_arming.fetch_add(1);
    }
    ~Arming() {
        g_arming.fetch_sub(1);
        --t_arming;
    }
    Arming(const Arming&) = delete;
    Arming& operator=(const Arming&) = delete;
};

// The slot of this thread's ReplaceFile in progress; -1 when it has none
// (also when every slot was taken: its temporary file is then left to the
// usual clean-up of a failed replacement only).
thread_local int t_pendingSlot = -1;

void Stage(ReplaceStage stage) {
    if (g_hooks.stage) g_hooks.stage(stage);
}

void SetPending(int dirFd, const char* name) {
    for (int i = 0; i < kPendingSlots; ++i) {
        bool expected = false;
        if (!g_pending[i].taken.compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_pending[i].name, name, kTempNameSize);
        g_pending[i].dirFd.store(dirFd);
        t_pendingSlot = i;
        return;
    }
}

void ClearPending() {
    const int i = t_pendingSlot;
    if (i < 0) return;
    t_pendingSlot = -1;
    g_pending[i].dirFd.store(-1);
    g_pending[i].taken.store(false);
}

void MakeTempName(char (&name)[kTempNameSize]) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kTempRandomChars];
    if (::getentropy(random, sizeof random) != 0) {
        // No entropy source: the clock and the process id still make
        // collisions rare, and a collision is only retried.
        static std::atomic<unsigned> counter{0};
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long seed = static_cast<unsigned long long>(ts.tv_nsec) ^
                                  (static_cast<unsigned long long>(::getpid()) << 32) ^ ++counter;
        for (auto& r : random) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            r = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::memcpy(name, ".orl", 4);
    for (std::size_t i = 0; i < kTempRandomChars; ++i)
        name[4 + i] = kChars[random[i] % (sizeof kChars - 1)];
    name[kTempNameSize - 1] = '\0';
}

// Whether a symbolic link with status `link`, lying at `path`, may be
// followed. In a sticky world-writable directory (/tmp, shared drop folders)
// a link is followed only when it belongs to the user running the program or
// to the directory's owner: the kernel's rule for opening through links
// there (fs.protected_symlinks), which a plain open() of the link would obey.
bool MayFollowLink(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat dir {};
    if (::stat(ContainingDir(path).c_str(), &dir) != 0) return false;
    const bool stickyShared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !stickyShared || link.st_uid == dir.st_uid;
}

// Follows symbolic links at the last component of `path`, in place (for
// TargetLink::kFollow). A path
// that does not exist (also the missing target of a dangling link) is left
// as it is for the caller to create. A link that MayFollowLink refuses gives
// EACCES.
int ResolveLinks(std::string& path) {
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (depth == kMaxLinkDepth) return ELOOP;
        if (!MayFollowLink(path, st)) return EACCES;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        const auto slash = path.rfind('/');
        if (link.empty() || link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
}

// Checks the entry `base` of the directory `dirFd` as CheckReplaceable does,
// without following a symbolic link there (kRefusedLink): 0 with its status
// in `st` when it is a regular file that may be written, ENOENT when there is
// none. Links at the target that are to be followed were resolved before.
int CheckAt(int dirFd, const std::string& base, struct stat& st) {
    if (::fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return kRefusedLink;
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return EACCES;
    // The entry was no link a moment ago; should one be put there now, the
    // access of the file it names is checked, and the rename still replaces
    // the link itself.
    if (::faccessat(dirFd, base.c_str(), W_OK, 0) != 0) return errno;
    return 0;
}

// Writes the content, gives the file the old file's owner (where permitted)
// and the mode, and flushes it to the disk.
int FillFile(int fd, const ReplaceWriter& writer, std::exception_ptr& thrown,
             const struct stat* old, mode_t mode) {
    ReplaceSink sink(fd);
    try {
        writer(sink);
    } catch (...) {
        thrown = std::current_exception();
        return kWriterThrew;
    }
    if (const int err = sink.Error()) return err;
    if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) return errno;
    // After the owner, which may clear the set-id bits.
    if (::fchmod(fd, mode) != 0) return errno;
    if (::fsync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

int CloseFd(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

// Renames the temporary file `name` over `base`; removes it on failure.
int RenameOver(int dirFd, const char* name, const std::string& base) {
    int err = ::renameat(dirFd, name, dirFd, base.c_str()) == 0 ? 0 : errno;
    if (err != 0) ::unlinkat(dirFd, name, 0);
    ClearPending();
    return err;
}

// The end of both ways: a temporary file `name` that was written with the
// result `err` is renamed over `base`, or removed when `err` tells of a
// failure.
int FinishNamed(int dirFd, const char* name, int err, const std::string& base) {
    if (err != 0) {
        ::unlinkat(dirFd, name, 0);
        ClearPending();
        return err;
    }
    Stage(ReplaceStage::Named);
    return RenameOver(dirFd, name, base);
}

// Gives the unnamed file `fd` a temporary name in the directory. Returns 0,
// or the errno of the failure (kNoUnnamedFile when the system offers no way).
int LinkUnnamed(int fd, int dirFd, char (&name)[kTempNameSize]) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    bool viaProc = true;
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        MakeTempName(name);
        const Arming arming;
        if (g_dying.load()) return EINTR;
        // Known to the signal handler before the name exists: a thread
        // stopped between the two would otherwise leave it behind.
        SetPending(dirFd, name);
        const int r = viaProc ? ::linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW)
                              : ::linkat(fd, "", dirFd, name, AT_EMPTY_PATH);
        if (r == 0) {
            if (!g_dying.load()) return 0;
            ::unlinkat(dirFd, name, 0);
            ClearPending();
            return EINTR;
        }
        const int linkErr = errno;
        ClearPending();
        errno = linkErr;
        if (errno == EEXIST) continue;
        // Without /proc the descriptor itself may serve (this needs the
        // capability to read any file).
        if (viaProc && (errno == ENOENT || errno == EACCES || errno == EPERM || errno == ENOTDIR)) {
            viaProc = false;
            --tries;
            continue;
        }
        return viaProc || (errno != ENOENT && errno != EPERM && errno != EACCES) ? errno
                                                                                 : kNoUnnamedFile;
    }
    return EEXIST;
}

// Writes through an unnamed file. Returns kNoUnnamedFile when the file system or
// the system cannot give one a name; nothing is left behind then.
int ReplaceViaUnnamed(int dirFd, const std::string& base, const ReplaceWriter& writer,
                      std::exception_ptr& thrown, const struct stat* old, mode_t mode) {
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFile;
        return errno;
    }
    char name[kTempNameSize];
    int err = FillFile(fd, writer, thrown, old, mode);
    if (err == 0) err = LinkUnnamed(fd, dirFd, name);
    const int closeErr = CloseFd(fd);
    if (err != 0) return err;
    return FinishNamed(dirFd, name, closeErr, base);
}

// Writes through a named temporary file.
int ReplaceViaNamed(int dirFd, const std::string& base, const ReplaceWriter& writer,
                    std::exception_ptr& thrown, const struct stat* old, mode_t mode) {
    char name[kTempNameSize];
    int fd = -1;
    {
        const Arming arming;
        for (int tries = 0; fd < 0; ++tries) {
            if (tries == kTempNameTries) return EEXIST;
            if (g_dying.load()) return EINTR;
            MakeTempName(name);
            // Known to the signal handler before the file exists (as above).
            SetPending(dirFd, name);
            fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                const int openErr = errno;
                ClearPending();
                if (openErr != EEXIST) return openErr;
            }
        }
        if (g_dying.load()) {
            ::close(fd);
            ::unlinkat(dirFd, name, 0);
            ClearPending();
            return EINTR;
        }
    }
    int err = FillFile(fd, writer, thrown, old, mode);
    if (const int closeErr = CloseFd(fd); err == 0) err = closeErr;
    return FinishNamed(dirFd, name, err, base);
}

// The TempFolders that exist, one slot each, for the signal handler: the
// folder's name in its parent (parentFd, -1 while the slot is free), the
// folder's own descriptor (-1 until it is open), and the names of what it
// holds, `count` of them recorded (each complete before `count` counts it).
constexpr int kFolderSlots = 1024;
constexpr int kFolderEntries = 32;
constexpr std::size_t kFolderEntryName = 64;
constexpr std::size_t kFolderRandomChars = kTempRandomChars;
constexpr std::size_t kFolderNameMax = 64;
struct FolderSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> parentFd{-1};
    std::atomic<int> fd{-1};
    std::atomic<int> count{0};
    char name[kFolderNameMax];
    struct Entry {
        char name[kFolderEntryName];
        bool folder;
    } entries[kFolderEntries];
};
FolderSlot g_folders[kFolderSlots];

// Removes what the folder of `slot` holds, the last made first, and the
// folder. Async-signal-safe.
void RemoveFolderOf(FolderSlot& slot) noexcept {
    const int parentFd = slot.parentFd.load();
    if (parentFd < 0) return;
    const int fd = slot.fd.load();
    if (fd >= 0)
        for (int i = std::min(slot.count.load(), kFolderEntries) - 1; i >= 0; --i)
            ::unlinkat(fd, slot.entries[i].name, slot.entries[i].folder ? AT_REMOVEDIR : 0);
    ::unlinkat(parentFd, slot.name, AT_REMOVEDIR);
}

void RemovePendingTempFolders() noexcept {
    for (FolderSlot& slot : g_folders) RemoveFolderOf(slot);
}

// How long the signal handler waits at most for other threads to settle
// their temporary names, in milliseconds.
constexpr int kSettleWaitMs = 2000;

void RemoveTempFileAndDie(int sig) {
    const int savedErrno = errno;
    g_dying.store(true);
    // Other threads may be between registering a name and giving it to a
    // file: once they have settled, their files are registered (and removed
    // here), or they have seen g_dying and made or removed them themselves.
    // Bounded, for a thread that is stopped and never settles.
    struct timespec pause {
        0, 1'000'000
    };
    for (int waited = 0; waited < kSettleWaitMs && g_arming.load() - t_arming > 0; ++waited)
        ::nanosleep(&pause, nullptr);
    RemovePendingTempFile();
    // The handler was reset on entry: the signal, raised again, ends the
    // process once the handler returns.
    ::raise(sig);
    errno = savedErrno;
}

}  // namespace

std::string ExtractFileDir(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0 || path[slash - 1] == '/') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string ContainingDir(const std::string& path) {
    std::string dir = ExtractFileDir(path);
    return dir.empty() ? std::string(".") : dir;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

mode_t NewFileMode() {
    // The mask can only be read by setting it: two threads doing so at once
    // would each read the 0 the other set, and leave it. Files created
    // meanwhile on other threads are ReplaceFile's temporary files, whose
    // mode is set explicitly afterwards.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int CheckReplaceable(const std::string& path, mode_t* mode, TargetLink links) {
    struct stat st {};
    if (links == TargetLink::kRefuse) {
        if (::lstat(path.c_str(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) return kRefusedLink;
    } else if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    *mode = st.st_mode & 07777;
    return 0;
}

int ReplaceFileStreaming(const std::string& path, mode_t mode, const ReplaceWriter& writer,
                         TargetLink links) {
    std::string target = path;
    if (links == TargetLink::kFollow) {
        if (const int err = ResolveLinks(target)) return err;
    }

    const std::string dir = ContainingDir(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return EISDIR;

    // A directory that may be written but not listed still takes the file;
    // only its flush is then skipped.
    bool syncDir = true;
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 && errno == EACCES) {
        syncDir = false;
        dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (dirFd < 0) return errno;

    // The target as it lies in that directory, a link not followed: what the
    // rename below replaces.
    struct stat old {};
    const int check = CheckAt(dirFd, base, old);
    if (check != 0 && check != ENOENT) {
        ::close(dirFd);
        return check;
    }
    const bool exists = check == 0;
    if (exists) mode = old.st_mode & 07777;

    std::exception_ptr thrown;
    int err = kNoUnnamedFile;
    if (!g_hooks.noUnnamedFile)
        err = ReplaceViaUnnamed(dirFd, base, writer, thrown, exists ? &old : nullptr, mode);
    if (err == kNoUnnamedFile)
        err = ReplaceViaNamed(dirFd, base, writer, thrown, exists ? &old : nullptr, mode);
    if (err == kWriterThrew) {
        ::close(dirFd);
        std::rethrow_exception(thrown);
    }

    // Make the rename itself durable.
    if (err == 0 && syncDir && ::fsync(dirFd) != 0 && errno != EINVAL) err = errno;
    ::close(dirFd);
    return err;
}

int ReplaceFile(const std::string& path, std::string_view data, mode_t mode, TargetLink links) {
    return ReplaceFileStreaming(
        path, mode, [data](ReplaceSink& sink) { sink.Write(data); }, links);
}

int ReplaceSink::Write(std::string_view chunk) {
    std::size_t done = 0;
    while (err_ == 0 && done < chunk.size()) {
        const ssize_t put =
            ::write(fd_, chunk.data() + done, std::min(chunk.size() - done, kWriteChunk));
        if (put < 0) {
            if (errno != EINTR) err_ = errno;
            continue;
        }
        done += static_cast<std::size_t>(put);
        if (!started_) {
            started_ = true;
            Stage(ReplaceStage::Writing);
        }
    }
    return err_;
}

void RemovePendingTempFile() noexcept {
    for (PendingSlot& slot : g_pending) {
        const int dirFd = slot.dirFd.load();
        if (dirFd >= 0) ::unlinkat(dirFd, slot.name, 0);
    }
    RemovePendingTempFolders();
}

TempFolder::TempFolder(const std::string& base, const std::string& prefix) {
    if (prefix.size() + kFolderRandomChars >= kFolderNameMax ||
        prefix.find('/') != std::string::npos) {
        error_ = ENAMETOOLONG;
        return;
    }
    parentFd_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd_ < 0) {
        error_ = errno;
        return;
    }
    for (int i = 0; i < kFolderSlots; ++i) {
        bool expected = false;
        if (g_folders[i].taken.compare_exchange_strong(expected, true)) {
            slot_ = i;
            break;
        }
    }
    std::string name;
    const Arming arming;
    for (int tries = 0;; ++tries) {
        if (tries == kTempNameTries) {
            error_ = EEXIST;
            break;
        }
        if (g_dying.load()) {
            error_ = EINTR;
            break;
        }
        char letters[kTempNameSize];
        MakeTempName(letters);
        name = prefix + std::string(letters + 4, kFolderRandomChars);
        // Known to the signal handler before the folder exists.
        if (slot_ >= 0) {
            std::memcpy(g_folders[slot_].name, name.c_str(), name.size() + 1);
            g_folders[slot_].count.store(0);
            g_folders[slot_].parentFd.store(parentFd_);
        }
        if (::mkdirat(parentFd_, name.c_str(), 0700) == 0) break;
        const int err = errno;
        if (slot_ >= 0) g_folders[slot_].parentFd.store(-1);
        if (err != EEXIST) {
            error_ = err;
            break;
        }
    }
    if (error_ == 0) {
        path_ = base + "/" + name;
        fd_ = ::openat(parentFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            ::unlinkat(parentFd_, name.c_str(), AT_REMOVEDIR);
        } else if (slot_ >= 0) {
            g_folders[slot_].fd.store(fd_);
        }
        if (error_ == 0 && g_dying.load()) error_ = EINTR;
    }
    if (error_ != 0) {
        Unrecord();
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            ::unlinkat(parentFd_, name.c_str(), AT_REMOVEDIR);
        }
    }
}

TempFolder::~TempFolder() {
    if (fd_ >= 0) {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::unlinkat(fd_, it->name.c_str(), it->folder ? AT_REMOVEDIR : 0);
        const std::string name = path_.substr(path_.rfind('/') + 1);
        Unrecord();
        ::close(fd_);
        ::unlinkat(parentFd_, name.c_str(), AT_REMOVEDIR);
    } else {
        Unrecord();
    }
    if (parentFd_ >= 0) ::close(parentFd_);
}

void TempFolder::Unrecord() {
    if (slot_ < 0) return;
    FolderSlot& slot = g_folders[slot_];
    slot.parentFd.store(-1);
    slot.fd.store(-1);
    slot.count.store(0);
    slot.taken.store(false);
    slot_ = -1;
}

int TempFolder::Record(const std::string& rel, bool folder) {
    if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
    if (g_dying.load()) return EINTR;
    if (made_.size() == kFolderEntries || rel.empty() || rel.size() >= kFolderEntryName)
        return E2BIG;
    if (slot_ >= 0) {
        FolderSlot& slot = g_folders[slot_];
        const int i = static_cast<int>(made_.size());
        std::memcpy(slot.entries[i].name, rel.c_str(), rel.size() + 1);
        slot.entries[i].folder = folder;
        slot.count.store(i + 1);
    }
    made_.push_back({rel, folder});
    return 0;
}

int TempFolder::MakeFolder(const std::string& rel) {
    const Arming arming;
    if (const int err = Record(rel, true)) return err;
    if (::mkdirat(fd_, rel.c_str(), 0700) != 0) return errno;
    // A handler that ran in between has passed this name already.
    if (g_dying.load()) {
        ::unlinkat(fd_, rel.c_str(), AT_REMOVEDIR);
        return EINTR;
    }
    return 0;
}

int TempFolder::CreateFile(const std::string& rel) {
    const Arming arming;
    if (const int err = Record(rel, false)) return -err;
    const int fd =
        ::openat(fd_, rel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    if (g_dying.load()) {
        ::close(fd);
        ::unlinkat(fd_, rel.c_str(), 0);
        return -EINTR;
    }
    return fd;
}

void RemoveTempFileOnTermSignals() {
    struct sigaction sa {};
    sa.sa_handler = RemoveTempFileAndDie;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
}

ReplaceFileTestHooks& ReplaceFileHooks() { return g_hooks; }

}  // namespace orl
