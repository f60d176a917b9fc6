#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chars.h"
#include "core/errors.h"

namespace orl {

namespace {

// Powers of ten that are exact in the 64-bit mantissa (5^27 < 2^64).
constexpr int kMaxExactPow = 27;
struct PowTable {
    long double p[kMaxExactPow + 1];
    constexpr PowTable() : p() {
        long double v = 1.0L;
        for (int i = 0; i <= kMaxExactPow; ++i) {
            p[i] = v;
            v *= 10.0L;
        }
    }
};
constexpr PowTable kPow;

void SetDigits(Decimal15& d, unsigned long long q) {
    // Two 32-bit halves: 7 leading and 8 trailing digits.
    std::uint32_t hi = static_cast<std::uint32_t>(q / 100000000ULL);
    std::uint32_t lo = static_cast<std::uint32_t>(q % 100000000ULL);
    for (int i = 14; i >= 7; --i) {
        d.digits[i] = static_cast<char>('0' + lo % 10);
        lo /= 10;
    }
    for (int i = 6; i >= 0; --i) {
        d.digits[i] = static_cast<char>('0' + hi % 10);
        hi /= 10;
    }
}

// Unbiased binary exponent k of a finite nonzero x87 extended value, with
// 2^k <= a < 2^(k+1) for normal values (read from the sign/exponent word).
int BinaryExponent(long double a) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &a, sizeof bytes);
    const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7fff;
    if (biased == 0) return std::ilogb(a);  // denormal
    return biased - 16383;
}

// Exact slow path: the decimal expansion from the C library (exact for long
// double in glibc), rounded half up at the 15th digit.
void ExactDecimal15(long double a, Decimal15& d) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.60Le", a);  // d.ddd...e±X
    char digs[62];
    int n = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p)) digs[n++] = *p;
    const int x = std::atoi(p + 1);
    int e = x + 1;
    bool up = digs[15] >= '5';
    for (int i = 0; i < 15; ++i) d.digits[i] = digs[i];
    if (up) {
        int i = 14;
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i < 0) {
            d.digits[0] = '1';
            ++e;
        } else {
            ++d.digits[i];
        }
    }
    d.exp10 = e;
}

}  // namespace

Decimal15 ToDecimal15(long double value) {
    if (!std::isfinite(value)) throw InvalidOpError();
    Decimal15 d;
    d.negative = std::signbit(value);
    const long double a = std::fabs(value);
    if (a == 0) {
        d.zero = true;
        std::memset(d.digits, '0', sizeof d.digits);
        d.exp10 = 0;
        return d;
    }
    // Estimate e with 10^(e-1) <= a < 10^e from the binary exponent, then
    // scale a into [1e14, 1e15) with one correctly rounded operation.
    const int k = BinaryExponent(a);
    int e = static_cast<int>((k * 78913LL) >> 18) + 1;  // floor(k log10 2) + 1
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int p = 15 - e;
        if (p > kMaxExactPow || p < -kMaxExactPow) break;
        const long double y = p >= 0 ? a * kPow.p[p] : a / kPow.p[-p];
        if (y < 1e14L) { --e; continue; }
        if (y >= 1e15L) { ++e; continue; }
        // y carries at most half an ulp of error (ulp(1e15) = 2^-13): a
        // fraction close to one half cannot be decided here. llrintl rounds
        // in the current (nearest) mode without switching the x87 control word.
        long long n = std::llrint(y);
        const long double r = y - static_cast<long double>(n);
        if (std::fabs(std::fabs(r) - 0.5L) < 1e-3L) break;
        if (n >= 1000000000000000LL) {
            n = 100000000000000LL;
            ++e;
        }
        SetDigits(d, static_cast<unsigned long long>(n));
        d.exp10 = e;
        return d;
    }
    ExactDecimal15(a, d);
    return d;
}

std::string IntToStr(std::int32_t value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FloatToStrG15(long double value, char sep) {
    const Decimal15 d = ToDecimal15(value);
    if (d.zero) return "0";
    int n = 15;
    while (n > 1 && d.digits[n - 1] == '0') --n;
    const int e = d.exp10;
    std::string s;
    if (d.negative) s += '-';
    if (e >= -3 && e <= 15) {
        if (e > 0) {
            for (int i = 0; i < e; ++i) s += i < n ? d.digits[i] : '0';
            if (n > e) {
                s += sep;
                s.append(d.digits + e, n - e);
            }
        } else {
            s += '0';
            s += sep;
            s.append(-e, '0');
            s.append(d.digits, n);
        }
    } else {
        s += d.digits[0];
        if (n > 1) {
            s += sep;
            s.append(d.digits + 1, n - 1);
        }
        s += 'E';
        const int x = e - 1;
        if (x < 0) s += '-';
        s += std::to_string(x < 0 ? -x : x);
    }
    return s;
}

void WriteRealField(long double value, char* out) {
    const Decimal15 d = ToDecimal15(value);
    out[0] = d.negative ? '-' : ' ';
    out[1] = d.digits[0];
    out[2] = '.';
    std::memcpy(out + 3, d.digits + 1, 14);
    out[17] = 'E';
    int x = d.zero ? 0 : d.exp10 - 1;
    out[18] = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    out[22] = static_cast<char>('0' + x % 10);
    out[21] = static_cast<char>('0' + x / 10 % 10);
    out[20] = static_cast<char>('0' + x / 100 % 10);
    out[19] = static_cast<char>('0' + x / 1000 % 10);
}

std::string RealField(long double value) {
    std::string s(23, ' ');
    WriteRealField(value, s.data());
    return s;
}

bool ParseFiniteReal(std::string_view text, double& out) {
    if (text.empty()) return false;
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace orl

namespace orl {

std::string NonFiniteText(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

void RaiseNonFinite(const std::string& what, double value) {
    throw NonFiniteNumber(what + " is " + NonFiniteText(value) +
                          ", not a finite number; no CSV holds one");
}

char* PutShortest(char* p, double value) { return std::to_chars(p, p + 32, value).ptr; }

}  // namespace orl
