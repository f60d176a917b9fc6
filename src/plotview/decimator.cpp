/*
 * Turns a run of samples into the lowest and highest value each pixel column has to cover. Run
 * walks the points one column at a time: it finds the column's last point, folds the extremes of
 * that group into the span, then folds in the segment to the next point and goes on from there.
 * ColumnOf decides which column a point belongs to; the estimate in Run is corrected against it.
 * Fit derives an even mapping and hands over to Run.
 */
#include "plotview/decimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orl::plotview {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Column of point i: floor(x0 + i * dx), clamped to [0, last].
struct ColumnOf {
    double x0;
    double dx;
    long last;
    long operator()(std::size_t i) const {
        const double x = std::floor(x0 + static_cast<double>(i) * dx);
        // The negated test also sends NaN to column 0, and last is compared as a double, so the
        // cast only sees values that fit.
        if (!(x > 0.0)) return 0;
        return x >= static_cast<double>(last) ? last : static_cast<long>(x);
    }
};

void Merge(ColumnSpan& s, double lo, double hi) {
    if (lo < s.lo) s.lo = lo;
    if (hi > s.hi) s.hi = hi;
}

// Min and max of y[i..e]: eight running values (SSE2 pairs where available)
// so that the comparisons of neighbouring points do not wait on each other.
void MinMax(const double* y, std::size_t i, std::size_t e, double& lo, double& hi) {
    std::size_t k = i;
#if defined(__SSE2__)
    // e is inclusive, so this path needs at least 17 points. With i = 0 and e = 16 it loads 0..7,
    // then 8..15, and leaves point 16 to the scalar tail.
    if (e - i >= 16) {
        __m128d l0 = _mm_loadu_pd(y + k), l1 = _mm_loadu_pd(y + k + 2);
        __m128d l2 = _mm_loadu_pd(y + k + 4), l3 = _mm_loadu_pd(y + k + 6);
        __m128d h0 = l0, h1 = l1, h2 = l2, h3 = l3;
        for (k += 8; k + 7 <= e; k += 8) {
            const __m128d a = _mm_loadu_pd(y + k), b = _mm_loadu_pd(y + k + 2);
            const __m128d c = _mm_loadu_pd(y + k + 4), d = _mm_loadu_pd(y + k + 6);
            l0 = _mm_min_pd(l0, a);
            h0 = _mm_max_pd(h0, a);
            l1 = _mm_min_pd(l1, b);
            h1 = _mm_max_pd(h1, b);
            l2 = _mm_min_pd(l2, c);
            h2 = _mm_max_pd(h2, c);
            l3 = _mm_min_pd(l3, d);
            h3 = _mm_max_pd(h3, d);
        }
        const __m128d l = _mm_min_pd(_mm_min_pd(l0, l1), _mm_min_pd(l2, l3));
        const __m128d h = _mm_max_pd(_mm_max_pd(h0, h1), _mm_max_pd(h2, h3));
        lo = std::min(_mm_cvtsd_f64(l), _mm_cvtsd_f64(_mm_unpackhi_pd(l, l)));
        hi = std::max(_mm_cvtsd_f64(h), _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)));
    } else
#endif
    {
        lo = hi = y[k++];
    }
    double l0 = lo, l1 = lo, h0 = hi, h1 = hi;
    for (; k + 1 <= e; k += 2) {
        l0 = std::min(l0, y[k]);
        h0 = std::max(h0, y[k]);
        l1 = std::min(l1, y[k + 1]);
        h1 = std::max(h1, y[k + 1]);
    }
    if (k == e) {
        l0 = std::min(l0, y[k]);
        h0 = std::max(h0, y[k]);
    }
    lo = std::min(l0, l1);
    hi = std::max(h0, h1);
}

}  // namespace

const std::vector<ColumnSpan>& ColumnDecimator::Run(const double* y, std::size_t i0, std::size_t i1, int width,
                                                    double x0, double dxPerIndex) {
    // Inverted infinities let the first Merge replace both ends and mark the columns that no Merge
    // reaches.
    spans_.assign(static_cast<std::size_t>(std::max(width, 0)), ColumnSpan{kInf, -kInf});
    if (width < 1 || i1 < i0 || !(dxPerIndex > 0.0)) return spans_;
    const ColumnOf col{x0, dxPerIndex, width - 1};

    std::size_t i = i0;
    for (;;) {
        const long c = col(i);
        // e: the last point of column c. Guessed from the mapping, then moved
        // until it agrees with col() exactly.
        std::size_t e = i1;
        if (c < col.last) {
            // The last index placed below c + 1: with x0 = 0, dxPerIndex = 0.3 and c = 0 it is
            // ceil(3.33) - 1 = 3, at 0.9, while point 4 at 1.2 is in column 1.
            const double guess = std::ceil((static_cast<double>(c + 1) - x0) / dxPerIndex) - 1.0;
            e = guess <= static_cast<double>(i) ? i : guess >= static_cast<double>(i1) ? i1 : static_cast<std::size_t>(guess);
            while (e < i1 && col(e + 1) <= c) ++e;
            while (e > i && col(e) > c) --e;
        }
        double lo, hi;
        MinMax(y, i, e, lo, hi);
        Merge(spans_[static_cast<std::size_t>(c)], lo, hi);
        if (e == i1) break;
        // The segment e -> e+1 covers its columns from c to the next one.
        const long next = col(e + 1);
        const double a = std::min(y[e], y[e + 1]);
        const double b = std::max(y[e], y[e + 1]);
        for (long cc = c; cc <= next; ++cc) Merge(spans_[static_cast<std::size_t>(cc)], a, b);
        i = e + 1;
    }
    return spans_;
}

const std::vector<ColumnSpan>& ColumnDecimator::Fit(const double* y, std::size_t i0, std::size_t i1, int width) {
    // With i0 = 100, i1 = 299 and width = 100, dx is 0.5 and x0 is -50: point 100 lands at 0 and
    // point 299 at 99.5, in column 99.
    const double dx = static_cast<double>(width) / static_cast<double>(i1 - i0 + 1);
    return Run(y, i0, i1, width, -static_cast<double>(i0) * dx, dx);
}

}  // namespace orl::plotview
