// Makes the manual's picture of a spectrum: a Bruker experiment folder read
// as the inspect window reads it, processed as its pdata/1/procs records
// (window, transform size, phases; the group delay removed), drawn
// on its referenced ppm axis and saved as PNG.
//
//   spectrum_picture EXPERIMENT OUT.png [WIDTH HEIGHT]
//
// e.g. spectrum_picture tests/data/bruker/aspirin-1h/1 docs/spectrum-ppm.png
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bruker_view.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: spectrum_picture EXPERIMENT OUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string folder = argv[1];
    QSize size = benchview::kPlotSize;
    if (argc == 5) size = QSize(std::atoi(argv[3]), std::atoi(argv[4]));
    if (size.width() < 100 || size.height() < 100) {
        std::fprintf(stderr, "spectrum_picture: the picture needs at least 100 x 100 pixels\n");
        return 2;
    }
    try {
        orl::InspectModel model;
        model.SetAcquisition(orl::io::Open(folder));
        model.Update();
        const benchview::VendorProcessing vendor = benchview::StoredOrDefault(model);
        model.SetProcessing(vendor.params);
        model.SetPhase(vendor.phase);
        model.UpdateSpectrum();
        QImage image(size, QImage::Format_RGB32);
        orl::RenderScratch scratch;
        benchview::PaintSpectrum(model, image, scratch);
        if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "spectrum_picture: could not write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: %zu bins, ph0 %.2f, ph1 %.2f, group delay %.4f points removed, %s processing\n",
                    argv[2], model.Spectrum().size(), vendor.phase.zeroDeg, vendor.phase.firstDeg,
                    vendor.params.groupDelayPoints, vendor.stored ? "stored" : "default");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spectrum_picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
