#include "plot/imagecanvas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "core/arith.h"
#include "plot/plot.h"

namespace orl {

namespace {

using i64 = std::int64_t;
using i128 = __int128;

// Floor and ceiling of a / b for b > 0.
i128 FloorDiv(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

// "Times New Roman" is asked for by name; where the face itself is missing the
// metric-compatible Liberation Serif stands in (fontconfig usually maps it,
// the substitution makes it independent of the fontconfig setup).
void EnsureFaceSubstitutes() {
    static const bool done = [] {
        const QFontInfo info(QFont(QStringLiteral("Times New Roman")));
        if (info.family() != QLatin1String("Times New Roman") &&
            info.family() != QLatin1String("Liberation Serif")) {
            QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                      QStringLiteral("Liberation Serif"));
        }
        return true;
    }();
    (void)done;
}

}  // namespace

QImage NewPlotImage(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) throw OutOfMemoryError();
    image.fill(0xFFFFFFFFu);
    return image;
}

ImageCanvas::ImageCanvas(QImage* image, int ppi) : image_(image), ppi_(ppi) {
    EnsureFaceSubstitutes();
    family_ = QFont().family();
}

ImageCanvas::~ImageCanvas() = default;

void ImageCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

// A 1-pixel black line from the pen to (x, y), the end point left unpainted.
// Pixel t (t = 0 … n − 1, n the length along the major axis) lies t steps
// along the major axis from the start and round(t · minor / major) steps
// along the minor one, halves rounding away from the start. Only the steps
// whose pixels fall inside the image are visited: their range is found by
// division, so a line far outside costs nothing and a clipped line paints
// exactly the pixels of the unclipped one.
void ImageCanvas::LineTo(int x, int y) {
    const i64 x0 = penX_, y0 = penY_;
    penX_ = x;
    penY_ = y;
    if (!image_ || image_->isNull()) return;
    const i64 w = image_->width(), h = image_->height();

    const i64 dx = i64(x) - x0, dy = i64(y) - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const i64 major = xMajor ? std::llabs(dx) : std::llabs(dy);
    const i64 minor = xMajor ? std::llabs(dy) : std::llabs(dx);
    if (major == 0) return;
    const i64 sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const i64 sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const i64 maj0 = xMajor ? x0 : y0;
    const i64 min0 = xMajor ? y0 : x0;
    const i64 majLimit = (xMajor ? w : h) - 1;
    const i64 minLimit = (xMajor ? h : w) - 1;

    // Steps t in [lo, hi] whose major coordinate maj0 + sMaj·t is inside.
    i128 lo = 0, hi = major - 1;
    if (sMaj > 0) {
        lo = std::max<i128>(lo, -maj0);
        hi = std::min<i128>(hi, majLimit - maj0);
    } else {
        lo = std::max<i128>(lo, maj0 - majLimit);
        hi = std::min<i128>(hi, maj0);
    }
    if (lo > hi) return;

    // Minor offset m(t) = floor((2·t·minor + major) / (2·major)); the pixel
    // is inside when min0 + sMin·m(t) lies in [0, minLimit], that is m(t)
    // in [mLo, mHi].
    const i128 mLo = sMin > 0 ? -min0 : min0 - minLimit;
    const i128 mHi = sMin > 0 ? minLimit - min0 : min0;
    if (mHi < 0 || mLo > mHi) return;
    if (minor == 0) {
        if (mLo > 0) return;
    } else {
        // m(t) >= M  <=>  t >= ceil((2M − 1)·major / (2·minor))
        // m(t) <= M  <=>  t <= ceil((2M + 1)·major / (2·minor)) − 1
        if (mLo > 0) lo = std::max<i128>(lo, CeilDiv((2 * mLo - 1) * major, 2 * i128(minor)));
        hi = std::min<i128>(hi, CeilDiv((2 * mHi + 1) * major, 2 * i128(minor)) - 1);
        if (lo > hi) return;
    }

    // Incremental walk from step lo: m and the remainder r of the numerator.
    const i128 num = 2 * lo * minor + major;
    i64 m = i64(num / (2 * i128(major)));
    i64 r = i64(num % (2 * i128(major)));
    const i64 twoMajor = 2 * major, twoMinor = 2 * minor;

    uchar* bits = image_->bits();
    const i64 bpl = image_->bytesPerLine();
    const i64 count = i64(hi - lo) + 1;
    i64 maj = maj0 + sMaj * i64(lo);
    constexpr quint32 kBlack = 0xFF000000u;
    if (xMajor) {
        i64 row = min0 + sMin * m;
        for (i64 i = 0; i < count; ++i) {
            reinterpret_cast<quint32*>(bits + row * bpl)[maj] = kBlack;
            maj += sMaj;
            r += twoMinor;
            if (r >= twoMajor) {
                r -= twoMajor;
                row += sMin;
            }
        }
    } else {
        i64 col = min0 + sMin * m;
        for (i64 i = 0; i < count; ++i) {
            reinterpret_cast<quint32*>(bits + maj * bpl)[col] = kBlack;
            maj += sMaj;
            r += twoMinor;
            if (r >= twoMajor) {
                r -= twoMajor;
                col += sMin;
            }
        }
    }
}

