/*
 * Paints the whole plot in one call and works out the ranges it shows. RenderInspectView takes the
 * plot area from the full rectangle, builds a PlotMap from it and the ViewState, then paints in
 * layers: background, marks under the traces, grid and labels, traces, marks over them, reference
 * line, frame, legend and rubber band. That order decides what covers what. DrawTrace turns
 * samples into a polyline or column spans, with the caller's RenderScratch as working memory.
 * FitX, FitY and FitView write the ranges that a later paint reads.
 */
#include "plotview/plotrender.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <limits>

#include "plotview/axisticks.h"
#include "plotview/decimator.h"
#include "plotview/overlaypaint.h"
#include "plotview/units.h"

namespace orl {

namespace {

const QColor kTraceColours[] = {QColor(0, 90, 200), QColor(220, 70, 0), QColor(20, 140, 40)};
const QColor kGridColor(228, 228, 228);
const QColor kRefColor(150, 0, 150);

constexpr int kMarginLeft = 72, kMarginRight = 16, kMarginTop = 12, kMarginBottom = 42;
// Pixel coordinates are kept within this distance of the area: far-off
// values would only cost the rasteriser time.
constexpr double kFar = 1e5;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Tick {
    double value;
    QString label;
};

// Ticks of [lo, hi] (display units) with their labels: plain numbers or SI
// prefixes.
std::vector<Tick> AxisTicks(double lo, double hi, int target, bool plain) {
    const plotview::Ticks t = plotview::NiceTicks(lo, hi, target);
    std::vector<Tick> out;
    out.reserve(t.values.size());
    if (plain) {
        const std::vector<std::string> labels = plotview::PlainLabels(t);
        for (std::size_t i = 0; i < t.values.size(); ++i)
            out.push_back({t.values[i], QString::fromStdString(labels[i])});
    } else {
        for (double v : t.values) out.push_back({v, QString::fromStdString(plotview::SiLabel(v, t.step))});
    }
    return out;
}

// Whether no two labels of `ticks` (sorted by position) come closer than
// `gap`; `extent` gives a label's size along the axis, centred on its tick.
template <class Extent>
bool LabelsApart(const std::vector<AxisTick>& ticks, const Extent& extent, double gap) {
    // Labels are centred on their ticks, so a pair needs half of each label plus the gap: labels
    // 40 and 60 wide with a gap of 6 need ticks 56 apart, and ticks at 100 and 150 collide. No
    // tick or a single one counts as apart.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double room = ticks[i].pos - ticks[i - 1].pos;
        if (room < (extent(ticks[i - 1].label) + extent(ticks[i].label)) / 2.0 + gap) return false;
    }
    return true;
}

// One axis' ticks, sorted by position: `pos` maps a tick value to its
// pixel. While labels collide, fewer ticks are asked for; if they still do
// at one tick's worth, the colliding labels are left out.
template <class Pos, class Extent>
std::vector<AxisTick> LayOutAxis(double lo, double hi, int target, bool plain, const Pos& pos,
                                 const Extent& extent, double gap) {
    std::vector<AxisTick> out;
    // The target falls at each turn, for example 12, 8, 5, 3, 2, 1, so the loop ends at 1 at the
    // latest even when labels still collide.
    for (;;) {
        out.clear();
        for (Tick& t : AxisTicks(lo, hi, target, plain)) {
            const double px = pos(t.value);
            // A NaN position would break the ordering std::sort relies on, so ticks without a
            // finite pixel are dropped first.
            if (std::isfinite(px)) out.push_back({px, std::move(t.label)});
        }
        // Rising values give falling pixels on y and on a reversed x axis, while the collision
        // tests need neighbours in rising pixel order.
        std::sort(out.begin(), out.end(), [](const AxisTick& a, const AxisTick& b) { return a.pos < b.pos; });
        if (target <= 1 || LabelsApart(out, extent, gap)) break;
        target = target > 3 ? target * 2 / 3 : target - 1;
    }
    // Compares with the last tick that kept its label, not with the previous tick. With labels 40
    // wide and a gap of 6, ticks at 0, 30 and 60 lose the middle label alone, since 60 is far
    // enough from 0. A cleared tick stays in the list for its grid line. The pointer stays valid
    // because nothing is added to `out` here.
    const AxisTick* kept = nullptr;
    for (AxisTick& t : out) {
        if (kept && t.pos - kept->pos < (extent(kept->label) + extent(t.label)) / 2.0 + gap) {
            t.label.clear();
            continue;
        }
        kept = &t;
    }
    return out;
}

// Draws one trace: column spans where samples outnumber pixel columns, a
// polyline otherwise.
void DrawTrace(QPainter& p, const PlotMap& m, const Trace& s, RenderScratch& sc) {
    const std::span<const double> a = s.y;
    if (a.empty()) return;
    const double n = static_cast<double>(s.size());
    // Visible index range (one sample beyond each edge joins the line).
    double ia = (m.xmin - s.x0) / s.dx, ib = (m.xmax - s.x0) / s.dx;
    if (ia > ib) std::swap(ia, ib);
    // Written as negated comparisons so that a NaN index, such as 0 / 0 from a zero dx, also
    // leaves here.
    if (!(ib >= -1.0) || !(ia <= n)) return;
    // Testing against 1 first keeps the unsigned subtraction from wrapping below 0. With x0 = 0,
    // dx = 0.5, ten samples and a view from 1 to 2, ia = 2 and ib = 4 give samples 1 to 5.
    const std::size_t lo = ia <= 1.0 ? 0 : static_cast<std::size_t>(std::floor(ia)) - 1;
    const std::size_t hi = ib >= n - 2.0 ? s.size() - 1 : static_cast<std::size_t>(std::ceil(ib)) + 1;
    if (lo > hi) return;
    const double top = m.area.top() - kFar, bottom = m.area.bottom() + kFar;
    // The trace's scale and offset are applied here, on the way to the pixel, so the samples and
    // the decimator's spans stay in raw values. The clamp also keeps the later conversions to int
    // in range.
    const auto py = [&](double v) { return Clamp(m.Py(s.Shown(v)), top, bottom); };
    const int columns = static_cast<int>(m.area.width());
    const std::size_t visible = hi - lo + 1;

    // Up to two samples per column are joined directly: 300 columns take 600 samples as a polyline
    // and 601 as spans. The test for a column count below 1 comes first, as a negative one would
    // turn into a huge unsigned number.
    if (columns < 1 || visible <= 2 * static_cast<std::size_t>(columns)) {
        sc.points.resize(static_cast<qsizetype>(visible));
        QPointF* out = sc.points.data();
        for (std::size_t i = lo; i <= hi; ++i)
            *out++ = QPointF(Clamp(m.Px(s.X(i)), m.area.left() - kFar, m.area.right() + kFar), py(a[i]));
        p.drawPolyline(sc.points.constData(), static_cast<int>(visible));
        return;
    }

    // Each pixel column as the span of its samples and of the segments that
    // cross it. Column positions are counted from the area's left edge, or
    // from its right edge on a reversed axis (the decimator wants x rising
    // with the index).
    const double left = m.area.left();
    // The position of sample 0, not of sample `lo`: Run counts its indices from the start of the
    // array, even when sample 0 is far outside the view.
    const double a0 = m.Px(s.X(0)) - left;
    const double perIndex = m.Px(s.X(1)) - left - a0;
    const bool mirrored = perIndex < 0;
    // With 300 columns, sample 0 at offset 300 and -0.1 pixel per index, Run gets a start of 0 and
    // a step of 0.1, and its column c is drawn at 299 - c.
    const double start = mirrored ? columns - a0 : a0;
    const std::vector<plotview::ColumnSpan>& spans =
        sc.decimator.Run(a.data(), lo, hi, columns, start, std::abs(perIndex));
    // Straight into the pixels of a 32-bit image painted without a
    // transform: the spans are filled row by row (the columns of one row lie
    // side by side in memory), not column by column. Other devices get the
    // spans as one batch of lines.
    QImage* image = p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
    // scanLine copies a shared image's pixels before returning them, so a shared image is left to
    // the painter. Storing a colour equals painting it only for an opaque pen under SourceOver,
    // and for such a colour the premultiplied value is the same as the plain one.
    if (image && image->isDetached() && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied) &&
        p.transform().type() == QTransform::TxNone && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
        p.pen().color().alpha() == 255) {
        // The painter's clip does not apply to direct writes, so rows and columns are limited here
        // to the part of the area inside the image.
        const QRect clip = m.area.toRect() & image->rect();
        const int areaTop = clip.top(), areaBottom = clip.bottom();
        // A height of 0 marks a column with nothing to draw, whatever its top. Likewise rowMin
        // starts greater than rowMax, so the row loop does not run when no column is filled.
        sc.spanTop.assign(static_cast<std::size_t>(columns), 1);
        sc.spanHeight.assign(static_cast<std::size_t>(columns), 0);
        int rowMin = areaBottom + 1, rowMax = areaTop - 1;
        for (int c = 0; c < columns; ++c) {
            const plotview::ColumnSpan& span = spans[static_cast<std::size_t>(c)];
            if (!(span.lo <= span.hi)) continue;
            const int col = mirrored ? columns - 1 - c : c;
            // A negative scale turns the span upside down.
            const double pa = py(span.hi), pb = py(span.lo);
            const double pyHi = std::min(pa, pb), pyLo = std::max(pa, pb);
            const int y1 = std::max(areaTop, static_cast<int>(std::floor(pyHi)));
            const int y2 = std::min(areaBottom, static_cast<int>(std::floor(pyLo)));
            if (y2 < y1) continue;
            sc.spanTop[static_cast<std::size_t>(col)] = y1;
            sc.spanHeight[static_cast<std::size_t>(col)] = static_cast<unsigned>(y2 - y1 + 1);
            rowMin = std::min(rowMin, y1);
            rowMax = std::max(rowMax, y2);
        }
        const int x0 = static_cast<int>(left);
        const int c0 = std::max(0, clip.left() - x0), c1 = std::min(columns, clip.right() + 1 - x0);
        const QRgb colour = p.pen().color().rgba();
        const int* top = sc.spanTop.data();
        const unsigned* height = sc.spanHeight.data();
        for (int y = rowMin; y <= rowMax; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(y)) + x0;
            // One unsigned comparison tests both ends of the span. With top 10 and height 3, row
            // 12 gives 2 and is filled, row 13 gives 3 and is not, and row 9 wraps to a huge
            // number and is not.
            for (int c = c0; c < c1; ++c)
                if (static_cast<unsigned>(y - top[c]) < height[c]) row[c] = colour;
        }
        return;
    }
    sc.lines.resize(0);
    sc.lines.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        const plotview::ColumnSpan& span = spans[static_cast<std::size_t>(c)];
        if (!(span.lo <= span.hi)) continue;  // nothing falls in this column
        const double x = left + 0.5 + (mirrored ? columns - 1 - c : c);
        const double pa = py(span.hi), pb = py(span.lo);
        const double y1 = std::min(pa, pb), y2 = std::max(pa, pb);
        // A span under one pixel high is drawn one pixel longer, so a flat stretch at 40.2 becomes
        // a line from 40.2 to 41.2 instead of one without length.
        sc.lines.append(QLineF(x, y1, x, y2 + (y2 - y1 < 1.0 ? 1.0 : 0.0)));
    }
    p.drawLines(sc.lines.constData(), static_cast<int>(sc.lines.size()));
}

