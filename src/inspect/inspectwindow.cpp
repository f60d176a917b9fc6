/*
 * Runs the inspect window over a list of data sets, one of them current with its settings and
 * analysis held in the window's members. A change in a panel, menu or plot reaches Refresh, which
 * updates the model at once or posts a job whose result returns through Deliver. Both ways lead to
 * ShowSeries and ShowTraces, which collect the traces, analyse the spectrum and hand the plot its
 * marks. CommitStep then compares snapshots and pushes an undo step, and under "Apply to all"
 * passes the processing on. The worker gets copies and shared constant data, and widgets are
 * touched on the window's thread.
 */
#include "inspect/inspectwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "analysis/references.h"
#include "core/numtext.h"
#include "dsp/dsperror.h"
#include "forms/appicon.h"
#include "forms/errorbox.h"
#include "forms/windowbounds.h"
#include "inspect/analysispanel.h"
#include "inspect/figuredialog.h"
#include "inspect/inspectexport.h"
#include "inspect/inspecttraces.h"
#include "inspect/jobthread.h"
#include "inspect/processingpanel.h"
#include "inspect/spectrumcsvlayout.h"
#include "inspect/storedbaseline.h"
#include "io/csvwriter.h"
#include "io/discover.h"
#include "io/open.h"

namespace orl {

namespace {

// How a data set is named: its file's name, but a Bruker experiment (a
// folder numbered as its experiment, or its fid, ser or acqus) by its
// sample's folder and number ("aspirin-1h/1"), as its bare number says little.
QString DataSetNameOf(const std::string& path) {
    // The path ".../aspirin-1h/1/fid" gives "aspirin-1h/1", while a fid in a folder that is not a
    // number stays "fid". An empty path gives an empty name, which UpdateTitle shows as a plain
    // "Inspect".
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    QString name = info.fileName();
    // The test for an empty text is needed, as all_of is true for no characters at all.
    const auto numbered = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
    };
    if (info.isDir() && numbered(name)) return QDir(info.absolutePath()).dirName() + QLatin1Char('/') + name;
    if (!info.isDir() && (name == QLatin1String("fid") || name == QLatin1String("ser") || name == QLatin1String("acqus"))) {
        QDir experiment = info.absoluteDir();
        const QString number = experiment.dirName();
        // The number is read before cdUp, which moves `experiment` itself to the sample's folder.
        if (numbered(number) && experiment.cdUp()) return experiment.dirName() + QLatin1Char('/') + number;
    }
    return name;
}

// Stored bounds made fit for the screens of this run: no larger than the
// desktop, and with the title area on a screen.
WindowBounds FitToScreens(const WindowBounds& stored) {
    // With no screen known there is nothing to fit to, so the stored bounds pass unchanged.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return stored;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    return FitUsableBounds(stored, primary->virtualGeometry(), screens);
}

// A slot's body run so that no exception leaves it: the error is reported.
template <class F>
auto GuardedSlot(F f) {
    // The callable is moved into the lambda, since the connection outlives the call that makes it.
    // It takes no arguments, so slots that need the signal's values call Guarded themselves.
    return [f = std::move(f)]() mutable { Guarded(f); };
}

// Runs f; true when it ended normally, else its error is reported (after
// `context`, a line of its own, when given).
template <class F>
bool Reported(F&& f, const char* context = nullptr) {
    // What derives from std::exception is reported and turned into false; anything else passes on
    // to the caller.
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        ReportError(context ? std::string(context) + "\n" + e.what() : std::string(e.what()));
        return false;
    }
}

// Whether a record comes from a spectrometer's file, which gives its own
// acquisition (a plain list of values does not).
bool FromSpectrometer(const io::Acquisition& record) {
    // A dwell time of 0, infinity or NaN does not count as given. A spectrum counts without one,
    // as it has no FID to time.
    return (record.dwellSeconds > 0 && std::isfinite(record.dwellSeconds)) ||
           record.domain == io::DataDomain::kFrequency;
}

// A message box's text of many lines: `heading`, then the first ten
// `lines`, then "and N more" for the rest.
std::string FirstFew(std::string heading, const std::vector<std::string>& lines) {
    // Twelve lines show the first ten and then "and 2 more"; exactly ten show no such ending.
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < lines.size() && i < kListed; ++i) heading += "\n" + lines[i];
    if (lines.size() > kListed) heading += "\nand " + std::to_string(lines.size() - kListed) + " more";
    return heading;
}

// The local paths of dropped URLs.
QStringList LocalPaths(const QMimeData* data) {
    // Web links among the URLs are left out. A drag that holds nothing else gives an empty list,
    // and dragEnterEvent then does not accept it.
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// How a path is kept in the recent list: absolute, in the native encoding.
std::string RecentKey(const QString& path) {
    // The list compares entries as plain text. Adding and removing both have to go through this
    // form, or a relative and an absolute path of one file would count as two.
    return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
}

// The values are compared by pointer, not by content, so the test stays cheap for large data. The
// phase and the magnitude choice are not compared: a change in these alone does not restart a
// running job.
bool SameJob(const InspectModel::Job& a, const InspectModel::Job& b) {
    return a.values == b.values && a.source == b.source && a.pairs == b.pairs && a.dwell == b.dwell &&
           a.params == b.params && a.buildTime == b.buildTime &&
           a.buildSpectrum == b.buildSpectrum;
}

}  // namespace

// One data set of the list: its data and everything the window does to it.
// The current one's panel settings, analysis and undo baseline live in the
// window's controls and members while it is current.
struct TInspectWindow::DataSet {
    // The window's model_ points to this object. It sits behind a pointer, so a growing list of
    // data sets does not move it.
    std::unique_ptr<InspectModel> model = std::make_unique<InspectModel>();
    // The panel, analysis, committed snapshot and last phase are filled by StoreCurrent and read
    // back by LoadCurrent. For the current data set they may be out of date, so readers use
    // DataSetPanel and DataSetAnalysis.
    PanelSettings panel;
    AnalysisState analysis;
    // The stack is made with the window as its Qt parent, yet deleted with the data set. Its
    // deletion takes it off the parent's child list, so the window does not delete it a second
    // time.
    QUndoStack* undo = nullptr;
    Snapshot committed;
    dsp::Phase lastPhase;
    // The name shown (the file's unless edited) and the source it is for.
    QString name;
    // UpdateTitle compares this with the model's source. A name the user edited therefore lasts
    // through new processing and gives way when other data arrive.
    std::string source;
    QColor colour;
    bool visible = true;
    // A sample is drawn at value * scale + offset. Both act on the drawing and the marks, not on
    // the model's data, and they are no part of an undo snapshot.
    double scale = 1.0;
    double offset = 0.0;
    DataSet() = default;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;
    ~DataSet() { delete undo; }
};

namespace {

// The data sets' colours, the first that of a single data set's trace.
QColor DataSetColourFor(std::size_t n) {
    static const QColor colours[] = {
        TraceColour(0),      QColor(200, 30, 30), QColor(20, 140, 40), QColor(150, 60, 190),
        QColor(230, 130, 0), QColor(0, 150, 160), QColor(120, 80, 40), QColor(220, 60, 150),
        QColor(90, 90, 90),  QColor(130, 150, 0)};
    // The colours repeat from the start: the eleventh data set has the first one's colour again.
    return colours[n % std::size(colours)];
}

// Reading at once, whatever the size: the data sets opened before the last
// of several, and those of a session.
class AllAtOnce {
public:
    // The old limits are copied before the body raises them, and the destructor puts them back on
    // every way out of the scope, a failed reading included.
    AllAtOnce(std::size_t& points, qint64& bytes, bool on)
        : points_(points), bytes_(bytes), oldPoints_(points), oldBytes_(bytes) {
        if (!on) return;
        // OpenFile, ShowRecord and Refresh send work to the worker when a size reaches the limit.
        // With the largest value of the type no real size does, so the reading is finished when
        // the call returns.
        points = std::numeric_limits<std::size_t>::max();
        bytes = std::numeric_limits<qint64>::max();
    }
    ~AllAtOnce() {
        points_ = oldPoints_;
        bytes_ = oldBytes_;
    }
    AllAtOnce(const AllAtOnce&) = delete;
    AllAtOnce& operator=(const AllAtOnce&) = delete;

private:
    std::size_t& points_;
    qint64& bytes_;
    std::size_t oldPoints_;
    qint64 oldBytes_;
};

}  // namespace

// One job on the worker thread: the flag that stops it and how far it got
// (in thousandths).
struct TInspectWindow::JobState {
    // These two are the fields that cross threads while the job runs: the window sets the cancel
    // flag, the worker stores the progress. The job and the path are set before the job is posted
    // and then just read.
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    InspectModel::Job job;
    QString path;
};

// What a job hands back.
struct TInspectWindow::Outcome {
    // Deliver compares this with running_, to tell a result of the present job from one of a job
    // given up.
    std::shared_ptr<JobState> state;
    // Filled when RunJob returned normally. After a cancel or an error it stays empty, so Deliver
    // checks those two before it uses the result.
    std::optional<InspectModel::Result> result;
    bool cancelled = false;
    std::string error;
};

// The order of building matters. The panel comes before the first data set, which copies its
// settings, the undo group before the menus, which take their undo actions from it, and the menus
// before the stored settings, which tick the view's action. The signals are connected after the
// settings are applied, so restoring them neither recomputes nor leaves an undo step.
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
    // The panel has no horizontal scroll bar, so the area must be at least as wide as the panel
    // asks for, or its right edge would be out of reach.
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
    undoGroup_ = new QUndoGroup(this);
    // There is at least one data set at all times, an empty one at first. Much of the code indexes
    // sets_ with current_ without a check and relies on this; CloseDataSet replaces the last one
    // instead of removing it.
    sets_.push_back(NewDataSet());
    model_ = sets_.front()->model.get();
    undo_ = sets_.front()->undo;
    undoGroup_->setActiveStack(undo_);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 6);
    row->addLayout(plotColumn, 1);
    row->addWidget(side);
    setCentralWidget(central);

    BuildStatusBar();
    BuildMenus();
    BuildDataSetDock();
    worker_ = std::make_unique<JobThread>();

    InspectSettings settings;
    // When the settings cannot be read the error is reported, and the window opens with the
    // defaults of `settings`.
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
    RebuildDataSetList();
}

TInspectWindow::~TInspectWindow() {
    // The flag is set first, so that a running job can stop at its next check. The worker goes
    // while the window's members still exist, because the job's closure holds a pointer to this
    // window.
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
    // The range matches JobState's count in thousandths, so the timer can hand the number over
    // unscaled.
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
    // Escape belongs to an action that SetBusy enables just while work runs. At other times the
    // key stays free for whatever else uses it.
    cancelAction_ = new QAction(QStringLiteral("Cancel"), this);
    cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelAction_->setShortcutContext(Qt::WindowShortcut);
    cancelAction_->setEnabled(false);
    addAction(cancelAction_);
    connect(cancelAction_, &QAction::triggered, this, GuardedSlot([this] { CancelWork(); }));
    // The worker touches no widget; it stores a number, and this timer reads it ten times a second
    // while SetBusy keeps it running.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, GuardedSlot([this] {
                if (running_) progress_->setValue(running_->permille.load());
            }));
}

void TInspectWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open =
        file->addAction(QStringLiteral("&Open…"), this, GuardedSlot([this] { OpenClick(); }));
    open->setShortcut(QKeySequence::Open);
    QAction* add = file->addAction(QStringLiteral("&Add Data Sets…"), this,
                                   GuardedSlot([this] { AddClick(); }));
    add->setObjectName(QStringLiteral("addDataSetAction"));
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    QAction* openAll = file->addAction(QStringLiteral("Open All &Under Folder…"), this,
                                       GuardedSlot([this] { OpenAllUnderClick(); }));
    openAll->setObjectName(QStringLiteral("openAllUnderAction"));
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
        // The separator is captured by value, so each entry keeps its own. The action group lets
        // one entry be ticked at a time, at first the one textLayout_ holds.
        QAction* a = textAs->addAction(name, this, GuardedSlot([this, sep] { ReadTextAs(sep); }));
        a->setCheckable(true);
        a->setChecked(sep == textLayout_.separator);
        textGroup->addAction(a);
    }
    file->addSeparator();
    QAction* openSession = file->addAction(QStringLiteral("Open Sess&ion…"), this,
                                           GuardedSlot([this] { SessionClick(false); }));
    openSession->setObjectName(QStringLiteral("openSessionAction"));
    QAction* saveSession = file->addAction(QStringLiteral("Save Sessio&n…"), this,
                                           GuardedSlot([this] { SessionClick(true); }));
    saveSession->setObjectName(QStringLiteral("saveSessionAction"));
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
        // The entry keeps the suffix, not the kind itself; ExportClick and Export look the kind up
        // by it.
        file->addAction(QString::fromUtf8(kind.menuText), this, GuardedSlot([this, suffix] { ExportClick(suffix); }));
    }
    QAction* figure = file->addAction(QStringLiteral("Export Fi&gure…"), this,
                                      GuardedSlot([this] { ExportFigureClick(); }));
    figure->setObjectName(QStringLiteral("exportFigure"));
    figure->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"), this, GuardedSlot([this] { this->close(); }));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Undo and redo come from the group and follow its active stack. Switching data sets therefore
    // takes no more than setActiveStack in LoadCurrent.
    QAction* undoAction = undoGroup_->createUndoAction(this, QStringLiteral("&Undo"));
    undoAction->setObjectName(QStringLiteral("undoAction"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undoGroup_->createRedoAction(this, QStringLiteral("&Redo"));
    redoAction->setObjectName(QStringLiteral("redoAction"));
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undoAction);
    edit->addAction(redoAction);
    edit->addSeparator();
    QAction* copy = edit->addAction(QStringLiteral("&Copy view as image"), this, GuardedSlot([this] { CopyToClipboard(); }));
    copy->setShortcut(QKeySequence::Copy);
    QAction* copyFigure = edit->addAction(QStringLiteral("Copy &Figure"), this,
                                          GuardedSlot([this] { CopyFigure(); }));
    copyFigure->setObjectName(QStringLiteral("copyFigure"));
    copyFigure->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    auto* group = new QActionGroup(this);
    // The slots hang on the action's triggered signal, which setChecked does not emit. ViewChanged
    // can thus tick the matching entry without starting another change of view.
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
    view->addSeparator();
    // Qt flips a checkable action before it emits triggered, so the slot reads the new state from
    // the action.
    stackedAction_ =
        view->addAction(QStringLiteral("St&acked"), this,
                        GuardedSlot([this] { SetStacked(stackedAction_->isChecked()); }));
    stackedAction_->setObjectName(QStringLiteral("stackedAction"));
    stackedAction_->setCheckable(true);
    differenceAction_ =
        view->addAction(QStringLiteral("&Difference"), this,
                        GuardedSlot([this] { SetDifference(differenceAction_->isChecked()); }));
    differenceAction_->setObjectName(QStringLiteral("differenceAction"));
    differenceAction_->setCheckable(true);
    QAction* previous =
        view->addAction(QStringLiteral("&Previous Data Set"), this, GuardedSlot([this] {
                            if (current_ > 0) SetCurrentDataSet(current_ - 1);
                        }));
    previous->setObjectName(QStringLiteral("previousDataSetAction"));
    previous->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    QAction* next = view->addAction(QStringLiteral("&Next Data Set"), this, GuardedSlot([this] {
                                        if (current_ + 1 < DataSetCount())
                                            SetCurrentDataSet(current_ + 1);
                                    }));
    next->setObjectName(QStringLiteral("nextDataSetAction"));
    next->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));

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
                                            // The panel's tool choice and the plot's are two
                                            // states, so both are told. When the tool is chosen in
                                            // the panel, its toolChosen signal sets the plot's.
                                            analysisPanel_->SetTool(tool);
                                            plot_->SetTool(tool);
                                        }));
        a->setShortcut(QKeySequence(t.key));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    analyse->addSeparator();
    QAction* ref = analyse->addAction(QStringLiteral("Set &Reference…"), this, GuardedSlot([this] { ReferenceClick(); }));
    ref->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    analyse->addAction(QStringLiteral("Reference &Automatically"), this,
                       GuardedSlot([this] { ReferenceAutomatically(); }));
    analyse->addAction(QStringLiteral("&Clear Integrals"), this, GuardedSlot([this] {
                           AnalysisState a = analysis_;
                           // Assigning an empty value clears the regions and the normalisation
                           // with them. The whole is one undo step.
                           a.settings.integrals = {};
                           SetAnalysis(a, QStringLiteral("Clear integrals"));
                       }));
    analyse->addSeparator();
    analyse->addAction(QStringLiteral("Export Pea&ks as CSV…"), this, GuardedSlot([this] { ExportTableClick(true); }));
    analyse->addAction(QStringLiteral("Export In&tegrals as CSV…"), this,
                       GuardedSlot([this] { ExportTableClick(false); }));
}

