/*
 * Holds the accepted ranges of acquisition quantities in one table and tests single values and
 * whole records against it. CheckPhysical either returns its value or raises, so it can stand
 * inside an assignment. CheckAcquisition applies it to the known fields of a record, derives a
 * missing reference frequency, then scans the values. Bad stored processing alone costs no error:
 * it is dropped with a warning.
 */
#include "io/physical.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "io/ioerror.h"

namespace orl::io {

namespace {

struct Range {
    double low;
    double high;
    // Whether the ends themselves lie outside.
    bool open;
    const char* unit;
    const char* what;
};

// The one table of the ranges.
Range RangeOf(Quantity q) {
    switch (q) {
    case Quantity::kFrequencyMHz:
        return {1e-3, 1e4, false, "MHz", "a spectrometer frequency"};
    case Quantity::kSpectralWidthHz:
        return {1e-2, 1e8, false, "Hz", "a spectral width"};
    case Quantity::kGroupDelayPoints:
        return {0.0, 1e6, false, "points", "a digital filter's group delay"};
    case Quantity::kShiftPpm:
        return {-1e6, 1e6, true, "ppm", "a chemical shift"};
    }
    // An open range with equal ends holds no number, so a value outside the enumeration fails the
    // check.
    return {0.0, 0.0, true, "", ""};
}

// "1e+308", "125.770363831", "nan".
std::string ValueText(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// Phases beyond this many degrees are no instrument's.
constexpr double kMaxPhaseDeg = 1e7;

// Why the stored processing cannot be used, or empty.
std::string StoredProblem(const StoredProcessing& st, double dwellSeconds) {
    const double lb = st.params.lineBroadeningHz;
    // Without a dwell time the widest permitted width, 1e8 Hz, is the limit.
    const double width =
        dwellSeconds > 0.0 ? 1.0 / dwellSeconds : RangeOf(Quantity::kSpectralWidthHz).high;
    // The magnitude counts, so negative broadening passes too. The factor absorbs rounding: a
    // dwell time of 1e-4 s gives 10000 Hz and a limit of 10000.01 Hz.
    if (!std::isfinite(lb) || std::fabs(lb) > width * (1.0 + 1e-6))
        return "its line broadening of " + ValueText(lb) +
               " Hz lies beyond the spectral width of " + ValueText(width) + " Hz";
    if (!std::isfinite(st.params.gaussianFraction))
        return "its Gaussian fraction is not a finite number";
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    for (const double deg : {st.phase.zeroDeg, st.phase.firstDeg})
        if (!(std::fabs(deg) <= kMaxPhaseDeg))
            return "its phase of " + ValueText(deg) + " degrees is beyond any instrument's";
    return "";
}

}  // namespace

std::string RangeText(Quantity q) {
    const Range r = RangeOf(q);
    return ValueText(r.low) + " to " + ValueText(r.high) + " " + r.unit;
}

bool InPhysicalRange(Quantity q, double value) {
    const Range r = RangeOf(q);
    if (!std::isfinite(value)) return false;
    return r.open ? value > r.low && value < r.high : value >= r.low && value <= r.high;
}

double CheckPhysical(Quantity q, double value, const std::string& path, const std::string& field) {
    if (InPhysicalRange(q, value)) return value;
    const Range r = RangeOf(q);
    // Tested apart from the range, since a NaN or infinity has no place in a message about limits
    // and units.
    if (!std::isfinite(value))
        RaiseReadError(path, field + " = " + ValueText(value) + " is not a finite number");
    RaiseReadError(path, field + " = " + ValueText(value) + " " + r.unit + " is outside " +
                             (r.open ? "the open range " : "") + RangeText(q) + ", the range of " +
                             r.what);
}

void CheckAcquisition(Acquisition& record, const std::string& path) {
    // Zero stands for an unknown frequency and is skipped; a negative one or NaN differs from zero
    // and is refused.
    if (record.spectrometerMHz != 0.0)
        CheckPhysical(Quantity::kFrequencyMHz, record.spectrometerMHz, path,
                      "the spectrometer frequency");
    // Must precede the division below: the range excludes its ends, so -1e6 ppm, which would make
    // the divisor 1 + ppm * 1e-6 zero, never gets there.
    if (record.carrierPpm)
        CheckPhysical(Quantity::kShiftPpm, *record.carrierPpm, path, "the carrier's shift");
    // A given reference is only checked. Otherwise a carrier of 500 MHz at 4.7 ppm gives 500 /
    // 1.0000047, about 499.99765 MHz, and that result must lie in the range as well.
    if (record.referenceMHz != 0.0) {
        CheckPhysical(Quantity::kFrequencyMHz, record.referenceMHz, path, "the frequency of 0 ppm");
    } else if (record.spectrometerMHz > 0.0 && record.carrierPpm) {
        // The carrier lies carrierPpm from 0 ppm: (carrier - ref) / ref.
        record.referenceMHz = CheckPhysical(
            Quantity::kFrequencyMHz, record.spectrometerMHz / (1.0 + *record.carrierPpm * 1e-6),
            path, "the frequency of 0 ppm (from the carrier's frequency and shift)");
    }
    // Checking the reciprocal also refuses an infinite dwell time, whose width is 0. Past this
    // point the dwell time is zero or positive, as StoredProblem expects.
    if (record.dwellSeconds != 0.0)
        CheckPhysical(
            Quantity::kSpectralWidthHz, 1.0 / record.dwellSeconds, path,
            "the spectral width (1 / the dwell time of " + ValueText(record.dwellSeconds) + " s)");
    if (record.groupDelayPoints)
        CheckPhysical(Quantity::kGroupDelayPoints, *record.groupDelayPoints, path,
                      "the group delay");
    // The message counts single numbers from 1, not complex points.
    for (std::size_t i = 0; i < record.values.size(); ++i)
        if (!std::isfinite(record.values[i]))
            RaiseReadError(path, "value " + std::to_string(i + 1) + " is not a finite number (" +
                                     ValueText(record.values[i]) + ")");
    if (record.stored) {
        if (const std::string why = StoredProblem(*record.stored, record.dwellSeconds);
            !why.empty()) {
            record.stored.reset();
            record.warnings.push_back("The processing the file records is not used: " + why + ".");
        }
    }
}

}  // namespace orl::io
