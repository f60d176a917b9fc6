#include "dwell/dwdialog.h"

#include "dwell/dwconvert.h"
#include "forms/appstate.h"

namespace orl {

TDWinput::TDWinput(AppState& state)
    : TModalForm(Ui_DWinput::kClientWidth, Ui_DWinput::kClientHeight), state_(state) {
    setObjectName(QStringLiteral("DWinput"));
    Ui_DWinput ui;
    ui.setupUi(this);
    OKBtn = ui.OKBtn;
    CancelBtn = ui.CancelBtn;
    Bevel1 = ui.Bevel1;
    DWedit = ui.DWedit;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    BindButtons(OKBtn, [this] { OKBtnClick(); }, CancelBtn, [this] { CancelBtnClick(); });
    state_.DWinput = this;
}

void TDWinput::OKBtnClick() { state_.dwtime = MicrosecondsToSeconds(ToStd(DWedit->text())); }

void TDWinput::CancelBtnClick() { state_.DWCancelled = true; }

}  // namespace orl
