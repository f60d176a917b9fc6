// A small INI file class: reads what it writes and files written by the
// Windows profile routines (CR LF or LF, blanks around "=", case-insensitive
// section and key names).
//
// One object serves one batch of reads and writes. The file is read and split
// into lines once, at the first read or write; reads come from those lines,
// writes change them in memory, and Commit() stores the batch's writes with a
// single replacement of the file (a temporary file renamed over it, flushed to
// the disk once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"  // ExtractFileDir, for the directory of a settings path

namespace orl {

class IniFile {
public:
    // At most this many bytes of the settings file are read; what lies beyond
    // is not read. A file larger than this is read from its first 1 MiB, up to
    // the last line end in it (a line cut by the bound is dropped rather than
    // read with a cut value), and is never rewritten: a commit raises the
    // write error and leaves the file as it is, so the unread part is not lost
    // and the file does not grow. A rewrite that would come out larger than
    // the bound is refused the same way, so that every file written here is
    // read whole.
    static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

    explicit IniFile(std::string path) : path_(std::move(path)) {}
    // The lines point into the object's own buffers: it stays where it is.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return path_; }

    // The stored value text (at most 1023 characters arrive; a longer value is
    // cut), or `def` when the file, section or key is missing. Only a regular
    // file is read: a FIFO, device or directory in its place reads as no file
    // and is never opened in a way that could block. Values written earlier
    // in the batch are read back as written.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Integer values: "0x"/"0X" prefix, "$" hex (32-bit two's complement),
    // signed decimal in range, nothing trailing; `def` on any failure.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t def) const;

    // Change the value in memory; Commit() stores it.
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Stores the writes made since the last commit with one replacement of the
    // file; does nothing when there were none. Raises SettingsWriteError(path)
    // when the file cannot be written: its parent is missing or takes no
    // writes, it is read-only or unreadable, it is no regular file, or it is
    // larger than kMaxFileSize (the file is then left as it was).
    void Commit();

private:
    enum class Source { Absent, Regular, Oversized, NotRegular, Unreadable };

    void Load() const;

    std::string path_;
    mutable bool loaded_ = false;
    mutable Source source_ = Source::Absent;
    // The bytes read, never changed after loading.
    mutable std::string content_;
    // The file's lines without their line ends: views into content_, or into
    // written_ for lines this batch has written.
    mutable std::vector<std::string_view> lines_;
    std::deque<std::string> written_;
    bool dirty_ = false;
};

// The full path of the running executable as the file system spells it
// (bytes, whatever their encoding), read from /proc/self/exe; empty when it
// cannot be read.
std::string ExecutableFilePath();

// The integer parse of settings values (exposed for tests): returns false
// when the text does not parse.
bool ParseSettingsInteger(const std::string& text, std::int32_t& out);

// The settings path for an executable path: its extension replaced by ".ini",
// or ".ini" appended when the last component has none.
std::string SettingsPathForExecutable(const std::string& exePath);

}  // namespace orl
