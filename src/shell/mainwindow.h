// The main window Main_Form: the open, save and mode commands, the plot
// frame, redrawing on resize, and storing the settings on close.
#pragma once

#include <QWidget>

#include <memory>

#include "forms/appstate.h"
#include "inspect/inspectwindow.h"
#include "plot/plot.h"
#include "shell/mainlayout.h"
#include "shell/opendialog.h"

namespace orl {

class TMain_Form : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate (errors reported).
    explicit TMain_Form(AppState& state);

    // The controls: FID_Bevel, Imagfid, OpenFile, SaveFile, dwset.
    Ui_Main_Form ui;
    TOpenDialog OpenDialog1;

    // Event handlers.
    void FormCreate();
    void OpenFileClick();
    void SaveFileClick();
    void dwsetClick();
    void FormResize();
    void FormClose();
    // Opens the inspect window (made on first use) on the loaded data set.
    void InspectClick();

    // "Inspect…" (Ctrl+I), also in the plot's context menu.
    QAction* InspectAction = nullptr;
    // The inspect window, once it has been opened in this run.
    TInspectWindow* InspectWindow() const { return inspect_.get(); }

    // Plotting: frame placement and layout geometry, a fresh white bitmap
    // for the image control, and the drawing on it.
    void LayoutPlot();
    void MakePlotBitmap();
    void DrawFID();

    // The frame as LayoutPlot last placed it.
    const FrameRect& Frame() const { return frame_; }

    // The outer window rectangle in screen pixels: the maximised rectangle
    // of a maximised window, the restored-to rectangle of a minimised one.
    QRect OuterBounds() const;
    // Places the window by its outer rectangle.
    void SetOuterBounds(int left, int top, int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFrameMargins();

    AppState& state_;
    FrameRect frame_;
    // The outer size asked for before the window manager's frame was known.
    QSize pendingOuterSize_;
    std::unique_ptr<TInspectWindow> inspect_;
};

}  // namespace orl
