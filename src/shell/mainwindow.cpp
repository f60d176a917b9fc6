/*
 * Runs the main window: it restores the stored settings, loads and plots a data set, and stores
 * the settings again on close. Plotting is a chain in a fixed order: LayoutPlot sets frame_ from
 * the client size, MakePlotBitmap makes a picture to fit frame_, and DrawFID draws on that
 * picture. Opening a file runs the last two steps, a resize all three. Window bounds are kept as
 * outer rectangles, so the client size has to be corrected once the frame margins are known.
 */
#include "shell/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "core/arith.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "dwell/dwdialog.h"
#include "dwell/dwsetting.h"
#include "forms/errorbox.h"
#include "forms/windowbounds.h"
#include "forms/windowframe.h"
#include "plot/imagecanvas.h"

namespace orl {

namespace {

// Stored bounds made fit for the screens of this run.
WindowBounds FitToDesktop(const WindowBounds& stored) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return stored;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    return FitWindowBounds(stored, primary->virtualGeometry(), screens);
}

}  // namespace

TMain_Form::TMain_Form(AppState& state) : QWidget(nullptr), state_(state) {
    setObjectName(QStringLiteral("Main_Form"));
    ui.setupUi(this);
    OpenDialog1.Filter = {{QStringLiteral("Data saved by Vosmark"), QStringLiteral("*.dat")},
                          {QStringLiteral("Text data set"), QStringLiteral("*.txt")}};
    // These bounds remain in force if FormCreate fails before it reaches the stored ones.
    setGeometry(Ui_Main_Form::kDesignLeft, Ui_Main_Form::kDesignTop, Ui_Main_Form::kDesignWidth,
                Ui_Main_Form::kDesignHeight);

    connect(ui.OpenFile, &QToolButton::clicked, this,
            [this] { Guarded([this] { OpenFileClick(); }); });
    connect(ui.SaveFile, &QToolButton::clicked, this,
            [this] { Guarded([this] { SaveFileClick(); }); });
    connect(ui.dwset, &QPushButton::clicked, this, [this] { Guarded([this] { dwsetClick(); }); });

    InspectAction = new QAction(QStringLiteral("Inspect…"), this);
    InspectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    InspectAction->setShortcutContext(Qt::WindowShortcut);
    addAction(InspectAction);
    // With this policy Qt builds the context menu from the widget's own actions, so the one action
    // serves both menus and the shortcut.
    for (QWidget* plot : {static_cast<QWidget*>(ui.FID_Bevel), static_cast<QWidget*>(ui.Imagfid)}) {
        plot->setContextMenuPolicy(Qt::ActionsContextMenu);
        plot->addAction(InspectAction);
    }
    connect(InspectAction, &QAction::triggered, this, [this] { Guarded([this] { InspectClick(); }); });

    state_.Main_Form = this;
    Guarded([this] { FormCreate(); });
}

// Restores the directory, the filter and the window bounds, with a default for each missing entry.
// FormResize does nothing while DataLoaded is false, so the frame is placed by a direct call to
// LayoutPlot at the end.
void TMain_Form::FormCreate() {
    state_.DataLoaded = false;
    {
        SettingsBatch batch(state_);
        IniFile& ini = batch.Ini();
        state_.DataPath = ini.ReadString("Directory", "Path", "");
        OpenDialog1.InitialDir = ToQt(state_.DataPath);
        if (state_.DataPath.empty()) OpenDialog1.InitialDir = PathToQt(state_.DefaultDataDir());
        OpenDialog1.FilterIndex = ini.ReadInteger("Directory", "Filter", 1);
        const int left = ini.ReadInteger("Global", "Position Left", 300);
        const int top = ini.ReadInteger("Global", "Position Top", 100);
        const int width = ini.ReadInteger("Global", "Width", 448);
        const int height = ini.ReadInteger("Global", "Height", 367);
        const WindowBounds b = FitToDesktop({left, top, width, height});
        SetOuterBounds(b.left, b.top, b.width, b.height);
    }
    LayoutPlot();
}

// Loads the chosen file, asks for the dwell input where the mode wants it, and plots. Cancelling
// the file dialog changes nothing.
void TMain_Form::OpenFileClick() {
    if (!OpenDialog1.Execute(this)) return;
    state_.DataLoaded = true;
    // LoadFIDText is given no path of its own, so the name must be in the data set before the
    // call.
    state_.FID.DataFileName = ToStd(OpenDialog1.FileName);
    OpenDialog1.InitialDir = ToQt(ExtractFileDir(state_.FID.DataFileName));
    LoadFIDText(state_.FID);
    if (state_.dwsetdialog->ItemIndex() == 0) {
        // Cleared before the prompt, so that a cancel at an earlier opening does not keep this
        // data set from being drawn.
        state_.DWCancelled = false;
        const QRect outer = OuterBounds();
        // The prompt opens a quarter of the window's size in from its top left corner: with the
        // window at left 300 and 448 wide, its left edge is at 300 + 112 = 412.
        const int top = CheckedAdd(outer.top(), IRound(static_cast<Real>(outer.height()) / 4));
        const int left = CheckedAdd(outer.left(), IRound(static_cast<Real>(outer.width()) / 4));
        state_.DWinput->move(left, top);
        state_.DWinput->ShowModal();
    }
    if (!state_.DWCancelled) {
        MakePlotBitmap();
        DrawFID();
    }
}

void TMain_Form::SaveFileClick() { SaveFID1r(state_.FID, state_.dwtime); }

void TMain_Form::dwsetClick() { state_.dwsetdialog->ShowModal(); }

