// The dwell-time mode window dwsetdialog: chooses between a prompt at each
// open (index 0) and a fixed value (index 1); index -1 selects nothing.
#pragma once

#include "dwell/dwlayouts.h"
#include "forms/modalform.h"

namespace orl {

struct AppState;

class Tdwsetdialog : public TModalForm {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate (errors reported).
    explicit Tdwsetdialog(AppState& state);

    // The controls: OKBtn, CancelBtn, howtoinput, dwvalue and the frame and
    // labels.
    Ui_dwsetdialog ui;

    // The mode: the index of howtoinput.
    int ItemIndex() const { return ui.howtoinput->ItemIndex(); }

    void FormCreate();
    void howtoinputClick();
    void OKBtnClick();
    void CancelBtnClick();
    void FormShow() override;

protected:
    void PlaceForShowing(bool firstShowing) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The frame the window system puts around the client area; null while
    // it is not known (before a window manager has framed the window).
    virtual QMargins FrameMargins() const;

private:
    // Centres the window by its outer frame on the primary screen.
    void Centre(const QMargins& frame);
    // Centres once more when the frame becomes known during the first
    // showing.
    void CentreOnceFramed();

    AppState& state_;
    bool centrePending_ = false;
};

}  // namespace orl
