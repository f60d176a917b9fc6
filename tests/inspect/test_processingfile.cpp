// The processing file: what the window saves reads back as the same recipe,
// a person's short file keeps the defaults of what it leaves out, and every
// mistake is an error naming its line.
#include <gtest/gtest.h>

#include <string>

#include "inspect/processingfile.h"

namespace {

using orl::ProcessingRecipe;

// A recipe with every field away from its default, numbers chosen to need
// all their digits.
ProcessingRecipe Full() {
    ProcessingRecipe r;
    r.pairs = false;
    // One over 3e5 has no finite decimal form, so the saved text must carry enough digits for the
    // very same double to come back. The comparison in the round trip is exact and allows no
    // rounding.
    r.dwellSeconds = 1.0 / 3e5;
    r.mhz = 400.13200019;
    r.processing.removeDcOffset = false;
    r.processing.window = orl::dsp::WindowKind::kSineSquared;
    r.processing.sineShiftDeg = 60;
    // The window chosen is sine squared, yet the Gaussian numbers are set along with it, so the
    // round trip also covers settings that belong to a window not in use.
    r.processing.gaussianWidthHz = 1.25;
    r.processing.firstPointScale = 0.55;
    r.processing.lineBroadeningHz = -0.3;
    r.processing.gaussianFraction = 0.1;
    r.processing.zeroFillFactor = 4;
    r.processing.transformSize = 65536;
    r.removeGroupDelay = false;
    r.phase = {-12.3456789, 101.1};
    // The added 1e-13 is about a hundred steps of a double near 4.7. A writer that stopped at
    // twelve significant digits would save plain 4.7 and the recipes would differ.
    r.analysis.carrierPpm = 4.7 + 1e-13;
    r.analysis.pivotHz = -1234.5;
    auto& a = r.analysis.settings;
    a.baseline.method = orl::analysis::BaselineMethod::kAutomatic;
    a.baseline.order = 5;
    a.baseline.smoothLambda = 1e7;
    a.baseline.subtract = false;
    a.baseline.autoRegions = false;
    // Two regions with different signs, each running from the higher to the lower value. The order
    // within a pair and the order of the pairs both have to survive the file.
    a.baseline.regions = {{10.5, 9.5}, {-0.5, -1.25}};
    a.baseline.within = orl::analysis::Span{218.3265, -18.33401};
    a.integrals.regions = {{7.5, 7.0}, {3.9, 3.7}, {2.341, 2.211}};
    a.integrals.reference = 2;
    a.integrals.nuclei = 3;
    a.peaks.enabled = true;
    a.peaks.thresholdSigmas = 7.5;
    a.peaks.threshold = 1.5e6;
    a.peaks.minSeparationHz = 0.7;
    a.peaks.negative = true;
    a.peaks.keepArtefacts = true;
    a.signalToNoise.noise = orl::analysis::Span{11.0, 10.0};
    a.signalToNoise.signal = orl::analysis::Span{2.4, 2.2};
    a.signalToNoise.enabled = false;
    return r;
}

TEST(ProcessingFile, ReadsBackWhatItWrites) {
    // The default recipe shows that what is unset comes back unset; the full one shows that what
    // is set is neither dropped nor rounded. The text is printed on failure, so the faulty key can
    // be read from the log.
    for (const ProcessingRecipe& r : {ProcessingRecipe{}, Full()}) {
        const std::string text = orl::ProcessingFileText(r);
        EXPECT_EQ(orl::ParseProcessingFile(text, "p.ini"), r) << text;
    }
}

TEST(ProcessingFile, AShortFileKeepsTheRestAtTheDefaults) {
    // The text mixes what hands produce: a comment line, CRLF line ends, keys and sections in
    // capitals, a colon with and without blanks around it, and blanks before and after an entry.
    // None of these may change the values read.
    const ProcessingRecipe r = orl::ParseProcessingFile(
        "; a hand-written file\r\n[processing]\r\nLB = 0.3\r\n\r\n[INTEGRALS]\r\nregion = 7.5 : 7.0\r\nregion=1:0.5\r\n"
        "  nuclei = 2  \r\n",
        "mine.ini");
    ProcessingRecipe want;
    // The expected recipe starts from the defaults and changes just the keys in the text, so
    // comparing whole recipes also shows that nothing else moved. The two region lines add up to a
    // list; the second does not replace the first.
    want.processing.lineBroadeningHz = 0.3;
    want.analysis.settings.integrals.regions = {{7.5, 7.0}, {1.0, 0.5}};
    want.analysis.settings.integrals.nuclei = 2;
    EXPECT_EQ(r, want);
}

TEST(ProcessingFile, MistakesNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[Processing]\nlb = fast\n", "p.ini, line 2: 'lb = fast': 'fast' is not a number"},
        {"lb = 1\n", "p.ini, line 1: 'lb = 1' comes before any [section]"},
        {"[Processing\n", "p.ini, line 1: '[Processing' is not a section name in brackets"},
        {"[Magic]\n", "p.ini, line 1: there is no section [Magic]"},
        {"[Peaks]\n\nthreshhold = 3\n", "p.ini, line 3: [Peaks] has no key 'threshhold'"},
        {"[Processing]\nwindow = hamming\n",
         "p.ini, line 2: 'window = hamming': 'hamming' is not one of exponential, lorentz-gauss, gaussian, sine, "
         "sine squared"},
        {"[Processing]\nsine shift = 120\n", "p.ini, line 2: 'sine shift = 120': '120' is outside 0 to 90"},
        {"[Baseline]\nmethod = spline\n", "p.ini, line 2: 'method = spline': 'spline' is not one of none, polynomial, smooth, automatic"},
        {"[Baseline]\norder = 7\n", "p.ini, line 2: 'order = 7': '7' is outside 0 to 6"},
        {"[Processing]\nzero fill = 3\n", "p.ini, line 2: 'zero fill = 3': '3' is not 1, 2, 4, 8 or 16"},
        {"[Integrals]\nregion = 7.5\n", "p.ini, line 2: 'region = 7.5': '7.5' is not a range FROM:TO"},
        {"[Integrals]\nreference = 0\n", "p.ini, line 2: 'reference = 0': '0' is outside 1 to 1e+06"},
        {"[Data]\npairs = maybe\n", "p.ini, line 2: 'pairs = maybe': 'maybe' is not yes or no"},
        {"[Processing]\nph0 = nan\n", "p.ini, line 2: 'ph0 = nan': 'nan' is not a number"},
        {"[Data]\nnothing here\n", "p.ini, line 2: 'nothing here' is not key = value"},
    };
    // A text that is accepted is recorded as a failure without leaving the loop, so the remaining
    // cases still run. Another type of exception is not caught here and would end the test.
    for (const auto& c : cases) {
        try {
            orl::ParseProcessingFile(c.text, "p.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const orl::ProcessingFileError& e) {
            // The conversion to std::string makes the comparison one of characters; two char
            // pointers would be compared by address.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The values as the inspect window's fields and sliders hold them: one key's
// text, and the value the window (and orlinde-batch --processing) takes.
// What other editors and hands leave in a file: a byte-order mark before the
// first line is no part of it; a byte a message quotes is shown, not passed
// on unseen; a transform size the transform cannot take is a mistake of its
// line.
TEST(ProcessingFile, TextsOfOtherEditors) {
    const std::string plain = "[Processing]\nlb = 2\n";
    EXPECT_EQ(orl::ParseProcessingFile("\xEF\xBB\xBF" + plain, "p.ini"), orl::ParseProcessingFile(plain, "p.ini"));
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"[Processing]\n\xEF\xBB\xBFlb = 2\n", "p.ini, line 2: [Processing] has no key '\\xef\\xbb\\xbflb'"},
        {"\xEF[Processing]\n", "p.ini, line 1: '\\xef[Processing]' is not key = value"},
        {"[Processing]\nlb = 2\x01\n", "p.ini, line 2: 'lb = 2\\x01': '2\\x01' is not a number"},
        {"[Pro\xC3\xA7" "essing]\n", "p.ini, line 1: there is no section [Pro\xC3\xA7" "essing]"},
        {"[Processing]\ntransform size = 3\n",
         "p.ini, line 2: 'transform size = 3': '3' is not a power of two from 2 to 1073741824 (2^30)"},
        {"[Processing]\ntransform size = 1\n",
         "p.ini, line 2: 'transform size = 1': '1' is not a power of two from 2 to 1073741824 (2^30)"},
    };
    for (const auto& c : cases) {
        try {
            orl::ParseProcessingFile(c.text, "p.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const orl::ProcessingFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // 4096 is 2^12 and passes, where 3 was refused as no power of two and 1 as below the smallest
    // size.
    EXPECT_EQ(orl::ParseProcessingFile("[Processing]\ntransform size = 4096\n", "p.ini").processing.transformSize, 4096u);
}

// A list holds at most kMaxProcessingListEntries entries: so many are read,
// one more is refused at its line.
TEST(ProcessingFile, ListsAreBounded) {
    // Each of the two lists is filled on its own, so the limit is shown for both sections.
    for (const char* section : {"Integrals", "Baseline"}) {
        std::string text = std::string("[") + section + "]\n";
        // The same region is added over and over: equal entries are counted one by one and not
        // merged.
        for (std::size_t i = 0; i < orl::kMaxProcessingListEntries; ++i) text += "region = 2:1\n";
        const ProcessingRecipe r = orl::ParseProcessingFile(text, "p.ini");
        EXPECT_EQ((std::string(section) == "Integrals" ? r.analysis.settings.integrals.regions
                                                       : r.analysis.settings.baseline.regions)
                      .size(),
                  orl::kMaxProcessingListEntries);
        text += "region = 2:1\n";
        try {
            orl::ParseProcessingFile(text, "p.ini");
            ADD_FAILURE() << "accepted one region too many in " << section;
        } catch (const orl::ProcessingFileError& e) {
            EXPECT_EQ(std::string(e.what()), "p.ini, line " + std::to_string(orl::kMaxProcessingListEntries + 2) +
                                                 ": more than 1000 [" + section +
                                                 "] regions; a processing file holds at most 1000");
        }
    }
}

// The [Data] keys are for text data: a data set whose format records its own
// dwell time, frequency and layout keeps them, and what it does not take is
// named with its line.
TEST(ProcessingFile, DataKeysAreForTextData) {
    const ProcessingRecipe r =
        orl::ParseProcessingFile("[Data]\nmhz = 400\ndwell seconds = 1e-4\npairs = no\n", "p.ini");
    orl::io::Acquisition text;
    text.formatName = "two-column text";
    orl::io::Acquisition bruker;
    bruker.formatName = "Bruker FID";
    bruker.dwellSeconds = 1.0 / 4789.27;
    bruker.spectrometerMHz = 300.13;
    orl::io::Acquisition noFrequency = bruker;  // a format that may leave it out
    noFrequency.formatName = "JCAMP-DX";
    // Zero stands for a frequency the data set does not give, so the file's mhz is taken for this
    // record while its dwell time is still refused.
    noFrequency.spectrometerMHz = 0;
    const struct {
        const char* what;
        // A reference, not a copy: the three records are declared before the table and must
        // outlive it.
        const orl::io::Acquisition& record;
        // Whether each key is taken, not its value: pairs is true for the text record although the
        // file says no.
        bool dwell, mhz, pairs;
        const char* notTaken;
    } cases[] = {
        {"text", text, true, true, true, ""},
        {"Bruker", bruker, false, false, false, "dwell seconds = 1e-04 (line 3), mhz = 400 (line 2), pairs = no (line 4)"},
        {"no frequency", noFrequency, false, true, false, "dwell seconds = 1e-04 (line 3), pairs = no (line 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const orl::DataTaken t = orl::TakeData(r, c.record);
        // A key that is refused is removed from the returned recipe, so code that applies the
        // recipe later cannot override what the data set recorded.
        EXPECT_EQ(t.recipe.dwellSeconds.has_value(), c.dwell);
        EXPECT_EQ(t.recipe.mhz.has_value(), c.mhz);
        EXPECT_EQ(t.pairs, c.pairs);
        EXPECT_EQ(t.notTaken, c.notTaken);
        // Dropping [Data] keys must leave the processing settings as they were.
        EXPECT_EQ(t.recipe.processing, r.processing);
    }
    // A value the data set has itself, or the layout it has, is no news.
    const ProcessingRecipe same = orl::ParseProcessingFile("[Data]\nmhz = 300.13\npairs = yes\n", "p.ini");
    // The same record had mhz = 400 reported above; here the file's 300.13 equals its own
    // frequency, so there is nothing to name.
    EXPECT_EQ(orl::TakeData(same, bruker).notTaken, "");
}

TEST(ProcessingFile, WindowHeldRecipeRoundsAsTheWindowsControls) {
    struct Case {
        const char* text;
        // A plain function pointer, so the lambdas below can fill it only as long as they capture
        // nothing.
        double (*get)(const orl::ProcessingRecipe&);
        double held;
    };
    const auto lb = [](const orl::ProcessingRecipe& r) { return r.processing.lineBroadeningHz; };
    const auto gb = [](const orl::ProcessingRecipe& r) { return r.processing.gaussianFraction; };
    const auto gw = [](const orl::ProcessingRecipe& r) { return r.processing.gaussianWidthHz; };
    const auto shift = [](const orl::ProcessingRecipe& r) { return r.processing.sineShiftDeg; };
    const auto first = [](const orl::ProcessingRecipe& r) { return r.processing.firstPointScale; };
    // The zero-order phase is wrapped into one turn before it is rounded: 390.06 becomes 30.06 and
    // then 30.1. At the edge, -180 is held as 180, while 180.04 wraps to -179.96 and rounds to
    // -180.
    const auto ph0 = [](const orl::ProcessingRecipe& r) { return r.phase.zeroDeg; };
    // The first-order phase is limited, not wrapped: 800 is held as 720. Its effect varies across
    // the spectrum, so taking off a whole turn would change the result.
    const auto ph1 = [](const orl::ProcessingRecipe& r) { return r.phase.firstDeg; };
    // The -1 marks a recipe without a frequency, which has to stay without one; no case expects it
    // as a real value.
    const auto mhz = [](const orl::ProcessingRecipe& r) { return r.mhz.value_or(-1.0); };
    // The pair 1.55 and 1.549 shows a single rounding to one decimal: going by way of two decimals
    // would turn 1.549 into 1.55 and then 1.6. Values beyond a control's range stop at its end, as
    // -2e8 does at -1e6.
    const Case cases[] = {
        {"[Processing]\nlb = 1.55\n", lb, 1.6},
        {"[Processing]\nlb = 1.549\n", lb, 1.5},
        {"[Processing]\nlb = -2e8\n", lb, -1e6},
        {"[Processing]\nlb = 3\n", lb, 3.0},
        {"[Processing]\ngb = 0.30049\n", gb, 0.3},
        {"[Processing]\ngaussian width = 2.345678\n", gw, 2.35},
        {"[Processing]\nsine shift = 44.96\n", shift, 45.0},
        {"[Processing]\nfirst point = 0.5049\n", first, 0.5},
        {"[Processing]\nph0 = 30.04\n", ph0, 30.0},
        {"[Processing]\nph0 = 390.06\n", ph0, 30.1},
        {"[Processing]\nph0 = -180\n", ph0, 180.0},
        {"[Processing]\nph0 = 180.04\n", ph0, -180.0},
        {"[Processing]\nph1 = -10.06\n", ph1, -10.1},
        {"[Processing]\nph1 = 800\n", ph1, 720.0},
        {"[Data]\nmhz = 400.12996\n", mhz, 400.13},
        {"[Data]\nmhz = 600.5\n", mhz, 600.5},
        {"# no frequency\n", mhz, -1.0},
    };
    for (const Case& c : cases) {
        const orl::ProcessingRecipe held =
            orl::WindowHeldRecipe(orl::ParseProcessingFile(c.text, "p.ini"));
        // Equality is exact, so the held value must be the double nearest to the decimal shown;
        // 0.30000000000000004 in place of 0.3 would fail.
        EXPECT_EQ(c.get(held), c.held) << c.text;
    }
}

}  // namespace
