#include "core/errors.h"

#include <cerrno>
#include <sys/stat.h>

#include "core/files.h"

namespace orl {

namespace {

std::string Replace(std::string fmt, const std::string& what, const std::string& with) {
    const auto pos = fmt.find(what);
    if (pos != std::string::npos) fmt.replace(pos, what.size(), with);
    return fmt;
}

// The message of each role, "%d" and "%s" not yet filled in.
constexpr const char* kMessages[] = {
#define ORL_ERROR_MESSAGE(role, cls, kind, code, message, english) message,
    ORL_ERROR_ROLES(ORL_ERROR_MESSAGE)
#undef ORL_ERROR_MESSAGE
};

// The English meaning of each role's message, likewise unfilled.
constexpr const char* kEnglish[] = {
#define ORL_ERROR_ENGLISH(role, cls, kind, code, message, english) english,
    ORL_ERROR_ROLES(ORL_ERROR_ENGLISH)
#undef ORL_ERROR_ENGLISH
};

// What stands in each role's message for its argument: "%d", "%s" or
// nothing.
constexpr const char* kPlaceholders[] = {
#define ORL_ERROR_PLACEHOLDER_Io ""
#define ORL_ERROR_PLACEHOLDER_AnyIo "%d"
#define ORL_ERROR_PLACEHOLDER_Fixed ""
#define ORL_ERROR_PLACEHOLDER_Text "%s"
#define ORL_ERROR_PLACEHOLDER(role, cls, kind, code, message, english) ORL_ERROR_PLACEHOLDER_##kind,
    ORL_ERROR_ROLES(ORL_ERROR_PLACEHOLDER)
#undef ORL_ERROR_PLACEHOLDER
#undef ORL_ERROR_PLACEHOLDER_Io
#undef ORL_ERROR_PLACEHOLDER_AnyIo
#undef ORL_ERROR_PLACEHOLDER_Fixed
#undef ORL_ERROR_PLACEHOLDER_Text
};

std::string MessageOf(ErrorRole role) { return kMessages[static_cast<int>(role)]; }

bool ParentDirExists(const std::string& path) {
    struct stat st {};
    return ::stat(ContainingDir(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The errno value of a failed std::filesystem call; EIO for an error of
// another kind.
int ErrnoOf(const std::filesystem::filesystem_error& e) {
    const std::error_code& code = e.code();
    const bool isErrno = code.category() == std::generic_category() ||
                         code.category() == std::system_category();
    return isErrno && code.value() != 0 ? code.value() : EIO;
}

// The role of an errno value of a failed file operation; OtherIo for a value
// that has no role of its own.
ErrorRole IoRoleOfErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        if (!path.empty() && !ParentDirExists(path)) return ErrorRole::InvalidFileName;
        return ErrorRole::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return ErrorRole::InvalidFileName;
    case EMFILE:
    case ENFILE:
        return ErrorRole::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case kRefusedLink:  // a symbolic link at an output's name, not written through
    case EISDIR:
    case ETXTBSY:
        return ErrorRole::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorRole::DiskFull;
    default:
        return ErrorRole::OtherIo;
    }
}

// Hands `use` the error of an I/O role as an object of the role's own class,
// or InOutError(code) for OtherIo (and any role outside the I/O table).
template <class Use>
auto UseIoError(ErrorRole role, int code, Use use) {
    switch (role) {
#define ORL_IO_CASE_Io(role, cls) \
    case ErrorRole::role:         \
        return use(cls());
#define ORL_IO_CASE_AnyIo(role, cls)
#define ORL_IO_CASE_Fixed(role, cls)
#define ORL_IO_CASE_Text(role, cls)
#define ORL_IO_CASE(role, cls, kind, code, message, english) ORL_IO_CASE_##kind(role, cls)
        ORL_ERROR_ROLES(ORL_IO_CASE)
#undef ORL_IO_CASE
#undef ORL_IO_CASE_Io
#undef ORL_IO_CASE_AnyIo
#undef ORL_IO_CASE_Fixed
#undef ORL_IO_CASE_Text
    default:
        return use(InOutError(code));
    }
}

}  // namespace

InOutError::InOutError(int code)
    : Error(ErrorRole::OtherIo, Replace(MessageOf(ErrorRole::OtherIo), "%d", std::to_string(code)),
            std::to_string(code)),
      code_(code) {}

// The constructors of the classes of ORL_ERROR_ROLES, by kind.
#define ORL_ERROR_CTOR_Io(role, cls, code) \
    cls::cls() : InOutError(ErrorRole::role, code, MessageOf(ErrorRole::role)) {}
#define ORL_ERROR_CTOR_AnyIo(role, cls, code)
#define ORL_ERROR_CTOR_Fixed(role, cls, code) \
    cls::cls() : Error(ErrorRole::role, MessageOf(ErrorRole::role)) {}
#define ORL_ERROR_CTOR_Text(role, cls, code)                                       \
    cls::cls(const std::string& text)                                             \
        : Error(ErrorRole::role, Replace(MessageOf(ErrorRole::role), "%s", text), text) {}
#define ORL_ERROR_CTOR(role, cls, kind, code, message, english) ORL_ERROR_CTOR_##kind(role, cls, code)
ORL_ERROR_ROLES(ORL_ERROR_CTOR)
#undef ORL_ERROR_CTOR
#undef ORL_ERROR_CTOR_Io
#undef ORL_ERROR_CTOR_AnyIo
#undef ORL_ERROR_CTOR_Fixed
#undef ORL_ERROR_CTOR_Text

std::string EnglishMessage(const Error& e) {
    const auto i = static_cast<int>(e.role());
    const std::string placeholder = kPlaceholders[i];
    if (placeholder.empty()) return kEnglish[i];
    return Replace(kEnglish[i], placeholder, e.argument());
}

InOutError IoErrorFromErrno(int err, const std::string& path) {
    return UseIoError(IoRoleOfErrno(err, path), err, [](const InOutError& e) { return e; });
}

InOutError IoErrorFromFilesystem(const std::filesystem::filesystem_error& e) {
    return IoErrorFromErrno(ErrnoOf(e), e.path1().string());
}

void RaiseIoError(const std::filesystem::filesystem_error& e) {
    RaiseIoErrno(ErrnoOf(e), e.path1().string());
}

void RaiseIoErrno(int err, const std::string& path) {
    // Raised as the role's own class, so that callers can catch it by type.
    UseIoError(IoRoleOfErrno(err, path), err, [](const auto& e) { throw e; });
    __builtin_unreachable();  // every way through UseIoError raises
}

}  // namespace orl
