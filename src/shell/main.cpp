// Orlinde: shows a free induction decay read from a text file and writes it
// out again as a two-column time series.
#include <QApplication>

#include <clocale>

#include "shell/startup.h"

int main(int, char* argv[]) {
    // The program takes no arguments: only its name reaches Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Numbers typed in microseconds use the locale's decimal separator.
    std::setlocale(LC_ALL, "");

    orl::AppState state;
    state.PixelsPerInch = orl::DisplayPixelsPerInch();
    orl::Windows windows = orl::CreateWindows(state);
    windows.Main_Form->show();
    return QApplication::exec();
}
