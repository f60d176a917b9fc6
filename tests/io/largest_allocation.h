// The largest single allocation (operator new) made while a read runs. The
// program that links largest_allocation.cpp replaces the global operator new.
#pragma once

#include <cstddef>

namespace orltest {

// Counts the largest allocation made in its lifetime (one at a time).
class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    std::size_t bytes() const;
};

}  // namespace orltest
