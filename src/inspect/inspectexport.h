// Export of the inspect plot: PNG, SVG and PDF pictures of what a painter
// callback draws, and text (CSV) files. Every file is written whole through
// ReplaceFile: a failed export leaves the old file. Failures raise
// ExportError with an English sentence that names the file.
#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/apperror.h"

class QPainter;
class QRect;

namespace orl {

class ExportError : public AppError {
public:
    using AppError::AppError;
};

// Paints the picture into the given rectangle.
using PaintFn = std::function<void(QPainter&, const QRect&)>;

void ExportPng(const QString& path, QSize size, const PaintFn& paint);
// Every font in the SVG falls back on the generic "sans-serif"
// (font-family="'Sans Serif', sans-serif").
void ExportSvg(const QString& path, QSize size, const PaintFn& paint);
// One page of exactly `size` points (1 pixel = 1 point).
void ExportPdf(const QString& path, QSize size, const PaintFn& paint);
void ExportText(const QString& path, std::string_view text);

}  // namespace orl
