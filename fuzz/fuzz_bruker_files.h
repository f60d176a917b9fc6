// What the two Bruker fuzz targets check values with: a parameter's number
// as strtod reads it, and a value decoded from the raw bytes of a data file.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace orlfuzz {

// A key's value as a number, or `fallback`.
inline double Value(const std::map<std::string, std::string>& p, const char* key, double fallback) {
    const auto it = p.find(key);
    return it == p.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
}

// Value `i` of `bytes`: float64 as stored, else int32 times 2^nc, in the
// given byte order.
inline double Decode(std::string_view bytes, std::size_t i, bool float64, bool big, double nc) {
    const std::size_t size = float64 ? 8 : 4;
    std::uint64_t u = 0;
    for (std::size_t k = 0; k < size; ++k)
        u = (u << 8) | static_cast<unsigned char>(bytes[i * size + (big ? k : size - 1 - k)]);
    if (float64) {
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(u))) *
           std::ldexp(1.0, static_cast<int>(nc));
}

}  // namespace orlfuzz
