// The inspect model on its own, fed with records as the readers make them:
// layouts, odd value counts, dwell times from the record, phase and
// processing changes, records of spectrum bins, automatic phase.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/phase.h"
#include "dsp/processor.h"
#include "dsp/workcontrol.h"
#include "inspect/inspectmodel.h"
#include "io/acquisition.h"

namespace {

using orl::dsp::FidLayout;

orl::io::Acquisition Record(std::vector<double> values, FidLayout layout = FidLayout::kComplexPairs,
                            double dwellSeconds = 0.0) {
    orl::io::Acquisition a;
    a.values = std::move(values);
    a.layout = layout;
    a.dwellSeconds = dwellSeconds;
    a.sourcePath = "run1.txt";
    a.formatName = "two-column text";
    return a;
}

// A decaying complex line at `hz`, as pairs re, im.
std::vector<double> LinePairs(int points, double hz, double dwell) {
    std::vector<double> v;
    for (int k = 0; k < points; ++k) {
        const std::complex<double> z =
            std::polar(std::exp(-k / 40.0), 2 * std::numbers::pi * hz * k * dwell);
        v.push_back(z.real());
        v.push_back(z.imag());
    }
    return v;
}

// A record of spectrum bins, as a reader of processed data makes it.
orl::io::Acquisition BinsRecord(std::vector<double> values, double dwellSeconds,
                                FidLayout layout = FidLayout::kComplexPairs) {
    orl::io::Acquisition a = Record(std::move(values), layout, dwellSeconds);
    a.domain = orl::io::DataDomain::kFrequency;
    return a;
}

// n bins of a Lorentzian absorption line at bin `at` (half width `width`
// bins), turned by `deg` degrees, as pairs re, im.
std::vector<double> LineBins(int n, int at, double width, double deg) {
    std::vector<double> v;
    const std::complex<double> turn = std::polar(1.0, deg * std::numbers::pi / 180);
    for (int j = 0; j < n; ++j) {
        const std::complex<double> z = turn / std::complex<double>(width, j - at);
        v.push_back(z.real());
        v.push_back(z.imag());
    }
    return v;
}

// The model's spectrum arrays hold the bins of `values` (pairs), phased by
// `phase`, at their frequencies for this dwell time: the real part, and the
// magnitude while it is wanted. The imaginary part is not kept; whoever needs
// it turns the bins by the model's phase, which is `phase`.
void ExpectBins(const orl::InspectModel& m, const std::vector<double>& values, double dwell,
                const orl::dsp::Phase& phase) {
    const std::size_t n = values.size() / 2;
    ASSERT_EQ(m.Spectrum().size(), n);
    for (std::size_t j = 0; j < n; ++j) {
        ASSERT_EQ(m.Spectrum().bins()[j], std::complex<double>(values[2 * j], values[2 * j + 1])) << j;
    }
    const orl::DomainArrays& s = m.SpectrumArrays();
    ASSERT_EQ(s.count, n);
    EXPECT_DOUBLE_EQ(s.dx, 1.0 / (static_cast<double>(n) * dwell));
    EXPECT_DOUBLE_EQ(s.X(n / 2), 0.0);  // the carrier
    EXPECT_EQ(m.CurrentPhase().zeroDeg, phase.zeroDeg);
    EXPECT_EQ(m.CurrentPhase().firstDeg, phase.firstDeg);
    EXPECT_TRUE(s.im.empty());
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(m.Spectrum(), phase, re, im);
    ASSERT_EQ(s.re.size(), n);
    for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(s.re[j], re[j]) << j;
    if (!m.SpectrumMagnitudeWanted()) {
        EXPECT_TRUE(s.abs.empty());
        return;
    }
    ASSERT_EQ(s.abs.size(), n);
    for (std::size_t j = 0; j < n; ++j)
        ASSERT_DOUBLE_EQ(s.abs[j], std::abs(m.Spectrum().bins()[j])) << j;
}

// The model brought to a record through the worker's steps, as the window
// does for large data.
void ThroughJob(orl::InspectModel& m, const orl::io::Acquisition& a, const orl::dsp::ProcessingParams& params) {
    orl::io::Acquisition record = a;
    auto values = std::make_shared<const std::vector<double>>(std::move(record.values));
    record.values = {};
    const auto ref = std::make_shared<const orl::io::Acquisition>(std::move(record));
    const orl::InspectModel::Job job = m.PlanJob(values, ref, a.layout == FidLayout::kComplexPairs, a.dwellSeconds,
                                                 params, true);
    ASSERT_TRUE(job.buildTime);
    ASSERT_TRUE(job.buildSpectrum);
    orl::dsp::SpectrumProcessor processor;
    m.Commit(orl::InspectModel::RunJob(job, processor, orl::dsp::WorkControl()));
}

TEST(InspectModel, LayoutOfTheRecordAndItsChange) {
    struct Case {
        const char* what;
        FidLayout layout;
        std::size_t points;
        double re1, im1;
        bool oddDropped;
    };
    const std::vector<double> values = {1, 2, 3, 4, 5};
    const Case cases[] = {
        // Under complex pairs the odd last value has no partner.
        {"complex pairs", FidLayout::kComplexPairs, 2, 3, 4, true},
        {"as loaded", FidLayout::kAsLoaded, 5, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orl::InspectModel m;
        m.SetAcquisition(Record(values, c.layout));
        EXPECT_EQ(m.Pairs(), c.layout == FidLayout::kComplexPairs);
        m.Update();
        ASSERT_EQ(m.Fid().size(), c.points);
        EXPECT_EQ(m.Fid().re()[1], c.re1);
        EXPECT_EQ(m.Fid().im()[1], c.im1);
        EXPECT_EQ(m.OddValueDropped(), c.oddDropped);
        EXPECT_EQ(m.Values(), values);  // the values as read stay as they were
        EXPECT_EQ(m.TimeArrays().count, c.points);
        // The other reading of the same values.
        m.SetPairs(c.layout != FidLayout::kComplexPairs);
        EXPECT_TRUE(m.FidDirty());
        m.Update();
        EXPECT_EQ(m.Fid().size(), c.points == 2 ? 5u : 2u);
        EXPECT_EQ(m.OddValueDropped(), !c.oddDropped);
    }
}

// The FID is the only copy of the values once it is made: every change of
// the layout or the dwell time, on either thread, and a release give back
// the values as read, and the FID that a fresh model makes of them.
TEST(InspectModel, ValuesComeBackFromTheFidThroughEveryChange) {
    const std::vector<double> values = {1.5, -0.0, 3, 4e-300, -5e300, 6, 7};
    struct Step {
        bool pairs;
        double dwell;
        bool release;
    };
    const Step steps[] = {{false, 1e-3, false}, {true, 1e-3, false}, {true, 2e-3, false},
                          {false, 2e-3, true},  {false, 5e-4, false}, {true, 5e-4, true}};
    for (const FidLayout layout : {FidLayout::kComplexPairs, FidLayout::kAsLoaded}) {
        for (const bool worker : {false, true}) {
            SCOPED_TRACE(testing::Message() << (layout == FidLayout::kComplexPairs ? "pairs" : "as loaded")
                                            << (worker ? ", on the worker" : ", on the caller's thread"));
            orl::InspectModel m;
            m.SetAcquisition(Record(values, layout, 1e-3));
            m.UpdateSpectrum();
            for (const Step& step : steps) {
                SCOPED_TRACE(testing::Message() << "pairs " << step.pairs << ", dwell " << step.dwell);
                if (worker) {
                    const orl::InspectModel::Job job =
                        m.PlanJob(nullptr, nullptr, step.pairs, step.dwell, m.Processing(), true);
                    orl::dsp::SpectrumProcessor processor;
                    m.Commit(orl::InspectModel::RunJob(job, processor, orl::dsp::WorkControl()));
                } else {
                    m.SetPairs(step.pairs);
                    m.SetDwell(step.dwell);
                    m.UpdateSpectrum();
                }
                orl::InspectModel fresh;
                fresh.SetAcquisition(Record(values, step.pairs ? FidLayout::kComplexPairs : FidLayout::kAsLoaded,
                                            step.dwell));
                fresh.UpdateSpectrum();
                ASSERT_FALSE(m.FidDirty());
                EXPECT_EQ(m.Fid().re(), fresh.Fid().re());
                EXPECT_EQ(m.Fid().im(), fresh.Fid().im());
                EXPECT_EQ(m.Fid().dwell(), step.dwell);
                EXPECT_EQ(m.OddValueDropped(), fresh.OddValueDropped());
                EXPECT_EQ(m.Spectrum().bins(), fresh.Spectrum().bins());
                EXPECT_EQ(m.ValueCount(), values.size());
                const std::vector<double> back = m.Values();
                ASSERT_EQ(back.size(), values.size());
                for (std::size_t i = 0; i < values.size(); ++i)
                    EXPECT_EQ(std::signbit(back[i]), std::signbit(values[i])) << i;
                EXPECT_EQ(back, values);
                if (step.release) {
                    m.ReleaseDerived();
                    EXPECT_EQ(m.Fid().size(), 0u);
                    EXPECT_TRUE(m.FidDirty());
                    EXPECT_EQ(m.Values(), values);
                }
            }
        }
    }
}

TEST(InspectModel, RecordKeepsItsDescriptionApartFromTheValues) {
    orl::InspectModel m;
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.Source(), "");
    orl::io::Acquisition a = Record({1, 2, 3, 4});
    a.spectrometerMHz = 500.13;
    a.nucleus = "1H";
    a.warnings = {"the title is cut"};
    m.SetAcquisition(std::move(a));
    EXPECT_FALSE(m.Empty());
    EXPECT_EQ(m.Source(), "run1.txt");
    EXPECT_EQ(m.Record().formatName, "two-column text");
    EXPECT_EQ(m.Record().spectrometerMHz, 500.13);
    EXPECT_EQ(m.Record().nucleus, "1H");
    EXPECT_EQ(m.Record().warnings, std::vector<std::string>{"the title is cut"});
    EXPECT_TRUE(m.Record().values.empty());
    EXPECT_EQ(m.Values(), (std::vector<double>{1, 2, 3, 4}));
}

TEST(InspectModel, DwellTimeOfTheRecord) {
    orl::InspectModel m;
    m.SetDwell(1e-4);
    // A record without a dwell time leaves the one set.
    m.SetAcquisition(Record({1, 2, 3, 4}));
    m.Update();
    EXPECT_EQ(m.Dwell(), 1e-4);
    EXPECT_EQ(m.TimeArrays().dx, 1e-4);
    // One with a dwell time brings it, for the FID and its time axis.
    m.SetAcquisition(Record({1, 2, 3, 4, 5, 6}, FidLayout::kComplexPairs, 2.5e-5));
    EXPECT_TRUE(m.FidDirty());
    m.Update();
    EXPECT_EQ(m.Dwell(), 2.5e-5);
    EXPECT_EQ(m.Fid().dwell(), 2.5e-5);
    EXPECT_EQ(m.Fid().TimeOf(2), 5e-5);
    EXPECT_EQ(m.TimeArrays().dx, 2.5e-5);
    // The spectrum spans the width that dwell time gives.
    m.UpdateSpectrum();
    EXPECT_NEAR(m.Spectrum().BinWidthHz() * static_cast<double>(m.Spectrum().size()), 1 / 2.5e-5, 1e-6);
    // A dwell time that is no time is not taken.
    for (double bad : {-1e-3, std::nan("")}) {
        m.SetAcquisition(Record({1, 2}, FidLayout::kComplexPairs, bad));
        EXPECT_EQ(m.Dwell(), 2.5e-5);
    }
}

TEST(InspectModel, PhaseAfterAProcessingChange) {
    const double dwell = 1e-3;
    orl::InspectModel m;
    m.SetAcquisition(Record(LinePairs(64, 125.0, dwell), FidLayout::kComplexPairs, dwell));
    m.SetPhase({90.0, 0.0});
    m.UpdateSpectrum();
    const std::size_t before = m.Spectrum().size();

    // Zero fill x4: a new spectrum, still phased with the phase set before.
    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 4;
    m.SetProcessing(p);
    EXPECT_TRUE(m.SpectrumDirty());
    EXPECT_FALSE(m.FidDirty());
    m.UpdateSpectrum();
    ASSERT_EQ(m.Spectrum().size(), 4 * before);
    std::vector<double> re, im;
    orl::dsp::ApplyPhase(m.Spectrum(), {90.0, 0.0}, re, im);
    const auto& s = m.SpectrumArrays();
    ASSERT_EQ(s.count, re.size());
    EXPECT_EQ(m.CurrentPhase().zeroDeg, 90.0);
    EXPECT_TRUE(s.im.empty());
    for (std::size_t j = 0; j < s.count; ++j) ASSERT_EQ(s.re[j], re[j]) << j;
    // A phase change now re-phases the new spectrum.
    m.SetPhase({-30.0, 10.0});
    orl::dsp::ApplyPhase(m.Spectrum(), {-30.0, 10.0}, re, im);
    for (std::size_t j = 0; j < s.count; ++j) ASSERT_EQ(m.SpectrumArrays().re[j], re[j]) << j;
}

TEST(InspectModel, SpectrumBinsNeedNoTransform) {
    const double dwell = 1e-3;  // 1 kHz wide
    const std::vector<double> bins = LineBins(16, 11, 1.5, 40.0);
    orl::dsp::ProcessingParams broad;
    broad.zeroFillFactor = 4;
    broad.lineBroadeningHz = 30;
    broad.groupDelayPoints = 67.98;
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on the worker" : "on the caller's thread");
        orl::InspectModel m;
        m.SetPhase({30.0, -20.0});
        m.SetSpectrumMagnitudeWanted(true);
        if (worker) {
            ThroughJob(m, BinsRecord(bins, dwell), broad);
        } else {
            m.SetAcquisition(BinsRecord(bins, dwell));
            m.SetProcessing(broad);
            m.UpdateSpectrum();
        }
        EXPECT_FALSE(m.HasTimeDomain());
        EXPECT_EQ(m.Dwell(), dwell);
        // No time view.
        EXPECT_EQ(m.TimeArrays().count, 0u);
        EXPECT_TRUE(m.TimeArrays().re.empty());
        EXPECT_TRUE(m.Fid().empty());
        // The bins as they are, whatever the processing says, phased.
        ExpectBins(m, bins, dwell, {30.0, -20.0});
        EXPECT_FALSE(m.SpectrumDirty());
        // The processing parameters do not apply: nothing to make again.
        orl::dsp::ProcessingParams other = broad;
        other.zeroFillFactor = 1;
        other.groupDelayPoints = 0;
        m.SetProcessing(other);
        EXPECT_FALSE(m.SpectrumDirty());
        EXPECT_FALSE(m.PlanJob(nullptr, nullptr, m.Pairs(), m.Dwell(), other, true).buildSpectrum);
        // The phase does.
        m.SetPhase({-90.0, 0.0});
        ExpectBins(m, bins, dwell, {-90.0, 0.0});
    }
}