// The traces whose samples set the x range: the shown ones, or all when
// none is shown.
template <class Visit>
void ForExtentTraces(const TraceList& traces, const Visit& visit) {
    // A shown trace without samples does not count here, so it cannot keep hidden traces with
    // samples from setting the range.
    bool anyShown = false;
    for (const Trace& t : traces) anyShown = anyShown || (t.shown && t.size() > 0);
    for (const Trace& t : traces)
        if (t.size() > 0 && (t.shown || !anyShown)) visit(t);
}

}  // namespace

QColor TraceColour(std::size_t n) { return kTraceColours[n % std::size(kTraceColours)]; }

// Hidden traces count too. The pointer goes into `traces` and is valid until that list changes.
const Trace* LeadTrace(const TraceList& traces) {
    for (const Trace& t : traces)
        if (t.size() > 0) return &t;
    return nullptr;
}

XAxisKind ViewState::EffectiveAxis() const {
    if (axis == XAxisKind::Ppm && !(mhz > 0 && std::isfinite(mhz))) return XAxisKind::FrequencyHz;
    return axis;
}

double ViewState::CarrierPpm() const { return std::isfinite(carrierPpm) ? carrierPpm : 0.0; }

double ViewState::DisplayX(double x) const {
    switch (EffectiveAxis()) {
        case XAxisKind::Time: return x;
        case XAxisKind::FrequencyHz: return x;
        case XAxisKind::FrequencyKHz: return x / 1000.0;
        case XAxisKind::Ppm: return plotview::HzToPpm(x, mhz, CarrierPpm());
    }
    return x;
}

