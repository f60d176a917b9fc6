// The inspect window's stored state: geometry, interpretation, view and the
// spectrum processing, kept in the program's settings file under [Inspect].
// No Qt: the window fills one of these and hands it to a settings batch.
#pragma once

#include <string>

#include "core/inifile.h"
#include "dsp/phase.h"
#include "dsp/processor.h"

namespace orl {

inline constexpr const char* kInspectSection = "Inspect";

enum class InspectView { Time = 0, Spectrum = 1 };
enum class FreqUnit { Hz = 0, kHz = 1, Ppm = 2 };

struct InspectSettings {
    // Window position (frame) and client size; width 0 means "never stored".
    int left = 0, top = 0, width = 0, height = 0;

    bool pairs = true;                   // complex pairs; false: as loaded
    InspectView view = InspectView::Time;
    bool showRe = true, showIm = true, showAbs = false;

    // Spectrum processing.
    bool dc = true;                      // remove the DC offset first
    double lbHz = 0.0;                   // exponential line broadening
    int zeroFill = 1;                    // 1, 2 or 4
    double ph0 = 0.0, ph1 = 0.0;         // degrees, -180..180
    bool magnitude = false;              // spectrum shown as |S|; else real
    FreqUnit unit = FreqUnit::Hz;
    double mhz = 0.0;                    // spectrometer frequency; 0: none

    bool operator==(const InspectSettings&) const = default;
};

// What the window's side panel holds: how the values are read and when,
// the traces of the time view, the spectrum's processing, phase, display and
// axis. The dwell time is in seconds, exactly as given or as typed.
struct PanelSettings {
    bool pairs = true;                   // complex pairs; false: as loaded
    double dwellSeconds = 1e-5;
    double mhz = 0.0;                    // spectrometer frequency; 0: none
    bool showRe = true, showIm = true, showAbs = false;
    dsp::ProcessingParams processing;
    dsp::Phase phase;                    // degrees
    bool magnitude = false;              // spectrum shown as |S|; else real
    FreqUnit unit = FreqUnit::Hz;
};

// The panel's part of the stored state, over `panel` (for what is not
// stored: the dwell time).
PanelSettings WithStoredPanel(PanelSettings panel, const InspectSettings& s);
// The stored state with the panel's part from `panel`.
InspectSettings WithPanel(InspectSettings s, const PanelSettings& panel);

// Reads [Inspect]; a missing or unusable value keeps the default.
InspectSettings ReadInspectSettings(const IniFile& ini);
// Writes every key of [Inspect] into the batch (stored at its Commit).
void WriteInspectSettings(IniFile& ini, const InspectSettings& s);

// Shortest text that reads back as the same double ("0.5", "1e-06").
std::string RealText(double value);

}  // namespace orl
