// The FID data set: raw values of the last load, their extremes and the
// normalised copy the plot draws, with the reader and the ".1r" writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace orl {

inline constexpr int kFIDCapacity = 8192;

struct FIDDataSet {
    // Raw values, 1-based: FIDData[i - 1] is value i. Replaced by a fresh
    // block at each load; null before the first load and after Release().
    std::unique_ptr<double[]> FIDData;
    // Normalised values, same indexing as FIDData.
    std::array<double, kFIDCapacity> FIDNorm{};
    std::uint16_t FIDCount = 0;
    double FIDMax = 0.0;
    double FIDMin = 0.0;
    // Path last chosen in the open dialog (set by the caller before a load).
    std::string DataFileName;

    // How many leading positions of the current FIDData block a read filled.
    int FilledCount = 0;
    // True only after a load of DataFileName has completed successfully;
    // cleared when a load starts.
    bool LoadSucceeded = false;

    // Releases the FIDData block (safe to call repeatedly).
    void Release();
};

// Reads the file named by ds.DataFileName and replaces the data set. Raises
// orl::Error subclasses; the state left behind on each failure is that of the
// documented failure table. Only regular files are read: a directory, FIFO or
// device raises AccessDeniedError at once.
void LoadFIDText(FIDDataSet& ds);

// The output path: DataFileName with its extension replaced by ".1r".
std::string OutputPath1r(const std::string& dataFileName);

// Writes the ".1r" file of the data set with times (i - 1) * dwtime. Raises
// NoDataToSaveError when the last chosen file has not loaded successfully;
// writes through a temporary file renamed over the target when complete
// (ReplaceFile: a symbolic link is written through, an existing file keeps
// its owner and mode, and a killed save leaves the old file).
void SaveFID1r(const FIDDataSet& ds, double dwtime);

}  // namespace orl
