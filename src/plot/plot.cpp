// Plot frame geometry, the trace, the time axis and the intensity axis.
//
// Arithmetic: integer steps are overflow-checked 32-bit operations; real
// steps run in long double (the 80-bit extended type) with decimal constants
// written as long double literals, and values kept in double variables are
// rounded once, where they are stored (StoreDouble). Every error ends the
// drawing where it arises; what was drawn before stays on the canvas.
#include "plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/numtext.h"

namespace orl {

namespace {

constexpr const char* kAxisFace = "Times New Roman";

// a × b in extended precision with the real-arithmetic errors: 0 × ∞ and a
// NaN result are invalid operations, an infinite product of finite operands
// an overflow; an infinite operand passes on (the next conversion to an
// integer rejects it).
inline Real Mul(Real a, Real b) {
    const Real r = a * b;
    if (std::isnan(r)) throw InvalidOpError();
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw OverflowError();
    return r;
}

// IRound for the trace's many points: the same result and the same errors,
// without the control-word switches of a truncating conversion, which
// dominate a long trace. fisttp (SSE3, present on every x86-64 processor
// this program meets; checked once) truncates toward zero directly; the
// sum x ± 0.5 is formed in extended precision as IRound forms it. A NaN or a
// value beyond the 64-bit range converts to the integer indefinite
// (INT64_MIN), which the range check sends to IRound to raise its error.
// False (and *out untouched) where IRound would raise its error.
inline bool TryRoundPoint(Real x, std::int32_t* out, bool fisttp) {
#if defined(__x86_64__) || defined(__i386__)
    if (fisttp) {
        const Real y = x >= 0 ? x + 0.5L : x - 0.5L;
        long long n;
        asm("fisttpll %0" : "=m"(n) : "t"(y) : "st");
        if (n < -2147483648LL || n > 2147483647LL) return false;
        *out = std::int32_t(n);
        return true;
    }
#endif
    (void)fisttp;
    if (!(x > -2147483648.5L && x < 2147483647.5L)) return false;
    *out = IRound(x);
    return true;
}

bool HasFisttp() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("sse3");
    return has;
#else
    return false;
#endif
}

}  // namespace

FrameRect LayoutPlot(std::int32_t clientWidth, std::int32_t clientHeight, PlotGeometry& g) {
    FrameRect f;
    f.left = 1;
    f.top = 30;
    f.height = CheckedSub(CheckedSub(clientHeight, f.top), 1);
    f.width = CheckedSub(clientWidth, CheckedMul(2, f.left));

    const std::int32_t W = f.width;
    const std::int32_t H = f.height;
    g.XMargin = IRound(0.01L * W);
    g.PlotRight = IRound(0.98L * W);
    g.PlotLeft = IRound(g.XMargin + 0.1L * CheckedSub(g.PlotRight, g.XMargin));
    g.YMargin = IRound(0.02L * H);
    g.PlotBottom = IRound(0.98L * H);
    g.PlotTop = IRound(g.YMargin + 0.01L * CheckedSub(g.PlotBottom, g.YMargin));
    return f;
}

void PlotBitmapSize(const FrameRect& frame, std::int32_t& width, std::int32_t& height) {
    height = CheckedSub(frame.height, 2);
    width = CheckedSub(frame.width, 2);
}

