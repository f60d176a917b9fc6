// ImageCanvas on real QImages: exact 1-pixel lines with clipping, text
// placement and background, and whole plots rendered as the main window does.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <vector>

#include "plot/imagecanvas.h"
#include "plot/plot.h"
#include "plot/pngfile.h"
#include "plot/renderplot.h"

namespace orl {
namespace {

// QImage::pixel returns an opaque alpha for an RGB32 image, so both constants need FF in the top
// byte; 0x00FFFFFF would match no pixel.
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

bool IsBlack(const QImage& img, int x, int y) { return img.pixel(x, y) == kBlack; }

// The black pixels of an image as (x, y) pairs, row by row.
std::vector<std::pair<int, int>> BlackPixels(const QImage& img) {
    // The outer loop runs over y, so the pairs come out in the order in which LineCase lists its
    // pixels, and the two vectors compare directly.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (IsBlack(img, x, y)) out.emplace_back(x, y);
    return out;
}

// Bounding box of the pixels that differ from `background`.
QRect InkBox(const QImage& img, QRgb background) {
    // A default QRect is null and uniting it with a pixel yields just that pixel, so the result
    // stays null exactly when no pixel differs from the background. Callers test isNull before
    // they use the edges.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(NewPlotImage, WhiteRgb32OrNull) {
    const QImage img = NewPlotImage(7, 5);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.size(), QSize(7, 5));
    EXPECT_TRUE(InkBox(img, kWhite).isNull());
    // A zero or negative side must give a null image, not an error; the tiny frames further down
    // rely on this.
    EXPECT_TRUE(NewPlotImage(0, 5).isNull());
    EXPECT_TRUE(NewPlotImage(5, 0).isNull());
    EXPECT_TRUE(NewPlotImage(-3, 5).isNull());
}

// ------------------------------------------------------------------ lines

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    // Order matters for the comparison: the anti-diagonal is drawn from (4, 0) down to (0, 4), and
    // a line drawn leftward is still listed from its smallest x.
    std::vector<std::pair<int, int>> pixels;  // sorted row by row
};

