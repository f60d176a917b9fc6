// Integrals of a spectrum's real part over regions given in axis units, the
// running integral curve of a region, and their normalisation to a number
// of nuclei.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

// The area under y between the axis values `from` and `to` (either order):
// the integral of the straight lines joining the points (the trapezoid
// rule), the end bins taken in part where the limits fall between points,
// times |dx|; so a positive line has a positive area on a falling axis too.
// Limits beyond the data are clipped to its ends; 0 when nothing is left.
double Integral(std::span<const double> y, const Axis& axis, double from, double to);

// The running integral over the points of `region`: out[0] = 0 and out[k]
// the trapezoid area from point region.begin to region.begin + k, times
// |dx| (region.size() values; the last is the region's Integral). Raises
// AnalysisError for a region outside y.
std::vector<double> RunningIntegral(std::span<const double> y, const Axis& axis, Region region);

// The integrals scaled so that values[reference] becomes `nuclei`. Raises
// AnalysisError for a reference outside values or of value 0.
std::vector<double> NormaliseIntegrals(std::span<const double> values, std::size_t reference, double nuclei);

}  // namespace orl::analysis
