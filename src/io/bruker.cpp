/*
 * Reads a Bruker experiment folder into one Acquisition. ReadBrukerPath resolves the path to a
 * single folder, refuses kinds of data it does not handle, derives frequencies, shift, group delay
 * and stored processing from the parameter texts, and decodes the binary fid last, so that a
 * refusal costs no large read. A folder without a fid is handed to the reader of processed
 * spectra. Failing to read procs or the audit trail gives a warning, whereas a failure in acqus or
 * the fid ends the read.
 */
#include "io/bruker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "io/brukerparams.h"
#include "io/brukerspectrum.h"
#include "io/databytes.h"
#include "io/ioerror.h"
#include "io/physical.h"
#include "io/solvent.h"

namespace orl::io {

namespace {

// The refusal of non-uniformly sampled data, in one sentence.
constexpr const char* kNonUniformMessage =
    "non-uniformly sampled data (FnTYPE 2) are not read: this program reads only 1D FIDs "
    "sampled at even intervals";

namespace fs = std::filesystem;
using namespace brukerfiles;

// Folders looked at one level down before giving up.
constexpr int kMaxSubfolders = 4096;
// Bytes of `fid` decoded at a time.
constexpr std::size_t kBlockBytes = 1u << 20;

// The acqus file alone decides; whether there is a fid to read is tested later, since a folder
// holding only a processed spectrum counts as well.
bool IsExperimentFolder(const std::string& dir) { return Exists(dir + "/acqus"); }

// The experiment folders one level below `dir`, sorted; at most a few.
std::vector<std::string> ExperimentsBelow(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code forms of the constructor and of increment report through `ec` instead of
    // throwing, so an unreadable folder ends the loop with what was found so far.
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    int seen = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Counts directory entries of any kind, not just experiments, which bounds the time spent
        // in a huge folder.
        if (++seen > kMaxSubfolders) break;
        const std::string sub = it->path().string();
        if (IsDirectory(sub) && IsExperimentFolder(sub)) found.push_back(sub);
    }
    // Directory order is unspecified, so sorting makes the list repeatable. It compares text: "10"
    // comes before "2".
    std::sort(found.begin(), found.end());
    return found;
}

// Where `path` leads: the experiment folder, or the folders to choose from.
struct Target {
    std::string folder;  // empty: none found
    std::vector<std::string> choices;  // several experiments below the path
};

// Ends in one of three ways: `folder` set, `choices` filled with several, or both empty when
// nothing fits. Callers tell the last two apart by `choices`.
Target Resolve(const std::string& path) {
    Target t;
    if (path.empty()) return t;
    if (IsDirectory(path)) {
        if (IsExperimentFolder(path)) {
            t.folder = path;
            return t;
        }
        std::vector<std::string> below = ExperimentsBelow(path);
        // A single experiment below the path is taken without asking. With none, `choices` becomes
        // an empty list, the same as nothing found.
        if (below.size() == 1)
            t.folder = below.front();
        else
            t.choices = std::move(below);
        return t;
    }
    const fs::path p(path);
    const std::string name = p.filename().string();
    // A path to a file counts only under these names. "ser" is among them although it is not read,
    // so that ReadBrukerPath can give the precise reason for refusing it.
    if (name != "fid" && name != "acqus" && name != "ser") return t;
    std::string parent = p.parent_path().string();
    // A bare "fid" has no parent part; "." makes it the current folder instead of the root that
    // "/acqus" would name.
    if (parent.empty()) parent = ".";
    if (IsExperimentFolder(parent)) t.folder = parent;
    return t;
}

// ---- text ---------------------------------------------------------------------

bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length of the sequence. For example 0xC3 >> 5
        // is 6, so two bytes are expected, and 0xA9 >> 6 is 2, which makes it a proper
        // continuation byte.
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        // Also keeps the loop below from reading past the end when a sequence is cut short: a lone
        // 0xE9 announces three bytes and is therefore not UTF-8.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}

// UTF-8 as it is, anything else read as Latin-1.
std::string ToUtf8(std::string_view s) {
    if (IsUtf8(s)) return std::string(s);
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte is its own code point, and from 0x80 up it takes two bytes in UTF-8:
            // 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---- group delay ---------------------------------------------------------------

struct DelayRow {
    int decim;
    double v10, v11, v12, v13;  // 0: not known
};

constexpr DelayRow kDelays[] = {
    {2, 44.75, 46.0, 46.0, 2.75},
    {3, 33.5, 36.5, 36.5, 2.8333333},
    {4, 66.625, 48.0, 48.0, 2.875},
    {6, 59.083333, 50.166667, 50.166667, 2.9166667},
    {8, 68.5625, 53.25, 53.25, 2.9375},
    {12, 60.375, 69.5, 69.5, 2.9583333},
    {16, 69.53125, 72.25, 71.625, 2.96875},
    {24, 61.020833, 70.166667, 70.166667, 2.9791667},
    {32, 70.015625, 72.75, 72.125, 2.984375},
    {48, 61.34375, 70.5, 70.5, 2.9895833},
    {64, 70.2578125, 73.0, 72.375, 2.9921875},
    {96, 61.505208, 70.666667, 70.666667, 2.9947917},
    {128, 70.37890625, 72.5, 72.5, 0},
    {192, 61.5859375, 71.333333, 71.333333, 0},
    {256, 70.439453125, 72.25, 72.25, 0},
    {384, 61.626302, 71.666667, 71.666667, 0},
    {512, 70.4697265625, 72.125, 72.125, 0},
    {768, 61.646484375, 71.833333, 71.833333, 0},
    {1024, 70.48486328125, 72.0625, 72.0625, 0},
    {1536, 61.656576, 71.916667, 71.916667, 0},
    {2048, 70.492431640625, 72.03125, 72.03125, 0},
};

// The delay in complex points, or nullopt when the parameters do not tell.
std::optional<double> GroupDelay(const Parameters& acqus) {
    return BrukerGroupDelay(acqus.Number("DIGMOD"), acqus.Number("GRPDLY"), acqus.Number("DSPFVS"),
                            acqus.Number("DECIM"));
}

// ---- the fid ---------------------------------------------------------------------

// Decodes up to `td` values of `fid`; `values` is filled, nothing beyond what
// the file holds is allocated.
void ReadFid(const std::string& path, const std::string& fidPath, std::uint64_t td, bool float64,
             bool bigEndian, int nc, const dsp::WorkControl& control, Acquisition& rec) {
    const RegularFile file = OpenDataFile(fidPath);
    const std::uint64_t size = float64 ? 8 : 4;
    const std::uint64_t inFile = file.size / size;
    // `td` counts single numbers, two to a complex point. Numbers in the file beyond `td` are
    // ignored.
    std::uint64_t count = std::min(td, inFile);
    if (count < td) {
        // Drops half a point at the end. With td = 8 and 28 bytes of 4-byte integers, 7 numbers
        // are there, 6 are kept, and the warning says 3 of 4 points. An even `td` that is fully
        // present needs no such step.
        count -= count % 2;
        if (count == 0)
            RaiseReadError(path, "the fid file holds no complete point (" +
                                     std::to_string(file.size) + " bytes)");
        rec.warnings.push_back("The fid file holds " + std::to_string(count / 2) + " of " +
                               std::to_string(td / 2) +
                               " points (a stopped acquisition?); only those are read.");
    }
    // Integers are stored with a common power of two: with nc = -3 the factor is 0.125 and a
    // stored 1000 becomes 125. Doubles are taken as they are.
    const double scale = float64 ? 1.0 : std::ldexp(1.0, nc);
    // Both checks stand before the allocation, so a size claimed by the parameters is tested
    // before memory is reserved for it.
    CheckDataPresent(file, path, "the fid file", 0, count * size);
    CheckValuesFit(path, count);
    try {
        rec.values.reserve(static_cast<std::size_t>(count));
        // The block size is a multiple of both 4 and 8, so no number is split between two blocks.
        std::vector<unsigned char> block(
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, count * size)));
        std::uint64_t done = 0;  // values decoded
        while (done < count) {
            // Asked once per block, which sets how soon a long read can react to the control.
            control.Check();
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(block.size(), (count - done) * size));
            ReadAt(file, fidPath, block.data(), want, done * size);
            for (std::size_t off = 0; off < want; off += size) {
                const std::uint64_t u =
                    LoadBytes(block.data() + off, static_cast<int>(size), bigEndian);
                double v;
                if (float64) {
                    static_assert(sizeof(double) == 8);
                    // Copies the bit pattern; a plain conversion of `u` would turn the integer's
                    // value into a double instead.
                    std::memcpy(&v, &u, 8);
                    // One NaN or infinity would spread over the whole transform, so the read stops
                    // and names the value, counted from 1.
                    if (!std::isfinite(v))
                        RaiseReadError(
                            path, "the fid file holds a value that is not a finite number (value " +
                                      std::to_string(done + off / size + 1) + ")");
                } else {
                    // Narrowing to 32 bits and then reading them as signed restores negative
                    // numbers: 0xFFFFFFFF becomes -1. Converting `u` directly would give
                    // 4294967295.
                    v = static_cast<double>(
                            static_cast<std::int32_t>(static_cast<std::uint32_t>(u))) *
                        scale;
                }
                rec.values.push_back(v);
            }
            done += want / size;
            control.Progress(static_cast<double>(done) / static_cast<double>(count));
        }
    } catch (const std::bad_alloc&) {
        RaiseReadError(path, "out of memory");
    }
}

