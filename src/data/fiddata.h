// The FID data set: raw values of the last load, their extremes and the
// normalised copy the plot draws.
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

}  // namespace orl
