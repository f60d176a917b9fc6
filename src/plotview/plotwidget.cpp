/*
 * A widget that turns wheel, mouse and key input into changes of the shown range, a reference mark
 * or signals, and repaints through RenderInspectView. A press chooses one gesture by setting
 * edge_, banding_, spanning_, clicking_ or panning_; moves and the release then act on that
 * choice. Zooms and pans pass their new range through ZoomRange or FitRange, with limits taken
 * from the view before the change. ResetView instead fits the range anew and records the y range
 * that those limits are measured from.
 */
#include "plotview/plotwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "plotview/overlaypaint.h"

namespace orl {

namespace {

// A press that moves less than this is a click, not a rectangle.
constexpr double kDragPixels = 5.0;
// A tool's span or a right press moving less than this is a click.
constexpr double kClickPixels = 3.0;
// How near the pointer takes a region's edge, and a peak's tick.
constexpr double kEdgePixels = 4.0;
constexpr double kPeakPixels = 8.0;

// The narrowest view is this many ulps of its centre wide: doubles closer
// together draw as steps, and tick labels need room to differ.
constexpr double kFloorUlps = 32.0;
// The widest view is this many times the span of the whole data; zooming
// back in from there keeps the centre to well within a pixel.
constexpr double kZoomOutLimit = 1048576.0;

// The gap from |x| to the next double away from zero.
double Ulp(double x) {
    // At the largest double the next one up is infinity, so the gap below is taken instead.
    x = std::abs(x);
    const double up = std::nextafter(x, std::numeric_limits<double>::infinity());
    return std::isfinite(up) ? up - x : x - std::nextafter(x, 0.0);
}

bool SpanTool(PlotTool t) {
    return t == PlotTool::kIntegrate || t == PlotTool::kBaselineRegion ||
           t == PlotTool::kNoiseRegion;
}

// The width is tested too, since two finite ends can be too far apart: the width of -1e308 to
// 1e308 overflows to infinity.
bool Sane(double lo, double hi) { return std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::isfinite(hi - lo); }

// What a view range on one axis is kept within.
struct Limits {
    double refLo = 0, refHi = 1;  // a sane range to fall back on
    double step = 0;              // the narrowest span besides the ulp floor
    double maxSpan = 1;
    double lowest = -1, highest = 1;

