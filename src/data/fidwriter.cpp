// The ".1r" writer: one 49-byte line of time and raw value per value. The
// file is written whole to a temporary file beside the target and renamed
// over it only when complete, so a failed save never leaves a partial file.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/arith.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "data/fiddata.h"

namespace orl {

namespace {

constexpr int kFieldWidth = 23;
constexpr int kLineBytes = 2 * kFieldWidth + 3;  // field, space, field, CR LF

// A temporary file in the target's directory. Removed on destruction unless
// it has been renamed over the target.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // Creates a new file named after `target` with a unique suffix, with
    // `mode` before the umask.
    void Create(const std::string& target, mode_t mode) {
        const auto slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        static std::atomic<std::uint64_t> counter{0};
        for (int attempt = 0;; ++attempt) {
            std::string name = dir + "." + base + "." + UniqueSuffix(counter.fetch_add(1));
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(name);
                return;
            }
            if (errno != EEXIST || attempt == 100) RaiseIoErrno(errno, name);
        }
    }

    int fd() const { return fd_; }

    // Flushes to the disk and closes; returns the errno of a failure, 0 on
    // success.
    int SyncAndClose() {
        int err = 0;
        if (::fsync(fd_) != 0) err = errno;
        if (::close(fd_) != 0 && errno != EINTR && err == 0) err = errno;
        fd_ = -1;
        return err;
    }

    // Renames the closed file over `target`; returns the errno of a failure.
    int RenameTo(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
        path_.clear();
        return 0;
    }

private:
    static std::string UniqueSuffix(std::uint64_t n) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        std::uint64_t x = (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(ts.tv_sec) ^
                          (static_cast<std::uint64_t>(::getpid()) << 40) ^ (n * 0x9E3779B97F4A7C15ull);
        // splitmix64 finaliser
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string s(6, '0');
        for (char& c : s) {
            c = kChars[x % 62];
            x /= 62;
        }
        return s;
    }

    int fd_ = -1;
    std::string path_;
};

// The path to write: a symbolic link is followed, so that the file it names
// receives the output rather than the link being replaced.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

void WriteAll(int fd, const char* p, std::size_t n, const std::string& target) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            RaiseIoErrno(errno, target);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

std::string OutputPath1r(const std::string& dataFileName) {
    const auto slash = dataFileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = dataFileName.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) return dataFileName.substr(0, dot) + ".1r";
    return dataFileName + ".1r";
}

void SaveFID1r(const FIDDataSet& ds, double dwtime) {
    if (!ds.LoadSucceeded || !ds.FIDData) throw NoDataToSaveError();

    const std::string target = ResolveTarget(OutputPath1r(ds.DataFileName));

    // An existing target must be a writable regular file; its permission
    // bits carry over to the new file.
    mode_t mode = 0666;
    bool replacing = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) throw AccessDeniedError();
        if (::access(target.c_str(), W_OK) != 0) RaiseIoErrno(errno, target);
        mode = st.st_mode & 0777;
        replacing = true;
    } else if (errno != ENOENT) {
        RaiseIoErrno(errno, target);
    }

    const int count = ds.FIDCount;
    const std::size_t size = static_cast<std::size_t>(count) * kLineBytes;
    std::unique_ptr<char[]> text;
    try {
        text.reset(new char[size]);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    const Real dw = dwtime;
    char* line = text.get();
    for (int i = 0; i < count; ++i, line += kLineBytes) {
        WriteRealField(FMul(static_cast<Real>(i), dw), line);
        line[kFieldWidth] = ' ';
        WriteRealField(ds.FIDData[i], line + kFieldWidth + 1);
        line[kLineBytes - 2] = '\r';
        line[kLineBytes - 1] = '\n';
    }

    TempFile tmp;
    tmp.Create(target, replacing ? 0600 : 0666);
    if (replacing && ::fchmod(tmp.fd(), mode) != 0) RaiseIoErrno(errno, target);
    WriteAll(tmp.fd(), text.get(), size, target);
    if (const int err = tmp.SyncAndClose()) RaiseIoErrno(err, target);
    if (const int err = tmp.RenameTo(target)) RaiseIoErrno(err, target);
}

}  // namespace orl
