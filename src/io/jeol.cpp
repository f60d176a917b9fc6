#include "io/jeol.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

#include "core/errnotext.h"
#include "io/databytes.h"
#include "io/ioerror.h"
#include "io/physical.h"
#include "io/solvent.h"

namespace orl::io {

namespace {

// The header: always big-endian, whatever the byte order of the data.
constexpr std::size_t kHeaderBytes = 1296;
constexpr char kMagic[] = "JEOL.NMR";
// One byte: 0 means big-endian data, 1 little-endian; other values are refused.
constexpr std::size_t kEndianAt = 8;
constexpr std::size_t kDimensionsAt = 12;
// One byte with two fields: the low six bits give the format, the top two the value type.
constexpr std::size_t kTypeFormatAt = 14;
constexpr std::size_t kAxisTypeAt = 24;
constexpr std::size_t kAxisUnitsAt = 32;  // 8 axes of 2 bytes: prefix and power, unit
constexpr std::size_t kTitleAt = 48;
constexpr std::size_t kTitleBytes = 124;
// The per-axis tables from here on have room for 8 axes, e.g. 208 − 176 = 32 bytes = 8 × 4, and
// 336 − 272 = 64 = 8 × 8. With only 1D data accepted, just the first entry of each is read.
constexpr std::size_t kPointsAt = 176;
constexpr std::size_t kFirstValidAt = 208;
constexpr std::size_t kLastValidAt = 240;
constexpr std::size_t kAxisStartAt = 272;
constexpr std::size_t kAxisStopAt = 336;
constexpr std::size_t kBaseFrequencyAt = 1064;
constexpr std::size_t kParamStartAt = 1212;
constexpr std::size_t kParamLengthAt = 1216;
constexpr std::size_t kDataStartAt = 1284;
constexpr std::size_t kDataLengthAt = 1288;

constexpr unsigned kFormatOneD = 1;
constexpr unsigned kAxisReal = 1;
constexpr unsigned kAxisComplex = 3;
constexpr unsigned kUnitSeconds = 28;

// The parameter section: a 16-byte head (record size, lowest and highest
// index, total size) and records of 64 bytes, in the data's byte order.
constexpr std::size_t kParamHeadBytes = 16;
constexpr std::size_t kParamRecordBytes = 64;
// The first of a record's units: a byte of prefix (high nibble, signed: 1
// milli, 2 micro, ..., -1 kilo) and power (low nibble), a byte of the base
// unit (28 seconds).
constexpr std::size_t kParamUnitAt = 6;
// Offsets within one record: value in bytes 16 to 31, type in 32 to 35, name in 36 to 63. The name
// ends exactly at the record size, 36 + 28 = 64.
constexpr std::size_t kParamValueAt = 16;
constexpr std::size_t kParamValueBytes = 16;
constexpr std::size_t kParamTypeAt = 32;
constexpr std::size_t kParamNameAt = 36;
constexpr std::size_t kParamNameBytes = 28;
constexpr std::uint32_t kParamString = 0;
constexpr std::uint32_t kParamInteger = 1;
constexpr std::uint32_t kParamFloat = 2;

// Must stay a multiple of 8 and of 4, so that a full block holds whole float64 or float32 values
// and ReadValues never splits one.
constexpr std::size_t kReadBlock = 1u << 20;  // bytes read between two cancel checks
// More filter stages than any instrument has: such a list is not believed.
constexpr std::size_t kMaxFilterStages = 32;

// Exactly `n` bytes at `offset`; a file that ends first raises `shortWhat`.
void ReadAt(const RegularFile& file, const std::string& path, std::uint64_t offset, char* out, std::size_t n,
            const char* shortWhat) {
    std::size_t got = 0;
    while (got < n) {
        // The explicit offset leaves the descriptor's position alone. A read may return fewer
        // bytes than asked, so the next one continues after those already received.
        const ssize_t r = ::pread(file.fd.get(), out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            // EAGAIN is reported with the text of EIO; an interrupted read was already retried
            // above.
            RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
        }
        // Zero bytes means the end of the file. The size checks are made against file.size
        // beforehand, but a file that shrank since then still ends up here.
        if (r == 0) RaiseReadError(path, shortWhat);
        got += static_cast<std::size_t>(r);
    }
}

// Unsigned integers of `bytes` bytes in the given byte order.
std::uint64_t Unsigned(const char* p, std::size_t bytes, bool littleEndian) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        // Takes the most significant byte first in either order, so the shift below serves both.
        // The bytes 01 00 00 00 give 1 as little-endian and 16777216 as big-endian. The cast keeps
        // bytes from 0x80 up from being sign-extended.
        const auto b = static_cast<unsigned char>(p[littleEndian ? bytes - 1 - i : i]);
        v = (v << 8) | b;
    }
    return v;
}

