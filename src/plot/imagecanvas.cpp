#include "plot/imagecanvas.h"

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

// Narrows the steps [lo, hi] of a line to those whose pixel lies inside:
// the major coordinate maj0 + sMaj·t in [0, majLimit] and the minor one
// min0 + sMin·m(t) in [0, minLimit], where m(t) = floor((2·t·minor + major) /
// (2·major)) is the rounded minor offset of step t. False when none is left.
bool ClipSteps(i64 maj0, i64 sMaj, i64 majLimit, i64 min0, i64 sMin, i64 minLimit, i64 major,
               i64 minor, i128& lo, i128& hi) {
    if (sMaj > 0) {
        lo = std::max<i128>(lo, -maj0);
        hi = std::min<i128>(hi, majLimit - maj0);
    } else {
        lo = std::max<i128>(lo, maj0 - majLimit);
        hi = std::min<i128>(hi, maj0);
    }
    if (lo > hi) return false;
    const i128 mLo = sMin > 0 ? -min0 : min0 - minLimit;  // m(t) in [mLo, mHi]
    const i128 mHi = sMin > 0 ? minLimit - min0 : min0;
    if (mHi < 0 || mLo > mHi) return false;
    if (minor == 0) return mLo <= 0;
    // m(t) >= M  <=>  t >= ceil((2M − 1)·major / (2·minor))
    // m(t) <= M  <=>  t <= ceil((2M + 1)·major / (2·minor)) − 1
    if (mLo > 0) lo = std::max<i128>(lo, CeilDiv((2 * mLo - 1) * major, 2 * i128(minor)));
    hi = std::min<i128>(hi, CeilDiv((2 * mHi + 1) * major, 2 * i128(minor)) - 1);
    return lo <= hi;
}

// Source-over of a premultiplied ARGB pixel onto an opaque one:
// d' = s + d × (255 − alpha(s)) / 255, channel by channel.
inline QRgb Over(QRgb s, QRgb d) {
    const quint32 a = 255 - qAlpha(s);
    quint32 rb = (d & 0x00FF00FFu) * a;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    quint32 g = ((d >> 8) & 0x000000FFu) * a;
    g = ((g + (g >> 8) + 0x80u) >> 8) & 0x000000FFu;
    return (s + (rb | (g << 8))) | 0xFF000000u;
}

// The smallest rectangle holding every pixel of a premultiplied ARGB image
// that is not fully transparent.
QRect PaintedRect(const QImage& img) {
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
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
    if (image_ && !image_->isNull()) {
        bits_ = image_->bits();  // unshares the pixels once, here
        bytesPerLine_ = image_->bytesPerLine();
        width_ = image_->width();
        height_ = image_->height();
    }
    EnsureFaceSubstitutes();
    family_ = QFont().family();
}

ImageCanvas::~ImageCanvas() = default;

void ImageCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

// A 1-pixel black line from (x0, y0) to (x, y), the end point left unpainted.
// Pixel t (t = 0 … n − 1, n the length along the major axis) lies t steps
// along the major axis from the start and round(t · minor / major) steps
// along the minor one, halves rounding away from the start. Only the steps
// whose pixels fall inside the image are visited: their range is found by
// division, so a line far outside costs nothing and a clipped line paints
// exactly the pixels of the unclipped one.
inline __attribute__((always_inline)) void ImageCanvas::PaintLine(i64 x0, i64 y0, i64 x, i64 y) {
    const i64 w = width_, h = height_;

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

    // Steps t in [lo, hi] whose pixels are inside: all of them when both
    // end points are (the trace's usual case), else found by division.
    i128 lo = 0, hi = major - 1;
    const bool inside =
        x0 >= 0 && x0 < w && y0 >= 0 && y0 < h && x >= 0 && x < w && y >= 0 && y < h;
    if (!inside && !ClipSteps(maj0, sMaj, majLimit, min0, sMin, minLimit, major, minor, lo, hi))
        return;

    // Incremental walk from step lo: m and the remainder r of the numerator.
    i64 m = 0, r = major;
    if (lo != 0) {
        const i128 num = 2 * lo * minor + major;
        m = i64(num / (2 * i128(major)));
        r = i64(num % (2 * i128(major)));
    }
    const i64 twoMajor = 2 * major, twoMinor = 2 * minor;

    // One pointer walks the pixels: a major step moves it by majStep bytes,
    // a minor step by minStep.
    const i64 bpl = bytesPerLine_;
    const i64 count = i64(hi - lo) + 1;
    const i64 majPos = maj0 + sMaj * i64(lo), minPos = min0 + sMin * m;
    const i64 col = xMajor ? majPos : minPos, row = xMajor ? minPos : majPos;
    uchar* p = bits_ + row * bpl + col * 4;
    const i64 majStep = xMajor ? sMaj * 4 : sMaj * bpl;
    const i64 minStep = xMajor ? sMin * bpl : sMin * 4;
    constexpr quint32 kBlack = 0xFF000000u;
    for (i64 i = 0; i < count; ++i) {
        *reinterpret_cast<quint32*>(p) = kBlack;
        p += majStep;
        r += twoMinor;
        if (r >= twoMajor) {
            r -= twoMajor;
            p += minStep;
        }
    }
}

