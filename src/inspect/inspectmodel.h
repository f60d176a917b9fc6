// The data behind the inspect window, without Qt widgets: the raw values
// (from the main window or a file), the complex FID made of them, the
// spectrum with its processing, and the series the plot draws. The unphased
// spectrum is kept, so a phase change costs one sweep over the bins.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "inspect/plotrender.h"

namespace orl {

class InspectModel {
public:
    // New raw values in file order; `source` names them in titles and
    // messages. The FID and the spectrum follow at the next Update().
    void SetValues(std::vector<double> values, std::string source);
    void Clear();
    const std::vector<double>& Values() const { return values_; }
    const std::string& Source() const { return source_; }
    bool Empty() const { return values_.empty(); }

    void SetPairs(bool pairs);
    bool Pairs() const { return pairs_; }
    // Dwell time in seconds (finite, > 0).
    void SetDwell(double seconds);
    double Dwell() const { return dwell_; }
    void SetProcessing(const dsp::ProcessingParams& p);
    const dsp::ProcessingParams& Processing() const { return params_; }

    // Rebuilds the FID and the time series when the values, the layout or
    // the dwell time changed. Under complex pairs an odd trailing value is
    // left out (OddValueDropped tells). Raises dsp::DspError.
    void Update();
    bool OddValueDropped() const { return oddDropped_; }

    // The spectrum of the current FID and processing, computed on first use
    // after a change; the series is phased with the current phase.
    void UpdateSpectrum();
    // Re-phases the kept spectrum into the spectrum series (no transform).
    void SetPhase(const dsp::Phase& p);
    const dsp::Phase& CurrentPhase() const { return phase_; }
    // The zero-order phase that the automatic phasing finds for the current
    // first-order phase (the spectrum is computed first when needed).
    double AutoPhaseZero();

    const dsp::ComplexFid& Fid() const { return fid_; }
    const dsp::Spectrum& Spectrum() const { return spectrum_; }
    const PlotSeries& TimeSeries() const { return time_; }
    const PlotSeries& SpectrumSeries() const { return spec_; }

private:
    // The kept spectrum, phased into the spectrum series.
    void Rephase();

    std::vector<double> values_;
    std::string source_;
    bool pairs_ = true;
    double dwell_ = 1e-5;
    dsp::ProcessingParams params_;
    dsp::Phase phase_;
    bool fidDirty_ = true;
    bool specDirty_ = true;
    bool oddDropped_ = false;

    dsp::ComplexFid fid_;
    dsp::SpectrumProcessor processor_;
    dsp::Spectrum spectrum_;
    // What the series show besides the FID's own arrays: its magnitude and
    // the phased spectrum with its magnitude.
    std::vector<double> timeAbs_;
    std::vector<double> specRe_, specIm_, specAbs_;
    PlotSeries time_;
    PlotSeries spec_;
};

// One phase-slider step as the window does it: re-phase the kept spectrum
// and paint the spectrum view into `image` (for benchmarks).
void PhaseAndRender(InspectModel& model, const dsp::Phase& phase, QImage& image, const ViewState& view,
                    RenderScratch& scratch);

}  // namespace orl
