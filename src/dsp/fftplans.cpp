#include "dsp/fftplans.h"

#include <fftw3.h>

#include <mutex>
#include <new>

#include "dsp/dsperror.h"
#include "dsp/fftwisdom.h"

namespace orl::dsp {

namespace {

// FFTW's planner (making and destroying plans) keeps global state and must
// not run on two threads at once; executing a plan may.
std::mutex& PlannerLock() { return FftwPlannerLock(); }

}  // namespace

// One size: the aligned work array and the in-place plan on it.
struct FftPlanCache::Entry {
    std::size_t n = 0;
    // The work array; null for a plan made on an array of the caller's.
    fftw_complex* data = nullptr;
    int align = 0;  // the SIMD alignment (fftw_alignment_of) planned for
    fftw_plan plan = nullptr;
    ~Entry() {
        if (plan) {
            const std::lock_guard<std::mutex> lock(PlannerLock());
            fftw_destroy_plan(plan);
        }
        if (data) fftw_free(data);
    }
};

// Plans are made with FFTW_ESTIMATE. Measured here for 131,072 points
// (bench_dsp BM_FftPlanning, and the plan time of each flag in a fresh
// process):
// FFTW_MEASURE takes about 2.3 s to plan (1 s already for 16,384 points) and
// then saves only about 5 % per transform (660 against 700 us); ESTIMATE
// plans in about 10 ms. With a plan cache the MEASURE cost is paid once per
// size, but it would freeze the window for seconds on each new size, which
// about 40 us per transform never pays back in interactive use. MEASURE also
// overwrites the array while planning. Where EnableMeasuredFft is on, large
// sizes are measured in the background instead and Forward switches to the
// measured plan once it is ready (dsp/fftwisdom.h).
FftPlanCache::FftPlanCache() = default;

FftPlanCache::~FftPlanCache() = default;

FftPlanCache::Entry& FftPlanCache::Get(std::size_t n) {
    if (entry_ && entry_->n == n && entry_->data) return *entry_;
    if (n == 0 || n > static_cast<std::size_t>(1) << 30) throw DspError("The transform size is out of range.");
    // The old size goes first: its memory is free for the new one.
    entry_.reset();
    auto e = std::make_unique<Entry>();
    e->n = n;
    e->data = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    if (!e->data) throw std::bad_alloc();
    {
        const std::lock_guard<std::mutex> lock(PlannerLock());
        e->plan = fftw_plan_dft_1d(static_cast<int>(n), e->data, e->data, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    if (!e->plan) throw DspError("The FFT of " + std::to_string(n) + " points could not be planned.");
    RequestMeasuredFft(n);
    e->align = fftw_alignment_of(reinterpret_cast<double*>(e->data));
    entry_ = std::move(e);
    return *entry_;
}

void FftPlanCache::ForwardOn(std::complex<double>* data, std::size_t n) {
    auto* x = reinterpret_cast<fftw_complex*>(data);
    const int align = fftw_alignment_of(reinterpret_cast<double*>(data));
    if (!entry_ || entry_->n != n || entry_->align != align) {
        if (n == 0 || n > static_cast<std::size_t>(1) << 30) throw DspError("The transform size is out of range.");
        entry_.reset();
        auto e = std::make_unique<Entry>();
        e->n = n;
        e->align = align;
        {
            const std::lock_guard<std::mutex> lock(PlannerLock());
            e->plan = fftw_plan_dft_1d(static_cast<int>(n), x, x, FFTW_FORWARD, FFTW_ESTIMATE);
        }
        if (!e->plan) throw DspError("The FFT of " + std::to_string(n) + " points could not be planned.");
        RequestMeasuredFft(n);
        entry_ = std::move(e);
    }
    if (!ExecuteMeasuredFft(n, data)) fftw_execute_dft(entry_->plan, x, x);
}

void FftPlanCache::Release() { entry_.reset(); }

std::size_t FftPlanCache::HeldSize() const { return entry_ ? entry_->n : 0; }

std::size_t FftPlanCache::HeldBytes() const { return entry_ && entry_->data ? entry_->n * sizeof(fftw_complex) : 0; }

std::complex<double>* FftPlanCache::Buffer(std::size_t n) {
    return reinterpret_cast<std::complex<double>*>(Get(n).data);
}

void FftPlanCache::Forward(std::size_t n) {
    Entry& e = Get(n);
    if (!ExecuteMeasuredFft(n, reinterpret_cast<std::complex<double>*>(e.data))) fftw_execute(e.plan);
}

}  // namespace orl::dsp