double ViewState::DataX(double d) const {
    switch (EffectiveAxis()) {
        case XAxisKind::Time: return d;
        case XAxisKind::FrequencyHz: return d;
        case XAxisKind::FrequencyKHz: return d * 1000.0;
        case XAxisKind::Ppm: return plotview::PpmToHz(d, mhz, CarrierPpm());
    }
    return d;
}

// A rectangle of 400 x 300 at the origin gives an area of 312 x 246 at (72, 12). A small one gives
// a width or height below 0, which is why LayOutTicks and RenderInspectView test the area before
// using it.
QRect PlotArea(const QRect& full) {
    return full.adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
}

// Takes copies, so a map does not follow later changes to the view. As a QRectF the area's right()
// is left + width, one more than QRect's right() for the same rectangle.
PlotMap::PlotMap(const QRect& plotArea, const ViewState& v)
    : area(plotArea), xmin(v.xmin), xmax(v.xmax), ymin(v.ymin), ymax(v.ymax), reversed(v.Reversed()) {}

// Needs xmax different from xmin. In an area that starts at 72 and is 312 wide, showing 0 to 10, x
// = 2.5 lands at 150, or at 306 on a reversed axis. Values outside the range give pixels outside
// the area.
double PlotMap::Px(double x) const {
    const double f = (x - xmin) / (xmax - xmin);
    return area.left() + (reversed ? 1.0 - f : f) * area.width();
}

