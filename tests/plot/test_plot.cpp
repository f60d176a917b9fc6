// The plot logic against a recording canvas: geometry, trace, both axes and
// the errors that stop a drawing part-way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/plot.h"
#include "recording_canvas.h"

namespace orl {
namespace {

using test::RecordingCanvas;
using Log = std::vector<std::string>;

// The recorded form of the rotated title font: height 18 is twice the font size 9, and esc=900 is
// a quarter turn in tenths of a degree.
const char* kLogFont18Up = "LogFont h=18 w=0 esc=900 or=0 wt=400 cs=1 face=Times New Roman";
const char* kLogFont18 = "LogFont h=18 w=0 esc=0 or=0 wt=400 cs=1 face=Times New Roman";

// A data set of raw values with its extremes and normalised copy.
FIDDataSet MakeData(const std::vector<double>& values) {
    // The values need at least two different numbers, or none at all. With equal ones the
    // normalising step is 0 / 0 and gives NaN, which is why the tests for equal extremes use
    // Extremes instead.
    FIDDataSet ds;
    ds.FIDCount = std::uint16_t(values.size());
    // The extremes start from the first value and not from 0, so that all-positive or all-negative
    // data keep their true range.
    ds.FIDMax = ds.FIDMin = values.empty() ? 0.0 : values[0];
    for (double v : values) {
        ds.FIDMax = std::max(ds.FIDMax, v);
        ds.FIDMin = std::min(ds.FIDMin, v);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The largest value maps to 0 and the smallest to 1: {7, 3} becomes {0, 1}, top row first.
        ds.FIDNorm[i] = (ds.FIDMax - values[i]) / (ds.FIDMax - ds.FIDMin);
    }
    return ds;
}

FIDDataSet Extremes(double max, double min) {
    FIDDataSet ds;
    // Two points are enough for DrawFID to get past the trace and the time axis and reach the
    // intensity axis, where these extremes count.
    ds.FIDCount = 2;
    ds.FIDMax = max;
    ds.FIDMin = min;
    return ds;
}

// The 440 x 300 frame with the values DrawFID completes.
PlotGeometry Worked() {
    PlotGeometry g;
    LayoutPlot(442, 331, g);
    // The axis functions read these three fields but DrawFID computes them, so a test that calls
    // an axis on its own has to fill them in.
    g.AxisBand = 32;
    g.PlotWidth = 384;
    g.PlotHeight = 248;
    return g;
}

// The lines of `log` from the first one equal to `from` on.
Log From(const Log& log, const std::string& from) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == from) return Log(log.begin() + long(i), log.end());
    }
    // An empty log means that the line was not found; callers check the size before they index
    // into the result.
    return {};
}

// The texts written at tick positions ("TextOut x y text" -> text), in order.
std::vector<std::string> Texts(const Log& log) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        // rfind with position 0 tests whether the line begins with the prefix.
        if (line.rfind("TextOut ", 0) != 0) continue;
        // The search starts at 8, the length of the prefix, so it finds the blank after x, and the
        // next search the one after y. Everything behind that is the text, blanks included:
        // "TextOut 215 280 t / ms" gives "t / ms".
        std::size_t p = line.find(' ', 8);
        p = line.find(' ', p + 1);
        out.push_back(line.substr(p + 1));
    }
    return out;
}

// ---------------------------------------------------------------- geometry

TEST(LayoutPlot, WorkedFrame) {
    PlotGeometry g;
    // The frame is 2 narrower and 31 lower than the client area: 442 x 331 gives 440 x 300. The
    // bitmap then loses another 2 each way.
    const FrameRect f = LayoutPlot(442, 331, g);
    EXPECT_EQ(f.left, 1);
    EXPECT_EQ(f.top, 30);
    EXPECT_EQ(f.width, 440);
    EXPECT_EQ(f.height, 300);
    EXPECT_EQ(g.XMargin, 4);
    EXPECT_EQ(g.PlotRight, 431);
    EXPECT_EQ(g.PlotLeft, 47);
    EXPECT_EQ(g.YMargin, 6);
    EXPECT_EQ(g.PlotBottom, 294);
    EXPECT_EQ(g.PlotTop, 9);
    std::int32_t w, h;
    PlotBitmapSize(f, w, h);
    EXPECT_EQ(w, 438);
    EXPECT_EQ(h, 298);

    RecordingCanvas c;
    // LayoutPlot leaves the band, the plot size and the step open; DrawFID writes them into the
    // same geometry. Four points have three gaps, so XStep is 384 / 3 = 128.
    DrawFID(c, g, MakeData({1, 2, 3, 4}), 20e-6, 96);
    EXPECT_EQ(g.AxisBand, 32);
    EXPECT_EQ(g.PlotWidth, 384);
    EXPECT_EQ(g.PlotHeight, 248);
    EXPECT_EQ(g.XStep, 128.0);
}

