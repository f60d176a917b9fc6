/*
 * Lays out and draws a spectrum as a page for print and writes it as PDF, SVG or PNG. Everything
 * is measured in figure units, a fixed number to the inch, and PaintFigure scales its painter to
 * the device, so the formats share one drawing routine. LayOutFigure measures the texts, has
 * LayOutFigureFrame divide the page, then places peak labels and integral values; PaintFigure only
 * draws what it returns. FactsOf gathers the lines of the parameter box, partly from files beside
 * the data. ExportFigure makes the bytes in memory before it touches the target file.
 */
#include "inspect/figure.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTransform>
#include <QVector>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/errnotext.h"
#include "core/files.h"
#include "core/openfile.h"
#include "inspect/inspectexport.h"
#include "plotview/axisticks.h"

namespace orl {

namespace {

constexpr double kMmPerInch = 25.4;
// The page's margin, the gap between the header and the plot, the padding
// of the parameter box.
constexpr double kMarginMm = 2.5, kHeaderGapMm = 2.0, kBoxPadMm = 1.2;
constexpr double kMajorTickMm = 1.6, kMinorTickMm = 0.9, kTickLabelGapMm = 0.6;
// The integral row: the bracket's height over the values, the values' gap.
constexpr double kBracketMm = 1.4, kIntegralGapMm = 1.5;
// Line widths in points.
constexpr double kTracePt = 0.75, kAxisPt = 0.6, kThinPt = 0.4;
// Pixel coordinates are kept within this distance of the area.
constexpr double kFar = 1e5;

// A point is 1/72 inch: at 96 units to the inch, 0.75 pt is one unit.
double PtToUnits(double pt) { return pt * kFigureUnitsPerInch / 72.0; }
// A NaN fails both comparisons and comes back as it is, which is why sizes go through Held
// instead.
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Sizes held within the dialog's limits (a NaN takes the lower one).
double Held(double v, double lo, double hi) { return std::isnan(v) ? lo : Clamp(v, lo, hi); }

// The page in figure units, fractions included. Layout, SVG and PDF take their size from the same
// held millimetres, so they agree.
QSizeF PageUnits(const FigureOptions& o) {
    return {MmToUnits(Held(o.widthMm, kFigureMinMm, kFigureMaxMm)),
            MmToUnits(Held(o.heightMm, kFigureMinMm, kFigureMaxMm))};
}

// Whether [a, b] (either order) meets the view's x range.
bool Visible(const ViewState& v, double a, double b) {
    // A region that only touches the edge of the view counts as visible; one with an end that is
    // not finite does not.
    const double lo = std::min(a, b), hi = std::max(a, b);
    return std::isfinite(lo) && std::isfinite(hi) && hi >= std::min(v.xmin, v.xmax) &&
           lo <= std::max(v.xmin, v.xmax);
}

// The points of samples at x0 + i * dx as a polyline on `m`, `py` mapping a
// value to its pixel y: every visible sample, or where they outnumber the
// columns (`perUnit` to a figure unit), each column's extremes in the order
// they come.
template <class MapY>
QVector<QPointF> CurvePoints(const PlotMap& m, std::span<const double> y, double x0, double dx,
                             const MapY& py, double perUnit) {
    QVector<QPointF> out;
    // A zero or non-finite step would make the index calculation below meaningless.
    if (y.empty() || !std::isfinite(x0) || !std::isfinite(dx) || dx == 0) return out;
    const double n = static_cast<double>(y.size());
    // The view's edges as fractional sample indices. They come in falling order when dx is
    // negative or the view runs the other way, so they are sorted.
    double ia = (m.xmin - x0) / dx, ib = (m.xmax - x0) / dx;
    if (ia > ib) std::swap(ia, ib);
    // Written as negations so that a NaN edge also ends here, before it could be converted to an
    // index.
    if (!(ib >= -1.0) || !(ia <= n)) return out;
    // One sample more than needed is taken on each side, so the line runs out of the area instead
    // of stopping short of its edge. Edges at 10.4 and 20.3 give samples 9 to 22. The tests
    // against 1 and n - 2 keep both indices within the data.
    const std::size_t lo = ia <= 1.0 ? 0 : static_cast<std::size_t>(std::floor(ia)) - 1;
    const std::size_t hi =
        ib >= n - 2.0 ? y.size() - 1 : static_cast<std::size_t>(std::ceil(ib)) + 1;
    const double left = m.area.left() - 2, right = m.area.right() + 2;
    const auto px = [&](std::size_t i) {
        // Far zooms can put neighbours at huge coordinates; they are held near the area, beyond
        // what the clipping shows.
        return Clamp(m.Px(x0 + static_cast<double>(i) * dx), left - kFar, right + kFar);
    };
    const double columns = std::max(1.0, m.area.width() * perUnit);
    // Each column yields at most two points, so thinning pays only above twice the columns. An
    // area 500 units wide at 4 columns to the unit has 2000 columns, and up to 4000 samples are
    // drawn as they are.
    if (static_cast<double>(hi - lo + 1) <= 2 * columns) {
        const std::size_t count = hi - lo + 1;
        out.reserve(static_cast<qsizetype>(count));
        // Samples that are not finite are left out, and the line joins their neighbours.
        for (std::size_t i = lo; i <= hi; ++i)
            if (std::isfinite(y[i])) out.append(QPointF(px(i), py(y[i])));
        return out;
    }
    out.reserve(static_cast<qsizetype>(2 * columns + 4));
    // The lowest long marks that no column has been started, so the first flush adds nothing.
    long current = std::numeric_limits<long>::min();
    std::size_t iMin = 0, iMax = 0;
    // Emits the finished column's lowest and highest sample in index order, which keeps the line
    // running forwards. A column whose extremes are the same sample gives one point.
    const auto flush = [&] {
        if (current == std::numeric_limits<long>::min()) return;
        const std::size_t a = std::min(iMin, iMax), b = std::max(iMin, iMax);
        out.append(QPointF(px(a), py(y[a])));
        if (b != a) out.append(QPointF(px(b), py(y[b])));
    };
    for (std::size_t i = lo; i <= hi; ++i) {
        if (!std::isfinite(y[i])) continue;
        const long column = static_cast<long>(std::floor((px(i) - m.area.left()) * perUnit));
        if (column != current) {
            // The extremes belong to the column just left, so they must be written out before they
            // are reset to this sample.
            flush();
            current = column;
            iMin = iMax = i;
            continue;
        }
        if (y[i] < y[iMin]) iMin = i;
        if (y[i] > y[iMax]) iMax = i;
    }
    // The loop flushes only when a new column starts, so the last one is still open here.
    flush();
    return out;
}

// The shown traces with samples.
std::vector<const Trace*> ShownTraces(const TraceList& traces) {
    // The pointers refer into `traces`, which has to outlive them. Position in this list, not in
    // the full one, decides a trace's colour.
    std::vector<const Trace*> out;
    for (const Trace& t : traces)
        if (t.shown && t.size() > 0) out.push_back(&t);
    return out;
}

QColor FigureTraceColour(std::size_t n) { return n == 0 ? QColor(Qt::black) : TraceColour(n); }

// The y ticks of the view with their labels (SI prefixes).
std::vector<FigureTick> YTicks(const ViewState& v, double heightUnits, double lineHeight) {
    std::vector<FigureTick> out;
    // About one tick to three line heights, two at least: 300 units with lines of 15 give 6. The
    // inner maximum guards against a line height of zero.
    const int target = std::max(2, static_cast<int>(heightUnits / std::max(1.0, 3 * lineHeight)));
    const plotview::Ticks t = plotview::NiceTicks(v.ymin, v.ymax, target);
    for (const double value : t.values)
        out.push_back({value, QString::fromStdString(plotview::SiLabel(value, t.step))});
    return out;
}

// Always throws, with the errno value put into words.
void Fail(const QString& path, int err) {
    throw ExportError("Could not write \"" + path.toStdString() +
                      "\": " + EnglishErrnoText(err, FileAction::kWrite));
}

// Every font-family of the SVG ends in the generic "sans-serif", and the
// page's width and height are the exact millimetres.
QByteArray FinishSvg(const QByteArray& svg, const FigureOptions& o) {
    // Works on the finished text, because the generator writes a single font family and a size
    // derived from whole units.
    QString text = QString::fromUtf8(svg);
    static const QRegularExpression kFamily(QStringLiteral("font-family=\"([^\",]*)\""));
    text.replace(
        kFamily,
        QStringLiteral("font-family=\"'\\1', 'Liberation Sans', Arial, Helvetica, sans-serif\""));
    // Where the family was already Liberation Sans, the replacement above names it twice; this
    // folds the two into one.
    text.replace(QStringLiteral("'Liberation Sans', 'Liberation Sans', "),
                 QStringLiteral("'Liberation Sans', "));
    const auto mm = [](double v) { return QString::number(v, 'f', 3) + QStringLiteral("mm"); };
    // Matches the width attribute inside the opening svg tag only, so the widths of shapes stay as
    // they are. The height below is handled alike.
    static const QRegularExpression kWidth(QStringLiteral("<svg([^>]*?) width=\"[^\"]*\""));
    static const QRegularExpression kHeight(QStringLiteral("<svg([^>]*?) height=\"[^\"]*\""));
    text.replace(kWidth, QStringLiteral("<svg\\1 width=\"%1\"")
                             .arg(mm(Held(o.widthMm, kFigureMinMm, kFigureMaxMm))));
    text.replace(kHeight, QStringLiteral("<svg\\1 height=\"%1\"")
                              .arg(mm(Held(o.heightMm, kFigureMinMm, kFigureMaxMm))));
    return text.toUtf8();
}

// QPdfWriter writes the page's box in whole points ("/MediaBox [0 0
// 454.000000 255.000000]"): each number is rewritten to the exact size in
// as many characters, so that no offset of the file moves.
QByteArray WithExactMediaBox(QByteArray pdf, double widthPt, double heightPt) {
    // A PDF finds its objects by byte offsets, so the text may change but not its length. A page
    // 160 mm wide is 453.543307 pt: "454.000000" has ten characters, three go to "453" and one to
    // the point, which leaves six decimals and ten characters again.
    static const QByteArray kKey = "/MediaBox [0 0 ";
    qsizetype at = 0;
    while ((at = pdf.indexOf(kKey, at)) >= 0) {
        qsizetype pos = at + kKey.size();
        for (const double exact : {widthPt, heightPt}) {
            qsizetype end = pos;
            while (end < pdf.size() && pdf[end] != ' ' && pdf[end] != ']') ++end;
            const qsizetype length = end - pos;
            const qsizetype point = pdf.mid(pos, length).indexOf('.');
            const QByteArray whole = QByteArray::number(static_cast<qint64>(std::floor(exact)));
            // As many decimals as the old number's length leaves.
            const qsizetype decimals = length - whole.size() - 1;
            // A number without a point, or too short to hold a decimal, is left as written.
            if (point >= 0 && decimals >= 1) {
                QByteArray text = QByteArray::number(exact, 'f', static_cast<int>(decimals));
                // Rounding can carry into a further digit, as 999.9999999 does to 1000.000000;
                // such a text no longer fits and is dropped.
                if (text.size() == length) pdf.replace(pos, length, text);
            }
            pos = end + 1;
        }
        // Carries on behind this box, so a file with several has each one rewritten.
        at = pos;
    }
    return pdf;
}

// The value of `key` ("##$SOLVENT=") in a JCAMP-style parameter text.
std::optional<std::string> ParameterValue(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string_view::npos) {
        // The key counts only at the start of a line, so the same text inside a comment or a value
        // is passed over. The first such line decides.
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
            std::size_t from = at + key.size();
            std::size_t end = text.find_first_of("\r\n", from);
            if (end == std::string_view::npos) end = text.size();
            std::string_view v = text.substr(from, end - from);
            // Strips blanks and the angle brackets around strings: "<CDCl3>" gives CDCl3. A key
            // with nothing behind it gives an empty string, not nullopt.
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '<'))
                v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '>'))
                v.remove_suffix(1);
            return std::string(v);
        }
        at += key.size();
    }
    return std::nullopt;
}

