// The dwell-time prompt DWinput: asks for the dwell time in microseconds
// each time a data set is opened in the mode "Input dw each time".
#pragma once

#include "dwell/dwlayouts.h"
#include "forms/modalform.h"

namespace orl {

struct AppState;

class TDWinput : public TModalForm {
    Q_OBJECT
public:
    explicit TDWinput(AppState& state);

    // The controls: OKBtn, CancelBtn, DWedit and the frame and unit labels.
    Ui_DWinput ui;

    // OK: the typed microseconds into dwtime.
    void OKBtnClick();
    // Cancel: DWCancelled := true.
    void CancelBtnClick();

private:
    AppState& state_;
};

}  // namespace orl
