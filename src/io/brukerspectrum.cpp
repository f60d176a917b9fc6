/*
 * Turns one processed spectrum on disk into a frequency-domain Acquisition. A path is first
 * resolved to its processing folder, or that folder is found from an experiment folder, and both
 * routes end in ReadBrukerSpectrumFolder. That function reads and checks the parameters and the
 * size of 1r before it allocates the value array, then has Decode fill the real and the imaginary
 * slots in separate passes. The passes share one Layout and write to interleaved positions of the
 * same array, so neither disturbs the other. Nucleus, solvent and title are extras: without them
 * the spectrum is still read.
 */
#include "io/brukerspectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "io/bruker.h"
#include "io/brukerparams.h"
#include "io/databytes.h"
#include "io/ioerror.h"
#include "io/physical.h"
#include "io/solvent.h"

namespace orl::io {

namespace {

namespace fs = std::filesystem;
using namespace brukerfiles;

// Bytes of 1r or 1i decoded at a time.
constexpr std::size_t kBlockBytes = 1u << 20;
// Processing folders looked at before giving up.
constexpr int kMaxProcessingFolders = 4096;

// 1i is not required here; the reader replaces a missing one by zeros and a warning.
bool IsProcessingFolder(const std::string& dir) {
    return IsFile(Join(dir, "procs")) && IsFile(Join(dir, "1r"));
}

// The processing folder `path` names, or empty.
std::string Resolve(const std::string& path) {
    if (path.empty()) return "";
    // An experiment folder yields an empty result here, since procs and 1r must lie directly in
    // the folder; BrukerSpectrumFolder handles that case.
    if (IsDirectory(path)) return IsProcessingFolder(path) ? path : "";
    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name != "1r" && name != "1i" && name != "procs") return "";
    std::string parent = p.parent_path().string();
    // A bare "1r" has an empty parent path, which stands for the current folder.
    if (parent.empty()) parent = ".";
    return IsProcessingFolder(parent) ? parent : "";
}

// How both value files are stored, taken from procs after its range checks. The scale applies to
// int32 values only; float64 values ignore it.
struct Layout {
    std::uint64_t si;
    bool float64;
    bool bigEndian;
    double scale;
};

// Decodes the SI values of `file` (1r or 1i) into the re (`part` 0) or im
// (`part` 1) slots of `values` at their bins, times `sign`.
void Decode(const std::string& filePath, const std::string& shown, const Layout& l, int part,
            double sign, const dsp::WorkControl& control, std::vector<double>& values) {
    const RegularFile file = OpenDataFile(filePath);
    const std::uint64_t size = l.float64 ? 8 : 4;
    const std::string name = fs::path(filePath).filename().string();
    // Dividing the file size rounds down, so a trailing partial value does not count: 4099 bytes
    // of int32 hold 1024 values.
    if (file.size / size < l.si)
        RaiseReadError(shown, name + " holds " + std::to_string(file.size / size) +
                                  " values, fewer than SI = " + std::to_string(l.si));
    CheckDataPresent(file, shown, name, 0, l.si * size);
    std::vector<unsigned char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, l.si * size)));
    std::uint64_t done = 0;
    while (done < l.si) {
        control.Check();
        // The block size is a multiple of both 4 and 8 and so is what remains, so no value
        // straddles two blocks.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), (l.si - done) * size));
        ReadAt(file, filePath, block.data(), want, done * size);
        for (std::size_t off = 0; off < want; off += size, ++done) {
            const std::uint64_t u = LoadBytes(block.data() + off, static_cast<int>(size), l.bigEndian);
            double v;
            if (l.float64) {
                // The bytes are already in native order as an integer; copying the bits
                // reinterprets them as a double without a numeric conversion.
                std::memcpy(&v, &u, 8);
                if (!std::isfinite(v))
                    RaiseReadError(shown, name + " holds a value that is not a finite number (value " +
                                              std::to_string(done + 1) + ")");
            } else {
                // Narrowing to 32 bits before the signed cast restores the sign: 0xFFFFFFFF
                // becomes -1, not 4294967295.
                v = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(u))) *
                    l.scale;
            }
            // The file runs down in frequency and the record runs up. With SI = 4, file values 0,
            // 1, 2, 3 go to bins 0, 3, 2, 1; the modulo keeps the first value at bin 0 instead of
            // one past the end.
            const std::uint64_t bin = (l.si - done) % l.si;
            values[static_cast<std::size_t>(2 * bin + static_cast<std::uint64_t>(part))] = sign * v;
        }
        // The real pass covers progress 0 to 0.5 and the imaginary pass 0.5 to 1.
        control.Progress(0.5 * (part + static_cast<double>(done) / static_cast<double>(l.si)));
    }
}

