// The inspect window's CSV export against orlinde-batch --processing FILE
// --spectrum-csv: for data sets of several formats and several processing
// files, the two give the same bytes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "forms/errorbox.h"
#include "inspect/inspectwindow.h"

namespace {

// The section text is written ahead of a recipe's text to make one processing file, so it ends
// with a newline.
struct Dataset {
    const char* name;
    QString path;
    // What a processing file holds for the values of a text file (its dwell
    // time and frequency); empty for a data set that gives its own.
    const char* dataSection;
};

// The text follows a data set's section directly, so a recipe that sets keys opens a section of
// its own first; otherwise its keys would land under [Data].
struct Recipe {
    const char* name;
    const char* text;
};

// The order matters: the test tells recipes apart by index, 1 being the one that sets the carrier
// and 2 the one that subtracts a baseline.
const Recipe kRecipes[] = {
    {"defaults", "# every key at its default\n"},
    {"lb+zf4+phase+reference",
     "[Processing]\nlb = 1.5\nzero fill = 4\nph0 = 30\nph1 = -10\n[Reference]\ncarrier ppm = "
     "4.5\n"},
    {"poly baseline+gaussian",
     "[Processing]\nwindow = gaussian\nlb = -1\ngb = 0.3\n[Baseline]\nmethod = polynomial\norder = "
     "2\n"
     "automatic regions = no\nregion = 12:10\nregion = 5:3.6\nsubtract = yes\n"},
    // Finer than the window's fields and sliders, which round them.
    {"off the window's grid",
     "[Processing]\nwindow = gaussian\nlb = 1.55\ngb = 0.30049\nzero fill = 2\nph0 = 390.04\nph1 = "
     "-10.06\n"},
};

// A file that cannot be opened reads as empty, which the comparison counts as a mismatch.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A short write counts as failure. The file is closed, and so flushed, when f goes out of scope.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A small FID as two columns: two decaying lines and a little noise.
QByteArray TextFid() {
    QByteArray text;
    // A fixed seed gives the same noise, and so the same file, on every run; the unsigned
    // arithmetic wraps by definition.
    unsigned seed = 12345;
    for (int i = 0; i < 1024; ++i) {
        // The step has to agree with "dwell seconds = 0.0001" in the data set's section. It gives
        // a width of 10000 Hz, so the lines at 350 and -1200 Hz lie well inside -5000 to 5000.
        const double t = i * 1e-4;
        seed = seed * 1103515245u + 12345u;
        // Fifteen bits of the seed, 0 to 32767, become noise from -2 to just under 2: 0 gives -2,
        // 16384 gives 0. Only the real part gets it.
        const double noise = (static_cast<double>((seed >> 16) & 0x7fff) / 32768.0 - 0.5) * 4.0;
        const double a = 2.0 * 3.141592653589793 * 350.0 * t,
                     b = 2.0 * 3.141592653589793 * -1200.0 * t;
        const double re = 1000.0 * std::cos(a) * std::exp(-t * 8) +
                          400.0 * std::cos(b) * std::exp(-t * 12) + noise;
        const double im =
            1000.0 * std::sin(a) * std::exp(-t * 8) + 400.0 * std::sin(b) * std::exp(-t * 12);
        text += QByteArray::number(re, 'g', 10) + ' ' + QByteArray::number(im, 'g', 10) + '\n';
    }
    return text;
}

}  // namespace

// Runs once per pair of data set and recipe. Each run writes one processing file, gives it to an
// in-process window and to the batch program, and compares the two CSV files byte for byte.
class TestCsvParity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowExportEqualsBatch_data();
    void windowExportEqualsBatch();
    void cleanupTestCase();

private:
    // Holds every file the test writes and is deleted with the test object.
    QTemporaryDir dir_;
    std::vector<Dataset> datasets_;
    // One line per compared pair, gathered across runs and printed at the end.
    QStringList table_;
};

void TestCsvParity::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(WriteAll(dir_.filePath(QStringLiteral("fid.txt")), TextFid()));
    // Filled here rather than statically because the text file's path depends on dir_; Qt Test
    // runs this before it asks for the data rows.
    datasets_ = {
        {"Bruker aspirin-1h/1", QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1"), ""},
        {"JCAMP-DX aspirin-1h.fid.dx", QStringLiteral(ORL_TEST_DATA "/jcamp/aspirin-1h.fid.dx"),
         ""},
        {"JEOL fluorine.jdf", QStringLiteral(ORL_TEST_DATA "/jeol/fluorine.jdf"), ""},
        {"Varian 1H.fid", QStringLiteral(ORL_TEST_DATA "/varian/1H.fid"), ""},
        {"JCAMP-DX spectrum rutin", QStringLiteral(ORL_TEST_DATA "/jcamp/rutin-1h-spectrum.jdx"),
         ""},
        {"text fid.txt [Data] mhz", dir_.filePath(QStringLiteral("fid.txt")),
         "[Data]\npairs = yes\ndwell seconds = 0.0001\nmhz = 400.13\n"},
    };
    orl::SetErrorReporter(
        [](const QString& text) { std::fprintf(stderr, "reported: %s\n", qPrintable(text)); });
}

