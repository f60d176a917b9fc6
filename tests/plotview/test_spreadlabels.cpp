// SpreadLabels: labels kept in the order of their anchors, at least their
// width plus the gap apart, within the bounds, each at its anchor where
// nothing collides, and spread evenly when more are given than fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "plotview/annotations.h"

namespace {

constexpr double kEps = 1e-9;

// The labels' indices by anchor, ties in input order (a NaN counts as the
// left bound, as SpreadLabels takes it).
std::vector<std::size_t> ByAnchor(const std::vector<double>& anchors, double left) {
    std::vector<std::size_t> order(anchors.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto key = [&](std::size_t i) {
        return std::isnan(anchors[i]) ? left - 1e300 : anchors[i];
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

// What every result holds: one centre per anchor, in the anchors' order,
// spaced at least width + gap apart within the bounds when they fit, else
// evenly over the bounds.
void ExpectSpread(const std::vector<double>& anchors, double width, double gap, double left,
                  double right, const std::vector<double>& x) {
    ASSERT_EQ(x.size(), anchors.size());
    if (x.empty()) return;
    const std::vector<std::size_t> order = ByAnchor(anchors, left);
    const double lo = left + width / 2, hi = right - width / 2;
    const std::size_t n = x.size();
    const bool fit = (width + gap) * static_cast<double>(n - 1) <= hi - lo;
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_GE(x[order[k]], lo - kEps) << "label " << order[k];
        EXPECT_LE(x[order[k]], hi + kEps) << "label " << order[k];
        if (k == 0) continue;
        const double d = x[order[k]] - x[order[k - 1]];
        if (fit) {
            EXPECT_GE(d, width + gap - kEps) << "labels " << order[k - 1] << ", " << order[k];
        } else {
            EXPECT_NEAR(d, (hi - lo) / static_cast<double>(n - 1), kEps) << "labels " << order[k];
        }
    }
}

struct Case {
    std::string name;
    std::vector<double> anchors;
    double width, gap, left, right;
    std::vector<double> want;
};

const double kNaN = std::nan("");

// clang-format off
const Case kCases[] = {
    {"none", {}, 10, 2, 0, 100, {}},
    {"one", {37}, 10, 2, 0, 100, {37}},
    {"apart, each at its anchor", {10, 50, 90}, 10, 2, 0, 100, {10, 50, 90}},
    {"apart, unsorted", {90, 10, 50}, 10, 2, 0, 100, {90, 10, 50}},
    {"a pair pushed apart about its middle", {50, 52}, 10, 2, 0, 100, {45, 57}},
    {"the pair given the other way round", {52, 50}, 10, 2, 0, 100, {57, 45}},
    {"duplicates keep their input order", {30, 30, 30}, 10, 0, 0, 100, {20, 30, 40}},
    {"a cluster spreads, its neighbours stay", {20, 50, 51, 52, 80}, 10, 0, 0, 100, {20, 41, 51, 61, 80}},
    {"a push passed on", {40, 45, 50}, 10, 0, 0, 100, {35, 45, 55}},
    {"held off the left bound", {0, 1}, 10, 0, 0, 100, {5, 15}},
    {"held off the right bound", {100, 99}, 10, 0, 0, 100, {95, 85}},
    {"anchors beyond the bounds", {-50, 150}, 10, 2, 0, 100, {5, 95}},
    {"a NaN anchor at the left bound", {kNaN, 50}, 10, 2, 0, 100, {5, 50}},
    {"exactly as many as fit", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 10, 0, 0, 100,
     {5, 15, 25, 35, 45, 55, 65, 75, 85, 95}},
    {"one more than fit: evenly", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 10, 2, 0, 100,
     {5, 14, 23, 32, 41, 50, 59, 68, 77, 86, 95}},
    {"bounds given the other way round", {10, 50}, 10, 2, 100, 0, {10, 50}},
    {"offset bounds", {1000, 1001}, 6, 0, 990, 1010, {997.5, 1003.5}},
    {"wider than the bounds: the middle", {10, 20}, 200, 0, 0, 100, {50, 50}},
};
// clang-format on

TEST(SpreadLabels, TableOfCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = orl::SpreadLabels(c.anchors, c.width, c.gap, c.left, c.right);
        ASSERT_EQ(x.size(), c.want.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.want[i], 1e-9) << "label " << i;
        if (c.width <= std::abs(c.right - c.left))
            ExpectSpread(c.anchors, c.width, c.gap, std::min(c.left, c.right),
                         std::max(c.left, c.right), x);
    }
}

// Random sets, some that fit and some that do not, keep order, spacing and
// bounds; an anchor that nothing comes near keeps its place.
TEST(SpreadLabels, RandomSetsKeepOrderSpacingAndBounds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 120)(rng);
        const double width = std::uniform_real_distribution<double>(1, 20)(rng);
        const double gap = std::uniform_real_distribution<double>(0, 4)(rng);
        const double left = std::uniform_real_distribution<double>(-100, 100)(rng);
        const double right = left + std::uniform_real_distribution<double>(50, 1500)(rng);
        std::vector<double> anchors(n);
        // Clustered anchors (with repeats) and some beyond the bounds.
        std::uniform_real_distribution<double> pick(left - 50, right + 50);
        for (double& a : anchors) a = std::round(pick(rng) / 7) * 7;
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<double> x = orl::SpreadLabels(anchors, width, gap, left, right);
        ExpectSpread(anchors, width, gap, left, right, x);
        if (::testing::Test::HasFailure()) return;
        // A label whose anchor lies inside the bounds and at least n steps
        // clear of every other anchor stays on it.
        const double reach = static_cast<double>(n) * (width + gap);
        for (std::size_t i = 0; i < n; ++i) {
            if (anchors[i] < left + width / 2 || anchors[i] > right - width / 2) continue;
            bool alone = true;
            for (std::size_t j = 0; j < n && alone; ++j)
                alone = j == i || std::abs(anchors[j] - anchors[i]) >= reach;
            if (alone) {
                EXPECT_DOUBLE_EQ(x[i], anchors[i]) << "label " << i;
            }
        }
    }
}

// Far more labels than fit are spread evenly from one bound to the other.
TEST(SpreadLabels, ManyLabelsSpreadEvenly) {
    std::vector<double> anchors(300);
    for (std::size_t i = 0; i < anchors.size(); ++i)
        anchors[i] = static_cast<double>((i * 37) % 101);
    const std::vector<double> x = orl::SpreadLabels(anchors, 4, 1, 0, 600);
    ExpectSpread(anchors, 4, 1, 0, 600, x);
    EXPECT_DOUBLE_EQ(*std::min_element(x.begin(), x.end()), 2.0);
    EXPECT_DOUBLE_EQ(*std::max_element(x.begin(), x.end()), 598.0);
}

}  // namespace
