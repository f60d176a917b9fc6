#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../common/address_space.h"
#include "../common/sanitizer.h"
#include "../common/scratch_dir.h"
#include "dsp/workcontrol.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/textreader.h"

namespace {

using orl::io::ReadError;

// The message of the ReadError that fn raises ("" when it raises none).
template <typename F>
std::string ErrorOf(F&& fn) {
    try {
        fn();
    } catch (const ReadError& e) {
        return e.what();
    }
    return "";
}

TEST(TwoColumnText, LineRules) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"LF line ends", "1 2\n3 4\n", {1, 2, 3, 4}},
        {"CR LF line ends", "1 2\r\n3 4\r\n", {1, 2, 3, 4}},
        {"CR line ends", "1 2\r3 4\r", {1, 2, 3, 4}},
        {"mixed line ends", "1 2\r\n3 4\n5 6\r7 8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no line end after the last line", "1 2\n3 4", {1, 2, 3, 4}},
        {"tabs, commas and control bytes separate", std::string("1\t2\n3,4\n5 , 6\n7\0" "8\n", 18),
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"leading and trailing blanks", "  1 2 \t\n\t3 4,\n", {1, 2, 3, 4}},
        {"the main reader's number syntax", "+.5 7.\n-.e-3 2E-05\n1e-400 00012.500\n",
         {0.5, 7, 0, 2e-05, 0, 12.5}},
        {"leading empty and blank lines are skipped", "\n\r\n  \n1 2\n", {1, 2}},
        {"blank-only lines between data are skipped", "1 2\n \t \n3 4\n", {1, 2, 3, 4}},
        {"an empty line ends the data", "1 2\n\n3 4\n", {1, 2}},
        {"an empty CR LF line ends the data", "1 2\r\n\r\n3 4\r\n", {1, 2}},
        {"nothing after an empty line is looked at", "1 2\r\rgarbage\n", {1, 2}},
        {"0x1A ends the data", "1 2\n3 4\x1a" "junk\n", {1, 2, 3, 4}},
        {"a 70-digit number is read whole", "1" + std::string(69, '0') + " 2\n", {1e69, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orl::io::ParseTwoColumnText(c.text, "x.txt"), c.values);
    }
}

TEST(TwoColumnText, ErrorsNameFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"1 2\n3 abc\n", "run1.txt: line 2: 'abc' is not a number"},
        {"\n\n1 2\r\n3 4 5\r\n", "run1.txt: line 4: a third value '5', two numbers expected"},
        {"1 2\r3\r", "run1.txt: line 2: only one number, two expected"},
        {"1 2\n3 1e400\n", "run1.txt: line 2: '1e400' is too large for a number"},
        {"1 2\n3 4\n5 -\n", "run1.txt: line 3: '-' is not a number"},
        {"1 2\nx" + std::string(60, 'y') + " 3\n",
         "run1.txt: line 2: 'x" + std::string(39, 'y') + "...' is not a number"},
        {"", "run1.txt: no numbers in the file"},
        {" \r\n\t\n", "run1.txt: no numbers in the file"},
        {"\x1a" "1 2\n", "run1.txt: no numbers in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf([&] { orl::io::ParseTwoColumnText(c.text, "run1.txt"); }), c.message);
    }
}

class TwoColumnFile : public orltest::TempDirTest {};

TEST_F(TwoColumnFile, MillionLines) {
    constexpr int kLines = 1'000'000;
    std::string text;
    text.reserve(kLines * 24);
    char buf[32];
    for (int i = 0; i < kLines; ++i) {
        const double re = i * 0.25;
        const double im = -1e-3 * i;
        text.append(buf, std::to_chars(buf, buf + sizeof buf, re).ptr);
        text += '\t';
        text.append(buf, std::to_chars(buf, buf + sizeof buf, im).ptr);
        text += "\r\n";
    }
    const std::vector<double> v = orl::io::ReadTwoColumnFile(Write("big.txt", text));
    ASSERT_EQ(v.size(), 2u * kLines);
    EXPECT_EQ(v[2], 0.25);
    EXPECT_EQ(v[v.size() - 2], (kLines - 1) * 0.25);
    EXPECT_EQ(v.back(), -1e-3 * (kLines - 1));
}

TEST_F(TwoColumnFile, FileErrorsNameTheFile) {
    const std::string dir = dir_;
    const std::string locked = Write("locked.txt", "1 2\n");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(Path("none.txt")); }),
              Path("none.txt") + ": the file does not exist");
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(Path("nodir/x.txt")); }),
              Path("nodir/x.txt") + ": the file does not exist");
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(dir); }), dir + ": this is a folder, not a file");
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile("/dev/null"); }), "/dev/null: this is not a regular file");
    if (::geteuid() != 0) {
        EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(locked); }), locked + ": permission denied");
    }
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(Write("empty.txt", "")); }),
              Path("empty.txt") + ": no numbers in the file");
}

// The values of a file read from disk (in blocks), or the message of its
// error.
std::string Outcome(const std::function<std::vector<double>()>& read) {
    try {
        std::string text;
        for (double v : read()) text += std::to_string(v) + " ";
        return text;
    } catch (const ReadError& e) {
        return std::string("error: ") + e.what();
    }
}

