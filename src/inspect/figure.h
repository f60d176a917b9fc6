// A figure of the inspect view for a paper: the traces of the view with its
// peak labels and integrals on a page of a size given in millimetres, in the
// look of a chemistry journal (white ground, black line, no grid, an x axis
// with outward major and minor ticks, an optional intensity axis, a title and
// a box of the acquisition's parameters). Written as PDF (one page of exactly
// the size, fonts embedded), SVG (text as <text>, size in mm) or PNG (at the
// chosen DPI, recorded in the file).
//
// Everything is laid out in figure units of 1/96 inch (kFigureUnitsPerInch),
// whatever the device: the painter is scaled from units to the device's
// pixels, so that the PNG and the PDF of one figure share one layout.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "io/acquisition.h"
#include "plotview/annotations.h"
#include "plotview/plotrender.h"

class QMimeData;
class QPaintDevice;
class QPainter;

namespace orl {

enum class FigureFormat { kPdf, kSvg, kPng };

// The format a file name's suffix names (".pdf", ".svg", ".png", any case);
// nullopt for any other.
std::optional<FigureFormat> FigureFormatOf(const QString& path);
// "pdf", "svg" or "png".
QString FigureSuffix(FigureFormat format);

struct FigureOptions {
    FigureFormat format = FigureFormat::kPdf;
    double widthMm = 160.0, heightMm = 90.0;
    // The PNG's resolution; PDF and SVG are vector pictures.
    double dpi = 300.0;
    // Drawn centred over the plot; empty: none.
    QString title;
    double fontPt = 9.0;
    bool peakLabels = true;
    bool integrals = true;
    bool parameters = false;
    // Papers usually leave the intensity axis out.
    bool yAxis = false;
};

// The limits of the dialog's values.
inline constexpr double kFigureMinMm = 20.0, kFigureMaxMm = 1000.0;
inline constexpr double kFigureMinDpi = 30.0, kFigureMaxDpi = 2400.0;
inline constexpr double kFigureMinPt = 4.0, kFigureMaxPt = 36.0;

// What the parameter box tells of the data set; an empty or zero entry is
// left out.
struct FigureFacts {
    QString nucleus;  // "1H"
    double mhz = 0.0;  // spectrometer frequency
    QString solvent;  // as the file names it ("CDCl3")
    std::size_t points = 0;  // complex points of the FID
    std::optional<double> lbHz;
    QString date;  // yyyy-MM-dd
    // The title a figure gets unless it is given another: the data set's
    // title or its file name.
    QString title;
};

// The parameter box's lines: nucleus with the frequency ("¹H, 300.13 MHz"),
// the solvent, the points, the line broadening and the date.
QStringList ParameterLines(const FigureFacts& facts);
// The nucleus with its mass number as superscript digits ("1H" -> "¹H").
QString NucleusText(const QString& nucleus);

// The facts of a data set as read (`points` complex points, the line
// broadening when the window is exponential): the record's solvent, and the
// date where the files give it (ReadFileFacts), else today's date; the title, else
// the file's name.
FigureFacts FactsOf(const io::Acquisition& record, std::size_t points, std::optional<double> lbHz);

// The solvent and date of the data set read from `sourcePath` (a folder or
// a file in it), where its files give them: a Bruker acqus (##$SOLVENT=,
// ##$DATE=), a Varian procpar (solvent, time_run) or a JCAMP-DX file's
// labels (##.SOLVENT NAME=, ##$SOLVENT=, ##LONG DATE=, ##$DATE=). Entries
// no file gives (or the data sets of other formats) stay empty.
void ReadFileFacts(const std::string& sourcePath, FigureFacts& facts);

// What a figure is made of. The traces and the overlay view arrays kept by
// their owner, alive and unchanged while the figure is drawn.
struct FigureInput {
    TraceList traces;
    ViewState view;
    Overlay overlay;
    FigureFacts facts;
};

inline constexpr double kFigureUnitsPerInch = 96.0;
double MmToUnits(double mm);
// The pixels of a page of w x h mm at `dpi`, each side rounded to the
// nearest pixel (at least 1).
QSize FigurePixels(double widthMm, double heightMm, double dpi);

// The sizes of the texts the frame makes room for, in figure units.
struct FigureTextSizes {
    double lineHeight = 0.0;  // one line of the figure's font
    double ascent = 0.0;
    double titleHeight = 0.0;  // 0: no title
    double titleWidth = 0.0;
    double paramsWidth = 0.0;  // the widest line of the parameter box
    int paramLines = 0;  // 0: no box
    double yLabelWidth = 0.0;  // the widest y tick label, with the y axis
    bool integralRow = false;  // a row of integral values under the spectrum
};

// Where the pieces of the page go, in figure units.
struct FigureFrame {
    QSizeF page;
    QRectF title;  // empty: none
    QRectF params;  // empty: none
    // The axes' box: the x axis runs along its bottom, the y axis (when
    // shown) along its left.
    QRect plot;
    // The spectrum inside `plot`, above the integral row.
    QRect spectrum;
    QRectF integralRow;  // empty: none
    double majorTick = 0.0, minorTick = 0.0;
    // The baselines of the x tick labels and of the x axis' title.
    double tickLabelBaseline = 0.0, axisTitleBaseline = 0.0;
};
FigureFrame LayOutFigureFrame(const FigureOptions& options, const FigureTextSizes& text);

// The ticks of the x axis in display units (ppm, Hz, kHz or the time unit).
struct FigureTick {
    double value;
    QString label;  // empty: a minor tick
};
std::vector<FigureTick> FigureXTicks(const ViewState& v, double widthUnits);
// "δ / ppm", "ν / Hz", "ν / kHz", "t / ms".
QString FigureXTitle(const ViewState& v);

// The whole layout of one figure: the frame, the view with its y range made
// for the labels, and the label boxes.
struct FigureLayout {
    FigureFrame frame;
    ViewState view;
    std::vector<PeakLabel> peaks;
    // The text of each label of `peaks`: the peak's own, or where the row
    // leaves too little room for it, the same number with fewer decimals
    // (down to two).
    QStringList peakTexts;
    struct IntegralValue {
        int integral = -1;
        QRectF box;  // the value's text
        double x1 = 0.0, x2 = 0.0;  // the region's bracket
    };
    std::vector<IntegralValue> integrals;
    QStringList paramLines;
};
// The figure's font at `fontPt` on a device of `deviceDpi`, sized so that
// its metrics come out in figure units.
QFont FigureFont(double fontPt, double deviceDpi);
// Measured with the fonts as `device` (of `deviceDpi`) renders them.
FigureLayout LayOutFigure(const FigureInput& in, const FigureOptions& options, QPaintDevice* device,
                          double deviceDpi);

// Paints the figure on a painter of a device of `deviceDpi` dots per inch
// (the page from its origin).
void PaintFigure(QPainter& p, const FigureInput& in, const FigureOptions& options,
                 double deviceDpi);

// The figure as an image at options.dpi (its DPI set), and the bytes of each
// format.
QImage FigureImage(const FigureInput& in, const FigureOptions& options);
QByteArray FigurePngBytes(const FigureInput& in, const FigureOptions& options);
QByteArray FigureSvgBytes(const FigureInput& in, const FigureOptions& options);
QByteArray FigurePdfBytes(const FigureInput& in, const FigureOptions& options);
// Writes the figure in options.format to `path` (through ReplaceFile);
// raises ExportError naming the file.
void ExportFigure(const QString& path, const FigureInput& in, const FigureOptions& options);
// The PNG as image data and the SVG as image/svg+xml, for the clipboard.
QMimeData* FigureMimeData(const FigureInput& in, const FigureOptions& options);

}  // namespace orl
