// Tests of the inspect plot on its own: zoom, pan and rubber band that stop
// at their limits whatever the doubles, tick labels that never overlap, the
// x axis of each unit, the empty plot, the readout under keyboard zoom and
// pan, and the fonts named in an SVG export.
#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "inspect/inspectexport.h"
#include "plotview/plotrender.h"
#include "plotview/plotwidget.h"

namespace {

// Two traces, re and im, and the arrays they view.
struct Data {
    std::vector<double> re, im;
    orl::TraceList traces;

    Data(std::vector<double> r, std::vector<double> i, double x0, double dx) : re(std::move(r)), im(std::move(i)) {
        traces.resize(2);
        traces[0].name = QStringLiteral("re");
        traces[0].y = re;
        traces[1].name = QStringLiteral("im");
        traces[1].y = im;
        for (std::size_t k = 0; k < traces.size(); ++k) {
            traces[k].colour = orl::TraceColour(k);
            traces[k].x0 = x0;
            traces[k].dx = dx;
        }
    }
    // n points of a decaying cosine and sine.
    static std::unique_ptr<Data> Ring(std::size_t n, double x0, double dx) {
        std::vector<double> r(n), i(n);
        for (std::size_t k = 0; k < n; ++k) {
            r[k] = 100 * std::exp(-0.05 * double(k)) * std::cos(0.3 * double(k));
            i[k] = 100 * std::exp(-0.05 * double(k)) * std::sin(0.3 * double(k));
        }
        return std::make_unique<Data>(std::move(r), std::move(i), x0, dx);
    }
};

// The plot control alone, shown at 600 x 400 with some traces.
struct Plot {
    orl::InspectPlot plot;
    explicit Plot(const orl::TraceList& traces) {
        plot.resize(600, 400);
        plot.SetTraces(traces, true);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot)) qFatal("the plot was not shown");
    }
    QRect Area() const { return orl::PlotArea(plot.rect()); }
    const orl::ViewState& View() const { return plot.View(); }
};

void Send(QWidget* w, QEvent* e) { QApplication::sendEvent(w, e); }

void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    Send(w, &e);
}

void Wheel(QWidget* w, QPointF pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    Send(w, &e);
}

// A left drag from a to b: a rubber band.
void Band(QWidget* w, QPointF a, QPointF b) {
    Mouse(w, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}

void Keys(QWidget* w, Qt::Key key, int times) {
    for (int i = 0; i < times; ++i) QTest::keyClick(w, key);
}

double Ulp(double x) {
    x = std::abs(x);
    return std::nextafter(x, HUGE_VAL) - x;
}

bool Finite(const orl::ViewState& v) {
    return std::isfinite(v.xmin) && std::isfinite(v.xmax) && std::isfinite(v.ymin) && std::isfinite(v.ymax) &&
           v.xmax > v.xmin && v.ymax > v.ymin && std::isfinite(v.xmax - v.xmin) && std::isfinite(v.ymax - v.ymin);
}

// A text drawn in an SVG picture: the left end of its baseline.
struct Text {
    double x, y;
    QString text;
};

// Paints through the SVG export and returns the file's bytes.
QByteArray ExportedSvg(QSize size, const orl::PaintFn& paint) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot.svg"));
    orl::ExportSvg(path, size, paint);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("the SVG export wrote no file");
    return f.readAll();
}

QList<Text> SvgTexts(const QByteArray& svg) {
    QList<Text> out;
    QXmlStreamReader r(svg);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("text")) continue;
        const double x = r.attributes().value(QLatin1String("x")).toDouble();
        const double y = r.attributes().value(QLatin1String("y")).toDouble();
        out.append({x, y, r.readElementText()});
    }
    if (r.hasError()) qFatal("the SVG does not parse: %s", qPrintable(r.errorString()));
    return out;
}

// The texts of a plot picture of `full` by where they are: tick labels under
// the x axis (left to right) and left of the y axis (top to bottom), and the
// x axis' title.
struct Labels {
    QList<Text> x, y;
    QStringList titles;
};
Labels AxisLabels(const QList<Text>& texts, const QRect& full, const QFontMetrics& fm) {
    const QRect area = orl::PlotArea(full);
    Labels out;
    for (const Text& t : texts) {
        if (std::abs(t.x + fm.horizontalAdvance(t.text) - (area.left() - 7)) <= 1)  // right-aligned at the axis
            out.y.append(t);
        else if (t.y > area.bottom() + 8 + fm.ascent() + 1)
            out.titles.append(t.text);
        else if (t.y > area.bottom())
            out.x.append(t);
    }
    std::sort(out.x.begin(), out.x.end(), [](const Text& a, const Text& b) { return a.x < b.x; });
    std::sort(out.y.begin(), out.y.end(), [](const Text& a, const Text& b) { return a.y < b.y; });
    return out;
}