TEST(LayoutPlot, ExactHalvesGoUp) {
    struct Case { int W; int XMargin, PlotRight, PlotLeft; };
    for (const Case& c : {Case{438, 4, 429, 47}, Case{50, 1, 49, 6}, Case{25, 0, 25, 3},
                          Case{126, 1, 123, 13}}) {
        PlotGeometry g;
        // W is the frame's width, so 2 is added to get the client width that LayoutPlot takes.
        LayoutPlot(c.W + 2, 331, g);
        EXPECT_EQ(g.XMargin, c.XMargin) << c.W;
        EXPECT_EQ(g.PlotRight, c.PlotRight) << c.W;
        EXPECT_EQ(g.PlotLeft, c.PlotLeft) << c.W;
    }
}

TEST(LayoutPlot, SmallAndOverflowingClientAreas) {
    PlotGeometry g;
    std::int32_t w, h;
    // 4 x 33 leaves a frame of 2 x 2 and so a bitmap of 0 x 0, which is a valid result and not an
    // error.
    PlotBitmapSize(LayoutPlot(4, 33, g), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Taking the margins off the smallest integer would wrap around, so the subtraction has to be
    // checked and throw.
    EXPECT_THROW(LayoutPlot(std::numeric_limits<std::int32_t>::min(), 331, g), IntOverflowError);
    EXPECT_THROW(LayoutPlot(442, std::numeric_limits<std::int32_t>::min(), g), IntOverflowError);
}

TEST(IRound, HalvesAwayFromZero) {
    const struct { Real x; std::int32_t r; } cases[] = {
        {2.5L, 3}, {-2.5L, -3}, {0.5L, 1}, {-0.5L, -1}, {0.49L, 0}, {-0.0L, 0}, {-0.49L, 0},
        {2147483646.5L, 2147483647}, {-2147483647.5L, -2147483648}};
    for (const auto& c : cases) EXPECT_EQ(IRound(c.x), c.r) << double(c.x);
    EXPECT_THROW(IRound(2147483647.5L), InvalidOpError);
    EXPECT_THROW(IRound(std::numeric_limits<Real>::quiet_NaN()), InvalidOpError);
}

// ------------------------------------------------------------------ trace

TEST(DrawFID, WorkedExampleCallForCall) {
    PlotGeometry g;
    LayoutPlot(442, 331, g);
    RecordingCanvas c;
    DrawFID(c, g, MakeData({1, 2, 3, 4}), 20e-6, 96);
    // The numbers follow from the recording canvas's text size, 7 pixels per character and 16 high
    // at size 9. The tick number 0 starts 3 pixels left of x 47, and the number 4 starts 8 rows
    // above its tick at y 9.
    const Log expected = {
        "FontSize 9", "Charset 1", "FontName Times New Roman",
        // trace
        "MoveTo 47 257", "LineTo 175 174", "LineTo 303 92", "LineTo 431 9",
        // time axis: a span of 0.06 ms has the single tick 0
        "MoveTo 47 262", "LineTo 431 262", "MoveTo 47 262", "LineTo 47 267",
        "TextOut 44 267 0", "FontSize 11", "TextOut 215 280 t / ms", "FontSize 9",
        // intensity axis: 4 down to 1, unscaled
        "MoveTo 43 9", "LineTo 43 257",
        "MoveTo 43 9", "LineTo 39 9", "TextOut 28 1 4",
        "MoveTo 43 92", "LineTo 39 92", "TextOut 28 84 3",
        "MoveTo 43 174", "LineTo 39 174", "TextOut 28 166 2",
        "MoveTo 43 257", "LineTo 39 257", "TextOut 28 249 1",
        kLogFont18Up, "FontColor 0", "BrushClear", "TextOut 4 142 Intensity",
        kLogFont18, "FontColor 0", "BrushClear"};
    EXPECT_EQ(c.log, expected);
}

TEST(DrawFID, TwoValuesGiveOneLine) {
    PlotGeometry g;
    LayoutPlot(442, 331, g);
    RecordingCanvas c;
    DrawFID(c, g, MakeData({7, 3}), 20e-6, 96);
    // The larger value 7 comes first, so the trace starts in the top row, 9, and its one line
    // spans the full width to the bottom row.
    const Log trace = From(c.log, "MoveTo 47 9");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[1], "LineTo 431 257");
    EXPECT_EQ(trace[2], "MoveTo 47 262");  // the time axis follows at once
}

TEST(DrawFID, HalfRowGoesDown) {
    PlotGeometry g;  // PlotHeight 249 from a band of 286 rows below PlotTop 9
    // The geometry is set by hand to get an odd PlotHeight, since only that makes half of it end
    // in .5.
    g.PlotLeft = 47, g.PlotRight = 431, g.PlotTop = 9, g.PlotBottom = 295;
    FIDDataSet ds = MakeData({2, 1});
    ds.FIDNorm[0] = 0.5;
    RecordingCanvas c;
    DrawFID(c, g, ds, 20e-6, 96);
    EXPECT_EQ(g.PlotHeight, 249);
    // 9 + 249 * 0.5 is 133.5 and goes to 134, the lower row on the screen. Index 3 is the first
    // entry after the three font calls.
    EXPECT_EQ(c.log[3], "MoveTo 47 134");
}

