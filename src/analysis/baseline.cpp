#include "analysis/baseline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/magnitude.h"
#include "analysis/noise.h"

namespace orl::analysis {

namespace {

// 0, 1, ..., 255: the offsets of the points of a block, as doubles (a
// conversion from an integer per point would not vectorise).
constexpr std::size_t kLanes = 256;
constexpr std::array<double, kLanes> kLane = [] {
    std::array<double, kLanes> a{};
    for (std::size_t j = 0; j < kLanes; ++j) a[j] = static_cast<double>(j);
    return a;
}();

// The loops over every point of the polynomial baseline, made twice:
// for processors with AVX2 (four doubles a step) and for any x86-64, the
// choice made once at start-up. Their sums run lane by lane in the same
// order either way, so both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORL_VECTOR_CLONES
#endif

// out[j] = sum_k c_k T_k(base + j * step) for j < count <= kLanes, by
// Clenshaw's recurrence.
ORL_VECTOR_CLONES
void EvaluateBlock(const double* __restrict c, std::size_t m, double base, double step,
                   double* __restrict out, std::size_t count) {
    // Four points a step in one vector of GCC's (or clang's) extension,
    // the recurrence's terms in registers.
    using V = double __attribute__((vector_size(32)));
    constexpr std::size_t kW = 4;
    static_assert(kLanes % kW == 0);
    for (std::size_t j = 0; j < count; j += kW) {
        V lane;
        std::memcpy(&lane, kLane.data() + j, sizeof lane);
        const V x = base + lane * step;
        V b1 = {}, b2 = {};
        for (std::size_t k = m; k-- > 1;) {
            const V b = c[k] + 2 * x * b1 - b2;
            b2 = b1;
            b1 = b;
        }
        const V v = c[0] + x * b1 - b2;
        if (j + kW <= count)
            std::memcpy(out + j, &v, sizeof v);
        else
            for (std::size_t l = 0; j + l < count; ++l) out[j + l] = v[l];
    }
}

// The longest chunk of FitPolynomialBaseline's moments.
constexpr std::size_t kMomentChunk = 256;

// mom[j] = sum_i y_i u_i^j for j < M, u_i = i - (len - 1) / 2 the offset of
// point i < len from the chunk's centre; in four lanes, added up at the
// end (M fixed, so that the lanes' sums stay in registers).
template <std::size_t M>
ORL_VECTOR_CLONES void MomentsOf(const double* __restrict y, std::size_t len,
                                 double* __restrict mom) {
    // Four points a step in one vector of GCC's (or clang's) extension.
    using V = double __attribute__((vector_size(32)));
    constexpr std::size_t kW = 4;
    V acc[M] = {};
    const double u0 = -0.5 * static_cast<double>(len - 1);
    V u = {u0, u0 + 1, u0 + 2, u0 + 3};
    const V four = {4.0, 4.0, 4.0, 4.0};
    std::size_t i = 0;
    for (; i + kW <= len; i += kW) {
        V p;
        std::memcpy(&p, y + i, sizeof p);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < M; ++j) {
            acc[j] += p;
            p *= u;
        }
        u += four;
    }
    double rest[M] = {};
    for (; i < len; ++i) {
        double p = y[i];
        const double ui = u0 + static_cast<double>(i);
        for (std::size_t j = 0; j < M; ++j) {
            rest[j] += p;
            p *= ui;
        }
    }
    for (std::size_t j = 0; j < M; ++j)
        mom[j] = ((acc[j][0] + acc[j][1]) + (acc[j][2] + acc[j][3])) + rest[j];
}

void Moments(const double* y, std::size_t len, std::size_t m, double* mom) {
    switch (m) {
    case 1:
        MomentsOf<1>(y, len, mom);
        break;
    case 2:
        MomentsOf<2>(y, len, mom);
        break;
    case 3:
        MomentsOf<3>(y, len, mom);
        break;
    case 4:
        MomentsOf<4>(y, len, mom);
        break;
    case 5:
        MomentsOf<5>(y, len, mom);
        break;
    case 6:
        MomentsOf<6>(y, len, mom);
        break;
    default:
        MomentsOf<kMaxBaselineOrder + 1>(y, len, mom);
        break;
    }
}

// The sums of u^j over the len offsets from the centre, u = i - (len - 1) / 2,
// for j < terms (0 for odd j, by symmetry).
std::array<double, 2 * (kMaxBaselineOrder + 1)> PowerSums(std::size_t len, std::size_t terms) {
    std::array<double, 2 * (kMaxBaselineOrder + 1)> out{};
    const double u0 = -0.5 * static_cast<double>(len - 1);
    for (std::size_t i = 0; i < len; ++i) {
        const double u = u0 + static_cast<double>(i);
        double p = 1;
        for (std::size_t j = 0; j < terms; ++j) {
            if (j % 2 == 0) out[j] += p;
            p *= u;
        }
    }
    return out;
}

// x in [-1, 1] of point i of n.
double ScaledX(double index, std::size_t n) {
    return n > 1 ? 2.0 * index / static_cast<double>(n - 1) - 1.0 : 0.0;
}

// Solves the symmetric positive definite system g c = r (size m) by
// Cholesky, in place; false when g is not positive definite.
template <std::size_t M>
bool SolveCholesky(std::array<std::array<long double, M>, M>& g, std::array<long double, M>& r,
                   std::size_t m) {
    for (std::size_t j = 0; j < m; ++j) {
        long double d = g[j][j];
        for (std::size_t k = 0; k < j; ++k) d -= g[j][k] * g[j][k];
        if (!(d > 0)) return false;
        g[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < m; ++i) {
            long double s = g[i][j];
            for (std::size_t k = 0; k < j; ++k) s -= g[i][k] * g[j][k];
            g[i][j] = s / g[j][j];
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        long double s = r[i];
        for (std::size_t k = 0; k < i; ++k) s -= g[i][k] * r[k];
        r[i] = s / g[i][i];
    }
    for (std::size_t i = m; i-- > 0;) {
        long double s = r[i];
        for (std::size_t k = i + 1; k < m; ++k) s -= g[k][i] * r[k];
        r[i] = s / g[i][i];
    }
    return true;
}

// Solves (diag(w) + lambda D'D) z = w .* y, D the second difference, for
// n >= 3 by a banded LDL' factorisation (L unit lower with two
// subdiagonals l1, l2). Written out rather than taken from LAPACK (dpbsv of
// liblapack would do): the band is fixed and five numbers wide, the
// factorisation is a dozen lines, and it saves a Fortran dependency and the
// band storage's packing on every round.
void SolveWhittaker(std::span<const double> y, std::span<const double> w, double lambda,
                    std::vector<double>& z, std::vector<double>& d, std::vector<double>& l1,
                    std::vector<double>& l2) {
    const std::size_t n = y.size();
    z.resize(n);
    d.resize(n);
    l1.resize(n);
    l2.resize(n);
    // The bands of D'D: diagonal 1 5 6 ... 6 5 1, first off-diagonal
    // -2 -4 ... -4 -2, second off-diagonal 1 (n >= 4).
    // Row r of D holds 1, -2, 1 at r, r + 1, r + 2 (r < n - 2).
    const auto row = [&](std::size_t r) { return r + 2 < n; };
    const auto diag = [&](std::size_t i) {  // element (i, i)
        return (row(i) ? 1.0 : 0.0) + (i >= 1 && row(i - 1) ? 4.0 : 0.0) + (i >= 2 ? 1.0 : 0.0);
    };
    const auto off1 = [&](std::size_t i) {  // element (i, i + 1)
        return (row(i) ? -2.0 : 0.0) + (i >= 1 && row(i - 1) ? -2.0 : 0.0);
    };
    for (std::size_t i = 0; i < n; ++i) {
        // d holds the inverses of D (one division a point); li2 D_{i-2} is
        // lambda and li1 D_{i-1} the numerator e.
        const double a = w[i] + lambda * diag(i);
        double li1 = 0, li2 = 0, di = a;
        if (i >= 2) {
            li2 = lambda * d[i - 2];
            const double e = lambda * (off1(i - 1) - l1[i - 1]);
            li1 = e * d[i - 1];
            di = a - li1 * e - li2 * lambda;
        } else if (i == 1) {
            const double e = lambda * off1(0);
            li1 = e * d[0];
            di = a - li1 * e;
        }
        l1[i] = li1;
        l2[i] = li2;
        d[i] = 1.0 / di;
        // Forward substitution, into z.
        double u = w[i] * y[i];
        if (i >= 1) u -= li1 * z[i - 1];
        if (i >= 2) u -= li2 * z[i - 2];
        z[i] = u;
    }
    for (std::size_t i = n; i-- > 0;) {
        double v = z[i] * d[i];
        if (i + 1 < n) v -= l1[i + 1] * z[i + 1];
        if (i + 2 < n) v -= l2[i + 2] * z[i + 2];
        z[i] = v;
    }
}

// Lifts z by the centre of the residuals y - z: their median, then the mean
// of those within 3 sigma of the centre, a few times.
void LiftIntoNoise(std::span<const double> y, std::vector<double>& z, double sigma) {
    const std::size_t n = y.size();
    std::vector<double> r(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = y[i] - z[i];
    std::vector<double> sorted = r;
    const auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    double centre = *mid;
    for (int round = 0; round < 5; ++round) {
        double sum = 0;
        std::size_t count = 0;
        for (double v : r)
            if (std::abs(v - centre) < 3 * sigma) {
                sum += v;
                ++count;
            }
        if (count == 0) break;
        const double next = sum / static_cast<double>(count);
        if (next == centre) break;
        centre = next;
    }
    for (double& v : z) v += centre;
}

std::vector<double> AlsOnGrid(std::span<const double> y, double lambda, double p,
                              double signalSigmas, int iterations) {
    const std::size_t n = y.size();
    if (n < 3) return {y.begin(), y.end()};
    std::vector<double> w(n, 1.0), z, d, l1, l2;
    for (int round = 0; round < iterations; ++round) {
        SolveWhittaker(y, w, lambda, z, d, l1, l2);
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double wi = y[i] > z[i] ? p : 1.0 - p;
            changed = changed || wi != w[i];
            w[i] = wi;
        }
        if (!changed) break;
    }
    if (n < 8) return z;  // too few points for a noise level
    const double sigma = NoiseSigma(y);
    LiftIntoNoise(y, z, sigma);
    if (!(signalSigmas > 0) || !(sigma > 0)) return z;
    // Within the noise band every point weighs 1, beyond it 0.
    const double band = signalSigmas * sigma;
    for (int round = 0; round < iterations; ++round) {
        bool changed = false;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double wi = std::abs(y[i] - z[i]) <= band ? 1.0 : 0.0;
            changed = changed || wi != w[i];
            w[i] = wi;
            kept += wi > 0;
        }
        if (!changed || kept < n / 10) break;
        SolveWhittaker(y, w, lambda, z, d, l1, l2);
    }
    return z;
}

}  // namespace

