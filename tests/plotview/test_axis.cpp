#include <gtest/gtest.h>

#include <QRect>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plotview/axisticks.h"
#include "plotview/plotrender.h"
#include "plotview/units.h"

namespace {

TEST(AxisTicks, NiceSteps) {
    struct Case {
        double lo, hi;
        int target;
        double step;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, 10, 5, 2, {0, 2, 4, 6, 8, 10}},
        {0, 1, 5, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {0.1, 0.9, 8, 0.1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        {-5000, 5000, 4, 2000, {-4000, -2000, 0, 2000, 4000}},
        {-1.3, 2.7, 4, 1, {-1, 0, 1, 2}},
        {3, 97, 2, 50, {50}},
        {0, 1e-6, 5, 2e-7, {0, 2e-7, 4e-7, 6e-7, 8e-7, 1e-6}},
        {1e7, 2e7, 2, 5e6, {1e7, 1.5e7, 2e7}},
        {10, 0, 5, 2, {0, 2, 4, 6, 8, 10}},  // reversed bounds
        {0, 6, 1, 5, {0, 5}},
        {0, 7, 1, 10, {0}},
        {0, 0.003, 3, 1e-3, {0, 1e-3, 2e-3, 3e-3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "] target " << c.target);
        const orl::plotview::Ticks t = orl::plotview::NiceTicks(c.lo, c.hi, c.target);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_EQ(t.values, c.values);  // the doubles nearest to the decimal ticks
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [lo, hi] : {std::pair{1.0, 1.0}, std::pair{nan, 1.0}, std::pair{0.0, inf}}) {
        const orl::plotview::Ticks t = orl::plotview::NiceTicks(lo, hi, 5);
        EXPECT_EQ(t.step, 0.0);
        EXPECT_TRUE(t.values.empty());
    }
}

// Ranges only a few doubles wide, subnormal, as wide as the doubles, or not
// finite: every call ends with a handful of distinct, increasing ticks inside
// the range, and labels that tell them apart.
TEST(AxisTicks, HostileRangesEndWithFewTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const auto up = [](double x, int n) {
        for (int i = 0; i < n; ++i) x = std::nextafter(x, HUGE_VAL);
        return x;
    };
    struct Case {
        const char* name;
        double lo, hi;
        int target;
        std::size_t most;  // at most this many ticks
    };
    const Case cases[] = {
        {"one ulp at 1e17", 1e17, up(1e17, 1), 5, 1},
        {"three ulps at 1e17", 1e17, up(1e17, 3), 8, 1},
        {"one ulp at 1", 1.0, up(1.0, 1), 5, 1},
        {"one ulp at -1", -1.0, up(-1.0, 1), 5, 1},
        {"40 ulps at 1e17", 1e17, up(1e17, 40), 5, 6},
        {"subnormal", 1e-320, 2e-320, 5, 7},
        {"subnormal, many ticks asked", 1e-320, 2e-320, 1000000, 2002},
        {"two smallest subnormals", tiny, 2 * tiny, 5, 2},
        {"zero to DBL_MIN", 0.0, DBL_MIN, 5, 7},
        {"all doubles", -DBL_MAX, DBL_MAX, 5, 7},
        {"all doubles, one tick asked", -DBL_MAX, DBL_MAX, 1, 3},
        {"the largest doubles", up(DBL_MAX, -0) / 2, DBL_MAX, 5, 7},
        {"[0, 1], a huge target", 0.0, 1.0, std::numeric_limits<int>::max(), 2002},
        {"NaN", nan, 1.0, 5, 0},
        {"infinite", -inf, inf, 5, 0},
        {"empty", 3.0, 3.0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const orl::plotview::Ticks t = orl::plotview::NiceTicks(c.lo, c.hi, c.target);
        EXPECT_LE(t.values.size(), c.most);
        EXPECT_TRUE(std::isfinite(t.step));
        std::set<std::string> labels;
        for (std::size_t i = 0; i < t.values.size(); ++i) {
            EXPECT_TRUE(std::isfinite(t.values[i]));
            // Inside, but for the rounding of subnormal ticks.
            EXPECT_GE(t.values[i], c.lo - t.step * 1e-6 - tiny);
            EXPECT_LE(t.values[i], c.hi + t.step * 1e-6 + tiny);
            if (i > 0) {
                EXPECT_GT(t.values[i], t.values[i - 1]);
            }
            const std::string label = orl::plotview::SiLabel(t.values[i], t.step);
            EXPECT_LE(label.size(), 24u) << label;
            labels.insert(label);
        }
        EXPECT_EQ(labels.size(), t.values.size());  // no two alike
        const std::vector<std::string> plain = orl::plotview::PlainLabels(t);
        EXPECT_EQ(std::set<std::string>(plain.begin(), plain.end()).size(), t.values.size());
    }
    // Wide enough ranges still get ticks, however far from zero.
    EXPECT_FALSE(orl::plotview::NiceTicks(1e17, up(1e17, 40), 5).values.empty());
    EXPECT_FALSE(orl::plotview::NiceTicks(-DBL_MAX, DBL_MAX, 5).values.empty());
    EXPECT_EQ(orl::plotview::NiceTicks(-DBL_MAX, DBL_MAX, 5).values, (std::vector<double>{-1e308, 0, 1e308}));
}

// Subnormal ticks are labelled by their decimal value, not by the binary
// residue of it.
TEST(AxisTicks, SubnormalLabels) {
    const orl::plotview::Ticks t = orl::plotview::NiceTicks(1e-320, 2e-320, 5);
    std::vector<std::string> labels;
    for (double v : t.values) labels.push_back(orl::plotview::SiLabel(v, t.step));
    EXPECT_EQ(labels, (std::vector<std::string>{"1e-320", "1.2e-320", "1.4e-320", "1.6e-320", "1.8e-320", "2e-320"}));
}

TEST(AxisTicks, PlainLabels) {
    struct Case {
        double lo, hi;
        int target;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {-2.5, 2.5, 5, {"-2", "-1", "0", "1", "2"}},
        {0, 1, 5, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},  // no "200 m"
        {0.95, 1.05, 2, {"0.95", "1", "1.05"}},
        {-0.15, -0.05, 2, {"-0.15", "-0.1", "-0.05"}},
        {1500, 4500, 3, {"2000", "3000", "4000"}},  // no "2 k"
        {0, 3e-5, 3, {"0", "1e-05", "2e-05", "3e-05"}},
        {1e12, 3e12, 2, {"1e+12", "2e+12", "3e+12"}},
        {100, 100 + 1e-12, 2, {"100", "100.0000000000005", "100.000000000001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
        EXPECT_EQ(orl::plotview::PlainLabels(orl::plotview::NiceTicks(c.lo, c.hi, c.target)), c.labels);
    }
}

TEST(AxisTicks, SiLabels) {
    struct Case {
        double value, step;
        const char* unit;
        const char* label;
    };
    const Case cases[] = {
        {1500, 500, "", "1.5 k"},
        {0.2, 0.1, "", "200 m"},
        {3e-6, 1e-6, "", "3 \u00b5"},
        {1.5e7, 5e6, "", "15 M"},
        {2e7, 5e6, "", "20 M"},
        {1.5e13, 5e12, "", "1.5e+13"},
        {2e-13, 1e-13, "", "2e-13"},
        {3e-12, 1e-12, "", "3 p"},
        {2.5e9, 5e8, "", "2.5 G"},
        {2e-9, 1e-9, "", "2 n"},
        {0, 0.1, "", "0"},
        {1e-17, 0.1, "", "0"},  // rounding residue of a zero tick
        {-0.0, 1, "Hz", "0 Hz"},
        {500, 100, "Hz", "500 Hz"},
        {1500, 500, "Hz", "1.5 kHz"},
        {-2500, 500, "Hz", "-2.5 kHz"},
        {1000, 200, "Hz", "1 kHz"},
        {999.9999999999, 200, "", "1 k"},  // just below a prefix boundary
        {1.5e7, 5e6, "Hz", "15 MHz"},
        {0.25, 0.05, "s", "250 ms"},
        {0.3, 0.1, "", "300 m"},
        {1.25, 0.25, "", "1.25"},
        {12, 2, "", "12"},
        {0.0015, 0.0005, "", "1.5 m"},
        {999000, 1000, "", "999 k"},
        {1e6, 2e5, "", "1 M"},
        {1.2e6, 2e5, "", "1.2 M"},
        {999999.9999999, 2e5, "", "1 M"},  // just below a prefix boundary
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orl::plotview::SiLabel(c.value, c.step, c.unit), c.label) << c.value << " step " << c.step;
    }
}

TEST(AxisTicks, TimeUnitByRange) {
    struct Case {
        double t0, t1;
        std::string unit;
        double scale;
    };
    const Case cases[] = {
        {0, 5e-4, "\u00b5s", 1e6}, {0, 0.999e-3, "\u00b5s", 1e6}, {0, 1e-3, "ms", 1e3}, {2e-4, 0.5, "ms", 1e3},
        {0, 1, "s", 1},            {0.5, 30, "s", 1},              {-2e-3, 0, "ms", 1e3},
    };
    for (const Case& c : cases) {
        const orl::plotview::TimeUnit u = orl::plotview::ChooseTimeUnit(c.t0, c.t1);
        EXPECT_EQ(u.name, c.unit) << c.t0 << " " << c.t1;
        EXPECT_EQ(u.scale, c.scale) << c.t0 << " " << c.t1;
    }
}

TEST(AxisUnits, HertzAndPpm) {
    EXPECT_DOUBLE_EQ(orl::plotview::HzToPpm(1500.0, 500.0), 3.0);
    EXPECT_DOUBLE_EQ(orl::plotview::PpmToHz(3.0, 500.0), 1500.0);
    // Referenced: hertz from the carrier, whose shift is given.
    EXPECT_DOUBLE_EQ(orl::plotview::HzToPpm(1500.0, 500.0, 4.7), 7.7);
    EXPECT_DOUBLE_EQ(orl::plotview::PpmToHz(7.7, 500.0, 4.7), 1500.0);
    EXPECT_DOUBLE_EQ(orl::plotview::HzToPpm(-1500.0, 500.0, 1.0), -2.0);
}

// Pixels and data on each kind of x axis: time rises from left to right,
// every frequency axis falls; a ppm axis shows carrierPpm + Hz / MHz, its
// data stay hertz from the carrier.
TEST(AxisMapping, PixelsAndDataBothWays) {
    using orl::XAxisKind;
    struct Case {
        const char* name;
        XAxisKind axis;
        double mhz, carrierPpm;
        double xmin, xmax;
        bool reversed;
        // A data x and its display value on this axis.
        double x, display;
    };
    const Case cases[] = {
        {"time", XAxisKind::Time, 400, 4.7, 0.0, 0.1, false, 0.025, 0.025},
        {"Hz", XAxisKind::FrequencyHz, 400, 4.7, -5000, 5000, true, 1250, 1250},
        {"kHz", XAxisKind::FrequencyKHz, 400, 4.7, -5000, 5000, true, 1250, 1.25},
        {"ppm", XAxisKind::Ppm, 400, 0.0, -5000, 5000, true, 1200, 3.0},
        {"ppm, referenced", XAxisKind::Ppm, 400, 4.7, -5000, 5000, true, 1200, 7.7},
        {"ppm, referenced below 0", XAxisKind::Ppm, 500, -2.5, -4000, 6000, true, -500, -3.5},
        // Without a spectrometer frequency a ppm axis is a hertz axis.
        {"ppm without MHz", XAxisKind::Ppm, 0, 4.7, -5000, 5000, true, 1250, 1250},
    };
    const QRect area(72, 12, 500, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orl::ViewState v;
        v.axis = c.axis;
        v.mhz = c.mhz;
        v.carrierPpm = c.carrierPpm;
        v.xmin = c.xmin;
        v.xmax = c.xmax;
        EXPECT_EQ(v.Reversed(), c.reversed);
        EXPECT_NEAR(v.DisplayX(c.x), c.display, 1e-12);
        EXPECT_NEAR(v.DataX(c.display), c.x, 1e-9);
        const orl::PlotMap m(area, v);
        const double left = area.left(), right = area.left() + area.width();
        // The ends of the range: the larger x on the left of a reversed axis.
        EXPECT_DOUBLE_EQ(m.Px(c.xmin), c.reversed ? right : left);
        EXPECT_DOUBLE_EQ(m.Px(c.xmax), c.reversed ? left : right);
        EXPECT_DOUBLE_EQ(m.XAt(left), c.reversed ? c.xmax : c.xmin);
        EXPECT_DOUBLE_EQ(m.XAt(right), c.reversed ? c.xmin : c.xmax);
        // A quarter of the way in from the left.
        const double quarter = left + area.width() / 4.0;
        const double span = c.xmax - c.xmin;
        EXPECT_NEAR(m.XAt(quarter), c.reversed ? c.xmax - span / 4 : c.xmin + span / 4, 1e-12 * std::abs(span));
        // Both directions agree, in and beyond the range.
        for (const double f : {-0.5, 0.0, 0.3, 0.5, 0.9, 1.0, 1.7}) {
            const double x = c.xmin + f * span;
            EXPECT_NEAR(m.XAt(m.Px(x)), x, 1e-9 * std::abs(span)) << f;
            const double px = left + f * area.width();
            EXPECT_NEAR(m.Px(m.XAt(px)), px, 1e-9) << f;
        }
    }
}

}  // namespace
