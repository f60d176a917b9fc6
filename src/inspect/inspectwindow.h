// The inspect window: a closer look at a data set as a complex FID and its
// spectrum. Menus File (Open, Open Folder, Open Recent, Export, Close), Edit
// (Copy), View (Time/Spectrum, reset) and Processing (automatic phase,
// process as stored); the side panel (ProcessingPanel) with the data set's
// facts, the interpretation, dwell time, spectrometer frequency, traces and
// spectrum processing; the plot in the middle; the readout in the status
// bar. Files and folders dropped onto the window are opened.
//
// A data set read from a spectrometer's file (one that gives its dwell time)
// gets the default processing when it is opened: its digital filter's delay
// removed, the offset removed, zero filling x2, and the automatic zero- and
// first-order phase. Values of a plain text file keep the panel's
// processing. The window wires the panel, InspectModel (the data), the worker
// thread and InspectPlot (drawing); errors go to the program's error box
// with the file (and line) named.
//
// Small data are read and processed at once, in the event handler. Large
// data (a file of many bytes, many values, a long transform) are read and
// processed on a worker thread: the status bar shows the progress and a
// Cancel button (Esc does the same), the window stays responsive, and the
// plot shows the old data until the new are complete. A newer request
// supersedes an older one, whose result is then dropped. Closing the window
// frees everything but the values; showing it again rebuilds the rest.
//
// The window holds several data sets (the "Data sets" list, DataSetList):
// each has its own model, panel settings, analysis and undo stack (one
// QUndoGroup over them); the panel, the analysis tab and the marks show the
// current one. The spectrum view draws every visible data set's real part,
// placed on the current one's axis by its own referencing, with its colour,
// scale and offset, overlaid or stacked, or the current one minus the next
// in the list (Difference). Only the current data set works on the worker
// thread; the others are computed at once, in the event handler, when
// their processing changes (apply to all, a session). A session file
// (sessionfile.h) stores and restores them all.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/appstate.h"
#include "inspect/figure.h"
#include "inspect/inspectanalysis.h"
#include "inspect/inspectexport.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspectsettings.h"
#include "inspect/processingfile.h"
#include "inspect/sessionfile.h"
#include "io/textreader.h"
#include "plotview/plotwidget.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QDragEnterEvent;
class QTableWidget;
class QUndoGroup;
class QDropEvent;
class QMenu;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;
class QUndoStack;

namespace orl {

class AnalysisPanel;
class JobThread;
class ProcessingPanel;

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
    // Reads text files with this separator from now on (kAuto: found from
    // the first lines) and reads the text file on show again.
    void ReadTextAs(io::TextSeparator separator);
    // Opens `paths` (files or folders): one path as OpenFile does, several
    // as new data sets each (the first into the current one while it is
    // empty), the last one current; those that fail are named in one
    // message. Returns whether any loaded.
    bool OpenPaths(const QStringList& paths);
    // Opens `path` as a new data set, which becomes the current one; on
    // failure the list stays as it was. Returns whether it loaded.
    bool AddDataSet(const QString& path);
    // Opens each of `paths` as a new data set (File > Add Data Sets…);
    // those that fail are named in one message. Returns how many opened.
    int AddPaths(const QStringList& paths);
    // Every 1D experiment under `folder` (Bruker experiment folders with a
    // fid, Varian .fid folders, .jdf, .jdx, .dx and .zip files) as new data
    // sets; 2D and unreadable ones are skipped and named in one message.
    // Returns how many opened.
    int OpenAllUnder(const QString& folder);

    // --- the data sets --------------------------------------------------------
    int DataSetCount() const { return static_cast<int>(sets_.size()); }
    int CurrentDataSet() const { return current_; }
    // Makes data set `index` the current one: the panel, the analysis tab
    // and the undo stack show it. Work of the worker thread is cancelled.
    void SetCurrentDataSet(int index);
    // Closes data set `index`; the last one left is emptied instead.
    void CloseDataSet(int index);
    QString DataSetName(int index) const;
    void SetDataSetName(int index, const QString& name);
    QColor DataSetColour(int index) const;
    void SetDataSetColour(int index, const QColor& colour);
    bool DataSetVisible(int index) const;
    void SetDataSetVisible(int index, bool visible);
    double DataSetScale(int index) const;
    void SetDataSetScale(int index, double scale);
    double DataSetOffset(int index) const;
    void SetDataSetOffset(int index, double offset);
    // The model, panel settings and undo stack of data set `index` (the
    // current one's are those shown).
    const InspectModel& DataSetModel(int index) const;
    PanelSettings DataSetPanel(int index) const;
    const AnalysisState& DataSetAnalysis(int index) const;
    QUndoStack* DataSetUndo(int index) const;
    QUndoGroup* UndoGroup() const { return undoGroup_; }
    // A processing change on the current data set goes to every one.
    void SetApplyToAll(bool on);
    bool ApplyToAll() const;
    // Stacked: each next visible data set raised by `fraction` of the
    // tallest one's height. Difference: the current minus the next one.
    void SetStacked(bool on);
    bool Stacked() const { return stacked_; }
    void SetStackFraction(double fraction);
    double StackFraction() const { return stackFraction_; }
    void SetDifference(bool on);
    bool Difference() const { return difference_; }
    // The session: what is open and shown, and restoring it. Errors are
    // reported; data files that are missing are named in one message and
    // the rest open.
    SessionState CurrentSession() const;
    bool SaveSession(const QString& path);
    bool OpenSession(const QString& path);
    void RestoreSession(const SessionState& session);

