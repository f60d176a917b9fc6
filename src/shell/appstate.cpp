/*
 * Derives the settings file's path and directory from the executable's path, holds the settings
 * file object open for a batch's lifetime, and reads the screen's vertical logical DPI.
 */
#include "shell/appstate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace orl {

AppState::AppState()
    : ExecutablePath([] { return ToStd(QCoreApplication::applicationFilePath()); }) {}

std::string AppState::SettingsFileName() const {
    return SettingsPathForExecutable(ExecutablePath());
}

std::string AppState::ExecutableDir() const { return ExtractFileDir(ExecutablePath()); }

// Batches must not overlap: whichever ends first resets the object the other still uses.
SettingsBatch::SettingsBatch(AppState& state) : state_(state) {
    state_.SettingsIni.emplace(state_.SettingsFileName());
}

SettingsBatch::~SettingsBatch() { state_.SettingsIni.reset(); }

int DisplayPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    const double dpi = screen->logicalDotsPerInchY();
    if (!(dpi > 0)) return 96;
    return static_cast<int>(std::lround(dpi));
}

}  // namespace orl
