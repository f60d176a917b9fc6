// The interactive plot control: paints a list of traces through RenderInspectView
// and handles the pointer and keys. Wheel zooms x around the pointer
// (Shift+wheel: y), a left-dragged rectangle zooms to it, a left click sets
// the reference point, right drag or the arrow keys pan, Home or a double
// click shows everything again. The readout of the point under the pointer
// goes out through readoutChanged, also when a key moves the view under it.
//
// Over the traces it draws an Overlay of marks (SetOverlay), and a tool
// (SetTool) says what a left drag or click does besides: an integration,
// baseline or noise tool drags a span (spanSelected), the pivot and peak
// tools pick a point (pointPicked). In every tool the edges of integral and
// baseline regions can be dragged (regionEditing, regionEdited), a click on
// an integral's label or strip reports it (integralClicked), a right click
// asks for a context menu (contextRequested) and Delete or Backspace asks
// to delete the selection (deleteRequested).
#pragma once

#include <QWidget>

#include <optional>
#include <utility>

#include "plotview/annotations.h"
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

    // The marks drawn over the traces (their spans are the caller's, kept
    // alive and unchanged while shown).
    void SetOverlay(Overlay overlay);
    const Overlay& CurrentOverlay() const { return overlay_; }
    // What a left drag or click does; kZoom by default. A drag under way
    // is dropped.
    void SetTool(PlotTool tool);
    PlotTool Tool() const { return tool_; }
    // The peak mark whose tick lies nearest to widget x `px`, within 8
    // pixels, or whose label holds it; -1 if none.
    int NearestPeakMark(double px) const;
    // Pixel <-> data x and y of the current view in this widget.
    PlotMap Map() const;

    // Paints the current view into a painter's rectangle (export).
    void RenderTo(QPainter& p, const QRect& rect);
    QImage Grab();

signals:
    void readoutChanged(const QString& text);
    // A left drag of kIntegrate, kBaselineRegion or kNoiseRegion over at
    // least 3 pixels, its ends in data x (fromX <= toX) within the view.
    void spanSelected(orl::PlotTool tool, double fromX, double toX);
    // An edge of integral or baseline region `index` (into
    // Overlay::integrals or Overlay::regions) dragged: while it moves, and
    // once released, with the region's new ends (fromX <= toX).
    void regionEditing(orl::RegionEdit which, int index, double fromX, double toX);
    void regionEdited(orl::RegionEdit which, int index, double fromX, double toX);
    // A left click in kPivot or kSelectPeaks at data x.
    void pointPicked(orl::PlotTool tool, double x, Qt::KeyboardModifiers modifiers);
    // A right click (no drag): the data x under it and the global position.
    void contextRequested(double x, QPoint globalPos);
    // A left click on integral mark `index`'s label or strip.
    void integralClicked(int index);
    // Delete or Backspace.
    void deleteRequested();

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
    // An edge of a region mark within reach of the pointer.
    struct Edge {
        RegionEdit which = RegionEdit::kIntegral;
        int index = -1;
        bool to = false;  // the mark's `to` end (else its `from`)
    };
    void Changed();
    // The font metrics the plot is drawn with.
    QFontMetrics Metrics() const;
    // The edge within 4 pixels of `pos` in the plot area, nearest first.
    std::optional<Edge> EdgeAt(QPointF pos) const;
    // The integral mark whose label or strip holds `pos`, or -1.
    int IntegralAt(QPointF pos) const;
    // The data x of widget x `px` held within the plot area.
    double AreaX(double px) const;
    // Moves the dragged edge to widget x `px`; returns the mark's ends.
    std::pair<double, double> MoveEdge(double px);
    // What a left click at `pos` does besides an integral mark's.
    void LeftClick(QPointF pos, Qt::KeyboardModifiers modifiers);
    // The cursor over `pos` while no button is held.
    void HoverCursor(QPointF pos);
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
    // A right press that has not moved beyond a click yet.
    bool rightClick_ = false;
    // A tool's span being dragged, and an edge being dragged.
    bool spanning_ = false;
    // A left press of kPivot or kSelectPeaks: a click on release.
    bool clicking_ = false;
    bool resizeCursor_ = false;
    std::optional<Edge> edge_;
    bool edgeMoved_ = false;
    Overlay overlay_;
    PlotTool tool_ = PlotTool::kZoom;
    double panXmin_ = 0, panXmax_ = 0, panYmin_ = 0, panYmax_ = 0;
    // The y range of the last fit: what y zooms out from.
    double homeYmin_ = -1, homeYmax_ = 1;
    QPointF pointer_;
    bool pointerInside_ = false;
};

}  // namespace orl
