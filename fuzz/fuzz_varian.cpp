// Fuzzes the Varian FID folder reader. The input is split into the two files
// of an experiment folder: its first two bytes (big-endian) give the length
// of the procpar text that follows, the rest is the fid file.
//
// Checked: only io::ReadError escapes, naming the fid or the procpar of the
// folder; a record holds exactly the np values of the fid header, each the
// big-endian value of the header's type at its place (imaginary parts
// negated), all finite; Open on the folder gives the same outcome.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_physical.h"
#include "fuzz_files.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/varian.h"

namespace {

std::uint32_t Be32(std::string_view b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) |
           static_cast<unsigned char>(b[at + 3]);
}

using orlfuzz::Outcome;
using orlfuzz::Run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) return 0;
    const std::size_t split =
        std::min<std::size_t>(input.size() - 2, (static_cast<unsigned char>(input[0]) << 8) |
                                                    static_cast<unsigned char>(input[1]));
    const std::string_view procpar = input.substr(2, split);
    const std::string_view fid = input.substr(2 + split);

    // The parameter text alone: a map or a ReadError.
    try {
        orl::io::ParseProcpar(procpar, "procpar");
    } catch (const orl::io::ReadError& e) {
        FUZZ_CHECK(std::string_view(e.what()).substr(0, 9) == "procpar: ");
    }

    orlfuzz::ScratchFolder& folder = orlfuzz::Scratch("varian");
    const std::string& dir = folder.Path();
    folder.Write("procpar", procpar);
    folder.Write("fid", fid);
    const Outcome got = Run([&] { return orl::io::ReadVarianFid(dir); });
    const Outcome opened = Run([&] { return orl::io::Open(dir); });
    FUZZ_CHECK(got.error == opened.error);
    FUZZ_CHECK(orlfuzz::SameBits(got.record.values, opened.record.values));
    if (!got.error.empty()) {
        FUZZ_CHECK(got.error.rfind(dir + "/fid: ", 0) == 0 ||
                   got.error.rfind(dir + "/procpar: ", 0) == 0);
        return 0;
    }

    // A record: the values of the header's type and count, conjugated.
    const orl::io::Acquisition& a = got.record;
    FUZZ_CHECK(a.formatName == "Varian FID");
    FUZZ_CHECK(a.sourcePath == dir);
    FUZZ_CHECK(fid.size() >= 32);
    const std::uint32_t np = Be32(fid, 8);
    const std::uint32_t ebytes = Be32(fid, 12);
    const unsigned status =
        (static_cast<unsigned char>(fid[26]) << 8) | static_cast<unsigned char>(fid[27]);
    const std::uint32_t nbheaders = Be32(fid, 28);
    FUZZ_CHECK(Be32(fid, 0) == 1 && Be32(fid, 4) == 1);
    FUZZ_CHECK(a.values.size() == np && np % 2 == 0 && np > 0);
    const std::size_t start = 32 + 28 * static_cast<std::size_t>(nbheaders);
    FUZZ_CHECK(start + np * static_cast<std::size_t>(ebytes) <= fid.size());
    for (std::size_t i = 0; i < np; ++i) {
        const std::size_t at = start + i * ebytes;
        double v = 0.0;
        if (status & 0x8) {
            FUZZ_CHECK(ebytes == 4);
            v = std::bit_cast<float>(Be32(fid, at));
        } else if (status & 0x4) {
            FUZZ_CHECK(ebytes == 4);
            v = static_cast<std::int32_t>(Be32(fid, at));
        } else {
            FUZZ_CHECK(ebytes == 2);
            v = static_cast<std::int16_t>((static_cast<unsigned char>(fid[at]) << 8) |
                                          static_cast<unsigned char>(fid[at + 1]));
        }
        FUZZ_CHECK(std::isfinite(v));
        FUZZ_CHECK(a.values[i] == (i % 2 == 1 ? -v : v));
    }
    FUZZ_CHECK(a.dwellSeconds >= 0.0 && std::isfinite(a.dwellSeconds));
    FUZZ_CHECK(orlfuzz::WithinPhysicalRanges(a));
    FUZZ_CHECK(a.spectrometerMHz >= 0.0 && std::isfinite(a.spectrometerMHz));
    FUZZ_CHECK(!a.carrierPpm || std::isfinite(*a.carrierPpm));
    FUZZ_CHECK(!a.groupDelayPoints.has_value());
    return 0;
}