// A number's label with at most `decimals` decimals ("7.0516" -> "7.052");
// other texts as they are.
QString Shortened(const QString& label, int decimals) {
    // Labels with few enough decimals are returned untouched, so no zeros are added to them.
    const qsizetype point = label.indexOf(QLatin1Char('.'));
    if (point < 0 || label.size() - point - 1 <= decimals) return label;
    bool ok = false;
    const double v = label.toDouble(&ok);
    return ok ? QString::number(v, 'f', decimals) : label;
}

// The text of a small regular file; empty when it cannot be read.
std::string SmallFile(const std::string& path) {
    RegularFile f = OpenRegularFile(path, 4u << 20);
    if (!f.IsOpen()) return {};
    std::string out;
    // The buffer takes the size found on opening; a file that grows meanwhile is read only up to
    // there.
    out.resize(static_cast<std::size_t>(f.size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t r = ::read(f.fd.get(), out.data() + got, out.size() - got);
        if (r < 0 && errno == EINTR) continue;
        // On an error or an early end the part already read is kept, and the final resize cuts off
        // the unused rest.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
}

}  // namespace

// Goes by what follows the last dot, in any case: "run.1.PDF" is a PDF. An unknown or missing
// suffix gives nullopt and leaves the choice to the caller.
std::optional<FigureFormat> FigureFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return FigureFormat::kPdf;
    if (suffix == QLatin1String("svg")) return FigureFormat::kSvg;
    if (suffix == QLatin1String("png")) return FigureFormat::kPng;
    return std::nullopt;
}