// Each signal of the panel stands for a different amount of work: another FID refits both views,
// another spectrum refits the spectrum view, a display change keeps the zoom, and a phase change
// turns the kept spectrum. Each slot shows the change first and commits the undo step after it.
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
                // Switching between the real part and the magnitude changes the heights, so y is
                // fitted and x keeps its zoom. No step is committed, as this choice is left out of
                // the snapshots.
                Refresh(false);
                if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
                plot_->update();
            }));
    // The picture follows the sliders while they are dragged.
    connect(panel_, &ProcessingPanel::phaseChanged, this, GuardedSlot([this] {
                PhaseChanged(true);
                // The merge key 1 lets the many changes of one slider drag join into a single undo
                // step.
                CommitStep(QStringLiteral("Phase"), 1);
            }));
    connect(panel_, &ProcessingPanel::autoPhaseRequested, this,
            GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kZero); }));
    connect(panel_, &ProcessingPanel::fullAutoPhaseRequested, this,
            GuardedSlot([this] { DoAutoPhase(AutoPhaseKind::kBoth); }));
    connect(panel_, &ProcessingPanel::processStoredRequested, this, GuardedSlot([this] { ProcessAsStored(); }));
}

// Applies the stored state before the panel's and tabs' signals are connected. What their slots
// would do, such as giving the model its phase, has to be done here by hand.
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
    model_->SetPhase(panel_->Settings().phase);
    if (s.view == InspectView::Spectrum) {
        tabs_->setCurrentIndex(1);
        spectrumAction_->setChecked(true);
    }
}

// The position includes the window frame and the size does not. This matches the move and resize
// calls in ApplySettings, so a window stored and restored does not creep.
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
    // The tab bar's index is the one record of the view. SetView changes the tab, and ViewChanged
    // follows from its signal.
    return tabs_->currentIndex() == 1 ? InspectView::Spectrum : InspectView::Time;
}

void TInspectWindow::SetView(InspectView view) { tabs_->setCurrentIndex(view == InspectView::Spectrum ? 1 : 0); }

void TInspectWindow::ViewChanged() {
    (View() == InspectView::Time ? timeAction_ : spectrumAction_)->setChecked(true);
    // The plot holds the ranges of the view on show and otherView_ those of the hidden one, so
    // each view gets its own zoom back.
    std::swap(plot_->View(), otherView_);
    // A reference belongs to the view it was set in.
    plot_->SetReference(-1);
    // The flag is read before it is set. It tells whether the view now coming up has been fitted
    // since its data changed; afterwards it speaks for the view just left, which has been on show.
    const bool fitted = otherViewFitted_;
    otherViewFitted_ = true;
    Refresh(!fitted);
}

QString TInspectWindow::Readout() const { return readout_->text(); }

void TInspectWindow::ShowValues(const double* values, int count, double dwellSeconds, const std::string& name) {
    io::Acquisition record;
    // A negative count is taken as 0, which gives an empty data set.
    record.values.assign(values, values + (count > 0 ? count : 0));
    record.dwellSeconds = dwellSeconds;
    record.sourcePath = name;
    ShowAcquisition(std::move(record));
}

// Data handed over by the program do not count as opened: the panel's processing stays, and no
// automatic phase or baseline is run.
void TInspectWindow::ShowAcquisition(io::Acquisition record) { ShowRecord(std::move(record), false); }

// Sets the panel and the views up for a record. It returns true when the record was opened from a
// spectrometer's file and got the opening processing; the caller then runs the automatic phase and
// baseline, once the model has the data.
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
        // With the signal blocked ViewChanged does not run, so its exchange of the two views'
        // ranges is done here.
        std::swap(plot_->View(), otherView_);
        otherViewFitted_ = false;
    }
    // A plain list of values, or a data set that is merely made current again, keeps the
    // processing the panel shows.
    if (!opened || !FromSpectrometer(record)) return false;
    PanelSettings s = panel_->Settings();
    s.processing = OpeningProcessing(record);
    s.removeGroupDelay = true;
    s.phase = {};
    panel_->SetSettings(s);
    return true;
}

void TInspectWindow::ShowRecord(io::Acquisition record, bool opened) {
    const bool autoPhase = TakeDataSet(record, record.values.size(), opened);
    // Read out now, because the record is moved away below on both ways.
    const double dwellSeconds = record.dwellSeconds;
    // The ppm axis divides by the frequency of 0 ppm.
    const double mhzValue = io::ReferenceMHz(record);
    if (record.values.size() >= backgroundPoints_) {
        // The model takes them once the worker has made their FID.
        pendingValues_ = std::make_shared<const std::vector<double>>(std::move(record.values));
        // A moved-from vector may hold anything, so it is emptied explicitly. The values travel in
        // their own shared block, and the record beside them carries none.
        record.values = {};
        pendingRecord_ = std::make_shared<const io::Acquisition>(std::move(record));
        pendingPath_.clear();
    } else {
        // A running job would deliver for the data being replaced, so it is dropped before the
        // model changes.
        DropWork();
        ClearPending();
        model_->SetAcquisition(std::move(record));
    }
    // The fields are filled before Refresh, which reads the dwell time and frequency from the
    // panel.
    FieldsFromRecord(dwellSeconds, mhzValue);
    otherViewFitted_ = false;
    if (!pendingValues_) ResetAnalysis(false, autoPhase);
    if (pendingValues_) {
        // Marks the job as one that brings other data. Deliver then resets the analysis, the title
        // and the undo stack, which the other branch does here.
        pendingNewData_ = true;
        Refresh(true);
    } else {
        plot_->SetReference(-1);
        Refresh(true);
        UpdateTitle();
    }
    if (autoPhase) {
        // For a large data set the job still runs at this point, and DoAutoPhase just notes the
        // wish for Deliver. The baseline message likewise waits until a spectrum has been
        // analysed.
        DoAutoPhase(AutoPhaseKind::kBoth);
        tellBaseline_ = true;
        ShowOpeningBaseline();
    }
    // Opening is no step to undo; the automatic phase and baseline belong to it.
    if (!pendingValues_) ResetUndo();
}

// A value the record does not give leaves the field as it was, so a frequency typed for plain text
// data lasts when the next text file is opened.
void TInspectWindow::FieldsFromRecord(double dwellSeconds, double mhzValue) {
    PanelSettings s = panel_->Settings();
    if (dwellSeconds > 0 && std::isfinite(dwellSeconds)) s.dwellSeconds = dwellSeconds;
    if (mhzValue > 0 && std::isfinite(mhzValue)) s.mhz = mhzValue;
    panel_->SetSettings(s);
}

bool TInspectWindow::OpenFile(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    const QFileInfo info(path);
    // Folders and smaller files are read at once. For a large file true means that the reading has
    // begun; whether it succeeds shows in Deliver.
    if (info.isFile() && info.size() >= backgroundBytes_) {
        // Values waiting from an earlier call are given up, as one data set at most may wait.
        // Refresh looks at the path first and would pass them over.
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
        // A path that cannot be opened leaves the recent list, so the menu does not offer it
        // again.
        recent_ = WithoutRecent(recent_, RecentKey(path));
        RebuildRecentMenu();
        // While several files are opened the messages are gathered for one box at the end.
        // Otherwise each failure shows its own.
        if (quietErrors_)
            quietErrors_->push_back(e.what());
        else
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
    // A single path replaces the current data set. Several go into the list, and true then means
    // that at least one of them opened.
    if (paths.size() == 1) return OpenFile(paths.constFirst());
    return OpenSeveral(paths, false) > 0;
}

int TInspectWindow::AddPaths(const QStringList& paths) { return OpenSeveral(paths, true); }

int TInspectWindow::OpenSeveral(const QStringList& paths, bool add) {
    if (paths.isEmpty()) return 0;
    std::vector<std::string> failed;
    int opened = 0;
    {
        // OpenFile adds its messages to this local list. The guard clears the pointer on every way
        // out, or it would outlive the list it points to.
        quietErrors_ = &failed;
        struct Done {
            std::vector<std::string>*& p;
            ~Done() { p = nullptr; }
        } done{quietErrors_};
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // All but the last, which becomes the current one, are read at once.
            const AllAtOnce now(backgroundPoints_, backgroundBytes_, i + 1 < paths.size());
            // The first data set fills the empty one that a new window holds, so no empty row is
            // left. With `add` a new row is made in any case, and after a first success the others
            // get rows of their own.
            const bool intoCurrent =
                !add && opened == 0 && model_->Empty() && !Busy() && DataSetCount() == 1;
            if (intoCurrent ? OpenFile(paths[i]) : AddDataSet(paths[i])) ++opened;
        }
    }
    if (!failed.empty())
        ReportError(FirstFew("Not opened: " + std::to_string(failed.size()) + " of " + std::to_string(paths.size()) + ":",
                             failed));
    statusBar()->showMessage(
        QStringLiteral("Opened %1 of %2 data sets.").arg(opened).arg(paths.size()), 8000);
    return opened;
}

void TInspectWindow::SetBackgroundThreshold(std::size_t points, qint64 fileBytes) {
    backgroundPoints_ = points;
    backgroundBytes_ = fileBytes;
}

bool TInspectWindow::Busy() const { return running_ != nullptr; }

void TInspectWindow::Refresh(bool refit) {
    // Setting controls below can bring a signal back into this method. The inner call returns at
    // once, and the guard object clears the flag on every way out.
    if (updating_) return;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    const PanelSettings s = panel_->Settings();
    // In the time view the spectrum is not made, to save its transform, unless DoAutoPhase asks
    // for it through wantSpectrum_. The request holds for one call.
    const bool spectrum = View() == InspectView::Spectrum || wantSpectrum_;
    wantSpectrum_ = false;
    // The spectrum's magnitude is made with it when it is to be shown.
    const bool magnitude = View() == InspectView::Spectrum && s.magnitude;

    // What it takes to show the panel's choice.
    bool background = false;
    InspectModel::Job job;
    try {
        // Of a file not yet read neither the values nor their number is known, so no plan can be
        // made from them. The job carries the panel's choices, and the worker adds the values
        // after reading.
        if (!pendingPath_.isEmpty()) {
            job.pairs = s.pairs;
            job.dwell = s.dwellSeconds;
            job.params = s.processing;
            job.phase = model_->CurrentPhase();
            job.magnitude = magnitude;
            job.buildTime = true;
            job.buildSpectrum = spectrum;
            background = true;
        } else if (pendingValues_ || !model_->Empty()) {
            job = model_->PlanJob(pendingValues_, pendingRecord_, s.pairs, s.dwellSeconds, s.processing, spectrum);
            job.magnitude = magnitude;
            const std::size_t points = job.valueCount;
            // Values that wait go to the worker in any case. Otherwise there must be something to
            // make, and the data or the transform must reach the limit: zero filling can send a
            // data set to the worker that is itself below the limit.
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
        // The wish to refit is collected until the job delivers. A later Refresh(false), say from
        // a display change, must not cancel the refit an earlier call asked for.
        pendingRefit_ = pendingRefit_ || refit;
        // The same work already running: only the picture changes.
        if (!running_ || running_->path != pendingPath_ || !SameJob(running_->job, job)) StartJob(job, pendingPath_);
        // What the model still has is shown while the job runs, so display choices take effect at
        // once.
        ShowSeries(false);
        UpdateSummary();
        return;
    }
    // Work that the panel no longer asks for.
    if (running_) DropWork();

    // The model gets all the choices before anything is computed, so the FID and the spectrum are
    // made once, with the complete set.
    model_->SetPairs(s.pairs);
    model_->SetDwell(s.dwellSeconds);
    model_->SetProcessing(s.processing);
    try {
        if (!model_->Empty()) {
            model_->Update();
            if (spectrum) model_->UpdateSpectrum();
        }
        ShowSeries(refit);
    } catch (const std::exception& e) {
        // The traces on show may view arrays that the failed update has changed, so the plot is
        // emptied.
        plot_->SetTraces({}, true);
        ReportError(std::string("The data cannot be shown.\n") + e.what());
    }
    UpdateSummary();
}

void TInspectWindow::StartJob(InspectModel::Job job, const QString& path) {
    // One job counts at a time: the earlier one is told to stop, and its result will go unseen.
    DropWork();
    auto state = std::make_shared<JobState>();
    state->job = std::move(job);
    state->path = path;
    // From here on the window is busy. The worker shares the same state object, which lives as
    // long as either side holds it.
    running_ = state;
    const std::uint64_t generation = ++generation_;
    // The hook and the text layout are copied here, since the window may change its members while
    // the job runs.
    const auto hook = workerHook;
    const io::TextLayout layout = textLayout_;
    worker_->Post([this, state, generation, hook, layout] {
        if (hook) hook(WorkerPoint::BeforeStart);
        auto outcome = std::make_shared<Outcome>();
        outcome->state = state;
        try {
            dsp::WorkControl control;
            control.cancel = &state->cancel;
            // A fraction of 0.25 is stored as 250, which the status bar's timer picks up.
            control.progress = [state](double f) { state->permille.store(static_cast<int>(f * 1000)); };
            // The job is copied, because reading a file fills in values the window's side does not
            // know. The shared original stays as SameJob compares it.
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
                // Reading had the first 0.6 of the progress, and the computing gets the rest, so
                // the bar does not start over.
                control = control.Part(0.6, 1.0);
            }
            // One processor a job: its FFT memory goes with the job.
            dsp::SpectrumProcessor processor;
            outcome->result = InspectModel::RunJob(job, processor, control);
        } catch (const dsp::Cancelled&) {
            // A cancel is told apart from an error here, so Deliver can show a short message
            // instead of an error box.
            outcome->cancelled = true;
        } catch (...) {
            // Nothing may leave a job on the worker thread, so every other exception becomes a
            // text for Deliver.
            outcome->error = ExceptionMessage(std::current_exception());
        }
        if (hook) hook(WorkerPoint::BeforeDelivery);
        // The call is queued to the window's thread, where the model and the widgets may be
        // touched. With the window as its context, Qt drops the call if the window is gone by
        // then.
        QMetaObject::invokeMethod(
            this, [this, generation, outcome] { Deliver(generation, *outcome); }, Qt::QueuedConnection);
    });
    // Deliver is queued to this same thread and cannot run before this line. The busy state is
    // thus set before the result can clear it.
    SetBusy(true, path.isEmpty() ? QStringLiteral("Computing…")
                                 : QStringLiteral("Reading %1…").arg(QFileInfo(path).fileName()));
}

