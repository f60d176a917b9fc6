// Frequency units: Hz and ppm of the spectrometer frequency.
#pragma once

namespace orl::plotview {

// ppm = Hz / MHz (the spectrometer frequency in MHz); MHz must be nonzero.
constexpr double HzToPpm(double hz, double spectrometerMHz) { return hz / spectrometerMHz; }
constexpr double PpmToHz(double ppm, double spectrometerMHz) { return ppm * spectrometerMHz; }

}  // namespace orl::plotview
