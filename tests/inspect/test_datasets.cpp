// Tests of the inspect window's several data sets: the list, the traces of
// each (visibility, colour, scale, offset), stacking, the difference, the
// alignment by referencing, apply to all, each one's panel and undo stack,
// opening all experiments under a folder, and the session file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QUndoStack>
#include <QSignalSpy>
#include <QSemaphore>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <cmath>

#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"
#include "inspect/sessionfile.h"
#include "inspect_fixture.h"
#include "shell_fixture.h"

using orltest::Key;
using orltest::Control;
using orltest::kFixedMode;
using orltest::OpenInspect;
using orltest::Program;

namespace {



// A text file of `points` complex points: one decaying line at `cycles`
// turns a point, `amplitude` high, of phase `phaseDeg`.
QString LineFile(const Program& p, const QString& name, int points, double cycles,
                 double amplitude, double phaseDeg = 0.0) {
    // Each line of the file is one complex point, real part then imaginary part with a blank
    // between. 17 significant digits bring a double back unchanged from text.
    QByteArray text;
    const double phase = phaseDeg * M_PI / 180;
    for (int k = 0; k < points; ++k) {
        // The envelope falls to 1/e every 60 points: in a file of 256 points the last one is at
        // exp(-255/60), about 1.4 % of the amplitude, so the line has nearly died out by the end.
        const double a = amplitude * std::exp(-k / 60.0);
        text += QByteArray::number(a * std::cos(2 * M_PI * cycles * k + phase), 'g', 17) + ' ' +
                QByteArray::number(a * std::sin(2 * M_PI * cycles * k + phase), 'g', 17) + '\n';
    }
    p.WriteFile(name, text);
    return QString::fromStdString(p.Path(name));
}

// The traces of the plot by name.
const orl::Trace* TraceNamed(const orl::TInspectWindow& w, const QString& name) {
    // Gives the first match, as a pointer into the plot's own list. Look the trace up again after
    // a change that may rebuild the list, and keep names distinct where the tests must tell two
    // traces apart.
    for (const orl::Trace& t : w.Plot()->Traces())
        if (t.name == name) return &t;
    // Null is an expected answer: tests use it to check that a trace is gone, so a caller that
    // needs the trace must check before following the pointer.
    return nullptr;
}

// Three data sets open in the spectrum view, "a.txt" (current after the
// opening: the last), "b.txt", "c.txt".
struct Three {
    // Must stay declared before w: members are initialised in the order of declaration, and
    // OpenInspect needs the finished Program.
    Program p{kFixedMode};
    orl::TInspectWindow& w = OpenInspect(p);
    Three() {
        w.SetView(orl::InspectView::Spectrum);
        // The three differ in both frequency and height, so a mix-up between data sets shows in
        // the position as well as in the size of a line.
        const QStringList paths{LineFile(p, "a.txt", 256, 0.05, 1.0),
                                LineFile(p, "b.txt", 256, 0.10, 2.0),
                                LineFile(p, "c.txt", 256, -0.08, 3.0)};
        w.OpenPaths(paths);
    }
};

// The first index of the largest value when several are equal. An empty span gives 0, which is no
// valid index, so callers pass traces that have points.
std::size_t TopIndex(std::span<const double> y) {
    return static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
}

}  // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data is not a test
// itself but supplies the rows for the test of the same name. Each test that needs a window makes
// its own, so no data set carries over from one test to the next.
class TestDataSets : public QObject {
    Q_OBJECT
private slots:
    void threeDataSetsGiveThreeEntriesAndTraces();
    void propertiesChangeTheTraces_data();
    void propertiesChangeTheTraces();
    void stackedRaisesEachNext();
    void differenceIsTheArithmetic_data();
    void differenceIsTheArithmetic();
    void applyToAllChangesEverySet();
    void automaticPhaseUnderApplyToAllPhasesEach();
    void marksFollowTheCurrentScaleAndOffset();
    void namesOfBrukerExperiments();
    void switchingSwapsPanelAndUndo();
    void keysStepAndDeleteCloses();
    void alignmentByReference();
    void openAllUnderFolder();
    void addingAndReplacing();
    void lastOfSeveralOnTheWorker();
    void sessionRoundTrip();
    void sessionWithMissingFile();
    void sessionFileText_data();
    void sessionFileText();
    void sessionOfManyMissingFiles();
    void sessionProcessingMistakeNamesTheSession();
    void sessionDataSetsAreBounded();
};

void TestDataSets::threeDataSetsGiveThreeEntriesAndTraces() {
    Three t;
    QCOMPARE(t.p.errors, QStringList());
    QCOMPARE(t.w.DataSetCount(), 3);
    // Opening several paths leaves the last one current, which is why later tests treat index 2 as
    // current without choosing it.
    QCOMPARE(t.w.CurrentDataSet(), 2);
    auto* list = Control<QTableWidget>(t.w, "dataSets");
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->item(0, 2)->text(), QStringLiteral("a.txt"));
    QCOMPARE(list->item(2, 2)->text(), QStringLiteral("c.txt"));
    QCOMPARE(list->currentRow(), 2);
    const orl::TraceList& traces = t.w.Plot()->Traces();
    QCOMPARE(traces.size(), std::size_t{3});
    // The current one first (on top), with its own arrays, named as listed.
    QCOMPARE(traces[0].name, QStringLiteral("c.txt"));
    // Compares the addresses, not the values: a trace views the model's array without a copy.
    // Whoever keeps a trace must therefore not outlive the model's arrays; sessionRoundTrip copies
    // the values for that reason.
    QCOMPARE(traces[0].y.data(), t.w.Model().SpectrumArrays().re.data());
    QVERIFY(TraceNamed(t.w, QStringLiteral("a.txt")));
    QCOMPARE(TraceNamed(t.w, QStringLiteral("b.txt"))->y.data(),
             t.w.DataSetModel(1).SpectrumArrays().re.data());
    // Each with its own colour.
    QVERIFY(traces[0].colour != traces[1].colour && traces[1].colour != traces[2].colour);
}

void TestDataSets::propertiesChangeTheTraces_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("trace");
    // The index and the trace name of a row belong together. Index 2 is current after opening and
    // index 0 is not, so the setters are tried on both kinds.
    QTest::newRow("current") << 2 << QStringLiteral("c.txt");
    QTest::newRow("another") << 0 << QStringLiteral("a.txt");
}