void TInspectWindow::Deliver(std::uint64_t generation, Outcome& outcome) {
    // A result that newer work superseded (or a cancel dropped) goes unseen.
    if (generation != generation_ || outcome.state != running_) {
        // The signal is sent for a dropped job too, so each outcome that arrives is answered by
        // one.
        emit workFinished(false);
        return;
    }
    Guarded([&] {
        // The window stops being busy first, as the automatic phase and the redrawing below hold
        // back while a job runs.
        running_.reset();
        SetBusy(false, {});
        // The pending state is copied and then cleared before anything else happens. A Refresh
        // further down would otherwise see the path still waiting and read the file again.
        const bool reading = !pendingPath_.isEmpty();
        const bool newData = pendingNewData_;
        const bool refit = pendingRefit_;
        AutoPhaseKind autoPhase = pendingAutoPhase_;
        const QString path = pendingPath_;
        ClearPending();
        if (outcome.cancelled) {
            // The model has not been touched, so the panel goes back to the settings of the data
            // still on show.
            ControlsFromModel();
            statusBar()->showMessage(QStringLiteral("Cancelled; the data shown are unchanged."), 5000);
            emit workFinished(false);
            return;
        }
        if (!outcome.error.empty()) {
            if (reading) {
                // The same as for a file read at once: a path that fails leaves the recent list,
                // and the data shown before stay.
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
        // Here the model takes the new arrays. Cancelled and failed jobs have returned above, so
        // the model holds either the old state or the complete new one.
        model_->Commit(std::move(*outcome.result));
        if (newData) {
            if (reading) {
                lastDir_ = QFileInfo(QFile::decodeName(QByteArray::fromStdString(model_->Source()))).absolutePath();
                FieldsFromRecord(model_->Record().dwellSeconds, io::ReferenceMHz(model_->Record()));
                AddRecent(path);
            }
            const bool opening = TakeDataSet(model_->Record(), model_->ValueCount(), reading);
            // A spectrometer's data set gets the full automatic phase, whatever was asked for
            // while it was being read.
            if (opening) autoPhase = AutoPhaseKind::kBoth;
            ResetAnalysis(false, opening);
            plot_->SetReference(-1);
            UpdateTitle();
        }
        // The data set's own processing may ask for another spectrum.
        if (newData && panel_->Settings().processing != model_->Processing()) Refresh(refit);
        else ShowSeries(refit);
        UpdateSummary();
        if (autoPhase != AutoPhaseKind::kNone) {
            // If the Refresh above has started another job, this just notes the kind, and that
            // job's delivery runs the phase.
            DoAutoPhase(autoPhase);
            if (newData) {
                tellBaseline_ = true;
                ShowOpeningBaseline();
            }
        }
        if (newData) ResetUndo();
        emit workFinished(true);
    });
}

// Two means are needed: the flag makes the job end early, and the new generation makes Deliver
// pass over a result that was already queued when the flag was set.
void TInspectWindow::DropWork() {
    if (!running_) return;
    running_->cancel = true;
    running_.reset();
    ++generation_;
    SetBusy(false, {});
}

// Goes further than DropWork: the waiting file or values are forgotten too, and the controls
// return to the settings of the data on show.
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

// These members describe one waiting data set and what is to follow it, so they are cleared
// together.
void TInspectWindow::ClearPending() {
    pendingPath_.clear();
    pendingValues_.reset();
    pendingRecord_.reset();
    pendingNewData_ = pendingRefit_ = false;
    pendingAutoPhase_ = AutoPhaseKind::kNone;
}

void TInspectWindow::SetBusy(bool busy, const QString& what) {
    // The bar is set back before it appears, so a new job does not start with the last one's
    // progress. The message has no time limit and stays until the work ends.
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
    // An empty model has no settings of its own, so the panel's choices stay. The phase is not
    // taken back, as it reaches the model at once and waits for no job.
    if (model_->Empty()) return;
    PanelSettings s = panel_->Settings();
    s.pairs = model_->Pairs();
    s.dwellSeconds = model_->Dwell();
    s.processing = model_->Processing();
    panel_->SetSettings(s);
    ShowSeries(false);
    UpdateSummary();
}

void TInspectWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After a close the FID and the spectrum are made again.
    if (!event->spontaneous() && !model_->Empty() && model_->FidDirty()) Guarded([this] { Refresh(false); });
}

void TInspectWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Closed (not minimised): nothing is shown, so nothing is kept but the
    // values.
    if (event->spontaneous()) return;
    DropWork();
    ClearPending();
    // The traces view the model's arrays, so the plot lets go of them before the models release
    // them. This goes for every data set, not just the current one.
    plot_->SetTraces({}, false);
    for (const auto& set : sets_) set->model->ReleaseDerived();
}

TraceList TInspectWindow::ShownTraces() const {
    const PanelSettings s = panel_->Settings();
    if (View() == InspectView::Time) {
        // Arrays not yet made, or out of date while a job runs, give no traces at all rather than
        // old ones under new settings.
        if (model_->Empty() || model_->FidDirty()) return {};
        TraceList traces = TimeTraces(model_->TimeArrays(), s.showRe, s.showIm, s.showAbs);
        // The window over the FID, while its box is on (and it can be made).
        if (s.showWindow && !model_->WindowCurve().empty())
            traces.push_back(WindowTrace(model_->TimeArrays(), model_->WindowCurve()));
        return traces;
    }
    if (model_->Empty() || model_->SpectrumDirty()) return {};
    // The spectrum view shows one of the two: the magnitude when it is chosen, else the real part.
    return SpectrumTraces(model_->SpectrumArrays(), !s.magnitude, s.magnitude);
}

// The order here is fixed. The model first learns what to keep, the old marks go before the
// analysis overwrites their arrays, and the analysis sees the current trace before other data sets
// join it. With `reanalyse` false the last result is used again, which suits a changed selection,
// colour or scale.
void TInspectWindow::ShowTraces(bool refit, bool reanalyse) {
    TraceList traces;
    try {
        // The spectrum's magnitude is kept while it is shown, and only then.
        model_->SetSpectrumMagnitudeWanted(View() == InspectView::Spectrum &&
                                          panel_->Settings().magnitude);
        // So is the window over the FID in the time view.
        model_->SetWindowCurveWanted(View() == InspectView::Time && panel_->Settings().showWindow);
        traces = ShownTraces();
    } catch (...) {
        // The traces shown may view arrays the model has let go of.
        plot_->SetOverlay({});
        plot_->SetTraces({}, true);
        throw;
    }
    // The marks view the analysis' arrays, which the next analysis replaces.
    plot_->SetOverlay({});
    Overlay overlay = AnalyseShown(traces, reanalyse);
    // Other data sets join the real part alone; the magnitude is shown for the current one by
    // itself.
    if (View() == InspectView::Spectrum && !panel_->Settings().magnitude) AddOtherTraces(traces);
    // The marks follow the current data set's scale and offset (stacking
    // included), as its trace does.
    if (!traces.empty() && (traces.front().yScale != 1.0 || traces.front().yOffset != 0.0)) {
        // With a scale of 2 and an offset of 10, a peak at 5 is drawn at 20 and gets its mark
        // there.
        const double scale = traces.front().yScale, offset = traces.front().yOffset;
        for (PeakMark& m : overlay.peaks) m.y = m.y * scale + offset;
        if (!overlay.baseline.empty()) {
            // The scaled baseline goes into a member and not into result_, whose numbers stay as
            // measured. The overlay views the array, so it has to last beyond this call.
            scaledBaseline_.resize(overlay.baseline.size());
            for (std::size_t i = 0; i < scaledBaseline_.size(); ++i)
                scaledBaseline_[i] = overlay.baseline[i] * scale + offset;
            overlay.baseline = scaledBaseline_;
        }
    }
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
        // The axis kind follows the unit chosen in the panel. Without a frequency the ppm choice
        // stays set, and the message below tells the user what is missing.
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
        s.phase.zeroDeg == lastPhase_.zeroDeg && model_->Dwell() > 0) {
        // The spectral width is one over the dwell time: 0.0001 s gives 10000 Hz. With the pivot
        // at 2500 Hz, a first order moved from 0 to 40 degrees would add 10 degrees there, so the
        // zero order is lowered by 10. A change that touches both orders at once is left as it is.
        const double sw = 1.0 / model_->Dwell();
        s.phase.zeroDeg = WrappedPhase(s.phase.zeroDeg - (s.phase.firstDeg - lastPhase_.firstDeg) * *analysis_.pivotHz / sw);
        panel_->SetSettings(s);
        // Read back, so that the model and lastPhase_ get what the controls hold.
        s = panel_->Settings();
    }
    // This keeps the corrected phase, so the next move of the slider is measured from here and not
    // corrected twice.
    lastPhase_ = s.phase;
    // Only the kept spectrum is re-phased; the transform does not run again.
    model_->SetPhase(s.phase);
    // The spectrum's arrays may have been made anew.
    ShowTraces(false);
}

