// Tests of the plot's marks and tools: peak and integral labels that never
// overlap and are drawn where laid out, an empty overlay that changes no
// pixel, and the signals of the tools under the pointer (spans, edge drags,
// clicks, the context menu, Delete).
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plotview/annotations.h"
#include "plotview/plotrender.h"
#include "plotview/plotwidget.h"

Q_DECLARE_METATYPE(orl::PlotTool)
Q_DECLARE_METATYPE(orl::RegionEdit)
Q_DECLARE_METATYPE(orl::XAxisKind)

namespace {

// One trace of n points of a few Lorentzian lines over x0 + i * dx.
struct Spectrum {
    std::vector<double> y;
    orl::TraceList traces;

    Spectrum(std::size_t n, double x0, double dx) : y(n) {
        for (std::size_t k = 0; k < n; ++k) {
            const double t = double(k) / double(n);
            y[k] = 1 / (1 + std::pow((t - 0.3) / 0.004, 2)) +
                   0.6 / (1 + std::pow((t - 0.62) / 0.003, 2));
        }
        orl::Trace t;
        t.name = QStringLiteral("re");
        t.colour = orl::TraceColour(0);
        t.y = y;
        t.x0 = x0;
        t.dx = dx;
        traces.push_back(t);
    }
};

// The font metrics of the plot as drawn on an image.
QFontMetrics ImageMetrics() {
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(orl::PlotFont(p.font()));
    return p.fontMetrics();
}

QImage Render(const QSize& size, const orl::TraceList& traces, const orl::ViewState& v,
              const orl::Overlay* overlay) {
    QImage image(size, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    QPainter p(&image);
    if (overlay)
        orl::RenderInspectView(p, image.rect(), traces, v, scratch, *overlay);
    else
        orl::RenderInspectView(p, image.rect(), traces, v, scratch);
    return image;
}

// Pixels inside `r` that differ from white.
int InkIn(const QImage& image, const QRectF& r) {
    int ink = 0;
    const QRect box = r.toAlignedRect() & image.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A press at a, a move to b and the release there, with one button.
void Drag(QWidget* w, QPointF a, QPointF b, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(w, QEvent::MouseButtonPress, a, button, button, mods);
    Mouse(w, QEvent::MouseMove, b, Qt::NoButton, button, mods);
    Mouse(w, QEvent::MouseButtonRelease, b, button, Qt::NoButton, mods);
}

// The plot control shown at 700 x 420 with a spectrum on the chosen axis.
struct Plot {
    Spectrum data;
    orl::InspectPlot plot;
    explicit Plot(orl::XAxisKind axis = orl::XAxisKind::FrequencyHz) : data(4096, -2000.0, 1.0) {
        plot.resize(700, 420);
        plot.View().axis = axis;
        plot.SetTraces(data.traces, true);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot)) qFatal("the plot was not shown");
    }
    QRect Area() const { return orl::PlotArea(plot.rect()); }
    orl::PlotMap Map() const { return plot.Map(); }
    QPointF At(double x) const { return {Map().Px(x), Area().center().y() + 0.0}; }
};

}  // namespace

class TestPlotMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Drawing.
    void closePeakLabelsDoNotOverlap_data();
    void closePeakLabelsDoNotOverlap();
    void peaksBeyondTheRowKeepTheSelectedAndTallest();
    void integralLabelsDoNotOverlapAndShareOneScale();
    void emptyOverlayDrawsTheSamePixels();
    void regionsLieBehindTheTraces();
    // Tools.
    void spanToolsEmitTheDraggedSpan_data();
    void spanToolsEmitTheDraggedSpan();
    void edgeDragsEditTheRegion_data();
    void edgeDragsEditTheRegion();
    void rightClickAsksForTheContextMenu();
    void clicksPickPointsAndPeaks();
    void integralClicksAndDelete();
};

void TestPlotMarks::initTestCase() {
    qRegisterMetaType<orl::PlotTool>();
    qRegisterMetaType<orl::RegionEdit>();
}

void TestPlotMarks::closePeakLabelsDoNotOverlap_data() {
    QTest::addColumn<orl::XAxisKind>("axis");
    QTest::addColumn<bool>("legend");
    QTest::newRow("time, no legend") << orl::XAxisKind::Time << false;
    QTest::newRow("hertz (reversed), legend") << orl::XAxisKind::FrequencyHz << true;
}

