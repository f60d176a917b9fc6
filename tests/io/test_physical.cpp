// The physical ranges of what a data file says: an absurd frequency,
// spectral width, group delay or shift in any reader's file is refused by
// Open with a message naming the file's field, never turned into an axis
// of inf or nan; a value that is not a number is named with its place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "../common/scratch_dir.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/physical.h"
#include "io_test_bytes.h"

namespace {

namespace fs = std::filesystem;
using orl::io::Acquisition;
using orl::io::ReadError;
using orltest::ReadFileBytes;

const std::string kData = ORL_TEST_DATA;

// `text` with its one `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A Varian procpar with the value line of parameter `name` set to `value`.
std::string VarianWith(std::string procpar, const std::string& name, const std::string& value) {
    const std::size_t head = procpar.find("\n" + name + " ");
    EXPECT_NE(head, std::string::npos) << name;
    const std::size_t line = procpar.find('\n', head + 1) + 1;
    const std::size_t end = procpar.find('\n', line);
    procpar.replace(line, end - line, "1 " + value + " ");
    return procpar;
}

std::uint32_t BigU32(const std::string& b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) |
           static_cast<unsigned char>(b[at + 3]);
}

// Writes `v` as a little-endian float64 (the sample file's data order) at `at`.
void PutLittleF64(std::string& b, std::size_t at, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xff);
}

