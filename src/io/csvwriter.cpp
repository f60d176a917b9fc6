#include "io/csvwriter.h"

#include <charconv>

namespace orl::io {

namespace {

// Longest shortest-form double ("-2.2250738585072014e-308") plus slack.
constexpr std::size_t kNumberMax = 32;
constexpr std::size_t kRowMax = 3 * kNumberMax + 3;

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

}  // namespace

std::string TimeDomainCsv(const dsp::ComplexFid& fid) {
    std::string out = "t_s,re,im\n";
    out.reserve(out.size() + fid.size() * 40);
    for (std::size_t k = 0; k < fid.size(); ++k) Row(out, fid.TimeOf(k), fid.re()[k], fid.im()[k]);
    return out;
}

std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p) {
    std::vector<double> re;
    std::vector<double> im;
    dsp::ApplyPhase(s, p, re, im);
    std::string out = "f_Hz,re,im\n";
    out.reserve(out.size() + s.size() * 40);
    for (std::size_t j = 0; j < s.size(); ++j) Row(out, s.FrequencyOf(j), re[j], im[j]);
    return out;
}

}  // namespace orl::io