QStringList TextsOf(const QList<Text>& texts) {
    QStringList out;
    for (const Text& t : texts) out.append(t.text);
    return out;
}

// The labels of a plot picture of `size` drawn in `font`.
Labels RenderedLabels(const orl::TraceList& s, const orl::ViewState& v, QSize size, const QFont& font) {
    orl::RenderScratch scratch;
    const QByteArray svg = ExportedSvg(size, [&](QPainter& p, const QRect& r) {
        p.setFont(font);
        orl::RenderInspectView(p, r, s, v, scratch);
    });
    return AxisLabels(SvgTexts(svg), QRect(QPoint(0, 0), size), QFontMetrics(font));
}

Labels WidgetLabels(orl::InspectPlot& plot) {
    const QByteArray svg = ExportedSvg(plot.size(), [&](QPainter& p, const QRect& r) { plot.RenderTo(p, r); });
    return AxisLabels(SvgTexts(svg), plot.rect(), QFontMetrics(QFont()));
}

QFont PixelFont(int pixels) {
    QFont f;
    f.setPixelSize(pixels);
    return f;
}

}  // namespace

class TestPlotView : public QObject {
    Q_OBJECT

private slots:
    // --- zoom and pan limits -------------------------------------------------
    void keyboardZoomStopsAtTheSampleStep();
    void zoomOutStopsAndComesBack();
    void narrowRubberBandsStopAtTheFloor();
    void hostileData_data();
    void hostileData();

    // --- axes ------------------------------------------------------------------
    void labelsDoNotOverlap_data();
    void labelsDoNotOverlap();
    void ppmNeedsTheSpectrometerFrequency();
    void labelsByUnit_data();
    void labelsByUnit();
    void referencedPpmTicksSitAtTheirShift();
    void frequencyAxisRunsHighToLow_data();
    void frequencyAxisRunsHighToLow();
    void emptyPlotShowsOnlyNoData();

    // --- readout and export -------------------------------------------------
    void readoutFollowsKeyboardZoomAndPan();
    void svgFontsFallBackOnSansSerif();

    // --- a list of traces ------------------------------------------------------
    void firstTraceOnTopAndFirstInTheLegend();
    void fitCoversTheShownTraces_data();
    void fitCoversTheShownTraces();
    void readoutOfTracesOnTheirOwnGrids();
};

// ---------------------------------------------------------------------------

void TestPlotView::keyboardZoomStopsAtTheSampleStep() {
    const auto d = Data::Ring(64, 0.0, 12.5e-6);
    Plot p(d->traces);
    Keys(&p.plot, Qt::Key_Plus, 200);
    const orl::ViewState& v = p.View();
    QVERIFY(Finite(v));
    const double span = v.xmax - v.xmin;
    QVERIFY2(span >= 12.5e-6 * (1 - 1e-9), qPrintable(QString::number(span)));
    QVERIFY2(span < 2 * 12.5e-6, qPrintable(QString::number(span)));  // stopped there, not before
    // The axis still has ticks, with labels that tell them apart.
    const Labels labels = WidgetLabels(p.plot);
    QVERIFY2(labels.x.size() >= 2, qPrintable(TextsOf(labels.x).join(QLatin1Char('|'))));
    QCOMPARE(TextsOf(labels.x).removeDuplicates(), 0);
    QVERIFY(!p.plot.Grab().isNull());
}

