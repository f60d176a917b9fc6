/*
 * Checks conversions between numbers and text: fixed-width exponent fields, 15-digit decimals,
 * general text, integers and strict parsing of reals. Most tests run a table of inputs through one
 * function and compare the results exactly; the decimal test instead compares generated values
 * with digits rounded by hand from printf output. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "core/numtext.h"

using namespace orl;

// A field has 23 characters: a sign column (space or minus), 15 digits with a point, E and a
// signed four-digit exponent. The minus follows the sign bit, so -0.0L keeps it. The 1e-4000L case
// needs a long double with more exponent range than double.
TEST(RealField, Examples) {
    struct Case { long double v; const char* field; };
    const Case cases[] = {
        {0.0L, " 0.00000000000000E+0000"},
        {1.5L, " 1.50000000000000E+0000"},
        {100.5L, " 1.00500000000000E+0002"},
        {-3.0L, "-3.00000000000000E+0000"},
        {-0.000123, "-1.23000000000000E-0004"},
        {1234.5678, " 1.23456780000000E+0003"},
        {0.00002, " 2.00000000000000E-0005"},
        {9.99999999999999999L, " 1.00000000000000E+0001"},
        {-0.0L, "-0.00000000000000E+0000"},
        {1e308, " 1.00000000000000E+0308"},
        {4.9406564584124654e-324, " 4.94065645841247E-0324"},
        {1e-4000L, " 1.00000000000000E-4000"},
        // an exact tie at the 16th digit rounds up
        {1000000000000005.0L, " 1.00000000000001E+0015"},
        {999999999999999.5L, " 1.00000000000000E+0015"},
    };
    for (const auto& c : cases) EXPECT_EQ(RealField(c.v), c.field) << static_cast<double>(c.v);
}

// The fast scaling path must agree with the exact decimal expansion.
TEST(Decimal15, AgreesWithExactExpansion) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> ex(-20, 40);
    for (int n = 0; n < 200000; ++n) {
        long double v = mant(rng) * std::pow(10.0L, ex(rng));
        // One value in three is a multiple of 2e-05 (n = 3 gives 6e-05), the next is cut to double
        // precision, and the third keeps the long double product.
        if (n % 3 == 0) v = static_cast<long double>(n) * 2e-05;  // time column
        if (n % 3 == 1) v = static_cast<double>(v);
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.60Le", v);
        std::string digs;
        const char* p = buf;
        for (; *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') digs += *p;
        // printf puts one digit before the point, exp10 counts from before the first digit: 1.5
        // prints as e+00 and is expected with exp10 1.
        int e = std::atoi(p + 1) + 1;
        // round half up at the 15th digit
        std::string want = digs.substr(0, 15);
        if (digs[15] >= '5') {
            int i = 14;
            while (i >= 0 && want[i] == '9') want[i--] = '0';
            // i falls below 0 only when all 15 digits were nines. They are zeros by now, so a
            // leading 1 and a higher exponent complete the carry.
            if (i < 0) { want[0] = '1'; ++e; } else ++want[i];
        }
        const Decimal15 d = ToDecimal15(v);
        if (d.zero) continue;
        ASSERT_EQ(std::string(d.digits, 15), want) << buf;
        ASSERT_EQ(d.exp10, e) << buf;
    }
}

// Exponent form begins at 1E15 and below 0.0001; trailing zeros are dropped.
TEST(FloatToStrG15, GeneralText) {
    struct Case { long double v; const char* text; };
    const Case cases[] = {
        {0.0L, "0"}, {42, "42"}, {-5, "-5"}, {100, "100"}, {123456, "123456"}, {-100, "-100"},
        {1234.5L, "1234.5"}, {0.5L, "0.5"}, {0.0001, "0.0001"}, {0.00009, "9E-5"},
        {999999999999999.0L, "999999999999999"}, {1e15L, "1E15"}, {523, "523"},
        {1.5e-10, "1.5E-10"}, {-2.5e20, "-2.5E20"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrG15(c.v), c.text) << static_cast<double>(c.v);
    EXPECT_EQ(FloatToStrG15(1234.5L, ','), "1234,5");
}

TEST(IntToStr, Texts) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-4), "-4");
    // The literal 2147483648 does not fit an int, so the minimum is written as a difference.
    EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStr(2147483647), "2147483647");
}

TEST(ParseFiniteReal, AcceptsPlainAndExponentForms) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"0", 0.0}, {"-0", -0.0}, {"20", 20.0}, {"-1.25", -1.25}, {".5", 0.5}, {"5.", 5.0},
        {"1e-06", 1e-6}, {"2.5E3", 2500.0}, {"1e+2", 100.0}, {"0.1", 0.1},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"00012", 12.0},
    };
    for (const auto& c : cases) {
        double v = 99.0;
        ASSERT_TRUE(ParseFiniteReal(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // -0.0 equals 0.0, so only the sign bit shows that "-0" kept its minus.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
}

TEST(ParseFiniteReal, RefusesAnythingElseAndKeepsTheValue) {
    const std::string_view refused[] = {
        "", " ", " 1", "1 ", "+1", "1,5", "1.5x", "0x10", "1e", "e5", "-", ".", "inf", "-inf",
        "infinity", "nan", "NaN", "1e309", "-1e400", std::string_view("1\0", 2), "1..2",
    };
    for (const std::string_view text : refused) {
        double v = 7.0;
        EXPECT_FALSE(ParseFiniteReal(text, v)) << '"' << text << '"';
        EXPECT_EQ(v, 7.0) << '"' << text << '"';
    }
    // Only the given part of a longer buffer is read.
    double v = 0.0;
    ASSERT_TRUE(ParseFiniteReal(std::string_view("12345", 2), v));
    EXPECT_EQ(v, 12.0);
}
