#include "inspect/inspectwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QHideEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "dsp/dsperror.h"
#include "forms/appicon.h"
#include "forms/errorbox.h"
#include "forms/windowbounds.h"
#include "inspect/inspectexport.h"
#include "inspect/inspecttraces.h"
#include "io/csvtext.h"
#include "io/open.h"

namespace orl {

namespace {

// Phase sliders work in tenths of a degree.
constexpr int kPhaseSteps = 10;

QString DegreesText(int sliderValue) {
    return QString::number(sliderValue / static_cast<double>(kPhaseSteps), 'f', 1) + QChar(0x00B0);
}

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

// One thread that runs jobs one after the other; a job posted while another
// waits replaces it (only the newest request matters).
class TInspectWindow::Worker {
public:
    ~Worker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            next_ = nullptr;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void Post(std::function<void()> job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        next_ = std::move(job);
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        wake_.notify_one();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || next_; });
                if (stop_) return;
                job = std::move(next_);
                next_ = nullptr;
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> next_;
    bool stop_ = false;
    std::thread thread_;
};

TInspectWindow::TInspectWindow(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("InspectWindow"));
    setWindowIcon(AppIcon());
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    plot_ = new InspectPlot;
    tabs = new QTabBar;
    tabs->addTab(QStringLiteral("Time"));
    tabs->addTab(QStringLiteral("Spectrum"));
    tabs->setExpanding(false);
    tabs->setFocusPolicy(Qt::NoFocus);

    auto* plotColumn = new QVBoxLayout;
    plotColumn->setContentsMargins(0, 0, 0, 0);
    plotColumn->setSpacing(2);
    plotColumn->addWidget(tabs);
    plotColumn->addWidget(plot_, 1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(BuildPanel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(scroll->widget()->sizeHint().width() + 12);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 6);
    row->addLayout(plotColumn, 1);
    row->addWidget(scroll);
    setCentralWidget(central);

    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_ = new QLabel;
    statusBar()->addWidget(readout_, 1);
    statusBar()->addPermanentWidget(summary_);
    progress = new QProgressBar;
    progress->setRange(0, 1000);
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setToolTip(QStringLiteral("Stop the work and keep the data shown (Esc)"));
    cancelButton->setFocusPolicy(Qt::NoFocus);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(cancelButton);
    progress->hide();
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, GuardedSlot([this] { CancelWork(); }));
    cancelAction_ = new QAction(QStringLiteral("Cancel"), this);
    cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelAction_->setShortcutContext(Qt::WindowShortcut);
    cancelAction_->setEnabled(false);
    addAction(cancelAction_);
    connect(cancelAction_, &QAction::triggered, this, GuardedSlot([this] { CancelWork(); }));
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, GuardedSlot([this] {
                if (running_) progress->setValue(running_->permille.load());
            }));

    BuildMenus();
    worker_ = std::make_unique<Worker>();

    InspectSettings settings;
    Guarded([&] {
        SettingsBatch batch(state_);
        settings = ReadInspectSettings(batch.Ini());
    });
    ApplySettings(settings);

    connect(plot_, &InspectPlot::readoutChanged, readout_, &QLabel::setText);
    connect(tabs, &QTabBar::currentChanged, this, [this](int i) {
        Guarded([this, i] {
            const InspectView v = i == 1 ? InspectView::Spectrum : InspectView::Time;
            (v == InspectView::Time ? timeAction_ : spectrumAction_)->setChecked(true);
            std::swap(plot_->View(), otherView_);
            // A reference belongs to the view it was set in.
            plot_->SetReference(-1);
            const bool fitted = otherViewFitted_;
            otherViewFitted_ = true;
            Refresh(!fitted);
        });
    });
    const auto refit = GuardedSlot([this] {
        otherViewFitted_ = false;
        Refresh(true);
    });
    connect(interpretation, &QComboBox::currentIndexChanged, this, refit);
    connect(dwellUs, &QDoubleSpinBox::valueChanged, this, refit);
    const auto processing = GuardedSlot([this] {
        if (View() == InspectView::Spectrum) {
            Refresh(true);
        } else {
            otherViewFitted_ = false;
            Refresh(false);
        }
    });
    connect(dc, &QCheckBox::toggled, this, processing);
    connect(lb, &QDoubleSpinBox::valueChanged, this, processing);
    connect(zeroFill, &QComboBox::currentIndexChanged, this, processing);
    const auto redraw = GuardedSlot([this] { Refresh(false); });
    for (QCheckBox* c : {showRe, showIm, showAbs}) connect(c, &QCheckBox::toggled, this, redraw);
    connect(freqUnit, &QComboBox::currentIndexChanged, this, redraw);
    connect(mhz, &QDoubleSpinBox::valueChanged, this, redraw);
    connect(display, &QComboBox::currentIndexChanged, this, GuardedSlot([this] {
                Refresh(false);
                if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
                plot_->update();
            }));
    // The picture follows the sliders while they are dragged.
    connect(ph0, &QSlider::valueChanged, this, GuardedSlot([this] { PhaseChanged(); }));
    connect(ph1, &QSlider::valueChanged, this, GuardedSlot([this] { PhaseChanged(); }));
    connect(autoPhase, &QPushButton::clicked, this, GuardedSlot([this] { DoAutoPhase(); }));

    Refresh(true);
    UpdateTitle();
    UpdateSummary();
}

