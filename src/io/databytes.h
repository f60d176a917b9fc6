// What a binary reader checks before it allocates the values of a data file:
// that the bytes it is about to read are there (not the holes of a sparse
// file), and that their values fit in the memory the process has.
#pragma once

#include <cstdint>
#include <string>

#include "core/openfile.h"

namespace orl::io {

// Raises ReadError naming `shown` when less than half of the `bytes` from
// `offset` in `file` (called `name` in the message, e.g. "1r") hold data:
// the rest are holes of a sparse file, which read as zeros but were never
// written. Where the system cannot tell, nothing is raised. Holes of less
// than half read as the zeros they are.
void CheckDataPresent(const RegularFile& file, const std::string& shown, const std::string& name,
                      std::uint64_t offset, std::uint64_t bytes);

// Raises ReadError naming `shown` when `count` values (doubles) need more
// memory than dsp::AvailableMemoryBytes() says the process may still take.
void CheckValuesFit(const std::string& shown, std::uint64_t count);

}  // namespace orl::io
