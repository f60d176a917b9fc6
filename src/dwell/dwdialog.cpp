/*
 * Ties the prompt's buttons to the shared AppState, where the window also registers itself.
 */
#include "dwell/dwdialog.h"

#include "data/dwconvert.h"
#include "forms/appstate.h"

namespace orl {

TDWinput::TDWinput(AppState& state)
    : TModalForm(Ui_DWinput::kClientWidth, Ui_DWinput::kClientHeight), state_(state) {
    setObjectName(QStringLiteral("DWinput"));
    ui.setupUi(this);
    BindButtons(ui.OKBtn, [this] { OKBtnClick(); }, ui.CancelBtn, [this] { CancelBtnClick(); });
    state_.DWinput = this;
}

// The text is converted only now, on OK; Cancel leaves dwtime as it was.
void TDWinput::OKBtnClick() { state_.dwtime = MicrosecondsToSeconds(ToStd(ui.DWedit->text())); }

void TDWinput::CancelBtnClick() { state_.DWCancelled = true; }

}  // namespace orl
