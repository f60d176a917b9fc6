#include "dwell/dwsetting.h"

#include <QGuiApplication>
#include <QScreen>

#include "data/dwconvert.h"
#include "forms/appstate.h"
#include "forms/errorbox.h"
#include "forms/windowframe.h"

namespace orl {

Tdwsetdialog::Tdwsetdialog(AppState& state)
    : TModalForm(Ui_dwsetdialog::kClientWidth, Ui_dwsetdialog::kClientHeight), state_(state) {
    setObjectName(QStringLiteral("dwsetdialog"));
    ui.setupUi(this);
    BindButtons(ui.OKBtn, [this] { OKBtnClick(); }, ui.CancelBtn, [this] { CancelBtnClick(); });
    connect(ui.howtoinput, &TRadioGroup::Click, this,
            [this] { Guarded([this] { howtoinputClick(); }); });
    state_.dwsetdialog = this;
    Guarded([this] { FormCreate(); });
}

void Tdwsetdialog::FormCreate() {
    {
        SettingsBatch batch(state_);
        ui.howtoinput->SetItemIndex(batch.Ini().ReadInteger("Input", "how to", 0));
        ui.dwvalue->setText(ToQt(batch.Ini().ReadString("Input", "dw value", "4.0")));
    }
    state_.dwtime = MicrosecondsToSeconds(ToStd(ui.dwvalue->text()));
}

void Tdwsetdialog::howtoinputClick() { ui.dwvalue->setEnabled(ui.howtoinput->ItemIndex() == 1); }

void Tdwsetdialog::FormShow() {
    state_.SavedDwText = ui.dwvalue->text();
    state_.SavedHowTo = ui.howtoinput->ItemIndex();
}

void Tdwsetdialog::OKBtnClick() {
    if (ui.howtoinput->ItemIndex() == 1)
        state_.dwtime = MicrosecondsToSeconds(ToStd(ui.dwvalue->text()));
    state_.DWCancelled = false;
}

void Tdwsetdialog::CancelBtnClick() {
    ui.dwvalue->setText(state_.SavedDwText);
    if (state_.SavedHowTo != ui.howtoinput->ItemIndex())
        ui.howtoinput->SetItemIndex(state_.SavedHowTo);
    state_.DWCancelled = false;
}

void Tdwsetdialog::PlaceForShowing(bool firstShowing) {
    // Centred on the screen the first time; later showings keep the place
    // the window had when it was last hidden.
    if (!firstShowing) return;
    const QMargins frame = FrameMargins();
    Centre(frame);
    // A window manager frames the window only once it is mapped; until then
    // the frame is unknown and the window is centred by its client area. It
    // is centred again as soon as the frame is known: when the window has
    // been placed (moved by its frame), shown or activated.
    centrePending_ = frame.isNull();
}

QMargins Tdwsetdialog::FrameMargins() const { return WindowFrameMargins(*this); }

void Tdwsetdialog::Centre(const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize outer = OuterSizeAround(size(), frame);
    const QRect area = screen->geometry();
    const int left = std::max(0, (area.width() - outer.width()) / 2);
    const int top = std::max(0, (area.height() - outer.height()) / 2);
    if (frame.isNull()) {
        // Frame unknown: the position is the frame's, wherever the window
        // system puts the client area inside it.
        move(left, top);
    } else {
        setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), size()));
    }
}

void Tdwsetdialog::CentreOnceFramed() {
    if (!centrePending_ || !isVisible()) return;
    const QMargins frame = FrameMargins();
    if (frame.isNull()) return;
    centrePending_ = false;
    Centre(frame);
}

void Tdwsetdialog::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    CentreOnceFramed();
}

void Tdwsetdialog::moveEvent(QMoveEvent* event) {
    TModalForm::moveEvent(event);
    CentreOnceFramed();
}

void Tdwsetdialog::resizeEvent(QResizeEvent* event) {
    TModalForm::resizeEvent(event);
    CentreOnceFramed();
}

void Tdwsetdialog::changeEvent(QEvent* event) {
    TModalForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) CentreOnceFramed();
}

void Tdwsetdialog::hideEvent(QHideEvent* event) {
    // Whatever the frame, a later showing keeps the place of this one.
    centrePending_ = false;
    TModalForm::hideEvent(event);
}

}  // namespace orl
