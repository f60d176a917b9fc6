#include "inspect/inspectwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "analysis/references.h"
#include "dsp/dsperror.h"
#include "forms/appicon.h"
#include "forms/errorbox.h"
#include "forms/windowbounds.h"
#include "inspect/analysispanel.h"
#include "inspect/inspectexport.h"
#include "inspect/inspecttraces.h"
#include "inspect/jobthread.h"
#include "inspect/processingpanel.h"
#include "inspect/spectrumcsvlayout.h"
#include "io/csvwriter.h"
#include "io/open.h"

namespace orl {

namespace {

QString FileNameOf(const std::string& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

// Stored bounds made fit for the screens of this run: no larger than the
// desktop, and with the title area on a screen.
WindowBounds FitToScreens(const WindowBounds& stored) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return stored;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    return FitUsableBounds(stored, primary->virtualGeometry(), screens);
}

// A slot's body run so that no exception leaves it: the error is reported.
template <class F>
auto GuardedSlot(F f) {
    return [f = std::move(f)]() mutable { Guarded(f); };
}

// Whether a record comes from a spectrometer's file, which gives its own
// acquisition (a plain list of values does not).
bool FromSpectrometer(const io::Acquisition& record) {
    return (record.dwellSeconds > 0 && std::isfinite(record.dwellSeconds)) ||
           record.domain == io::DataDomain::kFrequency;
}

// The local paths of dropped URLs.
QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// How a path is kept in the recent list: absolute, in the native encoding.
std::string RecentKey(const QString& path) {
    return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
}

bool SameJob(const InspectModel::Job& a, const InspectModel::Job& b) {
    return a.values == b.values && a.source == b.source && a.pairs == b.pairs && a.dwell == b.dwell &&
           a.params == b.params && a.buildTime == b.buildTime &&
           a.buildSpectrum == b.buildSpectrum;
}

}  // namespace

// One job on the worker thread: the flag that stops it and how far it got
// (in thousandths).
struct TInspectWindow::JobState {
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    InspectModel::Job job;
    QString path;
};

// What a job hands back.
struct TInspectWindow::Outcome {
    std::shared_ptr<JobState> state;
    std::optional<InspectModel::Result> result;
    bool cancelled = false;
    std::string error;
};

TInspectWindow::TInspectWindow(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("InspectWindow"));
    setWindowIcon(AppIcon());
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAcceptDrops(true);

    plot_ = new InspectPlot;
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("view"));
    tabs_->addTab(QStringLiteral("Time"));
    tabs_->addTab(QStringLiteral("Spectrum"));
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::NoFocus);

    auto* plotColumn = new QVBoxLayout;
    plotColumn->setContentsMargins(0, 0, 0, 0);
    plotColumn->setSpacing(2);
    plotColumn->addWidget(tabs_);
    plotColumn->addWidget(plot_, 1);

    panel_ = new ProcessingPanel;
    auto* scroll = new QScrollArea;
    scroll->setWidget(panel_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(panel_->sizeHint().width() + 12);
    analysisPanel_ = new AnalysisPanel;
    auto* analysisScroll = new QScrollArea;
    analysisScroll->setWidget(analysisPanel_);
    analysisScroll->setWidgetResizable(true);
    analysisScroll->setFrameShape(QFrame::NoFrame);
    analysisScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* side = new QTabWidget;
    side->setObjectName(QStringLiteral("sideTabs"));
    side->addTab(scroll, QStringLiteral("Processing"));
    side->addTab(analysisScroll, QStringLiteral("Analysis"));
    side->setMinimumWidth(std::max({panel_->sizeHint().width(), analysisPanel_->sizeHint().width(), 320}) + 24);
    undo_ = new QUndoStack(this);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 6);
    row->addLayout(plotColumn, 1);
    row->addWidget(side);
    setCentralWidget(central);

    BuildStatusBar();
    BuildMenus();
    worker_ = std::make_unique<JobThread>();

    InspectSettings settings;
    Guarded([&] {
        SettingsBatch batch(state_);
        settings = ReadInspectSettings(batch.Ini());
    });
    ApplySettings(settings);

    connect(plot_, &InspectPlot::readoutChanged, readout_, &QLabel::setText);
    connect(tabs_, &QTabBar::currentChanged, this, GuardedSlot([this] { ViewChanged(); }));
    ConnectPanel();
    ConnectAnalysis();

    Refresh(true);
    UpdateTitle();
    UpdateSummary();
    ResetAnalysis();
}

TInspectWindow::~TInspectWindow() {
    if (running_) running_->cancel = true;
    worker_.reset();
}

void TInspectWindow::BuildStatusBar() {
    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_ = new QLabel;
    statusBar()->addWidget(readout_, 1);
    statusBar()->addPermanentWidget(summary_);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(160);
    progress_->setTextVisible(false);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("cancel"));
    cancelButton_->setToolTip(QStringLiteral("Stop the work and keep the data shown (Esc)"));
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancelButton_);
    progress_->hide();
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, GuardedSlot([this] { CancelWork(); }));
    cancelAction_ = new QAction(QStringLiteral("Cancel"), this);
    cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelAction_->setShortcutContext(Qt::WindowShortcut);
    cancelAction_->setEnabled(false);
    addAction(cancelAction_);
    connect(cancelAction_, &QAction::triggered, this, GuardedSlot([this] { CancelWork(); }));
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, GuardedSlot([this] {
                if (running_) progress_->setValue(running_->permille.load());
            }));
}

void TInspectWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open…"), this, GuardedSlot([this] { OpenClick(); }));
    open->setShortcut(QKeySequence::Open);
    QAction* openFolder =
        file->addAction(QStringLiteral("Open &Folder…"), this, GuardedSlot([this] { OpenFolderClick(); }));
    openFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    RebuildRecentMenu();
    QMenu* textAs = file->addMenu(QStringLiteral("Read &Text As"));
    textAs->setObjectName(QStringLiteral("readTextAs"));
    auto* textGroup = new QActionGroup(textAs);
    for (const io::TextSeparator sep : {io::TextSeparator::kAuto, io::TextSeparator::kWhitespace,
                                        io::TextSeparator::kComma, io::TextSeparator::kSemicolon,
                                        io::TextSeparator::kTab}) {
        const QString name = sep == io::TextSeparator::kAuto         ? QStringLiteral("&Automatic")
                             : sep == io::TextSeparator::kWhitespace ? QStringLiteral("&Whitespace")
                             : sep == io::TextSeparator::kComma      ? QStringLiteral("&Comma")
                             : sep == io::TextSeparator::kSemicolon  ? QStringLiteral("&Semicolon")
                                                                     : QStringLiteral("&Tab");
        QAction* a = textAs->addAction(name, this, GuardedSlot([this, sep] { ReadTextAs(sep); }));
        a->setCheckable(true);
        a->setChecked(sep == textLayout_.separator);
        textGroup->addAction(a);
    }
    file->addSeparator();
    QAction* loadProcessing = file->addAction(QStringLiteral("&Load Processing…"), this,
                                              GuardedSlot([this] { ProcessingFileClick(false); }));
    loadProcessing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QAction* saveProcessing = file->addAction(QStringLiteral("Save Proc&essing…"), this,
                                              GuardedSlot([this] { ProcessingFileClick(true); }));
    saveProcessing->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    for (const ExportKind& kind : ExportKinds()) {
        const QString suffix = QString::fromLatin1(kind.suffix);
        file->addAction(QString::fromUtf8(kind.menuText), this, GuardedSlot([this, suffix] { ExportClick(suffix); }));
    }
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"), this, GuardedSlot([this] { this->close(); }));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* undoAction = undo_->createUndoAction(this, QStringLiteral("&Undo"));
    undoAction->setObjectName(QStringLiteral("undoAction"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo_->createRedoAction(this, QStringLiteral("&Redo"));
    redoAction->setObjectName(QStringLiteral("redoAction"));
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undoAction);
    edit->addAction(redoAction);
    edit->addSeparator();
    QAction* copy = edit->addAction(QStringLiteral("&Copy view as image"), this, GuardedSlot([this] { CopyToClipboard(); }));
    copy->setShortcut(QKeySequence::Copy);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    auto* group = new QActionGroup(this);
    timeAction_ = view->addAction(QStringLiteral("&Time"), this, GuardedSlot([this] { SetView(InspectView::Time); }));
    timeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    spectrumAction_ = view->addAction(QStringLiteral("&Spectrum"), this, GuardedSlot([this] { SetView(InspectView::Spectrum); }));
    spectrumAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    for (QAction* a : {timeAction_, spectrumAction_}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    timeAction_->setChecked(true);
    view->addSeparator();
    QAction* reset = view->addAction(QStringLiteral("&Reset zoom"), this, GuardedSlot([this] { plot_->ResetView(); }));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    QAction* clearRef = view->addAction(QStringLiteral("C&lear reference"), this, GuardedSlot([this] { plot_->SetReference(-1); }));
    clearRef->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu* process = menuBar()->addMenu(QStringLiteral("&Processing"));
    QAction* both = process->addAction(QStringLiteral("&Automatic Phase"), this,
                                       GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kBoth); }));
    both->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QAction* ap = process->addAction(QStringLiteral("Automatic Phase, &Zero Order"), this,
                                     GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kZero); }));
    ap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    process->addSeparator();
    processStoredAction_ =
        process->addAction(QStringLiteral("Process as &Stored"), this, GuardedSlot([this] { ProcessAsStored(); }));
    processStoredAction_->setObjectName(QStringLiteral("processStoredAction"));
    processStoredAction_->setEnabled(false);

    QMenu* analyse = menuBar()->addMenu(QStringLiteral("&Analysis"));
    const struct {
        PlotTool tool;
        const char* text;
        Qt::Key key;
    } tools[] = {{PlotTool::kZoom, "&Zoom", Qt::Key_Z},
                 {PlotTool::kIntegrate, "&Integrate", Qt::Key_I},
                 {PlotTool::kBaselineRegion, "&Baseline Regions", Qt::Key_B},
                 {PlotTool::kNoiseRegion, "&Noise Region", Qt::Key_N},
                 {PlotTool::kPivot, "Phase &Pivot", Qt::Key_V},
                 {PlotTool::kSelectPeaks, "Select P&eaks", Qt::Key_K}};
    for (const auto& t : tools) {
        const PlotTool tool = t.tool;
        QAction* a = analyse->addAction(QString::fromLatin1(t.text), this, GuardedSlot([this, tool] {
                                            analysisPanel_->SetTool(tool);
                                            plot_->SetTool(tool);
                                        }));
        a->setShortcut(QKeySequence(t.key));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    analyse->addSeparator();
    QAction* ref = analyse->addAction(QStringLiteral("Set &Reference…"), this, GuardedSlot([this] { ReferenceClick(); }));
    ref->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    analyse->addAction(QStringLiteral("&Clear Integrals"), this, GuardedSlot([this] {
                           AnalysisState a = analysis_;
                           a.settings.integrals = {};
                           SetAnalysis(a, QStringLiteral("Clear integrals"));
                       }));
    analyse->addSeparator();
    analyse->addAction(QStringLiteral("Export Pea&ks as CSV…"), this, GuardedSlot([this] { ExportTableClick(true); }));
    analyse->addAction(QStringLiteral("Export In&tegrals as CSV…"), this,
                       GuardedSlot([this] { ExportTableClick(false); }));
}

void TInspectWindow::ConnectPanel() {
    // Another FID: both views are fitted anew.
    connect(panel_, &ProcessingPanel::dataChanged, this, GuardedSlot([this] {
                otherViewFitted_ = false;
                Refresh(true);
                CommitStep(QStringLiteral("Interpretation"));
            }));
    // Another spectrum: the spectrum view is fitted anew, now or when shown.
    connect(panel_, &ProcessingPanel::processingChanged, this, GuardedSlot([this] {
                if (View() == InspectView::Spectrum) {
                    Refresh(true);
                } else {
                    otherViewFitted_ = false;
                    Refresh(false);
                }
                CommitStep(QStringLiteral("Processing"));
            }));
    connect(panel_, &ProcessingPanel::displayChanged, this, GuardedSlot([this] {
                Refresh(false);
                CommitStep(QStringLiteral("Spectrometer frequency"));
            }));
    connect(panel_, &ProcessingPanel::spectrumShownChanged, this, GuardedSlot([this] {
                Refresh(false);
                if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
                plot_->update();
            }));
    // The picture follows the sliders while they are dragged.
    connect(panel_, &ProcessingPanel::phaseChanged, this, GuardedSlot([this] {
                PhaseChanged(true);
                CommitStep(QStringLiteral("Phase"), 1);
            }));
    connect(panel_, &ProcessingPanel::autoPhaseRequested, this,
            GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kZero); }));
    connect(panel_, &ProcessingPanel::fullAutoPhaseRequested, this,
            GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kBoth); }));
    connect(panel_, &ProcessingPanel::processStoredRequested, this, GuardedSlot([this] { ProcessAsStored(); }));
}

void TInspectWindow::ApplySettings(const InspectSettings& s) {
    if (s.width > 0) {
        const WindowBounds b = FitToScreens({s.left, s.top, s.width, s.height});
        resize(b.width, b.height);
        move(b.left, b.top);
    } else {
        resize(1000, 640);
    }
    PanelSettings panel = s.panel;
    // Not stored: the dwell time stays the field's.
    panel.dwellSeconds = panel_->Settings().dwellSeconds;
    panel_->SetSettings(panel);
    recent_ = s.recent;
    RebuildRecentMenu();
    model_.SetPhase(panel_->Settings().phase);
    if (s.view == InspectView::Spectrum) {
        tabs_->setCurrentIndex(1);
        spectrumAction_->setChecked(true);
    }
}

InspectSettings TInspectWindow::CurrentSettings() const {
    InspectSettings s;
    s.left = pos().x();
    s.top = pos().y();
    s.width = width();
    s.height = height();
    s.view = View();
    s.panel = panel_->Settings();
    s.recent = recent_;
    return s;
}

void TInspectWindow::WriteSettings(IniFile& ini) const { WriteInspectSettings(ini, CurrentSettings()); }

InspectView TInspectWindow::View() const {
    return tabs_->currentIndex() == 1 ? InspectView::Spectrum : InspectView::Time;
}

void TInspectWindow::SetView(InspectView view) { tabs_->setCurrentIndex(view == InspectView::Spectrum ? 1 : 0); }

void TInspectWindow::ViewChanged() {
    (View() == InspectView::Time ? timeAction_ : spectrumAction_)->setChecked(true);
    std::swap(plot_->View(), otherView_);
    // A reference belongs to the view it was set in.
    plot_->SetReference(-1);
    const bool fitted = otherViewFitted_;
    otherViewFitted_ = true;
    Refresh(!fitted);
}

QString TInspectWindow::Readout() const { return readout_->text(); }

void TInspectWindow::ShowValues(const double* values, int count, double dwellSeconds, const std::string& name) {
    io::Acquisition record;
    record.values.assign(values, values + (count > 0 ? count : 0));
    record.dwellSeconds = dwellSeconds;
    record.sourcePath = name;
    ShowAcquisition(std::move(record));
}

void TInspectWindow::ShowAcquisition(io::Acquisition record) { ShowRecord(std::move(record), false); }

bool TInspectWindow::TakeDataSet(const io::Acquisition& record, std::size_t values, bool opened) {
    panel_->SetDataSet(record, values);
    processStoredAction_->setEnabled(record.stored.has_value());
    const bool spectrumOnly = record.domain == io::DataDomain::kFrequency;
    tabs_->setTabEnabled(0, !spectrumOnly);
    timeAction_->setEnabled(!spectrumOnly);
    tabs_->setTabToolTip(0, spectrumOnly ? QStringLiteral("The data set is a spectrum: there is no FID to show")
                                         : QString());
    if (spectrumOnly && View() == InspectView::Time) {
        // The view changes without its own refresh; the caller's follows.
        const QSignalBlocker block(tabs_);
        SetView(InspectView::Spectrum);
        spectrumAction_->setChecked(true);
        std::swap(plot_->View(), otherView_);
        otherViewFitted_ = false;
    }
    if (!opened || !FromSpectrometer(record)) return false;
    PanelSettings s = panel_->Settings();
    const double gd = record.groupDelayPoints.value_or(0.0);
    s.processing = dsp::DefaultProcessing(std::isfinite(gd) ? gd : 0.0);
    s.removeGroupDelay = true;
    s.phase = {};
    panel_->SetSettings(s);
    return true;
}

