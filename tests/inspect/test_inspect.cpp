// Tests of the inspect window: opening it from the main window, the two
// interpretations of the values, zoom, pan and reset, the readout, the
// spectrum's live phase, the exports, the settings section and that the main
// window's files stay as they were.
#include <sys/resource.h>

#include <csignal>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "dsp/phase.h"
#include "dsp/processor.h"
#include "forms/windowbounds.h"
#include "analysis/spectrumanalysis.h"
#include "inspect/inspectanalysis.h"
#include "inspect/inspectexport.h"
#include "inspect/inspectsettings.h"
#include "inspect/inspecttraces.h"
#include "inspect/processingpanel.h"
#include "inspect_fixture.h"
#include "shell_fixture.h"

using orltest::Key;
using orltest::Control;
using orltest::kFixedMode;
using orltest::OpenInspect;
using orltest::Program;

// Allocation failures on demand: while armed, the allocation of at least
// kFailFrom bytes that comes `failAfter` such allocations later fails with
// std::bad_alloc (and disarms). Every other allocation of the program passes
// straight to malloc.
namespace failing {
std::atomic<bool> armed{false};
std::atomic<int> failAfter{0};
std::size_t failFrom = 0;

void Arm(int after, std::size_t fromBytes) {
    failFrom = fromBytes;
    failAfter = after;
    armed = true;
}
}  // namespace failing

void* operator new(std::size_t n) {
    if (failing::armed.load(std::memory_order_relaxed) && n >= failing::failFrom && failing::failAfter-- == 0) {
        failing::armed = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// The nothrow forms (std::stable_sort's temporary buffer) take the same
// malloc, so that every delete below frees what its new took.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The values of Program::DataFile(name, 8), in file order.
std::vector<double> DataValues() {
    std::vector<double> v;
    for (int i = 0; i < 8; ++i) {
        v.push_back(100 - 7 * i);
        v.push_back(50 - 9 * i);
    }
    return v;
}

// Loads run1.txt through the main window's open command.
void LoadThroughMainWindow(Program& p) {
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Click(p.Main().ui.OpenFile);
    QVERIFY(p.state.FID.LoadSucceeded);
}



void Send(QWidget* w, QEvent* e) { QApplication::sendEvent(w, e); }

void Wheel(QWidget* w, QPointF pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    Send(w, &e);
}

void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    Send(w, &e);
}

// The lead trace of what the plot shows; null when it shows nothing.
const orl::Trace* Shown(const orl::InspectPlot& plot) { return orl::LeadTrace(plot.Traces()); }

// Whether the plot shows the arrays of `domain` (its lead trace views their
// real part).
bool ShowsArrays(const orl::InspectPlot& plot, const orl::DomainArrays& domain) {
    const orl::Trace* t = Shown(plot);
    return t && domain.count > 0 && t->y.data() == domain.re.data() && t->size() == domain.count &&
           t->x0 == domain.x0 && t->dx == domain.dx;
}

// Pixel x of sample i of the lead trace shown.
double PixelOf(const orl::InspectPlot& plot, std::size_t i) {
    const orl::PlotMap m(orl::PlotArea(plot.rect()), plot.View());
    return m.Px(Shown(plot)->X(i));
}

QList<QByteArray> Lines(const QByteArray& text) { return text.split('\n'); }

// Values of `points` complex points: one decaying line and a slope, so that
// no two bins or points are alike.
std::vector<double> LineValues(int points) {
    std::vector<double> v;
    for (int k = 0; k < points; ++k) {
        const double a = std::exp(-k / 3000.0);
        v.push_back(a * std::cos(0.3 * k) + 1e-4 * k);
        v.push_back(a * std::sin(0.3 * k));
    }
    return v;
}

// A data set of these values, named `name`.
orl::io::Acquisition Record(std::vector<double> values, const std::string& name) {
    orl::io::Acquisition a;
    a.values = std::move(values);
    a.sourcePath = name;
    return a;
}

// What the drawing code relies on: every part of the series that is kept has
// `count` samples, and the parts not kept (`im`, `abs` false) are empty.
QString SeriesProblem(const orl::DomainArrays& s, bool im, bool abs) {
    for (const auto& [name, trace, kept] :
         {std::tuple{"re", s.re, true}, std::tuple{"im", s.im, im}, std::tuple{"abs", s.abs, abs}})
        if (trace.size() != (kept ? s.count : 0))
            return QStringLiteral("%1 has %2 samples, count %3").arg(QLatin1String(name)).arg(trace.size()).arg(s.count);
    return {};
}

// The time series shows the model's FID, the spectrum series its spectrum:
// its phased real part, and its magnitude while that is wanted.
QString ModelProblem(const orl::InspectModel& m) {
    const orl::DomainArrays& t = m.TimeArrays();
    QString problem = SeriesProblem(t, true, true);
    if (problem.isEmpty() && (t.count != m.Fid().size() || t.re.data() != m.Fid().re().data() ||
                              t.im.data() != m.Fid().im().data()))
        problem = QStringLiteral("the time series does not view the FID");
    const orl::DomainArrays& f = m.SpectrumArrays();
    if (problem.isEmpty()) problem = SeriesProblem(f, false, m.SpectrumMagnitudeWanted());
    if (problem.isEmpty() && f.count != m.Spectrum().size()) problem = QStringLiteral("spectrum count %1, bins %2").arg(f.count).arg(m.Spectrum().size());
    if (problem.isEmpty() && m.SpectrumMagnitudeWanted())
        for (std::size_t j = 0; j < f.count; j += 97)
            if (std::abs(f.abs[j] - std::abs(m.Spectrum().bins()[j])) > 1e-12 * (1 + f.abs[j]))
                problem = QStringLiteral("|S| is not the spectrum's");
    return problem;
}

// The accelerator letter of a menu text ("Export as CS&V…": 'v'), lower
// case; a null character when there is none ("&&" is a literal ampersand).
QChar Accelerator(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The problems with the accelerators of the entries of one menu (or of the
// menu bar): entries without one and letters used twice.
QStringList AcceleratorProblems(const QString& where, const QList<QAction*>& actions) {
    QStringList problems;
    QMap<QChar, QString> used;
    for (const QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QString text = a->menu() ? a->menu()->title() : a->text();
        const QChar c = Accelerator(text);
        if (c.isNull()) {
            problems << where + ": no accelerator in \"" + text + "\"";
        } else if (used.contains(c)) {
            problems << where + ": \"" + used[c] + "\" and \"" + text + "\" share '" + c + "'";
        } else {
            used.insert(c, text);
        }
    }
    return problems;
}

// Answers the next file dialog shown (modally) while `owner` lives with
// `step`; one that is still open after it is rejected, so that a test cannot
// hang.
void AnswerFileDialog(QObject* owner, std::function<void(QFileDialog*)> step) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    timer->start();
}

// Every field of the panel's settings, for comparing two of them.
QString Text(const orl::PanelSettings& s) {
    const auto real = [](double v) { return QString::fromStdString(orl::RealText(v)); };
    return QStringLiteral("pairs %1 dwell %2 MHz %3 re %4 im %5 abs %6 dc %7 lb %8 zf %9 ph0 %10 ph1 %11 magnitude %12 "
                          "unit %13 gd %14 gdPoints %15 window %16 gb %17 si %18 wdw %19 shift %20 gw %21 fp %22")
        .arg(s.pairs)
        .arg(real(s.dwellSeconds))
        .arg(real(s.mhz))
        .arg(s.showRe)
        .arg(s.showIm)
        .arg(s.showAbs)
        .arg(s.processing.removeDcOffset)
        .arg(real(s.processing.lineBroadeningHz))
        .arg(s.processing.zeroFillFactor)
        .arg(real(s.phase.zeroDeg))
        .arg(real(s.phase.firstDeg))
        .arg(s.magnitude)
        .arg(static_cast<int>(s.unit))
        .arg(s.removeGroupDelay)
        .arg(real(s.processing.groupDelayPoints))
        .arg(static_cast<int>(s.processing.window))
        .arg(real(s.processing.gaussianFraction))
        .arg(s.processing.transformSize)
        .arg(s.showWindow)
        .arg(real(s.processing.sineShiftDeg))
        .arg(real(s.processing.gaussianWidthHz))
        .arg(real(s.processing.firstPointScale));
}

}  // namespace

class TestInspect : public QObject {
    Q_OBJECT

private slots:
    // --- opening -----------------------------------------------------------
    void ctrlIShowsTheMainWindowsData();
    void plotContextMenuOffersInspect();
    void nothingLoadedOpensEmpty();
    void interpretation_data();
    void interpretation();
    void ownOpenReadsLongFiles();
    void recordWithDwellAndFrequency();
    void dwellTimeKeptThroughACancel();
    void dwellFieldEditGivesItsValue();
    void failedOpenNamesFileAndLineAndKeepsData();
    void brukerFolderFillsTheDataSet();
    void groupDelayCheckBoxChangesTheSpectrum();
    void processAsStoredSetsThePanel();
    void spectrumRecordDisablesTheTimeView();
    void droppedFilesOpenEach();
    void readTextAsReadsTheFileAgain();
    void recentFilesKeepOrderAndSurviveARestart();

    // --- the plot ----------------------------------------------------------
    void wheelZoomsAroundThePointer();
    void panBandAndReset();
    void readoutOfAPointAndItsReference();
    void traceDrawnOnTheRightSide_data();
    void traceDrawnOnTheRightSide();
    void phaseFollowsTheSliderWhileDragged();

    // --- the side panel ----------------------------------------------------
    void panelControl_data();
    void panelControl();
    void panelSetsWithoutSignals();
    void panelHoldsTheDwellTimeInSeconds();
    void firstOrderPhaseRange_data();
    void firstOrderPhaseRange();
    void storedPanelValues_data();
    void storedPanelValues();
    void windowKindsEnableTheirControls();

    // --- export ------------------------------------------------------------
    void exportsOfTheView();
    void fileMenuExports_data();
    void fileMenuExports();
    void unknownExportKindIsReported();
    void exportToAnUnwritablePlaceIsReported();

    // --- settings and the main window's files -------------------------------
    void inspectSectionOnlyWhenOpened();
    void settingsRoundTrip();
    void mainWindowFilesUnchangedByTheWindow();
    void storedBoundsFitTheScreens_data();
    void storedBoundsFitTheScreens();
    void storedBoundsOfTheWindow_data();
    void storedBoundsOfTheWindow();

    // --- menus -------------------------------------------------------------
    void menuAcceleratorsAreUnique();

    // --- analysis of the spectrum -------------------------------------------
    void integralsFromDragsNormaliseAndUndo();
    void deletedIntegralLeavesTheReferenceOnItsRegion();
    void referenceSnapsTheLineAndMovesTheRegions();
    void referenceRuleIsTheBatchs();
    void referenceAutomaticallyAndTheSolventPreselected();
    void openingSubtractsTheAutomaticBaseline();
    void pivotKeepsItsPhaseWhileTheFirstOrderMoves();
    void selectedPeaksGiveTheirCoupling();
    void baselineDrawnThenSubtracted();
    void phaseDragIsOneUndoStep();
    void analysisTablesExportAsCsv();
    void spectrumBeyondTheNumbersIsNotExported();
    void analysisOnlyOnTheRealPart();
    void processingFileRestoresTheWindow();
    void processingFileDataIsForTextData();
    void typedTransformSize();

    // --- running out of memory ----------------------------------------------
    void allocationFailureLeavesTheSeriesWhole_data();
    void allocationFailureLeavesTheSeriesWhole();
    void allocationFailureInTheWindowIsReported();
    void closingGivesTheMemoryBack();
    void spectrumMagnitudeKeptWhileShown();
    void windowOverTheFidWhileShown();

    // --- work on the worker thread -----------------------------------------
    void largeWorkRunsOnTheWorker();
    void cancelKeepsTheOldData_data();
    void cancelKeepsTheOldData();
    void newerRequestSupersedesTheOlder();
};

// ---------------------------------------------------------------------------

void TestInspect::ctrlIShowsTheMainWindowsData() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(w.isVisible());
    QCOMPARE(w.Model().Values(), DataValues());
    QCOMPARE(Control<QDoubleSpinBox>(w, "dwellUs")->value(), 12.5);
    QCOMPARE(w.Model().Fid().size(), std::size_t{8});
    QCOMPARE(w.Model().Fid().dwell(), 12.5e-6);
    QVERIFY(w.windowTitle().contains(QStringLiteral("run1.txt")));
    QVERIFY(ShowsArrays(*w.Plot(), w.Model().TimeArrays()));

    // A second Ctrl+I raises the same window, with the data loaded since.
    w.close();
    p.ChooseFile(p.DataFile("run2.txt", 3));
    p.Click(p.Main().ui.OpenFile);
    orl::TInspectWindow& again = OpenInspect(p);
    QCOMPARE(&again, &w);
    QCOMPARE(again.Model().Values().size(), std::size_t{6});
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::plotContextMenuOffersInspect() {
    Program p(kFixedMode);
    for (QWidget* plot : {static_cast<QWidget*>(p.Main().ui.FID_Bevel), static_cast<QWidget*>(p.Main().ui.Imagfid)}) {
        QCOMPARE(plot->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(plot->actions().contains(p.Main().InspectAction));
    }
    QCOMPARE(p.Main().InspectAction->text(), QStringLiteral("Inspect…"));
    p.Main().InspectAction->trigger();
    QVERIFY(p.Main().InspectWindow() && p.Main().InspectWindow()->isVisible());
}

void TestInspect::nothingLoadedOpensEmpty() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(w.Model().Empty());
    QVERIFY(w.Plot()->Traces().empty());
    QCOMPARE(w.windowTitle(), QStringLiteral("Inspect"));
    QCOMPARE(w.Plot()->ReadoutAt(100), QString());
    // Spectrum view and automatic phase on no data: no error either.
    w.SetView(orl::InspectView::Spectrum);
    Control<QPushButton>(w, "autoPhase")->click();
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::interpretation_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("re3");
    QTest::addColumn<double>("im3");
    QTest::newRow("complex pairs") << 0 << 8 << 79.0 << 23.0;
    QTest::newRow("as loaded") << 1 << 16 << 41.0 << 0.0;
}

void TestInspect::interpretation() {
    QFETCH(int, index);
    QFETCH(int, points);
    QFETCH(double, re3);
    QFETCH(double, im3);
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    Control<QComboBox>(w, "interpretation")->setCurrentIndex(index);
    const orl::DomainArrays& s = w.Model().TimeArrays();
    QCOMPARE(s.count, std::size_t(points));
    QCOMPARE(s.re[3], re3);
    QCOMPARE(s.im[3], im3);
    QCOMPARE(s.X(3), 3 * 12.5e-6);
    // The time axis is refitted to the new point count.
    QCOMPARE(w.Plot()->View().xmax, (points - 1) * 12.5e-6);
}

void TestInspect::recordWithDwellAndFrequency() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const double mhzBefore = Control<QDoubleSpinBox>(w, "mhz")->value();
    // A record that knows neither keeps the fields as they are.
    w.ShowAcquisition(Record(DataValues(), "plain.txt"));
    const double dwellBefore = Control<QDoubleSpinBox>(w, "dwellUs")->value();
    QCOMPARE(w.Model().Fid().dwell(), dwellBefore * 1e-6);
    QCOMPARE(Control<QDoubleSpinBox>(w, "mhz")->value(), mhzBefore);

    orl::io::Acquisition a = Record(DataValues(), "fid.bin");
    a.dwellSeconds = 1.0 / 6009.6;  // more digits than the field shows
    a.spectrometerMHz = 400.13;
    w.ShowAcquisition(std::move(a));
    QCOMPARE(Control<QDoubleSpinBox>(w, "mhz")->value(), 400.13);
    QCOMPARE(w.Model().Dwell(), 1.0 / 6009.6);
    QCOMPARE(w.Model().Fid().dwell(), 1.0 / 6009.6);
    QVERIFY(w.windowTitle().contains(QStringLiteral("fid.bin")));
    QCOMPARE(w.Model().Record().spectrometerMHz, 400.13);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::dwellTimeKeptThroughACancel() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const double given = 1.0 / 6009.6;  // 166.40042... us: more digits than the field shows
    orl::io::Acquisition a = Record(DataValues(), "a.txt");
    a.dwellSeconds = given;
    w.ShowAcquisition(std::move(a));
    QCOMPARE(w.Model().Dwell(), given);
    // A larger data set with a dwell time of its own goes to the worker; its
    // work is cancelled, and the field shows the data kept again.
    w.SetBackgroundThreshold(1000, qint64{1} << 40);
    orl::io::Acquisition b = Record(LineValues(1000), "b.txt");
    b.dwellSeconds = 2e-5;
    w.ShowAcquisition(std::move(b));
    QVERIFY(w.Busy());
    w.CancelWork();
    QCOMPARE(Control<QDoubleSpinBox>(w, "dwellUs")->value(), 166.4);
    // The next redraw keeps the dwell time of those data, not the field's rounding of it.
    w.SetView(orl::InspectView::Spectrum);
    QCOMPARE(w.Model().Dwell(), given);
    QCOMPARE(w.Model().Fid().dwell(), given);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::dwellFieldEditGivesItsValue() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    orl::io::Acquisition a = Record(DataValues(), "a.txt");
    a.dwellSeconds = 1.0 / 6009.6;
    w.ShowAcquisition(std::move(a));
    QDoubleSpinBox* field = Control<QDoubleSpinBox>(w, "dwellUs");
    const double shown = field->value();
    QCOMPARE(shown, 166.4);
    field->setValue(100.0);
    QCOMPARE(w.Model().Dwell(), 100.0 / 1e6);
    // Edited back to what it showed for the record: the time is the field's.
    field->setValue(shown);
    QCOMPARE(w.Model().Dwell(), shown / 1e6);
    QCOMPARE(w.Model().Fid().dwell(), shown / 1e6);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::ownOpenReadsLongFiles() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    const QString big = p.DataFile("big.txt", 5000);
    QVERIFY(w.OpenFile(big));
    QCOMPARE(w.Model().Values().size(), std::size_t{10000});
    QCOMPARE(w.Model().Values()[9999], 50.0 - 9 * 4999);
    QVERIFY(w.windowTitle().contains(QStringLiteral("big.txt")));
    // The main window's data set is its own.
    QCOMPARE(int(p.state.FID.FIDCount), 16);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::failedOpenNamesFileAndLineAndKeepsData() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    p.WriteFile("bad.txt", "1 2\r\n3 4\r\n5 x7\r\n");
    const QString bad = p.dir.filePath("bad.txt");
    QVERIFY(!w.OpenFile(bad));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY2(p.errors[0].contains(bad) && p.errors[0].contains(QStringLiteral("line 3")), qPrintable(p.errors[0]));
    QVERIFY(!w.OpenFile(p.dir.filePath("missing.txt")));
    QCOMPARE(p.errors.size(), 2);
    QVERIFY(p.errors[1].contains(p.dir.filePath("missing.txt")));
    // A file that no format reads says which formats were tried.
    p.WriteFile("table.txt", "time = 5 s\r\n1 2 3\r\n");
    const QString table = p.dir.filePath("table.txt");
    QVERIFY(!w.OpenFile(table));
    QCOMPARE(p.errors.size(), 3);
    // (The list grows with the formats; the text comes last.)
    QVERIFY2(p.errors[2].contains(table + QStringLiteral(": not a data file this program reads (tried: ")) &&
                 p.errors[2].contains(QStringLiteral("two-column text)")),
             qPrintable(p.errors[2]));
    QCOMPARE(w.Model().Values(), DataValues());
    QVERIFY(w.windowTitle().contains(QStringLiteral("run1.txt")));
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8});
}

