// Number texts: the decimal text of an integer, the 15-digit general text of a
// real, and the fixed 23-character scientific real field of the data files.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/apperror.h"

namespace orl {

// A real rounded to 15 significant decimal digits, halves away from zero:
// |value| = 0.d1d2...d15 x 10^exp10 (digits[0] != '0' unless zero).
struct Decimal15 {
    bool negative = false;   // sign bit (negative zero included)
    bool zero = false;
    char digits[15] = {};    // '0'..'9'
    int exp10 = 0;           // 0 for zero
};

// Exact for every finite long double. NaN and infinities are not allowed.
Decimal15 ToDecimal15(long double value);

// Decimal text of a 32-bit signed integer: digits, a leading "-" for
// negatives, no grouping, no leading zeros.
std::string IntToStr(std::int32_t value);

// General text of a real with 15 significant digits (plain for
// 0.0001 <= |x| < 1e15, otherwise scientific "1.5E-5"); `sep` is the decimal
// separator.
std::string FloatToStrG15(long double value, char sep = '.');

// The 23-character field " 1.50000000000000E+0000" (sign, 15 digits,
// "E", exponent sign, four exponent digits). Writes exactly 23 chars to out.
void WriteRealField(long double value, char* out);
std::string RealField(long double value);

// Reads the whole of `text` as a finite real in the C locale's plain syntax,
// whatever the user's locale: an optional '-', digits with an optional '.',
// an optional exponent ("1e-06", "-0.5", ".5", "5."). No blanks, no '+', no
// hexadecimal; "inf", "nan" and values beyond the double range are refused.
// `out` is set only when true is returned. The option values of the batch
// tool and the real values of the settings file are read with it.
bool ParseFiniteReal(std::string_view text, double& out);

// No output of the program holds a number that is not finite: a writer of
// CSV text that meets one raises NonFiniteNumber instead of writing it.
class NonFiniteNumber : public AppError {
public:
    using AppError::AppError;
};

// How a message names a value that is not finite: "inf", "-inf" or "NaN".
std::string NonFiniteText(double value);

// Raises NonFiniteNumber "WHAT is VALUE, not a finite number; no CSV holds
// one" (WHAT: "re in row 12", "the integral's value in row 2", ...).
[[noreturn]] void RaiseNonFinite(const std::string& what, double value);

// The shortest text that reads back as the same double (std::to_chars, C
// locale: "1e-05", "-0.25"), appended to `out`; for a value that is not
// finite, RaiseNonFinite(what(), value) (`what` is asked only then).
template <class What>
void AppendFiniteShortest(std::string& out, double value, const What& what);

// The shortest text of a finite double into [p, p + 32); returns its end.
// The caller has checked the value (std::isfinite).
char* PutShortest(char* p, double value);

template <class What>
void AppendFiniteShortest(std::string& out, double value, const What& what) {
    if (!std::isfinite(value)) RaiseNonFinite(what(), value);
    char buf[32];
    out.append(buf, PutShortest(buf, value));
}

}  // namespace orl
