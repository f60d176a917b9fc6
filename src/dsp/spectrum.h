// A spectrum: complex bins ordered from the most negative to the most
// positive frequency.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace orl::dsp {

// Bin j of N lies at f_j = (j - N/2) / (N * dwell) Hz (N/2 rounded down), so
// bin N/2 is 0 Hz and the spectral width is SW = 1/dwell.
class Spectrum {
public:
    Spectrum() = default;
    // Raises DspError for a dwell time that is not finite and positive.
    Spectrum(std::vector<std::complex<double>> bins, double dwellSeconds);

    std::size_t size() const { return bins_.size(); }
    bool empty() const { return bins_.empty(); }
    double dwell() const { return dwell_; }
    double SpectralWidthHz() const { return 1.0 / dwell_; }
    double BinWidthHz() const { return 1.0 / (static_cast<double>(bins_.size()) * dwell_); }
    double FrequencyOf(std::size_t j) const {
        return (static_cast<double>(j) - static_cast<double>(bins_.size() / 2)) * BinWidthHz();
    }
    // The bin nearest to `hz`, clamped to [0, N-1]; N must be > 0.
    std::size_t NearestBin(double hz) const;

    // The unphased bins.
    const std::vector<std::complex<double>>& bins() const { return bins_; }
    // Makes the spectrum n bins long with this dwell time (storage reused) and
    // returns the bins for filling.
    std::complex<double>* Reset(std::size_t n, double dwellSeconds);

    // |bin j| for every bin, into `out` (resized; storage reused). The
    // magnitude does not depend on the phase correction.
    void Magnitude(std::vector<double>& out) const;

private:
    std::vector<std::complex<double>> bins_;
    double dwell_ = 1.0;
};

}  // namespace orl::dsp
