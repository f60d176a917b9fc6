#include "forms/appstate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace orl {

AppState::AppState()
    : ExecutablePath([] {
          // The path as bytes, so that a directory name that is not valid in
          // the locale's encoding still leads to the settings file beside the
          // executable; Qt's own path only where /proc cannot be read.
          std::string path = ExecutableFilePath();
          if (path.empty())
              path = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
          return path;
      }) {}

std::string AppState::SettingsFileName() const {
    return SettingsPathForExecutable(ExecutablePath());
}

std::string AppState::ExecutableDir() const { return ExtractFileDir(ExecutablePath()); }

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
