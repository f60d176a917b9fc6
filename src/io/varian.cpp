#include "io/varian.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "core/errnotext.h"
#include "core/numtext.h"
#include "io/databytes.h"
#include "io/ioerror.h"
#include "io/physical.h"
#include "io/solvent.h"

namespace orl::io {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileHeaderBytes = 32;
constexpr std::uint64_t kBlockHeaderBytes = 28;
// A parameter text is some tens of kilobytes; more is not one.
constexpr std::uint64_t kMaxProcparBytes = 16u << 20;
// The title: the first bytes of `text` are enough.
constexpr std::size_t kMaxTitleBytes = 4096;
// Values converted per step between two looks at the cancel flag.
constexpr std::size_t kChunkValues = 1u << 18;

// File header status bits.
constexpr unsigned kStatusSpectrum = 0x2;
constexpr unsigned kStatus32 = 0x4;
constexpr unsigned kStatusFloat = 0x8;
constexpr unsigned kStatusHypercomplex = 0x20;

// Fills `out` from `offset`; returns the bytes read (fewer only at the end of
// the file). Raises ReadError on a failed read.
std::size_t ReadAt(const RegularFile& file, const std::string& path, std::uint64_t offset,
                   char* out, std::size_t size) {
    // pread may return fewer bytes than asked for before the end of the file, so the loop
    // continues from `got` until the buffer is full or a read gives 0.
    std::size_t got = 0;
    while (got < size) {
        // The offset is passed with each call and the descriptor's own position is not used, so
        // reads do not depend on their order.
        const ssize_t n =
            ::pread(file.fd.get(), out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            // EAGAIN is not retried like EINTR: it ends the read like any other error, worded as
            // EIO.
            RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
        }
        // Callers see the end of the file only through the smaller count: they cut their buffer to
        // it or treat it as an error.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Each byte is widened to 32 unsigned bits before its shift, as a plain byte would become a signed
// int and could overflow when shifted by 24. The bytes 00 00 01 02 give 258 on a host of either
// byte order.
std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint16_t BigEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The bit pattern is kept, so ff ff ff ff gives -1 and a negative header field is seen as negative
// by the checks.
std::int32_t Signed32(const unsigned char* p) { return static_cast<std::int32_t>(BigEndian32(p)); }

// Digits are found lowest first and put in front: 44 gives "c", then "2c". The do loop runs once
// even for 0, which prints as 0x0.
std::string Hex(unsigned v) {
    static const char kDigits[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[v % 16]);
        v /= 16;
    } while (v != 0);
    return "0x" + digits;
}

// ---- procpar --------------------------------------------------------------

// Splits the parameter text into bare words and quoted strings.
class Tokens {
public:
    // Neither the text nor the name is copied, so both must outlive this object.
    Tokens(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    // The next token, or nothing at the end of the text. `quoted` tells
    // whether it was a string.
    std::optional<std::string> Next(bool& quoted) {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 0x20) ++pos_;
        // Blanks are tested on unsigned bytes, so bytes from 0x80 up count as text. `quoted` is
        // not set when the text is at its end, so callers must test the token before the flag.
        if (pos_ == text_.size()) return std::nullopt;
        std::string token;
        quoted = text_[pos_] == '"';
        if (quoted) {
            ++pos_;
            for (;;) {
                if (pos_ == text_.size()) RaiseReadError(name_, "a quoted string is not closed");
                const char c = text_[pos_++];
                if (c == '"') break;
                // The backslash is dropped and the next byte is taken as it is: \" does not close
                // the string, and \n gives the letter n, not a line break.
                if (c == '\\' && pos_ < text_.size()) {
                    token += text_[pos_++];
                    continue;
                }
                token += c;
            }
        } else {
            // A bare word runs up to the next blank or control byte; a quote in its middle is an
            // ordinary character of the word.
            const std::size_t start = pos_;
            while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > 0x20) ++pos_;
            token.assign(text_.substr(start, pos_ - start));
        }
        // An empty quoted string gives an empty token, which is distinct from the nullopt that
        // marks the end of the text.
        return token;
    }

private:
    std::string_view text_;
    const std::string& name_;
    std::size_t pos_ = 0;
};

// Tokens above 40 bytes are cut, so a long string in a damaged text cannot flood the message.
std::string Shown(const std::string& token) {
    return token.size() <= 40 ? "'" + token + "'" : "'" + token.substr(0, 40) + "...'";
}

// A count of values: plain decimal digits.
std::size_t Count(const std::optional<std::string>& token, bool quoted, const std::string& param,
                  const std::string& name) {
    // Tested first, since `quoted` says nothing about a token that was not there.
    if (!token) RaiseReadError(name, "the text ends inside parameter " + Shown(param));
    std::size_t n = 0;
    const char* end = token->data() + token->size();
    const auto [ptr, ec] = std::from_chars(token->data(), end, n);
    // from_chars accepts no leading blank or sign for an unsigned type and reports a number too
    // large for it. The test on `ptr` refuses trailing text, so "3x" fails although its 3 was
    // read.
    if (quoted || token->empty() || ec != std::errc() || ptr != end)
        RaiseReadError(name, Shown(*token) + " is not a value count in parameter " + Shown(param));
    return n;
}

// ---- the experiment's parameters -----------------------------------------

using Params = std::map<std::string, std::vector<std::string>>;

// The result points into `params` and is valid only while that entry stays unchanged. Null stands
// both for an unknown name and for one listed with 0 values.
const std::string* First(const Params& params, const std::string& key) {
    const auto it = params.find(key);
    return it == params.end() || it->second.empty() ? nullptr : &it->second.front();
}

// Only the first value counts. A missing parameter and one that is not a finite number give the
// same empty result, so callers cannot tell them apart.
std::optional<double> Real(const Params& params, const std::string& key) {
    const std::string* text = First(params, key);
    double v = 0.0;
    if (!text || !ParseFiniteReal(*text, v)) return std::nullopt;
    return v;
}

// "H1" -> "1H", "C13" -> "13C"; other forms as they are.
std::string Nucleus(const std::string& tn) {
    // For "C13" `letters` stops at 1 and `digits` at 3, the whole length, so the parts "13" and
    // "C" are swapped.
    std::size_t letters = 0;
    while (letters < tn.size() && std::isalpha(static_cast<unsigned char>(tn[letters]))) ++letters;
    std::size_t digits = letters;
    while (digits < tn.size() && std::isdigit(static_cast<unsigned char>(tn[digits]))) ++digits;
    // A text with no leading letter, no digits after the letters, or anything after the digits is
    // returned unchanged, such as "1H" or "H1x".
    if (letters == 0 || digits == letters || digits != tn.size()) return tn;
    return tn.substr(letters) + tn.substr(0, letters);
}

std::string ReadWhole(const std::string& path, std::uint64_t limit) {
    const RegularFile file = OpenDataFile(path);
    // Checked before the buffer is made, so the limit also bounds the memory used.
    if (file.size > limit) RaiseReadError(path, "the file is too large for a parameter file");
    std::string text(static_cast<std::size_t>(file.size), '\0');
    // Cuts the text to the bytes really read, so a file that became shorter after it was opened
    // leaves no zero bytes at the end.
    text.resize(ReadAt(file, path, 0, text.data(), text.size()));
    return text;
}

// The title from the `text` file beside the data, when there is one: its
// lines joined by blanks.
std::string Title(const fs::path& dir) {
    const std::string path = (dir / "text").string();
    // The title is optional: a file that does not open and one that fails while being read both
    // give an empty title and leave the experiment readable.
    RegularFile file = OpenRegularFile(path);
    if (!file.IsOpen()) return {};
    std::string bytes(kMaxTitleBytes, '\0');
    try {
        bytes.resize(ReadAt(file, path, 0, bytes.data(), bytes.size()));
    } catch (const ReadError&) {
        return {};
    }
    std::string title;
    // Blanks, line breaks and control bytes are only remembered here, and one blank is written
    // when a visible byte follows. Runs shrink to one and those at either end vanish: "  a\n\nb\n"
    // gives "a b".
    bool blank = false;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7f) {
            blank = true;
            continue;
        }
        if (blank && !title.empty()) title += ' ';
        blank = false;
        title += c;
    }
    return title;
}