void TestDataSets::propertiesChangeTheTraces() {
    QFETCH(int, index);
    QFETCH(QString, trace);
    Three t;
    t.w.SetDataSetColour(index, QColor(1, 2, 3));
    // The trace is looked up afresh after each setter instead of once, since a setter may replace
    // the list the pointer leads into.
    QCOMPARE(TraceNamed(t.w, trace)->colour, QColor(1, 2, 3));
    t.w.SetDataSetScale(index, 2.5);
    QCOMPARE(TraceNamed(t.w, trace)->yScale, 2.5);
    t.w.SetDataSetOffset(index, -4.0);
    QCOMPARE(TraceNamed(t.w, trace)->yOffset, -4.0);
    const orl::Trace* tr = TraceNamed(t.w, trace);
    // The scale comes first and the offset after it: a stored value of 2 is drawn at 2 * 2.5 - 4 =
    // 1, not at (2 - 4) * 2.5 = -5. The stored y itself stays unscaled.
    QCOMPARE(tr->Y(5), tr->y[5] * 2.5 - 4.0);
    t.w.SetDataSetVisible(index, false);
    // A hidden data set may be left out of the plot's list or stay in it with shown off; both
    // count as hidden here.
    QVERIFY(!TraceNamed(t.w, trace) || !TraceNamed(t.w, trace)->shown);
    t.w.SetDataSetVisible(index, true);
    QVERIFY(TraceNamed(t.w, trace)->shown);
    // The list's cells do the same.
    auto* list = Control<QTableWidget>(t.w, "dataSets");
    // The columns used here are 0 for the visibility tick, 2 for the name, 3 for the scale and 4
    // for the offset. Setting an item's text or tick makes the table report a change, so this goes
    // the way of an edit in the cell.
    list->item(index, 3)->setText(QStringLiteral("0.5"));
    QCOMPARE(t.w.DataSetScale(index), 0.5);
    QCOMPARE(TraceNamed(t.w, trace)->yScale, 0.5);
    list->item(index, 2)->setText(QStringLiteral("renamed"));
    QCOMPARE(t.w.DataSetName(index), QStringLiteral("renamed"));
    // From here on the trace goes by the new name, and a lookup by the old one would give null.
    QVERIFY(TraceNamed(t.w, QStringLiteral("renamed")));
    list->item(index, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!t.w.DataSetVisible(index));
    // Not a number: the value stays.
    list->item(index, 4)->setText(QStringLiteral("fast"));
    // The offset is still the -4 set above, and the empty error list below shows that a cell which
    // cannot be read is turned down without a message.
    QCOMPARE(t.w.DataSetOffset(index), -4.0);
    QCOMPARE(t.p.errors, QStringList());
}

void TestDataSets::stackedRaisesEachNext() {
    Three t;
    t.w.SetStackFraction(0.5);
    // The middle one gets a scale other than 1, so that the step between stacked traces has to
    // come from the heights as drawn, not from the raw arrays.
    t.w.SetDataSetScale(1, 2.0);
    t.w.SetStacked(true);
    // Stacking was switched on by the setter, not by the menu, so the action must follow the
    // window's state.
    QVERIFY(Control<QAction>(t.w, "stackedAction")->isChecked());
    // The tallest of those shown.
    const auto tallestShown = [&] {
        // A height is the span from lowest to highest real value, times the data set's scale,
        // worked out from the models and not from the plot. Raw heights of 10, 20 and 30 with
        // scales 1, 2 and 1 would give 40.
        double tallest = 0;
        for (int i = 0; i < 3; ++i) {
            if (!t.w.DataSetVisible(i)) continue;
            const auto y = t.w.DataSetModel(i).SpectrumArrays().re;
            const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
            tallest = std::max(tallest, (*hi - *lo) * t.w.DataSetScale(i));
        }
        return tallest;
    };
    double tallest = tallestShown();
    // The offset is the place in the stack times the fraction times the tallest height: with a
    // tallest of 40 and a fraction of 0.5 the three stand at 0, 20 and 40.
    QCOMPARE(TraceNamed(t.w, QStringLiteral("a.txt"))->yOffset, 0.0);
    QCOMPARE(TraceNamed(t.w, QStringLiteral("b.txt"))->yOffset, 0.5 * tallest);
    QCOMPARE(TraceNamed(t.w, QStringLiteral("c.txt"))->yOffset, 2 * 0.5 * tallest);
    // A hidden one takes no place; an offset of its own adds.
    t.w.SetDataSetVisible(1, false);
    t.w.SetDataSetOffset(2, 1.0);
    // Has to be worked out again, as hiding the middle one may have removed the tallest. With 30
    // left as the tallest, the last one moves from the third place to the second and stands at 1 +
    // 0.5 * 30 = 16.
    tallest = tallestShown();
    QCOMPARE(TraceNamed(t.w, QStringLiteral("c.txt"))->yOffset, 1.0 + 0.5 * tallest);
    t.w.SetStacked(false);
    // The stack's share is added only while stacking is on; the data set's own offset of 1 comes
    // through unchanged.
    QCOMPARE(TraceNamed(t.w, QStringLiteral("c.txt"))->yOffset, 1.0);
    QCOMPARE(TraceNamed(t.w, QStringLiteral("a.txt"))->yOffset, 0.0);
}

void TestDataSets::differenceIsTheArithmetic_data() {
    QTest::addColumn<double>("referenceShift");  // ppm, of the one below
    QTest::newRow("same axis") << 0.0;
    // At the 400 MHz set in the test, 0.013 ppm moves the axis by 5.2 Hz.
    QTest::newRow("shifted axis") << 0.013;
}

