// The data sets under a folder: what orlinde-batch --recursive converts and
// what the inspect window's Open All Under Folder opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orl::io {

// A place under the folders searched: a candidate data set, or a folder or
// file that could not be searched or read.
struct FoundPlace {
    // The folder given joined with the names under it.
    std::string path;
    // The same below the folder given, "a/b/run.txt" ("" for the folder
    // itself): the same on every machine that searches a copy of the tree.
    std::string relative;
    // Empty for a data set; else why the place was not searched or read, a
    // phrase for a summary's status ("not searched: cannot list the folder:
    // permission denied", "not read: cannot open the file: ...").
    std::string missed;

    bool IsDataSet() const { return missed.empty(); }
};

struct SearchOptions {
    // Text files are candidates too (else experiments only).
    bool textFiles = true;
    // For the tests: the errno with which listing the folder or opening the
    // file `path` is to fail (0: as the system does).
    std::function<int(const std::string& path)> failure;
};

// Every candidate 1D data set under each of `roots` (the folders themselves
// included), and every place under them that could not be searched: a
// folder that cannot be listed (permission, a path too long for the system,
// ...) or whose entries cannot be told apart, and a candidate file (by its
// extension) that cannot be opened. All in the byte order of their paths.
//
// The candidates: Bruker experiment folders (an "acqus" with a "fid", "ser"
// or "acqu2s" beside it; not looked into further), Varian folders "X.fid"
// (with "fid" and "procpar"; not looked into), zip files holding one Bruker
// experiment, JEOL ".jdf" and JCAMP-DX ".jdx", ".dx" and ".jcamp" files, and
// text files (".txt", ".dat", ".asc", ".xy") whose first kilobytes hold only
// numbers, separators and line ends. What is none of these is left out, as
// are symbolic links. There is no limit of depth but the system's own (a
// path it cannot open is reported). A folder reached twice (two roots that
// overlap, the same folder given twice, a folder mounted inside itself) is
// searched once, under the name it was first reached by, the roots taken in
// their order. A candidate may still be refused by its reader (a 2D
// experiment, a damaged file): the caller reads each.
std::vector<FoundPlace> SearchFolders(const std::vector<std::string>& roots,
                                      const SearchOptions& options = {});

// The data sets of SearchFolders({root}) alone, paths only.
std::vector<std::string> FindDataSets(const std::string& root, bool textFiles = true);

}  // namespace orl::io