void TestInspect::brukerFolderFillsTheDataSet() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const QString folder = QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1");
    QVERIFY(w.OpenFile(folder));
    QCOMPARE(p.errors, QStringList());
    const orl::io::Acquisition& r = w.Model().Record();
    QVERIFY(r.groupDelayPoints.has_value());
    QVERIFY(r.spectrometerMHz > 0 && r.dwellSeconds > 0);
    const QString delay = QStringLiteral("%1 points").arg(*r.groupDelayPoints, 0, 'f', 1);
    QCOMPARE(Control<QLabel>(w, "dsGroupDelay")->text(), delay);
    QCOMPARE(Control<QLabel>(w, "groupDelayValue")->text(), delay);
    QCOMPARE(Control<QLabel>(w, "dsFormat")->text(), QString::fromStdString(r.formatName));
    QCOMPARE(Control<QLabel>(w, "dsNucleus")->text(), QStringLiteral("1H"));
    QVERIFY2(Control<QLabel>(w, "dsMHz")->text().startsWith(QString::number(r.spectrometerMHz, 'g', 10)),
             qPrintable(Control<QLabel>(w, "dsMHz")->text()));
    QCOMPARE(Control<QLabel>(w, "dsPoints")->text(), QStringLiteral("%1 complex points").arg(w.Model().Values().size() / 2));
    QVERIFY(Control<QLabel>(w, "dsWidth")->text().startsWith(QString::number(1.0 / r.dwellSeconds, 'f', 2)));
    // The fields take the file's values and can still be edited; the ppm
    // axis's frequency is that of 0 ppm (SF 300.13), not the carrier's
    // (SFO1 300.132250975), which the data set's facts show beside it.
    QCOMPARE(r.referenceMHz, 300.13);
    QCOMPARE(Control<QDoubleSpinBox>(w, "mhz")->value(), 300.13);
    QVERIFY2(Control<QLabel>(w, "dsMHz")->text().endsWith(QStringLiteral("(0 ppm at 300.13 MHz)")),
             qPrintable(Control<QLabel>(w, "dsMHz")->text()));
    QCOMPARE(w.Model().Dwell(), r.dwellSeconds);
    QVERIFY(Control<QDoubleSpinBox>(w, "dwellUs")->isEnabled() && Control<QDoubleSpinBox>(w, "mhz")->isEnabled());
    // A fresh spectrometer data set: the default processing, its delay
    // removed, and the automatic phase of both orders.
    const orl::PanelSettings s = w.Panel()->Settings();
    QVERIFY(s.removeGroupDelay && Control<QCheckBox>(w, "groupDelay")->isEnabled());
    orl::dsp::ProcessingParams want = orl::dsp::DefaultProcessing(*r.groupDelayPoints);
    QVERIFY(s.processing == want);
    QVERIFY(w.Model().Processing() == want);
    QVERIFY(!w.Model().SpectrumDirty());
    const orl::dsp::Phase found = orl::dsp::AutoPhase(w.Model().Spectrum());
    QCOMPARE(s.phase.zeroDeg, std::round(orl::WrappedPhase(found.zeroDeg) * 10) / 10);
    QCOMPARE(s.phase.firstDeg, std::round(found.firstDeg * 10) / 10);
    QCOMPARE(Control<QComboBox>(w, "zeroFill")->currentIndex(), 1);
    // The first point as it is, also for these digitally filtered data
    // (dsp/processor.h, DefaultProcessing, says why).
    QCOMPARE(Control<QDoubleSpinBox>(w, "firstPoint")->value(), want.firstPointScale);
    QCOMPARE(want.firstPointScale, 1.0);
    QVERIFY(w.windowTitle().contains(QStringLiteral("1")));
}

