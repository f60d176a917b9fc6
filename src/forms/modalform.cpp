#include "forms/modalform.h"

#include <QKeyEvent>

#include "forms/errorbox.h"

namespace orl {

TModalForm::TModalForm(int width, int height)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setFixedSize(width, height);
    setSizeGripEnabled(false);
}

void TModalForm::BindButtons(QPushButton* ok, std::function<void()> okClick, QPushButton* cancel,
                             std::function<void()> cancelClick) {
    ok_ = ok;
    cancel_ = cancel;
    for (QPushButton* b : {ok, cancel}) {
        // A focused button shows the default look while it has the focus;
        // otherwise OK shows it. Enter itself is handled by the window, not
        // by the buttons (see eventFilter).
        b->setAutoDefault(true);
        b->installEventFilter(this);
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this,
            [this, ok, click = std::move(okClick)] { Press(ok, mrOk, click); });
    connect(cancel, &QPushButton::clicked, this,
            [this, cancel, click = std::move(cancelClick)] { Press(cancel, mrCancel, click); });
}

void TModalForm::Press(QPushButton*, int modalResult, const std::function<void()>& click) {
    setResult(modalResult);
    Guarded(click);
    done(modalResult);
}

int TModalForm::ShowModal() {
    const bool first = showCount_ == 0;
    ++showCount_;
    PlaceForShowing(first);
    Guarded([this] { FormShow(); });
    QWidget* focus = first ? static_cast<QWidget*>(ok_) : lastFocus_.data();
    if (!focus || !focus->isEnabled()) focus = ok_;
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    setResult(mrNone);
    return exec();
}

void TModalForm::done(int result) {
    if (QWidget* f = focusWidget()) lastFocus_ = f;
    QDialog::done(result);
}

void TModalForm::reject() {
    // Close box or the system's close command: Cancel, no handler.
    done(mrCancel);
}

bool TModalForm::eventFilter(QObject* watched, QEvent* event) {
    // A default push button would click itself on Enter even with Shift,
    // Ctrl or Alt held; the window's own rules apply instead.
    if (event->type() == QEvent::KeyPress && (watched == ok_ || watched == cancel_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TModalForm::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                              Qt::AltModifier)) == 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            QPushButton* target = (focused == ok_ || focused == cancel_) ? focused : ok_;
            if (target) target->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (plain && cancel_) cancel_->click();
        event->accept();
        return;
    default:
        // Past QDialog's own Enter and Escape handling, which the cases
        // above replace.
        QWidget::keyPressEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    }
}

}  // namespace orl