TEST(DrawFID, PointsRoundHalvesAwayFromZero) {
    PlotGeometry g;  // PlotWidth 5, PlotHeight 256, PlotTop 0
    g.PlotLeft = 0, g.PlotRight = 5, g.PlotTop = 0, g.PlotBottom = 294;
    FIDDataSet ds = MakeData({1, 2, 3, 4, 5});  // XStep 1.25
    // Dividing by 256, a power of two, is exact in binary, so each product with PlotHeight lands
    // precisely on a half and the test shows the rounding rule, not a rounding error.
    const double norms[] = {-2.5 / 256, 2.5 / 256, -0.5 / 256, 0.5 / 256, 100.5 / 256};
    for (int i = 0; i < 5; ++i) ds.FIDNorm[i] = norms[i];
    RecordingCanvas c;
    DrawFID(c, g, ds, 20e-6, 96);
    EXPECT_EQ(g.PlotHeight, 256);
    const Log trace = From(c.log, "MoveTo 0 -3");
    ASSERT_GE(trace.size(), 5u);
    // The columns are multiples of 1.25: 2.5 goes to 3 and 3.75 to 4. The rows go away from 0 on
    // both sides, so -2.5 becomes -3 and 100.5 becomes 101.
    EXPECT_EQ(Log(trace.begin(), trace.begin() + 5),
              (Log{"MoveTo 0 -3", "LineTo 1 3", "LineTo 3 -1", "LineTo 4 1", "LineTo 5 101"}));
}

TEST(DrawFID, FontSizeFromDiagonal) {
    struct Case {
        const char* name;
        PlotGeometry g;
        Log fontCalls;  // the size calls before the face is set
        // Twice the first size set, even where a second call lowers the size: the narrow frame
        // goes from 12 to 9, yet its title font keeps height 24.
        std::int32_t logFontHeight;
        std::int32_t plotWidth, plotHeight;
    };
    auto geo = [](int left, int right, int top, int bottom) {
        PlotGeometry g;
        g.PlotLeft = left, g.PlotRight = right, g.PlotTop = top, g.PlotBottom = bottom;
        return g;
    };
    PlotGeometry narrow;
    LayoutPlot(202, 731, narrow);  // the 200 x 700 frame
    // The plot's height against its width decides about the second size call. 579 / 175 is about
    // 3.3 and shrinks the font, while exactly 1.5 does not, so the limit itself still counts as
    // wide enough.
    const Case cases[] = {
        {"worked", Worked(), {"FontSize 9"}, 18, 384, 248},
        {"narrow 200x700", narrow, {"FontSize 12", "FontSize 9"}, 24, 175, 579},
        // 1872 x 2496, a diagonal of exactly 3120 pixels: 63.5 rounds up
        {"diagonal 3120", geo(0, 1872, 0, 2865), {"FontSize 64"}, 128, 1872, 2496},
        // 200 x 300: a ratio of exactly 1.5 keeps the size from the diagonal
        {"ratio 1.5", geo(0, 200, 0, 344), {"FontSize 7"}, 14, 200, 300},
    };
    // Each case is copied because DrawFID writes into its geometry and the table is const.
    for (Case k : cases) {
        RecordingCanvas c;
        DrawFID(c, k.g, MakeData({1, 2}), 20e-6, 96);
        EXPECT_EQ(k.g.PlotWidth, k.plotWidth) << k.name;
        EXPECT_EQ(k.g.PlotHeight, k.plotHeight) << k.name;
        const std::size_t n = k.fontCalls.size();
        EXPECT_EQ(Log(c.log.begin(), c.log.begin() + long(n)), k.fontCalls) << k.name;
        EXPECT_EQ(c.log[n], "Charset 1") << k.name;
        // The blank at the end keeps a short height from matching a longer one, such as 14 against
        // 140.
        const std::string lf = "LogFont h=" + std::to_string(k.logFontHeight) + " ";
        bool found = false;
        for (const auto& line : c.log) found = found || line.rfind(lf, 0) == 0;
        EXPECT_TRUE(found) << k.name;
    }
}

TEST(DrawFID, CountZeroMovesOnlyAndDrawsTheAxes) {
    PlotGeometry g;
    LayoutPlot(442, 331, g);
    FIDDataSet ds;  // as before any load: count 0, extremes 0
    RecordingCanvas c;
    // The time axis has a negative span of -0.02 ms (one tick "0"); the
    // intensity axis then divides 0 by 0.
    EXPECT_THROW(DrawFID(c, g, ds, 20e-6, 96), InvalidOpError);
    // With a count of 0 there are -1 gaps, so the step is 384 / -1. The field is set before the
    // error and stays readable afterwards.
    EXPECT_EQ(g.XStep, -384.0);
    const Log expected = {"FontSize 9", "Charset 1", "FontName Times New Roman",
                          "MoveTo 47 9",
                          "MoveTo 47 262", "LineTo 431 262", "MoveTo 47 262", "LineTo 47 267",
                          "TextOut 44 267 0", "FontSize 11", "TextOut 215 280 t / ms",
                          "FontSize 9"};
    EXPECT_EQ(c.log, expected);
}

