/*
 * Decides how a spectrum's CSV is laid out and whether its numbers can be written at all. The
 * checks return a reason to be put into a message, or nullopt when nothing stands in the way, and
 * NonFiniteSpectrum builds on NonFiniteSeries.
 */
#include "inspect/spectrumcsvlayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "io/textreader.h"

namespace orl {

bool ShiftScaleRows(const io::Acquisition& record) {
    return !record.formatName.empty() && record.formatName != io::kTwoColumnTextName &&
           record.formatName != io::kThreeColumnTextName;
}

io::SpectrumCsvLayout SpectrumCsvLayoutFor(bool shiftOrder, double mhz, double carrierPpm,
                                           const analysis::AnalysisResult* analysis) {
    io::SpectrumCsvLayout layout;
    layout.highToLow = shiftOrder;
    // A frequency that is zero, negative or not finite leaves the layout's own default in place,
    // so no ppm scale is computed from it.
    if (mhz > 0.0 && std::isfinite(mhz)) layout.mhz = mhz;
    layout.carrierPpm = carrierPpm;
    if (analysis && !analysis->corrected.empty()) layout.baseline = analysis->baseline;
    return layout;
}

namespace {

bool AllFinite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A number as the messages give it: six significant digits.
std::string MessageNumber(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<std::string> NonFiniteSeries(const DomainArrays& s, const std::string& domain) {
    // An empty series has no last point; 0 stands in for it, because count - 1 would wrap around.
    const double last = s.count > 0 ? s.X(s.count - 1) : 0.0;
    if (!std::isfinite(s.x0) || !std::isfinite(last))
        return "its " + domain + " axis goes beyond the range of numbers";
    if (!AllFinite(s.re) || !AllFinite(s.im)) return "its values go beyond the range of numbers";
    return std::nullopt;
}

std::optional<std::string> NonFiniteSpectrum(const DomainArrays& phased, double lineBroadeningHz,
                                             std::optional<std::size_t> fidPoints) {
    std::optional<std::string> why = NonFiniteSeries(phased, "frequency");
    // The addition needs both a reason and a negative broadening, so a spectrum that fails
    // otherwise keeps the plain message.
    if (why && lineBroadeningHz < 0.0 && fidPoints)
        *why += " (line broadening of " + MessageNumber(lineBroadeningHz) + " Hz over " +
                std::to_string(*fidPoints) + " points)";
    return why;
}

double WindowFrequencyMHz(double mhz) {
    constexpr int kDecimals = 4;
    constexpr double kMax = 100000.0;
    // Written as !(mhz > 0.0) so that NaN is caught too.
    if (!(mhz > 0.0) || !std::isfinite(mhz)) return 0.0;
    // Rounded as a fixed-point text of that many decimals reads back.
    char buf[32];
    // Going through text yields the very double that the decimal text stands for: 400.13204 prints
    // as "400.1320" and becomes 400.132. Values above the limit are cut to 100000, and 0.00001
    // rounds to 0, which means unknown.
    const auto printed = std::to_chars(buf, buf + sizeof buf, std::min(mhz, kMax),
                                       std::chars_format::fixed, kDecimals);
    double rounded = 0.0;
    std::from_chars(buf, printed.ptr, rounded);
    return rounded;
}

}  // namespace orl
