// Tick positions and labels for the axes of the inspect plots.
#pragma once

#include <string>
#include <vector>

namespace orl::plotview {

// "Nice" tick spacing: a step of 1, 2 or 5 times a power of ten chosen so
// that [lo, hi] holds about `target` ticks (target clamped to 1..1000), and
// the ticks are the multiples of the step inside [lo, hi] (bounds included,
// with a margin of 1e-9 step for rounding). The step is never finer than 8
// ulps of the larger of |lo| and |hi|, so a range only a few doubles wide
// gets one tick or none; and never coarser than 1e308, so [-max, max] gets
// a few. Any two finite doubles give at most 2002 ticks. lo > hi is treated
// as [hi, lo]; an empty or non-finite range gives step 0 and no ticks.
struct Ticks {
    double step = 0.0;
    std::vector<double> values;  // ascending; exact multiples of step (-0 written as 0)
};
Ticks NiceTicks(double lo, double hi, int target);

// The label of a tick `value` on an axis with tick spacing `step` (> 0), with
// an SI prefix chosen by |value|: "p", "n", "µ", "m", "", "k", "M", "G" for
// each factor of 1000 from 1e-12 up to 1e12, and just enough decimals to
// tell ticks `step` apart ("1.5 k", "200 m", "3 µ", "15 M", "0"). Beyond
// that range (|value| < 1e-12 or >= 1e12, not 0) the label is in exponent
// form with the same precision ("1.5e+13", "2e-13"). With a unit the prefix
// joins it ("1.5 kHz", "500 Hz", "15 MHz"). Always C locale (a point as the
// decimal mark).
std::string SiLabel(double value, double step, const std::string& unit = "");

// The labels of an axis' ticks as plain numbers, for units that take no
// prefix (kHz, ppm): fixed notation with just enough decimals to tell ticks
// `step` apart ("0.5", "-12.25", "3"), "0" for zero. The whole axis is in
// exponent form ("1.5e+13", "2e-05") when its largest tick reaches 1e12, when
// all of its ticks stay below 1e-4, or when the step needs more than 15
// decimals. Always C locale.
std::vector<std::string> PlainLabels(const Ticks& ticks);

// The unit of a time axis, chosen by the larger of |t0| and |t1| (seconds):
// below 1 ms -> µs, below 1 s -> ms, else s. A tick at t seconds is labelled
// with t * scale in this unit.
struct TimeUnit {
    const char* name;  // "µs", "ms" or "s" (UTF-8)
    double scale;      // 1e6, 1e3 or 1
};
TimeUnit ChooseTimeUnit(double t0, double t1);

}  // namespace orl::plotview
