// Writes a plot image as a PNG file.
#pragma once

#include <QImage>
#include <string>

namespace orl {

// zlib's strategy for the image data.
enum class PngStrategy { Default, Filtered, Rle, HuffmanOnly };

// The row filter: one fixed filter for every row, or libpng's choice per row
// among all five (Adaptive).
enum class PngFilter { None, Sub, Up, Average, Paeth, Adaptive };

struct PngCompression {
    int level;  // zlib's level, 0 (stored) to 9
    PngStrategy strategy;
    PngFilter filter;
};

// How EncodePlotPng writes an image. The defaults are WritePlotPng's, chosen
// with bench_plot (BM_EncodePng: the plot of a 4095-point FID; time of the
// whole encoding, colour count included, and bytes; medians of 5):
//
//                              800x600 frame       440x300 frame
//   RGB, level 1, no filter    4615 us  42587 B    1521 us  16411 B
//   palette, level 1           1910 us  21264 B     781 us   8112 B
//   palette, level 6           5028 us  12285 B    1379 us   5155 B
//   palette, level 1, Up       1759 us  16628 B     613 us   7362 B
//   palette, RLE, Up           1430 us  12383 B     599 us   6133 B
//
// Filtering by Up pays even on palette indices: a plot's rows repeat, and
// Up makes a repeated row zeros. With RLE the level makes no difference.
// Packing a two-colour plot at 1 bit a pixel: 1347 us, 4434 B against
// 1815 us, 5914 B at 8 bits.
struct PngOptions {
    // An image of at most 256 colours is written with a palette (colour type
    // 3) unless this is false; any other as 8-bit RGB.
    bool palette = true;
    // A palette of 2, 4 or 16 colours at most packs 8, 4 or 2 pixels in a
    // byte; false: always 8 bits a pixel.
    bool packPixels = true;
    PngCompression paletteCompression{1, PngStrategy::Rle, PngFilter::Up};
    PngCompression rgbCompression{1, PngStrategy::Default, PngFilter::None};
};

// The PNG of `image` (RGB32, or any other format as QImage converts it to
// RGB32), in memory. Every pixel decodes to the colour it has in the RGB32
// image, with or without a palette. Raises OutOfMemoryError when memory runs
// out.
std::string EncodePlotPng(const QImage& image, const PngOptions& options = {});

// Writes EncodePlotPng(image) at `path`. The file is replaced whole like the
// ".1r" file (ReplaceFile): an existing target that is no writable regular
// file is refused, and a failed or killed write leaves the old file. A
// failure raises the I/O error of its errno.
void WritePlotPng(const QImage& image, const std::string& path);

}  // namespace orl
