/*
 * Lays out the frame, sizes a fresh image from it and draws there with the same geometry.
 */
#include "plot/renderplot.h"

#include "core/arith.h"
#include "plot/imagecanvas.h"
#include "plot/plot.h"

namespace orl {

void RenderPlot(QImage& image, const FIDDataSet& ds, double dwtime, int frameWidth,
                int frameHeight, int ppi) {
    PlotGeometry g;
    // A frame of 800x600 takes a client area of 802x631 and gives a 798x598 bitmap.
    const FrameRect frame =
        LayoutPlot(CheckedAdd(frameWidth, 2), CheckedAdd(frameHeight, 31), g);
    std::int32_t w, h;
    PlotBitmapSize(frame, w, h);
    image = NewPlotImage(w, h);
    ImageCanvas canvas(&image, ppi);
    DrawFID(canvas, g, ds, dwtime, ppi);
}

}  // namespace orl
