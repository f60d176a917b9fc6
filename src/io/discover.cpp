/*
 * Walks folder trees and collects candidate data sets together with the places that could not be
 * searched. Each root goes on a stack of pending folders; a folder taken from it is reported as
 * one data set, or listed, with its subfolders pushed and its files judged by name and then, for
 * text and zip, by content. Results and the set of visited folders are shared by all roots of one
 * search, and sorting comes last, so the order of the walk does not show in the list.
 */
#include "io/discover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/errnotext.h"
#include "core/openfile.h"
#include "io/zipfile.h"

namespace orl::io {

namespace {

namespace fs = std::filesystem;

// Looks at the entry itself and not at a link's target, so a symbolic link named "fid" does not
// count. A missing entry gives false.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec)) && !ec;
}

std::string LowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsBrukerExperiment(const fs::path& dir) {
    return IsFile(dir / "acqus") &&
           (IsFile(dir / "fid") || IsFile(dir / "ser") || IsFile(dir / "acqu2s"));
}

// The folder's extension matches in either case, "X.FID" too, but the two names inside must match
// as written.
bool IsVarianFolder(const fs::path& dir) {
    return LowerExtension(dir) == ".fid" && IsFile(dir / "fid") && IsFile(dir / "procpar");
}

// Whether the first kilobytes of an open text file are numbers: digits,
// signs, decimal points, exponents, separators and line ends only, with a
// digit.
bool LooksLikeNumbers(int fd) {
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    // A read may return less than was asked for, so it repeats until the buffer is full or the
    // file ends. A read error counts as the end, and the bytes read so far are judged.
    while (n < buf.size()) {
        const ssize_t got = ::read(fd, buf.data() + n, buf.size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    bool digit = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '+' || c == '-' ||
                   c == '.' || c == 'e' || c == 'E' || c == ',' || c == ';'))
            return false;
    }
    // Requiring a digit turns away empty files and files of blanks or separators alone.
    return digit;
}

enum class FileKind { kNone, kVendor, kZip, kText };

// What a file's name makes it a candidate for.
FileKind KindByName(const fs::path& file, bool textFiles) {
    const std::string ext = LowerExtension(file);
    if (ext == ".jdf" || ext == ".jdx" || ext == ".dx" || ext == ".jcamp") return FileKind::kVendor;
    if (ext == ".zip") return FileKind::kZip;
    // With textFiles off, a text file is dropped here, before any attempt to open it, so one that
    // cannot be opened is not reported either.
    if (textFiles && (ext == ".txt" || ext == ".dat" || ext == ".asc" || ext == ".xy"))
        return FileKind::kText;
    return FileKind::kNone;
}

using Inode = std::pair<dev_t, ino_t>;

class Search {
public:
    Search(const SearchOptions& options, std::vector<FoundPlace>& out)
        : options_(options), out_(out) {}

    void Root(const std::string& root) {
        pending_.push_back({fs::path(root), std::string()});
        while (!pending_.empty()) {
            // Moved out before the pop, because Folder pushes onto pending_ and could invalidate a
            // reference into it. The explicit stack also keeps deep trees from using up the call
            // stack.
            Pending next = std::move(pending_.back());
            pending_.pop_back();
            Folder(next.dir, next.relative);
        }
    }

private:
    struct Pending {
        fs::path dir;
        std::string relative;
    };

    int InjectedFailure(const fs::path& p) const {
        return options_.failure ? options_.failure(p.string()) : 0;
    }

    void Missed(const fs::path& p, const std::string& relative, std::string why) {
        out_.push_back({p.string(), relative, std::move(why)});
    }

    static std::string Below(const std::string& relative, const std::string& name) {
        // Directly under a root the name stands alone, "run.txt" and not "/run.txt"; under "a" it
        // becomes "a/run.txt".
        return relative.empty() ? name : relative + "/" + name;
    }

