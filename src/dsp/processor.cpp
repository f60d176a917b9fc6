#include "dsp/processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/dsperror.h"

namespace orl::dsp {

namespace {

// The decay factor runs as a product, re-seeded with an exact exp() every
// kSeedEvery points so that rounding cannot build up.
constexpr std::size_t kSeedEvery = 512;

// Offset removal, line broadening and zero filling of `fid` into out[0, n).
// With `alternate`, point k is also multiplied by (-1)^k: that moves bin
// k + n/2 of the transform to bin k, so the FFT output comes out ordered
// from -SW/2 up without a separate reordering pass (n is a power of two).
void FillTimeDomain(const ComplexFid& fid, const ProcessingParams& p, std::complex<double>* out, std::size_t n,
                    bool alternate) {
    const std::size_t m = fid.size();
    const std::complex<double> dc = p.removeDcOffset ? DcOffset(fid) : std::complex<double>();
    const double dcr = dc.real();
    const double dci = dc.imag();
    const double a = std::numbers::pi * p.lineBroadeningHz * fid.dwell();
    const double step = alternate ? -std::exp(-a) : std::exp(-a);
    const double* re = fid.re().data();
    const double* im = fid.im().data();
    double* o = reinterpret_cast<double*>(out);
    for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
        // k0 is even, so the alternating sign starts at +1 in every block.
        double w = std::exp(-a * static_cast<double>(k0));
        const std::size_t end = std::min(m, k0 + kSeedEvery);
        for (std::size_t k = k0; k < end; ++k) {
            o[2 * k] = (re[k] - dcr) * w;
            o[2 * k + 1] = (im[k] - dci) * w;
            w *= step;
        }
    }
    std::memset(static_cast<void*>(out + m), 0, (n - m) * sizeof(std::complex<double>));
}

}  // namespace

std::size_t ZeroFilledSize(std::size_t n, int factor) {
    if (factor != 1 && factor != 2 && factor != 4)
        throw DspError("The zero-filling factor must be 1, 2 or 4, not " + std::to_string(factor) + ".");
    return std::bit_ceil(std::max<std::size_t>(n, 1)) * static_cast<std::size_t>(factor);
}

std::complex<double> DcOffset(const ComplexFid& fid) {
    const std::size_t n = fid.size();
    if (n == 0) return {};
    const std::size_t m = std::max<std::size_t>(1, n / 10);
    double sr = 0.0;
    double si = 0.0;
    for (std::size_t k = n - m; k < n; ++k) {
        sr += fid.re()[k];
        si += fid.im()[k];
    }
    return {sr / static_cast<double>(m), si / static_cast<double>(m)};
}

void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p, std::vector<std::complex<double>>& out) {
    const std::size_t n = ZeroFilledSize(fid.size(), p.zeroFillFactor);
    out.resize(n);
    FillTimeDomain(fid, p, out.data(), n, false);
}

void SpectrumProcessor::Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out) {
    if (fid.empty()) {
        out.Reset(0, fid.dwell());
        return;
    }
    const std::size_t n = ZeroFilledSize(fid.size(), p.zeroFillFactor);
    std::complex<double>* buf = plans_.Buffer(n);
    FillTimeDomain(fid, p, buf, n, true);
    plans_.Forward(n);
    std::complex<double>* dst = out.Reset(n, fid.dwell());
    std::memcpy(static_cast<void*>(dst), buf, n * sizeof(std::complex<double>));
}

Spectrum SpectrumProcessor::Run(const ComplexFid& fid, const ProcessingParams& p) {
    Spectrum s;
    Run(fid, p, s);
    return s;
}

}  // namespace orl::dsp
