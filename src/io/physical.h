// The physical ranges of what a data file says about its acquisition, in one
// place: every reader checks the values it takes from a file against them
// (naming the file's own field), and Open checks every record again before
// it is handed on, so that no absurd or non-finite value reaches an axis.
#pragma once

#include <string>

#include "io/acquisition.h"

namespace orl::io {

// The kinds of value a data file gives, each with its range.
enum class Quantity {
    // A spectrometer frequency (the carrier's or that of 0 ppm), MHz:
    // from 0.001 MHz (1 kHz) to 10000 MHz.
    kFrequencyMHz,
    // A spectral width, Hz: from 0.01 Hz to 1e8 Hz (a dwell time of 10 ns to
    // 100 s).
    kSpectralWidthHz,
    // A digital filter's group delay, complex points: from 0 to 1e6.
    kGroupDelayPoints,
    // A chemical shift (of the carrier, of a reference point), ppm: from
    // -1e6 to 1e6.
    kShiftPpm,
};

// The range of `q` in one English phrase ("0.001 to 10000 MHz").
std::string RangeText(Quantity q);
// Whether `value` is a finite number within the range of `q`.
bool InPhysicalRange(Quantity q, double value);
// `value` when it lies within the range of `q`; otherwise raises ReadError
// "PATH: FIELD = VALUE is outside the physical range of RANGE" (for a value
// that is not a finite number: "FIELD is not a finite number (nan)").
double CheckPhysical(Quantity q, double value, const std::string& path, const std::string& field);

// Checks a reader's record before it is handed on: the spectrometer and
// reference frequencies, the spectral width (1 / dwell time), the group delay
// and the carrier's shift, where known, lie within their ranges, and every
// value read is a finite number (ReadError naming the file, the quantity and
// the value). Stored processing that could not give finite numbers (phases
// or line broadening beyond any instrument's) is dropped with a warning.
// A reference frequency not given is filled in from the carrier's frequency
// and shift, when both are known.
void CheckAcquisition(Acquisition& record, const std::string& path);

}  // namespace orl::io
