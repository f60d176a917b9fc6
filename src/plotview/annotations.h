// What the interactive plot draws over its traces besides them: peak marks
// with their labels, integral regions with their running-integral curves and
// values, shaded regions (baseline, noise, signal), and vertical markers (the
// phase pivot). Every position is in data units (seconds or hertz, as the
// traces' x), so the marks follow zoom, pan and the axis unit by themselves.
//
// Peak labels are laid out as spectroscopists draw them: upright text above
// the spectrum, pushed sideways where they would touch and tied to their
// peak by a bent leader line, so that no two labels ever overlap.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace orl {

struct PlotMap;  // plotview/plotrender.h

struct PeakMark {
    double x = 0.0;      // the top, data units
    double y = 0.0;      // its height, data units
    QString label;       // e.g. "7.2600"
    bool selected = false;
};

struct IntegralMark {
    double from = 0.0, to = 0.0;       // data units
    // The running integral over the region, its samples at x0 + i * dx (data
    // units); drawn to one scale shared by every integral of the overlay.
    std::span<const double> curve;
    double x0 = 0.0, dx = 1.0;
    QString label;                     // its value, e.g. "3.00"
    bool selected = false;
};

enum class RegionKind { kBaseline, kNoise, kSignal };

struct RegionMark {
    double from = 0.0, to = 0.0;       // data units
    RegionKind kind = RegionKind::kBaseline;
};

struct Overlay {
    std::vector<PeakMark> peaks;
    std::vector<IntegralMark> integrals;
    std::vector<RegionMark> regions;
    // The fitted baseline drawn over the spectrum (samples at x0 + i * dx).
    std::span<const double> baseline;
    double baselineX0 = 0.0, baselineDx = 1.0;
    // A vertical marker for the first-order phase's pivot.
    std::optional<double> pivotX;

    bool Empty() const {
        return peaks.empty() && integrals.empty() && regions.empty() && baseline.empty() && !pivotX;
    }
};

// Where each peak label goes: its anchor is the peak's pixel x; the labels
// are `width` pixels wide (the text's height, as they stand upright) and lie
// within [left, right]. Returns the label centres' pixel x, in the input's
// order: each as close to its anchor as the others allow, at least `width`
// plus `gap` apart from its neighbours. When more labels than fit are given,
// they are spread evenly over the whole width (touching, never overlapping).
std::vector<double> SpreadLabels(std::span<const double> anchors, double width, double gap, double left, double right);

// What a drag in the plot does (PlotTool), besides zoom and pan.
enum class PlotTool {
    kZoom,            // the default: a dragged rectangle zooms
    kIntegrate,       // a horizontal drag adds an integral region
    kBaselineRegion,  // a horizontal drag adds a baseline region
    kNoiseRegion,     // a horizontal drag sets the noise region
    kPivot,           // a click sets the phase pivot
    kSelectPeaks,     // a click selects the nearest peak (Ctrl: adds to the selection)
};

// Which kind of mark an edge drag changes: an entry of Overlay::integrals or
// a kBaseline entry of Overlay::regions (indexed in that vector).
enum class RegionEdit { kIntegral, kBaseline };

// Where a peak's label, tick and leader are drawn (widget pixels).
struct PeakLabel {
    // The index into the peaks laid out.
    int peak = -1;
    // The upright label's box, fm.height() wide.
    QRectF box;
    // The peak's pixel x, and the tick's ends over its top.
    double anchorX = 0.0;
    double tickTop = 0.0, tickBottom = 0.0;
    // From the label's foot to the tick: vertical, slanted, vertical.
    std::array<QPointF, 4> leader;
};

// The labels of the peaks within the visible x range, in a row along the
// top of the plot area between its left edge and `right` (the area's right
// edge, or less to keep clear of the legend), spread by SpreadLabels. Where
// more peaks are visible than labels fit, the selected and then the
// tallest are labelled. In the order of `peaks`.
std::vector<PeakLabel> LayOutPeakLabels(std::span<const PeakMark> peaks, const PlotMap& m,
                                        const QFontMetrics& fm, double right);
std::vector<PeakLabel> LayOutPeakLabels(std::span<const PeakMark> peaks, const PlotMap& m,
                                        const QFontMetrics& fm);

// Where the integral marks are drawn: every running-integral curve on one
// scale, its zero at pixel y `base`; the largest end value rises a third of
// the plot's height. Each visible mark's value label lies under the curves'
// zero line near its curve's end, spread by SpreadLabels; its region is
// shaded in a strip at the bottom of the area.
struct IntegralLabel {
    // The index into the integrals laid out, and the label's box.
    int integral = -1;
    QRectF box;
};
struct IntegralLayout {
    // The pixel y of a running integral of 0, and the pixels per unit of
    // integral (0: no curve to draw).
    double base = 0.0;
    double scale = 0.0;
    // The shaded strip spans stripTop .. the area's bottom.
    double stripTop = 0.0;
    std::vector<IntegralLabel> labels;
};
IntegralLayout LayOutIntegrals(std::span<const IntegralMark> integrals, const PlotMap& m,
                               const QFontMetrics& fm);

}  // namespace orl
