// orlinde-batch: converts FID text data files to ".1r" time-series files
// without the window, as the open and save commands would, and on request
// writes what the inspect window shows of them and of spectrometer data sets
// (Bruker, Varian, JEOL, JCAMP-DX), which get only the latter.
//
//   orlinde-batch [--dwell-us TEXT] [--png WxH] [complex outputs] [-j N] FILE...
//
// Exit status: 0 when every file was converted, 1 when any failed or was
// refused, 2 for a usage error.
//
// The tool never writes over one of its own input files and never writes one
// output twice in a run: such a file is refused and reported, the others go
// on. Files are told apart by identity (device and inode of an existing file,
// else the absolute path with links resolved; an output is the entry at its
// name, not followed), not by the text of the name. No output is written
// through a symbolic link at its name: it is refused and reported, the
// file's other outputs go on.
//
// Each file has two sides: the ".1r" and ".png" come from the main window's
// reader, the complex outputs (".csv", ".spectrum.csv", ".svg", the spectrum
// pictures, and the analysis's ".peaks.csv" and ".integrals.csv") from the
// inspect window's. Each side goes on when the other fails; inside a side
// the first failure skips the outputs after it. A file's failures are
// reported on one line, with the outputs that were skipped.
//
// With -j N the files are converted N at a time, each on a worker thread;
// what a file prints is held back until the files before it are done, so the
// messages come out as in a run of one file after the other. The guards are
// decided for the whole run before any file is converted.
#include <QGuiApplication>
#include <QPainter>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/references.h"
#include "analysis/spectrumanalysis.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/numtext.h"
#include "data/dwconvert.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"
#include "datasetnames.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectanalysis.h"
#include "inspect/inspectexport.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspecttraces.h"
#include "inspect/processingfile.h"
#include "inspect/spectrumcsvlayout.h"
#include "inspect/storedbaseline.h"
#include "io/csvwriter.h"
#include "io/discover.h"
#include "io/ioerror.h"
#include "io/open.h"
#include "io/textreader.h"
#include "orlinde_version.h"
#include "plot/pngfile.h"
#include "plot/renderplot.h"
#include "plotview/plotrender.h"
#include "shard.h"
#include "spectrumview.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What a usage error prints after its problem.
const char kUsageHint[] =
    "usage: orlinde-batch --dwell-us TEXT [options] FILE...\n"
    "Try 'orlinde-batch --help' for more information.\n";

const char kHelp[] =
    "usage: orlinde-batch --dwell-us TEXT [--png WxH] [--pairs] [--csv] [--spectrum-csv]\n"
    "                     [--svg WxH] [--lb HZ] [--zf N] [--ph0 DEG] [--ph1 DEG] [-j N]\n"
    "                     FILE...\n"
    "       orlinde-batch [--dwell-us TEXT] [--process auto|stored] [--output-dir DIR]\n"
    "                     [--csv] [--spectrum-csv] [--svg WxH] [--spectrum-svg WxH]\n"
    "                     [--spectrum-png WxH] [--spectrum-pdf WxH] [--lb HZ] [--zf N]\n"
    "                     [--ph0 DEG] [--ph1 DEG] [-j N] DATASET...\n"
    "       analysis of either: [--peaks-csv [--peaks-threshold SIGMAS]]\n"
    "                     [--integrals-csv --integrals FROM:TO[,FROM:TO...]]\n"
    "                     [--baseline poly:N|als] [--reference VALUE@WHERE]\n"
    "                     [--mhz MHZ] [--marks]\n"
    "       or, in place of the processing and analysis options: [--processing FILE]\n"
    "       orlinde-batch --recursive [--processing FILE] [--dwell-us TEXT] [outputs]\n"
    "                     [--output-dir DIR] [--shard K/N] [-j N] DIR...\n"
    "       orlinde-batch --join-summaries OUT.csv SUMMARY.csv...\n"
    "\n"
    "Reads each FID text data FILE as the main window's open command does and\n"
    "writes the time-series file beside it, named after FILE with the extension\n"
    "\".1r\". A FILE whose output would overwrite an input, or an output already\n"
    "written in this run, is refused.\n"
    "\n"
    "  --dwell-us TEXT   dwell time in microseconds, written as in the\n"
    "                    dwell-time window (the locale's decimal separator);\n"
    "                    required when a text FILE is given\n"
    "  --output-dir DIR  write every output into the folder DIR (it must exist)\n"
    "                    instead of beside its input, under the same name\n"
    "  --png WxH         also draw the plot as the main window shows it in a\n"
    "                    plot frame of W x H pixels (3 to 16384 each) and write\n"
    "                    it beside FILE with the extension \".png\"\n"
    "  -j, --jobs N      convert N files at a time, each on a thread of its own\n"
    "                    (1 to 1024; default: one per processor core, here %u);\n"
    "                    the messages come in the order of the files all the same,\n"
    "                    and a file's are printed once it and those before it\n"
    "                    are done\n"
    "\n"
    "The outputs below read FILE again as the inspect window does (any number of\n"
    "lines, CR, LF or CR LF line ends, two numbers a line) and take its values as\n"
    "complex points; they never change the \".1r\" or the \".png\". They need a\n"
    "dwell time above 0.\n"
    "  --pairs           each line is one complex point (real, imaginary); without\n"
    "                    it every value is one real point, in file order\n"
    "  --csv             the points as \"t_s,re,im\" rows, beside FILE as \".csv\"\n"
    "  --spectrum-csv    the spectrum as \"f_Hz,re,im\" rows from the lowest\n"
    "                    frequency up, one per point of the zero-filled\n"
    "                    transform, beside FILE as \".spectrum.csv\"\n"
    "  --svg WxH         the time view (real and imaginary traces) as a picture of\n"
    "                    W x H pixels, beside FILE as \".svg\"\n"
    "  --lb HZ           exponential line broadening of the spectrum (default 0),\n"
    "                    at most the spectral width 1/dwell in size\n"
    "  --zf N            zero fill to the next power of two of the point count,\n"
    "                    times N: 1, 2, 4, 8 or 16 (default 1)\n"
    "  --ph0 DEG         zero-order phase of the spectrum (default 0)\n"
    "  --ph1 DEG         first-order phase across the spectral width, pivot at\n"
    "                    0 Hz (default 0)\n"
    "  --spectrum-svg WxH, --spectrum-png WxH, --spectrum-pdf WxH\n"
    "                    the spectrum view as the inspect window draws it (the\n"
    "                    real part) as a picture of W x H pixels (PDF: points),\n"
    "                    beside FILE as \".spectrum.svg\", \".spectrum.png\",\n"
    "                    \".spectrum.pdf\"; its axis is in ppm from high to low\n"
    "                    when the spectrometer frequency is known, else in Hz\n"
    "  --process MODE    how a spectrometer DATASET is processed (default auto):\n"
    "                    auto: the filter's group delay removed, the DC offset\n"
    "                    removed, zero fill x2, no line broadening, the phase\n"
    "                    found automatically; given as --process auto, also\n"
    "                    the automatic baseline subtracted (as a data set opens\n"
    "                    in the window; --baseline asks for another), which the\n"
    "                    spectrum CSV and pictures show; stored: the processing\n"
    "                    and phase the data set records (window, line\n"
    "                    broadening, zero fill, phases), with the group delay\n"
    "                    removed and its baseline correction replayed; a data\n"
    "                    set that records none fails; a processed spectrum (a\n"
    "                    Bruker pdata/N or its 1r, a JCAMP-DX spectrum) is its\n"
    "                    stored values on its own axis. --lb, --zf, --ph0 and\n"
    "                    --ph1 given put their value over the chosen one (with\n"
    "                    --ph1 alone and auto, the zero order is found for it).\n"
    "                    A text FILE is processed with these options as given.\n"
    "\n"
    "The analysis of the spectrum's real part (as the inspect window analyses it).\n"
    "Positions are in ppm when the spectrometer frequency is known (from the data\n"
    "set, or --mhz), else in Hz of the f_Hz axis.\n"
    "  --peaks-csv       the peaks as \"ppm,Hz,height,width_Hz\" rows from the\n"
    "                    lowest frequency up (ppm empty when the frequency is not\n"
    "                    known; the width at half height), beside FILE as\n"
    "                    \".peaks.csv\"\n"
    "  --peaks-threshold SIGMAS\n"
    "                    the least height of a peak above the local baseline in\n"
    "                    noise sigmas (default 5.5)\n"
    "  --integrals-csv   the integrals over the regions of --integrals as\n"
    "                    \"from,to,value,normalised\" rows, beside FILE as\n"
    "                    \".integrals.csv\"; normalised: the first region is 1\n"
    "                    (the first of a value other than 0 when it is 0)\n"
    "  --integrals FROM:TO[,FROM:TO...]\n"
    "                    the integral regions, e.g. \"7.5:7.0,3.9:3.7\", each\n"
    "                    between two positions in either order\n"
    "  --baseline poly:N|als|auto\n"
    "                    subtract a baseline before the peaks and integrals are\n"
    "                    measured: a polynomial of order N (0 to 6) fitted to the\n"
    "                    points free of signals, a smooth curve through them that\n"
    "                    follows a rolling baseline under the lines (Whittaker),\n"
    "                    or auto: the polynomial of the lowest order that follows\n"
    "                    them as closely as the smooth curve, else the curve; the\n"
    "                    spectrum CSV and pictures show the corrected real part\n"
    "  --reference VALUE@WHERE|auto\n"
    "                    the line nearest WHERE ppm (within 0.02 ppm on the axis\n"
    "                    as read, or 8 bins where they are wider, standing out of\n"
    "                    the noise by 5 sigmas: the rule of the window's Set\n"
    "                    Reference) is to read VALUE ppm: every shift moves with it,\n"
    "                    in the spectrum CSV and pictures too, and the regions of\n"
    "                    --integrals are taken on the moved axis; it needs a known\n"
    "                    frequency, and a file with no line there fails; auto:\n"
    "                    TMS when its line stands out within 0.05 ppm of 0 (0.5\n"
    "                    ppm on 13C), else the residual line of the solvent the\n"
    "                    data set names (its tallest line within 0.3 ppm, 2 ppm\n"
    "                    on 13C, of the table's shift; the centre of a carbon's\n"
    "                    multiplet), as the window's Reference Automatically\n"
    "  --mhz MHZ         the spectrometer frequency of a text FILE (the carrier at\n"
    "                    0 ppm), and of a data set that records none; its spectrum\n"
    "                    CSV gets the ppm column, its pictures a ppm axis\n"
    "  --marks           the spectrum pictures show the peaks picked (labelled in\n"
    "                    ppm, or Hz) and the integrals of --integrals with their\n"
    "                    running curves and normalised values, as the inspect\n"
    "                    window draws them\n"
    "  --processing FILE apply the processing file FILE (as the inspect window's\n"
    "                    File > Load Processing does) to every input: its [Data]\n"
    "                    (pairs, dwell time and frequency of text files; a\n"
    "                    spectrometer's data set keeps its own, with a warning\n"
    "                    line naming what is not applied), its\n"
    "                    processing and phase (no automatic phase), referencing,\n"
    "                    baseline, integral regions and peak settings; the spectrum\n"
    "                    CSV is then byte for byte the window's CSV export of that\n"
    "                    data set and processing (values finer than the window's\n"
    "                    controls as it holds them: MHz to 0.0001, line broadening\n"
    "                    to 0.1 Hz, phases to 0.1 degree, ...). --process, --lb,\n"
    "                    --zf, --ph0, --ph1, --baseline, --integrals, --reference\n"
    "                    and --peaks-threshold cannot be given with it, nor\n"
    "                    --dwell-us or --mhz when the file gives that value;\n"
    "                    --integrals-csv takes the file's regions, --peaks-csv its\n"
    "                    peak settings (the peaks picked also when the file does\n"
    "                    not pick them). A file that cannot be read, or a bad line\n"
    "                    in it, is a usage error naming the file and line\n"
    "  --recursive       each argument is a folder DIR: every 1D data set under it\n"
    "                    (Bruker experiment folders, Varian X.fid folders, Bruker\n"
    "                    zips, .jdf, .jdx/.dx/.jcamp, and text files .txt, .dat,\n"
    "                    .asc, .xy holding numbers) is processed with --processing\n"
    "                    FILE or --process auto and gets the outputs asked for\n"
    "                    (named as above; one name found twice gets NAME-2, ...);\n"
    "                    other files are left out quietly, and a set its reader\n"
    "                    refuses (2D, damaged) is listed as \"SET: skipped: REASON\"\n"
    "                    without failing the run. A folder that cannot be searched\n"
    "                    (no permission, a path too long for the system) and a file\n"
    "                    named as a data set that cannot be opened are listed as\n"
    "                    \"PLACE: not searched: REASON\" or \"FILE: not read: REASON\"\n"
    "                    and fail the run; there is no limit of depth, and a folder\n"
    "                    reached twice (DIR given twice, or inside another DIR) is\n"
    "                    searched once. --dwell-us is then for the text files only.\n"
    "                    One summary \"summary.csv\" goes into --output-dir, else the\n"
    "                    first DIR: a row a data set or place missed, in the order\n"
    "                    of the paths, \"dataset,format,nucleus,mhz,points,\n"
    "                    reference_ppm,peaks,integrals,status\" (the carrier's shift;\n"
    "                    the peaks picked; the normalised integrals joined by ';';\n"
    "                    ok, failed: MESSAGE, skipped: REASON, not searched: REASON\n"
    "                    or not read: REASON), written whole once every set is done.\n"
    "                    On a terminal, standard error shows the count of sets done\n"
    "  --shard K/N       with --recursive: convert and report only shard K of N (1 <=\n"
    "                    K <= N) of the data sets and places missed found, split by\n"
    "                    their paths below the DIR given (a fixed hash, FNV-1a): N\n"
    "                    runs on any machines, each with its K and the same DIR\n"
    "                    (its copy or mount there), cover each set once, named as\n"
    "                    one run names them; the summary is \"summary-K-of-N.csv\"\n"
    "  --join-summaries OUT.csv SUMMARY.csv...\n"
    "                    join the summaries of the N shards of a run into OUT.csv in\n"
    "                    the order of the paths: the summary of one run, byte for\n"
    "                    byte. A path in two of them, or headers that differ, fail\n"
    "                    (exit 1) with nothing written\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "\n"
    "The \".1r\" and \".png\" on one side and the complex outputs on the other read\n"
    "FILE each with their own reader, and each side goes on when the other fails:\n"
    "a file too long for the main window (more than 4095 lines) still gets its\n"
    "complex outputs. The \".1r\" is written wherever the main window's reader\n"
    "reads FILE; with only complex outputs asked (no --png), a FILE only the\n"
    "other reader reads gets a warning line \"FILE: warning: NAME.1r not\n"
    "written, ...\" in place of a failure. When neither reader can read FILE,\n"
    "the main window's message is given. Within a side, an output that fails\n"
    "skips the outputs after it. Every output is written whole or not at all,\n"
    "and never through a symbolic link at its name: such an output is refused\n"
    "(\"OUTPUT: is a symbolic link; not written through it\"), skipping no other\n"
    "output.\n"
    "\n"
    "A file that fails or is refused is reported on standard error in one line,\n"
    "  FILE: MESSAGE[; MESSAGE][; skipped: OUTPUT, ...]\n"
    "where a message names the output it is about (\"could not write run.csv:\n"
    "...\") and \"skipped:\" lists the other outputs of FILE that were not written\n"
    "and are left as they were. A file that cannot be read at all, or is refused,\n"
    "gets no output and no list. Control characters and '\\' in the line are\n"
    "escaped (\\n, \\t, \\r, \\xNN, \\\\). The main window's messages are given\n"
    "in English with its own text in parentheses. Values beyond the range of\n"
    "numbers (a spectrum grown by a negative --lb, say) are an error, never\n"
    "written.\n"
    "\n"
    "This tool reads no settings. The window program, orlinde, keeps its settings\n"
    "in orlinde.ini beside its executable when that directory is the user's own\n"
    "and takes writes (a build directory); an installed one (under /usr, /opt and\n"
    "the like) in $XDG_CONFIG_HOME/orlinde/orlinde.ini\n"
    "(~/.config/orlinde/orlinde.ini when XDG_CONFIG_HOME is unset).\n"
    "\n"
    "A DATASET is a spectrometer data set read as the inspect window reads it: a\n"
    "Bruker experiment folder NAME/10 (or its fid or acqus, or a folder holding\n"
    "one experiment, or a zip NAME.zip), a Varian folder X.fid (or its fid or\n"
    "procpar), a JEOL Delta or a JCAMP-DX FID file (a file that cannot be opened\n"
    "is taken for one by its extension .jdf, .jdx, .dx, .jcamp or .zip; a folder\n"
    "that is none of these is a usage error: --recursive converts the data sets\n"
    "under it). It gives its own dwell time\n"
    "(a --dwell-us given replaces it, with a warning line \"DATASET: warning:\n"
    "...\" that does not fail the run; what the reader read past, such as a\n"
    "stopped acquisition, gets such a line too), its layout and its spectrometer\n"
    "frequency. It gets the outputs from --csv on, never a \".1r\" or \".png\"\n"
    "(--pairs and --png do not apply), named NAME-10 for a Bruker experiment\n"
    "(beside the folder NAME/10, or the zip), X for a Varian folder X.fid\n"
    "(beside it), and after a file less its extension. Its spectrum CSV has the\n"
    "rows from the highest frequency down, with a column of shifts,\n"
    "\"f_Hz,ppm,re,im\" (ppm = the carrier's shift + f_Hz / MHz, MHz that of\n"
    "0 ppm: Bruker SF, Varian reffrq, JEOL X_FREQ), when the spectrometer\n"
    "frequency is known; a text FILE's spectrum CSV keeps its rows\n"
    "from the lowest frequency up, \"f_Hz,re,im\".\n"
    "\n"
    "Exit status: 0 all files converted, 1 some file failed or was refused (or,\n"
    "with --recursive, a place could not be searched or read), 2 usage error.\n";

