// The dwell-time prompt DWinput: asks for the dwell time in microseconds
// each time a data set is opened in the mode "Input dw each time".
#pragma once

#include "forms/layouts.h"
#include "forms/modalform.h"

namespace orl {

struct AppState;

class TDWinput : public TModalForm {
    Q_OBJECT
public:
    explicit TDWinput(AppState& state);

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TBevel* Bevel1;
    QLineEdit* DWedit;
    QLabel* Label1;
    QLabel* Label2;

    // OK: the typed microseconds into dwtime.
    void OKBtnClick();
    // Cancel: DWCancelled := true.
    void CancelBtnClick();

private:
    AppState& state_;
};

}  // namespace orl