double ChebyshevPolynomial::operator()(double index) const {
    if (fitted.size() > 0)
        index = std::clamp(index, static_cast<double>(fitted.begin),
                           static_cast<double>(fitted.end - 1));
    const double x = ScaledX(index, points);
    // Clenshaw's recurrence.
    double b1 = 0, b2 = 0;
    for (std::size_t k = coefficients.size(); k-- > 1;) {
        const double b = coefficients[k] + 2 * x * b1 - b2;
        b2 = b1;
        b1 = b;
    }
    return (coefficients.empty() ? 0.0 : coefficients[0]) + x * b1 - b2;
}

std::vector<double> ChebyshevPolynomial::Values() const {
    std::vector<double> out(points);
    ValuesInto(out);
    return out;
}

void ChebyshevPolynomial::ValuesInto(std::span<double> out) const { ValuesInto(out, {}, {}); }

void ChebyshevPolynomial::ValuesInto(std::span<double> out, std::span<const double> y,
                                     std::span<double> corrected) const {
    if (!corrected.empty() && (y.size() != points || corrected.size() != points))
        throw AnalysisError("The polynomial has " + std::to_string(points) +
                            " points, the spectrum " + std::to_string(y.size()) +
                            " and the corrected values " + std::to_string(corrected.size()) + ".");
    if (out.size() != points)
        throw AnalysisError("The polynomial has " + std::to_string(points) +
                            " points, the buffer " + std::to_string(out.size()) + ".");
    if (coefficients.empty()) {
        std::fill(out.begin(), out.end(), 0.0);
        if (!corrected.empty()) std::copy(y.begin(), y.end(), corrected.begin());
        return;
    }
    const double step = points > 1 ? 2.0 / static_cast<double>(points - 1) : 0.0;
    for (std::size_t first = 0; first < points; first += kLanes) {
        const double base = points > 1 ? static_cast<double>(first) * step - 1.0 : 0.0;
        const std::size_t count = std::min(kLanes, points - first);
        EvaluateBlock(coefficients.data(), coefficients.size(), base, step, out.data() + first,
                      count);
        // While the block's values are in the cache.
        if (!corrected.empty())
            for (std::size_t j = first; j < first + count; ++j) corrected[j] = y[j] - out[j];
    }
    HoldEnds(out, 0, y, corrected);
}