TInspectWindow::~TInspectWindow() {
    if (running_) running_->cancel = true;
    worker_.reset();
}

void TInspectWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open…"), this, GuardedSlot([this] { OpenClick(); }));
    open->setShortcut(QKeySequence::Open);
    file->addSeparator();
    file->addAction(QStringLiteral("Export as &PNG…"), this, GuardedSlot([this] { ExportClick(QStringLiteral("png")); }));
    file->addAction(QStringLiteral("Export as &SVG…"), this, GuardedSlot([this] { ExportClick(QStringLiteral("svg")); }));
    file->addAction(QStringLiteral("Export as P&DF…"), this, GuardedSlot([this] { ExportClick(QStringLiteral("pdf")); }));
    file->addAction(QStringLiteral("Export as CS&V…"), this, GuardedSlot([this] { ExportClick(QStringLiteral("csv")); }));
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

QWidget* TInspectWindow::BuildPanel() {
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);

    auto* dataBox = new QGroupBox(QStringLiteral("Data"));
    auto* dataForm = new QFormLayout(dataBox);
    interpretation = new QComboBox;
    interpretation->addItems({QStringLiteral("Complex pairs"), QStringLiteral("As loaded")});
    interpretation->setToolTip(QStringLiteral("Complex pairs: values 1, 2 are the real and imaginary part of "
                                              "point 1, and so on. As loaded: every value is one real point."));
    dwellUs = new QDoubleSpinBox;
    dwellUs->setRange(0.001, 1e7);
    dwellUs->setDecimals(3);
    dwellUs->setSuffix(QStringLiteral(" µs"));
    dwellUs->setValue(10.0);
    dwellUs->setKeyboardTracking(false);
    mhz = new QDoubleSpinBox;
    mhz->setRange(0.0, 100000.0);
    mhz->setDecimals(4);
    mhz->setSuffix(QStringLiteral(" MHz"));
    mhz->setSpecialValueText(QStringLiteral("none"));
    mhz->setKeyboardTracking(false);
    mhz->setToolTip(QStringLiteral("Spectrometer frequency, for the ppm axis"));
    dataForm->addRow(QStringLiteral("Values:"), interpretation);
    dataForm->addRow(QStringLiteral("Dwell time:"), dwellUs);
    dataForm->addRow(QStringLiteral("Spectrometer:"), mhz);
    col->addWidget(dataBox);

    auto* timeBox = new QGroupBox(QStringLiteral("Time view"));
    auto* timeCol = new QVBoxLayout(timeBox);
    showRe = new QCheckBox(QStringLiteral("&Real"));
    showIm = new QCheckBox(QStringLiteral("&Imaginary"));
    showAbs = new QCheckBox(QStringLiteral("&Magnitude"));
    for (QCheckBox* c : {showRe, showIm, showAbs}) timeCol->addWidget(c);
    col->addWidget(timeBox);

    auto* specBox = new QGroupBox(QStringLiteral("Spectrum"));
    auto* specForm = new QFormLayout(specBox);
    dc = new QCheckBox(QStringLiteral("Remove &DC offset"));
    lb = new QDoubleSpinBox;
    lb->setRange(0.0, 1e6);
    lb->setDecimals(1);
    lb->setSuffix(QStringLiteral(" Hz"));
    lb->setKeyboardTracking(false);
    zeroFill = new QComboBox;
    zeroFill->addItems({QStringLiteral("×1"), QStringLiteral("×2"), QStringLiteral("×4")});
    ph0 = new QSlider(Qt::Horizontal);
    ph1 = new QSlider(Qt::Horizontal);
    ph0Label_ = new QLabel;
    ph1Label_ = new QLabel;
    for (QSlider* s : {ph0, ph1}) {
        s->setRange(-180 * kPhaseSteps, 180 * kPhaseSteps);
        s->setSingleStep(kPhaseSteps);
        s->setPageStep(10 * kPhaseSteps);
        s->setTracking(true);
    }
    const auto sliderRow = [](QSlider* s, QLabel* l) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(s, 1);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-180.0°")) + 4);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(l);
        return w;
    };
    autoPhase = new QPushButton(QStringLiteral("&Auto phase"));
    display = new QComboBox;
    display->addItems({QStringLiteral("Real"), QStringLiteral("Magnitude")});
    freqUnit = new QComboBox;
    freqUnit->addItems({QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("ppm")});
    specForm->addRow(dc);
    specForm->addRow(QStringLiteral("Line broadening:"), lb);
    specForm->addRow(QStringLiteral("Zero fill:"), zeroFill);
    specForm->addRow(QStringLiteral("Phase 0:"), sliderRow(ph0, ph0Label_));
    specForm->addRow(QStringLiteral("Phase 1:"), sliderRow(ph1, ph1Label_));
    specForm->addRow(autoPhase);
    specForm->addRow(QStringLiteral("Show:"), display);
    specForm->addRow(QStringLiteral("Axis:"), freqUnit);
    col->addWidget(specBox);
    col->addStretch(1);
    return panel;
}