void TestInspect::groupDelayCheckBoxChangesTheSpectrum() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(w.OpenFile(QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1/fid")));
    w.SetView(orl::InspectView::Spectrum);
    const double delay = *w.Model().Record().groupDelayPoints;
    QVERIFY(delay > 0);
    QCheckBox* box = Control<QCheckBox>(w, "groupDelay");
    // The spectrum shown is the chain's with the delay removed or not.
    const auto chain = [&](double gd) {
        orl::dsp::ProcessingParams params = w.Model().Processing();
        params.groupDelayPoints = gd;
        return orl::dsp::SpectrumProcessor().Run(w.Model().Fid(), params).bins();
    };
    for (const bool on : {false, true, false}) {
        box->setChecked(on);
        QCOMPARE(w.Model().Processing().groupDelayPoints, on ? delay : 0.0);
        QCOMPARE(w.Panel()->Settings().removeGroupDelay, on);
        QVERIFY(!w.Model().SpectrumDirty());
        QVERIFY(w.Model().Spectrum().bins() == chain(on ? delay : 0.0));
        QCOMPARE(ModelProblem(w.Model()), QString());
    }
    // Data without a delay: nothing to remove, the box is off limits.
    w.ShowAcquisition(Record(DataValues(), "plain.txt"));
    QVERIFY(!box->isEnabled());
    QCOMPARE(Control<QLabel>(w, "groupDelayValue")->text(), QStringLiteral("none in file"));
    QCOMPARE(w.Model().Processing().groupDelayPoints, 0.0);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::processAsStoredSetsThePanel() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    orl::io::Acquisition a = Record(LineValues(3000), "stored.fid");
    a.dwellSeconds = 1e-4;
    a.groupDelayPoints = 67.98;
    orl::io::StoredProcessing stored;
    stored.params.window = orl::dsp::WindowKind::kGaussian;
    stored.params.lineBroadeningHz = -1.5;
    stored.params.gaussianFraction = 0.3;
    stored.params.transformSize = 16384;
    stored.phase = {-200.0, 435.5};  // the zero order goes round to 160
    a.stored = stored;
    w.ShowAcquisition(std::move(a));
    QAction* action = w.findChild<QAction*>(QStringLiteral("processStoredAction"));
    QVERIFY(action && action->isEnabled());
    QVERIFY(Control<QPushButton>(w, "processStored")->isEnabled());
    QComboBox* zeroFill = Control<QComboBox>(w, "zeroFill");
    QCOMPARE(zeroFill->count(), 6);
    QCOMPARE(zeroFill->itemText(5), QStringLiteral("SI 16384"));

    Control<QPushButton>(w, "processStored")->click();
    const orl::PanelSettings s = w.Panel()->Settings();
    orl::dsp::ProcessingParams want = stored.params;
    want.groupDelayPoints = 67.98;
    QVERIFY(s.processing == want);
    QCOMPARE(zeroFill->currentText(), QStringLiteral("SI 16384"));
    QCOMPARE(Control<QComboBox>(w, "window")->currentIndex(), 1);
    QCOMPARE(Control<QDoubleSpinBox>(w, "lb")->value(), -1.5);
    QCOMPARE(Control<QDoubleSpinBox>(w, "gb")->value(), 0.3);
    QCOMPARE(s.phase.zeroDeg, 160.0);
    QCOMPARE(s.phase.firstDeg, 435.5);
    QCOMPARE(Control<QDoubleSpinBox>(w, "ph1Value")->value(), 435.5);
    // The model took all of it.
    QVERIFY(w.Model().Processing() == want);
    QCOMPARE(w.Model().CurrentPhase().zeroDeg, 160.0);
    QCOMPARE(w.Model().CurrentPhase().firstDeg, 435.5);
    // Back to a factor: the size entry stays to be chosen again.
    zeroFill->setCurrentIndex(1);
    QCOMPARE(w.Model().Processing().transformSize, std::size_t{0});
    QCOMPARE(w.Model().Processing().zeroFillFactor, 2);
    zeroFill->setCurrentIndex(5);
    QCOMPARE(w.Model().Processing().transformSize, std::size_t{16384});

    // A stored baseline correction (abs) comes with it, on a ppm axis.
    orl::io::Acquisition corrected = Record(LineValues(3000), "corrected.fid");
    corrected.dwellSeconds = 1e-4;
    corrected.spectrometerMHz = 500.0;
    orl::io::StoredProcessing withBaseline = stored;
    withBaseline.baseline = orl::io::StoredBaseline{4, 10.0, -1.0, "abs"};
    corrected.stored = withBaseline;
    w.ShowAcquisition(std::move(corrected));
    QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kNone);
    Control<QPushButton>(w, "processStored")->click();
    const orl::analysis::BaselineSettings& b = w.Analysis().settings.baseline;
    QCOMPARE(b.method, orl::analysis::BaselineMethod::kPolynomial);
    QCOMPARE(b.order, 4);
    QVERIFY(b.autoRegions && b.subtract);
    QVERIFY(b.within && b.within->from == 10.0 && b.within->to == -1.0);
    QCOMPARE(Control<QComboBox>(w, "baselineMethod")->currentIndex(), 1);

    // Data without stored processing: nothing to apply, no size entry.
    w.ShowAcquisition(Record(DataValues(), "plain.txt"));
    QVERIFY(!action->isEnabled() && !Control<QPushButton>(w, "processStored")->isEnabled());
    QCOMPARE(zeroFill->count(), 5);
    QCOMPARE(w.Panel()->Settings().processing.transformSize, std::size_t{0});
    w.ProcessAsStored();
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("The data set records no processing of its own."));
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::spectrumRecordDisablesTheTimeView() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    QTabBar* tabs = Control<QTabBar>(w, "view");
    orl::io::Acquisition a = Record(LineValues(256), "1r");
    a.domain = orl::io::DataDomain::kFrequency;
    a.dwellSeconds = 1.0 / 8000;
    a.groupDelayPoints = 68;
    w.ShowAcquisition(std::move(a));
    QCOMPARE(w.View(), orl::InspectView::Spectrum);
    QVERIFY(!tabs->isTabEnabled(0));
    QCOMPARE(Control<QLabel>(w, "dsPoints")->text(), QStringLiteral("256 bins"));
    // What acts on a FID is off; the phase, the display and the axis are on.
    for (const char* name : {"interpretation", "showRe", "dc", "lb", "window", "zeroFill", "groupDelay"})
        QVERIFY2(!Control<QWidget>(w, name)->isEnabled(), name);
    for (const char* name : {"ph0", "ph1", "ph1Value", "autoPhaseFull", "display", "freqUnit", "mhz", "dwellUs"})
        QVERIFY2(Control<QWidget>(w, name)->isEnabled(), name);
    // Ctrl+1 does not bring the time view back.
    Key(&w, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(w.View(), orl::InspectView::Spectrum);

    // A FID again: all of it is back.
    w.ShowAcquisition(Record(DataValues(), "fid.txt"));
    QVERIFY(tabs->isTabEnabled(0));
    for (const char* name : {"interpretation", "showRe", "dc", "lb", "zeroFill"})
        QVERIFY2(Control<QWidget>(w, name)->isEnabled(), name);
    w.SetView(orl::InspectView::Time);
    QCOMPARE(w.View(), orl::InspectView::Time);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::droppedFilesOpenEach() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const QString first = p.DataFile("first.txt", 5), second = p.DataFile("second.txt", 3);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Send(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Send(&w, &drop);
    // Each dropped file is a data set of its own; the last one is current.
    QCOMPARE(w.DataSetCount(), 2);
    QCOMPARE(w.CurrentDataSet(), 1);
    QCOMPARE(w.DataSetModel(0).Values().size(), std::size_t{10});
    QCOMPARE(w.Model().Values().size(), std::size_t{6});
    QVERIFY(w.windowTitle().contains(QStringLiteral("second.txt")));
    QVERIFY2(w.statusBar()->currentMessage().contains(QStringLiteral("Opened 2 of 2")),
             qPrintable(w.statusBar()->currentMessage()));
    // Text and other things that are no local files are refused.
    QMimeData text;
    text.setText(QStringLiteral("1 2"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    Send(&w, &refused);
    QVERIFY(!refused.isAccepted());
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::readTextAsReadsTheFileAgain() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    // Semicolons with decimal commas: found from the lines themselves.
    p.WriteFile(QStringLiteral("comma.txt"), "1,5;2,5\n3,5;4,5\n");
    QVERIFY(w.OpenFile(QString::fromStdString(p.Path(QStringLiteral("comma.txt")))));
    QCOMPARE(w.Model().Values(), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    auto* format = w.findChild<QLabel*>(QStringLiteral("dsFormat"));
    QVERIFY(format);
    QVERIFY2(format->text().contains(QStringLiteral("semicolon")), qPrintable(format->text()));
    // Chosen as comma-separated, the same file has four fields a line and
    // is refused; the data shown stay.
    w.ReadTextAs(orl::io::TextSeparator::kComma);
    QCOMPARE(p.errors.size(), 1);
    QCOMPARE(w.Model().Values(), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    // Back to automatic: read as before, and said to be chosen by the reader.
    p.errors.clear();
    w.ReadTextAs(orl::io::TextSeparator::kAuto);
    QCOMPARE(p.errors, QStringList());
    QCOMPARE(w.Model().Values(), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    // The menu offers the five choices.
    auto* menu = w.findChild<QMenu*>(QStringLiteral("readTextAs"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 5);
}

void TestInspect::recentFilesKeepOrderAndSurviveARestart() {
    QByteArray ini;
    std::vector<std::string> want;
    QString gone;
    // The data outlive the first run's folder.
    QTemporaryDir data;
    {
        Program p(kFixedMode);
        orl::TInspectWindow& w = OpenInspect(p);
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            files << data.filePath(QStringLiteral("f%1.txt").arg(i));
            QFile f(files.back());
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("1 2\n3 4\n5 6\n") == 12);
        }
        for (const QString& f : files) QVERIFY(w.OpenFile(f));
        // Opened again: to the front, once.
        QVERIFY(w.OpenFile(files[5]));
        const auto key = [](const QString& f) { return QFile::encodeName(QFileInfo(f).absoluteFilePath()).toStdString(); };
        want = {key(files[5]), key(files[11]), key(files[10]), key(files[9]), key(files[8]),
                key(files[7]),  key(files[6]),  key(files[4]),  key(files[3]), key(files[2])};
        QCOMPARE(w.RecentFiles(), want);
        gone = files[7];
        QVERIFY(p.Main().close());
        ini = p.ReadFile("orlinde.ini");
        QCOMPARE(p.errors, QStringList());
    }
    Program q(QString::fromUtf8(ini));
    orl::TInspectWindow& w = OpenInspect(q);
    QCOMPARE(w.RecentFiles(), want);
    // The menu lists them in that order, numbered, and opens them.
    QMenu* menu = Control<QMenu>(w, "recentMenu");
    QStringList entries;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->text();
    QCOMPARE(entries.size(), 11);
    QCOMPARE(entries[0], QStringLiteral("&1 ") + QDir::toNativeSeparators(QFile::decodeName(want[0].c_str())));
    QVERIFY(entries[9].startsWith(QStringLiteral("1&0 ")));
    QCOMPARE(entries[10], QStringLiteral("&Clear Recent"));
    // One that is gone: its entry is reported and removed.
    QVERIFY(QFile::remove(gone));
    menu->actions()[5]->trigger();
    QCOMPARE(q.errors.size(), 1);
    QVERIFY(q.errors[0].contains(gone));
    QCOMPARE(w.RecentFiles().size(), std::size_t{9});
    QVERIFY(std::find(w.RecentFiles().begin(), w.RecentFiles().end(), want[5]) == w.RecentFiles().end());
    // One still there opens.
    menu->actions()[1]->trigger();
    QVERIFY(w.windowTitle().contains(QFileInfo(QFile::decodeName(want[1].c_str())).fileName()));
    QCOMPARE(w.RecentFiles().front(), want[1]);
    Control<QAction>(w, "clearRecent")->trigger();
    QVERIFY(w.RecentFiles().empty());
    QVERIFY(q.Main().close());
    QVERIFY(!q.ReadFile("orlinde.ini").contains("f2.txt"));
}

void TestInspect::wheelZoomsAroundThePointer() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::InspectPlot& plot = *OpenInspect(p).Plot();
    const QRect area = orl::PlotArea(plot.rect());
    const orl::ViewState before = plot.View();
    const QPointF at(area.left() + area.width() * 0.25, area.center().y());
    const double anchor = orl::PlotMap(area, before).XAt(at.x());

    Wheel(&plot, at, 120);
    const orl::ViewState& v = plot.View();
    QVERIFY(qFuzzyCompare(v.xmax - v.xmin, (before.xmax - before.xmin) / 2));
    QVERIFY(qFuzzyCompare(orl::PlotMap(area, v).XAt(at.x()), anchor));
    QCOMPARE(v.ymin, before.ymin);

    Wheel(&plot, at, -120);
    QVERIFY(qFuzzyCompare(v.xmax - v.xmin, before.xmax - before.xmin));

    // Shift+wheel: y only.
    Wheel(&plot, at, 120, Qt::ShiftModifier);
    QVERIFY(qFuzzyCompare(v.ymax - v.ymin, (before.ymax - before.ymin) / 2));
    QVERIFY(qFuzzyCompare(v.xmax - v.xmin, before.xmax - before.xmin));
}

void TestInspect::panBandAndReset() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::InspectPlot& plot = *OpenInspect(p).Plot();
    plot.setFocus();
    const orl::ViewState start = plot.View();
    const double span = start.xmax - start.xmin;

    QTest::keyClick(&plot, Qt::Key_Right);
    QVERIFY(qFuzzyCompare(plot.View().xmin - start.xmin + 1, 0.1 * span + 1));
    QTest::keyClick(&plot, Qt::Key_Up);
    QVERIFY(plot.View().ymin > start.ymin);
    QTest::keyClick(&plot, Qt::Key_Home);
    QCOMPARE(plot.View().xmin, start.xmin);
    QCOMPARE(plot.View().ymax, start.ymax);

    // Right drag by a quarter of the width moves the view a quarter left.
    const QRect area = orl::PlotArea(plot.rect());
    const QPointF c = area.center();
    const QPointF c2 = c + QPointF(area.width() / 4.0, 0);
    Mouse(&plot, QEvent::MouseButtonPress, c, Qt::RightButton, Qt::RightButton);
    Mouse(&plot, QEvent::MouseMove, c2, Qt::NoButton, Qt::RightButton);
    Mouse(&plot, QEvent::MouseButtonRelease, c2, Qt::RightButton, Qt::NoButton);
    QVERIFY(qFuzzyCompare(start.xmin - plot.View().xmin + 1, span / 4 + 1));

    // A left-dragged rectangle becomes the view.
    QTest::keyClick(&plot, Qt::Key_Home);
    const orl::PlotMap m(area, plot.View());
    const QPointF a(area.left() + 40, area.top() + 30), b(area.left() + 140, area.top() + 90);
    Mouse(&plot, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(&plot, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Mouse(&plot, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QVERIFY(qFuzzyCompare(plot.View().xmin, m.XAt(a.x())));
    QVERIFY(qFuzzyCompare(plot.View().xmax, m.XAt(b.x())));
    QVERIFY(qFuzzyCompare(plot.View().ymax, m.YAt(a.y())));
    QVERIFY(qFuzzyCompare(plot.View().ymin, m.YAt(b.y())));
    QVERIFY(plot.View().band.isNull());

    // A double click shows everything again.
    Mouse(&plot, QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(plot.View().xmin, start.xmin);
    QCOMPARE(plot.View().xmax, start.xmax);
}

void TestInspect::readoutOfAPointAndItsReference() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    orl::InspectPlot& plot = *w.Plot();
    const double y = orl::PlotArea(plot.rect()).center().y();

    Mouse(&plot, QEvent::MouseMove, QPointF(PixelOf(plot, 3) + 1, y), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.Readout(), QString::fromUtf8("#3  t = 37.5 µs  re = 79  im = 23  |z| = 82.28"));

    // A click on point 1 makes it the reference.
    const QPointF p1(PixelOf(plot, 1), y);
    Mouse(&plot, QEvent::MouseButtonPress, p1, Qt::LeftButton, Qt::LeftButton);
    Mouse(&plot, QEvent::MouseButtonRelease, p1, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(plot.Reference(), 1LL);
    Mouse(&plot, QEvent::MouseMove, QPointF(PixelOf(plot, 3), y), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.Readout(), QString::fromUtf8("#3  t = 37.5 µs  re = 79  im = 23  |z| = 82.28  |  "
                                            "Δt = 25 µs  Δre = -14  Δim = -18  Δ|z| = -19.3566"));

    // The spectrum view reads frequency and the value shown.
    w.SetView(orl::InspectView::Spectrum);
    const orl::Trace& s = *Shown(plot);
    QCOMPARE(s.size(), std::size_t{8});
    QCOMPARE(plot.Reference(), -1LL);
    const QString text = plot.ReadoutAt(PixelOf(plot, 5));
    QCOMPARE(text, QStringLiteral("#5  f = 10000 Hz  re = %1").arg(orl::Num(s.y[5])));
}

void TestInspect::traceDrawnOnTheRightSide_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("polyline, time axis") << 50 << false;
    QTest::newRow("polyline, ppm axis") << 50 << true;
    QTest::newRow("column spans, time axis") << 200000 << false;
    QTest::newRow("column spans, ppm axis") << 200000 << true;
}

void TestInspect::traceDrawnOnTheRightSide() {
    QFETCH(int, points);
    QFETCH(bool, reversed);
    // A rising line: low at the small x end, high at the large one.
    std::vector<double> rising(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) rising[std::size_t(i)] = i;
    orl::Trace t;
    t.name = QStringLiteral("re");
    t.colour = orl::TraceColour(0);
    t.y = rising;
    t.x0 = -1000;
    t.dx = 2000.0 / (points - 1);
    const orl::TraceList traces{t};
    orl::ViewState v;
    v.axis = reversed ? orl::XAxisKind::Ppm : orl::XAxisKind::Time;
    v.mhz = 100;
    v.showLegend = false;
    orl::FitView(traces, v);
    QImage image(400, 300, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    {
        QPainter painter(&image);
        orl::RenderInspectView(painter, image.rect(), traces, v, scratch);
    }
    const QRect area = orl::PlotArea(image.rect());
    // The trace's pixel row in a column: the topmost pixel of its colour.
    const auto traceRow = [&](int x) {
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            if (qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 60) return y;
        return -1;
    };
    const int left = traceRow(area.left() + 3), right = traceRow(area.right() - 3);
    QVERIFY(left > 0 && right > 0);
    // The larger values are drawn higher: right on a rising (time) axis,
    // left on a frequency axis.
    QCOMPARE(left > right, !reversed);
    // No column inside is left without the trace.
    for (int x = area.left() + 2; x < area.right() - 2; ++x) QVERIFY2(traceRow(x) > 0, qPrintable(QString::number(x)));
}

void TestInspect::phaseFollowsTheSliderWhileDragged() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    const orl::DomainArrays& s = w.Model().SpectrumArrays();
    const auto& bins = w.Model().Spectrum().bins();
    QCOMPARE(s.count, bins.size());
    for (std::size_t j = 0; j < bins.size(); ++j) QCOMPARE(s.re[j], bins[j].real());

    // Dragging: the slider is held down and moved; the picture's data follow
    // before it is let go.
    Control<QSlider>(w, "ph0")->setSliderDown(true);
    Control<QSlider>(w, "ph0")->setSliderPosition(900);
    for (std::size_t j = 0; j < bins.size(); ++j)
        QVERIFY(std::abs(s.re[j] + bins[j].imag()) <= 1e-9 * (1 + std::abs(bins[j])));
    Control<QSlider>(w, "ph0")->setSliderDown(false);
    QCOMPARE(w.Model().CurrentPhase().zeroDeg, 90.0);

    // Automatic phase moves the slider to what the dsp finds.
    Control<QPushButton>(w, "autoPhase")->click();
    QCOMPARE(Control<QSlider>(w, "ph0")->value() / 10.0, std::round(w.Model().AutoPhaseZero() * 10) / 10);
}

void TestInspect::panelControl_data() {
    QTest::addColumn<QString>("control");
    // The new value of a spin box or slider, the new index of a list; a
    // check box is toggled, a button clicked.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("signal");
    // The field that changes, as a fragment of Text() after the change.
    QTest::addColumn<QString>("field");
    QTest::newRow("interpretation") << "interpretation" << 1.0 << "dataChanged" << "pairs 0 ";
    QTest::newRow("dwell time") << "dwellUs" << 25.0 << "dataChanged" << "dwell 2.5e-05 ";
    QTest::newRow("spectrometer") << "mhz" << 400.13 << "displayChanged" << "MHz 400.13 ";
    QTest::newRow("real") << "showRe" << 0.0 << "displayChanged" << "re 0 ";
    QTest::newRow("imaginary") << "showIm" << 0.0 << "displayChanged" << "im 0 ";
    QTest::newRow("magnitude") << "showAbs" << 0.0 << "displayChanged" << "abs 1 ";
    QTest::newRow("offset") << "dc" << 0.0 << "processingChanged" << "dc 0 ";
    QTest::newRow("line broadening") << "lb" << 2.5 << "processingChanged" << "lb 2.5 ";
    QTest::newRow("zero fill") << "zeroFill" << 2.0 << "processingChanged" << "zf 4 ";
    QTest::newRow("zero fill x8") << "zeroFill" << 3.0 << "processingChanged" << "zf 8 ";
    QTest::newRow("zero fill x16") << "zeroFill" << 4.0 << "processingChanged" << "zf 16 ";
    QTest::newRow("window over the FID") << "showWindow" << 0.0 << "displayChanged" << "wdw 1 ";
    QTest::newRow("Gaussian window") << "window" << 2.0 << "processingChanged" << "window 2 ";
    QTest::newRow("sine bell") << "window" << 3.0 << "processingChanged" << "window 3 ";
    QTest::newRow("squared sine bell") << "window" << 4.0 << "processingChanged" << "window 4 ";
    QTest::newRow("sine shift") << "shift" << 30.0 << "processingChanged" << "shift 30 ";
    QTest::newRow("Gaussian width") << "gw" << 2.5 << "processingChanged" << "gw 2.5 ";
    QTest::newRow("first point") << "firstPoint" << 0.5 << "processingChanged" << "fp 0.5";
    QTest::newRow("phase 0") << "ph0" << 305.0 << "phaseChanged" << "ph0 30.5 ";
    QTest::newRow("phase 1") << "ph1" << -1200.0 << "phaseChanged" << "ph1 -120 ";
    QTest::newRow("phase 0 typed") << "ph0Value" << -12.3 << "phaseChanged" << "ph0 -12.3 ";
    QTest::newRow("phase 1 typed") << "ph1Value" << 655.4 << "phaseChanged" << "ph1 655.4 ";
    QTest::newRow("group delay") << "groupDelay" << 0.0 << "processingChanged" << "gd 0 ";
    QTest::newRow("window") << "window" << 1.0 << "processingChanged" << "window 1 ";
    QTest::newRow("gauss position") << "gb" << 0.25 << "processingChanged" << "gb 0.25 ";
    QTest::newRow("spectrum shown") << "display" << 1.0 << "spectrumShownChanged" << "magnitude 1 ";
    QTest::newRow("axis") << "freqUnit" << 2.0 << "displayChanged" << "unit 2";
    QTest::newRow("auto phase") << "autoPhase" << 0.0 << "autoPhaseRequested" << QString();
    QTest::newRow("auto phase, both orders") << "autoPhaseFull" << 0.0 << "fullAutoPhaseRequested" << QString();
}

void TestInspect::panelControl() {
    QFETCH(QString, control);
    QFETCH(double, value);
    QFETCH(QString, signal);
    QFETCH(QString, field);
    orl::ProcessingPanel panel;
    panel.SetSettings(orl::PanelSettings{});
    const QString before = Text(panel.Settings());
    QCOMPARE(before, Text(orl::PanelSettings{}));
    const QMap<QString, QSignalSpy*> spies = {
        {"dataChanged", new QSignalSpy(&panel, &orl::ProcessingPanel::dataChanged)},
        {"processingChanged", new QSignalSpy(&panel, &orl::ProcessingPanel::processingChanged)},
        {"phaseChanged", new QSignalSpy(&panel, &orl::ProcessingPanel::phaseChanged)},
        {"displayChanged", new QSignalSpy(&panel, &orl::ProcessingPanel::displayChanged)},
        {"spectrumShownChanged", new QSignalSpy(&panel, &orl::ProcessingPanel::spectrumShownChanged)},
        {"autoPhaseRequested", new QSignalSpy(&panel, &orl::ProcessingPanel::autoPhaseRequested)},
        {"fullAutoPhaseRequested", new QSignalSpy(&panel, &orl::ProcessingPanel::fullAutoPhaseRequested)},
    };
    if (auto* box = panel.findChild<QComboBox*>(control)) box->setCurrentIndex(static_cast<int>(value));
    else if (auto* spin = panel.findChild<QDoubleSpinBox*>(control)) spin->setValue(value);
    else if (auto* check = panel.findChild<QCheckBox*>(control)) check->toggle();
    else if (auto* slider = panel.findChild<QSlider*>(control)) slider->setValue(static_cast<int>(value));
    else Control<QPushButton>(panel, qPrintable(control))->click();

    // One signal, once; the settings change in that control's field only.
    for (auto it = spies.begin(); it != spies.end(); ++it) {
        QVERIFY2(it.value()->count() == (it.key() == signal ? 1 : 0), qPrintable(it.key()));
        delete it.value();
    }
    const QString after = Text(panel.Settings());
    if (field.isEmpty()) {
        QCOMPARE(after, before);
    } else {
        QVERIFY2(after.contains(field), qPrintable(after));
        const QString key = field.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
        QStringList changed;
        const QStringList a = after.split(QLatin1Char(' ')), b = before.split(QLatin1Char(' '));
        for (qsizetype i = 1; i < a.size(); i += 2)
            if (a[i] != b[i]) changed << a[i - 1];
        QCOMPARE(changed, QStringList{key.trimmed()});
    }
}

void TestInspect::panelSetsWithoutSignals() {
    orl::PanelSettings want;
    want.pairs = false;
    want.dwellSeconds = 1.0 / 6009.6;
    want.mhz = 400.13;
    want.showRe = false;
    want.showIm = false;
    want.showAbs = true;
    want.processing.removeDcOffset = false;
    want.processing.lineBroadeningHz = 2.5;
    want.processing.zeroFillFactor = 16;
    want.processing.window = orl::dsp::WindowKind::kSineSquared;
    want.processing.sineShiftDeg = 60;
    want.processing.gaussianWidthHz = 1.25;
    want.processing.firstPointScale = 0.55;
    want.showWindow = true;
    want.phase = {30.5, -120};
    want.magnitude = true;
    want.unit = orl::FreqUnit::kHz;
    orl::ProcessingPanel panel;
    QSignalSpy data(&panel, &orl::ProcessingPanel::dataChanged), processing(&panel, &orl::ProcessingPanel::processingChanged),
        phase(&panel, &orl::ProcessingPanel::phaseChanged), display(&panel, &orl::ProcessingPanel::displayChanged),
        shown(&panel, &orl::ProcessingPanel::spectrumShownChanged);
    panel.SetSettings(want);
    QCOMPARE(Text(panel.Settings()), Text(want));
    for (const QSignalSpy* spy : {&data, &processing, &phase, &display, &shown}) QCOMPARE(spy->count(), 0);
    // The sliders show tenths of a degree; the typed values follow them.
    want.phase = {12.34, -0.05};
    panel.SetSettings(want);
    QCOMPARE(panel.Settings().phase.zeroDeg, 12.3);
    QCOMPARE(panel.Settings().phase.firstDeg, -0.1);
    QStringList labels;
    for (const char* name : {"ph0Value", "ph1Value"}) labels << Control<QDoubleSpinBox>(panel, name)->text();
    QCOMPARE(labels, (QStringList{QString::fromUtf8("12.3°"), QString::fromUtf8("-0.1°")}));
    // The stored settings hold the panel's part and give it back, all but
    // the dwell time, which belongs to the data.
    orl::InspectSettings stored;
    stored.width = 640;
    stored.panel = panel.Settings();
    QCOMPARE(stored.width, 640);
    QTemporaryDir dir;
    orl::IniFile ini(QFile::encodeName(dir.filePath(QStringLiteral("s.ini"))).toStdString());
    orl::WriteInspectSettings(ini, stored);
    QCOMPARE(Text(orl::ReadInspectSettings(ini).panel),
             Text([&] {
                 orl::PanelSettings s = panel.Settings();
                 s.dwellSeconds = orl::PanelSettings{}.dwellSeconds;
                 return s;
             }()));
}

void TestInspect::panelHoldsTheDwellTimeInSeconds() {
    orl::ProcessingPanel panel;
    QDoubleSpinBox* field = Control<QDoubleSpinBox>(panel, "dwellUs");
    QCOMPARE(panel.Settings().dwellSeconds, field->value() / 1e6);
    orl::PanelSettings s = panel.Settings();
    // Given: kept exactly, shown rounded to the field's decimals.
    for (const double given : {1.0 / 6009.6, 1e-12, 12.5e-6}) {
        s.dwellSeconds = given;
        panel.SetSettings(s);
        QVERIFY2(panel.Settings().dwellSeconds == given, qPrintable(QString::number(given, 'g', 17)));
        QCOMPARE(field->value(), std::max(0.001, std::round(given * 1e9) / 1e3));
    }
    // Not a time: the one held stays.
    for (const double bad : {0.0, -1e-5, std::nan(""), HUGE_VAL}) {
        s.dwellSeconds = bad;
        panel.SetSettings(s);
        QVERIFY(panel.Settings().dwellSeconds == 12.5e-6);
    }
    // Typed: the field's value in microseconds.
    QSignalSpy data(&panel, &orl::ProcessingPanel::dataChanged);
    field->setValue(166.4);
    QVERIFY(panel.Settings().dwellSeconds == 166.4 / 1e6);
    QCOMPARE(data.count(), 1);
}

void TestInspect::firstOrderPhaseRange_data() {
    // A first-order phase as given, and as the panel and the settings file
    // hold it.
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("panel");
    QTest::addColumn<double>("readBack");
    QTest::newRow("a group delay's worth") << 540.0 << 540.0 << 540.0;
    QTest::newRow("the lower end") << -720.0 << -720.0 << -720.0;
    QTest::newRow("beyond the range") << 900.0 << 720.0 << 720.0;
    QTest::newRow("a tenth of a degree") << -359.9 << -359.9 << -359.9;
}

void TestInspect::firstOrderPhaseRange() {
    QFETCH(double, given);
    QFETCH(double, panel);
    QFETCH(double, readBack);
    orl::ProcessingPanel p;
    orl::PanelSettings s;
    s.phase = {-200.0, given};
    p.SetSettings(s);
    QCOMPARE(p.Settings().phase.firstDeg, panel);
    // The zero order goes round to its equal within -180..180.
    QCOMPARE(p.Settings().phase.zeroDeg, 160.0);
    QCOMPARE(Control<QDoubleSpinBox>(p, "ph1Value")->value(), panel);

    QTemporaryDir dir;
    orl::IniFile ini(QFile::encodeName(dir.filePath(QStringLiteral("s.ini"))).toStdString());
    orl::InspectSettings stored;
    stored.panel = p.Settings();
    orl::WriteInspectSettings(ini, stored);
    QCOMPARE(orl::ReadInspectSettings(ini).panel.phase.firstDeg, readBack);
    // A value beyond the range in the file reads as none.
    ini.WriteString(orl::kInspectSection, "Ph1", "720.5");
    QCOMPARE(orl::ReadInspectSettings(ini).panel.phase.firstDeg, 0.0);
}

void TestInspect::storedPanelValues_data() {
    // A value in the settings file and the panel's field it gives (as a
    // fragment of Text()); an unusable value keeps the default.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("zero fill x8") << "ZF" << "8" << "zf 8 ";
    QTest::newRow("zero fill x16") << "ZF" << "16" << "zf 16 ";
    QTest::newRow("zero fill x3") << "ZF" << "3" << "zf 1 ";
    QTest::newRow("zero fill x32") << "ZF" << "32" << "zf 1 ";
    QTest::newRow("zero fill -2") << "ZF" << "-2" << "zf 1 ";
    QTest::newRow("Lorentz-to-Gauss") << "Window" << "1" << "window 1 ";
    QTest::newRow("Gaussian") << "Window" << "2" << "window 2 ";
    QTest::newRow("sine bell") << "Window" << "3" << "window 3 ";
    QTest::newRow("squared sine bell") << "Window" << "4" << "window 4 ";
    QTest::newRow("window 5") << "Window" << "5" << "window 0 ";
    QTest::newRow("window -1") << "Window" << "-1" << "window 0 ";
    QTest::newRow("window text") << "Window" << "sine" << "window 0 ";
    QTest::newRow("shift") << "Shift" << "45.5" << "shift 45.5 ";
    QTest::newRow("shift 90") << "Shift" << "90" << "shift 90 ";
    QTest::newRow("shift 90.5") << "Shift" << "90.5" << "shift 0 ";
    QTest::newRow("shift -1") << "Shift" << "-1" << "shift 0 ";
    QTest::newRow("shift nan") << "Shift" << "nan" << "shift 0 ";
    QTest::newRow("Gaussian width") << "GW" << "3.5" << "gw 3.5 ";
    QTest::newRow("Gaussian width -1") << "GW" << "-1" << "gw 0 ";
    QTest::newRow("Gaussian width 2e6") << "GW" << "2e6" << "gw 0 ";
    QTest::newRow("Gaussian width inf") << "GW" << "inf" << "gw 0 ";
    QTest::newRow("first point") << "FirstPoint" << "0.5" << "fp 0.5";
    QTest::newRow("first point 0") << "FirstPoint" << "0" << "fp 0";
    QTest::newRow("first point 2") << "FirstPoint" << "2" << "fp 2";
    QTest::newRow("first point 2.01") << "FirstPoint" << "2.01" << "fp 1";
    QTest::newRow("first point -0.1") << "FirstPoint" << "-0.1" << "fp 1";
    QTest::newRow("first point text") << "FirstPoint" << "half" << "fp 1";
    QTest::newRow("first point with a comma") << "FirstPoint" << "0,5" << "fp 1";
    QTest::newRow("window trace") << "WindowTrace" << "1" << "wdw 1 ";
    QTest::newRow("window trace 2") << "WindowTrace" << "2" << "wdw 0 ";
    QTest::newRow("first-order phase beyond its range") << "Ph1" << "720.5" << "ph1 0 ";
}

void TestInspect::storedPanelValues() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QTemporaryDir dir;
    orl::IniFile ini(QFile::encodeName(dir.filePath(QStringLiteral("s.ini"))).toStdString());
    ini.WriteString(orl::kInspectSection, key.toStdString(), value.toStdString());
    const orl::PanelSettings read = orl::ReadInspectSettings(ini).panel;
    QVERIFY2(Text(read).contains(field), qPrintable(Text(read)));
    // Everything else stays the default.
    orl::PanelSettings others = read;
    const orl::PanelSettings def;
    others.processing.zeroFillFactor = def.processing.zeroFillFactor;
    others.processing.window = def.processing.window;
    others.processing.sineShiftDeg = def.processing.sineShiftDeg;
    others.processing.gaussianWidthHz = def.processing.gaussianWidthHz;
    others.processing.firstPointScale = def.processing.firstPointScale;
    others.showWindow = def.showWindow;
    others.phase = def.phase;
    QCOMPARE(Text(others), Text(def));
    // The panel shows it and gives it back.
    orl::ProcessingPanel panel;
    panel.SetSettings(read);
    QCOMPARE(Text(panel.Settings()), Text(read));
}

void TestInspect::windowKindsEnableTheirControls() {
    orl::ProcessingPanel panel;
    QComboBox* window = Control<QComboBox>(panel, "window");
    QCOMPARE(window->count(), 5);
    QCOMPARE(window->itemText(0), QStringLiteral("Exponential"));
    QCOMPARE(window->itemText(1), QStringLiteral("Lorentz-to-Gauss"));
    QCOMPARE(window->itemText(2), QStringLiteral("Gaussian"));
    QCOMPARE(window->itemText(3), QStringLiteral("Sine bell"));
    QCOMPARE(window->itemText(4), QStringLiteral("Squared sine bell"));
    QDoubleSpinBox* firstPoint = Control<QDoubleSpinBox>(panel, "firstPoint");
    QCOMPARE(firstPoint->minimum(), 0.0);
    QCOMPARE(firstPoint->maximum(), 2.0);
    QCOMPARE(firstPoint->singleStep(), 0.05);
    QCOMPARE(firstPoint->value(), 1.0);
    const QStringList zeroFill = [&] {
        QStringList items;
        auto* box = Control<QComboBox>(panel, "zeroFill");
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }();
    QCOMPARE(zeroFill, (QStringList{QStringLiteral("×1"), QStringLiteral("×2"), QStringLiteral("×4"),
                                    QStringLiteral("×8"), QStringLiteral("×16")}));
    // Which of LB, GB, the Gaussian's width and the shift each kind uses; the
    // first point is there for all.
    const char* names[] = {"lb", "gb", "gw", "shift", "firstPoint"};
    const bool uses[5][5] = {
        {true, false, false, false, true},  {true, true, false, false, true},  {false, false, true, false, true},
        {false, false, false, true, true},  {false, false, false, true, true},
    };
    for (int kind = 0; kind < 5; ++kind) {
        window->setCurrentIndex(kind);
        QCOMPARE(static_cast<int>(panel.Settings().processing.window), kind);
        for (int c = 0; c < 5; ++c)
            QVERIFY2(Control<QDoubleSpinBox>(panel, names[c])->isEnabled() == uses[kind][c],
                     qPrintable(QStringLiteral("%1 under window %2").arg(QLatin1String(names[c])).arg(kind)));
    }
    // A spectrum read as such: none of them.
    panel.SetSpectrumOnly(true);
    for (const char* name : names) QVERIFY2(!Control<QDoubleSpinBox>(panel, name)->isEnabled(), name);
    QVERIFY(!Control<QCheckBox>(panel, "showWindow")->isEnabled());
}

void TestInspect::exportsOfTheView() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    const QSize size = w.Plot()->size();

    QVERIFY(w.ExportPng(p.dir.filePath("view.png")));
    const QImage png(p.dir.filePath("view.png"));
    QCOMPARE(png.size(), size);

    QVERIFY(w.ExportSvg(p.dir.filePath("view.svg")));
    QSvgRenderer svg(p.dir.filePath("view.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), size));

    QVERIFY(w.ExportPdf(p.dir.filePath("view.pdf")));
    const QByteArray pdf = p.ReadFile("view.pdf");
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));

    QVERIFY(w.ExportCsv(p.dir.filePath("time.csv")));
    const QList<QByteArray> time = Lines(p.ReadFile("time.csv"));
    QCOMPARE(time.mid(0, 3), (QList<QByteArray>{"t_s,re,im", "0,100,50", "1.25e-05,93,41"}));

    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(w.ExportCsv(p.dir.filePath("spectrum.csv")));
    const QList<QByteArray> rows = Lines(p.ReadFile("spectrum.csv"));
    QCOMPARE(rows[0], QByteArray("f_Hz,re,im"));
    QVERIFY(rows[1].startsWith("-40000,"));
    QCOMPARE(rows.size(), 1 + 8 + 1);  // header, 8 bins, the empty rest after the last LF
    QCOMPARE(p.errors, QStringList());

    // Copy puts the picture on the clipboard.
    w.CopyToClipboard();
    QCOMPARE(QApplication::clipboard()->image().size(), size);
}

void TestInspect::fileMenuExports_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("png") << QString::fromUtf8("Export as &PNG…") << "png" << QByteArray("\x89PNG");
    QTest::newRow("svg") << QString::fromUtf8("Export as &SVG…") << "svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << QString::fromUtf8("Export as P&DF…") << "pdf" << QByteArray("%PDF");
    QTest::newRow("csv") << QString::fromUtf8("Export as CS&V…") << "csv" << QByteArray("t_s,re,im\n0,100,50\n");
}

void TestInspect::fileMenuExports() {
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(QByteArray, start);
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    // The File menu's export entries, in the table's order.
    QMenu* file = w.menuBar()->actions().constFirst()->menu();
    QStringList entries;
    QAction* action = nullptr;
    for (QAction* a : file->actions()) {
        if (!a->text().startsWith(QStringLiteral("Export as "))) continue;
        entries << a->text();
        if (a->text() == entry) action = a;
    }
    QStringList kinds;
    for (const orl::ExportKind& k : orl::ExportKinds()) kinds << QString::fromUtf8(k.menuText);
    QCOMPARE(entries, kinds);
    QVERIFY(action);

    // The dialog for the kind; a name without a suffix gets the kind's.
    QString title;
    QStringList filters;
    bool answered = false;
    AnswerFileDialog(&w, [&](QFileDialog* dialog) {
        answered = true;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        // Typed into the name field: selectFile() leaves a field that has
        // the focus as it is, and the focus comes when it will.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(p.dir.filePath(QStringLiteral("view")));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept: takes the name typed
    });
    action->trigger();
    QVERIFY(answered);
    QCOMPARE(title, QStringLiteral("Export as ") + kind.toUpper());
    QCOMPARE(filters, (QStringList{QStringLiteral("%1 file (*.%2)").arg(kind.toUpper(), kind), QStringLiteral("All files (*)")}));
    const QString written = p.dir.filePath(QStringLiteral("view.") + kind);
    QVERIFY2(p.ReadFile(QStringLiteral("view.") + kind).startsWith(start), qPrintable(written));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Exported ") + QDir::toNativeSeparators(written));
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::unknownExportKindIsReported() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(!w.Export(QStringLiteral("bmp"), p.dir.filePath("view.bmp")));
    QCOMPARE(p.errors, QStringList{QStringLiteral("There is no export as \"bmp\"")});
    QVERIFY(!QFile::exists(p.dir.filePath("view.bmp")));
    QVERIFY(orl::FindExportKind(QStringLiteral("csv")) == &orl::ExportKinds()[3]);
}

void TestInspect::exportToAnUnwritablePlaceIsReported() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    const QString target = p.dir.filePath("nodir/view.svg");
    QVERIFY(!w.ExportSvg(target));
    QCOMPARE(p.errors.size(), 1);
    // In English whatever the locale says.
    QVERIFY2(p.errors[0].contains(QStringLiteral("Could not write \"%1\": a folder in the path does not exist").arg(target)),
             qPrintable(p.errors[0]));
    // An existing file in the way is left as it was.
    p.WriteFile("keep.csv", "old");
    QVERIFY(QFile::setPermissions(p.dir.filePath("keep.csv"), QFile::ReadOwner));
    QVERIFY(!w.ExportCsv(p.dir.filePath("keep.csv")));
    QCOMPARE(p.ReadFile("keep.csv"), QByteArray("old"));

    // A write that fails part way (the file size limit standing in for a
    // full disk) leaves the old file and no temporary file.
    p.WriteFile("full.csv", "old");
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 40;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = w.ExportCsv(p.dir.filePath("full.csv"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QVERIFY2(p.errors.last().startsWith(QStringLiteral("Could not write \"%1\"").arg(p.dir.filePath("full.csv"))),
             qPrintable(p.errors.last()));
    QCOMPARE(p.ReadFile("full.csv"), QByteArray("old"));
    QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral(".orl*")}, QDir::Files | QDir::Hidden), QStringList());
}

void TestInspect::inspectSectionOnlyWhenOpened() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    QVERIFY(p.Main().close());
    QVERIFY(!p.ReadFile("orlinde.ini").contains("[Inspect]"));

    Program q(kFixedMode);
    OpenInspect(q);
    QVERIFY(q.Main().close());
    QVERIFY(!q.Main().InspectWindow()->isVisible());
    const QByteArray ini = q.ReadFile("orlinde.ini");
    QVERIFY(ini.contains("[Inspect]"));
    QVERIFY(ini.contains("Pairs=1"));
}

