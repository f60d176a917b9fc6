/*
 * Keeps three cached stages, each made from the one before: the source values, the FID with its
 * magnitude, and the spectrum with its phased real part. A stage is stale when the tags stored
 * with it (data number, FID number, layout, dwell time, parameters) differ from the current
 * inputs. SetPairs, SetDwell and SetProcessing only store inputs; Update and UpdateSpectrum then
 * build a part aside and hand it to a noexcept commit that swaps it in. PlanJob, RunJob and Commit
 * take the same path with the building step separated, so that it can run on another thread. The
 * time part has to be committed before the spectrum part, which is tagged with the FID number
 * current at that moment.
 */
#include "inspect/inspectmodel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>
#include <optional>
#include <span>

#include "dsp/dsperror.h"

namespace orl {

namespace {

bool SameParams(const dsp::ProcessingParams& a, const dsp::ProcessingParams& b) {
    return a == b;
}

// A null record counts as time-domain data, so RunJob takes the FID path for it.
bool OfBins(const InspectModel::RecordRef& record) {
    return record && record->domain == io::DataDomain::kFrequency;
}

// Exact comparison: a difference in the last bit merely costs CommitSpectrum one more sweep.
bool SamePhase(const dsp::Phase& a, const dsp::Phase& b) {
    return a.zeroDeg == b.zeroDeg && a.firstDeg == b.firstDeg;
}

// Empty but not null. The distinction matters for values_, where null means that the FID holds the
// values.
const InspectModel::ValuesRef& NoValues() {
    static const InspectModel::ValuesRef none = std::make_shared<const std::vector<double>>();
    return none;
}

// A default record in place of null lets Record() and HasTimeDomain() dereference record_
// unchecked.
const InspectModel::RecordRef& NoRecord() {
    static const InspectModel::RecordRef none = std::make_shared<const io::Acquisition>();
    return none;
}

const dsp::ComplexFid& NoFid() {
    static const dsp::ComplexFid none;
    return none;
}

// A number for each new data set and each new FID.
std::uint64_t NextId() {
    // Counting starts at 1, which leaves 0 free to mean "no number" in Job::data. The counter is
    // shared by all models, hence atomic.
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

// The values a FID was made of: with `pairs`, re and im of each point and
// then the value left out (`odd`); else the real parts.
std::vector<double> ValuesOfFid(const dsp::ComplexFid& fid, bool pairs, std::optional<double> odd) {
    const std::size_t n = fid.size();
    if (!pairs) return fid.re();
    // Points (1, 2) and (3, 4) with the odd value 5 give 2 * 2 + 1 = 5 values: 1 2 3 4 5, the
    // order in which they were read.
    std::vector<double> v(2 * n + (odd ? 1 : 0));
    const double* re = fid.re().data();
    const double* im = fid.im().data();
    for (std::size_t k = 0; k < n; ++k) {
        v[2 * k] = re[k];
        v[2 * k + 1] = im[k];
    }
    if (odd) v.back() = *odd;
    return v;
}

// The real part of the spectrum phased by `p` into `out` (as long as the
// spectrum): the factors and their arithmetic of dsp::ApplyPhase, so the
// values are its real part to the bit, without writing an imaginary part.
// Within a block of bins the rotation is the block's start rotation times a
// table entry.
void PhaseRealPart(const dsp::Spectrum& s, const dsp::Phase& p, double* __restrict out) {
    constexpr double kRadPerDeg = std::numbers::pi / 180.0;
    constexpr std::size_t kBlock = 256;
    const std::size_t n = s.size();
    const double nd = static_cast<double>(n);
    // The pivot: bin n / 2 gets the zero-order phase alone. With n = 1024 and firstDeg = 90, bin 0
    // is turned by zeroDeg - 45 degrees and bin 512 by zeroDeg.
    const double half = static_cast<double>(n / 2);
    // For an empty spectrum this divides by zero, but the result goes no further than the table,
    // since the block loop does not run.
    const double perBin = p.firstDeg / nd * kRadPerDeg;
    double tableRe[kBlock];
    double tableIm[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
        tableRe[k] = std::cos(perBin * static_cast<double>(k));
        tableIm[k] = std::sin(perBin * static_cast<double>(k));
    }
    // The standard guarantees that an array of std::complex<double> can be read as re, im, re, im.
    // `out` must not overlap it, as __restrict promises.
    const double* b = reinterpret_cast<const double*>(s.bins().data());
    for (std::size_t j0 = 0; j0 < n; j0 += kBlock) {
        // The angle at the block's first bin. Bin 300, for example, is turned by the start
        // rotation of block 256 times table entry 44, so cos and sin are called once a block
        // instead of once a bin.
        const double theta = p.zeroDeg * kRadPerDeg + perBin * (static_cast<double>(j0) - half);
        const double cr = std::cos(theta);
        const double ci = std::sin(theta);
        // The last block may be short: with n = 1000 it starts at 768 and has 232 bins.
        const std::size_t len = (j0 + kBlock < n ? j0 + kBlock : n) - j0;
        const double* bb = b + 2 * j0;
        double* __restrict r = out + j0;
        for (std::size_t k = 0; k < len; ++k) {
            // Angle addition: cos(a + b) and sin(a + b) from the block's start and the table.
            // Regrouping these sums could change the last bits and lose the equality with
            // dsp::ApplyPhase.
            const double wr = cr * tableRe[k] - ci * tableIm[k];
            const double wi = cr * tableIm[k] + ci * tableRe[k];
            r[k] = bb[2 * k] * wr - bb[2 * k + 1] * wi;
        }
    }
}

// `re` resized to the spectrum (storage reused) and the phased real part in it.
void PhaseReal(const dsp::Spectrum& s, const dsp::Phase& p, std::vector<double>& re) {
    re.resize(s.size());
    PhaseRealPart(s, p, re.data());
}

}  // namespace

// With fid_ still null, FidDirty() is true until the first Update(), even for no data.
InspectModel::InspectModel() : values_(NoValues()), record_(NoRecord()) {}

// Relies on the rule that values_ is null only while fid_ is set. The FID is read back with
// fidPairs_, the layout it was made with, because pairs_ may have been changed since.
std::vector<double> InspectModel::SourceValues() const {
    if (values_) return *values_;
    return ValuesOfFid(*fid_, fidPairs_, oddDropped_ ? std::optional<double>(oddValue_) : std::nullopt);
}

std::vector<double> InspectModel::Values() const { return SourceValues(); }

std::size_t InspectModel::ValueCount() const {
    if (values_) return values_->size();
    if (!fid_) return 0;
    // Seven values read as pairs are three points and one odd value: 2 * 3 + 1 = 7, the same count
    // as before the FID took them over.
    return fidPairs_ ? 2 * fid_->size() + (oddDropped_ ? 1 : 0) : fid_->size();
}

void InspectModel::SetAcquisition(io::Acquisition record) {
    auto values = record.values.empty() ? NoValues()
                                        : std::make_shared<const std::vector<double>>(std::move(record.values));
    // The record is shared from here on without the values, which have their own reference.
    record.values = {};
    const bool pairs = record.layout == dsp::FidLayout::kComplexPairs;
    const double dwell = record.dwellSeconds;
    // The last step that can run out of memory. The members change only after it has succeeded, so
    // a failure leaves the old data set whole.
    record_ = std::make_shared<const io::Acquisition>(std::move(record));
    values_ = std::move(values);
    // Even the same values again make a new FID (and spectrum).
    data_ = NextId();
    pairs_ = pairs;
    // A dwell time of zero, below zero, infinite or NaN keeps the one already set.
    if (std::isfinite(dwell) && dwell > 0.0) dwell_ = dwell;
}

void InspectModel::SetPairs(bool pairs) { pairs_ = pairs; }

void InspectModel::SetDwell(double seconds) { dwell_ = seconds; }

void InspectModel::SetProcessing(const dsp::ProcessingParams& p) { params_ = p; }

// Compares with what the FID was made of, so switching the layout or dwell time back before an
// update makes it clean again without a rebuild.
bool InspectModel::FidDirty() const {
    return !fid_ || fidData_ != data_ || fidPairs_ != pairs_ || fidDwell_ != dwell_;
}

bool InspectModel::ParamsChanged(const dsp::ProcessingParams& params) const {
    return HasTimeDomain() && !SameParams(specParams_, params);
}

// The FID number catches the case where Update() ran alone: the FID is then current, but the
// spectrum still belongs to the one before.
bool InspectModel::SpectrumDirty() const {
    return FidDirty() || !specValid_ || specFidId_ != fidId_ || ParamsChanged(params_);
}

const dsp::ComplexFid& InspectModel::Fid() const { return fid_ ? *fid_ : NoFid(); }

InspectModel::TimePart InspectModel::MakeTime(const std::vector<double>& values, bool pairs, double dwell,
                                              const dsp::WorkControl& control) {
    control.Check();
    TimePart part;
    std::span<const double> v(values);
    // Five values as pairs give two points, with the fifth kept in oddValue so that SourceValues
    // can return all five. Only the view is shortened; the values are not copied here.
    part.oddDropped = pairs && v.size() % 2 == 1;
    if (part.oddDropped) {
        part.oddValue = v.back();
        v = v.first(v.size() - 1);
    }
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
    // The odd value is noted for OddValueDropped() only; the bins stay whole in values_.
    part.oddDropped = pairs && values.size() % 2 == 1;
    if (part.oddDropped) part.oddValue = values.back();
    // A new FID each time: the spectrum knows its source by it.
    part.fid = std::make_shared<const dsp::ComplexFid>();
    return part;
}

void InspectModel::FinishSpectrumPart(SpectrumPart& part, const dsp::Phase& phase, bool magnitude,
                                      double beforePhase, const dsp::WorkControl& control) {
    control.Check();
    if (magnitude) part.spectrum.Magnitude(part.abs);
    control.Check();
    control.Progress(beforePhase);
    PhaseReal(part.spectrum, phase, part.re);
    // Remembered so that CommitSpectrum can tell whether the model's phase moved on while the part
    // was being made.
    part.phase = phase;
    control.Progress(1.0);
}

InspectModel::SpectrumPart InspectModel::MakeSpectrumOfBins(const std::vector<double>& values,
                                                            bool pairs, double dwell,
                                                            const dsp::Phase& phase, bool magnitude,
                                                            const dsp::WorkControl& control) {
    control.Check();
    std::span<const double> v(values);
    if (pairs && v.size() % 2 == 1) v = v.first(v.size() - 1);
    const std::size_t n = pairs ? v.size() / 2 : v.size();
    // Refuses a spectrum that is too large before allocating. The catch below turns an allocation
    // that fails all the same into the same kind of error.
    if (n > 0) dsp::CheckSpectrumMemory(n, 1);
    try {
        SpectrumPart part;
        if (n > 0) {
            std::complex<double>* bins = part.spectrum.Reset(n, dwell);
            if (pairs) {
                for (std::size_t j = 0; j < n; ++j) bins[j] = {v[2 * j], v[2 * j + 1]};
            } else {
                // Without pairs each value is a real bin, so n is the full value count and no odd
                // value is cut off.
                for (std::size_t j = 0; j < n; ++j) bins[j] = {v[j], 0.0};
            }
        }
        control.Check();
        control.Progress(0.4);
        FinishSpectrumPart(part, phase, magnitude, 0.7, control);
        return part;
    } catch (const std::bad_alloc&) {
        throw dsp::DspError(dsp::SpectrumMemoryMessage(n, 1));
    }
}

InspectModel::SpectrumPart InspectModel::MakeSpectrum(const dsp::ComplexFid& fid,
                                                      const dsp::ProcessingParams& params,
                                                      const dsp::Phase& phase, bool magnitude,
                                                      dsp::SpectrumProcessor& processor,
                                                      const dsp::WorkControl& control) {
    if (!fid.empty()) dsp::CheckSpectrumMemory(fid.size(), params);
    try {
        SpectrumPart part;
        // The transform has the first 0.8 of the progress; magnitude and phasing share the rest.
        // The estimate takes `params` here, unlike for bins, which go through no processing.
        processor.Run(fid, params, part.spectrum, control.Part(0.0, 0.8));
        FinishSpectrumPart(part, phase, magnitude, 0.9, control);
        return part;
    } catch (const std::bad_alloc&) {
        throw dsp::DspError(dsp::SpectrumMemoryMessage(fid.size(), params));
    }
}

// Moves and swaps only, so it cannot fail halfway. It reads data_, pairs_, dwell_ and record_,
// which must already describe the values the part was made of.
void InspectModel::CommitTime(TimePart&& part) noexcept {
    fid_ = std::move(part.fid);
    // The new number makes a spectrum of the old FID stale.
    fidId_ = NextId();
    timeAbs_.swap(part.abs);
    // The window curve belongs to the old FID.
    std::vector<double>().swap(windowCurve_);
    windowMade_ = false;
    oddDropped_ = part.oddDropped;
    oddValue_ = part.oddValue;
    fidData_ = data_;
    fidPairs_ = pairs_;
    fidDwell_ = dwell_;
    time_.x0 = 0.0;
    time_.dx = dwell_;
    // Views into the FID and timeAbs_, not copies; they have to be set after both have been
    // replaced.
    time_.re = fid_->re();
    time_.im = fid_->im();
    time_.abs = timeAbs_;
    time_.count = fid_->size();
    // The FID holds the values now (a record of bins keeps its own).
    if (HasTimeDomain()) values_.reset();
}

DomainArrays SpectrumArraysOf(const dsp::Spectrum& s, std::span<const double> re, std::span<const double> im,
                              std::span<const double> abs) noexcept {
    DomainArrays a;
    a.count = s.size();
    // An empty spectrum has no bin 0 to ask about, so it gets the defaults of DomainArrays.
    a.x0 = s.empty() ? 0.0 : s.FrequencyOf(0);
    a.dx = s.empty() ? 1.0 : s.BinWidthHz();
    a.re = re;
    a.im = im;
    a.abs = abs;
    return a;
}

// Has to run after every change of specRe_ or specAbs_, since a swap leaves the old views pointing
// at the other buffer. A magnitude of the wrong length is shown as not kept.
void InspectModel::SetSpectrumSpans() noexcept {
    const bool abs = specAbs_.size() == spectrum_.size();
    spec_ = SpectrumArraysOf(spectrum_, specRe_, {},
                             abs ? std::span<const double>(specAbs_) : std::span<const double>());
}

void InspectModel::CommitSpectrum(SpectrumPart&& part) noexcept {
    spectrum_ = std::move(part.spectrum);
    specRe_.swap(part.re);
    // The old spectrum's magnitude goes at once (the part's too, when not
    // wanted).
    std::vector<double>().swap(specAbs_);
    if (magnitudeWanted_) specAbs_.swap(part.abs);
    specValid_ = true;
    // Tags the spectrum with the model's current FID and parameters, so the part must have been
    // made of exactly these.
    specFidId_ = fidId_;
    specParams_ = params_;
    // The array has the spectrum's size: re-phasing it allocates nothing.
    if (!SamePhase(part.phase, phase_)) PhaseReal(spectrum_, phase_, specRe_);
    // True when the magnitude was asked for after the job had been planned: the part then comes
    // without one.
    if (magnitudeWanted_ && specAbs_.size() != spectrum_.size()) {
        try {
            MakeMagnitude();
        } catch (...) {
            // Shown without it; asked for again, it is tried again.
            std::vector<double>().swap(specAbs_);
        }
    }
    SetSpectrumSpans();
}

void InspectModel::MakeMagnitude() {
    try {
        std::vector<double> abs;
        spectrum_.Magnitude(abs);
        // Swapped only once complete, so a failure leaves specAbs_ as it was.
        specAbs_.swap(abs);
    } catch (const std::bad_alloc&) {
        throw dsp::DspError(HasTimeDomain() && fid_
                                ? dsp::SpectrumMemoryMessage(fid_->size(), specParams_)
                                : dsp::SpectrumMemoryMessage(spectrum_.size(), 1));
    }
}

void InspectModel::SetSpectrumMagnitudeWanted(bool wanted) {
    // Set before the work, so that the wish survives an exception from MakeMagnitude and the next
    // spectrum is made with it.
    magnitudeWanted_ = wanted;
    if (!wanted) {
        // Swapping with a temporary gives the memory back; clear() would keep the capacity.
        std::vector<double>().swap(specAbs_);
    } else if (specValid_ && specAbs_.size() != spectrum_.size()) {
        MakeMagnitude();
    }
    SetSpectrumSpans();
}

bool InspectModel::WindowCurveFresh() const {
    return windowMade_ && fid_ && windowFidId_ == fidId_ && SameParams(windowParams_, params_);
}

void InspectModel::SetWindowCurveWanted(bool wanted) noexcept {
    windowWanted_ = wanted;
    const bool possible = wanted && fid_ && HasTimeDomain() && !fid_->empty();
    if (!possible) {
        std::vector<double>().swap(windowCurve_);
        windowMade_ = false;
        return;
    }
    if (WindowCurveFresh()) return;
    // The old curve goes first: its memory is free for the new one.
    std::vector<double>().swap(windowCurve_);
    // Tagged before the attempt: a chain that refuses the processing is then not tried again until
    // the FID or the parameters change.
    windowMade_ = true;
    windowFidId_ = fidId_;
    windowParams_ = params_;
    try {
        std::vector<double> curve = dsp::WindowCurve(fid_->size(), fid_->dwell(), params_);
        double top = 0.0;
        for (double w : curve) top = std::max(top, std::abs(w));
        double largest = 0.0;
        for (double a : timeAbs_) largest = std::max(largest, a);
        // With a window peak of 2 and a largest magnitude of 10 the scale is 5. A window of zeros
        // takes 0 instead of a division by zero.
        const double scale = top > 0.0 ? largest / top : 0.0;
        for (double& w : curve) w *= scale;
        windowCurve_.swap(curve);
    } catch (...) {
        // Processing the chain refuses, or no memory: no curve.
    }
}

std::span<const double> InspectModel::WindowCurve() const {
    // Checked on reading as well: after SetProcessing the old curve is withheld until
    // SetWindowCurveWanted makes a new one.
    if (!windowWanted_ || !WindowCurveFresh()) return {};
    return windowCurve_;
}

void InspectModel::Update() {
    if (!FidDirty()) return;
    if (!HasTimeDomain()) {
        // Checked before the commit, so a refused dwell time leaves the old state in place.
        // values_ can be dereferenced below because CommitTime keeps it for bins.
        dsp::CheckDwell(dwell_);
        CommitTime(MakeNoTime(*values_, pairs_));
        return;
    }
    // The values are used where they lie if the model still has them; otherwise they are read back
    // from the old FID, which stays alive until the new one is committed.
    if (values_)
        CommitTime(MakeTime(*values_, pairs_, dwell_, dsp::WorkControl()));
    else
        CommitTime(MakeTime(SourceValues(), pairs_, dwell_, dsp::WorkControl()));
}

void InspectModel::UpdateSpectrum() {
    // Comes first, as it may replace fid_ and thereby make the spectrum stale.
    Update();
    if (!SpectrumDirty()) return;
    if (!HasTimeDomain())
        CommitSpectrum(MakeSpectrumOfBins(*values_, pairs_, dwell_, phase_, magnitudeWanted_,
                                          dsp::WorkControl()));
    else
        CommitSpectrum(
            MakeSpectrum(*fid_, params_, phase_, magnitudeWanted_, processor_, dsp::WorkControl()));
}

void InspectModel::SetPhase(const dsp::Phase& p) {
    const dsp::Phase before = phase_;
    phase_ = p;
    // Without a spectrum the phase is just stored; the next one is made with it.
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
    if (specRe_.size() == spectrum_.size()) {
        // Starts from the unphased bins each time, so rounding errors do not add up over many
        // phase changes.
        PhaseRealPart(spectrum_, phase_, specRe_.data());
    } else {
        std::vector<double> re;
        PhaseReal(spectrum_, phase_, re);
        specRe_.swap(re);
    }
    SetSpectrumSpans();
}

double InspectModel::AutoPhaseZero() {
    UpdateSpectrum();
    // Gets the unphased bins and the first-order phase, so the current zeroDeg has no influence.
    // The result is returned, not applied.
    return dsp::AutoPhaseZero(spectrum_, phase_.firstDeg);
}

dsp::Phase InspectModel::AutoPhase() {
    UpdateSpectrum();
    return dsp::AutoPhase(spectrum_);
}

void InspectModel::ReleaseDerived() {
    // The views go before the arrays they point into. The spectrum is freed ahead of the values'
    // read-back, which needs memory of its own.
    spec_ = DomainArrays();
    specValid_ = false;
    spectrum_ = dsp::Spectrum();
    std::vector<double>().swap(specRe_);
    std::vector<double>().swap(specAbs_);
    std::vector<double>().swap(windowCurve_);
    windowMade_ = false;
    processor_.ReleaseBuffers();
    if (!values_) {
        try {
            values_ = std::make_shared<const std::vector<double>>(SourceValues());
        } catch (const std::bad_alloc&) {
            return;  // the FID keeps the values, with its arrays
        }
    }
    time_ = DomainArrays();
    fid_.reset();
    // values_ is complete again, odd value included; the next Update() sets the flag anew.
    oddDropped_ = false;
    std::vector<double>().swap(timeAbs_);
}

InspectModel::Job InspectModel::PlanJob(ValuesRef values, RecordRef record, bool pairs, double dwell,
                                        const dsp::ProcessingParams& params, bool spectrum) const {
    Job job;
    const bool newValues = values != nullptr;
    if (newValues) {
        job.values = std::move(values);
        job.record = std::move(record);
        job.data = NextId();
        job.valueCount = job.values->size();
    } else {
        // `record` is ignored in this branch: the model's own record belongs to its own values.
        job.values = values_;
        job.record = record_;
        job.data = data_;
        job.valueCount = ValueCount();
        if (!values_) {
            // Shares the FID rather than copying its values. RunJob reads them back on its own
            // thread, and only if the FID has to be made again.
            job.source = fid_;
            job.sourcePairs = fidPairs_;
            if (oddDropped_) job.sourceOdd = oddValue_;
        }
    }
    job.pairs = pairs;
    job.dwell = dwell;
    job.params = params;
    job.phase = phase_;
    job.magnitude = magnitudeWanted_;
    // New values force a new FID even if they equal the old ones, matching SetAcquisition.
    job.buildTime = newValues || !fid_ || fidData_ != job.data || fidPairs_ != pairs || fidDwell_ != dwell;
    if (spectrum && job.valueCount > 0) {
        job.buildSpectrum = job.buildTime || !specValid_ || specFidId_ != fidId_ ||
                            (!OfBins(job.record) && !SameParams(specParams_, params));
        // When the FID is to be rebuilt this stays null, and RunJob uses the one it has just made.
        if (!job.buildTime) job.fid = fid_;
    }
    return job;
}

InspectModel::Result InspectModel::RunJob(const Job& job, dsp::SpectrumProcessor& processor,
                                          const dsp::WorkControl& control) {
    Result r;
    // The inputs travel with the result, because Commit sets the model to them and not just to the
    // parts.
    r.job = job;
    std::shared_ptr<const dsp::ComplexFid> fid = job.fid;
    if (OfBins(job.record)) {
        // Spectrum bins: no FID to make, no transform.
        dsp::CheckDwell(job.dwell);
        if (job.buildTime) r.time = MakeNoTime(*job.values, job.pairs);
        if (job.buildSpectrum)
            r.spectrum = MakeSpectrumOfBins(*job.values, job.pairs, job.dwell, job.phase,
                                            job.magnitude, control);
        return r;
    }
    if (job.buildTime) {
        // The FID gets the first fifth of the progress if a spectrum follows, otherwise all of it.
        const dsp::WorkControl part = control.Part(0.0, job.buildSpectrum ? 0.2 : 1.0);
        if (job.values)
            r.time = MakeTime(*job.values, job.pairs, job.dwell, part);
        else
            r.time = MakeTime(ValuesOfFid(*job.source, job.sourcePairs, job.sourceOdd), job.pairs, job.dwell, part);
        fid = r.time->fid;
    }
    if (job.buildSpectrum && fid)
        r.spectrum = MakeSpectrum(*fid, job.params, job.phase, job.magnitude, processor,
                                  control.Part(job.buildTime ? 0.2 : 0.0, 1.0));
    return r;
}

void InspectModel::Commit(Result&& r) noexcept {
    if (r.job.values)
        values_ = std::move(r.job.values);
    else if (r.job.source && (r.time || r.job.source == fid_))
        values_.reset();  // the model's FID (or the new one) holds them
    else
        values_ = NoValues();
    // A job made without a data set's number brings a new one.
    data_ = r.job.data != 0 ? r.job.data : NextId();
    if (r.job.record)
        record_ = std::move(r.job.record);
    else
        record_ = NoRecord();
    // Inputs first: CommitTime and CommitSpectrum copy them as the tags of what they store. The
    // phase is not taken from the job, so one set while it ran is kept.
    pairs_ = r.job.pairs;
    dwell_ = r.job.dwell;
    params_ = r.job.params;
    // In the reverse order the new spectrum would carry the old FID's number and be stale at once.
    if (r.time) CommitTime(std::move(*r.time));
    if (r.spectrum) CommitSpectrum(std::move(*r.spectrum));
}

}  // namespace orl
