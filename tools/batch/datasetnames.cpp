#include "datasetnames.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/openfile.h"
#include "io/bruker.h"
#include "io/brukerspectrum.h"
#include "io/jcamp.h"
#include "io/jeol.h"
#include "io/varian.h"
#include "io/zipfile.h"

namespace orl::batch {

namespace fs = std::filesystem;

namespace {

// How many of the first bytes tell the format (as io::Open looks at them).
constexpr std::size_t kHeadBytes = 4096;

// Up to `count` bytes of `file` from `offset`; fewer at its end or on an error.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t count) {
    std::string buf(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, buf.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    return buf;
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// `path` without trailing slashes ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder part of a path's text: "" for a bare name, "/" for "/name".
std::string ParentText(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder a path's text names as a file's parent: "." for a bare name.
std::string ParentFolder(const std::string& path) {
    const std::string parent = ParentText(path);
    return parent.empty() ? std::string(".") : parent;
}

// The absolute, lexically normal form of `path` ("." and ".." resolved by
// their text), for the names of its last components.
fs::path Normal(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    abs = abs.lexically_normal();
    if (abs.has_parent_path() && abs.filename().empty()) abs = abs.parent_path();
    return abs;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A name without its last extension ("x.fid" -> "x"); a name that is all
// extension stays.
std::string Stem(const std::string& name) {
    const std::string stem = ChangeFileExt(name, "");
    return stem.empty() ? name : stem;
}

// The experiment folder a Bruker path names: the folder of its fid, ser or
// acqus, the folder itself, or the one experiment folder inside it.
std::string BrukerExperiment(const std::string& path) {
    if (!IsDirectory(path)) return ParentFolder(path);
    if (Exists(fs::path(path) / "acqus")) return path;
    std::string found;
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dirEc;
        if (!it->is_directory(dirEc) || !Exists(it->path() / "acqus")) continue;
        found = Join(path, it->path().filename().string());
        ++count;
    }
    return count == 1 ? found : path;
}

std::uint32_t Le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t Le32(std::string_view b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

}  // namespace

InputKind ClassifyInput(const std::string& path) {
    if (io::LooksLikeBrukerPath(path)) return InputKind::kBrukerFolder;
    if (io::LooksLikeBrukerSpectrumPath(path)) return InputKind::kBrukerSpectrum;
    if (io::IsVarianPath(path)) return InputKind::kVarianFolder;
    const RegularFile file = OpenRegularFile(path);
    if (file.status == RegularFile::Status::kFailed) {
        // A file that cannot be opened is known by its name alone: one named
        // as a spectrometer file is one, and its reader says why it cannot be
        // read.
        std::string ext = fs::path(path).extension().string();
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".jdx" || ext == ".dx" || ext == ".jcamp" || ext == ".jdf") return InputKind::kVendorFile;
        if (ext == ".zip") return InputKind::kBrukerZip;
    }
    if (!file.IsOpen()) return InputKind::kText;
    const std::string head = ReadAt(file.fd.get(), 0, kHeadBytes);
    if (io::LooksLikeZip(head)) return InputKind::kBrukerZip;
    if (io::LooksLikeJcamp(head) || io::LooksLikeJeolDelta(head)) return InputKind::kVendorFile;
    return InputKind::kText;
}

std::string ZipExperimentFolder(const std::string& zipPath) {
    const RegularFile file = OpenRegularFile(zipPath);
    if (!file.IsOpen()) return {};
    // The end record (22 bytes and a comment of up to 65535) closes the file.
    constexpr std::size_t kEndMax = 22 + 65535;
    const std::uint64_t tailStart = file.size > kEndMax ? file.size - kEndMax : 0;
    const std::string tail = ReadAt(file.fd.get(), tailStart, static_cast<std::size_t>(file.size - tailStart));
    const auto end = tail.rfind("PK\x05\x06");
    if (end == std::string::npos || end + 22 > tail.size()) return {};
    const std::uint32_t entries = Le16(tail, end + 10);
    const std::uint32_t dirSize = Le32(tail, end + 12);
    const std::uint32_t dirOffset = Le32(tail, end + 16);
    if (std::uint64_t{dirOffset} + dirSize > file.size || dirSize > (64u << 20)) return {};
    const std::string dir = ReadAt(file.fd.get(), dirOffset, dirSize);
    std::vector<std::string> folders;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < entries && at + 46 <= dir.size(); ++i) {
        if (dir.compare(at, 4, "PK\x01\x02") != 0) return {};
        const std::size_t nameLen = Le16(dir, at + 28);
        const std::size_t skip = nameLen + Le16(dir, at + 30) + Le16(dir, at + 32);
        if (at + 46 + nameLen > dir.size()) return {};
        const std::string name = dir.substr(at + 46, nameLen);
        // A Mac's copies are never an experiment.
        const bool ignored = io::IgnoredZipEntry(name);
        if (!ignored && name == "acqus")
            folders.emplace_back();
        else if (!ignored && name.size() > 6 && name.compare(name.size() - 6, 6, "/acqus") == 0)
            folders.push_back(name.substr(0, name.size() - 6));
        at += 46 + skip;
    }
    return folders.size() == 1 ? folders[0] : std::string();
}

std::string OutputBase(const std::string& given, InputKind kind, const std::string& outputDir) {
    std::string folder;  // where the outputs go beside the data set
    std::string name;
    switch (kind) {
        case InputKind::kBrukerFolder: {
            const std::string experiment = BrukerExperiment(WithoutTrailingSlashes(given));
            const fs::path normal = Normal(experiment);
            folder = ParentText(experiment);
            if (experiment == ".") folder = "..";
            name = normal.parent_path().filename().string() + "-" + normal.filename().string();
            break;
        }
        case InputKind::kBrukerSpectrum: {
            // The processing folder, its experiment folder two above it.
            std::string processing = WithoutTrailingSlashes(given);
            if (!IsDirectory(processing)) processing = ParentFolder(processing);
            const fs::path normal = Normal(processing);
            const fs::path experiment = normal.parent_path().parent_path();
            name = experiment.parent_path().filename().string() + "-" + experiment.filename().string() + "-pdata-" +
                   normal.filename().string();
            // Beside the experiment folder as the path's text names it, when
            // it does ("NAME/10/pdata/1"), else as its absolute path.
            const std::string experimentText = ParentText(ParentText(processing));
            const auto named = [](const std::string& part) {
                const std::string last = fs::path(part).filename().string();
                return !part.empty() && last != "." && last != ".." && part != "/";
            };
            folder = named(processing) && named(ParentText(processing)) && named(experimentText)
                         ? ParentText(experimentText)
                         : experiment.parent_path().string();
            break;
        }
        case InputKind::kBrukerZip: {
            folder = ParentText(given);
            name = Stem(fs::path(given).filename().string());
            const std::string inside = WithoutTrailingSlashes(ZipExperimentFolder(given));
            if (!inside.empty()) name += "-" + fs::path(inside).filename().string();
            break;
        }
        case InputKind::kVarianFolder: {
            const std::string path = WithoutTrailingSlashes(given);
            const std::string experiment = IsDirectory(path) ? path : ParentFolder(path);
            folder = ParentText(experiment);
            if (experiment == ".") folder = "..";
            name = Stem(Normal(experiment).filename().string());
            break;
        }
        case InputKind::kText:
        case InputKind::kVendorFile: {
            // As the main window names its ".1r": the last extension replaced.
            std::string base = ChangeFileExt(given, "");
            if (outputDir.empty()) return base;
            const auto slash = base.rfind('/');
            return Join(outputDir, slash == std::string::npos ? base : base.substr(slash + 1));
        }
    }
    return Join(outputDir.empty() ? folder : outputDir, name);
}

}  // namespace orl::batch