QString FigureSuffix(FigureFormat format) {
    switch (format) {
    case FigureFormat::kPdf:
        return QStringLiteral("pdf");
    case FigureFormat::kSvg:
        return QStringLiteral("svg");
    case FigureFormat::kPng:
        return QStringLiteral("png");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("pdf");
}

QString NucleusText(const QString& nucleus) {
    // A table is needed because the superscripts are not contiguous in Unicode: 1, 2 and 3 lie in
    // the Latin-1 range, the others from U+2070 on. "13C" becomes ¹³C.
    static const QChar kSuper[] = {QChar(0x2070), QChar(0x00B9), QChar(0x00B2), QChar(0x00B3),
                                   QChar(0x2074), QChar(0x2075), QChar(0x2076), QChar(0x2077),
                                   QChar(0x2078), QChar(0x2079)};
    QString out;
    for (const QChar c : nucleus) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += kSuper[c.unicode() - '0'];
        else
            out += c;
    }
    return out;
}

// One line for each known fact, in a fixed order. Unknown facts give no line, so the box has no
// gaps, and with none known the list is empty and the box is left out. Nucleus and frequency share
// the first line, such as "¹H, 400.13 MHz".
QStringList ParameterLines(const FigureFacts& f) {
    QStringList lines;
    QString first = NucleusText(f.nucleus.trimmed());
    if (f.mhz > 0 && std::isfinite(f.mhz)) {
        if (!first.isEmpty()) first += QStringLiteral(", ");
        first += QString::number(f.mhz, 'f', 2) + QStringLiteral(" MHz");
    }
    if (!first.isEmpty()) lines << first;
    if (!f.solvent.trimmed().isEmpty()) lines << f.solvent.trimmed();
    if (f.points > 0) lines << QStringLiteral("%1 points").arg(f.points);
    if (f.lbHz && std::isfinite(*f.lbHz))
        lines << QStringLiteral("LB %1 Hz").arg(QString::number(*f.lbHz, 'f', 2));
    if (!f.date.isEmpty()) lines << f.date;
    return lines;
}

// Fills in the solvent and the date where `facts` still lacks them, from the parameter files that
// go with the data. The kinds are tried in turn, and the first folder file found ends the search
// even if it lacks one of the facts. Files that cannot be read count as absent.
void ReadFileFacts(const std::string& sourcePath, FigureFacts& facts) {
    if (sourcePath.empty()) return;
    const QString source = QFile::decodeName(QByteArray::fromStdString(sourcePath));
    const QFileInfo info(source);
    // For a data file its folder is searched, for a data folder the folder itself.
    const QString dir = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    const auto read = [](const QString& path) {
        return SmallFile(QFile::encodeName(path).toStdString());
    };
    // Takes the first usable value and ignores later ones. Only printable ASCII of up to 40
    // characters passes, so stray bytes or long texts do not reach the box.
    const auto solvent = [&](const std::optional<std::string>& v) {
        if (!v || !facts.solvent.isEmpty()) return;
        const QString s = QString::fromLatin1(v->c_str()).trimmed();
        bool printable = !s.isEmpty() && s.size() <= 40;
        for (const QChar c : s) printable = printable && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (printable) facts.solvent = s;
    };
    // The day is taken in UTC, so the same file gives the same date on every machine; 86400
    // seconds is the second day of 1970.
    const auto epoch = [&](const std::optional<std::string>& v) {
        if (!v || !facts.date.isEmpty()) return;
        bool ok = false;
        const qint64 seconds = QString::fromLatin1(v->c_str()).trimmed().toLongLong(&ok);
        if (ok && seconds > 0)
            facts.date =
                QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().toString(Qt::ISODate);
    };
    // A date that starts "yyyy-MM-dd", "yyyy/MM/dd" or "yyyyMMdd".
    const auto leading = [&](const std::optional<std::string>& v) {
        if (!v || !facts.date.isEmpty()) return;
        QString s = QString::fromLatin1(v->c_str()).trimmed();
        s.replace(QLatin1Char('/'), QLatin1Char('-'));
        QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) d = QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd"));
        if (d.isValid()) facts.date = d.toString(Qt::ISODate);
    };

    // A Bruker experiment: its acqus.
    if (const std::string acqus = read(dir + QStringLiteral("/acqus")); !acqus.empty()) {
        solvent(ParameterValue(acqus, "##$SOLVENT="));
        epoch(ParameterValue(acqus, "##$DATE="));
        return;
    }
    // A Varian .fid folder: the procpar's solvent and time_run (the value
    // on the line after the name).
    if (const std::string procpar = read(dir + QStringLiteral("/procpar")); !procpar.empty()) {
        // Finds the header line by its name, locates that line in the text again, and takes the
        // quoted string from the line below: a line of 1 "CDCl3" gives CDCl3.
        const auto value = [&](std::string_view name) -> std::optional<std::string> {
            const std::optional<std::string> line =
                ParameterValue(procpar, std::string(name) + " ");
            if (!line) return std::nullopt;
            const std::size_t at = procpar.find(std::string(name) + " " + *line);
            const std::size_t next = procpar.find('\n', at);
            if (at == std::string::npos || next == std::string::npos) return std::nullopt;
            const std::size_t open = procpar.find('"', next), close = procpar.find('"', open + 1);
            // Both quotes must stand on the value's own line, otherwise a string of a later
            // parameter would be taken. On the file's last line the search gives npos, which is
            // larger than any position, so the test still works.
            const std::size_t lineEnd = procpar.find('\n', next + 1);
            if (open == std::string::npos || close == std::string::npos || close > lineEnd)
                return std::nullopt;
            return procpar.substr(open + 1, close - open - 1);
        };
        solvent(value("solvent"));
        leading(value("time_run"));
        return;
    }
    // A JCAMP-DX file: its own labels.
    const QString suffix = info.suffix().toLower();
    if (info.isFile() && (suffix == QLatin1String("dx") || suffix == QLatin1String("jdx") ||
                          suffix == QLatin1String("jcamp"))) {
        const std::string text = read(info.absoluteFilePath());
        // The order is a preference, since a fact once set is not replaced: the standard label
        // comes before the private one for the solvent, and the written date before the seconds.
        solvent(ParameterValue(text, "##.SOLVENT NAME="));
        solvent(ParameterValue(text, "##$SOLVENT="));
        leading(ParameterValue(text, "##LONG DATE="));
        epoch(ParameterValue(text, "##$DATE="));
    }
}

