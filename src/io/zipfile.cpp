/*
 * Reads a zipped Bruker experiment by unpacking just the files the folder reader needs into a
 * temporary folder and handing that folder to ReadBrukerPath. ReadBrukerZip lists and checks the
 * entry names first, settles on one experiment and one processing folder, and only then creates
 * anything on disk. Unpacker copies the chosen entries one by one under size limits that it adds
 * up across the experiment. Errors and warnings are rewritten at the end so that they name the zip
 * file and not the temporary folder. LooksLikeZip and ZipExperimentCount answer cheaper questions
 * without unpacking.
 */
#include "io/zipfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/errnotext.h"
#include "core/files.h"
#include "io/bruker.h"
#include "io/ioerror.h"

namespace orl::io {

namespace {

// Bytes inflated at a time.
constexpr std::size_t kChunkBytes = 64u << 10;
// Experiments named in the message about several.
constexpr std::size_t kNamesShown = 5;
// Longest processing number taken for a pdata folder.
constexpr std::size_t kMaxProcnoDigits = 9;

// zip_discard closes the archive without writing anything back, so letting go of the handle can
// never alter the user's file.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// The file descriptor is closed with the object unless released.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        // A negative value is kept but not closed, so an error code such as the negative errno
        // from CreateFile can be held here and read with get().
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A new private folder (mode 0700) under TMPDIR or /tmp, removed with all it
// holds when the object goes, or by the handler of SIGINT and SIGTERM.
class ZipTempFolder {
public:
    // Base() is static because it runs in the initializer list, before the object is complete. If
    // the body raises, folder_ is already built and is still destroyed.
    explicit ZipTempFolder(const std::string& shown) : folder_(Base(), "orlinde-zip-") {
        if (folder_.Error() != 0)
            RaiseReadError(shown, "no temporary folder could be made in " + Base() + " (" +
                                      EnglishErrnoText(folder_.Error()) + ")");
    }
    TempFolder& Folder() { return folder_; }
    const std::string& Path() const { return folder_.Path(); }

private:
    static std::string Base() {
        const char* env = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset; otherwise the folder's path would start
        // from an empty base.
        return env && *env ? env : "/tmp";
    }
    TempFolder folder_;
};

std::string Shown(std::string_view name) {
    std::string s(name.substr(0, 60));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return "'" + s + (name.size() > 60 ? "...'" : "'");
}

// An entry name that would lead out of a folder it was unpacked into.
bool UnsafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    std::size_t start = 0;
    // Compares whole components, with both slashes as separators: "a/.." gives "a" and then "..",
    // which is refused, while "a..b" passes. The bound is <= so that a trailing slash yields one
    // last empty component, and substr at size() is still valid.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The digit limit keeps the later std::stoull from overflowing, and the digits-only test keeps it
// from throwing on text.
bool IsProcno(std::string_view s) {
    return !s.empty() && s.size() <= kMaxProcnoDigits &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Use one object per experiment, since total_ carries the unpacked size from one Extract to the
// next. It keeps references to the name, limits and control, which must outlive it.
class Unpacker {
public:
    Unpacker(zip_t* zip, const std::string& shown, const ZipLimits& limits,
             const dsp::WorkControl& control)
        : zip_(zip), shown_(shown), limits_(limits), control_(control) {}

    // Unpacks entry `index` (named `name` in the archive) as the file `to`
    // of `folder`.
    void Extract(zip_uint64_t index, const std::string& name, TempFolder& folder,
                 const std::string& to) {
        control_.Check();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, index, 0, &st) != 0) Fail(name, ArchiveError());
        // The limits below and the final length check all rest on the declared size, so an entry
        // without one is refused.
        if (!(st.valid & ZIP_STAT_SIZE)) Fail(name, "the entry does not give its size");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix the upper 16 bits of the attributes hold the file mode. When
        // the attributes cannot be read, the entry is treated as an ordinary file.
        if (zip_file_get_external_attributes(zip_, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16)))
            Fail(name, "the entry is a link, which is not followed");
        if (st.size > limits_.maxFileBytes)
            Fail(name, "the entry is too large (" + std::to_string(st.size) +
                           " bytes unpacked; at most " + std::to_string(limits_.maxFileBytes) +
                           " are read)");
        // Subtracting cannot wrap, because total_ grows only by sizes that passed this test. With
        // a limit of 100 and 70 already unpacked, an entry of 40 fails since 40 > 30.
        if (st.size > limits_.maxTotalBytes - total_)
            Fail(name, "the experiment's files are too large together (more than " +
                           std::to_string(limits_.maxTotalBytes) + " bytes unpacked)");

