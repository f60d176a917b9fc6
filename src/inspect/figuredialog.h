// The dialog of File ▸ Export Figure…: the file and its format, the page's
// size in millimetres, the PNG's DPI, the title, the font size and what the
// figure shows. The choices are kept for the next figure of the session
// (and for Edit ▸ Copy Figure).
#pragma once

#include <QDialog>
#include <QString>

#include "inspect/figure.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace orl {

class TFigureDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from `options`; the file name from `path` (its suffix sets the
    // format).
    TFigureDialog(QWidget* parent, const FigureOptions& options, const QString& path);

    FigureOptions Options() const;
    QString Path() const;

private:
    void Browse();
    void PathEdited();
    void FormatChosen();

    QLineEdit* path_ = nullptr;
    QComboBox* format_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QSpinBox* dpi_ = nullptr;
    QLineEdit* title_ = nullptr;
    QDoubleSpinBox* font_ = nullptr;
    QCheckBox* peaks_ = nullptr;
    QCheckBox* integrals_ = nullptr;
    QCheckBox* params_ = nullptr;
    QCheckBox* yAxis_ = nullptr;
};

// The options of the session's last figure (defaults before the first);
// the title is the data set's own unless one was typed for this data set.
FigureOptions& LastFigureOptions();

}  // namespace orl