void TestInspect::settingsRoundTrip() {
    orl::InspectSettings want;
    QByteArray ini;
    {
        Program p(kFixedMode);
        LoadThroughMainWindow(p);
        orl::TInspectWindow& w = OpenInspect(p);
        // Within the offscreen platform's 800 x 800 screen: a larger size is shrunk to it.
        w.resize(780, 530);
        Control<QComboBox>(w, "interpretation")->setCurrentIndex(1);
        Control<QCheckBox>(w, "showAbs")->setChecked(true);
        Control<QCheckBox>(w, "showIm")->setChecked(false);
        Control<QCheckBox>(w, "dc")->setChecked(false);
        Control<QDoubleSpinBox>(w, "lb")->setValue(2.5);
        Control<QComboBox>(w, "zeroFill")->setCurrentIndex(4);
        Control<QComboBox>(w, "window")->setCurrentIndex(3);
        Control<QDoubleSpinBox>(w, "shift")->setValue(30);
        Control<QDoubleSpinBox>(w, "gw")->setValue(2.5);
        Control<QDoubleSpinBox>(w, "firstPoint")->setValue(0.5);
        Control<QCheckBox>(w, "showWindow")->setChecked(true);
        Control<QSlider>(w, "ph0")->setValue(305);
        Control<QSlider>(w, "ph1")->setValue(-1200);
        Control<QComboBox>(w, "display")->setCurrentIndex(1);
        Control<QComboBox>(w, "freqUnit")->setCurrentIndex(2);
        Control<QDoubleSpinBox>(w, "mhz")->setValue(400.13);
        w.SetView(orl::InspectView::Spectrum);
        want = w.CurrentSettings();
        QCOMPARE(want.width, 780);
        QVERIFY(p.Main().close());
        ini = p.ReadFile("orlinde.ini");
        QCOMPARE(p.errors, QStringList());
    }
    for (const char* line : {"Pairs=0", "View=1", "Abs=1", "Im=0", "DC=0", "LB=2.5", "ZF=16", "Window=3", "Shift=30",
                             "GW=2.5", "FirstPoint=0.5", "WindowTrace=1", "Ph0=30.5", "Ph1=-120", "Magnitude=1",
                             "Unit=2", "MHz=400.13", "Width=780", "Height=530"})
        QVERIFY2(ini.contains(QByteArray("\n") + line + "\r\n") || ini.contains(QByteArray("\n") + line + "\n"), line);

    Program q(QString::fromUtf8(ini));
    orl::TInspectWindow& w = OpenInspect(q);
    QCOMPARE(w.CurrentSettings().panel.pairs, want.panel.pairs);
    orl::InspectSettings got = w.CurrentSettings();
    // The position is the window manager's to honour, the dwell time the
    // data's; the rest comes back.
    got.left = want.left;
    got.top = want.top;
    got.panel.dwellSeconds = want.panel.dwellSeconds;
    QCOMPARE(got, want);
    QCOMPARE(w.View(), orl::InspectView::Spectrum);
    QCOMPARE(w.Plot()->View().axis, orl::XAxisKind::Ppm);
}

