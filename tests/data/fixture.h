// A scratch directory for the data tests, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"

namespace orltest {

class ScratchDir : public TempDirTest {
protected:
    // Runs fn with the rights of an ordinary user: when the tests run as the
    // superuser, in a child process that has dropped to "nobody" (which can
    // enter the scratch directory but not write to it). Returns fn's result,
    // 0 to 250.
    int RunUnprivileged(const std::function<int()>& fn) const {
        if (::geteuid() != 0) return fn();
        ::chmod(dir_.c_str(), 0755);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
            ::_exit(fn());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
    }
};

}  // namespace orltest