FigureFacts FactsOf(const io::Acquisition& record, std::size_t points, std::optional<double> lbHz) {
    FigureFacts f;
    f.nucleus = QString::fromStdString(record.nucleus);
    f.mhz = record.spectrometerMHz;
    f.points = points;
    f.lbHz = lbHz;
    // The solvent as the reader named it; the files are read for the date.
    f.solvent = QString::fromStdString(record.solvent);
    // Must follow the assignment of the record's solvent, which then takes precedence over the one
    // in the files.
    ReadFileFacts(record.sourcePath, f);
    // When neither the record nor its files give a date, the current day is used.
    if (f.date.isEmpty()) f.date = QDate::currentDate().toString(Qt::ISODate);
    // The record's own title comes first, then the file's name, so a figure from unnamed data
    // still has one.
    f.title = QString::fromUtf8(record.title).trimmed();
    if (f.title.isEmpty() && !record.sourcePath.empty()) {
        const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(record.sourcePath)));
        f.title = info.fileName();
        // A Bruker fid names its experiment by the folders above it.
        if (f.title == QLatin1String("fid")) f.title = QFileInfo(info.absolutePath()).fileName();
    }
    return f;
}

double MmToUnits(double mm) { return mm / kMmPerInch * kFigureUnitsPerInch; }

// Pixels from millimetres, each side rounded by itself: 160 mm at 300 dpi is 160 / 25.4 * 300 =
// 1889.8, thus 1890. Never less than one pixel.
QSize FigurePixels(double widthMm, double heightMm, double dpi) {
    dpi = Held(dpi, kFigureMinDpi, kFigureMaxDpi);
    const auto px = [&](double mm) {
        return std::max(1, static_cast<int>(std::lround(Held(mm, kFigureMinMm, kFigureMaxMm) /
                                                        kMmPerInch * dpi)));
    };
    return {px(widthMm), px(heightMm)};
}

namespace {

// Divides the page from the outside in: the header at the top, room for the axis texts below and
// at the left, and the rest for the plot. Areas that are not needed stay null, which is how
// PaintFigure knows to leave them out. It does not judge whether the plot is large enough;
// LayOutFigureFrame does.
FigureFrame Frame(const FigureOptions& o, const FigureTextSizes& t) {
    FigureFrame f;
    f.page = PageUnits(o);
    const double margin = MmToUnits(kMarginMm), pad = MmToUnits(kBoxPadMm);
    const double W = f.page.width(), H = f.page.height();
    f.majorTick = MmToUnits(kMajorTickMm);
    f.minorTick = MmToUnits(kMinorTickMm);

    // The header: the parameter box at the right, the title centred in the
    // room left of it.
    double header = 0;
    double titleRight = W - margin;
    if (t.paramLines > 0) {
        // The box may not be wider than the page within its margins, nor higher than a third of
        // it. PaintFigure shortens or drops the lines that do not fit.
        const double bw = std::min(t.paramsWidth + 2 * pad, W - 2 * margin);
        const double bh = std::min(t.paramLines * t.lineHeight + 2 * pad, H / 3);
        f.params = QRectF(W - margin - bw, margin, bw, bh);
        header = bh;
        titleRight = f.params.left() - MmToUnits(kHeaderGapMm);
    }
    // On a page 600 units wide, a title of 200 starts at 200 when the room ends at 450. When it
    // ends at 350, the title moves left to 150 so as not to run into the box.
    if (t.titleHeight > 0 && titleRight > margin) {
        const double room = titleRight - margin;
        const double w = std::min(t.titleWidth, room);
        // Centred over the page where it fits beside the box, else as far
        // right as it may go.
        const double left = Clamp(W / 2 - w / 2, margin, titleRight - w);
        f.title = QRectF(left, margin, w, t.titleHeight);
        header = std::max(header, t.titleHeight);
    }
    // Without a header, half a line stays free above the plot, as much as a y label centred on the
    // upper edge takes up.
    const double top =
        header > 0 ? margin + header + MmToUnits(kHeaderGapMm) : margin + t.lineHeight / 2;

    // Under the axis: the ticks, their labels and the axis' title.
    const double under = f.majorTick + MmToUnits(kTickLabelGapMm) + 2.2 * t.lineHeight;
    const double bottom = H - margin - under;
    // Beside it: the y axis' labels and title, and half a tick label at the
    // right.
    const double left = margin + (o.yAxis ? t.lineHeight * 1.2 + t.yLabelWidth + f.majorTick +
                                                MmToUnits(kTickLabelGapMm)
                                          : t.lineHeight);
    const double right = W - margin - t.lineHeight;
    // The areas lie on whole units, and at least 2 by 2 remain, so a tiny page cannot give the
    // plot maps an empty or negative area.
    const int l = static_cast<int>(std::lround(left)), tp = static_cast<int>(std::lround(top));
    const int w = std::max(2, static_cast<int>(std::lround(right - left)));
    const int h = std::max(2, static_cast<int>(std::lround(bottom - top)));
    f.plot = QRect(l, tp, w, h);
    // `plot` is everything above the x axis, `spectrum` the part for the traces. They differ only
    // when an integral row is cut off at the bottom.
    f.spectrum = f.plot;
    if (t.integralRow) {
        const int row = static_cast<int>(std::ceil(MmToUnits(kBracketMm) + t.lineHeight + 2));
        // Where the row would leave less than 2 units for the spectrum it is dropped, and
        // integralRow stays null.
        if (h - row >= 2) {
            f.spectrum.setHeight(h - row);
            f.integralRow = QRectF(l, tp + h - row, w, row);
        }
    }
    // Top plus height, because QRect::bottom() lies one unit higher.
    const double axis = f.plot.top() + f.plot.height();
    f.tickLabelBaseline = axis + f.majorTick + MmToUnits(kTickLabelGapMm) + t.ascent;
    f.axisTitleBaseline = f.tickLabelBaseline + 1.2 * t.lineHeight;
    return f;
}

}  // namespace

