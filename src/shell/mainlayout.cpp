/*
 * Builds the main window's controls as children of the form, so that Qt deletes them with it. The
 * places given here are only the starting layout: the main window later moves the frame in
 * LayoutPlot and the image in MakePlotBitmap, while the buttons keep theirs.
 */
#include "shell/mainlayout.h"

#include "forms/layouts.h"
#include "shell/glyphs.h"

namespace orl {

namespace {

QToolButton* MakeSpeedButton(QWidget* parent, Glyph glyph, const QString& hint, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setGeometry(left, top, 25, 25);
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    // Without a focus policy a click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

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

}  // namespace orl
