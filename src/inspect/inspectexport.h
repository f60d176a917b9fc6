// Export of the inspect plot: PNG, SVG and PDF pictures of what a painter
// callback draws, and text (CSV) files; the table of these kinds that the
// window's File menu, its file dialog and its export follow. Every file is written through
// ReplaceFile (text piece by piece): a failed export leaves the old file, and a symbolic link
// at the name chosen is refused, never written through. Failures raise ExportError with an
// English sentence that names the file.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <span>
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
// The bytes ExportPng, ExportSvg and ExportPdf write, for a caller that
// stores them itself. PngBytes gives an empty array when the picture cannot
// be encoded.
QByteArray PngBytes(QSize size, const PaintFn& paint);
QByteArray SvgBytes(QSize size, const PaintFn& paint);
QByteArray PdfBytes(QSize size, const PaintFn& paint);
// One page of exactly `size` points (1 pixel = 1 point).
void ExportPdf(const QString& path, QSize size, const PaintFn& paint);
void ExportText(const QString& path, std::string_view text);

// Hands the next piece of a text to the file; false once writing failed.
using TextPut = std::function<bool(std::string_view)>;
// Writes a whole text, piece by piece, through `put`.
using TextWriter = std::function<void(const TextPut& put)>;
// The text `write` gives, written piece by piece without being whole in
// memory. An exception from `write` leaves the old file and is passed on.
void ExportText(const QString& path, const TextWriter& write);

// What an export of the view is made of: the picture's size and painting,
// and the writer of the view's text (CSV), asked for with the file's path
// for its messages (and raising ExportError when there is no text).
struct ExportSource {
    QSize size;
    PaintFn paint;
    std::function<TextWriter(const QString& path)> text;
};

// One kind of export: the file suffix that names it ("png"), the File menu
// entry with its accelerator, the file dialog's filter, and the writer.
struct ExportKind {
    const char* suffix;
    const char* menuText;  // UTF-8
    const char* filter;
    void (*write)(const QString& path, const ExportSource& source);
};

// PNG, SVG, PDF and CSV, in the File menu's order.
std::span<const ExportKind> ExportKinds();
// The kind of this suffix; null when there is none.
const ExportKind* FindExportKind(const QString& suffix);

}  // namespace orl
