// The data behind the inspect window, without Qt widgets: a loaded data set
// (io::Acquisition, from the main window or a file), the complex FID made of
// its values, the spectrum with its processing, and the arrays a plot of
// either shows. The unphased spectrum is kept, so a phase change costs one
// sweep over the bins. Of the spectrum the model keeps the bins and their
// phased real part, which is what its view shows; the magnitude only while it
// is wanted (SetSpectrumMagnitudeWanted), and the phased imaginary part never:
// whoever needs it (the CSV export) computes it from the bins and the phase.
//
// Once the FID is made of a record's values, the FID is their only copy:
// they are read back from it (Values) when they are asked for, when the
// layout or the dwell time changes, and when the FID is released. A record
// of spectrum bins keeps its values.
//
// For the time view the model also keeps, while it is wanted, the window of
// the processing over the FID (SetWindowCurveWanted).
//
// A record of spectrum bins (io::DataDomain::kFrequency) has no time domain:
// its values are the bins themselves (read with the pairs setting, at the
// spectral width 1 / dwell), the time arrays stay empty and the processing
// parameters do not apply; the phase does, as for any spectrum.
//
// Every update is all or nothing: the new FID or spectrum is made aside and
// then swapped in, so after an error (out of memory included) the model holds
// what it held before, and a domain's count always matches its arrays. The
// same making-aside lets the window do the long work on another thread: a
// Job takes its own references to what it reads, RunJob touches no model,
// and Commit swaps its result in on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/spectrum.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl {

// One domain's samples as the model holds them, at x0 + i * dx (seconds or
// hertz): real and imaginary parts and magnitude, each `count` long or empty
// (not kept). Views of the model's arrays, valid until the model changes them.
struct DomainArrays {
    double x0 = 0.0;
    double dx = 1.0;
    std::span<const double> re, im, abs;
    std::size_t count = 0;

    double X(std::size_t i) const { return x0 + static_cast<double>(i) * dx; }
};

// The arrays of the spectrum `s` as a plot shows them, bins from the lowest
// frequency up, x in hertz: views of `re`, `im` and `abs` (phased parts and
// magnitude), each as long as the spectrum or empty.
DomainArrays SpectrumArraysOf(const dsp::Spectrum& s, std::span<const double> re, std::span<const double> im,
                              std::span<const double> abs) noexcept;

class InspectModel {
public:
    using ValuesRef = std::shared_ptr<const std::vector<double>>;
    // A data set's record without its values (those are kept apart, shared
    // with the work that reads them).
    using RecordRef = std::shared_ptr<const io::Acquisition>;

    InspectModel();

    // A new data set: its values in file order, read with its layout (the
    // pairs setting) and its dwell time when the record knows one (else the
    // dwell time stays); its source path names it in titles and messages.
    // The FID and the spectrum follow at the next Update().
    void SetAcquisition(io::Acquisition record);
    // The values as read (read back from the FID when it holds them).
    std::vector<double> Values() const;
    std::size_t ValueCount() const;
    // The record as loaded, its values left out.
    const io::Acquisition& Record() const { return *record_; }
    const std::string& Source() const { return record_->sourcePath; }
    bool Empty() const { return ValueCount() == 0; }
    // Whether the record is an FID (false: spectrum bins, no time view).
    bool HasTimeDomain() const { return record_->domain != io::DataDomain::kFrequency; }

    void SetPairs(bool pairs);
    bool Pairs() const { return pairs_; }
    // Dwell time in seconds (finite, > 0).
    void SetDwell(double seconds);
    double Dwell() const { return dwell_; }
    void SetProcessing(const dsp::ProcessingParams& p);
    const dsp::ProcessingParams& Processing() const { return params_; }

    // Rebuilds the FID and its arrays when the values, the layout or
    // the dwell time changed. Under complex pairs an odd trailing value is
    // left out (OddValueDropped tells). A record of spectrum bins gets an
    // empty FID (TimeArrays().count is 0). Raises dsp::DspError.
    void Update();
    bool OddValueDropped() const { return oddDropped_; }