std::string Title(const std::string& folder) {
    return ToUtf8(TitleText(Join(folder, "pdata/1/title")));
}

}  // namespace

// Collects the "##NAME= value" and "##$NAME= value" lines under NAME, without the dollar sign.
// Other lines are passed over, including the rows of numbers that follow an array's heading, and
// reading stops at ##END.
std::map<std::string, std::string> ParseBrukerParameters(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    // Takes LF, CRLF and a lone CR as line ends. Being a lambda over `pos`, it also lets the
    // string branch below consume further lines, which the outer loop then does not see again.
    const auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size())
            pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        return true;
    };
    std::string_view line;
    while (nextLine(line)) {
        if (line.substr(0, 2) != "##") continue;
        line.remove_prefix(line.size() > 2 && line[2] == '$' ? 3 : 2);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key(Trim(line.substr(0, eq)));
        if (key == "END") break;
        std::string_view value = Trim(line.substr(eq + 1));
        std::string v;
        if (!value.empty() && value.front() == '<') {
            // A string, perhaps over several lines, up to its '>'.
            std::string s(value.substr(1));
            std::size_t close = s.find('>');
            std::string_view more;
            // `close` is tested first, so a string that ends on its own line consumes no further
            // one. If no '>' follows at all, the string runs to the end of the text.
            while (close == std::string::npos && nextLine(more)) {
                s += '\n';
                s += more;
                close = s.find('>');
            }
            v = s.substr(0, close == std::string::npos ? s.size() : close);
        } else if (!value.empty() && value.front() == '(') {
            const std::size_t close = value.find(')');
            // Keeps only the bracketed part, such as "(0..63)", and not what follows it on the
            // line.
            v = value.substr(0, close == std::string_view::npos ? value.size() : close + 1);
        } else {
            v = value;
        }
        // emplace does not overwrite, so the first of two entries with the same name stays.
        if (!key.empty()) out.emplace(key, std::move(v));
    }
    return out;
}

