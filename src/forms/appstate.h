// The program's state shared by its three windows: the data set, the dwell
// time, the flags, the plot geometry and the settings object, with the
// windows themselves. One object lives for the whole run; tests make fresh
// ones.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/inifile.h"
#include "core/settingslocation.h"
#include "data/fiddata.h"
#include "plot/plot.h"

namespace orl {

class TMain_Form;
class TDWinput;
class Tdwsetdialog;

// An integer restricted to Low..High; assigning any other value raises the
// range-check error and keeps the old value.
template <int Low, int High>
class Subrange {
public:
    constexpr Subrange() = default;
    Subrange& operator=(int value) {
        if (value < Low || value > High) throw RangeCheckError();
        value_ = value;
        return *this;
    }
    operator int() const { return value_; }

private:
    int value_ = Low;
};

struct AppState {
    // Main window unit: data set (FIDData, FIDNorm, FIDCount, FIDMax, FIDMin,
    // DataFileName), dwell time in seconds, flags, plot geometry.
    FIDDataSet FID;
    double dwtime = 0.0;
    bool DataLoaded = false;
    PlotGeometry Geometry;
    // The settings object: holds a value only during one batch.
    std::optional<IniFile> SettingsIni;
    // "Path" as read at start-up.
    std::string DataPath;

    // Prompt unit.
    bool DWCancelled = false;

    // Mode window unit: text and index when the window was last shown.
    QString SavedDwText;
    Subrange<0, 1> SavedHowTo;

    // The three windows, set as they are created.
    TMain_Form* Main_Form = nullptr;
    TDWinput* DWinput = nullptr;
    Tdwsetdialog* dwsetdialog = nullptr;

    // The display's pixels per inch, read once at start.
    int PixelsPerInch = 96;

    // Full path of the running executable as the file system spells it
    // (bytes, any encoding; see PathToQt for showing it); replaceable so that
    // tests keep their settings file in a directory of their own.
    std::function<std::string()> ExecutablePath;
    // What the settings location depends on besides the executable path (the
    // configuration directories, the writability check); the process's own
    // by default, replaceable by tests.
    std::function<SettingsEnvironment()> Environment;

    AppState();
    // The settings file (see LocateSettingsFile), computed afresh at each call.
    std::string SettingsFileName() const;
    std::string ExecutableDir() const;
    // Where the open dialog starts when no data directory is stored: the
    // executable's directory for a program run from a directory of the
    // user's own, the home directory for an installed one.
    std::string DefaultDataDir() const;
};

// Creates the settings object into SettingsIni for the lifetime of one batch
// of reads or writes and frees it at the end, on error paths too. The file is
// read and parsed once, at the batch's first read or write; the writes are
// collected and stored by Commit(), which a batch that writes calls as its
// last step. A batch left without its commit (an error on the way) drops its
// writes.
class SettingsBatch {
public:
    explicit SettingsBatch(AppState& state);
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;
    IniFile& Ini() { return *state_.SettingsIni; }
    // Stores the batch's writes with one replacement of the file; raises
    // SettingsWriteError when the file cannot be written.
    // A file in the configuration directory gets its directory made first.
    void Commit();

private:
    AppState& state_;
    std::string configDir_;
};

// The display's logical pixels per inch; 96 where the display gives none.
int DisplayPixelsPerInch();

// Text conversions between the controls (QString) and the rest (UTF-8).
inline std::string ToStd(const QString& s) { return s.toStdString(); }
inline QString ToQt(const std::string& s) { return QString::fromStdString(s); }
// A file-system path (bytes) for showing, decoded as the system decodes file
// names; only for display, never to reach the file again.
inline QString PathToQt(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace orl
