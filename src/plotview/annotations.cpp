#include "plotview/annotations.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "plotview/overlaypaint.h"
#include "plotview/plotrender.h"

namespace orl {

namespace {

const QColor kBaselineRegion(212, 240, 206);
const QColor kNoiseRegion(228, 228, 228);
const QColor kSignalRegion(255, 248, 196);
const QColor kBaselineCurve(200, 30, 60);
const QColor kIntegralColour(0, 120, 100);
const QColor kIntegralSelected(230, 90, 0);
const QColor kPeakColour(50, 50, 50);
const QColor kPeakSelected(210, 0, 0);
const QColor kPivotColour(0, 110, 190);

// Pixel coordinates are kept within this distance of the area, as the
// traces' are.
constexpr double kFar = 1e5;
// Labels keep this far from the area's sides, and this far from each other.
constexpr double kLabelInset = 2.0;
constexpr double kPeakLabelGap = 2.0;
constexpr double kIntegralLabelGap = 8.0;
// The leader of a peak label: a vertical leg under the label, a slanted
// part and a vertical leg down to the tick.
constexpr double kLeaderFoot = 2.0, kLeaderUpper = 4.0, kLeaderSlant = 12.0;
// The tick over a peak's top: from kTickGap to kTickGap + kTickLength above.
constexpr double kTickGap = 3.0, kTickLength = 8.0;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The visible sample indices [lo, hi] of samples at x0 + i * dx, one beyond
// each edge so that a line runs on to the area's sides; false when none is.
bool VisibleRange(const PlotMap& m, std::size_t count, double x0, double dx, std::size_t& lo,
                  std::size_t& hi) {
    if (count == 0 || !std::isfinite(x0) || !std::isfinite(dx) || dx == 0) return false;
    const double n = static_cast<double>(count);
    double ia = (m.xmin - x0) / dx, ib = (m.xmax - x0) / dx;
    if (ia > ib) std::swap(ia, ib);
    if (!(ib >= -1.0) || !(ia <= n)) return false;
    lo = ia <= 1.0 ? 0 : static_cast<std::size_t>(std::floor(ia)) - 1;
    hi = ib >= n - 2.0 ? count - 1 : static_cast<std::size_t>(std::ceil(ib)) + 1;
    return lo <= hi;
}

// The points of a curve of samples at x0 + i * dx as a polyline, `py`
// mapping a value to its pixel y: every visible sample, or where they
// outnumber the pixel columns, each column's min and max (the column
// decimator of the traces), so that a curve of a million samples costs a
// pass over them and a line of twice the columns.
template <class MapY>
void CurvePoints(const PlotMap& m, std::span<const double> a, double x0, double dx,
                 RenderScratch& sc, const MapY& py, QVector<QPointF>& out) {
    out.resize(0);
    std::size_t lo = 0, hi = 0;
    if (!VisibleRange(m, a.size(), x0, dx, lo, hi)) return;
    const double left = m.area.left();
    const int columns = static_cast<int>(m.area.width());
    const std::size_t visible = hi - lo + 1;
    if (columns < 1 || visible <= 2 * static_cast<std::size_t>(columns)) {
        out.reserve(static_cast<qsizetype>(visible));
        for (std::size_t i = lo; i <= hi; ++i) {
            if (!std::isfinite(a[i])) continue;
            const double x = x0 + static_cast<double>(i) * dx;
            out.append(QPointF(Clamp(m.Px(x), left - kFar, m.area.right() + kFar), py(a[i])));
        }
        return;
    }
    const double a0 = m.Px(x0) - left;
    const double perIndex = m.Px(x0 + dx) - left - a0;
    const bool mirrored = perIndex < 0;
    const double start = mirrored ? columns - a0 : a0;
    const std::vector<plotview::ColumnSpan>& spans =
        sc.decimator.Run(a.data(), lo, hi, columns, start, std::abs(perIndex));
    out.reserve(2 * columns);
    for (int c = 0; c < columns; ++c) {
        const plotview::ColumnSpan& span = spans[static_cast<std::size_t>(c)];
        if (!(span.lo <= span.hi) || !std::isfinite(span.lo) || !std::isfinite(span.hi)) continue;
        const double x = left + 0.5 + (mirrored ? columns - 1 - c : c);
        double y1 = py(span.hi), y2 = py(span.lo);
        // The end nearer the last point first: a smooth curve stays a line.
        if (!out.isEmpty() && std::abs(out.back().y() - y2) < std::abs(out.back().y() - y1))
            std::swap(y1, y2);
        out.append(QPointF(x, y1));
        if (y2 != y1) out.append(QPointF(x, y2));
    }
}

// The lowest and highest of two values.
std::pair<double, double> Ordered(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// Whether [from, to] (either order) meets the visible x range.
bool Visible(const PlotMap& m, double from, double to) {
    const auto [lo, hi] = Ordered(from, to);
    const auto [vlo, vhi] = Ordered(m.xmin, m.xmax);
    return std::isfinite(lo) && std::isfinite(hi) && hi >= vlo && lo <= vhi;
}

// The pixel span [x1, x2] (x1 <= x2) of [from, to] within the area.
std::pair<double, double> PixelSpan(const PlotMap& m, double from, double to) {
    const double l = m.area.left() - 1, r = m.area.right() + 1;
    return Ordered(Clamp(m.Px(from), l, r), Clamp(m.Px(to), l, r));
}

// Of the candidate marks `shown` keeps at most `fit`: those `before` puts
// first; the kept stay in their order.
template <class Before>
void KeepFirst(std::vector<int>& shown, std::size_t fit, const Before& before) {
    if (shown.size() <= fit) return;
    std::nth_element(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(fit), shown.end(),
                     before);
    shown.resize(fit);
    std::sort(shown.begin(), shown.end());
}

// How many labels `width` wide, `gap` apart, fit into `room`.
std::size_t LabelsThatFit(double room, double width, double gap) {
    if (!(room >= width) || !(width + gap > 0)) return 0;
    return static_cast<std::size_t>(std::floor((room - width) / (width + gap))) + 1;
}

}  // namespace

std::vector<double> SpreadLabels(std::span<const double> anchors, double width, double gap,
                                 double left, double right) {
    const std::size_t n = anchors.size();
    std::vector<double> out(n);
    if (n == 0) return out;
    if (!(width >= 0) || !std::isfinite(width)) width = 0;
    if (!(gap >= 0) || !std::isfinite(gap)) gap = 0;
    if (!std::isfinite(left)) left = 0;
    if (!std::isfinite(right)) right = left;
    if (right < left) std::swap(left, right);
    // The range of the centres.
    const double lo = left + width / 2, hi = right - width / 2;
    if (hi < lo) {
        std::fill(out.begin(), out.end(), left + (right - left) / 2);
        return out;
    }
    // Anchors by position (ties in input order, a NaN before all); each
    // label aims at its anchor held within the bounds (a NaN at the left).
    const auto key = [&](std::size_t i) { return std::isnan(anchors[i]) ? -HUGE_VAL : anchors[i]; };
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<double> target(n);
    for (std::size_t i = 0; i < n; ++i) target[i] = Clamp(key(i), lo, hi);
    const double step = width + gap;
    const double span = hi - lo;
    if (n > 1 && step * static_cast<double>(n - 1) > span) {
        // More than fit: evenly over the whole width.
        const double d = span / static_cast<double>(n - 1);
        for (std::size_t k = 0; k < n; ++k) out[order[k]] = lo + static_cast<double>(k) * d;
        return out;
    }
    // With y_k = x_k - k * step the spacing becomes y non-decreasing: the
    // least-squares placement is the isotonic regression of the anchors so
    // shifted (pool adjacent violators), clipped to the bounds.
    struct Block {
        double sum;
        std::size_t count;
        double Mean() const { return sum / static_cast<double>(count); }
    };
    std::vector<Block> blocks;
    blocks.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        blocks.push_back({target[order[k]] - static_cast<double>(k) * step, 1});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].Mean() >= blocks.back().Mean()) {
            const Block last = blocks.back();
            blocks.pop_back();
            blocks.back().sum += last.sum;
            blocks.back().count += last.count;
        }
    }
    const double yHi = hi - static_cast<double>(n - 1) * step;
    std::size_t k = 0;
    double previous = -HUGE_VAL;
    for (const Block& b : blocks) {
        const double y = Clamp(b.Mean(), lo, yHi);
        for (std::size_t j = 0; j < b.count; ++j, ++k) {
            // Rounding never brings two centres closer than the step.
            const double x = std::max(y + static_cast<double>(k) * step, previous + step);
            out[order[k]] = x;
            previous = x;
        }
    }
    return out;
}