void ChebyshevPolynomial::HoldEnds(std::span<double> out, std::size_t first,
                                   std::span<const double> y, std::span<double> corrected) const {
    if (fitted.size() == 0 || fitted.end > points) return;
    const double low = (*this)(static_cast<double>(fitted.begin));
    const double high = (*this)(static_cast<double>(fitted.end - 1));
    for (std::size_t j = 0; j < out.size(); ++j) {
        const std::size_t i = first + j;
        if (i >= fitted.begin && i < fitted.end) continue;
        out[j] = i < fitted.begin ? low : high;
        if (!corrected.empty()) corrected[j] = y[j] - out[j];
    }
}

void ChebyshevPolynomial::ValuesAt(std::size_t first, std::span<double> out) const {
    if (first > points || out.size() > points - first)
        throw AnalysisError("The points " + std::to_string(first) + ".." +
                            std::to_string(first + out.size()) + " lie outside the polynomial's " +
                            std::to_string(points) + ".");
    if (coefficients.empty()) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    const double step = points > 1 ? 2.0 / static_cast<double>(points - 1) : 0.0;
    for (std::size_t k = 0; k < out.size(); k += kLanes) {
        const double base = points > 1 ? static_cast<double>(first + k) * step - 1.0 : 0.0;
        EvaluateBlock(coefficients.data(), coefficients.size(), base, step, out.data() + k,
                      std::min(kLanes, out.size() - k));
    }
    HoldEnds(out, first, {}, {});
}

