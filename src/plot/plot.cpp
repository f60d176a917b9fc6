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

// IRound for the trace's many points, without its exception: false (and
// *out untouched) where IRound would raise its error, so that the lines
// before such a point can be drawn first.
inline bool TryRoundPoint(Real x, std::int32_t* out) {
    if (!(x > -2147483648.5L && x < 2147483647.5L)) return false;
    *out = IRound(x);
    return true;
}

// Rows of the time axis: the axis line at the top of its band, the lower
// ends of the ticks (and top of the numbers) about a sixth of the band
// below it, and the top of the title.
struct TimeAxisRows {
    std::int32_t axisY, tickEndY, titleY;
};

TimeAxisRows TimeAxisRowsOf(const PlotGeometry& g) {
    TimeAxisRows r;
    r.axisY = CheckedSub(g.PlotBottom, g.AxisBand);
    r.tickEndY = IRound(r.axisY + Real(g.AxisBand) / 6.0L);
    r.titleY = CheckedAdd(r.tickEndY, IRound(FDiv(g.AxisBand, 2.5L)));
    return r;
}

constexpr const char* kTimeTitle = "t / ms";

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
    // The geometry that depends on the data set.
    g.AxisBand = IRound(Real(CheckedSub(g.PlotBottom, g.PlotTop)) / 9.0L);
    g.PlotWidth = CheckedSub(g.PlotRight, g.PlotLeft);
    g.PlotHeight =
        IRound(0.98L * CheckedSub(CheckedSub(g.PlotBottom, g.PlotTop), g.AxisBand));
    const std::int32_t intervals = CheckedSub(std::int32_t(ds.FIDCount), 1);
    g.XStep = StoreDouble(FDiv(g.PlotWidth, intervals));

    // The font size from the diagonal, one point per 1.3 cm.
    const std::int32_t S = CheckedAdd(CheckedMul(g.PlotWidth, g.PlotWidth),
                                      CheckedMul(g.PlotHeight, g.PlotHeight));
    const Real D = std::sqrt(Real(S));
    const std::int32_t diagonalFontSize = IRound(FDiv(FMul(FDiv(D, ppi), 2.54L), 1.3L));
    canvas.SetFontSize(diagonalFontSize);

    // Narrow plots take two points per centimetre of plot width instead.
    if (FDiv(g.PlotHeight, g.PlotWidth) > 1.5L) {
        const int fontPpi = canvas.FontPixelsPerInch();
        canvas.SetFontSize(IRound(FMul(FMul(FDiv(g.PlotWidth, fontPpi), 2.54L), 2.0L)));
    }

    canvas.SetFontCharset(1);
    canvas.SetFontName(kAxisFace);
    const std::int32_t baseFontSize = CapFontForWidePlot(canvas, g, diagonalFontSize);

    // The trace, one line per neighbouring pair of values.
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
    // The points are rounded a batch ahead of their lines, which the canvas
    // then draws as one polyline. A point that cannot be rounded stops the
    // lines before it, as one by one.
    constexpr int kBatch = 256;
    std::int32_t xs[kBatch], ys[kBatch];
    for (int first = 2; first <= drawable; first += kBatch) {
        const int n = std::min(kBatch, drawable - first + 1);
        int ready = 0;
        while (ready < n && TryRoundPoint(colOf(first + ready), &xs[ready]) &&
               TryRoundPoint(rowOf(first + ready), &ys[ready])) {
            ++ready;
        }
        canvas.PolylineTo(xs, ys, ready);
        if (ready < n) {
            IRound(colOf(first + ready));  // raises the error of this point
            IRound(rowOf(first + ready));
        }
    }
    if (count > kFIDCapacity) throw RangeCheckError();

    DrawTimeAxis(canvas, g, ds, dwtime);
    DrawIntensityAxis(canvas, g, ds, baseFontSize);
}

std::int32_t CapFontForWidePlot(Canvas& canvas, const PlotGeometry& g,
                                std::int32_t baseFontSize) {
    // The size from the diagonal suits plots of about the screen's shape. A
    // wide plot has a long diagonal but a low time-axis band (a ninth of the
    // height), so its numbers and title would run into each other and off the
    // bitmap. Up to a width of 1.6 times the height the size stays as it is.
    if (baseFontSize <= 1 || std::int64_t(5) * g.PlotWidth <= std::int64_t(8) * g.PlotHeight)
        return baseFontSize;
    const TimeAxisRows rows = TimeAxisRowsOf(g);
    const std::int64_t numberRoom = std::int64_t(rows.titleY) - rows.tickEndY;
    const std::int64_t titleRoom = std::int64_t(g.PlotBottom) - rows.titleY;
    std::int32_t size = baseFontSize;
    for (; size > 1; --size) {
        canvas.SetFontSize(size);
        if (canvas.TextHeight("0") > numberRoom) continue;
        canvas.SetFontSize(IRound(FMul(size, 1.2L)));
        if (canvas.TextHeight(kTimeTitle) <= titleRoom) break;
    }
    canvas.SetFontSize(size);
    return size;
}

void DrawTimeAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds, double dwtime) {
    const std::int32_t intervals = CheckedSub(std::int32_t(ds.FIDCount), 1);
    const double spanMs = StoreDouble(FMul(FMul(intervals, dwtime), 1000.0L));
    const std::int32_t tickStepMs = spanMs < 10.0 ? 1 : IRound(FDiv(spanMs, 10.0L));
    const std::int32_t lastTick = Trunc(FDiv(spanMs, tickStepMs));
    const double tickPitch = StoreDouble(FMul(FDiv(tickStepMs, spanMs), g.PlotWidth));
    const TimeAxisRows rows = TimeAxisRowsOf(g);
    const std::int32_t axisY = rows.axisY;
    const std::int32_t tickEndY = rows.tickEndY;

    canvas.MoveTo(g.PlotLeft, axisY);
    canvas.LineTo(g.PlotRight, axisY);

    // Ticks with their numbers, centred under them.
    const std::int32_t tickCount = CheckedAdd(lastTick, 1);
    for (std::int32_t k = 0; k < tickCount; ++k) {
        const std::int32_t x = IRound(FMul(k, tickPitch) + g.PlotLeft);
        canvas.MoveTo(x, axisY);
        canvas.LineTo(x, tickEndY);
        const std::string number = IntToStr(CheckedMul(k, tickStepMs));
        const std::int32_t w = canvas.TextWidth(number);
        canvas.TextOut(CheckedSub(x, w / 2), tickEndY, number);
    }

    // The title, in a font enlarged by a fifth and then set back.
    const int s = canvas.FontSize();
    canvas.SetFontSize(IRound(FMul(s, 1.2L)));
    canvas.TextOut(CheckedAdd(g.PlotLeft / 2, g.PlotWidth / 2), rows.titleY, kTimeTitle);
    const int s2 = canvas.FontSize();
    canvas.SetFontSize(IRound(FDiv(s2, 1.2L)));
}

