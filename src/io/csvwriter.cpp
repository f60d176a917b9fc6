#include "io/csvwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "core/numtext.h"
#include "dsp/dsperror.h"

namespace orl::io {

namespace {

// Longest shortest-form double ("-2.2250738585072014e-308") plus slack.
constexpr std::size_t kNumberMax = 32;
// Room for four numbers, three commas and the line end: 4 * 32 + 4 = 132 bytes.
constexpr std::size_t kRowMax = 4 * kNumberMax + 4;
// An emptied buffer must hold a whole row, since Reserve() flushes just once.
static_assert(kCsvPieceBytes > kRowMax);

// Rows formatted into a fixed buffer that is handed on whenever the next row
// might not fit, and at the end. A number that is not finite is not
// written: it raises NonFiniteNumber naming its column and row.
class RowBuffer {
public:
    // `header`: the column names, "t_s,re,im\n".
    RowBuffer(const CsvPut& put, std::string_view header)
        : put_(put), header_(header), buf_(new char[kCsvPieceBytes]), at_(buf_.get()) {
        Text(header);
    }

    // False once the taker asked to stop.
    bool Ok() const { return ok_; }

    // "a,b,c\n", or "a,b,c,d\n" with `d`.
    void Row(double a, double b, double c) {
        Check(a, 0);
        Check(b, 1);
        Check(c, 2);
        Reserve(kRowMax);
        char* p = PutShortest(at_, a);
        *p++ = ',';
        p = PutShortest(p, b);
        *p++ = ',';
        p = PutShortest(p, c);
        *p++ = '\n';
        at_ = p;
        ++row_;
    }
    void Row(double a, double b, double c, double d) {
        Check(a, 0);
        Check(b, 1);
        Check(c, 2);
        Check(d, 3);
        Reserve(kRowMax);
        char* p = PutShortest(at_, a);
        *p++ = ',';
        p = PutShortest(p, b);
        *p++ = ',';
        p = PutShortest(p, c);
        *p++ = ',';
        p = PutShortest(p, d);
        *p++ = '\n';
        at_ = p;
        ++row_;
    }

    void Flush() {
        const std::size_t used = static_cast<std::size_t>(at_ - buf_.get());
        if (used > 0 && ok_) ok_ = put_(std::string_view(buf_.get(), used));
        // Emptied even after a stop, so a row written later still has room; its text is dropped.
        at_ = buf_.get();
    }

private:
    // `text` must fit in one piece of kCsvPieceBytes; the short headers do.
    void Text(std::string_view text) {
        Reserve(text.size());
        at_ = std::copy(text.begin(), text.end(), at_);
    }

    void Check(double v, std::size_t column) const {
        if (!std::isfinite(v)) [[unlikely]]
            RaiseNonFinite(ColumnName(column) + " in row " + std::to_string(row_ + 1), v);
    }

    // The header's name of a column, "re".
    std::string ColumnName(std::size_t column) const {
        std::string_view rest = header_;
        for (std::size_t c = 0; c < column; ++c)
            rest.remove_prefix(std::min(rest.size(), rest.find(',') + 1));
        return std::string(rest.substr(0, std::min(rest.find(','), rest.find('\n'))));
    }

    void Reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(buf_.get() + kCsvPieceBytes - at_) < bytes) Flush();
    }

    const CsvPut& put_;
    std::string_view header_;
    std::size_t row_ = 0;  // the rows written, after the header
    std::unique_ptr<char[]> buf_;
    char* at_;
    bool ok_ = true;
};

// The whole text of a writer, as one string.
std::string Collect(std::size_t sizeHint, const std::function<void(const CsvPut&)>& write) {
    std::string out;
    out.reserve(sizeHint);
    write([&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace

void WriteTimeDomainCsv(const dsp::ComplexFid& fid, const CsvPut& put) {
    RowBuffer out(put, "t_s,re,im\n");
    for (std::size_t k = 0; k < fid.size() && out.Ok(); ++k) out.Row(fid.TimeOf(k), fid.re()[k], fid.im()[k]);
    out.Flush();
}

void WriteSpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p, const SpectrumCsvLayout& layout,
                      const CsvPut& put) {
    std::vector<double> re;
    std::vector<double> im;
    dsp::ApplyPhase(s, p, re, im);
    if (!layout.baseline.empty()) {
        if (layout.baseline.size() != re.size())
            throw dsp::DspError("The baseline has " + std::to_string(layout.baseline.size()) +
                                " points, the spectrum " + std::to_string(re.size()) + ".");
        for (std::size_t i = 0; i < re.size(); ++i) re[i] -= layout.baseline[i];
    }
    const bool ppm = layout.mhz && *layout.mhz > 0.0 && std::isfinite(*layout.mhz);
    RowBuffer out(put, ppm ? "f_Hz,ppm,re,im\n" : "f_Hz,re,im\n");
    const std::size_t n = s.size();
    // The rows by frequency: with the Nyquist bin at the top, bin 1 is the
    // lowest and bin 0 the highest.
    const bool top = layout.nyquistAtTop && n % 2 == 0;
    for (std::size_t i = 0; i < n && out.Ok(); ++i) {
        const std::size_t rank = layout.highToLow ? n - 1 - i : i;
        const std::size_t j = top ? (rank + 1) % n : rank;
        const double f = top && j == 0 ? -s.FrequencyOf(0) : s.FrequencyOf(j);
        if (ppm)
            out.Row(f, layout.carrierPpm + f / *layout.mhz, re[j], im[j]);
        else
            out.Row(f, re[j], im[j]);
    }
    out.Flush();
}

std::string TimeDomainCsv(const dsp::ComplexFid& fid) {
    return Collect(fid.size() * 56, [&fid](const CsvPut& put) { WriteTimeDomainCsv(fid, put); });
}

std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p) {
    return SpectrumCsv(s, p, SpectrumCsvLayout{});
}

std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p, const SpectrumCsvLayout& layout) {
    // About 76 or 56 bytes a row; only a hint, the string grows if the rows are longer.
    return Collect(s.size() * (layout.mhz ? 76 : 56),
                   [&](const CsvPut& put) { WriteSpectrumCsv(s, p, layout, put); });
}

}  // namespace orl::io