// The folder of the experiment that `path` names.
fs::path ExperimentFolder(const std::string& path) {
    std::error_code ec;
    fs::path p(path);
    // A path that is not a folder is taken for a file inside the experiment folder. A lookup that
    // fails counts as not a folder instead of throwing.
    if (fs::is_directory(p, ec)) return p;
    fs::path parent = p.parent_path();
    // A bare "fid" has no parent path; the current folder stands in for it.
    return parent.empty() ? fs::path(".") : parent;
}

// Refuses 2D and arrayed experiments by their parameters.
void CheckOneDimension(const Params& params, const std::string& procpar) {
    for (const char* key : {"ni", "ni2", "ni3", "arraydim"}) {
        // A parameter that is absent or not a number passes, and so do 0 and 1; the header checks
        // in ReadVarianFid still follow.
        const std::optional<double> v = Real(params, key);
        if (v && *v > 1.0) {
            const bool arrayed = std::strcmp(key, "arraydim") == 0;
            // First cannot be null here, as Real has just parsed the same value; the message
            // quotes the text as it was written.
            RaiseReadError(procpar, std::string(key) + " is " + *First(params, key) + ": " +
                                        (arrayed ? "arrayed" : "2D") +
                                        " data are not read, only 1D FIDs");
        }
    }
}

}  // namespace

