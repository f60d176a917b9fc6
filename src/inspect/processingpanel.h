// The inspect window's side panel: how the values are read (interpretation,
// dwell time, spectrometer frequency), the traces of the time view and the
// spectrum's processing, phase, display and axis. The panel owns its
// controls; Settings() is the one place that reads them, SetSettings() the
// one place that sets them. A change made in a control is told by one of the
// signals, by what it affects; SetSettings() tells nothing.
//
// The dwell time is held in seconds: a time given through SetSettings() is
// kept exactly and the field shows it in microseconds (rounded to its
// decimals); a value typed into the field gives field / 1e6.
//
// The controls have object names: interpretation, dwellUs, mhz, showRe,
// showIm, showAbs, dc, lb, zeroFill, ph0, ph1, autoPhase, display, freqUnit.
#pragma once

#include <QString>
#include <QWidget>

#include "inspect/inspectsettings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;

namespace orl {

// A phase in degrees as the panel shows it: one decimal and the degree sign.
QString PhaseText(double degrees);

class ProcessingPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingPanel(QWidget* parent = nullptr);

    PanelSettings Settings() const;
    // Sets every control to `s` without a signal. A dwell time that is not
    // positive and finite leaves the one held; the phases go to the
    // sliders' tenths of a degree.
    void SetSettings(const PanelSettings& s);

signals:
    // The interpretation or the dwell time: the FID is another one.
    void dataChanged();
    // The offset removal, line broadening or zero fill: another spectrum.
    void processingChanged();
    // Either phase slider, also while it is dragged.
    void phaseChanged();
    // The traces of the time view, the axis unit or the spectrometer
    // frequency: the same data drawn otherwise.
    void displayChanged();
    // The spectrum shown as real part or as magnitude.
    void spectrumShownChanged();
    void autoPhaseRequested();

private:
    void ShowPhases();

    QComboBox* interpretation_ = nullptr;
    QDoubleSpinBox* dwellUs_ = nullptr;
    QDoubleSpinBox* mhz_ = nullptr;
    QCheckBox* showRe_ = nullptr;
    QCheckBox* showIm_ = nullptr;
    QCheckBox* showAbs_ = nullptr;
    QCheckBox* dc_ = nullptr;
    QDoubleSpinBox* lb_ = nullptr;
    QComboBox* zeroFill_ = nullptr;
    QSlider* ph0_ = nullptr;
    QSlider* ph1_ = nullptr;
    QLabel* ph0Label_ = nullptr;
    QLabel* ph1Label_ = nullptr;
    QPushButton* autoPhase_ = nullptr;
    QComboBox* display_ = nullptr;
    QComboBox* freqUnit_ = nullptr;
    // The dwell time the field shows, in seconds.
    double dwellSeconds_ = 0.0;
};

}  // namespace orl