namespace {

// The processing procs records, in this program's terms: SI points in the
// transform, the window (WDW 1 exponential with LB, 2 Lorentz-to-Gauss with
// LB and GB, else none), the phases PHC0/PHC1 as the residual after the group
// delay (ph0 = -PHC0 - PHC1/2, ph1 = PHC1). nullopt when procs gives no
// phases.
std::optional<StoredProcessing> StoredFromProcs(const Parameters& procs) {
    const auto phc0 = procs.Number("PHC0");
    const auto phc1 = procs.Number("PHC1");
    // Without both phases there is no stored processing at all, even if a window or size is
    // recorded.
    if (!phc0 || !phc1) return std::nullopt;
    StoredProcessing st;
    // The vendor's own spectra match best without taking the tail's mean off.
    st.params.removeDcOffset = false;
    // The bounds come first because casting a negative or huge double to size_t is undefined. The
    // size is then used only if it is whole and a power of two: 65536 is taken, 65537 leaves the
    // default.
    if (const auto si = procs.Number("SI"); si && *si >= 1 && *si <= 0x1p40) {
        const auto n = static_cast<std::size_t>(*si);
        if (static_cast<double>(n) == *si && std::has_single_bit(n)) st.params.transformSize = n;
    }
    const auto wdw = procs.Number("WDW");
    const auto lb = procs.Number("LB");
    const auto gb = procs.Number("GB");
    if (wdw == 1.0 && lb) {
        st.params.lineBroadeningHz = *lb;
    } else if (wdw == 2.0 && lb && gb > 0.0 && gb <= 1.0) {
        st.params.window = dsp::WindowKind::kGaussian;
        st.params.lineBroadeningHz = *lb;
        st.params.gaussianFraction = *gb;
    }
    // With PHC0 = 30 and PHC1 = 40 this gives a constant phase of -30 - 20 = -50 and a linear one
    // of 40.
    st.phase = {-*phc0 - *phc1 / 2.0, *phc1};
    return st;
}

// The automatic baseline correction of the processing: the last abs or absf
// of the audit trail (auditp.txt) after its last "Start of raw data
// processing" (the steps of the spectrum as stored), with its order ABSG as
// the entry gives it, else as procs does; absf over ABSF1..ABSF2 ppm, abs
// over the same limits when procs gives two that differ (the spectrum's ends
// as the instrument set them; otherwise the whole spectrum). Without an
// audit trail, procs records the limits of the last correction only when one
// ran (ABSF1 != ABSF2, ABSG > 0), taken as an abs. nullopt: no correction.
std::optional<StoredBaseline> StoredBaselineOf(const Parameters& procs,
                                               const std::optional<std::string>& audit) {
    const auto f1 = procs.Number("ABSF1");
    const auto f2 = procs.Number("ABSF2");
    const auto absg = procs.Number("ABSG");
    // Rounds and limits the order to 0..5: 2.6 becomes 3 and 7 becomes 5.
    const auto order = [](double g) {
        return static_cast<int>(std::clamp(std::round(g), 0.0, 5.0));
    };
    // Equal limits span no range and count as not given, as do missing or infinite ones.
    const bool limits = f1 && f2 && std::isfinite(*f1) && std::isfinite(*f2) && *f1 != *f2;
    StoredBaseline b;
    if (audit) {
        // The entries' texts, each beginning "<name ...".
        const std::string& text = *audit;
        // Entries before the last restart belong to an earlier processing and say nothing about
        // the stored spectrum. Without such a mark the whole text is searched.
        std::size_t from = text.rfind("Start of raw data processing");
        if (from == std::string::npos) from = 0;
        std::optional<std::string> last;
        for (std::size_t at = text.find('<', from); at != std::string::npos;
             at = text.find('<', at + 1)) {
            std::size_t end = at + 1;
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
            const std::string name = text.substr(at + 1, end - at - 1);
            // The name must match as a whole. The letters are compared here, and the next test
            // looks at the character after them, so "absd" fails here and "abs2" fails there.
            if (name != "abs" && name != "absf") continue;
            if (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r' &&
                text[end] != '>')
                continue;
            const std::size_t close = text.find('>', end);
            // Overwritten at each match, so the last correction in the trail remains. An entry
            // without '>' reaches to the end of the text.
            last = text.substr(at + 1, (close == std::string::npos ? text.size() : close) - at - 1);
        }
        // An audit trail that was read has the final word: when it names no correction, the limits
        // in procs are not consulted.
        if (!last) return std::nullopt;
        b.step = last->substr(0, last->find_first_of(" \r\n>"));
        // Falls from the most particular source to the least: an ABSG in the entry replaces this
        // value below, else the one from procs stays, else 5.
        b.order = absg ? order(*absg) : 5;
        if (const std::size_t g = last->find("ABSG"); g != std::string::npos) {
            const std::size_t eq = last->find('=', g);
            if (eq != std::string::npos) {
                double v = 0;
                // For an entry with "ABSG = 3" scanning starts after the '=' and skips the blank.
                // If no finite number follows, the order set above stands.
                if (std::sscanf(last->c_str() + eq + 1, "%lf", &v) == 1 && std::isfinite(v))
                    b.order = order(v);
            }
        }
    } else {
        // The negated comparison also covers a missing ABSG, so the dereference two lines on has a
        // value.
        if (!limits || !(absg > 0.0)) return std::nullopt;
        b.step = "abs";
        b.order = order(*absg);
    }
    // The two ends are passed on as recorded, whichever is higher. Without them both stay empty,
    // which means the whole spectrum.
    if (limits) {
        b.fromPpm = *f1;
        b.toPpm = *f2;
    }
    return b;
}

}  // namespace

