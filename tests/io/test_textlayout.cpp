// The text reader's layouts: headers, comments, three columns, separators and
// decimal commas, found by the reader or given by the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/textreader.h"

namespace {

using orl::io::ReadError;
using orl::io::TextData;
using orl::io::TextLayout;
using Sep = orl::io::TextSeparator;

constexpr Sep kAuto = Sep::kAuto;

// Gives the message of the ReadError, or an empty string when the text parses. An expected message
// is never empty here, so a text that is wrongly accepted shows up as a mismatch. An exception of
// another type is not caught and fails the test.
std::string ErrorOf(const std::string& text, Sep sep) {
    try {
        orl::io::ParseText(text, "t.txt", TextLayout{sep});
    } catch (const ReadError& e) {
        return e.what();
    }
    return "";
}

TEST(TextLayout, ReadsEachLayout) {
    struct Case {
        const char* what;
        std::string text;
        // With kAuto the description must end its layout in "(detected)", with a given separator
        // in "(as chosen)", so this field also decides the wording expected below.
        Sep wanted;
        std::vector<double> values;
        std::string description;
        // Left out by the two-column cases, which have no time column, and by the three-column
        // case with a single line, where there is no step to measure. Both expect 0.
        double dwell = 0.0;
    };
    // In the three-column cases t is dropped from the values and only its step is kept: times 0,
    // 1e-4 and 2e-4 give a dwell of 1e-4, and "0" and "0,25" with decimal commas give 0.25. In the
    // last case the 70000 blanks are more than 64 KiB (65536 bytes), so "3 4" lies far behind the
    // lines that settle the separator, yet must still be read with it.
    const Case cases[] = {
        {"blanks", "1 2\n3 4\n", kAuto, {1, 2, 3, 4}, "2 columns (re, im), separated by whitespace (detected)"},
        {"tabs", "1\t2\n3\t4\n", kAuto, {1, 2, 3, 4}, "2 columns (re, im), separated by tabs (detected)"},
        {"commas", "1,2\n3, 4\n", kAuto, {1, 2, 3, 4}, "2 columns (re, im), separated by commas (detected)"},
        {"blanks and commas mixed, as always", "1\t2\n3,4\n5 6\n", kAuto, {1, 2, 3, 4, 5, 6},
         "2 columns (re, im), separated by commas (detected)"},
        {"semicolons", "1.5;2\n3;-4e1\n", kAuto, {1.5, 2, 3, -40},
         "2 columns (re, im), separated by semicolons (detected)"},
        {"semicolons with decimal commas", "1,5;2,5\n-3;4,25\n", kAuto, {1.5, 2.5, -3, 4.25},
         "2 columns (re, im), separated by semicolons, decimal comma (detected)"},
        {"semicolons without decimal marks read with points", "1;2\n3;4\n", kAuto, {1, 2, 3, 4},
         "2 columns (re, im), separated by semicolons (detected)"},
        {"comment lines anywhere", "# made by hand\n1 2\n  # halfway\n3 4\n#\n", kAuto, {1, 2, 3, 4},
         "2 columns (re, im), separated by whitespace (detected)"},
        {"a header", "re im\n1 2\n", kAuto, {1, 2},
         "2 columns (re, im), separated by whitespace (detected); header: re, im"},
        {"comments, then a header, then blank lines", "#x\n\ntime,re,im\n\n0,1,2\n0.5,3,4\n", kAuto, {1, 2, 3, 4},
         "3 columns (t, re, im), separated by commas (detected); header: time, re, im", 0.5},
        {"three columns with an even t", "0 1 2\n1e-4 3 4\n2e-4 5 6\n", kAuto, {1, 2, 3, 4, 5, 6},
         "3 columns (t, re, im), separated by whitespace (detected)", 1e-4},
        {"three columns, semicolons, decimal commas, a header", "t/s;re;im\r\n0;1,5;2\r\n0,25;3;4\r\n", kAuto,
         {1.5, 2, 3, 4}, "3 columns (t, re, im), separated by semicolons, decimal comma (detected); header: t/s, re, im",
         0.25},
        {"one line of three columns: no dwell time", "5 1 2\n", kAuto, {1, 2},
         "3 columns (t, re, im), separated by whitespace (detected)"},
        {"forced tab keeps blanks inside a line's fields apart", "1 \t 2\n", Sep::kTab, {1, 2},
         "2 columns (re, im), separated by tabs (as chosen)"},
        {"forced comma", "1 ,2\n", Sep::kComma, {1, 2}, "2 columns (re, im), separated by commas (as chosen)"},
        {"forced whitespace", "1 2\n3\t4\n", Sep::kWhitespace, {1, 2, 3, 4},
         "2 columns (re, im), separated by whitespace (as chosen)"},
        {"forced semicolon finds the decimal comma", "1,5;2\n", Sep::kSemicolon, {1.5, 2},
         "2 columns (re, im), separated by semicolons, decimal comma (as chosen)"},
        {"the separator is chosen from the first lines only", "1 2\n" + std::string(70000, ' ') + "\n3 4\n", kAuto,
         {1, 2, 3, 4}, "2 columns (re, im), separated by whitespace (detected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the macro so that the checks below can use the result. An unexpected
        // throw ends the whole test at the ASSERT, instead of comparing an empty TextData.
        TextData d;
        ASSERT_NO_THROW(d = orl::io::ParseText(c.text, "t.txt", TextLayout{c.wanted}));
        // Values are compared exactly, since each must be the double nearest to its decimal text.
        // The dwell time is computed from differences of t, so it gets the few units of rounding
        // that EXPECT_DOUBLE_EQ allows.
        EXPECT_EQ(d.values, c.values);
        EXPECT_EQ(orl::io::DescribeTextLayout(d), c.description);
        EXPECT_DOUBLE_EQ(d.dwellSeconds, c.dwell);
        EXPECT_TRUE(d.warnings.empty());
    }
}

// Times 0, 1 and 3 have the steps 1 and 2, so the mean is 3 / 2 = 1.5 s and each step is a third
// away from it. Uneven times are no error: all three pairs are still returned, with one warning.
TEST(TextLayout, UnevenTimeColumnWarnsAndTakesTheMeanStep) {
    const TextData d = orl::io::ParseText("0 1 1\n1 2 2\n3 3 3\n", "t.txt");
    EXPECT_EQ(d.values, (std::vector<double>{1, 1, 2, 2, 3, 3}));
    EXPECT_DOUBLE_EQ(d.dwellSeconds, 1.5);
    EXPECT_EQ(d.warnings, (std::vector<std::string>{"The time column is not evenly spaced (steps from 1 to 2 s); its "
                                                    "mean step 1.5 s is taken as the dwell time."}));
    // Steps within 1 % of the mean are even; t printed with two digits for a
    // step of 33.3 us is 2 % off.
    EXPECT_EQ(orl::io::ParseText("0 1 1\n0.000033 2 2\n0.000067 3 3\n0.0001 4 4\n", "t.txt").warnings.size(), 1u);
    // The steps are 1.004 and 0.996 around a mean of 1, so 0.4 % off and silent. In the text
    // before, they are 33, 34 and 33 us around 33.3 us, and the 34 is what goes over the limit.
    EXPECT_TRUE(orl::io::ParseText("0 1 1\n1.004 2 2\n2 3 3\n", "t.txt").warnings.empty());
}

TEST(TextLayout, ErrorsNameFileAndLine) {
    struct Case {
        std::string text;
        Sep wanted;
        // The whole message, with the file name "t.txt" that ErrorOf passes in. Line numbers start
        // at 1 and count header lines too.
        std::string message;
    };
    // The first line of names or numbers fixes how many columns later lines need, so the header "t
    // re im" makes "1 2" one number short. A header has two or three names: one name, four names,
    // or a name beside a number is read as data and fails. For "1.5;2,5" the comma is taken as the
    // separator, which leaves '1.5;2' as the first field. With a semicolon given, "1,5;2" settles
    // on decimal commas, and '3.5' on the next line is then refused.
    const Case cases[] = {
        // Wrong counts further on.
        {"0 1 2\n1 3 4\n2 5\n", kAuto, "t.txt: line 3: only two numbers, three expected"},
        {"0 1 2\n1 3 4 5\n", kAuto, "t.txt: line 2: a fourth value '5', three numbers expected"},
        {"1,2\n3,4\n5\n", kAuto, "t.txt: line 3: only one number, two expected"},
        {"1;2\n3;4;5\n", kAuto, "t.txt: line 2: a third value '5', two numbers expected"},
        {"t re im\n1 2\n", kAuto, "t.txt: line 2: only two numbers, three expected"},
        {"1 2 3 4\n", kAuto, "t.txt: line 1: a fourth value '4', two or three numbers expected"},
        // The t column must increase.
        {"0 1 2\n1 3 4\n1 5 6\n", kAuto, "t.txt: line 3: the time 1 is not after the time before it (1)"},
        {"0.3 1 2\n0.2 3 4\n", kAuto, "t.txt: line 2: the time 0.2 is not after the time before it (0.3)"},
        // Headers are names, on the first line only.
        {"re\n1 2\n", kAuto, "t.txt: line 1: 're' is not a number"},
        {"a b c d\n1 2\n", kAuto, "t.txt: line 1: 'a' is not a number"},
        {"re 5\n1 2\n", kAuto, "t.txt: line 1: 're' is not a number"},
        {"1 2\nre im\n", kAuto, "t.txt: line 2: 're' is not a number"},
        {"re im\n", kAuto, "t.txt: no numbers in the file"},
        {"# only a comment\n", kAuto, "t.txt: no numbers in the file"},
        // Decimal commas: with semicolons only, and not mixed with points.
        {"1,5 2,5\n", kAuto, "t.txt: line 1: a fourth value '5', two or three numbers expected"},
        {"1.5;2,5\n", kAuto, "t.txt: line 1: '1.5;2' is not a number"},
        {"1,5;2\n3.5;4\n", Sep::kSemicolon, "t.txt: line 2: '3.5' is not a number"},
        // A separator given is a separator: empty fields, blanks inside.
        {"1,,2\n", Sep::kComma, "t.txt: line 1: an empty field, a number expected"},
        // Control bytes in a quoted field are shown, not passed on (a NUL
        // would cut the message short).
        {std::string("1;2\x01\0x\x7f\n", 8), Sep::kSemicolon, "t.txt: line 1: '2\\x01\\x00x\\x7f' is not a number"},
        {"1,2,\n", Sep::kComma, "t.txt: line 1: an empty field, a number expected"},
        {"1 2\n", Sep::kComma, "t.txt: line 1: '1 2' is not a number"},
        {"1,2\n", Sep::kWhitespace, "t.txt: line 1: '1,2' is not a number"},
        {"1 2\n", Sep::kTab, "t.txt: line 1: '1 2' is not a number"},
        {"1 2\n", Sep::kSemicolon, "t.txt: line 1: '1 2' is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(c.text, c.wanted), c.message);
    }
}

// Adds nothing to the base fixture; its name groups the tests that need a real file on disk.
class TextLayoutFile : public orltest::TempDirTest {};

// Goes through Open, so it covers the choice of format as well as the parsing, and checks that the
// layout found reaches the Acquisition. The times "0" and "0,001" give the dwell of 0.001 s.
TEST_F(TextLayoutFile, OpenMakesTheRecordAndTakesAGivenSeparator) {
    const std::string path = Write("fid.csv", "# exported\ntime;re;im\n0;1,5;2\n0,001;3;4\n");
    const orl::io::Acquisition a = orl::io::Open(path);
    EXPECT_EQ(a.values, (std::vector<double>{1.5, 2, 3, 4}));
    EXPECT_EQ(a.formatName, "three-column text (t, re, im)");
    EXPECT_EQ(a.layoutDescription,
              "3 columns (t, re, im), separated by semicolons, decimal comma (detected); header: time, re, im");
    EXPECT_DOUBLE_EQ(a.dwellSeconds, 0.001);
    EXPECT_TRUE(a.warnings.empty());

    // A separator given overrides the one the reader would find, and a file
    // that no format claims is read as text, with the text reader's message.
    const std::string csv = Write("pairs.txt", "1,2\n3,4\n");
    // The empty braces value-initialise the middle argument, only so that the layout after it can
    // be given.
    const orl::io::Acquisition b = orl::io::Open(csv, {}, TextLayout{Sep::kComma});
    EXPECT_EQ(b.values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(b.formatName, "two-column text");
    EXPECT_EQ(b.layoutDescription, "2 columns (re, im), separated by commas (as chosen)");
    // Like ErrorOf, but through Open and a file on disk, so that messages made while choosing the
    // format are seen too. It returns an empty string when nothing is thrown.
    const auto openError = [](const std::string& p, Sep sep) {
        try {
            orl::io::Open(p, {}, TextLayout{sep});
        } catch (const ReadError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The same file that was just read with commas: with whitespace forced, "1,2" stays one field
    // and is refused, which shows that the choice is not quietly replaced by detection.
    EXPECT_EQ(openError(csv, Sep::kWhitespace), csv + ": line 1: '1,2' is not a number");
    const std::string odd = Write("odd.txt", "{1;2}\n");
    // With automatic detection no format accepts "{1;2}", and the error lists the formats tried.
    // With a separator given, the same file goes to the text reader, which splits it at the
    // semicolon and names the field '{1'.
    EXPECT_EQ(openError(odd, Sep::kAuto),
              odd + ": not a data file this program reads (tried: Bruker zip, JCAMP-DX, JEOL Delta, two-column text)");
    EXPECT_EQ(openError(odd, Sep::kSemicolon), odd + ": line 1: '{1' is not a number");
}

}  // namespace
