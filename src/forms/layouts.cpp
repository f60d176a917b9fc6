/*
 * Creates the windows' labels, buttons and edits at fixed pixel positions, and the fonts they use.
 * Each control is made as a child of `parent`, so the parent deletes it and the returned pointer
 * must not outlive it.
 */
#include "forms/layouts.h"

namespace orl {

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

QFont FormFont(const QString& face, int pixelHeight, bool bold) {
    QFont font(face);
    if (face == kTimesNewRoman) {
        // setFamilies replaces the family given to the constructor, so the face itself has to come
        // first again; the later names are tried only when it is missing.
        font.setFamilies({face, QStringLiteral("Liberation Serif")});
        font.setStyleHint(QFont::Serif);
    } else if (face == kMainWindowFace) {
        font.setFamilies({face, QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    }
    // Pixels rather than points, so the text keeps its height relative to the pixel positions of
    // the controls whatever the display's dpi.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

}  // namespace orl