std::uint32_t U32(const char* p, bool littleEndian) {
    return static_cast<std::uint32_t>(Unsigned(p, 4, littleEndian));
}

double F64(const char* p, bool littleEndian) { return std::bit_cast<double>(Unsigned(p, 8, littleEndian)); }

float F32(const char* p, bool littleEndian) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(Unsigned(p, 4, littleEndian)));
}

// Text of a fixed field: up to the first NUL, without the blanks around it;
// control bytes become '?'.
std::string FieldText(const char* p, std::size_t n) {
    // A field filled to its last byte has no NUL; the search then returns the end and the whole
    // field is taken.
    std::string s(p, std::find(p, p + n, '\0'));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    const auto first = s.find_first_not_of(' ');
    // An all-blank or empty field ends here, so the last-character search below is sure to find
    // something.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One parameter: its text (strings), or its number (integers and floats),
// and the first of its units.
struct Param {
    std::string text;
    std::optional<double> number;
    int prefix = 0;  // the value is in units of 10^(-3 * prefix)
    unsigned power = 0;
    unsigned base = 0;
};

struct Params {
    std::vector<std::pair<std::string, Param>> list;  // upper-case name, value

    const Param* Find(const char* name) const {
        for (const auto& [n, p] : list)
            if (n == name) return &p;
        return nullptr;
    }
    // The number as stored, finite or not (the caller checks its range).
    std::optional<double> Number(const char* name) const {
        const Param* p = Find(name);
        if (!p || !p->number) return std::nullopt;
        return p->number;
    }
};

Params ReadParams(const RegularFile& file, const std::string& path, std::uint32_t start, std::uint32_t length,
                  bool littleEndian) {
    Params params;
    if (start == 0 && length == 0) return params;
    if (length < kParamHeadBytes) RaiseReadError(path, "the parameter section is shorter than its own head");
    if (start > file.size || length > file.size - start)
        RaiseReadError(path, "the file ends inside its parameter section");
    std::vector<char> bytes(length);
    ReadAt(file, path, start, bytes.data(), bytes.size(), "the file ends inside its parameter section");
    const std::uint32_t recordSize = U32(bytes.data(), littleEndian);
    const std::uint32_t high = U32(bytes.data() + 8, littleEndian);
    if (recordSize != kParamRecordBytes)
        RaiseReadError(path, "the parameter records are " + std::to_string(recordSize) + " bytes long, not 64");
    const std::size_t room = (length - kParamHeadBytes) / kParamRecordBytes;
    if (high >= room) RaiseReadError(path, "the parameter section holds fewer records than its head says");
    const std::size_t count = std::size_t{high} + 1;
    params.list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* r = bytes.data() + kParamHeadBytes + i * kParamRecordBytes;
        Param p;
        const auto unitByte = static_cast<unsigned char>(r[kParamUnitAt]);
        const unsigned nibble = unitByte >> 4;
        p.prefix = nibble < 8 ? static_cast<int>(nibble) : static_cast<int>(nibble) - 16;
        p.power = unitByte & 0x0fu;
        p.base = static_cast<unsigned char>(r[kParamUnitAt + 1]);
        const char* v = r + kParamValueAt;
        switch (U32(r + kParamTypeAt, littleEndian)) {
        case kParamString:
            p.text = FieldText(v, kParamValueBytes);
            break;
        case kParamInteger:
            p.number = static_cast<double>(static_cast<std::int32_t>(U32(v, littleEndian)));
            break;
        case kParamFloat:
            p.number = F64(v, littleEndian);
            break;
        default:
            continue;  // kinds this reader has no use for
        }
        params.list.emplace_back(Upper(FieldText(r + kParamNameAt, kParamNameBytes)), std::move(p));
    }
    return params;
}

