// Min-max column decimation of a trace for drawing.
#pragma once

#include <cstddef>
#include <vector>

namespace orl::plotview {

// The y range one pixel column has to cover. A column nothing falls in has
// lo = +inf and hi = -inf (lo > hi).
struct ColumnSpan {
    double lo;
    double hi;
};

// Reduces the visible points of a trace to one vertical span per pixel
// column, so that drawing each column's span as a 1-pixel vertical line gives
// the picture of drawing every segment between neighbouring points.
//
// Mapping: point i lies at x = x0 + i * dxPerIndex (pixels, dxPerIndex > 0)
// and in column floor(x), clamped to [0, width-1]. A column's span holds the
// values of its points and, for each segment i -> i+1 that leaves or enters
// it, both end values of that segment (a segment between neighbouring
// columns spans both; one skipping columns also covers those in between).
// Only points and segments inside [i0, i1] count.
//
// Meant for more visible points than columns; with fewer, draw the points as
// a polyline instead (the spans are still right, just coarser than needed).
// One pass over the visible points; the span buffer is reused between calls.
class ColumnDecimator {
public:
    // Spans of y[i0..i1] (inclusive, i0 <= i1) over `width` columns (>= 1).
    // The returned reference stays valid until the next call.
    const std::vector<ColumnSpan>& Run(const double* y, std::size_t i0, std::size_t i1, int width, double x0,
                                       double dxPerIndex);
    // The common case: [i0, i1] spread evenly over the width, i.e.
    // dxPerIndex = width / (i1 - i0 + 1), x0 = -i0 * dxPerIndex.
    const std::vector<ColumnSpan>& Fit(const double* y, std::size_t i0, std::size_t i1, int width);

private:
    std::vector<ColumnSpan> spans_;
};

}  // namespace orl::plotview