ChebyshevPolynomial FitPolynomialBaseline(std::span<const double> y,
                                          std::span<const Region> regions, int order) {
    if (order < 0 || order > kMaxBaselineOrder)
        throw AnalysisError("The baseline polynomial's order " + std::to_string(order) +
                            " is not between 0 and " + std::to_string(kMaxBaselineOrder) + ".");
    constexpr std::size_t kMax = kMaxBaselineOrder + 1;
    const std::size_t m = static_cast<std::size_t>(order) + 1;
    const std::size_t n = y.size();
    // Sums of T_k(x) for k <= 2 order (the Gram matrix: T_i T_j =
    // (T_{i+j} + T_{|i-j|}) / 2) and of y T_k for k <= order, taken over
    // chunks of consecutive points and added up in long double. Over a
    // chunk centred on x_c, T_k(x_c + u h) (h the step of x, u the offset
    // from the centre in points) is a polynomial of degree k in u with
    // coefficients b_kj, so
    //     sum y T_k = sum_j b_kj M_j,  M_j = sum y u^j  (j <= k <= order),
    //     sum T_k   = sum_j b_kj P_j,  P_j = sum u^j   (even j only),
    // exact for the polynomial (only rounding differs from the sums point
    // by point); per point there are only the order + 1 moments M_j. The
    // chunk is kept short against the span of x (at most 1/1024 of it), so
    // the expansion's terms stay small and no digits cancel.
    std::array<long double, 2 * kMax> s{};
    std::array<long double, kMax> r{};
    std::size_t count = 0;
    const double step = n > 1 ? 2.0 / static_cast<double>(n - 1) : 0.0;
    const std::size_t chunk = std::clamp<std::size_t>(n / 1024, 1, kMomentChunk);
    const std::size_t terms = 2 * m - 1;
    const std::array<double, 2 * kMax> fullP = PowerSums(chunk, terms);
    // Values far from 1 are brought near it, a chunk at a time, so that
    // their moments (up to 128^6 times a value) stay within the doubles;
    // the coefficients are scaled back.
    double top = 0.0;
    for (const Region& reg : regions)
        if (reg.begin < std::min(reg.end, n))
            top = std::max(
                top, LargestMagnitude(y.subspan(reg.begin, std::min(reg.end, n) - reg.begin)));
    int e = MagnitudeExponent(top);
    if (SafeExponent(e)) e = 0;
    std::array<double, kMomentChunk> scaled{};
    for (const Region& reg : regions) {
        const std::size_t end = std::min(reg.end, n);
        for (std::size_t a = reg.begin; a < end; a += chunk) {
            const std::size_t len = std::min(end, a + chunk) - a;
            const double centre = static_cast<double>(a) + 0.5 * static_cast<double>(len - 1);
            std::array<double, kMax> mom{};
            const double* values = y.data() + a;
            if (e != 0) {
                ScaledCopy(y.subspan(a, len), e, std::span<double>(scaled.data(), len));
                values = scaled.data();
            }
            Moments(values, len, m, mom.data());
            const std::array<double, 2 * kMax> pw = len == chunk ? fullP : PowerSums(len, terms);
            // b_kj by T_{k+1} = 2 (x_c + u h) T_k - T_{k-1}.
            std::array<std::array<double, 2 * kMax>, 2 * kMax> b{};
            const double xc = ScaledX(centre, n);
            b[0][0] = 1.0;
            if (terms > 1) {
                b[1][0] = xc;
                b[1][1] = step;
            }
            for (std::size_t k = 1; k + 1 < terms; ++k) {
                for (std::size_t q = 0; q <= k + 1; ++q) {
                    double v =
                        (q <= k ? 2 * xc * b[k][q] : 0.0) - (q + 1 < k + 1 ? b[k - 1][q] : 0.0);
                    if (q >= 1) v += 2 * step * b[k][q - 1];
                    b[k + 1][q] = v;
                }
            }
            for (std::size_t k = 0; k < terms; ++k) {
                double sk = 0;
                for (std::size_t q = 0; q <= k; q += 2) sk += b[k][q] * pw[q];
                s[k] += sk;
                if (k < m) {
                    double rk = 0;
                    for (std::size_t q = 0; q <= k; ++q) rk += b[k][q] * mom[q];
                    r[k] += rk;
                }
            }
            count += len;
        }
    }
    if (count < m)
        throw AnalysisError("A baseline polynomial of order " + std::to_string(order) +
                            " needs at least " + std::to_string(m) +
                            " baseline points; the regions hold " + std::to_string(count) + ".");
    std::array<std::array<long double, kMax>, kMax> g{};
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) g[i][j] = (s[i + j] + s[i > j ? i - j : j - i]) / 2;
    if (!SolveCholesky(g, r, m))
        throw AnalysisError("The baseline regions do not determine a polynomial of order " +
                            std::to_string(order) + ".");
    ChebyshevPolynomial out;
    out.points = n;
    out.fitted = {n, 0};
    for (const Region& reg : regions)
        if (reg.begin < std::min(reg.end, n)) {
            out.fitted.begin = std::min(out.fitted.begin, reg.begin);
            out.fitted.end = std::max(out.fitted.end, std::min(reg.end, n));
        }
    out.coefficients.resize(m);
    for (std::size_t k = 0; k < m; ++k)
        out.coefficients[k] = std::ldexp(static_cast<double>(r[k]), e);
    return out;
}

