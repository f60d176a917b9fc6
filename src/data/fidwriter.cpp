// The ".1r" writer: one 49-byte line of time and raw value per value. The
// file is written whole to a temporary file beside the target and renamed
// over it only when complete, so a failed or killed save never leaves a
// partial file.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include "core/arith.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/numtext.h"
#include "data/fidwriter.h"

namespace orl {

namespace {

constexpr int kFieldWidth = 23;
constexpr int kLineBytes = 2 * kFieldWidth + 3;  // field, space, field, CR LF

}  // namespace

std::string OutputPath1r(const std::string& dataFileName) {
    return ChangeFileExt(dataFileName, ".1r");
}

void SaveFID1r(const FIDDataSet& ds, double dwtime) {
    if (!ds.LoadSucceeded || !ds.FIDData) throw NoDataToSaveError();

    // An existing target must be a writable regular file, checked before
    // anything is built; a symbolic link there is refused as access denied
    // (never written through), and ReplaceFile refuses one made meanwhile.
    const std::string target = OutputPath1r(ds.DataFileName);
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

    if (const int err = ReplaceFile(target, std::string_view(text.get(), size), NewFileMode()))
        RaiseIoErrno(err, target);
}

}  // namespace orl