    // The ulp floor grows with the distance from 0: around 1.0 it is 32 steps of 2.2e-16, about
    // 7.1e-15, and around 1000 about 3.6e-12.
    double MinSpan(double centre) const { return std::max(kFloorUlps * Ulp(centre), step); }
};

// The limits for a view now at [lo, hi] whose whole data span [refLo,
// refHi]: up to kZoomOutLimit times that span wide and as far out, within
// kViewLimit. A view already beyond that may stay where it is, but goes no
// further.
Limits LimitsFor(double refLo, double refHi, double step, double lo, double hi) {
    Limits l;
    if (!Sane(refLo, refHi)) {
        refLo = 0;
        refHi = 1;
    }
    l.refLo = refLo;
    l.refHi = refHi;
    // For data from 0 to 2 the reach is 2097152, so the view may lie between -2097152 and 2097154
    // and be 2097152 wide. A reach that overflows to infinity is cut to kViewLimit by the next two
    // lines.
    const double reach = kZoomOutLimit * (refHi - refLo);
    l.lowest = std::max(-kViewLimit, refLo - reach);
    l.highest = std::min(kViewLimit, refHi + reach);
    l.maxSpan = std::min(reach, l.highest - l.lowest);
    if (Sane(lo, hi)) {
        l.lowest = std::min(l.lowest, lo);
        l.highest = std::max(l.highest, hi);
        l.maxSpan = std::max(l.maxSpan, hi - lo);
    }
    l.step = std::isfinite(step) ? std::min(std::abs(step), l.maxSpan) : 0.0;
    return l;
}

// Moves [lo, hi] inside [lowest, highest] without changing its width.
void KeepInside(double& lo, double& hi, const Limits& l) {
    // With limits of -10 and 10, -13 to -5 becomes -10 to -2. A range wider than the limits is cut
    // to them by the min and max.
    if (lo < l.lowest) {
        hi = std::min(l.highest, hi + (l.lowest - lo));
        lo = l.lowest;
    }
    if (hi > l.highest) {
        lo = std::max(l.lowest, lo - (hi - l.highest));
        hi = l.highest;
    }
}

// Scales the range [lo, hi] by `factor` about the value `anchor`, which
// keeps its place.
void ScaleAbout(double& lo, double& hi, double anchor, double factor) {
    lo = anchor + (lo - anchor) * factor;
    hi = anchor + (hi - anchor) * factor;
}

// Scales [lo, hi] by `factor` about `anchor` within the limits: a zoom that
// would pass the floor or the ceiling stops there (and one that starts past
// it does nothing).
void ZoomRange(double& lo, double& hi, double anchor, double factor, const Limits& l) {
    if (!Sane(lo, hi)) {
        lo = l.refLo;
        hi = l.refHi;
    }
    const double span = hi - lo;
    if (!std::isfinite(anchor)) anchor = lo + span / 2;
    double want = span * factor;
    if (factor > 1) {
        // The outer max keeps a view already wider than the ceiling from shrinking on a zoom out;
        // the min below does the same for a view under the floor on a zoom in.
        want = std::max(span, std::min(want, l.maxSpan));
    } else if (factor < 1) {
        // The middle the view would have after the zoom, since the floor depends on where the view
        // ends up. For 0 to 10 about 2 with factor 0.5 it is 3.5, the middle of 1 to 6.
        const double centre = anchor + (lo + span / 2 - anchor) * factor;
        want = std::min(span, std::max(want, l.MinSpan(centre)));
    }
    const double f = want / span;
    // A zoom already stopped by a limit gives f = 1 and a NaN factor gives NaN; the range stays as
    // it is in both cases.
    if (!(f != 1.0) || !std::isfinite(f)) return;
    ScaleAbout(lo, hi, anchor, f);
    KeepInside(lo, hi, l);
}

// Fits a range chosen by other means (a rectangle, a drag) into the
// limits: widened to the floor or narrowed to the ceiling about its middle,
// then moved inside.
void FitRange(double& lo, double& hi, const Limits& l) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = l.refLo;
        hi = l.refHi;
    }
    if (hi < lo) std::swap(lo, hi);
    // Halved before adding, so two large ends do not overflow.
    const double mid = lo / 2 + hi / 2;
    const double span = hi - lo;
    const double floor = l.MinSpan(mid);
    if (!(span >= floor)) {
        lo = mid - floor / 2;
        hi = lo + floor;
    } else if (span > l.maxSpan) {
        lo = mid - l.maxSpan / 2;
        hi = lo + l.maxSpan;
    }
    KeepInside(lo, hi, l);
}

}  // namespace

InspectPlot::InspectPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InspectPlot"));
    // Move events then come without a button held, which the readout and the resize cursor need.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // At this size the plot area is still 112 x 96, so clamps to its edges have a valid range and
    // divisions by its size a divisor above 0.
    setMinimumSize(200, 150);
}

void InspectPlot::SetTraces(TraceList traces, bool refit) {
    traces_ = std::move(traces);
    const Trace* lead = LeadTrace(traces_);
    const bool empty = !lead;
    // Cleared first, because the next tests read the lead, which is null here. The reference is
    // kept by index: if the new lead has that sample, the mark stays on it and moves to its x.
    if (empty) refIndex_ = -1;
    if (refIndex_ >= 0 && static_cast<std::size_t>(refIndex_) >= lead->size()) refIndex_ = -1;
    view_.hasRef = refIndex_ >= 0;
    if (view_.hasRef) view_.refX = lead->X(static_cast<std::size_t>(refIndex_));
    // Nothing shown keeps no zoom of what was shown before.
    if (refit || empty) ResetView();
    else Changed();
}