void TestDataSets::differenceIsTheArithmetic() {
    QFETCH(double, referenceShift);
    Three t;
    // b.txt current; c.txt is below it.
    for (int i = 0; i < 3; ++i) {
        // The panel belongs to whichever data set is current, so each is made current in turn to
        // get its frequency. Both sides of the difference need one, because the referencing is in
        // ppm and the axes are in Hz.
        t.w.SetCurrentDataSet(i);
        orl::PanelSettings s = t.w.Panel()->Settings();
        s.mhz = 400;
        t.w.Panel()->SetSettings(s);
        // The test fills the panel from code and then sends the signal itself, so that the window
        // takes up the new settings as after an edit.
        emit t.w.Panel()->displayChanged();
    }
    // SetAnalysis works on the current data set, so the lower one must be current while it is
    // referenced; only then is the upper one chosen.
    t.w.SetCurrentDataSet(2);
    orl::AnalysisState a = t.w.Analysis();
    a.carrierPpm = referenceShift;
    t.w.SetAnalysis(a, QStringLiteral("Reference"));
    t.w.SetCurrentDataSet(1);
    // Two different scales, neither of them 1, so a difference that left out a scale or swapped
    // the two would not match.
    t.w.SetDataSetScale(1, 1.5);
    t.w.SetDataSetScale(2, 0.5);
    t.w.SetDifference(true);
    QCOMPARE(t.p.errors, QStringList());
    const orl::Trace* d = TraceNamed(t.w, QStringLiteral("difference"));
    QVERIFY(d);
    // The difference stands in place of the three traces, not beside them.
    QCOMPARE(t.w.Plot()->Traces().size(), std::size_t{1});
    const orl::DomainArrays& mine = t.w.Model().SpectrumArrays();
    const orl::DomainArrays& below = t.w.DataSetModel(2).SpectrumArrays();
    QCOMPARE(d->size(), mine.count);
    // The one below on the current one's axis: its x shifted by the
    // referencing (400 MHz on both).
    const double shiftHz = referenceShift * 400;
    for (std::size_t k = 0; k < d->size(); ++k) {
        // The position of bin k in Hz on the current axis, then that position as a fractional bin
        // of the lower data set. With a shift of 5.2, x0 of -500 and dx of 4, x = 0 gives (0 - 5.2
        // + 500) / 4 = 123.7, which is 0.7 of the way from bin 123 to bin 124.
        const double x = mine.x0 + static_cast<double>(k) * mine.dx;
        const double f = (x - shiftHz - below.x0) / below.dx;
        // Outside the range of the lower data set nothing is subtracted, so the difference there
        // is the current spectrum times its scale.
        double other = 0;
        if (f >= 0 && f <= static_cast<double>(below.count - 1)) {
            const auto i = static_cast<std::size_t>(std::floor(f));
            const double frac = f - static_cast<double>(i);
            // On the last bin there is no right neighbour to interpolate towards; the check keeps
            // i + 1 from reading past the end of the array.
            other = i + 1 < below.count ? below.re[i] + (below.re[i + 1] - below.re[i]) * frac
                                        : below.re[i];
        }
        const double expected = 1.5 * mine.re[k] - 0.5 * other;
        // The tolerance grows with the value, and the 1 keeps it from shrinking to nothing near
        // zero. QFAIL leaves the test at the first bin that differs, so a failure gives one
        // message and not one per bin.
        if (std::abs(d->y[k] - expected) > 1e-9 * (1 + std::abs(expected)))
            QFAIL(qPrintable(
                QStringLiteral("bin %1: %2, expected %3").arg(k).arg(d->y[k]).arg(expected)));
    }
    // The last one has none below it: the traces as without.
    t.w.SetCurrentDataSet(2);
    QVERIFY(!TraceNamed(t.w, QStringLiteral("difference")));
    QCOMPARE(t.w.Plot()->Traces().size(), std::size_t{3});
}

void TestDataSets::applyToAllChangesEverySet() {
    Three t;
    auto* lb = Control<QDoubleSpinBox>(t.w, "lb");
    // Off: only the current one.
    lb->setValue(3.0);
    QCOMPARE(t.w.DataSetPanel(2).processing.lineBroadeningHz, 3.0);
    QCOMPARE(t.w.DataSetPanel(0).processing.lineBroadeningHz, 0.0);
    // An integral of the current one: a position, not copied.
    orl::AnalysisState a = t.w.Analysis();
    a.settings.integrals.regions.push_back({1.0, -1.0});
    // Set while the box is still off, so it stays with the current data set for now. It is also
    // what shows later that an earlier setting reaches the others as well, not just the value
    // changed last.
    a.settings.peaks.enabled = true;
    t.w.SetAnalysis(a, QStringLiteral("Add integral"));
    QVERIFY(!t.w.DataSetAnalysis(0).settings.peaks.enabled);
    Control<QCheckBox>(t.w, "applyToAll")->setChecked(true);
    QVERIFY(t.w.ApplyToAll());
    const auto before = t.w.DataSetModel(0).SpectrumArrays().re;
    // Copied because `before` is only a view of the model's array, which is made anew when the
    // line broadening changes.
    const std::vector<double> old(before.begin(), before.end());
    // A single edit after the tick must carry the current one's settings over: the line broadening
    // just entered and the peak picking switched on earlier.
    lb->setValue(5.0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(t.w.DataSetPanel(i).processing.lineBroadeningHz, 5.0);
        QVERIFY(t.w.DataSetAnalysis(i).settings.peaks.enabled);
    }
    QVERIFY(t.w.DataSetAnalysis(0).settings.integrals.regions.empty());
    // The others' spectra are made anew with it.
    QCOMPARE(t.w.DataSetModel(0).Processing().lineBroadeningHz, 5.0);
    const auto after = t.w.DataSetModel(0).SpectrumArrays().re;
    // The panel values alone would not show that the spectrum was recomputed, so the numbers
    // themselves are compared with the copy.
    QVERIFY(!std::equal(after.begin(), after.end(), old.begin(), old.end()));
    // The phase too.
    orl::PanelSettings s = t.w.Panel()->Settings();
    s.phase.zeroDeg = 30;
    t.w.Panel()->SetSettings(s);
    emit t.w.Panel()->phaseChanged();
    // The phase must arrive twice: in the other data set's panel settings, which it shows when
    // chosen, and in its model, which draws the trace.
    QCOMPARE(t.w.DataSetPanel(1).phase.zeroDeg, 30.0);
    QCOMPARE(t.w.DataSetModel(1).CurrentPhase().zeroDeg, 30.0);
    QCOMPARE(t.p.errors, QStringList());
}

