// Data files that are not what the reader expects: directories, special
// files, vanished and unreachable paths, symbolic link loops, huge files and
// binary junk. Each load must fail promptly with a clear error (or load what
// the text holds) and leave the previous data set's count, extremes and
// normalised values in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "scratch.h"

namespace badinput {
namespace {

using orl::ErrorRole;
using namespace std::chrono_literals;

class BadDataFile : public Scratch {
protected:
    // A data set as a good load leaves it: 1, 2, 3, 4.
    orl::FIDDataSet Previous() {
        orl::FIDDataSet ds;
        ds.DataFileName = Write("previous.dat", "1 2\r\n3 4\r\n");
        orl::LoadFIDText(ds);
        return ds;
    }

    static void ExpectPrevious(const orl::FIDDataSet& ds) {
        EXPECT_FALSE(ds.LoadSucceeded);
        EXPECT_EQ(ds.FIDCount, 4);
        EXPECT_EQ(ds.FIDMax, 4);
        EXPECT_EQ(ds.FIDMin, 1);
        EXPECT_EQ(ds.FIDNorm[0], 1);
        EXPECT_EQ(ds.FIDNorm[3], 0);
        EXPECT_NE(ds.FIDData, nullptr);
    }

    static std::optional<ErrorRole> Load(orl::FIDDataSet& ds, const std::string& path) {
        ds.DataFileName = path;
        return RoleOf([&] { orl::LoadFIDText(ds); });
    }