// Lays the page out up to three times, each time with less text. The sizes are changed in a copy,
// so the caller's stay whole. If the spectrum is still too low without box and title, the last
// frame is returned as it is.
FigureFrame LayOutFigureFrame(const FigureOptions& o, const FigureTextSizes& t) {
    // On a page too small for all, the parameter box goes first, then the
    // title: the spectrum keeps a third of the page's height.
    FigureTextSizes fewer = t;
    FigureFrame f = Frame(o, fewer);
    const double least = f.page.height() / 3;
    if (f.spectrum.height() < least && fewer.paramLines > 0) {
        fewer.paramLines = 0;
        f = Frame(o, fewer);
    }
    if (f.spectrum.height() < least && fewer.titleHeight > 0) {
        fewer.titleHeight = 0;
        f = Frame(o, fewer);
    }
    return f;
}

// Major ticks first, then minor ones with an empty label, which is how the painter tells them
// apart. The values are in the displayed unit, so they need the reverse conversion before they can
// be placed.
std::vector<FigureTick> FigureXTicks(const ViewState& v, double widthUnits) {
    std::vector<FigureTick> out;
    const XUnit u = XUnitFor(v);
    const double a = v.DisplayX(v.xmin) * u.scale, b = v.DisplayX(v.xmax) * u.scale;
    // A major tick about every 18 mm, four at least.
    const int target = std::max(4, static_cast<int>(widthUnits / MmToUnits(18)));
    const plotview::Ticks major = plotview::NiceTicks(std::min(a, b), std::max(a, b), target);
    // Without a usable step there are no ticks, and the logarithm below would have no valid
    // argument.
    if (major.step <= 0) return out;
    const std::vector<std::string> labels = plotview::PlainLabels(major);
    for (std::size_t i = 0; i < major.values.size(); ++i)
        out.push_back({major.values[i], QString::fromStdString(labels[i])});
    // The minor step: a fifth of a step of 1 or 5, a quarter of one of 2.
    const double mantissa = major.step / std::pow(10.0, std::floor(std::log10(major.step)));
    // A step of 0.2 has the mantissa 2 and is divided by 4 into steps of 0.05; a step of 0.5 is
    // divided by 5 into steps of 0.1. Minor ticks thus fall on round numbers.
    const double minor = major.step / (std::abs(mantissa - 2) < 0.01 ? 4 : 5);
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double first = std::ceil(lo / minor - 1e-9);
    // Each value is a whole multiple of the step rather than a running sum, so rounding errors do
    // not build up. The small allowance keeps a tick that lies exactly on the edge, and the cap
    // bounds the list for extreme ranges.
    for (double k = first; k * minor <= hi + 1e-9 * minor && out.size() < 4000; k += 1) {
        const double value = k * minor;
        const double r = value / major.step;
        // Whole multiples of the major step already have a labelled tick: with steps of 0.2 and
        // 0.05, every fourth one is skipped.
        if (std::abs(r - std::round(r)) < 1e-6) continue;
        out.push_back({value, QString()});
    }
    return out;
}

// Takes its unit from XUnitFor, as FigureXTicks does, so title and numbers agree on the scale.
QString FigureXTitle(const ViewState& v) {
    const XUnit u = XUnitFor(v);
    switch (v.EffectiveAxis()) {
    case XAxisKind::Ppm:
        return QStringLiteral("δ / ppm");
    case XAxisKind::Time:
        return QStringLiteral("t / ") + u.name;
    default:
        return QStringLiteral("ν / ") + u.name;
    }
}

QFont FigureFont(double fontPt, double deviceDpi) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    // Hinting would fit glyphs to the pixels of each device, and text measured for one would have
    // other widths on the next.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    const double pt = Held(fontPt, kFigureMinPt, kFigureMaxPt);
    // On a device of deviceDpi, this point size is pt * 96 / 72 device
    // pixels: figure units once the painter is scaled to the device.
    font.setPointSizeF(pt * kFigureUnitsPerInch / Held(deviceDpi, 1, 1e5));
    return font;
}

