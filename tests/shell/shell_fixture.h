// Helpers for the window tests: a fresh program state with its settings file
// in a temporary directory, a recorder for reported errors, and a script that
// answers modal windows as they come up (so exec() never blocks a test).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/errorbox.h"
#include "forms/modalform.h"
#include "shell/startup.h"

namespace orltest {

// Answers modal windows in order: each step runs once, on the next modal
// window that becomes visible. A modal window with no step left is counted
// and closed, so that a test fails instead of hanging.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QDialog*)>;

    ModalScript() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    void Add(Step step) { steps_.push_back(std::move(step)); }
    int Answered() const { return answered_; }
    int Unexpected() const { return unexpected_; }
    bool Done() const { return answered_ == static_cast<int>(steps_.size()); }

private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || QApplication::activeWindow() != dialog) return;
        auto* form = qobject_cast<orl::TModalForm*>(dialog);
        const int showing = form ? form->ShowCount() : 0;
        if (dialog == last_ && showing == lastShowing_) return;
        last_ = dialog;
        lastShowing_ = showing;
        if (answered_ < static_cast<int>(steps_.size())) {
            QPointer<QDialog> guard(dialog);
            steps_[answered_++](dialog);
            // A failed check inside a step must not leave the test waiting.
            if (guard && guard->isVisible() && QTest::currentTestFailed()) guard->reject();
        } else {
            ++unexpected_;
            dialog->reject();
        }
    }

    QTimer timer_;
    std::vector<Step> steps_;
    int answered_ = 0;
    int unexpected_ = 0;
    QPointer<QDialog> last_;
    int lastShowing_ = -1;
};

// The widget that receives keys typed into a window.
inline QWidget* KeyTarget(QWidget* window) {
    QWidget* f = QApplication::focusWidget();
    if (f && f->window() == window) return f;
    return window->focusWidget() ? window->focusWidget() : window;
}

inline void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(window), key, mods);
}

// A program instance with its own settings file and error recorder.
struct Program {
    QTemporaryDir dir;
    orl::AppState state;
    orl::Windows windows;
    QStringList errors;
    orl::ErrorReporter previousReporter;
    std::unique_ptr<ModalScript> script = std::make_unique<ModalScript>();

    explicit Program(const QString& iniText = {}, bool create = true) {
        previousReporter = orl::SetErrorReporter([this](const QString& text) { errors << text; });
        state.ExecutablePath = [this] { return Path("orlinde"); };
        if (!iniText.isNull()) WriteFile("orlinde.ini", iniText.toUtf8());
        if (create) Create();
    }
    ~Program() {
        windows = orl::Windows();
        orl::SetErrorReporter(std::move(previousReporter));
    }
    void Create() {
        windows = orl::CreateWindows(state);
        windows.Main_Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.Main_Form.get()));
    }

    std::string Path(const QString& name) const { return dir.filePath(name).toStdString(); }
    void WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A data file of `lines` lines of two values, CR LF ended.
    QString DataFile(const QString& name, int lines = 8) const {
        QByteArray text;
        for (int i = 0; i < lines; ++i)
            text += QByteArray::number(100 - 7 * i) + ' ' + QByteArray::number(50 - 9 * i) + "\r\n";
        WriteFile(name, text);
        return dir.filePath(name);
    }

    orl::TMain_Form& Main() { return *windows.Main_Form; }
    orl::TDWinput& Prompt() { return *windows.DWinput; }
    orl::Tdwsetdialog& Mode() { return *windows.dwsetdialog; }

    // Makes the open dialog answer with `path` (or cancel when empty).
    void ChooseFile(const QString& path, int filterIndex = 0) {
        Main().OpenDialog1.Runner = [path, filterIndex](orl::TOpenDialog& d) {
            if (path.isEmpty()) return false;
            d.FileName = path;
            if (filterIndex > 0) d.FilterIndex = filterIndex;
            return true;
        };
    }
    void Answer(ModalScript::Step step) { script->Add(std::move(step)); }

    // Clicks a main window button as the user would.
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    bool Drawn() { return !Main().ui.Imagfid->picture().isNull(); }
};

}  // namespace orltest
