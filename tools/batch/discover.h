// The data sets under a folder, for orlinde-batch --recursive.
#pragma once

#include <string>
#include <vector>

namespace orl::batch {

// Every candidate 1D data set under `root` (the folder itself included), in
// the order of their paths: Bruker experiment folders (an "acqus" with a
// "fid", "ser" or "acqu2s" beside it; not looked into further), Varian
// folders "X.fid" (with "fid" and "procpar"; not looked into), zip files
// holding one Bruker experiment, JEOL ".jdf" and JCAMP-DX ".jdx", ".dx" and
// ".jcamp" files, and text files (".txt", ".dat", ".asc", ".xy") whose first
// kilobytes hold only numbers, separators and line ends. What is none of
// these is left out, as are symbolic links and what cannot be listed. A
// candidate may still be refused by its reader (a 2D experiment, a damaged
// file): the caller reads each.
std::vector<std::string> FindDataSets(const std::string& root);

}  // namespace orl::batch
