/*
 * Shows one data series in a view that mouse, wheel and keys move, and reports the values under
 * the pointer as text. The visible ranges, the reference mark and the rubber band live in view_;
 * the gestures that change a range edit it and then call Changed(), which schedules a repaint and
 * emits viewChanged(). Pixels turn into data values through the PlotMap that Map() builds from the
 * current size and view. The series is held by pointer, not copied, so the caller must keep it
 * alive or set another one, or null, first.
 */
#include "inspect/plotwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orl {

namespace {

// A press that moves less than this is a click, not a rectangle.
constexpr double kDragPixels = 5.0;

}  // namespace

InspectPlot::InspectPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InspectPlot"));
    // Without tracking, move events arrive only while a button is held, and the readout would not
    // follow a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background, so paintEvent() must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

// Also serves when the same series object has new content: the reference index is kept while it is
// still in range, and its x is computed again.
void InspectPlot::SetSeries(const PlotSeries* series, bool refit) {
    // A reference point belongs to the series it was set on.
    if (series != series_) refIndex_ = -1;
    series_ = series;
    if (!series_ || series_->count == 0) refIndex_ = -1;
    // Reached with a non-negative index only if series_ is set, as the line above clears it
    // otherwise. Index 500 is dropped when the count falls to 400.
    if (refIndex_ >= 0 && static_cast<std::size_t>(refIndex_) >= series_->count) refIndex_ = -1;
    view_.hasRef = refIndex_ >= 0;
    if (view_.hasRef) view_.refX = series_->X(static_cast<std::size_t>(refIndex_));
    if (refit) ResetView();
    else Changed();
}

void InspectPlot::ResetView() {
    if (series_) FitView(*series_, view_);
    Changed();
}

void InspectPlot::Changed() {
    update();
    emit viewChanged();
}

// Built anew on each call, so a map taken before view_ changes still describes the old view.
PlotMap InspectPlot::Map() const { return PlotMap(PlotArea(rect()), view_); }

namespace {

// Scales the range [lo, hi] by `factor` about the value `anchor`, which
// keeps its place.
void ScaleAbout(double& lo, double& hi, double anchor, double factor) {
    // With anchor 25 and factor 0.5, [0, 100] becomes [12.5, 62.5]: 25 lies a quarter of the way
    // along both.
    lo = anchor + (lo - anchor) * factor;
    hi = anchor + (hi - anchor) * factor;
}

}  // namespace

void InspectPlot::ZoomX(double factor, double anchorPx) {
    // The anchor is worked out before ScaleAbout() touches the range, so it is the value now under
    // that pixel.
    ScaleAbout(view_.xmin, view_.xmax, Map().XAt(anchorPx), factor);
    Changed();
}

void InspectPlot::ZoomY(double factor, double anchorPy) {
    ScaleAbout(view_.ymin, view_.ymax, Map().YAt(anchorPy), factor);
    Changed();
}

void InspectPlot::PanX(double fraction) {
    double d = (view_.xmax - view_.xmin) * fraction;
    // On a reversed axis larger values lie to the left, so the sign flips to keep a positive
    // fraction moving the view right on screen. For 0 to 10 and 0.1 the result is 1 to 11, or -1
    // to 9 when reversed.
    if (view_.Reversed()) d = -d;
    view_.xmin += d;
    view_.xmax += d;
    Changed();
}

void InspectPlot::PanY(double fraction) {
    const double d = (view_.ymax - view_.ymin) * fraction;
    view_.ymin += d;
    view_.ymax += d;
    Changed();
}

// Gives the point nearest to the pixel, held within the series, or -1 when there is none. With x0
// = 0 and dx = 2, x = 5.1 gives round(2.55) = 3.
long long InspectPlot::IndexAt(double px) const {
    if (!series_ || series_->count == 0) return -1;
    const double x = Map().XAt(px);
    const double i = std::round((x - series_->x0) / series_->dx);
    // Written as a negation so that NaN also ends up at 0.
    if (!(i > 0)) return 0;
    const double last = static_cast<double>(series_->count - 1);
    // The limit is applied while the value is still a double, since casting one too large for long
    // long is undefined.
    return static_cast<long long>(std::min(i, last));
}

