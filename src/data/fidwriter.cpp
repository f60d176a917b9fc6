// The ".1r" writer: one 49-byte line of time and raw value per value. The
// file is written whole to a temporary file beside the target and renamed
// over it only when complete, so a failed save never leaves a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/arith.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/numtext.h"
#include "data/fiddata.h"

namespace orl {

namespace {

constexpr int kFieldWidth = 23;
constexpr int kLineBytes = 2 * kFieldWidth + 3;  // field, space, field, CR LF

// The path to write: a symbolic link is followed, so that the file it names
// receives the output rather than the link being replaced.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

}  // namespace

std::string OutputPath1r(const std::string& dataFileName) {
    return ChangeFileExt(dataFileName, ".1r");
}

void SaveFID1r(const FIDDataSet& ds, double dwtime) {
    if (!ds.LoadSucceeded || !ds.FIDData) throw NoDataToSaveError();

    const std::string target = ResolveTarget(OutputPath1r(ds.DataFileName));

    // An existing target must be a writable regular file; its permission
    // bits carry over to the new file.
    mode_t mode = NewFileMode();
    if (const int err = CheckReplaceable(target, &mode); err != 0 && err != ENOENT)
        RaiseIoErrno(err, target);

    const int count = ds.FIDCount;
    const std::size_t size = static_cast<std::size_t>(count) * kLineBytes;
    std::unique_ptr<char[]> text;
    try {
        text.reset(new char[size]);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    const Real dw = dwtime;
    char* line = text.get();
    for (int i = 0; i < count; ++i, line += kLineBytes) {
        WriteRealField(FMul(static_cast<Real>(i), dw), line);
        line[kFieldWidth] = ' ';
        WriteRealField(ds.FIDData[i], line + kFieldWidth + 1);
        line[kLineBytes - 2] = '\r';
        line[kLineBytes - 1] = '\n';
    }

    if (const int err = ReplaceFile(target, std::string_view(text.get(), size), mode))
        RaiseIoErrno(err, target);
}

}  // namespace orl
