// The ".1r" writer: two columns of time and raw value.
#pragma once

#include <string>

#include "data/fiddata.h"

namespace orl {

// The output path: DataFileName with its extension replaced by ".1r".
std::string OutputPath1r(const std::string& dataFileName);

// Writes the ".1r" file of the data set with times (i - 1) * dwtime. Raises
// NoDataToSaveError when the last chosen file has not loaded successfully;
// writes through a temporary file renamed over the target when complete
// (ReplaceFile: a symbolic link at the target is refused as access denied and
// left with the file it names, an existing file keeps its owner and mode,
// and a killed save leaves the old file).
void SaveFID1r(const FIDDataSet& ds, double dwtime);

}  // namespace orl