        const Entry entry(zip_fopen_index(zip_, index, 0));
        if (!entry) Fail(name, ArchiveError());
        const OwnedFd out(folder.CreateFile(to));
        if (out.get() < 0)
            Fail(name, "it cannot be unpacked (" + EnglishErrnoText(-out.get()) + ")");
        std::vector<char> buf(kChunkBytes);
        std::uint64_t written = 0;
        while (true) {
            control_.Check();
            const zip_int64_t n = zip_fread(entry.get(), buf.data(), buf.size());
            if (n < 0) Fail(name, zip_error_strerror(zip_file_get_error(entry.get())));
            if (n == 0) break;
            written += static_cast<std::uint64_t>(n);
            // The limits were checked against the declared size, so the loop stops before writing
            // a chunk that exceeds it, whatever the compressed data goes on to yield.
            if (written > st.size)
                Fail(name, "the entry unpacks to more than the " + std::to_string(st.size) +
                               " bytes it declares");
            std::size_t done = 0;
            // write() may take fewer bytes than offered or be interrupted by a signal, so it is
            // repeated from `done` until the whole chunk is out.
            while (done < static_cast<std::size_t>(n)) {
                const ssize_t w =
                    ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n) - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    Fail(name, "it cannot be unpacked (" + EnglishErrnoText(errno) + ")");
                }
                done += static_cast<std::size_t>(w);
            }
        }
        // The loop caught entries that are too long; this catches those that end early, so a
        // truncated file never reaches the reader.
        if (written != st.size)
            Fail(name, "the entry unpacks to " + std::to_string(written) + " bytes, not the " +
                           std::to_string(st.size) + " it declares");
        total_ += written;
    }

