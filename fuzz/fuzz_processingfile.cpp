// Fuzzes the processing file's reader (and the batch tool's list of ranges):
// any text either parses or raises its error naming a line; what parses is
// written back as a text that parses to the same recipe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/spectrumanalysis.h"
#include "fuzz_check.h"
#include "inspect/processingfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const orl::ProcessingRecipe r = orl::ParseProcessingFile(text, "fuzz.ini");
        const std::string again = orl::ProcessingFileText(r);
        FUZZ_CHECK(orl::ParseProcessingFile(again, "again.ini") == r);
    } catch (const orl::ProcessingFileError& e) {
        FUZZ_CHECK(std::string_view(e.what()).substr(0, 15) == "fuzz.ini, line ");
    }
    try {
        const std::vector<orl::analysis::Span> spans = orl::analysis::ParseSpans(std::string(text));
        FUZZ_CHECK(!spans.empty());
    } catch (const orl::analysis::AnalysisError&) {
    }
    return 0;
}
