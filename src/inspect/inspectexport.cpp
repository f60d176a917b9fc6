#include "inspect/inspectexport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cstring>

#include "core/files.h"

namespace orl {

namespace {

void Store(const QString& path, std::string_view bytes) {
    const std::string native = QFile::encodeName(path).toStdString();
    const int err = ReplaceFile(native, bytes, NewFileMode());
    if (err != 0)
        throw ExportError("Could not write \"" + path.toStdString() + "\": " + std::strerror(err));
}

void StoreBuffer(const QString& path, const QByteArray& bytes) {
    Store(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

void ExportPng(const QString& path, QSize size, const PaintFn& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        paint(p, image.rect());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw ExportError("Could not make the PNG picture for \"" + path.toStdString() + "\"");
    StoreBuffer(path, bytes);
}

void ExportSvg(const QString& path, QSize size, const PaintFn& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // Sizes in the file are in millimetres: at 96 dpi they come out as the
    // plot's pixels in a browser.
    svg.setResolution(96);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Orlinde plot"));
    {
        QPainter p(&svg);
        paint(p, QRect(QPoint(0, 0), size));
    }
    StoreBuffer(path, bytes);
}

void ExportPdf(const QString& path, QSize size, const PaintFn& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(QStringLiteral("Orlinde plot"));
        QPainter p(&pdf);
        paint(p, QRect(QPoint(0, 0), size));
    }
    StoreBuffer(path, bytes);
}

void ExportText(const QString& path, std::string_view text) { Store(path, text); }

}  // namespace orl
