// Control layout of the main window: caption, font, positions and sizes in
// client pixels.
#pragma once

#include <QPushButton>
#include <QToolButton>

#include "forms/widgets.h"

namespace orl {

// The main window: design bounds 260, 110, 448 x 367 (outer), caption
// "Orlinde".
struct Ui_Main_Form {
    TBevel* FID_Bevel = nullptr;
    TImage* Imagfid = nullptr;
    QToolButton* OpenFile = nullptr;
    QToolButton* SaveFile = nullptr;
    QPushButton* dwset = nullptr;

    static constexpr int kDesignLeft = 260, kDesignTop = 110;
    static constexpr int kDesignWidth = 448, kDesignHeight = 367;

    void setupUi(QWidget* form);
};

}  // namespace orl