struct BatchOptions {
    double dwtime = 0.0;  // seconds
    std::vector<std::string> files;
    int pngWidth = 0, pngHeight = 0;  // plot frame; 0: no PNG
    // The complex outputs.
    bool pairs = false;
    bool csv = false;
    bool spectrumCsv = false;
    int svgWidth = 0, svgHeight = 0;  // 0: no SVG
    // The spectrum view as pictures; 0: not asked for.
    QSize spectrumSvg, spectrumPng, spectrumPdf;
    orl::dsp::ProcessingParams processing;
    orl::dsp::Phase phase;
    // The values given on the command line, which override those of the
    // processing chosen for a spectrometer data set.
    bool haveDwell = false;
    std::optional<double> lb, ph0, ph1;
    std::optional<int> zf;
    // How a spectrometer data set is processed.
    enum class Process { kAuto, kStored } process = Process::kAuto;
    // Whether --process was given: an explicit --process auto also takes the
    // automatic baseline of a data set opened in the window; without it the
    // spectrum is as it was, unless --baseline asks for one.
    bool processGiven = false;
    // Where the outputs go; empty: beside each data set.
    std::string outputDir;
    // The kind of each file, in the order of `files`.
    std::vector<orl::batch::InputKind> kinds;
    // How many files are converted at a time.
    unsigned jobs = 1;
    // The analysis: its outputs, the spectrometer frequency of text files
    // (0: unknown), the referencing "VALUE@WHERE", and what Analyse is asked
    // for (the baseline, the peaks' threshold, the integral regions).
    bool peaksCsv = false;
    bool integralsCsv = false;
    // The spectrum pictures show the peaks and the integrals (--marks).
    bool marks = false;
    double mhz = 0.0;
    struct Reference {
        double value = 0.0;
        double where = 0.0;
        // "--reference auto": TMS, else the data set's solvent.
        bool automatic = false;
    };
    std::optional<Reference> reference;
    orl::analysis::AnalysisSettings analysis;
    // --processing FILE: its name and what it holds; it sets the processing,
    // the phase and the analysis of every input.
    std::string processingFile;
    std::optional<orl::ProcessingRecipe> recipe;
    // --recursive: the folders given, whose data sets are `files`; where the
    // summary goes.
    bool recursive = false;
    std::vector<std::string> roots;
    std::string summaryPath;
    // What the search found under `roots`, in the order of the paths: the
    // data sets (those of `files`, in the same order) and the places that
    // could not be searched.
    std::vector<orl::io::FoundPlace> places;
    // --shard K/N: this run converts and reports only the places of shard K.
    std::optional<orl::batch::Shard> shard;

    bool SpectrumPictures() const { return !spectrumSvg.isEmpty() || !spectrumPng.isEmpty() || !spectrumPdf.isEmpty(); }
    bool NeedsGui() const { return pngWidth > 0 || svgWidth > 0 || SpectrumPictures(); }
    bool Complex() const { return csv || spectrumCsv || svgWidth > 0 || SpectrumPictures() || peaksCsv || integralsCsv; }
    // Whether the spectrum outputs show the analysis (a baseline subtracted,
    // a referenced axis); without these they are as they were.
    bool ShowsAnalysis() const {
        return analysis.baseline.method != orl::analysis::BaselineMethod::kNone || reference ||
               marks || recipe.has_value();
    }
};