// The start is painted and the end is not, whichever way the line runs: 1 to 5 paints x 1 to 4,
// while 5 to 1 paints x 5 to 2. In the shallow case y grows by a third per column, so column 2 is
// at 0.67 and already lies in row 1.
TEST(ImageCanvasLines, ExactPixelsEndPointUnpainted) {
    const LineCase cases[] = {
        {"horizontal", 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"horizontal leftward", 5, 2, 1, 2, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"vertical", 3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {"vertical upward", 3, 4, 3, 1, {{3, 2}, {3, 3}, {3, 4}}},
        {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"anti-diagonal", 4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
        {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"single step", 2, 2, 3, 2, {{2, 2}}},
        {"zero length", 2, 2, 2, 2, {}},
    };
    for (const LineCase& c : cases) {
        QImage img = NewPlotImage(8, 6);
        ImageCanvas canvas(&img, 96);
        canvas.MoveTo(c.x0, c.y0);
        canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(BlackPixels(img), c.pixels) << c.name;
        // The pen moves to the end point although that pixel stays white; the next LineTo starts
        // there and paints it, so joined lines have no gap.
        EXPECT_EQ(canvas.PenX(), c.x1) << c.name;
        EXPECT_EQ(canvas.PenY(), c.y1) << c.name;
    }
}

// A line cut by the image's edges paints exactly the pixels that the same
// line paints inside a larger image holding the small one at an offset.
TEST(ImageCanvasLines, ClippingKeepsThePixelsOfTheWholeLine) {
    // The offset puts the end points of all these lines inside the 100 x 95 image, so the big
    // canvas has nothing to clip. The tightest is (55, 54), which lands on (95, 94), the last row.
    const int off = 40, w = 20, h = 15;
    const int lines[][4] = {
        {-30, -7, 50, 20},  {50, 20, -30, -7}, {-5, 3, 25, 4},   {10, -30, 12, 40},
        {25, -3, -6, 18},   {-1, -1, 20, 15},  {19, 0, 19, 15},  {-10, 14, 30, 14},
        {-35, 40, 45, -30}, {3, -20, 17, 33},  {-40, -39, 55, 54}, {0, 0, 19, 14},
    };
    for (const auto& l : lines) {
        QImage small = NewPlotImage(w, h);
        ImageCanvas cs(&small, 96);
        cs.MoveTo(l[0], l[1]);
        cs.LineTo(l[2], l[3]);
        QImage big = NewPlotImage(w + 2 * off, h + 2 * off);
        ImageCanvas cb(&big, 96);
        cb.MoveTo(l[0] + off, l[1] + off);
        cb.LineTo(l[2] + off, l[3] + off);
        // Equality needs the clipped line to keep the rounding of its original end points.
        // Restarting the slope at the point where the line enters the image could shift pixels by
        // one.
        EXPECT_EQ(small, big.copy(off, off, w, h))
            << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST(ImageCanvasLines, HugeAndFarAwayLines) {
    QImage img = NewPlotImage(10, 10);
    ImageCanvas canvas(&img, 96);
    const auto start = std::chrono::steady_clock::now();
    // Wholly outside, across billions of pixels.
    canvas.MoveTo(INT_MIN, -5);
    canvas.LineTo(INT_MAX, -5);
    canvas.MoveTo(INT_MIN, INT_MAX);
    // The extra 100 makes this falling line miss the image: halfway, at x 0, it has come down only
    // to about y 49, and the image ends at y 9.
    canvas.LineTo(INT_MAX, INT_MIN + 100);
    // This check has to come before the next lines, since the image is never cleared between them.
    EXPECT_TRUE(BlackPixels(img).empty());
    // Through the image from corner to corner of the integer range: slope 1.
    canvas.MoveTo(INT_MIN, INT_MIN);
    canvas.LineTo(INT_MAX, INT_MAX);
    std::vector<std::pair<int, int>> diagonal;
    for (int i = 0; i < 10; ++i) diagonal.emplace_back(i, i);
    EXPECT_EQ(BlackPixels(img), diagonal);
    // A far end point on an otherwise visible horizontal line.
    canvas.MoveTo(3, 4);
    canvas.LineTo(INT_MAX, 4);
    for (int x = 3; x < 10; ++x) EXPECT_TRUE(IsBlack(img, x, 4)) << x;
    // The line starts at x 3, so the pixel before it stays white; the earlier diagonal touches row
    // 4 only at x 4.
    EXPECT_FALSE(IsBlack(img, 2, 4));
    // The clipping visits no pixel outside: all of this takes no time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ImageCanvasLines, PolylineEqualsItsLines) {
    const std::int32_t xs[] = {12, -20, 7, 7, 30, 3};
    const std::int32_t ys[] = {3, 9, 40, 2, 2, 11};
    QImage a = NewPlotImage(25, 20), b = NewPlotImage(25, 20);
    ImageCanvas ca(&a, 96), cb(&b, 96);
    // PolylineTo draws its first line from the current pen position, so both canvases must start
    // at the same point.
    ca.MoveTo(1, 1);
    cb.MoveTo(1, 1);
    ca.PolylineTo(xs, ys, 6);
    for (int i = 0; i < 6; ++i) cb.LineTo(xs[i], ys[i]);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ca.PenX(), 3);
    EXPECT_EQ(ca.PenY(), 11);
    // A count of 0 reads no point and leaves the pen where the last polyline ended.
    ca.PolylineTo(xs, ys, 0);
    EXPECT_EQ(ca.PenX(), 3);
}

TEST(ImageCanvasLines, NullImageDrawsNothing) {
    QImage img = NewPlotImage(0, 0);
    // A canvas on a null image still has to keep its pen and measure text, so that plot code can
    // run unchanged when the bitmap has no area.
    ImageCanvas canvas(&img, 96);
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 5);
    canvas.TextOut(0, 0, "0");
    EXPECT_EQ(canvas.PenX(), 5);
    EXPECT_GT(canvas.TextWidth("10"), 0);
}

// ------------------------------------------------------------------- text

TEST(ImageCanvasText, TimesNewRomanAndSizes) {
    QImage img = NewPlotImage(10, 10);
    ImageCanvas canvas(&img, 96);
    canvas.SetFontSize(9);
    canvas.SetFontName("Times New Roman");
    EXPECT_EQ(canvas.FontSize(), 9);
    EXPECT_EQ(canvas.FontPixelsPerInch(), 96);
    // The size limits below hold for this substitute face. Checking it first makes a missing font
    // show up as such and not as a puzzling height.
    EXPECT_EQ(QFontInfo(QFont("Times New Roman")).family(), "Liberation Serif");
    // 9 points at 96 ppi: characters of 12 pixels; the line height adds the
    // internal leading.
    const int h9 = canvas.TextHeight("0");
    // 9 points at 96 pixels per inch are 9 * 96 / 72 = 12 pixels, the lower limit; the upper one
    // leaves 3 pixels for the leading.
    EXPECT_GE(h9, 12);
    EXPECT_LE(h9, 15);
    EXPECT_GT(canvas.TextWidth("100"), canvas.TextWidth("1"));
    canvas.SetFontSize(18);
    EXPECT_GT(canvas.TextHeight("0"), h9);

    // A LogFont asks by cell height: the line height comes out at it.
    for (int cell : {10, 14, 18, 24, 40, 128}) {
        LogFont lf;
        lf.height = cell;
        lf.faceName = "Times New Roman";
        canvas.SetLogFont(lf);
        // One pixel of tolerance is allowed, because font sizes come in steps that need not hit
        // the cell height exactly.
        EXPECT_NEAR(canvas.TextHeight("Intensity"), cell, 1) << cell;
    }
}

TEST(ImageCanvasText, OpaqueBackgroundUntilBrushClear) {
    const QRgb gray = 0xFF30A050u;  // a colour no black-on-white text pixel takes
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(gray);
    ImageCanvas canvas(&img, 96);
    canvas.SetFontSize(9);
    canvas.SetFontName("Times New Roman");
    canvas.TextOut(5, 5, "t / ms");
    // QRect's right and bottom are the last pixels inside, which is why the loops use <= and the
    // pixels just outside are at right + 1 and bottom + 1.
    const QRect cell(5, 5, canvas.TextWidth("t / ms"), canvas.TextHeight("t / ms"));
    int white = 0, grayInside = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            white += img.pixel(x, y) == kWhite;
            grayInside += img.pixel(x, y) == gray;
        }
    // No gray may survive in the cell, so the background is filled before the glyphs are painted
    // over the whole measured width and height.
    EXPECT_EQ(grayInside, 0);
    EXPECT_GT(white, cell.width() * cell.height() / 2);
    EXPECT_EQ(img.pixel(cell.right() + 1, cell.top()), gray);
    EXPECT_EQ(img.pixel(cell.left(), cell.bottom() + 1), gray);

    canvas.SetBrushClear();
    canvas.TextOut(60, 5, "t / ms");
    int whiteAfter = 0;
    for (int y = 5; y < 5 + cell.height(); ++y)
        for (int x = 60; x < 60 + cell.width() && x < img.width(); ++x)
            whiteAfter += img.pixel(x, y) == kWhite;
    // With a clear brush, glyph edges blend black with the gray beneath, so not even a smoothed
    // pixel can become white.
    EXPECT_EQ(whiteAfter, 0);
}

TEST(ImageCanvasText, TextIsDarkAtTheTopLeftAnchor) {
    QImage img = NewPlotImage(60, 40);
    ImageCanvas canvas(&img, 96);
    canvas.SetFontSize(12);
    canvas.SetFontName("Times New Roman");
    canvas.SetBrushClear();
    canvas.TextOut(10, 8, "10");
    const QRect ink = InkBox(img, kWhite);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 10);
    EXPECT_GE(ink.top(), 8);
    // The measured width and height bound the ink, which ties TextWidth and TextHeight to what
    // TextOut really paints.
    EXPECT_LE(ink.right(), 10 + canvas.TextWidth("10"));
    EXPECT_LE(ink.bottom(), 8 + canvas.TextHeight("10"));
    EXPECT_GT(ink.width(), ink.height() / 2);
}

