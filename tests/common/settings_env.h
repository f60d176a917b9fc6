// A settings environment with fixed answers, for the tests of where the
// settings file lives.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/settingslocation.h"

namespace orltest {

// XDG_CONFIG_HOME and HOME as given (nullopt: unset); `usersOwn` answers
// whether a directory is the user's own and writable.
inline orl::SettingsEnvironment FixedEnvironment(std::optional<std::string> xdg,
                                                 std::optional<std::string> home, bool usersOwn) {
    orl::SettingsEnvironment env;
    env.xdgConfigHome = std::move(xdg);
    env.home = std::move(home);
    env.directoryOwnedAndWritable = [usersOwn](const std::string&) { return usersOwn; };
    return env;
}

}  // namespace orltest
