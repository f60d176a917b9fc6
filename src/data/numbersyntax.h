// The number syntax of the data files, shared by the readers.
#pragma once

namespace orl {

enum class NumberParse { kOk, kInvalid, kOverflow };

// Checks and converts one run of n >= 1 number characters (no separators):
// [sign] digits [. digits] [(E|e) [sign] digits], every part optional except
// that an exponent needs a digit and a sign alone is no number. A mantissa
// without digits reads as zero. Magnitudes below the smallest double become
// zero (keeping the sign); beyond the largest double the result is kOverflow.
// `value` is set only on kOk. Locale-independent.
NumberParse ParseDataNumber(const char* s, int n, double& value);

}  // namespace orl
