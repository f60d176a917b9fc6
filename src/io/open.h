// Reading a data file in whatever format its content shows.
#pragma once

#include <string>
#include <vector>

#include "dsp/workcontrol.h"
#include "io/acquisition.h"
#include "io/textreader.h"

namespace orl::io {

// The formats Open knows, by name, in the order it tries them.
std::vector<std::string> KnownFormats();

// Reads the data at `path` (as given, native encoding): a folder format
// (a Bruker experiment folder, or its fid or acqus file) claims the path
// first; otherwise the file's first bytes choose the format, whose reader
// makes the record; the record names the format. Raises ReadError with a
// message starting with the file's name: the format reader's message, the
// opening's ("FILE: the file does not exist", ...), or "FILE: not a data file
// this program reads (tried: Bruker zip, JCAMP-DX, JEOL Delta, two-column text)", naming
// the formats that look at a file's content, when none of them knows it.
// Every record is checked by CheckAcquisition (io/physical.h) before it is
// returned: a frequency, width, delay or value outside its physical range
// raises ReadError naming it. The
// overload with `control` checks its cancel flag (dsp::Cancelled) and reports
// the part read.
Acquisition Open(const std::string& path);
Acquisition Open(const std::string& path, const dsp::WorkControl& control);
// The same, reading text by `layout`. With a separator given (not kAuto), a
// file that no other format claims is read as text, whatever its first bytes.
Acquisition Open(const std::string& path, const dsp::WorkControl& control, const TextLayout& layout);

}  // namespace orl::io