double PlotMap::Py(double y) const { return area.top() + (ymax - y) / (ymax - ymin) * area.height(); }

double PlotMap::XAt(double px) const {
    double f = (px - area.left()) / area.width();
    if (reversed) f = 1.0 - f;
    return xmin + f * (xmax - xmin);
}

double PlotMap::YAt(double py) const { return ymax - (py - area.top()) / area.height() * (ymax - ymin); }

// The time unit follows the visible range, so it can change with a zoom; title, ticks and readout
// ask here and so agree. kHz and ppm have scale 1 because DisplayX has already converted the
// value.
XUnit XUnitFor(const ViewState& v) {
    switch (v.EffectiveAxis()) {
        case XAxisKind::Time: {
            const plotview::TimeUnit u = plotview::ChooseTimeUnit(v.xmin, v.xmax);
            return {u.scale, QString::fromUtf8(u.name)};
        }
        case XAxisKind::FrequencyHz: return {1.0, QStringLiteral("Hz")};
        case XAxisKind::FrequencyKHz: return {1.0, QStringLiteral("kHz")};
        case XAxisKind::Ppm: return {1.0, QStringLiteral("ppm")};
    }
    return {1.0, QString()};
}

QString XTitle(const ViewState& v) {
    const XAxisKind kind = v.EffectiveAxis();
    const QString quantity = kind == XAxisKind::Time  ? QStringLiteral("time / ")
                             : kind == XAxisKind::Ppm ? QStringLiteral("shift / ")
                                                      : QStringLiteral("frequency / ");
    return quantity + XUnitFor(v).name;
}

