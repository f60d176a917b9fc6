// Fuzzes the settings file: the integer parse against a reference of its own,
// reading the eight keys from files of any size and kind, and writing a key
// into them (what is written reads back, the other keys keep their values; a
// file that may not be rewritten gives the write error and stays as it was).
//
// Input: the whole input is the text for the integer parse and the content of
// the settings file. The last five bytes (when present) choose the key to
// write (low three bits of the first), what stands in the settings file's
// place (its upper five bits: mostly a regular file holding the input; else a
// file past the 1 MiB read bound, a FIFO, a link to /dev/zero, a directory, or
// no file) and the integer to write; the value text written is the input's
// first line. A file past the bound is either the input repeated until it
// passes the bound, or NULs (one line without an end) with the input placed
// across the bound and more NULs after it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/inifile.h"
#include "fuzz_check.h"

namespace {

struct Key {
    const char* section;
    const char* key;
    bool integer;
};
const Key kKeys[] = {
    {"Directory", "Path", false},    {"Directory", "Filter", true},
    {"Global", "Position Left", true}, {"Global", "Position Top", true},
    {"Global", "Width", true},        {"Global", "Height", true},
    {"Input", "how to", true},        {"Input", "dw value", false},
};
constexpr int kKeyCount = 8;

// The integer syntax, written from its description: "0x"/"0X" (text longer
// than two characters) stands for "$"; leading spaces; "$" and 1+ hex digits
// (32-bit pattern, two's complement) or optional sign and 1+ decimal digits in
// the 32-bit range; nothing after the digits.
bool RefParse(const std::string& text, std::int32_t& out) {
    std::string s = text;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (s[i] == '$') {
        const std::string h = s.substr(i + 1);
        if (h.empty()) return false;
        unsigned long long v = 0;
        for (char c : h) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            if (v > 0xFFFFFFFull) return false;  // one more digit leaves 32 bits
            v = v * 16 + d;
        }
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    const std::string d = s.substr(i);
    if (d.empty()) return false;
    long long v = 0;
    for (char c : d) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

const std::string& WorkDir() {
    static const std::string dir = [] {
        // tmpfs when there is one: every write is flushed to the disk.
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string d = std::string(base) + "/orlinde-fuzz-settings-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

void CheckIntegerParse(const std::string& text) {
    std::int32_t got = 12345, want = 54321;
    const bool ok = orl::ParseSettingsInteger(text, got);
    const bool refOk = RefParse(text, want);
    if (ok != refOk || (ok && got != want)) {
        std::fprintf(stderr, "integer text \"%s\": parse %s %d, reference %s %d\n", text.c_str(),
                     ok ? "ok" : "fails", got, refOk ? "ok" : "fails", want);
        FUZZ_CHECK(false);
    }
}

enum class Kind { Regular, Repeated, Straddling, Fifo, DevZero, Directory, Missing };

Kind KindOf(const std::uint8_t* tail) {
    const int k = tail ? tail[0] >> 3 : 0;
    if (k < 24) return Kind::Regular;
    if (k == 24) return Kind::Repeated;  // rare: the slowest
    if (k < 28) return Kind::Straddling;
    if (k == 28) return Kind::Fifo;
    if (k == 29) return Kind::DevZero;
    if (k == 30) return Kind::Directory;
    return Kind::Missing;
}

constexpr std::size_t kBound = orl::IniFile::kMaxFileSize;

// The input repeated until it passes the read bound by a few bytes more or
// less.
std::string Repeated(const std::string& text, const std::uint8_t* tail) {
    const std::size_t size = kBound + 1 + tail[1] * 37u;
    std::string big;
    big.reserve(size + text.size());
    while (big.size() < size) big += text;
    return big;
}

// A file of `size` bytes, NULs (left as a hole) but for `text` at `at`.
void WriteSparse(const std::string& path, std::size_t size, std::size_t at, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(size)) == 0);
    if (!text.empty())
        FUZZ_CHECK(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at)) ==
                   static_cast<ssize_t>(text.size()));
    FUZZ_CHECK(::close(fd) == 0);
}

