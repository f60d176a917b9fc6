// Settings file access.
//
// The layout follows what the Windows profile routines read and write:
//   - lines end with CR LF, LF or a lone CR; a missing final line end is fine;
//   - "[Section]" opens a section (blanks around the brackets and around the
//     name are dropped; text after the last "]" is ignored);
//   - "key=value" sets a key; blanks (space, tab) around the key and around the
//     value are dropped, so "Key = Value" reads as key "Key", value "Value";
//   - section and key names compare without regard to ASCII case;
//   - lines starting with ";" are comments; lines before the first section,
//     a "[" line without "]" and lines without "=" carry nothing and are kept
//     as they are when the file is rewritten;
//   - a section name that occurs more than once names one section whose keys
//     are those of all its blocks; for a key that occurs more than once the
//     first occurrence in the file wins. A write changes exactly that first
//     occurrence, or adds the key at the end of the first block of its
//     section, so what is written is what is read back.
// Values are written as they are, without quotes. Two kinds of value cannot
// be represented on a line and are therefore changed on writing: a value is
// cut at its first CR, LF or NUL character (the rest would otherwise become
// lines of their own), and blanks around a value are lost on reading, as with
// the profile routines.
//
// Reading is bounded: only a regular file is opened (non-blocking, checked
// again on the open descriptor), and at most IniFile::kMaxFileSize bytes of it
// are read.
#include "core/inifile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/openfile.h"

namespace orl {

namespace {

// The reading buffer holds 1024 characters including the terminator.
constexpr std::size_t kMaxValueLength = 1023;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// A value cut to what the reading buffer passes. The text is UTF-8 here, so
// a cut that would split a multi-byte character drops that character whole.
std::string CutToBuffer(std::string s) {
    if (s.size() <= kMaxValueLength) return s;
    std::size_t cut = kMaxValueLength;
    for (int back = 0; back < 3 && cut > 0 &&
                       (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80;
         ++back)
        --cut;
    if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) cut = kMaxValueLength;
    s.resize(cut);
    return s;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back(text.substr(start));
    return lines;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // key lines only
};

ParsedLine ParseLine(std::string_view line) {
    ParsedLine p;
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        const auto close = t.rfind(']');
        if (close == std::string_view::npos) return p;
        p.kind = LineKind::Section;
        p.name = Trim(t.substr(1, close - 1));
        return p;
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
    return p;
}

// Where a key stands in the file: the line of its first occurrence in any
// block of the section, else the line after which it is to be added (the
// last non-blank line of the section's first block).
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t keyLine = 0;
    std::size_t insertAfter = 0;
};

KeyPlace FindKey(const std::vector<std::string_view>& lines, std::string_view section,
                 std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    bool inFirstBlock = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Blank lines carry nothing, and outside the section only section
        // lines matter: neither needs the full parse.
        std::string_view t = lines[i];
        while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
        if (t.empty() || (!inSection && t.front() != '[')) continue;
        const ParsedLine p = ParseLine(lines[i]);
        if (p.kind == LineKind::Section) {
            inSection = SameName(p.name, section);
            inFirstBlock = inSection && !place.sectionFound;
            if (inFirstBlock) {
                place.sectionFound = true;
                place.insertAfter = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (p.kind == LineKind::Key && SameName(p.name, key)) {
            place.keyFound = true;
            place.keyLine = i;
            return place;
        }
        if (inFirstBlock && !Trim(lines[i]).empty()) place.insertAfter = i;
    }
    return place;
}

// Reads at most `limit` bytes of an open file into `out`, straight into its
// buffer, sized first by `expected` (the file's size when it was looked at);
// false with errno set on a read error.
bool ReadAtMost(int fd, std::size_t limit, std::size_t expected, std::string& out) {
    out.assign(std::min(expected, limit), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got >= limit) break;
            out.resize(std::min(limit, std::max<std::size_t>(2 * got, 65536)));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

}  // namespace

void IniFile::Load() const {
    if (loaded_) return;
    loaded_ = true;
    source_ = Source::Unreadable;

    // Anything but a regular file counts as absent for reading and is not
    // opened at all (opening a FIFO or a device may block or act on it); the
    // descriptor is checked again, and opened non-blocking, in case the name
    // changed in between.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) source_ = Source::Absent;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        source_ = Source::NotRegular;
        return;
    }
    RegularFile file = OpenRegularFile(path_);
    if (file.status == RegularFile::Status::kFailed) {
        if (file.error == ENOENT) source_ = Source::Absent;
        return;
    }
    if (!file.IsOpen()) {
        source_ = Source::NotRegular;
        return;
    }
    // One byte more than the bound tells a file over it (and the end of a
    // file of the expected size is seen without growing the buffer).
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kMaxFileSize)) + 1;
    const bool ok = ReadAtMost(file.fd.get(), kMaxFileSize + 1, expected, content_);
    file.fd.Close();
    if (!ok) {
        content_.clear();
        return;
    }
    source_ = Source::Regular;
    if (content_.size() > kMaxFileSize) {
        source_ = Source::Oversized;
        content_.resize(kMaxFileSize);
        const auto lastEnd = content_.find_last_of("\r\n");
        content_.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    lines_ = SplitLines(content_);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    Load();
    const KeyPlace place = FindKey(lines_, section, key);
    if (!place.keyFound) return CutToBuffer(def);
    return CutToBuffer(std::string(ParseLine(lines_[place.keyLine]).value));
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
    std::int32_t value;
    return ParseSettingsInteger(ReadString(section, key, std::string()), value) ? value : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    Load();
    dirty_ = true;
    const std::string_view line = written_.emplace_back(
        key + "=" + value.substr(0, value.find_first_of(std::string("\r\n\0", 3))));

    const KeyPlace place = FindKey(lines_, section, key);
    if (place.keyFound) {
        lines_[place.keyLine] = line;
    } else if (place.sectionFound) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(place.insertAfter) + 1, line);
    } else {
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back(written_.emplace_back("[" + section + "]"));
        lines_.push_back(line);
    }
}

