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

// Where the settings file lives. A program run from a directory of the
// user's own (a build directory) keeps its file beside the executable (its
// path with the extension ".ini", e.g. build/orlinde.ini). An installed
// program keeps it in the user's configuration directory instead:
// $XDG_CONFIG_HOME/orlinde/orlinde.ini, or ~/.config/orlinde/orlinde.ini when
// XDG_CONFIG_HOME is unset, empty or not an absolute path. A program counts
// as installed when its directory lies under a system prefix (/usr, /usr/local,
// /bin, /sbin, /lib, /opt) or is not owned by the user, or takes no writes;
// so even root, who may write anywhere, never leaves a file in /usr/bin. No
// Qt here.
struct SettingsEnvironment {
    // XDG_CONFIG_HOME and HOME as set (nullopt: unset).
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    // Whether a directory is the user's own to keep files in: owned by the
    // effective user and writable by them.
    std::function<bool(const std::string& dir)> directoryOwnedAndWritable;

    // The running process's values: its environment (HOME from the password
    // database when unset), stat() and access().
    static SettingsEnvironment OfProcess();
};

// Whether `dir` (absolute) is a system prefix or lies under one, where
// installed programs live.
bool IsSystemProgramDirectory(const std::string& dir);

struct SettingsLocation {
    std::string file;
    // The directory the file lives in when it is the configuration directory's
    // (made with mode 0700 at the first write, its missing parents too);
    // empty for the file beside the executable.
    std::string configDir;
};

// The settings location for an executable path. Beside the executable also
// when no configuration directory can be named (neither variable usable) or
// the executable path names no directory.
SettingsLocation LocateSettingsFile(const std::string& exePath, const SettingsEnvironment& env);

// Makes `dir` and its missing parents with mode 0700; false when one of them
// cannot be made (the write that follows then reports the error).
bool MakeSettingsDirectory(const std::string& dir);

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