void DrawFID(Canvas& canvas, PlotGeometry& g, const FIDDataSet& ds, double dwtime, int ppi) {
    // 1-4: the geometry that depends on the data set.
    g.AxisBand = IRound(Real(CheckedSub(g.PlotBottom, g.PlotTop)) / 9.0L);
    g.PlotWidth = CheckedSub(g.PlotRight, g.PlotLeft);
    g.PlotHeight =
        IRound(0.98L * CheckedSub(CheckedSub(g.PlotBottom, g.PlotTop), g.AxisBand));
    const std::int32_t intervals = CheckedSub(std::int32_t(ds.FIDCount), 1);
    g.XStep = StoreDouble(FDiv(g.PlotWidth, intervals));

    // 5: font size from the diagonal, one point per 1.3 cm.
    const std::int32_t S = CheckedAdd(CheckedMul(g.PlotWidth, g.PlotWidth),
                                      CheckedMul(g.PlotHeight, g.PlotHeight));
    const Real D = std::sqrt(Real(S));
    const std::int32_t baseFontSize = IRound(FDiv(Mul(FDiv(D, ppi), 2.54L), 1.3L));
    canvas.SetFontSize(baseFontSize);

    // 6: narrow plots take two points per centimetre of plot width instead.
    if (FDiv(g.PlotHeight, g.PlotWidth) > 1.5L) {
        const int fontPpi = canvas.FontPixelsPerInch();
        canvas.SetFontSize(IRound(Mul(Mul(FDiv(g.PlotWidth, fontPpi), 2.54L), 2.0L)));
    }

    // 7
    canvas.SetFontCharset(1);
    canvas.SetFontName(kAxisFace);

    // 8: the trace, one line per neighbouring pair of values.
    const Real height = g.PlotHeight;
    const Real top = g.PlotTop;
    const Real left = g.PlotLeft;
    const Real xstep = g.XStep;
    // No check of its own: a row outside the integer range (or NaN) is rejected
    // by IRound with the invalid-operation error.
    auto colOf = [&](int i) { return Real(i - 1) * xstep + left; };
    auto rowOf = [&](int i) { return height * Real(ds.FIDNorm[i - 1]) + top; };
    canvas.MoveTo(g.PlotLeft, IRound(rowOf(1)));
    const int count = ds.FIDCount;
    const int drawable = std::min(count, kFIDCapacity);
    // The points are rounded a batch ahead of their lines: the rounding is
    // the dear part of a long trace and runs much faster on its own. A point
    // that cannot be rounded stops the lines before it, as one by one.
    const bool fisttp = HasFisttp();
    constexpr int kBatch = 256;
    std::int32_t xs[kBatch], ys[kBatch];
    for (int first = 2; first <= drawable; first += kBatch) {
        const int n = std::min(kBatch, drawable - first + 1);
        int ready = 0;
        while (ready < n && TryRoundPoint(colOf(first + ready), &xs[ready], fisttp) &&
               TryRoundPoint(rowOf(first + ready), &ys[ready], fisttp)) {
            ++ready;
        }
        canvas.PolylineTo(xs, ys, ready);
        if (ready < n) {
            IRound(colOf(first + ready));  // raises the error of this point
            IRound(rowOf(first + ready));
        }
    }
    if (count > kFIDCapacity) throw RangeCheckError();

    // 9, 10
    DrawTimeAxis(canvas, g, ds, dwtime);
    DrawIntensityAxis(canvas, g, ds, baseFontSize);
}

void DrawTimeAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds, double dwtime) {
    // 1-5
    const std::int32_t intervals = CheckedSub(std::int32_t(ds.FIDCount), 1);
    const double spanMs = StoreDouble(Mul(Mul(intervals, dwtime), 1000.0L));
    const std::int32_t tickStepMs = spanMs < 10.0 ? 1 : IRound(FDiv(spanMs, 10.0L));
    const std::int32_t lastTick = Trunc(FDiv(spanMs, tickStepMs));
    const double tickPitch = StoreDouble(Mul(FDiv(tickStepMs, spanMs), g.PlotWidth));
    const std::int32_t axisY = CheckedSub(g.PlotBottom, g.AxisBand);
    const std::int32_t tickEndY = IRound(axisY + Real(g.AxisBand) / 6.0L);

    // 6: the axis line.
    canvas.MoveTo(g.PlotLeft, axisY);
    canvas.LineTo(g.PlotRight, axisY);

    // 7: ticks with their numbers, centred under them.
    const std::int32_t tickCount = CheckedAdd(lastTick, 1);
    for (std::int32_t k = 0; k < tickCount; ++k) {
        const std::int32_t x = IRound(Mul(k, tickPitch) + g.PlotLeft);
        canvas.MoveTo(x, axisY);
        canvas.LineTo(x, tickEndY);
        const std::string number = IntToStr(CheckedMul(k, tickStepMs));
        const std::int32_t w = canvas.TextWidth(number);
        canvas.TextOut(CheckedSub(x, w / 2), tickEndY, number);
    }

    // 8: the title, in a font enlarged by a fifth and then set back.
    const int s = canvas.FontSize();
    canvas.SetFontSize(IRound(Mul(s, 1.2L)));
    canvas.TextOut(CheckedAdd(g.PlotLeft / 2, g.PlotWidth / 2),
                   CheckedAdd(tickEndY, IRound(FDiv(g.AxisBand, 2.5L))), "t / ms");
    const int s2 = canvas.FontSize();
    canvas.SetFontSize(IRound(FDiv(s2, 1.2L)));
}

Real Pow10(Real x) {
    // Whole exponents are multiplied out, which is exact as long as the
    // power fits the 64-bit mantissa (10^27) and correctly rounded beyond.
    if (x >= 0 && x <= 4932 && x == std::floor(x)) {
        Real r = 1.0L;
        for (int n = int(x); n > 0; --n) r *= 10.0L;
        return CheckReal(r);
    }
    return CheckReal(std::pow(10.0L, x));
}

std::int32_t IntensityExponent(double maxValue) {
    std::size_t length;
    if (std::isnan(maxValue)) {
        length = 3;  // "NAN"
    } else if (std::isinf(maxValue)) {
        length = maxValue < 0 ? 4 : 3;  // "-INF", "INF"
    } else {
        length = FloatToStrG15(maxValue).size();
    }
    const std::int32_t e = std::int32_t(length) - 1;
    return e < 2 ? 0 : e;
}

