/*
 * Fills a form from a FigureOptions and a path, and reads the widgets back into a FigureOptions
 * and a trimmed path when asked. The widgets hold the dialog's whole state; nothing here writes a
 * file or changes the session's options. File name and format follow each other: PathEdited picks
 * the format from the suffix, FormatChosen rewrites the suffix from the format. This cannot go
 * round in circles, because setText does not emit textEdited and FormatChosen returns once the two
 * agree.
 */
#include "inspect/figuredialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace orl {

// The one instance lives until the program ends and is handed out by reference, so what a caller
// assigns to it is what the next caller finds.
FigureOptions& LastFigureOptions() {
    static FigureOptions options;
    return options;
}

TFigureDialog::TFigureDialog(QWidget* parent, const FigureOptions& o, const QString& path)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export Figure"));
    auto* form = new QFormLayout;

    path_ = new QLineEdit(path, this);
    path_->setObjectName(QStringLiteral("figurePath"));
    auto* browse = new QPushButton(QStringLiteral("&Browse…"), this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(path_, 1);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("&File:"), fileRow);

    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("figureFormat"));
    format_->addItem(QStringLiteral("PDF (vector)"), static_cast<int>(FigureFormat::kPdf));
    format_->addItem(QStringLiteral("SVG (vector)"), static_cast<int>(FigureFormat::kSvg));
    format_->addItem(QStringLiteral("PNG (pixels)"), static_cast<int>(FigureFormat::kPng));
    // A known suffix in `path` wins over o.format: with "a.svg" and kPdf in the options the box
    // starts at SVG. findData looks the entry up by its enum value, so the items may be reordered
    // freely.
    format_->setCurrentIndex(
        format_->findData(static_cast<int>(FigureFormatOf(path).value_or(o.format))));
    form->addRow(QStringLiteral("F&ormat:"), format_);

    const auto mmBox = [this](double value) {
        auto* box = new QDoubleSpinBox(this);
        // The range must be set before the value, which the box clamps to it: a new QDoubleSpinBox
        // ends at 99.99 and would cut a width of 160 mm.
        box->setRange(kFigureMinMm, kFigureMaxMm);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" mm"));
        box->setValue(value);
        return box;
    };
    width_ = mmBox(o.widthMm);
    width_->setObjectName(QStringLiteral("figureWidth"));
    height_ = mmBox(o.heightMm);
    height_->setObjectName(QStringLiteral("figureHeight"));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(width_);
    sizeRow->addWidget(height_);
    form->addRow(QStringLiteral("&Size (w × h):"), sizeRow);

    dpi_ = new QSpinBox(this);
    dpi_->setObjectName(QStringLiteral("figureDpi"));
    dpi_->setRange(static_cast<int>(kFigureMinDpi), static_cast<int>(kFigureMaxDpi));
    dpi_->setSuffix(QStringLiteral(" dpi"));
    // The box holds whole numbers; rounding keeps 299.9 from becoming 299, as a bare cast would
    // make it.
    dpi_->setValue(static_cast<int>(std::lround(o.dpi)));
    form->addRow(QStringLiteral("&Resolution (PNG):"), dpi_);

    title_ = new QLineEdit(o.title, this);
    title_->setObjectName(QStringLiteral("figureTitle"));
    title_->setPlaceholderText(QStringLiteral("none"));
    form->addRow(QStringLiteral("&Title:"), title_);

    font_ = new QDoubleSpinBox(this);
    font_->setObjectName(QStringLiteral("figureFont"));
    font_->setRange(kFigureMinPt, kFigureMaxPt);
    font_->setDecimals(1);
    font_->setSingleStep(0.5);
    font_->setSuffix(QStringLiteral(" pt"));
    font_->setValue(o.fontPt);
    form->addRow(QStringLiteral("Font si&ze:"), font_);

    const auto check = [this](const QString& text, bool on, const char* name) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QLatin1String(name));
        box->setChecked(on);
        return box;
    };
    peaks_ = check(QStringLiteral("&Peak labels"), o.peakLabels, "figurePeaks");
    integrals_ =
        check(QStringLiteral("&Integral curves and values"), o.integrals, "figureIntegrals");
    params_ = check(QStringLiteral("P&arameter box"), o.parameters, "figureParameters");
    yAxis_ = check(QStringLiteral("&Intensity axis"), o.yAxis, "figureYAxis");
    auto* shows = new QVBoxLayout;
    for (QCheckBox* box : {peaks_, integrals_, params_, yAxis_}) shows->addWidget(box);
    form->addRow(QStringLiteral("Show:"), shows);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Export"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The connections come after the widgets are filled, so setting the first format above called
    // no slot; the FormatChosen call at the end makes up for it, setting the DPI box's state and
    // the path's suffix.
    connect(browse, &QPushButton::clicked, this, &TFigureDialog::Browse);
    // textEdited reports the user's typing but not setText, so the suffix FormatChosen writes does
    // not come back through PathEdited.
    connect(path_, &QLineEdit::textEdited, this, &TFigureDialog::PathEdited);
    connect(format_, &QComboBox::currentIndexChanged, this, &TFigureDialog::FormatChosen);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // With a blank file name the button does nothing and the dialog stays open.
        if (!path_->text().trimmed().isEmpty()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    FormatChosen();
}

