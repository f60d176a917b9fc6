// What the offscreen picture tools of the manual share: an inspect window
// whose settings file lives in a folder of its own for the run, the regions
// of a Bruker experiment's integrals.txt, and a wait for the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <string>
#include <vector>

#include "analysis/spectrumanalysis.h"
#include "forms/appstate.h"
#include "inspect/inspectwindow.h"

namespace shot {

// An inspect window of `width` x `height`, shown, that stores nothing where
// the user's settings are.
struct Window {
    QTemporaryDir settingsDir;
    orl::AppState state;
    orl::TInspectWindow* window = nullptr;

    Window(int width, int height) {
        const std::string exe = QFile::encodeName(settingsDir.filePath(QStringLiteral("orlinde"))).toStdString();
        state.ExecutablePath = [exe] { return exe; };
        window = new orl::TInspectWindow(state);
        window->resize(width, height);
        window->show();
    }
    ~Window() { delete window; }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

// The regions of a Bruker integrals.txt: the rows "N  from  to  value".
inline std::vector<orl::analysis::Span> InstrumentRegions(const QString& file) {
    std::vector<orl::analysis::Span> spans;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return spans;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().simplified().split(QLatin1Char(' '));
        bool ok[4] = {};
        if (fields.size() != 4) continue;
        fields[0].toInt(&ok[0]);
        const double from = fields[1].toDouble(&ok[1]), to = fields[2].toDouble(&ok[2]);
        fields[3].toDouble(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3]) spans.push_back({from, to});
    }
    return spans;
}

// Runs the event loop for `ms` milliseconds (the tables fill, the plot paints).
inline void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace shot
