// Synthetic FIDs for the signal-processing tests: sums of exactly damped
// complex exponentials.
#pragma once

#include <cmath>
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

// The n-point FID of `lines` as a digital filter hands it over: the signal
// (0 before t = 0, half its first value at t = 0) sampled `oversampling` times
// per dwell time, through a linear-phase low-pass filter (a Blackman-windowed
// sinc passing 0.47 of the spectral width either side of 0 Hz, `half` dwell
// times long on either side of its centre) and decimated. The FID comes
// half + frac points late, frac in [0, 1) with frac * oversampling whole (so
// that a sample falls on t = 0), with the constant phase of +180 * delay
// degrees of SyntheticFid's delayed FIDs; the points before the signal are
// the filter's ringing. Its delay is FilteredFidDelay(half, frac).
inline double FilteredFidDelay(std::size_t half, double frac) { return static_cast<double>(half) + frac; }

inline orl::dsp::ComplexFid DigitallyFilteredFid(std::size_t n, double dwell, const std::vector<Line>& lines,
                                                 std::size_t half, double frac, std::size_t oversampling) {
    const std::size_t os = oversampling;
    const double dto = dwell / static_cast<double>(os);
    const std::size_t taps = 2 * half * os + 1;
    std::vector<double> h(taps);
    double sum = 0;
    for (std::size_t i = 0; i < taps; ++i) {
        const double m = static_cast<double>(i) - static_cast<double>(taps - 1) / 2;
        const double fc = 0.47 / static_cast<double>(os);  // cycles per oversampled point
        const double sinc = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
        const double x = 2 * kPi * static_cast<double>(i) / static_cast<double>(taps - 1);
        h[i] = sinc * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
        sum += h[i];
    }
    // The signal at the oversampled points m: t = (m - shift) * dto.
    const auto shift = static_cast<std::ptrdiff_t>(std::lround(frac * static_cast<double>(os)));
    const std::size_t count = n * os;
    std::vector<cplx> x(count);
    for (std::size_t m = 0; m < count; ++m) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(m) - shift;
        if (at > 0) x[m] = LinesAt(lines, static_cast<double>(at) * dto);
        else if (at == 0) x[m] = 0.5 * LinesAt(lines, 0.0);
    }
    const double delay = FilteredFidDelay(half, frac);
    const cplx phase = std::polar(1.0, kPi * delay);
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        cplx acc;
        // Output k: the filter over the oversampled points up to k * os.
        for (std::size_t i = 0; i < taps && i <= k * os; ++i) acc += h[i] * x[k * os - i];
        const cplx v = acc / sum * phase;
        re[k] = v.real();
        im[k] = v.imag();
    }
    return orl::dsp::ComplexFid(std::move(re), std::move(im), dwell);
}

}  // namespace orltest