void InspectPlot::ResetView() {
    FitView(traces_, view_);
    // The y limits of later zooms and pans are measured from this range, not from the data; it
    // stays as it is when SetTraces does not refit.
    homeYmin_ = view_.ymin;
    homeYmax_ = view_.ymax;
    Changed();
}

void InspectPlot::Changed() { update(); }

PlotMap InspectPlot::Map() const { return PlotMap(PlotArea(rect()), view_); }

namespace {

// The limits of x: the extent of the traces' samples, and the finest
// sample step among them.
Limits XLimitsOf(const TraceList& traces, double lo, double hi) {
    const Trace* lead = LeadTrace(traces);
    if (!lead) return LimitsFor(0, 1, 0, lo, hi);
    ViewState whole;
    FitX(traces, whole);
    double step = lead->dx;
    for (const Trace& t : traces)
        if (t.size() > 0 && std::abs(t.dx) < std::abs(step)) step = t.dx;
    return LimitsFor(whole.xmin, whole.xmax, step, lo, hi);
}

// The index of the sample of `t` nearest to x (clamped to its samples).
std::size_t NearestIndex(const Trace& t, double x) {
    // With x0 = 0 and dx = 0.5, x = 1.3 gives 2.6 and so sample 3. NaN and negative results fail
    // the test below and give 0; the min comes before the cast so that the number fits. The trace
    // must have a sample, or size() - 1 wraps.
    const double i = std::round((x - t.x0) / t.dx);
    if (!(i > 0)) return 0;
    return static_cast<std::size_t>(std::min(i, static_cast<double>(t.size() - 1)));
}

}  // namespace

void InspectPlot::ZoomX(double factor, double anchorPx) {
    // The anchor is read from the current map before the range changes, so the value under the
    // pointer stays under it unless a limit moves the view.
    ZoomRange(view_.xmin, view_.xmax, Map().XAt(anchorPx), factor,
              XLimitsOf(traces_, view_.xmin, view_.xmax));
    Changed();
}

void InspectPlot::ZoomY(double factor, double anchorPy) {
    ZoomRange(view_.ymin, view_.ymax, Map().YAt(anchorPy), factor,
              LimitsFor(homeYmin_, homeYmax_, 0, view_.ymin, view_.ymax));
    Changed();
}

void InspectPlot::ZoomXAboutCentre(double factor) {
    ZoomRange(view_.xmin, view_.xmax, view_.xmin + (view_.xmax - view_.xmin) / 2, factor,
              XLimitsOf(traces_, view_.xmin, view_.xmax));
    Changed();
}

void InspectPlot::PanX(double fraction) {
    // Taken before the shift: LimitsFor widens the limits to include the range it is given, so a
    // shifted range would pass its own limits.
    const Limits l = XLimitsOf(traces_, view_.xmin, view_.xmax);
    double d = (view_.xmax - view_.xmin) * fraction;
    // A positive fraction moves towards the right of the screen, which is towards lower values on
    // a reversed axis.
    if (view_.Reversed()) d = -d;
    view_.xmin += d;
    view_.xmax += d;
    FitRange(view_.xmin, view_.xmax, l);
    Changed();
}

void InspectPlot::PanY(double fraction) {
    const Limits l = LimitsFor(homeYmin_, homeYmax_, 0, view_.ymin, view_.ymax);
    const double d = (view_.ymax - view_.ymin) * fraction;
    view_.ymin += d;
    view_.ymax += d;
    FitRange(view_.ymin, view_.ymax, l);
    Changed();
}

long long InspectPlot::IndexAt(double px) const {
    const Trace* lead = LeadTrace(traces_);
    if (!lead) return -1;
    return static_cast<long long>(NearestIndex(*lead, Map().XAt(px)));
}