void IniFile::WriteInteger(const std::string& section, const std::string& key,
                           std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::Commit() {
    if (!dirty_) return;
    Load();
    mode_t mode = NewFileMode();
    switch (source_) {
    case Source::Absent:
        // Still absent: the file is created. Whatever took its place since
        // it was looked at is left alone.
        if (CheckReplaceable(path_, &mode, TargetLink::kFollow) != ENOENT)
            throw SettingsWriteError(path_);
        mode = NewFileMode();
        break;
    case Source::Regular:
        // A read-only settings file stays as it is, as writing in place would
        // fail: the rename would otherwise replace it (even for root).
        if (CheckReplaceable(path_, &mode, TargetLink::kFollow) != 0)
            throw SettingsWriteError(path_);
        break;
    case Source::Oversized:   // only its first part was read
    case Source::NotRegular:  // a FIFO, device or directory is not replaced
    case Source::Unreadable:  // its other values would be lost
        throw SettingsWriteError(path_);
    }

    std::size_t total = 0;
    for (const std::string_view l : lines_) total += l.size() + 2;
    if (total > kMaxFileSize) throw SettingsWriteError(path_);
    std::string out;
    out.reserve(total);
    for (const std::string_view l : lines_) {
        out += l;
        out += "\r\n";
    }
    if (ReplaceFile(path_, out, mode, TargetLink::kFollow) != 0) throw SettingsWriteError(path_);
    source_ = Source::Regular;
    dirty_ = false;
}

bool ParseSettingsInteger(const std::string& text, std::int32_t& out) {
    std::string s = text;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.replace(0, 2, "$");

    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return false;

    if (s[i] == '$') {
        ++i;
        if (i == s.size()) return false;
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            int digit;
            if (IsDigit(c)) digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            v = v * 16 + static_cast<std::uint64_t>(digit);
            if (v > 0xFFFFFFFFull) return false;
        }
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    if (i == s.size()) return false;
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > limit) return false;
    }
    out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v))
                   : static_cast<std::int32_t>(v);
    return true;
}

std::string ExecutableFilePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        if (path.size() >= (std::size_t{1} << 20)) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string SettingsPathForExecutable(const std::string& exePath) {
    return ChangeFileExt(exePath, ".ini");
}

}  // namespace orl