void TestInspect::mainWindowFilesUnchangedByTheWindow() {
    // The same steps with and without the inspect window: the ".1r" and the
    // main window's settings come out byte for byte alike.
    QByteArray out[2], ini[2];
    for (int used = 0; used < 2; ++used) {
        Program p(kFixedMode);
        LoadThroughMainWindow(p);
        if (used) {
            orl::TInspectWindow& w = OpenInspect(p);
            Control<QComboBox>(w, "interpretation")->setCurrentIndex(1);
            w.SetView(orl::InspectView::Spectrum);
            Control<QSlider>(w, "ph0")->setValue(450);
            w.ExportCsv(p.dir.filePath("s.csv"));
            Wheel(w.Plot(), w.Plot()->rect().center(), 240);
        }
        p.Click(p.Main().ui.SaveFile);
        out[used] = p.ReadFile("run1.1r");
        QVERIFY(p.Main().close());
        ini[used] = p.ReadFile("orlinde.ini");
        // The data file's directory differs between the runs: compare the rest.
        ini[used].replace(p.dir.path().toUtf8(), "DIR");
        QCOMPARE(p.errors, QStringList());
    }
    QVERIFY(!out[0].isEmpty());
    QCOMPARE(out[1], out[0]);
    const int section = ini[1].indexOf("[Inspect]");
    QVERIFY(section > 0);
    // The main window's part, and the blank line that opens the new section.
    QCOMPARE(ini[1].left(section), ini[0] + "\r\n");
}

Q_DECLARE_METATYPE(orl::WindowBounds)

void TestInspect::storedBoundsFitTheScreens_data() {
    using B = orl::WindowBounds;
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<B>("stored");
    QTest::addColumn<B>("fitted");
    // Two screens side by side, the second one shorter.
    const QList<QRect> two = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    QTest::newRow("on a screen: as stored") << two << B{100, 100, 800, 600} << B{100, 100, 800, 600};
    QTest::newRow("across both screens: as stored") << two << B{900, 50, 800, 600} << B{900, 50, 800, 600};
    QTest::newRow("larger than the desktop: shrunk") << two << B{0, 0, 100000, 100000} << B{0, 0, 2304, 1024};
    QTest::newRow("on no screen: default place") << two << B{3000, 100, 800, 600} << B{300, 100, 800, 600};
    QTest::newRow("98 px at the right edge") << two << B{2206, 100, 800, 600} << B{300, 100, 800, 600};
    QTest::newRow("100 px at the left edge: kept") << two << B{-700, 100, 800, 600} << B{-700, 100, 800, 600};
    QTest::newRow("50 px at the left edge") << two << B{-750, 100, 800, 600} << B{300, 100, 800, 600};
    QTest::newRow("title below the screen's foot") << two << B{100, 1000, 800, 600} << B{300, 100, 800, 600};
    QTest::newRow("title above the screen's top") << two << B{100, -30, 800, 600} << B{300, 100, 800, 600};
    QTest::newRow("split between two screens, enough on neither")
        << two << B{1200, 740, 400, 300} << B{300, 100, 400, 300};
    QTest::newRow("a small window wholly on a screen") << two << B{10, 10, 60, 30} << B{10, 10, 60, 30};
    QTest::newRow("default place on no screen: the first screen's corner")
        << QList<QRect>{QRect(2000, 0, 800, 600)} << B{5000, 0, 400, 300} << B{2000, 0, 400, 300};
    QTest::newRow("no screens: as stored") << QList<QRect>{} << B{3000, 0, 100000, 9} << B{3000, 0, 100000, 9};
}

void TestInspect::storedBoundsFitTheScreens() {
    QFETCH(QList<QRect>, screens);
    QFETCH(orl::WindowBounds, stored);
    QFETCH(orl::WindowBounds, fitted);
    QRect desktop;
    for (const QRect& r : screens) desktop |= r;
    const orl::WindowBounds got = orl::FitUsableBounds(stored, desktop, screens);
    QVERIFY2(got == fitted, qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.left).arg(got.top).arg(got.width).arg(
                                 got.height)));
}

void TestInspect::storedBoundsOfTheWindow_data() {
    QTest::addColumn<QString>("section");
    QTest::newRow("Width=100000") << QStringLiteral("Left=0\nTop=0\nWidth=100000\nHeight=700\n");
    QTest::newRow("Left=3000") << QStringLiteral("Left=3000\nTop=0\nWidth=700\nHeight=500\n");
    QTest::newRow("Left and top at the far corner") << QStringLiteral("Left=-660\nTop=-470\nWidth=700\nHeight=500\n");
}