// Looks only at names in the file system, not at contents. A folder of several experiments is also
// answered with true, so that ReadBrukerPath gets to ask for a choice. Whatever is thrown on the
// way counts as "no".
bool LooksLikeBrukerPath(const std::string& path) {
    try {
        const Target t = Resolve(path);
        return !t.folder.empty() || !t.choices.empty();
    } catch (...) {
        return false;
    }
}

Acquisition ReadBrukerPath(const std::string& path, const dsp::WorkControl& control) {
    const Target target = Resolve(path);
    if (target.folder.empty()) {
        if (target.choices.empty())
            RaiseReadError(path, "not a Bruker experiment folder (no acqus file)");
        // At most five names are listed to keep the message short; with seven experiments it shows
        // five and ", ...".
        std::string names;
        for (std::size_t i = 0; i < target.choices.size() && i < 5; ++i)
            names += (i ? ", " : "") + fs::path(target.choices[i]).filename().string();
        if (target.choices.size() > 5) names += ", ...";
        RaiseReadError(path,
                       "this folder holds several experiments (" + names + "); choose one of them");
    }
    const std::string& folder = target.folder;
    control.Check();

    if (Exists(Join(folder, "ser")) || Exists(Join(folder, "acqu2s"))) {
        // Non-uniform sampling is the more particular reason, where the
        // acqus can be read and says so.
        bool nus = false;
        // This early look at acqus only picks the better message. If it cannot be read, `nus`
        // stays false and the general refusal is given, so the read error does not hide the real
        // reason.
        try {
            nus = Parameters(ParseBrukerParameters(ReadSmallFile(Join(folder, "acqus"))), "acqus", path)
                      .Number("FnTYPE") == 2.0;
        } catch (const ReadError&) {
        }
        RaiseReadError(path,
                       nus ? kNonUniformMessage
                           : "a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read");
    }
    // Not guarded by a try: without acqus nothing else can be interpreted, so its errors go to the
    // caller.
    const Parameters acqus(ParseBrukerParameters(ReadSmallFile(Join(folder, "acqus"))), "acqus", path);
    if (acqus.Integer("PARMODE", 0, 16, 0) >= 1)
        RaiseReadError(path, "a 2D or pseudo-2D experiment (PARMODE >= 1); only 1D FIDs are read");
    if (acqus.Number("FnTYPE") == 2.0) RaiseReadError(path, kNonUniformMessage);
    // Values other than 0 and 2 pass, as does a missing AQ_mod, since an empty optional equals no
    // number.
    if (const auto aq = acqus.Number("AQ_mod"); aq == 0.0 || aq == 2.0)
        RaiseReadError(path, "a real-only acquisition (AQ_mod " +
                                 std::to_string(static_cast<int>(*aq)) +
                                 ") is not read; this program reads only complex FIDs");
    const std::string fidPath = Join(folder, "fid");
    // Comes after the checks on acqus, so they apply to a folder with only a processed spectrum
    // too.
    if (!Exists(fidPath)) {
        // No FID: the processed spectrum, when there is one.
        if (const std::string processed = BrukerSpectrumFolder(folder); !processed.empty())
            return ReadBrukerSpectrumFolder(processed, path, control);
        RaiseReadError(path, "no fid file in the experiment folder");
    }

    const std::int64_t dtype = acqus.DataType("DTYPA");
    const std::int64_t order = acqus.Integer("BYTORDA", 0, 1);
    // The upper bound keeps the later byte count in range: 2^52 numbers of 8 bytes are 2^55 bytes,
    // well within 64 bits.
    const std::int64_t td = acqus.Integer("TD", 0, std::int64_t{1} << 52);
    if (td < 2 || td % 2 != 0)
        RaiseReadError(path, "acqus: TD = " + std::to_string(td) +
                                 " is not a whole, nonzero number of complex points");
    // NC scales integers only, so for another data type it is not even read and cannot cause an
    // error.
    const std::int64_t nc = dtype == 0 ? acqus.Integer("NC", -900, 900, 0) : 0;
    const double swh = acqus.Required("SW_h");
    // Must precede the division that gives the dwell time; the negated form refuses NaN as well. A
    // width of 10000 Hz gives 0.0001 s.
    if (!(swh > 0)) RaiseReadError(path, "acqus: SW_h must be positive");
    CheckPhysical(Quantity::kSpectralWidthHz, swh, path, "acqus: SW_h");

    Acquisition rec;
    rec.layout = dsp::FidLayout::kComplexPairs;
    rec.dwellSeconds = 1.0 / swh;
    // The frequencies that count are those within their physical range.
    const auto frequency = [&](std::optional<double> mhz,
                               const std::string& field) -> std::optional<double> {
        // Zero, negative and absent all mean unknown and are not errors. Only a positive frequency
        // is held against the physical range.
        if (!(mhz > 0.0)) return std::nullopt;
        return CheckPhysical(Quantity::kFrequencyMHz, *mhz, path, field);
    };
    const auto bf1 = frequency(acqus.Number("BF1"), "acqus: BF1");
    const auto o1 = acqus.Number("O1");
    auto sfo1 = frequency(acqus.Number("SFO1"), "acqus: SFO1");
    // O1 is in Hz and BF1 in MHz: 400.13 MHz and 2000 Hz make 400.132 MHz. A missing O1 counts as
    // 0.
    if (!sfo1 && bf1)
        sfo1 = frequency(*bf1 + o1.value_or(0.0) * 1e-6, "the carrier frequency BF1 + O1 of acqus");
    if (sfo1) rec.spectrometerMHz = *sfo1;

    // The frequency of 0 ppm, and the carrier's ppm from it: the processed SF
    // when there is one, else BF1 (the carrier then O1 Hz from 0 ppm).
    std::optional<double> procsSf;
    const std::string procsPath = Join(folder, "pdata/1/procs");
    if (Exists(procsPath)) {
        // The processing is an extra to the FID, so a ReadError from procs becomes a warning and
        // the read goes on.
        try {
            const Parameters procs(ParseBrukerParameters(ReadSmallFile(procsPath)), "procs", path);
            procsSf = procs.Number("SF");
            rec.stored = StoredFromProcs(procs);
            if (rec.stored) {
                std::optional<std::string> audit;
                if (const std::string auditPath = Join(folder, "pdata/1/auditp.txt");
                    Exists(auditPath)) {
                    // Has a try of its own so that a bad audit trail does not discard the phases
                    // already taken from procs. `audit` then stays empty and StoredBaselineOf
                    // decides from procs alone.
                    try {
                        audit = ReadSmallFile(auditPath);
                    } catch (const ReadError& e) {
                        rec.warnings.push_back(std::string("pdata/1/auditp.txt was not read: ") +
                                               e.what());
                    }
                }
                rec.stored->baseline = StoredBaselineOf(procs, audit);
            }
        } catch (const ReadError& e) {
            rec.warnings.push_back(std::string("pdata/1/procs was not read: ") + e.what());
        }
    }
    // Checked outside the try above, so an objection to the value itself is not reduced to a
    // warning that procs was not read.
    const auto sf = frequency(procsSf, "pdata/1/procs: SF");
    if (sf && sfo1) {
        rec.referenceMHz = *sf;
        // With SFO1 = 400.132 and SF = 400.13 the carrier lies 2000 Hz above 0 ppm, which is about
        // 4.998 ppm.
        rec.carrierPpm = (*sfo1 - *sf) * 1e6 / *sf;
    } else if (bf1 && o1) {
        rec.referenceMHz = *bf1;
        // Hz divided by MHz is ppm already, so no factor of 1e6 is needed here.
        rec.carrierPpm = *o1 / *bf1;
    }
    if (rec.carrierPpm)
        CheckPhysical(Quantity::kShiftPpm, *rec.carrierPpm, path,
                      "the carrier's shift from SFO1, SF, BF1 and O1");

    rec.groupDelayPoints = GroupDelay(acqus);
    if (rec.groupDelayPoints)
        CheckPhysical(Quantity::kGroupDelayPoints, *rec.groupDelayPoints, path,
                      "acqus: the group delay (GRPDLY)");
    // A delay known to be 0, as for DIGMOD 0, does not come here; the warning is only for
    // parameters that do not tell.
    if (!rec.groupDelayPoints) {
        rec.groupDelayPoints = 0.0;
        rec.warnings.push_back(
            "The digital filter's group delay is not known from acqus (GRPDLY, DSPFVS, DECIM); "
            "none is assumed.");
    }

    if (const auto nuc = acqus.Text("NUC1"); nuc && *nuc != "off") rec.nucleus = ToUtf8(Trim(*nuc));
    if (const auto solvent = acqus.Text("SOLVENT")) rec.solvent = SolventName(*solvent);
    rec.title = Title(folder);
    rec.sourcePath = path;
    rec.formatName = kBrukerName;

    // Runs last, when `rec` is otherwise complete; it fills the values and may add a warning about
    // a short file.
    ReadFid(path, fidPath, static_cast<std::uint64_t>(td), dtype == 2, order == 1,
            static_cast<int>(nc), control, rec);
    return rec;
}

