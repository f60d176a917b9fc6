// The data sets under a folder: what orlinde-batch --recursive converts and
// what the inspect window's Open All Under Folder opens.
#pragma once

#include <string>
#include <vector>

namespace orl::io {

// Every candidate 1D data set under `root` (the folder itself included), in
// the order of their paths: Bruker experiment folders (an "acqus" with a
// "fid", "ser" or "acqu2s" beside it; not looked into further), Varian
// folders "X.fid" (with "fid" and "procpar"; not looked into), zip files
// holding one Bruker experiment, JEOL ".jdf" and JCAMP-DX ".jdx", ".dx" and
// ".jcamp" files, and text files (".txt", ".dat", ".asc", ".xy") whose first
// kilobytes hold only numbers, separators and line ends. What is none of
// these is left out, as are symbolic links and what cannot be listed. A
// candidate may still be refused by its reader (a 2D experiment, a damaged
// file): the caller reads each. Without `textFiles` the text files are left
// out too (experiments only).
std::vector<std::string> FindDataSets(const std::string& root, bool textFiles = true);

}  // namespace orl::io
