// Fuzzes the settings file: the integer parse against a reference of its own,
// reading the eight keys from arbitrary file content, and writing a key into
// that content (what is written reads back, the other keys keep their
// values).
//
// Input: the whole input is the text for the integer parse and the content of
// the settings file. The last five bytes (when present) choose the key to
// write and the integer to write; the value text written is the input's
// first line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "fuzz_check.h"
#include "shell/inifile.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckIntegerParse(text);

    const std::string path = WorkDir() + "/settings.ini";
    WriteFile(path, data, size);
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
    }

    // Write one key and read all of them back.
    const std::uint8_t* tail = size >= 5 ? data + size - 5 : nullptr;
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

    try {
        if (key.integer) ini.WriteInteger(key.section, key.key, number);
        else ini.WriteString(key.section, key.key, value);
    } catch (const orl::SettingsWriteError&) {
        FUZZ_CHECK(false);  // the work directory is writable
    }
    for (int k = 0; k < kKeyCount; ++k) {
        const Key& other = kKeys[k];
        if (k == which) {
            if (key.integer) {
                FUZZ_CHECK(ini.ReadInteger(key.section, key.key, number ^ 1) == number);
            } else {
                const std::string back = ini.ReadString(key.section, key.key, "\x01none");
                if (back != value) {
                    std::fprintf(stderr, "wrote \"%s\", read back \"%s\"\n", value.c_str(),
                                 back.c_str());
                    FUZZ_CHECK(back == value);
                }
            }
        } else {
            FUZZ_CHECK(ini.ReadString(other.section, other.key, "\x01none") == before[k]);
        }
    }
    return 0;
}
