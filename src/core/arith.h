// Checked arithmetic. Integer results are 32-bit signed and raise the
// integer-overflow error when they leave that range; real arithmetic is done
// in `long double` (the x86-64 80-bit extended type, 64-bit mantissa) and
// raises the floating-point errors explicitly instead of relying on traps.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace orl {

using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64, "extended precision needed");

inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}

inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}

inline std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}

// Drops the fraction toward zero; NaN or a result outside the 32-bit signed
// range raises the invalid floating-point operation error.
inline std::int32_t Trunc(Real x) {
    // In range exactly when the truncated value is; a NaN fails both tests.
    if (!(x > -2147483649.0L && x < 2147483648.0L)) throw InvalidOpError();
    // Through double, whose truncating conversion needs no switch of the
    // x87 rounding mode (the extended one costs two per call, which a long
    // trace feels). Rounding to double may carry x up to the next whole
    // number away from zero, never further; one step back corrects that.
    std::int64_t n = static_cast<std::int64_t>(static_cast<double>(x));
    if (x >= 0 ? Real(n) > x : Real(n) < x) n += x >= 0 ? -1 : 1;
    return static_cast<std::int32_t>(n);
}

// Nearest 32-bit integer, halves away from zero; the sum x ± 0.5 is formed in
// extended precision. -0 counts as x >= 0.
inline std::int32_t IRound(Real x) {
    if (std::isnan(x)) throw InvalidOpError();
    return Trunc(x >= 0 ? x + 0.5L : x - 0.5L);
}

// Checks a real result: NaN from finite operands is an invalid operation, an
// infinity from finite operands an overflow.
inline Real CheckReal(Real r) {
    if (std::isnan(r)) throw InvalidOpError();
    if (std::isinf(r)) throw OverflowError();
    return r;
}

// a / b with the errors of real division: 0/0 (or NaN) is an invalid
// operation, x/0 a division by zero, an infinite quotient an overflow.
inline Real FDiv(Real a, Real b) {
    if (std::isnan(a) || std::isnan(b)) throw InvalidOpError();
    if (b == 0) {
        if (a == 0) throw InvalidOpError();
        throw ZeroDivideError();
    }
    if (std::isinf(a) && std::isinf(b)) throw InvalidOpError();
    return CheckReal(a / b);
}

// a × b with the errors of real multiplication: 0 × ∞ and a NaN (operand or
// product) are invalid operations; an infinite product is an overflow, also
// when an operand is infinite already, so an infinity never passes on.
inline Real FMul(Real a, Real b) {
    if ((std::isinf(a) && b == 0) || (a == 0 && std::isinf(b))) throw InvalidOpError();
    return CheckReal(a * b);
}

// Stores an extended value in a double: one rounding; a finite value beyond
// the double range raises the floating-point overflow error, NaN the invalid
// operation error.
inline double StoreDouble(Real x) {
    if (std::isnan(x)) throw InvalidOpError();
    const double d = static_cast<double>(x);
    if (std::isinf(d) && !std::isinf(x)) throw OverflowError();
    return d;
}

}  // namespace orl
