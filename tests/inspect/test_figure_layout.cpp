// The figure's layout without a window: page sizes in mm to pixels at a
// DPI, the frame's pieces inside the page and apart, the x ticks, the
// parameter lines, and the labels of a synthetic spectrum laid out without
// overlaps (measured with the fonts of an offscreen QGuiApplication).
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "inspect/figure.h"

namespace {

using orl::FigureFormat;
using orl::FigureOptions;

// FigurePixels converts each side on its own, mm / 25.4 * dpi rounded to the nearest pixel. Sizes
// and resolutions below the minimum are raised to it before the conversion: 5 mm at 300 dpi counts
// as 20 mm and gives 236.2, so 236 pixels.
TEST(FigurePixels, MillimetresAtTheDpi) {
    struct Row {
        double w, h, dpi;
        int px, py;
    };
    const Row rows[] = {
        {160, 90, 300, 1890, 1063},  // 160 / 25.4 * 300 = 1889.76
        {84, 60, 600, 1984, 1417},  {100, 50, 72, 283, 142},
        {25.4, 25.4, 96, 96, 96},   {5, 5, 300, 236, 236},  // held at the smallest page, 20 mm
        {160, 90, 10, 189, 106},  // held at the lowest DPI, 30
    };
    for (const Row& r : rows) {
        const QSize s = orl::FigurePixels(r.w, r.h, r.dpi);
        EXPECT_EQ(s.width(), r.px) << r.w << " mm at " << r.dpi;
        EXPECT_EQ(s.height(), r.py) << r.h << " mm at " << r.dpi;
    }
    // Layout units are 96 to the inch whatever the export's DPI, which is why the frame test below
    // computes the page as mm / 25.4 * 96.
    EXPECT_NEAR(orl::MmToUnits(25.4), 96.0, 1e-12);
}

TEST(FigureFormat, FromTheSuffix) {
    struct Row {
        const char* path;
        std::optional<FigureFormat> format;
    };
    // Only what follows the last dot counts, in either case: "c.d.png" is a PNG, while "pdf" has
    // no dot and so no format. An unknown suffix or an empty path gives nullopt instead of a
    // default.
    const Row rows[] = {{"a.pdf", FigureFormat::kPdf},   {"dir/b.SVG", FigureFormat::kSvg},
                        {"c.d.png", FigureFormat::kPng}, {"e.jpg", std::nullopt},
                        {"pdf", std::nullopt},           {"", std::nullopt}};
    for (const Row& r : rows)
        EXPECT_EQ(orl::FigureFormatOf(QString::fromUtf8(r.path)), r.format) << r.path;
    // The way back: FigureSuffix returns the suffix without its dot, and FigureFormatOf must
    // recognise each one, or an exported file would not be read back as its own format.
    for (const FigureFormat f : {FigureFormat::kPdf, FigureFormat::kSvg, FigureFormat::kPng})
        EXPECT_EQ(orl::FigureFormatOf(QStringLiteral("x.") + orl::FigureSuffix(f)), f);
}

// The slack of 1e-6 absorbs floating-point error where edges coincide. A default QRectF, of no
// size at the origin, counts as inside the page, so a piece the layout left out passes this check.
bool Inside(const QRectF& inner, const QRectF& outer) {
    constexpr double e = 1e-6;
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e &&
           inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

TEST(FigureFrame, PiecesInsideThePageAndApart) {
    struct Row {
        double w, h;
        bool title;
        int paramLines;
        bool yAxis, integrals;
        double titleWidth;
    };
    // The rows mix tall pages, where every requested piece must appear, with small ones of 60 and
    // 30 mm, where pieces may be dropped. The title of 2000 units meets a page only 84 / 25.4 * 96
    // = 317 units wide.
    const Row rows[] = {
        {160, 90, true, 5, false, true, 200},  {160, 90, false, 0, false, false, 0},
        {160, 90, true, 0, true, true, 300},   {84, 60, true, 5, true, true, 250},
        {84, 60, true, 5, false, false, 2000},  // a title wider than the room
        {300, 200, false, 4, true, false, 0},  {40, 30, true, 3, false, true, 100},
    };
    for (const Row& r : rows) {
        FigureOptions o;
        o.widthMm = r.w;
        o.heightMm = r.h;
        o.yAxis = r.yAxis;
        orl::FigureTextSizes t;
        // The text sizes are made up instead of measured, so the frame's arithmetic is tested
        // independently of the installed fonts. A line of 13.8 with an ascent of 10.9 leaves 2.9
        // units below the baseline.
        t.lineHeight = 13.8;
        t.ascent = 10.9;
        if (r.title) {
            t.titleHeight = 16.5;
            t.titleWidth = r.titleWidth;
        }
        t.paramLines = r.paramLines;
        t.paramsWidth = r.paramLines > 0 ? 90 : 0;
        t.yLabelWidth = r.yAxis ? 30 : 0;
        t.integralRow = r.integrals;
        const orl::FigureFrame f = orl::LayOutFigureFrame(o, t);
        const QString what = QStringLiteral("%1x%2 mm").arg(r.w).arg(r.h);
        const QRectF page(QPointF(0, 0), f.page);
        EXPECT_NEAR(f.page.width(), r.w / 25.4 * 96, 1e-9);
        EXPECT_NEAR(f.page.height(), r.h / 25.4 * 96, 1e-9);
        // The spectrum keeps a third of the page: on a small one the box
        // and then the title give way.
        if (r.h >= 80) {
            // At 90 mm the page is 340.2 units high, so the spectrum needs about 113. The 1 allows
            // for rounding to whole units.
            EXPECT_GE(f.spectrum.height() + 1, f.page.height() / 3) << what.toStdString();
            EXPECT_EQ(f.title.isEmpty(), !r.title) << what.toStdString();
            EXPECT_EQ(f.params.isEmpty(), r.paramLines == 0) << what.toStdString();
        }
        // This direction holds on pages of any height: a piece that was not asked for never
        // appears, even where the reverse is not demanded.
        EXPECT_TRUE(r.title || f.title.isEmpty());
        EXPECT_TRUE(r.paramLines > 0 || f.params.isEmpty());
        EXPECT_TRUE(Inside(f.title, page)) << what.toStdString();
        EXPECT_TRUE(Inside(f.params, page)) << what.toStdString();
        EXPECT_TRUE(Inside(QRectF(f.plot), page)) << what.toStdString();
        // QRectF::intersects is false for an empty rectangle and for edges that merely touch, so a
        // dropped piece or two adjoining ones pass.
        EXPECT_FALSE(f.title.intersects(f.params)) << what.toStdString();
        // The header above the plot.
        if (!f.title.isEmpty()) {
            EXPECT_LE(f.title.bottom(), f.plot.top()) << what.toStdString();
        }
        if (!f.params.isEmpty()) {
            EXPECT_LE(f.params.bottom(), f.plot.top()) << what.toStdString();
        }
        // The title never wider than the page's room.
        if (!f.title.isEmpty()) {
            // The title's rectangle is bounded here by the measured text width alone. That the
            // title of 2000 units stays on its narrow page comes from the Inside check on the
            // title above.
            EXPECT_LE(f.title.width(), r.titleWidth + 1e-9);
        }
        // The spectrum and the integral row inside the plot, one above the other.
        EXPECT_TRUE(Inside(QRectF(f.spectrum), QRectF(f.plot))) << what.toStdString();
        EXPECT_TRUE(r.integrals || f.integralRow.isEmpty());
        if (r.h >= 80) {
            EXPECT_EQ(f.integralRow.isEmpty(), !r.integrals) << what.toStdString();
        }
        if (!f.integralRow.isEmpty()) {
            EXPECT_TRUE(Inside(f.integralRow, QRectF(f.plot))) << what.toStdString();
            // The lower edge is taken as top() + height(), because bottom() of an integer QRect is
            // one less than that.
            EXPECT_LE(f.spectrum.top() + f.spectrum.height(), f.integralRow.top() + 1e-9);
        }
        // The axis' ticks, labels and title under the plot, on the page.
        const double axis = f.plot.top() + f.plot.height();
        // Baseline minus ascent is the top of the tick labels, which has to clear the ends of the
        // major ticks.
        EXPECT_GT(f.tickLabelBaseline - t.ascent, axis + f.majorTick - 1e-9) << what.toStdString();
        EXPECT_GT(f.axisTitleBaseline, f.tickLabelBaseline + t.lineHeight - t.ascent);
        // The descent below the axis title, 2.9 units here, must still fit on the page, or letters
        // such as p would be clipped at the lower edge.
        EXPECT_LE(f.axisTitleBaseline + (t.lineHeight - t.ascent), f.page.height() + 1e-9)
            << what.toStdString();
        // Room for the y axis' labels on the left.
        if (r.yAxis) {
            EXPECT_GT(f.plot.left(), t.yLabelWidth + f.majorTick) << what.toStdString();
        }
        EXPECT_GT(f.majorTick, f.minorTick);
    }
}

TEST(FigureTicks, MajorAndMinorOnThePpmAxis) {
    struct Row {
        double fromPpm, toPpm, widthMm;
        double step;  // between labelled ticks
        int minorPerStep;  // intervals between two labelled ticks
    };
    // The step depends on the width as well as the range: 8.6 to 1.6 ppm is labelled every 1 ppm
    // over 150 mm but every 2 ppm over 60 mm. The last column divides the step, so 1.0 in 5 gives
    // minor ticks every 0.2 ppm and 2.0 in 4 every 0.5.
    const Row rows[] = {{8.6, 1.6, 150, 1.0, 5},
                        {12, 0, 150, 2.0, 4},
                        {7.6, 7.0, 150, 0.1, 5},
                        {200, 0, 150, 20, 4},
                        {8.6, 1.6, 60, 2.0, 4}};
    for (const Row& r : rows) {
        orl::ViewState v;
        v.axis = orl::XAxisKind::Ppm;
        v.mhz = 400;
        // The rows give ppm from high to low, while the view wants data units with xmin below
        // xmax. Axis and frequency are set first because DataX converts according to the view.
        v.xmin = v.DataX(std::min(r.fromPpm, r.toPpm));
        v.xmax = v.DataX(std::max(r.fromPpm, r.toPpm));
        const std::vector<orl::FigureTick> ticks = orl::FigureXTicks(v, orl::MmToUnits(r.widthMm));
        std::vector<double> major, minor;
        for (const orl::FigureTick& t : ticks)
            (t.label.isEmpty() ? minor : major).push_back(t.value);
        ASSERT_GE(major.size(), 2U) << r.fromPpm;
        // Sorting keeps the test independent of the order in which FigureXTicks returns the ticks.
        std::sort(major.begin(), major.end());
        EXPECT_NEAR(major[1] - major[0], r.step, 1e-9 * r.step) << r.fromPpm << " " << r.widthMm;
        for (const double m : minor) {
            EXPECT_GE(m, std::min(r.fromPpm, r.toPpm) - 1e-9);
            EXPECT_LE(m, std::max(r.fromPpm, r.toPpm) + 1e-9);
            // Each minor tick must be a whole multiple of the minor spacing: with a spacing of
            // 0.2, a tick at 1.8 gives k = 9. The check on j then rejects multiples of the full
            // step, such as 2.0, where a labelled tick already stands.
            const double k = m / (r.step / r.minorPerStep);
            EXPECT_NEAR(k, std::round(k), 1e-6) << m;
            const double j = m / r.step;
            EXPECT_GT(std::abs(j - std::round(j)), 1e-6) << "a minor tick on a major one: " << m;
        }
        // Between two major ticks there are minorPerStep - 1 minor ones. Labels at 2 to 8 ppm make
        // 6 gaps of 4, so at least 24; further minor ticks may lie outside the outermost labels,
        // hence no exact count.
        EXPECT_GE(minor.size(), (major.size() - 1) * (r.minorPerStep - 1));
    }
    orl::ViewState v;
    v.axis = orl::XAxisKind::Ppm;
    v.mhz = 400;
    EXPECT_EQ(orl::FigureXTitle(v).toStdString(), "δ / ppm");
    // Without a spectrometer frequency ppm cannot be computed, so the title falls back to hertz
    // although the axis still says Ppm.
    v.mhz = 0;  // no frequency: hertz
    EXPECT_EQ(orl::FigureXTitle(v).toStdString(), "ν / Hz");
    v.axis = orl::XAxisKind::Time;
    v.xmin = 0;
    v.xmax = 0.5;
    EXPECT_EQ(orl::FigureXTitle(v).toStdString(), "t / ms");
}

TEST(FigureFacts, ParameterLines) {
    struct Row {
        const char* nucleus;
        double mhz;
        const char* solvent;
        std::size_t points;
        std::optional<double> lb;
        const char* date;
        std::vector<std::string> lines;
    };
    // Nucleus and frequency share one line, and either may stand alone. Zero numbers, an unset
    // line broadening and empty or blank text add no line, so facts without content give an empty
    // list. The mass number becomes superscript and 300.132 is shown with two decimals.
    const Row rows[] = {
        {"1H",
         300.132,
         "CDCl3",
         8192,
         0.3,
         "2006-01-31",
         {"¹H, 300.13 MHz", "CDCl3", "8192 points", "LB 0.30 Hz", "2006-01-31"}},
        {"13C", 0, "", 0, std::nullopt, "", {"¹³C"}},
        {"", 400.0, " ", 16, std::nullopt, "2027-01-04", {"400.00 MHz", "16 points", "2027-01-04"}},
        {"", 0, "", 0, std::nullopt, "", {}},
    };
    for (const Row& r : rows) {
        orl::FigureFacts f;
        f.nucleus = QString::fromUtf8(r.nucleus);
        f.mhz = r.mhz;
        f.solvent = QString::fromUtf8(r.solvent);
        f.points = r.points;
        f.lbHz = r.lb;
        f.date = QString::fromUtf8(r.date);
        const QStringList lines = orl::ParameterLines(f);
        // An ASSERT leaves the test on a mismatch, which keeps the loop below from indexing past
        // the end of the shorter list.
        ASSERT_EQ(static_cast<std::size_t>(lines.size()), r.lines.size()) << r.nucleus;
        for (std::size_t i = 0; i < r.lines.size(); ++i)
            EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), r.lines[i]);
    }
}

