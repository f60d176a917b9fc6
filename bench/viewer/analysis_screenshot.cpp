// Makes the manual's screenshot of the inspect window analysing a 1H
// spectrum: a Bruker experiment opened as the window opens it, a polynomial baseline, the peaks picked, the
// integrals over the regions of the instrument's own integrals.txt (the
// last set to `nuclei`), two or more peaks selected for their J readout, and
// the view zoomed to a ppm range; processed as the experiment's procs
// records. Drawn offscreen and saved as PNG.
//
//   analysis_screenshot EXPERIMENT OUT.png FROM_PPM TO_PPM NUCLEI PEAK_PPM...
//
// e.g. analysis_screenshot tests/data/bruker/aspirin-1h/1 docs/inspect-analysis.png 8.45 6.85 3 8.053 8.047 8.027 8.021
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "inspect/inspectwindow.h"
#include "window_shot.h"
#include "inspect/processingpanel.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 8) {
        std::fprintf(stderr, "usage: analysis_screenshot EXPERIMENT OUT.png FROM_PPM TO_PPM NUCLEI PEAK_PPM PEAK_PPM...\n");
        return 2;
    }
    shot::Window shown(1500, 900);
    orl::TInspectWindow& w = *shown.window;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!w.OpenFile(folder)) return 1;
    w.SetView(orl::InspectView::Spectrum);
    // The instrument's own processing (its line broadening and phase).
    w.ProcessAsStored();
    orl::PanelSettings panel = w.Panel()->Settings();
    panel.unit = orl::FreqUnit::Ppm;
    w.Panel()->SetSettings(panel);
    if (auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("sideTabs"))) tabs->setCurrentIndex(1);
    orl::AnalysisState a = w.Analysis();
    a.settings.baseline.method = orl::analysis::BaselineMethod::kPolynomial;
    a.settings.baseline.order = 3;
    a.settings.peaks.enabled = true;
    a.settings.signalToNoise.enabled = true;
    // Well above the wiggles of lines broadened by nothing.
    a.settings.peaks.thresholdSigmas = 1500;
    a.settings.integrals.regions = shot::InstrumentRegions(QDir(folder).filePath(QStringLiteral("pdata/1/integrals.txt")));
    if (a.settings.integrals.regions.empty()) {
        std::fprintf(stderr, "analysis_screenshot: no integrals.txt regions under %s\n", argv[1]);
        return 1;
    }
    a.settings.integrals.reference = a.settings.integrals.regions.size() - 1;
    a.settings.integrals.nuclei = std::atof(argv[5]);
    w.SetAnalysis(a, QStringLiteral("Analysis"));
    if (!w.AnalysisShown()) {
        std::fprintf(stderr, "analysis_screenshot: the spectrum was not analysed\n");
        return 1;
    }
    // The peaks nearest the given shifts, selected.
    std::vector<int> chosen;
    const auto& peaks = w.AnalysisResult().peaks;
    for (int i = 6; i < argc; ++i) {
        const double ppm = std::atof(argv[i]);
        int best = -1;
        for (std::size_t k = 0; k < peaks.size(); ++k)
            if (best < 0 || std::abs(peaks[k].x - ppm) < std::abs(peaks[static_cast<std::size_t>(best)].x - ppm))
                best = static_cast<int>(k);
        if (best >= 0) chosen.push_back(best);
    }
    w.SelectPeaks(chosen);
    // The view over the range asked for, its y fitted.
    const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
    orl::ViewState& v = w.Plot()->View();
    const double x1 = orl::HzOf(axis, std::atof(argv[3])), x2 = orl::HzOf(axis, std::atof(argv[4]));
    v.xmin = std::min(x1, x2);
    v.xmax = std::max(x1, x2);
    orl::FitY(w.Plot()->Traces(), v);
    v.ymax = v.ymax * 1.5;
    w.Plot()->update();
    shot::Settle(400);
    const QImage image = w.grab().toImage();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "analysis_screenshot: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %zu peaks, %zu integrals, %s\n", argv[2], peaks.size(), w.AnalysisResult().integrals.size(),
                qPrintable(w.MultipletReadout()));
    return 0;
}