QString InspectPlot::ReadoutAt(double px) const {
    const long long i = IndexAt(px);
    if (i < 0) return QString();
    const PlotSeries& s = *series_;
    const XUnit unit = XUnitFor(view_);
    const bool time = view_.axis == XAxisKind::Time;
    const auto xText = [&](double x) { return Num(view_.DisplayX(x) * unit.scale) + QLatin1Char(' ') + unit.name; };
    const auto at = [&](std::span<const double> a, long long k) {
        return a.empty() ? 0.0 : a[static_cast<std::size_t>(k)];
    };
    const std::size_t k = static_cast<std::size_t>(i);
    QString text = QStringLiteral("#%1  %2 = %3").arg(i).arg(time ? QStringLiteral("t") : QStringLiteral("f"), xText(s.X(k)));
    struct Field {
        const QString& name;
        std::span<const double> values;
        bool shown;
    };
    // The time view lists each trace that has values, even one switched off; the spectrum follows
    // the show flags and leaves out the imaginary part.
    const Field fields[] = {{view_.reName, s.re, time || view_.showRe},
                            {view_.imName, s.im, time},
                            {view_.absName, s.abs, time || view_.showAbs}};
    for (const Field& f : fields)
        if (f.shown && !f.values.empty()) text += QStringLiteral("  %1 = %2").arg(f.name, Num(at(f.values, i)));
    if (refIndex_ >= 0) {
        // Differences are the point under the pointer minus the reference point, taken between
        // stored samples and not between pixel positions.
        const double dxv = view_.DisplayX(s.X(k)) - view_.DisplayX(s.X(static_cast<std::size_t>(refIndex_)));
        text += QStringLiteral("  |  %1%2 = %3 %4")
                    .arg(QChar(0x0394), time ? QStringLiteral("t") : QStringLiteral("f"), Num(dxv * unit.scale), unit.name);
        for (const Field& f : fields)
            if (f.shown && !f.values.empty())
                text += QStringLiteral("  %1%2 = %3")
                            .arg(QChar(0x0394), f.name, Num(at(f.values, i) - at(f.values, refIndex_)));
    }
    return text;
}

void InspectPlot::SetReference(long long index) {
    // An index outside the series, or any index without a series, clears the reference; Escape
    // relies on this by passing -1.
    refIndex_ = series_ && index >= 0 && static_cast<std::size_t>(index) < series_->count ? index : -1;
    view_.hasRef = refIndex_ >= 0;
    if (view_.hasRef) view_.refX = series_->X(static_cast<std::size_t>(refIndex_));
    update();
}

void InspectPlot::RenderTo(QPainter& p, const QRect& rect) {
    static const PlotSeries kEmpty;
    ViewState v = view_;
    // Works on a copy of the view, so a band being dragged stays on screen but out of the picture.
    v.band = QRectF();
    RenderInspectView(p, rect, series_ ? *series_ : kEmpty, v, scratch_);
}

QImage InspectPlot::Grab() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    RenderTo(p, image.rect());
    return image;
}

