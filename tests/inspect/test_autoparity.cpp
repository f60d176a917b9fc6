// A data set as it opens in the inspect window against orlinde-batch
// --process auto --spectrum-csv --peaks-csv: the same spectrum (the window's
// CSV export and the batch's, byte for byte) and the same peaks (the
// window's peak table exported, and the batch's peaks CSV), whatever the
// automatic phase, baseline and peak picking compute, for real data sets of
// each format and nucleus. And a data set as it opens, with no hand work, is
// flat outside its lines: the RMS of its baseline there (the noise averaged
// away) is at most 0.5 % of the tallest line.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "forms/errorbox.h"
#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"
#include "../common/line_points.h"

namespace {

using orltest::LinePoints;

// The name points to a string literal, so it stays valid for the whole run. It serves both as the
// test row's tag and as the first column of the printed table.
struct Dataset {
    const char* name;
    QString path;
};

// A file that can't be opened gives the same empty array as an empty file, so callers test for
// empty before they trust an equal comparison.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The first line where two texts differ, to tell why.
QString FirstDifference(const QByteArray& a, const QByteArray& b) {
    // A text that ends in a newline yields one last empty piece: "a\nb\n" splits into three. Rows
    // are numbered from 0, so "a\nb\n" against "a\nc\n" reports row 1.
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i])
            return QStringLiteral("row %1: window \"%2\", batch \"%3\"")
                .arg(i)
                .arg(QString::fromLatin1(la[i]), QString::fromLatin1(lb[i]));
    // Reached when every row both texts have is the same: one text goes on longer, or the two are
    // equal. The counts include the empty piece after a final newline.
    return QStringLiteral("window %1 rows, batch %2 rows").arg(la.size()).arg(lb.size());
}

// The RMS about 0 of the points outside y's lines, over its tallest point:
// `noise` false: the baseline's, of the means of those points over 1/256 of
// the spectrum each (the noise averaged away, the baseline's offset and roll
// kept; a stretch with fewer than 8 such points is left out); true: of the
// points themselves, the noise with the baseline.
double RmsOutsideLines(std::span<const double> y, bool noise) {
    // One flag per point, with the same index as y.
    const std::vector<bool> line = LinePoints(y);
    // The tallest point is sought among all points, lines included, and by magnitude, so an
    // inverted line sets the scale as well as an upright one.
    double top = 0;
    for (double v : y) top = std::max(top, std::abs(v));
    // Integer division: 65536 points give blocks of 256, and fewer than 512 give blocks of 1. A
    // block can hold the 8 points asked for below only from 2048 points up. With noise true each
    // point is its own block, so its mean is the point itself.
    const std::size_t block = noise ? 1 : std::max<std::size_t>(1, y.size() / 256);
    const std::size_t least = noise ? 1 : 8;
    double sum = 0;
    std::size_t count = 0;
    // The last block is shorter when the size is no multiple of the block; the inner loop's bound
    // stops it at the end of y.
    for (std::size_t b = 0; b < y.size(); b += block) {
        double mean = 0;
        std::size_t m = 0;
        for (std::size_t i = b; i < std::min(y.size(), b + block); ++i)
            if (!line[i]) {
                mean += y[i];
                ++m;
            }
        if (m < least) continue;
        mean /= static_cast<double>(m);
        // Each block that counts weighs the same, however many of its points lie outside lines.
        // Positive and negative noise cancels in the mean before squaring, while an offset of the
        // baseline stays.
        sum += mean * mean;
        ++count;
    }
    // With no block counted, or a spectrum of zeros, the result is 0 instead of a division by
    // zero.
    return count > 0 && top > 0 ? std::sqrt(sum / static_cast<double>(count)) / top : 0.0;
}

}  // namespace

// Qt Test calls initTestCase first, then each test once per row of its _data function, and
// cleanupTestCase last. The tests share the folder and the tables, so each row needs file names of
// its own.
class TestAutoParity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freshDataSetEqualsBatch_data();
    void freshDataSetEqualsBatch();
    void openedDataSetIsFlat_data();
    void openedDataSetIsFlat();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    // Filled in initTestCase and left unchanged after it, because the rows of
    // freshDataSetEqualsBatch hold indices into it.
    std::vector<Dataset> datasets_;
    // Rows collected by the two tests and printed together in cleanupTestCase.
    QStringList table_, flatTable_;
};

