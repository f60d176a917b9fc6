// File helpers shared by the writers: extension changes, the check of an
// existing target and the whole-file replacement through a temporary file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orl {

// Directory part of a path: text before the last '/', keeping the separator
// when it is the root or directly follows another separator; empty for a
// bare name.
std::string ExtractFileDir(const std::string& path);

// The directory a file lies in, as a path that can be opened or examined:
// ExtractFileDir(path), or "." for a bare name.
std::string ContainingDir(const std::string& path);

// `path` with the extension of its last component (from its last ".")
// replaced by `ext`, or `ext` appended when that component has none.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Permission bits a newly created file gets: 0666 less the umask. May be
// called from several threads at once.
mode_t NewFileMode();

// What a replacement does with a symbolic link at the target's own name (the
// folders on the way to it are followed either way).
enum class TargetLink {
    // Nothing is written: the link and the file it names stay as they are,
    // and kRefusedLink is returned. Every output of the program's data
    // (".1r", PNG, CSV, pictures, processing and session files, figures,
    // summaries): a link planted in a data folder under an output's name
    // must not turn the output into a write elsewhere.
    kRefuse,
    // The file the link names is replaced and the link stays: the program's
    // own files in places of the user's own (the settings file, the FFT
    // wisdom), which users may keep elsewhere through a link.
    kFollow,
};

// Returned in place of an errno value when a symbolic link at the target is
// refused (TargetLink::kRefuse). No errno has this value; IoErrorFromErrno
// gives it the access-denied role, EnglishErrnoText a text of its own.
inline constexpr int kRefusedLink = -4096;

// Checks whether `path` may be replaced: 0 when it is an existing regular
// file that may be written (its permission bits stored in *mode), ENOENT when
// it does not exist, kRefusedLink when it is a symbolic link that `links`
// refuses, EACCES when it is no regular file or has no write bits (also for
// the superuser), or the errno of a failed check.
int CheckReplaceable(const std::string& path, mode_t* mode, TargetLink links = TargetLink::kRefuse);

// Replaces `path` by `data` so that a reader, or a process killed at any
// moment, finds either the old file or the complete new one.
//
// A symbolic link at `path` is refused (kRefusedLink) unless `links` says to
// follow it. The check is made on the directory's descriptor, and the rename
// that replaces the target is made there too: a link planted after the check
// is replaced by the new file, itself, never written through. When links
// are followed, the file a link names is replaced and the link stays; in a
// sticky world-writable directory a link owned by another user than the
// directory's owner or the caller is not followed (EACCES), as the kernel's
// protected_symlinks rule has it for open(). An existing target must pass
// CheckReplaceable (else EACCES without touching it, so a FIFO never blocks);
// the new file keeps its owner (where permitted) and permission bits, while a
// new target gets `mode`.
//
// The content goes to an unnamed file (O_TMPFILE) in the target's directory,
// is flushed to the disk, linked under a short temporary name and renamed
// over the target; the directory is then flushed. Where the file system has
// no unnamed files, a short temporary name is created first. Temporary names
// are of fixed length, so any name that is legal for the target works.
// Returns 0, kRefusedLink or the errno of the failure; on failure no
// temporary file is left and the target is as it was. Several threads may
// replace different files at once.
int ReplaceFile(const std::string& path, std::string_view data, mode_t mode,
                TargetLink links = TargetLink::kRefuse);

// Where ReplaceFileStreaming's writer puts the content, piece by piece.
class ReplaceSink {
public:
    explicit ReplaceSink(int fd) : fd_(fd) {}
    ReplaceSink(const ReplaceSink&) = delete;
    ReplaceSink& operator=(const ReplaceSink&) = delete;

    // Appends `chunk` to the file. Returns 0, or the errno of the failed
    // write; after a failure every further call does nothing and returns it
    // again, and the replacement fails with it.
    int Write(std::string_view chunk);
    int Error() const { return err_; }

private:
    int fd_;
    int err_ = 0;
    bool started_ = false;
};

// Called with the sink to write the whole content in order.
using ReplaceWriter = std::function<void(ReplaceSink&)>;

// ReplaceFile with the content written by `writer` in pieces, so that it
// need never be whole in memory. Same links, checks, temporary files,
// flushes and errors. Where an unnamed file turns out to be impossible to
// name once written, the writer is called a second time, for a named
// temporary file: it must give the same content each time. An exception
// from the writer removes the temporary file and is passed on, the target
// left as it was.
int ReplaceFileStreaming(const std::string& path, mode_t mode, const ReplaceWriter& writer,
                         TargetLink links = TargetLink::kRefuse);

// Removes the temporary files of the ReplaceFile calls in progress on any
// thread, those that have a name, and the TempFolders that exist with what
// they hold. Async-signal-safe.
void RemovePendingTempFile() noexcept;

// Installs handlers for SIGINT and SIGTERM that remove the temporary files of
// the ReplaceFile calls in progress and the TempFolders, and then end the
// process by the same signal.
void RemoveTempFileOnTermSignals();

// A new private folder (mode 0700) `<base>/<prefix>` and 12 random letters
// or digits, removed with what it holds when the object goes, and by the
// handler of RemoveTempFileOnTermSignals at any moment before: what it holds
// is made through it (MakeFolder, CreateFile), each name recorded before the
// file or folder exists, so that the handler removes them by name, the last
// made first. Up to 1024 folders may exist at once on all threads (one more
// is still made, but not known to the handler); each holds up to 32 entries
// of names up to 63 bytes. One thread uses a folder at a time.
class TempFolder {
public:
    TempFolder(const std::string& base, const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // 0 when the folder was made, else the errno of the failure.
    int Error() const { return error_; }
    // The folder's path ("<base>/<prefix>XXXXXXXXXXXX").
    const std::string& Path() const { return path_; }

    // Makes the folder `rel` (a path inside this folder whose parent exists
    // already), mode 0700. Returns 0 or the errno of the failure (E2BIG for
    // more entries or a longer name than it records).
    int MakeFolder(const std::string& rel);
    // Creates the new file `rel` (as MakeFolder), mode 0600, not through a
    // link; returns its descriptor, open for writing, or minus the errno.
    int CreateFile(const std::string& rel);

private:
    int Record(const std::string& rel, bool folder);
    void Unrecord();

    std::string path_;
    int error_ = 0;
    int parentFd_ = -1, fd_ = -1;
    int slot_ = -1;
    struct Made {
        std::string name;
        bool folder;
    };
    std::vector<Made> made_;
};

// Test seams of ReplaceFile: a function called at each stage, and a switch
// that makes it use a named temporary file as where O_TMPFILE is missing.
enum class ReplaceStage {
    Writing,  // part of the content is in the temporary file
    Named,    // the complete temporary file has its temporary name
};
struct ReplaceFileTestHooks {
    void (*stage)(ReplaceStage) = nullptr;
    bool noUnnamedFile = false;
};
ReplaceFileTestHooks& ReplaceFileHooks();

}  // namespace orl
