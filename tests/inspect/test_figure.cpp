// The figure export of the inspect window (Qt Test, offscreen): a Bruker 1H
// experiment processed as it records, with peaks and integrals, written as
// PDF, SVG and PNG; the PDF's page size and embedded fonts (pdfinfo,
// pdffonts), the SVG's text and size, the PNG's pixels and DPI, and the PDF
// rendered at the PNG's DPI (pdftoppm) against the PNG. Also the menu
// entries, Copy Figure's clipboard, the time view and the dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <string>

#include "forms/appstate.h"
#include "inspect/figure.h"
#include "inspect/figuredialog.h"
#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"

namespace {

const QString kExperiment = QStringLiteral(ORL_TEST_DATA "/bruker/aspirin-1h/1");

// The output of a tool run on `args`; empty (and a failed check) when it
// cannot be run.
QString Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The fraction of pixels whose grey levels differ by more than `threshold`
// (0..255) after both images are made grey and averaged over blocks of
// `block` x `block` pixels (what antialiasing and glyph positions of a
// fraction of a pixel leave is smoothed away).
double DifferingFraction(const QImage& a, const QImage& b, int block, int threshold) {
    if (a.size() != b.size()) return 1.0;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8),
                 gb = b.convertToFormat(QImage::Format_Grayscale8);
    const int w = a.width() / block, h = a.height() / block;
    long differing = 0;
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx) {
            long sa = 0, sb = 0;
            for (int y = by * block; y < (by + 1) * block; ++y) {
                const uchar* ra = ga.constScanLine(y);
                const uchar* rb = gb.constScanLine(y);
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    sa += ra[x];
                    sb += rb[x];
                }
            }
            if (std::abs(sa - sb) > static_cast<long>(threshold) * block * block) ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

// The regions of a Bruker integrals.txt: the rows "N  from  to  value".
std::vector<orl::analysis::Span> InstrumentRegions(const QString& file) {
    std::vector<orl::analysis::Span> spans;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return spans;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().simplified().split(QLatin1Char(' '));
        bool ok[4] = {};
        if (fields.size() != 4) continue;
        fields[0].toInt(&ok[0]);
        const double from = fields[1].toDouble(&ok[1]), to = fields[2].toDouble(&ok[2]);
        fields[3].toDouble(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3]) spans.push_back({from, to});
    }
    return spans;
}

}  // namespace