void ImageCanvas::LineTo(int x, int y) {
    const i64 x0 = penX_, y0 = penY_;
    penX_ = x;
    penY_ = y;
    if (bits_) PaintLine(x0, y0, x, y);
}

void ImageCanvas::PolylineTo(const std::int32_t* xs, const std::int32_t* ys, int n) {
    if (n <= 0) return;
    if (bits_) {
        i64 x0 = penX_, y0 = penY_;
        for (int i = 0; i < n; ++i) {
            PaintLine(x0, y0, xs[i], ys[i]);
            x0 = xs[i];
            y0 = ys[i];
        }
    }
    penX_ = xs[n - 1];
    penY_ = ys[n - 1];
}

const ImageCanvas::FontEntry& ImageCanvas::Font() {
    if (!current_) {
        const Real px = Real(fontSize_) * ppi_ / 72.0L;
        SelectFont(family_, IRound(px));
    }
    return *current_;
}

// Fonts and their metrics are made once per face and pixel size and kept
// for the whole process: making them is the dearest part of a redraw. The
// cache is never destroyed, so no font outlives the font system at exit.
// Like everything that draws with Qt's fonts, it is used from the GUI thread
// only.
struct ImageCanvas::FontCache {
    std::unordered_map<std::string, std::unique_ptr<FontEntry>> fonts;
    std::unordered_map<std::string, int> cellPixelSize;  // face|cell height -> pixel size
    // Texts drawn so far, by font, escapement, colour, background and text.
    std::unordered_map<std::string, TextBitmap> texts;
};

ImageCanvas::FontCache& ImageCanvas::Cache() {
    static FontCache* cache = new FontCache;
    return *cache;
}

void ImageCanvas::SelectFont(const QString& family, int pixelSize) {
    // A font needs at least one pixel; smaller sizes are drawn 1 pixel high.
    pixelSize = std::max(pixelSize, 1);
    std::string key = family.toStdString();
    key += '|';
    key += std::to_string(pixelSize);
    FontCache& cache = Cache();
    auto it = cache.fonts.find(key);
    if (it == cache.fonts.end()) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        auto entry = std::make_unique<FontEntry>(FontEntry{font, QFontMetrics(font), key});
        it = cache.fonts.emplace(std::move(key), std::move(entry)).first;
    }
    current_ = it->second.get();
}

int ImageCanvas::PixelSizeForCell(const QString& family, int cellHeight) {
    const std::string key = family.toStdString() + '|' + std::to_string(cellHeight);
    FontCache& cache = Cache();
    if (auto it = cache.cellPixelSize.find(key); it != cache.cellPixelSize.end()) return it->second;
    // The pixel size whose ascent + descent comes closest to the cell height
    // (the smaller size on a tie).
    int best = 1, bestDiff = -1;
    for (int p = std::max(1, cellHeight * 3 / 4); p <= cellHeight + 1; ++p) {
        SelectFont(family, p);
        const int cell = current_->metrics.ascent() + current_->metrics.descent();
        const int diff = std::abs(cell - cellHeight);
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            best = p;
        }
        if (cell > cellHeight) break;
    }
    cache.cellPixelSize[key] = best;
    return best;
}

void ImageCanvas::SetFontSize(int points) {
    fontSize_ = points;
    escapement_ = 0;
    current_ = nullptr;
}

void ImageCanvas::SetFontName(const std::string& face) {
    family_ = QString::fromStdString(face);
    escapement_ = 0;
    current_ = nullptr;
}

