// The session file: the data sets open in the inspect window (their paths,
// names, colours, visibility, scale and offset, and each one's processing
// file text), which of them is current and what the view shows, as one small
// INI text. README "Inspect window" lists its keys.
//
// [Session] holds the window's view; each data set is a section
// [DataSet N] (N = 1, 2, ... in list order). The processing is the
// processing file's text (ProcessingFileText) on one line, with "\n" for a
// line break and "\\" for a backslash. Unknown keys are errors that name
// the line; a missing key keeps its default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/apperror.h"

namespace orl {

class SessionFileError : public AppError {
public:
    using AppError::AppError;
};

struct SessionDataSet {
    std::string path;
    std::string name;
    std::string colour = "#0000ff";  // #rrggbb
    bool visible = true;
    double scale = 1.0;
    double offset = 0.0;
    std::string processing;  // a processing file's text
    // The line of the session file that gave `processing` (0: none); where
    // it was read, not part of the value.
    std::size_t processingLine = 0;
    bool operator==(const SessionDataSet& o) const {
        return path == o.path && name == o.name && colour == o.colour && visible == o.visible &&
               scale == o.scale && offset == o.offset && processing == o.processing;
    }
};

// The most data sets a session file may name; beyond it the file is refused
// at the first section too many.
inline constexpr std::size_t kMaxSessionDataSets = 10000;

struct SessionState {
    std::vector<SessionDataSet> dataSets;
    int current = 0;
    bool spectrumView = true;
    // "hz", "khz" or "ppm".
    std::string unit = "ppm";
    bool stacked = false;
    double stackFraction = 0.25;
    bool difference = false;
    bool applyToAll = false;
    // The visible ranges in the plot's data units; hasRange: stored.
    bool hasRange = false;
    double xmin = 0, xmax = 1, ymin = -1, ymax = 1;
    bool operator==(const SessionState&) const = default;
};

std::string SessionFileText(const SessionState& s);
// Raises SessionFileError naming `name` and the line. The text may start with
// a UTF-8 byte-order mark. The processing texts are read as they are, not
// checked (CheckSessionProcessing does that).
SessionState ParseSessionFile(std::string_view text, const std::string& name);
// Raises SessionFileError for the first data set whose processing text is
// no processing file, naming the session file `name` and its line, the data
// set and the line of the processing text.
void CheckSessionProcessing(const SessionState& s, const std::string& name);
SessionState ReadSessionFile(const std::string& path);
void WriteSessionFile(const std::string& path, const SessionState& s);

}  // namespace orl