TEST(ImageCanvasText, RotatedTitleRightOfAndAboveTheAnchor) {
    QImage img = NewPlotImage(80, 200);
    ImageCanvas canvas(&img, 96);
    // The angle is in tenths of a degree, so 900 turns the text a quarter turn to read upward. The
    // anchor, the top left of upright text, then becomes its lower left corner.
    SetAxisFont(canvas, 9, 900);
    canvas.TextOut(20, 150, "Intensity");
    const QRect ink = InkBox(img, kWhite);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.bottom(), 150);
    // The axis font doubles the size to get its cell height, so size 9 may spread 18 pixels to the
    // right of the anchor.
    EXPECT_LE(ink.right(), 20 + 18);
    EXPECT_GT(ink.height(), 2 * ink.width());  // runs upward
    EXPECT_NEAR(ink.height(), canvas.TextWidth("Intensity"), 6);
    // Upright again afterwards: the same text now runs to the right.
    SetAxisFont(canvas, 9, 0);
    QImage flat = NewPlotImage(200, 40);
    ImageCanvas c2(&flat, 96);
    SetAxisFont(c2, 9, 0);
    c2.TextOut(5, 5, "Intensity");
    const QRect flatInk = InkBox(flat, kWhite);
    EXPECT_GT(flatInk.width(), 2 * flatInk.height());
}

