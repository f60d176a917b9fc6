#include "io/csvwriter.h"

#include <charconv>
#include <cmath>

namespace orl::io {

namespace {

// Longest shortest-form double ("-2.2250738585072014e-308") plus slack.
constexpr std::size_t kNumberMax = 32;
constexpr std::size_t kRowMax = 4 * kNumberMax + 4;

char* Put(char* p, double v) { return std::to_chars(p, p + kNumberMax, v).ptr; }

// Appends "a,b,c\n".
void Row(std::string& out, double a, double b, double c) {
    char buf[kRowMax];
    char* p = Put(buf, a);
    *p++ = ',';
    p = Put(p, b);
    *p++ = ',';
    p = Put(p, c);
    *p++ = '\n';
    out.append(buf, p);
}

// Appends "a,b,c,d\n".
void Row(std::string& out, double a, double b, double c, double d) {
    char buf[kRowMax];
    char* p = Put(buf, a);
    *p++ = ',';
    p = Put(p, b);
    *p++ = ',';
    p = Put(p, c);
    *p++ = ',';
    p = Put(p, d);
    *p++ = '\n';
    out.append(buf, p);
}

}  // namespace

std::string TimeDomainCsv(const dsp::ComplexFid& fid) {
    std::string out = "t_s,re,im\n";
    out.reserve(out.size() + fid.size() * 40);
    for (std::size_t k = 0; k < fid.size(); ++k) Row(out, fid.TimeOf(k), fid.re()[k], fid.im()[k]);
    return out;
}

std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p) {
    return SpectrumCsv(s, p, SpectrumCsvLayout{});
}

std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p, const SpectrumCsvLayout& layout) {
    std::vector<double> re;
    std::vector<double> im;
    dsp::ApplyPhase(s, p, re, im);
    const bool ppm = layout.mhz && *layout.mhz > 0.0 && std::isfinite(*layout.mhz);
    std::string out = ppm ? "f_Hz,ppm,re,im\n" : "f_Hz,re,im\n";
    out.reserve(out.size() + s.size() * (ppm ? 60 : 40));
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = layout.highToLow ? n - 1 - i : i;
        const double f = s.FrequencyOf(j);
        if (ppm)
            Row(out, f, layout.carrierPpm + f / *layout.mhz, re[j], im[j]);
        else
            Row(out, f, re[j], im[j]);
    }
    return out;
}

}  // namespace orl::io