// An error of the program's table in English, with the message the windows
// show after it: "file not found (ﾌｧｲﾙが見つかりません)".
std::string Bilingual(const orl::Error& e) { return orl::EnglishMessage(e) + " (" + e.message() + ")"; }

// A number for a message: six significant digits, in the C locale's syntax.
std::string NumberText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// Why a line broadening of `lb` Hz cannot be used at this dwell time, if so.
// Beyond the spectral width the decay or growth exceeds e^pi a point:
// nothing is left to see, or the points soon overflow. The bound as the
// message shows it (six digits) is still allowed.
std::optional<std::string> LineBroadeningProblem(double lb, double dwell) {
    const double width = 1.0 / dwell;
    if (std::fabs(lb) > width * (1.0 + 1e-6))
        return "--lb: " + NumberText(lb) + " Hz is outside -" + NumberText(width) + " to " + NumberText(width) +
               " Hz, the spectral width 1/dwell";
    return std::nullopt;
}

// The same for the line broadening of the processing file `opts.recipe` at
// the dwell time of `whose` ("the text data", "the data set"), naming the
// file and its line.
std::optional<std::string> RecipeLineBroadeningProblem(const BatchOptions& opts, double dwell, const std::string& whose) {
    const double lb = opts.recipe->processing.lineBroadeningHz;
    const double width = 1.0 / dwell;
    if (!(std::fabs(lb) > width * (1.0 + 1e-6))) return std::nullopt;
    const std::size_t line = opts.recipe->lines.lineBroadening;
    return opts.processingFile + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": lb = " +
           NumberText(lb) + " Hz is outside -" + NumberText(width) + " to " + NumberText(width) + " Hz, the spectral width of " +
           whose;
}

// The problem with options that are each well formed but cannot give finite
// complex outputs together; nothing when there is none. `anyText`: a text
// file is among the inputs (the dwell time is theirs).
std::optional<std::string> CheckComplexOptions(const BatchOptions& opts, bool anyText) {
    const double dwell = opts.dwtime;
    if (opts.Complex() && !(dwell > 0.0))
        return "--dwell-us: --csv, --spectrum-csv and --svg need a dwell time above 0";
    if (!(dwell > 0.0)) return std::nullopt;  // then the remaining options are not used
    const double width = 1.0 / dwell;  // the spectral width, Hz
    if (!std::isfinite(width))
        return "--dwell-us: the dwell time is too small: its spectral width 1/dwell is beyond the range of "
               "numbers";
    // A processing file's line broadening is checked against each data set's
    // own spectral width; here against the text files'.
    if (opts.recipe) {
        if (!anyText) return std::nullopt;
        const std::string whose = opts.recipe->dwellSeconds
                                      ? "the text data (dwell seconds = " + NumberText(opts.dwtime) + ")"
                                      : "the text data (--dwell-us " + NumberText(opts.dwtime * 1e6) + ")";
        if (auto problem = RecipeLineBroadeningProblem(opts, dwell, whose)) return "--processing: " + *problem;
        return std::nullopt;
    }
    return LineBroadeningProblem(opts.processing.lineBroadeningHz, dwell);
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

// "poly:N" (N from 0 to kMaxBaselineOrder), "als" or "auto".
bool ParseBaseline(const std::string& text, orl::analysis::BaselineSettings& out) {
    if (text == "als" || text == "auto") {
        out.method = text == "als" ? orl::analysis::BaselineMethod::kSmooth
                                   : orl::analysis::BaselineMethod::kAutomatic;
        return true;
    }
    if (text.size() != 6 || text.rfind("poly:", 0) != 0 || text[5] < '0' ||
        text[5] > '0' + orl::analysis::kMaxBaselineOrder)
        return false;
    out.method = orl::analysis::BaselineMethod::kPolynomial;
    out.order = text[5] - '0';
    return true;
}

// An analysis message as a part of a usage problem: its first letter small,
// without the closing full stop ("An empty range in ..." after "--integrals: ").
std::string AsPart(std::string message) {
    if (!message.empty() && message.back() == '.') message.pop_back();
    if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && !(message[1] >= 'A' && message[1] <= 'Z'))
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return message;
}

// The most files converted at a time.
constexpr unsigned kMaxJobs = 1024;

// Files converted at a time when -j is not given: one per processor core.
unsigned DefaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs); }

