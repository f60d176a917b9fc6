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

#include <optional>
#include <string>
#include <string_view>

#include "core/apperror.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectanalysis.h"

namespace orl {

class ProcessingFileError : public AppError {
public:
    using AppError::AppError;
};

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

// Writes through ReplaceFile; raises ProcessingFileError naming the file.
void WriteProcessingFile(const std::string& path, const ProcessingRecipe& r);

}  // namespace orl