// "Proton" → "1H", "Carbon13" → "13C"; a name already given as "13C" stays.
std::string Nucleus(const std::string& domain) {
    struct Element {
        const char* name;
        const char* symbol;
    };
    static constexpr Element kElements[] = {
        {"HYDROGEN", "H"},  {"HELIUM", "He"},    {"LITHIUM", "Li"},
        {"BORON", "B"},     {"CARBON", "C"},    {"NITROGEN", "N"},  {"OXYGEN", "O"},     {"FLUORINE", "F"},
        {"SODIUM", "Na"},   {"ALUMINUM", "Al"}, {"ALUMINIUM", "Al"}, {"SILICON", "Si"},  {"PHOSPHORUS", "P"},
        {"SULFUR", "S"},    {"CHLORINE", "Cl"}, {"POTASSIUM", "K"}, {"SELENIUM", "Se"},  {"CADMIUM", "Cd"},
        {"TIN", "Sn"},      {"XENON", "Xe"},    {"PLATINUM", "Pt"}, {"MERCURY", "Hg"},   {"LEAD", "Pb"},
    };
    const std::string up = Upper(domain);
    if (up == "PROTON") return "1H";
    if (up == "DEUTERIUM" || up == "DEUTERON") return "2H";
    if (up == "TRITIUM") return "3H";
    // Splits the name into leading letters and a mass number: "CARBON13" gives 6 letters and "13",
    // and the table then yields "13C". A name starting with a digit, lacking a number or having
    // anything else after the letters is returned with its original spelling, as is an element not
    // in the table.
    std::size_t letters = 0;
    while (letters < up.size() && up[letters] >= 'A' && up[letters] <= 'Z') ++letters;
    const std::string digits = up.substr(letters);
    if (letters == 0 || digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return domain;
    for (const Element& e : kElements)
        if (up.compare(0, letters, e.name) == 0 && std::strlen(e.name) == letters) return digits + e.symbol;
    return domain;
}

// Whole numbers of a parameter text such as "2 54 73"; nullopt when a word
// is not one.
std::optional<std::vector<double>> Integers(const std::string& text) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        double v = 0.0;
        std::size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) v = v * 10.0 + (text[i] - '0');
        // Signs, decimal points and letters fail here, as does a word of more than 9 digits; what
        // passes is below 10^9 and so exact in a double. Text with no words gives an empty list,
        // not nullopt.
        if (digits == 0 || digits > 9 || (i < text.size() && text[i] != ' ' && text[i] != '\t')) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

// The digital filter's delay in points: `factors` holds the decimation of
// each stage, `orders` the number of stages and then the order of each;
// the delay is ½·Σ_k (order_k − 1) / Π_{j≥k} factor_j. Nothing when the
// file gives no filter; a warning when the two lists do not fit together.
std::optional<double> FilterDelay(const Params& params, std::vector<std::string>& warnings) {
    const Param* factors = params.Find("FACTORS");
    const Param* orders = params.Find("ORDERS");
    // A missing parameter, or two empty ones, means no filter and no warning. If only one is
    // empty, the check below fails and the warning is given.
    if (!factors || !orders) return std::nullopt;
    if (factors->text.empty() && orders->text.empty()) return std::nullopt;
    const auto f = Integers(factors->text);
    const auto o = Integers(orders->text);
    // The order list has one entry more than the factor list, and its first entry must equal the
    // number of stages. Factors of at least 1 rule out a division by zero, and at most 32 factors
    // below 10^9 keep the product under 10^288, within a double's range.
    if (f && o && !f->empty() && f->size() <= kMaxFilterStages && o->size() == f->size() + 1 &&
        (*o)[0] == static_cast<double>(f->size()) &&
        std::all_of(f->begin(), f->end(), [](double x) { return x >= 1.0; }) &&
        std::all_of(o->begin() + 1, o->end(), [](double x) { return x >= 1.0; })) {
        double delay = 0.0;
        // Each stage's order is divided by the decimation still to come, its own included, which
        // converts it to output points. With factors "2 4" and orders "2 9 17": (9 − 1) / 8 + (17
        // − 1) / 4 = 5, and half of that is a delay of 2.5 points.
        for (std::size_t k = 0; k < f->size(); ++k) {
            double product = 1.0;
            for (std::size_t j = k; j < f->size(); ++j) product *= (*f)[j];
            delay += ((*o)[k + 1] - 1.0) / product;
        }
        return delay / 2.0;
    }
    warnings.emplace_back("The digital filter's factors and orders do not fit together; its delay is unknown.");
    return std::nullopt;
}

