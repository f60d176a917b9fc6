// Helpers of the bad-input tests: a scratch directory removed afterwards,
// file helpers, a child-process watchdog and the error role of a call.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "../common/scratch_dir.h"
#include "core/errors.h"

namespace badinput {

namespace fs = std::filesystem;

class Scratch : public orltest::TempDirTest {};

// The role of the orl::Error a call raises; nullopt when it returns normally.
// Any other exception fails the test.
inline std::optional<orl::ErrorRole> RoleOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const orl::Error& e) {
        return e.role();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "a non-orl exception escaped: " << e.what();
        return std::nullopt;
    }
    return std::nullopt;
}

inline bool IsRoot() { return ::geteuid() == 0; }

// Runs `fn` in a child process and returns its exit code, or nullopt when it
// has not finished within `limit` (the child is then killed). A call that
// blocks for ever fails the test instead of hanging the suite.
inline std::optional<int> RunWithWatchdog(const std::function<int()>& fn,
                                          std::chrono::milliseconds limit) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        int code = 125;
        try {
            code = fn();
        } catch (...) {
            code = 126;
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs `fn` in a child process that, when the tests run as the superuser,
// has given up its privileges (user and group 65534, "nobody"), so that file
// permissions apply to it. Returns the child's exit code; 124 when the
// privileges could not be dropped.
inline std::optional<int> RunUnprivileged(const std::function<int()>& fn) {
    return RunWithWatchdog(
        [&] {
            if (IsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                             ::setuid(65534) != 0))
                return 124;
            return fn();
        },
        std::chrono::seconds(10));
}

// Exit code for an error role: 1 + the role's number; 0 for no error.
inline int RoleCode(const std::optional<orl::ErrorRole>& role) {
    return role ? 1 + static_cast<int>(*role) : 0;
}

// The peak resident set of this process so far, in KiB.
inline long PeakRssKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Bytes this process has read through read() and similar calls so far.
inline long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

}  // namespace badinput