// `inactive` (when given) receives the names whose "active" attribute is 0
// (the value is kept but switched off, as lb = 'n').
static Params ParseProcparEntries(std::string_view text, const std::string& name, std::set<std::string>* inactive) {
    Params params;
    Tokens tokens(text, name);
    bool quoted = false;
    for (;;) {
        // One entry is consumed per round. For "lb 1 1 9 0 1 2 1 0 1 64 1 0.5 0" the ten fields
        // end at 64, the count 1 takes 0.5, and the last 0 announces no enumeration values.
        const std::optional<std::string> param = tokens.Next(quoted);
        // The text may end only here, between two entries; at a later point of the entry its end
        // is an error.
        if (!param) break;
        if (quoted)
            RaiseReadError(name,
                           "a string " + Shown(*param) + " stands where a parameter name belongs");
        // subtype basictype maxvalue minvalue stepsize Ggroup Dgroup
        // protection active intptr
        for (int i = 0; i < 10; ++i) {
            const std::optional<std::string> field = tokens.Next(quoted);
            if (!field) RaiseReadError(name, "the text ends inside parameter " + Shown(*param));
            if (quoted)
                RaiseReadError(name,
                               "parameter " + Shown(*param) + " has a string among its attributes");
            // Counted from 0, field 8 is the ninth, "active".
            if (i == 8 && inactive && *field == "0") inactive->insert(*param);
        }
        std::vector<std::string> values;
        std::optional<std::string> token = tokens.Next(quoted);
        // The vector grows with the tokens found and is not sized from the count, so a huge count
        // runs into the end of the text instead of asking for the memory.
        for (std::size_t n = Count(token, quoted, *param, name); n > 0; --n) {
            token = tokens.Next(quoted);
            if (!token) RaiseReadError(name, "the text ends inside parameter " + Shown(*param));
            values.push_back(std::move(*token));
        }
        // The enumeration values are read only to get past them; otherwise the next entry would
        // begin at the wrong token.
        token = tokens.Next(quoted);
        for (std::size_t n = Count(token, quoted, *param, name); n > 0; --n)
            if (!tokens.Next(quoted))
                RaiseReadError(name, "the text ends inside parameter " + Shown(*param));
        // A name that occurs twice keeps the values of its last entry.
        params[*param] = std::move(values);
    }
    return params;
}