void TestDataSets::automaticPhaseUnderApplyToAllPhasesEach() {
    Program p{kFixedMode};
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    // The two lines start 110 degrees apart, so their own zero orders must lie far from each
    // other; a copied phase would make them equal and fail the last check on the phases.
    w.OpenPaths({LineFile(p, "a.txt", 256, 0.05, 1.0, 40.0), LineFile(p, "b.txt", 256, 0.10, 2.0, -70.0)});
    QCOMPARE(w.DataSetCount(), 2);
    Control<QCheckBox>(w, "applyToAll")->setChecked(true);
    Control<QPushButton>(w, "autoPhase")->click();
    // Each one's own zero order, not a copy of the current one's.
    for (int i = 0; i < 2; ++i) {
        const orl::PanelSettings& panel = w.DataSetPanel(i);
        // Works out the phase directly from this data set's own spectrum, with the first order its
        // panel holds, as the value to compare with.
        const double own = orl::WrappedPhase(orl::dsp::AutoPhaseZero(w.DataSetModel(i).Spectrum(), panel.phase.firstDeg));
        // The current one's shows in the panel, to a tenth of a degree.
        QVERIFY2(std::abs(orl::WrappedPhase(own - panel.phase.zeroDeg)) <= 0.05 + 1e-9,
                 qPrintable(QStringLiteral("data set %1: ph0 %2, its own %3").arg(i).arg(panel.phase.zeroDeg).arg(own)));
        // The model has to use exactly the value the panel holds, not the finer one from before
        // the rounding.
        QCOMPARE(w.DataSetModel(i).CurrentPhase().zeroDeg, w.DataSetPanel(i).phase.zeroDeg);
    }
    QVERIFY(std::abs(orl::WrappedPhase(w.DataSetPanel(0).phase.zeroDeg - w.DataSetPanel(1).phase.zeroDeg)) > 90);
    QCOMPARE(p.errors, QStringList());
}

void TestDataSets::marksFollowTheCurrentScaleAndOffset() {
    Three t;
    t.w.SetCurrentDataSet(0);
    orl::AnalysisState a = t.w.Analysis();
    a.settings.peaks.enabled = true;
    t.w.SetAnalysis(a, QStringLiteral("Peaks"));
    QVERIFY(!t.w.AnalysisResult().peaks.empty());
    // The result keeps the height in the data's own units. Only the mark is placed by scale and
    // offset, so a height of 10 is marked at 10 * 2.5 - 4 = 21.
    const double height = t.w.AnalysisResult().peaks.front().height;
    // Scale and offset change after the peaks were found, so the marks have to be placed again
    // without a new analysis being asked for.
    t.w.SetDataSetScale(0, 2.5);
    t.w.SetDataSetOffset(0, -4.0);
    const auto& marks = t.w.Plot()->CurrentOverlay().peaks;
    QVERIFY(!marks.empty());
    QCOMPARE(marks.front().y, height * 2.5 - 4.0);
    QCOMPARE(t.p.errors, QStringList());
}