void TestAutoParity::initTestCase() {
    // A failure here keeps Qt Test from running the test functions, which all write into this
    // folder.
    QVERIFY(dir_.isValid());
    const QString data = QStringLiteral(ORL_TEST_DATA);
    datasets_ = {
        {"Bruker strychnine 1H", data + QStringLiteral("/bruker/strychnine-1h/10")},
        {"Bruker aspirin 1H", data + QStringLiteral("/bruker/aspirin-1h/1")},
        {"Bruker caryophyllene 13C", data + QStringLiteral("/bruker/caryophyllene-13c/11")},
        {"JEOL fluorine 19F", data + QStringLiteral("/jeol/fluorine.jdf")},
        {"Varian 13C", data + QStringLiteral("/varian/13C.fid")},
        {"Varian 1H", data + QStringLiteral("/varian/1H.fid")},
        {"JCAMP-DX aspirin 1H FID", data + QStringLiteral("/jcamp/aspirin-1h.fid.dx")},
        {"JCAMP-DX rutin 1H spectrum", data + QStringLiteral("/jcamp/rutin-1h-spectrum.jdx")},
        {"Bruker strychnine 1H pdata", data + QStringLiteral("/bruker/strychnine-1h/10/pdata/1")},
    };
    // The shared sets, when they are there.
    const QString shared = QStringLiteral(ORL_SHARED_DATA "/caryophyllene-oxide");
    const struct {
        const char* name;
        const char* experiment;
    } sharedSets[] = {{"Bruker caryophyllene ox. 1H", "/10"},
                      {"Bruker caryophyllene ox. 13C", "/11"},
                      {"Bruker caryophyllene DEPT-135", "/12"}};
    // A set counts as there when its folder holds a file named fid. An absent one makes no row, so
    // it neither fails nor shows as skipped.
    for (const auto& s : sharedSets)
        if (QFileInfo::exists(shared + QString::fromLatin1(s.experiment) + QStringLiteral("/fid")))
            datasets_.push_back({s.name, shared + QString::fromLatin1(s.experiment)});
    // Stays in place for the whole run, so errors reported while a window opens or exports a data
    // set land on stderr beside the test output.
    orl::SetErrorReporter(
        [](const QString& text) { std::fprintf(stderr, "reported: %s\n", qPrintable(text)); });
}

void TestAutoParity::freshDataSetEqualsBatch_data() {
    QTest::addColumn<int>("dataset");
    for (int d = 0; d < static_cast<int>(datasets_.size()); ++d)
        QTest::newRow(datasets_[static_cast<std::size_t>(d)].name) << d;
}