// 30 peaks within a few pixels of each other: 30 labels, none touching
// another, within the row, in the order of their peaks on screen, each tied
// by its leader to its own peak; and the renderer draws ink in every one.
void TestPlotMarks::closePeakLabelsDoNotOverlap() {
    QFETCH(orl::XAxisKind, axis);
    QFETCH(bool, legend);
    const Spectrum s(8192, 0.0, 1.0);
    orl::ViewState v;
    v.axis = axis;
    v.showLegend = legend;
    orl::FitView(s.traces, v);
    orl::Overlay overlay;
    for (int i = 0; i < 30; ++i) {
        orl::PeakMark p;
        p.x = 2400 + 3.0 * i;  // about one pixel apart
        p.y = 0.5 + 0.01 * i;
        p.label = QString::number(p.x, 'f', 4);
        p.selected = i % 7 == 0;
        overlay.peaks.push_back(p);
    }
    // Peaks outside the view get no label.
    overlay.peaks.push_back({-500.0, 1.0, QStringLiteral("gone"), false});
    overlay.peaks.push_back({9000.0, 1.0, QStringLiteral("gone"), false});

    const QSize size(900, 500);
    const QRect area = orl::PlotArea(QRect(QPoint(), size));
    const orl::PlotMap m(area, v);
    const QFontMetrics fm = ImageMetrics();
    const double right =
        legend ? area.right() - fm.horizontalAdvance(QStringLiteral("re")) - 42.0 : area.right();
    const std::vector<orl::PeakLabel> labels = orl::LayOutPeakLabels(overlay.peaks, m, fm, right);
    QCOMPARE(labels.size(), std::size_t(30));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const orl::PeakLabel& l = labels[i];
        QCOMPARE(l.peak, int(i));
        QVERIFY(area.contains(l.box.toAlignedRect()));
        QVERIFY2(l.box.right() <= right, qPrintable(QString::number(l.box.right())));
        QCOMPARE(l.box.width(), double(fm.height()));
        QCOMPARE(l.box.height(), double(fm.horizontalAdvance(overlay.peaks[i].label)));
        // The leader: from under the label to its peak's tick.
        QCOMPARE(l.leader[0].x(), l.box.center().x());
        QVERIFY(l.leader[0].y() >= l.box.bottom());
        QCOMPARE(l.leader[1].x(), l.leader[0].x());
        QCOMPARE(l.leader[2].x(), m.Px(overlay.peaks[i].x));
        QCOMPARE(l.leader[3].x(), l.leader[2].x());
        QCOMPARE(l.leader[3].y(), l.tickTop);
        QVERIFY(l.tickTop < l.tickBottom && l.tickBottom <= m.Py(overlay.peaks[i].y));
        for (std::size_t j = 0; j < i; ++j) {
            QVERIFY2(!labels[j].box.intersects(l.box),
                     qPrintable(QStringLiteral("labels %1 and %2").arg(j).arg(i)));
            // On screen in the order of their peaks.
            QCOMPARE(labels[j].box.center().x() < l.box.center().x(),
                     m.Px(overlay.peaks[j].x) < m.Px(overlay.peaks[i].x));
        }
    }
    const QImage image = Render(size, s.traces, v, &overlay);
    for (const orl::PeakLabel& l : labels) QVERIFY(InkIn(image, l.box) > 0);
}

// More peaks than labels fit: the row holds as many as fit, selected first,
// then the tallest, still apart.
void TestPlotMarks::peaksBeyondTheRowKeepTheSelectedAndTallest() {
    const Spectrum s(8192, 0.0, 1.0);
    orl::ViewState v;
    orl::FitView(s.traces, v);
    const QRect area = orl::PlotArea(QRect(0, 0, 400, 300));
    const orl::PlotMap m(area, v);
    const QFontMetrics fm = ImageMetrics();
    orl::Overlay overlay;
    for (int i = 0; i < 200; ++i)
        overlay.peaks.push_back({40.0 * i, double(i % 50), QStringLiteral("%1").arg(i), i == 3});
    const std::vector<orl::PeakLabel> labels = orl::LayOutPeakLabels(overlay.peaks, m, fm);
    const std::size_t fit =
        std::size_t(std::floor((area.width() - 4 - fm.height()) / (fm.height() + 2.0))) + 1;
    QCOMPARE(labels.size(), fit);
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](const orl::PeakLabel& l) { return l.peak == 3; }));
    double lowestKept = 1e9;
    for (const orl::PeakLabel& l : labels)
        if (l.peak != 3) lowestKept = std::min(lowestKept, overlay.peaks[std::size_t(l.peak)].y);
    for (std::size_t i = 0; i < overlay.peaks.size(); ++i) {
        const bool kept = std::any_of(labels.begin(), labels.end(),
                                      [&](const orl::PeakLabel& l) { return l.peak == int(i); });
        if (!kept) QVERIFY(overlay.peaks[i].y <= lowestKept);
    }
    for (std::size_t i = 1; i < labels.size(); ++i) {
        QVERIFY(labels[i - 1].peak < labels[i].peak);
        QVERIFY(!labels[i - 1].box.intersects(labels[i].box));
    }
}