// Starts from the defaults and overwrites each field, so a field added to FigureOptions needs a
// line here or the user's choice is lost.
FigureOptions TFigureDialog::Options() const {
    FigureOptions o;
    o.format = static_cast<FigureFormat>(format_->currentData().toInt());
    o.widthMm = width_->value();
    o.heightMm = height_->value();
    o.dpi = dpi_->value();
    o.title = title_->text();
    o.fontPt = font_->value();
    o.peakLabels = peaks_->isChecked();
    o.integrals = integrals_->isChecked();
    o.parameters = params_->isChecked();
    o.yAxis = yAxis_->isChecked();
    return o;
}

QString TFigureDialog::Path() const { return path_->text().trimmed(); }

void TFigureDialog::Browse() {
    QFileDialog dialog(this, QStringLiteral("Export Figure"), QFileInfo(Path()).absolutePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const FigureFormat format = static_cast<FigureFormat>(format_->currentData().toInt());
    // Added by the file dialog to a name typed without a suffix, so "fig" comes back as "fig.pdf"
    // while PDF is chosen.
    dialog.setDefaultSuffix(FigureSuffix(format));
    dialog.setNameFilters(
        {QStringLiteral("Figures (*.pdf *.svg *.png)"), QStringLiteral("All files (*)")});
    if (!Path().isEmpty()) dialog.selectFile(Path());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    path_->setText(dialog.selectedFiles().constFirst());
    // setText emits no textEdited, so the format has to be matched to the picked file by hand.
    PathEdited();
}

void TFigureDialog::PathEdited() {
    // An unknown or half-typed suffix such as ".pn" leaves the format alone. A change of index
    // runs FormatChosen, which then finds suffix and format in agreement and keeps the text as
    // typed.
    if (const auto format = FigureFormatOf(Path()))
        format_->setCurrentIndex(format_->findData(static_cast<int>(*format)));
}

void TFigureDialog::FormatChosen() {
    const FigureFormat format = static_cast<FigureFormat>(format_->currentData().toInt());
    dpi_->setEnabled(format == FigureFormat::kPng);
    // The file's suffix follows the format chosen.
    const QString path = Path();
    // An empty path stays empty rather than turning into a bare ".pdf".
    if (path.isEmpty() || FigureFormatOf(path) == format) return;
    const QFileInfo info(path);
    // Only a known figure suffix is cut off, with its dot: "a/fig.png" has 9 characters, keeps 9 -
    // 3 - 1 = 5 and becomes "a/fig.svg". Any other ending counts as part of the name, so "run.2"
    // becomes "run.2.svg".
    const QString base =
        FigureFormatOf(path) ? path.left(path.size() - info.suffix().size() - 1) : path;
    path_->setText(base + QLatin1Char('.') + FigureSuffix(format));
}

}  // namespace orl
