#include "inspect/inspectwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <optional>

#include "dsp/dsperror.h"
#include "forms/appicon.h"
#include "forms/errorbox.h"
#include "forms/windowbounds.h"
#include "inspect/inspectexport.h"
#include "inspect/inspecttraces.h"
#include "inspect/jobthread.h"
#include "inspect/processingpanel.h"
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

bool SameJob(const InspectModel::Job& a, const InspectModel::Job& b) {
    return a.values == b.values && a.pairs == b.pairs && a.dwell == b.dwell &&
           a.params.removeDcOffset == b.params.removeDcOffset &&
           a.params.lineBroadeningHz == b.params.lineBroadeningHz &&
           a.params.zeroFillFactor == b.params.zeroFillFactor && a.buildTime == b.buildTime &&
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

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 6);
    row->addLayout(plotColumn, 1);
    row->addWidget(scroll);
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

    Refresh(true);
    UpdateTitle();
    UpdateSummary();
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
    file->addSeparator();
    for (const ExportKind& kind : ExportKinds()) {
        const QString suffix = QString::fromLatin1(kind.suffix);
        file->addAction(QString::fromUtf8(kind.menuText), this, GuardedSlot([this, suffix] { ExportClick(suffix); }));
    }
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"), this, GuardedSlot([this] { this->close(); }));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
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

    QMenu* process = menuBar()->addMenu(QStringLiteral("&Process"));
    QAction* ap = process->addAction(QStringLiteral("&Auto phase"), this, GuardedSlot([this] { DoAutoPhase(); }));
    ap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
}

void TInspectWindow::ConnectPanel() {
    // Another FID: both views are fitted anew.
    connect(panel_, &ProcessingPanel::dataChanged, this, GuardedSlot([this] {
                otherViewFitted_ = false;
                Refresh(true);
            }));
    // Another spectrum: the spectrum view is fitted anew, now or when shown.
    connect(panel_, &ProcessingPanel::processingChanged, this, GuardedSlot([this] {
                if (View() == InspectView::Spectrum) {
                    Refresh(true);
                } else {
                    otherViewFitted_ = false;
                    Refresh(false);
                }
            }));
    connect(panel_, &ProcessingPanel::displayChanged, this, GuardedSlot([this] { Refresh(false); }));
    connect(panel_, &ProcessingPanel::spectrumShownChanged, this, GuardedSlot([this] {
                Refresh(false);
                if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
                plot_->update();
            }));
    // The picture follows the sliders while they are dragged.
    connect(panel_, &ProcessingPanel::phaseChanged, this, GuardedSlot([this] { PhaseChanged(); }));
    connect(panel_, &ProcessingPanel::autoPhaseRequested, this, GuardedSlot([this] { DoAutoPhase(); }));
}

void TInspectWindow::ApplySettings(const InspectSettings& s) {
    if (s.width > 0) {
        const WindowBounds b = FitToScreens({s.left, s.top, s.width, s.height});
        resize(b.width, b.height);
        move(b.left, b.top);
    } else {
        resize(1000, 640);
    }
    panel_->SetSettings(WithStoredPanel(panel_->Settings(), s));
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
    return WithPanel(s, panel_->Settings());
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

void TInspectWindow::ShowAcquisition(io::Acquisition record) {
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
    if (pendingValues_) {
        pendingNewData_ = true;
        Refresh(true);
        return;
    }
    plot_->SetReference(-1);
    Refresh(true);
    UpdateTitle();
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
        record = io::Open(file);
    } catch (const std::exception& e) {
        ReportError(std::string("Could not open the data file.\n") + e.what());
        return false;
    }
    lastDir_ = info.absolutePath();
    ShowAcquisition(std::move(record));
    return true;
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

    // What it takes to show the panel's choice.
    bool background = false;
    InspectModel::Job job;
    try {
        if (!pendingPath_.isEmpty()) {
            job.pairs = s.pairs;
            job.dwell = s.dwellSeconds;
            job.params = s.processing;
            job.phase = model_.CurrentPhase();
            job.buildTime = true;
            job.buildSpectrum = spectrum;
            background = true;
        } else if (pendingValues_ || !model_.Empty()) {
            job = model_.PlanJob(pendingValues_, pendingRecord_, s.pairs, s.dwellSeconds, s.processing, spectrum);
            const std::size_t points = job.values->size();
            background = pendingValues_ != nullptr ||
                         (!job.Empty() &&
                          (points >= backgroundPoints_ ||
                           (job.buildSpectrum &&
                            dsp::ZeroFilledSize(points, s.processing.zeroFillFactor) >= backgroundPoints_)));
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
    worker_->Post([this, state, generation, hook] {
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
                    io::Open(QFile::encodeName(state->path).toStdString(), control.Part(0.0, 0.6));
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
        const bool autoPhase = pendingAutoPhase_;
        ClearPending();
        if (outcome.cancelled) {
            ControlsFromModel();
            statusBar()->showMessage(QStringLiteral("Cancelled; the data shown are unchanged."), 5000);
            emit workFinished(false);
            return;
        }
        if (!outcome.error.empty()) {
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
            }
            plot_->SetReference(-1);
            UpdateTitle();
        }
        ShowSeries(refit);
        UpdateSummary();
        if (autoPhase) DoAutoPhase();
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
    pendingNewData_ = pendingRefit_ = pendingAutoPhase_ = false;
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
        return TimeTraces(model_.TimeArrays(), s.showRe, s.showIm, s.showAbs);
    }
    if (model_.Empty() || model_.SpectrumDirty()) return {};
    return SpectrumTraces(model_.SpectrumArrays(), !s.magnitude, s.magnitude);
}

void TInspectWindow::ShowTraces(bool refit) {
    TraceList traces;
    try {
        traces = ShownTraces();
    } catch (...) {
        // The traces shown may view arrays the model has let go of.
        plot_->SetTraces({}, true);
        throw;
    }
    plot_->SetTraces(std::move(traces), refit);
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
        ShowTraces(refit);
        if (s.unit == FreqUnit::Ppm && !(s.mhz > 0))
            statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency for a ppm axis; "
                                                    "the axis shows Hz until then."), 5000);
    }
}

