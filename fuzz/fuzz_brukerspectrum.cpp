// Fuzzes the Bruker processed-spectrum reader. The input is split at the
// lines "##1R" and "##1I" (each marker and its line end dropped): the text
// before the first is written as `procs`, the bytes after "##1R" (up to
// "##1I") as `1r`, the bytes after "##1I" as `1i`, in a fresh folder; no
// marker, no such file.
//
// Checked: only io::ReadError escapes, with a message naming the folder or
// one of its files; a record read is a frequency-domain one of 2 * SI
// values, each finite and equal to the value decoded here from the bytes
// with DTYPP, BYTORDP and NC_proc at its bin (SI - i) mod SI, the imaginary
// part negated (0 without 1i); dwell, frequency and carrier finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_bruker_files.h"
#include "fuzz_check.h"
#include "fuzz_physical.h"
#include "fuzz_files.h"
#include "io/bruker.h"
#include "io/brukerspectrum.h"
#include "io/ioerror.h"

using orlfuzz::Decode;
using orlfuzz::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto cut = [](std::string_view& s, std::string_view marker) -> std::optional<std::string_view> {
        const std::size_t at = s.find(marker);
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view after = s.substr(at + marker.size());
        if (!after.empty() && after.front() == '\n') after.remove_prefix(1);
        s = s.substr(0, at + 1);
        return after;
    };
    std::string_view procs = input;
    std::optional<std::string_view> r = cut(procs, "\n##1R"), i;
    if (r) i = cut(*r, "\n##1I");
    orlfuzz::ScratchFolder& folder = orlfuzz::Scratch("brukerspectrum");
    folder.Remove("1r");
    folder.Remove("1i");
    folder.Write("procs", procs);
    if (r) folder.Write("1r", *r);
    if (i) folder.Write("1i", *i);

    const std::string& path = folder.Path();
    FUZZ_CHECK(orl::io::LooksLikeBrukerSpectrumPath(path) == r.has_value());
    const orlfuzz::Outcome got =
        orlfuzz::Run([&] { return orl::io::ReadBrukerSpectrumPath(path, orl::dsp::WorkControl()); });
    if (!got.error.empty()) {
        FUZZ_CHECK(got.error.rfind(path + ":", 0) == 0 || got.error.rfind(path + "/", 0) == 0);
        return 0;
    }
    const orl::io::Acquisition& a = got.record;
    const auto params = orl::io::ParseBrukerParameters(procs);
    const bool float64 = Value(params, "DTYPP", 0) == 2;
    const bool big = Value(params, "BYTORDP", 0) == 1;
    const double nc = float64 ? 0 : Value(params, "NC_proc", 0);
    const auto si = static_cast<std::size_t>(Value(params, "SI", 0));
    FUZZ_CHECK(r.has_value());
    FUZZ_CHECK(a.domain == orl::io::DataDomain::kFrequency);
    FUZZ_CHECK(a.values.size() == 2 * si && si >= 1);
    FUZZ_CHECK(si <= r->size() / (float64 ? 8 : 4));
    for (std::size_t k = 0; k < si; ++k) {
        const std::size_t bin = (si - k) % si;
        const double re = Decode(*r, k, float64, big, nc);
        FUZZ_CHECK(std::isfinite(a.values[2 * bin]));
        FUZZ_CHECK(std::memcmp(&re, &a.values[2 * bin], sizeof re) == 0);
        const double im = i && i->size() / (float64 ? 8 : 4) >= si ? -Decode(*i, k, float64, big, nc) + 0.0 : 0.0;
        FUZZ_CHECK(std::isfinite(a.values[2 * bin + 1]));
        FUZZ_CHECK(im == a.values[2 * bin + 1]);
    }
    FUZZ_CHECK(a.dwellSeconds > 0 && std::isfinite(a.dwellSeconds));
    FUZZ_CHECK(a.spectrometerMHz > 0 && std::isfinite(a.spectrometerMHz));
    FUZZ_CHECK(a.carrierPpm.has_value() && std::isfinite(*a.carrierPpm));
    FUZZ_CHECK(orlfuzz::WithinPhysicalRanges(a));
    FUZZ_CHECK(a.formatName == "Bruker processed spectrum" && a.sourcePath == path);
    return 0;
}
