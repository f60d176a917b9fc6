#include "plot/pngfile.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"

namespace orl {

namespace {

constexpr int kMaxPaletteColours = 256;

// The distinct colours of an image, each with its palette index, while there
// are at most 256: open addressing in 1024 slots, so a probe seldom goes past
// its first slot.
class ColourTable {
public:
    ColourTable() { keys_.fill(kEmpty); }

    // The palette index of `rgb` (0xRRGGBB), adding it when new; -1 when it
    // would be colour 257.
    int IndexOf(std::uint32_t rgb) {
        std::uint32_t slot = (rgb * 0x9E3779B1u) >> (32 - kBits);
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == rgb) return indices_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count_ == kMaxPaletteColours) return -1;
        keys_[slot] = rgb;
        indices_[slot] = std::uint8_t(count_);
        colours_[count_] = rgb;
        return count_++;
    }

    int Count() const { return count_; }
    std::uint32_t Colour(int index) const { return colours_[index]; }

private:
    static constexpr int kBits = 10;
    static constexpr std::uint32_t kSlots = 1u << kBits;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour of 24 bits
    std::array<std::uint32_t, kSlots> keys_;
    std::array<std::uint8_t, kSlots> indices_{};
    std::array<std::uint32_t, kMaxPaletteColours> colours_{};
    int count_ = 0;
};

// Gives `rgb` as palette indices, one byte a pixel, in `out` (width x height
// bytes), with the palette in `table`; false at the 257th colour, after one
// pass at most. A plot is mostly runs of one colour: eight pixels at a time
// are compared with the last colour seen, and only a block that differs is
// looked up pixel by pixel (in orlinde-batch this takes a third less time
// than a comparison of each pixel).
bool IndexColours(const QImage& rgb, ColourTable& table, png_byte* out) {
    const int w = rgb.width(), h = rgb.height();
    if (w <= 0 || h <= 0) return true;
    // The last colour seen starts as the first pixel's.
    std::uint32_t last = reinterpret_cast<const QRgb*>(rgb.constScanLine(0))[0] & 0xFFFFFFu;
    png_byte lastIndex = png_byte(table.IndexOf(last));
    for (int y = 0; y < h; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        auto one = [&](int k) {
            const std::uint32_t c = src[k] & 0xFFFFFFu;
            if (c != last) {
                const int i = table.IndexOf(c);
                if (i < 0) return false;
                last = c;
                lastIndex = png_byte(i);
            }
            out[k] = lastIndex;
            return true;
        };
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            std::uint32_t diff = 0;
            for (int k = 0; k < 8; ++k) diff |= src[x + k] ^ last;
            if ((diff & 0xFFFFFFu) == 0) {
                for (int k = 0; k < 8; ++k) out[x + k] = lastIndex;
                continue;
            }
            for (int k = 0; k < 8; ++k)
                if (!one(x + k)) return false;
        }
        for (; x < w; ++x)
            if (!one(x)) return false;
        out += w;
    }
    return true;
}

// Fewest bits a pixel that hold `colours` indices, or 8 when `pack` is false.
int PaletteBitDepth(int colours, bool pack) {
    if (!pack) return 8;
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

int ZlibStrategy(PngStrategy s) {
    switch (s) {
    case PngStrategy::Filtered: return Z_FILTERED;
    case PngStrategy::Rle: return Z_RLE;
    case PngStrategy::HuffmanOnly: return Z_HUFFMAN_ONLY;
    case PngStrategy::Default: break;
    }
    return Z_DEFAULT_STRATEGY;
}

int PngFilters(PngFilter f) {
    switch (f) {
    case PngFilter::Sub: return PNG_FILTER_SUB;
    case PngFilter::Up: return PNG_FILTER_UP;
    case PngFilter::Average: return PNG_FILTER_AVG;
    case PngFilter::Paeth: return PNG_FILTER_PAETH;
    case PngFilter::Adaptive: return PNG_ALL_FILTERS;
    case PngFilter::None: break;
    }
    return PNG_FILTER_NONE;
}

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

// What Encode writes: a palette and the pixels' indices, or (palette null)
// the RGB32 image as RGB.
struct EncodeSource {
    const QImage* rgb;
    const ColourTable* palette;
    const std::vector<png_byte>* indices;
    PngCompression compression;
    bool pack;  // PngOptions::packPixels
};

// libpng reports its errors by longjmp; this frame holds nothing that needs
// destroying. Returns false when libpng failed.
bool Encode(std::string* out, const EncodeSource& src, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, NoFlush);
    png_set_compression_level(png, src.compression.level);
    png_set_compression_strategy(png, ZlibStrategy(src.compression.strategy));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PngFilters(src.compression.filter));
    const int w = src.rgb->width(), h = src.rgb->height();
    if (src.palette) {
        const int n = src.palette->Count();
        png_color colours[kMaxPaletteColours];
        for (int i = 0; i < n; ++i) {
            const std::uint32_t c = src.palette->Colour(i);
            colours[i] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        }
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), PaletteBitDepth(n, src.pack),
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        png_set_PLTE(png, info, colours, n);
        png_write_info(png, info);
        png_set_packing(png);  // rows hold one index a byte; libpng packs them
        const png_byte* indices = src.indices->data();
        for (int y = 0; y < h; ++y) {
            // libpng reads the row only (it packs into its own buffer).
            png_write_row(png, const_cast<png_byte*>(indices + std::size_t(y) * std::size_t(w)));
        }
    } else {
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(src.rgb->constScanLine(y));
            for (int x = 0; x < w; ++x) {
                row[3 * x] = png_byte(qRed(line[x]));
                row[3 * x + 1] = png_byte(qGreen(line[x]));
                row[3 * x + 2] = png_byte(qBlue(line[x]));
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string EncodePlotPng(const QImage& image, const PngOptions& options) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    ColourTable table;
    std::vector<png_byte> indices;
    std::vector<png_byte> row;
    bool palette = false;
    if (options.palette) {
        try {
            indices.resize(std::size_t(rgb.width()) * std::size_t(rgb.height()));
        } catch (const std::bad_alloc&) {
            // too big to index: written as RGB, which needs only a row
        }
        palette = !indices.empty() && IndexColours(rgb, table, indices.data());
        if (!palette) std::vector<png_byte>().swap(indices);
    }
    if (!palette) {
        try {
            row.resize(std::size_t(rgb.width()) * 3 + 1);
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError();
        }
    }
    std::string encoded;
    const EncodeSource src{&rgb, palette ? &table : nullptr, &indices,
                           palette ? options.paletteCompression : options.rgbCompression,
                           options.packPixels};
    // With the bytes kept in memory, libpng fails only for want of memory.
    if (!Encode(&encoded, src, row)) throw OutOfMemoryError();
    return encoded;
}

void WritePlotPng(const QImage& image, const std::string& path) {
    // An existing target is checked before the encoding: a directory, FIFO
    // or read-only file is refused at once.
    mode_t mode = NewFileMode();
    if (const int err = CheckReplaceable(path, &mode); err != 0 && err != ENOENT)
        RaiseIoErrno(err, path);
    const std::string encoded = EncodePlotPng(image);
    // Written like the ".1r": the old file stays until the new one is whole.
    if (const int err = ReplaceFile(path, encoded, NewFileMode())) RaiseIoErrno(err, path);
}

}  // namespace orl
