/*
 * Builds the controls of the two dwell-time windows at fixed pixel positions. Each setupUi makes
 * the widgets as children of the form, stores them in the struct's pointers and then chains the
 * tab order; what the buttons do is bound afterwards by the window classes.
 */
#include "dwell/dwlayouts.h"

#include "forms/layouts.h"

namespace orl {

namespace {

// The Greek small letter mu of the unit "µs", in a bold serif face (the
// Symbol face that would draw "m" as mu is not available here).
const QString kMu = QString(QChar(0x03BC));

}  // namespace

void Ui_DWinput::setupUi(QWidget* form) {
    form->setWindowTitle(QStringLiteral("DW time"));
    form->setFont(FormFont(kTimesNewRoman, 12));

    const QFont buttonFont = FormFont(kTimesNewRoman, 13, true);
    const QFont unitFont = FormFont(kTimesNewRoman, 19, true);
    OKBtn = MakeButton(form, QStringLiteral("OK"), 12, 75, 60, 25, buttonFont);
    CancelBtn = MakeButton(form, QStringLiteral("Cancel"), 78, 75, 60, 25, buttonFont);
    // Made before the edit field and labels it surrounds, as Qt stacks later siblings on top.
    Bevel1 = new TBevel(TBevel::Shape::LoweredFrame, form);
    Bevel1->setGeometry(10, 8, 127, 60);
    DWedit = MakeEdit(form, QStringLiteral("20.0"), 34, 24, 60, 31, FormFont(kTimesNewRoman, 24));
    Label1 = MakeLabel(form, kMu, 99, 30, 14, 23, unitFont);
    Label2 = MakeLabel(form, QStringLiteral("s"), 115, 32, 8, 22, unitFont);

    // Each call puts the second widget after the first, so the pairs must run in chain order: OK,
    // Cancel, edit field.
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
    // Tdwsetdialog::FormCreate replaces this text with the stored setting, whose default is also
    // "4.0".
    dwvalue = MakeEdit(form, QStringLiteral("4.0"), 64, 125, 70, 35, FormFont(kTimesNewRoman, 24));
    // Matches the prompt mode (index 0); howtoinputClick enables the field when index 1 is chosen.
    dwvalue->setEnabled(false);
    Label2 = MakeLabel(form, kMu, 139, 134, 14, 23, unitFont);
    Label3 = MakeLabel(form, QStringLiteral("s"), 155, 136, 8, 22, unitFont);

    QWidget::setTabOrder(OKBtn, CancelBtn);
    // The radio buttons are linked one by one, so the chain passes through both before the value
    // field.
    QWidget::setTabOrder(CancelBtn, howtoinput->Item(0));
    QWidget::setTabOrder(howtoinput->Item(0), howtoinput->Item(1));
    QWidget::setTabOrder(howtoinput->Item(1), dwvalue);
}

}  // namespace orl