// Titles and nucleus names are short labels whose encoding is not known:
// shown in plain ASCII.
std::string Title(const std::string& folder) { return Printable(TitleText(Join(folder, "title"))); }

// The entry `key` (NUC1, SOLVENT) of the acqus of the experiment two levels
// up (`<exp>/pdata/<n>`), if any.
std::string AcqusEntry(const std::string& folder, const std::string& key) {
    // Works on the text of the path alone; a trailing slash leaves an empty last component, which
    // must go before the parents are counted.
    fs::path dir = fs::path(folder).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();  // "pdata/1/"
    const fs::path acqus = dir.parent_path().parent_path() / "acqus";
    if (dir.parent_path().filename() != "pdata" || !IsFile(acqus.string())) return "";
    try {
        const auto params = ParseBrukerParameters(ReadSmallFile(acqus.string()));
        const auto it = params.find(key);
        // The value "off" counts as no entry, so it never appears as a nucleus or solvent name.
        if (it == params.end() || it->second == "off") return "";
        return Printable(Trim(it->second));
    } catch (const ReadError&) {
        // An acqus that cannot be read costs only the label, not the spectrum.
        return "";
    }
}

}  // namespace

bool LooksLikeBrukerSpectrumPath(const std::string& path) {
    try {
        return !Resolve(path).empty();
    } catch (...) {
        return false;
    }
}

std::string BrukerSpectrumFolder(const std::string& experiment) {
    const std::string pdata = Join(experiment, "pdata");
    std::string first = Join(pdata, "1");
    if (IsProcessingFolder(first)) return first;
    std::error_code ec;
    // With the error code, a missing or unreadable pdata skips the loop and gives an empty result
    // instead of an exception.
    fs::directory_iterator it(pdata, fs::directory_options::skip_permission_denied, ec);
    std::optional<std::uint64_t> best;
    int seen = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Counts every entry, also those skipped below; at the limit the best folder found so far
        // is used.
        if (++seen > kMaxProcessingFolders) break;
        const std::string name = it->path().filename().string();
        // At most nine digits, so stoull can neither fail nor overflow.
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::uint64_t n = std::stoull(name);
        // The number is compared first, which spares the file lookups for folders that could not
        // win.
        if ((!best || n < *best) && IsProcessingFolder(it->path().string())) best = n;
    }
    return best ? Join(pdata, std::to_string(*best)) : "";
}

Acquisition ReadBrukerSpectrumPath(const std::string& path, const dsp::WorkControl& control) {
    const std::string folder = Resolve(path);
    if (folder.empty())
        RaiseReadError(path, "not a Bruker processing folder (no procs and 1r files)");
    return ReadBrukerSpectrumFolder(folder, path, control);
}

