// What the window layouts share: the fonts by face and pixel height, and the
// makers of labels, buttons and edits at client positions. The layouts
// themselves live beside their windows (dwell/dwlayouts.h,
// shell/mainlayout.h); each window class keeps its form as the member `ui`
// and reaches its controls through it (ui.OKBtn, ui.dwvalue, ...).
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace orl {

// A font by face name, character height in pixels and weight. Faces missing
// on this system resolve through the font configuration (Times New Roman to
// a metric-compatible serif, the Japanese UI face to a Japanese font).
QFont FormFont(const QString& face, int pixelHeight, bool bold = false);

inline const QString kTimesNewRoman = QStringLiteral("Times New Roman");
// The main window's face: "MS PGothic" spelled in full-width letters.
inline const QString kMainWindowFace = QString::fromUtf8("ＭＳ Ｐゴシック");

// Controls placed at client pixels (left, top, width, height) of `parent`.
// A label sizes itself to its text when the face renders wider than the
// designed one.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height,
                  const QFont& font);
QPushButton* MakeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                        int height, const QFont& font);
QLineEdit* MakeEdit(QWidget* parent, const QString& text, int left, int top, int width, int height,
                    const QFont& font);

}  // namespace orl