std::vector<PeakLabel> LayOutPeakLabels(std::span<const PeakMark> peaks, const PlotMap& m,
                                        const QFontMetrics& fm) {
    return LayOutPeakLabels(peaks, m, fm, m.area.right());
}

std::vector<PeakLabel> LayOutPeakLabels(std::span<const PeakMark> peaks, const PlotMap& m,
                                        const QFontMetrics& fm, double right) {
    std::vector<PeakLabel> out;
    const QRectF& a = m.area;
    if (peaks.empty() || a.width() < 2 || a.height() < 2) return out;
    right = std::isnan(right) ? a.right() : Clamp(right, a.left(), a.right());
    std::vector<int> shown;
    for (std::size_t i = 0; i < peaks.size(); ++i)
        if (Visible(m, peaks[i].x, peaks[i].x)) shown.push_back(static_cast<int>(i));
    const double width = fm.height();
    const double left = a.left() + kLabelInset, labelsRight = right - kLabelInset;
    KeepFirst(shown, LabelsThatFit(labelsRight - left, width, kPeakLabelGap), [&](int i, int j) {
        const PeakMark &p = peaks[static_cast<std::size_t>(i)],
                       &q = peaks[static_cast<std::size_t>(j)];
        if (p.selected != q.selected) return p.selected;
        const double py = std::isnan(p.y) ? -HUGE_VAL : p.y, qy = std::isnan(q.y) ? -HUGE_VAL : q.y;
        return py != qy ? py > qy : i < j;
    });
    if (shown.empty()) return out;

    std::vector<double> anchors(shown.size());
    double longest = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const PeakMark& p = peaks[static_cast<std::size_t>(shown[k])];
        anchors[k] = Clamp(m.Px(p.x), a.left(), a.right());
        longest = std::max(longest, static_cast<double>(fm.horizontalAdvance(p.label)));
    }
    // The row keeps to the top third of the area; longer labels are cut.
    longest = std::min(longest, std::floor(a.height() / 3));
    const std::vector<double> centres =
        SpreadLabels(anchors, width, kPeakLabelGap, left, labelsRight);
    const double foot = a.top() + kLabelInset + longest;
    const double legTop = foot + kLeaderFoot, elbow = legTop + kLeaderUpper;
    const double legBottom = elbow + kLeaderSlant;
    out.reserve(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const PeakMark& p = peaks[static_cast<std::size_t>(shown[k])];
        PeakLabel l;
        l.peak = shown[k];
        const double length = std::min(longest, static_cast<double>(fm.horizontalAdvance(p.label)));
        l.box = QRectF(centres[k] - width / 2, foot - length, width, length);
        l.anchorX = anchors[k];
        const double top = std::isfinite(p.y) ? Clamp(m.Py(p.y), a.top(), a.bottom()) : a.bottom();
        l.tickBottom = std::max(top - kTickGap, legBottom + kTickLength);
        l.tickTop = l.tickBottom - kTickLength;
        l.leader = {QPointF(centres[k], legTop), QPointF(centres[k], elbow),
                    QPointF(l.anchorX, legBottom), QPointF(l.anchorX, l.tickTop)};
        out.push_back(l);
    }
    return out;
}