// Each error ends the drawing where it arises, with the calls before it made.
TEST(DrawFID, ErrorsStopWhereTheyArise) {
    auto geo = [](int left, int right, int top, int bottom) {
        PlotGeometry g;
        g.PlotLeft = left, g.PlotRight = right, g.PlotTop = top, g.PlotBottom = bottom;
        return g;
    };
    const Log traceAndTimeAxisEnd = {"TextOut 215 280 t / ms", "FontSize 9"};
    {   // diagonal beyond 2^31 - 1: nothing touched
        RecordingCanvas c;
        // 46341 is the smallest whole number whose square, 2147488281, is beyond 2147483647, so
        // the sum of squares overflows before the font is touched.
        PlotGeometry g = geo(0, 46341, 0, 0);
        EXPECT_THROW(DrawFID(c, g, MakeData({1, 2}), 20e-6, 96), IntOverflowError);
        EXPECT_TRUE(c.log.empty());
    }
    {   // PlotWidth 0: the font has its size, no line is drawn
        RecordingCanvas c;
        // Height divided by a width of 0 raises ZeroDivideError, whereas 0 divided by 0 in the
        // next block raises InvalidOpError. Both come after the size from the diagonal is set.
        PlotGeometry g = geo(10, 10, 0, 300);
        EXPECT_THROW(DrawFID(c, g, MakeData({1, 2}), 20e-6, 96), ZeroDivideError);
        EXPECT_EQ(c.log, Log{"FontSize 5"});
    }
    {   // PlotWidth and PlotHeight 0
        RecordingCanvas c;
        PlotGeometry g = geo(10, 10, 5, 5);
        EXPECT_THROW(DrawFID(c, g, MakeData({1, 2}), 20e-6, 96), InvalidOpError);
        EXPECT_EQ(c.log, Log{"FontSize 0"});
    }
    {   // a row outside the integer range ends the trace
        RecordingCanvas c;
        PlotGeometry g = Worked();
        FIDDataSet ds = MakeData({1, 2, 3, 4});
        // Index 2 is the third point, and 248 * 1e10 does not fit an integer. The line to the
        // second point, in row 174, is therefore the last call.
        ds.FIDNorm[2] = 1e10;
        EXPECT_THROW(DrawFID(c, g, ds, 20e-6, 96), InvalidOpError);
        EXPECT_EQ(c.log.back(), "LineTo 175 174");
    }
    {   // far into a long trace: every line before the point is drawn
        RecordingCanvas c;
        PlotGeometry g = Worked();
        std::vector<double> values(1000);
        for (int i = 0; i < 1000; ++i) values[i] = i % 7;
        FIDDataSet ds = MakeData(values);
        ds.FIDNorm[600] = -1e10;  // value 601
        EXPECT_THROW(DrawFID(c, g, ds, 20e-6, 96), InvalidOpError);
        long lines = 0;
        for (const auto& line : c.log) lines += line.rfind("LineTo ", 0) == 0;
        // The first value takes a MoveTo and value 601 fails, which leaves 599 lines. A trace that
        // collected its points and sent them together would have to send the pending ones before
        // it throws.
        EXPECT_EQ(lines, 599);  // to the values 2 … 600
        EXPECT_EQ(c.log.back(), "LineTo " + std::to_string(IRound(599 * g.XStep + 47)) + " " +
                                    std::to_string(IRound(248 * ds.FIDNorm[599] + 9)));
    }
    {   // a NaN row too
        RecordingCanvas c;
        PlotGeometry g = Worked();
        FIDDataSet ds = MakeData({1, 2, 3, 4});
        // The very first point fails here, so not even its MoveTo is recorded and the font calls
        // stay last.
        ds.FIDNorm[0] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_THROW(DrawFID(c, g, ds, 20e-6, 96), InvalidOpError);
        EXPECT_EQ(c.log.back(), "FontName Times New Roman");
    }
    {   // dwell time 0: the trace stays, no part of either axis
        RecordingCanvas c;
        PlotGeometry g = Worked();
        EXPECT_THROW(DrawFID(c, g, MakeData({1, 2, 3, 4}), 0.0, 96), ZeroDivideError);
        EXPECT_EQ(c.log.back(), "LineTo 431 9");
    }
    {   // a span whose tenth does not round into the integer range
        RecordingCanvas c;
        PlotGeometry g = Worked();
        // One gap of 1e8 seconds is 1e11 ms, and a tenth of it, 1e10, is beyond 2147483647.
        EXPECT_THROW(DrawFID(c, g, MakeData({1, 2}), 1e8, 96), InvalidOpError);
        EXPECT_EQ(c.log.back(), "LineTo 431 9");
    }
    {   // a span beyond the double range
        RecordingCanvas c;
        PlotGeometry g = Worked();
        FIDDataSet ds = MakeData({1, 2});
        // The count is raised without adding values, because only the span matters: 8189 gaps of
        // 1e306 exceed the largest double, about 1.8e308.
        ds.FIDCount = 8190;
        EXPECT_THROW(DrawFID(c, g, ds, 1e306, 96), OverflowError);
        // Only the column is compared. The last point reaches PlotRight whatever the count, and
        // its row is of no interest here.
        EXPECT_EQ(c.log.back().rfind("LineTo 431 ", 0), 0u);
    }
    // Intensity axis errors come after the whole time axis, before any of
    // the intensity axis.
    const struct { const char* name; double max, min; ErrorRole role; } axisErrors[] = {
        {"equal whole extremes", 5, 5, ErrorRole::InvalidOp},
        {"equal extremes", 5.5, 5.5, ErrorRole::ZeroDivide},
        {"equal extremes beyond the integer range", 1e15, 1e15, ErrorRole::InvalidOp},
        {"equal negative extremes", -2.5, -2.5, ErrorRole::ZeroDivide},
    };
    for (const auto& k : axisErrors) {
        RecordingCanvas c;
        PlotGeometry g = Worked();
        FIDDataSet ds = Extremes(k.max, k.min);
        try {
            DrawFID(c, g, ds, 20e-6, 96);
            // Reached only if DrawFID returns, so a missing error fails the case by name instead
            // of passing unnoticed.
            ADD_FAILURE() << k.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.role(), k.role) << k.name;
        }
        ASSERT_GE(c.log.size(), 2u);
        // The last two entries close the time axis, which proves both that it was finished and
        // that the intensity axis made no call.
        EXPECT_EQ(Log(c.log.end() - 2, c.log.end()), traceAndTimeAxisEnd) << k.name;
    }
}

