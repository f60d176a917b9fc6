// Orlinde: shows a free induction decay read from a text file and writes it
// out again as a two-column time series.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "dsp/fftwisdom.h"
#include "forms/appicon.h"
#include "orlinde_version.h"
#include "shell/startup.h"

namespace {

const char kHelp[] =
    "usage: orlinde [--help | --version]\n"
    "       orlinde --inspect [--] PATH...\n"
    "\n"
    "Shows a free induction decay read from a text file and writes it out again\n"
    "as a two-column \".1r\" time series. Without --inspect every other argument\n"
    "is ignored.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "  --inspect   open the inspect window alone on PATH: a data file (text,\n"
    "              JCAMP-DX, JEOL Delta) or an experiment folder (Bruker, Varian\n"
    "              .fid); of several paths the first is opened\n"
    "\n"
    "Settings: orlinde.ini beside the executable when its directory is the user's\n"
    "own and takes writes (a build directory); for an installed program (under\n"
    "/usr, /usr/local, /bin, /sbin, /lib or /opt, or in a directory of another\n"
    "user) $XDG_CONFIG_HOME/orlinde/orlinde.ini (~/.config/orlinde/orlinde.ini\n"
    "when XDG_CONFIG_HOME is unset).\n";

}  // namespace

int main(int argc, char* argv[]) {
    // These two answer without a window (and without a display).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("orlinde " ORLINDE_VERSION);
            return 0;
        }
    }
    // SIGINT and SIGTERM remove the temporary files and folders in use (a
    // file being saved, a zip file being read) before the program ends.
    orl::RemoveTempFileOnTermSignals();
    const orl::InspectRequest request = orl::ParseInspectRequest(argc, argv);
    // The windows take no arguments: only the program's name reaches Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    orl::SetDesktopIdentity();
    // Numbers typed in microseconds use the locale's decimal separator.
    std::setlocale(LC_ALL, "");

    // Measured FFT plans for large spectra, with FFTW's wisdom kept in the
    // user's cache directory.
    orl::dsp::MeasuredFftOptions fft;
    fft.wisdomFile = orl::dsp::LocateFftWisdomFile();
    fft.loadLater = true;
    orl::dsp::EnableMeasuredFft(fft);

    orl::AppState state;
    state.PixelsPerInch = orl::DisplayPixelsPerInch();
    if (request.inspect) return orl::RunInspectWindow(state, request.paths);
    orl::Windows windows = orl::CreateWindows(state);
    windows.Main_Form->show();
    return QApplication::exec();
}