private:
    std::string ArchiveError() const { return zip_error_strerror(zip_get_error(zip_)); }

    [[noreturn]] void Fail(const std::string& name, const std::string& what) const {
        RaiseReadError(shown_, Shown(name) + ": " + what);
    }

    zip_t* zip_;
    const std::string& shown_;
    const ZipLimits& limits_;
    const dsp::WorkControl& control_;
    std::uint64_t total_ = 0;
};

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` would be found at every position.
    if (from.empty()) return text;
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" ends after one pass.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// macOS adds these companion entries when it zips a folder. "exp/._fid" is ignored for its last
// component, so it cannot be taken for data or counted as an experiment.
bool IgnoredZipEntry(std::string_view name) {
    if (name.substr(0, 9) == "__MACOSX/") return true;
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return base.substr(0, 2) == "._";
}

bool LooksLikeZip(std::string_view head) {
    // An empty archive is its end record alone.
    return head.substr(0, 4) == std::string_view("PK\3\4", 4) ||
           head.substr(0, 4) == std::string_view("PK\5\6", 4);
}

// Returns 0 also when the file cannot be opened or an entry name cannot be read, so 0 does not
// tell a broken archive from one without experiments. Raises no ReadError itself.
std::size_t ZipExperimentCount(const std::string& path) {
    int code = 0;
    const Archive zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!zip) return 0;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::size_t experiments = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!raw) return 0;
        const std::string_view name(raw);
        if (!IgnoredZipEntry(name) &&
            (name == "acqus" || (name.size() > 6 && name.substr(name.size() - 6) == "/acqus")))
            ++experiments;
    }
    return experiments;
}

Acquisition ReadBrukerZip(const RegularFile& file, const std::string& path,
                          const dsp::WorkControl& control, const ZipLimits& limits) {
    control.Check();
    // zip_fdopen takes over the descriptor it is given, so it gets a duplicate and the caller's
    // `file` stays open.
    OwnedFd fd(::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (fd.get() < 0) RaiseReadError(path, EnglishErrnoText(errno));
    int code = 0;
    const Archive zip(zip_fdopen(fd.get(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text belongs to `error`, so it is copied before zip_error_fini releases it.
        const std::string what = zip_error_strerror(&error);
        zip_error_fini(&error);
        RaiseReadError(path, "not a zip file this program reads (" + what + ")");
    }
    // Must follow the successful open: on failure the descriptor is still ours and the destructor
    // closes it, while on success keeping it would close it twice.
    fd.release();  // the archive closes it

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0) RaiseReadError(path, "the zip file's entries cannot be listed");
    // Checked before the map is built, so that a huge entry list costs no memory here.
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        RaiseReadError(path, "the zip file holds " + std::to_string(count) +
                                 " entries, more than the " + std::to_string(limits.maxEntries) +
                                 " this program looks at");
    if (count == 0) RaiseReadError(path, "the zip file is empty: it holds no data set");
    std::map<std::string, zip_uint64_t> entries;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(zip.get(), i, ZIP_FL_ENC_RAW);
        if (!raw) RaiseReadError(path, "the zip file's entries cannot be listed");
        const std::string name(raw);
        // Applies to ignored entries too: one such name refuses the whole archive.
        if (UnsafeName(name))
            RaiseReadError(path, "the zip file holds an entry named " + Shown(name) +
                                     ", which leads out of its folder; it is not read");
        if (!IgnoredZipEntry(name) && !entries.emplace(name, i).second)
            RaiseReadError(path, "the zip file holds two entries named " + Shown(name) +
                                     ", and which of them is meant is not known; it is not read");
    }
    const auto has = [&](const std::string& name) { return entries.count(name) != 0; };

    std::vector<std::string> experiments;  // the folders holding acqus, with their '/'
    for (const auto& [name, index] : entries)
        if (name == "acqus" || (name.size() > 6 && name.compare(name.size() - 6, 6, "/acqus") == 0))
            experiments.push_back(name.substr(0, name.size() - 5));
    if (experiments.empty())
        RaiseReadError(path, "the zip file holds no Bruker experiment (no acqus file)");
    if (experiments.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < experiments.size() && i < kNamesShown; ++i) {
            std::string e = experiments[i];
            if (!e.empty()) e.pop_back();
            names += (i ? ", " : "") + (e.empty() ? std::string("the top folder") : e);
        }
        if (experiments.size() > kNamesShown) names += ", ...";
        RaiseReadError(path, "the zip file holds several experiments (" + names +
                                 "); unpack it and open one of them");
    }
    const std::string prefix = experiments.front();
    if (has(prefix + "ser") || has(prefix + "acqu2s"))
        RaiseReadError(path, "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D data are read");

    // What the readers use: the parameters, the FID, and of one processing
    // folder its parameters and title: pdata/1 beside a FID; without one the
    // folder whose spectrum is read (pdata/1 when it holds procs and 1r,
    // else the lowest-numbered that does), with its 1r, 1i and the names of
    // a 2D spectrum's files.
    const bool hasFid = has(prefix + "fid");
    const std::string pdata = prefix + "pdata/";
    std::optional<std::uint64_t> procno;
    std::string procFolder;  // its name in the zip, under pdata/
    if (hasFid) {
        procno = 1;
        procFolder = "1";
    } else {
        // The map is sorted by name, so everything under pdata/ forms one run starting at
        // lower_bound.
        for (auto it = entries.lower_bound(pdata);
             it != entries.end() && it->first.compare(0, pdata.size(), pdata) == 0; ++it) {
            const std::string rest = it->first.substr(pdata.size());
            const std::size_t slash = rest.find('/');
            // Accepts only "N/procs" directly below pdata/: "2/procs" passes, "2/x/procs" does
            // not.
            if (slash == std::string::npos ||
                rest.compare(slash + 1, std::string::npos, "procs") != 0)
                continue;
            const std::string n = rest.substr(0, slash);
            if (!IsProcno(n) || !has(pdata + n + "/1r")) continue;
            const std::uint64_t number = std::stoull(n);
            // Map order is textual, with "10" before "2", so the numbers are compared. Names such
            // as "01" and "1" give the same number; then the plain "1" wins.
            if (!procno || number < *procno || (number == *procno && n == "1")) {
                procno = number;
                procFolder = n;
            }
        }
    }
    // Pairs of the name in the temporary folder and the name below `prefix` in the zip. They
    // differ when the folder number has leading zeros: "pdata/002/procs" is unpacked as
    // "pdata/2/procs".
    std::vector<std::pair<std::string, std::string>> wanted = {{"acqus", "acqus"}};
    if (hasFid) wanted.emplace_back("fid", "fid");
    const std::string procTo = procno ? "pdata/" + std::to_string(*procno) : "";
    std::vector<std::string> markers;  // the names of a 2D spectrum's files
    if (procno) {
        const std::string from = "pdata/" + procFolder + "/";
        for (const char* file : {"procs", "title", "1r", "1i"}) {
            const std::string f = file;
            if ((hasFid && (f == "1r" || f == "1i")) || !has(prefix + from + f)) continue;
            wanted.emplace_back(procTo + "/" + f, from + f);
        }
        if (!hasFid)
            for (const char* file : {"2rr", "2ri", "2ir", "2ii"})
                if (has(prefix + from + file)) markers.push_back(procTo + "/" + file);
    }

    ZipTempFolder temp(path);
    // The base count covers acqus and fid, which lie outside pdata. Anything beyond it, or a
    // marker, implies that procno is set, so procTo is not empty. The parent folder comes first in
    // the list.
    if (wanted.size() > 1 + (hasFid ? 1 : 0) || !markers.empty())
        for (const std::string& f : {std::string("pdata"), procTo})
            if (const int err = temp.Folder().MakeFolder(f))
                RaiseReadError(path,
                               "the experiment cannot be unpacked (" + EnglishErrnoText(err) + ")");
    Unpacker unpacker(zip.get(), path, limits, control);
    // at() finds each name, since a name enters `wanted` only after it was seen in `entries`.
    for (const auto& [to, from] : wanted)
        unpacker.Extract(entries.at(prefix + from), prefix + from, temp.Folder(), to);
    // A 2D processed spectrum is told by its files; their names are enough.
    for (const std::string& m : markers) {
        const OwnedFd marker(temp.Folder().CreateFile(m));
        if (marker.get() < 0)
            RaiseReadError(path, "the experiment cannot be unpacked (" +
                                     EnglishErrnoText(-marker.get()) + ")");
    }

    // Messages name the zip file and the experiment's folder inside it.
    const std::string inside = path + ": " + prefix;
    // The path with its slash goes first: "/tmp/T/acqus" becomes "data.zip: exp/1/acqus". In the
    // other order the bare path would match and give "data.zip/acqus".
    const auto rename = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, temp.Path() + "/", inside), temp.Path(), path);
    };
    Acquisition rec;
    try {
        rec = ReadBrukerPath(temp.Path(), control);
    } catch (const ReadError& e) {
        throw ReadError(rename(e.what()));
    }
    for (std::string& w : rec.warnings) w = rename(w);
    // The temporary folder is removed on return, so the record must point to the zip file.
    rec.sourcePath = path;
    return rec;
}

}  // namespace orl::io