// Twenty narrow integrals side by side: their labels stay apart under the
// curves' zero line, and the largest end value rises a third of the area.
void TestPlotMarks::integralLabelsDoNotOverlapAndShareOneScale() {
    const Spectrum s(8192, 0.0, 1.0);
    orl::ViewState v;
    orl::FitView(s.traces, v);
    const QRect area = orl::PlotArea(QRect(0, 0, 900, 500));
    const orl::PlotMap m(area, v);
    const QFontMetrics fm = ImageMetrics();
    std::vector<std::vector<double>> curves(20);
    orl::Overlay overlay;
    for (int i = 0; i < 20; ++i) {
        curves[std::size_t(i)] = {0.0, 0.5 * (i + 1), 1.0 * (i + 1)};
        orl::IntegralMark g;
        g.from = 3000 + 40.0 * i;
        g.to = g.from + 30;
        g.curve = curves[std::size_t(i)];
        g.x0 = g.from;
        g.dx = 15;
        g.label = QString::number(i + 1);
        overlay.integrals.push_back(g);
    }
    const orl::IntegralLayout layout = orl::LayOutIntegrals(overlay.integrals, m, fm);
    QCOMPARE(layout.scale * 20.0, area.height() / 3.0);
    QVERIFY(layout.stripTop > layout.base && layout.stripTop < area.bottom());
    QCOMPARE(layout.labels.size(), std::size_t(20));
    for (std::size_t i = 0; i < layout.labels.size(); ++i) {
        QCOMPARE(layout.labels[i].integral, int(i));
        QVERIFY(layout.labels[i].box.top() > layout.base);
        QVERIFY(area.contains(layout.labels[i].box.toAlignedRect()));
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY(!layout.labels[j].box.intersects(layout.labels[i].box));
    }
    const QImage image = Render(QSize(900, 500), s.traces, v, &overlay);
    for (const orl::IntegralLabel& l : layout.labels) QVERIFY(InkIn(image, l.box) > 0);
    // Each curve ends (x0 + 2 dx) at its value on the shared scale.
    for (int i = 0; i < 20; i += 19) {
        const double x = m.Px(overlay.integrals[std::size_t(i)].from + 30);
        const double y = layout.base - (i + 1) * layout.scale;
        int curve = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                curve += image.pixel(int(x) + dx, int(y) + dy) == qRgb(0, 120, 100);
        QVERIFY2(curve > 0, qPrintable(QStringLiteral("integral %1").arg(i)));
    }
}

void TestPlotMarks::emptyOverlayDrawsTheSamePixels() {
    const Spectrum s(100000, 0.0, 0.5);
    for (const orl::XAxisKind axis : {orl::XAxisKind::Time, orl::XAxisKind::FrequencyHz}) {
        orl::ViewState v;
        v.axis = axis;
        orl::FitView(s.traces, v);
        v.hasRef = true;
        v.refX = 12000;
        const orl::Overlay none;
        QCOMPARE(Render(QSize(640, 400), s.traces, v, &none),
                 Render(QSize(640, 400), s.traces, v, nullptr));
    }
}

