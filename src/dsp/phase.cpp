/*
 * Turns spectrum bins by an angle that grows linearly with the bin index, and finds the constant
 * angle that best turns their weighted sum onto the positive real axis. The three public functions
 * share one block loop, which computes sines and cosines only for a table and for each block's
 * first bin. Their lambdas combine the two by complex multiplication and apply the product to the
 * bins, read as interleaved real and imaginary doubles.
 */
#include "dsp/phase.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace orl::dsp {

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
// Bins per block: within a block the rotation is the block's start rotation
// times a table entry, so there is no chain of products to lose accuracy
// along, and no loop-carried dependency to stop vectorisation.
constexpr std::size_t kBlock = 256;

// Calls f(j0, j1, c0, table) per block [j0, j1) of the n bins: the rotation of
// bin j is c0 * table[j - j0], theta_j as documented in phase.h.
template <typename F>
void ForEachBlock(std::size_t n, const Phase& p, F&& f) {
    const double nd = static_cast<double>(n);
    const double half = static_cast<double>(n / 2);
    // For n = 0 this is not finite, but it only reaches the table, since the block loop then never
    // runs.
    const double perBin = p.firstDeg / nd * kRadPerDeg;  // radians per bin
    double tableRe[kBlock];
    double tableIm[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
        tableRe[k] = std::cos(perBin * static_cast<double>(k));
        tableIm[k] = std::sin(perBin * static_cast<double>(k));
    }
    for (std::size_t j0 = 0; j0 < n; j0 += kBlock) {
        // Bin n/2 gets zeroDeg alone: with n = 1024, firstDeg = 360 and zeroDeg = 0, the block at
        // 0 starts at -180 degrees and the one at 512 at 0.
        const double theta = p.zeroDeg * kRadPerDeg + perBin * (static_cast<double>(j0) - half);
        const std::size_t j1 = j0 + kBlock < n ? j0 + kBlock : n;
        f(j0, j1, std::cos(theta), std::sin(theta), tableRe, tableIm);
    }
}

}  // namespace

void ApplyPhase(const Spectrum& s, const Phase& p, std::vector<double>& re, std::vector<double>& im) {
    const std::size_t n = s.size();
    re.resize(n);
    im.resize(n);
    const double* b = reinterpret_cast<const double*>(s.bins().data());
    // __restrict promises the compiler that the outputs do not overlap, so re and im must be
    // different vectors.
    double* __restrict outRe = re.data();
    double* __restrict outIm = im.data();
    ForEachBlock(n, p, [&](std::size_t j0, std::size_t j1, double cr, double ci, const double* tr, const double* ti) {
        const std::size_t len = j1 - j0;
        const double* bb = b + 2 * j0;
        double* __restrict r = outRe + j0;
        double* __restrict m = outIm + j0;
        for (std::size_t k = 0; k < len; ++k) {
            const double wr = cr * tr[k] - ci * ti[k];
            const double wi = cr * ti[k] + ci * tr[k];
            const double sr = bb[2 * k];
            const double si = bb[2 * k + 1];
            r[k] = sr * wr - si * wi;
            m[k] = sr * wi + si * wr;
        }
    });
}

void RotateInPlace(std::complex<double>* bins, std::size_t n, const Phase& p) {
    double* b = reinterpret_cast<double*>(bins);
    ForEachBlock(n, p, [&](std::size_t j0, std::size_t j1, double cr, double ci, const double* tr, const double* ti) {
        const std::size_t len = j1 - j0;
        double* bb = b + 2 * j0;
        for (std::size_t k = 0; k < len; ++k) {
            const double wr = cr * tr[k] - ci * ti[k];
            const double wi = cr * ti[k] + ci * tr[k];
            // Both parts are read before either is written, because the result overwrites the same
            // bin.
            const double sr = bb[2 * k];
            const double si = bb[2 * k + 1];
            bb[2 * k] = sr * wr - si * wi;
            bb[2 * k + 1] = sr * wi + si * wr;
        }
    });
}

double AutoPhaseZero(const Spectrum& s, double firstDeg) {
    const std::size_t n = s.size();
    const double* b = reinterpret_cast<const double*>(s.bins().data());
    double sumRe = 0.0;
    double sumIm = 0.0;
    ForEachBlock(n, Phase{0.0, firstDeg},
                 [&](std::size_t j0, std::size_t j1, double cr, double ci, const double* tr, const double* ti) {
                     for (std::size_t j = j0; j < j1; ++j) {
                         const double wr = cr * tr[j - j0] - ci * ti[j - j0];
                         const double wi = cr * ti[j - j0] + ci * tr[j - j0];
                         const double sr = b[2 * j];
                         const double si = b[2 * j + 1];
                         const double mag = std::sqrt(sr * sr + si * si);
                         // The bin already carries its magnitude, so its pull grows with the
                         // square: a bin of magnitude 10 counts 100 times one of magnitude 1.
                         sumRe += mag * (sr * wr - si * wi);
                         sumIm += mag * (sr * wi + si * wr);
                     }
                 });
    if (sumRe == 0.0 && sumIm == 0.0) return 0.0;
    const double deg = -std::atan2(sumIm, sumRe) / kRadPerDeg;
    // A sum on the negative real axis can give -180, which becomes 180 to keep the range half
    // open.
    return deg <= -180.0 ? deg + 360.0 : deg;
}

}  // namespace orl::dsp
