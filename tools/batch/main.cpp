// orlinde-batch: converts FID text data files to ".1r" time-series files
// without the window, as the open and save commands would.
//
//   orlinde-batch --dwell-us TEXT FILE...
//
// Exit status: 0 when every file was converted, 1 when any failed, 2 for a
// usage error.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/fiddata.h"
#include "dwell/dwconvert.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: orlinde-batch --dwell-us TEXT FILE...\n"
    "\n"
    "Reads each FID text data FILE and writes the time-series file beside it,\n"
    "named after FILE with the extension \".1r\".\n"
    "\n"
    "  --dwell-us TEXT   dwell time in microseconds, written as in the\n"
    "                    dwell-time window (the locale's decimal separator)\n"
    "  -h, --help        show this text\n";

struct BatchOptions {
    double dwtime = 0.0;  // seconds
    std::vector<std::string> files;
};

enum class ParseResult { kRun, kHelp, kUsageError };

ParseResult ParseArgs(int argc, char** argv, BatchOptions& opts, std::string& problem) {
    const std::string dwellOpt = "--dwell-us";
    bool haveDwell = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            opts.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            return ParseResult::kHelp;
        } else if (arg == dwellOpt || arg.rfind(dwellOpt + "=", 0) == 0) {
            std::string text;
            if (arg == dwellOpt) {
                if (i + 1 >= argc) {
                    problem = "option " + dwellOpt + " needs a value";
                    return ParseResult::kUsageError;
                }
                text = argv[++i];
            } else {
                text = arg.substr(dwellOpt.size() + 1);
            }
            try {
                opts.dwtime = orl::MicrosecondsToSeconds(text);
            } catch (const orl::Error& e) {
                problem = dwellOpt + ": " + e.message();
                return ParseResult::kUsageError;
            }
            haveDwell = true;
        } else {
            problem = "unknown option " + arg;
            return ParseResult::kUsageError;
        }
    }
    if (!haveDwell) {
        problem = "option " + dwellOpt + " is required";
        return ParseResult::kUsageError;
    }
    if (opts.files.empty()) {
        problem = "no data file given";
        return ParseResult::kUsageError;
    }
    return ParseResult::kRun;
}

// Converts one data file. Raises the error of the failing step. Steps that
// work on the loaded data set (further outputs) belong after the save.
void ProcessFile(const std::string& file, const BatchOptions& opts) {
    orl::FIDDataSet ds;
    ds.DataFileName = std::filesystem::absolute(file).string();
    orl::LoadFIDText(ds);
    orl::SaveFID1r(ds, opts.dwtime);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    BatchOptions opts;
    std::string problem;
    switch (ParseArgs(argc, argv, opts, problem)) {
    case ParseResult::kHelp:
        std::fputs(kUsage, stdout);
        return kExitOk;
    case ParseResult::kUsageError:
        std::fprintf(stderr, "orlinde-batch: %s\n%s", problem.c_str(), kUsage);
        return kExitUsage;
    case ParseResult::kRun:
        break;
    }

    int status = kExitOk;
    for (const std::string& file : opts.files) {
        try {
            ProcessFile(file, opts);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            status = kExitFailed;
        }
    }
    return status;
}