Real Pow10(Real x) {
    // Whole exponents are multiplied out, which is exact as long as the
    // power fits the 64-bit mantissa (10^27) and correctly rounded beyond; a
    // negative whole exponent is the reciprocal of that power, rounded once.
    if (x == std::floor(x) && x >= -4932 && x <= 4932) {
        Real r = 1.0L;
        for (int n = int(std::fabs(x)); n > 0; --n) r *= 10.0L;
        return CheckReal(x >= 0 ? r : 1.0L / r);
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

std::int32_t MagnitudeExponent(double value) {
    if (value == 0 || !std::isfinite(value)) return 0;
    // |value| = 0.d × 10^exp10 with the 15 digits rounded, so a value whose
    // 15-digit form is a power of ten gets that power's exponent.
    return ToDecimal15(value).exp10 - 1;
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

namespace {

// The scaled extremes, the first tick's value and the number of ticks for
// one exponent. Raises the invalid-operation error when a scaled extreme
// leaves the integer range and the overflow error when the count does.
struct IntensityScale {
    std::int32_t exponent = 0;
    double scaledMax = 0, scaledMin = 0;
    std::int32_t topValue = 0, tickCount = 0;
};

IntensityScale ScaleExtremes(const FIDDataSet& ds, std::int32_t exponent) {
    IntensityScale s;
    s.exponent = exponent;
    const Real scale = Pow10(exponent);
    s.scaledMax = StoreDouble(FDiv(ds.FIDMax, scale));
    s.scaledMin = StoreDouble(FDiv(ds.FIDMin, scale));
    s.topValue = Trunc(s.scaledMax);
    const std::int32_t bottomValue = Trunc(s.scaledMin);
    s.tickCount = CheckedAdd(CheckedSub(s.topValue, bottomValue), 1);
    // Truncation puts a 0 at both ends of (-1, 1); the tick 0 is dropped
    // when the smallest value lies strictly inside that range.
    const double absMin = std::fabs(s.scaledMin);
    if (absMin > 0 && absMin < 1) s.tickCount = CheckedSub(s.tickCount, 1);
    return s;
}

// The exponent from the length of the largest value's text serves whole
// numbers well, but for values with fractions, all-negative values, tiny and
// huge values it leaves fewer than two ticks, a scaled value beyond the
// integer range, or more ticks than the band has rows. Such extremes are
// scaled once more by the decimal exponent of the larger magnitude, which
// puts both scaled extremes within (-10, 10). Equal (or swapped, or not
// finite) extremes keep the first scaling and its errors.
IntensityScale ChooseIntensityScale(const FIDDataSet& ds, std::int64_t rows) {
    const std::int32_t exponent = IntensityExponent(ds.FIDMax);
    const bool rescalable =
        ds.FIDMax > ds.FIDMin && std::isfinite(ds.FIDMax) && std::isfinite(ds.FIDMin);
    if (!rescalable) return ScaleExtremes(ds, exponent);
    try {
        const IntensityScale first = ScaleExtremes(ds, exponent);
        if (first.tickCount >= 2 && first.tickCount <= rows) return first;
    } catch (const InvalidOpError&) {
    } catch (const IntOverflowError&) {
    }
    const double magnitude = std::max(std::fabs(ds.FIDMax), std::fabs(ds.FIDMin));
    return ScaleExtremes(ds, MagnitudeExponent(magnitude));
}

}  // namespace

void DrawIntensityAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds,
                       std::int32_t baseFontSize) {
    // The ticks that fit: one per pixel row of the trace band, at least one.
    const std::int64_t rows = std::max<std::int64_t>(std::int64_t(g.PlotHeight) + 1, 1);
    const IntensityScale sc = ChooseIntensityScale(ds, rows);
    const std::int32_t exponent = sc.exponent;
    const double scaledMax = sc.scaledMax;
    const double scaledMin = sc.scaledMin;
    const std::int32_t topValue = sc.topValue;
    const std::int32_t tickCount = sc.tickCount;
    const Real range = Real(scaledMax) - Real(scaledMin);
    const double firstTickOffset =
        StoreDouble(FMul(FDiv(Real(scaledMax) - topValue, range), g.PlotHeight));
    const double unitPitch = StoreDouble(FMul(FDiv(1.0L, range), g.PlotHeight));
    const std::int32_t axisX =
        IRound(g.PlotLeft - Real(CheckedSub(g.PlotLeft, g.XMargin)) / 10.0L);
    // The outer ends lie a tenth of the way from the axis to the left margin,
    // so the ticks always point away from the trace.
    const std::int32_t tickEndX = IRound(axisX - Real(CheckedSub(axisX, g.XMargin)) / 10.0L);

    // The axis line beside the trace band.
    canvas.MoveTo(axisX, g.PlotTop);
    canvas.LineTo(axisX, CheckedAdd(g.PlotTop, g.PlotHeight));

    // One tick per whole scaled unit, from the top down. A count beyond the
    // rows of the band (only in tiny frames) keeps that many ticks, evenly
    // spaced from the top value to the bottom one.
    const std::int32_t drawnTicks = std::int32_t(std::min<std::int64_t>(tickCount, rows));
    const std::int64_t lastIndex = std::int64_t(tickCount) - 1;
    auto tickIndex = [&](std::int32_t j) -> std::int32_t {
        if (drawnTicks >= tickCount) return j;
        if (drawnTicks < 2) return 0;
        const std::int64_t gaps = drawnTicks - 1;
        return std::int32_t((j * lastIndex + gaps / 2) / gaps);
    };
    const Real tickBase = Real(g.PlotTop) + Real(firstTickOffset);
    for (std::int32_t j = 0; j < drawnTicks; ++j) {
        const std::int32_t k = tickIndex(j);
        const std::int32_t y = IRound(tickBase + FMul(k, unitPitch));
        canvas.MoveTo(axisX, y);
        canvas.LineTo(tickEndX, y);
        const std::string number = IntToStr(CheckedSub(topValue, k));
        const std::int32_t h = canvas.TextHeight(number);
        const std::int32_t w = canvas.TextWidth(number);
        canvas.TextOut(CheckedSub(tickEndX, IRound(FMul(1.5L, w))), CheckedSub(y, h / 2), number);
    }

    // The power-of-ten label, "10" in a font enlarged by a fifth and the
    // exponent as a superscript in the restored size.
    if (exponent != 0) {
        const int s = canvas.FontSize();
        canvas.SetFontSize(IRound(FMul(s, 1.2L)));
        canvas.TextOut(g.XMargin, g.PlotTop, "10");
        const std::int32_t w10 = canvas.TextWidth("10");
        const std::int32_t h10 = canvas.TextHeight("10");
        const int s2 = canvas.FontSize();
        canvas.SetFontSize(IRound(FDiv(s2, 1.2L)));
        canvas.TextOut(CheckedAdd(g.XMargin, w10), CheckedSub(g.PlotTop, h10 / 2),
                       IntToStr(exponent));
    }

    // The title, turned to run upward, then the upright axis font.
    SetAxisFont(canvas, baseFontSize, 900);
    canvas.TextOut(g.XMargin, CheckedAdd(CheckedAdd(g.PlotTop, g.PlotHeight / 2), 9),
                   "Intensity");
    SetAxisFont(canvas, baseFontSize, 0);
}

}  // namespace orl
