// Fuzzes the plot drawing on a recording canvas: fuzzed client sizes (laid
// out as the main window does), pixel densities, counts, normalised values,
// extremes and dwell times. Only orl::Error subclasses may escape, and the
// drawing stays bounded: at most FIDCount - 1 trace lines, a handful of time
// ticks, and no more intensity ticks than the trace band has pixel rows.
// When the normalised values lie in [0, 1], every trace point lies inside the
// trace band and the trace runs from PlotLeft to PlotRight.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/fiddata.h"
#include "fuzz_check.h"
#include "plot/canvas.h"
#include "plot/plot.h"

namespace {

struct Op {
    enum Kind { Move, Line, Text } kind;
    int x, y;
    std::string text;
};

// Records the pen moves, lines and texts; fixed text metrics derived from the
// font size.
class RecordingCanvas : public orl::Canvas {
public:
    explicit RecordingCanvas(int fontPpi) : fontPpi_(fontPpi) {}

    void MoveTo(int x, int y) override { ops.push_back({Op::Move, x, y, {}}); }
    void LineTo(int x, int y) override { ops.push_back({Op::Line, x, y, {}}); }
    void TextOut(int x, int y, const std::string& text) override {
        ops.push_back({Op::Text, x, y, text});
    }
    int TextWidth(const std::string& text) override {
        return static_cast<int>(std::min<long long>(CharHeight() / 2 + 1, 100000) *
                                static_cast<long long>(text.size()));
    }
    int TextHeight(const std::string&) override { return CharHeight(); }
    int FontSize() const override { return size_; }
    void SetFontSize(int points) override { size_ = points; }
    int FontPixelsPerInch() const override { return fontPpi_; }
    void SetFontCharset(int) override {}
    void SetFontName(const std::string&) override {}
    void SetLogFont(const orl::LogFont& lf) override { size_ = lf.height / 2; }
    void SetFontColor(std::uint32_t) override {}
    void SetBrushClear() override {}

    std::vector<Op> ops;

private:
    int CharHeight() const {
        const long long h = std::llabs(static_cast<long long>(size_)) * fontPpi_ / 72;
        return static_cast<int>(std::min<long long>(h, 1000000));
    }
    int fontPpi_;
    int size_ = 8;
};

double RawDouble(FuzzedDataProvider& in) {
    const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int clientWidth = in.ConsumeIntegralInRange(0, 20000);
    const int clientHeight = in.ConsumeIntegralInRange(0, 20000);
    const int ppi = in.ConsumeIntegralInRange(0, 1000);
    const int fontPpi = in.ConsumeIntegralInRange(0, 1000);
    const bool normInRange = in.ConsumeBool();
    const bool rawExtremes = in.ConsumeBool();

    orl::FIDDataSet ds;
    ds.FIDCount = static_cast<std::uint16_t>(2 * in.ConsumeIntegralInRange(0, 4095));
    if (rawExtremes) {
        ds.FIDMax = RawDouble(in);
        ds.FIDMin = RawDouble(in);
    } else {
        // Extremes as a load leaves them: finite, largest above smallest.
        const double a = in.ConsumeFloatingPoint<double>();
        const double b = in.ConsumeFloatingPoint<double>();
        ds.FIDMax = std::max(a, b);
        ds.FIDMin = std::min(a, b);
    }
    const double dwtime = in.ConsumeBool() ? RawDouble(in) : in.ConsumeFloatingPointInRange(-1.0, 1.0);
    for (int i = 0; i < ds.FIDCount; ++i)
        ds.FIDNorm[i] = normInRange ? in.ConsumeProbability<double>() : RawDouble(in);

    orl::PlotGeometry g;
    RecordingCanvas canvas(fontPpi);
    bool done = false;
    try {
        orl::LayoutPlot(clientWidth, clientHeight, g);
        orl::DrawFID(canvas, g, ds, dwtime, ppi);
        done = true;
    } catch (const orl::Error&) {
    }
    // Any other exception escapes and aborts the run.

    // Split the record: the trace (first move and its lines), the time axis
    // up to its title, then the intensity axis.
    const std::vector<Op>& ops = canvas.ops;
    std::size_t i = 0;
    int traceLines = 0;
    bool inBand = true, ordered = true;
    int lastX = 0;
    const long long bandTop = g.PlotTop, bandBottom = static_cast<long long>(g.PlotTop) + g.PlotHeight;
    if (i < ops.size() && ops[i].kind == Op::Move) {
        FUZZ_CHECK(ops[i].x == g.PlotLeft);
        inBand = ops[i].y >= bandTop && ops[i].y <= bandBottom;
        lastX = ops[i].x;
        for (++i; i < ops.size() && ops[i].kind == Op::Line; ++i) {
            ++traceLines;
            inBand = inBand && ops[i].y >= bandTop && ops[i].y <= bandBottom;
            ordered = ordered && ops[i].x >= lastX;
            lastX = ops[i].x;
        }
    }
    FUZZ_CHECK(traceLines <= std::max(ds.FIDCount - 1, 0));
    if (normInRange && g.PlotHeight >= 0) FUZZ_CHECK(inBand);
    if (g.PlotWidth >= 0) FUZZ_CHECK(ordered);

    int timeTexts = 0, intensityTicks = 0;
    bool titleSeen = false;
    for (; i < ops.size(); ++i) {
        if (ops[i].kind != Op::Text) continue;
        if (!titleSeen) {
            if (ops[i].text == "t / ms") titleSeen = true;
            else ++timeTexts;
        } else if (ops[i].text == "10" && ops[i].x == g.XMargin && ops[i].y == g.PlotTop) {
            ++i;  // the power-of-ten label; its exponent follows
        } else if (ops[i].text != "Intensity") {
            ++intensityTicks;
        }
    }
    // A span of just under 15 ms has 15 ticks; larger spans about 10.
    FUZZ_CHECK(timeTexts <= 16);
    const long long rows = std::max<long long>(static_cast<long long>(g.PlotHeight) + 1, 1);
    FUZZ_CHECK(intensityTicks <= rows);

    if (done) {
        FUZZ_CHECK(titleSeen);
        FUZZ_CHECK(g.PlotWidth == g.PlotRight - g.PlotLeft);
        FUZZ_CHECK(traceLines == std::max(ds.FIDCount - 1, 0));
        if (ds.FIDCount >= 2) FUZZ_CHECK(lastX == g.PlotRight);
        FUZZ_CHECK(!ops.empty() && ops.back().kind == Op::Text && ops.back().text == "Intensity");
    }
    return 0;
}
