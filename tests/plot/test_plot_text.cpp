// Where the texts of a whole plot land with the real fonts: in wide frames
// the time axis's numbers and title stay inside the bitmap and clear of each
// other, and the power-of-ten label stays clear of the top tick number.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plot/imagecanvas.h"
#include "plot/plot.h"

namespace orl {
namespace {

// Forwards every call to an ImageCanvas and keeps the box of each text
// written upright: its top-left corner with the width and height the canvas
// gives for it in the font of the moment.
class TextBoxCanvas : public Canvas {
public:
    struct Box {
        std::string text;
        QRect rect;
    };
    TextBoxCanvas(QImage* image, int ppi) : inner_(image, ppi) {}
    std::vector<Box> boxes;

    void MoveTo(int x, int y) override { inner_.MoveTo(x, y); }
    void LineTo(int x, int y) override { inner_.LineTo(x, y); }
    void PolylineTo(const std::int32_t* xs, const std::int32_t* ys, int n) override {
        inner_.PolylineTo(xs, ys, n);
    }
    void TextOut(int x, int y, const std::string& text) override {
        if (escapement_ == 0)
            boxes.push_back({text, QRect(x, y, inner_.TextWidth(text), inner_.TextHeight(text))});
        inner_.TextOut(x, y, text);
    }
    int TextWidth(const std::string& t) override { return inner_.TextWidth(t); }
    int TextHeight(const std::string& t) override { return inner_.TextHeight(t); }
    int FontSize() const override { return inner_.FontSize(); }
    void SetFontSize(int points) override { inner_.SetFontSize(points); }
    int FontPixelsPerInch() const override { return inner_.FontPixelsPerInch(); }
    void SetFontCharset(int charSet) override { inner_.SetFontCharset(charSet); }
    void SetFontName(const std::string& face) override { inner_.SetFontName(face); }
    void SetLogFont(const LogFont& lf) override {
        escapement_ = lf.escapement;
        inner_.SetLogFont(lf);
    }
    void SetFontColor(std::uint32_t rgb) override { inner_.SetFontColor(rgb); }
    void SetBrushClear() override { inner_.SetBrushClear(); }

private:
    ImageCanvas inner_;
    int escapement_ = 0;
};

// A decaying cosine of 1024 values between `low` and `high`.
FIDDataSet Decay(double high, double low) {
    FIDDataSet ds;
    ds.FIDCount = 1024;
    ds.FIDData = std::make_unique<double[]>(kFIDCapacity);
    std::vector<double> v(ds.FIDCount);
    for (int i = 0; i < ds.FIDCount; ++i) v[i] = std::cos(i * 0.2) * std::exp(-i / 200.0);
    double vmax = v[0], vmin = v[0];
    for (double x : v) vmax = std::max(vmax, x), vmin = std::min(vmin, x);
    for (int i = 0; i < ds.FIDCount; ++i) {
        const double t = (v[i] - vmin) / (vmax - vmin);
        ds.FIDData[i] = low + t * (high - low);
    }
    ds.FIDMax = high;
    ds.FIDMin = low;
    for (int i = 0; i < ds.FIDCount; ++i)
        ds.FIDNorm[i] = (ds.FIDMax - ds.FIDData[i]) / (ds.FIDMax - ds.FIDMin);
    return ds;
}

struct Drawn {
    QImage image;
    PlotGeometry g;
    std::vector<TextBoxCanvas::Box> boxes;
};

Drawn Draw(const FIDDataSet& ds, int frameWidth, int frameHeight) {
    Drawn d;
    const FrameRect frame = LayoutPlot(frameWidth + 2, frameHeight + 31, d.g);
    std::int32_t w, h;
    PlotBitmapSize(frame, w, h);
    d.image = NewPlotImage(w, h);
    TextBoxCanvas canvas(&d.image, 96);
    DrawFID(canvas, d.g, ds, 20e-6, 96);
    d.boxes = canvas.boxes;
    return d;
}

const struct NamedData {
    const char* name;
    double high, low;
} kDataSets[] = {
    {"integer", 523, -498},
    {"fractional", 12157.142, -9876.5},
    {"negative", -14822, -44766},
    {"tiny", 3.16e-6, -2.5e-6},
    {"huge", 1.2e20, -8e19},
};

TEST(PlotText, WideFramesKeepTheTimeAxisApartAndInside) {
    const struct { int w, h; } frames[] = {{1920, 1050}, {1600, 600}, {2560, 1080}};
    for (const auto& f : frames) {
        const Drawn d = Draw(Decay(523, -498), f.w, f.h);
        const QRect bitmap(0, 0, d.image.width(), d.image.height());
        // The time axis writes its numbers and its title below its line.
        const int axisY = d.g.PlotBottom - d.g.AxisBand;
        std::vector<TextBoxCanvas::Box> timeAxis;
        for (const auto& b : d.boxes)
            if (b.rect.top() > axisY) timeAxis.push_back(b);
        ASSERT_GE(timeAxis.size(), 3u) << f.w << "x" << f.h;
        EXPECT_EQ(timeAxis.back().text, "t / ms");
        for (std::size_t i = 0; i < timeAxis.size(); ++i) {
            const auto& a = timeAxis[i];
            EXPECT_TRUE(bitmap.contains(a.rect)) << f.w << "x" << f.h << " " << a.text;
            for (std::size_t j = i + 1; j < timeAxis.size(); ++j) {
                EXPECT_FALSE(a.rect.intersects(timeAxis[j].rect))
                    << f.w << "x" << f.h << " " << a.text << " / " << timeAxis[j].text;
            }
        }
    }
}

TEST(PlotText, PowerOfTenClearOfTheTopTickNumber) {
    const struct { int w, h; } frames[] = {{440, 300}, {1920, 1050}};
    for (const auto& f : frames) {
        for (const auto& data : kDataSets) {
            const Drawn d = Draw(Decay(data.high, data.low), f.w, f.h);
            const std::string where = std::to_string(f.w) + "x" + std::to_string(f.h) + " " +
                                      data.name;
            // The label is "10" and its exponent, written after the tick numbers.
            std::size_t ten = d.boxes.size();
            for (std::size_t i = 0; i < d.boxes.size(); ++i)
                if (d.boxes[i].text == "10" && d.boxes[i].rect.left() == d.g.XMargin) ten = i;
            ASSERT_LT(ten + 1, d.boxes.size()) << where;
            const QRect label = d.boxes[ten].rect | d.boxes[ten + 1].rect;
            EXPECT_FALSE(d.boxes[ten].rect.intersects(d.boxes[ten + 1].rect)) << where;
            // Tick numbers are right of the label's left edge and end at the axis.
            const int axisX = d.g.PlotLeft - (d.g.PlotLeft - d.g.XMargin) / 10;
            for (std::size_t i = 0; i < ten; ++i) {
                const QRect& r = d.boxes[i].rect;
                if (r.right() >= axisX || r.top() > d.g.PlotBottom - d.g.AxisBand) continue;
                EXPECT_FALSE(r.intersects(label)) << where << " tick " << d.boxes[i].text;
            }
        }
    }
}

// Records the cell height of the intensity title, twice the base size.
struct TitleCellCanvas : TextBoxCanvas {
    using TextBoxCanvas::TextBoxCanvas;
    int cell = 0;
    void SetLogFont(const LogFont& lf) override {
        cell = lf.height;
        TextBoxCanvas::SetLogFont(lf);
    }
};

TEST(PlotText, FontKeptUpToWidthOfOnePointSixHeights) {
    // Plots at most 1.6 times as wide as high keep the size from the
    // diagonal; wider ones get a smaller one.
    const struct { int w, h; bool capped; } frames[] = {
        {440, 300, false}, {800, 600, false}, {1280, 1024, false}, {200, 700, false},
        {1920, 1050, true}, {1600, 600, true}, {2560, 1080, true},
    };
    for (const auto& f : frames) {
        PlotGeometry g;
        const FrameRect frame = LayoutPlot(f.w + 2, f.h + 31, g);
        std::int32_t w, h;
        PlotBitmapSize(frame, w, h);
        QImage image = NewPlotImage(w, h);
        TitleCellCanvas canvas(&image, 96);
        DrawFID(canvas, g, Decay(523, -498), 20e-6, 96);
        const long double diagonal =
            std::sqrt((long double)g.PlotWidth * g.PlotWidth + (long double)g.PlotHeight * g.PlotHeight);
        const int fromDiagonal = IRound(diagonal / 96 * 2.54L / 1.3L);
        EXPECT_EQ(5 * g.PlotWidth > 8 * g.PlotHeight, f.capped) << f.w << "x" << f.h;
        if (f.capped)
            EXPECT_LT(canvas.cell, 2 * fromDiagonal) << f.w << "x" << f.h;
        else
            EXPECT_EQ(canvas.cell, 2 * fromDiagonal) << f.w << "x" << f.h;
    }
}

}  // namespace
}  // namespace orl
