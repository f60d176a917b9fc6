/*
 * Gives the Bruker readers checked access to files and parameter values. Files are opened through
 * OpenDataFile and read by ReadAt, which either fills the whole request or raises. Parameters
 * keeps entries as text and converts them on demand: Number is the lenient base that answers
 * nullopt, while Required, Integer and DataType build on it and raise messages naming the data
 * set.
 */
#include "io/brukerparams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/errnotext.h"

namespace orl::io::brukerfiles {

namespace {

// A parameter or title file larger than this is not one.
constexpr std::uint64_t kMaxParameterBytes = 4u << 20;

}  // namespace

// stat follows symbolic links, so a link to a folder counts as one. Any failure, a denied
// permission included, reads as false.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
    // An empty `dir` gives the bare name, relative to the current folder; a slash in front would
    // point to the root.
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void ReadAt(const RegularFile& file, const std::string& path, unsigned char* to, std::size_t n,
            std::uint64_t at) {
    std::size_t got = 0;
    while (got < n) {
        // pread may return fewer bytes than asked, so the loop goes on from `got`; the file's own
        // position is neither used nor moved.
        const ssize_t r = ::pread(file.fd.get(), to + got, n - got, static_cast<off_t>(at + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
        }
        // Zero means end of file; without this the loop would never finish.
        if (r == 0) RaiseReadError(path, "the file became shorter while it was read");
        got += static_cast<std::size_t>(r);
    }
}

std::string ReadSmallFile(const std::string& path) {
    const RegularFile file = OpenDataFile(path);
    // Checked before the text is allocated, so the size of a wrong file cannot claim much memory.
    if (file.size > kMaxParameterBytes)
        RaiseReadError(path, "the file is too large for a parameter file (" +
                                 std::to_string(file.size) + " bytes)");
    std::string text(static_cast<std::size_t>(file.size), '\0');
    ReadAt(file, path, reinterpret_cast<unsigned char*>(text.data()), text.size(), 0);
    return text;
}

std::uint64_t LoadBytes(const unsigned char* p, int n, bool bigEndian) {
    std::uint64_t u = 0;
    for (int k = 0; k < n; ++k) {
        // Takes the most significant byte first in either order: bytes 01 02 00 00 give 513 as
        // little endian and 0x01020000 as big endian. `n` may be 8 at most.
        const std::uint64_t b = p[bigEndian ? k : n - 1 - k];
        u = (u << 8) | b;
    }
    return u;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return out;
}

std::string TitleText(const std::string& path) {
    if (!Exists(path)) return "";
    std::string text;
    try {
        text = ReadSmallFile(path);
    } catch (const ReadError&) {
        return "";
    }
    std::string title;
    std::size_t pos = 0;
    // Ends because `pos` moves past each line's end by one. "\r\n" yields an extra empty line,
    // which is dropped like other blank ones.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
        if (!line.empty()) title += (title.empty() ? "" : " ") + std::string(line);
        pos = end + 1;
    }
    return title;
}

std::optional<std::string> Parameters::Text(const std::string& key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> Parameters::Number(const std::string& key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    const std::string_view v = Trim(it->second);
    double d = 0;
    const char* first = v.data();
    // std::from_chars takes no leading '+', so it is skipped here. The next test then refuses a
    // second sign, as "+-5" would otherwise read as -5.
    if (!v.empty() && v.front() == '+') ++first;
    if (first != v.data() && first < v.data() + v.size() && (*first == '-' || *first == '+'))
        return std::nullopt;
    const auto [end, ec] = std::from_chars(first, v.data() + v.size(), d);
    // The whole text must be used up, so "5 Hz" is no number. The finite test is needed because
    // from_chars accepts "inf" and "nan".
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double Parameters::Required(const std::string& key) const {
    // An absent key and an unreadable value get different messages; this test also ensures that
    // Shown finds its key.
    if (!Has(key)) RaiseReadError(shown_, file_ + " has no " + key);
    const std::optional<double> v = Number(key);
    if (!v) RaiseReadError(shown_, file_ + ": " + key + " = '" + Shown(key) + "' is not a number");
    return *v;
}

std::int64_t Parameters::Integer(const std::string& key, std::int64_t lo, std::int64_t hi,
                                 std::optional<std::int64_t> fallback) const {
    // The fallback serves an absent key only; a value that is present but malformed still raises.
    if (!Has(key) && fallback) return *fallback;
    const double v = Required(key);
    // The whole-number and range tests come before the cast, which is then exact.
    if (v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi))
        RaiseReadError(shown_, file_ + ": " + key + " = " + Shown(key) + " is out of range");
    return static_cast<std::int64_t>(v);
}

std::int64_t Parameters::DataType(const std::string& key) const {
    const std::int64_t dtype = Integer(key, 0, 1000, 0);
    if (dtype != 0 && dtype != 2)
        RaiseReadError(shown_, file_ + ": data type " + key + " " + std::to_string(dtype) +
                                   " is not read (0 int32, 2 float64)");
    return dtype;
}

std::string Parameters::Shown(const std::string& key) const {
    // `at` throws for an unknown key, so callers make sure that it exists. Printable runs first
    // and leaves one byte per character, so the cut at 40 splits none.
    const std::string v = Printable(entries_.at(key));
    return v.size() <= 40 ? v : v.substr(0, 40) + "...";
}

}  // namespace orl::io::brukerfiles