// A region is filled over its span (full height) under the trace and the
// grid; the baseline and the pivot are drawn over the traces.
void TestPlotMarks::regionsLieBehindTheTraces() {
    const Spectrum s(4096, 0.0, 1.0);
    orl::ViewState v;
    orl::FitView(s.traces, v);
    const QSize size(640, 400);
    const QRect area = orl::PlotArea(QRect(QPoint(), size));
    const orl::PlotMap m(area, v);
    const std::vector<double> flat(4096, 0.9);
    orl::Overlay overlay;
    overlay.regions.push_back({1100.0, 1400.0, orl::RegionKind::kBaseline});
    overlay.baseline = flat;
    overlay.baselineX0 = 0;
    overlay.baselineDx = 1;
    overlay.pivotX = 3130.0;
    const QImage image = Render(size, s.traces, v, &overlay);
    const QImage bare = Render(size, s.traces, v, nullptr);
    const int x = int(m.Px(1150));
    int background = 0;
    for (int y = area.top() + area.height() / 3; y < area.top() + 2 * area.height() / 3; ++y) {
        if (bare.pixel(x, y) != qRgb(255, 255, 255)) continue;  // a grid line
        QCOMPARE(image.pixel(x, y), qRgb(212, 240, 206));
        ++background;
    }
    QVERIFY(background > 50);
    // The trace's columns over the region keep every pixel of the trace.
    const QRgb trace = s.traces[0].colour.rgb();
    int drawn = 0;
    for (int px = int(m.Px(1100)) + 1; px < int(m.Px(1400)); ++px)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (bare.pixel(px, y) == trace &&
                std::abs(y - m.Py(0.9)) > 1.5) {  // under the baseline
                QCOMPARE(image.pixel(px, y), trace);
                ++drawn;
            }
    QVERIFY(drawn > 40);
    // The dashed baseline at y = 0.9, and the dashed pivot at x = 3130.
    const auto count = [&](const QRectF& r, QRgb colour) {
        int n = 0;
        const QRect box = r.toAlignedRect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) n += image.pixel(x, y) == colour;
        return n;
    };
    const int baseline = count(QRectF(m.Px(2000), m.Py(0.9) - 1, 200, 3), qRgb(200, 30, 60));
    QVERIFY(baseline > 60 && baseline < 180);
    const int pivot = count(QRectF(m.Px(3130) - 1, area.top() + 40, 3, 100), qRgb(0, 110, 190));
    QVERIFY(pivot > 30 && pivot < 90);
}

void TestPlotMarks::spanToolsEmitTheDraggedSpan_data() {
    QTest::addColumn<orl::PlotTool>("tool");
    QTest::addColumn<orl::XAxisKind>("axis");
    QTest::newRow("integrate, hertz") << orl::PlotTool::kIntegrate << orl::XAxisKind::FrequencyHz;
    QTest::newRow("integrate, time") << orl::PlotTool::kIntegrate << orl::XAxisKind::Time;
    QTest::newRow("baseline region")
        << orl::PlotTool::kBaselineRegion << orl::XAxisKind::FrequencyHz;
    QTest::newRow("noise region") << orl::PlotTool::kNoiseRegion << orl::XAxisKind::FrequencyHz;
}