// A count of jobs, "1" to "1024".
bool ParseJobs(const std::string& text, unsigned& jobs) {
    if (text.empty() || text.size() > 4 || text[0] == '0') return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > kMaxJobs) return false;
    jobs = n;
    return true;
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
    bool haveIntegrals = false, havePeaksThreshold = false;
    bool haveMhz = false;
    // The options a processing file replaces, as given.
    std::vector<std::string> processingOptions;
    bool optionsEnd = false;
    opts.jobs = DefaultJobs();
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
        } else if (arg.rfind("-j", 0) == 0 || arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
            // -j N, -jN, --jobs N, --jobs=N
            const std::string name = arg.rfind("--jobs", 0) == 0 ? "--jobs" : "-j";
            std::string text;
            if (arg == name) {
                if (i + 1 >= argc) {
                    problem = "option " + name + " needs a value";
                    return ParseResult::kUsageError;
                }
                text = argv[++i];
            } else {
                text = arg.substr(name == "-j" ? 2 : name.size() + 1);
            }
            if (!ParseJobs(text, opts.jobs)) {
                problem = name + ": '" + text + "' is not a number of jobs from 1 to " + std::to_string(kMaxJobs);
                return ParseResult::kUsageError;
            }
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
        } else if (arg == "--peaks-csv") {
            opts.peaksCsv = true;
        } else if (arg == "--marks") {
            opts.marks = true;
        } else if (arg == "--recursive") {
            opts.recursive = true;
        } else if (arg == "--integrals-csv") {
            opts.integralsCsv = true;
        } else if (const auto opt = ValuedOption(
                       arg, {"--svg", "--lb", "--zf", "--ph0", "--ph1", "--spectrum-svg",
                             "--spectrum-png", "--spectrum-pdf", "--process", "--output-dir",
                             "--integrals", "--mhz", "--baseline", "--reference",
                             "--peaks-threshold", "--processing", "--shard"})) {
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
            for (const char* replaced :
                 {"--process", "--lb", "--zf", "--ph0", "--ph1", "--baseline", "--integrals",
                  "--reference", "--peaks-threshold"})
                if (*opt == replaced) processingOptions.push_back(*opt);
            if (*opt == "--processing") {
                try {
                    opts.recipe = orl::WindowHeldRecipe(orl::ReadProcessingFile(text));
                } catch (const std::exception& e) {
                    problem = std::string("--processing: ") + e.what();
                    return ParseResult::kUsageError;
                }
                opts.processingFile = text;
            } else if (opt->rfind("--spectrum-", 0) == 0) {
                QSize& size = *opt == "--spectrum-svg"   ? opts.spectrumSvg
                              : *opt == "--spectrum-png" ? opts.spectrumPng
                                                         : opts.spectrumPdf;
                int w = 0, h = 0;
                if (!ParseFrameSize(text, w, h)) {
                    problem = *opt + ": '" + text + "' is not a picture size WxH (3 to 16384 each)";
                    return ParseResult::kUsageError;
                }
                size = QSize(w, h);
            } else if (*opt == "--process") {
                if (text != "auto" && text != "stored") {
                    problem = "--process: '" + text + "' is not auto or stored";
                    return ParseResult::kUsageError;
                }
                opts.process = text == "auto" ? BatchOptions::Process::kAuto : BatchOptions::Process::kStored;
                opts.processGiven = true;
            } else if (*opt == "--shard") {
                opts.shard = orl::batch::ParseShard(text);
                if (!opts.shard) {
                    problem = "--shard: '" + text + "' is not K/N, shard K of N with 1 <= K <= N <= " +
                              std::to_string(orl::batch::kMaxShards) + " (e.g. 2/8)";
                    return ParseResult::kUsageError;
                }
            } else if (*opt == "--output-dir") {
                std::error_code ec;
                if (text.empty() || !std::filesystem::is_directory(text, ec)) {
                    problem = "--output-dir: '" + text + "' is not a folder";
                    return ParseResult::kUsageError;
                }
                opts.outputDir = text;
            } else if (*opt == "--svg") {
                if (!ParseFrameSize(text, opts.svgWidth, opts.svgHeight)) {
                    problem = "--svg: '" + text + "' is not a picture size WxH (3 to 16384 each)";
                    return ParseResult::kUsageError;
                }
            } else if (*opt == "--integrals") {
                try {
                    opts.analysis.integrals.regions = orl::analysis::ParseSpans(text);
                } catch (const orl::analysis::AnalysisError& e) {
                    problem = "--integrals: " + AsPart(e.what());
                    return ParseResult::kUsageError;
                }
                haveIntegrals = true;
            } else if (*opt == "--baseline") {
                if (!ParseBaseline(text, opts.analysis.baseline)) {
                    problem = "--baseline: '" + text + "' is not poly:N (N from 0 to " +
                              std::to_string(orl::analysis::kMaxBaselineOrder) + "), als or auto";
                    return ParseResult::kUsageError;
                }
            } else if (*opt == "--reference") {
                BatchOptions::Reference ref;
                const auto at = text.find('@');
                if (text == "auto") {
                    ref.automatic = true;
                } else if (at == std::string::npos ||
                           !orl::ParseFiniteReal(std::string_view(text).substr(0, at), ref.value) ||
                           !orl::ParseFiniteReal(std::string_view(text).substr(at + 1),
                                                 ref.where)) {
                    problem = "--reference: '" + text +
                              "' is not VALUE@WHERE (the line nearest WHERE ppm is to read VALUE "
                              "ppm) or auto";
                    return ParseResult::kUsageError;
                }
                opts.reference = ref;
            } else if (*opt == "--mhz") {
                if (!orl::ParseFiniteReal(text, value) || !(value > 0.0)) {
                    problem = "--mhz: '" + text + "' is not a spectrometer frequency above 0 MHz";
                    return ParseResult::kUsageError;
                }
                opts.mhz = value;
                haveMhz = true;
            } else if (*opt == "--peaks-threshold") {
                if (!orl::ParseFiniteReal(text, value) || !(value > 0.0)) {
                    problem = "--peaks-threshold: '" + text + "' is not a number of noise sigmas above 0";
                    return ParseResult::kUsageError;
                }
                opts.analysis.peaks.thresholdSigmas = value;
                havePeaksThreshold = true;
            } else if (*opt == "--zf") {
                int factor = 0;
                for (const int f : {1, 2, 4, 8, 16})
                    if (text == std::to_string(f)) factor = f;
                if (factor == 0) {
                    problem = "--zf: '" + text + "' is not 1, 2, 4, 8 or 16";
                    return ParseResult::kUsageError;
                }
                opts.processing.zeroFillFactor = factor;
                opts.zf = factor;
            } else if (!orl::ParseFiniteReal(text, value)) {
                problem = *opt + ": '" + text + "' is not a number";
                return ParseResult::kUsageError;
            } else if (*opt == "--lb") {
                opts.processing.lineBroadeningHz = value;
                opts.lb = value;
            } else if (*opt == "--ph0") {
                opts.phase.zeroDeg = value;
                opts.ph0 = value;
            } else {
                opts.phase.firstDeg = value;
                opts.ph1 = value;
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
                problem = dwellOpt + ": " + Bilingual(e);
                return ParseResult::kUsageError;
            }
            opts.haveDwell = haveDwell = true;
        } else if (arg == "--join-summaries") {
            problem = "--join-summaries: it comes first and alone: orlinde-batch --join-summaries OUT.csv SUMMARY.csv...";
            return ParseResult::kUsageError;
        } else {
            problem = "unknown option " + arg;
            return ParseResult::kUsageError;
        }
    }
    if (opts.recipe) {
        // The processing file decides what these would.
        if (!processingOptions.empty()) {
            problem = "--processing: " + processingOptions.front() +
                      " cannot be given with it: the processing file " + opts.processingFile +
                      " sets the processing, the phase and the analysis";
            return ParseResult::kUsageError;
        }
        if (opts.recipe->dwellSeconds) {
            if (haveDwell) {
                problem = "--dwell-us: the processing file " + opts.processingFile +
                          " gives the dwell time already";
                return ParseResult::kUsageError;
            }
            opts.dwtime = *opts.recipe->dwellSeconds;
            haveDwell = true;
        }
        if (opts.recipe->mhz) {
            if (haveMhz) {
                problem = "--mhz: the processing file " + opts.processingFile +
                          " gives the spectrometer frequency already";
                return ParseResult::kUsageError;
            }
            opts.mhz = *opts.recipe->mhz;
        }
        opts.pairs = opts.recipe->pairs;
        opts.processing = opts.recipe->processing;
        opts.processing.groupDelayPoints = 0.0;
        opts.phase = opts.recipe->phase;
        opts.analysis = opts.recipe->analysis.settings;
        haveIntegrals = !opts.analysis.integrals.regions.empty();
    }
    if (opts.recursive) {
        // The folders given stand for the data sets found under them.
        opts.roots = std::move(opts.files);
        opts.files.clear();
        if (opts.roots.empty()) {
            problem = "--recursive: no folder given";
            return ParseResult::kUsageError;
        }
        for (const std::string& root : opts.roots) {
            std::error_code ec;
            if (!std::filesystem::is_directory(root, ec)) {
                problem = "--recursive: '" + root + "' is not a folder";
                return ParseResult::kUsageError;
            }
        }
        opts.places = orl::io::SearchFolders(opts.roots);
        for (const orl::io::FoundPlace& place : opts.places)
            if (place.IsDataSet()) opts.files.push_back(place.path);
        opts.summaryPath =
            (std::filesystem::path(opts.outputDir.empty() ? opts.roots.front() : opts.outputDir) /
             orl::batch::SummaryName(opts.shard))
                .string();
        if (opts.places.empty()) {
            problem = "--recursive: no data set found under " + opts.roots.front();
            return ParseResult::kUsageError;
        }
    }
    // A spectrometer data set gives its own dwell time; a text file does not.
    for (const std::string& file : opts.files) opts.kinds.push_back(orl::batch::ClassifyInput(file));
    const bool anyText = std::find(opts.kinds.begin(), opts.kinds.end(), orl::batch::InputKind::kText) != opts.kinds.end();
    if (opts.shard && !opts.recursive) {
        problem = "--shard: it splits the data sets found by --recursive; give the folders with --recursive";
        return ParseResult::kUsageError;
    }
    // A folder that is no data set of its own, given without --recursive.
    for (std::size_t i = 0; i < opts.files.size() && !opts.recursive; ++i) {
        std::error_code ec;
        if (opts.kinds[i] == orl::batch::InputKind::kText && std::filesystem::is_directory(opts.files[i], ec)) {
            problem = opts.files[i] + ": a folder, not a data set; use --recursive to convert the data sets under it";
            return ParseResult::kUsageError;
        }
    }
    // Under --recursive the places found may all be ones not searched.
    if (!haveDwell && ((opts.files.empty() && !opts.recursive) || anyText)) {
        problem = "option " + dwellOpt + " is required";
        if (opts.recursive) {
            const auto first =
                std::find(opts.kinds.begin(), opts.kinds.end(), orl::batch::InputKind::kText);
            problem += " for the text data files found, such as " +
                       opts.files[static_cast<std::size_t>(first - opts.kinds.begin())];
        }
        return ParseResult::kUsageError;
    }
    if (opts.files.empty() && !opts.recursive) {
        problem = "no data file given";
        return ParseResult::kUsageError;
    }
    // The analysis options that have no output without another.
    if (opts.integralsCsv && !haveIntegrals && opts.recipe) {
        problem = "--integrals-csv: the processing file " + opts.processingFile +
                  " has no integral regions ([Integrals] region = FROM:TO)";
        return ParseResult::kUsageError;
    }
    if (opts.integralsCsv && !haveIntegrals) {
        problem = "--integrals-csv needs the regions of --integrals FROM:TO[,FROM:TO...]";
        return ParseResult::kUsageError;
    }
    if (opts.marks && !opts.SpectrumPictures()) {
        problem = "--marks: the marks are drawn on --spectrum-svg, --spectrum-png or --spectrum-pdf only";
        return ParseResult::kUsageError;
    }
    if (haveIntegrals && !opts.integralsCsv && !opts.marks && !opts.recipe) {
        problem = "--integrals: its regions are written with --integrals-csv or drawn with --marks only";
        return ParseResult::kUsageError;
    }
    if (havePeaksThreshold && !opts.peaksCsv && !opts.marks) {
        problem = "--peaks-threshold: the threshold is used with --peaks-csv or --marks only";
        return ParseResult::kUsageError;
    }
    if (opts.recipe) {
        // As the window analyses with the file's settings; the peaks asked
        // for are picked also when the file does not pick them.
        opts.analysis.peaks.enabled = opts.analysis.peaks.enabled || opts.peaksCsv || opts.marks;
    } else {
        opts.analysis.peaks.enabled = opts.peaksCsv || opts.marks;
        // The batch writes no signal-to-noise ratio; its noise region is not
        // looked for.
        opts.analysis.signalToNoise.enabled = false;
    }
    // The summary of --recursive counts the peaks.
    if (opts.recursive) opts.analysis.peaks.enabled = true;
    if (!haveDwell) return ParseResult::kRun;
    if (auto complexProblem = CheckComplexOptions(opts, anyText)) {
        problem = std::move(*complexProblem);
        return ParseResult::kUsageError;
    }
    return ParseResult::kRun;
}

// A text (a file name, a message quoting names or data) within one line of
// a report: control characters and the backslash are escaped (\n, \t, \r,
// \\, else \xNN); other bytes, those of multi-byte characters included, stay
// as they are.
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

// What a file name stands for: the device and inode of a file, and its
// absolute path with the links on the way resolved.
struct FileIdentity {
    std::optional<std::pair<dev_t, ino_t>> inode;
    std::string path;

    bool SameAs(const FileIdentity& other) const {
        if (inode && other.inode) return *inode == other.inode;
        return !path.empty() && path == other.path;
    }
};

// `path` made absolute with its links resolved as far as it exists.
std::string ResolvedPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return {};
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(abs, ec);
    return (ec ? abs.lexically_normal() : canonical).string();
}

// An input: the file it reaches, links followed as its reading follows them.
FileIdentity InputIdentity(const std::string& name) {
    FileIdentity id;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) id.inode = std::make_pair(st.st_dev, st.st_ino);
    id.path = ResolvedPath(name);
    return id;
}

// An output: the entry at its name itself, which its writing replaces (a
// symbolic link there is refused, never written through): its inode when it
// exists, and the resolved path of its folder with its own name.
FileIdentity OutputIdentity(const std::string& name) {
    FileIdentity id;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) id.inode = std::make_pair(st.st_dev, st.st_ino);
    const std::filesystem::path p(name);
    const std::string folder =
        ResolvedPath(p.has_parent_path() ? p.parent_path() : std::filesystem::path("."));
    if (!folder.empty() && p.has_filename())
        id.path = (std::filesystem::path(folder) / p.filename()).string();
    return id;
}

// The outputs of one data file, named after FILE as it is given (see
// orl::batch::OutputBase); an empty name is an output not asked for.
struct Outputs {
    orl::batch::InputKind kind;
    std::string r1;  // the ".1r", always for a text file, never for another
    std::string png, csv, spectrumCsv, svg;
    std::string spectrumSvg, spectrumPng, spectrumPdf;
    std::string peaksCsv, integralsCsv;

    // `base`: the outputs' path less their extension; empty: as
    // orl::batch::OutputBase names them.
    Outputs(const std::string& file, orl::batch::InputKind k, const BatchOptions& opts,
            std::string base = {})
        : kind(k) {
        if (base.empty()) base = orl::batch::OutputBase(file, kind, opts.outputDir);
        if (IsText()) {
            r1 = base + ".1r";
            if (opts.pngWidth > 0) png = base + ".png";
        }
        if (opts.csv) csv = base + ".csv";
        if (opts.spectrumCsv) spectrumCsv = base + ".spectrum.csv";
        if (opts.svgWidth > 0) svg = base + ".svg";
        if (!opts.spectrumSvg.isEmpty()) spectrumSvg = base + ".spectrum.svg";
        if (!opts.spectrumPng.isEmpty()) spectrumPng = base + ".spectrum.png";
        if (!opts.spectrumPdf.isEmpty()) spectrumPdf = base + ".spectrum.pdf";
        if (opts.peaksCsv) peaksCsv = base + ".peaks.csv";
        if (opts.integralsCsv) integralsCsv = base + ".integrals.csv";
    }

    bool IsText() const { return kind == orl::batch::InputKind::kText; }

    std::vector<std::string> All() const {
        std::vector<std::string> all;
        for (const std::string* name :
             {&r1, &png, &csv, &spectrumCsv, &svg, &spectrumSvg, &spectrumPng, &spectrumPdf, &peaksCsv, &integralsCsv})
            if (!name->empty()) all.push_back(*name);
        return all;
    }
};

