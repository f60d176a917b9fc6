// A canvas that records every drawing call as a line of text, with fixed
// text metrics: a text is 7 pixels per character wide and 16 pixels high.
#pragma once

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace orl::test {

// Each drawing or font-setting call formats its arguments into one string and appends it through
// Add, so the log keeps call order and a test can compare it line by line. Measuring and reading
// calls leave no line.
class RecordingCanvas : public Canvas {
public:
    std::vector<std::string> log;
    // Public so that a test can preset it without adding a log line.
    int fontSize = 8;
    int ppi = 96;

    void MoveTo(int x, int y) override { Add("MoveTo " + Pt(x, y)); }
    void LineTo(int x, int y) override { Add("LineTo " + Pt(x, y)); }
    void TextOut(int x, int y, const std::string& text) override {
        Add("TextOut " + Pt(x, y) + " " + text);
    }
    // Counts bytes, not characters: "10" gives 14, but one three-byte UTF-8 character gives 21.
    int TextWidth(const std::string& text) override { return 7 * int(text.size()); }
    int TextHeight(const std::string&) override { return 16; }
    int FontSize() const override { return fontSize; }
    void SetFontSize(int points) override {
        // Kept so that a later FontSize() returns it.
        fontSize = points;
        Add("FontSize " + std::to_string(points));
    }
    int FontPixelsPerInch() const override { return ppi; }
    void SetFontCharset(int charSet) override { Add("Charset " + std::to_string(charSet)); }
    void SetFontName(const std::string& face) override { Add("FontName " + face); }
    // Leaves fontSize alone, so FontSize() still reports the earlier value.
    void SetLogFont(const LogFont& lf) override {
        Add("LogFont h=" + std::to_string(lf.height) + " w=" + std::to_string(lf.width) +
            " esc=" + std::to_string(lf.escapement) + " or=" + std::to_string(lf.orientation) +
            " wt=" + std::to_string(lf.weight) + " cs=" + std::to_string(lf.charSet) +
            " face=" + lf.faceName);
    }
    // Logged in decimal: 0xFF becomes "FontColor 255".
    void SetFontColor(std::uint32_t rgb) override { Add("FontColor " + std::to_string(rgb)); }
    void SetBrushClear() override { Add("BrushClear"); }

private:
    static std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    void Add(std::string s) { log.push_back(std::move(s)); }
};

}  // namespace orl::test
