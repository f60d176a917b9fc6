// Makes the manual's screenshot of a data set as the inspect window opens
// it, with no hand work: its first processing and automatic phase, the
// spectrum on a ppm axis, nothing else set. Drawn offscreen and saved as PNG.
//
//   open_screenshot DATASET OUT.png
//
// e.g. open_screenshot ../shared/data/caryophyllene-oxide/11 docs/inspect-13c-opened.png
#include <QApplication>
#include <QString>

#include <cstdio>

#include "inspect/inspectwindow.h"
#include "inspect/processingpanel.h"
#include "window_shot.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: open_screenshot DATASET OUT.png\n");
        return 2;
    }
    shot::Window shown(1500, 900);
    orl::TInspectWindow& w = *shown.window;
    if (!w.OpenFile(QString::fromLocal8Bit(argv[1]))) return 1;
    orl::PanelSettings panel = w.Panel()->Settings();
    panel.unit = orl::FreqUnit::Ppm;
    w.Panel()->SetSettings(panel);
    w.SetView(orl::InspectView::Spectrum);
    shot::Settle(600);
    const orl::PanelSettings shownPanel = w.Panel()->Settings();
    if (!w.grab().toImage().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "open_screenshot: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: ph0 %.1f, ph1 %.1f\n", argv[2], shownPanel.phase.zeroDeg,
                shownPanel.phase.firstDeg);
    return 0;
}
