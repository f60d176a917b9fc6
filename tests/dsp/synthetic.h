// Synthetic FIDs for the signal-processing tests: sums of exactly damped
// complex exponentials.
#pragma once

#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/complexfid.h"

namespace orltest {

using cplx = std::complex<double>;
inline constexpr double kPi = std::numbers::pi;

// One line: amplitude, frequency (Hz), T2 (s), phase (degrees).
struct Line {
    double amp;
    double hz;
    double t2;
    double phaseDeg = 0.0;
};

// How the FID of SyntheticFid is handed over.
struct FidForm {
    // Every point comes `delay` points late (fractional allowed), with the
    // constant phase of +180 * delay degrees a digital filter adds.
    double delay = 0.0;
    // -1: the imaginary part negated (the other sense of rotation).
    double sineSign = 1.0;
    // Added to every point.
    cplx offset{};
};

// The sum of `lines` at time t (s).
inline cplx LinesAt(const std::vector<Line>& lines, double t) {
    cplx v;
    for (const Line& l : lines)
        v += l.amp * std::exp(cplx(-1.0 / l.t2, 2 * kPi * l.hz) * t) * std::polar(1.0, l.phaseDeg * kPi / 180);
    return v;
}

// The n-point FID of `lines` at `dwell` seconds a point.
inline orl::dsp::ComplexFid SyntheticFid(std::size_t n, double dwell, const std::vector<Line>& lines,
                                         const FidForm& form = {}) {
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = (static_cast<double>(k) - form.delay) * dwell;
        const cplx v = LinesAt(lines, t) * std::polar(1.0, kPi * form.delay) + form.offset;
        re[k] = v.real();
        im[k] = form.sineSign * v.imag();
    }
    return orl::dsp::ComplexFid(std::move(re), std::move(im), dwell);
}

}  // namespace orltest
