// FFTW plans, made once per transform size and reused.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace orl::dsp {

// Holds, per size, an FFTW work array (fftw_malloc, so SIMD-aligned) and the
// in-place forward plan on it. Not thread-safe (the FFTW planner is not);
// one cache per thread.
//
// Transform: X[k] = sum_n x[n] * exp(-2*pi*i*k*n/N) (FFTW_FORWARD), not
// normalised, so sum |X|^2 = N * sum |x|^2. With this sign a signal
// exp(+2*pi*i*f*t) gives its peak at +f.
class FftPlanCache {
public:
    // `measure`: plan with FFTW_MEASURE instead of FFTW_ESTIMATE (see
    // fftplans.cpp for why ESTIMATE is the default).
    explicit FftPlanCache(bool measure = false);
    ~FftPlanCache();
    FftPlanCache(const FftPlanCache&) = delete;
    FftPlanCache& operator=(const FftPlanCache&) = delete;

    // The work array of n points (n >= 1), planned on first use. Its
    // contents are undefined until written. Stays valid until the cache dies.
    std::complex<double>* Buffer(std::size_t n);
    // Transforms Buffer(n) in place.
    void Forward(std::size_t n);

private:
    struct Entry;
    Entry& Get(std::size_t n);
    std::unordered_map<std::size_t, std::unique_ptr<Entry>> entries_;
    bool measure_;
};

}  // namespace orl::dsp