void TInspectWindow::ApplySettings(const InspectSettings& s) {
    if (s.width > 0) {
        const WindowBounds b = FitToScreens({s.left, s.top, s.width, s.height});
        resize(b.width, b.height);
        move(b.left, b.top);
    } else {
        resize(1000, 640);
    }
    interpretation->setCurrentIndex(s.pairs ? 0 : 1);
    showRe->setChecked(s.showRe);
    showIm->setChecked(s.showIm);
    showAbs->setChecked(s.showAbs);
    dc->setChecked(s.dc);
    lb->setValue(s.lbHz);
    zeroFill->setCurrentIndex(s.zeroFill == 4 ? 2 : s.zeroFill == 2 ? 1 : 0);
    ph0->setValue(static_cast<int>(std::lround(s.ph0 * kPhaseSteps)));
    ph1->setValue(static_cast<int>(std::lround(s.ph1 * kPhaseSteps)));
    ph0Label_->setText(DegreesText(ph0->value()));
    ph1Label_->setText(DegreesText(ph1->value()));
    model_.SetPhase({ph0->value() / double(kPhaseSteps), ph1->value() / double(kPhaseSteps)});
    display->setCurrentIndex(s.magnitude ? 1 : 0);
    freqUnit->setCurrentIndex(static_cast<int>(s.unit));
    mhz->setValue(s.mhz);
    if (s.view == InspectView::Spectrum) {
        tabs->setCurrentIndex(1);
        spectrumAction_->setChecked(true);
    }
}

InspectSettings TInspectWindow::CurrentSettings() const {
    InspectSettings s;
    s.left = pos().x();
    s.top = pos().y();
    s.width = width();
    s.height = height();
    s.pairs = interpretation->currentIndex() == 0;
    s.view = View();
    s.showRe = showRe->isChecked();
    s.showIm = showIm->isChecked();
    s.showAbs = showAbs->isChecked();
    s.dc = dc->isChecked();
    s.lbHz = lb->value();
    s.zeroFill = 1 << zeroFill->currentIndex();
    s.ph0 = ph0->value() / static_cast<double>(kPhaseSteps);
    s.ph1 = ph1->value() / static_cast<double>(kPhaseSteps);
    s.magnitude = display->currentIndex() == 1;
    s.unit = static_cast<FreqUnit>(freqUnit->currentIndex());
    s.mhz = mhz->value();
    return s;
}