// -------------------------------------------------------------- time axis

TEST(DrawTimeAxis, WorkedExample) {
    const PlotGeometry g = Worked();
    FIDDataSet ds;
    ds.FIDCount = 1024;
    RecordingCanvas c;
    // DrawFID normally sets the size first; called alone, the axis would otherwise start from the
    // canvas's initial size.
    c.fontSize = 9;
    DrawTimeAxis(c, g, ds, 2e-05);
    Log expected = {"MoveTo 47 262", "LineTo 431 262"};
    // The span is 1023 * 0.02 = 20.46 ms and a tenth of it rounds to a step of 2 ms. That is 384 *
    // 2 / 20.46 = 37.54 pixels, so tick 1 is at 84.54, drawn at 85.
    const int xs[] = {47, 85, 122, 160, 197, 235, 272, 310, 347, 385, 422};
    for (int k = 0; k < 11; ++k) {
        const std::string number = std::to_string(2 * k);
        expected.push_back("MoveTo " + std::to_string(xs[k]) + " 262");
        expected.push_back("LineTo " + std::to_string(xs[k]) + " 267");
        const int w = 7 * int(number.size());
        expected.push_back("TextOut " + std::to_string(xs[k] - w / 2) + " 267 " + number);
    }
    expected.insert(expected.end(), {"FontSize 11", "TextOut 215 280 t / ms", "FontSize 9"});
    EXPECT_EQ(c.log, expected);
}

TEST(DrawTimeAxis, TickCountBySpan) {
    const struct {
        const char* name;
        int count;
        double dwtime;
        std::vector<std::string> numbers;
    } cases[] = {
        {"exactly 10 ms", 2, 0.01, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"just under 10 ms", 2, 0.0099999, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"exactly 15 ms", 2, 0.015, {"0", "2", "4", "6", "8", "10", "12", "14"}},
        {"just under 15 ms", 2, 0.0149999,
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}},
        {"under 1 ms", 8190, 1e-8, {"0"}},
        {"120 ms", 2, 0.12, {"0", "12", "24", "36", "48", "60", "72", "84", "96", "108", "120"}},
        {"-1 ms", 2, -0.001, {}},
        {"-0.5 ms", 2, -0.0005, {"0"}},
        {"count 0, positive dwell", 0, 0.0005, {"0"}},
        {"count 0, -2 ms", 0, 0.002, {}},
    };
    for (const auto& k : cases) {
        const PlotGeometry g = Worked();
        // The span is (count - 1) times the dwell time, so a count of 0 with a positive dwell time
        // gives a negative span: 0.0005 s is -0.5 ms and keeps the tick 0, while -2 ms has no
        // tick.
        FIDDataSet ds;
        ds.FIDCount = std::uint16_t(k.count);
        RecordingCanvas c;
        c.fontSize = 9;
        DrawTimeAxis(c, g, ds, k.dwtime);
        std::vector<std::string> numbers = Texts(c.log);
        ASSERT_FALSE(numbers.empty()) << k.name;
        EXPECT_EQ(numbers.back(), "t / ms") << k.name;  // the title is drawn either way
        numbers.pop_back();
        EXPECT_EQ(numbers, k.numbers) << k.name;
        EXPECT_EQ(c.log[0], "MoveTo 47 262") << k.name;
        EXPECT_EQ(c.log[1], "LineTo 431 262") << k.name;
        if (!k.numbers.empty()) {
            // Tick 0 always stands at PlotLeft, the start of the axis line.
            EXPECT_EQ(c.log[2], "MoveTo 47 262") << k.name;
        }
    }
}