void TInspectWindow::ShowRecord(io::Acquisition record, bool opened) {
    const bool autoPhase = TakeDataSet(record, record.values.size(), opened);
    const double dwellSeconds = record.dwellSeconds;
    const double mhzValue = record.spectrometerMHz;
    if (record.values.size() >= backgroundPoints_) {
        // The model takes them once the worker has made their FID.
        pendingValues_ = std::make_shared<const std::vector<double>>(std::move(record.values));
        record.values = {};
        pendingRecord_ = std::make_shared<const io::Acquisition>(std::move(record));
        pendingPath_.clear();
    } else {
        DropWork();
        ClearPending();
        model_.SetAcquisition(std::move(record));
    }
    FieldsFromRecord(dwellSeconds, mhzValue);
    otherViewFitted_ = false;
    if (!pendingValues_) ResetAnalysis(false);
    if (pendingValues_) {
        pendingNewData_ = true;
        Refresh(true);
    } else {
        plot_->SetReference(-1);
        Refresh(true);
        UpdateTitle();
    }
    if (autoPhase) DoAutoPhase(AutoPhaseKind::kBoth);
    // Opening is no step to undo; the automatic phase belongs to it.
    if (!pendingValues_) ResetUndo();
}

void TInspectWindow::FieldsFromRecord(double dwellSeconds, double mhzValue) {
    PanelSettings s = panel_->Settings();
    if (dwellSeconds > 0 && std::isfinite(dwellSeconds)) s.dwellSeconds = dwellSeconds;
    if (mhzValue > 0 && std::isfinite(mhzValue)) s.mhz = mhzValue;
    panel_->SetSettings(s);
}

bool TInspectWindow::OpenFile(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    const QFileInfo info(path);
    if (info.isFile() && info.size() >= backgroundBytes_) {
        pendingValues_.reset();
        pendingRecord_.reset();
        pendingPath_ = path;
        pendingNewData_ = true;
        otherViewFitted_ = false;
        Refresh(true);
        return true;
    }
    io::Acquisition record;
    try {
        record = io::Open(file, dsp::WorkControl(), textLayout_);
    } catch (const std::exception& e) {
        recent_ = WithoutRecent(recent_, RecentKey(path));
        RebuildRecentMenu();
        ReportError(std::string("Could not open the data file.\n") + e.what());
        return false;
    }
    lastDir_ = info.absolutePath();
    AddRecent(path);
    ShowRecord(std::move(record), true);
    return true;
}

bool TInspectWindow::OpenPaths(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    const bool opened = OpenFile(paths.constFirst());
    if (paths.size() > 1)
        statusBar()->showMessage(QStringLiteral("Opened %1; %2 more not opened (one data set at a time).")
                                     .arg(QFileInfo(paths.constFirst()).fileName())
                                     .arg(paths.size() - 1),
                                 8000);
    return opened;
}

void TInspectWindow::SetBackgroundThreshold(std::size_t points, qint64 fileBytes) {
    backgroundPoints_ = points;
    backgroundBytes_ = fileBytes;
}

bool TInspectWindow::Busy() const { return running_ != nullptr; }

void TInspectWindow::Refresh(bool refit) {
    if (updating_) return;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    const PanelSettings s = panel_->Settings();
    const bool spectrum = View() == InspectView::Spectrum || wantSpectrum_;
    wantSpectrum_ = false;
    // The spectrum's magnitude is made with it when it is to be shown.
    const bool magnitude = View() == InspectView::Spectrum && s.magnitude;

    // What it takes to show the panel's choice.
    bool background = false;
    InspectModel::Job job;
    try {
        if (!pendingPath_.isEmpty()) {
            job.pairs = s.pairs;
            job.dwell = s.dwellSeconds;
            job.params = s.processing;
            job.phase = model_.CurrentPhase();
            job.magnitude = magnitude;
            job.buildTime = true;
            job.buildSpectrum = spectrum;
            background = true;
        } else if (pendingValues_ || !model_.Empty()) {
            job = model_.PlanJob(pendingValues_, pendingRecord_, s.pairs, s.dwellSeconds, s.processing, spectrum);
            job.magnitude = magnitude;
            const std::size_t points = job.valueCount;
            background = pendingValues_ != nullptr ||
                         (!job.Empty() &&
                          (points >= backgroundPoints_ ||
                           (job.buildSpectrum &&
                            dsp::TransformSize(points, s.processing) >= backgroundPoints_)));
        }
    } catch (const std::exception& e) {
        ReportError(std::string("The data cannot be shown.\n") + e.what());
        return;
    }
    if (background) {
        pendingRefit_ = pendingRefit_ || refit;
        // The same work already running: only the picture changes.
        if (!running_ || running_->path != pendingPath_ || !SameJob(running_->job, job)) StartJob(job, pendingPath_);
        ShowSeries(false);
        UpdateSummary();
        return;
    }
    // Work that the panel no longer asks for.
    if (running_) DropWork();

    model_.SetPairs(s.pairs);
    model_.SetDwell(s.dwellSeconds);
    model_.SetProcessing(s.processing);
    try {
        if (!model_.Empty()) {
            model_.Update();
            if (spectrum) model_.UpdateSpectrum();
        }
        ShowSeries(refit);
    } catch (const std::exception& e) {
        plot_->SetTraces({}, true);
        ReportError(std::string("The data cannot be shown.\n") + e.what());
    }
    UpdateSummary();
}

void TInspectWindow::StartJob(InspectModel::Job job, const QString& path) {
    DropWork();
    auto state = std::make_shared<JobState>();
    state->job = std::move(job);
    state->path = path;
    running_ = state;
    const std::uint64_t generation = ++generation_;
    const auto hook = workerHook;
    const io::TextLayout layout = textLayout_;
    worker_->Post([this, state, generation, hook, layout] {
        if (hook) hook(WorkerPoint::BeforeStart);
        auto outcome = std::make_shared<Outcome>();
        outcome->state = state;
        try {
            dsp::WorkControl control;
            control.cancel = &state->cancel;
            control.progress = [state](double f) { state->permille.store(static_cast<int>(f * 1000)); };
            InspectModel::Job job = state->job;
            const bool reading = !state->path.isEmpty();
            if (reading) {
                io::Acquisition record =
                    io::Open(QFile::encodeName(state->path).toStdString(), control.Part(0.0, 0.6), layout);
                // A dwell time the file gives is the one its FID is made with.
                if (record.dwellSeconds > 0 && std::isfinite(record.dwellSeconds)) job.dwell = record.dwellSeconds;
                job.values = std::make_shared<const std::vector<double>>(std::move(record.values));
                record.values = {};
                job.record = std::make_shared<const io::Acquisition>(std::move(record));
                control = control.Part(0.6, 1.0);
            }
            // One processor a job: its FFT memory goes with the job.
            dsp::SpectrumProcessor processor;
            outcome->result = InspectModel::RunJob(job, processor, control);
        } catch (const dsp::Cancelled&) {
            outcome->cancelled = true;
        } catch (...) {
            outcome->error = ExceptionMessage(std::current_exception());
        }
        if (hook) hook(WorkerPoint::BeforeDelivery);
        QMetaObject::invokeMethod(
            this, [this, generation, outcome] { Deliver(generation, *outcome); }, Qt::QueuedConnection);
    });
    SetBusy(true, path.isEmpty() ? QStringLiteral("Computing…")
                                 : QStringLiteral("Reading %1…").arg(QFileInfo(path).fileName()));
}

void TInspectWindow::Deliver(std::uint64_t generation, Outcome& outcome) {
    // A result that newer work superseded (or a cancel dropped) goes unseen.
    if (generation != generation_ || outcome.state != running_) {
        emit workFinished(false);
        return;
    }
    Guarded([&] {
        running_.reset();
        SetBusy(false, {});
        const bool reading = !pendingPath_.isEmpty();
        const bool newData = pendingNewData_;
        const bool refit = pendingRefit_;
        AutoPhaseKind autoPhase = pendingAutoPhase_;
        const QString path = pendingPath_;
        ClearPending();
        if (outcome.cancelled) {
            ControlsFromModel();
            statusBar()->showMessage(QStringLiteral("Cancelled; the data shown are unchanged."), 5000);
            emit workFinished(false);
            return;
        }
        if (!outcome.error.empty()) {
            if (reading) {
                recent_ = WithoutRecent(recent_, RecentKey(path));
                RebuildRecentMenu();
            }
            ControlsFromModel();
            ReportError((reading ? std::string("Could not open the data file.\n")
                                 : std::string("The data cannot be shown.\n")) +
                        outcome.error);
            emit workFinished(false);
            return;
        }
        model_.Commit(std::move(*outcome.result));
        if (newData) {
            if (reading) {
                lastDir_ = QFileInfo(QFile::decodeName(QByteArray::fromStdString(model_.Source()))).absolutePath();
                FieldsFromRecord(model_.Record().dwellSeconds, model_.Record().spectrometerMHz);
                AddRecent(path);
            }
            if (TakeDataSet(model_.Record(), model_.ValueCount(), reading)) autoPhase = AutoPhaseKind::kBoth;
            ResetAnalysis(false);
            plot_->SetReference(-1);
            UpdateTitle();
        }
        // The data set's own processing may ask for another spectrum.
        if (newData && panel_->Settings().processing != model_.Processing()) Refresh(refit);
        else ShowSeries(refit);
        UpdateSummary();
        if (autoPhase != AutoPhaseKind::kNone) DoAutoPhase(autoPhase);
        if (newData) ResetUndo();
        emit workFinished(true);
    });
}