void TMain_Form::InspectClick() {
    // Made once and then kept, so that FormClose can still store its settings after the user has
    // closed it.
    if (!inspect_) inspect_ = std::make_unique<TInspectWindow>(state_);
    const FIDDataSet& fid = state_.FID;
    // Without a successfully loaded, non-empty data set the window still opens, but is handed no
    // values.
    if (fid.FIDData && fid.LoadSucceeded && fid.FIDCount > 0)
        inspect_->ShowValues(fid.FIDData.get(), fid.FIDCount, state_.dwtime, fid.DataFileName);
    inspect_->show();
    inspect_->raise();
    inspect_->activateWindow();
}

void TMain_Form::FormResize() {
    if (!state_.DataLoaded) return;
    LayoutPlot();
    MakePlotBitmap();
    DrawFID();
}

void TMain_Form::FormClose() {
    state_.FID.Release();

    SettingsBatch batch(state_);
    IniFile& ini = batch.Ini();
    const std::string& fileName = state_.FID.DataFileName;
    // With no file name in the data set, the path read by FormCreate is written back unchanged.
    ini.WriteString("Directory", "Path", fileName.empty() ? state_.DataPath : ExtractFileDir(fileName));
    ini.WriteInteger("Directory", "Filter", OpenDialog1.FilterIndex);
    // The outer size is stored because SetOuterBounds expects one; a client size would make the
    // window smaller by its frame at every start.
    const QRect outer = OuterBounds();
    ini.WriteInteger("Global", "Position Left", outer.left());
    ini.WriteInteger("Global", "Position Top", outer.top());
    ini.WriteInteger("Global", "Width", outer.width());
    ini.WriteInteger("Global", "Height", outer.height());
    ini.WriteInteger("Input", "how to", state_.dwsetdialog->ItemIndex());
    ini.WriteString("Input", "dw value", ToStd(state_.dwsetdialog->ui.dwvalue->text()));
    // The inspect window's section, only when it was opened in this run.
    if (inspect_) inspect_->WriteSettings(ini);
    // The eight values reach the file together, in one replacement.
    batch.Commit();
}

void TMain_Form::LayoutPlot() {
    // The orl:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    frame_ = orl::LayoutPlot(width(), height(), state_.Geometry);
    ui.FID_Bevel->setGeometry(frame_.left, frame_.top, frame_.width, frame_.height);
}

void TMain_Form::MakePlotBitmap() {
    std::int32_t width = 0, height = 0;
    PlotBitmapSize(frame_, width, height);
    QImage bitmap = NewPlotImage(width, height);
    // The image starts one pixel inside the frame, so that the bevel's top and left edges stay
    // visible: a frame at 8, 40 puts it at 9, 41.
    ui.Imagfid->move(CheckedAdd(frame_.left, 1), CheckedAdd(frame_.top, 1));
    ui.Imagfid->SetPicture(std::move(bitmap));
}

void TMain_Form::DrawFID() {
    // What was drawn shows even when the drawing stops at an error.
    struct Refresh {
        TImage* image;
        ~Refresh() { image->update(); }
    } refresh{ui.Imagfid};
    // Declared after refresh and so destroyed before it: the canvas is gone by the time the update
    // is requested.
    ImageCanvas canvas(ui.Imagfid->Picture(), state_.PixelsPerInch);
    orl::DrawFID(canvas, state_.Geometry, state_.FID, state_.dwtime, state_.PixelsPerInch);
}

QRect TMain_Form::OuterBounds() const {
    // normalGeometry leaves out the window frame, so the margins are added; frameGeometry already
    // includes it. A window minimised from the maximised state has both flags set and takes the
    // second way.
    if (isMinimized() && !isMaximized())
        return normalGeometry().marginsAdded(WindowFrameMargins(*this));
    return frameGeometry();
}

void TMain_Form::SetOuterBounds(int left, int top, int width, int height) {
    const QMargins m = WindowFrameMargins(*this);
    // Qt's move places the frame's corner but resize sets the client size, so the margins affect
    // only the size.
    move(left, top);
    resize(ClientSizeWithin(QSize(width, height), m));
    // Before the window is first shown its frame is unknown; the client
    // size is corrected once the window manager has put the frame on.
    pendingOuterSize_ = isVisible() ? QSize() : QSize(width, height);
}

// Corrects the client size once, at the first resize, move or show event that finds the window
// visible with a known frame. An invalid pendingOuterSize_ means that nothing is waiting; null
// margins mean waiting for a later event.
void TMain_Form::ApplyFrameMargins() {
    if (!pendingOuterSize_.isValid() || !isVisible()) return;
    const QMargins m = WindowFrameMargins(*this);
    if (m.isNull()) return;
    const QSize outer = pendingOuterSize_;
    // Cleared before resize, which can send a resize event at once and so enter this method again.
    pendingOuterSize_ = QSize();
    resize(ClientSizeWithin(outer, m));
    // Without data FormResize returns early, so the frame is fitted to the corrected size here.
    if (!state_.DataLoaded) Guarded([this] { LayoutPlot(); });
}

void TMain_Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Comes before FormResize, so that the plot is laid out for the corrected client size.
    ApplyFrameMargins();
    Guarded([this] { FormResize(); });
}

void TMain_Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ApplyFrameMargins();
}

void TMain_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ApplyFrameMargins();
}

void TMain_Form::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    // Closed only after FormClose, which reads this window's settings.
    if (inspect_) inspect_->close();
    // The window closes even when the settings could not be stored: the
    // error has been reported, and keeping the window would leave no way out.
    event->accept();
}

}  // namespace orl