    // The spectrum of the current FID and processing (of a record of bins:
    // the bins), computed on first use after a change; any change of the
    // processing parameters, the group delay included, makes it anew. Its
    // arrays are phased with the current phase. A
    // spectrum that would not fit into the available memory, and running out
    // of memory while it is made, raise dsp::DspError saying how much it
    // needs.
    void UpdateSpectrum();
    // Re-phases the kept spectrum's real part (no transform; the magnitude
    // does not depend on the phase).
    void SetPhase(const dsp::Phase& p);
    const dsp::Phase& CurrentPhase() const { return phase_; }
    // The zero-order phase that the automatic phasing finds for the current
    // first-order phase (the spectrum is computed first when needed).
    double AutoPhaseZero();
    // The zero- and first-order phase that the automatic phasing finds for
    // the spectrum (computed first when needed); the current phase stays
    // until SetPhase. Raises dsp::DspError as UpdateSpectrum does.
    dsp::Phase AutoPhase();

    // Whether the spectrum's magnitude is kept (SpectrumArrays().abs): when
    // wanted it is made at once for a spectrum already there (one sweep) and
    // with every spectrum made from then on; when no longer wanted it is
    // freed. Raises dsp::DspError when there is no memory for it (the
    // magnitude stays away, still wanted).
    void SetSpectrumMagnitudeWanted(bool wanted);
    bool SpectrumMagnitudeWanted() const { return magnitudeWanted_; }

    // The window over the FID: dsp::WindowCurve of the FID and the current
    // processing, scaled so that its largest value is the FID's largest
    // magnitude (all 0 for a FID of zeros or a window of zeros), one value a
    // point. While wanted it is made here at once and again whenever the FID
    // or the processing has changed since (a cheap check when neither has);
    // when no longer wanted it is freed. Processing the chain refuses, and
    // running out of memory, leave it empty (no error: the FID's own view
    // goes on).
    void SetWindowCurveWanted(bool wanted) noexcept;
    bool WindowCurveWanted() const { return windowWanted_; }
    // The curve for the current FID and processing; empty when not wanted,
    // not made, not possible or made for others.
    std::span<const double> WindowCurve() const;

    // Whether Update() (UpdateSpectrum()) has work to do.
    bool FidDirty() const;
    bool SpectrumDirty() const;

    // Frees the FID, the spectrum, their arrays and the FFT buffers; the
    // values stay (read back from the FID; should that run out of memory, the
    // FID and its arrays stay instead), and the next Update() makes the rest
    // again.
    void ReleaseDerived();
    // Bytes of FFT work memory held between transforms.
    std::size_t FftBytesHeld() const { return processor_.Plans().HeldBytes(); }

    const dsp::ComplexFid& Fid() const;
    const dsp::Spectrum& Spectrum() const { return spectrum_; }
    // The FID (re, im of the FID itself, and its magnitude) and the phased
    // spectrum's real part with, while wanted, its magnitude (`im` empty).
    const DomainArrays& TimeArrays() const { return time_; }
    const DomainArrays& SpectrumArrays() const { return spec_; }

    // --- work on another thread --------------------------------------------
    // What a job makes: the FID (with its magnitude) and, when
    // asked, the spectrum (with its phased real part, and its magnitude when
    // asked).
    struct TimePart {
        std::shared_ptr<const dsp::ComplexFid> fid;
        std::vector<double> abs;
        bool oddDropped = false;
        // The value left out when oddDropped.
        double oddValue = 0.0;
    };
    struct SpectrumPart {
        dsp::Spectrum spectrum;
        std::vector<double> abs, re;
        dsp::Phase phase;
    };
    // The inputs of a job, with references of its own to the values, their
    // record and the FID it reads: the model may change (or go) while the job
    // runs.
    struct Job {
        // The values; null when the FID `source` holds them (made with
        // `sourcePairs`, `sourceOdd` the value a pairs reading left out).
        ValuesRef values;
        std::shared_ptr<const dsp::ComplexFid> source;
        bool sourcePairs = true;
        std::optional<double> sourceOdd;
        std::size_t valueCount = 0;
        // Which data set the values are (a new one for new values).
        std::uint64_t data = 0;
        RecordRef record;
        bool pairs = true;
        double dwell = 1e-5;
        dsp::ProcessingParams params;
        dsp::Phase phase;
        bool buildTime = false;
        bool buildSpectrum = false;
        // The spectrum's magnitude is made with it.
        bool magnitude = false;
        // The FID the spectrum is made of when buildTime is false.
        std::shared_ptr<const dsp::ComplexFid> fid;
        bool Empty() const { return !buildTime && !buildSpectrum; }
    };
    struct Result {
        Job job;
        std::optional<TimePart> time;
        std::optional<SpectrumPart> spectrum;
    };

