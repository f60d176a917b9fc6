// orlinde-batch: converts FID text data files to ".1r" time-series files
// without the window, as the open and save commands would.
//
//   orlinde-batch --dwell-us TEXT [--png WxH] FILE...
//
// Exit status: 0 when every file was converted, 1 when any failed, 2 for a
// usage error.
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/fiddata.h"
#include "dwell/dwconvert.h"
#include "plot/imagecanvas.h"
#include "plot/pngfile.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: orlinde-batch --dwell-us TEXT [--png WxH] FILE...\n"
    "\n"
    "Reads each FID text data FILE and writes the time-series file beside it,\n"
    "named after FILE with the extension \".1r\".\n"
    "\n"
    "  --dwell-us TEXT   dwell time in microseconds, written as in the\n"
    "                    dwell-time window (the locale's decimal separator)\n"
    "  --png WxH         also draw the plot as the main window shows it in a\n"
    "                    plot frame of W x H pixels (3 to 16384 each) and write\n"
    "                    it beside FILE with the extension \".png\"\n"
    "  -h, --help        show this text\n";

struct BatchOptions {
    double dwtime = 0.0;  // seconds
    std::vector<std::string> files;
    int pngWidth = 0, pngHeight = 0;  // plot frame; 0: no PNG
};

// "WxH" with W and H from 3 to 16384 (a plot bitmap of at least 1 x 1).
bool ParseFrameSize(const std::string& text, int& width, int& height) {
    auto number = [](const std::string& digits, int& out) {
        if (digits.empty() || digits.size() > 5) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        out = std::stoi(digits);
        return out >= 3 && out <= 16384;
    };
    const auto x = text.find('x');
    return x != std::string::npos && number(text.substr(0, x), width) &&
           number(text.substr(x + 1), height);
}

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
        } else if (arg == "--png" || arg.rfind("--png=", 0) == 0) {
            std::string text;
            if (arg == "--png") {
                if (i + 1 >= argc) {
                    problem = "option --png needs a value";
                    return ParseResult::kUsageError;
                }
                text = argv[++i];
            } else {
                text = arg.substr(6);
            }
            if (!ParseFrameSize(text, opts.pngWidth, opts.pngHeight)) {
                problem = "--png: '" + text + "' is not a frame size WxH (3 to 16384 each)";
                return ParseResult::kUsageError;
            }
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
    if (opts.pngWidth > 0) {
        // The plot as drawn in a frame of that size; a drawing stopped by an
        // error is written as far as it got, and the error then reported.
        std::string png = orl::OutputPath1r(ds.DataFileName);
        png.replace(png.size() - 3, 3, ".png");
        QImage image;
        auto save = [&] { orl::WritePlotPng(image, png); };
        try {
            orl::RenderPlot(image, ds, opts.dwtime, opts.pngWidth, opts.pngHeight, 96);
        } catch (...) {
            try {
                save();
            } catch (const std::exception&) {
                // the drawing error is the one reported
            }
            throw;
        }
        save();
    }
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

    // Drawing needs the font system of a GUI application, without a display.
    // Qt's own notes (debug, info, warnings) stay off stderr, which carries
    // only the reports of failed files.
    std::unique_ptr<QGuiApplication> app;
    if (opts.pngWidth > 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        });
        app = std::make_unique<QGuiApplication>(argc, argv);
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