namespace {

// The processing procpar records, in this program's terms: lb (Hz, when
// active), fn (values, re + im, when active and a power of two; else the
// FID's own points) and the phases rp, lp. With the conjugate this reader
// takes, rp is this program's zero-order phase as it stands (checked on the
// bundled data: its TMS line comes out in absorption, as the automatic phase
// finds). lp is taken as the change across the spectral width counted from
// the left (highest-frequency) edge: ph0 = rp + lp/2, ph1 = -lp.
std::optional<StoredProcessing> StoredFromProcpar(const Params& params, const std::set<std::string>& inactive,
                                                  std::int32_t np) {
    // Switched off, missing and not a finite number all give nothing here, so one default below
    // serves the three cases.
    const auto active = [&](const char* key) { return inactive.count(key) == 0 ? Real(params, key) : std::nullopt; };
    const auto rp = active("rp");
    // Without an active rp no stored processing is returned at all, even when lb or fn is given.
    if (!rp) return std::nullopt;
    const double lp = active("lp").value_or(0.0);
    StoredProcessing st;
    st.params.removeDcOffset = false;
    st.params.lineBroadeningHz = active("lb").value_or(0.0);
    const double fn = active("fn").value_or(static_cast<double>(np));
    // The range is tested before the cast, because converting a double that does not fit the
    // integer type is undefined.
    if (fn >= 2 && fn <= 0x1p40) {
        const auto n = static_cast<std::size_t>(fn / 2);
        // Doubling the half back catches odd and fractional values. fn 65536 gives n 32768, which
        // is taken; fn 65537 also gives 32768, but twice that is not fn. An np of 5000 gives 2500,
        // not a power of two. When refused, transformSize keeps its default.
        if (static_cast<double>(n) * 2 == fn && std::has_single_bit(n)) st.params.transformSize = n;
    }
    // At the centre half of lp has been added: rp 30 and lp 40 give ph0 50 and ph1 -40.
    st.phase = {*rp + lp / 2.0, -lp};
    return st;
}

}  // namespace

Params ParseProcpar(std::string_view text, const std::string& name) {
    return ParseProcparEntries(text, name, nullptr);
}

bool IsVarianPath(const std::string& path) {
    // Failed lookups are reported through `ec` and count as "no", so a missing or unreadable path
    // does not throw.
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) return fs::exists(p / "procpar", ec);
    const fs::path file = p.filename();
    // The name alone decides here; whether the file exists shows only when it is read.
    if (file == "procpar") return true;
    return file == "fid" && fs::exists(ExperimentFolder(path) / "procpar", ec);
}

Acquisition ReadVarianFid(const std::string& path) {
    return ReadVarianFid(path, dsp::WorkControl());
}

