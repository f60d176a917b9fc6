#include "plot/pngfile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"

namespace orl {

namespace {

// Collects the encoded bytes in memory. No exception may cross libpng's C
// frames: a failed allocation becomes a libpng error.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    bool appended = true;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

// libpng reports its errors by longjmp; this frame holds nothing that needs
// destroying. Returns false when libpng failed.
bool Encode(std::string* out, const QImage& image, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, NoFlush);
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
    // An existing target is checked before the encoding: a directory, FIFO
    // or read-only file is refused at once.
    mode_t mode = NewFileMode();
    if (const int err = CheckReplaceable(path, &mode); err != 0 && err != ENOENT)
        RaiseIoErrno(err, path);
    std::string encoded;
    std::vector<png_byte> row;
    try {
        row.resize(std::size_t(rgb.width()) * 3 + 1);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    // With the bytes kept in memory, libpng fails only for want of memory.
    if (!Encode(&encoded, rgb, row)) throw OutOfMemoryError();
    // Written like the ".1r": the old file stays until the new one is whole.
    if (const int err = ReplaceFile(path, encoded, NewFileMode())) RaiseIoErrno(err, path);
}

}  // namespace orl
