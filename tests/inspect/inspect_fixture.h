// What the inspect window's Qt tests share: the main window's fixed
// dwell-time mode, the inspect window opened from the main window by its
// shortcut, and a control found by its object name.
#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>

#include "inspect/inspectwindow.h"
#include "shell_fixture.h"

namespace orltest {

// Fixed dwell-time mode (12.5 us): opening a file shows no prompt.
inline const QString kFixedMode = QStringLiteral("[Input]\nhow to=1\ndw value=12.5\n");

inline orl::TInspectWindow& OpenInspect(Program& p) {
    // The shortcut acts in the active window.
    p.Main().activateWindow();
    if (!QTest::qWaitForWindowActive(&p.Main())) qFatal("the main window is not active");
    Key(&p.Main(), Qt::Key_I, Qt::ControlModifier);
    orl::TInspectWindow* w = p.Main().InspectWindow();
    if (!w) qFatal("Ctrl+I made no inspect window");
    if (!QTest::qWaitForWindowExposed(w)) qFatal("the inspect window was not shown");
    return *w;
}

// The window's control of this object name; the test run stops when there
// is none.
template <class T>
T* Control(const QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QLatin1String(name));
    if (!c) qFatal("no control named \"%s\"", name);
    return c;
}

}  // namespace orltest
