#include "inspect/spectrumcsvlayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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
    if (mhz > 0.0 && std::isfinite(mhz)) layout.mhz = mhz;
    layout.carrierPpm = carrierPpm;
    if (analysis && !analysis->corrected.empty()) layout.baseline = analysis->baseline;
    return layout;
}

double WindowFrequencyMHz(double mhz) {
    constexpr int kDecimals = 4;
    constexpr double kMax = 100000.0;
    if (!(mhz > 0.0) || !std::isfinite(mhz)) return 0.0;
    // Rounded as a fixed-point text of that many decimals reads back.
    char buf[32];
    const auto printed = std::to_chars(buf, buf + sizeof buf, std::min(mhz, kMax),
                                       std::chars_format::fixed, kDecimals);
    double rounded = 0.0;
    std::from_chars(buf, printed.ptr, rounded);
    return rounded;
}

}  // namespace orl