// Places everything that depends on text sizes. `device` and `deviceDpi` must be those of the
// later painting, or the measured widths will not fit the drawn text. The order matters: the frame
// needs the label widths, and the peak labels and integral values need the frame.
FigureLayout LayOutFigure(const FigureInput& in, const FigureOptions& o, QPaintDevice* device,
                          double deviceDpi) {
    FigureLayout out;
    const QFont font = FigureFont(o.fontPt, deviceDpi);
    const QFont titleFont = [&] {
        QFont f = FigureFont(o.fontPt * 1.2, deviceDpi);
        f.setBold(true);
        return f;
    }();
    const QFontMetrics fm(font, device);
    const QFontMetricsF fmf(font, device), tfm(titleFont, device);

    // The range is fitted in a copy, so the view on the screen is not affected.
    out.view = in.view;
    FitY(in.traces, out.view);
    FigureTextSizes t;
    t.lineHeight = fmf.height();
    t.ascent = fmf.ascent();
    if (!o.title.trimmed().isEmpty()) {
        t.titleHeight = tfm.height();
        t.titleWidth = tfm.horizontalAdvance(o.title.trimmed());
    }
    if (o.parameters) {
        out.paramLines = ParameterLines(in.facts);
        t.paramLines = static_cast<int>(out.paramLines.size());
        for (const QString& line : out.paramLines)
            t.paramsWidth = std::max(t.paramsWidth, fmf.horizontalAdvance(line));
    }
    // Indices into the overlay's integrals, limited to regions that meet the view; the row is
    // reserved only if there is one.
    std::vector<int> integrals;
    if (o.integrals)
        for (std::size_t i = 0; i < in.overlay.integrals.size(); ++i)
            if (Visible(out.view, in.overlay.integrals[i].from, in.overlay.integrals[i].to))
                integrals.push_back(static_cast<int>(i));
    t.integralRow = !integrals.empty();
    if (o.yAxis) {
        // The width of the y labels is needed before the height of the spectrum is known, so the
        // ticks are estimated from half the page height.
        for (const FigureTick& tick : YTicks(out.view, PageUnits(o).height() / 2, t.lineHeight))
            t.yLabelWidth = std::max(t.yLabelWidth, fmf.horizontalAdvance(tick.label));
        // A little more for the labels of the range the peak labels widen.
        t.yLabelWidth += fmf.horizontalAdvance(QStringLiteral("0"));
    }
    out.frame = LayOutFigureFrame(o, t);
    const QRect& area = out.frame.spectrum;

    // A copy, because the labels may lose decimals below.
    std::vector<PeakMark> peaks = in.overlay.peaks;
    if (o.peakLabels && !peaks.empty()) {
        // The labels' row keeps to a third of the area: numbers too long for
        // it lose decimals.
        const double room = std::floor(area.height() / 3.0);
        // Measures before each cut, so labels are shortened no further than needed: "7.0516"
        // becomes 7.052 and, if that is still too long, 7.05. What is too long even then is cut
        // off with an ellipsis when painted.
        for (int decimals = 3; decimals >= 2; --decimals) {
            double longest = 0;
            for (const PeakMark& p : peaks)
                longest = std::max(longest, static_cast<double>(fm.horizontalAdvance(p.label)));
            if (longest <= room) break;
            for (PeakMark& p : peaks) p.label = Shortened(p.label, decimals);
        }
    }
    if (o.peakLabels && !peaks.empty()) {
        // The first pass only finds out how deep the labels reach; the second places them in the
        // raised range.
        PlotMap m(area, out.view);
        out.peaks = LayOutPeakLabels(peaks, m, fm);
        if (!out.peaks.empty()) {
            // The row of labels and leaders above the tallest line: the
            // range rises until the fitted top sits under the ticks.
            const double legBottom = out.peaks.front().leader[2].y();
            const double depth = legBottom + 8 + 4 - area.top();
            const double H = area.height();
            // With a height of 200, a depth of 50 and a span of 100, the new span is 100 * 200 /
            // 150 = 133.3, and the old maximum then lies 50 units below the top. Labels that would
            // take three quarters of the height or more leave the range as it is, which also keeps
            // the divisor above zero.
            if (H - depth > H / 4) {
                const double span = out.view.ymax - out.view.ymin;
                out.view.ymax = out.view.ymin + span * H / (H - depth);
            }
            m = PlotMap(area, out.view);
            out.peaks = LayOutPeakLabels(peaks, m, fm);
        }
        // Texts parallel to out.peaks, in the shortened form; `l.peak` is the index into the list
        // of peaks that was laid out.
        for (const PeakLabel& l : out.peaks)
            out.peakTexts << peaks[static_cast<std::size_t>(l.peak)].label;
    }

    if (!integrals.empty()) {
        const PlotMap m(area, out.view);
        const QRectF& row = out.frame.integralRow;
        std::vector<int> labelled;
        std::vector<double> anchors;
        double widest = 0;
        for (const int i : integrals) {
            const IntegralMark& g = in.overlay.integrals[static_cast<std::size_t>(i)];
            FigureLayout::IntegralValue value;
            value.integral = i;
            // The parts of a region outside the view are cut off, so its bracket ends at the
            // area's edge. Which end lies left depends on the axis direction, hence the minimum
            // and maximum.
            const double a = Clamp(m.Px(g.from), area.left(), area.left() + area.width());
            const double b = Clamp(m.Px(g.to), area.left(), area.left() + area.width());
            value.x1 = std::min(a, b);
            value.x2 = std::max(a, b);
            out.integrals.push_back(value);
            // An unlabelled region keeps its bracket but gets no box; the painter takes a null box
            // as no text.
            if (g.label.isEmpty()) continue;
            labelled.push_back(static_cast<int>(out.integrals.size() - 1));
            anchors.push_back((value.x1 + value.x2) / 2);
            widest = std::max(widest, fmf.horizontalAdvance(g.label));
        }
        // All labels are spread as if they had the widest one's width, so none can overlap
        // whatever its own length. centres[k] belongs to anchors[k] and to labelled[k].
        const std::vector<double> centres =
            SpreadLabels(anchors, widest, MmToUnits(kIntegralGapMm) / 2, row.left(), row.right());
        for (std::size_t k = 0; k < labelled.size(); ++k) {
            FigureLayout::IntegralValue& value =
                out.integrals[static_cast<std::size_t>(labelled[k])];
            const QString& label =
                in.overlay.integrals[static_cast<std::size_t>(value.integral)].label;
            const double w = fmf.horizontalAdvance(label);
            value.box =
                QRectF(centres[k] - w / 2, row.top() + MmToUnits(kBracketMm), w, fmf.height());
        }
    }
    return out;
}

