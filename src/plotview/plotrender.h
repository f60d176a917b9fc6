// Drawing of the interactive plot on any QPainter: frame, 1-2-5 ticks with
// labels that never overlap, grid, legend and a list of traces of uniformly
// spaced samples.
// Where more samples fall into the visible range than the plot has pixel
// columns, each column is drawn as its min-to-max span; otherwise the
// samples are joined by a polyline. The buffers of one view are reused from
// paint to paint (RenderScratch), so a repaint allocates nothing once warm.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "plotview/annotations.h"
#include "plotview/decimator.h"

namespace orl {

// One trace: the values `y` at x0 + i * dx (seconds or hertz), a view of an
// array kept by the owner of the trace list, which keeps it alive and
// unchanged while the list is drawn.
struct Trace {
    QString name;
    QColor colour;
    std::span<const double> y;
    double x0 = 0.0;
    double dx = 1.0;
    bool shown = true;
    // Listed in the readout even while not shown.
    bool alwaysInReadout = false;
    // The value drawn (and fitted and read out) for y[i] is
    // y[i] * yScale + yOffset, applied while drawing: the identity by default.
    double yScale = 1.0;
    double yOffset = 0.0;

    std::size_t size() const { return y.size(); }
    double X(std::size_t i) const { return x0 + static_cast<double>(i) * dx; }
    double Shown(double value) const { return value * yScale + yOffset; }
    double Y(std::size_t i) const { return Shown(y[i]); }
};

// The traces of a plot. The legend lists the shown ones in list order; they
// are drawn from the last to the first, so the first lies on top.
using TraceList = std::vector<Trace>;

// The colour of the n-th trace of a plot unless it is given another: blue,
// orange, green, and so on round again.
QColor TraceColour(std::size_t n);

// The first trace with samples: the readout's index, the reference and the
// x zoom limits follow its samples. Null when no trace has any.
const Trace* LeadTrace(const TraceList& traces);

enum class XAxisKind { Time, FrequencyHz, FrequencyKHz, Ppm };

// What the plot shows: the visible ranges (data units: s or Hz on x), the
// axis kind, the legend and the marks over the traces.
struct ViewState {
    double xmin = 0.0, xmax = 1.0;
    double ymin = -1.0, ymax = 1.0;
    XAxisKind axis = XAxisKind::Time;
    double mhz = 0.0;          // for the ppm axis
    // The shift of x = 0 Hz (the carrier) on the ppm axis: a frequency axis
    // keeps its data in hertz from the carrier, and the ppm it shows are
    // carrierPpm + x / mhz. Not finite: taken as 0.
    double carrierPpm = 0.0;
    bool showLegend = true;
    // Rubber band in widget pixels while dragged (null: none).
    QRectF band;
    // Reference mark (x in data units) when set.
    bool hasRef = false;
    double refX = 0.0;

    // The axis drawn: a ppm axis needs the spectrometer frequency (mhz > 0,
    // finite); without it the axis is a plain hertz axis.
    XAxisKind EffectiveAxis() const;
    // The x axis runs from high to low: every frequency axis (Hz, kHz and
    // ppm), as spectra are drawn; time runs from low to high.
    bool Reversed() const { return EffectiveAxis() != XAxisKind::Time; }
    // Display value of a data x (seconds or hertz) on this axis, before the
    // time unit's scaling: hertz, kilohertz or ppm (referenced by
    // carrierPpm); time stays in seconds. DataX is its inverse.
    double DisplayX(double x) const;
    double DataX(double display) const;
    // carrierPpm when finite, else 0.
    double CarrierPpm() const;
};

// The ends of a view stay within [-kViewLimit, kViewLimit]: its span and
// the pixel arithmetic on it stay finite.
inline constexpr double kViewLimit = std::numeric_limits<double>::max() / 16;

// The plot area inside the full rectangle: margins for the labels.
QRect PlotArea(const QRect& full);

// Pixel <-> data conversions for a plot area.
struct PlotMap {
    QRectF area;
    double xmin, xmax, ymin, ymax;
    bool reversed;
    PlotMap(const QRect& plotArea, const ViewState& v);
    double Px(double x) const;
    double Py(double y) const;
    double XAt(double px) const;
    double YAt(double py) const;
};

// The font the plot is drawn in: `base` with the generic "sans-serif" as
// the last family to fall back on.
QFont PlotFont(const QFont& base);

// The ticks of both axes as drawn in plot area `area` with labels measured
// by `fm`: for x the pixel x of each tick, for y its pixel y. Labels that
// would touch (x: closer than a gap beside each other, y: closer than a line
// height) make a coarser step; what still collides is drawn unlabelled.
// Time and Hz ticks carry SI prefixes ("500 m", "1.5 k"), kHz and ppm ticks
// plain numbers, y ticks SI prefixes.
struct AxisTick {
    double pos;
    QString label;  // empty: a tick without a label
};
struct TickLayout {
    std::vector<AxisTick> x, y;
};
TickLayout LayOutTicks(const QRect& area, const ViewState& v, const QFontMetrics& fm);

// The title under the x axis ("time / ms", "frequency / Hz", "shift / ppm").
QString XTitle(const ViewState& v);

// Reused drawing buffers.
struct RenderScratch {
    QVector<QLineF> lines;
    QVector<QPointF> points;
    plotview::ColumnDecimator decimator;
    std::vector<int> spanTop;
    std::vector<unsigned> spanHeight;
};

// Paints the whole view into `full` (background included). Traces without
// samples get only the frame and "No data".
void RenderInspectView(QPainter& p, const QRect& full, const TraceList& traces, const ViewState& v,
                       RenderScratch& scratch);
// The same with the marks of `overlay` (annotations.h): shaded regions and
// the integrals' strips behind the traces; the baseline, the running
// integrals, the peak marks and the pivot over them. An empty overlay draws
// the same pixels as the call without one.
void RenderInspectView(QPainter& p, const QRect& full, const TraceList& traces, const ViewState& v,
                       RenderScratch& scratch, const Overlay& overlay);

// The data ranges that show the shown traces, with a small margin in y (a
// flat trace gets a unit span), within kViewLimit. With no trace shown, x
// spans all traces' samples.
void FitView(const TraceList& traces, ViewState& v);
// The x range alone.
void FitX(const TraceList& traces, ViewState& v);
// The y range of the shown traces between xmin and xmax (with margin).
void FitY(const TraceList& traces, ViewState& v);

// The axis title and tick labels of x for the current range, and the unit
// text used in the readout ("µs", "ms", "s", "Hz", "kHz", "ppm").
struct XUnit {
    double scale = 1.0;   // shown value = DisplayX(x) * scale
    QString name;
};
XUnit XUnitFor(const ViewState& v);

// A number for the readout: 6 significant digits, no trailing zeros.
QString Num(double v);

}  // namespace orl
