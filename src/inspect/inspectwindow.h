// The inspect window: a closer look at a data set as a complex FID and its
// spectrum. Menus File (Open, Export, Copy, Close), View (Time/Spectrum,
// traces, reset) and Process (auto phase); a side panel with the
// interpretation, dwell time, spectrometer frequency, traces and spectrum
// processing; the plot in the middle; the readout in the status bar.
// The window calls InspectModel for the data and InspectPlot for drawing;
// errors go to the program's error box with the file (and line) named.
#pragma once

#include <QMainWindow>

#include <string>

#include "forms/appstate.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspectsettings.h"
#include "inspect/plotwidget.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabBar;

namespace orl {

class TInspectWindow : public QMainWindow {
    Q_OBJECT
public:
    // Reads [Inspect] from the settings file (one batch) and builds the
    // window, hidden and empty.
    explicit TInspectWindow(AppState& state, QWidget* parent = nullptr);

    // Shows raw values (copied) with a dwell time in seconds (ignored when
    // not positive: the field keeps its value); `name` is the file they came
    // from.
    void ShowValues(const double* values, int count, double dwellSeconds, const std::string& name);
    // Reads a two-column text file; on failure the error is reported and the
    // data shown stay as they were. Returns whether it loaded.
    bool OpenFile(const QString& path);

    void SetView(InspectView view);
    InspectView View() const;

    // Exports of the current view; errors are reported, true on success.
    bool ExportPng(const QString& path);
    bool ExportSvg(const QString& path);
    bool ExportPdf(const QString& path);
    bool ExportCsv(const QString& path);
    void CopyToClipboard();

    // The state to store, and storing it into a batch of the settings file.
    InspectSettings CurrentSettings() const;
    void WriteSettings(IniFile& ini) const;

    InspectPlot* Plot() const { return plot_; }
    InspectModel& Model() { return model_; }
    QString Readout() const;

    // The controls, for tests and the main window's integration.
    QComboBox* interpretation = nullptr;
    QDoubleSpinBox* dwellUs = nullptr;
    QDoubleSpinBox* mhz = nullptr;
    QCheckBox* showRe = nullptr;
    QCheckBox* showIm = nullptr;
    QCheckBox* showAbs = nullptr;
    QCheckBox* dc = nullptr;
    QDoubleSpinBox* lb = nullptr;
    QComboBox* zeroFill = nullptr;
    QSlider* ph0 = nullptr;
    QSlider* ph1 = nullptr;
    QPushButton* autoPhase = nullptr;
    QComboBox* display = nullptr;
    QComboBox* freqUnit = nullptr;
    QTabBar* tabs = nullptr;

private:
    void BuildMenus();
    QWidget* BuildPanel();
    void ApplySettings(const InspectSettings& s);

    // Takes the controls into the model and redraws; `refit` resets the
    // zoom of the affected view.
    void Refresh(bool refit);
    void PhaseChanged();
    void ShowSeries(bool refit);
    void UpdateTitle();
    void UpdateSummary();
    void DoAutoPhase();
    void OpenClick();
    void ExportClick(const QString& kind);
    bool RunExport(const QString& path, const std::function<void()>& f);

    AppState& state_;
    InspectModel model_;
    InspectPlot* plot_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* ph0Label_ = nullptr;
    QLabel* ph1Label_ = nullptr;
    QAction* timeAction_ = nullptr;
    QAction* spectrumAction_ = nullptr;
    // The zoom of the view not shown.
    ViewState otherView_;
    bool otherViewFitted_ = false;
    bool updating_ = false;
    // The dwell time given with the main window's data, and the field's
    // value for it.
    double givenDwellSeconds_ = 0.0;
    double givenDwellUs_ = -1.0;
    QString lastDir_;
};

}  // namespace orl
