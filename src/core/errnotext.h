// English texts for the errno of a failed file operation. strerror follows
// the user's locale; the English messages of the inspect window and the
// batch tool do not.
#pragma once

#include <string>

namespace orl {

// What the failed operation was doing; a few texts depend on it.
enum class FileAction { kRead, kWrite };

// A short lower-case phrase ("the file does not exist", "permission
// denied", ...) for `err`; an errno without a text of its own gives "the file
// cannot be read (system error N)" or "the file cannot be written (system
// error N)".
std::string EnglishErrnoText(int err, FileAction action = FileAction::kRead);

}  // namespace orl
