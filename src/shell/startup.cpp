#include "shell/startup.h"

#include "forms/appicon.h"

namespace orl {

Windows CreateWindows(AppState& state) {
    Windows w;
    w.Main_Form = std::make_unique<TMain_Form>(state);
    w.Main_Form->setWindowIcon(AppIcon());
    w.DWinput = std::make_unique<TDWinput>(state);
    w.dwsetdialog = std::make_unique<Tdwsetdialog>(state);
    return w;
}

}  // namespace orl
