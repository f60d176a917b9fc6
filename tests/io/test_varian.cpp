// The Varian FID folder: a real 1H experiment read through each of its
// paths, the integer types and the conjugate on small made-up files, and the
// files refused, with their messages and without allocating past the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../common/address_space.h"
#include "../common/sanitizer.h"
#include "../common/scratch_dir.h"
#include "dsp/workcontrol.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/varian.h"

// The largest single allocation while `gWatch` is set, to show that a header
// announcing more than the file holds allocates nothing of that size.
namespace {
// Atomic because operator new can run on any thread. Its constant initialiser also makes it valid
// before the dynamic initialisers of this program run, some of which allocate.
std::atomic<bool> gWatch{false};
// A running maximum in bytes. It is not cleared when the watch starts, so a test must set it to 0
// first.
std::atomic<std::size_t> gLargest{0};
}  // namespace

// Kept out of line, so that the compiler does not pair malloc and free with
// new and delete at the call sites.
__attribute__((noinline)) void* operator new(std::size_t n) {
    // Relaxed order is enough here and below: the flag and the maximum are plain measurements, and
    // no other data is published through them.
    if (gWatch.load(std::memory_order_relaxed)) {
        // Raises the maximum without a lock. When the exchange fails, `seen` is reloaded with the
        // current value, and the loop ends once the exchange succeeds or another thread has stored
        // a size at least as large. The weak form may also fail for no reason, which the loop
        // absorbs.
        std::size_t seen = gLargest.load(std::memory_order_relaxed);
        while (n > seen && !gLargest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
        }
    }
    // malloc(0) may return null, which would look like exhausted memory, while operator new must
    // return a usable pointer for size 0. Hence the one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Both forms of delete are replaced together with new, since the memory comes from malloc and must
// go back through free. The array forms call these by default.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using orl::io::Acquisition;
using orl::io::ReadError;

// ORL_TEST_DATA_DIR must be a string literal, since it is joined to "/varian" at compile time.
const std::string kRealData = ORL_TEST_DATA_DIR "/varian";

// ---- made-up experiments ----------------------------------------------------

void Put32(std::string& out, std::uint32_t v) {
    // The shifts 24, 16, 8, 0 write the highest byte first, the big-endian order of the format:
    // 0x3fc00000 becomes the bytes 3f c0 00 00 on any host.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}
// Also highest byte first: 0x8000 becomes 80 00.
void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
}

// The defaults describe a small experiment that the reader accepts: one block of one trace with
// four int16 values, that is two complex points in 8 bytes. A case names only the fields it
// changes, and designated initialisers must keep the order of declaration.
struct FidHeader {
    // np counts single numbers, real and imaginary parts alike. A negative tbytes or bbytes asks
    // Header to work it out, while an explicit 0 is written as it stands.
    std::int32_t nblocks = 1, ntraces = 1, np = 4, ebytes = 2, tbytes = -1, bbytes = -1;
    std::uint16_t status = 0x1;
    std::int32_t nbheaders = 1;
};

// The file header (tbytes and bbytes from np when left at -1) and
// nbheaders zeroed block headers; the values follow.
std::string Header(FidHeader h) {
    // tbytes comes first because bbytes is built on it. With the defaults tbytes is 4 * 2 = 8 and
    // bbytes is 8 + 28 = 36, so a full file has 32 + 36 = 68 bytes, 60 of them from this function.
    if (h.tbytes < 0) h.tbytes = h.np * h.ebytes;
    if (h.bbytes < 0) h.bbytes = h.tbytes + 28 * h.nbheaders;
    std::string out;
    // The order is the file's layout: six int32 fields fill bytes 0 to 23, two 16-bit fields end
    // at 28, and nbheaders completes the 32 bytes. Patched relies on these offsets.
    for (std::int32_t v : {h.nblocks, h.ntraces, h.np, h.ebytes, h.tbytes, h.bbytes})
        Put32(out, static_cast<std::uint32_t>(v));
    Put16(out, 0);
    Put16(out, h.status);
    Put32(out, static_cast<std::uint32_t>(h.nbheaders));
    // A negative nbheaders is one of the refused cases. Without the max it would turn into a huge
    // size_t and the string could not be built.
    out += std::string(28 * static_cast<std::size_t>(std::max(h.nbheaders, 0)), '\0');
    return out;
}

// `header` with these int32 fields (byte offset, value) written over.
std::string Patched(std::string header,
                    std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
    // Changes fields after the header is built, so that Header neither derives sizes from them nor
    // appends block headers. Setting nbheaders to 76695844 through FidHeader would create 28 *
    // 76695844 bytes, about 2 GB, in the test itself.
    for (const auto& [at, v] : fields) {
        std::string bytes;
        Put32(bytes, v);
        // Four bytes replace four bytes, so the length and the other offsets stay as they were.
        // The offset must lie inside the string, or replace throws.
        header.replace(at, 4, bytes);
    }
    return header;
}

// One procpar entry of a real value or a string.
std::string Real(const std::string& name, const std::string& value) {
    // An entry has a line that starts with the name, then the count of values with the values,
    // then the count of enumerated choices, here 0.
    return name + " 1 1 1e+18 -1e+18 0 2 1 0 1 64\n1 " + value + " \n0 \n";
}
// The value is put between quotes as it is, so it must not contain a quote or a backslash itself.
std::string Text(const std::string& name, const std::string& value) {
    return name + " 2 2 8 0 0 2 1 0 1 64\n1 \"" + value + "\"\n0 \n";
}

// A parameter set that passes without warnings beside the default header: np is 4 in both,
// arraydim is 1 and there is no ni. The dg entry holds two strings on separate lines, so that each
// test using this set also reads past an entry of that shape.
const std::string kProcpar = Real("sw", "5000") + Real("sfrq", "400.5") + Real("rfl", "1000") +
                             Real("rfp", "0") + Text("tn", "C13") + Real("np", "4") +
                             "dg 2 2 8 0 0 4 1 4 1 64\n2 \"1:ACQ:sw:1;\"\n\"2:more:np:0;\"\n0 \n" +
                             Real("arraydim", "1");

class VarianTest : public orltest::TempDirTest {
protected:
    // An experiment folder exp.fid with these files; returns its path.
    std::string Experiment(const std::string& fid, const std::string& procpar = kProcpar) {
        // An existing folder is no error for create_directory. Tests call Experiment repeatedly in
        // a loop, and each call writes both files anew.
        std::filesystem::create_directory(Path("exp.fid"));
        Write("exp.fid/fid", fid);
        Write("exp.fid/procpar", procpar);
        return Path("exp.fid");
    }
};

// ---- the real experiment ----------------------------------------------------

TEST(VarianRealData, OneHydrogenExperimentByEachOfItsPaths) {
    const std::string dir = kRealData + "/1H.fid";
    // The same record whichever path names the experiment.
    for (const std::string& path : {dir, dir + "/", dir + "/fid", dir + "/procpar"}) {
        SCOPED_TRACE(path);
        const Acquisition a = orl::io::Open(path);
        EXPECT_EQ(a.formatName, "Varian FID");
        EXPECT_EQ(a.sourcePath, path);
        EXPECT_EQ(a.layout, orl::dsp::FidLayout::kComplexPairs);
        ASSERT_EQ(a.values.size(), 32768u);  // np of the header, 16384 complex points
        // float32 big-endian from byte 60 (32 + one block header), read with
        // Python's struct ('>f') apart from this program; im negated.
        const std::vector<double> first = {378157.1875, -656842.125, -499954.59375, -339624.625,
                                           -271362.125, 489431.5625, 399684.125,    198625.0625};
        EXPECT_EQ(std::vector<double>(a.values.begin(), a.values.begin() + 8), first);
        EXPECT_EQ(a.values[32766], -6.972002983093262);
        EXPECT_EQ(a.values[32767], 1.1128017902374268);
        // procpar: sw 6009.61538462, sfrq 599.7931758, rfl 592.011622346, rfp 0.
        EXPECT_DOUBLE_EQ(a.dwellSeconds, 1.0 / 6009.61538462);
        EXPECT_EQ(a.spectrometerMHz, 599.7931758);
        ASSERT_TRUE(a.carrierPpm.has_value());
        // (sw/2 - rfl + rfp) / reffrq, the same as (sfrq - reffrq) / reffrq
        // with reffrq 599.790763004, the frequency of 0 ppm.
        EXPECT_EQ(a.referenceMHz, 599.790763004);
        EXPECT_NEAR(*a.carrierPpm, (599.7931758 - 599.790763004) * 1e6 / 599.790763004, 1e-6);
        EXPECT_FALSE(a.groupDelayPoints.has_value());
        EXPECT_EQ(a.nucleus, "1H");
        EXPECT_EQ(a.title, "THA f22-23 Nov11, 2021");
        EXPECT_TRUE(a.warnings.empty());
    }
}

// The conjugate and the carrier put the sample's TMS at 0 ppm: the spectrum
// (forward transform, S(f) = sum z_k exp(-2 pi i f k dt)) peaks there, and not
// at its mirror image about the carrier.
TEST(VarianRealData, TmsLandsAtZeroPpm) {
    const Acquisition a = orl::io::ReadVarianFid(kRealData + "/1H.fid");
    // Real and imaginary parts alternate in values, so the 32768 numbers are 16384 complex points.
    const std::size_t n = a.values.size() / 2;
    const auto magnitude = [&](double ppm) {
        // One ppm is as many Hz as the spectrometer frequency has MHz. For 0 ppm this gives
        // -4.0227 * 599.793, about -2413 Hz from the carrier.
        const double f = (ppm - *a.carrierPpm) * a.spectrometerMHz;
        // The turn from one point to the next. Multiplying w by it gives exp(-2 pi i f k dt) for
        // each k without a call of sine and cosine per point.
        const std::complex<double> step =
            std::polar(1.0, -2.0 * std::numbers::pi * f * a.dwellSeconds);
        std::complex<double> w = 1.0, sum = 0.0;
        for (std::size_t k = 0; k < n; ++k, w *= step)
            sum += std::complex<double>(a.values[2 * k], a.values[2 * k + 1]) * w;
        // The magnitude does not depend on the overall phase of the signal, so no phase correction
        // is needed.
        return std::abs(sum);
    };
    // The tallest point within 0.02 ppm of a place, and where it is.
    const auto tallest = [&](double centre) {
        // Pairs compare by their first member, so the largest magnitude wins and carries its place
        // along. The scan takes 41 points, 0.001 ppm apart.
        std::pair<double, double> best{0.0, centre};
        for (int k = -20; k <= 20; ++k)
            best = std::max(best, {magnitude(centre + k * 0.001), centre + k * 0.001});
        return best;
    };
    const auto tms = tallest(0.0);
    // The carrier is the centre of the spectrum, so 0 ppm mirrors to twice the carrier, about
    // 8.045 ppm. With the wrong sign of the imaginary part the peak would stand there.
    const auto mirror = tallest(2.0 * *a.carrierPpm);
    // The scan has steps of 0.001 ppm, so this accepts the centre and one step to either side.
    EXPECT_NEAR(tms.second, 0.0, 0.0015);
    EXPECT_GT(tms.first, 10.0 * mirror.first);
}

// ---- made-up experiments ----------------------------------------------------

TEST_F(VarianTest, IntegerTypesAndTheConjugate) {
    struct Case {
        const char* what;
        FidHeader header;
        std::string values;
        std::vector<double> expected;
    };
    std::string int16s, int32s, floats;
    for (std::uint16_t v : {0x0001, 0xffff, 0x8000, 0x7fff}) Put16(int16s, v);
    for (std::uint32_t v : {0x80000000u, 0x00000000u, 0x7fffffffu, 0xfffffffeu}) Put32(int32s, v);
    for (std::uint32_t v : {0x3fc00000u, 0xc0200000u, 0x00000000u, 0x80000000u}) Put32(floats, v);
    const Case cases[] = {
        {"int16", {.ebytes = 2, .status = 0x1}, int16s, {1, 1, -32768, -32767}},
        {"int32", {.ebytes = 4, .status = 0x5}, int32s, {-2147483648.0, 0, 2147483647.0, 2}},
        {"float32", {.ebytes = 4, .status = 0xc9}, floats, {1.5, 2.5, 0.0, 0.0}},
        {"float32 over int32", {.ebytes = 4, .status = 0xd}, floats, {1.5, 2.5, 0.0, 0.0}},
        {"no block header",
         {.ebytes = 2, .status = 0x1, .nbheaders = 0},
         int16s,
         {1, 1, -32768, -32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Acquisition a = orl::io::ReadVarianFid(Experiment(Header(c.header) + c.values));
        EXPECT_EQ(a.values, c.expected);
        EXPECT_EQ(a.dwellSeconds, 1.0 / 5000);
        EXPECT_EQ(a.spectrometerMHz, 400.5);
        // No reffrq: 0 ppm lies sw/2 - rfl + rfp Hz below the carrier.
        EXPECT_DOUBLE_EQ(a.referenceMHz, 400.5 - (2500.0 - 1000.0) * 1e-6);
        EXPECT_DOUBLE_EQ(*a.carrierPpm, (2500.0 - 1000.0) / a.referenceMHz);
        EXPECT_EQ(a.nucleus, "13C");
        EXPECT_EQ(a.title, "");  // no text file
        EXPECT_TRUE(a.warnings.empty());
    }
}

TEST_F(VarianTest, WhatIsReadPastIsTold) {
    std::string values;
    for (int i = 0; i < 8; ++i) Put16(values, static_cast<std::uint16_t>(i));
    // np 8 as int16 takes 16 bytes, and "xyz" is left over. Extra bytes only bring a warning,
    // while missing bytes are an error, as RefusedExperiments shows.
    const std::string fid = Header({.np = 8}) + values + "xyz";
    // np contradicts the header, and sw and sfrq are left out. "lk" has no mass number to move, so
    // it must come through unchanged.
    const std::string procpar = Real("np", "16") + Text("tn", "lk");
    const Acquisition a = orl::io::ReadVarianFid(Experiment(fid, procpar) + "/fid");
    EXPECT_EQ(a.values, (std::vector<double>{0, -1, 2, -3, 4, -5, 6, -7}));
    EXPECT_EQ(a.nucleus, "lk");
    // 0 stands for unknown here and for the frequency, while the carrier is an empty optional,
    // since 0 ppm is a possible carrier.
    EXPECT_EQ(a.dwellSeconds, 0.0);
    EXPECT_EQ(a.spectrometerMHz, 0.0);
    EXPECT_FALSE(a.carrierPpm.has_value());
    EXPECT_EQ(a.warnings,
              (std::vector<std::string>{
                  "The 3 bytes after the data in the fid file were not read.",
                  "The parameters give no spectral width (sw): the dwell time is unknown.",
                  "The parameters give no spectrometer frequency (sfrq).",
                  "The parameters give np 16, the fid header 8; the header's count was read.",
              }));
}

// Parameters that would make an infinite dwell time or carrier are taken
// as not given.
TEST_F(VarianTest, UnusableParametersAreLeftUnknown) {
    const std::string fid = Header({}) + std::string(8, '\0');
    const Acquisition none = orl::io::ReadVarianFid(Experiment(
        fid, Real("sw", "0") + Real("sfrq", "400") + Real("rfl", "0") + Real("rfp", "0")));
    EXPECT_EQ(none.dwellSeconds, 0.0);
    EXPECT_FALSE(none.carrierPpm.has_value());
    EXPECT_EQ(none.warnings,
              std::vector<std::string>{
                  "The parameters give no spectral width (sw): the dwell time is unknown."});
    // Values no instrument has are refused, naming the parameter.
    const auto refusal = [&](const std::string& params) {
        try {
            orl::io::ReadVarianFid(Experiment(fid, params));
        } catch (const ReadError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    EXPECT_NE(refusal(Real("sw", "1e-320") + Real("sfrq", "400")).find("sw = "), std::string::npos);
    EXPECT_NE(refusal(Real("sw", "5000") + Real("sfrq", "1e-300") + Real("rfl", "-1e300") +
                      Real("rfp", "1e300"))
                  .find("sfrq = 1e-300 MHz is outside"),
              std::string::npos);
}

TEST_F(VarianTest, OpenClaimsTheFolderAndItsTwoFiles) {
    const std::string dir = Experiment(Header({}) + std::string(8, '\0'));
    for (const std::string& path : {dir, dir + "/fid", dir + "/procpar"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(orl::io::Open(path).formatName, "Varian FID");
    }
    // A file named fid with no procpar beside it is anybody's.
    std::filesystem::create_directory(Path("other"));
    // The content is plain text, so it must fall through to the text reader in spite of its name.
    EXPECT_EQ(orl::io::Open(Write("other/fid", "1 2\n")).formatName, "two-column text");
    // A folder without procpar is no experiment.
    try {
        orl::io::Open(Path("other"));
        // Reached only when Open returns, so a missing exception does not pass unnoticed.
        ADD_FAILURE();
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), Path("other") + ": this is a folder, not a file");
    }
    // A procpar chosen without its fid.
    std::filesystem::create_directory(Path("lone"));
    try {
        // The error must name the missing fid, not the procpar that was passed.
        orl::io::Open(Write("lone/procpar", kProcpar));
        ADD_FAILURE();
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), Path("lone/fid") + ": the file does not exist");
    }
}

TEST_F(VarianTest, CancelStopsTheRead) {
    // 1 << 20 int16 values need 2 << 20 bytes, so the data match the header and the first read
    // runs to its end.
    const std::string dir = Experiment(Header({.np = 1 << 20}) + std::string(2u << 20, '\0'));
    orl::dsp::WorkControl control;
    double last = 0.0;
    control.progress = [&](double f) { last = f; };
    EXPECT_EQ(orl::io::ReadVarianFid(dir, control).values.size(), 1u << 20);
    EXPECT_EQ(last, 1.0);
    // Already set before the read starts, so the result does not depend on timing.
    std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_THROW(orl::io::ReadVarianFid(dir, control), orl::dsp::Cancelled);
}

// A fid that is mostly the holes of a sparse file (512 MiB long, 64 kB
// written) is refused before its values are allocated: under an
// address-space limit far below what they would take.
TEST_F(VarianTest, SparseFidIsRefusedBeforeItsValuesAreAllocated) {
    constexpr std::int32_t kPoints = 1 << 28;  // int16: 512 MiB
    const std::string dir = Experiment(Header({.np = kPoints}) + std::string(64 << 10, '\1'),
                                       kProcpar + Real("np", std::to_string(kPoints)));
    const std::string fid = dir + "/fid";
    std::error_code ec;
    std::filesystem::resize_file(fid, 60 + std::uint64_t{2} * kPoints, ec);
    ASSERT_FALSE(ec);
    struct stat st {};
    ASSERT_EQ(::stat(fid.c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (std::uint64_t{64} << 20))
        GTEST_SKIP() << "no sparse files here";
    std::string message;
    {
        // (AddressSanitizer needs the address space: read without the limit)
        std::optional<orltest::AddressSpaceLimit> limit;
        if (!orltest::kAddressSanitizer) limit.emplace(std::uint64_t{256} << 20);
        ASSERT_TRUE(!limit || limit->ok());
        try {
            orl::io::Open(dir);
        } catch (const ReadError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(
        message.rfind(
            fid + ": the fid file is a sparse file: of the 536870912 bytes of its values only ", 0),
        0u)
        << message;
    EXPECT_NE(message.find(" were ever written; the rest are holes, not data"), std::string::npos)
        << message;
}

// Each refused experiment: the file named, the message, and no allocation
// larger than the made-up files.
TEST_F(VarianTest, RefusedExperiments) {
    const std::string four = std::string(8, '\0');
    struct Case {
        const char* what;
        std::string fid;
        std::string procpar;
        // Either fid or procpar, without the folder; the loop puts the folder in front.
        std::string file;  // the file the message names
        std::string message;
    };
    std::string nan;
    // 1.0 and then a NaN. The case adds 8 zero bytes to fill its four float32 values, and the
    // message counts from 1, hence "value 2".
    for (std::uint32_t v : {0x3f800000u, 0x7fc00000u}) Put32(nan, v);
    // The sizes announced can be checked by hand. For the huge np they are 32 + 28 + 4 * 2^28 =
    // 1073741884 bytes, and for the huge block headers 32 + 0x7ffffff8 = 2147483672. In that
    // second case bbytes is 8 + 28 * 76695844, so the header agrees with itself and only the
    // file's length gives it away. The negative np sets tbytes and bbytes itself, since derived
    // ones would be wrong too.
    const Case cases[] = {
        {"a short header", Header({}).substr(0, 31), kProcpar, "fid",
         "the file is shorter than the 32-byte header of a Varian FID"},
        {"2D blocks", Header({.nblocks = 128}) + four, kProcpar, "fid",
         "the file holds nblocks 128 and ntraces 1: only 1D FIDs (one block of one trace) are "
         "read"},
        {"arrayed traces", Header({.ntraces = 4}) + four, kProcpar, "fid",
         "the file holds nblocks 1 and ntraces 4: only 1D FIDs (one block of one trace) are read"},
        {"ni", Header({}) + four, kProcpar + Real("ni", "64"), "procpar",
         "ni is 64: 2D data are not read, only 1D FIDs"},
        {"arraydim", Header({}) + four, Real("arraydim", "8"), "procpar",
         "arraydim is 8: arrayed data are not read, only 1D FIDs"},
        {"a spectrum", Header({.status = 0x3}) + four, kProcpar, "fid",
         "the file holds a processed spectrum, not an FID"},
        {"hypercomplex", Header({.status = 0x21}) + four, kProcpar, "fid",
         "the file holds hypercomplex 2D data: only 1D FIDs are read"},
        {"4-byte int16", Header({.ebytes = 4, .status = 0x1}) + four + four, kProcpar, "fid",
         "unknown data type: ebytes 4 with status 0x1"},
        {"3-byte floats", Header({.ebytes = 3, .status = 0x9}) + four + four, kProcpar, "fid",
         "unknown data type: ebytes 3 with status 0x9"},
        {"real-only", Header({.np = 3}) + four, kProcpar, "fid",
         "the header gives an odd number of values (np 3): real-only data are not read"},
        {"no values", Header({.np = 0}), kProcpar, "fid", "the header gives no values (np 0)"},
        {"negative np", Header({.np = -2, .tbytes = 0, .bbytes = 0}), kProcpar, "fid",
         "the header gives no values (np -2)"},
        {"tbytes off", Header({.tbytes = 6}) + four, kProcpar, "fid",
         "the header's sizes disagree (np 4, ebytes 2, tbytes 6, bbytes 34, nbheaders 1)"},
        {"negative nbheaders", Header({.bbytes = 8, .nbheaders = -1}) + four, kProcpar, "fid",
         "the header's sizes disagree (np 4, ebytes 2, tbytes 8, bbytes 8, nbheaders -1)"},
        {"a huge np", Header({.np = 1 << 28, .ebytes = 4, .status = 0x5}) + four, kProcpar, "fid",
         "the file is truncated: its header announces 1073741884 bytes, the file has 68"},
        {"huge block headers",
         Patched(Header({.nbheaders = 0}), {{20, 0x7ffffff8}, {28, 76695844}}) + four, kProcpar,
         "fid", "the file is truncated: its header announces 2147483672 bytes, the file has 40"},
        {"block headers off", Header({.bbytes = 0x7ffffff8, .nbheaders = 0}) + four, kProcpar,
         "fid",
         "the header's sizes disagree (np 4, ebytes 2, tbytes 8, bbytes 2147483640, nbheaders 0)"},
        {"one value short", Header({}) + four.substr(1), kProcpar, "fid",
         "the file is truncated: its header announces 68 bytes, the file has 67"},
        {"not a number", Header({.ebytes = 4, .status = 0x9}) + nan + four, kProcpar, "fid",
         "value 2 is not a finite number"},
        {"an open string", Header({}) + four,
         Text("tn", "H1") + "title 2 2 8 0 0 2 1 0 1 64\n1 \"abc\n", "procpar",
         "a quoted string is not closed"},
        {"a cut entry", Header({}) + four, kProcpar + "sw 1 1 5 5 5 2\n", "procpar",
         "the text ends inside parameter 'sw'"},
        {"missing values", Header({}) + four, "sw 1 1 5 5 5 2 1 0 1 64\n3 1 2", "procpar",
         "the text ends inside parameter 'sw'"},
        {"a huge count", Header({}) + four, "sw 1 1 5 5 5 2 1 0 1 64\n99999999999999999999 1\n",
         "procpar", "'99999999999999999999' is not a value count in parameter 'sw'"},
        {"a string for a name", Header({}) + four, "\"sw\" 1 1 5 5 5 2 1 0 1 64\n1 1\n0\n",
         "procpar", "a string 'sw' stands where a parameter name belongs"},
        {"not a parameter text", Header({}) + four, "<html><body>hello</body></html>\n", "procpar",
         "the text ends inside parameter '<html><body>hello</body></html>'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = Experiment(c.fid, c.procpar);
        // Cleared before the watch starts and after the files are written, so that only the read
        // itself is measured for each case.
        gLargest = 0;
        gWatch = true;
        std::string message;
        try {
            orl::io::ReadVarianFid(dir);
        } catch (const ReadError& e) {
            message = e.what();
        }
        // Switched off before the checks, whose own strings must not count.
        gWatch = false;
        EXPECT_EQ(message, dir + "/" + c.file + ": " + c.message);
        // The files made here are far smaller than this, while the largest headers announce 1 to 2
        // GiB, so a buffer sized by such a header before the length check would go over the limit.
        EXPECT_LT(gLargest.load(), 4096u);
    }
}

// The parameter text: strings over several lines, escapes, enumerations.
TEST(ParseProcpar, EntriesOfEachShape) {
    // The second string of dg runs over a line end and holds an escaped quote, so entries cannot
    // be split by lines. alock ends with five enumerated choices, which must be consumed for the
    // name after them to be found.
    const std::string text =
        "sw 1 1 1e9 0 0 2 1 11 1 64\n1 6009.6 \n0 \n"
        "dg 2 2 8 0 0 4 1 4 1 64\n2 \"1:a;\"\n\"2:b\nc\\\"d\"\n0 \n"
        "alock 2 2 8 0 0 2 1 0 1 64\n1 \"n\"\n5 \"a\" \"n\" \"s\" \"u\" \"y\" \n"
        "empty 2 2 8 0 0 2 1 0 1 64\n1 \"\"\n0 \n"
        "none 1 1 1 1 1 2 1 0 1 64\n0\n0\n";
    const auto params = orl::io::ParseProcpar(text, "p");
    using V = std::vector<std::string>;
    EXPECT_EQ(params.at("sw"), V{"6009.6"});
    EXPECT_EQ(params.at("dg"), (V{"1:a;", "2:b\nc\"d"}));
    // Only the value is kept; the five choices are not.
    EXPECT_EQ(params.at("alock"), V{"n"});
    // An empty string is still one value, unlike the count of 0 in the next check, which gives an
    // entry with no values.
    EXPECT_EQ(params.at("empty"), V{""});
    EXPECT_EQ(params.at("none"), V{});
    EXPECT_EQ(params.size(), 5u);
    // Blank text is an empty set of parameters, not an error.
    EXPECT_TRUE(orl::io::ParseProcpar(" \n\r\n", "p").empty());
}

}  // namespace