IntegralLayout LayOutIntegrals(std::span<const IntegralMark> integrals, const PlotMap& m,
                               const QFontMetrics& fm) {
    IntegralLayout out;
    const QRectF& a = m.area;
    out.base = a.top() + 0.6 * a.height();
    out.stripTop = a.bottom() - Clamp(std::floor(a.height() / 14), 6, 16);
    double largest = 0;
    for (const IntegralMark& i : integrals)
        if (!i.curve.empty() && std::isfinite(i.curve.back()))
            largest = std::max(largest, std::abs(i.curve.back()));
    if (largest > 0 && std::isfinite(a.height() / 3 / largest))
        out.scale = a.height() / 3 / largest;

    std::vector<int> shown;
    double widest = 0;
    for (std::size_t i = 0; i < integrals.size(); ++i) {
        if (integrals[i].label.isEmpty() || !Visible(m, integrals[i].from, integrals[i].to))
            continue;
        shown.push_back(static_cast<int>(i));
        widest = std::max(widest, static_cast<double>(fm.horizontalAdvance(integrals[i].label)));
    }
    const double left = a.left() + kLabelInset, right = a.right() - kLabelInset;
    const auto end = [&](int i) {
        const IntegralMark& g = integrals[static_cast<std::size_t>(i)];
        return g.curve.empty() ? 0.0 : std::abs(g.curve.back());
    };
    KeepFirst(shown, LabelsThatFit(right - left, widest, kIntegralLabelGap), [&](int i, int j) {
        const bool si = integrals[static_cast<std::size_t>(i)].selected;
        const bool sj = integrals[static_cast<std::size_t>(j)].selected;
        if (si != sj) return si;
        return end(i) != end(j) ? end(i) > end(j) : i < j;
    });
    if (shown.empty()) return out;
    // Each label under its curve's end (the region's end without a curve).
    std::vector<double> anchors(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const IntegralMark& g = integrals[static_cast<std::size_t>(shown[k])];
        const double x =
            g.curve.empty() ? g.to : g.x0 + static_cast<double>(g.curve.size() - 1) * g.dx;
        anchors[k] = Clamp(m.Px(x), a.left(), a.right());
    }
    const std::vector<double> centres =
        SpreadLabels(anchors, widest, kIntegralLabelGap, left, right);
    out.labels.reserve(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const double w = fm.horizontalAdvance(integrals[static_cast<std::size_t>(shown[k])].label);
        out.labels.push_back({shown[k], QRectF(centres[k] - w / 2, out.base + 3, w, fm.height())});
    }
    return out;
}