// The spectrum's magnitude is kept only while it is wanted: made for the
// spectrum there, with every spectrum made after (on the caller's thread or
// a worker's, whichever the wish was when the job was planned or committed),
// untouched by a phase change, freed when no longer wanted.
TEST(InspectModel, MagnitudeKeptOnlyWhileWanted) {
    const double dwell = 1e-3;
    const auto expectMagnitude = [](const orl::InspectModel& m) {
        const orl::DomainArrays& s = m.SpectrumArrays();
        ASSERT_GT(s.count, 0u);
        ASSERT_EQ(s.count, m.Spectrum().size());
        ASSERT_EQ(s.abs.size(), s.count);
        for (std::size_t j = 0; j < s.count; ++j)
            ASSERT_DOUBLE_EQ(s.abs[j], std::abs(m.Spectrum().bins()[j])) << j;
    };
    orl::InspectModel m;
    m.SetAcquisition(Record(LinePairs(64, 125.0, dwell), FidLayout::kComplexPairs, dwell));
    m.UpdateSpectrum();
    EXPECT_FALSE(m.SpectrumMagnitudeWanted());
    EXPECT_TRUE(m.SpectrumArrays().abs.empty());
    EXPECT_TRUE(m.SpectrumArrays().im.empty());

    m.SetSpectrumMagnitudeWanted(true);
    expectMagnitude(m);
    const double* abs = m.SpectrumArrays().abs.data();
    m.SetPhase({45.0, 30.0});
    EXPECT_EQ(m.SpectrumArrays().abs.data(), abs);
    expectMagnitude(m);

    // A new spectrum brings its own.
    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 2;
    m.SetProcessing(p);
    m.UpdateSpectrum();
    ASSERT_EQ(m.SpectrumArrays().count, 128u);
    expectMagnitude(m);

    m.SetSpectrumMagnitudeWanted(false);
    EXPECT_TRUE(m.SpectrumArrays().abs.empty());
    EXPECT_EQ(m.SpectrumArrays().re.size(), 128u);

    // Through a job: the wish when it is committed decides.
    struct Case {
        const char* name;
        bool wantedWhenPlanned, wantedWhenCommitted;
    };
    for (const Case c :
         {Case{"wanted throughout", true, true}, Case{"wanted once planned", false, true},
          Case{"no longer wanted", true, false}, Case{"never wanted", false, false}}) {
        SCOPED_TRACE(c.name);
        orl::InspectModel j;
        j.SetAcquisition(Record(LinePairs(64, 125.0, dwell), FidLayout::kComplexPairs, dwell));
        j.SetSpectrumMagnitudeWanted(c.wantedWhenPlanned);
        const orl::InspectModel::Job job = j.PlanJob(nullptr, nullptr, true, dwell, p, true);
        EXPECT_EQ(job.magnitude, c.wantedWhenPlanned);
        orl::dsp::SpectrumProcessor processor;
        orl::InspectModel::Result r =
            orl::InspectModel::RunJob(job, processor, orl::dsp::WorkControl());
        j.SetSpectrumMagnitudeWanted(c.wantedWhenCommitted);
        j.Commit(std::move(r));
        if (c.wantedWhenCommitted)
            expectMagnitude(j);
        else
            EXPECT_TRUE(j.SpectrumArrays().abs.empty());
        EXPECT_EQ(j.SpectrumArrays().re.size(), 128u);
    }
}

