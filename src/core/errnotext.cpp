/*
 * Turns an error code into a fixed English phrase through a single switch, the read or write
 * action choosing the wording where one code means different things.
 */
#include "core/errnotext.h"

#include <cerrno>

#include "core/files.h"

namespace orl {

std::string EnglishErrnoText(int err, FileAction action) {
    const bool reading = action == FileAction::kRead;
    switch (err) {
    case ENOENT:
        // A write creates its file, so ENOENT then points to a folder missing from the path.
        return reading ? "the file does not exist" : "a folder in the path does not exist";
    case ENOTDIR:
        return "a folder in the path does not exist";
    case EACCES:
    case EPERM:
        return "permission denied";
    // Returned by CheckReplaceable and CheckAt for a link at the target; its value must differ
    // from the other labels, or the switch does not compile.
    case kRefusedLink:
        return "it is a symbolic link; not written through it";
    case ENAMETOOLONG:
        return "the file name is too long";
    case ELOOP:
        return "too many symbolic links in the path";
    case EISDIR:
        return "this is a folder, not a file";
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case ENOMEM:
        return "out of memory";
    case EIO:
        return reading ? "a read error occurred" : "a write error occurred";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the file system is read-only";
    case EFBIG:
        return "the file is too large";
    default:
        // Keeps an unlisted code identifiable: EINVAL, 22 on Linux, ends in "(system error 22)".
        return (reading ? "the file cannot be read (system error " : "the file cannot be written (system error ") +
               std::to_string(err) + ")";
    }
}

}  // namespace orl