void TestDataSets::namesOfBrukerExperiments() {
    Program p{kFixedMode};
    orl::TInspectWindow& w = OpenInspect(p);
    // An experiment by its sample's folder and number, other files by their name.
    const struct {
        QString path;
        QString name;
    } cases[] = {
        {QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1"), QStringLiteral("aspirin-1h/1")},
        {QStringLiteral(ORL_TEST_DATA "/bruker/strychnine-1h/10/fid"), QStringLiteral("strychnine-1h/10")},
        {LineFile(p, "run7.txt", 64, 0.1, 1.0), QStringLiteral("run7.txt")},
    };
    for (const auto& c : cases) {
        QVERIFY(w.OpenFile(c.path));
        QCOMPARE(w.DataSetName(w.CurrentDataSet()), c.name);
        QVERIFY(w.windowTitle().endsWith(c.name));
    }
    QCOMPARE(p.errors, QStringList());
}

void TestDataSets::switchingSwapsPanelAndUndo() {
    Three t;
    auto* lb = Control<QDoubleSpinBox>(t.w, "lb");
    // The last data set is current here, so this edit makes the one entry on its undo stack that
    // is counted below.
    lb->setValue(2.0);
    t.w.SetCurrentDataSet(0);
    QCOMPARE(lb->value(), 0.0);
    QCOMPARE(t.w.UndoGroup()->activeStack(), t.w.DataSetUndo(0));
    QCOMPARE(t.w.UndoStack(), t.w.DataSetUndo(0));
    // Loading another data set's values into the panel is not an edit: the spin box went from 2 to
    // 0, yet no undo entry was made.
    QCOMPARE(t.w.DataSetUndo(0)->count(), 0);
    QCOMPARE(t.w.DataSetUndo(2)->count(), 1);
    lb->setValue(4.0);
    lb->setValue(6.0);
    // Two changes in a row stay two entries and are not merged, which lets one undo go from 6 back
    // to 4 further down.
    QCOMPARE(t.w.DataSetUndo(0)->count(), 2);
    // Compares addresses: Model() is the current data set's own model, not a copy of it.
    QCOMPARE(&t.w.Model(), &t.w.DataSetModel(0));
    QVERIFY(t.w.windowTitle().contains(QStringLiteral("a.txt")));
    t.w.SetCurrentDataSet(2);
    QCOMPARE(lb->value(), 2.0);
    QCOMPARE(t.w.Model().Processing().lineBroadeningHz, 2.0);
    // Undo acts on the current one's stack alone.
    Control<QAction>(t.w, "undoAction")->trigger();
    QCOMPARE(lb->value(), 0.0);
    // The value of the data set that is not current must survive the undo; a shared stack would
    // have taken back its 6 first, as the later edit.
    QCOMPARE(t.w.DataSetPanel(0).processing.lineBroadeningHz, 6.0);
    t.w.SetCurrentDataSet(0);
    Control<QAction>(t.w, "undoAction")->trigger();
    QCOMPARE(lb->value(), 4.0);
    QCOMPARE(t.w.DataSetPanel(2).processing.lineBroadeningHz, 0.0);
    // The analysis is each one's own.
    orl::AnalysisState a = t.w.Analysis();
    a.settings.integrals.regions.push_back({1.0, -1.0});
    t.w.SetAnalysis(a, QStringLiteral("Add integral"));
    t.w.SetCurrentDataSet(1);
    QVERIFY(t.w.Analysis().settings.integrals.regions.empty());
    t.w.SetCurrentDataSet(0);
    QCOMPARE(t.w.Analysis().settings.integrals.regions.size(), std::size_t{1});
    QCOMPARE(t.p.errors, QStringList());
}

void TestDataSets::keysStepAndDeleteCloses() {
    Three t;
    t.w.activateWindow();
    // Keys reach the window's shortcuts only when it is active, so the test waits for that before
    // the first key.
    QVERIFY(QTest::qWaitForWindowActive(&t.w));
    QTest::keyClick(&t.w, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(t.w.CurrentDataSet(), 1);
    QTest::keyClick(&t.w, Qt::Key_Up, Qt::AltModifier);
    // One press more than there are steps: from 1 the first goes to 0 and the second stays there,
    // as stepping does not wrap round to the end.
    QTest::keyClick(&t.w, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(t.w.CurrentDataSet(), 0);
    QTest::keyClick(&t.w, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(t.w.CurrentDataSet(), 1);
    QCOMPARE(Control<QTableWidget>(t.w, "dataSets")->currentRow(), 1);
    // Clicking a row makes it current.
    auto* list = Control<QTableWidget>(t.w, "dataSets");
    list->setCurrentCell(2, 2);
    QCOMPARE(t.w.CurrentDataSet(), 2);
    // Delete in the list closes the current one.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(t.w.DataSetCount(), 2);
    // The closed one was the last, so the one before it becomes current.
    QCOMPARE(t.w.CurrentDataSet(), 1);
    QCOMPARE(t.w.DataSetName(1), QStringLiteral("b.txt"));
    QCOMPARE(t.w.Plot()->Traces().size(), std::size_t{2});
    t.w.CloseDataSet(0);
    // The same index twice, since the rest move up after a close. Of the two left, the first call
    // closes one; the second empties the other, and the window keeps that one entry with an empty
    // model.
    t.w.CloseDataSet(0);
    QCOMPARE(t.w.DataSetCount(), 1);
    QVERIFY(t.w.Model().Empty());
    QCOMPARE(t.p.errors, QStringList());
}

void TestDataSets::alignmentByReference() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    const QString path = LineFile(p, "same.txt", 256, 0.05, 1.0);
    // The same file twice gives equal spectra, so any distance between the two lines on the axis
    // comes from the referencing alone.
    w.OpenPaths({path, path});
    QCOMPARE(w.DataSetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        w.SetCurrentDataSet(i);
        orl::PanelSettings s = w.Panel()->Settings();
        s.mhz = 400;
        s.unit = orl::FreqUnit::Ppm;
        w.Panel()->SetSettings(s);
        emit w.Panel()->displayChanged();
    }
    // The second copy referenced 0.1 ppm higher.
    orl::AnalysisState a = w.Analysis();
    // The loop above left the second copy current, so this reference goes to that one.
    a.carrierPpm = 0.1;
    w.SetAnalysis(a, QStringLiteral("Reference"));
    // Both carry the file's name until here, and TraceNamed would give the first for either.
    w.SetDataSetName(1, QStringLiteral("copy"));
    w.SetCurrentDataSet(0);
    const orl::ViewState& v = w.Plot()->View();
    // Takes the highest point's place on the trace's axis and turns it into the unit the view
    // shows, ppm here. The view is held by reference, so the lambda follows later changes to it.
    const auto topPpm = [&](const orl::Trace& t) { return v.DisplayX(t.X(TopIndex(t.y))); };
    const orl::Trace* mine = TraceNamed(w, QStringLiteral("same.txt"));
    const orl::Trace* copy = TraceNamed(w, QStringLiteral("copy"));
    QVERIFY(mine && copy);
    QVERIFY2(std::abs(topPpm(*copy) - topPpm(*mine) - 0.1) < 1e-9,
             qPrintable(QStringLiteral("%1 %2").arg(topPpm(*copy)).arg(topPpm(*mine))));
    // Referencing the copy's line to where the first one reads aligns them.
    const double target = topPpm(*mine);
    w.SetCurrentDataSet(1);
    const orl::Trace* lead = TraceNamed(w, QStringLiteral("copy"));
    // The line's position is read from the trace while its own data set is current, because
    // SetReferenceAt changes the reference of the current one.
    QVERIFY(w.SetReferenceAt(lead->X(TopIndex(lead->y)), target));
    w.SetCurrentDataSet(0);
    // Both pointers are fetched again, since switching the data set and referencing may have
    // rebuilt the list.
    mine = TraceNamed(w, QStringLiteral("same.txt"));
    copy = TraceNamed(w, QStringLiteral("copy"));
    // The two need to agree to half a bin: dx is in Hz, and divided by 400 MHz it is in ppm.
    QVERIFY2(std::abs(topPpm(*copy) - topPpm(*mine)) < 0.5 * std::abs(mine->dx) / 400,
             qPrintable(QStringLiteral("%1 %2").arg(topPpm(*copy)).arg(topPpm(*mine))));
    // Another frequency: the steps are scaled onto the current one's axis.
    w.SetCurrentDataSet(1);
    orl::PanelSettings s = w.Panel()->Settings();
    s.mhz = 200;
    w.Panel()->SetSettings(s);
    emit w.Panel()->displayChanged();
    w.SetCurrentDataSet(0);
    copy = TraceNamed(w, QStringLiteral("copy"));
    // Traces are laid over each other by ppm, so a step is scaled by 400 / 200 = 2: a step of 3 Hz
    // at 200 MHz is 0.015 ppm, which is 6 Hz on the current one's axis.
    QCOMPARE(copy->dx, w.DataSetModel(1).SpectrumArrays().dx * 2.0);
    QCOMPARE(p.errors, QStringList());
}

void TestDataSets::openAllUnderFolder() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    const QString root = QString::fromStdString(p.Path("series"));
    const QString data = QStringLiteral(ORL_TEST_DATA);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/bruker/aspirin/1")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/bruker/cosy")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/varian/1H.fid")));
    for (const char* f : {"fid", "acqus"})
        QVERIFY(QFile::copy(data + QStringLiteral("/bruker/aspirin-1h/1/") + QLatin1String(f),
                            root + QStringLiteral("/bruker/aspirin/1/") + QLatin1String(f)));
    // This folder gets the parameter files but no data; it is one of the three that must be
    // reported as skipped.
    for (const char* f : {"acqus", "acqu2s"})
        QVERIFY(QFile::copy(data + QStringLiteral("/bruker/refused/cosy-2d/") + QLatin1String(f),
                            root + QStringLiteral("/bruker/cosy/") + QLatin1String(f)));
    for (const char* f : {"fid", "procpar"})
        QVERIFY(QFile::copy(data + QStringLiteral("/varian/1H.fid/") + QLatin1String(f),
                            root + QStringLiteral("/varian/1H.fid/") + QLatin1String(f)));
    QVERIFY(QFile::copy(data + QStringLiteral("/jeol/fluorine.jdf"),
                        root + QStringLiteral("/fluorine.jdf")));
    p.WriteFile("series/broken.jdx", "not a JCAMP file\n");
    // Plain text is not taken for an experiment when a folder is searched, so this file is neither
    // opened nor counted among the skipped.
    p.WriteFile("series/notes.txt", "1 2\n3 4\n");
    // A folder whose path is too long for the system: named, not dropped.
    // Made name by name from within (a path this long cannot be made whole),
    // and removed the same way at the end.
    namespace fs = std::filesystem;
    // The current folder belongs to the whole process, so it is kept here and set back after the
    // loop.
    const fs::path back = fs::current_path();
    fs::current_path(p.Path("series"));
    for (int i = 0; i < 18; ++i) {
        // Each name stays under the usual limit of 255 for one name, while the whole does not fit:
        // 4 characters and 17 times 251 with the separators make 4271, more than the 4096 Linux
        // allows for a path.
        const std::string name = i == 0 ? std::string("deep") : std::string(250, 'n');
        fs::create_directory(name);
        fs::current_path(name);
    }
    fs::current_path(back);
    // Runs when the test is left, also by a failed check, and before p goes, as it is declared
    // later. The form with an error code is used because an exception must not leave a destructor.
    struct RemoveDeep {
        fs::path path;
        ~RemoveDeep() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeDeep{p.Path("series/deep")};
    // Six things are found: the Bruker, Varian and JEOL data open, while the cosy folder,
    // broken.jdx and the folder too deep to search are skipped.
    QCOMPARE(w.OpenAllUnder(root), 3);
    QCOMPARE(w.DataSetCount(), 3);
    // The skipped ones in one message.
    QCOMPARE(p.errors.size(), 1);
    QVERIFY2(p.errors.front().contains(QStringLiteral("cosy")) &&
                 p.errors.front().contains(QStringLiteral("broken.jdx")) &&
                 p.errors.front().contains(QStringLiteral("not searched: ")) &&
                 p.errors.front().startsWith(QStringLiteral("Skipped 3 of 6:")),
             qPrintable(p.errors.front().left(300)));
    QVERIFY(!p.errors.front().contains(QStringLiteral("notes.txt")));
}

void TestDataSets::addingAndReplacing() {
    Three t;
    const QString d = LineFile(t.p, "d.txt", 128, 0.2, 1.0);
    // One path replaces the current data set, as with one data set.
    QVERIFY(t.w.OpenPaths({d}));
    QCOMPARE(t.w.DataSetCount(), 3);
    QCOMPARE(t.w.DataSetName(2), QStringLiteral("d.txt"));
    // A complex point counts as two values, so the 128 points of the new file give 256.
    QCOMPARE(t.w.Model().ValueCount(), std::size_t{256});
    // Added: one more, current.
    QCOMPARE(t.w.AddPaths({LineFile(t.p, "e.txt", 64, 0.2, 1.0), QStringLiteral("/no/such/file")}), 1);
    QCOMPARE(t.w.DataSetCount(), 4);
    QCOMPARE(t.w.CurrentDataSet(), 3);
    QCOMPARE(t.w.DataSetName(3), QStringLiteral("e.txt"));
    QCOMPARE(t.w.DataSetName(2), QStringLiteral("d.txt"));
    QCOMPARE(t.p.errors.size(), 1);
    QVERIFY2(t.p.errors.front().contains(QStringLiteral("/no/such/file")), qPrintable(t.p.errors.front()));
    QCOMPARE(Control<QTableWidget>(t.w, "dataSets")->rowCount(), 4);
    QCOMPARE(t.w.Plot()->Traces().size(), std::size_t{4});
}

void TestDataSets::lastOfSeveralOnTheWorker() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    w.SetView(orl::InspectView::Spectrum);
    // Everything counts as large.
    w.SetBackgroundThreshold(4, 16);
    const QStringList paths{LineFile(p, "a.txt", 256, 0.05, 1.0), LineFile(p, "b.txt", 256, 0.1, 1.0),
                            LineFile(p, "c.txt", 256, 0.15, 1.0)};
    // Made before anything is opened, so that a signal sent early is not missed.
    QSignalSpy finished(&w, &orl::TInspectWindow::workFinished);
    // The worker waits at its start until the test lets it go.
    QSemaphore gate;
    // The semaphore starts with no permits, so the worker blocks at its start. That holds the
    // window in its busy state for as long as the checks below need.
    w.workerHook = [&gate](orl::TInspectWindow::WorkerPoint point) {
        if (point == orl::TInspectWindow::WorkerPoint::BeforeStart) gate.acquire();
    };
    QVERIFY(w.OpenPaths(paths));
    // The first ones are read at once; the last, current, on the worker.
    QCOMPARE(w.DataSetCount(), 3);
    QCOMPARE(w.DataSetModel(0).ValueCount(), std::size_t{512});
    QCOMPARE(w.DataSetModel(1).ValueCount(), std::size_t{512});
    // While it is read, another data set is neither chosen nor added: the
    // one being read would be left empty.
    QVERIFY(w.Busy());
    w.SetCurrentDataSet(0);
    // The choice was refused, so the one being read stays current.
    QCOMPARE(w.CurrentDataSet(), 2);
    QVERIFY(!w.AddDataSet(paths.constFirst()));
    QCOMPARE(w.DataSetCount(), 3);
    QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("still being read")));
    // Far more permits than one start needs, so that any further start of the worker passes
    // without waiting.
    gate.release(1000);
    // wait() sees only signals that come during the call; the second half accepts one that came
    // before. The loop after it goes on until no work is left.
    QVERIFY(finished.wait(10000) || !finished.isEmpty());
    while (w.Busy()) QVERIFY(finished.wait(10000));
    QCOMPARE(w.Model().ValueCount(), std::size_t{512});
    QCOMPARE(w.DataSetName(2), QStringLiteral("c.txt"));
    QCOMPARE(w.Plot()->Traces().size(), std::size_t{3});
    // The hook holds a reference to the local semaphore, so it is taken off before that goes out
    // of scope; the window lives longer.
    w.workerHook = nullptr;
    w.SetCurrentDataSet(0);
    QCOMPARE(w.CurrentDataSet(), 0);
    QCOMPARE(p.errors, QStringList());
}

