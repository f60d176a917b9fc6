// Plot frame geometry and drawing of the data set: trace, time axis and
// intensity axis.
#pragma once

#include <cstdint>
#include <string>

#include "core/arith.h"
#include "data/fiddata.h"
#include "plot/canvas.h"

namespace orl {

struct FrameRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// The plot geometry in pixels of the plot bitmap (x right, y down).
struct PlotGeometry {
    std::int32_t XMargin = 0, YMargin = 0;
    std::int32_t PlotLeft = 0, PlotRight = 0, PlotTop = 0, PlotBottom = 0;
    std::int32_t PlotWidth = 0, PlotHeight = 0, AxisBand = 0;
    double XStep = 0.0;
};

// Places the frame for a client area of clientWidth x clientHeight and sets
// XMargin, PlotRight, PlotLeft, YMargin, PlotBottom and PlotTop.
FrameRect LayoutPlot(std::int32_t clientWidth, std::int32_t clientHeight, PlotGeometry& g);

// Size of the plot bitmap for a frame: (width - 2) x (height - 2), checked.
void PlotBitmapSize(const FrameRect& frame, std::int32_t& width, std::int32_t& height);

// Draws one complete plot (trace, time axis, intensity axis) on a fresh
// canvas. Errors end the drawing where they arise and pass to the caller.
void DrawFID(Canvas& canvas, PlotGeometry& g, const FIDDataSet& ds, double dwtime, int ppi);

void DrawTimeAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds, double dwtime);
void DrawIntensityAxis(Canvas& canvas, const PlotGeometry& g, const FIDDataSet& ds,
                       std::int32_t baseFontSize);
void SetAxisFont(Canvas& canvas, std::int32_t baseFontSize, int escapement);

Real Pow10(Real x);
// Number of characters of the 15-digit general text of maxValue, less one;
// 0 when that is below 2.
std::int32_t IntensityExponent(double maxValue);
// The decimal exponent of |value|, floor(log10 |value|), read from its
// 15-digit decimal form (so exact at powers of ten); 0 for 0 and non-finite
// values.
std::int32_t MagnitudeExponent(double value);

// The font size for a plot whose width is more than 1.6 times its height:
// the largest size up to baseFontSize at which the time axis's numbers end
// above its title and the title ends above PlotBottom, measured on the
// canvas in its current face (at least 1). The canvas font size is left at
// the result. Other plots keep baseFontSize and the canvas is not touched.
std::int32_t CapFontForWidePlot(Canvas& canvas, const PlotGeometry& g, std::int32_t baseFontSize);

}  // namespace orl
