/*
 * Builds the readers' exception as path, colon and message, and turns each open status but success
 * into one.
 */
#include "io/ioerror.h"

#include <cerrno>

#include "core/errnotext.h"

namespace orl::io {

void RaiseReadError(const std::string& path, const std::string& what) { throw ReadError(path + ": " + what); }

RegularFile OpenDataFile(const std::string& path) {
    RegularFile file = OpenRegularFile(path);
    // The failing cases need no break, since RaiseReadError is declared [[noreturn]] and throws;
    // only kOpen reaches the return.
    switch (file.status) {
    case RegularFile::Status::kOpen:
        break;
    case RegularFile::Status::kFailed:
        RaiseReadError(path, EnglishErrnoText(file.error));
    case RegularFile::Status::kDirectory:
        RaiseReadError(path, EnglishErrnoText(EISDIR));
    case RegularFile::Status::kNotRegular:
        RaiseReadError(path, "this is not a regular file");
    case RegularFile::Status::kTooLarge:
        RaiseReadError(path, EnglishErrnoText(EFBIG));
    }
    return file;
}

}  // namespace orl::io
