// The processing chain from a complex FID to its spectrum.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/fftplans.h"
#include "dsp/spectrum.h"
#include "dsp/workcontrol.h"

namespace orl::dsp {

// The window function applied before the transform.
enum class WindowKind {
    // exp(-pi * LB * t): LB Hz added to a Lorentzian line's width; LB = 0
    // leaves the points alone.
    kExponential,
    // Lorentz-to-Gauss: exp(-a*t - b*t^2) with a = pi * LB and
    // b = -a / (2 * gaussianFraction * AQ), AQ the FID's duration (its points
    // times the dwell time). With LB < 0 the Lorentzian is narrowed and the
    // window peaks at gaussianFraction of the acquisition time; LB = 0 leaves
    // the points alone.
    kGaussian,
};

struct ProcessingParams {
    // Subtract the complex mean of the last tenth of the points (at least one
    // point) from every point.
    bool removeDcOffset = true;
    // Exponential line broadening: point k is multiplied by
    // exp(-pi * LB * k * dwell); it adds LB Hz to a Lorentzian line's full
    // width at half height. 0 leaves the points alone. Under
    // WindowKind::kGaussian it is the Lorentzian part (negative: narrowing).
    double lineBroadeningHz = 0.0;
    // Zero filling: the transform has ZeroFilledSize(points, factor) points.
    // 1, 2 or 4.
    int zeroFillFactor = 1;
    WindowKind window = WindowKind::kExponential;
    // The Gaussian window's position of its maximum, as a fraction of the
    // acquisition time (0..1]; used by WindowKind::kGaussian only.
    double gaussianFraction = 0.0;
    // When > 0: the transform has exactly this many points (a power of two),
    // whatever zeroFillFactor says; fewer than the FID's points cut the FID.
    std::size_t transformSize = 0;
    // The digital filter's delay in points (fractional allowed), removed
    // exactly as a first-order phase of 360 * delay degrees over the
    // spectral width with -180 * delay at 0 Hz, so that no point is lost and
    // nothing wraps. 0 removes nothing.
    double groupDelayPoints = 0.0;

    bool operator==(const ProcessingParams&) const = default;
};

// What a fresh FID gets: the group delay removed (the record's, given here),
// the DC offset removed, zero filling x2; the phase is then found
// automatically (AutoPhase).
ProcessingParams DefaultProcessing(double groupDelayPoints);

// The next power of two >= n, times factor (1, 2 or 4). n >= 1; raises
// DspError for another factor.
std::size_t ZeroFilledSize(std::size_t n, int factor);

// The complex mean of the last tenth of the points (at least the last point);
// 0 for an empty FID.
std::complex<double> DcOffset(const ComplexFid& fid);

// The points of the transform for a FID of `points` points: transformSize
// when it is set, else ZeroFilledSize(points, zeroFillFactor). Raises DspError
// for a transformSize that is not a power of two, a bad zero-fill factor, and
// for a Gaussian window whose gaussianFraction is not in (0, 1] while LB is
// not 0.
std::size_t TransformSize(std::size_t points, const ProcessingParams& p);

// The time-domain part of the chain: offset removal, window and zero
// filling (or cutting), into `out` (TransformSize points; storage reused).
void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p,
                       std::vector<std::complex<double>>& out);

// Runs the whole chain in this order: offset removal, window, zero filling
// (or cutting to transformSize), forward FFT (FftPlanCache's sign and
// scaling: not normalised), bins reordered from -SW/2 to +SW/2, group delay
// removed as a phase. The transform runs in place in the spectrum's own
// bins, so no work array is kept; the FFT plan of the last size is kept
// between runs. A run on an empty FID gives an empty spectrum. One
// processor must not be used by two threads at once.
class SpectrumProcessor {
public:
    SpectrumProcessor() = default;
    // The spectrum of `fid` into `out` (storage reused).
    void Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out);
    Spectrum Run(const ComplexFid& fid, const ProcessingParams& p);
    // The same, checking `control`'s cancel flag between the steps (raises
    // Cancelled; `out` may then hold anything) and reporting progress.
    void Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out, const WorkControl& control);
    // Frees the kept FFT plan (and a work array, should one be held).
    void ReleaseBuffers() { plans_.Release(); }
    const FftPlanCache& Plans() const { return plans_; }

private:
    FftPlanCache plans_;
};

// Memory. SpectrumBytes: what the spectrum of `points` FID points at zero fill
// `factor` is allowed while it is made and shown: 56 bytes a bin. At most 40
// are held (the bins, their magnitude and both phased parts, as the batch
// tool keeps them; the inspect window keeps 24, or 32 with the magnitude
// shown; the transform runs in the bins) and the rest is a margin. Raises
// DspError for a bad factor.
std::uint64_t SpectrumBytes(std::size_t points, int factor);
// The same for the transform size `p` gives (TransformSize).
std::uint64_t SpectrumBytes(std::size_t points, const ProcessingParams& p);

// The bytes this process can still allocate: the system's available memory
// (MemAvailable in /proc/meminfo, else the free pages), no more than a
// control group's memory limit leaves nor, under an address-space limit
// (RLIMIT_AS), than that limit leaves. UINT64_MAX when nothing is known.
std::uint64_t AvailableMemoryBytes();

// Makes AvailableMemoryBytes() return `bytes` (nullopt: the system's again).
// For tests.
void SetAvailableMemoryForTesting(std::optional<std::uint64_t> bytes);

// "Not enough memory for the spectrum: 1.6 GB needed for 50 M points at zero
// fill ×4."
std::string SpectrumMemoryMessage(std::size_t points, int factor);
// The same for `p`: as above without a transformSize, else "... needed for a
// transform of 1 M points."
std::string SpectrumMemoryMessage(std::size_t points, const ProcessingParams& p);

// Raises DspError(SpectrumMemoryMessage) when SpectrumBytes exceeds
// AvailableMemoryBytes().
void CheckSpectrumMemory(std::size_t points, int factor);
void CheckSpectrumMemory(std::size_t points, const ProcessingParams& p);

}  // namespace orl::dsp