// Named file identities, each found in logarithmic time: the first one
// added that FileIdentity::SameAs matches.
class IdentityIndex {
public:
    void Add(std::string name, const FileIdentity& id) {
        const std::size_t i = names_.size();
        names_.push_back(std::move(name));
        if (id.inode)
            byInode_.emplace(*id.inode, i);
        else if (!id.path.empty())
            byPathWithoutInode_.emplace(id.path, i);
        if (!id.path.empty()) byPath_.emplace(id.path, i);
    }

    // The name of the first identity that `id` is the same file as; null
    // when there is none.
    const std::string* Find(const FileIdentity& id) const {
        std::optional<std::size_t> first;
        const auto take = [&first](const auto& map, const auto& key) {
            const auto it = map.find(key);
            if (it != map.end() && (!first || it->second < *first)) first = it->second;
        };
        // Two inodes are compared as inodes, anything else by its path.
        if (id.inode) {
            take(byInode_, *id.inode);
            if (!id.path.empty()) take(byPathWithoutInode_, id.path);
        } else if (!id.path.empty()) {
            take(byPath_, id.path);
        }
        return first ? &names_[*first] : nullptr;
    }

private:
    std::vector<std::string> names_;
    std::map<std::pair<dev_t, ino_t>, std::size_t> byInode_;
    std::unordered_map<std::string, std::size_t> byPathWithoutInode_, byPath_;
};

// Keeps the run from writing over its inputs or writing one output twice.
// Every file's outputs are claimed, in the order of the files, before any
// is written: what a file may write does not hang on when the others are
// done.
class OutputGuard {
public:
    explicit OutputGuard(const std::vector<std::string>& inputs) {
        for (const std::string& file : inputs) inputs_.Add(file, InputIdentity(file));
    }

    // Claims the outputs of `file`; returns the reason for refusing the file
    // when one of them is an input or already claimed in this run.
    std::optional<std::string> Claim(const std::string& file, const std::vector<std::string>& outputs) {
        std::vector<FileIdentity> ids;
        for (const std::string& out : outputs) {
            FileIdentity id = OutputIdentity(out);
            if (const std::string* in = inputs_.Find(id))
                return "not converted: its output " + out + " would overwrite the input file " +
                       *in;
            if (const std::string* done = claimed_.Find(id))
                return "not converted: its output " + out + " is written from " + *done +
                       " in this run";
            ids.push_back(std::move(id));
        }
        for (const FileIdentity& id : ids) claimed_.Add(file, id);
        return std::nullopt;
    }

private:
    IdentityIndex inputs_;
    IdentityIndex claimed_;
};

// The message of the exception being handled (call only inside a catch):
// the program's errors in English with the window's text, the rest as they
// read.
std::string CurrentExceptionMessage() {
    try {
        throw;
    } catch (const orl::Error& e) {
        return Bilingual(e);
    } catch (const std::filesystem::filesystem_error& e) {
        return Bilingual(orl::IoErrorFromFilesystem(e));
    } catch (const std::bad_alloc&) {
        return Bilingual(orl::OutOfMemoryError());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unexpected error";
    }
}

// One step of a file's side: it makes `output` (empty for the reading) and
// returns the failure it found, or raises; `raisedPrefix` goes before the
// message of a raised error.
struct Step {
    std::string output;
    std::string raisedPrefix;
    std::function<std::optional<std::string>()> run;
};

// What one side of a file came to: its failure messages, the outputs it did
// not write besides those the messages name, and whether its reading failed
// (then nothing of it was written).
struct SideResult {
    std::vector<std::string> failures;
    std::vector<std::string> skipped;
    bool readFailed = false;
};