TEST(FigureFacts, SolventAndDateFromTheFiles) {
    struct Row {
        const char* path;
        const char* solvent;
        const char* date;
    };
    // The experiment's folder and the fid inside it must give the same facts. Solvents are
    // compared exactly as spelled, so "cdcl3" stays lower case. The Bruker date is in Unix
    // seconds: 1138699492 is 09:24 UTC on 2006-01-31. Paths that yield nothing, including a
    // missing one, leave both fields empty and must not throw.
    const Row rows[] = {
        {"/bruker/aspirin-1h/1", "CDCl3", "2006-01-31"},  // ##$DATE= 1138699492
        {"/bruker/aspirin-1h/1/fid", "CDCl3", "2006-01-31"},
        {"/varian/1H.fid", "cdcl3", "2021-11-11"},  // time_run 20211111T134202
        {"/varian/1H.fid/fid", "cdcl3", "2021-11-11"},
        {"/jcamp/aspirin-1h.fid.dx", "CDCl3", "2006-01-31"},
        {"/jcamp/rutin-1h-spectrum.jdx", "DMSO-D6", ""},
        {"/jcamp/ibuprofen_j_ave_qmagnetics.jdx", "Neat", "2021-06-10"},
        {"/jcamp", "", ""},
        {"/jeol/fluorine.jdf", "", ""},
        {"/no/such/file", "", ""},
    };
    for (const Row& r : rows) {
        orl::FigureFacts f;
        orl::ReadFileFacts(std::string(ORL_TEST_DATA) + r.path, f);
        EXPECT_EQ(f.solvent.toStdString(), r.solvent) << r.path;
        EXPECT_EQ(f.date.toStdString(), r.date) << r.path;
    }
}