void TestPlotView::zoomOutStopsAndComesBack() {
    const auto d = Data::Ring(64, 0.0, 12.5e-6);
    Plot p(d->traces);
    const orl::ViewState start = p.View();
    const double startSpan = start.xmax - start.xmin, startMid = start.xmin + startSpan / 2;
    const orl::ViewState& v = p.View();

    // Far out: stopped at a finite ceiling.
    Keys(&p.plot, Qt::Key_Minus, 1200);
    QVERIFY(Finite(v));
    QVERIFY(std::abs(v.xmin) <= orl::kViewLimit && std::abs(v.xmax) <= orl::kViewLimit);
    QVERIFY(v.xmax - v.xmin > 1e3 * startSpan);
    QVERIFY(!p.plot.Grab().isNull());

    // And back: each + halves the span again, about the same middle.
    int presses = 0;
    while (v.xmax - v.xmin > startSpan * (1 + 1e-9) && presses < 1200) {
        QTest::keyClick(&p.plot, Qt::Key_Plus);
        ++presses;
    }
    QVERIFY2(presses < 100, qPrintable(QString::number(presses)));
    QVERIFY(std::abs((v.xmax - v.xmin) / startSpan - 1) < 1e-6);
    QVERIFY(std::abs(v.xmin + (v.xmax - v.xmin) / 2 - startMid) < 1e-6 * startSpan);
    Keys(&p.plot, Qt::Key_Plus, 1200 - presses);
    QVERIFY(Finite(v));
    QVERIFY(v.xmax - v.xmin >= 12.5e-6 * (1 - 1e-9));
    QVERIFY(std::abs(v.xmin + (v.xmax - v.xmin) / 2 - startMid) < 1e-6 * startSpan);

    // Panning far out stops at the same bounds.
    Keys(&p.plot, Qt::Key_Minus, 1200);
    const double wide = v.xmax - v.xmin;
    Keys(&p.plot, Qt::Key_Right, 300);
    QVERIFY(Finite(v));
    QVERIFY(std::abs(v.xmin) <= orl::kViewLimit && std::abs(v.xmax) <= orl::kViewLimit);
    QVERIFY(std::abs((v.xmax - v.xmin) / wide - 1) < 1e-9);
    QTest::keyClick(&p.plot, Qt::Key_Plus);
    QVERIFY(std::abs((v.xmax - v.xmin) / wide - 0.5) < 1e-9);

    // y with Shift+wheel: out to a finite ceiling and in to the ulp floor.
    const QPointF at = p.Area().center();
    const double startY = start.ymax - start.ymin;
    for (int i = 0; i < 1200; ++i) Wheel(&p.plot, at, -120, Qt::ShiftModifier);
    QVERIFY(Finite(v));
    QVERIFY(std::abs(v.ymin) <= orl::kViewLimit && std::abs(v.ymax) <= orl::kViewLimit);
    QVERIFY(v.ymax - v.ymin > 1e3 * startY);
    for (int i = 0; i < 1200; ++i) Wheel(&p.plot, at, 120, Qt::ShiftModifier);
    QVERIFY(Finite(v));
    QVERIFY(v.ymax - v.ymin < startY);
    QVERIFY(v.ymax - v.ymin >= 8 * Ulp(std::max(std::abs(v.ymin), std::abs(v.ymax))));
    for (int i = 0; i < 1200; ++i) Keys(&p.plot, Qt::Key_Up, 1);
    QVERIFY(Finite(v));
    QVERIFY(!p.plot.Grab().isNull());
}

void TestPlotView::narrowRubberBandsStopAtTheFloor() {
    const auto d = Data::Ring(64, 0.0, 12.5e-6);
    Plot p(d->traces);
    const QPointF c = p.Area().center();
    for (int i = 0; i < 12; ++i) Band(&p.plot, c, c + QPointF(6, 6));
    const orl::ViewState& v = p.View();
    QVERIFY(Finite(v));
    QVERIFY2(v.xmax - v.xmin >= 12.5e-6 * (1 - 1e-9), qPrintable(QString::number(v.xmax - v.xmin)));
    QVERIFY(v.xmax - v.xmin < 2 * 12.5e-6);
    QVERIFY(v.ymax - v.ymin >= 8 * Ulp(std::max(std::abs(v.ymin), std::abs(v.ymax))));
    const Labels labels = WidgetLabels(p.plot);
    QVERIFY(labels.x.size() >= 2);
    QCOMPARE(TextsOf(labels.x).removeDuplicates(), 0);
    QCOMPARE(TextsOf(labels.y).removeDuplicates(), 0);
}

void TestPlotView::hostileData_data() {
    QTest::addColumn<std::vector<double>>("re");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("dx");
    // The file "1e-320 0 / 2e-320 0" read as pairs.
    QTest::newRow("subnormal values") << std::vector<double>{1e-320, 2e-320} << 0.0 << 1e-5;
    QTest::newRow("x one ulp a step, far from zero") << std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7} << 1e17 << 16.0;
    QTest::newRow("the largest values") << std::vector<double>{-DBL_MAX, DBL_MAX} << 0.0 << 1e-5;
    QTest::newRow("one point") << std::vector<double>{1} << 0.0 << 1e-5;
}

// Whatever the values, drawing, zoom and narrow bands end, with a bounded
// count of distinct labels.
void TestPlotView::hostileData() {
    QFETCH(std::vector<double>, re);
    QFETCH(double, x0);
    QFETCH(double, dx);
    Data d(re, std::vector<double>(re.size(), 0.0), x0, dx);
    Plot p(d.traces);
    const auto check = [&] {
        QVERIFY(Finite(p.View()));
        const Labels labels = WidgetLabels(p.plot);
        QVERIFY(labels.x.size() <= 20 && labels.y.size() <= 20);
        QCOMPARE(TextsOf(labels.x).removeDuplicates(), 0);
        QCOMPARE(TextsOf(labels.y).removeDuplicates(), 0);
        QVERIFY(!p.plot.Grab().isNull());
    };
    check();
    Keys(&p.plot, Qt::Key_Plus, 60);
    check();
    const QPointF c = p.Area().center();
    for (int i = 0; i < 8; ++i) Band(&p.plot, c, c + QPointF(6, 6));
    check();
    for (int i = 0; i < 100; ++i) Wheel(&p.plot, c, 120, Qt::ShiftModifier);
    check();
}

