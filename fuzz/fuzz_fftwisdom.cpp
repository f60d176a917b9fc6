// Fuzzes the import of an FFTW wisdom file, which is read from the user's
// cache directory: whatever the text, the import never ends the process, and
// a transform planned afterwards is still right.
#include <fftw3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "dsp/fftwisdom.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)orl::dsp::ImportFftWisdom(text);

    // The transform of a unit impulse is all ones, with whatever plan.
    constexpr int n = 64;
    const std::lock_guard<std::mutex> lock(orl::dsp::FftwPlannerLock());
    fftw_complex* x = fftw_alloc_complex(n);
    FUZZ_CHECK(x != nullptr);
    fftw_plan p = fftw_plan_dft_1d(n, x, x, FFTW_FORWARD, FFTW_ESTIMATE);
    FUZZ_CHECK(p != nullptr);
    for (int k = 0; k < n; ++k) x[k][0] = x[k][1] = 0.0;
    x[0][0] = 1.0;
    fftw_execute(p);
    for (int k = 0; k < n; ++k) FUZZ_CHECK(std::abs(x[k][0] - 1.0) < 1e-12 && std::abs(x[k][1]) < 1e-12);
    fftw_destroy_plan(p);
    fftw_free(x);
    fftw_forget_wisdom();
    return 0;
}