// A time parameter in seconds: its number in the unit it gives (seconds with
// a prefix, to the first power); nothing when it is missing or not a time.
std::optional<double> Seconds(const Params& params, const char* name) {
    const Param* p = params.Find(name);
    if (!p || !p->number || p->base != kUnitSeconds || p->power != 1) return std::nullopt;
    return *p->number * std::pow(10.0, -3.0 * p->prefix);
}

// The time from the FID's own start to its first point, in seconds, as the
// data set records it: ACQ_DELAY (the wait between the end of the pulse and
// the first point: the probe's recovery and the receiver's gate) and the
// excitation pulse's own share, 2/pi of X_PULSE (the evolution during a 90
// degree pulse is that of a free precession of 2/pi of its length; a smaller
// flip's share lies between 1/2 and 2/pi, and 2/pi fits the 30 and 45
// degree sets of jeol-data-test as well as the 90 degree ones). Both act as
// a negative filter delay: the first point comes after the signal's start,
// where the filter's delay puts it before. Measured on the carbon sets of
// jeol-data-test (ACQ_DELAY 21 and 76 us at 31.6 kHz: 0.66 and 2.4 points,
// plus 0.2 to 0.4 points of the pulse), the lines' phases then lie flat
// across the spectrum within 0.1 point. A value that is not a finite time
// between 0 and kMaxDeadSeconds is not used (a warning says so); a missing
// one counts as 0.
constexpr double kMaxDeadSeconds = 0.01;
double DeadTimeSeconds(const Params& params, std::vector<std::string>& warnings) {
    double total = 0.0;
    const auto add = [&](const char* name, double share) {
        const auto t = Seconds(params, name);
        if (!t) return;
        if (!(std::isfinite(*t) && *t >= 0.0 && *t <= kMaxDeadSeconds)) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", *t);
            warnings.emplace_back(
                std::string(name) + " of " + text +
                " s is not a time before the first point; it is not counted in the delay.");
            return;
        }
        total += share * *t;
    };
    add("ACQ_DELAY", 1.0);
    add("X_PULSE", 2.0 / std::numbers::pi);
    return total;
}

// The `count` values from `offset` on, `bytes` bytes each, as doubles
// appended to `out` at every second place from `first` on (negated when
// `negate`).
// `part` ("real", "imaginary") names them in the refusal of a value that is
// not a finite number, by its point among the valid ones (from 1).
void ReadValues(const RegularFile& file, const std::string& path, std::uint64_t offset,
                std::size_t count, std::size_t bytes, bool littleEndian, bool negate,
                std::vector<double>& out, std::size_t first, const char* part,
                const dsp::WorkControl& control) {
    std::vector<char> block(std::min(kReadBlock, count * bytes));
    std::size_t done = 0;
    while (done < count) {
        control.Check();
        const std::size_t n = std::min(count - done, block.size() / bytes);
        ReadAt(file, path, offset + done * bytes, block.data(), n * bytes, "the file ends inside its data");
        for (std::size_t i = 0; i < n; ++i) {
            const char* p = block.data() + i * bytes;
            const double v = bytes == 8 ? F64(p, littleEndian) : static_cast<double>(F32(p, littleEndian));
            if (!std::isfinite(v)) {
                char text[16];
                std::snprintf(text, sizeof text, "%g", v);
                RaiseReadError(path, std::string("the ") + part + " part of point " +
                                         std::to_string(done + i + 1) +
                                         " is not a finite number (" + text + ")");
            }
            out[first + 2 * (done + i)] = negate ? -v : v;
        }
        done += n;
        control.Progress(static_cast<double>(done) / static_cast<double>(count));
    }
}

}  // namespace

// A head shorter than 8 bytes simply compares unequal, so any length may be passed.
bool LooksLikeJeolDelta(std::string_view head) { return head.substr(0, 8) == kMagic; }