void TestPlotView::labelsDoNotOverlap_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("xmin");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<double>("ymin");
    QTest::addColumn<double>("ymax");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QSize>("size");
    const auto time = int(orl::XAxisKind::Time), hz = int(orl::XAxisKind::FrequencyHz);
    const auto ppm = int(orl::XAxisKind::Ppm);
    QTest::newRow("time, 1e-12 s wide at 1 s") << time << 1.0 << 1.0 + 1e-12 << -1.0 << 1.0 << 24 << QSize(600, 400);
    QTest::newRow("ppm, 1e-10 wide at 7.25") << ppm << 2900.0 << 2900.0 + 4e-8 << -1.0 << 1.0 << 18 << QSize(500, 300);
    QTest::newRow("Hz, large font") << hz << -50000.0 << 50000.0 << -1.0 << 1.0 << 40 << QSize(500, 300);
    QTest::newRow("y, 1e-12 wide at 1") << hz << 0.0 << 1.0 << 1.0 << 1.0 + 1e-12 << 64 << QSize(600, 400);
    QTest::newRow("y, large font") << time << 0.0 << 1.0 << -3.0 << 3.0 << 64 << QSize(600, 400);
}

// Neighbouring labels keep apart, measured in the font they are drawn in:
// x labels side by side, y labels a line height apart.
void TestPlotView::labelsDoNotOverlap() {
    QFETCH(int, axis);
    QFETCH(double, xmin);
    QFETCH(double, xmax);
    QFETCH(double, ymin);
    QFETCH(double, ymax);
    QFETCH(int, pixels);
    QFETCH(QSize, size);
    const auto d = Data::Ring(100, xmin, (xmax - xmin) / 99);
    orl::ViewState v;
    v.axis = orl::XAxisKind(axis);
    v.mhz = 400;
    v.showLegend = false;
    v.xmin = xmin;
    v.xmax = xmax;
    v.ymin = ymin;
    v.ymax = ymax;
    const QFont font = PixelFont(pixels);
    const QFontMetrics fm(font);
    const Labels labels = RenderedLabels(d->traces, v, size, font);
    QVERIFY2(labels.x.size() >= 2, qPrintable(TextsOf(labels.x).join(QLatin1Char('|'))));
    QVERIFY2(labels.y.size() >= 2, qPrintable(TextsOf(labels.y).join(QLatin1Char('|'))));
    for (qsizetype i = 1; i < labels.y.size(); ++i) {
        const Text &a = labels.y[i - 1], &b = labels.y[i];
        QVERIFY2(b.y - a.y >= fm.height(), qPrintable(a.text + QStringLiteral(" / ") + b.text));
    }
    for (qsizetype i = 1; i < labels.x.size(); ++i) {
        const Text &a = labels.x[i - 1], &b = labels.x[i];
        QVERIFY2(a.x + fm.horizontalAdvance(a.text) <= b.x, qPrintable(a.text + QStringLiteral(" / ") + b.text));
    }
}

void TestPlotView::ppmNeedsTheSpectrometerFrequency() {
    const auto d = Data::Ring(100, -5000, 100);
    for (const double mhz : {0.0, -400.0, std::nan(""), 400.0}) {
        const bool ppm = mhz > 0;
        orl::ViewState v;
        v.axis = orl::XAxisKind::Ppm;
        v.mhz = mhz;
        orl::FitView(d->traces, v);
        QCOMPARE(orl::XUnitFor(v).name, ppm ? QStringLiteral("ppm") : QStringLiteral("Hz"));
        // Either way a frequency axis: high to low.
        QVERIFY(v.Reversed());
        const QRect area = orl::PlotArea(QRect(0, 0, 600, 400));
        const orl::PlotMap m(area, v);
        QVERIFY(m.Px(-5000) > m.Px(4900));
        const Labels labels = RenderedLabels(d->traces, v, QSize(600, 400), QFont());
        QCOMPARE(labels.titles, QStringList{ppm ? QStringLiteral("shift / ppm") : QStringLiteral("frequency / Hz")});
        // The labels read falling from left to right.
        QVERIFY(labels.x.size() >= 3);
        QVERIFY(!labels.x.first().text.startsWith(QLatin1Char('-')));
        QVERIFY(labels.x.last().text.startsWith(QLatin1Char('-')));
    }
}

