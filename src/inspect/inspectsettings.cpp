/*
 * Loads and saves the inspect window's state as entries of one ini section, and keeps the recent
 * list in order. Reading starts from the defaults of a fresh InspectSettings and replaces a field
 * when the stored value passes its check, so a damaged entry costs that one setting and not the
 * rest. Writing uses the same keys, with flags as 0 or 1, enumerations as their numbers and reals
 * as text, so the reader and the writer have to change together.
 */
#include "inspect/inspectsettings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/numtext.h"

namespace orl {

namespace {

constexpr const char* S = kInspectSection;

// Text that does not parse and a value outside lo..hi both give def. The two ends are allowed:
// with 0..1 a stored 1 is kept, while 1.5 falls back.
double ReadReal(const IniFile& ini, const char* key, double def, double lo, double hi) {
    double v = 0.0;
    if (!ParseFiniteReal(ini.ReadString(S, key, ""), v) || v < lo || v > hi) return def;
    return v;
}

// -1 stands for a missing key. It goes the way of every number besides 0 and 1, so a stored 2
// gives the default and not true.
bool ReadBool(const IniFile& ini, const char* key, bool def) {
    const std::int32_t v = ini.ReadInteger(S, key, -1);
    return v == 0 || v == 1 ? v == 1 : def;
}

// The window kind of its number (dsp::WindowKind's order); another number is
// the exponential.
dsp::WindowKind WindowFromNumber(std::int32_t v) {
    switch (v) {
    case static_cast<int>(dsp::WindowKind::kGaussian):
        return dsp::WindowKind::kGaussian;
    case static_cast<int>(dsp::WindowKind::kGaussianWidth):
        return dsp::WindowKind::kGaussianWidth;
    case static_cast<int>(dsp::WindowKind::kSine):
        return dsp::WindowKind::kSine;
    case static_cast<int>(dsp::WindowKind::kSineSquared):
        return dsp::WindowKind::kSineSquared;
    default:
        return dsp::WindowKind::kExponential;
    }
}

}  // namespace

// Without a precision argument to_chars writes the shortest text that reads back equal, whatever
// the locale. It adds no terminating zero, hence the length taken from r.ptr, and 64 characters
// are more than such a text of a double needs.
std::string RealText(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Taking the path out first makes this a move: c added to [a, b, c] gives [c, a, b]. A new path on
// a full list makes eleven entries, and the oldest is cut.
std::vector<std::string> WithRecent(std::vector<std::string> recent, const std::string& path) {
    recent = WithoutRecent(std::move(recent), path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
    return recent;
}

std::vector<std::string> WithoutRecent(std::vector<std::string> recent, const std::string& path) {
    std::erase(recent, path);
    return recent;
}

InspectSettings ReadInspectSettings(const IniFile& ini) {
    InspectSettings s;
    const std::int32_t w = ini.ReadInteger(S, "Width", 0);
    const std::int32_t h = ini.ReadInteger(S, "Height", 0);
    // The geometry is taken as a whole. With a width or height out of range all four numbers stay
    // 0, which ApplySettings takes as no stored size. Left and top have no range here, as a screen
    // may lie at negative coordinates.
    if (w > 0 && h > 0 && w <= 100000 && h <= 100000) {
        s.width = w;
        s.height = h;
        s.left = ini.ReadInteger(S, "Left", 0);
        s.top = ini.ReadInteger(S, "Top", 0);
    }
    PanelSettings& p = s.panel;
    p.pairs = ReadBool(ini, "Pairs", p.pairs);
    s.view = ini.ReadInteger(S, "View", 0) == 1 ? InspectView::Spectrum : InspectView::Time;
    p.showRe = ReadBool(ini, "Re", p.showRe);
    p.showIm = ReadBool(ini, "Im", p.showIm);
    p.showAbs = ReadBool(ini, "Abs", p.showAbs);
    p.processing.removeDcOffset = ReadBool(ini, "DC", p.processing.removeDcOffset);
    p.processing.lineBroadeningHz = ReadReal(ini, "LB", p.processing.lineBroadeningHz, -1e9, 1e9);
    const std::int32_t zf = ini.ReadInteger(S, "ZF", 1);
    p.processing.zeroFillFactor = dsp::ValidZeroFillFactor(zf) ? zf : 1;
    p.processing.window = WindowFromNumber(ini.ReadInteger(S, "Window", 0));
    p.processing.gaussianFraction = ReadReal(ini, "GB", p.processing.gaussianFraction, 0.0, 1.0);
    p.processing.sineShiftDeg = ReadReal(ini, "Shift", p.processing.sineShiftDeg, 0.0, kMaxSineShift);
    p.processing.gaussianWidthHz = ReadReal(ini, "GW", p.processing.gaussianWidthHz, 0.0, kMaxGaussianWidth);
    p.processing.firstPointScale = ReadReal(ini, "FirstPoint", p.processing.firstPointScale, 0.0, kMaxFirstPoint);
    p.showWindow = ReadBool(ini, "WindowTrace", p.showWindow);
    p.removeGroupDelay = ReadBool(ini, "GroupDelay", p.removeGroupDelay);
    p.phase.zeroDeg = ReadReal(ini, "Ph0", p.phase.zeroDeg, -180.0, 180.0);
    p.phase.firstDeg = ReadReal(ini, "Ph1", p.phase.firstDeg, -kMaxFirstOrderPhase, kMaxFirstOrderPhase);
    p.magnitude = ReadBool(ini, "Magnitude", p.magnitude);
    const std::int32_t unit = ini.ReadInteger(S, "Unit", 0);
    // A number besides 1 and 2 shows Hz, so an unknown unit does not fail the reading.
    p.unit = unit == 1 ? FreqUnit::kHz : unit == 2 ? FreqUnit::Ppm : FreqUnit::Hz;
    p.mhz = ReadReal(ini, "MHz", p.mhz, 0.0, 1e6);
    // Slots count from 1 in the file. Empty slots and repeated paths are passed over, so the slots
    // a, empty, a, b read as [a, b].
    for (std::size_t i = 1; i <= kRecentLimit; ++i) {
        const std::string path = ini.ReadString(S, "Recent" + std::to_string(i), "");
        if (!path.empty() && std::find(s.recent.begin(), s.recent.end(), path) == s.recent.end())
            s.recent.push_back(path);
    }
    return s;
}

void WriteInspectSettings(IniFile& ini, const InspectSettings& s) {
    ini.WriteInteger(S, "Left", s.left);
    ini.WriteInteger(S, "Top", s.top);
    ini.WriteInteger(S, "Width", s.width);
    ini.WriteInteger(S, "Height", s.height);
    const PanelSettings& p = s.panel;
    ini.WriteInteger(S, "Pairs", p.pairs ? 1 : 0);
    // The view, the window kind and the unit are stored as the enumerations' numbers. Renumbering
    // one of them would change what existing settings files mean.
    ini.WriteInteger(S, "View", static_cast<int>(s.view));
    ini.WriteInteger(S, "Re", p.showRe ? 1 : 0);
    ini.WriteInteger(S, "Im", p.showIm ? 1 : 0);
    ini.WriteInteger(S, "Abs", p.showAbs ? 1 : 0);
    ini.WriteInteger(S, "DC", p.processing.removeDcOffset ? 1 : 0);
    ini.WriteString(S, "LB", RealText(p.processing.lineBroadeningHz));
    ini.WriteInteger(S, "ZF", p.processing.zeroFillFactor);
    ini.WriteInteger(S, "Window", static_cast<int>(p.processing.window));
    ini.WriteString(S, "GB", RealText(p.processing.gaussianFraction));
    ini.WriteString(S, "Shift", RealText(p.processing.sineShiftDeg));
    ini.WriteString(S, "GW", RealText(p.processing.gaussianWidthHz));
    ini.WriteString(S, "FirstPoint", RealText(p.processing.firstPointScale));
    ini.WriteInteger(S, "WindowTrace", p.showWindow ? 1 : 0);
    ini.WriteInteger(S, "GroupDelay", p.removeGroupDelay ? 1 : 0);
    ini.WriteString(S, "Ph0", RealText(p.phase.zeroDeg));
    ini.WriteString(S, "Ph1", RealText(p.phase.firstDeg));
    ini.WriteInteger(S, "Magnitude", p.magnitude ? 1 : 0);
    ini.WriteInteger(S, "Unit", static_cast<int>(p.unit));
    ini.WriteString(S, "MHz", RealText(p.mhz));
    // Every slot is written, so that a shorter list leaves no old entry.
    for (std::size_t i = 0; i < kRecentLimit; ++i)
        ini.WriteString(S, "Recent" + std::to_string(i + 1), i < s.recent.size() ? s.recent[i] : std::string());
}

}  // namespace orl