// Tries the sources in order of authority: DIGMOD 0 means no delay, a positive GRPDLY is used
// directly, and only then does the table decide from DSPFVS and DECIM. A result of 0 means known
// to be none, nullopt means not known.
std::optional<double> BrukerGroupDelay(std::optional<double> digmod, std::optional<double> grpdly,
                                       std::optional<double> dspfvs, std::optional<double> decim) {
    if (digmod && *digmod == 0.0) return 0.0;
    // Zero or a negative GRPDLY counts as not recorded and falls through to the table.
    if (grpdly && *grpdly > 0) return *grpdly;
    if (!dspfvs || !decim) return std::nullopt;
    for (const DelayRow& row : kDelays) {
        if (static_cast<double>(row.decim) != *decim) continue;
        // DECIM 16 with DSPFVS 12 gives 71.625 points. Another DSPFVS, or a table entry of 0 such
        // as DECIM 128 with DSPFVS 13, yields 0 here and so ends as nullopt.
        const double v = *dspfvs == 10   ? row.v10
                         : *dspfvs == 11 ? row.v11
                         : *dspfvs == 12 ? row.v12
                         : *dspfvs == 13 ? row.v13
                                         : 0.0;
        if (v > 0) return v;
    }
    return std::nullopt;
}

}  // namespace orl::io
