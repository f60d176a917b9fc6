// Fuzzes the Bruker folder reader. The input is split at its first line
// "##FID" (the marker and its line end dropped): the text before it is
// written as `acqus`, the bytes after it as `fid`, in a fresh folder; no
// marker, no `fid`.
//
// Checked: only io::ReadError escapes, with a message naming the folder or
// one of its files; a record read holds an even number of values, no more
// than `fid` has room for, each finite and equal to the value decoded here
// from the bytes with DTYPA, BYTORDA and NC; the dwell time is positive and
// finite; the group delay is known (0 with a warning at worst).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_bruker_files.h"
#include "fuzz_check.h"
#include "fuzz_physical.h"
#include "fuzz_files.h"
#include "io/bruker.h"
#include "io/brukerparams.h"
#include "io/ioerror.h"
#include "io/open.h"

using orlfuzz::Decode;
using orlfuzz::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kMarker = "\n##FID";
    const std::size_t at = input.find(kMarker);
    const std::string_view acqus = at == std::string_view::npos ? input : input.substr(0, at + 1);
    std::string_view fid;
    orlfuzz::ScratchFolder& folder = orlfuzz::Scratch("bruker");
    folder.Remove("fid");
    if (at != std::string_view::npos) {
        fid = input.substr(at + kMarker.size());
        if (!fid.empty() && fid.front() == '\n') fid.remove_prefix(1);
        folder.Write("fid", fid);
    }
    folder.Write("acqus", acqus);

    const std::string& path = folder.Path();
    FUZZ_CHECK(orl::io::LooksLikeBrukerPath(path));
    orl::io::Acquisition rec;
    try {
        rec = orl::io::Open(path);
    } catch (const orl::io::ReadError& e) {
        FUZZ_CHECK(std::string_view(e.what()).substr(0, path.size() + 1) == path + ":" ||
                   std::string_view(e.what()).substr(0, path.size() + 1) == path + "/");
        return 0;
    }
    const auto params = orl::io::ParseBrukerParameters(acqus);
    // The shared parameter reader: a number it gives is finite, and what a
    // message shows of a value is printable ASCII.
    const orl::io::brukerfiles::Parameters shared(params, "acqus", path);
    for (const auto& [key, text] : params) {
        if (const auto v = shared.Number(key)) FUZZ_CHECK(std::isfinite(*v));
        for (const char c : orl::io::brukerfiles::Printable(text))
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e);
    }
    const bool float64 = Value(params, "DTYPA", 0) == 2;
    const bool big = Value(params, "BYTORDA", 0) == 1;
    const double nc = float64 ? 0 : Value(params, "NC", 0);
    FUZZ_CHECK(rec.values.size() % 2 == 0);
    FUZZ_CHECK(!rec.values.empty());
    FUZZ_CHECK(rec.values.size() <= fid.size() / (float64 ? 8 : 4));
    for (std::size_t i = 0; i < rec.values.size(); ++i) {
        FUZZ_CHECK(std::isfinite(rec.values[i]));
        const double want = Decode(fid, i, float64, big, nc);
        FUZZ_CHECK(std::memcmp(&want, &rec.values[i], sizeof want) == 0);
    }
    FUZZ_CHECK(rec.dwellSeconds > 0 && std::isfinite(rec.dwellSeconds));
    FUZZ_CHECK(orlfuzz::WithinPhysicalRanges(rec));
    FUZZ_CHECK(rec.groupDelayPoints.has_value() && std::isfinite(*rec.groupDelayPoints));
    FUZZ_CHECK(rec.warnings.size() <= 2);
    FUZZ_CHECK(rec.formatName == "Bruker FID");
    FUZZ_CHECK(rec.sourcePath == path);
    return 0;
}
