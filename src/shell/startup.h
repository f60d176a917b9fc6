// Program start-up: the three windows, created in order and living until the
// end of the run.
#pragma once

#include <memory>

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

}  // namespace orl
