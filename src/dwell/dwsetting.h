// The dwell-time mode window dwsetdialog: chooses between a prompt at each
// open (index 0) and a fixed value (index 1); index -1 selects nothing.
#pragma once

#include "forms/layouts.h"
#include "forms/modalform.h"

namespace orl {

struct AppState;

class Tdwsetdialog : public TModalForm {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate (errors reported).
    explicit Tdwsetdialog(AppState& state);

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TBevel* Bevel1;
    TRadioGroup* howtoinput;
    QLabel* Label1;
    QLineEdit* dwvalue;
    QLabel* Label2;
    QLabel* Label3;

    // The mode: the index of howtoinput.
    int ItemIndex() const { return howtoinput->ItemIndex(); }

    void FormCreate();
    void howtoinputClick();
    void OKBtnClick();
    void CancelBtnClick();
    void FormShow() override;

protected:
    void PlaceForShowing(bool firstShowing) override;

private:
    AppState& state_;
};

}  // namespace orl
