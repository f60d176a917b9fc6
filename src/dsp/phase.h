// Zero- and first-order phase correction of a spectrum.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/spectrum.h"

namespace orl::dsp {

// The correction multiplies bin j by exp(i * theta_j * pi/180) with
//   theta_j = zeroDeg + firstDeg * f_j / SW   (degrees),
// f_j the bin's frequency and SW = 1/dwell: the pivot is the centre, 0 Hz
// (bin N/2), where only zeroDeg acts; across the whole spectral width the
// first-order term changes by firstDeg (-firstDeg/2 at -SW/2, +firstDeg/2 at
// +SW/2).
struct Phase {
    double zeroDeg = 0.0;
    double firstDeg = 0.0;
};

// The phased spectrum's real and imaginary parts into `re` and `im` (resized,
// storage reused): one pass over the bins, no trigonometry per bin (a
// rotation recurrence re-seeded every few hundred bins), so a slider update
// costs one sweep.
void ApplyPhase(const Spectrum& s, const Phase& p, std::vector<double>& re, std::vector<double>& im);

// Multiplies bins[0, n) in place by the correction of `p` (the same factors
// as ApplyPhase, the same recurrence).
void RotateInPlace(std::complex<double>* bins, std::size_t n, const Phase& p);

// The phase that removes a digital filter's delay of `points` points
// (fractional allowed): zeroDeg = -180 * points, firstDeg = 360 * points.
inline Phase GroupDelayPhase(double points) { return {-180.0 * points, 360.0 * points}; }

// Automatic zero-order phase, for a given first-order phase: the zeroDeg that
// maximises the magnitude-weighted real integral sum_j |S_j| * Re(S_j *
// exp(i*theta_j)). It has the closed form
//   zeroDeg = -arg( sum_j |S_j| * S_j * exp(i*firstDeg*f_j/SW) ),
// returned in (-180, 180]. Weighting by |S_j| lets the lines, not the noise
// floor or the baseline, decide. Returns 0 for an empty or all-zero spectrum.
double AutoPhaseZero(const Spectrum& s, double firstDeg = 0.0);

// Automatic zero- and first-order phase of a spectrum (its group delay best
// removed already, though the search does not count on a small residual):
// the phase that makes the real part an absorption spectrum, lines of either
// sign allowed (a DEPT-135's CH2 lines stay negative). Two methods, the one
// that puts the lines in absorption best taken: the minimum of the entropy
// of the real part's derivative plus a penalty on its negative part
// (crowded positive lines, 1H), or a fit of ph0 and ph1 to the lines' own
// phases modulo 180 degrees with most lines made positive (narrow separate
// lines of either sign: 13C, DEPT, APT, 19F, 31P); autophase.cpp says how and
// why. For the entropy, a spectrum whose lines lie in one narrow group gets
// ph1 = 0. zeroDeg in
// (-180, 180], firstDeg within [-720, 720]. Deterministic; one pass over the
// bins plus work on reduced spectra of a few thousand bins. A spectrum with
// no imaginary part (all zero) or with a value that is not finite gets
// {0, 0}: there is no phase to find.
Phase AutoPhase(const Spectrum& s);

}  // namespace orl::dsp
