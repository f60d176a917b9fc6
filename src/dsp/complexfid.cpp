/*
 * Turns raw value lists into equally long real and imaginary arrays, with both ways of building
 * ending in the one constructor that checks them.
 */
#include "dsp/complexfid.h"

#include <cmath>
#include <string>

#include "dsp/dsperror.h"

namespace orl::dsp {

ComplexFid::ComplexFid(std::vector<double> re, std::vector<double> im, double dwellSeconds)
    : re_(std::move(re)), im_(std::move(im)), dwell_(dwellSeconds) {
    CheckDwell(dwellSeconds);
    // Lengths come from the members because the parameters have already been moved from.
    if (re_.size() != im_.size())
        throw DspError("The real and imaginary parts differ in length (" + std::to_string(re_.size()) + " and " +
                       std::to_string(im_.size()) + " points).");
}

ComplexFid ComplexFid::FromValues(std::span<const double> values, FidLayout layout, double dwellSeconds) {
    // Checked before any copying, so a bad dwell time is reported ahead of an odd count.
    CheckDwell(dwellSeconds);
    std::vector<double> re;
    std::vector<double> im;
    if (layout == FidLayout::kAsLoaded) {
        re.assign(values.begin(), values.end());
        im.assign(values.size(), 0.0);
    } else {
        // Halving an odd count would silently drop the last value; zero values pass and give an
        // empty decay.
        if (values.size() % 2 != 0)
            throw DspError("Complex pairs need an even number of values, not " + std::to_string(values.size()) + ".");
        const std::size_t n = values.size() / 2;
        re.resize(n);
        im.resize(n);
        // Values 1, 2, 3, 4 give re = {1, 3} and im = {2, 4}.
        for (std::size_t k = 0; k < n; ++k) {
            re[k] = values[2 * k];
            im[k] = values[2 * k + 1];
        }
    }
    return ComplexFid(std::move(re), std::move(im), dwellSeconds);
}

void ComplexFid::Magnitude(std::vector<double>& out) const {
    out.resize(re_.size());
    for (std::size_t k = 0; k < re_.size(); ++k) out[k] = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]);
}

}  // namespace orl::dsp