TEST(InspectModel, SpectrumBinsWithAnOddValueOrRealOnly) {
    orl::InspectModel m;
    m.SetAcquisition(BinsRecord({1, 2, 3, 4, 5}, 1e-3));
    m.UpdateSpectrum();
    EXPECT_TRUE(m.OddValueDropped());
    ASSERT_EQ(m.Spectrum().size(), 2u);
    EXPECT_EQ(m.Spectrum().bins()[1], std::complex<double>(3, 4));
    // The other reading: every value a real bin.
    m.SetPairs(false);
    EXPECT_TRUE(m.SpectrumDirty());
    m.UpdateSpectrum();
    EXPECT_FALSE(m.OddValueDropped());
    ASSERT_EQ(m.Spectrum().size(), 5u);
    EXPECT_EQ(m.Spectrum().bins()[4], std::complex<double>(5, 0));
    EXPECT_EQ(m.TimeArrays().count, 0u);
    // An empty record of bins: an empty spectrum.
    m.SetAcquisition(BinsRecord({}, 1e-3));
    m.UpdateSpectrum();
    EXPECT_EQ(m.SpectrumArrays().count, 0u);
}

TEST(InspectModel, FidAndBinsRecordsOneAfterTheOther) {
    const double dwell = 1e-3;
    const std::vector<double> fid = LinePairs(32, 125.0, dwell);
    const std::vector<double> bins = LineBins(8, 3, 1.0, 0.0);
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on the worker" : "on the caller's thread");
        orl::InspectModel m;
        const auto load = [&](const orl::io::Acquisition& a) {
            if (worker) {
                ThroughJob(m, a, m.Processing());
            } else {
                m.SetAcquisition(a);
                m.UpdateSpectrum();
            }
        };
        load(Record(fid, FidLayout::kComplexPairs, dwell));
        EXPECT_TRUE(m.HasTimeDomain());
        EXPECT_EQ(m.TimeArrays().count, 32u);
        EXPECT_EQ(m.SpectrumArrays().count, 32u);
        // The bins leave no time view of the FID before.
        load(BinsRecord(bins, 2 * dwell));
        EXPECT_FALSE(m.HasTimeDomain());
        EXPECT_EQ(m.TimeArrays().count, 0u);
        ExpectBins(m, bins, 2 * dwell, {});
        // And an FID again has its time view and its transform.
        load(Record(fid, FidLayout::kComplexPairs, dwell));
        EXPECT_TRUE(m.HasTimeDomain());
        EXPECT_EQ(m.TimeArrays().count, 32u);
        EXPECT_EQ(m.SpectrumArrays().count, 32u);
        EXPECT_EQ(m.Spectrum().dwell(), dwell);
    }
}