const ImageCanvas::FontEntry& ImageCanvas::Font() {
    if (!current_) {
        const Real px = Real(fontSize_) * ppi_ / 72.0L;
        SelectFont(family_, IRound(px));
    }
    return *current_;
}

void ImageCanvas::SelectFont(const QString& family, int pixelSize) {
    // A font needs at least one pixel; smaller sizes are drawn 1 pixel high.
    pixelSize = std::max(pixelSize, 1);
    std::string key = family.toStdString();
    key += '|';
    key += std::to_string(pixelSize);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        auto entry = std::make_unique<FontEntry>(FontEntry{font, QFontMetrics(font)});
        it = fonts_.emplace(std::move(key), std::move(entry)).first;
    }
    current_ = it->second.get();
}

void ImageCanvas::SetFontSize(int points) {
    fontSize_ = points;
    escapement_ = 0;
    current_ = nullptr;
}

void ImageCanvas::SetFontName(const std::string& face) {
    family_ = QString::fromStdString(face);
    current_ = nullptr;
}

void ImageCanvas::SetLogFont(const LogFont& lf) {
    family_ = QString::fromStdString(lf.faceName);
    charSet_ = lf.charSet;
    escapement_ = lf.escapement;
    int pixelSize;
    if (lf.height > 0) {
        // Cell height asked for: the pixel size whose ascent + descent comes
        // closest to it (the smaller size on a tie).
        pixelSize = 1;
        int bestDiff = -1;
        const int start = std::max(1, lf.height * 3 / 4);
        for (int p = start; p <= lf.height + 1; ++p) {
            SelectFont(family_, p);
            const int cell = current_->metrics.ascent() + current_->metrics.descent();
            const int diff = std::abs(cell - lf.height);
            if (bestDiff < 0 || diff < bestDiff) {
                bestDiff = diff;
                pixelSize = p;
            }
            if (cell > lf.height) break;
        }
    } else if (lf.height < 0) {
        pixelSize = -lf.height;  // character height without internal leading
    } else {
        pixelSize = IRound(Real(fontSize_) * ppi_ / 72.0L);
    }
    SelectFont(family_, pixelSize);
    // The size in points of the character height now selected.
    if (ppi_ > 0) fontSize_ = IRound(Real(current_->font.pixelSize()) * 72 / ppi_);
}

int ImageCanvas::TextWidth(const std::string& text) {
    return Font().metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

int ImageCanvas::TextHeight(const std::string&) {
    const QFontMetrics& fm = Font().metrics;
    return fm.ascent() + fm.descent();
}

// Text with the top-left corner of its cell at (x, y). With an escapement
// the cell turns about that corner, counter-clockwise: at 900 the text runs
// upward from (x, y), the letter tops facing left, the cell lying right of x
// and above y.
void ImageCanvas::TextOut(int x, int y, const std::string& text) {
    if (!image_ || image_->isNull()) return;
    const FontEntry& f = Font();
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const int ascent = f.metrics.ascent();
    const int cell = ascent + f.metrics.descent();
    QPainter painter(image_);
    painter.setFont(f.font);
    painter.setPen(QColor::fromRgb(QRgb(0xFF000000u | textColor_)));
    painter.translate(x, y);
    if (escapement_ != 0) painter.rotate(-escapement_ / 10.0);
    if (opaqueText_) {
        painter.fillRect(QRect(0, 0, f.metrics.horizontalAdvance(s), cell), Qt::white);
    }
    painter.drawText(QPoint(0, ascent), s);
}

void RenderPlot(QImage& image, const FIDDataSet& ds, double dwtime, int frameWidth,
                int frameHeight, int ppi) {
    PlotGeometry g;
    const FrameRect frame =
        LayoutPlot(CheckedAdd(frameWidth, 2), CheckedAdd(frameHeight, 31), g);
    std::int32_t w, h;
    PlotBitmapSize(frame, w, h);
    image = NewPlotImage(w, h);
    ImageCanvas canvas(&image, ppi);
    DrawFID(canvas, g, ds, dwtime, ppi);
}

}  // namespace orl
