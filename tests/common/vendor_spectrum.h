// What the tests that compare with an instrument's own processed spectrum
// share: the numbers of a Bruker procs file, the 1r it describes, and the
// correlation of two spectra.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orltest {

inline std::string VendorFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbers of a procs file ("##$KEY= value" lines).
inline std::map<std::string, double> ProcsNumbers(const std::string& path) {
    std::map<std::string, double> out;
    std::istringstream in(VendorFileBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("##$", 0) != 0) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        double v = 0;
        if (std::sscanf(line.c_str() + eq + 1, "%lf", &v) == 1) out[line.substr(3, eq - 3)] = v;
    }
    return out;
}

// The instrument's processed real spectrum: int32 (DTYPP 0, times
// 2^NC_proc) or float64 (DTYPP 2), little- or big-endian (BYTORDP 0 or 1).
inline std::vector<double> ReadVendorSpectrum(const std::string& path,
                                              std::map<std::string, double>& procs) {
    const std::string bytes = VendorFileBytes(path);
    const bool isFloat = procs["DTYPP"] == 2;
    const bool big = procs["BYTORDP"] == 1;
    const std::size_t size = isFloat ? 8 : 4;
    const double scale = isFloat ? 1.0 : std::ldexp(1.0, static_cast<int>(procs["NC_proc"]));
    std::vector<double> out(bytes.size() / size);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char b[8];
        std::memcpy(b, bytes.data() + i * size, size);
        if (big != (std::endian::native == std::endian::big)) std::reverse(b, b + size);
        if (isFloat) {
            std::memcpy(&out[i], b, 8);
        } else {
            std::int32_t v;
            std::memcpy(&v, b, 4);
            out[i] = static_cast<double>(v) * scale;
        }
    }
    return out;
}

// Pearson's correlation of two spectra of one length.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

}  // namespace orltest