    // The processing the data set's file recorded (window, transform size,
    // phase), when it records one; otherwise the status bar says so.
    void ProcessAsStored();
    // Automatic phase: zero order only (for the first order set), or both.
    void AutoPhaseZeroOrder() { DoAutoPhase(AutoPhaseKind::kZero); }
    void AutoPhaseBoth() { DoAutoPhase(AutoPhaseKind::kBoth); }

    // Recently opened files and folders, the latest first.
    const std::vector<std::string>& RecentFiles() const { return recent_; }
    void ClearRecent();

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

    // Exports of the current view to a file of the kind named by its suffix
    // ("png", "svg", "pdf", "csv": ExportKinds()); errors are reported, true
    // on success.
    bool Export(const QString& kind, const QString& path);
    bool ExportPng(const QString& path) { return Export(QStringLiteral("png"), path); }
    bool ExportSvg(const QString& path) { return Export(QStringLiteral("svg"), path); }
    bool ExportPdf(const QString& path) { return Export(QStringLiteral("pdf"), path); }
    bool ExportCsv(const QString& path) { return Export(QStringLiteral("csv"), path); }
    void CopyToClipboard();
    // What a figure of the current view is made of (inspect/figure.h): the
    // traces, view and marks shown, and the data set's facts. It views the
    // window's arrays: use it before the window changes.
    FigureInput FigureNow() const;
    // Edit ▸ Copy Figure: the figure with the last Export Figure's options
    // (the defaults before it) and the data set's title, as PNG and SVG.
    void CopyFigure();

    // The state to store, and storing it into a batch of the settings file.
    InspectSettings CurrentSettings() const;
    void WriteSettings(IniFile& ini) const;

    // --- analysis of the spectrum shown -------------------------------------
    // What the user set (referencing, pivot, baseline, peaks, integrals, S/N)
    // and what it gives for the spectrum shown (empty while the analysis
    // cannot run: the time view, the magnitude, no data).
    const AnalysisState& Analysis() const { return analysis_; }
    const analysis::AnalysisResult& AnalysisResult() const { return result_; }
    bool AnalysisShown() const { return resultValid_; }
    // The spectrum's axis as the analysis sees it (referencing included).
    analysis::SpectrumAxis SpectrumAxisNow() const;
    // Takes `state` as one undoable step named `step`, and shows it.
    void SetAnalysis(const AnalysisState& state, const QString& step);
    // References the ppm axis: the line nearest `clickedHz` (hertz from the
    // carrier) reads `targetPpm`; every position set in ppm moves with the
    // axis. Returns false (and says why in the status bar) without a
    // spectrometer frequency or without a line there.
    bool SetReferenceAt(double clickedHz, double targetPpm);
    // Analysis > Reference Automatically: references the spectrum to TMS, or
    // else to the line of the solvent the data set names
    // (analysis::AutoReferencedCarrier), as one undo step, and says in the
    // status bar what it referenced to; false (and why, there) when there is
    // no such line or no spectrometer frequency.
    bool ReferenceAutomatically();
    // Puts the first-order phase's pivot on the line nearest `hz` (on `hz`
    // itself when there is none). Dragging the first order then keeps the
    // phase at the pivot.
    void SetPivotAt(double hz);
    // The peaks selected (indices into AnalysisResult().peaks) and the readout
    // of their separations.
    void SelectPeaks(const std::vector<int>& peaks);
    QString MultipletReadout() const;
    // The peak and integral tables as CSV files; errors are reported.
    bool ExportPeaksCsv(const QString& path);
    bool ExportIntegralsCsv(const QString& path);
    // The processing file of what the window does to the data set now, and
    // applying one (as one undo step). Errors are reported; true on success.
    ProcessingRecipe CurrentRecipe() const;
    void ApplyRecipe(const ProcessingRecipe& recipe);
    bool SaveProcessing(const QString& path);
    bool LoadProcessing(const QString& path);
    QUndoStack* UndoStack() const { return undo_; }
    AnalysisPanel* Analyser() const { return analysisPanel_; }