std::vector<double> PolynomialBaseline(std::span<const double> y, std::span<const Region> regions,
                                       int order) {
    return FitPolynomialBaseline(y, regions, order).Values();
}

namespace {

// The smoothness scale lambda^(1/4) in points of the grid the smoother runs
// on is kept below this: the banded solve in double keeps its accuracy, and
// the grid still resolves the curve many times over.
constexpr double kMaxScale = 64.0;

AlsCurve AlsOnBlocks(std::span<const double> y, double lambda, const AlsOptions& o,
                     std::size_t block) {
    const std::size_t n = y.size();
    // Block means; the last block may be shorter.
    const std::size_t blocks = (n + block - 1) / block;
    std::vector<double> means(blocks);
    AlsCurve curve;
    curve.points = n;
    curve.knots.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * block;
        const std::size_t last = std::min(n, first + block);
        // Four sums side by side (independent chains of additions).
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            s0 += y[i];
            s1 += y[i + 1];
            s2 += y[i + 2];
            s3 += y[i + 3];
        }
        for (; i < last; ++i) s0 += y[i];
        means[b] = ((s0 + s1) + (s2 + s3)) / static_cast<double>(last - first);
        curve.knots[b] = 0.5 * static_cast<double>(first + last - 1);
    }
    curve.values = AlsOnGrid(means, lambda / std::pow(static_cast<double>(block), 4.0), o.p,
                             o.signalSigmas, o.iterations);
    return curve;
}