void InspectPlot::paintEvent(QPaintEvent*) {
    static const PlotSeries kEmpty;
    // Drawn into a reused image first: dense traces are filled straight into
    // its pixels, faster than through the widget's painter.
    const qreal dpr = devicePixelRatioF();
    // The buffer is in device pixels: 200 x 150 at a ratio of 1.5 needs 300 x 225. Setting the
    // ratio on the image lets the drawing below keep using widget coordinates.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (buffer_.size() != pixels) buffer_ = QImage(pixels, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(dpr);
    {
        // The inner scope ends this painter before the image is drawn to the widget.
        QPainter b(&buffer_);
        RenderInspectView(b, rect(), series_ ? *series_ : kEmpty, view_, scratch_);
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
    // The pointer has not moved, but another point may now lie under it.
    emit readoutChanged(ReadoutAt(pos.x()));
    e->accept();
}

void InspectPlot::mousePressEvent(QMouseEvent* e) {
    pressPos_ = e->position();
    if (e->button() == Qt::LeftButton) {
        // At most one of banding_ and panning_ is set; pressing the other button switches the
        // gesture.
        banding_ = true;
        panning_ = false;
    } else if (e->button() == Qt::RightButton) {
        panning_ = true;
        banding_ = false;
        // Each move is computed from these starting ranges and pressPos_, so rounding does not add
        // up during a drag.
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
    if (banding_) {
        view_.band = QRectF(pressPos_, pos).normalized();
        update();
    } else if (panning_) {
        const QRectF area = PlotArea(rect());
        // Dragging right by 100 of 400 pixels over 0 to 10 gives dx = 2.5 and the range -2.5 to
        // 7.5, so the trace follows the pointer.
        double dx = (pos.x() - pressPos_.x()) / area.width() * (panXmax_ - panXmin_);
        if (view_.Reversed()) dx = -dx;
        const double dy = (pos.y() - pressPos_.y()) / area.height() * (panYmax_ - panYmin_);
        view_.xmin = panXmin_ - dx;
        view_.xmax = panXmax_ - dx;
        // Pixel y grows downwards, hence the sign opposite to x.
        view_.ymin = panYmin_ + dy;
        view_.ymax = panYmax_ + dy;
        Changed();
    }
    emit readoutChanged(ReadoutAt(pos.x()));
}

void InspectPlot::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    if (banding_ && e->button() == Qt::LeftButton) {
        banding_ = false;
        view_.band = QRectF();
        const QRectF r = QRectF(pressPos_, pos).normalized();
        // Three outcomes: both sides long enough zoom, both short count as a click, and a thin
        // strip such as 60 x 3 pixels only has its band erased.
        if (r.width() >= kDragPixels && r.height() >= kDragPixels) {
            const PlotMap m = Map();
            // All four edges are read through the one map of the old view. On a reversed axis x1
            // is the larger, so min and max put them in order.
            const double x1 = m.XAt(r.left()), x2 = m.XAt(r.right());
            view_.xmin = std::min(x1, x2);
            view_.xmax = std::max(x1, x2);
            view_.ymin = m.YAt(r.bottom());
            view_.ymax = m.YAt(r.top());
            Changed();
        } else if (r.width() < kDragPixels && r.height() < kDragPixels) {
            SetReference(IndexAt(pos.x()));
        } else {
            update();
        }
    } else if (panning_ && e->button() == Qt::RightButton) {
        panning_ = false;
        unsetCursor();
    }
    emit readoutChanged(ReadoutAt(pos.x()));
}

void InspectPlot::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // The release after a double click then finds no band in progress and sets no reference
        // point.
        banding_ = false;
        view_.band = QRectF();
        ResetView();
    }
}

void InspectPlot::keyPressEvent(QKeyEvent* e) {
    const double center = PlotArea(rect()).center().x();
    switch (e->key()) {
        case Qt::Key_Left: PanX(-0.1); break;
        case Qt::Key_Right: PanX(0.1); break;
        case Qt::Key_Up: PanY(0.1); break;
        case Qt::Key_Down: PanY(-0.1); break;
        case Qt::Key_Home: ResetView(); break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: ZoomX(0.5, center); break;
        case Qt::Key_Minus: ZoomX(2.0, center); break;
        case Qt::Key_Escape: SetReference(-1); break;
        // Returns before accept(), leaving the event to the base class.
        default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

// Empty text tells listeners that there is no longer a point under the pointer.
void InspectPlot::leaveEvent(QEvent*) { emit readoutChanged(QString()); }

}  // namespace orl