TEST(DrawTimeAxis, NumberCentredUnderTick) {
    // 13 pixels wide would need a fractional character; 14 pixels (2 chars)
    // start 7 pixels left of the tick, 7 pixels (1 char) 3 pixels left.
    const PlotGeometry g = Worked();
    FIDDataSet ds;
    ds.FIDCount = 2;
    RecordingCanvas c;
    c.fontSize = 9;
    DrawTimeAxis(c, g, ds, 0.01);
    EXPECT_EQ(c.log[4], "TextOut 44 267 0");
    // Three entries follow the last number: the larger font, the title and the old font size.
    // Index -4 from the end is therefore the number itself.
    EXPECT_EQ(c.log.end()[-4], "TextOut 424 267 10");  // tick 10 at PlotRight 431
}

TEST(DrawTimeAxis, FontSizeRestoredForAnySize) {
    for (int s : {1, 2, 5, 8, 9, 10, 11, 12, 17, 24, 64, 100, 333}) {
        const PlotGeometry g = Worked();
        FIDDataSet ds;
        ds.FIDCount = 1024;
        RecordingCanvas c;
        c.fontSize = s;
        DrawTimeAxis(c, g, ds, 2e-05);
        // The title is drawn in a larger font, and the numbers of the intensity axis come next on
        // the same canvas. A size worked out backwards from the enlarged one could be off by
        // rounding, so many sizes are tried.
        EXPECT_EQ(c.fontSize, s);
    }
}

TEST(DrawTimeAxis, TickNumberOverflowStopsAfterTheTickLine) {
    // 2.5e9 ms: step 2.5e8 ms, tick 9 stands for 2.25e9 ms, beyond 2^31 - 1.
    const PlotGeometry g = Worked();
    FIDDataSet ds;
    ds.FIDCount = 2;
    RecordingCanvas c;
    c.fontSize = 9;
    EXPECT_THROW(DrawTimeAxis(c, g, ds, 2.5e6), IntOverflowError);
    const std::vector<std::string> numbers = Texts(c.log);
    // The ticks 0 to 8 are written, the last as 8 * 2.5e8 = 2000000000, which still fits.
    ASSERT_EQ(numbers.size(), 9u);
    EXPECT_EQ(numbers.back(), "2000000000");
    // Tick 9 is at 47 + 0.9 * 384 = 392.6, so column 393. Its line is drawn before its number is
    // computed, hence it stays without a label.
    EXPECT_EQ(c.log.end()[-2], "MoveTo 393 262");
    EXPECT_EQ(c.log.end()[-1], "LineTo 393 267");
}

// --------------------------------------------------------- intensity axis

TEST(DrawIntensityAxis, WorkedExample) {
    const PlotGeometry g = Worked();
    RecordingCanvas c;
    c.fontSize = 9;
    DrawIntensityAxis(c, g, Extremes(523, -498), 9);
    Log expected = {"MoveTo 43 9", "LineTo 43 257"};
    // 523 and -498 are divided by 100, so 10.21 units share 248 rows, about 24.3 each. The tick 5
    // lies 0.23 units below the top: 9 + 5.6 gives row 15.
    const int ys[] = {15, 39, 63, 87, 112, 136, 160, 185, 209, 233};
    for (int k = 0; k < 10; ++k) {
        const std::string number = std::to_string(5 - k);
        const std::string y = std::to_string(ys[k]);
        expected.push_back("MoveTo 43 " + y);
        expected.push_back("LineTo 39 " + y);
        // 11 and 21 are one and a half times the text widths of 7 and 14 pixels, with 10.5 rounded
        // up. Wider numbers thus start further left of the tick's end at x 39.
        const int x = number.size() == 1 ? 39 - 11 : 39 - 21;
        expected.push_back("TextOut " + std::to_string(x) + " " + std::to_string(ys[k] - 8) +
                           " " + number);
    }
    expected.insert(expected.end(),
                    {"FontSize 11", "TextOut 4 9 10", "FontSize 9", "TextOut 18 1 2",
                     kLogFont18Up, "FontColor 0", "BrushClear", "TextOut 4 142 Intensity",
                     kLogFont18, "FontColor 0", "BrushClear"});
    EXPECT_EQ(c.log, expected);
    EXPECT_EQ(c.fontSize, 9);
}

