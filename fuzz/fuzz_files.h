// What the reader fuzz targets share: one scratch folder per fuzzing
// process, in /dev/shm where it can be (memory, no disk writes), removed with
// its files when the process ends normally; a read's outcome; values
// compared bit for bit.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "io/acquisition.h"
#include "io/ioerror.h"

namespace orlfuzz {

class ScratchFolder {
public:
    // "orlinde-fuzz-TAG-PID" under /dev/shm or /tmp.
    explicit ScratchFolder(const char* tag) {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = std::string(base) + "/orlinde-fuzz-" + tag + "-" + std::to_string(::getpid());
        FUZZ_CHECK(::mkdir(path_.c_str(), 0700) == 0 || errno == EEXIST);
    }
    ~ScratchFolder() {
        for (const std::string& f : files_) ::unlink(f.c_str());
        ::rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Writes `bytes` as the file `name` in the folder (replacing it) and
    // returns its path.
    std::string Write(const std::string& name, std::string_view bytes) {
        const std::string file = path_ + "/" + name;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            FUZZ_CHECK(w > 0);
            done += static_cast<std::size_t>(w);
        }
        FUZZ_CHECK(::close(fd) == 0);
        bool known = false;
        for (const std::string& f : files_) known = known || f == file;
        if (!known) files_.push_back(file);
        return file;
    }

    // Removes the file `name` if it is there.
    void Remove(const std::string& name) { ::unlink((path_ + "/" + name).c_str()); }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// The folder of this process, made at its first use.
inline ScratchFolder& Scratch(const char* tag) {
    static ScratchFolder folder(tag);
    return folder;
}

// Equal values bit for bit (-0.0 is not 0.0, a NaN equals the same NaN).
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What a read gave: the record, or the reader's message.
struct Outcome {
    orl::io::Acquisition record;
    std::string error;  // empty: the record stands
};

// Runs a read; a ReadError becomes the outcome's message, any other
// exception escapes (and fails the target).
template <typename F>
Outcome Run(F&& read) {
    Outcome o;
    try {
        o.record = read();
    } catch (const orl::io::ReadError& e) {
        o.error = e.what();
    }
    return o;
}

}  // namespace orlfuzz
