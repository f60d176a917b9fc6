/*
 * Pins down the numeric rules of core/arith.h where the 32-bit integer, double and extended ranges
 * end. Accepted values stand beside neighbours that throw, so a limit moved by one step shows up.
 * The L suffix on the literals matters: some inputs differ from a whole number by less than a
 * double can hold, and others lie outside the range of double altogether.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/arith.h"

using namespace orl;

TEST(IRound, HalvesGoAwayFromZero) {
    struct Case { Real x; std::int32_t want; };
    const Case cases[] = {
        {2.5L, 3}, {-2.5L, -3}, {0.5L, 1}, {-0.5L, -1}, {0.49L, 0}, {-0.0L, 0}, {-0.49L, 0},
        {46.5L, 47}, {133.5L, 134}, {63.5L, 64}, {2147483647.4L, 2147483647},
        {-2147483648.4L, -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(IRound(c.x), c.want) << static_cast<double>(c.x);
}

TEST(IRound, OutOfRangeOrNaNIsInvalidOperation) {
    // The range applies to the rounded result: 2147483647.4 still gives 2147483647, while
    // 2147483647.5 would become 2147483648, one too many.
    for (Real x : {2147483647.5L, -2147483648.5L, 1e300L, -1e300L,
                   std::numeric_limits<Real>::quiet_NaN(), std::numeric_limits<Real>::infinity()})
        EXPECT_THROW(IRound(x), InvalidOpError) << static_cast<double>(x);
}

TEST(Trunc, DropsFractionTowardZero) {
    EXPECT_EQ(Trunc(2.9L), 2);
    EXPECT_EQ(Trunc(-2.9L), -2);
    EXPECT_EQ(Trunc(2147483647.9L), 2147483647);
    EXPECT_EQ(Trunc(-2147483648.9L), -2147483647 - 1);
    // Whatever lies strictly between -2147483649 and 2147483648 fits once its fraction is gone, so
    // these two are the first whole numbers that throw.
    EXPECT_THROW(Trunc(2147483648.0L), InvalidOpError);
    EXPECT_THROW(Trunc(-2147483649.0L), InvalidOpError);
    EXPECT_THROW(Trunc(std::nanl("")), InvalidOpError);
    // Extended values that round to a whole double still truncate as
    // extended values: just below 3, just above -3, just below the top.
    EXPECT_EQ(Trunc(3.0L - 0x1p-60L), 2);
    EXPECT_EQ(Trunc(-3.0L + 0x1p-60L), -2);
    EXPECT_EQ(Trunc(2147483648.0L - 0x1p-30L), 2147483647);
    EXPECT_EQ(Trunc(-2147483649.0L + 0x1p-30L), -2147483647 - 1);
    EXPECT_EQ(Trunc(-0.0L), 0);
    // As a double this literal would already be 1 and truncate to 1.
    EXPECT_EQ(Trunc(0.99999999999999999L), 0);
}

TEST(CheckedInt, OverflowRaises) {
    EXPECT_EQ(CheckedAdd(2147483646, 1), 2147483647);
    EXPECT_THROW(CheckedAdd(2147483647, 1), IntOverflowError);
    EXPECT_THROW(CheckedSub(-2147483647 - 1, 1), IntOverflowError);
    EXPECT_EQ(CheckedMul(46340, 46340), 2147395600);
    // 46341 squared is 2147488281, just past 2147483647; 46340 is the largest factor whose square
    // fits.
    EXPECT_THROW(CheckedMul(46341, 46341), IntOverflowError);
}

TEST(RealDivision, RaisesTheRealErrors) {
    EXPECT_EQ(FDiv(1.0L, 4.0L), 0.25L);
    EXPECT_THROW(FDiv(0.0L, 0.0L), InvalidOpError);
    EXPECT_THROW(FDiv(1.0L, 0.0L), ZeroDivideError);
    EXPECT_THROW(FDiv(-1.0L, -0.0L), ZeroDivideError);
    EXPECT_THROW(FDiv(std::numeric_limits<Real>::max(), 0.5L), OverflowError);
    EXPECT_THROW(FDiv(std::nanl(""), 1.0L), InvalidOpError);
}

// An infinity never passes a multiplication: with a zero it is an invalid
// operation, otherwise an overflow, as for a product of finite operands that
// leaves the range.
TEST(RealMultiplication, RaisesTheRealErrors) {
    EXPECT_EQ(FMul(3.0L, -0.5L), -1.5L);
    // -0.0 and 0.0 compare equal, so only the sign bit shows that the zero kept its sign.
    EXPECT_TRUE(std::signbit(FMul(-2.0L, 0.0L)));
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real max = std::numeric_limits<Real>::max();
    struct Case { Real a, b; ErrorRole role; };
    // 1e-4000 is nonzero in extended precision but would be 0 as a double, turning the last case
    // into infinity times zero, which has the other role.
    const Case cases[] = {
        {0.0L, inf, ErrorRole::InvalidOp},  {-inf, 0.0L, ErrorRole::InvalidOp},
        {nan, 1.0L, ErrorRole::InvalidOp},  {0.0L, nan, ErrorRole::InvalidOp},
        {max, 2.0L, ErrorRole::Overflow},   {-max, max, ErrorRole::Overflow},
        {inf, 2.0L, ErrorRole::Overflow},   {-1.0L, inf, ErrorRole::Overflow},
        {-inf, -inf, ErrorRole::Overflow},  {inf, 1e-4000L, ErrorRole::Overflow},
    };
    for (const auto& c : cases) {
        try {
            FMul(c.a, c.b);
            ADD_FAILURE() << static_cast<double>(c.a) << " x " << static_cast<double>(c.b);
        } catch (const Error& e) {
            EXPECT_EQ(e.role(), c.role) << static_cast<double>(c.a) << " x " << static_cast<double>(c.b);
        }
    }
}

TEST(StoreDouble, OverflowBeyondDoubleRange) {
    EXPECT_EQ(StoreDouble(1.5L), 1.5);
    // 1e309 is finite as an extended value but above the largest double, about 1.8e308. Too small
    // a value is no error: 1e-400 is stored as 0.
    EXPECT_THROW(StoreDouble(1e309L), OverflowError);
    EXPECT_THROW(StoreDouble(-1e309L), OverflowError);
    EXPECT_EQ(StoreDouble(1e-400L), 0.0);
}

TEST(ExtendedPrecision, DecimalConstantsAreExtended) {
    // 3120 / 96 * 2.54 / 1.3 is exactly 63.5 in decimal; only extended
    // precision with extended constants lands on the half that rounds up.
    const Real d = 3120.0L / 96 * 2.54L / 1.3L;
    // 32.5 * 2.54 = 82.55 and 82.55 / 1.3 = 63.5; a quotient one step lower would round to 63.
    EXPECT_EQ(IRound(d), 64);
}
