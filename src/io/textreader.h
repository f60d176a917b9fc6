// The text reader of the inspect window: two or three columns of numbers,
// any number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/openfile.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's names in records and messages: two columns (re, im), and three
// (t, re, im).
inline constexpr char kTwoColumnTextName[] = "two-column text";
inline constexpr char kThreeColumnTextName[] = "three-column text (t, re, im)";

// What separates the numbers of a line.
enum class TextSeparator { kAuto, kWhitespace, kComma, kSemicolon, kTab };

// How to read a text file; the default finds out by itself.
struct TextLayout {
    TextSeparator separator = TextSeparator::kAuto;
};

// The separator's English name for menus and descriptions: "automatic",
// "whitespace", "comma", "semicolon", "tab".
const char* TextSeparatorName(TextSeparator separator);

// Line rules:
//  - a line ends at CR, CR LF or LF;
//  - a line whose first byte other than a blank (every byte up to 0x20 other
//    than CR and LF) is '#' is a comment, skipped wherever it is;
//  - each number has the syntax of the main reader (ParseDataNumber in
//    data/numbersyntax.h), of at most 1 MiB;
//  - a data line holds two numbers (re, im) or three (t, re, im), as many as
//    the first data line (or the header) has; any other count, or a text that
//    is no number, raises ReadError "FILE: line N: 'abc' is not a number",
//    "FILE: line N: a third value '5', two numbers expected", "FILE: line N:
//    only one number, two expected", ... (N 1-based);
//  - the first line that is neither blank nor a comment is a header when it
//    has two or three fields and each is a name, not a number: it holds a
//    letter, and only letters, digits, bytes from 0x80 and _ - + . ( ) [ ] /
//    % : ' " (at most 256 bytes); its fields are kept as the column names and
//    set the number of columns;
//  - lines holding only blanks are skipped wherever they are;
//  - empty lines before the first data line are skipped; after it, the first
//    empty line (nothing between two line ends) ends the data, and the rest of
//    the file is not looked at: the same place where the main reader stops;
//  - a 0x1A byte ends the data, as in the main reader.
//
// Separators:
//  - whitespace: runs of blanks separate the fields;
//  - comma, semicolon, tab: each one separates two fields, blanks around a
//    field do not count, and an empty field is an error ("an empty field, a
//    number expected"); with semicolons a number may have a decimal comma
//    ("1,5;2,5") when no number of the first data lines has a decimal point
//    and at least one has a comma (otherwise decimal points are read);
//  - automatic (the default): from the first 16 data lines among the first
//    64 KiB (the header, when there is one, included), the first of these
//    readings under which every one of those lines gives the same count of two
//    or three numbers: (1) runs of blanks and commas (the reading of older
//    versions, which takes whitespace, tabs and commas alike), (2) semicolons
//    with decimal points, (3) semicolons with decimal commas. When none fits,
//    (1) reads the file and its messages say where it goes wrong. The record
//    names the separator that (1) met: comma when the first data lines have a
//    comma, else tab when tabs are the only blanks there, else whitespace.
//
// Three columns: t is in seconds and must increase from line to line
// ("FILE: line N: the time 0.2 is not after the time before it (0.3)"); the
// dwell time is its mean step, (last t - first t) / (lines - 1). A step more
// than 1 % away from the mean gives a warning. The t values are not kept.
//
// A file without any data line raises ReadError "FILE: no numbers in the
// file", as does one whose first 64 MiB hold no data line (the rest is not
// read). Running out of memory raises ReadError "FILE: out of memory".
// Missing or unreadable files, directories and other non-regular files raise
// ReadError naming the file ("FILE: the file does not exist", ...). FILE is
// `path` as given.

// What a text file held and how it was read.
struct TextData {
    // re, im of each data line, in file order (the t column left out).
    std::vector<double> values;
    // 2 (re, im) or 3 (t, re, im).
    int columns = 2;
    // The separator read with (never kAuto).
    TextSeparator separator = TextSeparator::kWhitespace;
    // Whether numbers had a decimal comma (semicolons only).
    bool decimalComma = false;
    // Whether the separator was found by the reader (false: given).
    bool detected = true;
    // The header's names; empty: no header.
    std::vector<std::string> columnNames;
    // The mean step of the t column in seconds; 0 with two columns or a
    // single line.
    double dwellSeconds = 0.0;
    // What the reader noticed but read past, one English sentence each.
    std::vector<std::string> warnings;
};

// One line saying how the text was read, e.g. "3 columns (t, re, im),
// separated by semicolons, decimal comma (detected); header: time, re, im".
std::string DescribeTextLayout(const TextData& data);

// Reads a text file by the rules above. The file is read and parsed in
// blocks, so memory grows with the values found, not with the file; there is
// no line limit. `control`'s cancel flag is checked between blocks (raises
// dsp::Cancelled) and the part of the file read is reported; `file.size`
// scales the progress.
TextData ReadTextFile(const RegularFile& file, const std::string& path, const dsp::WorkControl& control,
                      const TextLayout& layout = {});

// The same rules applied to text already in memory; `name` stands for FILE in
// the messages.
TextData ParseText(std::string_view text, const std::string& name, const TextLayout& layout = {});

// The record of a text file: its values as complex pairs (re, im), the dwell
// time of a t column, its path, the format's name (kTwoColumnTextName or
// kThreeColumnTextName), DescribeTextLayout in layoutDescription and the
// warnings; the format says nothing else.
Acquisition ReadTextAcquisition(const RegularFile& file, const std::string& path, const dsp::WorkControl& control,
                                const TextLayout& layout = {});
Acquisition ReadTwoColumnAcquisition(const RegularFile& file, const std::string& path,
                                     const dsp::WorkControl& control);

// The values alone (ReadTextFile(...).values), detecting the separator.
std::vector<double> ReadTwoColumnFile(const std::string& path);
std::vector<double> ReadTwoColumnFile(const std::string& path, const dsp::WorkControl& control);
std::vector<double> ReadTwoColumnFile(const RegularFile& file, const std::string& path,
                                      const dsp::WorkControl& control);
std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name);

// Whether the first bytes of a file may be text this reader reads: false only
// when, after blank lines and comments, the first line neither starts with a
// field of number characters (digits, + - . e E, and the separators ; ,) nor
// is a header followed by such a line, which the rules above refuse anyway.
// Bytes that end the data first, or too few bytes to tell, leave the verdict
// to the reader; a `head` shorter than 4096 bytes is taken for the whole file.
bool LooksLikeTwoColumnText(std::string_view head);

// Makes ReadTextFile read in blocks of `bytes` (0: its own size again). For
// tests of text cut at any byte.
void SetTextReadBlockForTesting(std::size_t bytes);

}  // namespace orl::io