// Why an output is not written through the symbolic link at its name.
std::string LinkRefusal(const std::string& output) {
    return output + ": is a symbolic link; not written through it";
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs the reading step and the output steps of a side in order: the first
// failure ends the side and skips the outputs of the steps after it (all of
// them when the reading failed). An output whose name is a symbolic link is
// refused without making it, and the steps after it go on: the writers
// refuse such a link too (orl::TargetLink::kRefuse), this only names it.
SideResult RunSteps(const Step& read, const std::vector<Step>& steps) {
    SideResult result;
    auto attempt = [](const Step& step) -> std::optional<std::string> {
        try {
            return step.run();
        } catch (...) {
            return step.raisedPrefix + CurrentExceptionMessage();
        }
    };
    std::size_t next = 0;
    if (auto failure = attempt(read)) {
        result.failures.push_back(std::move(*failure));
        result.readFailed = true;
    } else {
        for (; next < steps.size(); ++next) {
            if (IsSymbolicLink(steps[next].output)) {
                result.failures.push_back(LinkRefusal(steps[next].output));
                continue;
            }
            if (auto failure = attempt(steps[next])) {
                result.failures.push_back(std::move(*failure));
                ++next;
                break;
            }
        }
    }
    for (; next < steps.size(); ++next) result.skipped.push_back(steps[next].output);
    return result;
}

std::string CouldNotWrite(const std::string& output) { return "could not write " + output + ": "; }

// Replaces the file `path` (bytes, as given) by `bytes`.
std::optional<std::string> WriteOutput(const std::string& path, std::string_view bytes) {
    const int err = orl::ReplaceFile(path, bytes, orl::NewFileMode());
    if (err == orl::kRefusedLink) return LinkRefusal(path);
    if (err != 0) return CouldNotWrite(path) + Bilingual(orl::IoErrorFromErrno(err, path));
    return std::nullopt;
}

// Replaces the file `path` by the text `write` hands out piece by piece.
std::optional<std::string> WriteOutputStreaming(const std::string& path,
                                                const std::function<void(const orl::io::CsvPut&)>& write) {
    const int err = orl::ReplaceFileStreaming(path, orl::NewFileMode(), [&write](orl::ReplaceSink& sink) {
        write([&sink](std::string_view piece) { return sink.Write(piece) == 0; });
    });
    if (err == orl::kRefusedLink) return LinkRefusal(path);
    if (err != 0) return CouldNotWrite(path) + Bilingual(orl::IoErrorFromErrno(err, path));
    return std::nullopt;
}

// The main window's plot is drawn through one cache of fonts and text
// bitmaps for the whole process, which is not made for threads: one drawing
// at a time. Encoding and writing the PNG need no lock.
std::mutex g_plotDrawing;

// The main window's side: its reading of FILE, the ".1r", the ".png".
SideResult MainSide(const std::string& file, const Outputs& outs, const BatchOptions& opts) {
    orl::FIDDataSet ds;
    const Step read{{}, {}, [&]() -> std::optional<std::string> {
        ds.DataFileName = std::filesystem::absolute(file).string();
        orl::LoadFIDText(ds);
        // The writers name their files after the data file: in another
        // folder, after the ".1r" there.
        if (!opts.outputDir.empty()) ds.DataFileName = std::filesystem::absolute(outs.r1).string();
        return std::nullopt;
    }};
    std::vector<Step> steps;
    steps.push_back({outs.r1, CouldNotWrite(outs.r1), [&]() -> std::optional<std::string> {
        orl::SaveFID1r(ds, opts.dwtime);
        return std::nullopt;
    }});
    if (!outs.png.empty()) {
        steps.push_back({outs.png, CouldNotWrite(outs.png), [&]() -> std::optional<std::string> {
            // The plot as drawn in a frame of that size; a drawing stopped by
            // an error is written as far as it got, and the error reported.
            const std::string png = orl::ChangeFileExt(ds.DataFileName, ".png");
            QImage image;
            try {
                const std::lock_guard<std::mutex> drawing(g_plotDrawing);
                orl::RenderPlot(image, ds, opts.dwtime, opts.pngWidth, opts.pngHeight, 96);
            } catch (...) {
                const std::string drawing = CurrentExceptionMessage();
                try {
                    orl::WritePlotPng(image, png);
                } catch (...) {
                    // the drawing error is the one reported
                }
                return "could not finish drawing " + outs.png + ": " + drawing;
            }
            orl::WritePlotPng(image, png);
            return std::nullopt;
        }});
    }
    return RunSteps(read, steps);
}

using orl::NonFiniteSeries;

// What the summary of --recursive tells of one data set.
struct SetSummary {
    std::string format, nucleus;
    double mhz = 0.0;  // 0: not known
    std::size_t points = 0;
    std::optional<double> carrierPpm;  // the shift of the carrier, referenced
    std::optional<std::size_t> peaks;
    std::vector<double> integrals;  // the normalised values
    bool read = false;  // the data set was read
    std::string status;  // "ok", "failed: ...", "skipped: ..."
};

// The processing of a spectrometer data set: the chain's parameters and,
// when given on the command line, the phase.
struct ChosenProcessing {
    orl::dsp::ProcessingParams params;
    // The stored phase (--process stored), else nothing: found automatically.
    std::optional<orl::dsp::Phase> phase;
    // The stored baseline correction (--process stored), when the data set's
    // processing ran one.
    std::optional<orl::analysis::BaselineSettings> baseline;
};

// What --process asks for `record`, with the values given on the command
// line put over it; the failure when the record has no stored processing.
std::optional<std::string> ChooseProcessing(const orl::io::Acquisition& record, const BatchOptions& opts,
                                            ChosenProcessing& chosen) {
    const double delay = record.groupDelayPoints.value_or(0.0);
    if (opts.recipe) {
        // As the inspect window applies a processing file: its processing,
        // with the data set's own group delay when it removes one, and its
        // phase.
        chosen.params = opts.recipe->processing;
        chosen.params.groupDelayPoints =
            opts.recipe->removeGroupDelay && std::isfinite(delay) ? delay : 0.0;
        chosen.phase = opts.recipe->phase;
        return std::nullopt;
    }
    if (opts.process == BatchOptions::Process::kStored && record.domain == orl::io::DataDomain::kFrequency) {
        // A processed spectrum as stored: its values as they are, phase 0
        // (with --ph0 and --ph1 put over it).
        chosen.phase = orl::dsp::Phase{};
        return std::nullopt;
    }
    if (opts.process == BatchOptions::Process::kStored) {
        if (!record.stored)
            return "--process stored: the " + record.formatName +
                   " data set records no processing of its own (--process auto finds one)";
        chosen.params = record.stored->params;
        chosen.params.groupDelayPoints = delay;
        chosen.phase = record.stored->phase;
        chosen.baseline = orl::StoredBaselineSettings(*record.stored);
    } else {
        // As the inspect window first processes a data set.
        chosen.params = orl::OpeningProcessing(record);
    }
    if (opts.lb) chosen.params.lineBroadeningHz = *opts.lb;
    if (opts.zf) {
        chosen.params.zeroFillFactor = *opts.zf;
        chosen.params.transformSize = 0;
    }
    return std::nullopt;
}

// The phase of a spectrometer data set's spectrum: the stored one or the
// automatic one, with --ph0 and --ph1 put over it (an automatic zero order
// is found for a given first order).
orl::dsp::Phase ChoosePhase(const orl::dsp::Spectrum& spectrum, const ChosenProcessing& chosen,
                            const BatchOptions& opts) {
    orl::dsp::Phase phase;
    if (chosen.phase) {
        phase = *chosen.phase;
        if (opts.ph1) phase.firstDeg = *opts.ph1;
    } else if (opts.ph1) {
        phase.firstDeg = *opts.ph1;
        phase.zeroDeg = orl::dsp::AutoPhaseZero(spectrum, *opts.ph1);
    } else {
        // As the inspect window phases a data set it opens.
        phase = orl::OpeningPhase(spectrum);
    }
    if (opts.ph0) phase.zeroDeg = *opts.ph0;
    return phase;
}

// The reader's message without the file name that starts it (the report
// line has it already).
std::string WithoutFileName(const std::string& file, const orl::io::ReadError& e) {
    std::string_view text = e.what();
    const std::string prefix = file + ": ";
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    return std::string(text);
}

// The inspect window's side: its reading of FILE as complex points, the
// points as CSV, the spectrum as CSV, the time view as SVG, the spectrum view
// as pictures. Every output is checked to be finite before it is written.
//
// A text file is read with --pairs and --dwell-us and processed with the
// options as given; a spectrometer data set with its own layout and dwell
// time (--dwell-us overrides it, with a warning) and the processing of
// --process.
SideResult ComplexSide(const std::string& file, const Outputs& outs, const BatchOptions& opts,
                       std::vector<std::string>& warnings, SetSummary& summary) {
    const bool text = outs.IsText();
    orl::InspectModel model;
    // What the spectrum outputs show: the spectrum, its phase, the axis.
    bool timeDomain = true;
    orl::dsp::Spectrum direct;  // a data set that holds a spectrum
    ChosenProcessing chosen;
    // What the analysis is asked for, and whether the spectrum outputs show
    // it: the options', with a stored baseline correction (--process stored)
    // where they ask for no baseline.
    orl::analysis::AnalysisSettings analysisSettings = opts.analysis;
    bool showsAnalysis = opts.ShowsAnalysis();
    // mhz: the frequency of 0 ppm, the divisor of the ppm axis.
    double mhz = 0.0, carrierMHz = 0.0, carrierPpm = 0.0;
    std::optional<orl::dsp::Phase> phase;
    std::unique_ptr<orl::batch::PhasedSpectrum> phased;
    // The spectrum CSV's rows from the highest frequency down; a processed
    // spectrum's Nyquist bin at the top of its axis.
    bool shiftOrder = false;
    bool nyquistAtTop = false;
    std::string solvent;  // as the reader names it

    const Step read{{}, {}, [&]() -> std::optional<std::string> {
        orl::io::Acquisition record;
        try {
            record = orl::io::Open(file);
        } catch (const orl::io::ReadError& e) {
            return WithoutFileName(file, e);
        }
        shiftOrder = orl::ShiftScaleRows(record);
        nyquistAtTop = record.nyquistAtTop;
        summary.format = record.formatName;
        summary.nucleus = record.nucleus;
        solvent = record.solvent;
        if (text || record.formatName == orl::io::kTwoColumnTextName) {
            model.SetAcquisition(std::move(record));
            model.SetPairs(opts.pairs);
            model.SetDwell(opts.dwtime);
            model.SetProcessing(opts.processing);
            model.SetPhase(opts.phase);
            model.Update();
            phase = opts.phase;
            mhz = carrierMHz = opts.recipe ? orl::WindowFrequencyMHz(opts.mhz) : opts.mhz;
            chosen.params = opts.processing;
            return std::nullopt;
        }
        // What the reader read past (a stopped acquisition, a part left out)
        // is told, without failing the run.
        for (const std::string& w : record.warnings) warnings.push_back("warning: " + w);
        // The processing file's [Data] is for text data: a data set that
        // gives its own dwell time, frequency and layout keeps them.
        std::optional<orl::DataTaken> taken;
        if (opts.recipe) {
            taken = orl::TakeData(*opts.recipe, record);
            if (!taken->notTaken.empty())
                warnings.push_back("warning: the processing file " + opts.processingFile + " gives " +
                                   taken->notTaken + ", for text data: not applied, the " + record.formatName +
                                   " data set gives its own");
        }
        double dwell = record.dwellSeconds;
        // A processing file's dwell time, where the data set has none, is the
        // one the window takes.
        if (taken && taken->recipe.dwellSeconds) dwell = *taken->recipe.dwellSeconds;
        // Under --recursive, --dwell-us is the text files' only.
        if (opts.haveDwell && !opts.recursive) {
            warnings.push_back("warning: --dwell-us " + NumberText(opts.dwtime * 1e6) +
                               " us replaces the data set's dwell time" +
                               (dwell > 0.0 ? " of " + NumberText(dwell * 1e6) + " us" : std::string()));
            dwell = opts.dwtime;
        }
        if (!(dwell > 0.0 && std::isfinite(dwell)))
            return "the data set gives no dwell time: give one with --dwell-us";
        const bool spectrumRecord = record.domain == orl::io::DataDomain::kFrequency;
        if (opts.lb && !spectrumRecord) {
            if (auto problem = LineBroadeningProblem(*opts.lb, dwell)) return problem;
        }
        if (opts.recipe && !spectrumRecord) {
            if (auto problem = RecipeLineBroadeningProblem(opts, dwell, "the data set")) return problem;
        }
        if (auto problem = ChooseProcessing(record, opts, chosen)) return problem;
        // The instrument's baseline correction replayed, on a ppm axis (its
        // range is in ppm), unless the options ask for a baseline of their own.
        if (chosen.baseline &&
            analysisSettings.baseline.method == orl::analysis::BaselineMethod::kNone &&
            record.spectrometerMHz > 0.0 && std::isfinite(record.spectrometerMHz)) {
            analysisSettings.baseline = *chosen.baseline;
            showsAnalysis = true;
        }
        // --process auto: the baseline a data set takes as it opens in the
        // window, unless --baseline asks for another.
        if (opts.processGiven && opts.process == BatchOptions::Process::kAuto &&
            analysisSettings.baseline.method == orl::analysis::BaselineMethod::kNone) {
            analysisSettings.baseline = orl::OpeningBaseline(record);
            showsAnalysis = true;
        }
        // The ppm axis divides by the frequency of 0 ppm; the summary tells
        // the carrier's.
        if (record.spectrometerMHz > 0.0 && std::isfinite(record.spectrometerMHz)) {
            // --process auto: as the window holds it for a data set it opens.
            mhz = opts.process == BatchOptions::Process::kAuto ? orl::OpeningFrequencyMHz(record)
                                                                : orl::io::ReferenceMHz(record);
            carrierMHz = record.spectrometerMHz;
            carrierPpm = record.carrierPpm.value_or(0.0);
        } else {
            mhz = carrierMHz = opts.mhz;  // --mhz for a data set that records none
        }
        // A processing file's frequency, where the data set has none, is the
        // one the window takes.
        if (taken && taken->recipe.mhz) mhz = carrierMHz = *taken->recipe.mhz;
        // The frequency as the window's field holds it.
        if (opts.recipe) {
            mhz = orl::WindowFrequencyMHz(mhz);
            carrierMHz = orl::WindowFrequencyMHz(carrierMHz);
        }
        if (record.domain == orl::io::DataDomain::kFrequency) {
            // The bins as stored: no transform, only the phase.
            timeDomain = false;
            const orl::dsp::ComplexFid bins =
                orl::dsp::ComplexFid::FromValues(record.values, orl::dsp::FidLayout::kComplexPairs, dwell);
            std::vector<std::complex<double>> values(bins.size());
            for (std::size_t j = 0; j < bins.size(); ++j) values[j] = bins.at(j);
            direct = orl::dsp::Spectrum(std::move(values), dwell);
            return std::nullopt;
        }
        model.SetAcquisition(std::move(record));
        if (taken && taken->pairs) model.SetPairs(taken->recipe.pairs);
        model.SetDwell(dwell);
        model.SetProcessing(chosen.params);
        model.Update();
        return std::nullopt;
    }};
    auto couldNotMake = [](const std::string& output, const std::string& why) {
        return "could not make " + output + ": " + why;
    };
    const auto spectrum = [&]() -> const orl::dsp::Spectrum& {
        if (!timeDomain) return direct;
        model.UpdateSpectrum();
        return model.Spectrum();
    };
    // The phased spectrum, made on first use; why it cannot be written, if so.
    const auto phasedSpectrum = [&]() -> std::optional<std::string> {
        if (!phased) {
            const orl::dsp::Spectrum& s = spectrum();
            if (!phase) phase = ChoosePhase(s, chosen, opts);
            phased = std::make_unique<orl::batch::PhasedSpectrum>(s, *phase);
        }
        return orl::NonFiniteSpectrum(
            phased->Arrays(), chosen.params.lineBroadeningHz,
            timeDomain ? std::optional<std::size_t>(model.Fid().size()) : std::nullopt);
    };
    // The analysis of the phased real part, made on first use: the axis
    // (referenced when asked) and what Analyse found on it; why it cannot be
    // made, if so.
    struct Analysed {
        orl::analysis::SpectrumAxis axis;
        orl::analysis::AnalysisResult result;
    };
    std::optional<Analysed> analysis;
    const auto analysed = [&]() -> std::optional<std::string> {
        if (auto why = phasedSpectrum()) return why;
        if (analysis) return std::nullopt;
        const orl::DomainArrays& arrays = phased->Arrays();
        orl::analysis::SpectrumAxis axis{arrays.x0, arrays.dx, mhz, carrierPpm};
        if (opts.recipe) {
            // The processing file's referencing, as the window takes it.
            axis.carrierPpm = opts.recipe->analysis.carrierPpm.value_or(carrierPpm);
        } else if (opts.reference) {
            if (!axis.InPpm())
                return std::string("--reference: the spectrometer frequency is not known") +
                       (text ? " (give --mhz MHZ for a text file)" : "");
            if (opts.reference->automatic) {
                const auto found =
                    orl::analysis::AutoReferencedCarrier(arrays.re, axis, summary.nucleus, solvent);
                if (!found)
                    return "--reference auto: no TMS line near 0 ppm stands out of the noise, "
                           "and " +
                           (orl::analysis::FindReferenceSignal(solvent, summary.nucleus)
                                ? "no line of the solvent " + solvent + " near " +
                                      NumberText(orl::analysis::FindReferenceSignal(solvent,
                                                                                    summary.nucleus)
                                                     ->ppm) +
                                      " ppm does"
                                : "the data set names no solvent of the reference table for " +
                                      (summary.nucleus.empty() ? std::string("its nucleus")
                                                               : summary.nucleus) +
                                      (solvent.empty() ? std::string()
                                                       : " (it names '" + solvent + "')"));
                axis.carrierPpm = found->carrierPpm;
            } else {
                const std::optional<double> carrier = orl::analysis::ReferencedCarrier(
                    arrays.re, axis, opts.reference->where, opts.reference->value);
                if (!carrier)
                    return "--reference: no line within " +
                           NumberText(orl::analysis::ReferenceSearchHalfWidth(axis.UnitAxis())) +
                           " ppm of " + NumberText(opts.reference->where) +
                           " ppm stands out of the noise by " +
                           NumberText(orl::analysis::kReferenceLineSigmas) + " sigmas";
                axis.carrierPpm = *carrier;
            }
        }
        try {
            analysis = Analysed{axis, orl::analysis::Analyse(arrays.re, axis, analysisSettings)};
        } catch (const orl::analysis::AnalysisError& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    };
    const std::string noTime = "the data set holds a spectrum, not time points";
    std::vector<Step> steps;
    if (!outs.csv.empty()) {
        steps.push_back({outs.csv, CouldNotWrite(outs.csv), [&]() -> std::optional<std::string> {
            if (!timeDomain) return couldNotMake(outs.csv, noTime);
            if (auto why = NonFiniteSeries(model.TimeArrays(), "time")) return couldNotMake(outs.csv, *why);
            return WriteOutputStreaming(
                outs.csv, [&](const orl::io::CsvPut& put) { orl::io::WriteTimeDomainCsv(model.Fid(), put); });
        }});
    }
    if (!outs.spectrumCsv.empty()) {
        steps.push_back({outs.spectrumCsv, CouldNotWrite(outs.spectrumCsv),
                         [&]() -> std::optional<std::string> {
                             if (auto why = phasedSpectrum())
                                 return couldNotMake(outs.spectrumCsv, *why);
                             // A shift scale runs from high to low; a text file keeps the
                             // order of the frequency axis. The layout of the window's export.
                             double shownCarrier = carrierPpm;
                             const orl::analysis::AnalysisResult* result = nullptr;
                             if (showsAnalysis) {
                                 // The referenced shifts and the corrected real part.
                                 if (auto why = analysed())
                                     return couldNotMake(outs.spectrumCsv, *why);
                                 shownCarrier = analysis->axis.carrierPpm;
                                 result = &analysis->result;
                             }
                             orl::io::SpectrumCsvLayout layout =
                                 orl::SpectrumCsvLayoutFor(shiftOrder, mhz, shownCarrier, result);
                             layout.nyquistAtTop = nyquistAtTop;
                             return WriteOutputStreaming(
                                 outs.spectrumCsv, [&](const orl::io::CsvPut& put) {
                                     orl::io::WriteSpectrumCsv(spectrum(), *phase, layout, put);
                                 });
                         }});
    }
    if (!outs.svg.empty()) {
        steps.push_back({outs.svg, CouldNotWrite(outs.svg), [&]() -> std::optional<std::string> {
            if (!timeDomain) return couldNotMake(outs.svg, noTime);
            const orl::DomainArrays& time = model.TimeArrays();
            if (auto why = NonFiniteSeries(time, "time")) return couldNotMake(outs.svg, *why);
            // The time view as the inspect window first shows it: re and im.
            const orl::TraceList traces = orl::TimeTraces(time, true, true, false);
            orl::ViewState view;
            orl::FitView(traces, view);
            orl::RenderScratch scratch;
            const QByteArray svg = orl::SvgBytes(QSize(opts.svgWidth, opts.svgHeight), [&](QPainter& p, const QRect& r) {
                orl::RenderInspectView(p, r, traces, view, scratch);
            });
            return WriteOutput(outs.svg, std::string_view(svg.constData(), static_cast<std::size_t>(svg.size())));
        }});
    }
    const struct {
        const std::string& output;
        QSize size;
        orl::batch::PictureKind kind;
    } pictures[] = {
        {outs.spectrumSvg, opts.spectrumSvg, orl::batch::PictureKind::kSvg},
        {outs.spectrumPng, opts.spectrumPng, orl::batch::PictureKind::kPng},
        {outs.spectrumPdf, opts.spectrumPdf, orl::batch::PictureKind::kPdf},
    };
    for (const auto& picture : pictures) {
        if (picture.output.empty()) continue;
        steps.push_back({picture.output, CouldNotWrite(picture.output), [&]() -> std::optional<std::string> {
            if (auto why = phasedSpectrum()) return couldNotMake(picture.output, *why);
            orl::DomainArrays shown = phased->Arrays();
            double shownCarrier = carrierPpm;
            orl::Overlay overlay;
            if (showsAnalysis) {
                // The corrected real part on the referenced axis, and with
                // --marks the peaks and integrals over it.
                if (auto why = analysed()) return couldNotMake(picture.output, *why);
                shownCarrier = analysis->axis.carrierPpm;
                if (!analysis->result.corrected.empty()) shown.re = analysis->result.corrected;
                if (opts.marks) {
                    orl::AnalysisState state =
                        opts.recipe ? opts.recipe->analysis : orl::AnalysisState{};
                    state.settings = analysisSettings;
                    // The pictures show the spectrum as measured, without the
                    // regions the baseline was fitted to.
                    state.settings.baseline.method = orl::analysis::BaselineMethod::kNone;
                    overlay = orl::MakeOverlay(analysis->result, analysis->axis, state, {}, -1);
                }
            }
            const QByteArray bytes = orl::batch::PictureBytes(
                picture.kind, picture.size, orl::batch::SpectrumViewPainter(shown, mhz, shownCarrier, std::move(overlay)));
            return WriteOutput(picture.output,
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }});
    }
    if (!outs.peaksCsv.empty()) {
        steps.push_back({outs.peaksCsv, CouldNotWrite(outs.peaksCsv), [&]() -> std::optional<std::string> {
            if (auto why = analysed()) return couldNotMake(outs.peaksCsv, *why);
            return WriteOutput(outs.peaksCsv, orl::analysis::PeaksCsv(analysis->result, analysis->axis));
        }});
    }
    if (!outs.integralsCsv.empty()) {
        steps.push_back({outs.integralsCsv, CouldNotWrite(outs.integralsCsv), [&]() -> std::optional<std::string> {
            if (auto why = analysed()) return couldNotMake(outs.integralsCsv, *why);
            return WriteOutput(outs.integralsCsv, orl::analysis::IntegralsCsv(analysis->result));
        }});
    }
    SideResult result = RunSteps(read, steps);
    if (opts.recursive && !result.readFailed) {
        // What the summary tells: the data set as read, and what its
        // analysis found when it could be made.
        summary.read = true;
        summary.mhz = carrierMHz;
        summary.points = timeDomain ? model.Fid().size() : direct.size();
        if (mhz > 0.0) summary.carrierPpm = carrierPpm;
        try {
            if (!analysed()) {
                if (analysis->axis.InPpm()) summary.carrierPpm = analysis->axis.carrierPpm;
                summary.peaks = analysis->result.peaks.size();
                for (const auto& integral : analysis->result.integrals)
                    summary.integrals.push_back(integral.normalised);
            }
        } catch (...) {
            // the outputs that need the analysis tell why it failed
        }
    }
    return result;
}

// Makes the outputs of one data file. Returns its report (failures and
// skipped outputs, without the file name), empty when all went well; the
// warnings go into `warnings`. A spectrometer data set has the complex side
// only.
std::string ProcessFile(const std::string& file, const Outputs& outs, const BatchOptions& opts,
                        std::vector<std::string>& warnings, SetSummary& summary) {
    SideResult main;
    if (outs.IsText()) main = MainSide(file, outs, opts);
    else main.readFailed = true;  // the complex side decides
    SideResult complex;
    if (opts.Complex() || !outs.IsText() || opts.recursive)
        complex = ComplexSide(file, outs, opts, warnings, summary);
    else complex.readFailed = true;  // no second reading: the main one decides

    if (outs.IsText() && main.readFailed && !complex.readFailed && outs.png.empty() &&
        opts.Complex()) {
        // Only complex outputs asked of a text file that the main window's
        // reader refuses (more than 4095 lines, say) and the inspect
        // window's reads: the ".1r" comes with them only where the main
        // window could save it, so its absence is told, not a failure.
        std::string why;
        for (const std::string& failure : main.failures) why += (why.empty() ? "" : "; ") + failure;
        warnings.push_back("warning: " + outs.r1 +
                           " not written, as the main window cannot read the file: " + why);
        main.failures.clear();
        main.skipped.clear();
    }
    std::vector<std::string> failures = outs.IsText() ? main.failures : std::vector<std::string>{};
    std::vector<std::string> skipped;
    if (main.readFailed && complex.readFailed) {
        // Neither reading got through: nothing is written, and the main
        // window's message says why (the complex side's for a spectrometer
        // data set).
        if (!outs.IsText()) failures = complex.failures;
    } else {
        failures.insert(failures.end(), complex.failures.begin(), complex.failures.end());
        skipped = main.skipped;
        skipped.insert(skipped.end(), complex.skipped.begin(), complex.skipped.end());
    }
    std::string text;
    for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
    for (std::size_t i = 0; i < skipped.size(); ++i) text += (i == 0 ? "; skipped: " : ", ") + skipped[i];
    return text;
}

// What one file prints on standard error, whole, and whether it failed.
struct FileReport {
    std::string text;
    bool failed = false;
    SetSummary summary;  // with --recursive
};

// One line of a report: "FILE: MESSAGE", escaped.
std::string ReportLine(const std::string& file, const std::string& message) {
    return Printable(file) + ": " + Printable(message) + "\n";
}

// Where Qt's messages go while this thread converts a file: into that file's
// report, in the place they have in a run of one file after the other.
// Null: straight to standard error.
thread_local std::string* t_qtMessages = nullptr;

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    const std::string line = Printable(msg.toLocal8Bit().toStdString()) + "\n";
    // A fatal message ends the process: it is printed at once.
    if (t_qtMessages && type != QtFatalMsg) t_qtMessages->append(line);
    else std::fputs(line.c_str(), stderr);
}

// Converts one file whose outputs the guard let through. Its warnings go
// before its report line; a warning does not make the run fail.
FileReport Convert(const std::string& file, const Outputs& outs, const BatchOptions& opts) {
    FileReport report;
    try {
        t_qtMessages = &report.text;
        std::string failures;
        std::vector<std::string> warnings;
        try {
            failures = ProcessFile(file, outs, opts, warnings, report.summary);
        } catch (...) {
            failures = CurrentExceptionMessage();
        }
        t_qtMessages = nullptr;
        for (const std::string& warning : warnings) report.text += ReportLine(file, warning);
        if (opts.recursive && !report.summary.read) {
            // A data set its reader refuses (2D, damaged) is listed with the
            // reason; it does not fail the run.
            report.summary.status = "skipped: " + failures;
            report.text += ReportLine(file, report.summary.status);
        } else if (!failures.empty()) {
            report.summary.status = "failed: " + failures;
            report.text += ReportLine(file, failures);
            report.failed = true;
        } else {
            report.summary.status = "ok";
        }
    } catch (...) {
        // Out of memory for the report itself: the file counts as failed.
        t_qtMessages = nullptr;
        report.failed = true;
    }
    return report;
}

// A data file of the run: its outputs and, when the guard refused it, why.
// With `missed`, a place --recursive could not search or read: `refusal` is
// its status, and it fails the run.
struct PlannedFile {
    const std::string& file;
    Outputs outs;
    std::optional<std::string> refusal;
    bool missed = false;
};

// Converts the files on up to `jobs` threads, each taking the next file no
// thread has taken yet, and prints the reports in the order of the files,
// each as soon as its file and all those before it are done. Returns the
// exit status.
int ConvertAll(const std::vector<PlannedFile>& plan, const BatchOptions& opts,
               std::vector<SetSummary>& summaries) {
    int status = kExitOk;
    // With --recursive on a terminal, a count of the data sets done on one
    // line that each report clears first.
    const bool progress = opts.recursive && ::isatty(STDERR_FILENO) == 1;
    std::size_t printed = 0;
    summaries.clear();
    auto print = [&](FileReport report) {
        if (progress && !report.text.empty()) std::fputs("\r\x1b[K", stderr);
        std::fwrite(report.text.data(), 1, report.text.size(), stderr);
        if (report.failed) status = kExitFailed;
        summaries.push_back(std::move(report.summary));
        if (progress) {
            std::fprintf(stderr, "\r%zu/%zu data sets", ++printed, plan.size());
            if (printed == plan.size()) std::fputs("\n", stderr);
        }
        std::fflush(stderr);
    };
    std::vector<std::size_t> work;  // the files to convert, in order
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (!plan[i].refusal) work.push_back(i);
    auto refused = [&plan](std::size_t i) {
        FileReport report{ReportLine(plan[i].file, *plan[i].refusal), true, {}};
        report.summary.status = (plan[i].missed ? "" : "failed: ") + *plan[i].refusal;
        return report;
    };

    // The finished reports not printed yet, shared with the workers.
    struct Done {
        FileReport report;
        bool ready = false;
    };
    std::vector<Done> done(plan.size());
    std::mutex lock;
    std::condition_variable finished;
    std::size_t next = 0;  // the next entry of `work` to take
    auto worker = [&]() {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (next == work.size()) return;
                i = work[next++];
            }
            FileReport report = Convert(plan[i].file, plan[i].outs, opts);
            {
                const std::lock_guard<std::mutex> hold(lock);
                done[i].report = std::move(report);
                done[i].ready = true;
            }
            finished.notify_one();
        }
    };
    // Joined when they go, also when printing throws.
    std::vector<std::jthread> threads;
    const std::size_t wanted = std::min<std::size_t>(opts.jobs, work.size());
    if (wanted > 1) {
        for (std::size_t t = 0; t < wanted; ++t) {
            try {
                threads.emplace_back(worker);
            } catch (const std::system_error&) {
                break;  // as many as the system gives
            }
        }
    }
    if (threads.empty()) {
        // One file after the other, on this thread.
        for (std::size_t i = 0; i < plan.size(); ++i)
            print(plan[i].refusal ? refused(i) : Convert(plan[i].file, plan[i].outs, opts));
        return status;
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].refusal) {
            print(refused(i));
            continue;
        }
        FileReport report;
        {
            std::unique_lock<std::mutex> hold(lock);
            finished.wait(hold, [&] { return done[i].ready; });
            report = std::move(done[i].report);
        }
        print(std::move(report));
    }
    return status;
}

