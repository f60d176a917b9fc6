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
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orl {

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

}  // namespace orl