void TInspectWindow::WriteSettings(IniFile& ini) const { WriteInspectSettings(ini, CurrentSettings()); }

InspectView TInspectWindow::View() const {
    return tabs->currentIndex() == 1 ? InspectView::Spectrum : InspectView::Time;
}

void TInspectWindow::SetView(InspectView view) { tabs->setCurrentIndex(view == InspectView::Spectrum ? 1 : 0); }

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
    if (dwellSeconds > 0 && std::isfinite(dwellSeconds)) {
        const QSignalBlocker block(dwellUs);
        dwellUs->setValue(dwellSeconds * 1e6);
        // The field rounds; the time itself is kept while the field shows it.
        givenDwellSeconds_ = dwellSeconds;
        givenDwellUs_ = dwellUs->value();
    }
    if (mhzValue > 0 && std::isfinite(mhzValue)) {
        const QSignalBlocker block(mhz);
        mhz->setValue(mhzValue);
    }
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

double TInspectWindow::DwellSeconds() const {
    return dwellUs->value() == givenDwellUs_ ? givenDwellSeconds_ : dwellUs->value() / 1e6;
}

dsp::ProcessingParams TInspectWindow::ProcessingFromControls() const {
    dsp::ProcessingParams p;
    p.removeDcOffset = dc->isChecked();
    p.lineBroadeningHz = lb->value();
    p.zeroFillFactor = 1 << zeroFill->currentIndex();
    return p;
}

namespace {

bool SameJob(const InspectModel::Job& a, const InspectModel::Job& b) {
    return a.values == b.values && a.pairs == b.pairs && a.dwell == b.dwell &&
           a.params.removeDcOffset == b.params.removeDcOffset &&
           a.params.lineBroadeningHz == b.params.lineBroadeningHz &&
           a.params.zeroFillFactor == b.params.zeroFillFactor && a.buildTime == b.buildTime &&
           a.buildSpectrum == b.buildSpectrum;
}

}  // namespace

void TInspectWindow::Refresh(bool refit) {
    if (updating_) return;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    const bool pairs = interpretation->currentIndex() == 0;
    const double dwell = DwellSeconds();
    const dsp::ProcessingParams p = ProcessingFromControls();
    const bool spectrum = View() == InspectView::Spectrum || wantSpectrum_;
    wantSpectrum_ = false;

    // What it takes to show the controls' choice.
    bool background = false;
    InspectModel::Job job;
    try {
        if (!pendingPath_.isEmpty()) {
            job.pairs = pairs;
            job.dwell = dwell;
            job.params = p;
            job.phase = model_.CurrentPhase();
            job.buildTime = true;
            job.buildSpectrum = spectrum;
            background = true;
        } else if (pendingValues_ || !model_.Empty()) {
            job = model_.PlanJob(pendingValues_, pendingRecord_, pairs, dwell, p, spectrum);
            const std::size_t points = job.values->size();
            background = pendingValues_ != nullptr ||
                         (!job.Empty() && (points >= backgroundPoints_ ||
                                           (job.buildSpectrum && dsp::ZeroFilledSize(points, p.zeroFillFactor) >=
                                                                      backgroundPoints_)));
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
    // Work that the controls no longer ask for.
    if (running_) DropWork();

    model_.SetPairs(pairs);
    model_.SetDwell(dwell);
    model_.SetProcessing(p);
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
    progress->setValue(0);
    progress->setVisible(busy);
    cancelButton->setVisible(busy);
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
    const QSignalBlocker b1(interpretation), b2(dwellUs), b3(dc), b4(lb), b5(zeroFill);
    interpretation->setCurrentIndex(model_.Pairs() ? 0 : 1);
    if (model_.Dwell() == givenDwellSeconds_) dwellUs->setValue(givenDwellUs_);
    else dwellUs->setValue(model_.Dwell() * 1e6);
    const dsp::ProcessingParams& p = model_.Processing();
    dc->setChecked(p.removeDcOffset);
    lb->setValue(p.lineBroadeningHz);
    zeroFill->setCurrentIndex(p.zeroFillFactor == 4 ? 2 : p.zeroFillFactor == 2 ? 1 : 0);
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
    if (View() == InspectView::Time) {
        if (model_.Empty() || model_.FidDirty()) return {};
        return TimeTraces(model_.TimeArrays(), showRe->isChecked(), showIm->isChecked(), showAbs->isChecked());
    }
    if (model_.Empty() || model_.SpectrumDirty()) return {};
    return SpectrumTraces(model_.SpectrumArrays(), display->currentIndex() == 0, display->currentIndex() == 1);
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
        const int unit = freqUnit->currentIndex();
        v.axis = unit == 2 ? XAxisKind::Ppm : unit == 1 ? XAxisKind::FrequencyKHz : XAxisKind::FrequencyHz;
        v.mhz = mhz->value();
        ShowTraces(refit);
        if (unit == 2 && !(mhz->value() > 0))
            statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency for a ppm axis; "
                                                    "the axis shows Hz until then."), 5000);
    }
}

