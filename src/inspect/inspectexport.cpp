/*
 * Draws a plot through a caller's paint function into PNG, SVG or PDF bytes in memory, and puts
 * the finished bytes in place with ReplaceFile. Because drawing comes first, the target is not
 * touched until the whole picture exists. Text is stored the same way or streamed piece by piece
 * through a ReplaceSink. Write failures end in an ExportError naming the path. The table at the
 * end ties each suffix to its menu text, file filter and export function.
 */
#include "inspect/inspectexport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "core/errnotext.h"
#include "core/files.h"
#include "core/numtext.h"

namespace orl {

namespace {

// Does not return: `err` is the error number from the replacing functions, turned into text for
// the exception.
void Fail(const QString& path, int err) {
    throw ExportError("Could not write \"" + path.toStdString() + "\": " + EnglishErrnoText(err, FileAction::kWrite));
}

void Store(const QString& path, std::string_view bytes) {
    // The path is converted to the file system's own 8-bit encoding, so names outside ASCII reach
    // the right file.
    const std::string native = QFile::encodeName(path).toStdString();
    if (const int err = ReplaceFile(native, bytes, NewFileMode())) Fail(path, err);
}

void StoreBuffer(const QString& path, const QByteArray& bytes) {
    // The length is passed along because picture data contains zero bytes, at which a plain C
    // string would end.
    Store(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A font-family value that ends in a generic family: the named one first,
// quoted, then "sans-serif".
QByteArray WithGenericFamily(QByteArray family) {
    family = family.trimmed();
    static const char* const kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"};
    // Without a comma lastIndexOf gives -1, so mid(0) takes the whole value. "Arial, serif" ends
    // in a generic name and is returned as it is.
    const QByteArray last = family.mid(family.lastIndexOf(',') + 1).trimmed().toLower();
    for (const char* g : kGeneric)
        if (last == g) return family;
    if (family.contains(',')) return family + ", sans-serif";
    // Quotes already there are dropped before new ones are added: both Arial and 'Arial' become
    // 'Arial', sans-serif. Single quotes are needed, as the attribute itself is delimited by
    // double ones.
    family.replace('\'', QByteArray());
    if (family.isEmpty()) return "sans-serif";
    return "'" + family + "', sans-serif";
}

// QSvgGenerator names only a font's first family, which a viewer without
// that family replaces by its own default (often a serif face): every
// font-family attribute gets the generic "sans-serif" to fall back on.
QByteArray WithGenericFamilies(const QByteArray& svg) {
    static const QByteArray kKey = "font-family=\"";
    QByteArray out;
    out.reserve(svg.size() + svg.size() / 8);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = svg.indexOf(kKey, from);
        if (at < 0) break;
        const qsizetype start = at + kKey.size();
        const qsizetype end = svg.indexOf('"', start);
        // An attribute without its closing quote ends the search; the rest of the text is then
        // copied unchanged below.
        if (end < 0) break;
        out += svg.mid(from, start - from);
        out += WithGenericFamily(svg.mid(start, end - start));
        // Continues at the closing quote, not after it, so that the next piece copied brings the
        // quote along.
        from = end;
    }
    out += svg.mid(from);
    return out;
}

}  // namespace

QByteArray PngBytes(QSize size, const PaintFn& paint) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and this format has no transparency, so the ground must
    // be filled first.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        paint(p, image.rect());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Empty bytes mean the encoding failed; ExportPng turns them into an exception before it
    // touches the file.
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

void ExportPng(const QString& path, QSize size, const PaintFn& paint) {
    const QByteArray bytes = PngBytes(size, paint);
    if (bytes.isEmpty()) throw ExportError("Could not make the PNG picture for \"" + path.toStdString() + "\"");
    StoreBuffer(path, bytes);
}

QByteArray SvgBytes(QSize size, const PaintFn& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // Sizes in the file are in millimetres: at 96 dpi they come out as the
    // plot's pixels in a browser.
    svg.setResolution(96);
    // The view box keeps the drawing's units equal to pixels while the size is given in
    // millimetres: a width of 960 is 960 units and 960 / 96 * 25.4 = 254 mm.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Orlinde plot"));
    {
        // The generator writes out the document when its painter ends, so `bytes` may be read only
        // after this block.
        QPainter p(&svg);
        paint(p, QRect(QPoint(0, 0), size));
    }
    return WithGenericFamilies(bytes);
}

void ExportSvg(const QString& path, QSize size, const PaintFn& paint) { StoreBuffer(path, SvgBytes(size, paint)); }

QByteArray PdfBytes(QSize size, const PaintFn& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        // At 72 dpi one device pixel is one point, so a plot of 800 x 600 pixels is drawn 1:1 on a
        // page set up as 800 x 600 points. Resolution and page must be set before the painter
        // starts the first page.
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(QStringLiteral("Orlinde plot"));
        // Declared after the writer, so it is destroyed first; the PDF is complete only when both
        // are gone, before `bytes` is returned.
        QPainter p(&pdf);
        paint(p, QRect(QPoint(0, 0), size));
    }
    return bytes;
}

void ExportPdf(const QString& path, QSize size, const PaintFn& paint) { StoreBuffer(path, PdfBytes(size, paint)); }

void ExportText(const QString& path, std::string_view text) { Store(path, text); }

void ExportText(const QString& path, const TextWriter& write) {
    const std::string native = QFile::encodeName(path).toStdString();
    int err = 0;
    try {
        // The writer hands over its pieces one at a time and gets false back once the sink reports
        // an error, so it can stop early. The error number is returned here and raised after the
        // try block.
        err = ReplaceFileStreaming(native, NewFileMode(), [&write](ReplaceSink& sink) {
            write([&sink](std::string_view piece) { return sink.Write(piece) == 0; });
        });
    } catch (const NonFiniteNumber& e) {
        // The old file is left as it was.
        throw ExportError("Could not export \"" + path.toStdString() + "\": " + e.what());
    }
    if (err != 0) Fail(path, err);
}

namespace {

// clang-format off
constexpr ExportKind kExportKinds[] = {
    {"png", "Export as &PNG…", "PNG file (*.png)",
     [](const QString& path, const ExportSource& s) { ExportPng(path, s.size, s.paint); }},
    {"svg", "Export as &SVG…", "SVG file (*.svg)",
     [](const QString& path, const ExportSource& s) { ExportSvg(path, s.size, s.paint); }},
    {"pdf", "Export as P&DF…", "PDF file (*.pdf)",
     [](const QString& path, const ExportSource& s) { ExportPdf(path, s.size, s.paint); }},
    {"csv", "Export as CS&V…", "CSV file (*.csv)",
     [](const QString& path, const ExportSource& s) { ExportText(path, s.text(path)); }},
};
// clang-format on

}  // namespace

// The span views a table that lasts as long as the program, so callers may keep it and pointers to
// its entries.
std::span<const ExportKind> ExportKinds() { return kExportKinds; }

// Expects the suffix in lower case without the dot: "png" is found, "PNG" and ".png" give nullptr.
const ExportKind* FindExportKind(const QString& suffix) {
    for (const ExportKind& k : kExportKinds)
        if (suffix == QLatin1String(k.suffix)) return &k;
    return nullptr;
}

}  // namespace orl
