// The processing file: everything the inspect window does to a data set (how
// its values are read, the spectrum's processing and phase, the referencing,
// the pivot, the baseline, the integral regions, the peak picking and the
// noise region) as a small text file that a person can read and edit, that
// the window saves and loads and that orlinde-batch --processing applies.
//
// The text is INI: "[Section]" lines, "key = value" lines, "#" or ";"
// comments and blank lines; names are case-insensitive. Every key is
// optional (a missing one keeps its default), so a hand-written file may
// say only what it changes; an unknown section or key, a value that is no
// number or out of range is an error that names the line. Positions are in
// the spectrum's axis unit: ppm when the spectrometer frequency is known,
// else Hz from the carrier. README "Processing files" lists the keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/apperror.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectanalysis.h"
#include "io/acquisition.h"

namespace orl {

class ProcessingFileError : public AppError {
public:
    using AppError::AppError;
    // A mistake on a line of the text: the message is "NAME, line LINE:
    // PROBLEM"; line 0 for an error of the file as a whole.
    ProcessingFileError(const std::string& name, std::size_t line, std::string problem)
        : AppError(name + ", line " + std::to_string(line) + ": " + problem), line_(line), problem_(std::move(problem)) {}
    std::size_t Line() const { return line_; }
    // The message without the name and line; the whole message for line 0.
    std::string Problem() const { return problem_.empty() ? std::string(what()) : problem_; }

private:
    std::size_t line_ = 0;
    std::string problem_;
};

// The most entries of one list a processing file may hold (its integral
// regions, its baseline regions): beyond it the file is refused at the line
// of the first one too many. Each integral keeps a running curve over its
// region's points, so the analysis costs about this many times a spectrum.
inline constexpr std::size_t kMaxProcessingListEntries = 1000;

// A line of text as a message quotes it: its bytes as they are where they
// are printable UTF-8; control bytes, bytes that are not UTF-8 and a
// byte-order mark as \xNN ("\xef\xbb\xbf").
std::string VisibleText(std::string_view text);

struct ProcessingRecipe {
    bool pairs = true;
    // For values without their own (text): the dwell time and frequency.
    std::optional<double> dwellSeconds;
    std::optional<double> mhz;
    // groupDelayPoints is not stored: removeGroupDelay takes the data
    // set's own delay.
    dsp::ProcessingParams processing;
    bool removeGroupDelay = true;
    dsp::Phase phase;
    AnalysisState analysis;
    // The lines where the text gave these keys (0: not given), for what is
    // checked once a data set is known; not part of the recipe's value.
    struct Lines {
        std::size_t pairs = 0, dwellSeconds = 0, mhz = 0, lineBroadening = 0;
    } lines;

    bool operator==(const ProcessingRecipe& o) const {
        return pairs == o.pairs && dwellSeconds == o.dwellSeconds && mhz == o.mhz && processing == o.processing &&
               removeGroupDelay == o.removeGroupDelay && phase.zeroDeg == o.phase.zeroDeg &&
               phase.firstDeg == o.phase.firstDeg && analysis == o.analysis;
    }
};

// The text of a processing file; every number in its shortest exact form, so
// that reading it back gives the same recipe.
std::string ProcessingFileText(const ProcessingRecipe& r);

// The recipe of a processing file's text; `name` names it in errors
// ("FILE, line 12: 'lb = fast' is not a number").
ProcessingRecipe ParseProcessingFile(std::string_view text, const std::string& name);

// The text may start with a UTF-8 byte-order mark, which is passed over.
//
// Reads (at most 1 MiB) and parses; raises ProcessingFileError or
// io::ReadError naming the file.
ProcessingRecipe ReadProcessingFile(const std::string& path);
// The recipe as the inspect window holds it once loaded: its fields keep
// the line broadening to 0.1 Hz, the Gaussian fraction to 0.001, the Gaussian
// width and the first point's scale to 0.01, the sine bell's shift to 0.1
// degree, the frequency to 0.0001 MHz, each within the field's range; its
// sliders the phases to 0.1 degree, the zero order wrapped into (-180, 180]
// and the first order within +-kMaxFirstOrderPhase. What orlinde-batch
// --processing applies, so that it computes what the window shows.
ProcessingRecipe WindowHeldRecipe(ProcessingRecipe r);
// A phase as the window's sliders hold it: to 0.1 degree, the zero order
// wrapped into (-180, 180], the first within +-kMaxFirstOrderPhase.
dsp::Phase WindowHeldPhase(dsp::Phase phase);

// How a spectrometer data set is first processed: the one rule of the
// inspect window as it opens one and of orlinde-batch --process auto, so
// that both give the same spectrum. The default chain with the data set's
// own group delay removed (none when not finite); the automatic phase of
// both orders of the spectrum made so, as the window holds it; the frequency
// of 0 ppm as the window's field holds it.
dsp::ProcessingParams OpeningProcessing(const io::Acquisition& record);
dsp::Phase OpeningPhase(const dsp::Spectrum& spectrum);
double OpeningFrequencyMHz(const io::Acquisition& record);
// The baseline of that first processing: the automatic one (the polynomial
// of the lowest order that follows the signal-free points as closely as the
// smooth curve, else the curve), subtracted, on every spectrometer data set,
// so that a 13C or a DEPT opens flat; what a data set opened in the window
// and orlinde-batch --process auto both take.
analysis::BaselineSettings OpeningBaseline(const io::Acquisition& record);

// What a data set read as `record` takes of the [Data] of `r`. Its values
// are for text data: a data set whose format records its own acquisition
// (every format but the text ones: Bruker, JEOL, Varian, JCAMP-DX, ...)
// keeps its own layout, and its own dwell time and frequency where it gives
// them; such a value of the file is not applied.
struct DataTaken {
    // `r` without the dwell time and frequency that are not applied.
    ProcessingRecipe recipe;
    // Whether `r.pairs` is applied.
    bool pairs = true;
    // The keys given and not applied, "mhz = 400 (line 3), pairs = no (line
    // 4)"; empty when every key given is applied.
    std::string notTaken;
};
DataTaken TakeData(const ProcessingRecipe& r, const io::Acquisition& record);

// Writes through ReplaceFile; raises ProcessingFileError naming the file.
void WriteProcessingFile(const std::string& path, const ProcessingRecipe& r);

}  // namespace orl
