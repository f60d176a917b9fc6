// The interactive plot control: paints a list of traces through RenderInspectView
// and handles the pointer and keys. Wheel zooms x around the pointer
// (Shift+wheel: y), a left-dragged rectangle zooms to it, a left click sets
// the reference point, right drag or the arrow keys pan, Home or a double
// click shows everything again. The readout of the point under the pointer
// goes out through readoutChanged, also when a key moves the view under it.
#pragma once

#include <QWidget>

#include "plotview/plotrender.h"

namespace orl {

class InspectPlot : public QWidget {
    Q_OBJECT
public:
    explicit InspectPlot(QWidget* parent = nullptr);

    // The traces shown (their arrays are the caller's, kept alive and
    // unchanged while shown); no trace with samples shows an empty frame and
    // resets the ranges. `refit` resets the ranges to the whole data. The
    // reference stays while it indexes a sample of the lead trace: whoever
    // shows other data clears it (SetReference(-1)).
    void SetTraces(TraceList traces, bool refit);
    const TraceList& Traces() const { return traces_; }
    ViewState& View() { return view_; }
    const ViewState& View() const { return view_; }

    // Shows the whole data (x) and the y range of the shown traces.
    void ResetView();
    // Scales the x (y) range by `factor` (0.5 halves it) keeping the data
    // value under widget pixel `anchor` in place. Zoom and pan stop at
    // limits: x no narrower than one sample step, neither axis narrower
    // than a few ulps of its centre, nor wider or further out than 2^20
    // times the whole data (x) or the fitted range (y), and never beyond
    // kViewLimit.
    void ZoomX(double factor, double anchorPx);
    void ZoomY(double factor, double anchorPy);
    // Scales the x range about its middle (the + and - keys).
    void ZoomXAboutCentre(double factor);
    // Moves the view by a fraction of its span: positive shows what lies
    // to the right (PanX) or above (PanY).
    void PanX(double fraction);
    void PanY(double fraction);

    // Index of the lead trace's sample nearest to widget x `px` (clamped);
    // -1 without data.
    long long IndexAt(double px) const;
    // The readout for the sample nearest to widget x `px`: its index and x,
    // and the value of each shown trace (and of those always in the
    // readout) at its sample nearest to that x.
    QString ReadoutAt(double px) const;
    // Sets (or clears with -1) the reference sample of the lead trace.
    void SetReference(long long index);
    long long Reference() const { return refIndex_; }

    // Paints the current view into a painter's rectangle (export).
    void RenderTo(QPainter& p, const QRect& rect);
    QImage Grab();

signals:
    void readoutChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    PlotMap Map() const;
    void Changed();
    // Notes where the pointer is, for the readout after keyboard zoom or pan.
    void TrackPointer(QPointF pos);

    TraceList traces_;
    ViewState view_;
    RenderScratch scratch_;
    QImage buffer_;
    long long refIndex_ = -1;
    QPointF pressPos_;
    bool banding_ = false;
    bool panning_ = false;
    double panXmin_ = 0, panXmax_ = 0, panYmin_ = 0, panYmax_ = 0;
    // The y range of the last fit: what y zooms out from.
    double homeYmin_ = -1, homeYmax_ = 1;
    QPointF pointer_;
    bool pointerInside_ = false;
};

}  // namespace orl
