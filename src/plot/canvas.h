// The drawing surface the plot algorithms talk to. A recording canvas with
// fixed text metrics serves the tests; ImageCanvas draws on a QImage.
#pragma once

#include <cstdint>
#include <string>

namespace orl {

// A font asked for by character-cell height and escapement (tenths of a
// degree, counter-clockwise).
struct LogFont {
    int height = 0;        // > 0: cell height in pixels (internal leading included)
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charSet = 1;
    int outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Pen: 1 pixel, solid, black. LineTo leaves its end point unpainted and
    // moves the pen there.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // LineTo(xs[i], ys[i]) for i = 0 … n − 1, in this order. Canvases may
    // draw a long polyline faster than line by line.
    virtual void PolylineTo(const std::int32_t* xs, const std::int32_t* ys, int n) {
        for (int i = 0; i < n; ++i) LineTo(xs[i], ys[i]);
    }

    // Text with its top-left corner at (x, y), in the current font, on the
    // current text background (opaque white until the brush turns clear).
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;

    // Font size in points (a size s gives characters of IRound(s * ppi / 72)
    // pixels, internal leading not counted).
    virtual int FontSize() const = 0;
    virtual void SetFontSize(int points) = 0;
    virtual int FontPixelsPerInch() const = 0;
    virtual void SetFontCharset(int charSet) = 0;
    virtual void SetFontName(const std::string& face) = 0;
    // Replaces the canvas font with one built from a LogFont.
    virtual void SetLogFont(const LogFont& lf) = 0;
    virtual void SetFontColor(std::uint32_t rgb) = 0;
    // Clear brush: text is drawn on a transparent background from then on.
    virtual void SetBrushClear() = 0;
};

}  // namespace orl