TEST(DrawIntensityAxis, TicksByExtremes) {
    auto range = [](int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i >= to; --i) v.push_back(std::to_string(i));
        return v;
    };
    const struct {
        double max, min;
        std::vector<std::string> numbers;
        std::string exponent;  // empty: no power-of-ten label
        int firstY, lastY;
    } cases[] = {
        {530, 40, range(5, 1), "2", 24, 227},
        {530, -40, range(5, 1), "2", 22, 196},
        {530, 0, range(5, 0), "2", 23, 257},
        {530, 270, range(5, 2), "2", 38, 324},
        {53, -40, range(53, -40), "", 9, 257},
        {-100, -5000, range(0, -5), "3", 4, 257},
    };
    for (const auto& k : cases) {
        const PlotGeometry g = Worked();
        RecordingCanvas c;
        c.fontSize = 9;
        DrawIntensityAxis(c, g, Extremes(k.max, k.min), 9);
        const std::string name = std::to_string(k.max) + "/" + std::to_string(k.min);
        EXPECT_EQ(c.log[0], "MoveTo 43 9") << name;
        EXPECT_EQ(c.log[1], "LineTo 43 257") << name;
        std::vector<std::string> texts = Texts(c.log);
        ASSERT_EQ(texts.back(), "Intensity") << name;
        texts.pop_back();
        std::vector<std::string> expected = k.numbers;
        if (!k.exponent.empty()) {
            expected.push_back("10");
            expected.push_back(k.exponent);
        }
        EXPECT_EQ(texts, expected) << name;
        if (!k.numbers.empty()) {
            EXPECT_EQ(c.log[2], "MoveTo 43 " + std::to_string(k.firstY)) << name;
            // Each tick makes three entries, MoveTo, LineTo and TextOut, after the two of the axis
            // line. With five numbers the last tick starts at 2 + 3 * 4 = 14.
            const std::size_t lastTick = 2 + 3 * (k.numbers.size() - 1);
            EXPECT_EQ(c.log[lastTick], "MoveTo 43 " + std::to_string(k.lastY)) << name;
        }
        EXPECT_EQ(c.fontSize, 9) << name;
    }
}

// Extremes whose first scaling leaves fewer than two ticks, a scaled value
// beyond the integer range or more ticks than rows are scaled again by the
// decimal exponent of the larger magnitude.
TEST(DrawIntensityAxis, RescaledByTheLargerMagnitude) {
    auto range = [](int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i >= to; --i) v.push_back(std::to_string(i));
        return v;
    };
    const struct {
        const char* name;
        double max, min;
        std::vector<std::string> numbers;
        std::string exponent;
        int firstY, lastY;
    } cases[] = {
        {"fractions", 12157.142, -10000.5, range(1, -1), "4", 33, 257},
        // the tick 0 is dropped as ever when the smallest value lies in (-1, 0)
        {"fractions, smallest above -1", 12157.142, -9876.5, range(1, 1), "4", 33, 33},
        {"fraction against a whole number", 1234.5, -1000, range(1, -1), "3", 35, 257},
        {"all negative", -14822, -44766, range(-1, -4), "4", -31, 218},
        {"tiny", 3.16e-6, -2.5e-6, range(3, -2), "-6", 16, 235},
        {"huge", 1.2e20, -1.1e20, range(1, -1), "20", 31, 246},
        {"inverted on resonance", 84, -19996, range(0, -1), "4", 10, 134},
        {"short text, large value", 1e15, 0, range(1, 0), "15", 9, 257},
        {"smallest far below", 5, -3e9, range(0, -3), "9", 9, 257},
        {"tick count overflows", 5, -2147483645, range(0, -2), "9", 9, 240},
        {"more ticks than rows", 5, -1e8, range(0, -1), "8", 9, 257},
        {"values below one", 0.75, 0.25, range(7, 2), "-1", 34, 282},
    };
    for (const auto& k : cases) {
        const PlotGeometry g = Worked();
        RecordingCanvas c;
        c.fontSize = 9;
        DrawIntensityAxis(c, g, Extremes(k.max, k.min), 9);
        std::vector<std::string> texts = Texts(c.log);
        ASSERT_EQ(texts.back(), "Intensity") << k.name;
        texts.pop_back();
        std::vector<std::string> expected = k.numbers;
        // All these cases end with an exponent other than 0, so the power-of-ten label is expected
        // without a condition.
        expected.push_back("10");
        expected.push_back(k.exponent);
        EXPECT_EQ(texts, expected) << k.name;
        EXPECT_EQ(c.log[2], "MoveTo 43 " + std::to_string(k.firstY)) << k.name;
        const std::size_t lastTick = 2 + 3 * (k.numbers.size() - 1);
        EXPECT_EQ(c.log[lastTick], "MoveTo 43 " + std::to_string(k.lastY)) << k.name;
    }
}

TEST(DrawIntensityAxis, MoreTicksThanRowsAreSpreadFromTopToBottom) {
    // A band of 2 rows (PlotHeight 1) holds 2 of the ticks 1, 0, -1; a band
    // of one row keeps the top tick.
    const struct { int plotHeight; std::vector<std::string> numbers; } cases[] = {
        {1, {"1", "-1"}},
        {0, {"1"}},
    };
    for (const auto& k : cases) {
        PlotGeometry g = Worked();
        g.PlotHeight = k.plotHeight;
        RecordingCanvas c;
        c.fontSize = 9;
        DrawIntensityAxis(c, g, Extremes(1.5, -1.5), 9);
        std::vector<std::string> texts = Texts(c.log);
        // Rescaling 1.5 gives exponent 0, which has no power-of-ten label, so only tick numbers
        // are left once the title is gone.
        texts.pop_back();  // the title
        EXPECT_EQ(texts, k.numbers) << k.plotHeight;
    }
    // 53 down to -40 in a band of 10 rows: rescaled to 5 … -4, exactly 10.
    PlotGeometry g = Worked();
    // A PlotHeight of 9 is a band of 10 rows. Unscaled, 53 to -40 would need 94 ticks; a tenth of
    // that gives ten, which just fits, so none may be left out.
    g.PlotHeight = 9;
    RecordingCanvas c;
    DrawIntensityAxis(c, g, Extremes(53, -40), 9);
    std::vector<std::string> texts = Texts(c.log);
    EXPECT_EQ(texts.front(), "5");
    EXPECT_EQ(texts[9], "-4");
    // The label comes right after the tenth number, which shows that there is no eleventh tick.
    EXPECT_EQ(texts[10], "10");
}

