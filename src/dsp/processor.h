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

// The window function applied before the transform. The numbers are those
// the inspect window stores (inspect/inspectsettings.cpp): new kinds go at
// the end.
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
    // A pure Gaussian of gaussianWidthHz (GW): exp(-(pi * GW * t)^2 / (4 ln 2)),
    // which makes a line of no width of its own a Gaussian GW Hz wide at half
    // height. GW = 0 leaves the points alone; LB is not used.
    kGaussianWidth,
    // Sine bell: point k of N (the FID's points) is multiplied by
    // sin(shift + (180 deg - shift) * k / (N - 1)), shift = sineShiftDeg
    // (0: the bell from 0 over its top to 0; 90: a cosine bell falling from 1
    // to 0). A FID of one point gets sin(shift). LB is not used.
    kSine,
    // The same, squared.
    kSineSquared,
};
struct ProcessingParams {
    // Subtract the complex mean of the last tenth of the points (at least one
    // point) from every point.
    bool removeDcOffset = true;
    // Exponential line broadening: point k is multiplied by
    // exp(-pi * LB * k * dwell); it adds LB Hz to a Lorentzian line's full
    // width at half height. 0 leaves the points alone. Under
    // WindowKind::kGaussian it is the Lorentzian part (negative: narrowing);
    // the other kinds do not use it.
    double lineBroadeningHz = 0.0;
    // Zero filling: the transform has ZeroFilledSize(points, factor) points.
    // 1, 2, 4, 8 or 16.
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
    // The sine bells' shift in degrees, 0..90 (WindowKind::kSine and
    // kSineSquared only).
    double sineShiftDeg = 0.0;
    // The pure Gaussian's width at half height in Hz, >= 0
    // (WindowKind::kGaussianWidth only).
    double gaussianWidthHz = 0.0;
    // First-point scale, 0..2: the first point of the FID, at t = 0, is
    // multiplied by it (0.5 makes the sum the transform is the trapezoid
    // rule of the FID's integral, which takes away the constant offset
    // half the first point gives a spectrum). The point is that of the FID
    // without its group delay: for a digitally filtered FID it lies between
    // the stored points, so the scale acts on the spectrum after the delay is
    // removed (SpectrumProcessor::Run says how); without a group delay that
    // is the same as multiplying the windowed point 0 by it. 1 leaves it.
    double firstPointScale = 1.0;

    bool operator==(const ProcessingParams&) const = default;
};

// What a fresh FID gets: the group delay removed (the record's, given here),
// the DC offset removed, zero filling x2, the first point as it is; the phase
// is then found automatically (AutoPhase).
//
// The first point stays also for a digitally filtered FID (groupDelayPoints
// > 0): the filter makes the signal band-limited, so once its delay is
// removed the delay-free FID at t = 0 is about half the signal's first value
// already (a band-limited step is at half height at its centre), and the
// transform has no offset to take away. Halving it there would make one of
// about a quarter of the first value: the spectra Bruker's own processing
// made of the bundled experiments match the chain with the first point as it
// is several times better than with it halved (tests/io/test_oracle.cpp), and
// tests/dsp FirstPointScale.DigitallyFilteredFidHasNoOffset shows the same
// on a simulated filter.
ProcessingParams DefaultProcessing(double groupDelayPoints);

// The zero-fill factors: 1, 2, 4, 8 and 16.
bool ValidZeroFillFactor(int factor);

// The next power of two >= n, times factor (ValidZeroFillFactor). n >= 1;
// raises DspError for another factor and for a size beyond size_t.
std::size_t ZeroFilledSize(std::size_t n, int factor);

// The complex mean of the last tenth of the points (at least the last point);
// 0 for an empty FID.
std::complex<double> DcOffset(const ComplexFid& fid);

// The points of the transform for a FID of `points` points: transformSize
// when it is set, else ZeroFilledSize(points, zeroFillFactor). Checks all of
// `p`: raises DspError for a transformSize that is not a power of two, a bad
// zero-fill factor, a Lorentz-to-Gauss window whose gaussianFraction is not
// in (0, 1] while LB is not 0, a sine bell's shift outside 0..90 degrees, a
// pure Gaussian's width that is negative or not finite, and a first-point
// scale outside 0..2.
//
// The transform size stays a power of two: the chain orders the bins by
// multiplying point k by (-1)^k, which needs an even size, and the FFTW
// wisdom read from the user's cache is tried in a child process on the
// powers of two only (dsp/fftwisdom.cpp), so a plan of another size could
// meet wisdom that was never tried.
std::size_t TransformSize(std::size_t points, const ProcessingParams& p);

// The time-domain part of the chain: offset removal, window, first-point
// scale (without a group delay only: with one, the chain scales the
// delay-free first point in the spectrum, see SpectrumProcessor) and zero
// filling (or cutting), into `out` (TransformSize points; storage reused).
void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p,
                       std::vector<std::complex<double>>& out);

// The window as a curve, for display: the factors the chain multiplies the
// points 0 .. points-1 of a FID of `points` points at `dwellSeconds` by, the
// first-point scale at point 0 included (for a digitally filtered FID it acts
// on the delay-free t = 0, which lies between the stored points; the curve
// shows it at point 0), 0 for the points a smaller transform size cuts off.
// The offset removal is not part of it. Raises DspError as TransformSize
// does, and for a dwell time that is not finite and positive.
std::vector<double> WindowCurve(std::size_t points, double dwellSeconds, const ProcessingParams& p);

// Runs the whole chain in this order: offset removal, window, zero filling
// (or cutting to transformSize), forward FFT (FftPlanCache's sign and
// scaling: not normalised), bins reordered from -SW/2 to +SW/2, group delay
// removed as a phase, first-point scale. The last acts on the delay-free
// FID's point at t = 0: with the unnormalised forward transform that point
// is s0 = (1/N) * sum of the N bins (the inverse transform at t = 0), and
// scaling it by c adds (c - 1) * s0 to every bin. The transform runs in
// place in the spectrum's own bins, so no work array is kept; the FFT plan
// of the last size is kept between runs. A run on an empty FID gives an
// empty spectrum. One processor must not be used by two threads at once.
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
// `factor` (ValidZeroFillFactor) is allowed while it is made and shown: 56 bytes a bin. At most 40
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

// Where the memory limits are read: `proc` (meminfo, self/cgroup) and the
// mount point of the control groups (cgroup v2 at `cgroup`, v1's memory
// controller at `cgroup`/memory).
struct MemorySources {
    std::string proc = "/proc";
    std::string cgroup = "/sys/fs/cgroup";
};

// The smaller of MemAvailable and what the control group's limits leave:
// those of the group of this process (from `proc`/self/cgroup) and of each
// group above it, v2 (memory.max less memory.current; "max" is none) and v1
// (memory.limit_in_bytes less memory.usage_in_bytes; a limit of 2^62 or more
// is none). UINT64_MAX when nothing is known. AvailableMemoryBytes reads the
// system's; exposed for the tests.
std::uint64_t MemoryLimitRoom(const MemorySources& sources);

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