// -------------------------------------------------------------- the plot

FIDDataSet OneTwoThreeFour() {
    FIDDataSet ds;
    ds.FIDCount = 4;
    ds.FIDMax = 4;
    ds.FIDMin = 1;
    const double v[] = {1, 2, 3, 4};
    // The normalised value is 0 for the largest value and 1 for the smallest, matching rows that
    // count downward: 1, 2, 3, 4 become 1, 2/3, 1/3, 0.
    for (int i = 0; i < 4; ++i) ds.FIDNorm[i] = (4 - v[i]) / 3;
    return ds;
}

TEST(RenderPlot, WorkedExamplePixels) {
    QImage img;
    RenderPlot(img, OneTwoThreeFour(), 20e-6, 440, 300, 96);
    ASSERT_EQ(img.size(), QSize(438, 298));
    EXPECT_TRUE(IsBlack(img, 47, 257));   // trace start
    // The points are 128 columns apart, from 47 to 431, and the rows are 9 + 248 times the
    // normalised value: 2/3 gives 174.33, painted in row 174.
    EXPECT_TRUE(IsBlack(img, 175, 174));  // joints of the trace
    EXPECT_TRUE(IsBlack(img, 303, 92));
    EXPECT_FALSE(IsBlack(img, 431, 9));   // the last point is not painted
    for (int x = 48; x < 431; x += 7) EXPECT_TRUE(IsBlack(img, x, 262)) << x;  // time axis
    EXPECT_FALSE(IsBlack(img, 431, 262));
    // The loop looks at rows 266 to 262; row 267 is the tick's unpainted end.
    for (int y = 267; y > 262; --y) EXPECT_TRUE(IsBlack(img, 47, y - 1));     // tick 0
    for (int y = 10; y < 257; y += 7) EXPECT_TRUE(IsBlack(img, 43, y)) << y;  // intensity axis
    for (int x = 40; x <= 43; ++x) EXPECT_TRUE(IsBlack(img, x, 92)) << x;     // a tick
    // The title "Intensity" lies right of x 4 and above y 142.
    const QRect title = InkBox(img.copy(0, 40, 20, 110), kWhite).translated(0, 40);
    ASSERT_FALSE(title.isNull());
    EXPECT_GE(title.left(), 4);
    EXPECT_LE(title.bottom(), 142);
    EXPECT_GT(title.height(), 2 * title.width());
}

TEST(RenderPlot, ErrorKeepsWhatWasDrawn) {
    QImage img;
    // A dwell time of 0 makes the time axis throw after the trace is drawn; the image must already
    // be in the caller's variable by then.
    EXPECT_THROW(RenderPlot(img, OneTwoThreeFour(), 0.0, 440, 300, 96), ZeroDivideError);
    ASSERT_EQ(img.size(), QSize(438, 298));
    EXPECT_TRUE(IsBlack(img, 47, 257));
    EXPECT_FALSE(IsBlack(img, 100, 262));  // no time axis
    EXPECT_FALSE(IsBlack(img, 43, 100));   // no intensity axis
}

TEST(RenderPlot, TinyFramesDrawNothingVisible) {
    for (int w : {2, 3, 30}) {
        QImage img;
        // The bitmap is 2 smaller than the frame each way, so a height of 2 leaves no rows
        // whatever the width.
        RenderPlot(img, OneTwoThreeFour(), 20e-6, w, 2, 96);
        EXPECT_TRUE(img.isNull()) << w;
    }
    QImage img;
    RenderPlot(img, OneTwoThreeFour(), 20e-6, 40, 40, 96);  // mostly clipped
    EXPECT_EQ(img.size(), QSize(38, 38));
}

TEST(WritePlotPng, RoundTripAndFailure) {
    QImage img;
    RenderPlot(img, OneTwoThreeFour(), 20e-6, 440, 300, 96);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("plot.png").toStdString();
    WritePlotPng(img, path);
    const QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull());
    // The PNG reader may choose another pixel format, and QImage compares formats too, so the
    // image is converted before the comparison.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img);
    WritePlotPng(img, path);  // an existing file is replaced
    EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32), img);

    // The directory does not exist and the writer must report that as an error instead of
    // returning quietly.
    EXPECT_THROW(WritePlotPng(img, dir.filePath("no/such/dir/plot.png").toStdString()),
                 InOutError);
}

}  // namespace
}  // namespace orl

int main(int argc, char** argv) {
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set before that. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need a live QGuiApplication, so it is created here and outlasts all tests.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
