#include "inspect/inspectsettings.h"

#include <charconv>

#include "core/numtext.h"

namespace orl {

namespace {

constexpr const char* S = kInspectSection;

double ReadReal(const IniFile& ini, const char* key, double def, double lo, double hi) {
    double v = 0.0;
    if (!ParseFiniteReal(ini.ReadString(S, key, ""), v) || v < lo || v > hi) return def;
    return v;
}

bool ReadBool(const IniFile& ini, const char* key, bool def) {
    const std::int32_t v = ini.ReadInteger(S, key, -1);
    return v == 0 || v == 1 ? v == 1 : def;
}

}  // namespace

std::string RealText(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

PanelSettings WithStoredPanel(PanelSettings panel, const InspectSettings& s) {
    panel.pairs = s.pairs;
    panel.mhz = s.mhz;
    panel.showRe = s.showRe;
    panel.showIm = s.showIm;
    panel.showAbs = s.showAbs;
    panel.processing.removeDcOffset = s.dc;
    panel.processing.lineBroadeningHz = s.lbHz;
    panel.processing.zeroFillFactor = s.zeroFill;
    panel.phase = {s.ph0, s.ph1};
    panel.magnitude = s.magnitude;
    panel.unit = s.unit;
    return panel;
}

InspectSettings WithPanel(InspectSettings s, const PanelSettings& panel) {
    s.pairs = panel.pairs;
    s.mhz = panel.mhz;
    s.showRe = panel.showRe;
    s.showIm = panel.showIm;
    s.showAbs = panel.showAbs;
    s.dc = panel.processing.removeDcOffset;
    s.lbHz = panel.processing.lineBroadeningHz;
    s.zeroFill = panel.processing.zeroFillFactor;
    s.ph0 = panel.phase.zeroDeg;
    s.ph1 = panel.phase.firstDeg;
    s.magnitude = panel.magnitude;
    s.unit = panel.unit;
    return s;
}

InspectSettings ReadInspectSettings(const IniFile& ini) {
    InspectSettings s;
    const std::int32_t w = ini.ReadInteger(S, "Width", 0);
    const std::int32_t h = ini.ReadInteger(S, "Height", 0);
    if (w > 0 && h > 0 && w <= 100000 && h <= 100000) {
        s.width = w;
        s.height = h;
        s.left = ini.ReadInteger(S, "Left", 0);
        s.top = ini.ReadInteger(S, "Top", 0);
    }
    s.pairs = ReadBool(ini, "Pairs", s.pairs);
    s.view = ini.ReadInteger(S, "View", 0) == 1 ? InspectView::Spectrum : InspectView::Time;
    s.showRe = ReadBool(ini, "Re", s.showRe);
    s.showIm = ReadBool(ini, "Im", s.showIm);
    s.showAbs = ReadBool(ini, "Abs", s.showAbs);
    s.dc = ReadBool(ini, "DC", s.dc);
    s.lbHz = ReadReal(ini, "LB", s.lbHz, 0.0, 1e9);
    const std::int32_t zf = ini.ReadInteger(S, "ZF", 1);
    s.zeroFill = zf == 2 || zf == 4 ? zf : 1;
    s.ph0 = ReadReal(ini, "Ph0", s.ph0, -180.0, 180.0);
    s.ph1 = ReadReal(ini, "Ph1", s.ph1, -180.0, 180.0);
    s.magnitude = ReadBool(ini, "Magnitude", s.magnitude);
    const std::int32_t unit = ini.ReadInteger(S, "Unit", 0);
    s.unit = unit == 1 ? FreqUnit::kHz : unit == 2 ? FreqUnit::Ppm : FreqUnit::Hz;
    s.mhz = ReadReal(ini, "MHz", s.mhz, 0.0, 1e6);
    return s;
}

void WriteInspectSettings(IniFile& ini, const InspectSettings& s) {
    ini.WriteInteger(S, "Left", s.left);
    ini.WriteInteger(S, "Top", s.top);
    ini.WriteInteger(S, "Width", s.width);
    ini.WriteInteger(S, "Height", s.height);
    ini.WriteInteger(S, "Pairs", s.pairs ? 1 : 0);
    ini.WriteInteger(S, "View", static_cast<int>(s.view));
    ini.WriteInteger(S, "Re", s.showRe ? 1 : 0);
    ini.WriteInteger(S, "Im", s.showIm ? 1 : 0);
    ini.WriteInteger(S, "Abs", s.showAbs ? 1 : 0);
    ini.WriteInteger(S, "DC", s.dc ? 1 : 0);
    ini.WriteString(S, "LB", RealText(s.lbHz));
    ini.WriteInteger(S, "ZF", s.zeroFill);
    ini.WriteString(S, "Ph0", RealText(s.ph0));
    ini.WriteString(S, "Ph1", RealText(s.ph1));
    ini.WriteInteger(S, "Magnitude", s.magnitude ? 1 : 0);
    ini.WriteInteger(S, "Unit", static_cast<int>(s.unit));
    ini.WriteString(S, "MHz", RealText(s.mhz));
}

}  // namespace orl