Acquisition ReadBrukerSpectrumFolder(const std::string& folder, const std::string& shownPath,
                                     const dsp::WorkControl& control) {
    control.Check();
    for (const char* nd : {"2rr", "2ri", "2ir", "2ii"})
        if (Exists(Join(folder, nd)))
            RaiseReadError(shownPath, std::string("a 2D processed spectrum (") + nd +
                                          "); only 1D spectra are read");
    const Parameters procs(ParseBrukerParameters(ReadSmallFile(Join(folder, "procs"))), "procs", shownPath);
    if (procs.Integer("PPARMOD", 0, 16, 0) >= 1)
        RaiseReadError(shownPath, "a 2D processed spectrum (PPARMOD >= 1); only 1D spectra are read");
    const std::int64_t dtype = procs.DataType("DTYPP");
    const std::int64_t order = procs.Integer("BYTORDP", 0, 1);
    // The upper bound keeps later products within 64 bits: 2^52 values of 8 bytes are 2^55 bytes.
    const std::int64_t si = procs.Integer("SI", 1, std::int64_t{1} << 52);
    // Within ±900 the scale is an ordinary double, and even 2^31 * 2^900 stays finite.
    const std::int64_t nc = dtype == 0 ? procs.Integer("NC_proc", -900, 900, 0) : 0;
    const double swp = procs.Required("SW_p");
    if (!(swp > 0)) RaiseReadError(shownPath, "procs: SW_p must be positive");
    CheckPhysical(Quantity::kSpectralWidthHz, swp, shownPath, "procs: SW_p");
    const double sf = procs.Required("SF");
    if (!(sf > 0)) RaiseReadError(shownPath, "procs: SF must be positive");
    CheckPhysical(Quantity::kFrequencyMHz, sf, shownPath, "procs: SF");
    const double offset =
        CheckPhysical(Quantity::kShiftPpm, procs.Required("OFFSET"), shownPath, "procs: OFFSET");
    // OFFSET is the top edge, so the centre lies half a width lower: OFFSET 12, SW_p 8000 and SF
    // 400 give 12 - 10 = 2 ppm.
    const double carrier = offset - swp / (2.0 * sf);
    if (!std::isfinite(carrier) || !std::isfinite(1.0 / swp))
        RaiseReadError(shownPath, "procs: OFFSET, SW_p and SF give no finite axis");

    // An NC_proc of -3 gives the scale 0.125, so a stored 4000 becomes 500.
    const Layout layout{static_cast<std::uint64_t>(si), dtype == 2, order == 1,
                        std::ldexp(1.0, static_cast<int>(nc))};
    const std::string rPath = Join(folder, "1r"), iPath = Join(folder, "1i");
    // Sizes before the values are allocated.
    const std::uint64_t valueSize = layout.float64 ? 8 : 4;
    {
        const RegularFile r = OpenDataFile(rPath);
        if (const std::uint64_t held = r.size / valueSize; held < layout.si)
            RaiseReadError(shownPath, "1r holds " + std::to_string(held) +
                                          " values, fewer than SI = " + std::to_string(si));
        CheckDataPresent(r, shownPath, "1r", 0, layout.si * valueSize);
        CheckValuesFit(shownPath, 2 * layout.si);
    }

    Acquisition rec;
    rec.domain = DataDomain::kFrequency;
    rec.layout = dsp::FidLayout::kComplexPairs;
    rec.dwellSeconds = 1.0 / swp;
    // SF is the frequency of 0 ppm; the carrier, at the spectrum's centre,
    // lies `carrier` ppm from it.
    rec.referenceMHz = sf;
    rec.carrierPpm = CheckPhysical(Quantity::kShiftPpm, carrier, shownPath,
                                   "the carrier's shift from OFFSET, SW_p and SF");
    // Moves from 0 ppm to the carrier: SF 400 with a carrier at 2 ppm gives 400.0008 MHz.
    rec.spectrometerMHz =
        CheckPhysical(Quantity::kFrequencyMHz, sf * (1.0 + carrier * 1e-6), shownPath,
                      "the carrier frequency from SF, OFFSET and SW_p");
    rec.nucleus = AcqusEntry(folder, "NUC1");
    rec.solvent = SolventName(AcqusEntry(folder, "SOLVENT"));
    rec.title = Title(folder);
    rec.sourcePath = shownPath;
    rec.formatName = kBrukerSpectrumName;
    // 1r[0], bin 0, is the ppm OFFSET, the top of the file's axis.
    rec.nyquistAtTop = layout.si % 2 == 0;
    try {
        // Zeros everywhere, so the imaginary slots are already right when there is no 1i.
        rec.values.assign(static_cast<std::size_t>(2 * layout.si), 0.0);
        Decode(rPath, shownPath, layout, 0, 1.0, control, rec.values);
        if (Exists(iPath))
            Decode(iPath, shownPath, layout, 1, -1.0, control, rec.values);
        else
            rec.warnings.push_back(
                "The imaginary part of the spectrum (1i) is missing; it is taken as 0, so the "
                "phase cannot be changed.");
    } catch (const std::bad_alloc&) {
        RaiseReadError(shownPath, "out of memory");
    }
    // 0 * -1 is -0: keep a plain 0 for a zero imaginary value.
    for (std::size_t k = 1; k < rec.values.size(); k += 2)
        if (rec.values[k] == 0.0) rec.values[k] = 0.0;
    // Without 1i the decoding stops at 0.5, so completion is reported here.
    control.Progress(1.0);
    return rec;
}

}  // namespace orl::io
