#include "io/open.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "core/errnotext.h"
#include "io/bruker.h"
#include "io/brukerspectrum.h"
#include "io/ioerror.h"
#include "io/jcamp.h"
#include "io/jeol.h"
#include "io/physical.h"
#include "io/textreader.h"
#include "io/varian.h"
#include "io/zipfile.h"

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

// One format Open knows. A folder format (an experiment folder of several
// files) claims a directory, or a file inside one (`claimsPath`); a file
// format claims the first bytes of a regular file (`claimsHead`). The text
// format comes last: it claims whatever looks like numbers.
struct Format {
    const char* name;
    bool (*claimsPath)(const std::string& path);
    bool (*claimsHead)(std::string_view head);
    Acquisition (*readFile)(const RegularFile& file, const std::string& path, const dsp::WorkControl& control);
    Acquisition (*readPath)(const std::string& path, const dsp::WorkControl& control);
};

Acquisition ReadText(const RegularFile& file, const std::string& path, const dsp::WorkControl& control) {
    return ReadTwoColumnAcquisition(file, path, control);
}

Acquisition ReadVarian(const std::string& path, const dsp::WorkControl& control) {
    return ReadVarianFid(path, control);
}

Acquisition ReadZip(const RegularFile& file, const std::string& path, const dsp::WorkControl& control) {
    return ReadBrukerZip(file, path, control);
}

// In the order they are tried. New formats go before the text.
const Format kFormats[] = {
    {kBrukerName, LooksLikeBrukerPath, nullptr, nullptr, ReadBrukerPath},
    {kBrukerSpectrumName, LooksLikeBrukerSpectrumPath, nullptr, nullptr, ReadBrukerSpectrumPath},
    {kVarianFidName, IsVarianPath, nullptr, nullptr, ReadVarian},
    {kBrukerZipName, nullptr, LooksLikeZip, ReadZip, nullptr},
    {kJcampName, nullptr, LooksLikeJcamp, ReadJcampFile, nullptr},
    {kJeolDeltaName, nullptr, LooksLikeJeolDelta, ReadJeolDelta, nullptr},
    {kTwoColumnTextName, nullptr, LooksLikeTwoColumnText, ReadText, nullptr},
};

// The formats that looked at a file's content (a folder format claims none).
std::string TriedList() {
    std::string list;
    for (const Format& f : kFormats)
        if (f.claimsHead) list += (list.empty() ? "" : ", ") + std::string(f.name);
    return list;
}

}  // namespace

std::vector<std::string> KnownFormats() {
    std::vector<std::string> names;
    for (const Format& f : kFormats) names.emplace_back(f.name);
    return names;
}

Acquisition Open(const std::string& path) { return Open(path, dsp::WorkControl()); }

Acquisition Open(const std::string& path, const dsp::WorkControl& control) { return Open(path, control, TextLayout()); }

namespace {

// The record as its reader made it, in whatever format the path is.
Acquisition Read(const std::string& path, const dsp::WorkControl& control,
                 const TextLayout& layout) {
    for (const Format& f : kFormats)
        if (f.claimsPath && f.readPath && f.claimsPath(path)) return f.readPath(path, control);
    const RegularFile file = OpenDataFile(path);
    control.Check();
    const std::string head = ReadHead(file, path);
    for (const Format& f : kFormats) {
        if (!f.claimsHead || !f.readFile || !f.claimsHead(head)) continue;
        if (f.readFile == ReadText) return ReadTextAcquisition(file, path, control, layout);
        return f.readFile(file, path, control);
    }
    if (layout.separator != TextSeparator::kAuto) return ReadTextAcquisition(file, path, control, layout);
    RaiseReadError(path, "not a data file this program reads (tried: " + TriedList() + ")");
}

}  // namespace

Acquisition Open(const std::string& path, const dsp::WorkControl& control,
                 const TextLayout& layout) {
    Acquisition record = Read(path, control, layout);
    // Whatever the reader let through, nothing outside a physical range goes on.
    CheckAcquisition(record, path);
    return record;
}

}  // namespace orl::io