void TInspectWindow::PhaseChanged() {
    ph0Label_->setText(DegreesText(ph0->value()));
    ph1Label_->setText(DegreesText(ph1->value()));
    // Only the kept spectrum is re-phased; the transform does not run again.
    model_.SetPhase({ph0->value() / static_cast<double>(kPhaseSteps), ph1->value() / static_cast<double>(kPhaseSteps)});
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
        const double zero = model_.AutoPhaseZero();
        ph0->setValue(static_cast<int>(std::lround(zero * kPhaseSteps)));
        if (View() == InspectView::Spectrum && !plot_->Traces().empty()) {
            FitY(plot_->Traces(), plot_->View());
            plot_->update();
        }
        statusBar()->showMessage(QStringLiteral("Automatic phase: %1").arg(DegreesText(ph0->value())), 5000);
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
    dialog.setNameFilters({QStringLiteral("Text data (*.txt *.dat *.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenFile(dialog.selectedFiles().constFirst());
}

void TInspectWindow::ExportClick(const QString& kind) {
    const QString upper = kind.toUpper();
    QFileDialog dialog(this, QStringLiteral("Export as %1").arg(upper), lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(kind);
    dialog.setNameFilters({QStringLiteral("%1 file (*.%2)").arg(upper, kind), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    lastDir_ = QFileInfo(path).absolutePath();
    bool ok = false;
    if (kind == QLatin1String("png")) ok = ExportPng(path);
    else if (kind == QLatin1String("svg")) ok = ExportSvg(path);
    else if (kind == QLatin1String("pdf")) ok = ExportPdf(path);
    else ok = ExportCsv(path);
    if (ok) statusBar()->showMessage(QStringLiteral("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
}

bool TInspectWindow::RunExport(const QString& path, const std::function<void()>& f) {
    (void)path;
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

bool TInspectWindow::ExportPng(const QString& path) {
    return RunExport(path, [&] {
        orl::ExportPng(path, plot_->size(), [this](QPainter& p, const QRect& r) { plot_->RenderTo(p, r); });
    });
}

bool TInspectWindow::ExportSvg(const QString& path) {
    return RunExport(path, [&] {
        orl::ExportSvg(path, plot_->size(), [this](QPainter& p, const QRect& r) { plot_->RenderTo(p, r); });
    });
}

bool TInspectWindow::ExportPdf(const QString& path) {
    return RunExport(path, [&] {
        orl::ExportPdf(path, plot_->size(), [this](QPainter& p, const QRect& r) { plot_->RenderTo(p, r); });
    });
}

bool TInspectWindow::ExportCsv(const QString& path) {
    return RunExport(path, [&] {
        if (model_.Empty()) throw ExportError("There are no data to export to \"" + path.toStdString() + "\"");
        if (Busy())
            throw ExportError("The data are still being read or processed; export \"" + path.toStdString() +
                              "\" when they are shown");
        if (View() == InspectView::Time) {
            model_.Update();
            ExportText(path, io::TimeDomainCsv(model_.Fid()));
        } else {
            model_.UpdateSpectrum();
            ExportText(path, io::SpectrumCsv(model_.Spectrum(), model_.CurrentPhase()));
        }
    });
}

void TInspectWindow::CopyToClipboard() {
    QApplication::clipboard()->setImage(plot_->Grab());
    statusBar()->showMessage(QStringLiteral("The view is on the clipboard."), 3000);
}

}  // namespace orl