void TestAutoParity::freshDataSetEqualsBatch() {
    QFETCH(int, dataset);
    const Dataset& ds = datasets_[static_cast<std::size_t>(dataset)];
    const QString tag = QString::number(dataset);

    // The window, as the data set opens in it, with the peaks picked (the
    // table's check box) at the threshold of both.
    orl::AppState state;
    // Only a path inside the temporary folder; nothing is created there. The lambda keeps its own
    // copy of the string, and state is declared before the window so that it outlives it.
    const std::string exe = dir_.filePath(QStringLiteral("orlinde")).toStdString();
    state.ExecutablePath = [exe] { return exe; };
    orl::TInspectWindow w(state);
    // Both limits are the largest values of their types, so no data set exceeds them. The steps
    // below read their results straight after each call, with no wait in between.
    w.SetBackgroundThreshold(std::numeric_limits<std::size_t>::max(),
                             std::numeric_limits<qint64>::max());
    QVERIFY(w.OpenFile(ds.path));
    w.SetView(orl::InspectView::Spectrum);
    // Changes a copy and hands it back whole, so everything but these two switches stays as the
    // data set opened.
    orl::AnalysisState analysis = w.Analysis();
    analysis.settings.peaks.enabled = true;
    analysis.settings.signalToNoise.enabled = true;
    w.SetAnalysis(analysis, QStringLiteral("Pick peaks"));
    QVERIFY(w.AnalysisShown());
    const QString windowSpectrum = dir_.filePath(tag + QStringLiteral(".window.spectrum.csv"));
    const QString windowPeaks = dir_.filePath(tag + QStringLiteral(".window.peaks.csv"));
    QVERIFY(w.ExportCsv(windowSpectrum));
    QVERIFY(w.ExportPeaksCsv(windowPeaks));

    // The batch, into a folder of its own.
    const QString out = dir_.filePath(tag + QStringLiteral("-out"));
    // A folder for this row alone lets the file counts below speak for this one run of the batch.
    QVERIFY(QDir().mkpath(out));
    QProcess batch;
    // The arguments go to the program as a list without a shell, so paths with spaces need no
    // quoting.
    batch.start(QStringLiteral(ORL_BATCH),
                {QStringLiteral("--process"), QStringLiteral("auto"),
                 QStringLiteral("--spectrum-csv"), QStringLiteral("--peaks-csv"),
                 QStringLiteral("--output-dir"), out, QStringLiteral("-j1"), ds.path});
    // Allows two minutes. The result is false as well when the program could not be started.
    QVERIFY(batch.waitForFinished(120000));
    const QByteArray err = batch.readAllStandardError();
    const QStringList spectra =
        QDir(out).entryList({QStringLiteral("*.spectrum.csv")}, QDir::Files);
    const QStringList peaks = QDir(out).entryList({QStringLiteral("*.peaks.csv")}, QDir::Files);
    // Exactly one file of each kind is required, which also makes the first() calls below valid.
    // The batch's error output is the failure message.
    QVERIFY2(spectra.size() == 1 && peaks.size() == 1, err.constData());

    const QByteArray ws = ReadAll(windowSpectrum),
                     bs = ReadAll(QDir(out).filePath(spectra.first()));
    const QByteArray wp = ReadAll(windowPeaks), bp = ReadAll(QDir(out).filePath(peaks.first()));
    // Two files that could not be read would compare equal, hence the test for empty.
    const bool sameSpectrum = !ws.isEmpty() && ws == bs, samePeaks = !wp.isEmpty() && wp == bp;
    const auto phase = w.Panel()->Settings().phase;
    // Added before the checks, so a set that differs still appears in the table. Negative widths
    // align left. The peak counts leave out one line for the header: 4 newlines mean 3 peaks.
    table_ << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                  .arg(QString::fromLatin1(ds.name), -30)
                  .arg(QStringLiteral("%1, %2")
                           .arg(phase.zeroDeg, 0, 'f', 2)
                           .arg(phase.firstDeg, 0, 'f', 2),
                       -18)
                  .arg(sameSpectrum ? QStringLiteral("equal") : QStringLiteral("DIFFERENT"), -9)
                  .arg(wp.count('\n') - 1, 6)
                  .arg(bp.count('\n') - 1, 6)
                  .arg(samePeaks ? QStringLiteral("equal") : QStringLiteral("DIFFERENT"));
    QVERIFY2(sameSpectrum, qPrintable(QStringLiteral("spectrum CSV: ") + FirstDifference(ws, bs)));
    QVERIFY2(samePeaks, qPrintable(QStringLiteral("peaks CSV: ") + FirstDifference(wp, bp)));
}

void TestAutoParity::openedDataSetIsFlat_data() {
    QTest::addColumn<QString>("path");
    const QString data = QStringLiteral(ORL_TEST_DATA);
    const struct {
        const char* name;
        QString path;
    } sets[] = {
        {"Bruker aspirin 1H", data + QStringLiteral("/bruker/aspirin-1h/1")},
        {"Bruker cyclosporin 1H", data + QStringLiteral("/bruker/cyclosporin-1h/1")},
        {"Bruker naphtoic acid 1H", data + QStringLiteral("/bruker/naphtoic-acid-1h/1")},
        {"Bruker strychnine 1H", data + QStringLiteral("/bruker/strychnine-1h/10")},
        {"Bruker caryophyllene 13C", data + QStringLiteral("/bruker/caryophyllene-13c/11")},
        {"Bruker caryophyllene ox. DEPT-135",
         data + QStringLiteral("/bruker/caryophyllene-oxide-dept/12")},
        {"Varian 13C", data + QStringLiteral("/varian/13C.fid")},
        {"JEOL carbon", data + QStringLiteral("/jeol/carbon.jdf")},
    };
    // These rows carry the path itself, since this list differs from datasets_.
    for (const auto& set : sets) QTest::newRow(set.name) << set.path;
    const QString shared = QStringLiteral(ORL_SHARED_DATA "/caryophyllene-oxide");
    const struct {
        const char* name;
        const char* experiment;
    } sharedSets[] = {{"Bruker caryophyllene ox. 1H (shared)", "/10"},
                      {"Bruker caryophyllene ox. 13C (shared)", "/11"},
                      {"Bruker caryophyllene ox. DEPT-135 (shared)", "/12"}};
    // The names end in "(shared)" to keep their tags apart from the sets above, which also include
    // a DEPT-135.
    for (const auto& s : sharedSets)
        if (QFileInfo::exists(shared + QString::fromLatin1(s.experiment) + QStringLiteral("/fid")))
            QTest::newRow(s.name) << shared + QString::fromLatin1(s.experiment);
}