// Calls f(first, last, b) for the runs of points [first, last) on which the
// blocked curve is the line from knot b to knot b + 1: the points up to
// knot b + 1 on it, the last line to the end.
template <class F>
void ForEachPiece(const AlsCurve& c, F&& f) {
    const std::size_t k = c.knots.size();
    std::size_t i = 0;
    for (std::size_t b = 0; b + 1 < k; ++b) {
        const std::size_t last =
            b + 2 < k ? static_cast<std::size_t>(std::floor(c.knots[b + 1])) + 1 : c.points;
        if (last > i) f(i, last, b);
        i = std::max(i, last);
    }
}

}  // namespace

std::vector<double> AlsCurve::Values() const {
    if (knots.empty()) return values;
    std::vector<double> z(points);
    ForEachPiece(*this, [&](std::size_t first, std::size_t last, std::size_t b) {
        const double slope = (values[b + 1] - values[b]) / (knots[b + 1] - knots[b]);
        for (std::size_t i = first; i < last; ++i)
            z[i] = values[b] + (static_cast<double>(i) - knots[b]) * slope;
    });
    return z;
}

void AlsCurve::BlockSums(std::size_t block, std::span<double> out) const {
    const std::size_t blocks = block ? (points + block - 1) / block : 0;
    if (block == 0 || out.size() != blocks)
        throw AnalysisError("The curve's block sums need " + std::to_string(blocks) +
                            " values, not " + std::to_string(out.size()) + ".");
    std::fill(out.begin(), out.end(), 0.0);
    if (knots.empty()) {
        for (std::size_t i = 0; i < points; ++i) out[i / block] += values[i];
        return;
    }
    // The sum of the line over [first, last) in closed form, cut at the
    // blocks' edges.
    ForEachPiece(*this, [&](std::size_t first, std::size_t last, std::size_t b) {
        const double slope = (values[b + 1] - values[b]) / (knots[b + 1] - knots[b]);
        for (std::size_t i = first; i < last;) {
            const std::size_t e = std::min(last, (i / block + 1) * block);
            const double count = static_cast<double>(e - i);
            const double mid = 0.5 * static_cast<double>(i + e - 1);
            out[i / block] += count * (values[b] + (mid - knots[b]) * slope);
            i = e;
        }
    });
}

AlsCurve AlsBaselineCurve(std::span<const double> y, const AlsOptions& o) {
    if (!(o.p > 0.0 && o.p < 1.0))
        throw AnalysisError("The asymmetry p of the baseline must lie between 0 and 1.");
    if (!(o.lambda >= 0.0) || !std::isfinite(o.lambda))
        throw AnalysisError(
            "The smoothness lambda of the baseline must be a finite number of at least 0.");
    if (o.iterations < 1) throw AnalysisError("The baseline needs at least one round.");
    // Values far from 1 are brought near it (the same curve, scaled back),
    // so that the sums of the blocks and of the solve stay within the
    // doubles.
    if (const int e = MagnitudeExponent(y); !SafeExponent(e)) {
        std::vector<double> scaled;
        ScaledCopy(y, e, scaled);
        AlsCurve curve = AlsBaselineCurve(scaled, o);
        for (double& v : curve.values) v = std::ldexp(v, e);
        return curve;
    }
    const std::size_t n = y.size();
    const std::size_t maxPoints = std::max<std::size_t>(o.maxPoints, 16);
    const double nd = static_cast<double>(n);
    const double lambda = o.lambda > 0.0 ? o.lambda : std::pow(nd / 100.0, 4.0);
    // The block: at most maxPoints blocks, and a smoothness scale of at most
    // kMaxScale blocks (lambda / block^4 <= kMaxScale^4).
    std::size_t block =
        std::max((n + maxPoints - 1) / maxPoints,
                 static_cast<std::size_t>(std::ceil(std::pow(lambda, 0.25) / kMaxScale)));
    block = std::min(block, std::max<std::size_t>(1, n / 16));
    if (block > 1) return AlsOnBlocks(y, lambda, o, block);
    AlsCurve curve;
    curve.points = n;
    curve.values = AlsOnGrid(y, lambda, o.p, o.signalSigmas, o.iterations);
    return curve;
}