void TestPlotView::labelsByUnit_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("carrierPpm");
    QTest::addColumn<double>("xmin");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<QStringList>("labels");
    const auto khz = int(orl::XAxisKind::FrequencyKHz), ppm = int(orl::XAxisKind::Ppm);
    const auto hz = int(orl::XAxisKind::FrequencyHz), time = int(orl::XAxisKind::Time);
    // Frequency axes run from high on the left to low on the right; kHz and
    // ppm take no prefix: plain numbers.
    QTest::newRow("kHz") << khz << 0.0 << -2000.0 << 2000.0 << QStringList{"2", "1", "0", "-1", "-2"};
    QTest::newRow("kHz, below one") << khz << 0.0 << 0.0 << 1000.0
                                    << QStringList{"1", "0.8", "0.6", "0.4", "0.2", "0"};
    QTest::newRow("ppm, below one") << ppm << 0.0 << 0.0 << 400.0 << QStringList{"1", "0.8", "0.6", "0.4", "0.2", "0"};
    QTest::newRow("ppm") << ppm << 0.0 << -1600.0 << 4000.0
                         << QStringList{"10", "8", "6", "4", "2", "0", "-2", "-4"};
    // ppm referenced to the carrier's shift: 0 Hz is 4.7 ppm at 400 MHz.
    QTest::newRow("ppm, carrier at 4.7") << ppm << 4.7 << -1880.0 << 2120.0
                                         << QStringList{"10", "8", "6", "4", "2", "0"};
    QTest::newRow("ppm, carrier at -2") << ppm << -2.0 << 800.0 << 4800.0
                                        << QStringList{"10", "8", "6", "4", "2", "0"};
    // A narrow range just under 1 ppm is still plain decimals, no "950 m".
    QTest::newRow("ppm, 0.9 to 1, referenced") << ppm << 1.0 << -40.0 << 0.0
                                               << QStringList{"1", "0.98", "0.96", "0.94", "0.92", "0.9"};
    // A carrier that is not a number counts as 0 ppm.
    QTest::newRow("ppm, carrier not a number") << ppm << std::nan("") << 0.0 << 400.0
                                               << QStringList{"1", "0.8", "0.6", "0.4", "0.2", "0"};
    // Hz and time keep their SI prefixes; Hz falls, time rises; the carrier's
    // shift moves neither.
    QTest::newRow("Hz") << hz << 4.7 << -20000.0 << 20000.0 << QStringList{"20 k", "10 k", "0", "-10 k", "-20 k"};
    QTest::newRow("time") << time << 4.7 << 0.0 << 4e-4 << QStringList{"0", "100", "200", "300", "400"};
}

void TestPlotView::labelsByUnit() {
    QFETCH(int, axis);
    QFETCH(double, carrierPpm);
    QFETCH(double, xmin);
    QFETCH(double, xmax);
    QFETCH(QStringList, labels);
    const auto d = Data::Ring(100, xmin, (xmax - xmin) / 99);
    orl::ViewState v;
    v.axis = orl::XAxisKind(axis);
    v.mhz = 400;
    v.carrierPpm = carrierPpm;
    orl::FitView(d->traces, v);
    QCOMPARE(TextsOf(RenderedLabels(d->traces, v, QSize(600, 400), QFont()).x), labels);
}

// A referenced ppm axis labels its ticks on the ppm scale and places each
// where its shift lies in hertz from the carrier.
void TestPlotView::referencedPpmTicksSitAtTheirShift() {
    orl::ViewState v;
    v.axis = orl::XAxisKind::Ppm;
    v.mhz = 400;
    v.carrierPpm = 4.7;
    v.xmin = -1880;  // 0 ppm
    v.xmax = 2120;   // 10 ppm
    const QRect area(72, 12, 500, 300);
    const orl::TickLayout ticks = orl::LayOutTicks(area, v, QFontMetrics(QFont()));
    const orl::PlotMap m(area, v);
    QVERIFY(ticks.x.size() >= 3);
    double last = -1;
    for (const orl::AxisTick& t : ticks.x) {
        QVERIFY(t.pos > last);  // by position, left to right
        last = t.pos;
        if (t.label.isEmpty()) continue;
        bool ok = false;
        const double ppm = t.label.toDouble(&ok);
        QVERIFY2(ok, qPrintable(t.label));  // a plain number, no prefix
        QVERIFY2(std::abs(t.pos - m.Px((ppm - 4.7) * 400)) < 1e-6, qPrintable(t.label));
    }
    QCOMPARE(ticks.x.front().label, QStringLiteral("10"));
    QCOMPARE(ticks.x.back().label, QStringLiteral("0"));
}

void TestPlotView::frequencyAxisRunsHighToLow_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("leftEnd");   // readout x at the area's left edge
    QTest::addColumn<QString>("rightEnd");  // and at its right edge
    QTest::newRow("Hz") << int(orl::XAxisKind::FrequencyHz) << "f = 5000 Hz" << "f = -5000 Hz";
    QTest::newRow("kHz") << int(orl::XAxisKind::FrequencyKHz) << "f = 5 kHz" << "f = -5 kHz";
    // 4.7 ppm at the carrier, 400 MHz.
    QTest::newRow("ppm") << int(orl::XAxisKind::Ppm) << "f = 17.2 ppm" << "f = -7.8 ppm";
}

