// The inspect window: a closer look at a data set as a complex FID and its
// spectrum. Menus File (Open, Export, Copy, Close), View (Time/Spectrum,
// traces, reset) and Process (auto phase); a side panel with the
// interpretation, dwell time, spectrometer frequency, traces and spectrum
// processing; the plot in the middle; the readout in the status bar.
// The window calls InspectModel for the data and InspectPlot for drawing;
// errors go to the program's error box with the file (and line) named.
//
// Small data are read and processed at once, in the event handler. Large
// data (a file of many bytes, many values, a long transform) are read and
// processed on a worker thread: the status bar shows the progress and a
// Cancel button (Esc does the same), the window stays responsive, and the
// plot shows the old data until the new are complete. A newer request
// supersedes an older one, whose result is then dropped. Closing the window
// frees everything but the values; showing it again rebuilds the rest.
#pragma once

#include <QMainWindow>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/appstate.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspectsettings.h"
#include "plotview/plotwidget.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabBar;
class QTimer;

namespace orl {

class TInspectWindow : public QMainWindow {
    Q_OBJECT
public:
    // Reads [Inspect] from the settings file (one batch) and builds the
    // window, hidden and empty.
    explicit TInspectWindow(AppState& state, QWidget* parent = nullptr);
    // Stops the work on the worker thread and waits for it.
    ~TInspectWindow() override;

    // Shows raw values (copied) with a dwell time in seconds (ignored when
    // not positive: the field keeps its value); `name` is the file they came
    // from.
    void ShowValues(const double* values, int count, double dwellSeconds, const std::string& name);
    // Shows a loaded data set; its dwell time and spectrometer frequency,
    // when it knows them, go into their fields.
    void ShowAcquisition(io::Acquisition record);
    // Reads a data file (io::Open); on failure the error is reported and the
    // data shown stay as they were. Returns whether it loaded (for a large
    // file: whether it could be opened; it loads on the worker thread, and
    // an error there is reported when it ends).
    bool OpenFile(const QString& path);

    // Work on at least `points` values (or transform points), and files of
    // at least `fileBytes` bytes, go to the worker thread; less is done at
    // once, in the event handler.
    void SetBackgroundThreshold(std::size_t points, qint64 fileBytes);
    // Whether work runs on the worker thread.
    bool Busy() const;
    // Stops that work: the data shown stay, and the controls go back to
    // what they show.
    void CancelWork();
    // For tests: called on the worker thread before a job starts and before
    // its result is handed back.
    enum class WorkerPoint { BeforeStart, BeforeDelivery };
    std::function<void(WorkerPoint)> workerHook;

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
    // In the status bar while work runs on the worker thread.
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;

signals:
    // Work on the worker thread has ended; `shown`: its result is shown
    // (false: cancelled, failed or superseded by newer work).
    void workFinished(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct JobState;
    struct Outcome;
    class Worker;
    void BuildMenus();
    QWidget* BuildPanel();
    void ApplySettings(const InspectSettings& s);

    // Takes the controls into the model and redraws; `refit` resets the
    // zoom of the affected view.
    void Refresh(bool refit);
    void PhaseChanged();
    void ShowSeries(bool refit);
    // The traces of the view shown, made of the model's arrays (none while
    // they are out of date), and handing them to the plot.
    TraceList ShownTraces() const;
    void ShowTraces(bool refit);
    void UpdateTitle();
    void UpdateSummary();
    void DoAutoPhase();
    void OpenClick();
    void ExportClick(const QString& kind);
    bool RunExport(const QString& path, const std::function<void()>& f);

    // The controls' dwell time (s) and processing.
    double DwellSeconds() const;
    dsp::ProcessingParams ProcessingFromControls() const;
    // Starts `job` on the worker thread (reading `path` first when given),
    // superseding any work there.
    void StartJob(InspectModel::Job job, const QString& path);
    // A job's end, on this thread.
    void Deliver(std::uint64_t generation, Outcome& outcome);
    // Drops the running work (its result will be ignored).
    void DropWork();
    // Forgets the data and requests that wait for the worker.
    void ClearPending();
    void SetBusy(bool busy, const QString& what);
    // The controls set to what the model holds (after a cancel).
    void ControlsFromModel();
    // The dwell time and spectrometer frequency of a record, when it knows
    // them, into their fields (without a redraw).
    void FieldsFromRecord(double dwellSeconds, double mhzValue);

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

    // The worker thread and its work.
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<JobState> running_;
    std::uint64_t generation_ = 0;
    std::size_t backgroundPoints_ = std::size_t{1} << 20;
    qint64 backgroundBytes_ = qint64{8} << 20;
    // Data not in the model yet: given values or a file, read by the work
    // that runs (and by any that supersedes it).
    InspectModel::ValuesRef pendingValues_;
    InspectModel::RecordRef pendingRecord_;
    QString pendingPath_;
    // What the running work's result asks for when it is shown.
    bool pendingRefit_ = false;
    bool pendingNewData_ = false;
    bool pendingAutoPhase_ = false;
    // The spectrum is wanted even in the time view (automatic phase).
    bool wantSpectrum_ = false;
    QAction* cancelAction_ = nullptr;
    QTimer* progressTimer_ = nullptr;
};

}  // namespace orl
