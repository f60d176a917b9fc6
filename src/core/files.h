// File helpers shared by the writers: extension changes, the check of an
// existing target and the whole-file replacement through a temporary file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orl {

// `path` with the extension of its last component (from its last ".")
// replaced by `ext`, or `ext` appended when that component has none.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Permission bits a newly created file gets: 0666 less the umask.
mode_t NewFileMode();

// Checks whether `path` may be replaced: 0 when it is an existing regular
// file that may be written (its permission bits stored in *mode), ENOENT when
// it does not exist, EACCES when it is no regular file or has no write bits
// (also for the superuser), or the errno of a failed check.
int CheckReplaceable(const std::string& path, mode_t* mode);

// Replaces `path` by `data` so that a reader finds either the old file or the
// complete new one: a temporary file beside it is written, flushed to the
// disk, given `mode` and renamed over `path`; the directory is then flushed.
// Returns 0 or the errno of the failure; on failure the temporary file is
// removed and `path` is left as it was.
int ReplaceFile(const std::string& path, std::string_view data, mode_t mode);

}  // namespace orl
