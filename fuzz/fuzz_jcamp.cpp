// Fuzzes the JCAMP-DX reader. The input bytes are the file's text.
//
// Checked: only io::ReadError escapes the reader; a message names the file;
// a record holds an even, non-zero number of finite values, no more complex
// points than the text has bytes, a dwell time and frequency that are finite
// and not negative (a spectrum's dwell positive), a finite carrier and stored
// phase when given, and the format's name; Open on a file of the same bytes,
// when its first bytes look like JCAMP-DX, gives the same values or the same
// message (named for the file).
#include <fcntl.h>
#include <unistd.h>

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
#include "io/jcamp.h"
#include "io/open.h"

namespace {

constexpr char kName[] = "fuzz.jdx";

using orlfuzz::Outcome;
using orlfuzz::Run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome got = Run([&] { return orl::io::ParseJcampText(text, kName); });
    if (got.error.empty()) {
        const orl::io::Acquisition& a = got.record;
        FUZZ_CHECK(!a.values.empty() && a.values.size() % 2 == 0);
        FUZZ_CHECK(a.values.size() / 2 <= size);
        for (double v : a.values) FUZZ_CHECK(std::isfinite(v));
        FUZZ_CHECK(std::isfinite(a.dwellSeconds) && a.dwellSeconds >= 0);
        FUZZ_CHECK(std::isfinite(a.spectrometerMHz) && a.spectrometerMHz >= 0);
        FUZZ_CHECK(a.formatName == "JCAMP-DX" && a.sourcePath == kName);
        // A spectrum always has its spectral width.
        if (a.domain == orl::io::DataDomain::kFrequency) FUZZ_CHECK(a.dwellSeconds > 0);
        if (a.carrierPpm) FUZZ_CHECK(std::isfinite(*a.carrierPpm));
        FUZZ_CHECK(orlfuzz::WithinPhysicalRanges(a));
        if (a.stored) {
            FUZZ_CHECK(std::isfinite(a.stored->phase.zeroDeg) && std::isfinite(a.stored->phase.firstDeg));
            FUZZ_CHECK(std::isfinite(a.stored->params.lineBroadeningHz));
        }
    } else {
        FUZZ_CHECK(got.error.rfind(std::string(kName) + ": ", 0) == 0);
    }

    const std::string head(text.substr(0, 4096));
    if (!orl::io::LooksLikeJcamp(head)) return 0;
    const std::string path = orlfuzz::Scratch("jcamp").Write("data.jdx", text);
    const Outcome opened = Run([&] { return orl::io::Open(path); });
    if (got.error.empty()) {
        FUZZ_CHECK(opened.error.empty());
        FUZZ_CHECK(orlfuzz::SameBits(opened.record.values, got.record.values));
        FUZZ_CHECK(opened.record.sourcePath == path);
    } else {
        FUZZ_CHECK(opened.error == path + got.error.substr(std::strlen(kName)));
    }
    return 0;
}