QString InspectPlot::ReadoutAt(double px) const {
    const long long i = IndexAt(px);
    if (i < 0) return QString();
    const Trace& s = *LeadTrace(traces_);
    const XUnit unit = XUnitFor(view_);
    const bool time = view_.axis == XAxisKind::Time;
    const auto xText = [&](double x) { return Num(view_.DisplayX(x) * unit.scale) + QLatin1Char(' ') + unit.name; };
    // A trace's value at its sample nearest to the lead's sample k (on the
    // lead's own grid: sample k itself).
    const auto at = [&](const Trace& t, std::size_t k) {
        // On the lead's own grid the index is used as it is, which spares a rounding trip through
        // x. A shorter or differently spaced trace shows its nearest sample, so past its end its
        // last value repeats.
        const bool sameGrid = t.x0 == s.x0 && t.dx == s.dx && k < t.size();
        return t.Y(sameGrid ? k : NearestIndex(t, s.X(k)));
    };
    const auto listed = [](const Trace& t) { return (t.shown || t.alwaysInReadout) && t.size() > 0; };
    const std::size_t k = static_cast<std::size_t>(i);
    QString text = QStringLiteral("#%1  %2 = %3").arg(i).arg(time ? QStringLiteral("t") : QStringLiteral("f"), xText(s.X(k)));
    for (const Trace& t : traces_)
        if (listed(t)) text += QStringLiteral("  %1 = %2").arg(t.name, Num(at(t, k)));
    if (refIndex_ >= 0) {
        const std::size_t r = static_cast<std::size_t>(refIndex_);
        // Taking the difference after conversion lets the carrier's shift cancel on a ppm axis,
        // which leaves the plain distance from the reference.
        const double dxv = view_.DisplayX(s.X(k)) - view_.DisplayX(s.X(r));
        text += QStringLiteral("  |  %1%2 = %3 %4")
                    .arg(QChar(0x0394), time ? QStringLiteral("t") : QStringLiteral("f"), Num(dxv * unit.scale), unit.name);
        for (const Trace& t : traces_)
            if (listed(t)) text += QStringLiteral("  %1%2 = %3").arg(QChar(0x0394), t.name, Num(at(t, k) - at(t, r)));
    }
    return text;
}

void InspectPlot::SetReference(long long index) {
    const Trace* lead = LeadTrace(traces_);
    refIndex_ = lead && index >= 0 && static_cast<std::size_t>(index) < lead->size() ? index : -1;
    view_.hasRef = refIndex_ >= 0;
    if (view_.hasRef) view_.refX = lead->X(static_cast<std::size_t>(refIndex_));
    update();
}

void InspectPlot::SetOverlay(Overlay overlay) {
    overlay_ = std::move(overlay);
    // An edge drag goes on while its mark is still there.
    if (edge_) {
        // edge_ holds an index into the old list, and MoveEdge uses it unchecked, so it must fit
        // the new one.
        const std::size_t n = edge_->which == RegionEdit::kIntegral ? overlay_.integrals.size()
                                                                    : overlay_.regions.size();
        if (static_cast<std::size_t>(edge_->index) >= n) edge_.reset();
    }
    update();
}

void InspectPlot::SetTool(PlotTool tool) {
    tool_ = tool;
    // Drops a left-button gesture under way, so its release does not act with the new tool. A
    // right-button pan goes on.
    banding_ = spanning_ = clicking_ = false;
    edge_.reset();
    view_.band = QRectF();
    update();
}

QFontMetrics InspectPlot::Metrics() const {
    // As the buffer's painter has it: the default font on an image.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(PlotFont(p.font()));
    return p.fontMetrics();
}

double InspectPlot::AreaX(double px) const {
    const QRectF area = PlotArea(rect());
    return Map().XAt(std::clamp(px, area.left(), area.right()));
}