QFont PlotFont(const QFont& base) {
    static const QString kGeneric = QStringLiteral("sans-serif");
    QFont font = base;
    QStringList families = font.families();
    if (families.isEmpty()) families.append(font.family());
    if (!families.contains(kGeneric, Qt::CaseInsensitive)) {
        families.append(kGeneric);
        font.setFamilies(families);
    }
    return font;
}

TickLayout LayOutTicks(const QRect& area, const ViewState& v, const QFontMetrics& fm) {
    TickLayout out;
    if (area.width() < 2 || area.height() < 2) return out;
    const PlotMap m(area, v);
    // Tick values are computed on the displayed scale.
    const XUnit xu = XUnitFor(v);
    const XAxisKind kind = v.EffectiveAxis();
    const bool plainX = kind == XAxisKind::FrequencyKHz || kind == XAxisKind::Ppm;
    const double dx0 = v.DisplayX(v.xmin) * xu.scale, dx1 = v.DisplayX(v.xmax) * xu.scale;
    const int maxXTicks = std::max(2, area.width() / 90);
    const int maxYTicks = std::max(2, area.height() / 40);
    const double xGap = std::max(6, fm.horizontalAdvance(QStringLiteral("  ")));
    // Each tick value goes back through the unit scale and DataX to the data x, so ticks and
    // samples are placed by the same Px.
    out.x = LayOutAxis(
        std::min(dx0, dx1), std::max(dx0, dx1), maxXTicks, plainX,
        [&](double value) { return m.Px(v.DataX(value / xu.scale)); },
        [&](const QString& label) { return label.isEmpty() ? 0.0 : double(fm.horizontalAdvance(label)); }, xGap);
    out.y = LayOutAxis(
        v.ymin, v.ymax, maxYTicks, false, [&](double value) { return m.Py(value); },
        [&](const QString& label) { return label.isEmpty() ? 0.0 : double(fm.height()); }, 2.0);
    return out;
}

QString Num(double v) {
    if (v == 0) return QStringLiteral("0");
    return QString::number(v, 'g', 6);
}

void FitY(const TraceList& traces, ViewState& v) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Trace& s : traces) {
        const std::size_t count = s.size();
        if (!s.shown || count == 0) continue;
        double ia = (v.xmin - s.x0) / s.dx, ib = (v.xmax - s.x0) / s.dx;
        if (ia > ib) std::swap(ia, ib);
        const double n = static_cast<double>(count);
        if (ib < 0 || ia > n - 1) continue;
        // Rounds inwards, so samples beyond the view do not count: indices 2.3 to 5.7 take samples
        // 3 to 5. A view that falls between two samples of a trace takes none from it.
        const std::size_t i0 = ia <= 0 ? 0 : static_cast<std::size_t>(std::ceil(ia));
        const std::size_t i1 = ib >= n - 1 ? count - 1 : static_cast<std::size_t>(std::floor(ib));
        for (std::size_t i = i0; i <= i1 && i < count; ++i) {
            const double x = s.Y(i);
            // A NaN sample fails both comparisons and is passed over.
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
    }
    if (!(lo <= hi)) {
        lo = -1;
        hi = 1;
    }
    double span = hi - lo;
    // A flat trace gets its own magnitude as span, at least 1, centred on it: values of 5 show 2.5
    // to 7.5, values of 0.2 show -0.3 to 0.7.
    if (!(span > 0)) span = std::max(1.0, std::abs(hi));
    if (!std::isfinite(span)) span = 2 * kViewLimit;  // values near the largest doubles
    v.ymin = lo - 0.05 * span;
    v.ymax = hi + 0.05 * span;
    if (lo == hi) {
        v.ymin = lo - span / 2;
        v.ymax = hi + span / 2;
    }
    // The two clamps have different bounds, so a range lying wholly beyond the limit still keeps a
    // width: above it, ymin becomes kViewLimit / 2 and ymax kViewLimit.
    v.ymin = std::clamp(v.ymin, -kViewLimit, kViewLimit / 2);
    v.ymax = std::clamp(v.ymax, -kViewLimit / 2, kViewLimit);
    if (!(v.ymax > v.ymin)) {  // not a number
        v.ymin = -1;
        v.ymax = 1;
    }
}

