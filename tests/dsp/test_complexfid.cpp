// The complex points made of raw values: both layouts, and the inputs that
// make no FID.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/dsperror.h"

namespace {

using orl::dsp::ComplexFid;
using orl::dsp::DspError;
using orl::dsp::FidLayout;

// The message of the DspError that fn raises ("" when it raises none).
template <typename F>
std::string ErrorOf(F&& fn) {
    try {
        // Any other exception type passes through and fails the calling test.
        fn();
    } catch (const DspError& e) {
        return e.what();
    }
    return "";
}

TEST(ComplexFidLayout, PairsAndAsLoaded) {
    // The same six values make three points when read as pairs and six real points when taken as
    // loaded.
    const std::vector<double> raw = {1, 2, 3, 4, 5, 6};
    const ComplexFid pairs = ComplexFid::FromValues(raw, FidLayout::kComplexPairs, 1e-3);
    EXPECT_EQ(pairs.re(), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(pairs.im(), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(pairs.TimeOf(2), 2e-3);
    const ComplexFid loaded = ComplexFid::FromValues(raw, FidLayout::kAsLoaded, 1e-3);
    EXPECT_EQ(loaded.re(), raw);
    EXPECT_EQ(loaded.im(), std::vector<double>(6, 0.0));

    std::vector<double> mag;
    // 3-4-5 and 5-12-13 triangles, so the magnitudes are whole numbers and can be compared
    // exactly.
    ComplexFid(std::vector<double>{3, -5}, std::vector<double>{4, 12}, 1.0).Magnitude(mag);
    EXPECT_EQ(mag, (std::vector<double>{5, 13}));
}

TEST(ComplexFidLayout, RefusesInconsistentInput) {
    // Three values can't form pairs but are fine as loaded, so in the loop below the dwell time
    // alone is at fault.
    const std::vector<double> odd = {1, 2, 3};
    EXPECT_EQ(ErrorOf([&] { ComplexFid::FromValues(odd, FidLayout::kComplexPairs, 1e-3); }),
              "Complex pairs need an even number of values, not 3.");
    // NaN compares false with everything, so a plain test for dwell <= 0 would let it pass.
    for (double dwell : {0.0, -1e-3, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_NE(ErrorOf([&] { ComplexFid::FromValues(odd, FidLayout::kAsLoaded, dwell); }), "");
    }
    // Two real parts against one imaginary part: the lengths must match.
    EXPECT_NE(ErrorOf([&] { ComplexFid({1, 2}, {1}, 1e-3); }), "");
}

}  // namespace
