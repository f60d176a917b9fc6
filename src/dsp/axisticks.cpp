#include "dsp/axisticks.h"

#include <charconv>
#include <cmath>

namespace orl::dsp {

namespace {

constexpr double kSnap = 1e-9;  // relative slack for values that should be exact

// The power of ten 10^e as exactly as a double holds it.
double Pow10(int e) { return e >= 0 ? std::pow(10.0, e) : 1.0 / std::pow(10.0, -e); }

// The fewest decimals (0 to 15) that write x (> 0) exactly, within kSnap.
int DecimalsOf(double x) {
    double scaled = x;
    for (int d = 0; d < 15; ++d, scaled *= 10.0) {
        if (std::abs(scaled - std::round(scaled)) <= kSnap * scaled) return d;
    }
    return 15;
}

// Drops the trailing zeros of the fraction of a fixed-point text (and the
// point when nothing is left after it).
void TrimFraction(std::string& s) {
    if (s.find('.') == std::string::npos) return;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    TrimFraction(s);
    if (s == "-0") s = "0";
    return s;
}

std::string Scientific(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, decimals);
    std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    TrimFraction(mantissa);
    return mantissa + s.substr(e);
}

struct Prefix {
    double from;  // smallest magnitude written with this prefix
    double scale;
    const char* name;
};
constexpr Prefix kPrefixes[] = {
    {1e9, 1e9, "G"},
    {1e6, 1e6, "M"},
    {1e3, 1e3, "k"},
    {1.0, 1.0, ""},
    {1e-3, 1e-3, "m"},
    {1e-6, 1e-6, "\u00b5"},
    {1e-9, 1e-9, "n"},
    {1e-12, 1e-12, "p"},
};

}  // namespace

Ticks NiceTicks(double lo, double hi, int target) {
    Ticks t;
    if (lo > hi) std::swap(lo, hi);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return t;
    if (target < 1) target = 1;
    const double raw = (hi - lo) / target;
    if (!(raw > 0.0) || !std::isfinite(raw)) return t;
    int e = static_cast<int>(std::floor(std::log10(raw)));
    const double norm = raw / Pow10(e);
    int mantissa;
    if (norm < 1.5) {
        mantissa = 1;
    } else if (norm < 3.0) {
        mantissa = 2;
    } else if (norm < 7.0) {
        mantissa = 5;
    } else {
        mantissa = 1;
        ++e;
    }
    const double unit = Pow10(e < 0 ? -e : e);
    t.step = e < 0 ? mantissa / unit : mantissa * unit;
    const double first = std::ceil(lo / t.step - kSnap);
    const double last = std::floor(hi / t.step + kSnap);
    // Tick k is k * mantissa * 10^e; for e < 0 the division by the exact 10^-e
    // gives the double nearest to the decimal tick.
    for (double k = first; k <= last; k += 1.0) {
        const double v = e < 0 ? k * mantissa / unit : k * mantissa * unit;
        t.values.push_back(v == 0.0 ? 0.0 : v);
    }
    return t;
}

std::string SiLabel(double value, double step, const std::string& unit) {
    const std::string unitPart = unit.empty() ? "" : " " + unit;
    const double a = std::abs(value);
    if (!(step > 0.0) || !std::isfinite(step)) step = a > 0.0 ? a : 1.0;
    if (a <= kSnap * step || !std::isfinite(value)) {
        if (!std::isfinite(value)) return (std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf") + unitPart;
        return "0" + unitPart;
    }
    const double grown = a * (1.0 + kSnap);
    if (grown >= 1e12 || grown < 1e-12) {
        const int e = static_cast<int>(std::floor(std::log10(grown)));
        return Scientific(value, DecimalsOf(step / Pow10(e))) + unitPart;
    }
    for (const Prefix& p : kPrefixes) {
        if (grown >= p.from) {
            const std::string number = Fixed(value / p.scale, DecimalsOf(step / p.scale));
            if (*p.name == '\0') return number + unitPart;
            return number + " " + p.name + unit;
        }
    }
    return Fixed(value, DecimalsOf(step)) + unitPart;  // not reached
}

TimeUnit ChooseTimeUnit(double t0, double t1) {
    const double m = std::max(std::abs(t0), std::abs(t1));
    if (m < 1e-3) return {"\u00b5s", 1e6};
    if (m < 1.0) return {"ms", 1e3};
    return {"s", 1.0};
}

}  // namespace orl::dsp