// A spectrum of Lorentzian lines at `ppm` (400 MHz) on a hertz axis, with a
// peak mark and label for each line.
struct Synthetic {
    // The samples and the integral curves live beside the input built from them, so their storage
    // lasts as long as the input does.
    std::vector<double> y;
    orl::FigureInput in;
    std::vector<std::vector<double>> curves;
};

// Fills an empty Synthetic. Lines and regions are given in ppm and stored in hertz (ppm * 400);
// each region must run from low to high and lie within 0 to 12 ppm, because its ends become sample
// indices unchecked.
void MakeSynthetic(Synthetic& s, const std::vector<double>& ppm,
                   const std::vector<std::pair<double, double>>& regions) {
    constexpr double mhz = 400, sw = 4800;  // 12 ppm
    constexpr std::size_t n = 16384;
    // The offsets cancel, -2400 + 2400, so sample 0 lies at 0 Hz and the spacing is 4800 / 16384 =
    // 0.293 Hz.
    const double dx = sw / n, x0 = -sw / 2 + 6 * mhz;  // 0 .. 12 ppm with the carrier at 6 ppm
    s.y.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double hz = x0 + static_cast<double>(i) * dx;
        for (std::size_t k = 0; k < ppm.size(); ++k) {
            // 0.8 Hz is the half width at half height: at that distance d is 1 and the line has
            // fallen to half. The heights cycle through 1, 2 and 3, so neighbouring peaks differ.
            const double d = (hz - ppm[k] * mhz) / 0.8;
            s.y[i] += (1.0 + static_cast<double>(k % 3)) / (1 + d * d);
        }
    }
    orl::Trace t;
    t.name = QStringLiteral("Re");
    t.y = s.y;
    t.x0 = x0;
    t.dx = dx;
    s.in.traces = {t};
    s.in.view.axis = orl::XAxisKind::Ppm;
    s.in.view.mhz = mhz;
    s.in.view.xmin = 0.5 * mhz;
    s.in.view.xmax = 11.5 * mhz;
    for (std::size_t k = 0; k < ppm.size(); ++k) {
        // The mark sits on the nearest sample, not on the exact shift: 7.26 ppm is 2904 Hz, index
        // 9912.3, so sample 9912. Its height is read from the summed data and so includes the
        // tails of neighbouring lines.
        const std::size_t i = static_cast<std::size_t>(std::lround((ppm[k] * mhz - x0) / dx));
        s.in.overlay.peaks.push_back(
            {x0 + static_cast<double>(i) * dx, s.y[i], QString::number(ppm[k], 'f', 4), false});
    }
    // With room reserved for every region, push_back never moves the curves already stored while
    // marks are being made from them.
    s.curves.reserve(regions.size());
    for (const auto& [a, b] : regions) {
        // The cast truncates, so a curve may begin slightly below its region: 7.2 ppm is index
        // 9830.4 and starts at sample 9830, or 2879.88 Hz. That is why the mark's x0 is computed
        // from i0 while from and to keep the exact limits.
        const std::size_t i0 = static_cast<std::size_t>((a * mhz - x0) / dx),
                          i1 = static_cast<std::size_t>((b * mhz - x0) / dx);
        std::vector<double> c;
        double sum = 0;
        // Each element is the running integral up to and including its sample, so the curve rises
        // steadily and its last value is the region's total.
        for (std::size_t i = i0; i <= i1; ++i) c.push_back(sum += s.y[i] * dx);
        s.curves.push_back(std::move(c));
        orl::IntegralMark m;
        m.from = a * mhz;
        m.to = b * mhz;
        m.curve = s.curves.back();
        m.x0 = x0 + static_cast<double>(i0) * dx;
        m.dx = dx;
        m.label = QString::number(sum / 10, 'f', 2);
        s.in.overlay.integrals.push_back(m);
    }
}