Acquisition ReadVarianFid(const std::string& path, const dsp::WorkControl& control) {
    const fs::path dir = ExperimentFolder(path);
    const std::string procpar = (dir / "procpar").string();
    const std::string fid = (dir / "fid").string();

    std::set<std::string> inactive;
    const Params params = ParseProcparEntries(ReadWhole(procpar, kMaxProcparBytes), procpar, &inactive);
    CheckOneDimension(params, procpar);
    control.Check();

    const RegularFile file = OpenDataFile(fid);
    unsigned char head[kFileHeaderBytes];
    if (ReadAt(file, fid, 0, reinterpret_cast<char*>(head), sizeof head) < sizeof head)
        RaiseReadError(fid, "the file is shorter than the 32-byte header of a Varian FID");
    const std::int32_t nblocks = Signed32(head);
    const std::int32_t ntraces = Signed32(head + 4);
    const std::int32_t np = Signed32(head + 8);
    const std::int32_t ebytes = Signed32(head + 12);
    const std::int32_t tbytes = Signed32(head + 16);
    const std::int32_t bbytes = Signed32(head + 20);
    const unsigned status = BigEndian16(head + 26);
    const std::int32_t nbheaders = Signed32(head + 28);

    if (nblocks != 1 || ntraces != 1)
        RaiseReadError(fid, "the file holds nblocks " + std::to_string(nblocks) + " and ntraces " +
                                std::to_string(ntraces) +
                                ": only 1D FIDs (one block of one trace) are read");
    if (status & kStatusSpectrum)
        RaiseReadError(fid, "the file holds a processed spectrum, not an FID");
    if (status & kStatusHypercomplex)
        RaiseReadError(fid, "the file holds hypercomplex 2D data: only 1D FIDs are read");
    enum class Type { kInt16, kInt32, kFloat32 };
    const Type type = (status & kStatusFloat) ? Type::kFloat32
                      : (status & kStatus32)  ? Type::kInt32
                                              : Type::kInt16;
    if (ebytes != (type == Type::kInt16 ? 2 : 4))
        RaiseReadError(fid, "unknown data type: ebytes " + std::to_string(ebytes) +
                                " with status " + Hex(status));
    if (np <= 0) RaiseReadError(fid, "the header gives no values (np " + std::to_string(np) + ")");
    if (np % 2 != 0)
        RaiseReadError(fid, "the header gives an odd number of values (np " + std::to_string(np) +
                                "): real-only data are not read");
    // All in 64 bits from non-negative 32-bit numbers: no overflow.
    const std::uint64_t valueBytes =
        static_cast<std::uint64_t>(np) * static_cast<std::uint64_t>(ebytes);
    if (nbheaders < 0 || tbytes < 0 || static_cast<std::uint64_t>(tbytes) != valueBytes ||
        static_cast<std::uint64_t>(bbytes) !=
            static_cast<std::uint64_t>(nbheaders) * kBlockHeaderBytes + valueBytes ||
        bbytes < 0)
        RaiseReadError(fid, "the header's sizes disagree (np " + std::to_string(np) + ", ebytes " +
                                std::to_string(ebytes) + ", tbytes " + std::to_string(tbytes) +
                                ", bbytes " + std::to_string(bbytes) + ", nbheaders " +
                                std::to_string(nbheaders) + ")");
    const std::uint64_t dataStart =
        kFileHeaderBytes + static_cast<std::uint64_t>(nbheaders) * kBlockHeaderBytes;
    const std::uint64_t end = dataStart + valueBytes;
    if (file.size < end)
        RaiseReadError(fid, "the file is truncated: its header announces " + std::to_string(end) +
                                " bytes, the file has " + std::to_string(file.size));

    Acquisition a;
    a.stored = StoredFromProcpar(params, inactive, np);
    a.sourcePath = path;
    a.formatName = kVarianFidName;
    a.layout = dsp::FidLayout::kComplexPairs;
    if (file.size > end)
        a.warnings.push_back("The " + std::to_string(file.size - end) +
                             " bytes after the data in the fid file were not read.");

    // Within the file's size, checked above.
    const std::size_t count = static_cast<std::size_t>(np);
    CheckDataPresent(file, fid, "the fid file", dataStart, valueBytes);
    CheckValuesFit(fid, count);
    a.values.resize(count);
    std::vector<unsigned char> buf(std::min(count, kChunkValues) *
                                   static_cast<std::size_t>(ebytes));
    for (std::size_t done = 0; done < count;) {
        control.Check();
        const std::size_t n = std::min(count - done, kChunkValues);
        const std::size_t bytes = n * static_cast<std::size_t>(ebytes);
        if (ReadAt(file, fid, dataStart + done * static_cast<std::size_t>(ebytes),
                   reinterpret_cast<char*>(buf.data()), bytes) < bytes)
            RaiseReadError(fid, "the file ended while it was read");
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* p = buf.data() + i * static_cast<std::size_t>(ebytes);
            double v = 0.0;
            switch (type) {
            case Type::kInt16:
                v = static_cast<std::int16_t>(BigEndian16(p));
                break;
            case Type::kInt32:
                v = Signed32(p);
                break;
            case Type::kFloat32:
                v = std::bit_cast<float>(BigEndian32(p));
                if (!std::isfinite(v))
                    RaiseReadError(
                        fid, "value " + std::to_string(done + i + 1) + " is not a finite number");
                break;
            }
            // The conjugate: the imaginary parts change sign (0 stays +0).
            a.values[done + i] = (done + i) % 2 == 1 ? 0.0 - v : v;
        }
        done += n;
        control.Progress(static_cast<double>(done) / static_cast<double>(count));
    }

    // sw, sfrq and reffrq count when they are positive (and then must lie
    // within their physical ranges); 0: not given.
    double sw = 0.0;
    if (const std::optional<double> v = Real(params, "sw"); v && *v > 0.0)
        sw = CheckPhysical(Quantity::kSpectralWidthHz, *v, procpar, "sw");
    if (sw > 0.0)
        a.dwellSeconds = 1.0 / sw;
    else
        a.warnings.push_back(
            "The parameters give no spectral width (sw): the dwell time is unknown.");
    if (const std::optional<double> v = Real(params, "sfrq"); v && *v > 0.0)
        a.spectrometerMHz = CheckPhysical(Quantity::kFrequencyMHz, *v, procpar, "sfrq");
    else
        a.warnings.push_back("The parameters give no spectrometer frequency (sfrq).");
    // reffrq is the frequency of 0 ppm, the divisor of the ppm axis; the
    // reference line, rfp Hz above 0 ppm, lies rfl Hz above the spectrum's
    // low end, so the carrier (the middle) lies sw/2 - rfl + rfp Hz above
    // 0 ppm. Without reffrq it follows from that: sfrq - (sw/2 - rfl + rfp)
    // * 1e-6 MHz.
    const std::optional<double> rfl = Real(params, "rfl");
    const std::optional<double> rfp = Real(params, "rfp");
    if (const std::optional<double> v = Real(params, "reffrq"); v && *v > 0.0)
        a.referenceMHz = CheckPhysical(Quantity::kFrequencyMHz, *v, procpar, "reffrq");
    if (sw > 0.0 && a.spectrometerMHz > 0.0 && rfl && rfp) {
        const double carrierHz = sw / 2.0 - *rfl + *rfp;
        if (a.referenceMHz <= 0.0)
            a.referenceMHz =
                CheckPhysical(Quantity::kFrequencyMHz, a.spectrometerMHz - carrierHz * 1e-6,
                              procpar, "the frequency of 0 ppm from sfrq, sw, rfl and rfp");
        a.carrierPpm = CheckPhysical(Quantity::kShiftPpm, carrierHz / a.referenceMHz, procpar,
                                     "the carrier's shift from sw, rfl, rfp and reffrq");
    } else if (a.referenceMHz > 0.0 && a.spectrometerMHz > 0.0) {
        a.carrierPpm = CheckPhysical(Quantity::kShiftPpm,
                                     (a.spectrometerMHz - a.referenceMHz) * 1e6 / a.referenceMHz,
                                     procpar, "the carrier's shift from sfrq and reffrq");
    }
    if (const std::optional<double> ppNp = Real(params, "np");
        ppNp && *ppNp != static_cast<double>(np))
        a.warnings.push_back("The parameters give np " + *First(params, "np") +
                             ", the fid header " + std::to_string(np) +
                             "; the header's count was read.");
    if (const std::string* tn = First(params, "tn")) a.nucleus = Nucleus(*tn);
    if (const std::string* solvent = First(params, "solvent")) a.solvent = SolventName(*solvent);
    a.title = Title(dir);
    return a;
}

}  // namespace orl::io