// The JEOL Delta file with the float parameter `name` set to `v`.
std::string JeolWith(std::string b, const std::string& name, double v) {
    const std::size_t start = BigU32(b, 1212);
    for (std::size_t r = start + 16; r + 64 <= b.size(); r += 64) {
        std::string n = b.substr(r + 36, 28);
        n = n.substr(0, n.find_last_not_of(std::string(" \0", 2)) + 1);
        if (n == name) {
            PutLittleF64(b, r + 16, v);
            return b;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
    return b;
}

class PhysicalRanges : public orltest::TempDirTest {
protected:
    // A copy of the data set at `from` (a folder or a file) under the
    // scratch folder, its file `file` changed by `change`; returns its path.
    std::string Planted(const std::string& from, const std::string& file,
                        const std::function<std::string(std::string)>& change) {
        const fs::path source = kData + "/" + from;
        const fs::path copy = fs::path(dir_) / source.filename();
        fs::copy(source, copy, fs::copy_options::recursive);
        const fs::path target = file.empty() ? copy : copy / file;
        const std::string bytes = change(ReadFileBytes(target.string()));
        fs::remove(target);
        Write(fs::relative(target, dir_).string(), bytes);
        return copy.string();
    }
};

TEST_F(PhysicalRanges, AbsurdAcquisitionValuesAreRefusedNamingTheField) {
    struct Case {
        const char* format;
        const char* from;  // under tests/data
        const char* file;  // changed in the copy ("": the copy itself)
        std::function<std::string(std::string)> change;
        const char* field;  // the message names it
    };
    const auto text = [](const char* from, const char* to) {
        return [=](std::string s) { return Replaced(std::move(s), from, to); };
    };
    const auto varian = [](const char* name, const char* value) {
        return [=](std::string s) { return VarianWith(std::move(s), name, value); };
    };
    const auto jeol = [](const char* name, double v) {
        return [=](std::string s) { return JeolWith(std::move(s), name, v); };
    };
    const Case cases[] = {
        {"Bruker", "bruker/aspirin-1h/1", "acqus", text("##$SFO1= 300.132250975", "##$SFO1= 1e308"),
         "SFO1"},
        {"Bruker", "bruker/aspirin-1h/1", "acqus",
         text("##$SFO1= 300.132250975", "##$SFO1= 1e-307"), "SFO1"},
        {"Bruker", "bruker/aspirin-1h/1", "acqus",
         text("##$SW_h= 4789.27203065134", "##$SW_h= 1e-300"), "SW_h"},
        {"Bruker", "bruker/aspirin-1h/1", "acqus",
         text("##$DECIM= 24", "##$GRPDLY= 1e300\n##$DECIM= 24"), "GRPDLY"},
        {"Bruker", "bruker/aspirin-1h/1", "pdata/1/procs", text("##$SF= 300.13", "##$SF= 1e-300"),
         "SF"},
        {"Bruker processed spectrum", "bruker/aspirin-1h-processed/1/pdata/1", "procs",
         text("##$SF= 300.13", "##$SF= 1e-300"), "SF"},
        {"JCAMP-DX", "jcamp/aspirin-1h.fid.dx", "",
         text("##.OBSERVE FREQUENCY= 300.132250975", "##.OBSERVE FREQUENCY= 1e308"),
         ".OBSERVE FREQUENCY"},
        {"JCAMP-DX", "jcamp/aspirin-1h.fid.dx", "", text("##$SF= 300.13", "##$SF= 1e-300"), "$SF"},
        {"JCAMP-DX", "jcamp/aspirin-1h.fid.dx", "",
         text("##$SW_h= 4789.27203065134", "##$SW_h= 1e-300"), "$SW_h"},
        {"JCAMP-DX", "jcamp/aspirin-1h.fid.dx", "", text("##$GRPDLY= -1", "##$GRPDLY= 1e300"),
         "GRPDLY"},
        {"JCAMP-DX spectrum", "jcamp/rutin-1h-spectrum.jdx", "",
         text("##.OBSERVE FREQUENCY=\t399.78219837824997285", "##.OBSERVE FREQUENCY=\t1e-300"),
         ".OBSERVE FREQUENCY"},
        {"JEOL Delta", "jeol/fluorine.jdf", "", jeol("X_FREQ", 1e-300), "X_FREQ"},
        {"JEOL Delta", "jeol/fluorine.jdf", "", jeol("X_SWEEP", 1e-300), "X_SWEEP"},
        {"JEOL Delta", "jeol/fluorine.jdf", "", jeol("X_OFFSET", 1e300), "X_OFFSET"},
        {"Varian", "varian/1H.fid", "procpar", varian("sfrq", "1e-300"), "sfrq"},
        {"Varian", "varian/1H.fid", "procpar", varian("sw", "1e300"), "sw"},
        {"Varian", "varian/1H.fid", "procpar", varian("reffrq", "1e308"), "reffrq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.field);
        const std::string path = Planted(c.from, c.file, c.change);
        try {
            const Acquisition a = orl::io::Open(path);
            ADD_FAILURE() << "read, with " << a.spectrometerMHz << " MHz, 0 ppm at "
                          << a.referenceMHz << " MHz, dwell " << a.dwellSeconds << " s";
        } catch (const ReadError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.field), std::string::npos) << m;
            EXPECT_NE(m.find("outside"), std::string::npos) << m;
        }
        std::error_code ec;
        fs::remove_all(fs::path(dir_) / fs::path(c.from).filename(), ec);
    }
}

// Processing the file records that could give no finite numbers (a line
// broadening or a phase beyond any instrument's) is left out with a warning;
// the data set itself is read.
TEST_F(PhysicalRanges, AbsurdStoredProcessingIsLeftOut) {
    struct Case {
        const char* from;
        const char* to;
        const char* why;
    };
    const Case cases[] = {
        {"##$LB= 0.3", "##$LB= 1e300",
         "line broadening of 1e+300 Hz lies beyond the spectral width"},
        {"##$PHC0= ", "##$PHC0= 1e308\n##$XPHC0= ", "phase of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string path =
            Planted("bruker/aspirin-1h/1", "pdata/1/procs",
                    [&](std::string s) { return Replaced(std::move(s), c.from, c.to); });
        const Acquisition a = orl::io::Open(path);
        EXPECT_FALSE(a.stored.has_value());
        ASSERT_FALSE(a.warnings.empty());
        EXPECT_NE(a.warnings.back().find(c.why), std::string::npos) << a.warnings.back();
        EXPECT_FALSE(a.values.empty());
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

// A NaN among a JEOL file's values is named with its place, not told later
// as numbers beyond their range.
TEST_F(PhysicalRanges, JeolValueThatIsNotANumberIsNamed) {
    const std::string path = Planted("jeol/fluorine.jdf", "", [](std::string b) {
        PutLittleF64(b, BigU32(b, 1284) + 8 * 2, std::numeric_limits<double>::quiet_NaN());
        return b;
    });
    try {
        orl::io::Open(path);
        ADD_FAILURE() << "a NaN was read";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  path + ": the real part of point 3 is not a finite number (nan)");
    }
}

// The ranges themselves: what an instrument can have passes, what none can
// does not.
TEST(PhysicalRangeTable, EndsOfEachRange) {
    using orl::io::InPhysicalRange;
    using orl::io::Quantity;
    struct Case {
        Quantity q;
        double value;
        bool in;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Quantity::kFrequencyMHz, 1200.0, true},     {Quantity::kFrequencyMHz, 0.002, true},
        {Quantity::kFrequencyMHz, 1e-307, false},    {Quantity::kFrequencyMHz, 1e308, false},
        {Quantity::kFrequencyMHz, NAN, false},       {Quantity::kSpectralWidthHz, 5e6, true},
        {Quantity::kSpectralWidthHz, 1e-300, false}, {Quantity::kSpectralWidthHz, inf, false},
        {Quantity::kGroupDelayPoints, 0.0, true},    {Quantity::kGroupDelayPoints, 67.98, true},
        {Quantity::kGroupDelayPoints, -1.0, false},  {Quantity::kGroupDelayPoints, 1e300, false},
        {Quantity::kShiftPpm, -100.0, true},         {Quantity::kShiftPpm, 1e6, false},
        {Quantity::kShiftPpm, -inf, false},
    };
    for (const Case& c : cases) EXPECT_EQ(InPhysicalRange(c.q, c.value), c.in) << c.value;
}

}  // namespace
