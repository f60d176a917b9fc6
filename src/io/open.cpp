#include "io/open.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/errnotext.h"
#include "io/ioerror.h"
#include "io/textreader.h"

namespace orl::io {

namespace {

// How many of the first bytes decide the format.
constexpr std::size_t kHeadBytes = 4096;

// Up to kHeadBytes from the start of the file, without moving its position.
std::string ReadHead(const RegularFile& file, const std::string& path) {
    std::array<char, kHeadBytes> buf;
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::pread(file.fd.get(), buf.data() + got, buf.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return std::string(buf.data(), got);
}

std::string TriedList() {
    std::string list;
    for (const std::string& name : KnownFormats()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

std::vector<std::string> KnownFormats() { return {kTwoColumnTextName}; }

Acquisition Open(const std::string& path) { return Open(path, dsp::WorkControl()); }

Acquisition Open(const std::string& path, const dsp::WorkControl& control) {
    const RegularFile file = OpenDataFile(path);
    control.Check();
    if (LooksLikeTwoColumnText(ReadHead(file, path))) return ReadTwoColumnAcquisition(file, path, control);
    RaiseReadError(path, "not a data file this program reads (tried: " + TriedList() + ")");
}

}  // namespace orl::io
