// Control layouts of the two dwell-time windows: captions, fonts, positions
// and sizes in client pixels.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "forms/widgets.h"

namespace orl {

// The dwell-time prompt: caption "DW time", client 151 x 109.
struct Ui_DWinput {
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TBevel* Bevel1 = nullptr;
    QLineEdit* DWedit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    static constexpr int kClientWidth = 151, kClientHeight = 109;

    void setupUi(QWidget* form);
};

// The dwell-time mode window: caption "How to Input dw value", client
// 226 x 214.
struct Ui_dwsetdialog {
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TBevel* Bevel1 = nullptr;
    TRadioGroup* howtoinput = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* dwvalue = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    static constexpr int kClientWidth = 226, kClientHeight = 214;

    void setupUi(QWidget* form);
};

}  // namespace orl
