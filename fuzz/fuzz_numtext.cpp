// Fuzzes the number texts: the 23-character real field of the data files and
// the 15-digit general text, for arbitrary finite long double and double bit
// patterns. Both are checked against a reference rounding taken from the C
// library's exact decimal expansion (round half away from zero at the 15th
// significant digit).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/numtext.h"
#include "fuzz_check.h"

namespace {

struct RefDecimal {
    bool negative = false;
    bool zero = false;
    std::string digits;  // 15 digits
    int exp10 = 0;       // value = 0.d1..d15 x 10^exp10
};

RefDecimal Reference(long double v) {
    RefDecimal r;
    r.negative = std::signbit(v);
    if (v == 0) {
        r.zero = true;
        r.digits.assign(15, '0');
        return r;
    }
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.120Le", std::fabs(v));
    std::string all;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') all += *p;
    int e = std::atoi(p + 1) + 1;
    std::string d = all.substr(0, 15);
    if (all[15] >= '5') {
        int i = 14;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i < 0) {
            d[0] = '1';
            ++e;
        } else {
            ++d[i];
        }
    }
    r.digits = d;
    r.exp10 = e;
    return r;
}

std::string ExpectedField(const RefDecimal& r) {
    char exp[16];
    const int x = r.zero ? 0 : r.exp10 - 1;
    std::snprintf(exp, sizeof exp, "E%c%04d", x < 0 ? '-' : '+', x < 0 ? -x : x);
    return std::string(1, r.negative ? '-' : ' ') + r.digits[0] + "." + r.digits.substr(1) + exp;
}

void CheckField(long double v, const RefDecimal& r) {
    const std::string f = orl::RealField(v);
    FUZZ_CHECK(f.size() == 23);
    FUZZ_CHECK(f[0] == (std::signbit(v) ? '-' : ' '));
    FUZZ_CHECK(f[1] >= (v == 0 ? '0' : '1') && f[1] <= (v == 0 ? '0' : '9'));
    FUZZ_CHECK(f[2] == '.');
    for (int i = 3; i < 17; ++i) FUZZ_CHECK(f[i] >= '0' && f[i] <= '9');
    FUZZ_CHECK(f[17] == 'E');
    FUZZ_CHECK(f[18] == '+' || f[18] == '-');
    for (int i = 19; i < 23; ++i) FUZZ_CHECK(f[i] >= '0' && f[i] <= '9');
    // The digits and the exponent are those of the value rounded to 15
    // significant digits.
    const std::string expected = ExpectedField(r);
    if (f != expected) {
        std::fprintf(stderr, "value %.25Lg: field \"%s\", expected \"%s\"\n", v, f.c_str(),
                     expected.c_str());
        FUZZ_CHECK(f == expected);
    }
    // Writing into a buffer touches exactly 23 characters.
    char buf[25];
    std::memset(buf, '#', sizeof buf);
    orl::WriteRealField(v, buf + 1);
    FUZZ_CHECK(buf[0] == '#' && buf[24] == '#');
    FUZZ_CHECK(std::string(buf + 1, 23) == f);
}

void CheckGeneral(long double v, const RefDecimal& r) {
    const std::string g = orl::FloatToStrG15(v);
    FUZZ_CHECK(!g.empty());
    // Shape: [-]digits[.digits][E[-]digits], no "+" and no trailing zero
    // after the point.
    std::size_t i = 0;
    if (g[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < g.size() && g[i] >= '0' && g[i] <= '9') ++i;
    FUZZ_CHECK(i > intStart);
    if (i < g.size() && g[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < g.size() && g[i] >= '0' && g[i] <= '9') ++i;
        FUZZ_CHECK(i > fracStart && g[i - 1] != '0');
    }
    const bool scientific = i < g.size();
    if (scientific) {
        FUZZ_CHECK(g[i] == 'E');
        ++i;
        if (i < g.size() && g[i] == '-') ++i;
        const std::size_t expStart = i;
        while (i < g.size() && g[i] >= '0' && g[i] <= '9') ++i;
        FUZZ_CHECK(i > expStart && i == g.size());
    }
    // Plain notation exactly for 1e-4 <= |rounded| < 1e15.
    if (!r.zero) FUZZ_CHECK(scientific == !(r.exp10 >= -3 && r.exp10 <= 15));

    // It reads back as the value rounded to 15 digits.
    const std::string ref = std::string(r.negative && !r.zero ? "-" : "") + "0." + r.digits +
                            "e" + std::to_string(r.exp10);
    const long double back = std::strtold(g.c_str(), nullptr);
    const long double want = std::strtold(ref.c_str(), nullptr);
    if (!(back == want)) {
        std::fprintf(stderr, "value %.25Lg: text \"%s\", expected %s\n", v, g.c_str(), ref.c_str());
        FUZZ_CHECK(back == want);
    }
    // The separator argument changes only the separator.
    std::string comma = orl::FloatToStrG15(v, ',');
    for (char& c : comma)
        if (c == ',') c = '.';
    FUZZ_CHECK(comma == g);
}

void CheckValue(long double v) {
    if (!std::isfinite(v)) return;
    const RefDecimal r = Reference(v);
    CheckField(v, r);
    CheckGeneral(v, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 10 bytes: an 80-bit extended pattern; its explicit integer bit is set
    // from the exponent so that only valid encodings are tried.
    if (size >= 10) {
        long double v = 0;
        unsigned char raw[sizeof(long double)] = {};
        std::memcpy(raw, data, 10);
        const bool normal = (raw[8] | (raw[9] & 0x7F)) != 0;
        if (normal) raw[7] |= 0x80;
        else raw[7] &= 0x7F;
        std::memcpy(&v, raw, sizeof v);
        CheckValue(v);
    }
    // The next 8 bytes (or the first ones of a short input): a double.
    if (size >= 8) {
        double d;
        std::memcpy(&d, size >= 18 ? data + 10 : data, sizeof d);
        CheckValue(d);
    }
    return 0;
}