    void Folder(const fs::path& dir, const std::string& relative) {
        // A folder is searched once, under the first name that reaches it.
        struct stat st {};
        // stat follows links, so a root that is a symbolic link to a folder is searched, while
        // links met among the entries are passed over below.
        if (::stat(dir.c_str(), &st) != 0) {
            Missed(dir, relative,
                   "not searched: cannot look at the folder: " + EnglishErrnoText(errno));
            return;
        }
        // An inode number is unique only within its device, hence the pair. The test comes before
        // the data set check, so an experiment reached from two roots is listed once.
        if (!seen_.insert({st.st_dev, st.st_ino}).second) return;
        // Returning here keeps the files inside an experiment from being listed as candidates of
        // their own.
        if (IsBrukerExperiment(dir) || IsVarianFolder(dir)) {
            out_.push_back({dir.string(), relative, {}});
            return;
        }
        const std::string cannotList = "not searched: cannot list the folder: ";
        if (const int err = InjectedFailure(dir)) {
            Missed(dir, relative, cannotList + EnglishErrnoText(err));
            return;
        }
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            Missed(dir, relative, cannotList + EnglishErrnoText(ec.value()));
            return;
        }
        std::string entryProblem;  // the first entry whose kind could not be told
        // ec outlives the loop because a failing increment is judged after it; entries met before
        // the failure stay in the results.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code statEc;
            const fs::file_status status = it->symlink_status(statEc);
            const fs::path& p = it->path();
            if (statEc) {
                // Only the first such entry is kept, so the folder gets a single report, and the
                // remaining entries are still searched.
                if (entryProblem.empty())
                    entryProblem = "not searched: cannot tell what " + p.filename().string() +
                                   " is: " + EnglishErrnoText(statEc.value());
                continue;
            }
            const std::string below = Below(relative, p.filename().string());
            if (fs::is_directory(status))
                pending_.push_back({p, below});
            else if (fs::is_regular_file(status))
                File(p, below);
        }
        // A listing that broke off takes precedence over an entry of unknown kind, as the folder
        // gets one reason at most.
        if (ec)
            Missed(
                dir, relative,
                "not searched to its end: cannot list the folder: " + EnglishErrnoText(ec.value()));
        else if (!entryProblem.empty())
            Missed(dir, relative, entryProblem);
    }

    void File(const fs::path& file, const std::string& relative) {
        const FileKind kind = KindByName(file, options_.textFiles);
        if (kind == FileKind::kNone) return;
        int err = InjectedFailure(file);
        RegularFile opened;
        if (err == 0) {
            // Opened even when the name alone decides, so that a candidate without read permission
            // is reported.
            opened = OpenRegularFile(file.string());
            if (opened.status == RegularFile::Status::kFailed)
                err = opened.error;
            else if (!opened.IsOpen())
                return;  // no longer a regular file
        }
        if (err != 0) {
            // Its name says it may be a data set: it is named, not dropped.
            Missed(file, relative, "not read: cannot open the file: " + EnglishErrnoText(err));
            return;
        }
        // Vendor files are accepted by extension once they open. A zip with no experiment or with
        // several is left out without a report.
        bool candidate = true;
        if (kind == FileKind::kText)
            candidate = LooksLikeNumbers(opened.fd.get());
        else if (kind == FileKind::kZip)
            candidate = ZipExperimentCount(file.string()) == 1;
        if (candidate) out_.push_back({file.string(), relative, {}});
    }

    // Both references must outlive the search; SearchFolders keeps their targets in its caller and
    // its own frame.
    const SearchOptions& options_;
    std::vector<FoundPlace>& out_;
    std::vector<Pending> pending_;
    // Not cleared between roots, which is what makes overlapping roots yield each folder once.
    std::set<Inode> seen_;
};

}  // namespace

std::vector<FoundPlace> SearchFolders(const std::vector<std::string>& roots,
                                      const SearchOptions& options) {
    std::vector<FoundPlace> out;
    Search search(options, out);
    for (const std::string& root : roots) search.Root(root);
    // Compares whole path strings, separators included: "a-b" sorts before "a/b", and that before
    // "a0".
    std::sort(out.begin(), out.end(),
              [](const FoundPlace& a, const FoundPlace& b) { return a.path < b.path; });
    return out;
}

std::vector<std::string> FindDataSets(const std::string& root, bool textFiles) {
    SearchOptions options;
    options.textFiles = textFiles;
    std::vector<std::string> sets;
    // Places that were missed are dropped here, so an empty result can also mean that the root
    // could not be searched; SearchFolders tells the two apart.
    for (FoundPlace& place : SearchFolders({root}, options))
        if (place.IsDataSet()) sets.push_back(std::move(place.path));
    return sets;
}

}  // namespace orl::io
