// Open: the format chosen by content, the record it fills, and the messages
// for files that no format reads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "dsp/workcontrol.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/textreader.h"

namespace {

using orl::io::Acquisition;
using orl::io::ReadError;

class OpenTest : public orltest::TempDirTest {
protected:
    // The values read, or "error: " and the message without the path.
    std::string Outcome(const std::string& content) {
        // The same name for every content, so the extension cannot help in choosing the reader.
        const std::string path = Write("data.txt", content);
        try {
            std::string text;
            // std::to_string prints six decimals and each value is followed by a blank, hence
            // "1.000000 2.000000 " with a blank at the end.
            for (double v : orl::io::Open(path).values) text += std::to_string(v) + " ";
            return text;
        } catch (const ReadError& e) {
            const std::string m = e.what();
            // Every message must begin with the path; the next line cuts it and the two characters
            // behind it.
            EXPECT_EQ(m.rfind(path + ": ", 0), 0u) << m;
            return "error: " + m.substr(path.size() + 2);
        }
    }
};

TEST_F(OpenTest, TwoColumnTextMakesItsRecord) {
    const std::string path = Write("run1.dat", "1 2\r\n3 4\r\n");
    const Acquisition a = orl::io::Open(path);
    // Each row is one complex point, its two columns stored one after the other; the CRLF line
    // ends leave no trace.
    EXPECT_EQ(a.values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
    EXPECT_EQ(a.sourcePath, path);
    EXPECT_EQ(a.formatName, "two-column text");
    // Nothing else is known of such a file.
    EXPECT_EQ(a.dwellSeconds, 0.0);
    EXPECT_EQ(a.spectrometerMHz, 0.0);
    EXPECT_FALSE(a.carrierPpm.has_value());
    EXPECT_FALSE(a.groupDelayPoints.has_value());
    EXPECT_TRUE(a.nucleus.empty());
    EXPECT_TRUE(a.title.empty());
    EXPECT_TRUE(a.warnings.empty());
    // The folder formats first, then the binary ones, the text last.
    EXPECT_EQ(orl::io::KnownFormats(),
              (std::vector<std::string>{"Bruker FID", "Bruker processed spectrum", "Varian FID", "Bruker zip", "JCAMP-DX",
                                        "JEOL Delta", "two-column text"}));
}

TEST_F(OpenTest, ContentChoosesTheReader) {
    // The folder formats are not listed as tried, since the path is a file.
    const std::string unknown = "error: not a data file this program reads (tried: Bruker zip, JCAMP-DX, JEOL Delta, two-column text)";
    struct Case {
        const char* what;
        std::string content;
        std::string outcome;
    };
    // Two kinds of failure are kept apart: content that no format claims gets the list of formats,
    // while content that a reader has claimed gets that reader's own message, as with "1 2x" or
    // the bare JEOL mark. With three columns the first is dropped, so "0 1 2" gives 1 and 2. The
    // 0x1A literal is split because the digit after it would otherwise join the hex escape.
    const Case cases[] = {
        {"numbers", "1 2\n3 4\n", "1.000000 2.000000 3.000000 4.000000 "},
        {"blank lines and blanks first", "\r\n \t\n,+.5e1 -2\n", "5.000000 -2.000000 "},
        {"a field beyond the first bytes", std::string(5000, ' ') + "7 8\n", "7.000000 8.000000 "},
        {"a header line", "time re im\n0 1 2\n", "1.000000 2.000000 "},
        {"a comment line", "# from the console\n1;2\n", "1.000000 2.000000 "},
        {"a line of words", "time = 5 s\n1 2\n", unknown},
        {"a picture", "\x89PNG\r\n\x1a\n", unknown},
        {"a JEOL Delta head cut short", "JEOL.NMR", "error: the file ends inside its header"},
        {"the JEOL Delta mark in lower case", "jeol.nmr", unknown},
        {"a number glued to text", "1 2x\n", "error: line 1: '2x' is not a number"},
        {"number characters out of order", "1-2 3\n", "error: line 1: '1-2' is not a number"},
        {"a bad value further on", "1 2\n3 abc\n", "error: line 2: 'abc' is not a number"},
        {"an empty file", "", "error: no numbers in the file"},
        {"blanks only", std::string(5000, '\t'), "error: no numbers in the file"},
        {"0x1A first", "\x1a" "1 2\n", "error: no numbers in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outcome(c.content), c.outcome);
    }
}

TEST_F(OpenTest, FileErrorsAsTheTextReaderGivesThem) {
    // A missing file, a folder and a device: three paths that give no regular file to read.
    for (const std::string& path : {Path("none.txt"), dir_, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::string viaOpen, viaReader;
        try {
            orl::io::Open(path);
        } catch (const ReadError& e) {
            viaOpen = e.what();
        }
        try {
            orl::io::ReadTwoColumnFile(path);
        } catch (const ReadError& e) {
            viaReader = e.what();
        }
        // Without this, two calls that both failed to throw would compare as equal empty strings.
        EXPECT_FALSE(viaOpen.empty());
        EXPECT_EQ(viaOpen, viaReader);
    }
}

TEST_F(OpenTest, ProgressAndCancel) {
    std::string text;
    // Two numbers in each of 200000 rows make the 400000 values expected below.
    for (int i = 0; i < 200000; ++i) text += std::to_string(i) + " 1\n";
    const std::string path = Write("long.txt", text);
    double last = 0.0;
    orl::dsp::WorkControl control;
    control.progress = [&](double f) { last = f; };
    EXPECT_EQ(orl::io::Open(path, control).values.size(), 400000u);
    // The last report must be exactly 1, so a caller's progress display ends full.
    EXPECT_EQ(last, 1.0);
    // Set before the call, so Open must notice it without help from another thread. The control
    // holds only a pointer, so the flag has to outlive the call.
    std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_THROW(orl::io::Open(path, control), orl::dsp::Cancelled);
}

// The look at the first bytes never turns away text that the reader reads.
TEST(LooksLikeTwoColumnText, NeverRefusesReadableText) {
    // Odd but readable starts: signs and exponents without digits, separators first, comment and
    // header lines. The string with a leading zero byte needs its length, 4, or it would end at
    // once.
    const std::string readable[] = {
        "1 2\n", "\n\r\n  \n1 2\n", "+.5 7.\n", "-.e-3 2E-05\n", "e5 1\n", std::string("\0" "1 2", 4),
         ",1,2\n", std::string(5000, '0') + "1 2\n", "#comment\n1 2\n", "1;2\n", "1,5;2,5\n",
         "re im\n1 2\n", "# x\n\ntime;re;im\r\n\r\n0;1;2\n", "t/s, re, im\n0,1,2\n",
    };
    for (const std::string& text : readable) {
        SCOPED_TRACE(testing::PrintToString(text));
        // Shows first that the reader does accept the sample; otherwise the check after it would
        // say nothing about refusing readable text.
        ASSERT_NO_THROW(orl::io::ParseTwoColumnText(text, "x"));
        EXPECT_TRUE(orl::io::LooksLikeTwoColumnText(text));
    }
    // Near misses of a header: a single name, four names, and two names with no row of numbers
    // next. A byte order mark before the digits is refused as well.
    for (const char* text : {"t 1\n", "\xef\xbb\xbf" "1 2\n", "{\"a\": 1}", "re im\nx 1\n", "a b c d\n1 2\n",
                             "re\n1 2\n", "jeol.nmr"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(orl::io::LooksLikeTwoColumnText(text));
    }
}

}  // namespace
