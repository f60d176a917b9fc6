// The drawing of an Overlay's marks, called by RenderInspectView with the
// painter clipped to the plot area.
#pragma once

#include <QFontMetrics>
#include <QPainter>

#include "plotview/annotations.h"
#include "plotview/plotrender.h"

namespace orl::plotview {

// What lies behind the traces: the shaded regions (full height) and the
// integrals' strips at the bottom.
void PaintOverlayUnder(QPainter& p, const PlotMap& m, const Overlay& overlay,
                       const QFontMetrics& fm);
// What lies over them: the baseline, the running integrals with their
// values, the pivot and the peak marks (labels left of `labelRight`).
void PaintOverlayOver(QPainter& p, const PlotMap& m, const Overlay& overlay, RenderScratch& sc,
                      const QFontMetrics& fm, double labelRight);

// The right end of the peak labels' row in plot area `area`: clear of the
// legend's columns when the legend is drawn.
double PeakLabelRight(const QRect& area, const TraceList& traces, const ViewState& v,
                      const QFontMetrics& fm);

}  // namespace orl::plotview