void FitX(const TraceList& traces, ViewState& v) {
    const Trace* first = nullptr;
    ForExtentTraces(traces, [&](const Trace& s) {
        const double a = s.X(0), b = s.X(s.size() - 1);
        if (!first) {
            first = &s;
            v.xmin = std::min(a, b);
            v.xmax = std::max(a, b);
        } else {
            v.xmin = std::min(v.xmin, std::min(a, b));
            v.xmax = std::max(v.xmax, std::max(a, b));
        }
    });
    if (!first) {
        v.xmin = 0;
        v.xmax = 1;
        return;
    }
    // One sample, or several at the same x, gets half a step on each side: a sample at 3 with dx
    // 0.5 shows 2.75 to 3.25. A zero dx leaves no width and ends in the 0 to 1 fallback below.
    if (!(v.xmax > v.xmin)) {
        v.xmin -= 0.5 * std::abs(first->dx);
        v.xmax += 0.5 * std::abs(first->dx);
    }
    v.xmin = std::clamp(v.xmin, -kViewLimit, kViewLimit / 2);
    v.xmax = std::clamp(v.xmax, -kViewLimit / 2, kViewLimit);
    if (!(v.xmax > v.xmin)) {  // no finite extent (NaN or infinite steps)
        v.xmin = 0;
        v.xmax = 1;
    }
}

void FitView(const TraceList& traces, ViewState& v) {
    // x comes first, because FitY measures the samples inside the x range just set.
    FitX(traces, v);
    if (!LeadTrace(traces)) {
        v.ymin = -1;
        v.ymax = 1;
        return;
    }
    FitY(traces, v);
}

namespace plotview {

double PeakLabelRight(const QRect& area, const TraceList& traces, const ViewState& v,
                      const QFontMetrics& fm) {
    if (!v.showLegend) return area.right();
    // -1 tells a plot without listed traces from one whose names are empty and measure 0. The 42
    // pixels below are the legend box's 38 and a gap of 4, so they have to follow the legend's
    // layout in RenderInspectView.
    int wMax = -1;
    for (const Trace& l : traces)
        if (l.shown && l.size() > 0) wMax = std::max(wMax, fm.horizontalAdvance(l.name));
    // The legend's box starts wMax + 38 left of the area's right edge.
    return wMax >= 0 ? area.right() - wMax - 42 : area.right();
}

}  // namespace plotview

void RenderInspectView(QPainter& p, const QRect& full, const TraceList& traces, const ViewState& v,
                       RenderScratch& sc) {
    static const Overlay kNone;
    RenderInspectView(p, full, traces, v, sc, kNone);
}

