// The whole plot of a data set drawn on a fresh image, as the main window
// draws it in its plot frame.
#pragma once

#include <QImage>

#include "data/fiddata.h"

namespace orl {

// Draws the plot of a frame of frameWidth x frameHeight pixels as the main
// window does: the geometry of a client area that yields that frame, a fresh
// white bitmap of (frameWidth - 2) x (frameHeight - 2) in `image`, and
// DrawFID on it. When the drawing stops at an error, `image` keeps what was
// drawn and the error passes to the caller.
void RenderPlot(QImage& image, const FIDDataSet& ds, double dwtime, int frameWidth,
                int frameHeight, int ppi = 96);

}  // namespace orl