namespace plotview {

void PaintOverlayUnder(QPainter& p, const PlotMap& m, const Overlay& overlay,
                       const QFontMetrics& fm) {
    const QRectF& a = m.area;
    for (const RegionMark& r : overlay.regions) {
        if (!Visible(m, r.from, r.to)) continue;
        const auto [x1, x2] = PixelSpan(m, r.from, r.to);
        const QColor c = r.kind == RegionKind::kBaseline ? kBaselineRegion
                         : r.kind == RegionKind::kNoise  ? kNoiseRegion
                                                         : kSignalRegion;
        p.fillRect(QRectF(x1, a.top(), std::max(1.0, x2 - x1), a.height()), c);
    }
    if (overlay.integrals.empty()) return;
    const IntegralLayout layout = LayOutIntegrals(overlay.integrals, m, fm);
    for (const IntegralMark& g : overlay.integrals) {
        if (!Visible(m, g.from, g.to)) continue;
        const auto [x1, x2] = PixelSpan(m, g.from, g.to);
        QColor c = g.selected ? kIntegralSelected : kIntegralColour;
        c.setAlpha(g.selected ? 90 : 45);
        p.fillRect(
            QRectF(x1, layout.stripTop, std::max(1.0, x2 - x1), a.bottom() - layout.stripTop), c);
    }
}

void PaintOverlayOver(QPainter& p, const PlotMap& m, const Overlay& overlay, RenderScratch& sc,
                      const QFontMetrics& fm, double labelRight) {
    const QRectF& a = m.area;
    const double top = a.top() - kFar, bottom = a.bottom() + kFar;
    if (!overlay.baseline.empty()) {
        CurvePoints(
            m, overlay.baseline, overlay.baselineX0, overlay.baselineDx, sc,
            [&](double v) { return Clamp(m.Py(v), top, bottom); }, sc.points);
        p.setPen(QPen(kBaselineCurve, 0, Qt::DashLine));
        p.drawPolyline(sc.points.constData(), static_cast<int>(sc.points.size()));
    }

    if (!overlay.integrals.empty()) {
        const IntegralLayout layout = LayOutIntegrals(overlay.integrals, m, fm);
        for (const IntegralMark& g : overlay.integrals) {
            const QColor c = g.selected ? kIntegralSelected : kIntegralColour;
            if (Visible(m, g.from, g.to)) {
                // The region's edges over the strip: what an edge drag takes.
                const auto [x1, x2] = PixelSpan(m, g.from, g.to);
                p.setPen(QPen(c, 0));
                p.drawLine(QLineF(x1, layout.stripTop, x1, a.bottom()));
                p.drawLine(QLineF(x2, layout.stripTop, x2, a.bottom()));
            }
            if (layout.scale <= 0 || g.curve.empty()) continue;
            CurvePoints(
                m, g.curve, g.x0, g.dx, sc,
                [&](double v) { return Clamp(layout.base - v * layout.scale, top, bottom); },
                sc.points);
            p.setPen(QPen(c, g.selected ? 2 : 1));
            p.drawPolyline(sc.points.constData(), static_cast<int>(sc.points.size()));
        }
        for (const IntegralLabel& l : layout.labels) {
            const IntegralMark& g = overlay.integrals[static_cast<std::size_t>(l.integral)];
            p.setPen(g.selected ? kIntegralSelected : kIntegralColour);
            p.drawText(QPointF(l.box.left(), l.box.top() + fm.ascent()), g.label);
        }
    }

    if (overlay.pivotX && std::isfinite(*overlay.pivotX) &&
        Visible(m, *overlay.pivotX, *overlay.pivotX)) {
        const double x = m.Px(*overlay.pivotX);
        p.setPen(QPen(kPivotColour, 0, Qt::DashLine));
        p.drawLine(QLineF(x, a.top(), x, a.bottom()));
        const QString text = QStringLiteral("pivot");
        const double w = fm.horizontalAdvance(text);
        // Beside the line, on the side with room.
        const double tx = x + 4 + w <= a.right() ? x + 4 : x - 4 - w;
        p.setPen(kPivotColour);
        p.drawText(QPointF(tx, a.bottom() - 4 - fm.descent()), text);
    }

    if (overlay.peaks.empty()) return;
    const std::vector<PeakLabel> labels = LayOutPeakLabels(overlay.peaks, m, fm, labelRight);
    // Ticks and leaders in one batch of lines per colour.
    for (const bool selected : {false, true}) {
        sc.lines.resize(0);
        for (const PeakLabel& l : labels) {
            if (overlay.peaks[static_cast<std::size_t>(l.peak)].selected != selected) continue;
            sc.lines.append(QLineF(l.anchorX, l.tickTop, l.anchorX, l.tickBottom));
            for (std::size_t k = 0; k + 1 < l.leader.size(); ++k)
                if (l.leader[k] != l.leader[k + 1])
                    sc.lines.append(QLineF(l.leader[k], l.leader[k + 1]));
        }
        if (sc.lines.isEmpty()) continue;
        p.setPen(QPen(selected ? kPeakSelected : kPeakColour, 0));
        p.drawLines(sc.lines.constData(), static_cast<int>(sc.lines.size()));
    }
    // The labels upright, reading upwards from the row's foot, on a light
    // ground where a tall line runs under them.
    for (const PeakLabel& l : labels) p.fillRect(l.box, QColor(255, 255, 255, 200));
    const QTransform base = p.transform();
    const double centring = (fm.ascent() - fm.descent()) / 2.0;
    bool selectedPen = false;
    p.setPen(kPeakColour);
    for (const PeakLabel& l : labels) {
        const PeakMark& peak = overlay.peaks[static_cast<std::size_t>(l.peak)];
        if (peak.selected != selectedPen) {
            selectedPen = peak.selected;
            p.setPen(selectedPen ? kPeakSelected : kPeakColour);
        }
        const int room = static_cast<int>(std::ceil(l.box.height()));
        const QString text = fm.horizontalAdvance(peak.label) <= room
                                 ? peak.label
                                 : fm.elidedText(peak.label, Qt::ElideRight, room);
        QTransform t;
        t.translate(l.box.center().x() + centring, l.box.bottom());
        t.rotate(-90);
        p.setTransform(t * base);
        p.drawText(QPointF(0, 0), text);
    }
    p.setTransform(base);
}

}  // namespace plotview

}  // namespace orl