TEST(InspectModel, GroupDelayChangeMakesTheSpectrumAnew) {
    const double dwell = 1e-3;
    orl::InspectModel m;
    m.SetAcquisition(Record(LinePairs(64, 125.0, dwell), FidLayout::kComplexPairs, dwell));
    orl::dsp::ProcessingParams p = orl::dsp::DefaultProcessing(0.0);
    m.SetProcessing(p);
    m.UpdateSpectrum();
    ASSERT_FALSE(m.SpectrumDirty());
    for (const double gd : {67.984, 68.0, 0.5}) {
        SCOPED_TRACE(gd);
        p.groupDelayPoints = gd;
        m.SetProcessing(p);
        EXPECT_TRUE(m.SpectrumDirty());
        EXPECT_FALSE(m.FidDirty());
        const orl::InspectModel::Job job = m.PlanJob(nullptr, nullptr, m.Pairs(), m.Dwell(), p, true);
        EXPECT_FALSE(job.buildTime);
        EXPECT_TRUE(job.buildSpectrum);
        EXPECT_EQ(job.params.groupDelayPoints, gd);
        m.UpdateSpectrum();
        EXPECT_FALSE(m.SpectrumDirty());
        EXPECT_EQ(m.Processing().groupDelayPoints, gd);
    }
}

