/*
 * Judges a path by the descriptor opened from it rather than by its name, so the file checked is
 * the one later read. OpenRegularFile hands that descriptor back inside its result, and
 * FileDescriptor's moves keep a single owner for it.
 */
#include "core/openfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orl {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::Close() noexcept {
    if (fd_ < 0) return 0;
    // Ownership is given up before the close, so the destructor cannot close the same number
    // again, even when close reports an error.
    const int fd = Release();
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

RegularFile OpenRegularFile(const std::string& path, std::uint64_t maxBytes) {
    RegularFile r;
    auto fail = [&r](int err) {
        // err is a copy of errno made at the call, so this close cannot overwrite it.
        r.fd.Close();
        r.status = RegularFile::Status::kFailed;
        r.error = err;
        return std::move(r);
    };
    r.fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!r.fd.IsOpen()) return fail(errno);
    struct stat st {};
    if (::fstat(r.fd.get(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        r.fd.Close();
        r.status = S_ISDIR(st.st_mode) ? RegularFile::Status::kDirectory : RegularFile::Status::kNotRegular;
        return r;
    }
    r.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (r.size > maxBytes) {
        r.fd.Close();
        r.status = RegularFile::Status::kTooLarge;
        return r;
    }
    // Only the open needed O_NONBLOCK; the other status flags stay as they are.
    const int flags = ::fcntl(r.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(r.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    r.status = RegularFile::Status::kOpen;
    return r;
}

}  // namespace orl
