/*
 * Creates the windows of a normal run, or runs the inspect window alone on paths taken from the
 * command line.
 */
#include "shell/startup.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

#include "forms/appicon.h"
#include "forms/errorbox.h"
#include "inspect/inspectwindow.h"

namespace orl {

Windows CreateWindows(AppState& state) {
    Windows w;
    // FormCreate runs inside this constructor, before either dialog exists, so it must not use
    // them.
    w.Main_Form = std::make_unique<TMain_Form>(state);
    w.Main_Form->setWindowIcon(AppIcon());
    w.DWinput = std::make_unique<TDWinput>(state);
    w.dwsetdialog = std::make_unique<Tdwsetdialog>(state);
    return w;
}

InspectRequest ParseInspectRequest(int argc, const char* const argv[]) {
    InspectRequest r;
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!onlyPaths && std::strcmp(a, "--inspect") == 0) {
            r.inspect = true;
        } else if (!onlyPaths && std::strcmp(a, "--") == 0) {
            onlyPaths = true;
        } else if (onlyPaths || a[0] != '-' || a[1] == '\0') {
            // A lone "-" counts as a path, while other dashed arguments before "--" are skipped:
            // "--inspect -x a -- -b" gives the paths a and -b.
            r.paths.emplace_back(a);
        }
    }
    if (!r.inspect) r.paths.clear();
    return r;
}

int RunInspectWindow(AppState& state, const std::vector<std::string>& paths) {
    TInspectWindow window(state);
    // Alone, it is the program: closing it ends the run.
    window.setAttribute(Qt::WA_QuitOnClose, true);
    window.show();
    for (std::size_t i = 1; i < paths.size(); ++i)
        std::fprintf(stderr, "orlinde: only the first data set is opened; not opened: %s\n", paths[i].c_str());
    // An error in opening is caught here, so the event loop still starts with the window shown.
    if (!paths.empty()) Guarded([&] { window.OpenFile(QFile::decodeName(QByteArray::fromStdString(paths.front()))); });
    const int code = QApplication::exec();
    // The window object outlives the event loop, so its settings can still be read after it was
    // closed.
    Guarded([&] {
        SettingsBatch batch(state);
        window.WriteSettings(batch.Ini());
        batch.Commit();
    });
    return code;
}

}  // namespace orl
