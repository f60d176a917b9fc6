/*
 * Translates a recorded baseline correction into analysis settings; no recorded correction gives
 * no settings.
 */
#include "inspect/storedbaseline.h"

namespace orl {

std::optional<analysis::BaselineSettings> StoredBaselineSettings(
    const io::StoredProcessing& stored) {
    if (!stored.baseline) return std::nullopt;
    const io::StoredBaseline& b = *stored.baseline;
    analysis::BaselineSettings s;
    s.method = analysis::BaselineMethod::kPolynomial;
    s.order = b.order;
    s.autoRegions = true;
    s.subtract = true;
    // One limit alone makes no range, so both must be present.
    if (b.fromPpm && b.toPpm) s.within = analysis::Span{*b.fromPpm, *b.toPpm};
    return s;
}

}  // namespace orl
