// The instrument's automatic baseline correction, as this program's
// baseline: what "process as stored" replays, in the inspect window and in
// orlinde-batch --process stored alike. Qt-free.
#pragma once

#include <optional>

#include "analysis/spectrumanalysis.h"
#include "io/acquisition.h"

namespace orl {

// The baseline of a stored correction: a polynomial of its order through the
// automatic (signal-free) regions, subtracted over its ppm range when it
// gives one, else over the whole spectrum. nullopt when the processing ran
// no baseline correction. The range is in ppm, so it is for a spectrum
// whose axis is in ppm.
std::optional<analysis::BaselineSettings> StoredBaselineSettings(
    const io::StoredProcessing& stored);

}  // namespace orl