// Finds the phase when the spectrum is there, and otherwise arranges to be called again. While a
// job runs the kind is noted in pendingAutoPhase_, and Deliver makes the call.
void TInspectWindow::DoAutoPhase(AutoPhaseKind kind) {
    if (kind == AutoPhaseKind::kNone) return;
    if (model_->Empty()) {
        statusBar()->showMessage(QStringLiteral("No data to phase."), 5000);
        return;
    }
    if (Busy()) {
        // After the work that runs now, on what it makes.
        pendingAutoPhase_ = kind;
        return;
    }
    if (model_->SpectrumDirty()) {
        // The spectrum is made first; a large one on the worker thread.
        wantSpectrum_ = true;
        // Noted before Refresh, since that may start a job. If the spectrum was made at once the
        // note is taken back, or a later job would phase the data set unasked.
        pendingAutoPhase_ = kind;
        Refresh(false);
        if (Busy()) return;
        pendingAutoPhase_ = AutoPhaseKind::kNone;
        if (model_->SpectrumDirty()) return;  // the error has been reported
    }
    try {
        PanelSettings s = panel_->Settings();
        const dsp::Phase before = s.phase;
        if (kind == AutoPhaseKind::kBoth) {
            // As the data set opens, and as orlinde-batch --process auto.
            model_->UpdateSpectrum();
            s.phase = OpeningPhase(model_->Spectrum());
        } else {
            s.phase.zeroDeg = model_->AutoPhaseZero();
        }
        panel_->SetSettings(s);
        const dsp::Phase found = panel_->Settings().phase;
        // A phase equal to the one shown needs no redrawing, and the undo step below finds nothing
        // changed either.
        if (found.zeroDeg != before.zeroDeg || found.firstDeg != before.firstDeg)
            Guarded([this] { PhaseChanged(); });
        // Phasing changes the heights, so y is fitted again, while the zoom along x stays.
        if (View() == InspectView::Spectrum && !plot_->Traces().empty()) {
            FitY(plot_->Traces(), plot_->View());
            plot_->update();
        }
        // Under "Apply to all" every data set gets its own automatic phase.
        autoPhasingAll_ = kind;
        struct Reset {
            AutoPhaseKind& kind;
            ~Reset() { kind = AutoPhaseKind::kNone; }
        } reset{autoPhasingAll_};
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
    if (model_->Empty() || !model_->Record().stored) {
        statusBar()->showMessage(QStringLiteral("The data set records no processing of its own."), 5000);
        return;
    }
    const io::StoredProcessing& stored = *model_->Record().stored;
    PanelSettings s = panel_->Settings();
    // The delay belongs to the data set and not to the stored parameters, which replace the whole
    // structure on the next line. It is saved here and put back.
    const double delay = s.processing.groupDelayPoints;
    s.processing = stored.params;
    // The stored phase is the one left after the delay is removed.
    s.processing.groupDelayPoints = delay;
    s.removeGroupDelay = true;
    s.phase = stored.phase;
    panel_->SetSettings(s);
    // The instrument's baseline correction, when its processing ran one (its
    // range is in ppm: on a ppm axis only); else none, as the instrument
    // left it (orlinde-batch --process stored too).
    if (const auto baseline = StoredBaselineSettings(stored);
        baseline && model_->Record().spectrometerMHz > 0.0) {
        analysis_.settings.baseline = *baseline;
    } else {
        analysis_.settings.baseline.method = analysis::BaselineMethod::kNone;
    }
    analysisPanel_->SetState(analysis_.settings);
    // The spectrum is made (or re-phased) with the stored phase.
    model_->SetPhase(panel_->Settings().phase);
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
    const QString name = DataSetNameOf(model_->Source());
    DataSet& set = *sets_[static_cast<std::size_t>(current_)];
    // New data in the data set: its name is the file's.
    if (set.source != model_->Source()) {
        set.source = model_->Source();
        set.name = name;
        RebuildDataSetList();
        // The legend names it among several.
        if (sets_.size() > 1) ReanalyseAndShow();
    }
    setWindowTitle(name.isEmpty() ? QStringLiteral("Inspect") : QStringLiteral("Inspect — %1").arg(name));
}

void TInspectWindow::UpdateSummary() {
    if (model_->Empty()) {
        summary_->setText(QStringLiteral("No data: open a file (File ▸ Open…) or load one in the main window"));
        return;
    }
    // Read as pairs, 1001 values make 500 points, and the odd last value is mentioned as left out.
    QString text = QStringLiteral("%1 values, %2 points").arg(model_->ValueCount()).arg(model_->Fid().size());
    if (model_->OddValueDropped()) text += QStringLiteral(" (odd last value left out)");
    summary_->setText(text);
}

QStringList TInspectWindow::AskDataFiles(const QString& title) {
    QFileDialog dialog(this, title, lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files can be chosen at once. An empty list means that the dialog was cancelled.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // The format is told by the content; the filters only narrow the list. A
    // Bruker or Varian experiment is opened by choosing its fid file.
    dialog.setNameFilters({QStringLiteral("Data files (*.txt *.dat *.csv fid acqus procpar 1r 1i procs *.zip *.jdf *.jdx *.dx *.jcamp)"),
                           QStringLiteral("Text data (*.txt *.dat *.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString TInspectWindow::AskFolder(const QString& title) {
    QFileDialog dialog(this, title, lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TInspectWindow::OpenClick() {
    const QStringList paths = AskDataFiles(QStringLiteral("Open data files"));
    if (!paths.isEmpty()) OpenPaths(paths);
}

void TInspectWindow::OpenFolderClick() {
    // A Bruker experiment folder (with fid and acqus) or a Varian .fid folder.
    const QString folder = AskFolder(QStringLiteral("Open experiment folder"));
    if (!folder.isEmpty()) OpenFile(folder);
}

void TInspectWindow::ReadTextAs(io::TextSeparator separator) {
    // The choice lasts for files opened later too, as OpenFile and StartJob hand this layout to
    // the reader.
    textLayout_.separator = separator;
    // A text file on show is read again with the new choice; other formats
    // are not text and stay as they are.
    const io::Acquisition& record = model_->Record();
    const bool text = !record.layoutDescription.empty();
    if (text && !model_->Empty() && !record.sourcePath.empty())
        OpenFile(QFile::decodeName(QByteArray::fromStdString(record.sourcePath)));
}

void TInspectWindow::AddRecent(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A name the settings file cannot hold on one line is not kept.
    for (const QChar c : absolute)
        if (c.category() == QChar::Other_Control) return;
    // The key is the form RecentKey gives, so a file opened again by a relative path moves to the
    // front instead of being listed twice.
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
        // In a menu text a single & marks the shortcut letter, so one that belongs to the path is
        // doubled to be shown.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The slot holds its own copy of the path, because OpenFile reorders recent_ and rebuilds
        // this menu.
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
    // The drop is accepted before the files are opened, whatever comes of opening them.
    event->acceptProposedAction();
    Guarded([&] { OpenPaths(paths); });
}

// The chosen file goes to Export, which reports its own errors. The message in the status bar
// follows a success alone.
void TInspectWindow::ExportClick(const QString& kind) {
    const ExportKind* k = FindExportKind(kind);
    if (!k) return;
    const QString path =
        AskFilePath(QStringLiteral("Export as %1").arg(kind.toUpper()), true, kind, QString::fromLatin1(k->filter));
    if (!path.isEmpty() && Export(kind, path))
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
}

bool TInspectWindow::Export(const QString& kind, const QString& path) {
    try {
        const ExportKind* k = FindExportKind(kind);
        if (!k) throw ExportError("There is no export as \"" + kind.toStdString() + "\"");
        // The kind's writer gets the two ways to draw or list the view as callbacks and calls what
        // it needs. A picture thus does not fail on the checks ViewCsv makes.
        const ExportSource source{plot_->size(), [this](QPainter& p, const QRect& r) { plot_->RenderTo(p, r); },
                                  [this](const QString& file) { return ViewCsv(file); }};
        k->write(path, source);
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return false;
    }
}

// Makes its checks first and returns a writer that produces the text later. The writer reads the
// model through this window, so it has to be used before the model changes.
TextWriter TInspectWindow::ViewCsv(const QString& path) {
    if (model_->Empty()) throw ExportError("There are no data to export to \"" + path.toStdString() + "\"");
    if (Busy())
        throw ExportError("The data are still being read or processed; export \"" + path.toStdString() +
                          "\" when they are shown");
    // Values beyond the range of numbers are refused as orlinde-batch
    // refuses them, before the file is touched.
    const auto refuse = [&](const std::string& why) {
        throw ExportError("Could not export \"" + path.toStdString() + "\": " + why);
    };
    if (View() == InspectView::Time) {
        // The arrays may be out of date, so they are made before they are tested and written.
        model_->Update();
        if (const auto why = NonFiniteSeries(model_->TimeArrays(), "time")) refuse(*why);
        return [this](const TextPut& put) { io::WriteTimeDomainCsv(model_->Fid(), put); };
    }
    model_->UpdateSpectrum();
    if (const auto why = NonFiniteSpectrum(
            model_->SpectrumArrays(), model_->Processing().lineBroadeningHz,
            model_->HasTimeDomain() ? std::optional<std::size_t>(model_->Fid().size())
                                    : std::nullopt))
        refuse(*why);
    // The layout of orlinde-batch --spectrum-csv: the shifts on the axis as
    // shown (referenced), the real part as measured (its baseline taken off).
    io::SpectrumCsvLayout layout =
        SpectrumCsvLayoutFor(ShiftScaleRows(model_->Record()), panel_->Settings().mhz, CarrierPpm(),
                             resultValid_ ? &result_ : nullptr);
    layout.nyquistAtTop = model_->Record().nyquistAtTop;
    return [this, layout](const TextPut& put) {
        io::WriteSpectrumCsv(model_->Spectrum(), model_->CurrentPhase(), layout, put);
    };
}

void TInspectWindow::CopyToClipboard() {
    QApplication::clipboard()->setImage(plot_->Grab());
    statusBar()->showMessage(QStringLiteral("The view is on the clipboard."), 3000);
}

// Gathers the traces, ranges and marks as the plot has them, with the facts for the figure's
// caption. Without data the facts stay empty.
FigureInput TInspectWindow::FigureNow() const {
    FigureInput in{plot_->Traces(), plot_->View(), plot_->CurrentOverlay(), {}};
    if (model_->Empty()) return in;
    const dsp::ProcessingParams& params = model_->Processing();
    // Line broadening is stated for a spectrum made with the exponential window. Under another
    // window the number in the field would say nothing true about the picture.
    const bool exponential =
        params.window == dsp::WindowKind::kExponential && View() == InspectView::Spectrum;
    in.facts = FactsOf(model_->Record(), model_->FidDirty() ? 0 : model_->Fid().size(),
                       exponential ? std::optional<double>(params.lineBroadeningHz) : std::nullopt);
    // The frequency of the axis on show goes before the record's, as the user may have typed
    // another.
    if (in.view.mhz > 0) in.facts.mhz = in.view.mhz;
    return in;
}

void TInspectWindow::ExportFigureClick() {
    // Thrown rather than shown here, because the menu's guarded slot reports it.
    if (Busy() || plot_->Traces().empty())
        throw ExportError("There is no view to make a figure of");
    FigureOptions options = LastFigureOptions();
    // Taken once for the title and the file name that the dialog proposes.
    const FigureInput in = FigureNow();
    options.title = in.facts.title;
    const QString name = in.facts.title.isEmpty() ? QStringLiteral("figure") : in.facts.title;
    TFigureDialog dialog(
        this, options,
        QDir(lastDir_).filePath(name + QLatin1Char('.') + FigureSuffix(options.format)));
    if (dialog.exec() != QDialog::Accepted) return;
    // Remembered after the dialog is accepted; a cancelled one leaves the last options as they
    // were.
    LastFigureOptions() = dialog.Options();
    const QString path = dialog.Path();
    lastDir_ = QFileInfo(path).absolutePath();
    // The input is taken anew, because the dialog runs an event loop in which the view may have
    // changed.
    ExportFigure(path, FigureNow(), dialog.Options());
    statusBar()->showMessage(
        QStringLiteral("Exported the figure %1").arg(QDir::toNativeSeparators(path)), 5000);
}

void TInspectWindow::CopyFigure() {
    if (Busy() || plot_->Traces().empty())
        throw ExportError("There is no view to make a figure of");
    const FigureInput in = FigureNow();
    // The copy uses the options of the last exported figure without asking, with the title of the
    // present data set.
    FigureOptions options = LastFigureOptions();
    options.title = in.facts.title;
    QApplication::clipboard()->setMimeData(FigureMimeData(in, options));
    statusBar()->showMessage(QStringLiteral("The figure is on the clipboard."), 3000);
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
    // Qt tries to merge commands of equal id and takes -1 as "does not merge", which is what a key
    // of 0 turns into.
    int id() const override { return mergeKey_ == 0 ? -1 : mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* o = dynamic_cast<const StepCommand*>(other);
        // A drag of a slider is one step: changes less than a second apart.
        if (!o || o->mergeKey_ != mergeKey_ || made_.elapsed() > 1000) return false;
        // Just the end state moves on, so undo goes back to the start of the drag. The clock
        // starts again with each change: a drag of ten seconds stays one step as long as no pause
        // in it exceeds one second.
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
    // Used in two directions: a snapshot gets the default display so that comparisons pass over
    // it, and a restored one gets the present display so that undo does not switch the view's
    // choices.
    into.showRe = from.showRe;
    into.showIm = from.showIm;
    into.showAbs = from.showAbs;
    into.magnitude = from.magnitude;
    into.unit = from.unit;
}

}  // namespace

// A reference set by the user goes before the carrier the file records. Without either the carrier
// counts as 0 ppm.
double TInspectWindow::CarrierPpm() const {
    if (analysis_.carrierPpm) return *analysis_.carrierPpm;
    return model_->Record().carrierPpm.value_or(0.0);
}

analysis::SpectrumAxis TInspectWindow::SpectrumAxisNow() const {
    return AxisOf(model_->SpectrumArrays(), panel_->Settings().mhz, CarrierPpm());
}

TInspectWindow::Snapshot TInspectWindow::CurrentSnapshot() const {
    Snapshot s{panel_->Settings(), analysis_};
    // With the display set to its defaults two snapshots differ by processing and analysis. Hiding
    // the imaginary part, for example, makes no undo step.
    KeepDisplay(s.panel, PanelSettings{});
    return s;
}

void TInspectWindow::ResetUndo() {
    undo_->clear();
    // The baseline for the next step has to be the present state. Otherwise that step would lead
    // back to the settings of the data set before.
    committed_ = CurrentSnapshot();
    lastPhase_ = panel_->Settings().phase;
}

void TInspectWindow::ResetAnalysis(bool show, bool opening) {
    // The choices of method stay; positions belong to the data set. A
    // spectrometer's data set as it opens takes the first processing's
    // baseline, as orlinde-batch --process auto does.
    AnalysisState fresh;
    tellBaseline_ = false;
    if (opening) {
        fresh.settings.baseline = OpeningBaseline(model_->Record());
    } else {
        fresh.settings.baseline.method = analysis_.settings.baseline.method;
        fresh.settings.baseline.order = analysis_.settings.baseline.order;
        fresh.settings.baseline.subtract = analysis_.settings.baseline.subtract;
    }
    fresh.settings.peaks = analysis_.settings.peaks;
    fresh.settings.signalToNoise.enabled = fresh.settings.peaks.enabled;
    analysis_ = fresh;
    // Both selections are indices into the result of the data set before and mean nothing for the
    // next one.
    selectedPeaks_.clear();
    selectedIntegral_ = -1;
    analysisPanel_->SetState(analysis_.settings);
    analysisPanel_->SetMultipletText({});
    ResetUndo();
    if (show) ReanalyseAndShow();
}

void TInspectWindow::ShowOpeningBaseline() {
    // Once the spectrum is analysed (in the spectrum view): after the
    // automatic phase's message, what the automatic baseline chose.
    if (!tellBaseline_ || !resultValid_) return;
    tellBaseline_ = false;
    if (result_.baselineChoice.empty()) return;
    // The baseline's text is joined to the phase's message if that is still on show, since a new
    // message would replace it.
    const QString phase = statusBar()->currentMessage();
    const QString baseline =
        QStringLiteral("baseline: %1").arg(QString::fromStdString(result_.baselineChoice));
    statusBar()->showMessage(phase.startsWith(QStringLiteral("Automatic phase"))
                                 ? phase + QStringLiteral("; ") + baseline
                                 : QStringLiteral("Automatic ") + baseline,
                             8000);
}

// Records what changed since the last commit, so it has to be called after the panel and the
// analysis hold the new state. One call covers any number of changes, and without a difference no
// step is made.
void TInspectWindow::CommitStep(const QString& what, int mergeKey) {
    // While a step is undone or redone the controls change too; these changes are no new steps.
    if (applyingStep_) return;
    const Snapshot now = CurrentSnapshot();
    if (now == committed_) return;
    auto apply = [this](const Snapshot& s) { Guarded([&] { ApplySnapshot(s); }); };
    undo_->push(new StepCommand<Snapshot, decltype(apply)>(what, committed_, now, mergeKey, apply));
    // True for the kinds of change PropagateToAll passes on. An added integral or a moved pivot
    // stays with the current data set.
    const bool processing =
        now.panel.processing != committed_.panel.processing ||
        now.panel.removeGroupDelay != committed_.panel.removeGroupDelay ||
        now.panel.phase.zeroDeg != committed_.panel.phase.zeroDeg ||
        now.panel.phase.firstDeg != committed_.panel.phase.firstDeg ||
        !(now.analysis.settings.baseline.method == committed_.analysis.settings.baseline.method &&
          now.analysis.settings.baseline.order == committed_.analysis.settings.baseline.order &&
          now.analysis.settings.baseline.subtract ==
              committed_.analysis.settings.baseline.subtract &&
          now.analysis.settings.peaks == committed_.analysis.settings.peaks);
    // Set before the other data sets are worked on, so the step counts as committed whatever
    // happens there.
    committed_ = now;
    if (processing && ApplyToAll() && sets_.size() > 1) PropagateToAll();
}

void TInspectWindow::ApplySnapshot(const Snapshot& s) {
    // Holds CommitStep back while the controls are set, and the guard releases it even when the
    // refresh throws.
    applyingStep_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{applyingStep_};
    PanelSettings panel = s.panel;
    KeepDisplay(panel, panel_->Settings());
    const bool otherFid = TakeProcessing(panel, s.analysis);
    // The restored state becomes the one to compare with. Without this the next change would be
    // recorded as starting from the state just undone.
    committed_ = CurrentSnapshot();
    Refresh(otherFid);
}

bool TInspectWindow::TakeProcessing(const PanelSettings& panel, const AnalysisState& analysis) {
    // Both sides of the comparison are read from the panel, so a value it holds in another form
    // does not count as a change.
    const PanelSettings before = panel_->Settings();
    panel_->SetSettings(panel);
    analysis_ = analysis;
    analysisPanel_->SetState(analysis_.settings);
    const PanelSettings after = panel_->Settings();
    // The pivot rule in PhaseChanged looks at the difference from this phase. Setting it keeps a
    // restored phase from being taken for a move of the slider.
    lastPhase_ = after.phase;
    model_->SetPhase(after.phase);
    const bool otherFid = after.pairs != before.pairs || after.dwellSeconds != before.dwellSeconds;
    if (otherFid) otherViewFitted_ = false;
    return otherFid;
}

// Every change of the analysis goes this way: the panel's controls are set, the spectrum is
// analysed and shown, and then the undo step is pushed.
void TInspectWindow::SetAnalysis(const AnalysisState& state, const QString& step) {
    analysis_ = state;
    analysisPanel_->SetState(analysis_.settings);
    ReanalyseAndShow();
    CommitStep(step);
}

void TInspectWindow::RedrawShown() {
    // While a job runs nothing is redrawn here, as its delivery shows the new state.
    if (model_->Empty() || Busy()) return;
    ShowTraces(false, false);
}

void TInspectWindow::ReanalyseAndShow() {
    if (model_->Empty() || Busy()) return;
    // The axis too: the referencing moves it.
    ShowSeries(false);
}

Overlay TInspectWindow::AnalyseShown(TraceList& traces, bool reanalyse) {
    const PanelSettings s = panel_->Settings();
    // The last result serves while it is of the spectrum shown.
    const bool again = reanalyse || !resultValid_;
    // Stays false until an analysis has succeeded. After an error or a view without analysis the
    // next call therefore analyses anew, even when it was asked to reuse the result.
    resultValid_ = false;
    const DomainArrays& arrays = model_->SpectrumArrays();
    const bool possible = View() == InspectView::Spectrum && !s.magnitude && !traces.empty() &&
                          !model_->SpectrumDirty() && !arrays.re.empty();
    analysisPanel_->SetAvailable(possible);
    if (!possible) {
        // Results of another view must not stay behind, as the exports and the clicks on the plot
        // use result_.
        result_ = {};
        analysisPanel_->ClearResult(View() == InspectView::Spectrum && s.magnitude
                                        ? QStringLiteral("The analysis works on the real part: show it to analyse.")
                                        : QString());
        return {};
    }
    try {
        // Into the last result: its arrays are reused.
        if (again) {
            // The axis is taken together with the result. Peak positions count in its bins, so the
            // two have to belong together.
            axis_ = SpectrumAxisNow();
            analysis::Analyse(arrays.re, axis_, analysis_.settings, result_);
        }
    } catch (const std::exception& e) {
        result_ = {};
        analysisPanel_->ClearResult(QString::fromStdString(e.what()));
        // The pivot does not depend on the analysis and stays marked when that fails.
        Overlay o;
        o.pivotX = analysis_.pivotHz;
        return o;
    }
    resultValid_ = true;
    // The selection goes by index: kept for the peaks that remain, off for new ones. An integral
    // index beyond the new list becomes "none".
    selectedPeaks_.resize(result_.peaks.size(), false);
    if (selectedIntegral_ >= static_cast<int>(result_.integrals.size())) selectedIntegral_ = -1;
    // The spectrum drawn is the one measured: without its baseline once that
    // is subtracted.
    if (!result_.corrected.empty() && traces.front().y.size() == result_.corrected.size())
        traces.front().y = result_.corrected;
    analysisPanel_->ShowResult(result_, axis_, selectedPeaks_, selectedIntegral_);
    ShowOpeningBaseline();
    const bool ppm = axis_.InPpm();
    // The three cases are no ppm axis, a reference set by the user, and the carrier as the file
    // records it.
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
    // Regions already there are returned as they are, so this may be called before each edit. The
    // reference is to the window's own settings, and callers copy it into theirs.
    if (b.regions.empty() && resultValid_) {
        for (const analysis::Region& r : result_.baselineRegions) {
            if (r.size() == 0) continue;
            // Half a bin is taken off so that the span runs along the bins' edges. With hz0 at 0
            // and 2 Hz a bin, bins 10 up to but not including 20 give 19 to 39 Hz, which covers
            // ten bins whole.
            b.regions.push_back({UnitOf(axis_, axis_.hz0 + (static_cast<double>(r.begin) - 0.5) * axis_.dhz),
                                 UnitOf(axis_, axis_.hz0 + (static_cast<double>(r.end) - 0.5) * axis_.dhz)});
        }
    }
    return b.regions;
}

// Joins the analysis panel and the plot to the window. Changes of settings go through SetAnalysis
// and can be undone; a changed selection just redraws.
void TInspectWindow::ConnectAnalysis() {
    connect(analysisPanel_, &AnalysisPanel::settingsChanged, this,
            GuardedSlot([this] { AnalysisSettingsChanged(QStringLiteral("Analysis settings")); }));
    connect(analysisPanel_, &AnalysisPanel::toolChosen, this, [this](PlotTool tool) { plot_->SetTool(tool); });
    connect(analysisPanel_, &AnalysisPanel::referenceRequested, this, GuardedSlot([this] { ReferenceClick(); }));
    connect(analysisPanel_, &AnalysisPanel::clearBaselineRegionsRequested, this, GuardedSlot([this] {
                AnalysisState a = analysis_;
                a.settings.baseline.regions.clear();
                // Clearing the drawn regions goes back to automatic ones, so the baseline is not
                // left without regions.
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
            RedrawShown();
        });
    });
    connect(analysisPanel_, &AnalysisPanel::integralNucleiSet, this, [this](int row, double nuclei) {
        Guarded([&] {
            AnalysisState a = analysis_;
            // The row whose number was edited becomes the reference, and the number entered is its
            // count of nuclei.
            a.settings.integrals.reference = static_cast<std::size_t>(row);
            a.settings.integrals.nuclei = nuclei;
            SetAnalysis(a, QStringLiteral("Normalise integrals"));
        });
    });
    connect(analysisPanel_, &AnalysisPanel::integralDeleteRequested, this,
            [this](int row) { Guarded([&] { DeleteIntegral(row); }); });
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
            RedrawShown();
        });
    });
    connect(plot_, &InspectPlot::deleteRequested, this,
            [this] { Guarded([&] { DeleteIntegral(selectedIntegral_); }); });
}

void TInspectWindow::DeleteIntegral(int index) {
    // -1 means that no integral is selected, so the Delete key in the plot may come here without
    // one.
    if (index < 0) return;
    AnalysisState a = analysis_;
    if (!analysis::RemoveIntegral(a.settings.integrals, static_cast<std::size_t>(index))) return;
    // The indices after the deleted one shift, so the selection is dropped rather than left on a
    // neighbour.
    selectedIntegral_ = -1;
    SetAnalysis(a, QStringLiteral("Delete integral"));
}

void TInspectWindow::SpanSelected(PlotTool tool, double fromHz, double toHz) {
    // The axis used below belongs to the last analysis. Without a valid one the span could not be
    // placed.
    if (!resultValid_) return;
    // The higher frequency comes first whichever way the mouse went: a drag from 100 to 300 Hz
    // gives a span from 300 to 100 Hz, in the axis' unit.
    const analysis::Span span{UnitOf(axis_, std::max(fromHz, toHz)), UnitOf(axis_, std::min(fromHz, toHz))};
    AnalysisState a = analysis_;
    if (tool == PlotTool::kIntegrate) {
        a.settings.integrals.regions.push_back(span);
        // The new integral is the last one and gets selected, so it can be deleted or normalised
        // at once.
        selectedIntegral_ = static_cast<int>(a.settings.integrals.regions.size()) - 1;
        SetAnalysis(a, QStringLiteral("Add integral"));
    } else if (tool == PlotTool::kBaselineRegion) {
        // The regions found automatically stay, now as drawn ones, and the new span is added to
        // them.
        a.settings.baseline.regions = ManualBaselineRegions();
        a.settings.baseline.autoRegions = false;
        // The automatic and smooth baselines take no regions of their own.
        if (a.settings.baseline.method != analysis::BaselineMethod::kPolynomial)
            a.settings.baseline.method = analysis::BaselineMethod::kPolynomial;
        a.settings.baseline.regions.push_back(span);
        SetAnalysis(a, QStringLiteral("Add baseline region"));
    } else if (tool == PlotTool::kNoiseRegion) {
        a.settings.signalToNoise.noise = span;
        // Marking a noise region asks for the signal-to-noise ratio, so its calculation is
        // switched on with it.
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
        // The index comes from the plot's marks and is checked against the present list before it
        // is used.
        if (i >= a.settings.integrals.regions.size()) return;
        a.settings.integrals.regions[i] = span;
        SetAnalysis(a, QStringLiteral("Move integral"));
    } else {
        a.settings.baseline.regions = ManualBaselineRegions();
        a.settings.baseline.autoRegions = false;
        // Checked after the list is filled: the plot may show automatic regions that the settings
        // did not hold until the call above.
        if (i >= a.settings.baseline.regions.size()) return;
        a.settings.baseline.regions[i] = span;
        // As for a region dragged anew: the regions are the polynomial's.
        a.settings.baseline.method = analysis::BaselineMethod::kPolynomial;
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
            // A peak's position is a fraction of a bin, so it is turned into Hz before it is
            // compared with the click.
            const double d = std::abs(axis_.hz0 + result_.peaks[i].position * axis_.dhz - hz);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        std::vector<int> rows;
        const bool add = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
        // With Ctrl or Shift the click toggles one peak. If 1 and 3 are selected, a click on 3
        // leaves 1, and a click on 5 gives 1, 3 and 5. The last row may be listed twice, which
        // does no harm, as SelectPeaks just sets flags.
        for (std::size_t i = 0; i < selectedPeaks_.size(); ++i)
            if (add && selectedPeaks_[i] != (i == best)) rows.push_back(static_cast<int>(i));
        if (!add) rows.push_back(static_cast<int>(best));
        else if (!selectedPeaks_[best]) rows.push_back(static_cast<int>(best));
        SelectPeaks(rows);
    }
}

// Sets the frequency at which the first-order phase stays put. It is kept in Hz, as PhaseChanged
// computes with it, so a new reference does not move it.
void TInspectWindow::SetPivotAt(double hz) {
    if (model_->Empty()) return;
    AnalysisState a = analysis_;
    double at = hz;
    if (resultValid_) {
        const DomainArrays& arrays = model_->SpectrumArrays();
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
    // The flags are made anew to the size of the result, so rows beyond it, left from an older
    // table, are passed over.
    selectedPeaks_.assign(result_.peaks.size(), false);
    for (const int p : peaks)
        if (p >= 0 && static_cast<std::size_t>(p) < selectedPeaks_.size()) selectedPeaks_[static_cast<std::size_t>(p)] = true;
    RedrawShown();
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
    // An empty text leaves the status bar alone, so other messages are not wiped by each
    // redrawing.
    if (!text.isEmpty()) statusBar()->showMessage(text);
}

bool TInspectWindow::SetReferenceAt(double clickedHz, double targetPpm) {
    if (!resultValid_ || !axis_.InPpm()) {
        statusBar()->showMessage(QStringLiteral("Enter the spectrometer frequency to reference the ppm axis."), 5000);
        return false;
    }
    const DomainArrays& arrays = model_->SpectrumArrays();
    // The line is looked for in the data as measured, without the baseline once that has been
    // subtracted, which is what the user sees.
    const std::span<const double> y = result_.Measured(arrays.re);
    const analysis::Axis unit = axis_.UnitAxis();
    const double clicked = UnitOf(axis_, clickedHz);
    // The line under the click, by the rule of orlinde-batch --reference.
    const auto snap = analysis::SnapReferenceToLine(y, unit, clicked, targetPpm);
    if (!snap) {
        statusBar()->showMessage(
            QStringLiteral("No line within %1 ppm of %2 ppm stands out of the noise by %3 σ: "
                           "there is nothing to reference.")
                .arg(QString::number(analysis::ReferenceSearchHalfWidth(unit), 'g', 3),
                     QString::number(clicked, 'f', 4),
                     QString::number(analysis::kReferenceLineSigmas)),
            5000);
        return false;
    }
    AnalysisState a = analysis_;
    // Moving the carrier moves the whole axis. A line at 0.05 ppm that shall read 0 gives a shift
    // of -0.05, and a carrier of 4.70 becomes 4.65.
    a.carrierPpm = CarrierPpm() + snap->shift;
    // What was set in ppm stays on its lines.
    ShiftPositions(a.settings, snap->shift);
    SetAnalysis(a, QStringLiteral("Reference"));
    statusBar()->showMessage(QStringLiteral("The line at %1 ppm now reads %2 ppm.")
                                 .arg(QString::number(snap->peakX, 'f', 4), QString::number(targetPpm, 'f', 4)),
                             5000);
    return true;
}

namespace {

// Which of `choices` the reference dialog chooses for a line at `ppm`: TMS
// when the line lies within the automatic reference's reach of 0 ppm, the
// solvent's signal when it lies within its reach of the solvent's shift;
// -1 (Custom) otherwise.
int PreselectedSignal(const std::vector<analysis::ReferenceSignal>& choices,
                      const std::string& solvent, double ppm) {
    // The first match in the list's order wins. Nuclei other than 1H are measured with the 13C
    // reach, as these are the two there are.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const analysis::ReferenceSignal& r = choices[i];
        const bool proton = r.nucleus == "1H";
        if (r.name == "TMS" &&
            std::abs(ppm) <= (proton ? analysis::kAutoTmsPpm1H : analysis::kAutoTmsPpm13C))
            return static_cast<int>(i);
        if (!solvent.empty() && r.name == solvent &&
            std::abs(ppm - r.ppm) <=
                (proton ? analysis::kAutoSolventPpm1H : analysis::kAutoSolventPpm13C))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// Finds the reference line without a click, by the nucleus and solvent that the record names. It
// changes the analysis as SetReferenceAt does, in one undo step.
bool TInspectWindow::ReferenceAutomatically() {
    if (!resultValid_ || !axis_.InPpm()) {
        statusBar()->showMessage(
            QStringLiteral("Enter the spectrometer frequency to reference the ppm axis."), 5000);
        return false;
    }
    const std::span<const double> y = result_.Measured(model_->SpectrumArrays().re);
    const std::string& nucleus = model_->Record().nucleus;
    const std::string& solvent = model_->Record().solvent;
    const auto found = analysis::AutoReferencedCarrier(y, axis_, nucleus, solvent);
    if (!found) {
        // For the message alone: it names the solvent's line when the table knows the solvent,
        // else it says that none could be looked for.
        const auto signal = analysis::FindReferenceSignal(solvent, nucleus);
        statusBar()->showMessage(
            signal
                ? QStringLiteral("No TMS line near 0 ppm and no line of %1 near %2 ppm stands out "
                                 "of the noise: there is nothing to reference.")
                      .arg(QString::fromStdString(solvent), QString::number(signal->ppm, 'f', 2))
                : QStringLiteral(
                      "No TMS line near 0 ppm stands out of the noise, and the data set names no "
                      "solvent of the reference table%1.")
                      .arg(solvent.empty() ? QString()
                                           : QStringLiteral(" for %1 (it names \u201c%2\u201d)")
                                                 .arg(QString::fromStdString(nucleus),
                                                      QString::fromStdString(solvent))),
            8000);
        return false;
    }
    // The search gives the new carrier itself and not a shift, so the distance that the stored
    // positions move is the difference from the present one.
    const double shift = found->carrierPpm - CarrierPpm();
    AnalysisState a = analysis_;
    a.carrierPpm = found->carrierPpm;
    // What was set in ppm stays on its lines.
    ShiftPositions(a.settings, shift);
    SetAnalysis(a, QStringLiteral("Reference automatically"));
    const analysis::ReferenceSignal& s = found->found.signal;
    const QString what = QString::fromUtf8(s.name.data(), static_cast<int>(s.name.size()));
    statusBar()->showMessage(
        QStringLiteral("Referenced to %1%2: the %3 at %4 ppm now reads %5 ppm.")
            .arg(what, s.name == "TMS" ? QString() : QStringLiteral(" (the solvent)"),
                 found->found.linesFound > 1
                     ? QStringLiteral("centre of its %1 lines").arg(found->found.linesFound)
                     : QStringLiteral("line"),
                 QString::number(found->found.referencing.peakX, 'f', 4),
                 QString::number(s.ppm, 'f', 2)),
        8000);
    return true;
}

void TInspectWindow::ReferenceClick() {
    // NAN tells ContextMenuAt that there was no click, so it shows no menu and finds the line
    // itself.
    ContextMenuAt(NAN, QPoint());
}

void TInspectWindow::ContextMenuAt(double hz, QPoint globalPos) {
    // Without a position (the menu or the button): the readout's reference
    // point, else the tallest peak.
    const bool fromMenu = !std::isfinite(hz);
    if (fromMenu && resultValid_) {
        const long long ref = plot_->Reference();
        // A reference of -1 means none is set; otherwise it is a bin number. With no samples to
        // search either, hz stays NaN, and the test further down ends with a message.
        if (ref >= 0) {
            hz = axis_.hz0 + static_cast<double>(ref) * axis_.dhz;
        } else {
            const std::span<const double> y = result_.Measured(model_->SpectrumArrays().re);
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
            // The ends are turned back into Hz and sorted here, since a span runs from the higher
            // frequency to the lower.
            const double a = HzOf(axis_, result_.integrals[i].span.from), b = HzOf(axis_, result_.integrals[i].span.to);
            if (hz >= std::min(a, b) && hz <= std::max(a, b)) {
                // Selected already when the menu opens, so that the delete entry acts on the
                // integral under the mouse.
                selectedIntegral_ = static_cast<int>(i);
                deleteIntegral = menu.addAction(QStringLiteral("Delete Integral"));
                break;
            }
        }
        QAction* chosen = menu.exec(globalPos);
        // Leaving the menu without a choice gives null. It has to be tested first, as
        // deleteIntegral is null too when the click was outside the integrals.
        if (!chosen) return;
        if (chosen == pivot) return SetPivotAt(hz);
        if (chosen == noPivot) {
            AnalysisState a = analysis_;
            a.pivotHz.reset();
            return SetAnalysis(a, QStringLiteral("Clear pivot"));
        }
        if (chosen == deleteIntegral) return DeleteIntegral(selectedIntegral_);
        // "Set Reference" goes on to the dialog below, where the call without a click joins it.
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
    const std::string nucleus = model_->Record().nucleus;
    // With the nucleus unknown every signal of the table is offered, else those of that nucleus.
    const std::vector<analysis::ReferenceSignal> choices =
        nucleus.empty() ? std::vector<analysis::ReferenceSignal>(analysis::ReferenceSignals().begin(),
                                                                 analysis::ReferenceSignals().end())
                        : analysis::ReferenceSignalsOf(nucleus);
    for (const analysis::ReferenceSignal& r : choices)
        signal->addItem(QStringLiteral("%1 (%2) %3").arg(QString::fromUtf8(r.name.data(), static_cast<int>(r.name.size())),
                                                         QString::fromUtf8(r.nucleus.data(), static_cast<int>(r.nucleus.size())),
                                                         QString::number(r.ppm, 'f', 2)),
                        r.ppm);
    // The first entry is "Custom" and leaves the number as typed; the others fill in their shift.
    connect(signal, &QComboBox::currentIndexChanged, &dialog, [signal, value](int i) {
        if (i > 0) value->setValue(signal->itemData(i).toDouble());
    });
    // The data set's solvent (or TMS) is chosen when the line is where the
    // automatic reference looks for it.
    const int preselected = PreselectedSignal(choices, model_->Record().solvent, UnitOf(axis_, hz));
    // One is added because "Custom" takes the first place. The signal is connected before this
    // line, so choosing the entry also fills the value.
    if (preselected >= 0) signal->setCurrentIndex(preselected + 1);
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

namespace {

// The text `make` gives for the file `path`; a number in it that is not
// finite is refused with the file's name, before the file is touched.
template <class Make>
std::string TableText(const QString& path, const Make& make) {
    try {
        // Just a number that is not finite gets the file's name added here; other errors pass on
        // as they are.
        return make();
    } catch (const NonFiniteNumber& e) {
        throw ExportError("Could not export \"" + path.toStdString() + "\": " + e.what());
    }
}

}  // namespace

bool TInspectWindow::ExportPeaksCsv(const QString& path) {
    return Reported([&] {
        if (!resultValid_) throw ExportError("There is no analysed spectrum to export to \"" + path.toStdString() + "\"");
        ExportText(path, TableText(path, [&] { return analysis::PeaksCsv(result_, axis_); }));
    });
}

bool TInspectWindow::ExportIntegralsCsv(const QString& path) {
    return Reported([&] {
        if (!resultValid_) throw ExportError("There is no analysed spectrum to export to \"" + path.toStdString() + "\"");
        ExportText(path, TableText(path, [&] { return analysis::IntegralsCsv(result_); }));
    });
}

QString TInspectWindow::AskFilePath(const QString& title, bool save, const QString& suffix, const QString& filter) {
    QFileDialog dialog(this, title, lastDir_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an ending gets this one.
    if (save) dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters({filter, QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().constFirst();
    // The folder is remembered as soon as a file is chosen, and the other dialogs start there too.
    lastDir_ = QFileInfo(path).absolutePath();
    return path;
}

void TInspectWindow::ExportTableClick(bool peaks) {
    const QString path = AskFilePath(peaks ? QStringLiteral("Export peaks") : QStringLiteral("Export integrals"), true,
                                     QStringLiteral("csv"), QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty() && (peaks ? ExportPeaksCsv(path) : ExportIntegralsCsv(path)))
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
}

namespace {

// What a processing file records of a data set.
ProcessingRecipe RecipeOf(const PanelSettings& s, const io::Acquisition& record,
                          const AnalysisState& analysis) {
    // Leaves out what belongs to one data set, so that the recipe can be used on another.
    // CurrentSession stores each data set's processing by the same rule.
    ProcessingRecipe r;
    r.pairs = s.pairs;
    // A data set's own dwell time and frequency belong to it; those of plain
    // values are part of the processing.
    if (!FromSpectrometer(record)) {
        r.dwellSeconds = s.dwellSeconds;
        if (s.mhz > 0) r.mhz = s.mhz;
    }
    r.processing = s.processing;
    // The delay in points is a property of the data; the choice to remove it is kept on the next
    // line.
    r.processing.groupDelayPoints = 0.0;
    r.removeGroupDelay = s.removeGroupDelay;
    r.phase = s.phase;
    r.analysis = analysis;
    return r;
}

}  // namespace

ProcessingRecipe TInspectWindow::CurrentRecipe() const {
    return RecipeOf(panel_->Settings(), model_->Record(), analysis_);
}

void TInspectWindow::ApplyRecipe(const ProcessingRecipe& r) {
    // Starts from the panel's present settings, so a dwell time or frequency that the recipe does
    // not give stays as it is.
    PanelSettings s = panel_->Settings();
    s.pairs = r.pairs;
    if (r.dwellSeconds) s.dwellSeconds = *r.dwellSeconds;
    if (r.mhz) s.mhz = *r.mhz;
    s.processing = r.processing;
    s.removeGroupDelay = r.removeGroupDelay;
    s.phase = r.phase;
    selectedPeaks_.clear();
    selectedIntegral_ = -1;
    const bool otherFid = TakeProcessing(s, r.analysis);
    // Another FID needs a refit in either view. Changed processing alone needs one when the
    // spectrum is on show.
    Refresh(otherFid || View() == InspectView::Spectrum);
    CommitStep(QStringLiteral("Load processing"));
    RebuildDataSetList();
}

bool TInspectWindow::SaveProcessing(const QString& path) {
    return Reported([&] { WriteProcessingFile(QFile::encodeName(path).toStdString(), CurrentRecipe()); });
}

bool TInspectWindow::LoadProcessing(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    DataTaken taken;
    try {
        // The parts of the file that do not fit a data set with acquisition data of its own are
        // sorted out here and named in the message below.
        taken = TakeData(ReadProcessingFile(file), model_->Record());
        // Processing the data set cannot take is refused before it is
        // applied (the transform's size, the window's parameters).
        (void)dsp::TransformSize(1, taken.recipe.processing);
    } catch (const std::exception& e) {
        ReportError(std::string("Could not load the processing file.\n") + e.what());
        return false;
    }
    // A data set of a spectrometer's format keeps its own layout.
    if (!taken.pairs) taken.recipe.pairs = panel_->Settings().pairs;
    ApplyRecipe(taken.recipe);
    QString message = QStringLiteral("Applied %1").arg(QDir::toNativeSeparators(path));
    if (!taken.notTaken.empty())
        message += QStringLiteral("; not applied: %1, for text data (the %2 data set gives its own)")
                       .arg(QString::fromStdString(taken.notTaken), QString::fromStdString(model_->Record().formatName));
    // The longer message, on parts not applied, stays for 15 seconds instead of 5, to leave time
    // to read it.
    statusBar()->showMessage(message, taken.notTaken.empty() ? 5000 : 15000);
    return true;
}

void TInspectWindow::ProcessingFileClick(bool save) {
    const QString path = AskFilePath(save ? QStringLiteral("Save processing") : QStringLiteral("Load processing"),
                                     save, QStringLiteral("ini"), QStringLiteral("Processing files (*.ini)"));
    if (path.isEmpty()) return;
    // Loading says in the status bar what it applied.
    if (!save) {
        LoadProcessing(path);
        return;
    }
    if (SaveProcessing(path))
        statusBar()->showMessage(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)), 5000);
}

// --- the data sets -------------------------------------------------------------

namespace {

// The order is that of the header labels in BuildDataSetDock, and the last entry counts the
// columns.
enum DataSetColumn {
    kShownColumn,
    kColourColumn,
    kNameColumn,
    kScaleColumn,
    kOffsetColumn,
    kColumns
};

// The value of a sample at data x `x` of a trace's samples (y at x0 + i dx),
// linearly interpolated; 0 outside them.
double InterpolatedAt(std::span<const double> y, double x0, double dx, double x) {
    if (y.empty() || !(dx != 0)) return 0.0;
    // The position in samples. With the samples 10 and 20 at x 0 and 2, x = 1 gives 0.5 and the
    // value 15. A negative dx works too, as both differences change sign.
    const double f = (x - x0) / dx;
    const double last = static_cast<double>(y.size() - 1);
    // The negated tests also catch NaN, which compares false and would otherwise go on as an
    // index.
    if (!(f >= 0) || !(f <= last)) return 0.0;
    const auto i = static_cast<std::size_t>(std::floor(f));
    // Exactly on the last sample there is no right neighbour to interpolate with.
    if (i + 1 >= y.size()) return y[y.size() - 1];
    const double t = f - static_cast<double>(i);
    return y[i] + (y[i + 1] - y[i]) * t;
}

QString NumberText(double v) { return QString::number(v, 'g', 8); }

}  // namespace

// The caller puts the data set into the list. The colour goes by the number already there, so each
// new one takes the next.
std::unique_ptr<TInspectWindow::DataSet> TInspectWindow::NewDataSet() {
    auto set = std::make_unique<DataSet>();
    set->undo = new QUndoStack(this);
    undoGroup_->addStack(set->undo);
    set->colour = DataSetColourFor(sets_.size());
    if (panel_) set->panel = panel_->Settings();
    return set;
}

void TInspectWindow::BuildDataSetDock() {
    auto* dock = new QDockWidget(QStringLiteral("Data sets"), this);
    dock->setObjectName(QStringLiteral("dataSetsDock"));
    // Without the closable feature the list cannot be hidden by mistake; it can be moved and
    // floated.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(4, 4, 4, 4);
    dataSets_ = new QTableWidget(0, kColumns);
    dataSets_->setObjectName(QStringLiteral("dataSets"));
    dataSets_->setHorizontalHeaderLabels({QStringLiteral("Shown"), QStringLiteral("Colour"),
                                          QStringLiteral("Name"), QStringLiteral("Scale ×"),
                                          QStringLiteral("Offset")});
    dataSets_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dataSets_->setSelectionMode(QAbstractItemView::SingleSelection);
    dataSets_->verticalHeader()->hide();
    QHeaderView* header = dataSets_->horizontalHeader();
    header->setMinimumSectionSize(24);
    for (const int c : {kShownColumn, kColourColumn, kScaleColumn, kOffsetColumn})
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    dataSets_->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    column->addWidget(dataSets_, 1);
    applyToAll_ = new QCheckBox(QStringLiteral("Apply to all"));
    applyToAll_->setObjectName(QStringLiteral("applyToAll"));
    applyToAll_->setToolTip(
        QStringLiteral("A processing change made on the current data set goes to every one"));
    auto* stackRow = new QHBoxLayout;
    stackRow->addWidget(applyToAll_);
    stackRow->addStretch(1);
    stackRow->addWidget(new QLabel(QStringLiteral("Stack")));
    stackFractionBox_ = new QDoubleSpinBox;
    stackFractionBox_->setObjectName(QStringLiteral("stackFraction"));
    stackFractionBox_->setRange(0.0, 2.0);
    stackFractionBox_->setSingleStep(0.05);
    stackFractionBox_->setDecimals(2);
    stackFractionBox_->setValue(stackFraction_);
    stackFractionBox_->setToolTip(
        QStringLiteral("Stacked: each next data set raised by this fraction of the tallest"));
    stackRow->addWidget(stackFractionBox_);
    column->addLayout(stackRow);
    dock->setWidget(box);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    // Filling the table emits this signal as well. listUpdating_ tells these changes from the
    // user's.
    connect(dataSets_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (listUpdating_ || !item) return;
        Guarded([&] { DataSetCellChanged(item->row(), item->column()); });
    });
    connect(dataSets_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (listUpdating_ || row < 0 || row == current_) return;
        Guarded([&] { SetCurrentDataSet(row); });
    });
    connect(dataSets_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kColourColumn) Guarded([&] { ColourClick(row); });
    });
    connect(stackFractionBox_, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { Guarded([&] { SetStackFraction(v); }); });
    // The shortcut works while the table itself has the focus. In a cell being edited, or in the
    // plot, Delete keeps its other meaning.
    auto* remove = new QShortcut(QKeySequence::Delete, dataSets_);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, GuardedSlot([this] { CloseDataSet(current_); }));
}

void TInspectWindow::RebuildDataSetList() {
    if (!dataSets_) return;
    // The guard covers the whole filling and the choice of the current row, since both emit
    // signals that would otherwise change the data sets.
    listUpdating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{listUpdating_};
    dataSets_->setRowCount(DataSetCount());
    for (int row = 0; row < DataSetCount(); ++row) {
        const DataSet& d = *sets_[static_cast<std::size_t>(row)];
        auto* shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        shown->setCheckState(d.visible ? Qt::Checked : Qt::Unchecked);
        dataSets_->setItem(row, kShownColumn, shown);
        auto* swatch = new QTableWidgetItem;
        swatch->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        swatch->setData(Qt::DecorationRole, d.colour);
        swatch->setToolTip(QStringLiteral("Click to choose the colour"));
        dataSets_->setItem(row, kColourColumn, swatch);
        // The word "(empty)" stands for a data set without data or name; it is a display text and
        // is not stored as the name.
        dataSets_->setItem(
            row, kNameColumn,
            new QTableWidgetItem(d.name.isEmpty() && d.model->Empty() ? QStringLiteral("(empty)")
                                                                      : d.name));
        dataSets_->setItem(row, kScaleColumn, new QTableWidgetItem(NumberText(d.scale)));
        dataSets_->setItem(row, kOffsetColumn, new QTableWidgetItem(NumberText(d.offset)));
    }
    dataSets_->setCurrentCell(current_, kNameColumn);
}

void TInspectWindow::DataSetCellChanged(int row, int column) {
    if (row < 0 || row >= DataSetCount()) return;
    QTableWidgetItem* item = dataSets_->item(row, column);
    if (!item) return;
    switch (column) {
    case kShownColumn:
        // Each of the setters rebuilds the table and thereby replaces `item`, so nothing reads it
        // after them.
        SetDataSetVisible(row, item->checkState() == Qt::Checked);
        break;
    case kNameColumn:
        SetDataSetName(row, item->text());
        break;
    case kScaleColumn:
    case kOffsetColumn: {
        double v = 0;
        if (!ParseFiniteReal(item->text().trimmed().toStdString(), v)) {
            statusBar()->showMessage(QStringLiteral("'%1' is not a number.").arg(item->text()),
                                     5000);
            // The rebuild puts the old number back into the cell.
            RebuildDataSetList();
            return;
        }
        if (column == kScaleColumn)
            SetDataSetScale(row, v);
        else
            SetDataSetOffset(row, v);
        break;
    }
    default:
        break;
    }
}

void TInspectWindow::ColourClick(int row) {
    if (row < 0 || row >= DataSetCount()) return;
    const QColor chosen =
        QColorDialog::getColor(DataSetColour(row), this, QStringLiteral("Data set colour"));
    // A cancelled dialog gives an invalid colour, and the old one stays.
    if (chosen.isValid()) SetDataSetColour(row, chosen);
}

QString TInspectWindow::DataSetName(int index) const {
    // These accessors use at(), so an index outside the list throws. A negative one becomes a huge
    // number in the cast and throws as well.
    return sets_.at(static_cast<std::size_t>(index))->name;
}
QColor TInspectWindow::DataSetColour(int index) const {
    return sets_.at(static_cast<std::size_t>(index))->colour;
}
bool TInspectWindow::DataSetVisible(int index) const {
    return sets_.at(static_cast<std::size_t>(index))->visible;
}
double TInspectWindow::DataSetScale(int index) const {
    return sets_.at(static_cast<std::size_t>(index))->scale;
}
double TInspectWindow::DataSetOffset(int index) const {
    return sets_.at(static_cast<std::size_t>(index))->offset;
}

// This setter and the four after it work alike: store the value, rebuild the list, then redraw
// without a new analysis, as the data have not changed.
void TInspectWindow::SetDataSetName(int index, const QString& name) {
    sets_.at(static_cast<std::size_t>(index))->name = name;
    RebuildDataSetList();
    RedrawShown();
}

void TInspectWindow::SetDataSetColour(int index, const QColor& colour) {
    sets_.at(static_cast<std::size_t>(index))->colour = colour;
    RebuildDataSetList();
    RedrawShown();
}

void TInspectWindow::SetDataSetVisible(int index, bool visible) {
    sets_.at(static_cast<std::size_t>(index))->visible = visible;
    RebuildDataSetList();
    RedrawShown();
}

void TInspectWindow::SetDataSetScale(int index, double scale) {
    // A scale that is not finite would spoil the fit of the y axis, so it becomes 1, and such an
    // offset becomes 0. A scale of 0 or a negative one is allowed.
    sets_.at(static_cast<std::size_t>(index))->scale = std::isfinite(scale) ? scale : 1.0;
    RebuildDataSetList();
    RedrawShown();
}

void TInspectWindow::SetDataSetOffset(int index, double offset) {
    sets_.at(static_cast<std::size_t>(index))->offset = std::isfinite(offset) ? offset : 0.0;
    RebuildDataSetList();
    RedrawShown();
}

const InspectModel& TInspectWindow::DataSetModel(int index) const {
    return *sets_.at(static_cast<std::size_t>(index))->model;
}

PanelSettings TInspectWindow::DataSetPanel(int index) const {
    // The settings of the current data set live in the panel; the copy in the list dates from the
    // last StoreCurrent.
    return index == current_ ? panel_->Settings()
                             : sets_.at(static_cast<std::size_t>(index))->panel;
}

const AnalysisState& TInspectWindow::DataSetAnalysis(int index) const {
    return index == current_ ? analysis_ : sets_.at(static_cast<std::size_t>(index))->analysis;
}

QUndoStack* TInspectWindow::DataSetUndo(int index) const {
    return sets_.at(static_cast<std::size_t>(index))->undo;
}

void TInspectWindow::SetApplyToAll(bool on) { applyToAll_->setChecked(on); }
// False as long as the check box has not been built.
bool TInspectWindow::ApplyToAll() const { return applyToAll_ && applyToAll_->isChecked(); }

void TInspectWindow::SetStacked(bool on) {
    stacked_ = on;
    // Needed when the call comes from code and not from the menu. It does not come back here, as
    // setChecked emits no triggered signal.
    if (stackedAction_->isChecked() != on) stackedAction_->setChecked(on);
    if (!model_->Empty() && !Busy()) {
        ShowSeries(false);
        if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
        plot_->update();
    }
}

void TInspectWindow::SetStackFraction(double fraction) {
    // Clamped to the range of the box: 3 becomes 2, and a value that is not finite becomes 0.25.
    stackFraction_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 2.0) : 0.25;
    if (stackFractionBox_->value() != stackFraction_) {
        // The box rounds to two decimals. Were its signal let through, it would write the rounded
        // number back, and a fraction of 0.333 would become 0.33.
        const QSignalBlocker block(stackFractionBox_);
        stackFractionBox_->setValue(stackFraction_);
    }
    if (stacked_) SetStacked(true);
}

void TInspectWindow::SetDifference(bool on) {
    difference_ = on;
    if (differenceAction_->isChecked() != on) differenceAction_->setChecked(on);
    if (!model_->Empty() && !Busy()) {
        // The difference replaces the traces, so they are built anew and y is fitted to the new
        // heights.
        ShowSeries(false);
        if (!plot_->Traces().empty()) FitY(plot_->Traces(), plot_->View());
        plot_->update();
    }
}

// Has to run before current_ changes, since it writes to the data set that index names. The model
// and the undo stack need no copying, as the data set owns them.
void TInspectWindow::StoreCurrent() {
    DataSet& d = *sets_[static_cast<std::size_t>(current_)];
    d.panel = panel_->Settings();
    d.analysis = analysis_;
    d.committed = committed_;
    d.lastPhase = lastPhase_;
}

// Makes the data set at current_ the one the window works on, and the pointers to its model and
// undo stack come first. It reads the stored copies, so StoreCurrent must have run if the same
// data set is loaded again.
void TInspectWindow::LoadCurrent() {
    DataSet& d = *sets_[static_cast<std::size_t>(current_)];
    model_ = d.model.get();
    undo_ = d.undo;
    undoGroup_->setActiveStack(undo_);
    PanelSettings panel = d.panel;
    // The display's choices stay the window's.
    KeepDisplay(panel, panel_->Settings());
    if (model_->Empty()) {
        panel_->ClearDataSet();
        processStoredAction_->setEnabled(false);
    } else {
        // Not as opened, so the data set keeps its own processing and gets no new automatic phase.
        TakeDataSet(model_->Record(), model_->ValueCount(), false);
    }
    // Set after TakeDataSet, so that the stored settings have the last word in the panel.
    panel_->SetSettings(panel);
    analysis_ = d.analysis;
    selectedPeaks_.clear();
    selectedIntegral_ = -1;
    analysisPanel_->SetState(analysis_.settings);
    analysisPanel_->SetMultipletText({});
    committed_ = d.committed;
    lastPhase_ = d.lastPhase;
    model_->SetPhase(panel_->Settings().phase);
    plot_->SetReference(-1);
    // No refit: the zoom stays, so that the same range can be compared from one data set to the
    // next.
    Refresh(false);
    UpdateTitle();
    UpdateSummary();
}

void TInspectWindow::SetCurrentDataSet(int index) {
    if (index < 0 || index >= DataSetCount()) return;
    if (index == current_) {
        // Rebuilding also puts the highlight in the table on the current row again, after a
        // selection that was not followed.
        RebuildDataSetList();
        return;
    }
    // A data set still being read would be left empty: it is finished first.
    if (RefusedWhileReading()) {
        RebuildDataSetList();
        return;
    }
    // The worker works for the current data set alone.
    if (Busy()) CancelWork();
    StoreCurrent();
    current_ = index;
    LoadCurrent();
    RebuildDataSetList();
}

bool TInspectWindow::RefusedWhileReading() {
    // Just a job that brings new data is protected. One that computes again from data already
    // there may be cancelled, as it can be repeated.
    if (!Busy() || !pendingNewData_) return false;
    statusBar()->showMessage(QStringLiteral("A data set is still being read: wait for it, or cancel it (Esc)."), 8000);
    return true;
}

// Adds a data set at the end and makes it the current one, so that OpenFile reads into it. True
// may mean that a large file is still being read.
bool TInspectWindow::AddDataSet(const QString& path) {
    if (RefusedWhileReading()) return false;
    if (Busy()) CancelWork();
    StoreCurrent();
    const int previous = current_;
    auto set = NewDataSet();
    // Its analysis keeps the method choices (ShowRecord starts it anew).
    set->analysis = analysis_;
    set->committed = committed_;
    set->lastPhase = lastPhase_;
    sets_.push_back(std::move(set));
    current_ = DataSetCount() - 1;
    LoadCurrent();
    if (OpenFile(path)) {
        RebuildDataSetList();
        return true;
    }
    // The failed data set is removed with its model, so LoadCurrent follows directly and turns the
    // window's pointers to the previous one.
    sets_.pop_back();
    current_ = previous;
    LoadCurrent();
    RebuildDataSetList();
    return false;
}

// Closes one data set and keeps current_ pointing to a valid one. The last one is exchanged for an
// empty one, so the list does not become empty.
void TInspectWindow::CloseDataSet(int index) {
    if (index < 0 || index >= DataSetCount()) return;
    if (index == current_ && Busy()) CancelWork();
    if (DataSetCount() == 1) {
        // The last one is emptied.
        DropWork();
        ClearPending();
        StoreCurrent();
        auto fresh = NewDataSet();
        // The method choices survive: ResetAnalysis below takes them from the analysis loaded with
        // the new data set and drops the rest.
        fresh->analysis = analysis_;
        sets_.front() = std::move(fresh);
        LoadCurrent();
        ResetAnalysis(false);
        Refresh(true);
        RebuildDataSetList();
        return;
    }
    const bool wasCurrent = index == current_;
    // LoadCurrent at the end reads the stored copy, so the live state is saved first when the
    // current data set stays.
    if (!wasCurrent) StoreCurrent();
    sets_.erase(sets_.begin() + index);
    if (wasCurrent) {
        // Closing the last of three rows moves to the second; closing the first stays at index 0,
        // where the next one now is.
        current_ = std::min(index, DataSetCount() - 1);
    } else if (index < current_) {
        // The rows after the closed one move up, and the index follows its data set.
        --current_;
    }
    LoadCurrent();
    RebuildDataSetList();
}

// Brings another data set's model up to date at once, on the window's thread. The magnitude and
// the window curve are not kept, as others are drawn by their real part alone.
void TInspectWindow::UpdateOther(DataSet& d) {
    InspectModel& m = *d.model;
    if (m.Empty()) return;
    m.SetSpectrumMagnitudeWanted(false);
    m.SetWindowCurveWanted(false);
    m.SetPairs(d.panel.pairs);
    m.SetDwell(d.panel.dwellSeconds);
    m.SetProcessing(d.panel.processing);
    m.SetPhase(d.panel.phase);
    m.Update();
    m.UpdateSpectrum();
}

// Copies the current processing, the baseline method and the peak settings to the other data sets.
// Integrals, regions, pivots and references stay their own, since these are positions in one
// spectrum.
void TInspectWindow::PropagateToAll() {
    const PanelSettings cur = panel_->Settings();
    const analysis::AnalysisSettings& a = analysis_.settings;
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        if (static_cast<int>(i) == current_) continue;
        DataSet& d = *sets_[i];
        // Each keeps its own digital filter's delay.
        const double delay = d.panel.processing.groupDelayPoints;
        d.panel.processing = cur.processing;
        d.panel.processing.groupDelayPoints = delay;
        d.panel.removeGroupDelay = cur.removeGroupDelay;
        d.panel.phase = cur.phase;
        analysis::AnalysisSettings& o = d.analysis.settings;
        o.baseline.method = a.baseline.method;
        o.baseline.order = a.baseline.order;
        o.baseline.subtract = a.baseline.subtract;
        o.peaks = a.peaks;
        o.signalToNoise.enabled = a.signalToNoise.enabled;
        // The others' undo baselines move along, so the change does not turn up in their next
        // step. Undoing the step on the current data set leaves them as they are.
        d.committed.panel.processing = d.panel.processing;
        d.committed.panel.removeGroupDelay = d.panel.removeGroupDelay;
        d.committed.panel.phase = d.panel.phase;
        d.committed.analysis.settings = o;
        try {
            UpdateOther(d);
            // An automatic phase is found for each data set on its own.
            if (autoPhasingAll_ != AutoPhaseKind::kNone && !d.model->Empty()) {
                dsp::Phase found = d.panel.phase;
                if (autoPhasingAll_ == AutoPhaseKind::kBoth) found = d.model->AutoPhase();
                else found.zeroDeg = d.model->AutoPhaseZero();
                found.zeroDeg = WrappedPhase(found.zeroDeg);
                d.panel.phase = found;
                d.committed.panel.phase = found;
                d.model->SetPhase(found);
            }
        } catch (const std::exception& e) {
            // A failure is noted and the loop goes on, so one unsuitable data set does not keep
            // the rest from the change.
            failed.push_back(d.name.toStdString() + ": " + e.what());
        }
    }
    if (!Busy() && !model_->Empty()) ShowTraces(false);
    if (!failed.empty()) {
        std::string text = "The processing could not be applied to every data set.";
        for (const std::string& f : failed) text += "\n" + f;
        ReportError(text);
    }
}

void TInspectWindow::AddOtherTraces(TraceList& traces) {
    // Needs the real part of the current data set in front, as its axis is the one the others are
    // placed on.
    if (traces.empty() || traces.front().name != QStringLiteral("re")) return;
    const PanelSettings cur = panel_->Settings();
    const double mhzCur = cur.mhz;
    const double carrierCur = CarrierPpm();
    DataSet& me = *sets_[static_cast<std::size_t>(current_)];
    traces.front().colour = me.colour;
    // Among several, the legend names each data set.
    if (sets_.size() > 1 && !me.name.isEmpty()) traces.front().name = me.name;
    traces.front().shown = traces.front().shown && me.visible;
    traces.front().yScale = me.scale;
    traces.front().yOffset = me.offset;

    // The others, placed on the current one's axis by their own referencing.
    struct Placed {
        int index;
        Trace trace;
    };
    std::vector<Placed> others;
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        if (static_cast<int>(i) == current_) continue;
        DataSet& d = *sets_[i];
        if (d.model->Empty()) continue;
        // A hidden data set can still be the one that the difference is taken with, so it is
        // passed over just when no difference is shown.
        if (!difference_ && !d.visible) continue;
        if (d.model->SpectrumDirty()) {
            // The spectrum may be missing, as after the window was closed and shown again. One
            // that cannot be made is left out of the picture.
            try {
                UpdateOther(d);
            } catch (const std::exception&) {
                continue;
            }
        }
        const DomainArrays& arrays = d.model->SpectrumArrays();
        if (arrays.re.empty()) continue;
        Trace t;
        t.name = d.name.isEmpty() ? QStringLiteral("data set %1").arg(i + 1) : d.name;
        t.colour = d.colour;
        t.y = arrays.re;
        t.x0 = arrays.x0;
        t.dx = arrays.dx;
        const double mhz = d.panel.mhz;
        if (mhz > 0 && std::isfinite(mhz) && mhzCur > 0 && std::isfinite(mhzCur)) {
            const double carrier = d.analysis.carrierPpm
                                       ? *d.analysis.carrierPpm
                                       : d.model->Record().carrierPpm.value_or(0.0);
            // The start is turned into ppm with the data set's own frequency and carrier, then
            // into Hz of the current axis. At 400 MHz with the carrier at 5 ppm, -2000 Hz is 0
            // ppm; on a 500 MHz axis with its carrier at 4 ppm that is -2000 Hz again, and a step
            // of 1 Hz becomes 1.25 Hz. Without both frequencies the Hz are used as they are.
            const double ppm0 = carrier + arrays.x0 / mhz;
            t.x0 = (ppm0 - carrierCur) * mhzCur;
            t.dx = arrays.dx * mhzCur / mhz;
        }
        t.yScale = d.scale;
        t.yOffset = d.offset;
        t.shown = d.visible;
        others.push_back({static_cast<int>(i), t});
    }

    if (difference_) {
        const Trace& mine = traces.front();
        const Placed* below = nullptr;
        for (const Placed& p : others)
            if (p.index == current_ + 1) below = &p;
        if (!below) {
            statusBar()->showMessage(
                QStringLiteral("Difference: there is no data set below the current one."), 5000);
        } else {
            // A member holds the values, as the trace views them after this method has returned.
            differenceValues_.resize(mine.size());
            // Each sample of the current spectrum loses the other's value at the same x, so the
            // two may differ in step and range. The scales count, the offsets do not.
            for (std::size_t k = 0; k < mine.size(); ++k)
                differenceValues_[k] =
                    mine.y[k] * mine.yScale -
                    InterpolatedAt(below->trace.y, below->trace.x0, below->trace.dx, mine.X(k)) *
                        below->trace.yScale;
            Trace t = mine;
            t.name = QStringLiteral("difference");
            t.y = differenceValues_;
            // The scales are in the values already, so drawing must not apply them again.
            t.yScale = 1.0;
            t.yOffset = 0.0;
            t.shown = true;
            traces = {t};
            return;
        }
    }

    if (others.empty()) return;
    // Stacked: the visible ones in list order, each next raised.
    if (stacked_) {
        // The step is a fraction of the tallest shown spectrum, its scale included, so weak and
        // strong ones get the same spacing.
        double tallest = 0;
        const auto height = [](const Trace& t) {
            // For an empty trace minmax_element gives the end twice; the next line tests for that
            // before it reads either.
            const auto [lo, hi] = std::minmax_element(t.y.begin(), t.y.end());
            return t.y.empty() ? 0.0 : (*hi - *lo) * std::abs(t.yScale);
        };
        if (traces.front().shown) tallest = height(traces.front());
        for (const Placed& p : others)
            if (p.trace.shown) tallest = std::max(tallest, height(p.trace));
        int rank = 0;
        // The rank goes by the list, with the current data set at its own place, and hidden ones
        // take none. With a tallest of 100 and a fraction of 0.25 the shown ones rise by 0, 25 and
        // 50, on top of their own offsets.
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            if (static_cast<int>(i) == current_) {
                if (traces.front().shown)
                    traces.front().yOffset += rank++ * stackFraction_ * tallest;
                continue;
            }
            for (Placed& p : others)
                if (p.index == static_cast<int>(i) && p.trace.shown)
                    p.trace.yOffset += rank++ * stackFraction_ * tallest;
        }
    }
    // The current one on top: drawn last, so first in the list.
    for (Placed& p : others) traces.push_back(std::move(p.trace));
}

