// Makes the manual's screenshot of several spectra stacked in one inspect
// window: the data sets opened together (each with its default processing
// and automatic phase), each scaled to the same height, drawn stacked on the
// ppm axis over a range, and the window saved as PNG. Drawn offscreen.
//
//   stack_screenshot OUT.png FROM_PPM TO_PPM STACK_FRACTION DATASET...
//
// e.g. stack_screenshot docs/inspect-stacked.png 9 0 0.6 tests/data/bruker/*/1 tests/data/bruker/strychnine-1h/10
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/appstate.h"
#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"
#include "window_shot.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: stack_screenshot OUT.png FROM_PPM TO_PPM STACK_FRACTION DATASET DATASET...\n");
        return 2;
    }
    shot::Window shown(1500, 900);
    orl::TInspectWindow& w = *shown.window;
    w.SetView(orl::InspectView::Spectrum);
    QStringList paths;
    for (int i = 5; i < argc; ++i) paths << QString::fromLocal8Bit(argv[i]);
    w.OpenPaths(paths);
    QElapsedTimer t;
    t.start();
    while (w.Busy() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    orl::PanelSettings panel = w.Panel()->Settings();
    panel.unit = orl::FreqUnit::Ppm;
    w.Panel()->SetSettings(panel);
    // Each spectrum to the same height, so that the stack reads as a series.
    for (int i = 0; i < w.DataSetCount(); ++i) {
        const auto& re = w.DataSetModel(i).SpectrumArrays().re;
        const double top = re.empty() ? 0.0 : *std::max_element(re.begin(), re.end());
        if (top > 0) w.SetDataSetScale(i, 1.0 / top);
    }
    w.SetCurrentDataSet(0);
    w.SetStackFraction(std::atof(argv[4]));
    w.SetStacked(true);
    const orl::analysis::SpectrumAxis axis = w.SpectrumAxisNow();
    orl::ViewState& v = w.Plot()->View();
    const double x1 = orl::HzOf(axis, std::atof(argv[2])), x2 = orl::HzOf(axis, std::atof(argv[3]));
    v.xmin = std::min(x1, x2);
    v.xmax = std::max(x1, x2);
    orl::FitY(w.Plot()->Traces(), v);
    w.Plot()->update();
    shot::Settle(400);
    if (!w.grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "stack_screenshot: could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d data sets stacked\n", argv[1], w.DataSetCount());
    return 0;
}
