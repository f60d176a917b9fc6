// Bytes of data files for the reader tests: int32 and float64 values in
// either byte order, and a whole file read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orltest {

// The values as int32, big- or little-endian.
inline std::string Int32Bytes(const std::vector<std::int32_t>& v, bool big) {
    std::string out;
    for (const std::int32_t x : v) {
        const auto u = static_cast<std::uint32_t>(x);
        for (int k = 0; k < 4; ++k) out += static_cast<char>((u >> (big ? 24 - 8 * k : 8 * k)) & 0xFF);
    }
    return out;
}

// The values as float64, big- or little-endian.
inline std::string Float64Bytes(const std::vector<double>& v, bool big) {
    std::string out;
    for (const double d : v) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        for (int k = 0; k < 8; ++k) out += static_cast<char>((u >> (big ? 56 - 8 * k : 8 * k)) & 0xFF);
    }
    return out;
}

// The whole of the file `path` (empty when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orltest