void SetAxisFont(Canvas& canvas, std::int32_t baseFontSize, int escapement) {
    LogFont lf;
    lf.height = CheckedMul(2, baseFontSize);
    lf.width = 0;
    lf.escapement = escapement;
    lf.orientation = 0;
    lf.weight = 400;
    lf.italic = lf.underline = lf.strikeOut = false;
    lf.charSet = 1;
    lf.outPrecision = lf.clipPrecision = lf.quality = lf.pitchAndFamily = 0;
    lf.faceName = kAxisFace;
    canvas.SetLogFont(lf);
    canvas.SetFontColor(0x000000);
    canvas.SetBrushClear();
}

void DrawIntensityAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds,
                       std::int32_t baseFontSize) {
    // 1-5
    const std::int32_t exponent = IntensityExponent(ds.FIDMax);
    const Real scale = Pow10(exponent);
    const double scaledMax = StoreDouble(FDiv(ds.FIDMax, scale));
    const double scaledMin = StoreDouble(FDiv(ds.FIDMin, scale));
    const std::int32_t topValue = Trunc(scaledMax);
    const std::int32_t bottomValue = Trunc(scaledMin);
    std::int32_t tickCount = CheckedAdd(CheckedSub(topValue, bottomValue), 1);
    const double absMin = std::fabs(scaledMin);
    if (absMin > 0 && absMin < 1) tickCount = CheckedSub(tickCount, 1);
    const Real range = Real(scaledMax) - Real(scaledMin);
    const double firstTickOffset =
        StoreDouble(Mul(FDiv(Real(scaledMax) - topValue, range), g.PlotHeight));
    const double unitPitch = StoreDouble(Mul(FDiv(1.0L, range), g.PlotHeight));
    const std::int32_t axisX =
        IRound(g.PlotLeft - Real(CheckedSub(g.PlotLeft, g.XMargin)) / 10.0L);
    const std::int32_t tickEndX = IRound(axisX - Real(CheckedSub(axisX, g.YMargin)) / 10.0L);

    // 6: the axis line beside the trace band.
    canvas.MoveTo(axisX, g.PlotTop);
    canvas.LineTo(axisX, CheckedAdd(g.PlotTop, g.PlotHeight));

    // 7: one tick per whole scaled unit, from the top down. The count is the
    // whole-number range of the scaled extremes and has no natural bound (a
    // largest value of 5 against a smallest of -1e8 asks for 1e8 ticks), so
    // it is capped at the number of pixel rows of the trace band,
    // PlotHeight + 1 (at least 1): beyond that the ticks would only overprint
    // one another. Every count that fits the band is drawn in full.
    const std::int64_t rows = std::max<std::int64_t>(std::int64_t(g.PlotHeight) + 1, 1);
    const std::int32_t drawnTicks = std::int32_t(std::min<std::int64_t>(tickCount, rows));
    const Real tickBase = Real(g.PlotTop) + Real(firstTickOffset);
    for (std::int32_t k = 0; k < drawnTicks; ++k) {
        const std::int32_t y = IRound(tickBase + Mul(k, unitPitch));
        canvas.MoveTo(axisX, y);
        canvas.LineTo(tickEndX, y);
        const std::string number = IntToStr(CheckedSub(topValue, k));
        const std::int32_t h = canvas.TextHeight(number);
        const std::int32_t w = canvas.TextWidth(number);
        canvas.TextOut(CheckedSub(tickEndX, IRound(Mul(1.5L, w))), CheckedSub(y, h / 2), number);
    }

    // 8: the power-of-ten label, "10" in a font enlarged by a fifth and the
    // exponent as a superscript in the restored size.
    if (exponent != 0) {
        const int s = canvas.FontSize();
        canvas.SetFontSize(IRound(Mul(s, 1.2L)));
        canvas.TextOut(g.XMargin, g.PlotTop, "10");
        const std::int32_t w10 = canvas.TextWidth("10");
        const std::int32_t h10 = canvas.TextHeight("10");
        const int s2 = canvas.FontSize();
        canvas.SetFontSize(IRound(FDiv(s2, 1.2L)));
        canvas.TextOut(CheckedAdd(g.XMargin, w10), CheckedSub(g.PlotTop, h10 / 2),
                       IntToStr(exponent));
    }

    // 9: the title, turned to run upward, then the upright axis font.
    SetAxisFont(canvas, baseFontSize, 900);
    canvas.TextOut(g.XMargin, CheckedAdd(CheckedAdd(g.PlotTop, g.PlotHeight / 2), 9),
                   "Intensity");
    SetAxisFont(canvas, baseFontSize, 0);
}

}  // namespace orl
