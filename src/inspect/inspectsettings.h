// The inspect window's stored state: geometry, view, the side panel's
// settings and the recently opened files, kept in the program's settings
// file under [Inspect]. No Qt: the window fills one of these and hands it to
// a settings batch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/inifile.h"
#include "dsp/phase.h"
#include "dsp/processor.h"

namespace orl {

inline constexpr const char* kInspectSection = "Inspect";

enum class InspectView { Time = 0, Spectrum = 1 };
enum class FreqUnit { Hz = 0, kHz = 1, Ppm = 2 };

// The first-order phase's range in degrees; the zero-order phase is kept in
// -180..180.
inline constexpr double kMaxFirstOrderPhase = 720.0;
// The ranges of the sine bells' shift (degrees), the pure Gaussian's width
// (Hz) and the first-point scale, each from 0.
inline constexpr double kMaxSineShift = 90.0;
inline constexpr double kMaxGaussianWidth = 1e6;
inline constexpr double kMaxFirstPoint = 2.0;

// What the window's side panel holds: how the values are read and when,
// the traces of the time view, the spectrum's processing, phase, display and
// axis. The dwell time is in seconds, exactly as given or as typed.
struct PanelSettings {
    bool pairs = true;                   // complex pairs; false: as loaded
    double dwellSeconds = 1e-5;
    double mhz = 0.0;                    // spectrometer frequency; 0: none
    bool showRe = true, showIm = true, showAbs = false;
    // The window (dsp::WindowCurve) over the FID in the time view.
    bool showWindow = false;
    // processing.groupDelayPoints is the data set's delay when
    // removeGroupDelay is on and the data set has one, else 0.
    dsp::ProcessingParams processing;
    bool removeGroupDelay = true;
    dsp::Phase phase;                    // degrees
    bool magnitude = false;              // spectrum shown as |S|; else real
    FreqUnit unit = FreqUnit::Hz;

    friend bool operator==(const PanelSettings& a, const PanelSettings& b) {
        return a.pairs == b.pairs && a.dwellSeconds == b.dwellSeconds && a.mhz == b.mhz && a.showRe == b.showRe &&
               a.showIm == b.showIm && a.showAbs == b.showAbs && a.showWindow == b.showWindow &&
               a.processing == b.processing &&
               a.removeGroupDelay == b.removeGroupDelay && a.phase.zeroDeg == b.phase.zeroDeg &&
               a.phase.firstDeg == b.phase.firstDeg && a.magnitude == b.magnitude && a.unit == b.unit;
    }
};

// How many recently opened files are kept.
inline constexpr std::size_t kRecentLimit = 10;

struct InspectSettings {
    // Window position (frame) and client size; width 0 means "never stored".
    int left = 0, top = 0, width = 0, height = 0;
    InspectView view = InspectView::Time;
    // The panel's settings. Not stored: the dwell time, the data set's group
    // delay and a transform size (they belong to a data set); read back they
    // are the defaults.
    PanelSettings panel;
    // Recently opened files and folders, the latest first (native encoding).
    std::vector<std::string> recent;

    bool operator==(const InspectSettings&) const = default;
};

// The recent list with `path` in front: moved there when it was in the list
// already, and the list cut to kRecentLimit entries.
std::vector<std::string> WithRecent(std::vector<std::string> recent, const std::string& path);
// The recent list without `path`.
std::vector<std::string> WithoutRecent(std::vector<std::string> recent, const std::string& path);

// Reads [Inspect]; a missing or unusable value keeps the default.
InspectSettings ReadInspectSettings(const IniFile& ini);
// Writes every key of [Inspect] into the batch (stored at its Commit).
void WriteInspectSettings(IniFile& ini, const InspectSettings& s);

// Shortest text that reads back as the same double ("0.5", "1e-06").
std::string RealText(double value);

}  // namespace orl