void TInspectWindow::AddClick() {
    const QStringList paths = AskDataFiles(QStringLiteral("Add data sets"));
    if (!paths.isEmpty()) AddPaths(paths);
}

void TInspectWindow::OpenAllUnderClick() {
    const QString folder = AskFolder(QStringLiteral("Open all experiments under a folder"));
    if (!folder.isEmpty()) OpenAllUnder(folder);
}

int TInspectWindow::OpenAllUnder(const QString& folder) {
    // The experiments under it, in name order (the text files are left out),
    // and the places that could not be searched, named with the failures.
    QStringList candidates;
    std::vector<std::string> failed;
    io::SearchOptions search;
    search.textFiles = false;
    for (const io::FoundPlace& found : io::SearchFolders({QFile::encodeName(folder).toStdString()}, search)) {
        // A place is either a data set to open or one that could not be searched, with its reason.
        if (found.IsDataSet()) candidates << QFile::decodeName(QByteArray::fromStdString(found.path));
        else failed.push_back(found.path + ": " + found.missed);
    }
    const std::size_t places = static_cast<std::size_t>(candidates.size()) + failed.size();
    if (places == 0) {
        statusBar()->showMessage(QStringLiteral("There is no experiment under %1.")
                                     .arg(QDir::toNativeSeparators(folder)),
                                 5000);
        return 0;
    }
    int opened = 0;
    {
        // The search has put its own failures into this list already, so one message covers both
        // kinds, counted against all places found.
        quietErrors_ = &failed;
        struct Done {
            std::vector<std::string>*& p;
            ~Done() { p = nullptr; }
        } done{quietErrors_};
        for (const QString& path : candidates) {
            // Each one is read completely before the next, because AddDataSet refuses while a data
            // set is still being read.
            const AllAtOnce now(backgroundPoints_, backgroundBytes_, true);
            const bool intoCurrent =
                opened == 0 && model_->Empty() && !Busy() && DataSetCount() == 1;
            if (intoCurrent ? OpenFile(path) : AddDataSet(path)) ++opened;
        }
    }
    if (!failed.empty()) {
        std::string text = "Skipped " + std::to_string(failed.size()) + " of " + std::to_string(places) + ":";
        for (const std::string& f : failed) text += "\n" + f;
        ReportError(text);
    }
    statusBar()->showMessage(QStringLiteral("Opened %1 data sets under %2.")
                                 .arg(opened)
                                 .arg(QDir::toNativeSeparators(folder)),
                             8000);
    return opened;
}

