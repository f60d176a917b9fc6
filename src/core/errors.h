// Error types of Orlinde. Every failure is raised as one of these; each
// carries the exact user-facing message (UTF-8) of its role.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace orl {

// Every error role, once: X(role, class, kind, code, message, english), in
// the order of the ErrorRole values. The enumeration, the classes with their
// messages and the errors of failed file operations are all made from this
// list.
//   kind  Io     an entry of the I/O table with its fixed code: the class
//                derives from InOutError, and code() gives the code
//         AnyIo  InOutError itself: any other I/O code, which stands for "%d"
//         Fixed  a fixed message
//         Text   a message with a text of the caller's for "%s": ConvertError
//                takes the text that is not a real number, SettingsWriteError
//                the full path of the settings file
//   code  the I/O code; 0 outside the I/O table
//   message  the text the windows show (what() of the error)
//   english  its English meaning, with the same "%d" or "%s", for the
//            command-line tool (EnglishMessage)
// NoDataToSave is raised by a save asked for while no data set has been
// loaded from the chosen file.
// The table keeps its columns.
// clang-format off
#define ORL_ERROR_ROLES(X) \
    X(FileNotFound,        FileNotFoundError,        Io,    2,   "ﾌｧｲﾙが見つかりません", \
      "file not found") \
    X(InvalidFileName,     InvalidFileNameError,     Io,    3,   "不正なﾌｧｲﾙ名です", \
      "invalid file name") \
    X(TooManyOpenFiles,    TooManyOpenFilesError,    Io,    4,   "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます", \
      "too many open files") \
    X(AccessDenied,        AccessDeniedError,        Io,    5,   "ﾌｧｲﾙへのｱｸｾｽが拒否されました", \
      "file access denied") \
    X(ReadBeyondEof,       ReadBeyondEofError,       Io,    100, "ﾌｧｲﾙの末尾以降を読み込みました", \
      "read beyond end of file") \
    X(DiskFull,            DiskFullError,            Io,    101, "ﾃﾞｨｽｸがいっぱいです", \
      "disk full") \
    X(InvalidNumericInput, InvalidNumericInputError, Io,    106, "入力値が数値ではありません", \
      "invalid numeric input") \
    X(OtherIo,             InOutError,               AnyIo, 0,   "I/O ｴﾗｰ (%d)", \
      "I/O error (%d)") \
    X(RangeCheck,          RangeCheckError,          Fixed, 0,   "範囲ﾁｪｯｸｴﾗｰ", \
      "range check error") \
    X(IntOverflow,         IntOverflowError,         Fixed, 0,   "整数のｵｰﾊﾞｰﾌﾛｰ", \
      "integer overflow") \
    X(InvalidOp,           InvalidOpError,           Fixed, 0,   "不正な浮動小数点数演算命令", \
      "invalid floating point operation") \
    X(ZeroDivide,          ZeroDivideError,          Fixed, 0,   "0 による浮動小数点数除算", \
      "floating point division by zero") \
    X(Overflow,            OverflowError,            Fixed, 0,   "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ", \
      "floating point overflow") \
    X(OutOfMemory,         OutOfMemoryError,         Fixed, 0,   "ﾒﾓﾘが足りません", \
      "out of memory") \
    X(Convert,             ConvertError,             Text,  0,   "'%s' は浮動小数点数ではありません", \
      "'%s' is not a valid floating point value") \
    X(SettingsWrite,       SettingsWriteError,       Text,  0,   "%s に書き込めません", \
      "cannot write to %s") \
    X(NoDataToSave,        NoDataToSaveError,        Fixed, 0,   "保存するﾃﾞｰﾀがありません (ﾌｧｲﾙが読み込まれていません)", \
      "no data to save (no file has been loaded)")
// clang-format on

enum class ErrorRole {
#define ORL_ERROR_ENUMERATOR(role, cls, kind, code, message, english) role,
    ORL_ERROR_ROLES(ORL_ERROR_ENUMERATOR)
#undef ORL_ERROR_ENUMERATOR
};

class Error : public std::exception {
public:
    Error(ErrorRole role, std::string message) : role_(role), message_(std::move(message)) {}
    // `argument`: the text put into the message's "%d" or "%s".
    Error(ErrorRole role, std::string message, std::string argument)
        : role_(role), message_(std::move(message)), argument_(std::move(argument)) {}
    ErrorRole role() const noexcept { return role_; }
    const std::string& message() const noexcept { return message_; }
    // The text that stands for the "%d" or "%s" of the role's message (the
    // code, the offending text, the path); empty for a fixed message.
    const std::string& argument() const noexcept { return argument_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    ErrorRole role_;
    std::string message_;
    std::string argument_;
};

// The English meaning of the error's message, from the same table, with the
// same argument filled in: "file not found", "I/O error (32)",
// "'abc' is not a valid floating point value".
std::string EnglishMessage(const Error& e);

// I/O errors carry the numeric code of the platform's I/O table as well.
class InOutError : public Error {
public:
    // The numbered error (OtherIo) for any code, also one that has a role.
    explicit InOutError(int code);
    int code() const noexcept { return code_; }

protected:
    InOutError(ErrorRole role, int code, std::string message)
        : Error(role, std::move(message)), code_(code) {}

private:
    int code_;
};

// One class per role of the list, by its kind (InOutError is declared above).
#define ORL_ERROR_CLASS_Io(cls) \
    class cls : public InOutError { public: cls(); };
#define ORL_ERROR_CLASS_AnyIo(cls)
#define ORL_ERROR_CLASS_Fixed(cls) \
    class cls : public Error { public: cls(); };
#define ORL_ERROR_CLASS_Text(cls) \
    class cls : public Error { public: explicit cls(const std::string& text); };
#define ORL_ERROR_CLASS(role, cls, kind, code, message, english) ORL_ERROR_CLASS_##kind(cls)
ORL_ERROR_ROLES(ORL_ERROR_CLASS)
#undef ORL_ERROR_CLASS
#undef ORL_ERROR_CLASS_Io
#undef ORL_ERROR_CLASS_AnyIo
#undef ORL_ERROR_CLASS_Fixed
#undef ORL_ERROR_CLASS_Text

// Raises the I/O error for an errno value of a failed file operation.
// `path` is the file concerned: for ENOENT it decides between "file not
// found" (the directory exists) and "invalid file name" (it does not).
[[noreturn]] void RaiseIoErrno(int err, const std::string& path = {});

// Builds the I/O error (without raising it) for an errno value.
InOutError IoErrorFromErrno(int err, const std::string& path = {});

// The I/O error for a failed std::filesystem call: its error code mapped as
// an errno value (with the call's first path), like any other file error.
InOutError IoErrorFromFilesystem(const std::filesystem::filesystem_error& e);
[[noreturn]] void RaiseIoError(const std::filesystem::filesystem_error& e);

}  // namespace orl