TEST(DrawIntensityAxis, TicksPointAwayFromTheTrace) {
    // Tall frames: the outer ends of the ticks come from XMargin, left of
    // the axis line (x 19 in both frames).
    const struct { int clientHeight; } frames[] = {{731}, {1231}};
    for (const auto& f : frames) {
        PlotGeometry g;
        LayoutPlot(202, f.clientHeight, g);
        RecordingCanvas c;
        DrawFID(c, g, MakeData({1, 2, 3, 4}), 20e-6, 96);
        // The intensity axis is the first thing drawn at x 19 in row PlotTop, so the log is cut
        // there; entries 2 and 3 are then its first tick.
        const Log axis = From(c.log, "MoveTo 19 " + std::to_string(g.PlotTop));
        ASSERT_GE(axis.size(), 4u) << f.clientHeight;
        EXPECT_EQ(axis[2].rfind("MoveTo 19 ", 0), 0u) << f.clientHeight;
        // The tick ends at x 17, to the left of 19; an end on the right would run into the trace.
        // The row depends on the frame and is left out of the comparison.
        EXPECT_EQ(axis[3].rfind("LineTo 17 ", 0), 0u) << f.clientHeight;
    }
}

TEST(DrawIntensityAxis, SuperscriptAfterTen) {
    // "10" 14 pixels wide and 16 high: the exponent at (XMargin + 14, PlotTop - 8).
    PlotGeometry g = Worked();
    RecordingCanvas c;
    c.fontSize = 10;
    DrawIntensityAxis(c, g, Extremes(123456, 0), 10);
    // Only the intensity axis was drawn, so the first change to size 12 is the power-of-ten label
    // and not the title of the time axis.
    const Log label = From(c.log, "FontSize 12");
    ASSERT_GE(label.size(), 4u);
    EXPECT_EQ(label[1], "TextOut 4 9 10");
    EXPECT_EQ(label[2], "FontSize 10");
    EXPECT_EQ(label[3], "TextOut 18 1 5");
    EXPECT_EQ(c.fontSize, 10);
}

TEST(IntensityExponent, ByTextLength) {
    // Up to two characters of the number's text give 0, and longer ones the length minus 1, with
    // sign and decimal point counted: -100 has four and gives 3, 0.5 has three and gives 2.
    // 0.00009 is written as 9E-5, so it gives only 3.
    const struct { double max; std::int32_t e; } cases[] = {
        {0, 0}, {42, 0}, {-5, 0}, {100, 2}, {123456, 5}, {999999, 5}, {-100, 3},
        {1234.5, 5}, {0.5, 2}, {0.0001, 5}, {0.00009, 3}, {999999999999999.0, 14},
        {1e15, 3}};
    for (const auto& c : cases) EXPECT_EQ(IntensityExponent(c.max), c.e) << c.max;
}

TEST(Pow10, WholeExponentsExact) {
    EXPECT_EQ(Pow10(0), 1.0L);
    EXPECT_EQ(Pow10(2), 100.0L);
    EXPECT_EQ(Pow10(14), 100000000000000.0L);
    // 10^27 is the largest power of ten that a 64-bit significand holds exactly, so this compares
    // without any rounding.
    EXPECT_EQ(Pow10(27), 1e27L);
    // Negative powers have no exact binary form. They must equal the nearest value, which
    // multiplying by 0.1 again and again would miss as the rounding errors add up.
    EXPECT_EQ(Pow10(-1), 0.1L);
    EXPECT_EQ(Pow10(-6), 1e-6L);
    EXPECT_EQ(Pow10(-20), 1e-20L);
}

TEST(MagnitudeExponent, FromTheFifteenDigitForm) {
    // The value is first rounded to 15 digits, so 999999999999999.9 becomes 1.00000000000000E15
    // and gives 15, not 14. The sign plays no part, and 0 gives 0 although it has no logarithm.
    const struct { double value; std::int32_t e; } cases[] = {
        {1, 0}, {9.5, 0}, {10, 1}, {12157.142, 4}, {-44766, 4}, {1e15, 15}, {1.2e20, 20},
        {3.16e-6, -6}, {1e-6, -6}, {0.001, -3}, {999999999999999.9, 15}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(MagnitudeExponent(c.value), c.e) << c.value;
}

}  // namespace
}  // namespace orl