    // The job that brings the model to these inputs (these values and
    // record, or the model's own when `values` is null), with the spectrum
    // when `spectrum` (and its magnitude when wanted); Empty() when nothing
    // needs making.
    Job PlanJob(ValuesRef values, RecordRef record, bool pairs, double dwell, const dsp::ProcessingParams& params,
                bool spectrum) const;
    // Makes what the job asks for; touches no model, so it may run on any
    // thread. `processor` is the caller's (one per thread). Raises
    // dsp::DspError, dsp::Cancelled.
    static Result RunJob(const Job& job, dsp::SpectrumProcessor& processor, const dsp::WorkControl& control);
    // Takes a finished job's inputs and parts; the arrays show them. A
    // spectrum made with another phase than the current one is re-phased; its
    // magnitude is dropped when no longer wanted, and made when wanted now
    // (left out should there be no memory for it).
    void Commit(Result&& result) noexcept;

    // The parts alone (RunJob's steps). Raise dsp::DspError, dsp::Cancelled.
    static TimePart MakeTime(const std::vector<double>& values, bool pairs, double dwell,
                             const dsp::WorkControl& control);
    static SpectrumPart MakeSpectrum(const dsp::ComplexFid& fid,
                                     const dsp::ProcessingParams& params, const dsp::Phase& phase,
                                     bool magnitude, dsp::SpectrumProcessor& processor,
                                     const dsp::WorkControl& control);
    // The parts of a record of spectrum bins: an empty FID (with the odd
    // value noted), and the spectrum of the bins themselves at spectral width
    // 1 / dwell, phased (with its magnitude when `magnitude`).
    static TimePart MakeNoTime(const std::vector<double>& values, bool pairs);
    static SpectrumPart MakeSpectrumOfBins(const std::vector<double>& values, bool pairs,
                                           double dwell, const dsp::Phase& phase, bool magnitude,
                                           const dsp::WorkControl& control);

private:
    // The phased real part of `part`'s spectrum and, when `magnitude`, its
    // magnitude, the progress reported as `beforePhase` between the two.
    static void FinishSpectrumPart(SpectrumPart& part, const dsp::Phase& phase, bool magnitude,
                                   double beforePhase, const dsp::WorkControl& control);
    void CommitTime(TimePart&& part) noexcept;
    void CommitSpectrum(SpectrumPart&& part) noexcept;
    // The kept spectrum's real part phased anew: in place when the array has
    // the spectrum's size already, else made aside and swapped in.
    void Rephase();
    // The kept spectrum's magnitude, made aside and swapped in. Raises
    // dsp::DspError when there is no memory for it.
    void MakeMagnitude();
    void SetSpectrumSpans() noexcept;
    // Whether the window curve was made for the current FID and processing.
    bool WindowCurveFresh() const;
    // Whether the spectrum made for these processing parameters is stale:
    // always when they differ, except for a record of bins.
    bool ParamsChanged(const dsp::ProcessingParams& params) const;

    // The values the FID is made of again when the layout or the dwell time
    // changes: its own, or those `fid_` holds.
    std::vector<double> SourceValues() const;

    // The inputs. values_ is null while the FID holds the values.
    ValuesRef values_;
    std::uint64_t data_ = 0;
    RecordRef record_;
    bool pairs_ = true;
    double dwell_ = 1e-5;
    dsp::ProcessingParams params_;
    dsp::Phase phase_;

    // The FID and what it was made of; fidId_ is new with each FID.
    std::shared_ptr<const dsp::ComplexFid> fid_;
    std::uint64_t fidId_ = 0;
    std::uint64_t fidData_ = 0;
    bool fidPairs_ = true;
    double fidDwell_ = 0.0;
    bool oddDropped_ = false;
    double oddValue_ = 0.0;

    // The spectrum and what it was made of (the FID by its fidId_).
    bool specValid_ = false;
    std::uint64_t specFidId_ = 0;
    dsp::ProcessingParams specParams_;
    bool magnitudeWanted_ = false;

    dsp::SpectrumProcessor processor_;
    dsp::Spectrum spectrum_;
    // What the arrays show besides the FID's own: its magnitude, the
    // spectrum's phased real part and (while wanted) its magnitude.
    std::vector<double> timeAbs_;
    std::vector<double> specRe_, specAbs_;
    // The window over the FID, made of the FID windowFidId_ with the
    // processing windowParams_ (windowMade_: tried, perhaps without success).
    bool windowWanted_ = false;
    bool windowMade_ = false;
    std::uint64_t windowFidId_ = 0;
    dsp::ProcessingParams windowParams_;
    std::vector<double> windowCurve_;
    DomainArrays time_;
    DomainArrays spec_;
};

}  // namespace orl
