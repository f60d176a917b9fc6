// The axis of a 1D spectrum: point i sits at x0 + i * dx, in whatever unit
// the caller works in (ppm, Hz, points). dx is negative on an axis that falls
// with the index (a Bruker 1r in ppm).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/apperror.h"

namespace orl::analysis {

// A bad argument of an analysis function (an empty region, an order out of
// range, an axis step of 0): an English sentence naming the value.
class AnalysisError : public AppError {
public:
    using AppError::AppError;
};

struct Axis {
    double x0 = 0.0;  // the value of point 0
    double dx = 1.0;  // the step from one point to the next (never 0)

    double At(double index) const { return x0 + index * dx; }
    // The fractional index of the value x.
    double IndexOf(double x) const { return (x - x0) / dx; }
};

// The ppm axis of a spectrum of which point 0 sits at `firstPpm` and whose
// points are `hzPerPoint` apart (negative when the ppm fall with the index),
// at a spectrometer frequency of `mhz` (the MHz of 0 ppm).
inline Axis PpmAxis(double firstPpm, double hzPerPoint, double mhz) { return {firstPpm, hzPerPoint / mhz}; }

// A run of points [begin, end).
struct Region {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t size() const { return end > begin ? end - begin : 0; }
    bool operator==(const Region&) const = default;
};

// The points of `axis` between the values a and b (either order), as the
// points whose positions lie within them, clipped to [0, n). Empty when none.
Region RegionOf(const Axis& axis, double a, double b, std::size_t n);

}  // namespace orl::analysis
