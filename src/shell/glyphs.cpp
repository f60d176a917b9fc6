/*
 * Turns character maps into button icons: each letter picks a palette colour, and the same map
 * yields both a full-colour image and a grey relief with white edges, which GlyphIcon pairs in one
 * QIcon.
 */
#include "shell/glyphs.h"

#include <QColor>
#include <QPixmap>

namespace orl {

namespace {

// Both side length and row count; a map row shorter than this would be read past its end.
constexpr int kSize = 16;

// '.' transparent; the other letters are colours of the 16-colour palette.
// One row of pixels a line.
// clang-format off
constexpr const char* kOpenFileMap[kSize] = {
    "................",
    "................",
    "..KKKK..........",
    ".KYWYWK.........",
    "KYWYWYWKKKKKKK..",
    "KWYWYWYWYWYWYK..",
    "KYWYWYWYWYWYWK..",
    "KWYWYWKKKKKKKKKK",
    "KYWYWKOOOOOOOOOK",
    "KWYWKOOOOOOOOOK.",
    "KYWKOOOOOOOOOOK.",
    "KWKOOOOOOOOOOK..",
    "KKOOOOOOOOOOOK..",
    "KKKKKKKKKKKKKK..",
    "................",
    "................",
};

constexpr const char* kSaveFileMap[kSize] = {
    "................",
    ".KKKKKKKKKKKKKK.",
    ".KTWWWWWWWWWWTK.",
    ".KTWWWWWWWWWWTK.",
    ".KTWRRRRRRRRWTK.",
    ".KTWWWWWWWWWWTK.",
    ".KTTTTTTTTTTTTK.",
    ".KTTTTTTTTTTTTK.",
    ".KTTSSSSSSSSTTK.",
    ".KTTSKKSSSSSTTK.",
    ".KTTSKKSSSSSTTK.",
    ".KTTSKKSSSSSTTK.",
    ".KTTSSSSSSSSTTK.",
    "..KKKKKKKKKKKKK.",
    "................",
    "................",
};
// clang-format on

QRgb PaletteColour(char c) {
    switch (c) {
    case 'K': return qRgb(0, 0, 0);
    case 'W': return qRgb(255, 255, 255);
    case 'Y': return qRgb(255, 255, 0);
    case 'O': return qRgb(128, 128, 0);
    case 'T': return qRgb(0, 128, 128);
    case 'S': return qRgb(192, 192, 192);
    case 'R': return qRgb(128, 0, 0);
    default: return qRgba(0, 0, 0, 0);
    }
}

// Any value but OpenFile gets the save map, so a new glyph needs its own case here.
const char* const* Map(Glyph glyph) {
    return glyph == Glyph::OpenFile ? kOpenFileMap : kSaveFileMap;
}

}  // namespace

QImage GlyphImage(Glyph glyph) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    const char* const* map = Map(glyph);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) image.setPixel(x, y, PaletteColour(map[y][x]));
    return image;
}

QImage DisabledGlyphImage(Glyph glyph) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage is uninitialised, and the loops below write only the shape and its highlight.
    image.fill(Qt::transparent);
    const char* const* map = Map(glyph);
    // Dark pixels of the normal image form the shape; white and light parts
    // drop out, as on an embossed button face.
    auto inShape = [&](int x, int y) {
        // Lightness averages the largest and smallest channel: yellow, about 127, stays in the
        // shape, while silver at 192 drops out.
        const QColor c = QColor::fromRgba(PaletteColour(map[y][x]));
        return c.alpha() != 0 && c.lightness() < 160;
    };
    // The highlight goes first, one pixel down and right, so the grey pass covers it wherever the
    // shape itself lies. In the save map, row 13's K in columns 2 to 14 leaves white in row 14,
    // columns 3 to 15.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (inShape(x, y) && x + 1 < kSize && y + 1 < kSize)
                image.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (inShape(x, y)) image.setPixel(x, y, qRgb(128, 128, 128));
    return image;
}

// QPixmap needs the QGuiApplication to exist before this is called.
QIcon GlyphIcon(Glyph glyph) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(GlyphImage(glyph)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(DisabledGlyphImage(glyph)), QIcon::Disabled);
    return icon;
}

}  // namespace orl