// A drag gives the data x of both ends (within the area), a band shown
// while dragged; a press moved less than 3 pixels gives nothing and the
// view stays.
void TestPlotMarks::spanToolsEmitTheDraggedSpan() {
    QFETCH(orl::PlotTool, tool);
    QFETCH(orl::XAxisKind, axis);
    Plot p(axis);
    p.plot.SetTool(tool);
    QCOMPARE(p.plot.Tool(), tool);
    QSignalSpy spans(&p.plot, &orl::InspectPlot::spanSelected);
    const QRectF area(p.Area());
    const orl::ViewState before = p.plot.View();
    const QPointF a(area.left() + 100, area.center().y()),
        b(area.left() + 260, area.center().y() + 30);
    Mouse(&p.plot, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(&p.plot, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(p.plot.View().band, QRectF(QPointF(a.x(), area.top()), QPointF(b.x(), area.bottom())));
    Mouse(&p.plot, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QVERIFY(p.plot.View().band.isNull());
    QCOMPARE(spans.count(), 1);
    const orl::PlotMap m = p.Map();
    const double x1 = m.XAt(a.x()), x2 = m.XAt(b.x());
    QCOMPARE(spans[0][0].value<orl::PlotTool>(), tool);
    QCOMPARE(spans[0][1].toDouble(), std::min(x1, x2));
    QCOMPARE(spans[0][2].toDouble(), std::max(x1, x2));
    // The view is not zoomed by the drag.
    QCOMPARE(p.plot.View().xmin, before.xmin);
    QCOMPARE(p.plot.View().xmax, before.xmax);
    // Past the area's edge: the edge.
    Drag(&p.plot, a, QPointF(area.right() + 50, a.y()));
    QCOMPARE(spans.count(), 2);
    const double edge = m.XAt(area.right());
    QCOMPARE(spans[1][1].toDouble(), std::min(x1, edge));
    QCOMPARE(spans[1][2].toDouble(), std::max(x1, edge));
    // Clicks.
    Drag(&p.plot, a, a + QPointF(2, 1));
    Drag(&p.plot, a, a);
    QCOMPARE(spans.count(), 2);
}

void TestPlotMarks::edgeDragsEditTheRegion_data() {
    QTest::addColumn<orl::PlotTool>("tool");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<bool>("toEnd");
    QTest::newRow("integral's to, zoom tool") << orl::PlotTool::kZoom << true << true;
    QTest::newRow("integral's from, integrate tool") << orl::PlotTool::kIntegrate << true << false;
    QTest::newRow("baseline region's from, pivot tool") << orl::PlotTool::kPivot << false << false;
    QTest::newRow("baseline region's to, noise tool")
        << orl::PlotTool::kNoiseRegion << false << true;
}

// Within 4 pixels of an edge the cursor turns to a resize cursor; a drag
// from there moves that edge, live and on release, in data x; the view
// neither zooms nor gets a reference.
void TestPlotMarks::edgeDragsEditTheRegion() {
    QFETCH(orl::PlotTool, tool);
    QFETCH(bool, integral);
    QFETCH(bool, toEnd);
    Plot p;
    p.plot.SetTool(tool);
    std::vector<double> curve{0, 1, 2};
    orl::Overlay overlay;
    // A noise region first: baseline regions are indexed among all regions.
    overlay.regions.push_back({-1800.0, -1500.0, orl::RegionKind::kNoise});
    if (integral)
        overlay.integrals.push_back(
            {-400.0, 300.0, curve, -400.0, 350.0, QStringLiteral("2.00"), false});
    else
        overlay.regions.push_back({-400.0, 300.0, orl::RegionKind::kBaseline});
    p.plot.SetOverlay(overlay);
    QSignalSpy live(&p.plot, &orl::InspectPlot::regionEditing);
    QSignalSpy edited(&p.plot, &orl::InspectPlot::regionEdited);
    const orl::ViewState before = p.plot.View();
    const double fixed = toEnd ? -400.0 : 300.0, moved = toEnd ? 300.0 : -400.0;
    const QPointF press = p.At(moved) + QPointF(3, 0);
    Mouse(&p.plot, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
    QCOMPARE(p.plot.cursor().shape(), Qt::SizeHorCursor);
    const QPointF release = press + QPointF(40, 10);
    Drag(&p.plot, press, release);
    const double x = p.Map().XAt(release.x());
    QCOMPARE(live.count(), 1);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited[0][0].value<orl::RegionEdit>(),
             integral ? orl::RegionEdit::kIntegral : orl::RegionEdit::kBaseline);
    QCOMPARE(edited[0][1].toInt(), integral ? 0 : 1);
    QCOMPARE(edited[0][2].toDouble(), std::min(fixed, x));
    QCOMPARE(edited[0][3].toDouble(), std::max(fixed, x));
    QCOMPARE(live[0][0].value<orl::RegionEdit>(), edited[0][0].value<orl::RegionEdit>());
    for (int k = 1; k < 4; ++k) QCOMPARE(live[0][k], edited[0][k]);
    QCOMPARE(p.plot.View().xmin, before.xmin);
    QCOMPARE(p.plot.View().xmax, before.xmax);
    QCOMPARE(p.plot.Reference(), -1LL);
    // Away from every edge: the plain cursor, and a noise edge is no handle.
    Mouse(&p.plot, QEvent::MouseMove, p.At(0.5 * (fixed + x)), Qt::NoButton, Qt::NoButton);
    QCOMPARE(p.plot.cursor().shape(), Qt::ArrowCursor);
    Mouse(&p.plot, QEvent::MouseMove, p.At(-1800.0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(p.plot.cursor().shape(), Qt::ArrowCursor);
}

// A right press and release in place asks for the context menu at the data
// x there (the view stays); a right drag pans and asks for nothing.
void TestPlotMarks::rightClickAsksForTheContextMenu() {
    Plot p;
    QSignalSpy menu(&p.plot, &orl::InspectPlot::contextRequested);
    const orl::ViewState before = p.plot.View();
    const QPointF at = p.Area().center();
    Drag(&p.plot, at, at + QPointF(2, 2), Qt::RightButton);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu[0][0].toDouble(), p.Map().XAt(at.x() + 2));
    QCOMPARE(menu[0][1].toPoint(), p.plot.mapToGlobal(at + QPointF(2, 2)).toPoint());
    QCOMPARE(p.plot.View().xmin, before.xmin);
    QCOMPARE(p.plot.View().ymin, before.ymin);
    Drag(&p.plot, at, at + QPointF(60, 0), Qt::RightButton);
    QCOMPARE(menu.count(), 1);
    QVERIFY(p.plot.View().xmin != before.xmin);
}

// kPivot and kSelectPeaks clicks give the data x with the modifiers; a
// click on a peak's label gives that peak's x; NearestPeakMark reaches 8
// pixels; in kZoom a click still sets the reference.
void TestPlotMarks::clicksPickPointsAndPeaks() {
    Plot p;
    QSignalSpy picked(&p.plot, &orl::InspectPlot::pointPicked);
    const QPointF at = p.Area().center() + QPointF(-90, 20);
    p.plot.SetTool(orl::PlotTool::kPivot);
    Drag(&p.plot, at, at, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked[0][0].value<orl::PlotTool>(), orl::PlotTool::kPivot);
    QCOMPARE(picked[0][1].toDouble(), p.Map().XAt(at.x()));
    QCOMPARE(picked[0][2].value<Qt::KeyboardModifiers>(),
             Qt::KeyboardModifiers(Qt::ControlModifier));
    Drag(&p.plot, at, at + QPointF(20, 0));  // a drag is no click
    QCOMPARE(picked.count(), 1);

    orl::Overlay overlay;
    overlay.peaks.push_back({-700.0, 1.0, QStringLiteral("-700.0"), false});
    overlay.peaks.push_back({-650.0, 0.6, QStringLiteral("-650.0"), false});
    p.plot.SetOverlay(overlay);
    p.plot.SetTool(orl::PlotTool::kSelectPeaks);
    const orl::PlotMap m = p.Map();
    QCOMPARE(p.plot.NearestPeakMark(m.Px(-700.0) + 7), 0);
    QCOMPARE(p.plot.NearestPeakMark(m.Px(-650.0) - 7.5), 1);
    QCOMPARE(p.plot.NearestPeakMark(m.Px(-700.0) + 9), -1);
    Drag(&p.plot, at, at, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picked[1][0].value<orl::PlotTool>(), orl::PlotTool::kSelectPeaks);
    QCOMPARE(picked[1][1].toDouble(), m.XAt(at.x()));
    const std::vector<orl::PeakLabel> labels = orl::LayOutPeakLabels(
        overlay.peaks, m, ImageMetrics(),
        p.Area().right() - ImageMetrics().horizontalAdvance(QStringLiteral("re")) - 42.0);
    QCOMPARE(labels.size(), std::size_t(2));
    Drag(&p.plot, labels[1].box.center(), labels[1].box.center());
    QCOMPARE(picked.count(), 3);
    QCOMPARE(picked[2][1].toDouble(), -650.0);

    p.plot.SetTool(orl::PlotTool::kZoom);
    Drag(&p.plot, at, at);
    QCOMPARE(picked.count(), 3);
    QCOMPARE(p.plot.Reference(), p.plot.IndexAt(at.x()));
}

// A click on an integral's label or strip names it, in any tool (in kZoom
// instead of setting the reference); Delete and Backspace ask to delete.
void TestPlotMarks::integralClicksAndDelete() {
    Plot p;
    std::vector<double> a{0, 1, 2}, b{0, 3, 6};
    orl::Overlay overlay;
    overlay.integrals.push_back({-900.0, -600.0, a, -900.0, 150.0, QStringLiteral("2.00"), false});
    overlay.integrals.push_back({100.0, 400.0, b, 100.0, 150.0, QStringLiteral("6.00"), true});
    p.plot.SetOverlay(overlay);
    QSignalSpy clicked(&p.plot, &orl::InspectPlot::integralClicked);
    QSignalSpy deleted(&p.plot, &orl::InspectPlot::deleteRequested);
    const orl::IntegralLayout layout =
        orl::LayOutIntegrals(overlay.integrals, p.Map(), ImageMetrics());
    QCOMPARE(layout.labels.size(), std::size_t(2));
    const QPointF label = layout.labels[1].box.center();
    Drag(&p.plot, label, label);
    const QPointF strip(p.Map().Px(-750.0), (layout.stripTop + p.Area().bottom()) / 2);
    p.plot.SetTool(orl::PlotTool::kIntegrate);
    Drag(&p.plot, strip, strip);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked[0][0].toInt(), 1);
    QCOMPARE(clicked[1][0].toInt(), 0);
    QCOMPARE(p.plot.Reference(), -1LL);
    QTest::keyClick(&p.plot, Qt::Key_Delete);
    QTest::keyClick(&p.plot, Qt::Key_Backspace);
    QCOMPARE(deleted.count(), 2);
}

QTEST_MAIN(TestPlotMarks)
#include "test_plotmarks.moc"