// Bytes [at, at + n) of a file.
std::string ReadPart(const std::string& path, std::size_t at, std::size_t n) {
    std::string out(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    const ssize_t got = ::pread(fd, out.data(), n, static_cast<off_t>(at));
    ::close(fd);
    FUZZ_CHECK(got >= 0);
    out.resize(static_cast<std::size_t>(got));
    return out;
}

std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    std::fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckIntegerParse(text);

    const std::uint8_t* tail = size >= 5 ? data + size - 5 : nullptr;
    const Kind kind = KindOf(tail);
    const std::string path = WorkDir() + "/settings.ini";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // A file past the bound reads as its first 1 MiB up to the last line end
    // in it: the head file holds just that.
    const std::string headPath = WorkDir() + "/head.ini";
    std::string content;   // Repeated: the whole file
    std::size_t at = 0;    // Straddling: where the input stands
    std::size_t bigSize = 0;
    switch (kind) {
    case Kind::Regular: WriteFile(path, data, size); break;
    case Kind::Repeated: {
        content = Repeated(text, tail);
        bigSize = content.size();
        WriteFile(path, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        std::string head = content.substr(0, kBound);
        const auto end = head.find_last_of("\r\n");
        head.resize(end == std::string::npos ? 0 : end + 1);
        WriteFile(headPath, reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        break;
    }
    case Kind::Straddling: {
        at = kBound - std::min(kBound, text.size() * tail[1] / 255);
        bigSize = std::max(at + text.size(), kBound + 1) + tail[2];
        WriteSparse(path, bigSize, at, text);
        const std::string within = text.substr(0, kBound - at);
        const auto end = within.find_last_of("\r\n");
        const std::size_t headSize = end == std::string::npos ? 0 : at + end + 1;
        WriteSparse(headPath, headSize, at, within.substr(0, headSize > at ? headSize - at : 0));
        break;
    }
    case Kind::Fifo: FUZZ_CHECK(::mkfifo(path.c_str(), 0600) == 0); break;
    case Kind::DevZero: FUZZ_CHECK(::symlink("/dev/zero", path.c_str()) == 0); break;
    case Kind::Directory: FUZZ_CHECK(::mkdir(path.c_str(), 0700) == 0); break;
    case Kind::Missing: break;
    }
    const bool oversized = kind == Kind::Repeated || kind == Kind::Straddling;
    const orl::IniFile headIni(headPath);

    orl::IniFile ini(path);
    std::string before[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k) {
        const Key& key = kKeys[k];
        before[k] = ini.ReadString(key.section, key.key, "\x01none");
        FUZZ_CHECK(before[k].size() <= 1023);
        const std::string raw = ini.ReadString(key.section, key.key, "");
        std::int32_t v = 0;
        const std::int32_t expected = RefParse(raw, v) ? v : -77;
        FUZZ_CHECK(ini.ReadInteger(key.section, key.key, -77) == expected);
        if (kind != Kind::Regular && !oversized) FUZZ_CHECK(before[k] == "\x01none");
        if (oversized)
            FUZZ_CHECK(headIni.ReadString(key.section, key.key, "\x01none") == before[k]);
    }

    // Write one key and read all of them back in a new batch.
    const int which = tail ? tail[0] % kKeyCount : 0;
    const Key& key = kKeys[which];
    std::int32_t number = 0;
    if (tail) std::memcpy(&number, tail + 1, sizeof number);
    // A value is one line; blanks around it do not survive the INI layout
    // (the profile routines drop them too), and at most 1023 characters are
    // read back.
    std::string value = text.substr(0, text.find_first_of(std::string("\r\n\0", 3)));
    if (value.size() > 1023) value.resize(1023);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);

    const bool writable = kind == Kind::Regular || kind == Kind::Missing;
    bool failed = false;
    try {
        if (key.integer) ini.WriteInteger(key.section, key.key, number);
        else ini.WriteString(key.section, key.key, value);
        ini.Commit();
    } catch (const orl::SettingsWriteError&) {
        failed = true;
    }
    // The work directory is writable and an input of a few KiB stays far
    // below the bound once rewritten; anything else is refused.
    FUZZ_CHECK(failed == !writable);

    switch (kind) {
    case Kind::Repeated: FUZZ_CHECK(ReadAll(path) == content); break;
    case Kind::Straddling:
        FUZZ_CHECK(std::filesystem::file_size(path) == bigSize);
        FUZZ_CHECK(ReadPart(path, at, text.size()) == text);
        break;
    case Kind::Fifo: FUZZ_CHECK(std::filesystem::is_fifo(path)); break;
    case Kind::DevZero: FUZZ_CHECK(std::filesystem::read_symlink(path) == "/dev/zero"); break;
    case Kind::Directory: FUZZ_CHECK(std::filesystem::is_directory(path)); break;
    default: break;
    }
    if (!writable) return 0;

    const orl::IniFile back(path);
    for (int k = 0; k < kKeyCount; ++k) {
        const Key& other = kKeys[k];
        if (k == which) {
            if (key.integer) {
                FUZZ_CHECK(back.ReadInteger(key.section, key.key, number ^ 1) == number);
            } else {
                const std::string got = back.ReadString(key.section, key.key, "\x01none");
                if (got != value) {
                    std::fprintf(stderr, "wrote \"%s\", read back \"%s\"\n", value.c_str(),
                                 got.c_str());
                    FUZZ_CHECK(got == value);
                }
            }
        } else {
            FUZZ_CHECK(back.ReadString(other.section, other.key, "\x01none") == before[k]);
        }
    }
    return 0;
}
