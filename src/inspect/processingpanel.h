// The inspect window's side panel: the facts of the data set shown, how the
// values are read (interpretation, dwell time, spectrometer frequency), the
// traces of the time view and the spectrum's processing, phase, display and
// axis. The panel owns its controls; Settings() is the one place that reads
// them, SetSettings() the one place that sets them. A change made in a
// control is told by one of the signals, by what it affects; SetSettings()
// tells nothing.
//
// The dwell time is held in seconds: a time given through SetSettings() is
// kept exactly and the field shows it in microseconds (rounded to its
// decimals); a value typed into the field gives field / 1e6.
//
// The controls have object names: interpretation, dwellUs, mhz, showRe,
// showIm, showAbs, showWindow (the window over the FID), groupDelay,
// groupDelayValue, dc, window (Exponential, Lorentz-to-Gauss, Gaussian, Sine
// bell, Squared sine bell: dsp::WindowKind's order), lb, gb (the
// Lorentz-to-Gauss maximum), gw (the Gaussian's width, Hz), shift (the sine
// bells' shift, degrees), firstPoint (the first-point scale), zeroFill (x1,
// x2, x4, x8, x16 and a transform size), transformSize (a size typed in,
// taken up to a power of two), ph0, ph1 (sliders), ph0Value,
// ph1Value (their typed values), autoPhase (zero order), autoPhaseFull (both
// orders), processStored, display, freqUnit; the data set's facts are labels
// named ds<Fact> in the group dataSet. Each of lb, gb, gw and shift is enabled
// for the windows that use it.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

#include "inspect/inspectsettings.h"
#include "io/acquisition.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace orl {

// A phase in degrees as the panel shows it: one decimal and the degree sign.
QString PhaseText(double degrees);

// The zero-order phase brought into (-180, 180].
double WrappedPhase(double degrees);

class ProcessingPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingPanel(QWidget* parent = nullptr);

    PanelSettings Settings() const;
    // Sets every control to `s` without a signal. A dwell time that is not
    // positive and finite leaves the one held; the phases go to the
    // sliders' tenths of a degree (the zero order wrapped into -180..180, the
    // first order held within +-720). A transform size adds an entry for it
    // to the zero fill list.
    void SetSettings(const PanelSettings& s);

    // The data set's own facts, shown in the "Data set" group, and what
    // follows from them: its group delay for the check box, its stored
    // processing's transform size in the zero fill list, whether "Process
    // as stored" applies, and for a spectrum (no FID) the controls of the
    // time domain disabled. `points` is the count of complex points (or
    // values as loaded) read. No signal.
    void SetDataSet(const io::Acquisition& record, std::size_t values);
    // No data set: the group shows dashes, the controls are all enabled.
    void ClearDataSet();
    // The group delay the check box removes (none: nothing to remove).
    void SetGroupDelay(std::optional<double> points);
    // Whether the data set is a spectrum: the time domain's controls off.
    void SetSpectrumOnly(bool spectrumOnly);
    bool SpectrumOnly() const { return spectrumOnly_; }

signals:
    // The interpretation or the dwell time: the FID is another one.
    void dataChanged();
    // The offset removal, group delay, window or its parameters, first-point
    // scale or zero fill: another spectrum.
    void processingChanged();
    // Either phase slider or its typed value, also while it is dragged.
    void phaseChanged();
    // The traces of the time view (the window among them), the axis unit or
    // the spectrometer frequency: the same data drawn otherwise.
    void displayChanged();
    // The spectrum shown as real part or as magnitude.
    void spectrumShownChanged();
    // Zero-order automatic phase.
    void autoPhaseRequested();
    // Zero- and first-order automatic phase.
    void fullAutoPhaseRequested();
    void processStoredRequested();

private:
    void ShowPhases();
    void SetTransformSizeEntry(std::size_t size);
    void UpdateEnabled();

    QGroupBox* dataSet_ = nullptr;
    QLabel* dsFormat_ = nullptr;
    QLabel* dsNucleus_ = nullptr;
    QLabel* dsMHz_ = nullptr;
    QLabel* dsPoints_ = nullptr;
    QLabel* dsDwell_ = nullptr;
    QLabel* dsWidth_ = nullptr;
    QLabel* dsGroupDelay_ = nullptr;
    QLabel* dsCarrier_ = nullptr;
    QLabel* dsTitle_ = nullptr;
    QLabel* dsWarnings_ = nullptr;
    QComboBox* interpretation_ = nullptr;
    QDoubleSpinBox* dwellUs_ = nullptr;
    QDoubleSpinBox* mhz_ = nullptr;
    QGroupBox* timeBox_ = nullptr;
    QCheckBox* showRe_ = nullptr;
    QCheckBox* showIm_ = nullptr;
    QCheckBox* showAbs_ = nullptr;
    QCheckBox* showWindow_ = nullptr;
    QCheckBox* groupDelay_ = nullptr;
    QLabel* groupDelayValue_ = nullptr;
    QCheckBox* dc_ = nullptr;
    QComboBox* window_ = nullptr;
    QDoubleSpinBox* gb_ = nullptr;
    QDoubleSpinBox* lb_ = nullptr;
    QDoubleSpinBox* gw_ = nullptr;
    QDoubleSpinBox* shift_ = nullptr;
    QDoubleSpinBox* firstPoint_ = nullptr;
    QComboBox* zeroFill_ = nullptr;
    QLineEdit* transformSize_ = nullptr;
    QSlider* ph0_ = nullptr;
    QSlider* ph1_ = nullptr;
    QDoubleSpinBox* ph0Value_ = nullptr;
    QDoubleSpinBox* ph1Value_ = nullptr;
    QPushButton* autoPhase_ = nullptr;
    QPushButton* autoPhaseFull_ = nullptr;
    QPushButton* processStored_ = nullptr;
    QComboBox* display_ = nullptr;
    QComboBox* freqUnit_ = nullptr;
    // The dwell time the field shows, in seconds.
    double dwellSeconds_ = 0.0;
    // The data set's group delay, when it has one.
    std::optional<double> groupDelayPoints_;
    // The zero fill factor kept while a transform size is chosen.
    int heldZeroFill_ = 1;
    bool spectrumOnly_ = false;
};

}  // namespace orl