void TestDataSets::sessionRoundTrip() {
    Three t;
    orl::TInspectWindow& w = t.w;
    auto* lb = Control<QDoubleSpinBox>(w, "lb");
    w.SetCurrentDataSet(0);
    lb->setValue(1.5);
    orl::AnalysisState a = w.Analysis();
    a.settings.integrals.regions.push_back({20.0, -20.0});
    w.SetAnalysis(a, QStringLiteral("Add integral"));
    w.SetCurrentDataSet(1);
    lb->setValue(4.0);
    // The name contains the very sign that parts key from value in the file, so reading has to
    // keep the rest of the line whole.
    w.SetDataSetName(1, QStringLiteral("second = b"));
    w.SetDataSetColour(1, QColor(10, 200, 30));
    w.SetDataSetVisible(2, false);
    w.SetDataSetScale(0, 3.25);
    w.SetDataSetOffset(0, -0.5);
    w.SetStackFraction(0.4);
    w.SetStacked(true);
    w.Plot()->ZoomX(0.5, 100);
    const orl::SessionState saved = w.CurrentSession();
    // Copies the list, but the y of each trace still views a model's array, hence the separate
    // copy of the values.
    const orl::TraceList before = w.Plot()->Traces();
    // The values themselves: closing lets the arrays go.
    std::vector<std::vector<double>> valuesBefore;
    for (const orl::Trace& tr : before) valuesBefore.emplace_back(tr.y.begin(), tr.y.end());
    const QImage pictureBefore = w.Plot()->Grab();
    const orl::ViewState viewBefore = w.Plot()->View();
    const QString path = QString::fromStdString(t.p.Path("session.ini"));
    QVERIFY(w.SaveSession(path));

    // Cleared, then opened.
    while (w.DataSetCount() > 1) w.CloseDataSet(0);
    w.CloseDataSet(0);
    // Switched off so that a stacked plot afterwards can only come from the session file.
    w.SetStacked(false);
    QVERIFY(w.Model().Empty());
    QVERIFY(w.OpenSession(path));
    QCOMPARE(t.p.errors, QStringList());
    QCOMPARE(w.DataSetCount(), 3);
    QCOMPARE(w.CurrentDataSet(), 1);
    // Compares the whole state at once; the single checks after it tell which part differs.
    QVERIFY(w.CurrentSession() == saved);
    QCOMPARE(w.DataSetName(1), QStringLiteral("second = b"));
    QCOMPARE(w.DataSetColour(1), QColor(10, 200, 30));
    QVERIFY(!w.DataSetVisible(2));
    QCOMPARE(w.DataSetScale(0), 3.25);
    QCOMPARE(w.DataSetPanel(0).processing.lineBroadeningHz, 1.5);
    QCOMPARE(w.DataSetAnalysis(0).settings.integrals.regions.size(), std::size_t{1});
    QCOMPARE(lb->value(), 4.0);
    QVERIFY(w.Stacked());
    // The same traces drawn, in the same view.
    const orl::TraceList& after = w.Plot()->Traces();
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].name, before[i].name);
        QCOMPARE(after[i].colour, before[i].colour);
        QCOMPARE(after[i].shown, before[i].shown);
        QCOMPARE(after[i].x0, before[i].x0);
        QCOMPARE(after[i].dx, before[i].dx);
        QCOMPARE(after[i].yScale, before[i].yScale);
        QCOMPARE(after[i].yOffset, before[i].yOffset);
        // Exact equality, with no tolerance: the same file and the same settings must give the
        // same numbers again.
        QVERIFY(std::equal(after[i].y.begin(), after[i].y.end(), valuesBefore[i].begin(),
                           valuesBefore[i].end()));
    }
    QCOMPARE(w.Plot()->View().xmin, viewBefore.xmin);
    QCOMPARE(w.Plot()->View().xmax, viewBefore.xmax);
    QCOMPARE(w.Plot()->View().ymin, viewBefore.ymin);
    QCOMPARE(w.Plot()->View().ymax, viewBefore.ymax);
    // The same pixels.
    QCOMPARE(w.Plot()->Grab(), pictureBefore);
}

