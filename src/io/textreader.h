// The two-column text reader of the inspect window: any number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/openfile.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kTwoColumnTextName[] = "two-column text";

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
//    text that is no number raises ReadError
//    "FILE: line N: 'abc' is not a number" (N 1-based);
//  - lines holding only blanks are skipped wherever they are;
//  - empty lines before the first data line are skipped; after it, the first
//    empty line (nothing between two line ends) ends the data, and the rest of
//    the file is not looked at: the same place where the main reader stops;
//  - a 0x1A byte ends the data, as in the main reader.
// A file without any data line raises ReadError "FILE: no numbers in the file",
// as does one whose first 64 MiB hold no data line (the rest is not read).
// Running out of memory raises ReadError "FILE: out of memory".
// Missing or unreadable files, directories and other non-regular files raise
// ReadError naming the file ("FILE: the file does not exist", ...).
// FILE is `path` as given.
std::vector<double> ReadTwoColumnFile(const std::string& path);
// The same, checking `control`'s cancel flag between blocks (raises
// dsp::Cancelled) and reporting the part of the file read.
std::vector<double> ReadTwoColumnFile(const std::string& path, const dsp::WorkControl& control);

// The same from a file opened already (OpenDataFile), from its start;
// `file.size` scales the progress.
std::vector<double> ReadTwoColumnFile(const RegularFile& file, const std::string& path,
                                      const dsp::WorkControl& control);

// The record of a two-column text file: its values, taken as complex pairs
// (re, im on each line), its path and the format's name; the format says
// nothing else.
Acquisition ReadTwoColumnAcquisition(const RegularFile& file, const std::string& path,
                                     const dsp::WorkControl& control);

// Whether the first bytes of a file may be two-column text: false only when
// its first field (after blanks and line ends) holds a character that no
// number has, which the rules above refuse anyway. Bytes that end the data
// before any field, or no field in `head` at all, leave the verdict to the
// reader.
bool LooksLikeTwoColumnText(std::string_view head);

// The same rules applied to text already in memory; `name` stands for FILE in
// the messages.
std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name);

}  // namespace orl::io
