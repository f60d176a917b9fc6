// Fuzzes the JEOL Delta reader. The input bytes are the file, written to a
// scratch file and read through Open.
//
// Checked: only io::ReadError escapes; its message names the file; a record
// read names the format and holds whole complex pairs, no more values than
// the file has bytes for, a dwell time that is 0 or finite and positive, and
// a group delay (when given) that is finite and not negative.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_physical.h"
#include "fuzz_files.h"
#include "io/ioerror.h"
#include "io/jeol.h"
#include "io/open.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every input gets the format's mark as its first 8 bytes, so that all
    // of them reach the reader.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() < 8)
        bytes.insert(0, "JEOL.NMR");
    else
        bytes.replace(0, 8, "JEOL.NMR");
    const std::string path = orlfuzz::Scratch("jeol").Write("data.jdf", bytes);
    try {
        const orl::io::Acquisition a = orl::io::Open(path);
        FUZZ_CHECK(a.formatName == orl::io::kJeolDeltaName);
        FUZZ_CHECK(a.sourcePath == path);
        FUZZ_CHECK(!a.values.empty() && a.values.size() % 2 == 0);
        FUZZ_CHECK(a.values.size() * 4 <= bytes.size());
        FUZZ_CHECK(a.dwellSeconds == 0.0 || (std::isfinite(a.dwellSeconds) && a.dwellSeconds > 0.0));
        FUZZ_CHECK(a.spectrometerMHz == 0.0 || (std::isfinite(a.spectrometerMHz) && a.spectrometerMHz > 0.0));
        if (a.groupDelayPoints) FUZZ_CHECK(std::isfinite(*a.groupDelayPoints) && *a.groupDelayPoints >= 0.0);
        FUZZ_CHECK(orlfuzz::WithinPhysicalRanges(a));
    } catch (const orl::io::ReadError& e) {
        FUZZ_CHECK(std::string(e.what()).rfind(path + ": ", 0) == 0);
    }
    return 0;
}
