// Program start-up: the three windows, created in order and living until the
// end of the run; or, with --inspect, the inspect window alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dwell/dwdialog.h"
#include "dwell/dwsetting.h"
#include "forms/appstate.h"
#include "shell/mainwindow.h"

namespace orl {

struct Windows {
    std::unique_ptr<TMain_Form> Main_Form;
    std::unique_ptr<TDWinput> DWinput;
    std::unique_ptr<Tdwsetdialog> dwsetdialog;

    Windows() = default;
    Windows(Windows&&) = default;
    Windows& operator=(Windows&&) = default;
    // The dialogs go first: the main window's close has already run.
    ~Windows() {
        dwsetdialog.reset();
        DWinput.reset();
        Main_Form.reset();
    }
};

// Creates the main window (its FormCreate applies the stored settings), the
// hidden prompt, and the hidden mode window (its FormCreate reads the stored
// mode and gives dwtime its first value). Errors of the creation handlers are
// reported and creation goes on.
Windows CreateWindows(AppState& state);

// What the command line asks for beyond --help and --version: with
// "--inspect", the inspect window alone, on the paths that follow it (files
// or experiment folders; after "--" every argument is a path). Without it
// every argument is ignored, as always.
struct InspectRequest {
    bool inspect = false;
    std::vector<std::string> paths;
};
InspectRequest ParseInspectRequest(int argc, const char* const argv[]);

// Runs the inspect window alone until it is closed: it opens the first path
// (the others are named on standard error as not opened), and its settings
// are stored when it closes. Returns the event loop's exit code.
int RunInspectWindow(AppState& state, const std::vector<std::string>& paths);

}  // namespace orl
