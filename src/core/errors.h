// Error types of Orlinde. Every failure is raised as one of these; each
// carries the exact user-facing message (UTF-8) of its role.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace orl {

enum class ErrorRole {
    FileNotFound,         // system error 2
    InvalidFileName,      // system error 3
    TooManyOpenFiles,     // system error 4
    AccessDenied,         // system error 5
    ReadBeyondEof,        // I/O code 100
    DiskFull,             // I/O code 101
    InvalidNumericInput,  // I/O code 106
    OtherIo,              // any other I/O code
    RangeCheck,
    IntOverflow,
    InvalidOp,
    ZeroDivide,
    Overflow,
    OutOfMemory,
    Convert,
    SettingsWrite,
    NoDataToSave,
};

class Error : public std::exception {
public:
    Error(ErrorRole role, std::string message) : role_(role), message_(std::move(message)) {}
    ErrorRole role() const noexcept { return role_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    ErrorRole role_;
    std::string message_;
};

// I/O errors carry the numeric code of the platform's I/O table as well.
class InOutError : public Error {
public:
    explicit InOutError(int code);  // "I/O ｴﾗｰ (%d)" or the role text for a known code
    int code() const noexcept { return code_; }

protected:
    InOutError(ErrorRole role, int code, std::string message)
        : Error(role, std::move(message)), code_(code) {}

private:
    int code_;
};

class FileNotFoundError : public InOutError { public: FileNotFoundError(); };
class InvalidFileNameError : public InOutError { public: InvalidFileNameError(); };
class TooManyOpenFilesError : public InOutError { public: TooManyOpenFilesError(); };
class AccessDeniedError : public InOutError { public: AccessDeniedError(); };
class ReadBeyondEofError : public InOutError { public: ReadBeyondEofError(); };
class DiskFullError : public InOutError { public: DiskFullError(); };
class InvalidNumericInputError : public InOutError { public: InvalidNumericInputError(); };

class RangeCheckError : public Error { public: RangeCheckError(); };
class IntOverflowError : public Error { public: IntOverflowError(); };
class InvalidOpError : public Error { public: InvalidOpError(); };
class ZeroDivideError : public Error { public: ZeroDivideError(); };
class OverflowError : public Error { public: OverflowError(); };
class OutOfMemoryError : public Error { public: OutOfMemoryError(); };
// A text that is not a real number; the text stands in the message.
class ConvertError : public Error { public: explicit ConvertError(const std::string& text); };
// The settings file cannot be written; its full path stands in the message.
class SettingsWriteError : public Error { public: explicit SettingsWriteError(const std::string& path); };
// A save asked for while no data set has been loaded from the chosen file.
class NoDataToSaveError : public Error { public: NoDataToSaveError(); };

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
