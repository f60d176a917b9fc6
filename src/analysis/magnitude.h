// The magnitude of a run of values as a power of two, by which the analysis
// brings values of any scale near 1 before it squares them, sums them or
// takes their reciprocals: a power of two changes no digit of a normal
// double, so a spectrum multiplied by 2^k is analysed to the same bits and
// its results come out multiplied by 2^k (its counts and positions equal),
// from the subnormal numbers to the top of the doubles.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace orl::analysis {

// The largest finite magnitude among `values`; 0 when there is none.
double LargestMagnitude(std::span<const double> values);

// The exponent e of a magnitude, 2^(e-1) <= top < 2^e (std::frexp's); 0 for
// 0 (or a magnitude not finite).
int MagnitudeExponent(double top);

// The exponent of the largest finite magnitude among `values`.
inline int MagnitudeExponent(std::span<const double> values) {
    return MagnitudeExponent(LargestMagnitude(values));
}

// Values of a magnitude exponent within +-kSafeExponent are squared, summed
// over millions and raised to the sixth power without leaving the normal
// doubles; beyond it they are brought near 1 first.
inline constexpr int kSafeExponent = 256;

inline bool SafeExponent(int e) { return e >= -kSafeExponent && e <= kSafeExponent; }

// values times 2^-e into `out` (resized): exact for normal values, and for
// subnormal ones brought up.
void ScaledCopy(std::span<const double> values, int e, std::vector<double>& out);
// The same into `out` of values.size() values.
void ScaledCopy(std::span<const double> values, int e, std::span<double> out);

}  // namespace orl::analysis
