#include "inspect/inspectmodel.h"

#include <cmath>
#include <complex>
#include <new>
#include <span>

#include "dsp/dsperror.h"

namespace orl {

namespace {

bool SameParams(const dsp::ProcessingParams& a, const dsp::ProcessingParams& b) {
    return a == b;
}

bool OfBins(const InspectModel::RecordRef& record) {
    return record && record->domain == io::DataDomain::kFrequency;
}

bool SamePhase(const dsp::Phase& a, const dsp::Phase& b) {
    return a.zeroDeg == b.zeroDeg && a.firstDeg == b.firstDeg;
}

const InspectModel::ValuesRef& NoValues() {
    static const InspectModel::ValuesRef none = std::make_shared<const std::vector<double>>();
    return none;
}

const InspectModel::RecordRef& NoRecord() {
    static const InspectModel::RecordRef none = std::make_shared<const io::Acquisition>();
    return none;
}

const dsp::ComplexFid& NoFid() {
    static const dsp::ComplexFid none;
    return none;
}

}  // namespace

InspectModel::InspectModel() : values_(NoValues()), record_(NoRecord()) {}

void InspectModel::SetAcquisition(io::Acquisition record) {
    auto values = record.values.empty() ? NoValues()
                                        : std::make_shared<const std::vector<double>>(std::move(record.values));
    record.values = {};
    const bool pairs = record.layout == dsp::FidLayout::kComplexPairs;
    const double dwell = record.dwellSeconds;
    record_ = std::make_shared<const io::Acquisition>(std::move(record));
    values_ = std::move(values);
    pairs_ = pairs;
    if (std::isfinite(dwell) && dwell > 0.0) dwell_ = dwell;
    // Even the same values again make a new FID (and spectrum).
    fidValues_.reset();
}

void InspectModel::SetPairs(bool pairs) { pairs_ = pairs; }

void InspectModel::SetDwell(double seconds) { dwell_ = seconds; }

void InspectModel::SetProcessing(const dsp::ProcessingParams& p) { params_ = p; }

bool InspectModel::FidDirty() const {
    return !fid_ || fidValues_ != values_ || fidPairs_ != pairs_ || fidDwell_ != dwell_;
}

bool InspectModel::ParamsChanged(const dsp::ProcessingParams& params) const {
    return HasTimeDomain() && !SameParams(specParams_, params);
}

bool InspectModel::SpectrumDirty() const {
    return FidDirty() || !specValid_ || specFid_ != fid_ || ParamsChanged(params_);
}

const dsp::ComplexFid& InspectModel::Fid() const { return fid_ ? *fid_ : NoFid(); }

InspectModel::TimePart InspectModel::MakeTime(const std::vector<double>& values, bool pairs, double dwell,
                                              const dsp::WorkControl& control) {
    control.Check();
    TimePart part;
    std::span<const double> v(values);
    part.oddDropped = pairs && v.size() % 2 == 1;
    if (part.oddDropped) v = v.first(v.size() - 1);
    auto fid = std::make_shared<dsp::ComplexFid>(
        dsp::ComplexFid::FromValues(v, pairs ? dsp::FidLayout::kComplexPairs : dsp::FidLayout::kAsLoaded, dwell));
    control.Check();
    control.Progress(0.6);
    fid->Magnitude(part.abs);
    part.fid = std::move(fid);
    control.Progress(1.0);
    return part;
}

InspectModel::TimePart InspectModel::MakeNoTime(const std::vector<double>& values, bool pairs) {
    TimePart part;
    part.oddDropped = pairs && values.size() % 2 == 1;
    // A new FID each time: the spectrum knows its source by it.
    part.fid = std::make_shared<const dsp::ComplexFid>();
    return part;
}

void InspectModel::FinishSpectrumPart(SpectrumPart& part, const dsp::Phase& phase, double beforePhase,
                                      const dsp::WorkControl& control) {
    control.Check();
    part.spectrum.Magnitude(part.abs);
    control.Check();
    control.Progress(beforePhase);
    dsp::ApplyPhase(part.spectrum, phase, part.re, part.im);
    part.phase = phase;
    control.Progress(1.0);
}

InspectModel::SpectrumPart InspectModel::MakeSpectrumOfBins(const std::vector<double>& values, bool pairs,
                                                            double dwell, const dsp::Phase& phase,
                                                            const dsp::WorkControl& control) {
    control.Check();
    std::span<const double> v(values);
    if (pairs && v.size() % 2 == 1) v = v.first(v.size() - 1);
    const std::size_t n = pairs ? v.size() / 2 : v.size();
    if (n > 0) dsp::CheckSpectrumMemory(n, 1);
    try {
        SpectrumPart part;
        if (n > 0) {
            std::complex<double>* bins = part.spectrum.Reset(n, dwell);
            if (pairs) {
                for (std::size_t j = 0; j < n; ++j) bins[j] = {v[2 * j], v[2 * j + 1]};
            } else {
                for (std::size_t j = 0; j < n; ++j) bins[j] = {v[j], 0.0};
            }
        }
        control.Check();
        control.Progress(0.4);
        FinishSpectrumPart(part, phase, 0.7, control);
        return part;
    } catch (const std::bad_alloc&) {
        throw dsp::DspError(dsp::SpectrumMemoryMessage(n, 1));
    }
}

InspectModel::SpectrumPart InspectModel::MakeSpectrum(const dsp::ComplexFid& fid,
                                                      const dsp::ProcessingParams& params,
                                                      const dsp::Phase& phase, dsp::SpectrumProcessor& processor,
                                                      const dsp::WorkControl& control) {
    if (!fid.empty()) dsp::CheckSpectrumMemory(fid.size(), params);
    try {
        SpectrumPart part;
        processor.Run(fid, params, part.spectrum, control.Part(0.0, 0.8));
        FinishSpectrumPart(part, phase, 0.9, control);
        return part;
    } catch (const std::bad_alloc&) {
        throw dsp::DspError(dsp::SpectrumMemoryMessage(fid.size(), params));
    }
}

void InspectModel::CommitTime(TimePart&& part) noexcept {
    fid_ = std::move(part.fid);
    timeAbs_.swap(part.abs);
    oddDropped_ = part.oddDropped;
    fidValues_ = values_;
    fidPairs_ = pairs_;
    fidDwell_ = dwell_;
    time_.x0 = 0.0;
    time_.dx = dwell_;
    time_.re = fid_->re();
    time_.im = fid_->im();
    time_.abs = timeAbs_;
    time_.count = fid_->size();
}

DomainArrays SpectrumArraysOf(const dsp::Spectrum& s, std::span<const double> re, std::span<const double> im,
                              std::span<const double> abs) noexcept {
    DomainArrays a;
    a.count = s.size();
    a.x0 = s.empty() ? 0.0 : s.FrequencyOf(0);
    a.dx = s.empty() ? 1.0 : s.BinWidthHz();
    a.re = re;
    a.im = im;
    a.abs = abs;
    return a;
}

void InspectModel::SetSpectrumSpans() noexcept { spec_ = SpectrumArraysOf(spectrum_, specRe_, specIm_, specAbs_); }

void InspectModel::CommitSpectrum(SpectrumPart&& part) noexcept {
    spectrum_ = std::move(part.spectrum);
    specAbs_.swap(part.abs);
    specRe_.swap(part.re);
    specIm_.swap(part.im);
    specValid_ = true;
    specFid_ = fid_;
    specParams_ = params_;
    // The arrays have the spectrum's size: re-phasing them allocates nothing.
    if (!SamePhase(part.phase, phase_)) dsp::ApplyPhase(spectrum_, phase_, specRe_, specIm_);
    SetSpectrumSpans();
}

void InspectModel::Update() {
    if (!FidDirty()) return;
    if (!HasTimeDomain()) {
        dsp::CheckDwell(dwell_);
        CommitTime(MakeNoTime(*values_, pairs_));
        return;
    }
    CommitTime(MakeTime(*values_, pairs_, dwell_, dsp::WorkControl()));
}

void InspectModel::UpdateSpectrum() {
    Update();
    if (!SpectrumDirty()) return;
    if (!HasTimeDomain())
        CommitSpectrum(MakeSpectrumOfBins(*values_, pairs_, dwell_, phase_, dsp::WorkControl()));
    else
        CommitSpectrum(MakeSpectrum(*fid_, params_, phase_, processor_, dsp::WorkControl()));
}

void InspectModel::SetPhase(const dsp::Phase& p) {
    const dsp::Phase before = phase_;
    phase_ = p;
    if (!specValid_) return;
    try {
        Rephase();
    } catch (...) {
        // The arrays still show the old phase; so does the model.
        phase_ = before;
        throw;
    }
}

void InspectModel::Rephase() {
    const std::size_t n = spectrum_.size();
    if (specRe_.size() == n && specIm_.size() == n) {
        dsp::ApplyPhase(spectrum_, phase_, specRe_, specIm_);
    } else {
        std::vector<double> re, im;
        dsp::ApplyPhase(spectrum_, phase_, re, im);
        specRe_.swap(re);
        specIm_.swap(im);
    }
    SetSpectrumSpans();
}

double InspectModel::AutoPhaseZero() {
    UpdateSpectrum();
    return dsp::AutoPhaseZero(spectrum_, phase_.firstDeg);
}

dsp::Phase InspectModel::AutoPhase() {
    UpdateSpectrum();
    return dsp::AutoPhase(spectrum_);
}

void InspectModel::ReleaseDerived() {
    time_ = DomainArrays();
    spec_ = DomainArrays();
    fid_.reset();
    fidValues_.reset();
    specFid_.reset();
    specValid_ = false;
    oddDropped_ = false;
    spectrum_ = dsp::Spectrum();
    std::vector<double>().swap(timeAbs_);
    std::vector<double>().swap(specRe_);
    std::vector<double>().swap(specIm_);
    std::vector<double>().swap(specAbs_);
    processor_.ReleaseBuffers();
}

InspectModel::Job InspectModel::PlanJob(ValuesRef values, RecordRef record, bool pairs, double dwell,
                                        const dsp::ProcessingParams& params, bool spectrum) const {
    Job job;
    const bool newValues = values != nullptr;
    if (newValues) {
        job.values = std::move(values);
        job.record = std::move(record);
    } else {
        job.values = values_;
        job.record = record_;
    }
    job.pairs = pairs;
    job.dwell = dwell;
    job.params = params;
    job.phase = phase_;
    job.buildTime = newValues || !fid_ || fidValues_ != job.values || fidPairs_ != pairs || fidDwell_ != dwell;
    if (spectrum && !job.values->empty()) {
        job.buildSpectrum = job.buildTime || !specValid_ || specFid_ != fid_ ||
                            (!OfBins(job.record) && !SameParams(specParams_, params));
        if (!job.buildTime) job.fid = fid_;
    }
    return job;
}

InspectModel::Result InspectModel::RunJob(const Job& job, dsp::SpectrumProcessor& processor,
                                          const dsp::WorkControl& control) {
    Result r;
    r.job = job;
    std::shared_ptr<const dsp::ComplexFid> fid = job.fid;
    if (OfBins(job.record)) {
        // Spectrum bins: no FID to make, no transform.
        dsp::CheckDwell(job.dwell);
        if (job.buildTime) r.time = MakeNoTime(*job.values, job.pairs);
        if (job.buildSpectrum) r.spectrum = MakeSpectrumOfBins(*job.values, job.pairs, job.dwell, job.phase, control);
        return r;
    }
    if (job.buildTime) {
        r.time = MakeTime(*job.values, job.pairs, job.dwell, control.Part(0.0, job.buildSpectrum ? 0.2 : 1.0));
        fid = r.time->fid;
    }
    if (job.buildSpectrum && fid)
        r.spectrum = MakeSpectrum(*fid, job.params, job.phase, processor, control.Part(job.buildTime ? 0.2 : 0.0, 1.0));
    return r;
}

void InspectModel::Commit(Result&& r) noexcept {
    if (r.job.values)
        values_ = std::move(r.job.values);
    else
        values_ = NoValues();
    if (r.job.record)
        record_ = std::move(r.job.record);
    else
        record_ = NoRecord();
    pairs_ = r.job.pairs;
    dwell_ = r.job.dwell;
    params_ = r.job.params;
    if (r.time) CommitTime(std::move(*r.time));
    if (r.spectrum) CommitSpectrum(std::move(*r.spectrum));
}

}  // namespace orl
