// The analysis of the spectrum the inspect window shows, without widgets:
// what the user set (AnalysisState: the referencing, the phase pivot and the
// analysis settings, which an undo step copies whole), the spectrum's axis
// in the analysis' terms, and the plot's marks made of an analysis result.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/spectrumanalysis.h"
#include "inspect/inspectmodel.h"
#include "plotview/annotations.h"

namespace orl {

struct AnalysisState {
    analysis::AnalysisSettings settings;
    // The carrier's shift as referenced by the user; none: the data set's
    // own (or 0).
    std::optional<double> carrierPpm;
    // The first-order phase's pivot in Hz from the carrier; none: the
    // centre (0 Hz), where the first order does nothing.
    std::optional<double> pivotHz;

    bool operator==(const AnalysisState&) const = default;
};

// The axis of the spectrum's arrays at `mhz` (0: unknown, the unit is Hz)
// with the carrier at `carrierPpm`.
analysis::SpectrumAxis AxisOf(const DomainArrays& spectrum, double mhz, double carrierPpm);

// Every position of `s` (baseline, integral, noise and signal regions)
// moved by `delta` axis units: what keeps them on their lines when the
// referencing moves the axis by delta.
void ShiftPositions(analysis::AnalysisSettings& s, double delta);

// A position in axis units (ppm or Hz) as hertz from the carrier (the plot's
// data x), and back.
double HzOf(const analysis::SpectrumAxis& axis, double unitX);
double UnitOf(const analysis::SpectrumAxis& axis, double hz);

// The marks of `result` over the spectrum: peaks (labelled in ppm with four
// decimals, or in Hz with one), integral curves and values (normalised, two
// decimals), the baseline regions, the noise region of the S/N, the fitted
// baseline while it is not subtracted, the pivot. The overlay views arrays of
// `result`, which must outlive it. `selectedPeaks` flags the selected peaks
// (shorter: the rest are not selected); `selectedIntegral` (-1: none).
Overlay MakeOverlay(const analysis::AnalysisResult& result, const analysis::SpectrumAxis& axis,
                    const AnalysisState& state, const std::vector<bool>& selectedPeaks, int selectedIntegral);

// The readout of selected peaks (two or more, positions in Hz): "J 7.02 Hz"
// for two, "J 7.02, 1.51 Hz" for more (neighbour to neighbour; four lines
// also as a doublet of doublets, "(dd 7.85, 1.72 Hz)"), and the
// multiplet's centre "centre 7.2600 ppm (2904.1 Hz)" (Hz alone without a
// frequency). Empty for fewer than two.
std::string MultipletText(std::span<const double> positionsHz, const analysis::SpectrumAxis& axis);

}  // namespace orl
