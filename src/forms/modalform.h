// Base of the two dialog windows: fixed-size dialogs with a close box only,
// shown modally, with the button rules of the program:
// - a button first sets the modal result, then runs its click handler (an
//   error leaving the handler is reported) and then the modal run ends, so
//   the window closes even when the handler fails;
// - Esc presses the Cancel button, Enter the focused button or else OK;
//   neither key acts while Shift, Ctrl or Alt is held;
// - the close box ends the run with the Cancel result and runs no handler;
// - the first showing focuses OK, later ones the control that had the focus
//   when the window was last hidden;
// - OK is drawn as the default button, or the other button while it has the
//   focus: the one that Enter presses.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace orl {

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TModalForm : public QDialog {
    Q_OBJECT
public:
    // A window whose client area is width x height pixels.
    TModalForm(int width, int height);

    // Runs the show handler (errors reported, the window opens all the same)
    // and then the modal run; returns the modal result.
    int ShowModal();
    // Number of modal runs started so far.
    int ShowCount() const { return showCount_; }

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void done(int result) override;
    void reject() override;

protected:
    // Wires a button: its modal result and its click handler.
    void BindButtons(QPushButton* ok, std::function<void()> okClick, QPushButton* cancel,
                     std::function<void()> cancelClick);
    // Called before each showing, guarded; the default does nothing.
    virtual void FormShow() {}
    // Called before FormShow at each showing: placement of the window.
    virtual void PlaceForShowing(bool firstShowing) { (void)firstShowing; }

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Press(QPushButton* button, int modalResult, const std::function<void()>& click);

    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QWidget> lastFocus_;
    int showCount_ = 0;
};

}  // namespace orl
