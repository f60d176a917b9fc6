/*
 * Fills and queries the bins; whether built whole or through Reset, a spectrum gets its dwell time
 * past CheckDwell.
 */
#include "dsp/spectrum.h"

#include <cmath>

#include "dsp/dsperror.h"

namespace orl::dsp {

Spectrum::Spectrum(std::vector<std::complex<double>> bins, double dwellSeconds)
    : bins_(std::move(bins)), dwell_(dwellSeconds) {
    CheckDwell(dwellSeconds);
}

std::size_t Spectrum::NearestBin(double hz) const {
    // With 8 bins of 125 Hz, -300 Hz gives round(-2.4) + 4 = bin 2.
    const double j = std::round(hz / BinWidthHz()) + static_cast<double>(bins_.size() / 2);
    if (!(j > 0.0)) return 0;  // also NaN
    const double last = static_cast<double>(bins_.size() - 1);
    return j >= last ? bins_.size() - 1 : static_cast<std::size_t>(j);
}

std::complex<double>* Spectrum::Reset(std::size_t n, double dwellSeconds) {
    // Checked before anything changes, so a refused dwell time leaves the old bins and dwell in
    // place.
    CheckDwell(dwellSeconds);
    bins_.resize(n);
    dwell_ = dwellSeconds;
    return bins_.data();
}

void Spectrum::Magnitude(std::vector<double>& out) const {
    out.resize(bins_.size());
    const double* b = reinterpret_cast<const double*>(bins_.data());
    for (std::size_t j = 0; j < bins_.size(); ++j) out[j] = std::sqrt(b[2 * j] * b[2 * j] + b[2 * j + 1] * b[2 * j + 1]);
}

}  // namespace orl::dsp
