#include "core/errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace orl {

namespace {

std::string Replace(std::string fmt, const std::string& what, const std::string& with) {
    const auto pos = fmt.find(what);
    if (pos != std::string::npos) fmt.replace(pos, what.size(), with);
    return fmt;
}

bool ParentDirExists(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string dir;
    if (slash == std::string::npos) dir = ".";
    else if (slash == 0) dir = "/";
    else dir = path.substr(0, slash);
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The errno value of a failed std::filesystem call; EIO for an error of
// another kind.
int ErrnoOf(const std::filesystem::filesystem_error& e) {
    const std::error_code& code = e.code();
    const bool isErrno = code.category() == std::generic_category() ||
                         code.category() == std::system_category();
    return isErrno && code.value() != 0 ? code.value() : EIO;
}

}  // namespace

InOutError::InOutError(int code)
    : Error(ErrorRole::OtherIo, Replace("I/O ｴﾗｰ (%d)", "%d", std::to_string(code))), code_(code) {}

FileNotFoundError::FileNotFoundError()
    : InOutError(ErrorRole::FileNotFound, 2, "ﾌｧｲﾙが見つかりません") {}
InvalidFileNameError::InvalidFileNameError()
    : InOutError(ErrorRole::InvalidFileName, 3, "不正なﾌｧｲﾙ名です") {}
TooManyOpenFilesError::TooManyOpenFilesError()
    : InOutError(ErrorRole::TooManyOpenFiles, 4, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます") {}
AccessDeniedError::AccessDeniedError()
    : InOutError(ErrorRole::AccessDenied, 5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました") {}
ReadBeyondEofError::ReadBeyondEofError()
    : InOutError(ErrorRole::ReadBeyondEof, 100, "ﾌｧｲﾙの末尾以降を読み込みました") {}
DiskFullError::DiskFullError()
    : InOutError(ErrorRole::DiskFull, 101, "ﾃﾞｨｽｸがいっぱいです") {}
InvalidNumericInputError::InvalidNumericInputError()
    : InOutError(ErrorRole::InvalidNumericInput, 106, "入力値が数値ではありません") {}

RangeCheckError::RangeCheckError() : Error(ErrorRole::RangeCheck, "範囲ﾁｪｯｸｴﾗｰ") {}
IntOverflowError::IntOverflowError() : Error(ErrorRole::IntOverflow, "整数のｵｰﾊﾞｰﾌﾛｰ") {}
InvalidOpError::InvalidOpError() : Error(ErrorRole::InvalidOp, "不正な浮動小数点数演算命令") {}
ZeroDivideError::ZeroDivideError() : Error(ErrorRole::ZeroDivide, "0 による浮動小数点数除算") {}
OverflowError::OverflowError() : Error(ErrorRole::Overflow, "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ") {}
OutOfMemoryError::OutOfMemoryError() : Error(ErrorRole::OutOfMemory, "ﾒﾓﾘが足りません") {}
ConvertError::ConvertError(const std::string& text)
    : Error(ErrorRole::Convert, Replace("'%s' は浮動小数点数ではありません", "%s", text)) {}
SettingsWriteError::SettingsWriteError(const std::string& path)
    : Error(ErrorRole::SettingsWrite, Replace("%s に書き込めません", "%s", path)) {}
NoDataToSaveError::NoDataToSaveError()
    : Error(ErrorRole::NoDataToSave, "保存するﾃﾞｰﾀがありません (ﾌｧｲﾙが読み込まれていません)") {}

InOutError IoErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        if (!path.empty() && !ParentDirExists(path)) return InvalidFileNameError();
        return FileNotFoundError();
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return InvalidFileNameError();
    case EMFILE:
    case ENFILE:
        return TooManyOpenFilesError();
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return AccessDeniedError();
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFullError();
    default:
        return InOutError(err);
    }
}

InOutError IoErrorFromFilesystem(const std::filesystem::filesystem_error& e) {
    return IoErrorFromErrno(ErrnoOf(e), e.path1().string());
}

void RaiseIoError(const std::filesystem::filesystem_error& e) {
    RaiseIoErrno(ErrnoOf(e), e.path1().string());
}

void RaiseIoErrno(int err, const std::string& path) {
    const InOutError e = IoErrorFromErrno(err, path);
    // Re-raise as the concrete type so that callers can catch by role type.
    switch (e.role()) {
    case ErrorRole::FileNotFound: throw FileNotFoundError();
    case ErrorRole::InvalidFileName: throw InvalidFileNameError();
    case ErrorRole::TooManyOpenFiles: throw TooManyOpenFilesError();
    case ErrorRole::AccessDenied: throw AccessDeniedError();
    case ErrorRole::DiskFull: throw DiskFullError();
    default: throw e;
    }
}

}  // namespace orl