class TestFigure : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    orl::AppState state_;
    std::unique_ptr<orl::TInspectWindow> w_;

    // The window on the experiment, processed as stored, in ppm, with the
    // peaks and the instrument's integral regions, over 8.6 .. 1.6 ppm.
    void OpenAnalysed() {
        const std::string exe =
            QFile::encodeName(dir_.filePath(QStringLiteral("orlinde"))).toStdString();
        state_.ExecutablePath = [exe] { return exe; };
        w_ = std::make_unique<orl::TInspectWindow>(state_);
        w_->resize(1000, 700);
        w_->show();
        QVERIFY(w_->OpenFile(kExperiment));
        w_->SetView(orl::InspectView::Spectrum);
        w_->ProcessAsStored();
        orl::PanelSettings panel = w_->Panel()->Settings();
        panel.unit = orl::FreqUnit::Ppm;
        w_->Panel()->SetSettings(panel);
        orl::AnalysisState a = w_->Analysis();
        a.settings.peaks.enabled = true;
        a.settings.peaks.thresholdSigmas = 1500;
        a.settings.integrals.regions =
            InstrumentRegions(kExperiment + QStringLiteral("/pdata/1/integrals.txt"));
        QCOMPARE(a.settings.integrals.regions.size(), std::size_t{5});
        a.settings.integrals.reference = 4;
        a.settings.integrals.nuclei = 3;
        w_->SetAnalysis(a, QStringLiteral("Analysis"));
        QVERIFY(w_->AnalysisShown());
        const orl::analysis::SpectrumAxis axis = w_->SpectrumAxisNow();
        orl::ViewState& v = w_->Plot()->View();
        v.xmin = orl::HzOf(axis, 1.6);
        v.xmax = orl::HzOf(axis, 8.6);
        if (v.xmin > v.xmax) std::swap(v.xmin, v.xmax);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        OpenAnalysed();
    }

    void menuEntries() {
        const auto* figure = w_->findChild<QAction*>(QStringLiteral("exportFigure"));
        QVERIFY(figure);
        QCOMPARE(figure->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QCOMPARE(figure->text(), QStringLiteral("Export Fi&gure…"));
        const auto* copy = w_->findChild<QAction*>(QStringLiteral("copyFigure"));
        QVERIFY(copy);
        QCOMPARE(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    }

    void facts() {
        const orl::FigureInput in = w_->FigureNow();
        QCOMPARE(in.facts.nucleus, QStringLiteral("1H"));
        QVERIFY(std::abs(in.facts.mhz - 300.13) < 0.01);
        QCOMPARE(in.facts.solvent, QStringLiteral("CDCl3"));
        QCOMPARE(in.facts.date, QStringLiteral("2006-01-31"));
        QVERIFY(in.facts.points > 0);
        QVERIFY(!in.facts.title.isEmpty());
        QVERIFY(!in.overlay.peaks.empty());
        QCOMPARE(in.overlay.integrals.size(), std::size_t{5});
    }

    // One view of the data set in the three formats, checked by poppler's
    // tools and against each other.
    void threeFormats_data() {
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("yAxis");
        QTest::newRow("160 x 90 mm, 300 dpi") << 160.0 << 90.0 << 300.0 << false;
        QTest::newRow("84 x 60 mm, 600 dpi, y axis") << 84.0 << 60.0 << 600.0 << true;
        QTest::newRow("120.5 x 70 mm, 150 dpi") << 120.5 << 70.0 << 150.0 << false;
    }
    void threeFormats() {
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        QFETCH(double, dpi);
        QFETCH(bool, yAxis);
        const orl::FigureInput in = w_->FigureNow();
        orl::FigureOptions o;
        o.widthMm = widthMm;
        o.heightMm = heightMm;
        o.dpi = dpi;
        o.yAxis = yAxis;
        o.parameters = true;
        o.title = QStringLiteral("Aspirin in CDCl3");
        const QString base = dir_.filePath(
            QStringLiteral("fig%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')));
        for (const orl::FigureFormat f :
             {orl::FigureFormat::kPdf, orl::FigureFormat::kSvg, orl::FigureFormat::kPng}) {
            o.format = f;
            orl::ExportFigure(base + QLatin1Char('.') + orl::FigureSuffix(f), in, o);
        }

        // PDF: the page of exactly the size, every font embedded.
        const QString info = Run(QStringLiteral("pdfinfo"), {base + QStringLiteral(".pdf")});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                .match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY(std::abs(size.captured(1).toDouble() * 25.4 / 72 - widthMm) < 0.01);
        QVERIFY(std::abs(size.captured(2).toDouble() * 25.4 / 72 - heightMm) < 0.01);
        QVERIFY(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch());
        const QStringList fonts = Run(QStringLiteral("pdffonts"), {base + QStringLiteral(".pdf")})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(fonts.size() >= 3,
                 qPrintable(fonts.join(QLatin1Char('\n'))));  // two header lines and a font
        for (qsizetype i = 2; i < fonts.size(); ++i) {
            // name type encoding emb sub uni object ID: "emb" is the fourth
            // column from the right.
            const QStringList cols = fonts[i].simplified().split(QLatin1Char(' '));
            QVERIFY2(cols.size() >= 7 && cols[cols.size() - 5] == QLatin1String("yes"),
                     qPrintable(fonts[i]));
        }

        // SVG: the size in mm, the labels as text.
        QFile svgFile(base + QStringLiteral(".svg"));
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(svgFile.readAll());
        QVERIFY(svg.contains(QStringLiteral("width=\"%1mm\"").arg(widthMm, 0, 'f', 3)));
        QVERIFY(svg.contains(QStringLiteral("height=\"%1mm\"").arg(heightMm, 0, 'f', 3)));
        QVERIFY(svg.contains(QStringLiteral("<text")));
        QVERIFY(!svg.contains(QStringLiteral("<image")));
        // A peak's label and an integral's value, and the axis' title.
        const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
        QStringList texts;
        for (auto it = text.globalMatch(svg); it.hasNext();)
            texts << it.next().captured(1).trimmed();
        // (The labels may have lost decimals to fit the row, never cut.)
        int peaks = 0;
        for (const QString& t : texts) {
            bool ok = false;
            const double shown = t.toDouble(&ok);
            const qsizetype point = t.indexOf(QLatin1Char('.'));
            if (!ok || point < 0 || t.size() - point - 1 < 2) continue;
            for (const orl::PeakMark& p : in.overlay.peaks)
                if (std::abs(p.label.toDouble() - shown) <=
                    0.5 * std::pow(10.0, -(t.size() - point - 1)) + 1e-9) {
                    ++peaks;
                    break;
                }
        }
        QVERIFY2(peaks >= 10, qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(!svg.contains(QStringLiteral("…")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(in.overlay.integrals.back().label));
        // The axis' title (the Greek letter may come as a text of its own).
        QVERIFY(texts.contains(QStringLiteral("δ / ppm")) ||
                (texts.contains(QStringLiteral("ppm")) && texts.contains(QStringLiteral("δ /"))));
        QVERIFY(texts.contains(QStringLiteral("Aspirin in CDCl3")));
        // The parameter box, where the page leaves room for it.
        if (heightMm >= 80) QVERIFY(texts.contains(QStringLiteral("CDCl3")));

        // PNG: the pixels of the size at the DPI, the DPI in the file.
        QImage png(base + QStringLiteral(".png"));
        QVERIFY(!png.isNull());
        const QSize pixels = orl::FigurePixels(widthMm, heightMm, dpi);
        QCOMPARE(png.size(), pixels);
        QCOMPARE(png.width(), static_cast<int>(std::lround(widthMm / 25.4 * dpi)));
        QVERIFY(std::abs(png.dotsPerMeterX() * 0.0254 - dpi) < 0.5);
        QVERIFY(std::abs(png.dotsPerMeterY() * 0.0254 - dpi) < 0.5);

        // The PDF rendered at the PNG's DPI looks like the PNG.
        const QString rendered = base + QStringLiteral("-pdf");
        Run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), base + QStringLiteral(".pdf"), rendered});
        // (pdftoppm rounds the page's pixels up, the PNG to the nearest.)
        const QImage rasterised(rendered + QStringLiteral(".png"));
        QVERIFY(std::abs(rasterised.width() - pixels.width()) <= 1);
        QVERIFY(std::abs(rasterised.height() - pixels.height()) <= 1);
        const QImage fromPdf = rasterised.copy(QRect(QPoint(0, 0), pixels));
        // Blocks of 6 x 6 pixels (0.25 mm at 600 dpi, 1 mm at 150) that
        // differ by more than a quarter of black; per pixel for the record.
        const int block = 6;
        const double same = DifferingFraction(png, fromPdf, block, 64);
        const double perPixel = DifferingFraction(png, fromPdf, 1, 64);
        // Another figure (no peak labels) differs by far more: the measure
        // sees what a fault would change.
        orl::FigureOptions other = o;
        other.peakLabels = false;
        const double another = DifferingFraction(orl::FigureImage(in, other), fromPdf, block, 64);
        qInfo(
            "PDF vs PNG at %g dpi: %.4f %% of %dx%d blocks differ (another figure: %.4f %%); %.3f "
            "%% of pixels",
            dpi, 100 * same, block, block, 100 * another, 100 * perPixel);
        QVERIFY2(same < 0.002, qPrintable(QString::number(same)));
        QVERIFY2(another > 0.02, qPrintable(QString::number(another)));
    }

    void copyFigure() {
        QApplication::clipboard()->clear();
        orl::LastFigureOptions() = orl::FigureOptions{};
        orl::LastFigureOptions().dpi = 200;
        w_->CopyFigure();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY(data->hasImage());
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QCOMPARE(image.size(), orl::FigurePixels(160, 90, 200));
        QVERIFY(data->hasFormat(QStringLiteral("image/png")));
        QVERIFY(data->data(QStringLiteral("image/png")).startsWith("\x89PNG"));
        QVERIFY(data->hasFormat(QStringLiteral("image/svg+xml")));
        const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("width=\"160.000mm\""));
        QVERIFY(svg.contains("<text"));
    }

    void timeView() {
        w_->SetView(orl::InspectView::Time);
        const orl::FigureInput in = w_->FigureNow();
        QVERIFY(!in.traces.empty());
        QCOMPARE(in.view.axis, orl::XAxisKind::Time);
        orl::FigureOptions o;
        o.dpi = 100;
        o.format = orl::FigureFormat::kSvg;
        const QByteArray svg = orl::FigureSvgBytes(in, o);
        QVERIFY(svg.contains(QStringLiteral("t / ").toUtf8()));
        const QImage image = orl::FigureImage(in, o);
        // Ink on the page: the FID's line and the axis.
        int dark = 0;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) dark += grey.constScanLine(y)[x] < 128;
        QVERIFY(dark > grey.width());
        w_->SetView(orl::InspectView::Spectrum);
    }

    void dialog() {
        orl::FigureOptions o;
        orl::TFigureDialog d(nullptr, o, dir_.filePath(QStringLiteral("x.svg")));
        auto* format = d.findChild<QComboBox*>(QStringLiteral("figureFormat"));
        auto* path = d.findChild<QLineEdit*>(QStringLiteral("figurePath"));
        QVERIFY(format && path);
        // The suffix names the format; the format sets the suffix.
        QCOMPARE(d.Options().format, orl::FigureFormat::kSvg);
        format->setCurrentIndex(format->findData(static_cast<int>(orl::FigureFormat::kPng)));
        QVERIFY(d.Path().endsWith(QStringLiteral("x.png")));
        path->setText(dir_.filePath(QStringLiteral("y.pdf")));
        emit path->textEdited(path->text());
        QCOMPARE(d.Options().format, orl::FigureFormat::kPdf);
        const orl::FigureOptions got = d.Options();
        QCOMPARE(got.widthMm, 160.0);
        QCOMPARE(got.heightMm, 90.0);
        QCOMPARE(got.dpi, 300.0);
        QVERIFY(got.peakLabels && got.integrals && !got.parameters && !got.yAxis);
    }

    // File ▸ Export Figure…: the dialog, answered, writes the file it names
    // in the format of its suffix and keeps the choices.
    void exportThroughTheMenu() {
        const QString path = dir_.filePath(QStringLiteral("menu.svg"));
        bool answered = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* d = qobject_cast<orl::TFigureDialog*>(modal);
            // Any other window (an error's box) is closed: the check fails
            // instead of the test waiting.
            if (auto* other = qobject_cast<QDialog*>(modal); other && !d) other->reject();
            if (!d || answered) return;
            answered = true;
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("figurePath"));
            edit->setText(path);
            emit edit->textEdited(path);
            d->findChild<QLineEdit*>(QStringLiteral("figureTitle"))
                ->setText(QStringLiteral("From the menu"));
            d->accept();
        });
        poll.start();
        auto* action = w_->findChild<QAction*>(QStringLiteral("exportFigure"));
        QVERIFY(action);
        action->trigger();
        poll.stop();
        QVERIFY(answered);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray svg = f.readAll();
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains(">From the menu</text>"));
        QCOMPARE(orl::LastFigureOptions().format, orl::FigureFormat::kSvg);
    }

    // A file that cannot be written raises ExportError naming it.
    void unwritable() {
        orl::FigureOptions o;
        o.format = orl::FigureFormat::kPng;
        o.dpi = 50;
        const QString path = dir_.filePath(QStringLiteral("no-such-folder/fig.png"));
        bool raised = false;
        try {
            orl::ExportFigure(path, w_->FigureNow(), o);
        } catch (const orl::ExportError& e) {
            raised = QString::fromUtf8(e.what()).contains(path);
        }
        QVERIFY(raised);
    }

    void cleanupTestCase() { w_.reset(); }
};

QTEST_MAIN(TestFigure)
#include "test_figure.moc"
