// Reading a data file in whatever format its content shows.
#pragma once

#include <string>
#include <vector>

#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The formats Open knows, by name, in the order it tries them.
std::vector<std::string> KnownFormats();

// Reads the data file at `path` (as given, native encoding): its first bytes
// choose the format, whose reader makes the record; the record names the
// format. Raises ReadError with a message starting with the file's name: the
// format reader's message, the opening's ("FILE: the file does not exist",
// ...), or "FILE: not a data file this program reads (tried: JCAMP-DX,
// two-column text)" when no format knows the content. The overload with
// `control` checks its cancel flag (dsp::Cancelled) and reports the part read.
Acquisition Open(const std::string& path);
Acquisition Open(const std::string& path, const dsp::WorkControl& control);

}  // namespace orl::io
