// The program's start-up as main.cpp does it (three windows, settings read,
// main window shown), instrumented for the start-up figures: prints the
// monotonic time of the main window's first expose. With a data file as its
// argument it then opens and draws that file in the fixed-value mode (no
// prompt) before quitting, for the peak-memory figure.
#include <QApplication>

#include <clocale>
#include <cstdio>

#include "expose_probe.h"
#include "forms/errorbox.h"
#include "shell/startup.h"

int main(int argc, char* argv[]) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::setlocale(LC_ALL, "");
    const QString dataFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    orl::AppState state;
    state.PixelsPerInch = orl::DisplayPixelsPerInch();
    orl::Windows windows = orl::CreateWindows(state);
    windows.Main_Form->show();
    ExposeProbe probe(windows.Main_Form->windowHandle(), [&] {
        if (!dataFile.isEmpty()) {
            windows.dwsetdialog->ui.howtoinput->SetItemIndex(1);
            windows.Main_Form->OpenDialog1.Runner = [&](orl::TOpenDialog& d) {
                d.FileName = dataFile;
                return true;
            };
            orl::Guarded([&] { windows.Main_Form->OpenFileClick(); });
            windows.Main_Form->repaint();
            std::printf("drawn %d values\n", int(state.FID.FIDCount));
        }
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