// Draws the whole page on an active painter whose device has `deviceDpi`. The order is part of the
// picture: white page, header, traces and integral curves within the clip, then labels, axes and
// legend on top. The painter's state is saved first and restored at the end, so the caller's
// transform, font and clip come back unchanged.
void PaintFigure(QPainter& p, const FigureInput& in, const FigureOptions& o, double deviceDpi) {
    p.save();
    const double scale = Held(deviceDpi, 1, 1e5) / kFigureUnitsPerInch;
    // From here on all coordinates are figure units, on top of any transform the caller has set.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const FigureLayout L = LayOutFigure(in, o, p.device(), deviceDpi);
    const FigureFrame& f = L.frame;
    p.fillRect(QRectF(QPointF(0, 0), f.page), Qt::white);
    const QFont font = FigureFont(o.fontPt, deviceDpi);
    p.setFont(font);
    const QFontMetricsF fm(font, p.device());
    const QPen axisPen(Qt::black, PtToUnits(kAxisPt), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QPen thinPen(Qt::black, PtToUnits(kThinPt), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);

    // The title and the parameter box.
    if (!f.title.isEmpty()) {
        QFont tf = FigureFont(o.fontPt * 1.2, deviceDpi);
        tf.setBold(true);
        p.setFont(tf);
        p.setPen(Qt::black);
        const QFontMetricsF tfm(tf, p.device());
        // The half unit of allowance keeps a title that fits exactly from being cut through
        // rounding.
        const QString text =
            tfm.elidedText(o.title.trimmed(), Qt::ElideRight, f.title.width() + 0.5);
        p.drawText(QPointF(f.title.left() + (f.title.width() - tfm.horizontalAdvance(text)) / 2,
                           f.title.top() + tfm.ascent()),
                   text);
        p.setFont(font);
    }
    if (!f.params.isEmpty()) {
        p.setPen(thinPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(f.params);
        const double pad = MmToUnits(kBoxPadMm);
        double y = f.params.top() + pad + fm.ascent();
        for (const QString& line : L.paramLines) {
            // Ends at the first line that would cross the box's lower edge, so the last facts go
            // first when the box is low.
            if (y - fm.ascent() + fm.height() > f.params.bottom() + 0.5) break;
            p.drawText(QPointF(f.params.left() + pad, y),
                       fm.elidedText(line, Qt::ElideRight, f.params.width() - 2 * pad + 0.5));
            y += fm.height();
        }
    }

    const QRect& area = f.spectrum;
    const PlotMap m(area, L.view);
    const double top = area.top() - kFar, bottom = area.bottom() + kFar;
    // Holds the curves' heights within a finite distance of the area; the clip hides what lies
    // outside it.
    const auto py = [&](double v) { return Clamp(m.Py(v), top, bottom); };
    // Four columns to a unit: finer than the PNG's pixels up to 384 dpi.
    constexpr double kPerUnit = 4.0;

    // The traces, clipped to the spectrum's area (a line's width beyond it).
    const QRectF clip = QRectF(area).adjusted(0, -PtToUnits(kTracePt), 0, PtToUnits(kTracePt));
    // Widened by a line width above and below, so a trace running along the edge keeps its full
    // thickness.
    p.setClipRect(clip);
    const std::vector<const Trace*> shown = ShownTraces(in.traces);
    // Drawn from last to first, so the first shown trace, the black one, lies on top. The test
    // comes before the decrement because k is unsigned and could not go below zero.
    for (std::size_t k = shown.size(); k-- > 0;) {
        const Trace& t = *shown[k];
        p.setPen(QPen(FigureTraceColour(k), PtToUnits(kTracePt), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        const QVector<QPointF> points = CurvePoints(m, t.y, t.x0, t.dx, py, kPerUnit);
        p.drawPolyline(points.constData(), static_cast<int>(points.size()));
    }
    // The running integrals over their lines.
    if (!L.integrals.empty()) {
        const IntegralLayout il =
            LayOutIntegrals(in.overlay.integrals, m, QFontMetrics(font, p.device()));
        if (il.scale > 0) {
            p.setPen(QPen(QColor(70, 70, 70), PtToUnits(kThinPt * 1.5), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            for (const FigureLayout::IntegralValue& v : L.integrals) {
                const IntegralMark& g = in.overlay.integrals[static_cast<std::size_t>(v.integral)];
                const QVector<QPointF> points = CurvePoints(
                    m, g.curve, g.x0, g.dx,
                    [&](double c) { return Clamp(il.base - c * il.scale, top, bottom); }, kPerUnit);
                p.drawPolyline(points.constData(), static_cast<int>(points.size()));
            }
        }
    }
    // The texts and axes that follow lie outside the spectrum's area and would be cut off.
    p.setClipping(false);

    // The peak labels: ticks and leaders, then the upright texts.
    if (!L.peaks.empty()) {
        p.setPen(thinPen);
        QVector<QLineF> lines;
        for (const PeakLabel& l : L.peaks) {
            lines.append(QLineF(l.anchorX, l.tickTop, l.anchorX, l.tickBottom));
            // Leader points that coincide would give segments without length, which are skipped.
            for (std::size_t k = 0; k + 1 < l.leader.size(); ++k)
                if (l.leader[k] != l.leader[k + 1])
                    lines.append(QLineF(l.leader[k], l.leader[k + 1]));
        }
        p.drawLines(lines);
        const QTransform base = p.transform();
        // The distance from the middle of the text to its baseline. With an ascent of 12 and a
        // descent of 4 the baseline lies 4 to the right of the centre, and the turned text covers
        // 8 on each side.
        const double centring = (fm.ascent() - fm.descent()) / 2.0;
        p.setPen(Qt::black);
        for (std::size_t k = 0; k < L.peaks.size(); ++k) {
            const PeakLabel& l = L.peaks[k];
            const QString& label = L.peakTexts[static_cast<qsizetype>(k)];
            // The text runs upwards, so its length is compared with the box's height.
            const QString text = fm.horizontalAdvance(label) <= l.box.height() + 0.5
                                     ? label
                                     : fm.elidedText(label, Qt::ElideRight, l.box.height());
            QTransform tr;
            tr.translate(l.box.center().x() + centring, l.box.bottom());
            tr.rotate(-90);
            // The label's own turn and shift apply first, then the page's transform. It starts
            // from `base` each time, so the turns do not add up; the transform is put back after
            // the loop.
            p.setTransform(tr * base);
            p.drawText(QPointF(0, 0), text);
        }
        p.setTransform(base);
    }

    // The integral row: a bracket over each region, its value under it.
    if (!L.integrals.empty()) {
        const QRectF& row = f.integralRow;
        // The bracket spans from a tenth to six tenths of its strip, so it touches neither the
        // spectrum above nor the values below.
        const double y = row.top() + MmToUnits(kBracketMm) * 0.6;
        const double up = MmToUnits(kBracketMm) * 0.5;
        p.setPen(thinPen);
        for (const FigureLayout::IntegralValue& v : L.integrals) {
            const QPointF bracket[] = {QPointF(v.x1, y - up), QPointF(v.x1, y), QPointF(v.x2, y),
                                       QPointF(v.x2, y - up)};
            p.drawPolyline(bracket, 4);
        }
        p.setPen(Qt::black);
        for (const FigureLayout::IntegralValue& v : L.integrals) {
            if (v.box.isNull()) continue;
            p.drawText(QPointF(v.box.left(), v.box.top() + fm.ascent()),
                       in.overlay.integrals[static_cast<std::size_t>(v.integral)].label);
        }
    }

    // The x axis: the line, outward ticks, labels and the title.
    const double axis = f.plot.top() + f.plot.height();
    const double x0 = f.plot.left(), x1 = f.plot.left() + f.plot.width();
    p.setPen(axisPen);
    p.drawLine(QLineF(x0, axis, x1, axis));
    const XUnit xu = XUnitFor(L.view);
    // The axis lies under the plot, which shares left edge and width with the spectrum, so ticks
    // and peaks line up.
    const PlotMap mx(f.plot, L.view);
    for (const FigureTick& tick : FigureXTicks(L.view, f.plot.width())) {
        // Undoes the conversion of FigureXTicks: first the unit's scale, then the displayed value
        // back to the data's x.
        const double px = mx.Px(L.view.DataX(tick.value / xu.scale));
        if (!std::isfinite(px) || px < x0 - 0.01 || px > x1 + 0.01) continue;
        const double length = tick.label.isEmpty() ? f.minorTick : f.majorTick;
        p.drawLine(QLineF(px, axis, px, axis + length));
        if (tick.label.isEmpty()) continue;
        const double w = fm.horizontalAdvance(tick.label);
        const double left = px - w / 2;
        // A label that would cross the page's edge is left out; its tick is already drawn.
        if (left < 0 || left + w > f.page.width()) continue;
        p.drawText(QPointF(left, f.tickLabelBaseline), tick.label);
    }
    const QString xTitle = FigureXTitle(L.view);
    p.drawText(QPointF((x0 + x1) / 2 - fm.horizontalAdvance(xTitle) / 2, f.axisTitleBaseline),
               xTitle);

    // The y axis when asked for: along the spectrum's left side.
    if (o.yAxis) {
        p.drawLine(QLineF(x0, area.top(), x0, area.top() + area.height()));
        // Worked out anew with the real height and the final range, which the peak labels may have
        // raised since the estimate in LayOutFigure.
        for (const FigureTick& tick : YTicks(L.view, area.height(), fm.height())) {
            const double y = m.Py(tick.value);
            if (y < area.top() - 0.01 || y > area.top() + area.height() + 0.01) continue;
            p.drawLine(QLineF(x0 - f.majorTick, y, x0, y));
            const double w = fm.horizontalAdvance(tick.label);
            p.drawText(QPointF(x0 - f.majorTick - MmToUnits(kTickLabelGapMm) - w,
                               y + fm.ascent() / 2 - fm.descent() / 2),
                       tick.label);
        }
        const QString yTitle = QStringLiteral("intensity / a.u.");
        const QTransform base = p.transform();
        QTransform tr;
        // The turned title has its baseline one ascent inside the margin, so its letters begin at
        // the margin. It starts half its length below the middle, because it runs upwards.
        tr.translate(MmToUnits(kMarginMm) + fm.ascent(),
                     area.top() + area.height() / 2.0 + fm.horizontalAdvance(yTitle) / 2);
        tr.rotate(-90);
        p.setTransform(tr * base);
        p.drawText(QPointF(0, 0), yTitle);
        p.setTransform(base);
    }

    // A legend only where there is more than one trace to tell apart.
    if (shown.size() > 1) {
        double y = area.top() + fm.height() * 0.5;
        const double x = area.left() + fm.height() * 0.5;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // The index runs over the shown traces, as it does when they are drawn, so the colours
            // match.
            p.setPen(QPen(FigureTraceColour(k), PtToUnits(kTracePt) * 1.5));
            p.drawLine(QLineF(x, y + fm.height() / 2, x + MmToUnits(6), y + fm.height() / 2));
            p.setPen(Qt::black);
            p.drawText(QPointF(x + MmToUnits(7.5), y + fm.ascent()), shown[k]->name);
            y += fm.height();
        }
    }
    p.restore();
}

QImage FigureImage(const FigureInput& in, const FigureOptions& o) {
    const double dpi = Held(o.dpi, kFigureMinDpi, kFigureMaxDpi);
    QImage image(FigurePixels(o.widthMm, o.heightMm, dpi), QImage::Format_RGB32);
    // Image files store dots per metre: 300 dpi is 11811. Programs that honour it place the
    // picture at its size in millimetres.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    {
        // The painter has to be finished before the image is handed on, hence the block of its
        // own.
        QPainter p(&image);
        PaintFigure(p, in, o, dpi);
    }
    return image;
}

QByteArray FigurePngBytes(const FigureInput& in, const FigureOptions& o) {
    const QImage image = FigureImage(in, o);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An image that cannot be encoded gives empty bytes, which ExportFigure turns into an error.
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

QByteArray FigureSvgBytes(const FigureInput& in, const FigureOptions& o) {
    const QSizeF page = PageUnits(o);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(static_cast<int>(kFigureUnitsPerInch));
    // The generator takes whole units only, so the size is rounded up; the exact page is given by
    // the view box and, in FinishSvg, by the millimetres.
    svg.setSize(QSize(static_cast<int>(std::ceil(page.width())),
                      static_cast<int>(std::ceil(page.height()))));
    svg.setViewBox(QRectF(QPointF(0, 0), page));
    svg.setTitle(o.title.trimmed().isEmpty() ? QStringLiteral("Orlinde figure")
                                             : o.title.trimmed());
    {
        // The generator completes the document when the painter ends, so `bytes` may be read only
        // after this block.
        QPainter p(&svg);
        PaintFigure(p, in, o, kFigureUnitsPerInch);
    }
    return FinishSvg(bytes, o);
}

QByteArray FigurePdfBytes(const FigureInput& in, const FigureOptions& o) {
    double widthPt = 0, heightPt = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this block, because the file's closing parts are written only
        // when they are done.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(static_cast<int>(kFigureUnitsPerInch));
        const QSizeF mm(Held(o.widthMm, kFigureMinMm, kFigureMaxMm),
                        Held(o.heightMm, kFigureMinMm, kFigureMaxMm));
        widthPt = mm.width() / kMmPerInch * 72;
        heightPt = mm.height() / kMmPerInch * 72;
        pdf.setPageLayout(
            QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(o.title.trimmed().isEmpty() ? QStringLiteral("Orlinde figure")
                                                 : o.title.trimmed());
        pdf.setCreator(QStringLiteral("Orlinde"));
        QPainter p(&pdf);
        // The page's top lies at its height in whole points, which the box
        // is given exactly afterwards: the picture moves up by the rest.
        const double rest = heightPt - pdf.pageLayout().fullRectPoints().height();
        // A page 90 mm high is 255.118 pt, taken as 255 whole points: the remaining 0.118 pt is
        // 0.157 units. PDF counts heights from the bottom, so without the shift the picture would
        // sit too low by that much once the box is exact.
        p.translate(0, -rest * kFigureUnitsPerInch / 72.0);
        PaintFigure(p, in, o, kFigureUnitsPerInch);
    }
    return WithExactMediaBox(bytes, widthPt, heightPt);
}

// Writes the figure in the format of `o.format`, not that of the path's suffix. Throws ExportError
// when the figure cannot be made or written.
void ExportFigure(const QString& path, const FigureInput& in, const FigureOptions& o) {
    QByteArray bytes;
    switch (o.format) {
    case FigureFormat::kPdf:
        bytes = FigurePdfBytes(in, o);
        break;
    case FigureFormat::kSvg:
        bytes = FigureSvgBytes(in, o);
        break;
    case FigureFormat::kPng:
        bytes = FigurePngBytes(in, o);
        break;
    }
    // Checked before anything is written, so a figure that cannot be made leaves an existing file
    // as it was.
    if (bytes.isEmpty())
        throw ExportError("Could not make the figure for \"" + path.toStdString() + "\"");
    const std::string native = QFile::encodeName(path).toStdString();
    if (const int err = ReplaceFile(
            native, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
            NewFileMode()))
        Fail(path, err);
}

// Offers the figure as an image, as PNG bytes and as SVG, so the receiving program can take the
// form it handles best; `o.format` plays no part. The caller owns the returned object. If encoding
// fails, the PNG is left out.
QMimeData* FigureMimeData(const FigureInput& in, const FigureOptions& o) {
    auto* data = new QMimeData;
    const QImage image = FigureImage(in, o);
    data->setImageData(image);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG")) data->setData(QStringLiteral("image/png"), png);
    data->setData(QStringLiteral("image/svg+xml"), FigureSvgBytes(in, o));
    return data;
}

}  // namespace orl
