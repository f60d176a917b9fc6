#include "data/dwconvert.h"

#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/errors.h"

namespace orl {
namespace {

struct Rounding {
    const char* text;
    double seconds;
};

// Expected results checked with exact rational arithmetic: the text rounded
// to a 64-bit mantissa, then to a double; that double times the 64-bit
// mantissa value nearest 1e-6, rounded to 64 bits, then once more to double.
TEST(MicrosecondsToSeconds, RoundsLikeTheExtendedProduct) {
    const Rounding cases[] = {
        {"20", 0x1.4f8b588e368f1p-16},    // 2e-05, not 1.9999999999999998e-05
        {"12.5", 0x1.a36e2eb1c432dp-17},  // 1.25e-05
        {"4.0", 0x1.0c6f7a0b5ed8dp-18},   // 4e-06
        {"-4", -0x1.0c6f7a0b5ed8dp-18},
        {"50", 0x1.a36e2eb1c432dp-15},    // 5e-05
        // The extended product lies exactly halfway between two doubles and
        // rounds to the even one above; 139.3 / 1e6 in double gives the one
        // below (0x1.24221e37f96b9p-13).
        {"139.3", 0x1.24221e37f96bap-13},
        {"0", 0.0},
        {".", 0.0},
    };
    for (const Rounding& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MicrosecondsToSeconds(c.text, '.'), c.seconds);
    }
    EXPECT_NE(MicrosecondsToSeconds("139.3", '.'), 139.3 / 1e6);
    EXPECT_NE(MicrosecondsToSeconds("20", '.'), 20.0 * 1e-6);
}

struct Accepted {
    const char* text;
    char sep;
    double seconds;
};

TEST(MicrosecondsToSeconds, AcceptsTheNumberSyntax) {
    const Accepted cases[] = {
        {"20.0", '.', 0x1.4f8b588e368f1p-16},
        {"4,0", ',', 0x1.0c6f7a0b5ed8dp-18},
        {"20,0", ',', 0x1.4f8b588e368f1p-16},
        {"  4.0", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"4.0   ", '.', 0x1.0c6f7a0b5ed8dp-18},
        {" +4 ", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"4.", '.', 0x1.0c6f7a0b5ed8dp-18},
        {".5", '.', 5e-7},
        {"-.", '.', 0.0},
        {",", ',', 0.0},
        {"4e0", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"0.4E+1", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"40e-1", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"4e", '.', 0x1.0c6f7a0b5ed8dp-18},   // exponent without digits counts as 0
        {"4E+", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"4.e- ", '.', 0x1.0c6f7a0b5ed8dp-18},
        {".e5", '.', 0.0},
        {"0004.000", '.', 0x1.0c6f7a0b5ed8dp-18},
        {"1e6", '.', 1.0},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' sep " + c.sep);
        EXPECT_EQ(MicrosecondsToSeconds(c.text, c.sep), c.seconds);
    }
    EXPECT_TRUE(std::signbit(MicrosecondsToSeconds("-0", '.')));
}

struct Rejected {
    const char* text;
    char sep;
};

TEST(MicrosecondsToSeconds, RejectsOtherText) {
    const Rejected cases[] = {
        {"4.0", ','},  {"20.0", ','}, {"4,0", '.'},  {"", '.'},     {"   ", '.'},
        {"+", '.'},    {"-", '.'},    {"e5", '.'},   {"abc", '.'},  {"\t4", '.'},
        {"4\t", '.'},  {"4 0", '.'},  {"4..0", '.'}, {"4.0.", '.'}, {"+-4", '.'},
        {"- 4", '.'},  {"4e5e", '.'}, {"4e 5", '.'}, {"0x10", '.'}, {"1,5", '.'},
        {"inf", '.'},  {"nan", '.'},  {"4µ", '.'},   {"$10", '.'},  {"4\n", '.'},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' sep " + c.sep);
        EXPECT_THROW(MicrosecondsToSeconds(c.text, c.sep), ConvertError);
    }
    EXPECT_THROW(MicrosecondsToSeconds(std::string("4\0", 2), '.'), ConvertError);
}

TEST(MicrosecondsToSeconds, ConversionErrorQuotesTheWholeText) {
    try {
        MicrosecondsToSeconds("abc", '.');
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' は浮動小数点数ではありません");
    }
    try {
        MicrosecondsToSeconds(" 4.0 x ", '.');
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "' 4.0 x ' は浮動小数点数ではありません");
    }
}

TEST(MicrosecondsToSeconds, OverflowAndUnderflow) {
    // Beyond the double range, whether or not within the extended range.
    for (const char* text : {"1e309", "-1e309", "1e5000", "1e99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(MicrosecondsToSeconds(text, '.'), OverflowError);
    }
    // The largest double still converts.
    EXPECT_DOUBLE_EQ(MicrosecondsToSeconds("1.7976931348623157e308", '.'), 1.7976931348623157e302);
    // Too small for any double: 0, no error.
    for (const char* text : {"1e-400", "-1e-400", "1e-5000", "1e-99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MicrosecondsToSeconds(text, '.'), 0.0);
    }
    EXPECT_EQ(MicrosecondsToSeconds("0e99999", '.'), 0.0);
}

// A German locale compiled with localedef into a scratch directory, for a
// system that has none installed (the locale sources come with the Debian
// package "locales"). Compiled once per run, removed at exit.
struct CompiledCommaLocale {
    std::filesystem::path dir;
    CompiledCommaLocale() {
        char pattern[] = "/tmp/orl-locale-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir = pattern;
        const std::string command = "localedef -c -i de_DE -f UTF-8 '" +
                                    (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    ~CompiledCommaLocale() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    static const CompiledCommaLocale& Get() {
        static const CompiledCommaLocale compiled;
        return compiled;
    }
};

// The conversion reads digits the same whatever LC_NUMERIC says; only the
// separator passed in counts.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "ru_RU.UTF-8", "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                                 "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) return;
        }
        const CompiledCommaLocale& compiled = CompiledCommaLocale::Get();
        ASSERT_FALSE(compiled.dir.empty()) << "no scratch directory for the locale";
        ::setenv("LOCPATH", compiled.dir.c_str(), 1);
        locPathSet_ = true;
        ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
            << "no locale with a decimal comma: localedef -i de_DE -f UTF-8 failed "
               "(Debian package \"locales\" missing?)";
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (locPathSet_) ::unsetenv("LOCPATH");
    }
    std::string saved_;
    bool locPathSet_ = false;
};

TEST_F(CommaLocale, SeparatorComesFromTheLocale) {
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
    EXPECT_EQ(MicrosecondsToSeconds("4,0"), 0x1.0c6f7a0b5ed8dp-18);
    EXPECT_THROW(MicrosecondsToSeconds("4.0"), ConvertError);
    EXPECT_EQ(MicrosecondsToSeconds("139,3"), 0x1.24221e37f96bap-13);
}

TEST(LocaleDecimalSeparator, FullStopUnderTheCLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(LocaleDecimalSeparator(), '.');
    EXPECT_EQ(MicrosecondsToSeconds("20.0"), 0x1.4f8b588e368f1p-16);
    EXPECT_THROW(MicrosecondsToSeconds("4,0"), ConvertError);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace orl