void TestCsvParity::windowExportEqualsBatch_data() {
    QTest::addColumn<int>("dataset");
    QTest::addColumn<int>("recipe");
    // Rows carry indices only: 6 data sets times 4 recipes make 24 runs.
    for (int d = 0; d < static_cast<int>(datasets_.size()); ++d)
        for (int r = 0; r < static_cast<int>(std::size(kRecipes)); ++r)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 | %2").arg(datasets_[d].name, kRecipes[r].name)))
                << d << r;
}

void TestCsvParity::windowExportEqualsBatch() {
    QFETCH(int, dataset);
    QFETCH(int, recipe);
    const Dataset& ds = datasets_[static_cast<std::size_t>(dataset)];
    // For example "5-2": keeps the files of one run apart from those of the others in the shared
    // folder.
    const QString tag = QStringLiteral("%1-%2").arg(dataset).arg(recipe);
    const QString ini = dir_.filePath(tag + QStringLiteral(".ini"));
    QVERIFY(WriteAll(ini, QByteArray(ds.dataSection) + kRecipes[recipe].text));

    // The window: a settings file of its own in the scratch folder.
    orl::AppState state;
    const std::string exe = dir_.filePath(QStringLiteral("orlinde")).toStdString();
    state.ExecutablePath = [exe] { return exe; };
    // The state is declared before the window built on it, so it is destroyed after it.
    orl::TInspectWindow w(state);
    // With both limits at their maximum no data set is big enough for background work, so the
    // steps below can use each result at once.
    w.SetBackgroundThreshold(std::numeric_limits<std::size_t>::max(),
                             std::numeric_limits<qint64>::max());
    QVERIFY(w.OpenFile(ds.path));
    w.SetView(orl::InspectView::Spectrum);
    QVERIFY(w.LoadProcessing(ini));
    QVERIFY(w.AnalysisShown());
    const QString windowCsv = dir_.filePath(tag + QStringLiteral(".window.csv"));
    QVERIFY(w.ExportCsv(windowCsv));

    // The batch, into a folder of its own.
    const QString out = dir_.filePath(tag + QStringLiteral("-out"));
    QVERIFY(QDir().mkpath(out));
    QProcess batch;
    batch.start(QStringLiteral(ORL_BATCH),
                {QStringLiteral("--processing"), ini, QStringLiteral("--spectrum-csv"),
                 QStringLiteral("--output-dir"), out, QStringLiteral("-j1"), ds.path});
    QVERIFY(batch.waitForFinished(60000));
    // The folder is new for this run, so exactly one CSV is expected; if the batch made none, its
    // error output becomes the failure message.
    const QStringList made = QDir(out).entryList({QStringLiteral("*.spectrum.csv")}, QDir::Files);
    QVERIFY2(made.size() == 1, batch.readAllStandardError().constData());

    const QByteArray fromWindow = ReadAll(windowCsv),
                     fromBatch = ReadAll(QDir(out).filePath(made.first()));
    const QByteArray header = fromWindow.left(fromWindow.indexOf('\n'));
    // Two empty files must not pass as equal.
    const bool same = !fromWindow.isEmpty() && fromWindow == fromBatch;
    // Recorded before the checks below, so a pair that differs still appears in the table.
    table_ << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                  .arg(QString::fromLatin1(ds.name), -28)
                  .arg(QString::fromLatin1(kRecipes[recipe].name), -24)
                  .arg(QString::fromLatin1(header), -15)
                  .arg(fromWindow.size(), 9)
                  .arg(fromBatch.size(), 9)
                  .arg(same ? QStringLiteral("equal") : QStringLiteral("DIFFERENT"));
    QVERIFY(fromWindow.startsWith("f_Hz,ppm,re,im\n"));
    // What the processing file asks for is in the export: the referenced
    // carrier (ppm - f / MHz of a row), the baseline taken off.
    const QList<QByteArray> first = fromWindow.mid(header.size() + 1, 200).split(',');
    QVERIFY(first.size() >= 2);
    // Since ppm = carrier + f / MHz, a row at 400.13 Hz and 5.5 ppm with 400.13 MHz gives 5.5 - 1
    // = 4.5.
    const double carrier = first[1].toDouble() - first[0].toDouble() / w.SpectrumAxisNow().mhz;
    if (recipe == 1)
        QVERIFY2(std::abs(carrier - 4.5) < 1e-9, qPrintable(QString::number(carrier, 'g', 17)));
    // The corrected spectrum must be there for recipe 2 and empty for all the others.
    QCOMPARE(w.AnalysisResult().corrected.empty(), recipe != 2);
    if (!same) {
        // The first row that differs, to tell why.
        const QList<QByteArray> a = fromWindow.split('\n'), b = fromBatch.split('\n');
        // Row 0 is the header. QFAIL returns from the test, so the length message is reached only
        // when all rows common to both files agree.
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                QFAIL(qPrintable(QStringLiteral("row %1: window \"%2\", batch \"%3\"")
                                     .arg(i)
                                     .arg(QString::fromLatin1(a[i]), QString::fromLatin1(b[i]))));
        QFAIL("the window's CSV and the batch's differ in length");
    }
}

void TestCsvParity::cleanupTestCase() {
    // The column widths match those used when the rows were built.
    std::printf("\n%-28s | %-24s | %-15s | %9s | %9s | %s\n", "data set", "processing file",
                "header", "window B", "batch B", "bytes");
    for (const QString& row : table_) std::printf("%s\n", qPrintable(row));
    std::fflush(stdout);
}

QTEST_MAIN(TestCsvParity)
#include "test_csvparity.moc"
