// Makes the manual's sample figure (docs/figure-aspirin.png): a Bruker 1H
// experiment opened as the inspect window opens it, processed as its procs
// records, with a polynomial baseline, the peaks picked and the integrals
// over the regions of the instrument's integrals.txt (the last set to
// `nuclei`), over a ppm range; written by the figure export (the format by
// the file's suffix) with peak labels, integrals and the parameter box.
//
//   figure_sample EXPERIMENT OUT.(png|pdf|svg) FROM_PPM TO_PPM NUCLEI [DPI [WIDTH_MM HEIGHT_MM [y|time]]]
//
// (y: with the intensity axis; time: the time view's figure instead.)
//
// e.g. figure_sample tests/data/bruker/aspirin-1h/1 docs/figure-aspirin.png 8.6 1.6 3
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "inspect/figure.h"
#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"
#include "window_shot.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(
            stderr,
            "usage: figure_sample EXPERIMENT OUT.(png|pdf|svg) FROM_PPM TO_PPM NUCLEI [DPI [W_MM H_MM [y|time]]]\n");
        return 2;
    }
    shot::Window shown(1200, 800);
    orl::TInspectWindow& w = *shown.window;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!w.OpenFile(folder)) return 1;
    w.SetView(orl::InspectView::Spectrum);
    w.ProcessAsStored();
    orl::PanelSettings panel = w.Panel()->Settings();
    panel.unit = orl::FreqUnit::Ppm;
    w.Panel()->SetSettings(panel);
    orl::AnalysisState a = w.Analysis();
    a.settings.baseline.method = orl::analysis::BaselineMethod::kPolynomial;
    a.settings.baseline.order = 3;
    a.settings.peaks.enabled = true;
    a.settings.peaks.thresholdSigmas = 1500;
    a.settings.integrals.regions =
        shot::InstrumentRegions(QDir(folder).filePath(QStringLiteral("pdata/1/integrals.txt")));
    if (a.settings.integrals.regions.empty()) {
        std::fprintf(stderr, "figure_sample: no integrals.txt regions under %s\n", argv[1]);
        return 1;
    }
    a.settings.integrals.reference = a.settings.integrals.regions.size() - 1;
    a.settings.integrals.nuclei = std::atof(argv[5]);
    w.SetAnalysis(a, QStringLiteral("Analysis"));
    if (!w.AnalysisShown()) {
        std::fprintf(stderr, "figure_sample: the spectrum was not analysed\n");
        return 1;
    }
    const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
    orl::ViewState& v = w.Plot()->View();
    const double x1 = orl::HzOf(axis, std::atof(argv[3])), x2 = orl::HzOf(axis, std::atof(argv[4]));
    v.xmin = std::min(x1, x2);
    v.xmax = std::max(x1, x2);
    orl::FitY(w.Plot()->Traces(), v);
    const QString out = QString::fromLocal8Bit(argv[2]);
    orl::FigureOptions options;
    options.format = orl::FigureFormatOf(out).value_or(orl::FigureFormat::kPng);
    if (argc > 6) options.dpi = std::atof(argv[6]);
    if (argc > 8) {
        options.widthMm = std::atof(argv[7]);
        options.heightMm = std::atof(argv[8]);
    }
    const std::string extra = argc > 9 ? argv[9] : "";
    options.yAxis = extra == "y";
    if (extra == "time") w.SetView(orl::InspectView::Time);
    options.parameters = true;
    const orl::FigureInput in = w.FigureNow();
    options.title = in.facts.title;
    try {
        orl::ExportFigure(out, in, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "figure_sample: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %zu peaks, %zu integrals\n", argv[2], w.AnalysisResult().peaks.size(),
                w.AnalysisResult().integrals.size());
    return 0;
}