    // A file of `size` bytes that holds `head` at its start and `tail` at its
    // end, with a hole (NUL bytes, separators to the reader) between them.
    std::string Sparse(const std::string& name, const std::string& head, off_t size,
                       const std::string& tail = {}) {
        const std::string p = Path(name);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        EXPECT_EQ(::ftruncate(fd, size), 0);
        if (!tail.empty()) {
            EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
                      static_cast<ssize_t>(tail.size()));
        }
        ::close(fd);
        return p;
    }
};

// Paths that cannot be opened as a data file, the superuser included.
TEST_F(BadDataFile, UnopenablePathsKeepThePreviousDataSet) {
    fs::create_directory(Path("a dir.dat"));
    Write("plain", "1 2\r\n");
    ASSERT_EQ(::symlink("loop2.dat", Path("loop1.dat").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.dat", Path("loop2.dat").c_str()), 0);
    ASSERT_EQ(::symlink("nothing-here.dat", Path("dangling.dat").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        ErrorRole role;
    } const cases[] = {
        {"a directory", Path("a dir.dat"), ErrorRole::AccessDenied},
        {"a path through a regular file", Path("plain/x.dat"), ErrorRole::InvalidFileName},
        {"a symbolic link loop", Path("loop1.dat"), ErrorRole::InvalidFileName},
        {"a dangling symbolic link", Path("dangling.dat"), ErrorRole::FileNotFound},
        {"a missing directory", Path("gone/x.dat"), ErrorRole::InvalidFileName},
        {"a name longer than the system allows", Path(std::string(300, 'n') + ".dat"),
         ErrorRole::InvalidFileName},
        {"an endless device (zeros are separators)", "/dev/zero", ErrorRole::AccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orl::FIDDataSet ds = Previous();
        EXPECT_EQ(Load(ds, c.path), c.role);
        ExpectPrevious(ds);
        // Nothing of the failed load can be saved over an existing output.
        const std::string old = Write("previous.1r", "kept\r\n");
        ds.DataFileName = Path("previous.dat");
        EXPECT_EQ(RoleOf([&] { orl::SaveFID1r(ds, 1e-6); }), ErrorRole::NoDataToSave);
        EXPECT_EQ(Read(old), "kept\r\n");
    }
}

// A file without read permission. As the superuser reads it anyway, the load
// runs in a child without privileges.
TEST_F(BadDataFile, UnreadableFileIsAccessDenied) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    const std::string p = Write("secret.dat", "1 2\r\n");
    ASSERT_EQ(::chmod(p.c_str(), 0), 0);
    const auto code = RunUnprivileged([&] {
        orl::FIDDataSet ds;
        ds.FIDCount = 4;
        ds.FIDMax = 4;
        ds.FIDMin = 1;
        const auto role = Load(ds, p);
        if (ds.FIDCount != 4 || ds.FIDMax != 4 || ds.FIDMin != 1) return 120;
        return RoleCode(role);
    });
    ASSERT_TRUE(code.has_value());
    ASSERT_NE(*code, 124) << "could not give up the superuser's privileges";
    EXPECT_EQ(*code, RoleCode(ErrorRole::AccessDenied));
}

TEST_F(BadDataFile, FileRemovedAfterItWasChosen) {
    orl::FIDDataSet ds = Previous();
    ds.DataFileName = Write("chosen.dat", "5 6\r\n");
    ASSERT_TRUE(fs::remove(ds.DataFileName));
    EXPECT_EQ(RoleOf([&] { orl::LoadFIDText(ds); }), ErrorRole::FileNotFound);
    ExpectPrevious(ds);
}

// No file descriptor left: the open fails with "too many open files", and so
// does the save's.
TEST_F(BadDataFile, NoFileDescriptorLeft) {
    const std::string p = Write("run.dat", "1 2\r\n3 4\r\n");
    const auto code = RunWithWatchdog(
        [&] {
            orl::FIDDataSet loaded;
            loaded.DataFileName = p;
            orl::LoadFIDText(loaded);
            orl::FIDDataSet ds = Previous();
            // Raise the error once while descriptors are free: the undefined-
            // behaviour sanitizer checks an object's dynamic type through a
            // pipe the first time it meets that type, and remembers the
            // answer; without a free descriptor that first check would fail.
            try {
                orl::RaiseIoErrno(EMFILE, p);
            } catch (const orl::Error& e) {
                if (e.role() != ErrorRole::TooManyOpenFiles) return 119;
            }
            // Lower the limit to the lowest descriptor still free: every
            // further open fails.
            const int probe = ::dup(0);
            if (probe < 0) return 121;
            ::close(probe);
            struct rlimit saved {};
            ::getrlimit(RLIMIT_NOFILE, &saved);
            struct rlimit lim = saved;
            lim.rlim_cur = static_cast<rlim_t>(probe);
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 122;
            std::exception_ptr loadError, saveError;
            ds.DataFileName = p;
            try {
                orl::LoadFIDText(ds);
            } catch (...) {
                loadError = std::current_exception();
            }
            try {
                orl::SaveFID1r(loaded, 1e-6);
            } catch (...) {
                saveError = std::current_exception();
            }
            // The errors are looked at with descriptors available again (the
            // sanitizers' checks need some).
            ::setrlimit(RLIMIT_NOFILE, &saved);
            if (ds.FIDCount != 4 || ds.FIDMax != 4) return 120;
            const int load = RoleCode(RoleOf([&] {
                if (loadError) std::rethrow_exception(loadError);
            }));
            const int save = RoleCode(RoleOf([&] {
                if (saveError) std::rethrow_exception(saveError);
            }));
            return load == save ? load : 123;
        },
        5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, RoleCode(ErrorRole::TooManyOpenFiles));
    EXPECT_FALSE(fs::exists(Path("run.1r")));
}

// A FIFO without a writer would block an open or a read for ever; the load
// must come back at once with an error instead.
TEST_F(BadDataFile, FifoWithoutWriterFailsPromptly) {
    const std::string fifo = Path("pipe.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto code = RunWithWatchdog(
        [&] {
            orl::FIDDataSet ds = Previous();
            const auto role = Load(ds, fifo);
            if (ds.FIDCount != 4 || ds.FIDMax != 4 || ds.FIDMin != 1) return 120;
            return RoleCode(role);
        },
        5s);
    ASSERT_TRUE(code.has_value()) << "the load of a FIFO did not return within 5 s";
    EXPECT_EQ(*code, RoleCode(ErrorRole::AccessDenied));
}

// 200 MB of short lines: the 4096th line ends the load with the range-check
// error, after reading only the start of the file.
TEST_F(BadDataFile, HugeFileOfShortLinesStopsAtTheCapacity) {
    std::string head;
    for (int i = 1; i <= 5000; ++i) head += std::to_string(i) + " -" + std::to_string(i) + "\r\n";
    const std::string p = Sparse("short-lines.dat", head, 200LL << 20);
    orl::FIDDataSet ds = Previous();
    const long long readBefore = BytesRead();
    EXPECT_EQ(Load(ds, p), ErrorRole::RangeCheck);
    const long long readBytes = BytesRead() - readBefore;
    ExpectPrevious(ds);
    EXPECT_EQ(ds.FIDData[8189], -4095);
    EXPECT_EQ(ds.FIDData[8191], -4096);
    if (readBefore >= 0) {
        EXPECT_LT(readBytes, 4LL << 20) << "the reader went on past the 4096th line";
    }
    fs::remove(p);
}

// One line of 200 MB: the reader streams through it with bounded memory and
// finds the next line after it.
TEST_F(BadDataFile, HugeSingleLineIsStreamed) {
    const std::string p = Sparse("one-line.dat", "1 2 3 4", 200LL << 20, "\r\n5 6\r\n");
    orl::FIDDataSet ds = Previous();
    const long peakBefore = PeakRssKiB();
    EXPECT_EQ(Load(ds, p), std::nullopt);
    const long growthKiB = PeakRssKiB() - peakBefore;
    EXPECT_LT(growthKiB, 32 * 1024) << "peak memory grew by " << growthKiB << " KiB";
    ASSERT_EQ(ds.FIDCount, 4);
    EXPECT_EQ(ds.FIDData[0], 1);
    EXPECT_EQ(ds.FIDData[1], 2);
    EXPECT_EQ(ds.FIDData[2], 5);
    EXPECT_EQ(ds.FIDData[3], 6);
    fs::remove(p);
}

// Random binary files: each either loads (with the data-set invariants) or
// fails with one of the reader's errors, leaving the previous data set.
TEST_F(BadDataFile, RandomBinaryFiles) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::string bytes(1 + rng() % 70000, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        if (round == 0) bytes.assign(bytes.size(), '\0');  // NULs only: separators
        orl::FIDDataSet ds = Previous();
        const auto role = Load(ds, Write("junk.dat", bytes));
        if (!role) {
            ASSERT_TRUE(ds.LoadSucceeded);
            ASSERT_EQ(ds.FIDCount % 2, 0);
            for (int i = 0; i < ds.FIDCount; ++i) {
                EXPECT_LE(ds.FIDData[i], ds.FIDMax);
                EXPECT_GE(ds.FIDData[i], ds.FIDMin);
                EXPECT_GE(ds.FIDNorm[i], 0);
                EXPECT_LE(ds.FIDNorm[i], 1);
            }
            continue;
        }
        switch (*role) {
        case ErrorRole::InvalidNumericInput:
        case ErrorRole::Overflow:
        case ErrorRole::RangeCheck:
            ExpectPrevious(ds);
            break;
        case ErrorRole::InvalidOp:  // all values equal: the new count and extremes
            EXPECT_EQ(ds.FIDMax, ds.FIDMin);
            break;
        default:
            ADD_FAILURE() << "unexpected error role " << static_cast<int>(*role);
        }
    }
}

// Names with spaces and with Japanese characters load, and the output lands
// beside them under the same name.
TEST_F(BadDataFile, UnusualNamesLoadAndSave) {
    const std::string names[] = {"my data/run 1.dat", "データ/測定 １.dat", "a.b c/ .dat"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::create_directories(fs::path(Path(name)).parent_path());
        orl::FIDDataSet ds;
        EXPECT_EQ(Load(ds, Write(name, "1 2\r\n3 4\r\n")), std::nullopt);
        EXPECT_EQ(ds.FIDCount, 4);
        EXPECT_EQ(RoleOf([&] { orl::SaveFID1r(ds, 2e-5); }), std::nullopt);
        const std::string out = Path(name.substr(0, name.rfind('.')) + ".1r");
        EXPECT_EQ(Read(out).size(), 4u * 49u);
    }
}

}  // namespace
}  // namespace badinput