// The readout, the rubber band, the wheel, the keys and a click all follow a
// frequency axis drawn from high to low.
void TestPlotView::frequencyAxisRunsHighToLow() {
    QFETCH(int, axis);
    QFETCH(QString, leftEnd);
    QFETCH(QString, rightEnd);
    const auto d = Data::Ring(101, -5000, 100);
    Plot p(d->traces);
    p.plot.View().axis = orl::XAxisKind(axis);
    p.plot.View().mhz = 400;
    p.plot.View().carrierPpm = 4.7;
    p.plot.ResetView();
    const QRect area = p.Area();
    const double left = area.left(), right = area.left() + area.width();

    QCOMPARE(p.plot.IndexAt(left), 100LL);
    QCOMPARE(p.plot.IndexAt(right), 0LL);
    QVERIFY2(p.plot.ReadoutAt(left).startsWith(QStringLiteral("#100  ") + leftEnd), qPrintable(p.plot.ReadoutAt(left)));
    QVERIFY2(p.plot.ReadoutAt(right).startsWith(QStringLiteral("#0  ") + rightEnd), qPrintable(p.plot.ReadoutAt(right)));

    // A click on the left sets the reference at a high frequency.
    const QPointF nearLeft(left + 0.1 * area.width(), area.center().y());
    Mouse(&p.plot, QEvent::MouseButtonPress, nearLeft, Qt::LeftButton, Qt::LeftButton);
    Mouse(&p.plot, QEvent::MouseButtonRelease, nearLeft, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(p.plot.Reference(), 90LL);
    QCOMPARE(p.View().refX, 4000.0);

    // A rectangle over the left half zooms to the upper half of the range.
    Band(&p.plot, QPointF(left, area.top() + 10), QPointF(area.center().x(), area.bottom() - 10));
    QVERIFY2(std::abs(p.View().xmax - 5000) < 1 && std::abs(p.View().xmin - 0) < 20,
             qPrintable(QStringLiteral("%1 .. %2").arg(p.View().xmin).arg(p.View().xmax)));

    // The wheel keeps the frequency under the pointer in place.
    p.plot.ResetView();
    const QPointF at(left + 0.2 * area.width(), area.center().y());
    const double under = orl::PlotMap(area, p.View()).XAt(at.x());
    QVERIFY(under > 2000);  // the left part is the high part
    Wheel(&p.plot, at, 120);
    QVERIFY(p.View().xmax - p.View().xmin < 6000);
    QVERIFY(std::abs(orl::PlotMap(area, p.View()).XAt(at.x()) - under) < 1e-6);

    // The right arrow shows what lies to the right: lower frequencies.
    const double before = p.View().xmin;
    QTest::keyClick(&p.plot, Qt::Key_Right);
    QVERIFY(p.View().xmin < before);
}

void TestPlotView::emptyPlotShowsOnlyNoData() {
    // Whatever the view, no data draws the frame and "No data" only.
    orl::ViewState v;
    v.xmin = 5;
    v.xmax = 6;
    v.ymin = 3;
    v.ymax = 4;
    v.axis = orl::XAxisKind::FrequencyKHz;
    const orl::TraceList none;
    QImage image(400, 300, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    {
        QPainter p(&image);
        orl::RenderInspectView(p, image.rect(), none, v, scratch);
    }
    // Nothing in the margins (no tick, label or title), no grid line inside.
    const QRect area = orl::PlotArea(image.rect());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!area.contains(x, y))
                QVERIFY2(image.pixelColor(x, y) == Qt::white, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    const QColor grid(228, 228, 228);
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        int n = 0;
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == grid;
        QVERIFY2(n < area.width() / 2, qPrintable(QString::number(y)));
    }
    for (int x = area.left() + 1; x < area.right(); ++x) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) n += image.pixelColor(x, y) == grid;
        QVERIFY2(n < area.height() / 2, qPrintable(QString::number(x)));
    }
    const QByteArray svg = ExportedSvg(QSize(400, 300), [&](QPainter& p, const QRect& r) {
        orl::RenderInspectView(p, r, none, v, scratch);
    });
    QCOMPARE(TextsOf(SvgTexts(svg)), QStringList{QStringLiteral("No data")});

    // Taking the traces away resets a zoomed view.
    const auto d = Data::Ring(64, 1.0, 0.5);
    Plot p(d->traces);
    p.plot.ZoomX(0.25, p.Area().center().x());
    p.plot.ZoomY(0.25, p.Area().center().y());
    p.plot.SetTraces({}, false);
    const orl::ViewState& w = p.View();
    QCOMPARE(w.xmin, 0.0);
    QCOMPARE(w.xmax, 1.0);
    QCOMPARE(w.ymin, -1.0);
    QCOMPARE(w.ymax, 1.0);
    QCOMPARE(TextsOf(SvgTexts(ExportedSvg(p.plot.size(), [&](QPainter& q, const QRect& r) { p.plot.RenderTo(q, r); }))),
             QStringList{QStringLiteral("No data")});
}