TEST(InspectModel, AutomaticPhase) {
    // A line turned by 60 degrees, 20 bins above the carrier: the phase
    // found turns it back there (as bins, and as the FID of such a line).
    const int n = 256;
    const double dwell = 1e-3;
    const double lineHz = 20.0 / (n * dwell);
    const auto thetaAtLine = [&](const orl::dsp::Phase& p) {
        return p.zeroDeg + p.firstDeg * lineHz * dwell;
    };
    const auto gap = [](double a, double b) { return std::abs(std::remainder(a - b, 360.0)); };
    {
        orl::InspectModel m;
        m.SetAcquisition(BinsRecord(LineBins(n, n / 2 + 20, 2.0, 60.0), dwell));
        m.SetPhase({12.0, 0.0});
        // The spectrum is made when it is asked for.
        ASSERT_TRUE(m.SpectrumDirty());
        const orl::dsp::Phase found = m.AutoPhase();
        EXPECT_FALSE(m.SpectrumDirty());
        EXPECT_LE(gap(thetaAtLine(found), -60.0), 1.0) << found.zeroDeg << " " << found.firstDeg;
        const orl::dsp::Phase direct = orl::dsp::AutoPhase(m.Spectrum());
        EXPECT_EQ(found.zeroDeg, direct.zeroDeg);
        EXPECT_EQ(found.firstDeg, direct.firstDeg);
        // Finding a phase does not set it.
        EXPECT_EQ(m.CurrentPhase().zeroDeg, 12.0);
    }
    {
        std::vector<double> v;
        const std::complex<double> turn = std::polar(1.0, 60.0 * std::numbers::pi / 180);
        for (int k = 0; k < n; ++k) {
            const std::complex<double> z =
                turn * std::polar(std::exp(-k / 40.0), 2 * std::numbers::pi * lineHz * k * dwell);
            v.push_back(z.real());
            v.push_back(z.imag());
        }
        orl::InspectModel m;
        m.SetAcquisition(Record(v, FidLayout::kComplexPairs, dwell));
        orl::dsp::ProcessingParams p;
        p.removeDcOffset = false;
        m.SetProcessing(p);
        const orl::dsp::Phase found = m.AutoPhase();
        EXPECT_LE(gap(thetaAtLine(found), -60.0), 3.0) << found.zeroDeg << " " << found.firstDeg;
    }
}

