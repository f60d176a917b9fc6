// The points of a spectrum in or near its lines, found without a baseline:
// what the tests that measure a baseline outside the lines share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/noise.h"

namespace orltest {

// Where y stands more than 5 noise sigmas from its running median over 1/64
// of the spectrum (which follows any baseline, however it rolls), widened by
// 1/1024 of the spectrum on either side.
inline std::vector<bool> LinePoints(std::span<const double> y) {
    const std::size_t n = y.size(), w = n / 64, g = n / 1024,
                      step = std::max<std::size_t>(1, w / 8);
    const double sigma = orl::analysis::NoiseSigma(y);
    std::vector<double> median(n);
    for (std::size_t c = 0; c < n; c += step) {
        const std::size_t a = c >= w / 2 ? c - w / 2 : 0, b = std::min(n, c + w / 2 + 1);
        std::vector<double> t(y.begin() + static_cast<std::ptrdiff_t>(a),
                              y.begin() + static_cast<std::ptrdiff_t>(b));
        std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
        for (std::size_t k = c; k < std::min(n, c + step); ++k) median[k] = t[t.size() / 2];
    }
    std::vector<bool> line(n, false);
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(y[i] - median[i]) > 5 * sigma)
            for (std::size_t k = i >= g ? i - g : 0; k < std::min(n, i + g + 1); ++k)
                line[k] = true;
    return line;
}

}  // namespace orltest
