/*
 * Chooses the settings path from an executable path and a SettingsEnvironment, which carries the
 * variables and the directory check, so the choice can be run with values other than the process's
 * own. LocateSettingsFile only computes the path. A non-empty configDir in its result names the
 * directory that MakeSettingsDirectory can create before a write.
 */
#include "core/settingslocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/files.h"
#include "core/inifile.h"

namespace orl {

namespace {

std::optional<std::string> EnvValue(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool IsAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && (*path)[0] == '/';
}

}  // namespace

SettingsEnvironment SettingsEnvironment::OfProcess() {
    SettingsEnvironment env;
    env.xdgConfigHome = EnvValue("XDG_CONFIG_HOME");
    env.home = EnvValue("HOME");
    if (!env.home) {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        // pw_dir points into buf, so the path is copied before buf goes out of scope.
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
            found->pw_dir)
            env.home = std::string(found->pw_dir);
    }
    env.directoryOwnedAndWritable = [](const std::string& dir) {
        struct stat st {};
        return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
               access(dir.c_str(), W_OK) == 0;
    };
    return env;
}

bool IsSystemProgramDirectory(const std::string& dir) {
    static const char* const kPrefixes[] = {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/opt"};
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    for (const char* prefix : kPrefixes) {
        const std::string p = prefix;
        // The added slash keeps the match to whole components: /usr/bin falls under /usr, /usrdata
        // does not.
        if (d == p || d.rfind(p + "/", 0) == 0) return true;
    }
    return false;
}

SettingsLocation LocateSettingsFile(const std::string& exePath, const SettingsEnvironment& env) {
    SettingsLocation beside{SettingsPathForExecutable(exePath), {}};
    const std::string exeDir = ExtractFileDir(exePath);
    if (exeDir.empty()) return beside;
    // The prefix test comes first, so ownership is not asked about system directories; an empty
    // function counts as the user's own.
    const bool usersOwn = !IsSystemProgramDirectory(exeDir) &&
                          (!env.directoryOwnedAndWritable || env.directoryOwnedAndWritable(exeDir));
    if (usersOwn) return beside;
    std::string base;
    if (IsAbsolute(env.xdgConfigHome))
        base = *env.xdgConfigHome;
    else if (IsAbsolute(env.home))
        base = *env.home + (env.home->back() == '/' ? "" : "/") + ".config";
    else
        return beside;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string dir = base + (base == "/" ? "" : "/") + "orlinde";
    return SettingsLocation{dir + "/orlinde.ini", dir};
}

bool MakeSettingsDirectory(const std::string& dir) {
    // Each slash and the end of the string close off one prefix: /a/b makes /a at pos 2, then /a/b
    // at pos 4. Starting at 1 skips the root.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (part.back() == '/') continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir also gives EEXIST for a plain file of that name, so the final path must still prove to
    // be a directory.
    struct stat st{};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orl
