// The plot's PNG: a palette when the image has at most 256 colours, RGB
// otherwise, and in either case exactly the pixels of the image.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plot/pngfile.h"
#include "plot/renderplot.h"

namespace orl {
namespace {

constexpr int kRgb = 2;  // PNG colour types
constexpr int kPalette = 3;

// Colour type and bit depth from the IHDR chunk, which follows the 8-byte
// signature and the chunk's length and name.
struct Header {
    int colourType;
    int bitDepth;
};

Header HeaderOf(const std::string& png) {
    if (png.size() < 26 || png.compare(12, 4, "IHDR") != 0) return {-1, -1};
    return {static_cast<unsigned char>(png[25]), static_cast<unsigned char>(png[24])};
}

// The pixels a PNG decoder gives, as RGB32.
QImage Decode(const std::string& png) {
    return QImage::fromData(QByteArray::fromRawData(png.data(), qsizetype(png.size())), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// The PNG as written with the palette and as an RGB reference: the palette
// one has `colourType` and `bitDepth`, and both decode to the image's pixels.
void ExpectSamePixels(const QImage& image, const std::string& png, int colourType, int bitDepth) {
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    const Header h = HeaderOf(png);
    EXPECT_EQ(h.colourType, colourType);
    EXPECT_EQ(h.bitDepth, bitDepth);
    const QImage decoded = Decode(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded, rgb32);

    PngOptions rgbOnly;
    rgbOnly.palette = false;
    const std::string reference = EncodePlotPng(image, rgbOnly);
    EXPECT_EQ(HeaderOf(reference).colourType, kRgb);
    EXPECT_EQ(Decode(reference), decoded);
}

// `count` values of a decaying cosine with noise, as a load leaves them.
FIDDataSet NoisyFid(int count) {
    FIDDataSet d;
    d.FIDCount = std::uint16_t(count);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 15.0);
    std::vector<double> v(d.FIDCount);
    for (int i = 0; i < count; ++i) {
        const double t = i * 20e-6;
        v[i] = 1000.0 * std::exp(-t / 0.03) * std::cos(2 * M_PI * 850.0 * t) + noise(rng);
    }
    d.FIDMax = *std::max_element(v.begin(), v.end());
    d.FIDMin = *std::min_element(v.begin(), v.end());
    for (int i = 0; i < count; ++i) d.FIDNorm[i] = (d.FIDMax - v[i]) / (d.FIDMax - d.FIDMin);
    return d;
}

// Plots as the batch draws them (black on white, smoothed grey text: at most
// 256 colours) are written with a palette of 8 bits, as a file.
TEST(PlotPng, DrawnPlotsGetAPaletteAndKeepTheirPixels) {
    struct Case {
        int points, width, height;
    };
    const Case cases[] = {{4095, 800, 600}, {4095, 440, 300}, {64, 1920, 1080}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("plot.png").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        QImage img;
        RenderPlot(img, NoisyFid(c.points), 20e-6, c.width, c.height, 96);
        ASSERT_FALSE(img.isNull());
        WritePlotPng(img, path);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ExpectSamePixels(img, file.readAll().toStdString(), kPalette, 8);
    }
}

// An image of `count` distinct colours, each on at least one pixel, in turn
// along the rows. Black (0x000000) and white are
// among them: no colour value is special to the table that counts them.
QImage ImageOfColours(int count, int width = 37, int height = 9) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int p = 0; p < width * height; ++p) {
        const int i = p % count;
        const QRgb c = i == 0   ? 0xFF000000u
                       : i == 1 ? 0xFFFFFFFFu
                                : 0xFF000000u | std::uint32_t(i * 0xC0C1);
        img.setPixel(p % width, p / width, c);
    }
    return img;
}

TEST(PlotPng, ColourCountChoosesPaletteAndBitsPerPixel) {
    struct Case {
        int colours, colourType, bitDepth;
    };
    const Case cases[] = {
        {1, kPalette, 1},   {2, kPalette, 1},  {3, kPalette, 2},  {4, kPalette, 2},
        {5, kPalette, 4},   {16, kPalette, 4}, {17, kPalette, 8}, {255, kPalette, 8},
        {256, kPalette, 8}, {257, kRgb, 8},    {333, kRgb, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours");
        const QImage img = ImageOfColours(c.colours);
        ExpectSamePixels(img, EncodePlotPng(img), c.colourType, c.bitDepth);
    }
    // A 257th colour on the very last pixel still turns the image to RGB.
    SCOPED_TRACE("257th colour last");
    QImage img = ImageOfColours(256, 16, 17);
    img.setPixel(15, 16, 0xFF123456u);
    ExpectSamePixels(img, EncodePlotPng(img), kRgb, 8);
}

// Images of other formats are written as QImage converts them to RGB32;
// one pixel wide or high, rows of a bit depth below 8 end inside a byte.
TEST(PlotPng, OtherFormatsAndShapes) {
    QImage grey(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) grey.setPixel(x, y, qRgb(40 * x, 40 * x, 40 * x));
    ExpectSamePixels(grey, EncodePlotPng(grey), kPalette, 4);

    const QImage column = ImageOfColours(3, 1, 7);
    ExpectSamePixels(column, EncodePlotPng(column), kPalette, 2);
    const QImage line = ImageOfColours(2, 301, 1);
    ExpectSamePixels(line, EncodePlotPng(line), kPalette, 1);

    // Runs of white (the first colour) before any other colour, and runs
    // of a colour across the end of a row.
    QImage runs(20, 3, QImage::Format_RGB32);
    runs.fill(0xFFFFFFFFu);
    for (int x : {8, 9, 19}) runs.setPixel(x, 0, 0xFF000000u);
    for (int x = 0; x < 20; ++x) runs.setPixel(x, 1, 0xFF808080u);
    runs.setPixel(0, 2, 0xFF000000u);
    ExpectSamePixels(runs, EncodePlotPng(runs), kPalette, 2);

    PngOptions unpacked;
    unpacked.packPixels = false;
    const QImage two = ImageOfColours(2);
    ExpectSamePixels(two, EncodePlotPng(two, unpacked), kPalette, 8);
}

}  // namespace
}  // namespace orl