// A field of a CSV row: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A number in the shortest form that reads back to it; one that is not
// finite raises orl::NonFiniteNumber naming the column and the data set.
std::string ShortestText(double v, const char* column, const std::string& dataset) {
    std::string out;
    orl::AppendFiniteShortest(out, v,
                              [&] { return "the " + std::string(column) + " of " + dataset; });
    return out;
}

// The summary of --recursive: one row a data set, in the order of the sets.
std::string SummaryCsv(const std::vector<PlannedFile>& plan,
                       const std::vector<SetSummary>& summaries) {
    std::string text = "dataset,format,nucleus,mhz,points,reference_ppm,peaks,integrals,status\n";
    for (std::size_t i = 0; i < plan.size() && i < summaries.size(); ++i) {
        const SetSummary& s = summaries[i];
        const std::string& set = plan[i].file;
        std::string integrals;
        for (std::size_t k = 0; k < s.integrals.size(); ++k)
            integrals += (k ? ";" : "") + ShortestText(s.integrals[k], "integrals", set);
        text += CsvField(plan[i].file) + "," + CsvField(s.format) + "," + CsvField(s.nucleus) +
                "," + (s.read && s.mhz > 0.0 ? ShortestText(s.mhz, "mhz", set) : "") + "," +
                (s.read ? std::to_string(s.points) : "") + "," +
                (s.carrierPpm ? ShortestText(*s.carrierPpm, "reference_ppm", set) : "") + "," +
                (s.peaks ? std::to_string(*s.peaks) : "") + "," + integrals + "," +
                CsvField(s.status) + "\n";
    }
    return text;
}

