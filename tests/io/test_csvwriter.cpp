#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "dsp/dsperror.h"
#include "io/csvwriter.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::Spectrum;

// getline drops the newline and yields no extra empty line after a final one, so a text has
// exactly one entry per row plus the header.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The three numbers of a row, read back exactly.
std::vector<double> Fields(const std::string& row) {
    std::vector<double> v;
    const char* p = row.data();
    const char* const end = p + row.size();
    while (p < end) {
        double x = 0;
        // from_chars gives the double nearest to the text, so comparing with == is a fair test of
        // the writer. On text that is no number it leaves ptr at p, and the ++p below still moves
        // on, so the loop ends.
        const auto r = std::from_chars(p, end, x);
        EXPECT_EQ(r.ec, std::errc()) << row;
        v.push_back(x);
        p = r.ptr;
        if (p < end) {
            EXPECT_EQ(*p, ',') << row;
            ++p;
        }
    }
    return v;
}

// Numbers appear in a short form that still reads back exactly: -1/3 needs 16 digits, while the
// time of the third point is just 2e-05.
TEST(CsvText, TimeDomainRows) {
    const ComplexFid fid({1, -0.25, 1e-300}, {0, 3.5, -1.0 / 3}, 1e-5);
    EXPECT_EQ(orl::io::TimeDomainCsv(fid),
              "t_s,re,im\n"
              "0,1,0\n"
              "1e-05,-0.25,3.5\n"
              "2e-05,1e-300,-0.3333333333333333\n");
}

TEST(CsvText, NumbersRoundTrip) {
    std::mt19937 rng(9);
    std::normal_distribution<double> g(0.0, 1e3);
    std::vector<double> re(500), im(500);
    for (std::size_t k = 0; k < re.size(); ++k) {
        re[k] = g(rng);
        // The factor puts the imaginary parts near 1e-9, so rows mix ordinary and very small
        // magnitudes.
        im[k] = g(rng) * 1e-12;
    }
    const ComplexFid fid(re, im, 3.3e-6);
    const std::vector<std::string> rows = SplitLines(orl::io::TimeDomainCsv(fid));
    // The loop below indexes rows[k + 1], past the header, so a wrong row count must stop the test
    // here.
    ASSERT_EQ(rows.size(), re.size() + 1);
    for (std::size_t k = 0; k < re.size(); ++k) {
        EXPECT_EQ(Fields(rows[k + 1]), (std::vector<double>{fid.TimeOf(k), re[k], im[k]})) << k;
    }

    std::vector<std::complex<double>> bins(64);
    for (auto& b : bins) b = {g(rng), g(rng)};
    const Spectrum s(bins, 1e-4);
    const orl::dsp::Phase phase{25, -10};
    std::vector<double> pr, pi;
    // The expected values come from the same phase function and are compared without a tolerance,
    // so the writer has to give the phased numbers bit for bit.
    orl::dsp::ApplyPhase(s, phase, pr, pi);
    const std::vector<std::string> binRows = SplitLines(orl::io::SpectrumCsv(s, phase));
    ASSERT_EQ(binRows.size(), bins.size() + 1);
    EXPECT_EQ(binRows[0], "f_Hz,re,im");
    // A step of 1e-4 s spans 10000 Hz, so the first bin lies at -5000. Including the comma makes
    // sure that the number ends there.
    EXPECT_EQ(binRows[1].substr(0, 6), "-5000,");
    for (std::size_t j = 0; j < bins.size(); ++j) {
        EXPECT_EQ(Fields(binRows[j + 1]), (std::vector<double>{s.FrequencyOf(j), pr[j], pi[j]})) << j;
    }
}