void TInspectWindow::PhaseChanged() {
    // Only the kept spectrum is re-phased; the transform does not run again.
    model_.SetPhase(panel_->Settings().phase);
    // The spectrum's arrays may have been made anew.
    ShowTraces(false);
}

void TInspectWindow::DoAutoPhase() {
    if (model_.Empty()) {
        statusBar()->showMessage(QStringLiteral("No data to phase."), 5000);
        return;
    }
    if (Busy()) {
        // After the work that runs now, on what it makes.
        pendingAutoPhase_ = true;
        return;
    }
    if (model_.SpectrumDirty()) {
        // The spectrum is made first; a large one on the worker thread.
        wantSpectrum_ = true;
        pendingAutoPhase_ = true;
        Refresh(false);
        if (Busy()) return;
        pendingAutoPhase_ = false;
        if (model_.SpectrumDirty()) return;  // the error has been reported
    }
    try {
        PanelSettings s = panel_->Settings();
        const double before = s.phase.zeroDeg;
        s.phase.zeroDeg = model_.AutoPhaseZero();
        panel_->SetSettings(s);
        const double zero = panel_->Settings().phase.zeroDeg;
        if (zero != before) Guarded([this] { PhaseChanged(); });
        if (View() == InspectView::Spectrum && !plot_->Traces().empty()) {
            FitY(plot_->Traces(), plot_->View());
            plot_->update();
        }
        statusBar()->showMessage(QStringLiteral("Automatic phase: %1").arg(PhaseText(zero)), 5000);
    } catch (const std::exception& e) {
        ReportError(std::string("The automatic phase failed.\n") + e.what());
    }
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
    QString text = QStringLiteral("%1 values, %2 points").arg(model_.Values().size()).arg(model_.Fid().size());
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
    dialog.setNameFilters({QStringLiteral("Data files (*.txt *.dat *.csv fid acqus procpar *.jdf *.jdx *.dx)"),
                           QStringLiteral("Text data (*.txt *.dat *.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenFile(dialog.selectedFiles().constFirst());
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

std::string TInspectWindow::ViewCsv(const QString& path) {
    if (model_.Empty()) throw ExportError("There are no data to export to \"" + path.toStdString() + "\"");
    if (Busy())
        throw ExportError("The data are still being read or processed; export \"" + path.toStdString() +
                          "\" when they are shown");
    if (View() == InspectView::Time) {
        model_.Update();
        return io::TimeDomainCsv(model_.Fid());
    }
    model_.UpdateSpectrum();
    return io::SpectrumCsv(model_.Spectrum(), model_.CurrentPhase());
}

void TInspectWindow::CopyToClipboard() {
    QApplication::clipboard()->setImage(plot_->Grab());
    statusBar()->showMessage(QStringLiteral("The view is on the clipboard."), 3000);
}

}  // namespace orl