void TestInspect::storedBoundsOfTheWindow() {
    QFETCH(QString, section);
    Program p(kFixedMode + QStringLiteral("[Inspect]\n") + section);
    orl::TInspectWindow& w = OpenInspect(p);
    QList<QRect> screens;
    QRect desktop;
    for (const QScreen* s : QGuiApplication::screens()) {
        screens << s->geometry();
        desktop |= s->geometry();
    }
    const orl::InspectSettings s = w.CurrentSettings();
    QVERIFY2(s.width <= desktop.width() && s.height <= desktop.height(),
             qPrintable(QStringLiteral("%1x%2").arg(s.width).arg(s.height)));
    QVERIFY2(orl::TitleAreaOnScreen({s.left, s.top, s.width, s.height}, screens),
             qPrintable(QStringLiteral("%1,%2").arg(s.left).arg(s.top)));
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::menuAcceleratorsAreUnique() {
    QCOMPARE(Accelerator(QStringLiteral("Export as CS&V…")), QLatin1Char('v'));
    QCOMPARE(Accelerator(QStringLiteral("R&&D &Notes")), QLatin1Char('n'));
    QVERIFY(Accelerator(QStringLiteral("Plain")).isNull());

    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    QMenuBar* bar = w.menuBar();
    QStringList problems = AcceleratorProblems(QStringLiteral("menu bar"), bar->actions());
    const QList<QMenu*> menus = w.findChildren<QMenu*>();
    QVERIFY(menus.size() >= 4);
    for (const QMenu* m : menus) problems += AcceleratorProblems(m->title(), m->actions());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestInspect::allocationFailureLeavesTheSeriesWhole_data() {
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<bool>("magnitude");
    QTest::addColumn<int>("failAfter");
    // The FID of 16384 points as loaded: 256 KiB for each of re, im, |z|.
    for (int k = 0; k < 3; ++k)
        QTest::addRow("new FID, large allocation %d fails", k) << false << true << k;
    // The spectrum at zero fill x4: 1 MiB of bins, 512 KiB for re, and 512
    // KiB for |S| while the magnitude is wanted.
    for (int k = 0; k < 3; ++k)
        QTest::addRow("new spectrum with |S|, large allocation %d fails", k) << true << true << k;
    for (int k = 0; k < 2; ++k)
        QTest::addRow("new spectrum, large allocation %d fails", k) << true << false << k;
}

void TestInspect::allocationFailureLeavesTheSeriesWhole() {
    QFETCH(bool, spectrum);
    QFETCH(bool, magnitude);
    QFETCH(int, failAfter);
    orl::InspectModel m;
    m.SetAcquisition(Record(LineValues(16384), "lines"));
    m.SetDwell(1e-4);
    m.SetSpectrumMagnitudeWanted(magnitude);
    m.UpdateSpectrum();
    QCOMPARE(ModelProblem(m), QString());
    const std::size_t timeBefore = m.TimeArrays().count, specBefore = m.SpectrumArrays().count;
    const double reBefore = m.SpectrumArrays().re[100];

    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 4;
    if (spectrum) m.SetProcessing(p);
    else m.SetPairs(false);
    bool failed = false;
    failing::Arm(failAfter, 100 * 1024);
    try {
        if (spectrum) m.UpdateSpectrum();
        else m.Update();
    } catch (const std::exception&) {
        failed = true;
    }
    failing::armed = false;
    QVERIFY(failed);
    // All or nothing: the model shows what it showed before, whole.
    QCOMPARE(ModelProblem(m), QString());
    QCOMPARE(m.TimeArrays().count, timeBefore);
    QCOMPARE(m.SpectrumArrays().count, specBefore);
    QCOMPARE(m.SpectrumArrays().re[100], reBefore);
    // A redraw reads only what is there.
    QImage image(300, 200, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    for (const orl::DomainArrays* s : {&m.TimeArrays(), &m.SpectrumArrays()}) {
        const orl::TraceList traces = orl::TimeTraces(*s, true, true, true);
        orl::ViewState v;
        orl::FitView(traces, v);
        QPainter painter(&image);
        orl::RenderInspectView(painter, image.rect(), traces, v, scratch);
    }

    // The update was not taken for done: the next one makes it.
    m.UpdateSpectrum();
    QCOMPARE(ModelProblem(m), QString());
    orl::InspectModel fresh;
    fresh.SetAcquisition(Record(LineValues(16384), "lines"));
    fresh.SetDwell(1e-4);
    fresh.SetPairs(spectrum);
    if (spectrum) fresh.SetProcessing(p);
    fresh.UpdateSpectrum();
    QCOMPARE(m.TimeArrays().count, fresh.TimeArrays().count);
    QCOMPARE(m.SpectrumArrays().count, fresh.SpectrumArrays().count);
    QVERIFY(std::equal(m.SpectrumArrays().re.begin(), m.SpectrumArrays().re.end(), fresh.SpectrumArrays().re.begin()));
}

void TestInspect::allocationFailureInTheWindowIsReported() {
    Program p(kFixedMode);
    const QString file = p.dir.filePath("lines.txt");
    {
        QByteArray text;
        const std::vector<double> v = LineValues(16384);
        for (std::size_t i = 0; i < v.size(); i += 2)
            text += QByteArray::number(v[i], 'g', 17) + ' ' + QByteArray::number(v[i + 1], 'g', 17) + '\n';
        p.WriteFile(QStringLiteral("lines.txt"), text);
    }
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(w.OpenFile(file));
    w.SetView(orl::InspectView::Spectrum);
    const std::size_t before = Shown(*w.Plot())->size();
    // Out of memory while the spectrum at zero fill x4 is made: the window
    // says what it needs, and what it shows stays whole.
    failing::Arm(1, 100 * 1024);
    Control<QComboBox>(w, "zeroFill")->setCurrentIndex(2);
    failing::armed = false;
    QCOMPARE(p.errors.size(), 1);
    QVERIFY2(p.errors[0].contains(QString::fromUtf8("needed for 16.4 k points at zero fill ×4")), qPrintable(p.errors[0]));
    QCOMPARE(ModelProblem(w.Model()), QString());
    if (const orl::Trace* t = Shown(*w.Plot())) QCOMPARE(t->size(), before);
    w.Plot()->Grab();
    // The phase slider still works on what is shown.
    Control<QSlider>(w, "ph0")->setValue(450);
    QCOMPARE(ModelProblem(w.Model()), QString());
    QCOMPARE(p.errors.size(), 1);
}

void TestInspect::spectrumMagnitudeKeptWhileShown() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    const orl::InspectModel& m = w.Model();
    const auto names = [&] {
        QStringList n;
        for (const orl::Trace& t : w.Plot()->Traces())
            n << t.name + (t.shown ? QString() : QStringLiteral(" (hidden)"));
        return n;
    };
    w.SetView(orl::InspectView::Spectrum);
    // The real part shown: the magnitude is neither kept nor offered.
    QVERIFY(m.SpectrumArrays().abs.empty());
    QCOMPARE(names(), QStringList{QStringLiteral("re")});

    Control<QComboBox>(w, "display")->setCurrentIndex(1);
    QVERIFY(m.SpectrumMagnitudeWanted());
    QCOMPARE(m.SpectrumArrays().abs.size(), m.Spectrum().size());
    QCOMPARE(ModelProblem(m), QString());
    QCOMPARE(names(), (QStringList{QStringLiteral("re (hidden)"), QStringLiteral("|S|")}));
    QCOMPARE(w.Plot()->Traces()[1].y.data(), m.SpectrumArrays().abs.data());
    // A phase change leaves the magnitude as it is.
    const double* abs = m.SpectrumArrays().abs.data();
    Control<QSlider>(w, "ph0")->setValue(450);
    QCOMPARE(m.SpectrumArrays().abs.data(), abs);
    QCOMPARE(ModelProblem(m), QString());

    // Not shown in the time view: given back, and made again on return.
    w.SetView(orl::InspectView::Time);
    QVERIFY(m.SpectrumArrays().abs.empty());
    QVERIFY(!m.SpectrumDirty());
    w.SetView(orl::InspectView::Spectrum);
    QCOMPARE(ModelProblem(m), QString());
    QCOMPARE(m.SpectrumArrays().abs.size(), m.Spectrum().size());

    Control<QComboBox>(w, "display")->setCurrentIndex(0);
    QVERIFY(m.SpectrumArrays().abs.empty());
    QCOMPARE(names(), QStringList{QStringLiteral("re")});
    QCOMPARE(ModelProblem(m), QString());
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::windowOverTheFidWhileShown() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    w.ShowAcquisition(Record(LineValues(3000), "line.txt"));
    const orl::InspectModel& m = w.Model();
    const auto names = [&] {
        QStringList n;
        for (const orl::Trace& t : w.Plot()->Traces())
            if (t.shown) n << t.name;
        return n;
    };
    QCOMPARE(names(), (QStringList{QStringLiteral("re"), QStringLiteral("im")}));
    QVERIFY(m.WindowCurve().empty());

    QCheckBox* box = Control<QCheckBox>(w, "showWindow");
    box->setChecked(true);
    QCOMPARE(names(), (QStringList{QStringLiteral("re"), QStringLiteral("im"), QStringLiteral("window")}));
    // The window of the processing, at the scale of the FID's largest
    // magnitude, on the FID's points and axis.
    const auto check = [&] {
        const orl::Trace& t = w.Plot()->Traces().back();
        QCOMPARE(t.name, QStringLiteral("window"));
        QCOMPARE(t.y.data(), m.WindowCurve().data());
        QCOMPARE(t.size(), m.Fid().size());
        QCOMPARE(t.dx, m.TimeArrays().dx);
        const std::vector<double> curve = orl::dsp::WindowCurve(m.Fid().size(), m.Fid().dwell(), m.Processing());
        const double top = *std::max_element(curve.begin(), curve.end());
        const double largest = *std::max_element(m.TimeArrays().abs.begin(), m.TimeArrays().abs.end());
        for (std::size_t k = 0; k < curve.size(); k += 97)
            QVERIFY(std::abs(t.y[k] - curve[k] * largest / top) <= 1e-12 * largest);
        QVERIFY(std::abs(*std::max_element(t.y.begin(), t.y.end()) - largest) <= 1e-15 * largest);
    };
    check();
    // The processing changes it, in the time view.
    Control<QComboBox>(w, "window")->setCurrentIndex(3);
    Control<QDoubleSpinBox>(w, "shift")->setValue(45);
    Control<QDoubleSpinBox>(w, "firstPoint")->setValue(0.5);
    QCOMPARE(m.Processing().window, orl::dsp::WindowKind::kSine);
    check();
    QCOMPARE(w.Plot()->Traces().back().y[0], m.WindowCurve()[0]);
    Control<QComboBox>(w, "window")->setCurrentIndex(2);
    Control<QDoubleSpinBox>(w, "gw")->setValue(40);
    check();
    // Processing the chain refuses: no window, and no error for the FID's view.
    Control<QComboBox>(w, "window")->setCurrentIndex(1);
    Control<QDoubleSpinBox>(w, "lb")->setValue(-2);
    Control<QDoubleSpinBox>(w, "gb")->setValue(0);
    QCOMPARE(names(), (QStringList{QStringLiteral("re"), QStringLiteral("im")}));
    QCOMPARE(p.errors, QStringList());
    Control<QDoubleSpinBox>(w, "gb")->setValue(0.2);
    check();

    // Kept only while shown: not in the spectrum view, not with the box off.
    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(m.WindowCurve().empty());
    QVERIFY(!m.WindowCurveWanted());
    w.SetView(orl::InspectView::Time);
    check();
    box->setChecked(false);
    QVERIFY(m.WindowCurve().empty());
    QCOMPARE(names(), (QStringList{QStringLiteral("re"), QStringLiteral("im")}));
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::closingGivesTheMemoryBack() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    QCOMPARE(w.Model().Spectrum().size(), std::size_t{8});
    // The transform runs in the spectrum's own bins: no work array is kept.
    QCOMPARE(w.Model().FftBytesHeld(), std::size_t{0});

    w.close();
    QVERIFY(w.Plot()->Traces().empty());
    QCOMPARE(w.Model().FftBytesHeld(), std::size_t{0});
    QCOMPARE(w.Model().Spectrum().size(), std::size_t{0});
    QCOMPARE(w.Model().Fid().size(), std::size_t{0});
    QCOMPARE(w.Model().SpectrumArrays().count, std::size_t{0});
    QCOMPARE(w.Model().TimeArrays().count, std::size_t{0});
    // The values stay: shown again, the window makes the rest anew.
    QCOMPARE(w.Model().Values(), DataValues());
    w.show();
    QVERIFY(ShowsArrays(*w.Plot(), w.Model().SpectrumArrays()));
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8});
    QCOMPARE(ModelProblem(w.Model()), QString());
    QCOMPARE(p.errors, QStringList());
}

namespace {

// Holds each job of the window's worker before it hands its result back,
// until the test lets it go; notes whether jobs ran off the GUI thread.
struct WorkerGate {
    QSemaphore open;
    std::atomic<int> started{0};
    std::atomic<int> held{0};
    std::atomic<bool> onGuiThread{false};
    orl::TInspectWindow* window;

    explicit WorkerGate(orl::TInspectWindow& w) : window(&w) {
        w.SetBackgroundThreshold(0, 0);
        w.workerHook = [this](orl::TInspectWindow::WorkerPoint at) {
            if (at == orl::TInspectWindow::WorkerPoint::BeforeStart) {
                ++started;
                if (QThread::currentThread() == qApp->thread()) onGuiThread = true;
            } else {
                ++held;
                open.acquire();
            }
        };
    }
    ~WorkerGate() {
        open.release(100);
        window->workerHook = nullptr;
    }
    // Waits until `n` jobs in all have come to the gate.
    bool WaitHeld(int n) {
        for (int i = 0; i < 6000 && held.load() < n; ++i) QTest::qWait(5);
        return held.load() >= n;
    }
    // Lets one job go and waits until the window has dealt with its result.
    bool Finish(bool expectShown) {
        QSignalSpy spy(window, &orl::TInspectWindow::workFinished);
        open.release();
        if (!spy.wait(30000)) return false;
        return spy.constFirst().constFirst().toBool() == expectShown;
    }
};

}  // namespace

void TestInspect::largeWorkRunsOnTheWorker() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    WorkerGate gate(w);
    const double* oldData = Shown(*w.Plot())->y.data();

    // Opening a file: until the worker is done, the old data stay shown.
    QVERIFY(w.OpenFile(p.DataFile("big.txt", 5000)));
    QVERIFY(w.Busy());
    QVERIFY(Control<QProgressBar>(w, "progress")->isVisible() && Control<QPushButton>(w, "cancel")->isVisible());
    QCOMPARE(w.Model().Values(), DataValues());
    QVERIFY(Shown(*w.Plot())->y.data() == oldData);
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8});
    w.Plot()->Grab();
    QVERIFY(gate.Finish(true));
    QVERIFY(!w.Busy());
    QVERIFY(!Control<QProgressBar>(w, "progress")->isVisible() && !Control<QPushButton>(w, "cancel")->isVisible());
    QCOMPARE(w.Model().Values().size(), std::size_t{10000});
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{5000});
    QVERIFY(w.windowTitle().contains(QStringLiteral("big.txt")));

    // The spectrum, then zero fill x4: the x1 spectrum stays until x4 is made.
    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(gate.Finish(true));
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8192});
    const double re100 = Shown(*w.Plot())->y[100];
    Control<QComboBox>(w, "zeroFill")->setCurrentIndex(2);
    QVERIFY(w.Busy());
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8192});
    QCOMPARE(Shown(*w.Plot())->y[100], re100);
    // The phase slider acts on what is shown meanwhile.
    Control<QSlider>(w, "ph0")->setValue(900);
    QCOMPARE(ModelProblem(w.Model()), QString());
    w.Plot()->Grab();
    QVERIFY(gate.Finish(true));
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{32768});
    QCOMPARE(w.Model().Processing().zeroFillFactor, 4);
    QCOMPARE(w.Model().CurrentPhase().zeroDeg, 90.0);
    QCOMPARE(ModelProblem(w.Model()), QString());

    QCOMPARE(gate.started.load(), 3);
    QVERIFY(!gate.onGuiThread);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::cancelKeepsTheOldData_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Esc") << true;
    QTest::newRow("Cancel button") << false;
}

void TestInspect::cancelKeepsTheOldData() {
    QFETCH(bool, byKey);
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    const std::vector<double> before(Shown(*w.Plot())->y.begin(), Shown(*w.Plot())->y.end());
    WorkerGate gate(w);

    Control<QComboBox>(w, "zeroFill")->setCurrentIndex(1);
    QVERIFY(w.Busy());
    if (byKey) Key(&w, Qt::Key_Escape);
    else QTest::mouseClick(Control<QPushButton>(w, "cancel"), Qt::LeftButton);
    QVERIFY(!w.Busy());
    QVERIFY(!Control<QProgressBar>(w, "progress")->isVisible());
    // The control goes back to what is shown.
    QCOMPARE(Control<QComboBox>(w, "zeroFill")->currentIndex(), 0);
    // The job's result, when it comes, is not shown.
    QVERIFY(gate.Finish(false));
    QCOMPARE(w.Model().Processing().zeroFillFactor, 1);
    const orl::Trace& s = *Shown(*w.Plot());
    QCOMPARE(std::vector<double>(s.y.begin(), s.y.end()), before);

    // A file being read: cancelled, the old data and title stay.
    QVERIFY(w.OpenFile(p.DataFile("big.txt", 5000)));
    QVERIFY(w.Busy());
    w.CancelWork();
    QVERIFY(gate.Finish(false));
    QCOMPARE(w.Model().Values(), DataValues());
    QVERIFY(w.windowTitle().contains(QStringLiteral("run1.txt")));
    QCOMPARE(ModelProblem(w.Model()), QString());
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::newerRequestSupersedesTheOlder() {
    Program p(kFixedMode);
    LoadThroughMainWindow(p);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    WorkerGate gate(w);
    QList<std::size_t> shownAtEachEnd;
    connect(&w, &orl::TInspectWindow::workFinished, &w,
            [&] { shownAtEachEnd << Shown(*w.Plot())->size(); });

    // x2 is asked for, made, and held before it is handed back; x4 is asked
    // for meanwhile. The x2 result then arrives after the newer request.
    Control<QComboBox>(w, "zeroFill")->setCurrentIndex(1);
    QVERIFY(gate.WaitHeld(1));
    Control<QComboBox>(w, "zeroFill")->setCurrentIndex(2);
    QVERIFY(w.Busy());
    QVERIFY(gate.Finish(false));  // x2: dropped
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{8});
    QVERIFY(gate.Finish(true));   // x4: shown
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{32});
    QCOMPARE(shownAtEachEnd, (QList<std::size_t>{8, 32}));
    QCOMPARE(w.Model().Processing().zeroFillFactor, 4);

    // A large file being read, then a small one opened at once: the small
    // one is the newer request, the large one never shows.
    w.SetView(orl::InspectView::Time);
    w.SetBackgroundThreshold(1000, 1000);
    QVERIFY(w.OpenFile(p.DataFile("big.txt", 5000)));
    QVERIFY(w.Busy());
    QVERIFY(w.OpenFile(p.DataFile("small.txt", 3)));
    QVERIFY(!w.Busy());
    QCOMPARE(w.Model().Values().size(), std::size_t{6});
    QVERIFY(gate.Finish(false));
    QCOMPARE(w.Model().Values().size(), std::size_t{6});
    QVERIFY(w.windowTitle().contains(QStringLiteral("small.txt")));
    // A redraw later asks for nothing of the large file either.
    Control<QCheckBox>(w, "showAbs")->setChecked(true);
    QVERIFY(!w.Busy());
    QCOMPARE(Shown(*w.Plot())->size(), std::size_t{3});
    QCOMPARE(p.errors, QStringList());
}

// --- analysis of the spectrum ---------------------------------------------------