void TInspectWindow::DropWork() {
    if (!running_) return;
    running_->cancel = true;
    running_.reset();
    ++generation_;
    SetBusy(false, {});
}

void TInspectWindow::CancelWork() {
    if (!running_) return;
    running_->cancel = true;
    // The job's end (cancelled, or done before it saw the flag) brings the
    // controls back; until then the window stays as it is.
    DropWork();
    ClearPending();
    ControlsFromModel();
    statusBar()->showMessage(QStringLiteral("Cancelled; the data shown are unchanged."), 5000);
}

void TInspectWindow::ClearPending() {
    pendingPath_.clear();
    pendingValues_.reset();
    pendingRecord_.reset();
    pendingNewData_ = pendingRefit_ = false;
    pendingAutoPhase_ = AutoPhaseKind::kNone;
}

void TInspectWindow::SetBusy(bool busy, const QString& what) {
    progress_->setValue(0);
    progress_->setVisible(busy);
    cancelButton_->setVisible(busy);
    cancelAction_->setEnabled(busy);
    if (busy) {
        progressTimer_->start();
        statusBar()->showMessage(what);
    } else {
        progressTimer_->stop();
        statusBar()->clearMessage();
    }
}

void TInspectWindow::ControlsFromModel() {
    if (model_.Empty()) return;
    PanelSettings s = panel_->Settings();
    s.pairs = model_.Pairs();
    s.dwellSeconds = model_.Dwell();
    s.processing = model_.Processing();
    panel_->SetSettings(s);
    ShowSeries(false);
    UpdateSummary();
}

void TInspectWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After a close the FID and the spectrum are made again.
    if (!event->spontaneous() && !model_.Empty() && model_.FidDirty()) Guarded([this] { Refresh(false); });
}

void TInspectWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Closed (not minimised): nothing is shown, so nothing is kept but the
    // values.
    if (event->spontaneous()) return;
    DropWork();
    ClearPending();
    plot_->SetTraces({}, false);
    model_.ReleaseDerived();
}

TraceList TInspectWindow::ShownTraces() const {
    const PanelSettings s = panel_->Settings();
    if (View() == InspectView::Time) {
        if (model_.Empty() || model_.FidDirty()) return {};
        TraceList traces = TimeTraces(model_.TimeArrays(), s.showRe, s.showIm, s.showAbs);
        // The window over the FID, while its box is on (and it can be made).
        if (s.showWindow && !model_.WindowCurve().empty())
            traces.push_back(WindowTrace(model_.TimeArrays(), model_.WindowCurve()));
        return traces;
    }
    if (model_.Empty() || model_.SpectrumDirty()) return {};
    return SpectrumTraces(model_.SpectrumArrays(), !s.magnitude, s.magnitude);
}

void TInspectWindow::ShowTraces(bool refit) {
    TraceList traces;
    try {
        // The spectrum's magnitude is kept while it is shown, and only then.
        model_.SetSpectrumMagnitudeWanted(View() == InspectView::Spectrum &&
                                          panel_->Settings().magnitude);
        // So is the window over the FID in the time view.
        model_.SetWindowCurveWanted(View() == InspectView::Time && panel_->Settings().showWindow);
        traces = ShownTraces();
    } catch (...) {
        // The traces shown may view arrays the model has let go of.
        plot_->SetOverlay({});
        plot_->SetTraces({}, true);
        throw;
    }
    // The marks view the analysis' arrays, which the next analysis replaces.
    plot_->SetOverlay({});
    Overlay overlay = AnalyseShown(traces);
    plot_->SetTraces(std::move(traces), refit);
    plot_->SetOverlay(std::move(overlay));
}

void TInspectWindow::ShowSeries(bool refit) {
    ViewState& v = plot_->View();
    if (View() == InspectView::Time) {
        v.axis = XAxisKind::Time;
        ShowTraces(refit);
    } else {
        const PanelSettings s = panel_->Settings();
        v.axis = s.unit == FreqUnit::Ppm   ? XAxisKind::Ppm
                 : s.unit == FreqUnit::kHz ? XAxisKind::FrequencyKHz
                                           : XAxisKind::FrequencyHz;
        v.mhz = s.mhz;
        // The record's shift of the carrier references the ppm axis.
        v.carrierPpm = CarrierPpm();
        ShowTraces(refit);
        if (s.unit == FreqUnit::Ppm && !(s.mhz > 0))
            statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency for a ppm axis; "
                                                    "the axis shows Hz until then."), 5000);
    }
}

void TInspectWindow::PhaseChanged(bool fromPanel) {
    PanelSettings s = panel_->Settings();
    // A first-order change made in the panel keeps the phase at the pivot:
    // theta(f) = ph0 + ph1 * f / SW stays the same at f = pivot.
    if (fromPanel && analysis_.pivotHz && s.phase.firstDeg != lastPhase_.firstDeg &&
        s.phase.zeroDeg == lastPhase_.zeroDeg && model_.Dwell() > 0) {
        const double sw = 1.0 / model_.Dwell();
        s.phase.zeroDeg = WrappedPhase(s.phase.zeroDeg - (s.phase.firstDeg - lastPhase_.firstDeg) * *analysis_.pivotHz / sw);
        panel_->SetSettings(s);
        s = panel_->Settings();
    }
    lastPhase_ = s.phase;
    // Only the kept spectrum is re-phased; the transform does not run again.
    model_.SetPhase(s.phase);
    // The spectrum's arrays may have been made anew.
    ShowTraces(false);
}

void TInspectWindow::DoAutoPhase(AutoPhaseKind kind) {
    if (kind == AutoPhaseKind::kNone) return;
    if (model_.Empty()) {
        statusBar()->showMessage(QStringLiteral("No data to phase."), 5000);
        return;
    }
    if (Busy()) {
        // After the work that runs now, on what it makes.
        pendingAutoPhase_ = kind;
        return;
    }
    if (model_.SpectrumDirty()) {
        // The spectrum is made first; a large one on the worker thread.
        wantSpectrum_ = true;
        pendingAutoPhase_ = kind;
        Refresh(false);
        if (Busy()) return;
        pendingAutoPhase_ = AutoPhaseKind::kNone;
        if (model_.SpectrumDirty()) return;  // the error has been reported
    }
    try {
        PanelSettings s = panel_->Settings();
        const dsp::Phase before = s.phase;
        if (kind == AutoPhaseKind::kBoth) {
            s.phase = model_.AutoPhase();
        } else {
            s.phase.zeroDeg = model_.AutoPhaseZero();
        }
        panel_->SetSettings(s);
        const dsp::Phase found = panel_->Settings().phase;
        if (found.zeroDeg != before.zeroDeg || found.firstDeg != before.firstDeg)
            Guarded([this] { PhaseChanged(); });
        if (View() == InspectView::Spectrum && !plot_->Traces().empty()) {
            FitY(plot_->Traces(), plot_->View());
            plot_->update();
        }
        CommitStep(QStringLiteral("Automatic phase"));
        statusBar()->showMessage(kind == AutoPhaseKind::kBoth
                                     ? QStringLiteral("Automatic phase: %1, %2")
                                           .arg(PhaseText(found.zeroDeg), PhaseText(found.firstDeg))
                                     : QStringLiteral("Automatic phase: %1").arg(PhaseText(found.zeroDeg)),
                                 5000);
    } catch (const std::exception& e) {
        ReportError(std::string("The automatic phase failed.\n") + e.what());
    }
}

