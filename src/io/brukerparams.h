// What the two Bruker readers (the experiment folder and the processed
// spectrum) share: paths, small files, and the numbers of a parameter file
// (acqus, procs). Internal to src/io.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "io/ioerror.h"

namespace orl::io::brukerfiles {

bool IsDirectory(const std::string& path);
bool IsFile(const std::string& path);
bool Exists(const std::string& path);
// `name` in the folder `dir`.
std::string Join(const std::string& dir, const std::string& name);

// Reads exactly `n` bytes of `file` from offset `at`; raises ReadError
// naming `path` on an error or when the file ends before them.
void ReadAt(const RegularFile& file, const std::string& path, unsigned char* to, std::size_t n,
            std::uint64_t at);
// The whole of a small file (parameters, title), read through OpenDataFile;
// raises ReadError for one larger than a parameter file can be.
std::string ReadSmallFile(const std::string& path);

// The unsigned value of `n` bytes at `p` in the given byte order.
std::uint64_t LoadBytes(const unsigned char* p, int n, bool bigEndian);

// `s` without its leading and trailing blanks and line ends.
std::string_view Trim(std::string_view s);
// Plain ASCII as it is; any other byte becomes '?'.
std::string Printable(std::string_view s);

// The non-empty lines of the title file `path`, trimmed and joined by one
// blank, bytes as written; empty when the file is missing or unreadable.
std::string TitleText(const std::string& path);

// The entries of one parameter file (`file`, "acqus" or "procs", names it in
// messages) read for the data set `shown` (every ReadError names it).
class Parameters {
public:
    Parameters(std::map<std::string, std::string> entries, std::string file, std::string shown)
        : entries_(std::move(entries)), file_(std::move(file)), shown_(std::move(shown)) {}

    bool Has(const std::string& key) const { return entries_.count(key) != 0; }
    std::optional<std::string> Text(const std::string& key) const;
    // The value as a finite number with one sign at most ("+5", "-5", not
    // "+-5"); nullopt when absent or not such a number.
    std::optional<double> Number(const std::string& key) const;
    // A number that must be there; raises otherwise.
    double Required(const std::string& key) const;
    // A whole number in [lo, hi], or `fallback` when the key is absent.
    std::int64_t Integer(const std::string& key, std::int64_t lo, std::int64_t hi,
                         std::optional<std::int64_t> fallback = std::nullopt) const;
    // The data type `key` (DTYPA, DTYPP): 0 for int32 (also when absent), 2
    // for float64; raises for any other.
    std::int64_t DataType(const std::string& key) const;

private:
    // The value as a message shows it: printable, at most 40 characters.
    std::string Shown(const std::string& key) const;

    std::map<std::string, std::string> entries_;
    std::string file_;
    std::string shown_;
};

}  // namespace orl::io::brukerfiles