int InspectPlot::NearestPeakMark(double px) const {
    const PlotMap m = Map();
    const double lo = std::min(view_.xmin, view_.xmax), hi = std::max(view_.xmin, view_.xmax);
    int best = -1;
    double bestDistance = kPeakPixels;
    for (std::size_t i = 0; i < overlay_.peaks.size(); ++i) {
        const double x = overlay_.peaks[i].x;
        if (!(x >= lo && x <= hi)) continue;
        const double d = std::abs(m.Px(x) - px);
        if (d <= bestDistance) {
            if (d == bestDistance && best >= 0) continue;
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

std::optional<InspectPlot::Edge> InspectPlot::EdgeAt(QPointF pos) const {
    const QRectF area = PlotArea(rect());
    if (pos.y() < area.top() || pos.y() > area.bottom() || pos.x() < area.left() - kEdgePixels ||
        pos.x() > area.right() + kEdgePixels)
        return std::nullopt;
    const PlotMap m = Map();
    std::optional<Edge> best;
    double bestDistance = kEdgePixels;
    const auto consider = [&](RegionEdit which, std::size_t index, double from, double to) {
        for (const bool isTo : {false, true}) {
            const double x = isTo ? to : from;
            if (!std::isfinite(x)) continue;
            const double d = std::abs(m.Px(x) - pos.x());
            // At equal distance the first one considered stays: integrals before regions and
            // `from` before `to`. For a region without width that means `from` is the edge taken.
            if (d <= bestDistance && (!best || d < bestDistance)) {
                best = Edge{which, static_cast<int>(index), isTo};
                bestDistance = d;
            }
        }
    };
    for (std::size_t i = 0; i < overlay_.integrals.size(); ++i)
        consider(RegionEdit::kIntegral, i, overlay_.integrals[i].from, overlay_.integrals[i].to);
    for (std::size_t i = 0; i < overlay_.regions.size(); ++i)
        if (overlay_.regions[i].kind == RegionKind::kBaseline)
            consider(RegionEdit::kBaseline, i, overlay_.regions[i].from, overlay_.regions[i].to);
    return best;
}

int InspectPlot::IntegralAt(QPointF pos) const {
    if (overlay_.integrals.empty() || !LeadTrace(traces_)) return -1;
    const PlotMap m = Map();
    const IntegralLayout layout = LayOutIntegrals(overlay_.integrals, m, Metrics());
    // Labels come first, so a label lying over another integral's strip still picks its own
    // integral.
    for (const IntegralLabel& l : layout.labels)
        if (l.box.adjusted(-2, -2, 2, 2).contains(pos)) return l.integral;
    if (pos.y() < layout.stripTop || pos.y() > m.area.bottom()) return -1;
    // The narrowest region under the pointer: one inside another stays reachable.
    int best = -1;
    double narrowest = HUGE_VAL;
    for (std::size_t i = 0; i < overlay_.integrals.size(); ++i) {
        const IntegralMark& g = overlay_.integrals[i];
        const double x1 = m.Px(g.from), x2 = m.Px(g.to);
        const double l = std::min(x1, x2), r = std::max(x1, x2);
        // With strips from 100 to 300 and 150 to 200, a pointer at 170 picks the second. The extra
        // pixel on each side keeps a very narrow region reachable.
        if (pos.x() >= l - 1 && pos.x() <= r + 1 && r - l < narrowest) {
            best = static_cast<int>(i);
            narrowest = r - l;
        }
    }
    return best;
}

// Sets the dragged end in the widget's own overlay and returns both ends in order. Needs edge_ set
// with a valid index. The stored ends may cross, so the same end stays under the pointer: from 2
// and to 5, with `to` dragged to 1, are stored as 2 and 1 and returned as 1 and 2.
std::pair<double, double> InspectPlot::MoveEdge(double px) {
    const double x = AreaX(px);
    double* from = nullptr;
    double* to = nullptr;
    if (edge_->which == RegionEdit::kIntegral) {
        IntegralMark& g = overlay_.integrals[static_cast<std::size_t>(edge_->index)];
        from = &g.from;
        to = &g.to;
    } else {
        RegionMark& r = overlay_.regions[static_cast<std::size_t>(edge_->index)];
        from = &r.from;
        to = &r.to;
    }
    (edge_->to ? *to : *from) = x;
    return {std::min(*from, *to), std::max(*from, *to)};
}

void InspectPlot::LeftClick(QPointF pos, Qt::KeyboardModifiers modifiers) {
    // An integral's label or strip takes the click whatever the tool; the tool decides only about
    // the rest, where the span tools do nothing.
    const int integral = IntegralAt(pos);
    if (integral >= 0) {
        emit integralClicked(integral);
        return;
    }
    if (tool_ == PlotTool::kZoom) {
        SetReference(IndexAt(pos.x()));
    } else if (tool_ == PlotTool::kPivot) {
        emit pointPicked(tool_, Map().XAt(pos.x()), modifiers);
    } else if (tool_ == PlotTool::kSelectPeaks) {
        // A click on a peak's label picks that peak's top.
        double x = Map().XAt(pos.x());
        const QFontMetrics fm = Metrics();
        // The label boxes are not stored by the drawing, so the layout is built again here from
        // the peaks, the current map and the legend's left limit. Where boxes overlap, the last
        // match is taken.
        const std::vector<PeakLabel> labels =
            LayOutPeakLabels(overlay_.peaks, Map(), fm,
                             plotview::PeakLabelRight(PlotArea(rect()), traces_, view_, fm));
        for (const PeakLabel& l : labels)
            if (l.box.adjusted(-1, -1, 1, 1).contains(pos))
                x = overlay_.peaks[static_cast<std::size_t>(l.peak)].x;
        emit pointPicked(tool_, x, modifiers);
    }
}

void InspectPlot::HoverCursor(QPointF pos) {
    const bool onEdge = EdgeAt(pos).has_value();
    // resizeCursor_ has to match the cursor in place, so code that sets or clears the cursor
    // elsewhere must reset it, or this early return would leave the cursor unchanged.
    if (onEdge == resizeCursor_) return;
    resizeCursor_ = onEdge;
    if (onEdge)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void InspectPlot::RenderTo(QPainter& p, const QRect& rect) {
    // Works on a copy, so a rubber band being dragged stays in view_ but out of this picture.
    ViewState v = view_;
    v.band = QRectF();
    RenderInspectView(p, rect, traces_, v, scratch_, overlay_);
}

QImage InspectPlot::Grab() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    RenderTo(p, image.rect());
    return image;
}

void InspectPlot::paintEvent(QPaintEvent*) {
    // Drawn into a reused image first: dense traces are filled straight into
    // its pixels, faster than through the widget's painter.
    const qreal dpr = devicePixelRatioF();
    // The buffer is in device pixels while drawing uses widget coordinates: 400 x 300 at a ratio
    // of 1.5 gives 600 x 450. A new QImage starts with ratio 1, so the ratio is set on each paint.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (buffer_.size() != pixels) buffer_ = QImage(pixels, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(dpr);
    try {
        // The painter ends with this block, also when an exception leaves it, so buffer_ is free
        // to be filled or drawn afterwards.
        QPainter b(&buffer_);
        RenderInspectView(b, rect(), traces_, view_, scratch_, overlay_);
    } catch (const std::exception&) {
        buffer_.fill(Qt::white);  // out of memory for the drawing buffers: a blank plot
    }
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

void InspectPlot::wheelEvent(QWheelEvent* e) {
    int delta = e->angleDelta().y();
    if (delta == 0) delta = e->angleDelta().x();  // Shift may turn the wheel sideways
    if (delta == 0) return;
    // One notch (120) halves the range; scrolling back doubles it.
    const double factor = std::pow(0.5, delta / 120.0);
    const QPointF pos = e->position();
    if (e->modifiers() & Qt::ShiftModifier)
        ZoomY(factor, pos.y());
    else
        ZoomX(factor, pos.x());
    TrackPointer(pos);
    emit readoutChanged(ReadoutAt(pos.x()));
    e->accept();
}

void InspectPlot::mousePressEvent(QMouseEvent* e) {
    pressPos_ = e->position();
    if (e->button() == Qt::LeftButton) {
        banding_ = spanning_ = clicking_ = false;
        panning_ = rightClick_ = false;
        edgeMoved_ = false;
        // An edge within reach goes before the tool. Exactly one of the four left-button gestures
        // is chosen here.
        edge_ = EdgeAt(pressPos_);
        if (edge_)
            setCursor(Qt::SizeHorCursor);
        else if (tool_ == PlotTool::kZoom)
            banding_ = true;
        else if (SpanTool(tool_))
            spanning_ = true;
        else
            clicking_ = true;
    } else if (e->button() == Qt::RightButton) {
        panning_ = true;
        rightClick_ = true;
        banding_ = spanning_ = clicking_ = false;
        edge_.reset();
        view_.band = QRectF();
        // The pan is worked out from the range at the press, so rounding and stops at a limit do
        // not add up over many moves.
        panXmin_ = view_.xmin;
        panXmax_ = view_.xmax;
        panYmin_ = view_.ymin;
        panYmax_ = view_.ymax;
        setCursor(Qt::ClosedHandCursor);
    }
    e->accept();
}

void InspectPlot::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    // Once the pointer has gone too far the press stays a pan, even if it comes back to where it
    // started.
    if (rightClick_ && QLineF(pressPos_, pos).length() > kClickPixels) rightClick_ = false;
    if (edge_) {
        // Until x changes the edge keeps its exact value; moving it to the press position would
        // shift it by up to 4 pixels.
        if (pos.x() != pressPos_.x()) edgeMoved_ = true;
        if (edgeMoved_) {
            const auto [from, to] = MoveEdge(pos.x());
            update();
            emit regionEditing(edge_->which, edge_->index, from, to);
        }
    } else if (banding_) {
        view_.band = QRectF(pressPos_, pos).normalized();
        update();
    } else if (spanning_) {
        const QRectF area = PlotArea(rect());
        const double a = std::clamp(pressPos_.x(), area.left(), area.right());
        const double b = std::clamp(pos.x(), area.left(), area.right());
        view_.band =
            QRectF(QPointF(std::min(a, b), area.top()), QPointF(std::max(a, b), area.bottom()));
        update();
    } else if (panning_ && !rightClick_) {
        const QRectF area = PlotArea(rect());
        // The content follows the pointer: in an area 312 wide showing 0 to 10, a drag of 31.2
        // pixels to the right shows -1 to 9, or 1 to 11 on a reversed axis.
        double dx = (pos.x() - pressPos_.x()) / area.width() * (panXmax_ - panXmin_);
        if (view_.Reversed()) dx = -dx;
        const double dy = (pos.y() - pressPos_.y()) / area.height() * (panYmax_ - panYmin_);
        view_.xmin = panXmin_ - dx;
        view_.xmax = panXmax_ - dx;
        view_.ymin = panYmin_ + dy;
        view_.ymax = panYmax_ + dy;
        // The limits come from the range at the press, so they do not widen with the moving view.
        FitRange(view_.xmin, view_.xmax, XLimitsOf(traces_, panXmin_, panXmax_));
        FitRange(view_.ymin, view_.ymax, LimitsFor(homeYmin_, homeYmax_, 0, panYmin_, panYmax_));
        Changed();
    } else if (!panning_ && !(e->buttons() & Qt::LeftButton)) {
        HoverCursor(pos);
    }
    TrackPointer(pos);
    emit readoutChanged(ReadoutAt(pos.x()));
}

void InspectPlot::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    if (edge_ && e->button() == Qt::LeftButton) {
        // Copied because edge_ is cleared before the signals go out, and a receiver may set a new
        // overlay. MoveEdge still needs edge_, so it runs before the reset.
        const Edge edge = *edge_;
        const bool moved = edgeMoved_ || pos.x() != pressPos_.x();
        const std::pair<double, double> ends =
            moved ? MoveEdge(pos.x()) : std::pair<double, double>();
        edge_.reset();
        resizeCursor_ = false;
        unsetCursor();
        HoverCursor(pos);
        if (moved) {
            update();
            emit regionEdited(edge.which, edge.index, ends.first, ends.second);
        } else {
            LeftClick(pos, e->modifiers());
        }
    } else if (spanning_ && e->button() == Qt::LeftButton) {
        spanning_ = false;
        view_.band = QRectF();
        update();
        const QRectF area = PlotArea(rect());
        const double a = std::clamp(pressPos_.x(), area.left(), area.right());
        const double b = std::clamp(pos.x(), area.left(), area.right());
        // Enough sideways movement makes a span, and a press that hardly moved in any direction is
        // a click. A mostly vertical drag does nothing.
        if (std::abs(b - a) >= kClickPixels) {
            const double x1 = AreaX(a), x2 = AreaX(b);
            emit spanSelected(tool_, std::min(x1, x2), std::max(x1, x2));
        } else if (QLineF(pressPos_, pos).length() < kClickPixels) {
            LeftClick(pos, e->modifiers());
        }
    } else if (clicking_ && e->button() == Qt::LeftButton) {
        clicking_ = false;
        if (QLineF(pressPos_, pos).length() < kClickPixels) LeftClick(pos, e->modifiers());
    } else if (banding_ && e->button() == Qt::LeftButton) {
        banding_ = false;
        view_.band = QRectF();
        const QRectF r = QRectF(pressPos_, pos).normalized();
        if (r.width() >= kDragPixels && r.height() >= kDragPixels) {
            // Map and limits are taken before view_ is written, since all four ends below have to
            // be read on the old scale.
            const PlotMap m = Map();
            const Limits xl = XLimitsOf(traces_, view_.xmin, view_.xmax);
            const Limits yl = LimitsFor(homeYmin_, homeYmax_, 0, view_.ymin, view_.ymax);
            const double x1 = m.XAt(r.left()), x2 = m.XAt(r.right());
            view_.xmin = std::min(x1, x2);
            view_.xmax = std::max(x1, x2);
            view_.ymin = m.YAt(r.bottom());
            view_.ymax = m.YAt(r.top());
            FitRange(view_.xmin, view_.xmax, xl);
            FitRange(view_.ymin, view_.ymax, yl);
            Changed();
        } else if (r.width() < kDragPixels && r.height() < kDragPixels) {
            LeftClick(pos, e->modifiers());
        } else {
            // Long in one direction only, this is neither a rectangle nor a click, so the band is
            // just erased.
            update();
        }
    } else if (panning_ && e->button() == Qt::RightButton) {
        panning_ = false;
        unsetCursor();
        resizeCursor_ = false;
        if (rightClick_) {
            // The pointer stayed within kClickPixels, so the press counts as a click and the view
            // has not moved.
            rightClick_ = false;
            emit contextRequested(Map().XAt(pos.x()), e->globalPosition().toPoint());
        }
    }
    TrackPointer(pos);
    emit readoutChanged(ReadoutAt(pos.x()));
}

void InspectPlot::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // The first click of the pair has already been handled by its own release. Clearing the
        // gestures leaves the closing release nothing to do.
        banding_ = spanning_ = clicking_ = false;
        edge_.reset();
        view_.band = QRectF();
        ResetView();
        TrackPointer(e->position());
        emit readoutChanged(ReadoutAt(e->position().x()));
    }
}

void InspectPlot::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left: PanX(-0.1); break;
        case Qt::Key_Right: PanX(0.1); break;
        case Qt::Key_Up: PanY(0.1); break;
        case Qt::Key_Down: PanY(-0.1); break;
        case Qt::Key_Home: ResetView(); break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: ZoomXAboutCentre(0.5); break;
        case Qt::Key_Minus: ZoomXAboutCentre(2.0); break;
        case Qt::Key_Escape: SetReference(-1); break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            emit deleteRequested();
            break;
        // Returns before accept(), so keys without a use here go on to the parent widget.
        default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
    // The point under the pointer has changed under it.
    if (pointerInside_) emit readoutChanged(ReadoutAt(pointer_.x()));
}

void InspectPlot::TrackPointer(QPointF pos) {
    pointer_ = pos;
    // During a drag the widget also gets moves from outside its bounds, so having a position does
    // not mean the pointer is inside.
    pointerInside_ = rect().contains(pos.toPoint());
}

void InspectPlot::enterEvent(QEnterEvent* e) { TrackPointer(e->position()); }

void InspectPlot::leaveEvent(QEvent*) {
    pointerInside_ = false;
    emit readoutChanged(QString());
}

}  // namespace orl