void TInspectWindow::ProcessAsStored() {
    if (model_.Empty() || !model_.Record().stored) {
        statusBar()->showMessage(QStringLiteral("The data set records no processing of its own."), 5000);
        return;
    }
    const io::StoredProcessing& stored = *model_.Record().stored;
    PanelSettings s = panel_->Settings();
    const double delay = s.processing.groupDelayPoints;
    s.processing = stored.params;
    // The stored phase is the one left after the delay is removed.
    s.processing.groupDelayPoints = delay;
    s.removeGroupDelay = true;
    s.phase = stored.phase;
    panel_->SetSettings(s);
    // The spectrum is made (or re-phased) with the stored phase.
    model_.SetPhase(panel_->Settings().phase);
    if (View() == InspectView::Spectrum) {
        Refresh(true);
    } else {
        otherViewFitted_ = false;
        Refresh(false);
    }
    CommitStep(QStringLiteral("Process as stored"));
    statusBar()->showMessage(QStringLiteral("Processed as the data set's file records."), 5000);
}

void TInspectWindow::UpdateTitle() {
    const QString name = FileNameOf(model_.Source());
    setWindowTitle(name.isEmpty() ? QStringLiteral("Inspect") : QStringLiteral("Inspect — %1").arg(name));
}

void TInspectWindow::UpdateSummary() {
    if (model_.Empty()) {
        summary_->setText(QStringLiteral("No data: open a file (File ▸ Open…) or load one in the main window"));
        return;
    }
    QString text = QStringLiteral("%1 values, %2 points").arg(model_.ValueCount()).arg(model_.Fid().size());
    if (model_.OddValueDropped()) text += QStringLiteral(" (odd last value left out)");
    summary_->setText(text);
}

void TInspectWindow::OpenClick() {
    QFileDialog dialog(this, QStringLiteral("Open data file"), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The format is told by the content; the filters only narrow the list. A
    // Bruker or Varian experiment is opened by choosing its fid file.
    dialog.setNameFilters({QStringLiteral("Data files (*.txt *.dat *.csv fid acqus procpar 1r 1i procs *.zip *.jdf *.jdx *.dx *.jcamp)"),
                           QStringLiteral("Text data (*.txt *.dat *.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenFile(dialog.selectedFiles().constFirst());
}

void TInspectWindow::OpenFolderClick() {
    QFileDialog dialog(this, QStringLiteral("Open experiment folder"), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // A Bruker experiment folder (with fid and acqus) or a Varian .fid folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenFile(dialog.selectedFiles().constFirst());
}

void TInspectWindow::ReadTextAs(io::TextSeparator separator) {
    textLayout_.separator = separator;
    // A text file on show is read again with the new choice; other formats
    // are not text and stay as they are.
    const io::Acquisition& record = model_.Record();
    const bool text = !record.layoutDescription.empty();
    if (text && !model_.Empty() && !record.sourcePath.empty())
        OpenFile(QFile::decodeName(QByteArray::fromStdString(record.sourcePath)));
}

void TInspectWindow::AddRecent(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A name the settings file cannot hold on one line is not kept.
    for (const QChar c : absolute)
        if (c.category() == QChar::Other_Control) return;
    recent_ = WithRecent(recent_, RecentKey(path));
    RebuildRecentMenu();
}

void TInspectWindow::ClearRecent() {
    recent_.clear();
    RebuildRecentMenu();
}

void TInspectWindow::RebuildRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(recent_[i]));
        // &1 .. &9, then 1&0.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString shown = QDir::toNativeSeparators(path);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = recentMenu_->addAction(number + QLatin1Char(' ') + shown, this, GuardedSlot([this, path] {
                                                if (!OpenFile(path))
                                                    statusBar()->showMessage(
                                                        QStringLiteral("Removed from the recent files."), 5000);
                                            }));
        a->setData(path);
    }
    if (!recent_.empty()) recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(QStringLiteral("&Clear Recent"), this, GuardedSlot([this] { ClearRecent(); }));
    clear->setObjectName(QStringLiteral("clearRecent"));
    clear->setEnabled(!recent_.empty());
}

void TInspectWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TInspectWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    Guarded([&] { OpenPaths(paths); });
}