TEST(InspectModel, WindowCurveFollowsTheFidAndTheProcessing) {
    orl::InspectModel m;
    m.SetAcquisition(Record(LinePairs(500, 300.0, 1e-4), FidLayout::kComplexPairs, 1e-4));
    m.Update();
    // Not wanted: none made.
    EXPECT_TRUE(m.WindowCurve().empty());
    orl::dsp::ProcessingParams p;
    p.lineBroadeningHz = 20.0;
    m.SetProcessing(p);
    m.SetWindowCurveWanted(true);
    ASSERT_EQ(m.WindowCurve().size(), 500u);
    // exp(-pi * 20 * t) at the FID's largest magnitude (point 0: 1).
    EXPECT_NEAR(m.WindowCurve()[0], 1.0, 1e-15);
    EXPECT_NEAR(m.WindowCurve()[100], std::exp(-std::numbers::pi * 20.0 * 100 * 1e-4), 1e-12);
    const double* made = m.WindowCurve().data();
    m.SetWindowCurveWanted(true);  // nothing changed: the same curve
    EXPECT_EQ(m.WindowCurve().data(), made);
    // Another processing: stale until asked for again, then made anew.
    p.window = orl::dsp::WindowKind::kSine;
    m.SetProcessing(p);
    EXPECT_TRUE(m.WindowCurve().empty());
    m.SetWindowCurveWanted(true);
    ASSERT_EQ(m.WindowCurve().size(), 500u);
    EXPECT_NEAR(m.WindowCurve()[0], 0.0, 1e-15);
    // Another FID (dwell time): likewise.
    m.SetDwell(2e-4);
    m.Update();
    EXPECT_TRUE(m.WindowCurve().empty());
    m.SetWindowCurveWanted(true);
    EXPECT_EQ(m.WindowCurve().size(), 500u);
    // A processing the chain refuses: none, and no error.
    p.window = orl::dsp::WindowKind::kSine;
    p.sineShiftDeg = 100.0;
    m.SetProcessing(p);
    m.SetWindowCurveWanted(true);
    EXPECT_TRUE(m.WindowCurve().empty());
    p.sineShiftDeg = 10.0;
    m.SetProcessing(p);
    m.SetWindowCurveWanted(true);
    EXPECT_EQ(m.WindowCurve().size(), 500u);
    // Released with the rest, and no longer wanted: gone.
    m.ReleaseDerived();
    EXPECT_TRUE(m.WindowCurve().empty());
    m.Update();
    m.SetWindowCurveWanted(true);
    EXPECT_EQ(m.WindowCurve().size(), 500u);
    m.SetWindowCurveWanted(false);
    EXPECT_TRUE(m.WindowCurve().empty());
    // Spectrum bins have no FID to window.
    m.SetAcquisition(BinsRecord(LineBins(64, 20, 2.0, 0.0), 1e-3));
    m.Update();
    m.SetWindowCurveWanted(true);
    EXPECT_TRUE(m.WindowCurve().empty());
}

}  // namespace
