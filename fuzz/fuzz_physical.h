// What every reader's record must hold, whatever the input: the frequencies,
// the spectral width, the group delay and the carrier's shift it gives lie
// within their physical ranges (io/physical.h), so that no axis made of them
// can hold inf or nan.
#pragma once

#include "io/acquisition.h"
#include "io/physical.h"

namespace orlfuzz {

inline bool WithinPhysicalRanges(const orl::io::Acquisition& a) {
    using orl::io::InPhysicalRange;
    using orl::io::Quantity;
    const auto unknownOr = [](double v, Quantity q) { return v == 0.0 || InPhysicalRange(q, v); };
    return unknownOr(a.spectrometerMHz, Quantity::kFrequencyMHz) && unknownOr(a.referenceMHz, Quantity::kFrequencyMHz) &&
           (a.dwellSeconds == 0.0 || InPhysicalRange(Quantity::kSpectralWidthHz, 1.0 / a.dwellSeconds)) &&
           (!a.groupDelayPoints || InPhysicalRange(Quantity::kGroupDelayPoints, *a.groupDelayPoints)) &&
           (!a.carrierPpm || InPhysicalRange(Quantity::kShiftPpm, *a.carrierPpm));
}

}  // namespace orlfuzz
