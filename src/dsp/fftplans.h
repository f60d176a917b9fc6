// FFTW plans, made once per transform size and reused.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace orl::dsp {

// Holds, for the size last used, an FFTW work array (fftw_malloc, so
// SIMD-aligned) and the in-place forward plan on it. Asking for another size
// frees the one held before the new array is allocated, so a cache never
// holds more than one transform's memory. One cache must not be used by two
// threads at once; caches on different threads may be used together (the
// FFTW planner, which is not thread-safe, runs under one lock for all).
//
// Transform: X[k] = sum_n x[n] * exp(-2*pi*i*k*n/N) (FFTW_FORWARD), not
// normalised, so sum |X|^2 = N * sum |x|^2. With this sign a signal
// exp(+2*pi*i*f*t) gives its peak at +f.
class FftPlanCache {
public:
    // Plans are made with FFTW_ESTIMATE (see fftplans.cpp for why); a
    // measured plan is used instead when dsp/fftwisdom.h has one.
    FftPlanCache();
    ~FftPlanCache();
    FftPlanCache(const FftPlanCache&) = delete;
    FftPlanCache& operator=(const FftPlanCache&) = delete;

    // The work array of n points (n >= 1), planned on first use. Its
    // contents are undefined until written. Stays valid until the next call
    // with another size, Release() or the cache's end.
    std::complex<double>* Buffer(std::size_t n);
    // Transforms Buffer(n) in place.
    void Forward(std::size_t n);
    // Transforms data[0, n) in place (n >= 1) with the plan of size n: the
    // one held when `data` has its work array's SIMD alignment, else one made
    // on `data` itself (FFTW_ESTIMATE leaves the data alone), which keeps no
    // work array.
    void ForwardOn(std::complex<double>* data, std::size_t n);
    // Frees the work array and its plan.
    void Release();
    // The size held (0: none), and the bytes of its work array.
    std::size_t HeldSize() const;
    std::size_t HeldBytes() const;

private:
    struct Entry;
    Entry& Get(std::size_t n);
    std::unique_ptr<Entry> entry_;
};

}  // namespace orl::dsp
