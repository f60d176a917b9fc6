#include "plotview/axisticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orl::plotview {

namespace {

constexpr double kSnap = 1e-9;  // relative slack for values that should be exact
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
// More ticks than this are never asked for (the target is clamped).
constexpr int kMaxTarget = 1000;
// Ticks lie at least this many ulps of the axis' largest magnitude apart:
// closer ones would be the same double, or the same text.
constexpr double kMinStepUlps = 8.0;

// The power of ten 10^e as exactly as a double holds it: infinite above
// 10^308, subnormal (and so rounded) below 10^-308.
double Pow10(int e) {
    if (e > 308) return kInf;
    if (e >= 0) return std::pow(10.0, e);
    if (e >= -308) return 1.0 / std::pow(10.0, -e);
    return std::pow(10.0, e);
}

// x / 10^e, also where 10^e itself is no normal double.
double OverPow10(double x, int e) {
    if (e < -300) return x * 1e300 / Pow10(e + 300);
    return x / Pow10(e);
}

// The gap from |x| to the next double away from zero (from the largest
// double down to its neighbour).
double Ulp(double x) {
    x = std::abs(x);
    const double up = std::nextafter(x, kInf);
    return std::isfinite(up) ? up - x : x - std::nextafter(x, 0.0);
}

// The slack allowed in comparing a subnormal `step` with a decimal: such a
// step is only a few digits exact.
double SlackFor(double step) { return std::max(kSnap, 4.0 * kTiny / std::abs(step)); }

// The fewest decimals (0 to maxDecimals) that write x (> 0) exactly, within
// `slack` relative; maxDecimals + 1 when none do.
int DecimalsOf(double x, double slack = kSnap, int maxDecimals = 15) {
    double scaled = x;
    for (int d = 0; d <= maxDecimals; ++d, scaled *= 10.0) {
        if (std::abs(scaled - std::round(scaled)) <= slack * scaled) return d;
    }
    return maxDecimals + 1;
}

// Drops the trailing zeros of the fraction of a fixed-point text (and the
// point when nothing is left after it).
void TrimFraction(std::string& s) {
    if (s.find('.') == std::string::npos) return;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
}

std::string Fixed(double v, int decimals) {
    char buf[400];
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

// The decimal exponent of |value| (> 0), after the rounding slack.
int ExponentOf(double value) { return static_cast<int>(std::floor(std::log10(std::abs(value) * (1.0 + kSnap)))); }

// Exponent form of a tick, with the decimals that tell ticks `step` apart.
std::string ScientificTick(double value, double step) {
    return Scientific(value, std::min(15, DecimalsOf(OverPow10(step, ExponentOf(value)), SlackFor(step))));
}

// The text of a value that is not finite.
std::string NotFinite(double value) { return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf"; }

// A step of mantissa * 10^e as the double nearest to it.
double StepOf(int mantissa, int e) {
    if (e >= 0) return mantissa * Pow10(e);
    if (e >= -308) return mantissa / Pow10(-e);
    return mantissa / Pow10(-e - 300) * 1e-300;
}

// Tick k * mantissa * 10^e. With e < 0 the division by the exact 10^-e gives
// the double nearest to the decimal tick.
double TickValue(double k, int mantissa, int e) {
    if (e >= 0) return k * mantissa * Pow10(e);
    if (e >= -308) return k * mantissa / Pow10(-e);
    return k * mantissa / Pow10(-e - 300) * 1e-300;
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
    target = std::clamp(target, 1, kMaxTarget);
    double raw = (hi - lo) / target;
    if (!std::isfinite(raw)) raw = hi / target - lo / target;  // the span itself overflows
    if (!std::isfinite(raw)) raw = std::numeric_limits<double>::max();
    // No finer than the doubles (and the labels) can tell apart.
    const double minStep = kMinStepUlps * Ulp(std::max(std::abs(lo), std::abs(hi)));
    raw = std::max({raw, minStep, kTiny});
    int e = static_cast<int>(std::floor(std::log10(raw)));
    const double norm = OverPow10(raw, e);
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
    // Rounding the step down may have taken it below the smallest one.
    for (int i = 0; i < 3 && StepOf(mantissa, e) < minStep; ++i) {
        if (mantissa == 5) {
            mantissa = 1;
            ++e;
        } else {
            mantissa = mantissa == 1 ? 2 : 5;
        }
    }
    if (!std::isfinite(StepOf(mantissa, e))) {  // beyond the doubles: the largest power of ten
        mantissa = 1;
        e = 308;
    }
    t.step = StepOf(mantissa, e);
    if (!(t.step > 0.0)) {
        t.step = 0.0;
        return t;
    }
    // Subnormal steps and bounds are only a few digits exact: their ticks
    // are counted on the decimal scale, with slack for that rounding.
    const double slack = SlackFor(t.step);
    const bool subnormal = e < -308;
    const double first = std::ceil((subnormal ? OverPow10(lo, e) / mantissa : lo / t.step) - slack);
    const double last = std::floor((subnormal ? OverPow10(hi, e) / mantissa : hi / t.step) + slack);
    // The step keeps |k| well below 2^53, where k + 1 is exact; the count is
    // bounded all the same.
    const double count = last - first + 1.0;
    if (!(count >= 1.0)) return t;
    const int n = count > 2.0 * kMaxTarget + 2.0 ? 2 * kMaxTarget + 2 : static_cast<int>(count);
    t.values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double v = TickValue(first + i, mantissa, e);
        if (!t.values.empty() && !(v > t.values.back())) continue;
        t.values.push_back(v == 0.0 ? 0.0 : v);
    }
    return t;
}

std::string SiLabel(double value, double step, const std::string& unit) {
    const std::string unitPart = unit.empty() ? "" : " " + unit;
    const double a = std::abs(value);
    if (!(step > 0.0) || !std::isfinite(step)) step = a > 0.0 ? a : 1.0;
    if (!std::isfinite(value)) return NotFinite(value) + unitPart;
    if (a <= kSnap * step) return "0" + unitPart;
    const double grown = a * (1.0 + kSnap);
    if (grown >= 1e12 || grown < 1e-12) return ScientificTick(value, step) + unitPart;
    for (const Prefix& p : kPrefixes) {
        if (grown >= p.from) {
            const std::string number = Fixed(value / p.scale, std::min(15, DecimalsOf(step / p.scale)));
            if (*p.name == '\0') return number + unitPart;
            return number + " " + p.name + unit;
        }
    }
    return Fixed(value, std::min(15, DecimalsOf(step))) + unitPart;  // not reached
}

std::vector<std::string> PlainLabels(const Ticks& ticks) {
    std::vector<std::string> out;
    out.reserve(ticks.values.size());
    double step = ticks.step;
    double largest = 0.0;
    for (double v : ticks.values) largest = std::max(largest, std::abs(v));
    if (!(step > 0.0) || !std::isfinite(step)) step = largest > 0.0 && std::isfinite(largest) ? largest : 1.0;
    // One notation for the whole axis.
    const int decimals = DecimalsOf(step, SlackFor(step));
    const double grown = largest * (1.0 + kSnap);
    const bool exponent = grown >= 1e12 || (largest > kSnap * step && grown < 1e-4) || decimals > 15;
    for (double v : ticks.values) {
        if (!std::isfinite(v)) {
            out.push_back(NotFinite(v));
        } else if (std::abs(v) <= kSnap * step) {
            out.emplace_back("0");
        } else {
            out.push_back(exponent ? ScientificTick(v, step) : Fixed(v, decimals));
        }
    }
    return out;
}

TimeUnit ChooseTimeUnit(double t0, double t1) {
    const double m = std::max(std::abs(t0), std::abs(t1));
    if (m < 1e-3) return {"\u00b5s", 1e6};
    if (m < 1.0) return {"ms", 1e3};
    return {"s", 1.0};
}

}  // namespace orl::plotview
