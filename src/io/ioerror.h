// The exception of the data-file readers, and the opening of a data file with
// their English messages.
#pragma once

#include <stdexcept>
#include <string>

#include "core/apperror.h"
#include "core/openfile.h"

namespace orl::io {

// Every failure to read a data file raises ReadError; what() is a complete
// English sentence fit for a message box, starting with the file name
// ("run1.txt: line 2: 'abc' is not a number").
class ReadError : public AppError {
public:
    using AppError::AppError;
};

// Raises ReadError "FILE: what" with FILE as given.
[[noreturn]] void RaiseReadError(const std::string& path, const std::string& what);

// Opens `path` for reading (OpenRegularFile). Raises ReadError naming the
// file: "the file does not exist", "this is a folder, not a file", "this is
// not a regular file", "permission denied", ... (EnglishErrnoText).
RegularFile OpenDataFile(const std::string& path);

}  // namespace orl::io