namespace {

// The inspect window with the aspirin 1H experiment in its spectrum view.
orl::TInspectWindow& OpenAspirinSpectrum(Program& p) {
    orl::TInspectWindow& w = OpenInspect(p);
    if (!w.OpenFile(QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1"))) qFatal("the aspirin data set did not open");
    w.SetView(orl::InspectView::Spectrum);
    if (!w.AnalysisShown()) qFatal("the spectrum is not analysed");
    return w;
}

// Hertz from the carrier of a shift on the window's axis.
double HzAtPpm(const orl::TInspectWindow& w, double ppm) { return orl::HzOf(w.SpectrumAxisNow(), ppm); }

void Drag(orl::TInspectWindow& w, orl::PlotTool tool, double fromPpm, double toPpm) {
    emit w.Plot()->spanSelected(tool, HzAtPpm(w, fromPpm), HzAtPpm(w, toPpm));
}

// The index of the picked peak nearest `ppm`.
int PeakNear(const orl::TInspectWindow& w, double ppm) {
    const auto& peaks = w.AnalysisResult().peaks;
    int best = -1;
    for (std::size_t i = 0; i < peaks.size(); ++i)
        if (best < 0 || std::abs(peaks[i].x - ppm) < std::abs(peaks[static_cast<std::size_t>(best)].x - ppm))
            best = static_cast<int>(i);
    return best;
}

}  // namespace

void TestInspect::integralsFromDragsNormaliseAndUndo() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    QCOMPARE(w.UndoStack()->count(), 0);
    // Two drags in the integrate tool: two regions, in ppm, high to low.
    Control<QAbstractButton>(w, "integrateTool")->click();
    QCOMPARE(w.Plot()->Tool(), orl::PlotTool::kIntegrate);
    Drag(w, orl::PlotTool::kIntegrate, 7.0, 7.2);
    Drag(w, orl::PlotTool::kIntegrate, 2.4, 2.2);
    const auto& regions = w.Analysis().settings.integrals.regions;
    QCOMPARE(regions.size(), std::size_t{2});
    QVERIFY(std::abs(regions[0].from - 7.2) < 1e-9 && std::abs(regions[0].to - 7.0) < 1e-9);
    const auto& integrals = w.AnalysisResult().integrals;
    QCOMPARE(integrals.size(), std::size_t{2});
    QVERIFY(integrals[0].value > 0 && integrals[1].value > 0);
    QCOMPARE(w.Plot()->CurrentOverlay().integrals.size(), std::size_t{2});
    // The second set to 3 nuclei (typed into its normalised cell): the first
    // scales with it.
    auto* table = Control<QTableWidget>(w, "integralTable");
    QTRY_COMPARE(table->rowCount(), 2);
    table->item(1, 3)->setText(QStringLiteral("3"));
    QCOMPARE(w.Analysis().settings.integrals.reference, std::size_t{1});
    QVERIFY(std::abs(w.AnalysisResult().integrals[1].normalised - 3.0) < 1e-12);
    const double ratio = integrals[0].value / integrals[1].value;
    QVERIFY(std::abs(w.AnalysisResult().integrals[0].normalised - 3.0 * ratio) < 1e-9);

    // Each was one step: back to one region, to none, and forward again.
    QCOMPARE(w.UndoStack()->count(), 3);
    Key(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Analysis().settings.integrals.reference, std::size_t{0});
    w.UndoStack()->undo();
    QCOMPARE(w.AnalysisResult().integrals.size(), std::size_t{1});
    w.UndoStack()->undo();
    QVERIFY(w.AnalysisResult().integrals.empty());
    Key(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.AnalysisResult().integrals.size(), std::size_t{1});
    // Delete in the table removes the selected region, as one more step.
    QTRY_COMPARE(table->rowCount(), 1);
    table->setCurrentCell(0, 0);
    Key(table, Qt::Key_Delete);
    QVERIFY(w.AnalysisResult().integrals.empty());
    QCOMPARE(p.errors, QStringList());
}

// However an integral is deleted (the table's Delete key, the plot's Delete
// key on the selected region, the plot's context menu), the normalisation
// stays on the region it was set on; when that region itself goes, the first
// one takes its number of nuclei.
void TestInspect::deletedIntegralLeavesTheReferenceOnItsRegion() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    enum class Way { kTable, kPlotKey, kContextMenu };
    struct Case {
        const char* name;
        Way way;
        int removed;
        std::size_t reference;  // after it
    };
    const Case cases[] = {
        {"table, before the reference", Way::kTable, 0, 1},
        {"plot key, before the reference", Way::kPlotKey, 0, 1},
        {"context menu, before the reference", Way::kContextMenu, 1, 1},
        {"plot key, after the reference", Way::kPlotKey, 3, 2},
        {"table, the reference itself", Way::kTable, 2, 0},
        {"plot key, the reference itself", Way::kPlotKey, 2, 0},
        {"context menu, the reference itself", Way::kContextMenu, 2, 0},
    };
    // Four regions around aspirin's lines, the third set to 3 nuclei.
    const orl::analysis::Span regions[] = {{8.2, 7.95}, {7.7, 7.5}, {7.4, 7.05}, {2.45, 2.25}};
    auto* table = Control<QTableWidget>(w, "integralTable");
    for (const Case& c : cases) {
        orl::AnalysisState a = w.Analysis();
        a.settings.integrals.regions.assign(std::begin(regions), std::end(regions));
        a.settings.integrals.reference = 2;
        a.settings.integrals.nuclei = 3.0;
        w.SetAnalysis(a, QStringLiteral("Integrals"));
        QTRY_COMPARE(table->rowCount(), 4);
        const orl::analysis::Span gone = regions[c.removed];
        // The region that is the reference afterwards, as numbered before.
        const std::size_t before =
            c.reference < static_cast<std::size_t>(c.removed) ? c.reference : c.reference + 1;
        const orl::analysis::Span kept = regions[before];
        const double keptValue = w.AnalysisResult().integrals[before].value;
        switch (c.way) {
        case Way::kTable:
            table->setCurrentCell(c.removed, 0);
            Key(table, Qt::Key_Delete);
            break;
        case Way::kPlotKey:
            emit w.Plot()->integralClicked(c.removed);
            Key(w.Plot(), Qt::Key_Delete);
            break;
        case Way::kContextMenu: {
            bool chosen = false;
            QTimer::singleShot(0, &w, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                for (QAction* action : menu->actions())
                    if (action->text() == QStringLiteral("Delete Integral")) {
                        chosen = true;
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                menu->close();
            });
            emit w.Plot()->contextRequested(HzAtPpm(w, 0.5 * (gone.from + gone.to)),
                                            w.mapToGlobal(QPoint(50, 50)));
            QVERIFY2(chosen, c.name);
            break;
        }
        }
        const auto& settings = w.Analysis().settings.integrals;
        QVERIFY2(settings.regions.size() == 3, c.name);
        QVERIFY2(settings.reference == c.reference, qPrintable(QStringLiteral("%1: reference %2")
                                                                   .arg(QLatin1String(c.name))
                                                                   .arg(settings.reference)));
        QVERIFY2(settings.regions[c.reference] == kept, c.name);
        // The reference reads its nuclei, the others their ratio to it.
        const auto& integrals = w.AnalysisResult().integrals;
        QVERIFY2(std::abs(integrals[c.reference].normalised - 3.0) < 1e-12, c.name);
        QVERIFY2(std::abs(integrals[c.reference].value - keptValue) <= 1e-12 * std::abs(keptValue),
                 c.name);
    }
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::referenceSnapsTheLineAndMovesTheRegions() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QCheckBox>(w, "pickPeaks")->click();
    // The methyl singlet: the tallest line between 2 and 2.6 ppm.
    double linePpm = 0, height = 0;
    for (const orl::analysis::Peak& pk : w.AnalysisResult().peaks)
        if (pk.x > 2.0 && pk.x < 2.6 && pk.height > height) {
            height = pk.height;
            linePpm = pk.x;
        }
    QVERIFY(height > 0);
    Drag(w, orl::PlotTool::kIntegrate, linePpm + 0.05, linePpm - 0.05);
    const double valueBefore = w.AnalysisResult().integrals[0].value;
    // Clicked 0.004 ppm beside the line's top: the top itself reads 2.5.
    QVERIFY(w.SetReferenceAt(HzAtPpm(w, linePpm + 0.004), 2.5));
    const int after = PeakNear(w, 2.5);
    QVERIFY(std::abs(w.AnalysisResult().peaks[static_cast<std::size_t>(after)].x - 2.5) < 1e-6);
    QVERIFY(std::abs(w.Plot()->View().carrierPpm - *w.Analysis().carrierPpm) < 1e-12);
    // The integral moved with its line and measures the same.
    QVERIFY2(std::abs(w.Analysis().settings.integrals.regions[0].from - 2.55) < 1e-6,
             qPrintable(QString::number(w.Analysis().settings.integrals.regions[0].from, 'g', 12)));
    QVERIFY(std::abs(w.AnalysisResult().integrals[0].value - valueBefore) <= 1e-9 * std::abs(valueBefore));
    // Undone: the axis as recorded.
    w.UndoStack()->undo();
    QVERIFY(!w.Analysis().carrierPpm.has_value());
    QVERIFY(std::abs(w.AnalysisResult().peaks[static_cast<std::size_t>(PeakNear(w, linePpm))].x - linePpm) < 1e-9);
    // Far from any line: refused, nothing changes.
    const int steps = w.UndoStack()->count();
    QVERIFY(!w.SetReferenceAt(HzAtPpm(w, 400.0), 0.0));
    QCOMPARE(w.UndoStack()->count(), steps);
    QCOMPARE(p.errors, QStringList());
}

// Analysis > Reference Automatically: strychnine (CDCl3 with TMS) goes to
// its TMS line, the Varian carbon in CDCl3 (no TMS) to the centre of the
// solvent's triplet, the 19F (no signal of the table) is refused; each is
// one undo step, told in the status bar, and the carrier is the batch's
// (AutoReferencedCarrier, orlinde-batch --reference auto). The reference
// dialog chooses the data set's solvent for a line near its shift, TMS for
// one near 0, and Custom elsewhere.
// A spectrometer's data set opens with the automatic baseline subtracted
// (as orlinde-batch --process auto): the panel shows "Automatic" and what it
// chose, the status bar tells it after the phase, and opening is no undo
// step; the user's choice of another method is one step, undone by Undo.
// Process as Stored on a data set whose processing ran no baseline
// correction sets none, as the instrument left it.
void TestInspect::openingSubtractsTheAutomaticBaseline() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    QVERIFY(w.OpenFile(QStringLiteral(ORL_TEST_DATA "/bruker/caryophyllene-13c/11")));
    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(w.AnalysisShown());
    const QString told = w.statusBar()->currentMessage();
    const orl::analysis::BaselineSettings& b = w.Analysis().settings.baseline;
    QCOMPARE(b.method, orl::analysis::BaselineMethod::kAutomatic);
    QVERIFY(b.subtract && b.autoRegions);
    auto* method = Control<QComboBox>(w, "baselineMethod");
    QCOMPARE(method->currentText(), QStringLiteral("Automatic"));
    // The 13C's rolling baseline: the smooth curve, and the sentence why.
    const orl::analysis::AnalysisResult& r = w.AnalysisResult();
    QCOMPARE(r.baselineMethod, orl::analysis::BaselineMethod::kSmooth);
    QCOMPARE(r.corrected.size(), w.Model().SpectrumArrays().re.size());
    const QString choice = QString::fromStdString(r.baselineChoice);
    QVERIFY(choice.startsWith(QStringLiteral("the smooth curve")));
    QCOMPARE(Control<QLabel>(w, "baselineChoice")->text(),
             QStringLiteral("Chosen: %1.").arg(choice));
    QVERIFY2(told.startsWith(QStringLiteral("Automatic phase: ")) &&
                 told.endsWith(QStringLiteral("; baseline: ") + choice),
             qPrintable(told));
    QCOMPARE(w.UndoStack()->count(), 0);

    // The spectrum as transformed is one choice away, and back by Undo.
    method->setCurrentIndex(0);
    QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kNone);
    QVERIFY(w.AnalysisResult().corrected.empty());
    QCOMPARE(Control<QLabel>(w, "baselineChoice")->text(), QString());
    QCOMPARE(w.UndoStack()->count(), 1);
    w.UndoStack()->undo();
    QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kAutomatic);
    QCOMPARE(method->currentText(), QStringLiteral("Automatic"));

    // A baseline region dragged, or one of those shown moved: the regions
    // are a polynomial's (the automatic baseline finds its own points).
    for (const bool moved : {false, true}) {
        if (moved)
            emit w.Plot()->regionEdited(orl::RegionEdit::kBaseline, 0, HzAtPpm(w, 250.0),
                                        HzAtPpm(w, 230.0));
        else
            Drag(w, orl::PlotTool::kBaselineRegion, 250.0, 230.0);
        QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kPolynomial);
        QVERIFY(!w.Analysis().settings.baseline.autoRegions);
        w.UndoStack()->undo();
        QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kAutomatic);
    }

    // Its procs records no baseline correction: as stored, none.
    w.ProcessAsStored();
    QCOMPARE(w.Analysis().settings.baseline.method, orl::analysis::BaselineMethod::kNone);
    QCOMPARE(method->currentIndex(), 0);
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::referenceAutomaticallyAndTheSolventPreselected() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const struct {
        const char* path;
        const char* told;  // what the status bar says it referenced to
    } cases[] = {
        {"/bruker/strychnine-1h/10", "Referenced to TMS: the line at"},
        {"/varian/13C.fid", "Referenced to CDCl3 (the solvent): the centre of its 3 lines"},
        {"/jeol/fluorine.jdf", "No TMS line near 0 ppm stands out"},
    };
    for (const auto& c : cases) {
        QVERIFY(w.OpenFile(QStringLiteral(ORL_TEST_DATA) + QString::fromLatin1(c.path)));
        w.SetView(orl::InspectView::Spectrum);
        QVERIFY(w.AnalysisShown());
        const int steps = w.UndoStack()->count();
        const std::optional<double> before = w.Analysis().carrierPpm;
        const auto expected = orl::analysis::AutoReferencedCarrier(
            w.AnalysisResult().Measured(w.Model().SpectrumArrays().re), w.SpectrumAxisNow(),
            w.Model().Record().nucleus, w.Model().Record().solvent);
        const bool done = w.ReferenceAutomatically();
        QVERIFY2(w.statusBar()->currentMessage().startsWith(QString::fromLatin1(c.told)),
                 qPrintable(w.statusBar()->currentMessage()));
        QCOMPARE(done, expected.has_value());
        if (!done) {
            QCOMPARE(w.UndoStack()->count(), steps);
            continue;
        }
        QCOMPARE(*w.Analysis().carrierPpm, expected->carrierPpm);
        QCOMPARE(w.UndoStack()->count(), steps + 1);
        w.UndoStack()->undo();
        QCOMPARE(w.Analysis().carrierPpm, before);
    }

    // The dialog on strychnine's lines: the solvent's residual line, TMS,
    // and a line of the compound.
    QVERIFY(w.OpenFile(QStringLiteral(ORL_TEST_DATA "/bruker/strychnine-1h/10")));
    w.SetView(orl::InspectView::Spectrum);
    QAction* setReference = nullptr;
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() == QStringLiteral("Set &Reference…")) setReference = a;
    QVERIFY(setReference);
    const struct {
        double ppm;
        const char* chosen;
    } lines[] = {{7.26, "CDCl3 (1H) 7.26"}, {0.0, "TMS (1H) 0.00"}, {3.87, "Custom"}};
    for (const auto& l : lines) {
        const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
        w.Plot()->SetReference(std::llround((orl::HzOf(axis, l.ppm) - axis.hz0) / axis.dhz));
        QString chosen, value;
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("referenceSignal")))
                chosen = box->currentText();
            dialog->reject();
        });
        setReference->trigger();
        QCOMPARE(chosen, QString::fromLatin1(l.chosen));
    }
    QCOMPARE(p.errors, QStringList());
}