void TestPlotView::readoutFollowsKeyboardZoomAndPan() {
    const auto d = Data::Ring(64, 0.0, 12.5e-6);
    Plot p(d->traces);
    QSignalSpy spy(&p.plot, &orl::InspectPlot::readoutChanged);
    const QPointF at(p.Area().left() + 0.3 * p.Area().width(), p.Area().center().y());
    Mouse(&p.plot, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QCOMPARE(spy.count(), 1);
    const QString before = spy.last().at(0).toString();
    QVERIFY(!before.isEmpty());

    for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Right, Qt::Key_Left, Qt::Key_Minus, Qt::Key_Home}) {
        const int count = spy.count();
        QTest::keyClick(&p.plot, key);
        QCOMPARE(spy.count(), count + 1);
        QCOMPARE(spy.last().at(0).toString(), p.plot.ReadoutAt(at.x()));
    }
    QTest::keyClick(&p.plot, Qt::Key_Plus);
    QVERIFY(spy.last().at(0).toString() != before);  // another point is under the pointer now

    // With the pointer gone, keys leave the readout empty.
    QEvent leave(QEvent::Leave);
    Send(&p.plot, &leave);
    QCOMPARE(spy.last().at(0).toString(), QString());
    const int count = spy.count();
    QTest::keyClick(&p.plot, Qt::Key_Plus);
    QCOMPARE(spy.count(), count);
}

void TestPlotView::svgFontsFallBackOnSansSerif() {
    const auto d = Data::Ring(64, 0.0, 12.5e-6);
    orl::ViewState v;
    orl::FitView(d->traces, v);
    orl::RenderScratch scratch;
    QFont named;
    named.setFamily(QStringLiteral("DejaVu Sans"));
    for (const QFont& font : {QFont(), named}) {
        const QByteArray svg = ExportedSvg(QSize(600, 400), [&](QPainter& p, const QRect& r) {
            p.setFont(font);
            orl::RenderInspectView(p, r, d->traces, v, scratch);
        });
        QVERIFY(QSvgRenderer(svg).isValid());
        const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
        int seen = 0;
        for (const QRegularExpressionMatch& m : family.globalMatch(QString::fromUtf8(svg))) {
            ++seen;
            const QString value = m.captured(1);
            QVERIFY2(value.endsWith(QStringLiteral(", sans-serif")), qPrintable(value));
            QVERIFY2(value.contains(font.family()), qPrintable(value));  // the named family first
        }
        QVERIFY(seen > 0);
    }
}

namespace {

// A trace of `values` at x0 + i * dx, kept with its array.
struct OwnTrace {
    std::vector<double> values;
    orl::Trace trace;
};
orl::TraceList Traces(const std::vector<OwnTrace*>& list) {
    orl::TraceList out;
    for (OwnTrace* t : list) {
        t->trace.y = t->values;
        out.push_back(t->trace);
    }
    return out;
}
OwnTrace Make(const char* name, std::size_t colour, std::vector<double> values, double x0, double dx,
              bool shown = true) {
    OwnTrace t{std::move(values), {}};
    t.trace.name = QString::fromLatin1(name);
    t.trace.colour = orl::TraceColour(colour);
    t.trace.x0 = x0;
    t.trace.dx = dx;
    t.trace.shown = shown;
    return t;
}

}  // namespace

