#include "forms/layouts.h"

#include "forms/glyphs.h"

namespace orl {

namespace {

// The Greek small letter mu of the unit "µs", in a bold serif face (the
// Symbol face that would draw "m" as mu is not available here).
const QString kMu = QString(QChar(0x03BC));

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height,
                  const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, height);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 0, 0);
    // Labels size themselves to their text: a face that renders a little
    // wider than the designed one must not cut the caption.
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                        int height, const QFont& font) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, top, width, height);
    button->setFont(font);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, int left, int top, int width, int height,
                    const QFont& font) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(left, top, width, height);
    edit->setFont(font);
    return edit;
}

QToolButton* MakeSpeedButton(QWidget* parent, Glyph glyph, const QString& hint, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setGeometry(left, top, 25, 25);
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

QFont FormFont(const QString& face, int pixelHeight, bool bold) {
    QFont font(face);
    if (face == kTimesNewRoman) {
        font.setFamilies({face, QStringLiteral("Liberation Serif")});
        font.setStyleHint(QFont::Serif);
    } else if (face == kMainWindowFace) {
        font.setFamilies({face, QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    }
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void Ui_Main_Form::setupUi(QWidget* form) {
    form->setWindowTitle(QStringLiteral("Orlinde"));
    form->setFont(FormFont(kMainWindowFace, 12));

    FID_Bevel = new TBevel(TBevel::Shape::LoweredBox, form);
    FID_Bevel->setGeometry(8, 40, 409, 209);
    Imagfid = new TImage(form);
    Imagfid->setGeometry(64, 64, 105, 105);

    OpenFile = MakeSpeedButton(form, Glyph::OpenFile, QStringLiteral("Open File"), 4, 2);
    OpenFile->setFont(FormFont(kTimesNewRoman, 13));
    SaveFile = MakeSpeedButton(form, Glyph::SaveFile, QStringLiteral("Save to \".dt2\" file"), 34, 2);

    dwset = MakeButton(form, QStringLiteral("dw set"), 65, 2, 75, 25, FormFont(kTimesNewRoman, 16, true));
    dwset->setFocus();
}

void Ui_DWinput::setupUi(QWidget* form) {
    form->setWindowTitle(QStringLiteral("DW time"));
    form->setFont(FormFont(kTimesNewRoman, 12));

    const QFont buttonFont = FormFont(kTimesNewRoman, 13, true);
    const QFont unitFont = FormFont(kTimesNewRoman, 19, true);
    OKBtn = MakeButton(form, QStringLiteral("OK"), 12, 75, 60, 25, buttonFont);
    CancelBtn = MakeButton(form, QStringLiteral("Cancel"), 78, 75, 60, 25, buttonFont);
    Bevel1 = new TBevel(TBevel::Shape::LoweredFrame, form);
    Bevel1->setGeometry(10, 8, 127, 60);
    DWedit = MakeEdit(form, QStringLiteral("20.0"), 34, 24, 60, 31, FormFont(kTimesNewRoman, 24));
    Label1 = MakeLabel(form, kMu, 99, 30, 14, 23, unitFont);
    Label2 = MakeLabel(form, QStringLiteral("s"), 115, 32, 8, 22, unitFont);

    QWidget::setTabOrder(OKBtn, CancelBtn);
    QWidget::setTabOrder(CancelBtn, DWedit);
}

void Ui_dwsetdialog::setupUi(QWidget* form) {
    form->setWindowTitle(QStringLiteral("How to Input dw value"));
    form->setFont(FormFont(kTimesNewRoman, 13));

    const QFont buttonFont = FormFont(kTimesNewRoman, 13, true);
    const QFont unitFont = FormFont(kTimesNewRoman, 19, true);
    const QFont groupFont = FormFont(kTimesNewRoman, 16, true);
    OKBtn = MakeButton(form, QStringLiteral("OK"), 31, 180, 75, 25, buttonFont);
    CancelBtn = MakeButton(form, QStringLiteral("Cancel"), 119, 180, 75, 25, buttonFont);
    Bevel1 = new TBevel(TBevel::Shape::LoweredFrame, form);
    Bevel1->setGeometry(8, 8, 209, 161);
    howtoinput = new TRadioGroup(QStringLiteral("How to input.."),
                                 {QStringLiteral("Input dw each time"), QStringLiteral("Use fixed value")},
                                 form);
    howtoinput->setGeometry(24, 16, 177, 81);
    howtoinput->setFont(groupFont);
    Label1 = MakeLabel(form, QStringLiteral("Fixed Default dw value"), 40, 104, 153, 19, groupFont);
    dwvalue = MakeEdit(form, QStringLiteral("4.0"), 64, 125, 70, 35, FormFont(kTimesNewRoman, 24));
    dwvalue->setEnabled(false);
    Label2 = MakeLabel(form, kMu, 139, 134, 14, 23, unitFont);
    Label3 = MakeLabel(form, QStringLiteral("s"), 155, 136, 8, 22, unitFont);

    QWidget::setTabOrder(OKBtn, CancelBtn);
    QWidget::setTabOrder(CancelBtn, howtoinput->Item(0));
    QWidget::setTabOrder(howtoinput->Item(0), howtoinput->Item(1));
    QWidget::setTabOrder(howtoinput->Item(1), dwvalue);
}

}  // namespace orl
