/*
 * Guards a binary read with two independent, stateless checks that report failure only through
 * RaiseReadError. One walks the data and hole extents of a byte range with lseek and counts the
 * bytes backed by data; the other weighs the values, held as doubles, against available memory.
 * The walk moves the descriptor's file position and does not restore it, so a later read must seek
 * or use pread.
 */
#include "io/databytes.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dsp/processor.h"
#include "io/ioerror.h"

namespace orl::io {

namespace {

// "3.2 GB", "350 MB", "12 kB".
std::string Megabytes(std::uint64_t bytes) {
    if (bytes >= 10'000'000'000ULL) return std::to_string(bytes / 1'000'000'000ULL) + " GB";
    if (bytes >= 10'000'000ULL) return std::to_string(bytes / 1'000'000ULL) + " MB";
    // Rounds up, so 1 byte shows as 1 kB and only 0 bytes as 0 kB.
    return std::to_string((bytes + 999) / 1000) + " kB";
}

}  // namespace

void CheckDataPresent(const RegularFile& file, const std::string& shown, const std::string& name,
                      std::uint64_t offset, std::uint64_t bytes) {
    const int fd = file.fd.get();
    const std::uint64_t end = offset + bytes;
    std::uint64_t present = 0;
    for (std::uint64_t pos = offset; pos < end;) {
        const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole up to the end
            return;  // not known here
        }
        if (static_cast<std::uint64_t>(data) >= end) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return;
        // An extent may run past the range, so it is clipped: with end 300, data from 250 to 400
        // adds 50.
        present += std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end) -
                   static_cast<std::uint64_t>(data);
        pos = static_cast<std::uint64_t>(hole);
    }
    // The subtraction rounds the half up: of 5 bytes at least 3 must be present. A range of 0
    // bytes passes.
    if (present < bytes - bytes / 2)
        RaiseReadError(shown, name + " is a sparse file: of the " + std::to_string(bytes) +
                                  " bytes of its values only " + std::to_string(present) +
                                  " were ever written; the rest are holes, not data");
}

void CheckValuesFit(const std::string& shown, std::uint64_t count) {
    // Saturates instead of wrapping, so a huge count cannot turn into a small need and pass.
    const std::uint64_t needed =
        count > UINT64_MAX / sizeof(double) ? UINT64_MAX : count * sizeof(double);
    const std::uint64_t room = dsp::AvailableMemoryBytes();
    if (needed > room)
        RaiseReadError(shown, "not enough memory for its " + std::to_string(count) + " values: " +
                                  Megabytes(needed) + " needed, " + Megabytes(room) + " available");
}

}  // namespace orl::io
