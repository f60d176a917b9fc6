// A Canvas that draws on a QImage: 1-pixel black lines written straight into
// the image's pixels, texts rendered once with QPainter and copied in.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <string>

#include "plot/canvas.h"

namespace orl {

// A plot bitmap: Format_RGB32, every pixel white. A null image when a size
// is 0 or less.
QImage NewPlotImage(int width, int height);

class ImageCanvas : public Canvas {
public:
    // The image must outlive the canvas and keep its pixels to itself while
    // the canvas draws (no copies of it, no resizing). ppi is the logical
    // resolution that turns font sizes in points into pixels.
    ImageCanvas(QImage* image, int ppi);
    ~ImageCanvas() override;

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void PolylineTo(const std::int32_t* xs, const std::int32_t* ys, int n) override;

    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;

    int FontSize() const override { return fontSize_; }
    void SetFontSize(int points) override;
    int FontPixelsPerInch() const override { return ppi_; }
    void SetFontCharset(int charSet) override { charSet_ = charSet; }
    void SetFontName(const std::string& face) override;
    void SetLogFont(const LogFont& lf) override;
    void SetFontColor(std::uint32_t rgb) override { textColor_ = rgb; }
    void SetBrushClear() override { opaqueText_ = false; }

    // Pen position (for tests).
    int PenX() const { return penX_; }
    int PenY() const { return penY_; }

private:
    struct FontEntry {
        QFont font;
        QFontMetrics metrics;
        std::string key;  // face|pixel size
    };
    // A text as it appears on the canvas (turned, coloured, with its
    // background when opaque), premultiplied ARGB, and the offset of its
    // top-left corner from the text's anchor.
    struct TextBitmap {
        QImage image;
        int dx = 0, dy = 0;
    };
    struct FontCache;
    TextBitmap RenderText(const FontEntry& f, const std::string& text);
    void Blit(const TextBitmap& t, int x, int y);
    static FontCache& Cache();
    void PaintLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    const FontEntry& Font();
    void SelectFont(const QString& family, int pixelSize);
    int PixelSizeForCell(const QString& family, int cellHeight);

    // The image and its pixels, taken once: while the canvas draws, the
    // image must be neither copied nor resized by anyone else.
    QImage* image_;
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    int width_ = 0, height_ = 0;
    int ppi_;
    int penX_ = 0, penY_ = 0;

    int fontSize_ = 8;
    int charSet_ = 1;
    QString family_;
    int escapement_ = 0;
    std::uint32_t textColor_ = 0x000000;
    bool opaqueText_ = true;

    // The font in use, from the process-wide cache; null until needed.
    const FontEntry* current_ = nullptr;

};

}  // namespace orl
