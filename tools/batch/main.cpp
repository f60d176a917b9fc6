// orlinde-batch: converts FID text data files to ".1r" time-series files
// without the window, as the open and save commands would.
//
//   orlinde-batch --dwell-us TEXT [--png WxH] FILE...
//
// Exit status: 0 when every file was converted, 1 when any failed or was
// refused, 2 for a usage error.
//
// The tool never writes over one of its own input files and never writes one
// output twice in a run: such a file is refused and reported, the others go
// on. Files are told apart by identity (device and inode of an existing file,
// else the absolute path with links resolved), not by the text of the name.
#include <QGuiApplication>
#include <sys/stat.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "dwell/dwconvert.h"
#include "plot/pngfile.h"
#include "dsp/complexfid.h"
#include "dsp/csvtext.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "forms/appstate.h"
#include "inspect/inspectexport.h"
#include "inspect/inspectmodel.h"
#include "inspect/plotrender.h"
#include "plot/renderplot.h"
#include "orlinde_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: orlinde-batch --dwell-us TEXT [--png WxH] [--pairs] [--csv] [--spectrum-csv]\n"
    "                     [--svg WxH] [--lb HZ] [--zf N] [--ph0 DEG] [--ph1 DEG] FILE...\n"
    "\n"
    "Reads each FID text data FILE and writes the time-series file beside it,\n"
    "named after FILE with the extension \".1r\". A FILE whose output would\n"
    "overwrite an input, or an output already written in this run, is refused.\n"
    "\n"
    "  --dwell-us TEXT   dwell time in microseconds, written as in the\n"
    "                    dwell-time window (the locale's decimal separator)\n"
    "  --png WxH         also draw the plot as the main window shows it in a\n"
    "                    plot frame of W x H pixels (3 to 16384 each) and write\n"
    "                    it beside FILE with the extension \".png\"\n"
    "\n"
    "The outputs below read the values of FILE as complex points (as the inspect\n"
    "window does); they never change the \".1r\" or the \".png\".\n"
    "  --pairs           each line is one complex point (real, imaginary); without\n"
    "                    it every value is one real point, in file order\n"
    "  --csv             the points as \"t_s,re,im\" rows, beside FILE as \".csv\"\n"
    "  --spectrum-csv    the spectrum as \"f_Hz,re,im\" rows, one per point of the\n"
    "                    zero-filled transform, beside FILE as \".spectrum.csv\"\n"
    "  --svg WxH         the time view (real and imaginary traces) as a picture of\n"
    "                    W x H pixels, beside FILE as \".svg\"\n"
    "  --lb HZ           exponential line broadening of the spectrum (default 0)\n"
    "  --zf N            zero fill to the next power of two of the point count,\n"
    "                    times N: 1, 2 or 4 (default 1)\n"
    "  --ph0 DEG         zero-order phase of the spectrum (default 0)\n"
    "  --ph1 DEG         first-order phase across the spectral width, pivot at\n"
    "                    0 Hz (default 0)\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "\n"
    "This tool reads no settings. The window program, orlinde, keeps its settings\n"
    "in orlinde.ini beside its executable when that directory takes writes (a\n"
    "build directory), otherwise in $XDG_CONFIG_HOME/orlinde/orlinde.ini\n"
    "(~/.config/orlinde/orlinde.ini when XDG_CONFIG_HOME is unset).\n"
    "\n"
    "Exit status: 0 all files converted, 1 some file failed or was refused,\n"
    "2 usage error.\n";

struct BatchOptions {
    double dwtime = 0.0;  // seconds
    std::vector<std::string> files;
    int pngWidth = 0, pngHeight = 0;  // plot frame; 0: no PNG
    // The complex outputs.
    bool pairs = false;
    bool csv = false;
    bool spectrumCsv = false;
    int svgWidth = 0, svgHeight = 0;  // 0: no SVG
    orl::dsp::ProcessingParams processing;
    orl::dsp::Phase phase;

    bool NeedsGui() const { return pngWidth > 0 || svgWidth > 0; }
};