// --- the session --------------------------------------------------------------

SessionState TInspectWindow::CurrentSession() const {
    SessionState s;
    s.current = 0;
    // Empty data sets are not stored, so the current one's index is counted among those that are.
    // With an empty one first and then A and B, B being current, the index is 1.
    for (int i = 0; i < DataSetCount(); ++i) {
        const DataSet& d = *sets_[static_cast<std::size_t>(i)];
        if (d.model->Empty()) continue;
        if (i == current_) s.current = static_cast<int>(s.dataSets.size());
        SessionDataSet out;
        out.path = d.model->Source();
        out.name = d.name.toStdString();
        out.colour = d.colour.name(QColor::HexRgb).toStdString();
        out.visible = d.visible;
        out.scale = d.scale;
        out.offset = d.offset;
        // The processing is embedded as the text of a processing file. It is taken through the
        // accessors, since the current data set's settings are in the panel.
        out.processing =
            ProcessingFileText(RecipeOf(DataSetPanel(i), d.model->Record(), DataSetAnalysis(i)));
        s.dataSets.push_back(std::move(out));
    }
    const PanelSettings p = panel_->Settings();
    s.spectrumView = View() == InspectView::Spectrum;
    s.unit = p.unit == FreqUnit::Ppm ? "ppm" : p.unit == FreqUnit::kHz ? "khz" : "hz";
    s.stacked = stacked_;
    s.stackFraction = stackFraction_;
    s.difference = difference_;
    s.applyToAll = ApplyToAll();
    const ViewState& v = plot_->View();
    s.hasRange = true;
    s.xmin = v.xmin;
    s.xmax = v.xmax;
    s.ymin = v.ymin;
    s.ymax = v.ymax;
    return s;
}

