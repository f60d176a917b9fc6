// The inspect model on its own, fed with records as the readers make them:
// layouts, odd value counts, dwell times from the record, phase and
// processing changes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/phase.h"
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
    for (std::size_t j = 0; j < s.count; ++j) {
        ASSERT_EQ(s.re[j], re[j]) << j;
        ASSERT_EQ(s.im[j], im[j]) << j;
    }
    // A phase change now re-phases the new spectrum.
    m.SetPhase({-30.0, 10.0});
    orl::dsp::ApplyPhase(m.Spectrum(), {-30.0, 10.0}, re, im);
    for (std::size_t j = 0; j < s.count; ++j) ASSERT_EQ(m.SpectrumArrays().re[j], re[j]) << j;
}

}  // namespace
