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
      }),
      Environment(&SettingsEnvironment::OfProcess) {}

std::string AppState::SettingsFileName() const {
    return LocateSettingsFile(ExecutablePath(), Environment()).file;
}

std::string AppState::ExecutableDir() const { return ExtractFileDir(ExecutablePath()); }

std::string AppState::DefaultDataDir() const {
    const SettingsEnvironment env = Environment();
    const SettingsLocation where = LocateSettingsFile(ExecutablePath(), env);
    if (!where.configDir.empty() && env.home && !env.home->empty()) return *env.home;
    return ExecutableDir();
}

SettingsBatch::SettingsBatch(AppState& state) : state_(state) {
    SettingsLocation where = LocateSettingsFile(state_.ExecutablePath(), state_.Environment());
    configDir_ = std::move(where.configDir);
    state_.SettingsIni.emplace(std::move(where.file));
}

void SettingsBatch::Commit() {
    // A failure to make the directory shows as the file's write error.
    if (!configDir_.empty()) MakeSettingsDirectory(configDir_);
    state_.SettingsIni->Commit();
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