bool TInspectWindow::SaveSession(const QString& path) {
    return Reported([&] { WriteSessionFile(QFile::encodeName(path).toStdString(), CurrentSession()); });
}

bool TInspectWindow::OpenSession(const QString& path) {
    SessionState s;
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        s = ReadSessionFile(file);
        // Every processing text is checked before anything closes.
        CheckSessionProcessing(s, file);
    } catch (const std::exception& e) {
        ReportError(std::string("Could not open the session.\n") + e.what());
        return false;
    }
    RestoreSession(s);
    return true;
}

void TInspectWindow::RestoreSession(const SessionState& session) {
    // Everything open is closed first.
    while (DataSetCount() > 1) CloseDataSet(DataSetCount() - 1);
    CloseDataSet(0);
    // Switched off before the data sets are opened. Otherwise the processing restored for one
    // would be passed on to those already there.
    SetApplyToAll(false);
    SetDifference(false);
    SetStacked(false);
    if (session.spectrumView != (View() == InspectView::Spectrum))
        SetView(session.spectrumView ? InspectView::Spectrum : InspectView::Time);
    {
        PanelSettings p = panel_->Settings();
        // A text that is neither "khz" nor "hz" gives ppm.
        p.unit = session.unit == "khz"  ? FreqUnit::kHz
                 : session.unit == "hz" ? FreqUnit::Hz
                                        : FreqUnit::Ppm;
        panel_->SetSettings(p);
    }
    std::vector<std::string> missing;
    int current = 0;
    {
        // A missing file or one that cannot be read is noted, and the session goes on with the
        // rest.
        quietErrors_ = &missing;
        struct Done {
            std::vector<std::string>*& p;
            ~Done() { p = nullptr; }
        } done{quietErrors_};
        for (std::size_t i = 0; i < session.dataSets.size(); ++i) {
            const SessionDataSet& d = session.dataSets[i];
            const QString path = QFile::decodeName(QByteArray::fromStdString(d.path));
            if (!QFileInfo::exists(path)) {
                missing.push_back(d.path + ": there is no such file or folder");
                continue;
            }
            const AllAtOnce now(backgroundPoints_, backgroundBytes_, true);
            const bool intoCurrent = model_->Empty() && DataSetCount() == 1;
            if (!(intoCurrent ? OpenFile(path) : AddDataSet(path))) continue;
            // The stored processing replaces what opening the file chose. The undo stack is
            // cleared after it, so undo does not lead back to the state in between.
            ApplyRecipe(ParseProcessingFile(d.processing, d.path));
            ResetUndo();
            DataSet& set = *sets_[static_cast<std::size_t>(current_)];
            set.name = QString::fromStdString(d.name);
            const QColor colour(QString::fromStdString(d.colour));
            if (colour.isValid()) set.colour = colour;
            set.visible = d.visible;
            set.scale = d.scale;
            set.offset = d.offset;
            // The index in the session and the one in the list differ once a file is missing, so
            // the list's index is noted when the right one comes by.
            if (static_cast<int>(i) == session.current) current = current_;
        }
    }
    SetCurrentDataSet(current);
    SetStackFraction(session.stackFraction);
    // Set directly and not through SetStacked, which would draw each time. The single ShowSeries
    // below shows all of it.
    stacked_ = session.stacked;
    stackedAction_->setChecked(stacked_);
    difference_ = session.difference;
    differenceAction_->setChecked(difference_);
    // Switched on after the last change of processing, so nothing is passed on by the restoring
    // itself.
    SetApplyToAll(session.applyToAll);
    RebuildDataSetList();
    ShowSeries(true);
    // The stored range is put in after ShowSeries(true), whose fit would overwrite it.
    if (session.hasRange && !model_->Empty()) {
        ViewState& v = plot_->View();
        v.xmin = session.xmin;
        v.xmax = session.xmax;
        v.ymin = session.ymin;
        v.ymax = session.ymax;
        plot_->update();
    }
    if (!missing.empty())
        ReportError(FirstFew("Not opened: " + std::to_string(missing.size()) + " of " +
                                 std::to_string(session.dataSets.size()) + " data sets of the session:",
                             missing));
}

void TInspectWindow::SessionClick(bool save) {
    const QString path = AskFilePath(save ? QStringLiteral("Save session") : QStringLiteral("Open session"), save,
                                     QStringLiteral("ini"), QStringLiteral("Session files (*.ini)"));
    if (!path.isEmpty() && (save ? SaveSession(path) : OpenSession(path)))
        statusBar()->showMessage((save ? QStringLiteral("Saved %1") : QStringLiteral("Opened %1"))
                                     .arg(QDir::toNativeSeparators(path)),
                                 5000);
}

}  // namespace orl
