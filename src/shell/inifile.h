// A small INI file class: reads what it writes and files written by the
// Windows profile routines (CR LF or LF, blanks around "=", case-insensitive
// section and key names). Every write reaches the disk at once through a
// temporary file renamed over the settings file.
#pragma once

#include <cstdint>
#include <string>

namespace orl {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& FileName() const { return path_; }

    // The stored value text (at most 1023 characters arrive; a longer value is
    // cut), or `def` when the file, section or key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Integer values: "0x"/"0X" prefix, "$" hex (32-bit two's complement),
    // signed decimal in range, nothing trailing; `def` on any failure.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t def) const;

    // Raises SettingsWriteError(path) when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    std::string path_;
};

// The integer parse of settings values (exposed for tests): returns false
// when the text does not parse.
bool ParseSettingsInteger(const std::string& text, std::int32_t& out);

// The settings path for an executable path: its extension replaced by ".ini",
// or ".ini" appended when the last component has none.
std::string SettingsPathForExecutable(const std::string& exePath);

// Directory part of a path: text before the last '/', keeping the separator
// when it is the root or directly follows another separator.
std::string ExtractFileDir(const std::string& path);

}  // namespace orl
