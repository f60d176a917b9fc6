#include "plot/pngfile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "core/errors.h"

namespace orl {

namespace {

// libpng reports its errors by longjmp; this frame holds nothing that needs
// destroying. Returns false when libpng failed (errno tells a file error).
bool Encode(std::FILE* file, const QImage& image, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    // A plot is mostly white with thin lines: the fastest level compresses
    // it nearly as well as the best.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const int w = image.width(), h = image.height();
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[3 * x] = png_byte(qRed(src[x]));
            row[3 * x + 1] = png_byte(qGreen(src[x]));
            row[3 * x + 2] = png_byte(qBlue(src[x]));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void WritePlotPng(const QImage& image, const std::string& path) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) RaiseIoErrno(errno, path);
    std::vector<png_byte> row(std::size_t(rgb.width()) * 3 + 1);
    errno = 0;
    const bool encoded = Encode(file, rgb, row);
    int err = errno;
    if (std::fclose(file) != 0 && encoded) {
        err = errno;
        RaiseIoErrno(err ? err : EIO, path);
    }
    if (!encoded) RaiseIoErrno(err ? err : EIO, path);
}

}  // namespace orl
