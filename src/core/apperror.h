// The errors of the inspect window, the data-file formats and the batch
// tool's complex outputs: an English sentence fit for a message box, naming
// the file or value it is about. The main window's errors are orl::Error
// (core/errors.h), whose roles and messages are fixed.
#pragma once

#include <stdexcept>
#include <string>

namespace orl {

class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orl
