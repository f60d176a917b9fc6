// Frequency units: Hz and ppm of the spectrometer frequency.
#pragma once

namespace orl::plotview {

// ppm = Hz / MHz (the spectrometer frequency in MHz); MHz must be nonzero.
constexpr double HzToPpm(double hz, double spectrometerMHz) { return hz / spectrometerMHz; }
constexpr double PpmToHz(double ppm, double spectrometerMHz) { return ppm * spectrometerMHz; }

// The same on a referenced axis: `hz` counts from the carrier, whose shift is
// `carrierPpm`, so ppm = carrierPpm + Hz / MHz.
constexpr double HzToPpm(double hz, double spectrometerMHz, double carrierPpm) {
    return carrierPpm + hz / spectrometerMHz;
}
constexpr double PpmToHz(double ppm, double spectrometerMHz, double carrierPpm) {
    return (ppm - carrierPpm) * spectrometerMHz;
}

}  // namespace orl::plotview
