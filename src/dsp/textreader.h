// The two-column text reader of the inspect window: any number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/workcontrol.h"

namespace orl::dsp {

// Reads a text file of two numbers per line and returns all values in file
// order (2 per line). The file is read and parsed in blocks, so memory grows
// with the values found, not with the file; there is no line limit.
//
// Line rules:
//  - a line ends at CR, CR LF or LF;
//  - numbers are separated by runs of blanks (every byte up to 0x20 other
//    than CR and LF: space, tab, control bytes) and commas;
//  - each number has the syntax of the main reader (ParseDataNumber in
//    data/numbersyntax.h), of at most 1 MiB;
//  - a data line holds exactly two numbers; one number, a third field or a
//    text that is no number raises DspError
//    "FILE: line N: 'abc' is not a number" (N 1-based);
//  - lines holding only blanks are skipped wherever they are;
//  - empty lines before the first data line are skipped; after it, the first
//    empty line (nothing between two line ends) ends the data, and the rest of
//    the file is not looked at: the same place where the main reader stops;
//  - a 0x1A byte ends the data, as in the main reader.
// A file without any data line raises DspError "FILE: no numbers in the file",
// as does one whose first 64 MiB hold no data line (the rest is not read).
// Running out of memory raises DspError "FILE: out of memory".
// Missing or unreadable files, directories and other non-regular files raise
// DspError naming the file ("FILE: the file does not exist", ...).
// FILE is `path` as given.
std::vector<double> ReadTwoColumnFile(const std::string& path);
// The same, checking `control`'s cancel flag between blocks (raises
// Cancelled) and reporting the part of the file read.
std::vector<double> ReadTwoColumnFile(const std::string& path, const WorkControl& control);

// The same rules applied to text already in memory; `name` stands for FILE in
// the messages.
std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name);

}  // namespace orl::dsp