void TestAutoParity::openedDataSetIsFlat() {
    QFETCH(QString, path);
    orl::AppState state;
    const std::string exe = dir_.filePath(QStringLiteral("orlinde")).toStdString();
    state.ExecutablePath = [exe] { return exe; };
    orl::TInspectWindow w(state);
    w.SetBackgroundThreshold(std::numeric_limits<std::size_t>::max(),
                             std::numeric_limits<qint64>::max());
    QVERIFY(w.OpenFile(path));
    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(w.AnalysisShown());
    // What the panel shows: the automatic baseline, subtracted, and its choice.
    const orl::analysis::BaselineSettings& b = w.Analysis().settings.baseline;
    // Makes sure the figures below describe the automatic baseline and not some other default.
    QCOMPARE(b.method, orl::analysis::BaselineMethod::kAutomatic);
    QVERIFY(b.subtract);
    const QString choice = QString::fromStdString(w.AnalysisResult().baselineChoice);
    QVERIFY(!choice.isEmpty());
    // The span owns no data, so both RMS values are computed from it before SetAnalysis changes
    // the analysis.
    const std::span<const double> shown =
        w.AnalysisResult().Measured(w.Model().SpectrumArrays().re);
    const double rms = RmsOutsideLines(shown, false), withNoise = RmsOutsideLines(shown, true);
    // Against the spectrum as it opened before the baseline was automatic.
    orl::AnalysisState none = w.Analysis();
    // Only the method changes; the phase and the other settings remain, so the two RMS values
    // differ by the baseline alone.
    none.settings.baseline.method = orl::analysis::BaselineMethod::kNone;
    w.SetAnalysis(none, QStringLiteral("No baseline"));
    const double before = RmsOutsideLines(w.Model().SpectrumArrays().re, false);
    // Without --process the batch's spectrum is as it was: without one.
    const QString tag = QStringLiteral("flat-") + QString::number(qHash(path));
    const QString windowSpectrum = dir_.filePath(tag + QStringLiteral(".none.spectrum.csv"));
    QVERIFY(w.ExportCsv(windowSpectrum));
    const QString out = dir_.filePath(tag + QStringLiteral("-default"));
    QVERIFY(QDir().mkpath(out));
    QProcess batch;
    batch.start(QStringLiteral(ORL_BATCH),
                {QStringLiteral("--spectrum-csv"), QStringLiteral("--output-dir"), out,
                 QStringLiteral("-j1"), path});
    QVERIFY(batch.waitForFinished(120000));
    const QStringList spectra =
        QDir(out).entryList({QStringLiteral("*.spectrum.csv")}, QDir::Files);
    QVERIFY2(spectra.size() == 1, batch.readAllStandardError().constData());
    const QByteArray ws = ReadAll(windowSpectrum),
                     bs = ReadAll(QDir(out).filePath(spectra.first()));
    QVERIFY2(!ws.isEmpty() && ws == bs, qPrintable(FirstDifference(ws, bs)));
    // Added before the flatness check, so a set over the limit is still listed. The values are
    // percentages: an RMS of 0.0032 prints as 0.3200.
    flatTable_ << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                      .arg(QString::fromLatin1(QTest::currentDataTag()), -42)
                      .arg(QString::fromStdString(w.Model().Record().nucleus), -6)
                      .arg(100 * before, 9, 'f', 4)
                      .arg(100 * rms, 9, 'f', 4)
                      .arg(100 * withNoise, 9, 'f', 4)
                      .arg(choice);
    // The limit is a fraction of the tallest line, 0.005 for 0.5 %. Only the averaged RMS is
    // judged; the one with noise is just printed.
    QVERIFY2(rms <= 0.005, qPrintable(QStringLiteral("baseline RMS %1 % of the tallest line: %2")
                                          .arg(100 * rms)
                                          .arg(choice)));
}

void TestAutoParity::cleanupTestCase() {
    // The column widths repeat those used where the rows are built, here and in the second
    // heading, so change them together.
    std::printf("\n%-30s | %-18s | %-9s | %6s | %6s | %s\n", "data set", "phase (window)",
                "spectrum", "win pk", "bat pk", "peaks");
    for (const QString& row : table_) std::printf("%s\n", qPrintable(row));
    std::printf("\n%-42s | %-6s | %9s | %9s | %9s | %s\n", "data set as it opens", "nucl.",
                "none bl%", "auto bl%", "+noise %", "the automatic baseline's choice");
    for (const QString& row : flatTable_) std::printf("%s\n", qPrintable(row));
    std::fflush(stdout);
}

// Supplies main() with the application object that widgets need. The moc include follows because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAutoParity)
#include "test_autoparity.moc"
