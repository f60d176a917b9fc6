// Control layouts of the three windows: captions, fonts, positions and sizes.
// Positions are client pixels, font sizes character heights in pixels. Each
// window class keeps its form as the member `ui` and reaches its controls
// through it (ui.OKBtn, ui.dwvalue, ...).
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include "forms/widgets.h"

namespace orl {

// A font by face name, character height in pixels and weight. Faces missing
// on this system resolve through the font configuration (Times New Roman to
// a metric-compatible serif, the Japanese UI face to a Japanese font).
QFont FormFont(const QString& face, int pixelHeight, bool bold = false);

inline const QString kTimesNewRoman = QStringLiteral("Times New Roman");
// The main window's face: "MS PGothic" spelled in full-width letters.
inline const QString kMainWindowFace = QString::fromUtf8("ＭＳ Ｐゴシック");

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
