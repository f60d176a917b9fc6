// Opening a file for reading without surprises: a FIFO, a device or a
// directory is refused on the open descriptor before anything is read, and
// the descriptor is closed on every path out.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace orl {

// Owns a file descriptor (or none: -1) and closes it when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; returns the errno of a failed close (EINTR counts as
    // closed), 0 on success or when nothing was open.
    int Close() noexcept;

private:
    int fd_ = -1;
};

constexpr std::uint64_t kAnyFileSize = std::numeric_limits<std::uint64_t>::max();

// What OpenRegularFile found.
struct RegularFile {
    enum class Status {
        kOpen,        // fd is open for reading, blocking, on a regular file
        kFailed,      // open, fstat or fcntl failed: `error` holds its errno
        kDirectory,   // the path names a directory (closed again)
        kNotRegular,  // a FIFO, socket or device (closed again, never read)
        kTooLarge,    // a regular file of more than the allowed bytes (closed)
    };
    Status status = Status::kFailed;
    int error = 0;
    FileDescriptor fd;
    // The file's size when it was opened (kOpen, kTooLarge).
    std::uint64_t size = 0;

    bool IsOpen() const { return status == Status::kOpen; }
};

// Opens `path` with O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, so that
// opening a FIFO does not wait for a writer, checks the open descriptor with
// fstat (a regular file of at most `maxBytes` bytes), and then switches it to
// blocking reads. Raises nothing: each caller turns the status into its own
// message.
RegularFile OpenRegularFile(const std::string& path, std::uint64_t maxBytes = kAnyFileSize);

}  // namespace orl