void RenderInspectView(QPainter& p, const QRect& full, const TraceList& traces, const ViewState& v,
                       RenderScratch& sc, const Overlay& overlay) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(PlotFont(p.font()));
    p.fillRect(full, Qt::white);
    const QRect area = PlotArea(full);
    if (area.width() < 2 || area.height() < 2) {
        p.restore();
        return;
    }
    const QFontMetrics fm = p.fontMetrics();
    if (!LeadTrace(traces)) {
        // Nothing to measure: no ticks, grid or titles.
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(area.adjusted(0, 0, -1, -1));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("No data"));
        p.restore();
        return;
    }
    const PlotMap m(area, v);
    const bool marks = !overlay.Empty();
    if (marks) {
        p.setClipRect(area);
        plotview::PaintOverlayUnder(p, m, overlay, fm);
        // The tick labels and the title lie outside the area and need the clip off.
        p.setClipping(false);
    }

    // Ticks and grid.
    const TickLayout ticks = LayOutTicks(area, v, fm);
    p.setPen(kGridColor);
    for (const AxisTick& t : ticks.x) p.drawLine(QLineF(t.pos, area.top(), t.pos, area.bottom()));
    for (const AxisTick& t : ticks.y) p.drawLine(QLineF(area.left(), t.pos, area.right(), t.pos));
    p.setPen(Qt::black);
    for (const AxisTick& t : ticks.x) {
        p.drawLine(QLineF(t.pos, area.bottom(), t.pos, area.bottom() + 4));
        if (t.label.isEmpty()) continue;
        const int w = fm.horizontalAdvance(t.label);
        p.drawText(QPointF(t.pos - w / 2.0, area.bottom() + 6 + fm.ascent()), t.label);
    }
    for (const AxisTick& t : ticks.y) {
        p.drawLine(QLineF(area.left() - 4, t.pos, area.left(), t.pos));
        if (t.label.isEmpty()) continue;
        const int w = fm.horizontalAdvance(t.label);
        p.drawText(QPointF(area.left() - 7 - w, t.pos + fm.ascent() / 2.0 - 1), t.label);
    }
    const QString title = XTitle(v);
    p.drawText(QPointF(area.center().x() - fm.horizontalAdvance(title) / 2.0,
                       area.bottom() + 8 + fm.ascent() + fm.height()),
               title);

    // Traces, clipped to the area.
    p.setClipRect(area);
    for (auto t = traces.rbegin(); t != traces.rend(); ++t) {
        if (!t->shown) continue;
        // Width 0 is a pen that stays one pixel wide under any transform. DrawTrace takes its
        // colour from this pen, also where it writes pixels itself.
        p.setPen(QPen(t->colour, 0));
        DrawTrace(p, m, *t, sc);
    }
    if (marks) {
        plotview::PaintOverlayOver(p, m, overlay, sc, fm,
                                   plotview::PeakLabelRight(area, traces, v, fm));
    }
    // The clip is still on, so a reference outside the visible range leaves no line on the plot.
    if (v.hasRef) {
        const double px = m.Px(v.refX);
        p.setPen(QPen(kRefColor, 0, Qt::DashLine));
        p.drawLine(QLineF(px, area.top(), px, area.bottom()));
    }
    p.setClipping(false);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));

    if (v.showLegend) {
        // Legend, top right inside the area.
        const auto listed = [](const Trace& t) { return t.shown && t.size() > 0; };
        int y = area.top() + 6;
        int wMax = 0;
        for (const Trace& l : traces)
            if (listed(l)) wMax = std::max(wMax, fm.horizontalAdvance(l.name));
        // A row is an 18 pixel line sample, a gap of 6 and the name. The box behind it starts 4
        // left of x and is wMax + 34 wide, which leaves about 4 pixels to the area's right edge.
        const int x = area.right() - wMax - 34;
        for (const Trace& l : traces) {
            if (!listed(l)) continue;
            p.fillRect(QRect(x - 4, y - 1, wMax + 34, fm.height() + 2), QColor(255, 255, 255, 220));
            p.setPen(QPen(l.colour, 2));
            p.drawLine(x, y + fm.height() / 2, x + 18, y + fm.height() / 2);
            p.setPen(Qt::black);
            p.drawText(QPointF(x + 24, y + fm.ascent()), l.name);
            y += fm.height() + 2;
        }
    }
    if (!v.band.isNull()) {
        p.setPen(QPen(Qt::black, 0, Qt::DashLine));
        p.setBrush(QColor(0, 90, 200, 40));
        p.drawRect(v.band);
    }
    p.restore();
}

}  // namespace orl