void TestPlotView::firstTraceOnTopAndFirstInTheLegend() {
    // Three flat traces on one line; the third is hidden.
    OwnTrace a = Make("first", 0, std::vector<double>(50, 1.0), 0, 1);
    OwnTrace b = Make("second", 1, std::vector<double>(50, 1.0), 0, 1);
    OwnTrace c = Make("hidden", 2, std::vector<double>(50, 1.0), 0, 1, false);
    const orl::TraceList traces = Traces({&a, &b, &c});
    orl::ViewState v;
    v.axis = orl::XAxisKind::FrequencyHz;
    v.showLegend = false;
    orl::FitView(traces, v);
    QImage image(400, 300, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    {
        QPainter p(&image);
        orl::RenderInspectView(p, image.rect(), traces, v, scratch);
    }
    const QRect area = orl::PlotArea(image.rect());
    int first = 0, other = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            first += c == orl::TraceColour(0);
            other += c == orl::TraceColour(1) || c == orl::TraceColour(2);
        }
    QVERIFY(first > area.width() / 2);
    QCOMPARE(other, 0);

    // The legend: the shown traces, in list order, top to bottom.
    v.showLegend = true;
    const QByteArray svg = ExportedSvg(QSize(400, 300), [&](QPainter& p, const QRect& r) {
        orl::RenderInspectView(p, r, traces, v, scratch);
    });
    QList<Text> legend;
    for (const Text& t : SvgTexts(svg))
        if (t.text == QLatin1String("first") || t.text == QLatin1String("second") || t.text == QLatin1String("hidden"))
            legend.append(t);
    std::sort(legend.begin(), legend.end(), [](const Text& l, const Text& r) { return l.y < r.y; });
    QCOMPARE(TextsOf(legend), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void TestPlotView::fitCoversTheShownTraces_data() {
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<QList<double>>("want");  // xmin, xmax, ymin, ymax
    // a: x 0..10, y 0..1; b: x 5..25, y 2..3; c: x -100..100, y 1000.
    QTest::newRow("a and b") << QList<bool>{true, true, false} << QList<double>{0, 25, -0.15, 3.15};
    QTest::newRow("b alone") << QList<bool>{false, true, false} << QList<double>{5, 25, 1.95, 3.05};
    QTest::newRow("all three") << QList<bool>{true, true, true} << QList<double>{-100, 100, -50, 1050};
    // None shown: x spans all samples, y the unit range.
    QTest::newRow("none") << QList<bool>{false, false, false} << QList<double>{-100, 100, -1.1, 1.1};
}

void TestPlotView::fitCoversTheShownTraces() {
    QFETCH(QList<bool>, shown);
    QFETCH(QList<double>, want);
    std::vector<double> ay(11), by(11);
    for (std::size_t i = 0; i < 11; ++i) {
        ay[i] = double(i) / 10;
        by[i] = 2 + double(i) / 10;
    }
    OwnTrace a = Make("a", 0, ay, 0, 1, shown[0]);
    OwnTrace b = Make("b", 1, by, 5, 2, shown[1]);
    OwnTrace c = Make("c", 2, std::vector<double>(201, 1000.0), -100, 1, shown[2]);
    orl::ViewState v;
    orl::FitView(Traces({&a, &b, &c}), v);
    const double got[] = {v.xmin, v.xmax, v.ymin, v.ymax};
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::abs(got[k] - want[k]) <= 1e-9 * (1 + std::abs(want[k])),
                 qPrintable(QStringLiteral("%1: %2, want %3").arg(k).arg(got[k]).arg(want[k])));
}

void TestPlotView::readoutOfTracesOnTheirOwnGrids() {
    // a leads (x 0..10 step 1); b has every other x; c is hidden, d hidden
    // but always in the readout.
    std::vector<double> ay(11), by(6), dy(11);
    for (std::size_t i = 0; i < 11; ++i) ay[i] = double(i);
    for (std::size_t i = 0; i < 6; ++i) by[i] = 100 + double(i);
    for (std::size_t i = 0; i < 11; ++i) dy[i] = -double(i);
    OwnTrace a = Make("a", 0, ay, 0, 1);
    OwnTrace b = Make("b", 1, by, 0, 2);
    OwnTrace c = Make("c", 2, ay, 0, 1, false);
    OwnTrace d = Make("d", 3, dy, 0, 1, false);
    d.trace.alwaysInReadout = true;
    orl::InspectPlot plot;
    plot.resize(600, 400);
    plot.View().axis = orl::XAxisKind::FrequencyHz;
    plot.SetTraces(Traces({&a, &b, &c, &d}), true);
    const orl::PlotMap m(orl::PlotArea(plot.rect()), plot.View());
    QCOMPARE(plot.ReadoutAt(m.Px(4)), QStringLiteral("#4  f = 4 Hz  a = 4  b = 102  d = -4"));
    plot.SetReference(2);
    QCOMPARE(plot.ReadoutAt(m.Px(6)), QString::fromUtf8("#6  f = 6 Hz  a = 6  b = 103  d = -6  |  "
                                                        "Δf = 4 Hz  Δa = 4  Δb = 2  Δd = -4"));
    // New traces keep the reference while it is a sample of the lead trace.
    plot.SetTraces(Traces({&a, &b}), false);
    QCOMPARE(plot.Reference(), 2LL);
    OwnTrace shortLead = Make("s", 0, {1.0}, 0, 1);
    plot.SetTraces(Traces({&shortLead, &a}), false);
    QCOMPARE(plot.Reference(), -1LL);
    QVERIFY(!plot.View().hasRef);
}

QTEST_MAIN(TestPlotView)
#include "test_plotview.moc"