// orlinde-batch --join-summaries OUT SUMMARY...: the summaries of the shards
// of a run joined into OUT. Returns the exit status.
int JoinMain(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string problem;
    if (args.size() < 2)
        problem = "--join-summaries: give the joined summary's name and the summaries to join "
                  "(OUT.csv SUMMARY.csv...)";
    for (const std::string& arg : args)
        if (problem.empty() && arg.size() > 1 && arg[0] == '-')
            problem = "--join-summaries: " + arg + ": no option goes with it";
    if (problem.empty())
        for (std::size_t i = 1; i < args.size(); ++i)
            if (OutputIdentity(args[0]).SameAs(InputIdentity(args[i])))
                problem = "--join-summaries: the joined summary " + args[0] + " would overwrite its input " + args[i];
    if (!problem.empty()) {
        std::fprintf(stderr, "orlinde-batch: %s\n%s", Printable(problem).c_str(), kUsageHint);
        return kExitUsage;
    }
    std::string joined;
    try {
        joined = orl::batch::JoinSummaries({args.begin() + 1, args.end()});
    } catch (...) {
        std::fputs(ReportLine("orlinde-batch", CurrentExceptionMessage()).c_str(), stderr);
        return kExitFailed;
    }
    if (auto failure = WriteOutput(args[0], joined)) {
        std::fputs(ReportLine("orlinde-batch", *failure).c_str(), stderr);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc > 1 && std::string_view(argv[1]) == "--join-summaries") return JoinMain(argc, argv);

    BatchOptions opts;
    std::string problem;
    switch (ParseArgs(argc, argv, opts, problem)) {
    case ParseResult::kHelp: {
        std::string help = kHelp;
        help.replace(help.find("%u"), 2, std::to_string(DefaultJobs()));
        std::fputs(help.c_str(), stdout);
        return kExitOk;
    }
    case ParseResult::kVersion:
        std::puts("orlinde-batch " ORLINDE_VERSION);
        return kExitOk;
    case ParseResult::kUsageError:
        std::fprintf(stderr, "orlinde-batch: %s\n%s", Printable(problem).c_str(), kUsageHint);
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
        qInstallMessageHandler(QtMessage);
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }

    // The guard decides for every file before any is converted.
    OutputGuard guard(opts.files);
    if (opts.recursive) {
        if (auto refusal = guard.Claim("the summary", {opts.summaryPath})) {
            std::fprintf(stderr, "orlinde-batch: %s\n",
                         Printable(opts.summaryPath + ": " + *refusal).c_str());
            return kExitFailed;
        }
    }
    std::vector<PlannedFile> plan;
    plan.reserve(opts.recursive ? opts.places.size() : opts.files.size());
    // With --recursive, data sets of one name in several folders get outputs
    // of their own: "NAME", "NAME-2", "NAME-3", ... The names and the guard's
    // refusals are decided over every place found, also by a shard, which
    // then keeps its own places: each shard names a set as one run would.
    std::unordered_set<std::string> bases;
    const BatchOptions noOutputs;
    std::size_t nextPlace = 0;
    auto inShard = [&opts](std::size_t place) {
        return !opts.shard ||
               orl::batch::ShardOf(opts.places[place].relative, opts.shard->count) == opts.shard->index;
    };
    auto addMissed = [&](const orl::io::FoundPlace& place) {
        plan.push_back({place.path, Outputs(place.path, orl::batch::InputKind::kVendorFile, noOutputs, "-"),
                        place.missed, true});
    };
    for (std::size_t i = 0; i < opts.files.size(); ++i) {
        const std::string& file = opts.files[i];
        std::string base;
        bool keep = true;
        if (opts.recursive) {
            // The places not searched before this set, then the set.
            for (; !opts.places[nextPlace].IsDataSet(); ++nextPlace)
                if (inShard(nextPlace)) addMissed(opts.places[nextPlace]);
            keep = inShard(nextPlace++);
            const std::string named = orl::batch::OutputBase(file, opts.kinds[i], opts.outputDir);
            base = named;
            for (int n = 2; bases.contains(base); ++n) base = named + "-" + std::to_string(n);
            bases.insert(base);
        }
        Outputs outs(file, opts.kinds[i], opts, base);
        std::optional<std::string> refusal = guard.Claim(file, outs.All());
        if (keep) plan.push_back({file, std::move(outs), std::move(refusal)});
    }
    for (; nextPlace < opts.places.size(); ++nextPlace)
        if (inShard(nextPlace)) addMissed(opts.places[nextPlace]);
    std::vector<SetSummary> summaries;
    int status = ConvertAll(plan, opts, summaries);
    if (opts.recursive) {
        // Written whole once every data set is done (an interrupted run
        // leaves none, and no temporary file).
        std::optional<std::string> failure;
        try {
            failure = WriteOutput(opts.summaryPath, SummaryCsv(plan, summaries));
        } catch (const orl::NonFiniteNumber& e) {
            failure = CouldNotWrite(opts.summaryPath) + e.what();
        }
        if (failure) {
            std::fputs(ReportLine("orlinde-batch", *failure).c_str(), stderr);
            status = kExitFailed;
        }
    }
    return status;
}