Acquisition ReadJeolDeltaFile(const std::string& path) {
    // The opened file is a temporary that lives until the reading call returns.
    return ReadJeolDelta(OpenDataFile(path), path, dsp::WorkControl());
}

Acquisition ReadJeolDelta(const RegularFile& file, const std::string& path, const dsp::WorkControl& control) {
    try {
        if (file.size < kHeaderBytes) RaiseReadError(path, "the file ends inside its header");
        std::array<char, kHeaderBytes> h;
        ReadAt(file, path, 0, h.data(), h.size(), "the file ends inside its header");
        if (!LooksLikeJeolDelta(std::string_view(h.data(), h.size())))
            RaiseReadError(path, "this is not a JEOL Delta file");
        const auto at = [&h](std::size_t offset) { return static_cast<unsigned char>(h[offset]); };

        const unsigned order = at(kEndianAt);
        if (order > 1) RaiseReadError(path, "unknown byte order " + std::to_string(order) + " of the data");
        const bool little = order == 1;
        const unsigned dims = at(kDimensionsAt);
        if (dims != 1)
            RaiseReadError(path, "the data have " + std::to_string(dims) + " dimensions; only 1D data are read");
        const unsigned format = at(kTypeFormatAt) & 0x3fu;
        if (format != kFormatOneD)
            RaiseReadError(path, "data format " + std::to_string(format) + " is not the 1D format");
        const unsigned type = at(kTypeFormatAt) >> 6;
        if (type > 1) RaiseReadError(path, "unknown data type " + std::to_string(type));
        const std::size_t valueBytes = type == 0 ? 8 : 4;
        const unsigned axis = at(kAxisTypeAt);
        if (axis == kAxisReal) RaiseReadError(path, "real-only data are not read; a complex FID is needed");
        if (axis != kAxisComplex) RaiseReadError(path, "axis type " + std::to_string(axis) + " is not complex");
        if (at(kAxisUnitsAt + 1) != kUnitSeconds)
            RaiseReadError(path, "this is a processed spectrum (its axis is not time); only FIDs are read");

        // The header's numbers are big-endian.
        const std::uint64_t points = U32(h.data() + kPointsAt, false);
        const std::uint64_t firstValid = U32(h.data() + kFirstValidAt, false);
        const std::uint64_t lastValid = U32(h.data() + kLastValidAt, false);
        const std::uint64_t dataStart = U32(h.data() + kDataStartAt, false);
        const std::uint64_t dataLength = Unsigned(h.data() + kDataLengthAt, 8, false);
        if (points == 0) RaiseReadError(path, "the header gives no data points");
        if (firstValid > lastValid || lastValid >= points)
            RaiseReadError(path, "the valid points " + std::to_string(firstValid) + " to " +
                                     std::to_string(lastValid) + " lie outside the " + std::to_string(points) +
                                     " points of the header");
        // At most 2·(2^32 − 1)·8 bytes: no overflow in 64 bits.
        const std::uint64_t needed = 2 * points * valueBytes;
        if (dataLength < needed)
            RaiseReadError(path, "the data section of " + std::to_string(dataLength) + " bytes is too short for " +
                                     std::to_string(points) + " complex points");
        if (dataStart < kHeaderBytes) RaiseReadError(path, "the data start inside the header");
        if (dataStart > file.size || needed > file.size - dataStart)
            RaiseReadError(path, "the file ends inside its data (" + std::to_string(needed) + " bytes from byte " +
                                     std::to_string(dataStart) + " needed, the file has " +
                                     std::to_string(file.size) + ")");

        Acquisition a;
        a.sourcePath = path;
        a.formatName = kJeolDeltaName;
        a.layout = dsp::FidLayout::kComplexPairs;
        a.title = FieldText(h.data() + kTitleAt, kTitleBytes);

        const Params params = ReadParams(file, path, U32(h.data() + kParamStartAt, false),
                                         U32(h.data() + kParamLengthAt, false), little);

        // The valid points: all real parts come first, then all imaginary
        // ones; the imaginary parts are negated (conjugate). The count is
        // bounded by the file's size, checked above.
        const auto count = static_cast<std::size_t>(lastValid - firstValid + 1);
        CheckDataPresent(file, path, "the file", dataStart, needed);
        CheckValuesFit(path, 2 * static_cast<std::uint64_t>(count));
        a.values.resize(2 * count);
        ReadValues(file, path, dataStart + firstValid * valueBytes, count, valueBytes, little,
                   false, a.values, 0, "real", control.Part(0.0, 0.5));
        ReadValues(file, path, dataStart + (points + firstValid) * valueBytes, count, valueBytes,
                   little, true, a.values, 1, "imaginary", control.Part(0.5, 1.0));

        const auto sweep = params.Number("X_SWEEP");
        if (sweep && !(*sweep <= 0.0)) {  // NaN too: refused
            a.dwellSeconds =
                1.0 / CheckPhysical(Quantity::kSpectralWidthHz, *sweep, path, "X_SWEEP");
        } else {
            // The header's time axis runs from the first to the last point.
            const double start = F64(h.data() + kAxisStartAt, false);
            const double stop = F64(h.data() + kAxisStopAt, false);
            const double dwell = points > 1 ? (stop - start) / static_cast<double>(points - 1) : 0.0;
            if (std::isfinite(dwell) && dwell > 0.0)
                a.dwellSeconds = dwell;
            else
                a.warnings.emplace_back("The file gives no sweep width; the dwell time is unknown.");
        }
        const auto offsetPpm = params.Number("X_OFFSET");
        if (offsetPpm)
            a.carrierPpm = CheckPhysical(Quantity::kShiftPpm, *offsetPpm, path, "X_OFFSET");
        // X_FREQ (Hz) and the header's base frequency (MHz) are those of
        // 0 ppm, the divisor of the ppm axis; the carrier lies X_OFFSET ppm
        // from there.
        double baseMHz = 0.0;
        if (const auto freq = params.Number("X_FREQ"); freq && !(*freq <= 0.0)) {
            char hz[40];
            std::snprintf(hz, sizeof hz, "%.12g", *freq);
            baseMHz = CheckPhysical(Quantity::kFrequencyMHz, *freq / 1e6, path,
                                    std::string("X_FREQ (") + hz + " Hz)");
        } else {
            const double header = F64(h.data() + kBaseFrequencyAt, false);
            if (std::isfinite(header) && header > 0.0)
                baseMHz = CheckPhysical(Quantity::kFrequencyMHz, header, path,
                                        "the header's base frequency");
        }
        if (baseMHz > 0.0) {
            a.referenceMHz = baseMHz;
            a.spectrometerMHz = CheckPhysical(
                Quantity::kFrequencyMHz, baseMHz * (1.0 + offsetPpm.value_or(0.0) * 1e-6), path,
                "the carrier frequency from X_FREQ and X_OFFSET");
        }
        if (const Param* domain = params.Find("X_DOMAIN")) a.nucleus = Nucleus(domain->text);
        if (const Param* solvent = params.Find("SOLVENT")) a.solvent = SolventName(solvent->text);
        // The delay counts from the first point stored; the first valid one
        // may lie past it. The time from the signal's start to the first
        // point (DeadTimeSeconds) takes its part off: what is left is where
        // the FID's own start lies, in points before the first one.
        if (const auto filter = FilterDelay(params, a.warnings)) {
            const double fromFirst = *filter - static_cast<double>(firstValid);
            const double dead =
                a.dwellSeconds > 0.0 ? DeadTimeSeconds(params, a.warnings) / a.dwellSeconds : 0.0;
            if (fromFirst < 0.0)
                a.warnings.emplace_back("The data begin after the digital filter's delay; it is not removed.");
            else if (fromFirst - dead < 0.0)
                a.warnings.emplace_back("The time before the first point (ACQ_DELAY and X_PULSE) is longer "
                                        "than the digital filter's delay; no delay is removed.");
            else
                a.groupDelayPoints = CheckPhysical(
                    Quantity::kGroupDelayPoints, fromFirst - dead, path,
                    "the digital filter's delay from factors and orders less ACQ_DELAY and X_PULSE");
        }
        return a;
    } catch (const std::bad_alloc&) {
        RaiseReadError(path, EnglishErrnoText(ENOMEM));
    }
}

}  // namespace orl::io
