/*
 * Checks the column decimator against a brute-force reference that visits each point and segment
 * of the range and widens the lo/hi span of the columns touched. Both sides get the same samples,
 * index range, width and x mapping, and their spans must match exactly, empty columns included.
 * One decimator serves all the cases of the comparison test, so spans left over from a call with
 * another width would show up as a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "plotview/decimator.h"

namespace {

using orl::plotview::ColumnSpan;

// Every point and every whole segment between neighbouring points in
// [i0, i1], each put into all the columns it touches.
std::vector<ColumnSpan> DrawAllSegments(const std::vector<double>& y, std::size_t i0, std::size_t i1, int width,
                                        double x0, double dx) {
    const double inf = std::numeric_limits<double>::infinity();
    // An untouched column keeps lo above hi, and the first put replaces both ends.
    std::vector<ColumnSpan> cols(static_cast<std::size_t>(width), ColumnSpan{inf, -inf});
    auto column = [&](std::size_t i) {
        const double x = std::floor(x0 + static_cast<double>(i) * dx);
        // Clamping comes before the cast, since converting a double beyond the range of long is
        // undefined. Points off either side count in the edge column: x = -5.65 floors to -6 and
        // lands in column 0.
        return static_cast<long>(std::clamp(x, 0.0, static_cast<double>(width - 1)));
    };
    auto put = [&](long c, double lo, double hi) {
        cols[c].lo = std::min(cols[c].lo, lo);
        cols[c].hi = std::max(cols[c].hi, hi);
    };
    // A range of one point has no segments, so this loop alone fills its column.
    for (std::size_t i = i0; i <= i1; ++i) put(column(i), y[i], y[i]);
    for (std::size_t i = i0; i < i1; ++i) {
        const double lo = std::min(y[i], y[i + 1]);
        const double hi = std::max(y[i], y[i + 1]);
        // Needs dx >= 0, or the loop would skip segments running leftwards. Each column crossed
        // gets the segment's full y range, not the part inside it.
        for (long c = column(i); c <= column(i + 1); ++c) put(c, lo, hi);
    }
    return cols;
}

void ExpectSame(const std::vector<ColumnSpan>& got, const std::vector<ColumnSpan>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t c = 0; c < want.size(); ++c) {
        ASSERT_EQ(got[c].lo, want[c].lo) << "column " << c;
        ASSERT_EQ(got[c].hi, want[c].hi) << "column " << c;
    }
}

TEST(ColumnDecimation, EqualsDrawingEverySegment) {
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    std::vector<double> y(100003);
    for (double& v : y) v = g(rng);
    // Fitted ranges: the range spread over the width.
    struct Fitted {
        std::size_t i0, i1;
        int width;
    };
    const Fitted fitted[] = {
        {0, 100002, 1900}, {0, 100002, 1}, {17, 5000, 7},  {500, 2400, 1900},
        {3, 3, 10},        {0, 1, 10},     {990, 1010, 300}, {0, 99999, 1024},
    };
    orl::plotview::ColumnDecimator dec;
    for (const Fitted& f : fitted) {
        SCOPED_TRACE(testing::Message() << "[" << f.i0 << ", " << f.i1 << "] on " << f.width);
        // Counting points rather than gaps keeps the last one inside the width: 990 to 1010 on 300
        // gives dx = 300 / 21, so point 1010 sits at 285.7.
        const double dx = static_cast<double>(f.width) / static_cast<double>(f.i1 - f.i0 + 1);
        ExpectSame(dec.Fit(y.data(), f.i0, f.i1, f.width),
                   DrawAllSegments(y, f.i0, f.i1, f.width, -static_cast<double>(f.i0) * dx, dx));
    }
    // General mappings: the range starting mid-plot, running past the right
    // edge (clamped) or onto fewer pixels than columns.
    struct Mapped {
        std::size_t i0, i1;
        int width;
        double x0, dx;
    };
    const Mapped mapped[] = {
        {0, 9999, 800, 100.5, 0.0617},
        {2000, 60000, 640, -30.25, 0.0123},
        {100, 400, 50, -20.0, 0.3},
        {0, 100002, 1900, 0.0, 1.0 / 3.0},
        {10, 30, 40, 0.0, 2.5},  // fewer points than columns: segments skip columns
    };
    for (const Mapped& m : mapped) {
        SCOPED_TRACE(testing::Message() << "[" << m.i0 << ", " << m.i1 << "] x0 " << m.x0 << " dx " << m.dx);
        ExpectSame(dec.Run(y.data(), m.i0, m.i1, m.width, m.x0, m.dx),
                   DrawAllSegments(y, m.i0, m.i1, m.width, m.x0, m.dx));
    }
}

TEST(ColumnDecimation, ColumnsNothingReachesStayEmpty) {
    const std::vector<double> y = {1, 2, 3, 4};
    orl::plotview::ColumnDecimator dec;
    const auto& spans = dec.Run(y.data(), 0, 3, 10, 2.0, 1.0);  // points in columns 2 to 5
    for (int c : {0, 1, 6, 9}) EXPECT_GT(spans[c].lo, spans[c].hi) << c;
    // Column 2 holds point 1 and the segment from 1 to 2, hence hi = 2.
    EXPECT_EQ(spans[2].lo, 1);
    EXPECT_EQ(spans[2].hi, 2);
    EXPECT_EQ(spans[5].lo, 3);
    EXPECT_EQ(spans[5].hi, 4);
}

}  // namespace
