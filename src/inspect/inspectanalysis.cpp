/*
 * Translates between three ways of giving a place in the spectrum: bin indices (the analysis
 * results), axis units in ppm or Hz (the settings' regions) and hertz from the carrier (the plot's
 * x). AxisOf builds the axis the other functions take. MakeOverlay turns a result into plot marks,
 * all placed in hertz, and MultipletText turns peak positions in hertz into a readout.
 */
#include "inspect/inspectanalysis.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "analysis/multiplet.h"

namespace orl {

namespace {

void Shift(analysis::Span& s, double delta) {
    s.from += delta;
    s.to += delta;
}

// The hertz of a fractional bin index.
double HzAt(const analysis::SpectrumAxis& axis, double index) { return axis.hz0 + index * axis.dhz; }

}  // namespace

analysis::SpectrumAxis AxisOf(const DomainArrays& spectrum, double mhz, double carrierPpm) {
    analysis::SpectrumAxis a;
    a.hz0 = spectrum.x0;
    a.dhz = spectrum.dx;
    // A frequency that is zero, negative, infinite or NaN (for which the comparison is false)
    // becomes 0, which stands for unknown.
    a.mhz = mhz > 0 && std::isfinite(mhz) ? mhz : 0.0;
    a.carrierPpm = std::isfinite(carrierPpm) ? carrierPpm : 0.0;
    return a;
}

// Example: referencing moves the carrier from 4.70 to 4.75 ppm, so delta is 0.05 and a region at
// 7.20 goes to 7.25. At 400 MHz both lie (7.20 - 4.70) * 400 = (7.25 - 4.75) * 400 = 1000 Hz from
// the carrier. AnalysisState's pivot is in hertz and needs no shift.
void ShiftPositions(analysis::AnalysisSettings& s, double delta) {
    for (analysis::Span& r : s.baseline.regions) Shift(r, delta);
    for (analysis::Span& r : s.integrals.regions) Shift(r, delta);
    if (s.signalToNoise.signal) Shift(*s.signalToNoise.signal, delta);
    if (s.signalToNoise.noise) Shift(*s.signalToNoise.noise, delta);
}

// With the carrier at 4.70 ppm and 400 MHz, 7.26 ppm gives 2.56 * 400 = 1024 Hz, and UnitOf takes
// 1024 Hz back to 7.26. The two must stay exact inverses.
double HzOf(const analysis::SpectrumAxis& axis, double unitX) {
    return axis.InPpm() ? (unitX - axis.carrierPpm) * axis.mhz : unitX;
}

double UnitOf(const analysis::SpectrumAxis& axis, double hz) {
    return axis.InPpm() ? axis.carrierPpm + hz / axis.mhz : hz;
}

Overlay MakeOverlay(const analysis::AnalysisResult& result, const analysis::SpectrumAxis& axis,
                    const AnalysisState& state, const std::vector<bool>& selectedPeaks, int selectedIntegral) {
    Overlay o;
    const bool ppm = axis.InPpm();
    o.peaks.reserve(result.peaks.size());
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        const analysis::Peak& p = result.peaks[i];
        PeakMark m;
        // The peak's position is a fractional bin index, so the mark may fall between two points.
        m.x = HzAt(axis, p.position);
        m.y = p.height;
        m.label = ppm ? QString::number(UnitOf(axis, m.x), 'f', 4) : QString::number(m.x, 'f', 1);
        m.selected = i < selectedPeaks.size() && selectedPeaks[i];
        o.peaks.push_back(std::move(m));
    }
    o.integrals.reserve(result.integrals.size());
    for (std::size_t i = 0; i < result.integrals.size(); ++i) {
        const analysis::IntegralResult& r = result.integrals[i];
        IntegralMark m;
        // The bounds come from the span in axis units, but the curve is sampled on the bins: its
        // x0 is the hertz of the first bin and its step the bin width.
        m.from = HzOf(axis, r.span.from);
        m.to = HzOf(axis, r.span.to);
        m.curve = r.curve;
        m.x0 = HzAt(axis, static_cast<double>(r.points.begin));
        m.dx = axis.dhz;
        m.label = QString::number(r.normalised, 'f', 2);
        m.selected = static_cast<int>(i) == selectedIntegral;
        o.integrals.push_back(std::move(m));
    }
    const analysis::BaselineSettings& b = state.settings.baseline;
    // The half bin moves the edges midway between points. With hz0 = 0 and dhz = 2, a region with
    // begin 10 and end 20 runs from 19 to 39 Hz and takes in bins 10 to 19 (20 to 38 Hz) whole.
    if (b.method != analysis::BaselineMethod::kNone) {
        for (const analysis::Region& r : result.baselineRegions)
            o.regions.push_back({HzAt(axis, static_cast<double>(r.begin) - 0.5),
                                 HzAt(axis, static_cast<double>(r.end) - 0.5), RegionKind::kBaseline});
        if (!b.subtract) {
            o.baseline = result.baseline;
            o.baselineX0 = axis.hz0;
            o.baselineDx = axis.dhz;
        }
    }
    // Drawn only if the settings hold a noise region and the result has bins for it.
    if (state.settings.signalToNoise.noise && result.noiseRegion.size() > 0)
        o.regions.push_back({HzAt(axis, static_cast<double>(result.noiseRegion.begin) - 0.5),
                             HzAt(axis, static_cast<double>(result.noiseRegion.end) - 0.5), RegionKind::kNoise});
    o.pivotX = state.pivotHz;
    return o;
}

std::string MultipletText(std::span<const double> positionsHz, const analysis::SpectrumAxis& axis) {
    // A single line has no separation, so this returns before ReadMultiplet is called.
    if (positionsHz.size() < 2) return {};
    const analysis::Multiplet m = analysis::ReadMultiplet(positionsHz);
    QString j;
    for (const double s : m.separationsHz) {
        if (!j.isEmpty()) j += QStringLiteral(", ");
        j += QString::number(s, 'f', 2);
    }
    QString text = QStringLiteral("J %1 Hz").arg(j);
    // Four lines read as a doublet of doublets too.
    if (positionsHz.size() == 4) {
        const analysis::DoubletOfDoublets dd = analysis::ReadDoubletOfDoublets(positionsHz);
        text += QStringLiteral(" (dd %1, %2 Hz)").arg(QString::number(dd.largeHz, 'f', 2), QString::number(dd.smallHz, 'f', 2));
    }
    text += QStringLiteral(" · centre ");
    if (axis.InPpm())
        text += QStringLiteral("%1 ppm (%2 Hz)")
                    .arg(QString::number(UnitOf(axis, m.centreHz), 'f', 4), QString::number(m.centreHz, 'f', 1));
    else
        text += QStringLiteral("%1 Hz").arg(QString::number(m.centreHz, 'f', 1));
    return text.toStdString();
}

}  // namespace orl