// The layouts of a spectrum's rows: order, and the ppm column when the
// spectrometer frequency is known (bins at -500, -250, 0 and 250 Hz).
TEST(CsvText, SpectrumLayouts) {
    const Spectrum s({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 1e-3);
    using Layout = orl::io::SpectrumCsvLayout;
    struct Case {
        const char* what;
        Layout layout;
        const char* text;
    };
    const double baseline[] = {1, -1, 0.5, 7};
    const Case cases[] = {
        {"default", Layout{}, "f_Hz,re,im\n-500,1,2\n-250,3,4\n0,5,6\n250,7,8\n"},
        // A baseline comes off the real part, bin by bin in the bins' order.
        {"baseline, high to low", Layout{true, 500.0, 4.75, baseline},
         "f_Hz,ppm,re,im\n250,5.25,0,8\n0,4.75,4.5,6\n-250,4.25,4,4\n-500,3.75,0,2\n"},
        {"high to low", Layout{true, std::nullopt, 0.0, {}}, "f_Hz,re,im\n250,7,8\n0,5,6\n-250,3,4\n-500,1,2\n"},
        {"ppm with carrier", Layout{true, 500.0, 4.75, {}},
         "f_Hz,ppm,re,im\n250,5.25,7,8\n0,4.75,5,6\n-250,4.25,3,4\n-500,3.75,1,2\n"},
        {"ppm low to high", Layout{false, 250.0, 0.0, {}},
         "f_Hz,ppm,re,im\n-500,-2,1,2\n-250,-1,3,4\n0,0,5,6\n250,1,7,8\n"},
        // An unknown (0) or unusable frequency gives no ppm column.
        {"zero MHz", Layout{true, 0.0, 4.75, {}}, "f_Hz,re,im\n250,7,8\n0,5,6\n-250,3,4\n-500,1,2\n"},
        {"nan MHz", Layout{false, std::nan(""), 0.0, {}}, "f_Hz,re,im\n-500,1,2\n-250,3,4\n0,5,6\n250,7,8\n"},
        // The Nyquist bin at the top of the axis, +500 Hz, with its baseline
        // value; in either order.
        {"Nyquist at the top", Layout{true, 500.0, 4.75, baseline, true},
         "f_Hz,ppm,re,im\n500,5.75,0,2\n250,5.25,0,8\n0,4.75,4.5,6\n-250,4.25,4,4\n"},
        {"Nyquist at the top, low to high", Layout{false, std::nullopt, 0.0, {}, true},
         "f_Hz,re,im\n-250,3,4\n0,5,6\n250,7,8\n500,1,2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(orl::io::SpectrumCsv(s, {}, c.layout), c.text) << c.what;
    // A baseline of another size is refused.
    const double short3[] = {1, 2, 3};
    EXPECT_THROW(orl::io::SpectrumCsv(s, {}, Layout{false, std::nullopt, 0.0, short3}), orl::dsp::DspError);
    // The default layout is the two-argument form's text.
    EXPECT_EQ(orl::io::SpectrumCsv(s, {30, 5}, Layout{}), orl::io::SpectrumCsv(s, {30, 5}));
}

// No CSV holds a number that is not finite: a NaN or an infinity among the
// values, or made by the axis (a time beyond the doubles, a ppm of a
// frequency too small to divide by), raises NonFiniteNumber naming its
// column and row (counted after the header), in the string form and the
// streamed one alike.
TEST(CsvText, NonFiniteNumbersAreNeverWritten) {
    using Layout = orl::io::SpectrumCsvLayout;
    const double nan = std::nan(""), inf = INFINITY;
    const double infBaseline[] = {0, 0, inf, 0};
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* message;
    };
    const Case cases[] = {
        {"FID value",
         [&] {
             return orl::io::TimeDomainCsv(ComplexFid({1, 2, 3}, {0, nan, 0}, 1e-5));
         },
         "im in row 2 is NaN, not a finite number; no CSV holds one"},
        {"FID time",
         [&] {
             return orl::io::TimeDomainCsv(ComplexFid({1, 2, 3}, {0, 0, 0}, 1e308));
         },
         "t_s in row 3 is inf, not a finite number; no CSV holds one"},
        {"spectrum bin",
         [&] {
             return orl::io::SpectrumCsv(Spectrum({{1, 2}, {-inf, 4}, {5, 6}, {7, 8}}, 1e-3), {});
         },
         "re in row 2 is -inf, not a finite number; no CSV holds one"},
        {"phase of a NaN",
         [&] {
             return orl::io::SpectrumCsv(Spectrum({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 1e-3),
                                         {nan, 0});
         },
         "re in row 1 is NaN, not a finite number; no CSV holds one"},
        {"ppm of a tiny frequency",
         [&] {
             return orl::io::SpectrumCsv(Spectrum({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 1e-3), {},
                                         Layout{true, 1e-320, 0.0, {}});
         },
         "ppm in row 1 is inf, not a finite number; no CSV holds one"},
        {"baseline",
         [&] {
             return orl::io::SpectrumCsv(Spectrum({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 1e-3), {},
                                         Layout{false, std::nullopt, 0.0, infBaseline});
         },
         "re in row 3 is -inf, not a finite number; no CSV holds one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const std::string text = c.text();
            ADD_FAILURE() << "written: " << text;
        } catch (const orl::NonFiniteNumber& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Streamed, the same: the taker gets no row of it.
    std::string streamed;
    EXPECT_THROW(orl::io::WriteTimeDomainCsv(ComplexFid({1, inf}, {0, 0}, 1e-5),
                                             [&](std::string_view piece) {
                                                 streamed.append(piece);
                                                 return true;
                                             }),
                 orl::NonFiniteNumber);
    EXPECT_EQ(streamed.find("inf"), std::string::npos);
}

// The pieces of a streamed text, joined, are the string form's text, also
// far beyond one piece and with a last piece that is not full; no piece is
// larger than promised, and a taker that says stop gets nothing more.
TEST(CsvText, StreamedTextIsTheStringForm) {
    using orl::io::kCsvPieceBytes;
    using Layout = orl::io::SpectrumCsvLayout;
    constexpr std::size_t kBins = (std::size_t(1) << 20) + 12345;
    std::mt19937 rng(4);
    std::normal_distribution<double> g(0.0, 1e4);
    std::vector<std::complex<double>> bins(kBins);
    for (auto& b : bins) b = {g(rng), g(rng)};
    const Spectrum s(std::move(bins), 1.0 / 12019.2307692);
    const orl::dsp::Phase phase{-37.5, 112.25};

    struct Streamed {
        std::string text;
        std::vector<std::size_t> sizes;
    };
    const auto stream = [](const auto& write) {
        Streamed out;
        write([&out](std::string_view piece) {
            out.text.append(piece);
            out.sizes.push_back(piece.size());
            return true;
        });
        return out;
    };
    const Layout layouts[] = {Layout{}, Layout{true, 600.13, 4.7, {}}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.mhz ? "ppm, high to low" : "default layout");
        const Streamed got =
            stream([&](const orl::io::CsvPut& put) { orl::io::WriteSpectrumCsv(s, phase, layout, put); });
        const std::string whole = orl::io::SpectrumCsv(s, phase, layout);
        ASSERT_GT(whole.size(), 2 * kCsvPieceBytes);
        EXPECT_NE(whole.size() % kCsvPieceBytes, 0u);
        EXPECT_TRUE(got.text == whole) << got.text.size() << " bytes streamed, " << whole.size() << " in the string";
        ASSERT_GT(got.sizes.size(), 2u);
        for (const std::size_t n : got.sizes) {
            EXPECT_LE(n, kCsvPieceBytes);
            EXPECT_GT(n, 0u);
        }
        // Every piece but the last nearly fills the buffer.
        for (std::size_t k = 0; k + 1 < got.sizes.size(); ++k) EXPECT_GT(got.sizes[k], kCsvPieceBytes - 200) << k;
    }

    std::vector<double> re(300000), im(300000);
    for (std::size_t k = 0; k < re.size(); ++k) {
        re[k] = g(rng);
        im[k] = g(rng);
    }
    const ComplexFid fid(re, im, 8.32e-5);
    EXPECT_TRUE(stream([&](const orl::io::CsvPut& put) { orl::io::WriteTimeDomainCsv(fid, put); }).text ==
                orl::io::TimeDomainCsv(fid));

    int calls = 0;
    orl::io::WriteSpectrumCsv(s, phase, Layout{}, [&calls](std::string_view) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
