#include "dwell/dwsetting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "dwell/dwconvert.h"
#include "shell/appstate.h"
#include "shell/errorbox.h"

namespace orl {

Tdwsetdialog::Tdwsetdialog(AppState& state)
    : TModalForm(Ui_dwsetdialog::kClientWidth, Ui_dwsetdialog::kClientHeight), state_(state) {
    setObjectName(QStringLiteral("dwsetdialog"));
    Ui_dwsetdialog ui;
    ui.setupUi(this);
    OKBtn = ui.OKBtn;
    CancelBtn = ui.CancelBtn;
    Bevel1 = ui.Bevel1;
    howtoinput = ui.howtoinput;
    Label1 = ui.Label1;
    dwvalue = ui.dwvalue;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    BindButtons(OKBtn, [this] { OKBtnClick(); }, CancelBtn, [this] { CancelBtnClick(); });
    connect(howtoinput, &TRadioGroup::Click, this, [this] { Guarded([this] { howtoinputClick(); }); });
    state_.dwsetdialog = this;
    Guarded([this] { FormCreate(); });
}

void Tdwsetdialog::FormCreate() {
    {
        SettingsBatch batch(state_);
        howtoinput->SetItemIndex(batch.Ini().ReadInteger("Input", "how to", 0));
        dwvalue->setText(ToQt(batch.Ini().ReadString("Input", "dw value", "4.0")));
    }
    state_.dwtime = MicrosecondsToSeconds(ToStd(dwvalue->text()));
}

void Tdwsetdialog::howtoinputClick() { dwvalue->setEnabled(howtoinput->ItemIndex() == 1); }

void Tdwsetdialog::FormShow() {
    state_.SavedDwText = dwvalue->text();
    state_.SavedHowTo = howtoinput->ItemIndex();
}

void Tdwsetdialog::OKBtnClick() {
    if (howtoinput->ItemIndex() == 1) state_.dwtime = MicrosecondsToSeconds(ToStd(dwvalue->text()));
    state_.DWCancelled = false;
}

void Tdwsetdialog::CancelBtnClick() {
    dwvalue->setText(state_.SavedDwText);
    if (state_.SavedHowTo != howtoinput->ItemIndex()) howtoinput->SetItemIndex(state_.SavedHowTo);
    state_.DWCancelled = false;
}

void Tdwsetdialog::PlaceForShowing(bool firstShowing) {
    // Centred on the screen the first time; later showings keep the place
    // the window had when it was last hidden.
    if (!firstShowing) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The outer size: the client area with the frame the window system puts
    // around it (known once the native window exists).
    winId();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const QRect area = screen->geometry();
    const int left = std::max(0, (area.width() - outer.width()) / 2);
    const int top = std::max(0, (area.height() - outer.height()) / 2);
    move(left, top);
}

}  // namespace orl