void TestDataSets::sessionWithMissingFile() {
    Three t;
    const QString path = QString::fromStdString(t.p.Path("session.ini"));
    QVERIFY(t.w.SaveSession(path));
    QVERIFY(QFile::remove(QString::fromStdString(t.p.Path("b.txt"))));
    // Still succeeds although a file is gone: the data sets that can be read are opened and the
    // missing one is reported.
    QVERIFY(t.w.OpenSession(path));
    QCOMPARE(t.w.DataSetCount(), 2);
    QCOMPARE(t.p.errors.size(), 1);
    QVERIFY2(t.p.errors.front().contains(QStringLiteral("b.txt")), qPrintable(t.p.errors.front()));
    QCOMPARE(t.w.DataSetName(0), QStringLiteral("a.txt"));
    // The remaining ones close up, so the third data set of the session is now at index 1.
    QCOMPARE(t.w.DataSetName(1), QStringLiteral("c.txt"));
}

void TestDataSets::sessionFileText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");  // empty: read
    QTest::newRow("minimal") << QByteArray("[Session]\ncurrent = 1\n[DataSet 1]\npath = /x\n")
                             << QString();
    // In the file the value holds a backslash with n, which stands for a line break, and a doubled
    // backslash, which stands for one. The row is expected to read although "1\" is no number: the
    // processing text is not checked at this stage.
    QTest::newRow("escapes") << QByteArray("[DataSet 1]\nprocessing = [Spectrum]\\nlb = 1\\\\\n")
                             << QString();
    QTest::newRow("unknown key") << QByteArray("[Session]\nzoom = 2\n") << QStringLiteral("line 2");
    QTest::newRow("bad number") << QByteArray("[DataSet 1]\nscale = big\n")
                                << QStringLiteral("not a number");
    QTest::newRow("bad escape") << QByteArray("[DataSet 1]\nname = a\\b\n")
                                << QStringLiteral("backslash");
    QTest::newRow("bad view") << QByteArray("[Session]\nview = both\n")
                              << QStringLiteral("time or spectrum");
    QTest::newRow("no section") << QByteArray("current = 1\n") << QStringLiteral("before any");
    // An editor's byte-order mark is passed over; a stray byte is shown.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Session]\ncurrent = 1\n[DataSet 1]\npath = /x\n")
                                     << QString();
    // The literal is split in two because c is a hex digit and would otherwise be read as part of
    // the \xEF escape.
    QTest::newRow("stray byte") << QByteArray("[Session]\nview = sp\xEF" "ctrum\n")
                                << QStringLiteral("line 2: 'sp\\xefctrum' is not time or spectrum");
}

