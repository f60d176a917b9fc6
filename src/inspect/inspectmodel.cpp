#include "inspect/inspectmodel.h"

#include <span>

namespace orl {

void InspectModel::SetValues(std::vector<double> values, std::string source) {
    values_ = std::move(values);
    source_ = std::move(source);
    fidDirty_ = specDirty_ = true;
}

void InspectModel::Clear() { SetValues({}, {}); }

void InspectModel::SetPairs(bool pairs) {
    if (pairs == pairs_) return;
    pairs_ = pairs;
    fidDirty_ = specDirty_ = true;
}

void InspectModel::SetDwell(double seconds) {
    if (seconds == dwell_) return;
    dwell_ = seconds;
    fidDirty_ = specDirty_ = true;
}

void InspectModel::SetProcessing(const dsp::ProcessingParams& p) {
    if (p.removeDcOffset == params_.removeDcOffset && p.lineBroadeningHz == params_.lineBroadeningHz &&
        p.zeroFillFactor == params_.zeroFillFactor)
        return;
    params_ = p;
    specDirty_ = true;
}

void InspectModel::Update() {
    if (!fidDirty_) return;
    std::span<const double> v(values_);
    oddDropped_ = pairs_ && v.size() % 2 == 1;
    if (oddDropped_) v = v.first(v.size() - 1);
    fid_ = dsp::ComplexFid::FromValues(v, pairs_ ? dsp::FidLayout::kComplexPairs : dsp::FidLayout::kAsLoaded,
                                       dwell_);
    time_.x0 = 0.0;
    time_.dx = dwell_;
    fid_.Magnitude(timeAbs_);
    time_.re = fid_.re();
    time_.im = fid_.im();
    time_.abs = timeAbs_;
    time_.count = fid_.size();
    fidDirty_ = false;
    specDirty_ = true;
}

void InspectModel::UpdateSpectrum() {
    Update();
    if (!specDirty_) return;
    processor_.Run(fid_, params_, spectrum_);
    spec_.count = spectrum_.size();
    spec_.x0 = spectrum_.empty() ? 0.0 : spectrum_.FrequencyOf(0);
    spec_.dx = spectrum_.empty() ? 1.0 : spectrum_.BinWidthHz();
    spectrum_.Magnitude(specAbs_);
    spec_.abs = specAbs_;
    specDirty_ = false;
    Rephase();
}

void InspectModel::SetPhase(const dsp::Phase& p) {
    phase_ = p;
    if (!specDirty_) Rephase();
}

void InspectModel::Rephase() {
    dsp::ApplyPhase(spectrum_, phase_, specRe_, specIm_);
    spec_.re = specRe_;
    spec_.im = specIm_;
}

double InspectModel::AutoPhaseZero() {
    UpdateSpectrum();
    return dsp::AutoPhaseZero(spectrum_, phase_.firstDeg);
}

void PhaseAndRender(InspectModel& model, const dsp::Phase& phase, QImage& image, const ViewState& view,
                    RenderScratch& scratch) {
    model.SetPhase(phase);
    RenderInspectView(image, model.SpectrumSeries(), view, scratch);
}

}  // namespace orl
