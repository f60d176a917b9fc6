// A data set as it opens in the inspect window against orlinde-batch
// --process auto --spectrum-csv --peaks-csv: the same spectrum (the window's
// CSV export and the batch's, byte for byte) and the same peaks (the
// window's peak table exported, and the batch's peaks CSV), whatever the
// automatic phase and peak picking compute, for real data sets of each
// format and nucleus.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "forms/errorbox.h"
#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"

namespace {

struct Dataset {
    const char* name;
    QString path;
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The first line where two texts differ, to tell why.
QString FirstDifference(const QByteArray& a, const QByteArray& b) {
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i])
            return QStringLiteral("row %1: window \"%2\", batch \"%3\"")
                .arg(i)
                .arg(QString::fromLatin1(la[i]), QString::fromLatin1(lb[i]));
    return QStringLiteral("window %1 rows, batch %2 rows").arg(la.size()).arg(lb.size());
}

}  // namespace

class TestAutoParity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freshDataSetEqualsBatch_data();
    void freshDataSetEqualsBatch();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    std::vector<Dataset> datasets_;
    QStringList table_;
};

void TestAutoParity::initTestCase() {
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
    for (const auto& s : sharedSets)
        if (QFileInfo::exists(shared + QString::fromLatin1(s.experiment) + QStringLiteral("/fid")))
            datasets_.push_back({s.name, shared + QString::fromLatin1(s.experiment)});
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
    const std::string exe = dir_.filePath(QStringLiteral("orlinde")).toStdString();
    state.ExecutablePath = [exe] { return exe; };
    orl::TInspectWindow w(state);
    w.SetBackgroundThreshold(std::numeric_limits<std::size_t>::max(),
                             std::numeric_limits<qint64>::max());
    QVERIFY(w.OpenFile(ds.path));
    w.SetView(orl::InspectView::Spectrum);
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
    QVERIFY(QDir().mkpath(out));
    QProcess batch;
    batch.start(QStringLiteral(ORL_BATCH),
                {QStringLiteral("--process"), QStringLiteral("auto"),
                 QStringLiteral("--spectrum-csv"), QStringLiteral("--peaks-csv"),
                 QStringLiteral("--output-dir"), out, QStringLiteral("-j1"), ds.path});
    QVERIFY(batch.waitForFinished(120000));
    const QByteArray err = batch.readAllStandardError();
    const QStringList spectra =
        QDir(out).entryList({QStringLiteral("*.spectrum.csv")}, QDir::Files);
    const QStringList peaks = QDir(out).entryList({QStringLiteral("*.peaks.csv")}, QDir::Files);
    QVERIFY2(spectra.size() == 1 && peaks.size() == 1, err.constData());

    const QByteArray ws = ReadAll(windowSpectrum),
                     bs = ReadAll(QDir(out).filePath(spectra.first()));
    const QByteArray wp = ReadAll(windowPeaks), bp = ReadAll(QDir(out).filePath(peaks.first()));
    const bool sameSpectrum = !ws.isEmpty() && ws == bs, samePeaks = !wp.isEmpty() && wp == bp;
    const auto phase = w.Panel()->Settings().phase;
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

void TestAutoParity::cleanupTestCase() {
    std::printf("\n%-30s | %-18s | %-9s | %6s | %6s | %s\n", "data set", "phase (window)",
                "spectrum", "win pk", "bat pk", "peaks");
    for (const QString& row : table_) std::printf("%s\n", qPrintable(row));
    std::fflush(stdout);
}

QTEST_MAIN(TestAutoParity)
#include "test_autoparity.moc"