TEST_F(TwoColumnFile, BlockBoundariesChangeNothing) {
    // The file is read in blocks of 1 MiB: put every byte of each tail on
    // either side of a block boundary in turn, and compare with the text
    // parsed whole.
    constexpr std::size_t kBlock = 1u << 20;
    const std::string head = "1 2\r\n";
    const std::string tails[] = {
        "\r\n3.25 -4e-3\r\n5 6",  // CR LF, a field and a separator across the boundary
        "\r\n\r\n7 8\r\n",         // an empty line ends the data
        "\r\r9 10\r",              // so does an empty CR line
        "\r\n7 x8\r\n",            // an error names line 3
        "\r\n1 2 3\n",             // a third value
        "\r\n1\r\n",               // one number
        "\r\n11 12\x1a" "13 14\n",  // 0x1A ends the data
        "\r\n12345678901234567890 5",
    };
    for (const std::string& tail : tails) {
        for (std::size_t shift = 0; shift <= tail.size(); ++shift) {
            // Blanks fill the line before the tail, so that the boundary
            // falls `shift` bytes into the tail.
            const std::string text = head + std::string(kBlock - head.size() - shift, ' ') + tail;
            const std::string path = Write("blocks.txt", text);
            SCOPED_TRACE(testing::Message() << "tail " << testing::PrintToString(tail) << ", shift " << shift);
            EXPECT_EQ(Outcome([&] { return orl::io::ReadTwoColumnFile(path); }),
                      Outcome([&] { return orl::io::ParseTwoColumnText(text, path); }));
        }
    }
}

// Resets the reader's block size at the end of a scope.
struct ReadBlock {
    explicit ReadBlock(std::size_t bytes) { orl::io::SetTextReadBlockForTesting(bytes); }
    ~ReadBlock() { orl::io::SetTextReadBlockForTesting(0); }
};

TEST_F(TwoColumnFile, TinyBlocksChangeNothing) {
    // Read in blocks of a few bytes, every number, line end, comment and
    // header falls across a boundary somewhere; the reader starts parsing
    // after its first 64 KiB, so a long first part puts the rest beyond.
    std::string lead;
    for (int i = 0; lead.size() < (70u << 10); ++i) lead += std::to_string(i) + ".5 -" + std::to_string(i) + "e-3\r\n";
    const std::string texts[] = {
        "# made by hand\r\nre im\r\n1.25e-3 -4.5E+2\r\n  # a comment\r\n6 7\r\n",
        "0 1 2\n1e-4 3 4\n2e-4 5 6\n",
        "t;re;im\r\n0;1,5;2\r\n0,25;3;4\r\n",
        "1,2\n3, 4\n\n5 6\n",
        "1 2\r\r3 4\r",
        "1 2\n3 x4\n",
        lead + "1.25e-3 -4.5E+2\r\n# a comment across the boundaries\r\n6 7\r\n8\t9\n",
        lead + "1 2\r\n\r\n3 4\n",
        lead + "1 2\r\r3 4\r",
        lead + "1 2\n3 4 5\n",
        lead + "123456789012345678901234567890 5\x1a" "7 8\n",
        lead + "1 2\n-\n",
    };
    for (const std::string& text : texts) {
        const std::string path = Write("tiny.txt", text);
        const std::string whole = Outcome([&] { return orl::io::ParseTwoColumnText(text, path); });
        for (const std::size_t block : {1u, 2u, 3u, 7u, 4096u}) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", text ending "
                                            << testing::PrintToString(text.substr(text.size() - std::min<std::size_t>(text.size(), 40))));
            const ReadBlock use(block);
            EXPECT_EQ(Outcome([&] { return orl::io::ReadTwoColumnFile(path); }), whole);
        }
    }
}

using orltest::AddressSpaceLimit;
using orltest::kAddressSanitizer;

TEST_F(TwoColumnFile, HugeSparseFileIsNotLoadedWhole) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs the address space";
    // 10 GB of zero bytes (blanks), no disk space taken.
    const std::string path = Path("sparse.dat");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, off_t{10} << 30) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse files here";
    // With 512 MiB to spare a reader that allocates by the file's size fails.
    const AddressSpaceLimit limit(512u << 20);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(ErrorOf([&] { orl::io::ReadTwoColumnFile(path); }), path + ": no numbers in the file");
}

TEST_F(TwoColumnFile, ProgressAndCancel) {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += std::to_string(i) + " " + std::to_string(-i) + "\n";
    const std::string path = Write("long.txt", text);  // about 3.6 MB: four blocks
    std::vector<double> seen;
    orl::dsp::WorkControl control;
    control.progress = [&](double f) { seen.push_back(f); };
    EXPECT_EQ(orl::io::ReadTwoColumnFile(path, control).size(), 600000u);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);

    std::atomic<bool> cancel{false};
    control.cancel = &cancel;
    control.progress = [&](double) { cancel = true; };  // asked to stop after the first block
    EXPECT_THROW(orl::io::ReadTwoColumnFile(path, control), orl::dsp::Cancelled);
}

}  // namespace