// A finite real in the C locale's syntax.
bool ParseReal(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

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

enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

// The option among `names` that `arg` is, alone or as "NAME=VALUE".
std::optional<std::string> ValuedOption(const std::string& arg, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::string n = name;
        if (arg == n || arg.rfind(n + "=", 0) == 0) return n;
    }
    return std::nullopt;
}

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
        } else if (arg == "--version") {
            return ParseResult::kVersion;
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
        } else if (arg == "--pairs") {
            opts.pairs = true;
        } else if (arg == "--csv") {
            opts.csv = true;
        } else if (arg == "--spectrum-csv") {
            opts.spectrumCsv = true;
        } else if (const auto opt = ValuedOption(arg, {"--svg", "--lb", "--zf", "--ph0", "--ph1"})) {
            std::string text;
            if (arg == *opt) {
                if (i + 1 >= argc) {
                    problem = "option " + *opt + " needs a value";
                    return ParseResult::kUsageError;
                }
                text = argv[++i];
            } else {
                text = arg.substr(opt->size() + 1);
            }
            double value = 0;
            if (*opt == "--svg") {
                if (!ParseFrameSize(text, opts.svgWidth, opts.svgHeight)) {
                    problem = "--svg: '" + text + "' is not a picture size WxH (3 to 16384 each)";
                    return ParseResult::kUsageError;
                }
            } else if (*opt == "--zf") {
                if (text != "1" && text != "2" && text != "4") {
                    problem = "--zf: '" + text + "' is not 1, 2 or 4";
                    return ParseResult::kUsageError;
                }
                opts.processing.zeroFillFactor = text[0] - '0';
            } else if (!ParseReal(text, value)) {
                problem = *opt + ": '" + text + "' is not a number";
                return ParseResult::kUsageError;
            } else if (*opt == "--lb") {
                opts.processing.lineBroadeningHz = value;
            } else if (*opt == "--ph0") {
                opts.phase.zeroDeg = value;
            } else {
                opts.phase.firstDeg = value;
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

// A file name as one line of a report: control characters and the
// backslash are escaped (\n, \t, \r, \\, else \xNN); other bytes, those of
// multi-byte characters included, stay as they are.
std::string Printable(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

// What a file name stands for: the device and inode of the file it reaches
// (links followed), and its absolute path with the links of its existing
// part resolved (for a file that does not exist yet).
struct FileIdentity {
    std::optional<std::pair<dev_t, ino_t>> inode;
    std::string path;

    bool SameAs(const FileIdentity& other) const {
        if (inode && other.inode) return *inode == other.inode;
        return !path.empty() && path == other.path;
    }
};

FileIdentity IdentityOf(const std::string& name) {
    FileIdentity id;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) id.inode = std::make_pair(st.st_dev, st.st_ino);
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(name, ec);
    if (!ec) {
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(abs, ec);
        id.path = (ec ? abs.lexically_normal() : canonical).string();
    }
    return id;
}

// The outputs of one data file: the ".1r" and, with --png, the ".png".
std::vector<std::string> OutputsOf(const std::string& file, const BatchOptions& opts) {
    std::vector<std::string> outputs{orl::OutputPath1r(file)};
    if (opts.pngWidth > 0) outputs.push_back(orl::ChangeFileExt(file, ".png"));
    if (opts.csv) outputs.push_back(orl::ChangeFileExt(file, ".csv"));
    if (opts.spectrumCsv) outputs.push_back(orl::ChangeFileExt(file, ".spectrum.csv"));
    if (opts.svgWidth > 0) outputs.push_back(orl::ChangeFileExt(file, ".svg"));
    return outputs;
}

// Keeps the run from writing over its inputs or writing one output twice.
class OutputGuard {
public:
    explicit OutputGuard(const std::vector<std::string>& inputs) {
        for (const std::string& file : inputs) inputs_.push_back({file, IdentityOf(file)});
    }

    // Claims the outputs of `file`; returns the reason for refusing the file
    // when one of them is an input or already claimed in this run.
    std::optional<std::string> Claim(const std::string& file, const std::vector<std::string>& outputs) {
        std::vector<FileIdentity> ids;
        for (const std::string& out : outputs) {
            const FileIdentity id = IdentityOf(out);
            for (const Named& in : inputs_) {
                if (id.SameAs(in.id))
                    return "not converted: its output " + Printable(out) +
                           " would overwrite the input file " + Printable(in.name);
            }
            for (const Named& done : claimed_) {
                if (id.SameAs(done.id))
                    return "not converted: its output " + Printable(out) + " is written from " +
                           Printable(done.name) + " in this run";
            }
            ids.push_back(id);
        }
        for (const FileIdentity& id : ids) claimed_.push_back({file, id});
        return std::nullopt;
    }

    // Records the outputs of `file` again once written: a replaced file has
    // a new inode.
    void Written(const std::string& file, const std::vector<std::string>& outputs) {
        for (const std::string& out : outputs) claimed_.push_back({file, IdentityOf(out)});
    }

private:
    struct Named {
        std::string name;
        FileIdentity id;
    };
    std::vector<Named> inputs_;
    std::vector<Named> claimed_;
};

// The outputs that read the loaded values as complex points: the points and
// the spectrum as CSV, and the time view as SVG.
void WriteComplexOutputs(const orl::FIDDataSet& ds, const BatchOptions& opts) {
    if (!opts.csv && !opts.spectrumCsv && opts.svgWidth == 0) return;
    const std::span<const double> values(ds.FIDData.get(), ds.FIDCount);
    const auto layout = opts.pairs ? orl::dsp::FidLayout::kComplexPairs : orl::dsp::FidLayout::kAsLoaded;
    const orl::dsp::ComplexFid fid = orl::dsp::ComplexFid::FromValues(values, layout, opts.dwtime);
    if (opts.csv)
        orl::ExportText(orl::PathToQt(orl::ChangeFileExt(ds.DataFileName, ".csv")),
                        orl::dsp::TimeDomainCsv(fid));
    if (opts.spectrumCsv) {
        orl::dsp::SpectrumProcessor processor;
        const orl::dsp::Spectrum spectrum = processor.Run(fid, opts.processing);
        orl::ExportText(orl::PathToQt(orl::ChangeFileExt(ds.DataFileName, ".spectrum.csv")),
                        orl::dsp::SpectrumCsv(spectrum, opts.phase));
    }
    if (opts.svgWidth > 0) {
        orl::InspectModel model;
        model.SetValues(std::vector<double>(values.begin(), values.end()), ds.DataFileName);
        model.SetPairs(opts.pairs);
        model.SetDwell(opts.dwtime);
        model.Update();
        const orl::PlotSeries& series = model.TimeSeries();
        orl::ViewState view;
        orl::FitView(series, view);
        orl::RenderScratch scratch;
        orl::ExportSvg(orl::PathToQt(orl::ChangeFileExt(ds.DataFileName, ".svg")),
                       QSize(opts.svgWidth, opts.svgHeight),
                       [&](QPainter& p, const QRect& r) { orl::RenderInspectView(p, r, series, view, scratch); });
    }
}

// Converts one data file. Raises the error of the failing step. Steps that
// work on the loaded data set (further outputs) belong after the save.
void ProcessFile(const std::string& file, const BatchOptions& opts) {
    orl::FIDDataSet ds;
    try {
        ds.DataFileName = std::filesystem::absolute(file).string();
    } catch (const std::filesystem::filesystem_error& e) {
        orl::RaiseIoError(e);
    }
    orl::LoadFIDText(ds);
    orl::SaveFID1r(ds, opts.dwtime);
    if (opts.pngWidth > 0) {
        // The plot as drawn in a frame of that size; a drawing stopped by an
        // error is written as far as it got, and the error then reported.
        const std::string png = orl::ChangeFileExt(ds.DataFileName, ".png");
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
    WriteComplexOutputs(ds, opts);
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
    case ParseResult::kVersion:
        std::puts("orlinde-batch " ORLINDE_VERSION);
        return kExitOk;
    case ParseResult::kUsageError:
        std::fprintf(stderr, "orlinde-batch: %s\n%s", problem.c_str(), kUsage);
        return kExitUsage;
    case ParseResult::kRun:
        break;
    }

    // An interrupted run leaves no temporary file behind.
    orl::RemoveTempFileOnTermSignals();

    // Drawing needs the font system of a GUI application, without a display.
    // Qt's own notes (debug, info, warnings) stay off stderr, which carries
    // only the reports of failed files. Qt sees the program's name only: the
    // file names are no options of its own.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (opts.NeedsGui()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        });
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }

    int status = kExitOk;
    auto report = [&](const std::string& file, const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", Printable(file).c_str(), message.c_str());
        status = kExitFailed;
    };
    OutputGuard guard(opts.files);
    for (const std::string& file : opts.files) {
        const std::vector<std::string> outputs = OutputsOf(file, opts);
        if (const auto refusal = guard.Claim(file, outputs)) {
            report(file, *refusal);
            continue;
        }
        try {
            ProcessFile(file, opts);
        } catch (const std::filesystem::filesystem_error& e) {
            report(file, orl::IoErrorFromFilesystem(e).message());
        } catch (const std::exception& e) {
            report(file, e.what());
        }
        guard.Written(file, outputs);
    }
    return status;
}
