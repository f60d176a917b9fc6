// The processing chain from a complex FID to its spectrum.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/fftplans.h"
#include "dsp/spectrum.h"

namespace orl::dsp {

struct ProcessingParams {
    // Subtract the complex mean of the last tenth of the points (at least one
    // point) from every point.
    bool removeDcOffset = true;
    // Exponential line broadening: point k is multiplied by
    // exp(-pi * LB * k * dwell); it adds LB Hz to a Lorentzian line's full
    // width at half height. 0 leaves the points alone.
    double lineBroadeningHz = 0.0;
    // Zero filling: the transform has ZeroFilledSize(points, factor) points.
    // 1, 2 or 4.
    int zeroFillFactor = 1;
};

// The next power of two >= n, times factor (1, 2 or 4). n >= 1; raises
// DspError for another factor.
std::size_t ZeroFilledSize(std::size_t n, int factor);

// The complex mean of the last tenth of the points (at least the last point);
// 0 for an empty FID.
std::complex<double> DcOffset(const ComplexFid& fid);

// The time-domain part of the chain: offset removal, line broadening and
// zero filling, into `out` (ZeroFilledSize points; storage reused).
void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p,
                       std::vector<std::complex<double>>& out);

// Runs the whole chain in this order: offset removal, line broadening, zero
// filling, forward FFT (FftPlanCache's sign and scaling: not normalised), bins
// reordered from -SW/2 to +SW/2. Keeps its FFT plans and buffers between
// runs; a run on an empty FID gives an empty spectrum. Not thread-safe.
class SpectrumProcessor {
public:
    SpectrumProcessor() = default;
    // The spectrum of `fid` into `out` (storage reused).
    void Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out);
    Spectrum Run(const ComplexFid& fid, const ProcessingParams& p);

private:
    FftPlanCache plans_;
};

}  // namespace orl::dsp