    InspectPlot* Plot() const { return plot_; }
    ProcessingPanel* Panel() const { return panel_; }
    InspectModel& Model() { return *model_; }
    QString Readout() const;

signals:
    // Work on the worker thread has ended; `shown`: its result is shown
    // (false: cancelled, failed or superseded by newer work).
    void workFinished(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct JobState;
    struct Outcome;
    struct DataSet;
    void BuildStatusBar();
    void BuildMenus();
    void ConnectPanel();
    void ApplySettings(const InspectSettings& s);

    // Takes the panel's settings into the model and redraws; `refit` resets
    // the zoom of the affected view.
    void Refresh(bool refit);
    void ViewChanged();
    // `fromPanel`: the user changed the phase in the panel (a pivot then
    // keeps its phase).
    void PhaseChanged(bool fromPanel = false);
    void ShowSeries(bool refit);
    // The traces of the view shown, made of the model's arrays (none while
    // they are out of date), and handing them to the plot.
    TraceList ShownTraces() const;
    // `reanalyse` false: the last analysis serves (only the selection or how
    // the data sets are drawn changed).
    void ShowTraces(bool refit, bool reanalyse = true);
    void UpdateTitle();
    void UpdateSummary();

    // The analysis of the traces about to be shown: runs it, puts the
    // corrected spectrum into `traces` when the baseline is subtracted and
    // gives the marks over them.
    Overlay AnalyseShown(TraceList& traces, bool reanalyse = true);
    void ConnectAnalysis();
    // The carrier's shift the ppm axis shows: the user's referencing, else
    // the data set's.
    double CarrierPpm() const;
    // The processing as one undo step sees it.
    struct Snapshot {
        PanelSettings panel;
        AnalysisState analysis;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot CurrentSnapshot() const;
    // Records what changed since the last step as one undo step named
    // `what`; steps of the same `mergeKey` (not 0) that follow each other
    // quickly (a slider drag) become one.
    void CommitStep(const QString& what, int mergeKey = 0);
    // Shows a snapshot (undo, redo): the processing and the analysis, the
    // display choices left as they are.
    void ApplySnapshot(const Snapshot& s);
    // The panel's settings and the analysis of a step or a processing file
    // into the panels, the model's phase and the pivot's memory; whether the
    // FID is another one (then both views are fitted anew).
    bool TakeProcessing(const PanelSettings& panel, const AnalysisState& analysis);
    // A new data set: its analysis starts empty and the undo history anew
    // (`show`: and the analysis panel shows it).
    // `opening`: a spectrometer's data set as it opens (OpeningBaseline).
    void ResetAnalysis(bool show = true, bool opening = false);
    // The automatic baseline's choice after the opening's phase message, once
    // the spectrum is analysed.
    void ShowOpeningBaseline();
    // The undo history anew, from what is shown now.
    void ResetUndo();
    void AnalysisSettingsChanged(const QString& what);
    void ReanalyseAndShow();
    // The traces and marks drawn anew on the last analysis.
    void RedrawShown();
    // Deletes integral region `index` as one step (analysis::RemoveIntegral,
    // the reference staying on its region); nothing for an index beyond them.
    void DeleteIntegral(int index);
    void SpanSelected(PlotTool tool, double fromHz, double toHz);
    void RegionEdited(int which, int index, double fromHz, double toHz);
    void PointPicked(PlotTool tool, double hz, Qt::KeyboardModifiers modifiers);
    void ContextMenuAt(double hz, QPoint globalPos);
    void ReferenceClick();
    void ShowMultiplet();
    void ExportTableClick(bool peaks);
    void ProcessingFileClick(bool save);
    // While the current data set is read on the worker thread, switching to
    // another or adding one would leave it empty: refused, with a word in the
    // status bar (true), until it is read or cancelled.
    bool RefusedWhileReading();
    // The file dialog of an export, a save or a load: the path chosen (its
    // folder remembered), empty when cancelled.
    QString AskFilePath(const QString& title, bool save, const QString& suffix, const QString& filter);
    // The dialogs that choose data files (several) and a folder to open;
    // empty when cancelled.
    QStringList AskDataFiles(const QString& title);
    QString AskFolder(const QString& title);
    // The manual baseline regions, seeded from the automatic ones when the
    // user first edits them.
    std::vector<analysis::Span>& ManualBaselineRegions();
    enum class AutoPhaseKind { kNone, kZero, kBoth };
    void DoAutoPhase(AutoPhaseKind kind);
    void OpenClick();
    void OpenFolderClick();
    void AddRecent(const QString& path);
    void RebuildRecentMenu();
    // A new data set's facts into the panel and the time view's availability;
    // for a spectrometer's file just opened (`opened`) also the default
    // processing. Returns whether the automatic phase should follow.
    bool TakeDataSet(const io::Acquisition& record, std::size_t values, bool opened);
    void ShowRecord(io::Acquisition record, bool opened);
    void ExportClick(const QString& kind);
    void ExportFigureClick();
    // The CSV text of the view shown; `path` names the file in errors.
    TextWriter ViewCsv(const QString& path);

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
    // The panel set to what the model holds (after a cancel).
    void ControlsFromModel();
    // The dwell time and spectrometer frequency of a record, when it knows
    // them, into the panel (without a redraw).
    void FieldsFromRecord(double dwellSeconds, double mhzValue);

    // The data sets' list widget and what it shows.
    void BuildDataSetDock();
    void RebuildDataSetList();
    void DataSetCellChanged(int row, int column);
    void ColourClick(int row);
    void AddClick();
    // Opens `paths` as OpenPaths does several; `add`: each as a new data
    // set, the current one kept even while empty. Returns how many opened.
    int OpenSeveral(const QStringList& paths, bool add);
    void OpenAllUnderClick();
    void SessionClick(bool save);
    // The current data set's state into its entry, and an entry's into the
    // window.
    void StoreCurrent();
    void LoadCurrent();
    // A data set that is not current made up to date with its own settings
    // (at once, in the event handler); errors are raised.
    static void UpdateOther(DataSet& set);
    // The current data set's processing (and analysis method choices) into
    // every other one.
    void PropagateToAll();
    // The traces of the other visible data sets, and the stacking and
    // difference, added to the current one's.
    void AddOtherTraces(TraceList& traces);
    // A new, empty data set entry.
    std::unique_ptr<DataSet> NewDataSet();

    AppState& state_;
    std::vector<std::unique_ptr<DataSet>> sets_;
    int current_ = 0;
    InspectModel* model_ = nullptr;
    QUndoGroup* undoGroup_ = nullptr;
    QTableWidget* dataSets_ = nullptr;
    QCheckBox* applyToAll_ = nullptr;
    QDoubleSpinBox* stackFractionBox_ = nullptr;
    QAction* stackedAction_ = nullptr;
    QAction* differenceAction_ = nullptr;
    bool stacked_ = false;
    double stackFraction_ = 0.25;
    bool difference_ = false;
    bool listUpdating_ = false;
    // While several files open: their errors, reported together.
    std::vector<std::string>* quietErrors_ = nullptr;
    // The difference trace's values.
    std::vector<double> differenceValues_;
    AnalysisPanel* analysisPanel_ = nullptr;
    // The opening's baseline is yet to be told in the status bar.
    bool tellBaseline_ = false;
    QUndoStack* undo_ = nullptr;
    AnalysisState analysis_;
    analysis::AnalysisResult result_;
    analysis::SpectrumAxis axis_;
    bool resultValid_ = false;
    std::vector<bool> selectedPeaks_;
    int selectedIntegral_ = -1;
    Snapshot committed_;
    bool applyingStep_ = false;
    // While an automatic phase is applied to all data sets: its kind, which
    // each of them is phased with on its own.
    AutoPhaseKind autoPhasingAll_ = AutoPhaseKind::kNone;
    // The fitted baseline drawn at the current data set's scale and offset.
    std::vector<double> scaledBaseline_;
    // The phase shown before the last change: a first-order change with a
    // pivot set moves the zero order to keep the pivot's phase.
    dsp::Phase lastPhase_;
    InspectPlot* plot_ = nullptr;
    ProcessingPanel* panel_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* summary_ = nullptr;
    // In the status bar while work runs on the worker thread.
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QAction* cancelAction_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QAction* timeAction_ = nullptr;
    QAction* spectrumAction_ = nullptr;
    QAction* processStoredAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    // How text files are split into columns (File > Read Text As).
    io::TextLayout textLayout_;
    std::vector<std::string> recent_;
    // The zoom of the view not shown.
    ViewState otherView_;
    bool otherViewFitted_ = false;
    bool updating_ = false;
    QString lastDir_;

    // The worker thread and its work.
    std::unique_ptr<JobThread> worker_;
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
    AutoPhaseKind pendingAutoPhase_ = AutoPhaseKind::kNone;
    // The spectrum is wanted even in the time view (automatic phase).
    bool wantSpectrum_ = false;
};

}  // namespace orl
