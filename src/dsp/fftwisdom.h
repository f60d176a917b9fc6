// Measured FFTW plans: FFTW's wisdom kept in the user's cache directory, and a
// planner that measures large transform sizes in the background.
//
// FFTW_ESTIMATE plans (what FftPlanCache makes at once) are up to twice as
// slow as measured ones for a million points and more, but measuring a size
// takes seconds. So a size without wisdom is planned with FFTW_ESTIMATE at
// once, and from minPoints up it is also queued for the background planner;
// when its measured plan is ready, later transforms of that size use it
// (FftPlanCache::Forward asks ExecuteMeasuredFft first). FFTW's estimate
// planner uses wisdom on its own, so a size whose wisdom was loaded gets its
// measured plan at once.
//
// The measurement runs in a child process (fork, no exec) at the lowest
// priority: FFTW's planner is one global state behind one lock, and measuring
// a large size in this process would hold that lock for seconds, so any
// thread planning a new size meanwhile (the window's thread among them) would
// wait. The child measures on its own arrays and sends its wisdom back through
// a pipe; this process only imports it, which takes milliseconds. The child
// dies with the planner.
//
// Measured and estimated plans may differ in the last bits of their results,
// so a program whose output must be reproducible (orlinde-batch) does not
// enable this. No Qt here.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace orl::dsp {

// The lock every call into FFTW's planner runs under (making, destroying
// plans, importing and exporting wisdom). Executing a plan needs none.
std::mutex& FftwPlannerLock();

// The wisdom file: $XDG_CACHE_HOME/orlinde/fftw-wisdom when XDG_CACHE_HOME is
// an absolute path, else $HOME/.cache/orlinde/fftw-wisdom; empty when HOME is
// no absolute path either.
std::string LocateFftWisdomFile(const std::optional<std::string>& xdgCacheHome,
                                const std::optional<std::string>& home);
// The same from this process's environment (HOME from the password database
// when unset).
std::string LocateFftWisdomFile();

// Wisdom files larger than this are not read.
inline constexpr std::size_t kMaxWisdomBytes = std::size_t{1} << 20;

enum class WisdomLoad {
    kLoaded,
    kMissing,     // no such file
    kUnreadable,  // not a regular file, or reading failed
    kTooLarge,    // above kMaxWisdomBytes
    kRejected,    // FFTW refused its content (damaged, or of another FFTW or machine)
    kDeferred,    // to be loaded by the background planner (loadLater)
};

// Imports the wisdom in `path` into FFTW. Whatever the file holds, FFTW's
// state stays usable: a refused file adds nothing.
WisdomLoad LoadFftWisdom(const std::string& path);
// Imports wisdom text; false when FFTW refuses it or it is too large. The
// text is tried in a child process first (see fftwisdom.cpp), so a damaged
// text that would make FFTW abort is refused instead.
bool ImportFftWisdom(const std::string& text);
// Writes all of FFTW's wisdom to `path` (replaced whole), making its
// directory with mode 0700 when missing. Returns 0 or the errno.
int SaveFftWisdom(const std::string& path);

// Measures the forward in-place transform of n points with FFTW_MEASURE in a
// child process and returns the child's wisdom text (empty when it failed).
// Blocks for the measurement's time without holding FftwPlannerLock(). Gives
// up at once when memory is short. A `cancel` already set when the child
// has started ends it at once (DisableMeasuredFft kills a child that runs).
std::string MeasureFftInChild(std::size_t n, const std::atomic<bool>* cancel = nullptr);

struct MeasuredFftOptions {
    // Loaded by EnableMeasuredFft and written after each new measurement;
    // empty: neither.
    std::string wisdomFile;
    // Sizes from this many points up are measured in the background.
    std::size_t minPoints = std::size_t{1} << 17;
    // The measurement of one size, returning wisdom text (empty: failed).
    // Unset: MeasureFftInChild. Called on the planner thread only.
    std::function<std::string(std::size_t n)> measure;
    // The wisdom file is loaded on the planner's thread before it plans its
    // first size, not by EnableMeasuredFft: a program's start does not wait
    // for the trial import (a child process), and a program that never
    // transforms a large size never reads the file.
    bool loadLater = false;
};

// Loads the wisdom file and starts taking requests for measured plans.
// Enabling again replaces the options (the planner is stopped first).
WisdomLoad EnableMeasuredFft(MeasuredFftOptions options);
// Stops the planner (a measuring child is killed) and destroys the measured
// plans; requests are ignored again. No transform may be running.
void DisableMeasuredFft();

// Queues size n for the background planner when enabled, n >= minPoints and
// the size was neither measured nor queued before. Cheap; never waits for the
// planner.
void RequestMeasuredFft(std::size_t n);
// Transforms data[0, n) in place (FFTW_FORWARD) with the measured plan of
// size n when one is ready and data has the alignment it was made for; false
// (data untouched) otherwise. Never waits for the planner.
bool ExecuteMeasuredFft(std::size_t n, std::complex<double>* data);
// Whether the measured plan of size n is ready.
bool MeasuredFftReady(std::size_t n);
// Waits until the planner has nothing queued or in hand. For tests.
void WaitForFftPlanner();

}  // namespace orl::dsp