AlsCurve MaskedWhittakerCurve(std::span<const double> y, std::span<const Region> regions,
                              double lambdaAsked, std::size_t maxPointsAsked) {
    if (!(lambdaAsked >= 0.0) || !std::isfinite(lambdaAsked))
        throw AnalysisError(
            "The smoothness lambda of the baseline must be a finite number of at least 0.");
    const std::size_t n = y.size();
    std::size_t weighted = 0;
    for (const Region& r : regions)
        weighted += std::min(r.end, n) - std::min(r.begin, std::min(r.end, n));
    if (weighted < 3)
        throw AnalysisError(
            "The smooth baseline needs at least 3 baseline points; the regions hold " +
            std::to_string(weighted) + ".");
    // Values far from 1 are brought near it (the same curve, scaled back).
    if (const int e = MagnitudeExponent(y); !SafeExponent(e)) {
        std::vector<double> scaled;
        ScaledCopy(y, e, scaled);
        AlsCurve curve = MaskedWhittakerCurve(scaled, regions, lambdaAsked, maxPointsAsked);
        for (double& v : curve.values) v = std::ldexp(v, e);
        return curve;
    }
    const std::size_t maxPoints = std::max<std::size_t>(maxPointsAsked, 16);
    const double lambda =
        lambdaAsked > 0.0 ? lambdaAsked : std::pow(static_cast<double>(n) / 100.0, 4.0);
    std::size_t block =
        std::max((n + maxPoints - 1) / maxPoints,
                 static_cast<std::size_t>(std::ceil(std::pow(lambda, 0.25) / kMaxScale)));
    block = std::clamp<std::size_t>(block, 1, std::max<std::size_t>(1, n / 16));
    // The sums and counts of the region points in each block.
    const std::size_t blocks = (n + block - 1) / block;
    std::vector<double> sums(blocks, 0.0), w(blocks, 0.0);
    for (const Region& r : regions)
        for (std::size_t i = r.begin; i < std::min(r.end, n); ++i) {
            sums[i / block] += y[i];
            w[i / block] += 1.0;
        }
    std::vector<double> means(blocks, 0.0);
    std::size_t firstWeighted = blocks, lastWeighted = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (!(w[b] > 0)) continue;
        means[b] = sums[b] / w[b];
        const std::size_t len = std::min(n, (b + 1) * block) - b * block;
        w[b] /= static_cast<double>(len);
        firstWeighted = std::min(firstWeighted, b);
        lastWeighted = b;
    }
    AlsCurve curve;
    curve.points = n;
    std::vector<double> d, l1, l2;
    if (blocks >= 3 && lastWeighted > firstWeighted) {
        SolveWhittaker(means, w, lambda / std::pow(static_cast<double>(block), 4.0), curve.values,
                       d, l1, l2);
    } else {
        double sum = 0, count = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            sum += means[b] * w[b];
            count += w[b];
        }
        curve.values.assign(blocks, sum / count);
    }
    // Held beyond the outer blocks that hold region points.
    for (std::size_t b = 0; b < firstWeighted; ++b) curve.values[b] = curve.values[firstWeighted];
    for (std::size_t b = lastWeighted + 1; b < blocks; ++b)
        curve.values[b] = curve.values[lastWeighted];
    if (block > 1) {
        curve.knots.resize(blocks);
        for (std::size_t b = 0; b < blocks; ++b)
            curve.knots[b] =
                0.5 * static_cast<double>(b * block + std::min(n, (b + 1) * block) - 1);
        // A lone knot's line: the last block's centre one point on.
        if (blocks == 1) {
            curve.knots.push_back(curve.knots[0] + 1.0);
            curve.values.push_back(curve.values[0]);
        }
    }
    return curve;
}

std::vector<double> AlsBaseline(std::span<const double> y, const AlsOptions& o) {
    return AlsBaselineCurve(y, o).Values();
}

std::vector<double> SubtractBaseline(std::span<const double> y, std::span<const double> baseline) {
    std::vector<double> out(y.begin(), y.end());
    SubtractBaselineInPlace(out, baseline);
    return out;
}

void SubtractBaselineInPlace(std::span<double> y, std::span<const double> baseline) {
    if (y.size() != baseline.size())
        throw AnalysisError("The baseline has " + std::to_string(baseline.size()) +
                            " points, the spectrum " + std::to_string(y.size()) + ".");
    for (std::size_t i = 0; i < y.size(); ++i) y[i] -= baseline[i];
}

}  // namespace orl::analysis