// Set Reference in the window and orlinde-batch --reference
// (analysis::ReferencedCarrier) put a reference by one rule: clicked on
// aspirin's methyl line, beside it within the search span and beyond it, and
// on the noise alone, the window references exactly where the batch does
// (on the same line), and refuses where the batch finds no line.
void TestInspect::referenceRuleIsTheBatchs() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QCheckBox>(w, "pickPeaks")->click();
    double linePpm = 0, height = 0;
    for (const orl::analysis::Peak& pk : w.AnalysisResult().peaks)
        if (pk.x > 2.0 && pk.x < 2.6 && pk.height > height) {
            height = pk.height;
            linePpm = pk.x;
        }
    QVERIFY(height > 0);
    struct Case {
        const char* name;
        double ppm;
        bool found;
    };
    const Case cases[] = {
        {"on the line", linePpm + 0.001, true},
        {"beside it, within 0.02 ppm", linePpm - 0.015, true},
        // (the small line 0.011 ppm beside it, not the methyl 0.03 away)
        {"beyond 0.02 ppm of the line, within 0.05", linePpm + 0.03, true},
        {"the noise alone", 5.6, false},
    };
    for (const Case& c : cases) {
        const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
        const std::span<const double> y =
            w.AnalysisResult().Measured(w.Model().SpectrumArrays().re);
        const std::optional<double> batch = orl::analysis::ReferencedCarrier(y, axis, c.ppm, 2.5);
        const int steps = w.UndoStack()->count();
        const bool set = w.SetReferenceAt(HzAtPpm(w, c.ppm), 2.5);
        QVERIFY2(set == batch.has_value(), c.name);
        QVERIFY2(set == c.found, c.name);
        if (!set) {
            QCOMPARE(w.UndoStack()->count(), steps);
            continue;
        }
        QVERIFY2(*w.Analysis().carrierPpm == *batch, c.name);
        w.UndoStack()->undo();
    }
    QCOMPARE(p.errors, QStringList());
}

// A line broadening of -300 Hz grows aspirin's FID beyond the doubles before
// the transform: its spectrum is not exported as CSV, with the message of
// orlinde-batch --spectrum-csv, and an older file of that name is left as it
// was. The FID as read is still exported.
void TestInspect::spectrumBeyondTheNumbersIsNotExported() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    const QString path = p.dir.filePath(QStringLiteral("spectrum.csv"));
    QVERIFY(w.ExportCsv(path));
    const QByteArray before = p.ReadFile("spectrum.csv");
    Control<QDoubleSpinBox>(w, "lb")->setValue(-300);
    QCOMPARE(Control<QDoubleSpinBox>(w, "lb")->value(), -300.0);
    QTRY_VERIFY(!w.Busy());
    p.errors.clear();
    QVERIFY(!w.ExportCsv(path));
    QCOMPARE(p.errors.size(), 1);
    const QString message = p.errors.takeFirst();
    QVERIFY2(message.startsWith(QStringLiteral("Could not export \"%1\": ").arg(path)),
             qPrintable(message));
    QVERIFY2(message.contains(
                 QStringLiteral(
                     ": its values go beyond the range of numbers (line broadening of -300 Hz "
                     "over %1 points)")
                     .arg(w.Model().Fid().size())),
             qPrintable(message));
    QCOMPARE(p.ReadFile("spectrum.csv"), before);
    w.SetView(orl::InspectView::Time);
    QVERIFY(w.ExportCsv(p.dir.filePath(QStringLiteral("time.csv"))));
    QVERIFY(!p.ReadFile("time.csv").contains("nan"));
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::pivotKeepsItsPhaseWhileTheFirstOrderMoves() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    const double pivotHz = HzAtPpm(w, 7.0);
    w.SetPivotAt(pivotHz);
    QVERIFY(w.Analysis().pivotHz.has_value());
    QVERIFY(w.Plot()->CurrentOverlay().pivotX.has_value());
    const double pivot = *w.Analysis().pivotHz;
    const double sw = 1.0 / w.Model().Dwell();
    const auto phaseAtPivot = [&] {
        const orl::dsp::Phase ph = w.Model().CurrentPhase();
        return orl::WrappedPhase(ph.zeroDeg + ph.firstDeg * pivot / sw);
    };
    const double held = phaseAtPivot();
    auto* ph1 = Control<QDoubleSpinBox>(w, "ph1Value");
    for (const double delta : {25.0, -60.0, 3.5}) {
        ph1->setValue(ph1->value() + delta);
        // The zero order moves by -delta * pivot / SW, shown to a tenth.
        QVERIFY2(std::abs(orl::WrappedPhase(phaseAtPivot() - held)) < 0.1, qPrintable(QString::number(phaseAtPivot() - held)));
    }
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::selectedPeaksGiveTheirCoupling() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QCheckBox>(w, "pickPeaks")->click();
    const auto& peaks = w.AnalysisResult().peaks;
    QVERIFY(peaks.size() > 4);
    QVERIFY(w.MultipletReadout().isEmpty());
    // Two neighbours of the aromatic doublet near 8.1 ppm.
    const int a = PeakNear(w, 8.1);
    const int b = a + 1 < static_cast<int>(peaks.size()) ? a + 1 : a - 1;
    const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
    const double ha = axis.hz0 + peaks[static_cast<std::size_t>(a)].position * axis.dhz;
    const double hb = axis.hz0 + peaks[static_cast<std::size_t>(b)].position * axis.dhz;
    // A click on one and a Ctrl+click on the other, in the peak tool.
    emit w.Plot()->pointPicked(orl::PlotTool::kSelectPeaks, ha, Qt::NoModifier);
    emit w.Plot()->pointPicked(orl::PlotTool::kSelectPeaks, hb, Qt::ControlModifier);
    const QString j = QString::number(std::abs(hb - ha), 'f', 2);
    QVERIFY2(w.MultipletReadout().startsWith(QStringLiteral("J %1 Hz").arg(j)), qPrintable(w.MultipletReadout()));
    QVERIFY(w.MultipletReadout().contains(QString::number(orl::UnitOf(axis, (ha + hb) / 2), 'f', 4)));
    QCOMPARE(Control<QLabel>(w, "multipletText")->text(), w.MultipletReadout());
    std::size_t marked = 0;
    for (const orl::PeakMark& m : w.Plot()->CurrentOverlay().peaks) marked += m.selected ? 1 : 0;
    QCOMPARE(marked, std::size_t{2});
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::baselineDrawnThenSubtracted() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QCheckBox>(w, "baselineSubtract")->setChecked(false);
    Control<QComboBox>(w, "baselineMethod")->setCurrentIndex(1);
    // Fitted, drawn over the spectrum as it is.
    QVERIFY(ShowsArrays(*w.Plot(), w.Model().SpectrumArrays()));
    QCOMPARE(w.Plot()->CurrentOverlay().baseline.size(), w.Model().SpectrumArrays().count);
    QVERIFY(!w.Plot()->CurrentOverlay().regions.empty());
    // Subtracted: the plot shows the corrected spectrum, without the curve.
    Control<QCheckBox>(w, "baselineSubtract")->setChecked(true);
    const auto& corrected = w.AnalysisResult().corrected;
    QCOMPARE(corrected.size(), w.Model().SpectrumArrays().count);
    QCOMPARE(Shown(*w.Plot())->y.data(), corrected.data());
    QVERIFY(w.Plot()->CurrentOverlay().baseline.empty());
    for (std::size_t i = 0; i < corrected.size(); i += 997)
        QCOMPARE(corrected[i], w.Model().SpectrumArrays().re[i] - w.AnalysisResult().baseline[i]);
    // A region dragged by hand replaces the automatic ones.
    Drag(w, orl::PlotTool::kBaselineRegion, -1.0, -2.0);
    QVERIFY(!w.Analysis().settings.baseline.autoRegions);
    QVERIFY(!Control<QCheckBox>(w, "baselineAuto")->isChecked());
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::phaseDragIsOneUndoStep() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    const orl::dsp::Phase start = w.Model().CurrentPhase();
    auto* ph0 = Control<QSlider>(w, "ph0");
    ph0->setSliderDown(true);
    for (int v = 0; v < 10; ++v) ph0->setSliderPosition(ph0->value() + 15);
    ph0->setSliderDown(false);
    QCOMPARE(w.UndoStack()->count(), 1);
    w.UndoStack()->undo();
    QCOMPARE(w.Model().CurrentPhase().zeroDeg, start.zeroDeg);
    QCOMPARE(ph0->value(), static_cast<int>(std::lround(start.zeroDeg * 10)));
    w.UndoStack()->redo();
    QVERIFY(w.Model().CurrentPhase().zeroDeg != start.zeroDeg);
}

void TestInspect::analysisTablesExportAsCsv() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QCheckBox>(w, "pickPeaks")->click();
    Drag(w, orl::PlotTool::kIntegrate, 7.2, 7.0);
    QTemporaryDir dir;
    const QString peaks = dir.filePath(QStringLiteral("peaks.csv"));
    const QString integrals = dir.filePath(QStringLiteral("integrals.csv"));
    QVERIFY(w.ExportPeaksCsv(peaks) && w.ExportIntegralsCsv(integrals));
    QFile pf(peaks), inf(integrals);
    QVERIFY(pf.open(QIODevice::ReadOnly) && inf.open(QIODevice::ReadOnly));
    QCOMPARE(pf.readAll().toStdString(), orl::analysis::PeaksCsv(w.AnalysisResult(), w.SpectrumAxisNow()));
    QCOMPARE(inf.readAll().toStdString(), orl::analysis::IntegralsCsv(w.AnalysisResult()));
    // The time view has no analysis to export: reported, nothing written.
    w.SetView(orl::InspectView::Time);
    QVERIFY(!w.ExportPeaksCsv(dir.filePath(QStringLiteral("none.csv"))));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.csv"))));
}

void TestInspect::analysisOnlyOnTheRealPart() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Drag(w, orl::PlotTool::kIntegrate, 7.2, 7.0);
    QVERIFY(!w.Plot()->CurrentOverlay().Empty());
    Control<QComboBox>(w, "display")->setCurrentIndex(1);
    QVERIFY(!w.AnalysisShown());
    QVERIFY(w.Plot()->CurrentOverlay().Empty());
    QVERIFY(!Control<QAbstractButton>(w, "integrateTool")->isEnabled());
    // The regions stay and come back with the real part.
    Control<QComboBox>(w, "display")->setCurrentIndex(0);
    QCOMPARE(w.AnalysisResult().integrals.size(), std::size_t{1});
    QCOMPARE(p.errors, QStringList());
}

void TestInspect::processingFileRestoresTheWindow() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    Control<QComboBox>(w, "baselineMethod")->setCurrentIndex(1);
    Control<QCheckBox>(w, "pickPeaks")->click();
    Drag(w, orl::PlotTool::kIntegrate, 7.2, 7.0);
    Drag(w, orl::PlotTool::kIntegrate, 2.4, 2.2);
    QVERIFY(w.SetReferenceAt(HzAtPpm(w, w.AnalysisResult().peaks[static_cast<std::size_t>(PeakNear(w, 2.3))].x), 2.36));
    Control<QDoubleSpinBox>(w, "ph1Value")->setValue(Control<QDoubleSpinBox>(w, "ph1Value")->value() + 2.5);
    const orl::AnalysisState analysis = w.Analysis();
    const orl::PanelSettings panel = w.Panel()->Settings();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("aspirin.ini"));
    QVERIFY(w.SaveProcessing(file));

    // The data set opened anew starts from its default processing.
    QVERIFY(w.OpenFile(QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1")));
    QVERIFY(w.Analysis().settings.integrals.regions.empty());
    QVERIFY(!(w.Panel()->Settings() == panel));
    QVERIFY(w.LoadProcessing(file));
    QVERIFY(w.Analysis() == analysis);
    QVERIFY(w.Panel()->Settings() == panel);
    QCOMPARE(w.AnalysisResult().integrals.size(), std::size_t{2});
    QCOMPARE(w.UndoStack()->count(), 1);

    // A mistake in the file: reported with its line, nothing changes.
    QFile bad(dir.filePath(QStringLiteral("bad.ini")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("[Integrals]\nregion = 7.5:7.0\nnuclei = many\n");
    bad.close();
    QVERIFY(!w.LoadProcessing(bad.fileName()));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY2(p.errors.constFirst().contains(QStringLiteral("line 3")), qPrintable(p.errors.constFirst()));
    QVERIFY(w.Analysis() == analysis);
}

// A processing file's [Data] is for text data: the Bruker data set keeps its
// own dwell time, frequency and layout, and the status bar says what was
// not applied; the rest of the file is. A transform size the transform
// cannot take is refused before anything is applied.
void TestInspect::processingFileDataIsForTextData() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    const orl::PanelSettings before = w.Panel()->Settings();
    const double dwell = w.Model().Dwell();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("text.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Data]\nmhz = 400\ndwell seconds = 1e-4\npairs = no\n[Processing]\nlb = 2.5\n");
    f.close();
    QVERIFY(w.LoadProcessing(file));
    QCOMPARE(p.errors, QStringList());
    const orl::PanelSettings after = w.Panel()->Settings();
    QCOMPARE(after.mhz, before.mhz);
    QCOMPARE(after.dwellSeconds, before.dwellSeconds);
    QCOMPARE(after.pairs, before.pairs);
    QCOMPARE(after.processing.lineBroadeningHz, 2.5);
    QCOMPARE(w.Model().Dwell(), dwell);
    QCOMPARE(w.Model().Pairs(), true);
    QCOMPARE(w.SpectrumAxisNow().mhz, before.mhz);
    const QString status = w.statusBar()->currentMessage();
    QVERIFY2(status.contains(QStringLiteral("not applied: dwell seconds = 1e-04 (line 3), mhz = 400 (line 2), "
                                            "pairs = no (line 4)")) &&
                 status.contains(QStringLiteral("Bruker FID")),
             qPrintable(status));

    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Processing]\nlb = 7\ntransform size = 3\n");
    f.close();
    QVERIFY(!w.LoadProcessing(file));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY2(p.errors.front().contains(QStringLiteral("line 3")), qPrintable(p.errors.front()));
    QCOMPARE(w.Panel()->Settings().processing.lineBroadeningHz, 2.5);
}

void TestInspect::typedTransformSize() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenAspirinSpectrum(p);
    auto* size = Control<QLineEdit>(w, "transformSize");
    auto* zeroFill = Control<QComboBox>(w, "zeroFill");
    // A size typed in: up to the next power of two, as the list's last entry.
    for (const auto& [typed, want] : {std::pair{"40000", 65536}, std::pair{"131072", 131072}, std::pair{"3", 4}}) {
        size->setText(QString::fromLatin1(typed));
        emit size->editingFinished();
        QCOMPARE(size->text(), QString::number(want));
        QCOMPARE(w.Model().Processing().transformSize, static_cast<std::size_t>(want));
        QCOMPARE(w.Model().Spectrum().size(), static_cast<std::size_t>(want));
        QCOMPARE(zeroFill->currentText(), QStringLiteral("SI %1").arg(want));
    }
    // No number, or beyond 2^26: nothing changes.
    for (const char* typed : {"many", "1", "134217729"}) {
        size->setText(QString::fromLatin1(typed));
        emit size->editingFinished();
        QVERIFY(size->text().isEmpty());
        QCOMPARE(w.Model().Processing().transformSize, std::size_t{4});
    }
    // A factor chosen again: the size goes.
    zeroFill->setCurrentIndex(3);
    QCOMPARE(w.Model().Processing().transformSize, std::size_t{0});
    QCOMPARE(w.Model().Processing().zeroFillFactor, 8);
    QVERIFY(size->text().isEmpty());
    QCOMPARE(p.errors, QStringList());
}

QTEST_MAIN(TestInspect)
#include "test_inspect.moc"