void ImageCanvas::SetLogFont(const LogFont& lf) {
    family_ = QString::fromStdString(lf.faceName);
    charSet_ = lf.charSet;
    escapement_ = lf.escapement;
    int pixelSize;
    if (lf.height > 0) {
        pixelSize = PixelSizeForCell(family_, lf.height);  // cell height asked for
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
//
// A plot writes the same few texts in the same fonts at every redraw, and
// drawing glyphs is dear (large or turned glyphs are filled as outlines each
// time), so each text is rendered once into a bitmap of its own and copied
// onto the canvas from then on.
void ImageCanvas::TextOut(int x, int y, const std::string& text) {
    if (!bits_) return;
    const FontEntry& f = Font();
    if (escapement_ != 0 && escapement_ != 900) {
        // Other angles are drawn directly.
        const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
        QPainter painter(image_);
        painter.setFont(f.font);
        painter.setPen(QColor::fromRgb(QRgb(0xFF000000u | textColor_)));
        painter.translate(x, y);
        painter.rotate(-escapement_ / 10.0);
        if (opaqueText_) {
            painter.fillRect(QRect(0, 0, f.metrics.horizontalAdvance(s),
                                   f.metrics.ascent() + f.metrics.descent()),
                             Qt::white);
        }
        painter.drawText(QPoint(0, f.metrics.ascent()), s);
        return;
    }
    Blit(RenderText(f, text), x, y);
}

// The bitmap of a text in the current font and text settings (a shared
// copy of the cached one).
ImageCanvas::TextBitmap ImageCanvas::RenderText(const FontEntry& f, const std::string& text) {
    std::string key = f.key;
    key += '|' + std::to_string(escapement_) + '|' + std::to_string(textColor_) +
           (opaqueText_ ? "|o|" : "|t|") + text;
    FontCache& cache = Cache();
    if (auto it = cache.texts.find(key); it != cache.texts.end()) return it->second;

    // Upright first, in a bitmap with a margin round the cell for glyphs that
    // reach beyond it; only the cell gets the opaque background.
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const int ascent = f.metrics.ascent();
    const int cell = ascent + f.metrics.descent();
    const int advance = f.metrics.horizontalAdvance(s);
    const int m = cell / 3 + 2;
    QImage up(advance + 2 * m, cell + 2 * m, QImage::Format_ARGB32_Premultiplied);
    up.fill(Qt::transparent);
    {
        QPainter painter(&up);
        if (opaqueText_) painter.fillRect(QRect(m, m, advance, cell), Qt::white);
        painter.setFont(f.font);
        painter.setPen(QColor::fromRgb(QRgb(0xFF000000u | textColor_)));
        painter.drawText(QPoint(m, m + ascent), s);
    }
    TextBitmap t;
    if (escapement_ == 0) {
        t.image = std::move(up);
        t.dx = -m;
        t.dy = -m;
    } else {
        // A quarter turn counter-clockwise: pixel (u, v) of the upright text
        // (u along the baseline, v down from the cell's top) lands on pixel
        // (x + v, y - 1 - u) of the canvas.
        const int upWidth = up.width();
        t.image = up.transformed(QTransform().rotate(-90));
        t.dx = -m;
        t.dy = m - upWidth;
    }

    // Only the painted part is kept: the margin is mostly left transparent.
    const QRect used = PaintedRect(t.image);
    t.image = used.isEmpty() ? QImage() : t.image.copy(used);
    t.dx += used.left();
    t.dy += used.top();

    if (cache.texts.size() >= 4096) cache.texts.clear();  // a bound, never reached by a plot
    return cache.texts.emplace(std::move(key), std::move(t)).first->second;
}

// Source-over of a premultiplied bitmap onto the RGB32 canvas, clipped.
void ImageCanvas::Blit(const TextBitmap& t, int x, int y) {
    const QImage& src = t.image;
    if (src.isNull()) return;
    const i64 left = i64(x) + t.dx, top = i64(y) + t.dy;
    const i64 x0 = std::max<i64>(left, 0), y0 = std::max<i64>(top, 0);
    const i64 x1 = std::min<i64>(left + src.width(), width_);
    const i64 y1 = std::min<i64>(top + src.height(), height_);
    if (x0 >= x1 || y0 >= y1) return;
    uchar* const bits = bits_;
    const i64 bpl = bytesPerLine_;
    for (i64 row = y0; row < y1; ++row) {
        const QRgb* sp =
            reinterpret_cast<const QRgb*>(src.constScanLine(int(row - top))) + (x0 - left);
        QRgb* dp = reinterpret_cast<QRgb*>(bits + row * bpl) + x0;
        for (i64 i = 0, n = x1 - x0; i < n; ++i) {
            const QRgb p = sp[i];
            const quint32 a = qAlpha(p);
            if (a == 255) {
                dp[i] = p;  // the opaque background and the cores of the glyphs
            } else if (a != 0) {
                dp[i] = Over(p, dp[i]);
            }
        }
    }
}

}  // namespace orl