void TestDataSets::sessionFileText() {
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    try {
        const orl::SessionState s = orl::ParseSessionFile(text.toStdString(), "s.ini");
        // Reached only when the text was read, so a row that names a problem fails here.
        QVERIFY2(problem.isEmpty(), "read what should fail");
        // Written and read back: the same.
        QVERIFY(orl::ParseSessionFile(orl::SessionFileText(s), "again") == s);
    } catch (const orl::SessionFileError& e) {
        // Fails both when a good text is refused and when the message lacks the part the row
        // names.
        QVERIFY2(!problem.isEmpty() && QString::fromUtf8(e.what()).contains(problem), e.what());
    }
    // A full state round trip.
    orl::SessionState full;
    full.current = 1;
    full.stacked = true;
    // The sum is not exactly 0.3 but 0.30000000000000004, so it comes back equal only if the file
    // holds enough digits. The 1.0 / 3 below asks the same of the scale.
    full.stackFraction = 0.1 + 0.2;
    full.hasRange = true;
    full.xmin = -1e-300;
    full.xmax = 123.456;
    // The first entry has a blank in the path, a backslash in the name and line breaks in the
    // processing text, all of which have to survive the one-line form; the second has an empty
    // processing text.
    full.dataSets = {{"/a b/c", "n\\ame", "#102030", false, 1.0 / 3, -2.5, "[Spectrum]\nlb = 1\n"},
                     {"/d", "e", "#ffffff", true, 1, 0, ""}};
    QVERIFY(orl::ParseSessionFile(orl::SessionFileText(full), "full") == full);
}

// A session naming many files that are gone: one box that says how many and
// lists the first ten of them.
void TestDataSets::sessionOfManyMissingFiles() {
    Program p(kFixedMode);
    orl::TInspectWindow& w = OpenInspect(p);
    std::string text = "[Session]\ncurrent = 1\n";
    for (int i = 0; i < 25; ++i) text += "[DataSet " + std::to_string(i + 1) + "]\npath = /gone/" + std::to_string(i) + ".txt\n";
    p.WriteFile("many.ini", QByteArray::fromStdString(text));
    // Returns true although none of the files exists: the session itself could be read.
    QVERIFY(w.OpenSession(QString::fromStdString(p.Path("many.ini"))));
    QCOMPARE(p.errors.size(), 1);
    const QStringList lines = p.errors.front().split(QLatin1Char('\n'));
    // One heading, ten files and the closing line make 12.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.front(), QStringLiteral("Not opened: 25 of 25 data sets of the session:"));
    QCOMPARE(lines[1], QStringLiteral("/gone/0.txt: there is no such file or folder"));
    QCOMPARE(lines[10], QStringLiteral("/gone/9.txt: there is no such file or folder"));
    // 25 missing less the 10 listed.
    QCOMPARE(lines.back(), QStringLiteral("and 15 more."));
}

// A mistake in a data set's processing text is the session file's, at its
// line, with the data set and the line within the processing text.
void TestDataSets::sessionProcessingMistakeNamesTheSession() {
    Three t;
    const QString data = QString::fromStdString(t.p.Path("a.txt"));
    const std::string text = "[Session]\ncurrent = 1\n\n[DataSet 1]\npath = " + data.toStdString() +
                             "\nprocessing = [Processing]\\nlb = fast\\n\n";
    t.p.WriteFile("s.ini", QByteArray::fromStdString(text));
    const std::string session = t.p.Path("s.ini");
    // Unlike a missing file, a mistake in the text refuses the whole session.
    QVERIFY(!t.w.OpenSession(QString::fromStdString(session)));
    QCOMPARE(t.p.errors.size(), 1);
    QCOMPARE(t.p.errors.front(), QString::fromStdString("Could not open the session.\n" + session +
                                                        ", line 6: the processing of data set 1 (" +
                                                        data.toStdString() +
                                                        "), its line 2: 'lb = fast': 'fast' is not a number."));
    // Nothing was closed.
    QCOMPARE(t.w.DataSetCount(), 3);
}

// A session names at most kMaxSessionDataSets data sets.
void TestDataSets::sessionDataSetsAreBounded() {
    std::string text;
    for (std::size_t i = 0; i < orl::kMaxSessionDataSets; ++i) text += "[DataSet]\npath = /x\n";
    // Exactly the largest number still reads; the limit itself is allowed.
    QCOMPARE(orl::ParseSessionFile(text, "s.ini").dataSets.size(), orl::kMaxSessionDataSets);
    text += "[DataSet]\n";
    try {
        orl::ParseSessionFile(text, "s.ini");
        // Reached only if the call above did not throw.
        QFAIL("read a data set too many");
    } catch (const orl::SessionFileError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("s.ini, line %1: more than 10000 data sets; a session holds at most 10000")
                     .arg(2 * orl::kMaxSessionDataSets + 1));
    }
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDataSets)
#include "test_datasets.moc"