TEST(FigureLabels, ApartInsideAndAboveTheLines) {
    struct Row {
        double w, h, pt;
        std::vector<double> ppm;
        std::vector<std::pair<double, double>> regions;
    };
    // The rows strain the layout in different ways: clusters at ordinary size; eleven lines within
    // 0.1 ppm on a narrow page, about 3 units of its width, beside regions that share their
    // limits; and nineteen large labels with no integrals at all.
    const Row rows[] = {
        {160,
         90,
         9,
         {7.26, 7.27, 7.28, 7.30, 2.1, 2.11, 5.0},
         {{7.2, 7.35}, {2.05, 2.15}, {4.9, 5.1}}},
        {84,
         60,
         8,
         {1, 1.01, 1.02, 1.03, 1.04, 1.05, 1.06, 1.07, 1.08, 1.09, 1.1, 9, 9.01},
         {{0.95, 1.0}, {1.0, 1.05}, {1.05, 1.12}, {8.95, 9.05}}},
        {160,
         90,
         12,
         {3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5, 10, 10.5, 11, 11.2, 11.4},
         {}},
    };
    for (const Row& r : rows) {
        Synthetic s;
        MakeSynthetic(s, r.ppm, r.regions);
        FigureOptions o;
        o.widthMm = r.w;
        o.heightMm = r.h;
        o.fontPt = r.pt;
        o.title = QStringLiteral("A synthetic spectrum");
        o.parameters = true;
        s.in.facts.nucleus = QStringLiteral("1H");
        s.in.facts.mhz = 400;
        s.in.facts.points = 16384;
        QImage device(orl::FigurePixels(o.widthMm, o.heightMm, o.dpi), QImage::Format_RGB32);
        // Font metrics follow the resolution of the paint device, so it is set before the layout
        // measures any text. QImage stores whole dots per metre, hence the rounding.
        device.setDotsPerMeterX(static_cast<int>(std::lround(o.dpi / 0.0254)));
        device.setDotsPerMeterY(static_cast<int>(std::lround(o.dpi / 0.0254)));
        const orl::FigureLayout L = orl::LayOutFigure(s.in, o, &device, o.dpi);
        const QRectF page(QPointF(0, 0), L.frame.page);
        // Without this check an empty layout would pass the loops over the labels below without
        // testing anything.
        ASSERT_FALSE(L.peaks.empty());
        // Each text fits its box: none is cut.
        ASSERT_EQ(static_cast<std::size_t>(L.peakTexts.size()), L.peaks.size());
        // The same font and device as the layout's are used, so the widths are comparable. Peak
        // labels run along the height of their boxes, which is why the text's advance is compared
        // with height().
        const QFontMetricsF fm(orl::FigureFont(o.fontPt, o.dpi), &device);
        for (std::size_t i = 0; i < L.peaks.size(); ++i)
            EXPECT_LE(fm.horizontalAdvance(L.peakTexts[static_cast<qsizetype>(i)]),
                      L.peaks[i].box.height() + 1)
                << L.peakTexts[static_cast<qsizetype>(i)].toStdString();
        for (std::size_t i = 0; i < L.peaks.size(); ++i) {
            const QRectF& a = L.peaks[i].box;
            EXPECT_TRUE(Inside(a, page));
            EXPECT_TRUE(Inside(a, QRectF(L.frame.spectrum)));
            EXPECT_FALSE(a.intersects(L.frame.params));
            EXPECT_FALSE(a.intersects(L.frame.title));
            for (std::size_t j = i + 1; j < L.peaks.size(); ++j)
                EXPECT_FALSE(a.intersects(L.peaks[j].box)) << i << " and " << j << " overlap";
        }
        // Every line's top lies under the row of labels and leaders.
        const orl::PlotMap m(L.frame.spectrum, L.view);
        double legBottom = 0;
        // Pixel y grows downwards, so the largest y among the leaders' third points is the lowest
        // reach of the label row, and each peak's top must map to a greater y.
        for (const orl::PeakLabel& l : L.peaks) legBottom = std::max(legBottom, l.leader[2].y());
        for (const orl::PeakMark& p : s.in.overlay.peaks)
            EXPECT_GT(m.Py(p.y), legBottom) << p.label.toStdString();
        // The integral values apart, in their row.
        EXPECT_EQ(L.integrals.size(), r.regions.size());
        for (std::size_t i = 0; i < L.integrals.size(); ++i) {
            EXPECT_TRUE(Inside(L.integrals[i].box, L.frame.integralRow));
            EXPECT_LE(L.integrals[i].x1, L.integrals[i].x2);
            for (std::size_t j = i + 1; j < L.integrals.size(); ++j)
                EXPECT_FALSE(L.integrals[i].box.intersects(L.integrals[j].box))
                    << i << " and " << j;
        }
        // Solvent, line broadening and date are left unset and add no lines.
        EXPECT_EQ(L.paramLines.size(), 2);  // "¹H, 400.00 MHz", "16384 points"
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin when the application object is constructed, so the variable
    // has to be set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and their metrics need a live QGuiApplication, so it is created before the tests run
    // and lasts until main returns.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