void TInspectWindow::ExportClick(const QString& kind) {
    const ExportKind* k = FindExportKind(kind);
    if (!k) return;
    QFileDialog dialog(this, QStringLiteral("Export as %1").arg(kind.toUpper()), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(kind);
    dialog.setNameFilters({QString::fromLatin1(k->filter), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    lastDir_ = QFileInfo(path).absolutePath();
    if (Export(kind, path))
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
}

bool TInspectWindow::Export(const QString& kind, const QString& path) {
    try {
        const ExportKind* k = FindExportKind(kind);
        if (!k) throw ExportError("There is no export as \"" + kind.toStdString() + "\"");
        const ExportSource source{plot_->size(), [this](QPainter& p, const QRect& r) { plot_->RenderTo(p, r); },
                                  [this](const QString& file) { return ViewCsv(file); }};
        k->write(path, source);
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

TextWriter TInspectWindow::ViewCsv(const QString& path) {
    if (model_.Empty()) throw ExportError("There are no data to export to \"" + path.toStdString() + "\"");
    if (Busy())
        throw ExportError("The data are still being read or processed; export \"" + path.toStdString() +
                          "\" when they are shown");
    if (View() == InspectView::Time) {
        model_.Update();
        return [this](const TextPut& put) { io::WriteTimeDomainCsv(model_.Fid(), put); };
    }
    model_.UpdateSpectrum();
    // The layout of orlinde-batch --spectrum-csv: the shifts on the axis as
    // shown (referenced), the real part as measured (its baseline taken off).
    const io::SpectrumCsvLayout layout =
        SpectrumCsvLayoutFor(ShiftScaleRows(model_.Record()), panel_->Settings().mhz, CarrierPpm(),
                             resultValid_ ? &result_ : nullptr);
    return [this, layout](const TextPut& put) {
        io::WriteSpectrumCsv(model_.Spectrum(), model_.CurrentPhase(), layout, put);
    };
}

void TInspectWindow::CopyToClipboard() {
    QApplication::clipboard()->setImage(plot_->Grab());
    statusBar()->showMessage(QStringLiteral("The view is on the clipboard."), 3000);
}

// --- analysis ----------------------------------------------------------------

namespace {

// One undo step: the processing and analysis before and after it.
template <class Snapshot, class Apply>
class StepCommand : public QUndoCommand {
public:
    StepCommand(const QString& text, Snapshot before, Snapshot after, int mergeKey, Apply apply)
        : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)), mergeKey_(mergeKey),
          apply_(std::move(apply)) {
        made_.start();
    }
    void undo() override { apply_(before_); }
    void redo() override {
        // Pushed once the change is shown already.
        if (first_) {
            first_ = false;
            return;
        }
        apply_(after_);
    }
    int id() const override { return mergeKey_ == 0 ? -1 : mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* o = dynamic_cast<const StepCommand*>(other);
        // A drag of a slider is one step: changes less than a second apart.
        if (!o || o->mergeKey_ != mergeKey_ || made_.elapsed() > 1000) return false;
        after_ = o->after_;
        made_.restart();
        return true;
    }

private:
    Snapshot before_, after_;
    int mergeKey_;
    Apply apply_;
    bool first_ = true;
    QElapsedTimer made_;
};

// The display's choices, which are no processing step.
void KeepDisplay(PanelSettings& into, const PanelSettings& from) {
    into.showRe = from.showRe;
    into.showIm = from.showIm;
    into.showAbs = from.showAbs;
    into.magnitude = from.magnitude;
    into.unit = from.unit;
}

}  // namespace

double TInspectWindow::CarrierPpm() const {
    if (analysis_.carrierPpm) return *analysis_.carrierPpm;
    return model_.Record().carrierPpm.value_or(0.0);
}

analysis::SpectrumAxis TInspectWindow::SpectrumAxisNow() const {
    return AxisOf(model_.SpectrumArrays(), panel_->Settings().mhz, CarrierPpm());
}

TInspectWindow::Snapshot TInspectWindow::CurrentSnapshot() const {
    Snapshot s{panel_->Settings(), analysis_};
    KeepDisplay(s.panel, PanelSettings{});
    return s;
}

void TInspectWindow::ResetUndo() {
    undo_->clear();
    committed_ = CurrentSnapshot();
    lastPhase_ = panel_->Settings().phase;
}

void TInspectWindow::ResetAnalysis(bool show) {
    // The choices of method stay; positions belong to the data set.
    AnalysisState fresh;
    fresh.settings.baseline.method = analysis_.settings.baseline.method;
    fresh.settings.baseline.order = analysis_.settings.baseline.order;
    fresh.settings.baseline.subtract = analysis_.settings.baseline.subtract;
    fresh.settings.peaks = analysis_.settings.peaks;
    fresh.settings.signalToNoise.enabled = fresh.settings.peaks.enabled;
    analysis_ = fresh;
    selectedPeaks_.clear();
    selectedIntegral_ = -1;
    analysisPanel_->SetState(analysis_.settings);
    analysisPanel_->SetMultipletText({});
    ResetUndo();
    if (show) ReanalyseAndShow();
}

void TInspectWindow::CommitStep(const QString& what, int mergeKey) {
    if (applyingStep_) return;
    const Snapshot now = CurrentSnapshot();
    if (now == committed_) return;
    auto apply = [this](const Snapshot& s) { Guarded([&] { ApplySnapshot(s); }); };
    undo_->push(new StepCommand<Snapshot, decltype(apply)>(what, committed_, now, mergeKey, apply));
    committed_ = now;
}

void TInspectWindow::ApplySnapshot(const Snapshot& s) {
    applyingStep_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{applyingStep_};
    PanelSettings panel = s.panel;
    const PanelSettings before = panel_->Settings();
    KeepDisplay(panel, before);
    panel_->SetSettings(panel);
    analysis_ = s.analysis;
    analysisPanel_->SetState(analysis_.settings);
    committed_ = CurrentSnapshot();
    const PanelSettings after = panel_->Settings();
    lastPhase_ = after.phase;
    model_.SetPhase(after.phase);
    const bool otherFid = after.pairs != before.pairs || after.dwellSeconds != before.dwellSeconds;
    if (otherFid) otherViewFitted_ = false;
    Refresh(otherFid);
}

void TInspectWindow::SetAnalysis(const AnalysisState& state, const QString& step) {
    analysis_ = state;
    analysisPanel_->SetState(analysis_.settings);
    ReanalyseAndShow();
    CommitStep(step);
}

void TInspectWindow::ReanalyseAndShow() {
    if (model_.Empty() || Busy()) return;
    // The axis too: the referencing moves it.
    ShowSeries(false);
}

Overlay TInspectWindow::AnalyseShown(TraceList& traces) {
    const PanelSettings s = panel_->Settings();
    resultValid_ = false;
    const DomainArrays& arrays = model_.SpectrumArrays();
    const bool possible = View() == InspectView::Spectrum && !s.magnitude && !traces.empty() &&
                          !model_.SpectrumDirty() && !arrays.re.empty();
    analysisPanel_->SetAvailable(possible);
    if (!possible) {
        result_ = {};
        analysisPanel_->ClearResult(View() == InspectView::Spectrum && s.magnitude
                                        ? QStringLiteral("The analysis works on the real part: show it to analyse.")
                                        : QString());
        return {};
    }
    axis_ = SpectrumAxisNow();
    try {
        // Into the last result: its arrays are reused.
        analysis::Analyse(arrays.re, axis_, analysis_.settings, result_);
    } catch (const std::exception& e) {
        result_ = {};
        analysisPanel_->ClearResult(QString::fromStdString(e.what()));
        Overlay o;
        o.pivotX = analysis_.pivotHz;
        return o;
    }
    resultValid_ = true;
    selectedPeaks_.resize(result_.peaks.size(), false);
    if (selectedIntegral_ >= static_cast<int>(result_.integrals.size())) selectedIntegral_ = -1;
    // The spectrum drawn is the one measured: without its baseline once that
    // is subtracted.
    if (!result_.corrected.empty() && traces.front().y.size() == result_.corrected.size())
        traces.front().y = result_.corrected;
    analysisPanel_->ShowResult(result_, axis_, selectedPeaks_, selectedIntegral_);
    const bool ppm = axis_.InPpm();
    analysisPanel_->SetReferenceText(
        !ppm ? QStringLiteral("No ppm axis: enter the spectrometer frequency")
        : analysis_.carrierPpm
            ? QStringLiteral("Referenced: carrier at %1 ppm").arg(QString::number(*analysis_.carrierPpm, 'f', 4))
            : QStringLiteral("As recorded: carrier at %1 ppm").arg(QString::number(CarrierPpm(), 'f', 4)));
    ShowMultiplet();
    return MakeOverlay(result_, axis_, analysis_, selectedPeaks_, selectedIntegral_);
}

void TInspectWindow::AnalysisSettingsChanged(const QString& what) {
    AnalysisState a = analysis_;
    a.settings = analysisPanel_->State(a.settings);
    // Regions edited by hand start from those found automatically.
    if (!a.settings.baseline.autoRegions && analysis_.settings.baseline.autoRegions && a.settings.baseline.regions.empty()) {
        analysis_.settings.baseline.autoRegions = false;
        a.settings.baseline.regions = ManualBaselineRegions();
    }
    SetAnalysis(a, what);
}

std::vector<analysis::Span>& TInspectWindow::ManualBaselineRegions() {
    analysis::BaselineSettings& b = analysis_.settings.baseline;
    if (b.regions.empty() && resultValid_) {
        for (const analysis::Region& r : result_.baselineRegions) {
            if (r.size() == 0) continue;
            b.regions.push_back({UnitOf(axis_, axis_.hz0 + (static_cast<double>(r.begin) - 0.5) * axis_.dhz),
                                 UnitOf(axis_, axis_.hz0 + (static_cast<double>(r.end) - 0.5) * axis_.dhz)});
        }
    }
    return b.regions;
}

void TInspectWindow::ConnectAnalysis() {
    connect(analysisPanel_, &AnalysisPanel::settingsChanged, this,
            GuardedSlot([this] { AnalysisSettingsChanged(QStringLiteral("Analysis settings")); }));
    connect(analysisPanel_, &AnalysisPanel::toolChosen, this, [this](PlotTool tool) { plot_->SetTool(tool); });
    connect(analysisPanel_, &AnalysisPanel::referenceRequested, this, GuardedSlot([this] { ReferenceClick(); }));
    connect(analysisPanel_, &AnalysisPanel::clearBaselineRegionsRequested, this, GuardedSlot([this] {
                AnalysisState a = analysis_;
                a.settings.baseline.regions.clear();
                a.settings.baseline.autoRegions = true;
                SetAnalysis(a, QStringLiteral("Clear baseline regions"));
            }));
    connect(analysisPanel_, &AnalysisPanel::clearIntegralsRequested, this, GuardedSlot([this] {
                AnalysisState a = analysis_;
                a.settings.integrals = {};
                SetAnalysis(a, QStringLiteral("Clear integrals"));
            }));
    connect(analysisPanel_, &AnalysisPanel::peakSelectionChanged, this, [this](std::vector<int> rows) {
        Guarded([&] { SelectPeaks(rows); });
    });
    connect(analysisPanel_, &AnalysisPanel::integralSelected, this, [this](int row) {
        Guarded([&] {
            selectedIntegral_ = row;
            ReanalyseAndShow();
        });
    });
    connect(analysisPanel_, &AnalysisPanel::integralNucleiSet, this, [this](int row, double nuclei) {
        Guarded([&] {
            AnalysisState a = analysis_;
            a.settings.integrals.reference = static_cast<std::size_t>(row);
            a.settings.integrals.nuclei = nuclei;
            SetAnalysis(a, QStringLiteral("Normalise integrals"));
        });
    });
    connect(analysisPanel_, &AnalysisPanel::integralDeleteRequested, this, [this](int row) {
        Guarded([&] {
            AnalysisState a = analysis_;
            auto& regions = a.settings.integrals.regions;
            if (row < 0 || static_cast<std::size_t>(row) >= regions.size()) return;
            regions.erase(regions.begin() + row);
            std::size_t& ref = a.settings.integrals.reference;
            if (ref == static_cast<std::size_t>(row)) ref = 0;
            else if (ref > static_cast<std::size_t>(row)) --ref;
            selectedIntegral_ = -1;
            SetAnalysis(a, QStringLiteral("Delete integral"));
        });
    });
    connect(analysisPanel_, &AnalysisPanel::exportPeaksRequested, this, GuardedSlot([this] { ExportTableClick(true); }));
    connect(analysisPanel_, &AnalysisPanel::exportIntegralsRequested, this,
            GuardedSlot([this] { ExportTableClick(false); }));

    connect(plot_, &InspectPlot::spanSelected, this, [this](PlotTool tool, double from, double to) {
        Guarded([&] { SpanSelected(tool, from, to); });
    });
    connect(plot_, &InspectPlot::regionEdited, this, [this](RegionEdit which, int index, double from, double to) {
        Guarded([&] { RegionEdited(static_cast<int>(which), index, from, to); });
    });
    connect(plot_, &InspectPlot::pointPicked, this, [this](PlotTool tool, double x, Qt::KeyboardModifiers m) {
        Guarded([&] { PointPicked(tool, x, m); });
    });
    connect(plot_, &InspectPlot::contextRequested, this, [this](double x, QPoint global) {
        Guarded([&] { ContextMenuAt(x, global); });
    });
    connect(plot_, &InspectPlot::integralClicked, this, [this](int index) {
        Guarded([&] {
            selectedIntegral_ = index;
            ReanalyseAndShow();
        });
    });
    connect(plot_, &InspectPlot::deleteRequested, this, [this] {
        Guarded([&] {
            if (selectedIntegral_ < 0) return;
            AnalysisState a = analysis_;
            auto& regions = a.settings.integrals.regions;
            if (static_cast<std::size_t>(selectedIntegral_) >= regions.size()) return;
            regions.erase(regions.begin() + selectedIntegral_);
            a.settings.integrals.reference = 0;
            selectedIntegral_ = -1;
            SetAnalysis(a, QStringLiteral("Delete integral"));
        });
    });
}

void TInspectWindow::SpanSelected(PlotTool tool, double fromHz, double toHz) {
    if (!resultValid_) return;
    const analysis::Span span{UnitOf(axis_, std::max(fromHz, toHz)), UnitOf(axis_, std::min(fromHz, toHz))};
    AnalysisState a = analysis_;
    if (tool == PlotTool::kIntegrate) {
        a.settings.integrals.regions.push_back(span);
        selectedIntegral_ = static_cast<int>(a.settings.integrals.regions.size()) - 1;
        SetAnalysis(a, QStringLiteral("Add integral"));
    } else if (tool == PlotTool::kBaselineRegion) {
        a.settings.baseline.regions = ManualBaselineRegions();
        a.settings.baseline.autoRegions = false;
        if (a.settings.baseline.method == analysis::BaselineMethod::kNone)
            a.settings.baseline.method = analysis::BaselineMethod::kPolynomial;
        a.settings.baseline.regions.push_back(span);
        SetAnalysis(a, QStringLiteral("Add baseline region"));
    } else if (tool == PlotTool::kNoiseRegion) {
        a.settings.signalToNoise.noise = span;
        a.settings.signalToNoise.enabled = true;
        SetAnalysis(a, QStringLiteral("Noise region"));
    }
}

void TInspectWindow::RegionEdited(int which, int index, double fromHz, double toHz) {
    if (!resultValid_ || index < 0) return;
    const analysis::Span span{UnitOf(axis_, std::max(fromHz, toHz)), UnitOf(axis_, std::min(fromHz, toHz))};
    AnalysisState a = analysis_;
    const auto i = static_cast<std::size_t>(index);
    if (which == static_cast<int>(RegionEdit::kIntegral)) {
        if (i >= a.settings.integrals.regions.size()) return;
        a.settings.integrals.regions[i] = span;
        SetAnalysis(a, QStringLiteral("Move integral"));
    } else {
        a.settings.baseline.regions = ManualBaselineRegions();
        a.settings.baseline.autoRegions = false;
        if (i >= a.settings.baseline.regions.size()) return;
        a.settings.baseline.regions[i] = span;
        SetAnalysis(a, QStringLiteral("Move baseline region"));
    }
}

void TInspectWindow::PointPicked(PlotTool tool, double hz, Qt::KeyboardModifiers modifiers) {
    if (!resultValid_) return;
    if (tool == PlotTool::kPivot) {
        SetPivotAt(hz);
    } else if (tool == PlotTool::kSelectPeaks) {
        if (result_.peaks.empty()) {
            statusBar()->showMessage(QStringLiteral("No peaks picked: tick Pick peaks in the Analysis tab."), 5000);
            return;
        }
        // The peak nearest the click.
        std::size_t best = 0;
        double bestDistance = INFINITY;
        for (std::size_t i = 0; i < result_.peaks.size(); ++i) {
            const double d = std::abs(axis_.hz0 + result_.peaks[i].position * axis_.dhz - hz);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        std::vector<int> rows;
        const bool add = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
        for (std::size_t i = 0; i < selectedPeaks_.size(); ++i)
            if (add && selectedPeaks_[i] != (i == best)) rows.push_back(static_cast<int>(i));
        if (!add) rows.push_back(static_cast<int>(best));
        else if (!selectedPeaks_[best]) rows.push_back(static_cast<int>(best));
        SelectPeaks(rows);
    }
}

void TInspectWindow::SetPivotAt(double hz) {
    if (model_.Empty()) return;
    AnalysisState a = analysis_;
    double at = hz;
    if (resultValid_) {
        const DomainArrays& arrays = model_.SpectrumArrays();
        const analysis::Axis hzAxis{axis_.hz0, axis_.dhz};
        const std::span<const double> y = result_.Measured(arrays.re);
        // On the line under the click: its top within a few bins.
        const double halfWidth = 8 * std::abs(axis_.dhz);
        if (const auto snap = analysis::SnapReference(y, hzAxis, hz, halfWidth, hz)) at = snap->peakX;
    }
    a.pivotHz = at;
    SetAnalysis(a, QStringLiteral("Phase pivot"));
    statusBar()->showMessage(
        QStringLiteral("Pivot at %1; the first-order phase now turns about it.")
            .arg(axis_.InPpm() ? QStringLiteral("%1 ppm").arg(QString::number(UnitOf(axis_, at), 'f', 4))
                               : QStringLiteral("%1 Hz").arg(QString::number(at, 'f', 1))),
        5000);
}

void TInspectWindow::SelectPeaks(const std::vector<int>& peaks) {
    selectedPeaks_.assign(result_.peaks.size(), false);
    for (const int p : peaks)
        if (p >= 0 && static_cast<std::size_t>(p) < selectedPeaks_.size()) selectedPeaks_[static_cast<std::size_t>(p)] = true;
    ReanalyseAndShow();
}

QString TInspectWindow::MultipletReadout() const {
    if (!resultValid_) return {};
    std::vector<double> hz;
    for (std::size_t i = 0; i < result_.peaks.size() && i < selectedPeaks_.size(); ++i)
        if (selectedPeaks_[i]) hz.push_back(axis_.hz0 + result_.peaks[i].position * axis_.dhz);
    return QString::fromStdString(MultipletText(hz, axis_));
}

void TInspectWindow::ShowMultiplet() {
    const QString text = MultipletReadout();
    analysisPanel_->SetMultipletText(text);
    if (!text.isEmpty()) statusBar()->showMessage(text);
}

bool TInspectWindow::SetReferenceAt(double clickedHz, double targetPpm) {
    if (!resultValid_ || !axis_.InPpm()) {
        statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency to reference the ppm axis."), 5000);
        return false;
    }
    const DomainArrays& arrays = model_.SpectrumArrays();
    const std::span<const double> y = result_.Measured(arrays.re);
    const analysis::Axis unit = axis_.UnitAxis();
    const double clicked = UnitOf(axis_, clickedHz);
    // The line under the click: within 0.02 ppm, or a few bins when they are wider.
    const double halfWidth = std::max(0.02, 8 * std::abs(unit.dx));
    const auto snap = analysis::SnapReference(y, unit, clicked, halfWidth, targetPpm);
    if (!snap) {
        statusBar()->showMessage(QStringLiteral("There is no line at %1 ppm to reference.")
                                     .arg(QString::number(clicked, 'f', 4)),
                                 5000);
        return false;
    }
    AnalysisState a = analysis_;
    a.carrierPpm = CarrierPpm() + snap->shift;
    // What was set in ppm stays on its lines.
    ShiftPositions(a.settings, snap->shift);
    SetAnalysis(a, QStringLiteral("Reference"));
    statusBar()->showMessage(QStringLiteral("The line at %1 ppm now reads %2 ppm.")
                                 .arg(QString::number(snap->peakX, 'f', 4), QString::number(targetPpm, 'f', 4)),
                             5000);
    return true;
}

void TInspectWindow::ReferenceClick() {
    ContextMenuAt(NAN, QPoint());
}

void TInspectWindow::ContextMenuAt(double hz, QPoint globalPos) {
    // Without a position (the menu or the button): the readout's reference
    // point, else the tallest peak.
    const bool fromMenu = !std::isfinite(hz);
    if (fromMenu && resultValid_) {
        const long long ref = plot_->Reference();
        if (ref >= 0) {
            hz = axis_.hz0 + static_cast<double>(ref) * axis_.dhz;
        } else {
            const std::span<const double> y = result_.Measured(model_.SpectrumArrays().re);
            const auto top = std::max_element(y.begin(), y.end());
            if (top != y.end()) hz = axis_.hz0 + static_cast<double>(top - y.begin()) * axis_.dhz;
        }
    }
    if (!fromMenu) {
        QMenu menu(this);
        QAction* ref = menu.addAction(QStringLiteral("Set Reference…"));
        ref->setEnabled(resultValid_);
        QAction* pivot = menu.addAction(QStringLiteral("Set Phase Pivot Here"));
        pivot->setEnabled(resultValid_);
        QAction* noPivot = menu.addAction(QStringLiteral("Clear Phase Pivot"));
        noPivot->setEnabled(analysis_.pivotHz.has_value());
        QAction* deleteIntegral = nullptr;
        for (std::size_t i = 0; i < result_.integrals.size(); ++i) {
            const double a = HzOf(axis_, result_.integrals[i].span.from), b = HzOf(axis_, result_.integrals[i].span.to);
            if (hz >= std::min(a, b) && hz <= std::max(a, b)) {
                selectedIntegral_ = static_cast<int>(i);
                deleteIntegral = menu.addAction(QStringLiteral("Delete Integral"));
                break;
            }
        }
        QAction* chosen = menu.exec(globalPos);
        if (!chosen) return;
        if (chosen == pivot) return SetPivotAt(hz);
        if (chosen == noPivot) {
            AnalysisState a = analysis_;
            a.pivotHz.reset();
            return SetAnalysis(a, QStringLiteral("Clear pivot"));
        }
        if (chosen == deleteIntegral) {
            AnalysisState a = analysis_;
            a.settings.integrals.regions.erase(a.settings.integrals.regions.begin() + selectedIntegral_);
            a.settings.integrals.reference = 0;
            selectedIntegral_ = -1;
            return SetAnalysis(a, QStringLiteral("Delete integral"));
        }
        if (chosen != ref) return;
    }
    if (!resultValid_ || !std::isfinite(hz)) {
        statusBar()->showMessage(QStringLiteral("Show the spectrum's real part to reference it."), 5000);
        return;
    }
    if (!axis_.InPpm()) {
        statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency to reference the ppm axis."), 5000);
        return;
    }
    // The dialog: a value in ppm, or a reference signal of the nucleus.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Set Reference"));
    auto* form = new QFormLayout(&dialog);
    auto* signal = new QComboBox;
    signal->setObjectName(QStringLiteral("referenceSignal"));
    auto* value = new QDoubleSpinBox;
    value->setObjectName(QStringLiteral("referencePpm"));
    value->setRange(-1000.0, 1000.0);
    value->setDecimals(4);
    value->setSuffix(QStringLiteral(" ppm"));
    value->setValue(UnitOf(axis_, hz));
    signal->addItem(QStringLiteral("Custom"), QVariant());
    const std::string nucleus = model_.Record().nucleus;
    const std::vector<analysis::ReferenceSignal> choices =
        nucleus.empty() ? std::vector<analysis::ReferenceSignal>(analysis::ReferenceSignals().begin(),
                                                                 analysis::ReferenceSignals().end())
                        : analysis::ReferenceSignalsOf(nucleus);
    for (const analysis::ReferenceSignal& r : choices)
        signal->addItem(QStringLiteral("%1 (%2) %3").arg(QString::fromUtf8(r.name.data(), static_cast<int>(r.name.size())),
                                                         QString::fromUtf8(r.nucleus.data(), static_cast<int>(r.nucleus.size())),
                                                         QString::number(r.ppm, 'f', 2)),
                        r.ppm);
    connect(signal, &QComboBox::currentIndexChanged, &dialog, [signal, value](int i) {
        if (i > 0) value->setValue(signal->itemData(i).toDouble());
    });
    form->addRow(QStringLiteral("Line at"), new QLabel(QStringLiteral("%1 ppm").arg(QString::number(UnitOf(axis_, hz), 'f', 4))));
    form->addRow(QStringLiteral("Signal"), signal);
    form->addRow(QStringLiteral("Reads"), value);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    SetReferenceAt(hz, value->value());
}

bool TInspectWindow::ExportPeaksCsv(const QString& path) {
    try {
        if (!resultValid_) throw ExportError("There is no analysed spectrum to export to \"" + path.toStdString() + "\"");
        ExportText(path, analysis::PeaksCsv(result_, axis_));
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

bool TInspectWindow::ExportIntegralsCsv(const QString& path) {
    try {
        if (!resultValid_) throw ExportError("There is no analysed spectrum to export to \"" + path.toStdString() + "\"");
        ExportText(path, analysis::IntegralsCsv(result_));
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

void TInspectWindow::ExportTableClick(bool peaks) {
    QFileDialog dialog(this, peaks ? QStringLiteral("Export peaks") : QStringLiteral("Export integrals"), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    lastDir_ = QFileInfo(path).absolutePath();
    if (peaks ? ExportPeaksCsv(path) : ExportIntegralsCsv(path))
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
}

ProcessingRecipe TInspectWindow::CurrentRecipe() const {
    const PanelSettings s = panel_->Settings();
    ProcessingRecipe r;
    r.pairs = s.pairs;
    // A data set's own dwell time and frequency belong to it; those of plain
    // values are part of the processing.
    if (!FromSpectrometer(model_.Record())) {
        r.dwellSeconds = s.dwellSeconds;
        if (s.mhz > 0) r.mhz = s.mhz;
    }
    r.processing = s.processing;
    r.processing.groupDelayPoints = 0.0;
    r.removeGroupDelay = s.removeGroupDelay;
    r.phase = s.phase;
    r.analysis = analysis_;
    return r;
}

void TInspectWindow::ApplyRecipe(const ProcessingRecipe& r) {
    PanelSettings s = panel_->Settings();
    const PanelSettings before = s;
    s.pairs = r.pairs;
    if (r.dwellSeconds) s.dwellSeconds = *r.dwellSeconds;
    if (r.mhz) s.mhz = *r.mhz;
    s.processing = r.processing;
    s.removeGroupDelay = r.removeGroupDelay;
    s.phase = r.phase;
    panel_->SetSettings(s);
    analysis_ = r.analysis;
    selectedPeaks_.clear();
    selectedIntegral_ = -1;
    analysisPanel_->SetState(analysis_.settings);
    const PanelSettings after = panel_->Settings();
    lastPhase_ = after.phase;
    model_.SetPhase(after.phase);
    const bool otherFid = after.pairs != before.pairs || after.dwellSeconds != before.dwellSeconds;
    if (otherFid) otherViewFitted_ = false;
    Refresh(otherFid || View() == InspectView::Spectrum);
    CommitStep(QStringLiteral("Load processing"));
}

bool TInspectWindow::SaveProcessing(const QString& path) {
    try {
        WriteProcessingFile(QFile::encodeName(path).toStdString(), CurrentRecipe());
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

bool TInspectWindow::LoadProcessing(const QString& path) {
    ProcessingRecipe r;
    try {
        r = ReadProcessingFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception& e) {
        ReportError(std::string("Could not load the processing file.\n") + e.what());
        return false;
    }
    ApplyRecipe(r);
    return true;
}

void TInspectWindow::ProcessingFileClick(bool save) {
    QFileDialog dialog(this, save ? QStringLiteral("Save processing") : QStringLiteral("Load processing"), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(QStringLiteral("ini"));
    dialog.setNameFilters({QStringLiteral("Processing files (*.ini)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    lastDir_ = QFileInfo(path).absolutePath();
    if (save ? SaveProcessing(path) : LoadProcessing(path))
        statusBar()->showMessage(
            (save ? QStringLiteral("Saved %1") : QStringLiteral("Applied %1")).arg(QDir::toNativeSeparators(path)), 5000);
}

}  // namespace orl
