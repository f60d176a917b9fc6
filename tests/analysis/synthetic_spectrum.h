// Synthetic spectra for the analysis tests: Lorentzian lines of known area,
// position and width, a polynomial baseline, Gaussian noise.
#pragma once

#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace orltest {

// One absorption Lorentzian: area, position and full width at half height,
// both in points.
struct Lorentzian {
    double area;
    double position;
    double fwhm;

    double At(double i) const {
        const double g = 0.5 * fwhm;
        const double d = i - position;
        return area / std::numbers::pi * g / (d * d + g * g);
    }
    double Height() const { return area / (std::numbers::pi * 0.5 * fwhm); }
};

inline std::vector<double> Lines(std::size_t n, const std::vector<Lorentzian>& lines) {
    std::vector<double> y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (const Lorentzian& l : lines) y[i] += l.At(static_cast<double>(i));
    return y;
}

// c0 + c1 x + c2 x^2 + c3 x^3 with x = i / n - 0.5, added to y.
inline void AddCubic(std::vector<double>& y, double c0, double c1, double c2, double c3) {
    const double n = static_cast<double>(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i) / n - 0.5;
        y[i] += c0 + x * (c1 + x * (c2 + x * c3));
    }
}

inline void AddNoise(std::vector<double>& y, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    for (double& v : y) v += g(rng);
}

// A cubic baseline's coefficients for AddCubic.
struct Cubic {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};

// Lines over a cubic baseline and Gaussian noise of `sigma` (none at 0).
inline std::vector<double> Spectrum(std::size_t n, const std::vector<Lorentzian>& lines, const Cubic& cubic,
                                    double sigma, unsigned seed) {
    std::vector<double> y = Lines(n, lines);
    AddCubic(y, cubic.c0, cubic.c1, cubic.c2, cubic.c3);
    if (sigma > 0) AddNoise(y, sigma, seed);
    return y;
}

}  // namespace orltest
