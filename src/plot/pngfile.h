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
// with bench_plot (BM_EncodePng: the plot of a 4095-point FID; CPU time of
// the whole encoding, colour count included, and bytes; medians of 5):
//
//                              800x600 frame       440x300 frame
//   RGB, level 1, no filter    3780 us  42587 B     973 us  16411 B
//   RGB, RLE, Up               3735 us  24738 B     915 us  11349 B
//   palette, level 1           2126 us  21264 B     545 us   8112 B
//   palette, level 3           1599 us  16056 B     609 us   6674 B
//   palette, level 6           3619 us  12285 B    1158 us   5155 B
//   palette, level 1, Up       1432 us  16628 B     524 us   7362 B
//   palette, RLE               2028 us  30811 B     845 us  10833 B
//   palette, RLE, Up           1374 us  12383 B     498 us   6133 B
//   palette, RLE, Paeth        1989 us  12820 B     677 us   6225 B
//
// Filtering by Up pays even on palette indices: a plot's rows repeat, and
// Up makes a repeated row zeros. With RLE the level makes no difference.
// A two-colour plot packed at 1 bit a pixel: 970 us, 4434 B, against
// 1424 us, 5914 B at 8 bits.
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
// file, or a symbolic link, is refused, and a failed or killed write leaves
// the old file. A failure raises the I/O error of its errno.
void WritePlotPng(const QImage& image, const std::string& path);

}  // namespace orl
