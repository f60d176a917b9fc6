/*
 * Checks how errors are built, worded and raised, mostly through tables of cases walked by one
 * loop per test. An error is made either directly from its class, from an errno value or from a
 * std::filesystem exception, and the tests then compare its role, its I/O code, its Japanese
 * message and the English one. Two styles of table are used: rows that hold an Error by value,
 * where only the base part is left, and rows that raise, where the thrown class can still be seen.
 * The last test forks, because it has to delete its own current directory.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <typeinfo>

#include "core/errors.h"
#include "core/files.h"

using namespace orl;

// The Japanese texts are compared byte for byte, so half-width katakana retyped as full-width, or
// a source file saved in another encoding, fails here.
TEST(Errors, MessagesOfEachRole) {
    // Holding the error as a plain Error cuts off the derived part. The rows therefore also
    // require that the message, with its number or argument already filled in, lives in the base
    // class and survives a copy.
    struct Case { Error e; const char* text; };
    const Case cases[] = {
        {FileNotFoundError(), "ﾌｧｲﾙが見つかりません"},
        {InvalidFileNameError(), "不正なﾌｧｲﾙ名です"},
        {TooManyOpenFilesError(), "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {AccessDeniedError(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {ReadBeyondEofError(), "ﾌｧｲﾙの末尾以降を読み込みました"},
        {DiskFullError(), "ﾃﾞｨｽｸがいっぱいです"},
        {InvalidNumericInputError(), "入力値が数値ではありません"},
        {InOutError(32), "I/O ｴﾗｰ (32)"},
        {RangeCheckError(), "範囲ﾁｪｯｸｴﾗｰ"},
        {IntOverflowError(), "整数のｵｰﾊﾞｰﾌﾛｰ"},
        {InvalidOpError(), "不正な浮動小数点数演算命令"},
        {ZeroDivideError(), "0 による浮動小数点数除算"},
        {OverflowError(), "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ"},
        {OutOfMemoryError(), "ﾒﾓﾘが足りません"},
        {ConvertError("abc"), "'abc' は浮動小数点数ではありません"},
        {SettingsWriteError("/x/orlinde.ini"), "/x/orlinde.ini に書き込めません"},
        {NoDataToSaveError(), "保存するﾃﾞｰﾀがありません (ﾌｧｲﾙが読み込まれていません)"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const auto& c : cases) EXPECT_STREQ(c.e.what(), c.text);
}

// The English meaning of each role beside its message, with the same
// argument filled in; the message itself stays the one the windows show.
TEST(Errors, EnglishMessageOfEachRole) {
    // The errors are cut down to the base class here too, so the English text must be found from
    // what the base keeps, without the thrown class.
    struct Case { Error e; const char* english; };
    const Case cases[] = {
        {FileNotFoundError(), "file not found"},
        {InvalidFileNameError(), "invalid file name"},
        {TooManyOpenFilesError(), "too many open files"},
        {AccessDeniedError(), "file access denied"},
        {ReadBeyondEofError(), "read beyond end of file"},
        {DiskFullError(), "disk full"},
        {InvalidNumericInputError(), "invalid numeric input"},
        {InOutError(32), "I/O error (32)"},
        {RangeCheckError(), "range check error"},
        {IntOverflowError(), "integer overflow"},
        {InvalidOpError(), "invalid floating point operation"},
        {ZeroDivideError(), "floating point division by zero"},
        {OverflowError(), "floating point overflow"},
        {OutOfMemoryError(), "out of memory"},
        {ConvertError("abc"), "'abc' is not a valid floating point value"},
        {SettingsWriteError("/x/orlinde.ini"), "cannot write to /x/orlinde.ini"},
        {NoDataToSaveError(), "no data to save (no file has been loaded)"},
    };
    for (const auto& c : cases) {
        // Names the failing row by its Japanese message, since the loop gives no index.
        SCOPED_TRACE(c.e.what());
        EXPECT_EQ(EnglishMessage(c.e), c.english);
    }
}

// The argument goes in as it is, whatever it holds (placeholders, percent
// signs, bytes of any encoding), in both languages; errors built from errno
// values get the English of their role and code.
TEST(Errors, EnglishMessageKeepsTheArgument) {
    struct Case { Error e; const char* message; const char* english; };
    // The byte \xe4 followed by '/' is not valid UTF-8, so a conversion or check of the encoding
    // on the way into either message would show up in that row.
    const Case cases[] = {
        {ConvertError("%s %d 100%"), "'%s %d 100%' は浮動小数点数ではありません",
         "'%s %d 100%' is not a valid floating point value"},
        {ConvertError(""), "'' は浮動小数点数ではありません", "'' is not a valid floating point value"},
        {SettingsWriteError("/tmp/r\xe4/o.ini"), "/tmp/r\xe4/o.ini に書き込めません",
         "cannot write to /tmp/r\xe4/o.ini"},
        {InOutError(-7), "I/O ｴﾗｰ (-7)", "I/O error (-7)"},
        {IoErrorFromErrno(EIO), "I/O ｴﾗｰ (5)", "I/O error (5)"},
        {IoErrorFromErrno(EACCES), "ﾌｧｲﾙへのｱｸｾｽが拒否されました", "file access denied"},
        {IoErrorFromErrno(ENOSPC), "ﾃﾞｨｽｸがいっぱいです", "disk full"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.e.what(), c.message);
        EXPECT_EQ(EnglishMessage(c.e), c.english);
    }
    // EBADF has no role of its own, so its errno number becomes the I/O code and appears in the
    // text. The expected string is built from the constant instead of a fixed number.
    try {
        RaiseIoErrno(EBADF);
    } catch (const Error& e) {
        EXPECT_EQ(EnglishMessage(e), "I/O error (" + std::to_string(EBADF) + ")");
    }
}

// Each class stands for its role; the I/O ones are InOutErrors with their
// code, the others are no I/O errors.
TEST(Errors, EachClassHasItsRoleAndCode) {
    // Stands for "not an InOutError" in the code column. It must differ from the real codes in
    // this table, or a lost I/O class would go unnoticed.
    constexpr int kNoIo = -1;
    // A captureless lambda converts to this function pointer. Each row throws its own class, so
    // the full type reaches the handler; a stored Error would have lost it and the cast below
    // would find no InOutError. The row InOutError(2) shows that the class sets the role: code 2
    // is also that of FileNotFoundError, yet the role is OtherIo.
    struct Case { void (*raise)(); ErrorRole role; int code; };
    const Case cases[] = {
        {[] { throw FileNotFoundError(); }, ErrorRole::FileNotFound, 2},
        {[] { throw InvalidFileNameError(); }, ErrorRole::InvalidFileName, 3},
        {[] { throw TooManyOpenFilesError(); }, ErrorRole::TooManyOpenFiles, 4},
        {[] { throw AccessDeniedError(); }, ErrorRole::AccessDenied, 5},
        {[] { throw ReadBeyondEofError(); }, ErrorRole::ReadBeyondEof, 100},
        {[] { throw DiskFullError(); }, ErrorRole::DiskFull, 101},
        {[] { throw InvalidNumericInputError(); }, ErrorRole::InvalidNumericInput, 106},
        {[] { throw InOutError(2); }, ErrorRole::OtherIo, 2},
        {[] { throw RangeCheckError(); }, ErrorRole::RangeCheck, kNoIo},
        {[] { throw IntOverflowError(); }, ErrorRole::IntOverflow, kNoIo},
        {[] { throw InvalidOpError(); }, ErrorRole::InvalidOp, kNoIo},
        {[] { throw ZeroDivideError(); }, ErrorRole::ZeroDivide, kNoIo},
        {[] { throw OverflowError(); }, ErrorRole::Overflow, kNoIo},
        {[] { throw OutOfMemoryError(); }, ErrorRole::OutOfMemory, kNoIo},
        {[] { throw ConvertError("x"); }, ErrorRole::Convert, kNoIo},
        {[] { throw SettingsWriteError("/x"); }, ErrorRole::SettingsWrite, kNoIo},
        {[] { throw NoDataToSaveError(); }, ErrorRole::NoDataToSave, kNoIo},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised for role " << static_cast<int>(c.role);
        } catch (const Error& e) {
            SCOPED_TRACE(e.what());
            EXPECT_EQ(e.role(), c.role);
            // The pointer form of the cast gives null for a class outside the I/O family instead
            // of throwing, and null is then read as kNoIo.
            const auto* io = dynamic_cast<const InOutError*>(&e);
            EXPECT_EQ(io ? io->code() : kNoIo, c.code);
        }
    }
}

// Every errno value with a role of its own, and one without: the error built
// and the class raised.
TEST(Errors, ErrnoMapsToRoles) {
    // std::type_info cannot be copied, so the row keeps a reference; typeid objects live until the
    // program ends.
    struct Case { int err; ErrorRole role; int code; const std::type_info& raised; };
    const Case cases[] = {
        {ENOENT, ErrorRole::FileNotFound, 2, typeid(FileNotFoundError)},
        {ENOTDIR, ErrorRole::InvalidFileName, 3, typeid(InvalidFileNameError)},
        {ENAMETOOLONG, ErrorRole::InvalidFileName, 3, typeid(InvalidFileNameError)},
        {EINVAL, ErrorRole::InvalidFileName, 3, typeid(InvalidFileNameError)},
        {ELOOP, ErrorRole::InvalidFileName, 3, typeid(InvalidFileNameError)},
        {EMFILE, ErrorRole::TooManyOpenFiles, 4, typeid(TooManyOpenFilesError)},
        {ENFILE, ErrorRole::TooManyOpenFiles, 4, typeid(TooManyOpenFilesError)},
        {EACCES, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        {EPERM, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        {EROFS, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        {EISDIR, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        {ETXTBSY, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        // A symbolic link at an output's name, refused by ReplaceFile.
        {orl::kRefusedLink, ErrorRole::AccessDenied, 5, typeid(AccessDeniedError)},
        {ENOSPC, ErrorRole::DiskFull, 101, typeid(DiskFullError)},
        {EDQUOT, ErrorRole::DiskFull, 101, typeid(DiskFullError)},
        {EFBIG, ErrorRole::DiskFull, 101, typeid(DiskFullError)},
        {EIO, ErrorRole::OtherIo, EIO, typeid(InOutError)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        // Returned by value as InOutError, so only role and code can be checked here; the class is
        // checked on the raised error below. The code alone does not tell errors apart: on Linux
        // EIO is 5 and stays 5 with OtherIo, while EACCES is 13 and becomes 5 with AccessDenied.
        const InOutError e = IoErrorFromErrno(c.err);
        EXPECT_EQ(e.role(), c.role);
        EXPECT_EQ(e.code(), c.code);
        try {
            RaiseIoErrno(c.err);
        } catch (const InOutError& raised) {
            // On a reference to a polymorphic type, typeid gives the class actually thrown, not
            // InOutError.
            EXPECT_EQ(typeid(raised), c.raised);
            EXPECT_EQ(raised.role(), c.role);
            EXPECT_EQ(raised.code(), c.code);
            EXPECT_STREQ(raised.what(), e.what());
        }
    }
}

// ENOENT alone does not say whether the file or its directory is missing, so the path goes along
// as second argument. The first path relies on /no/such/dir not existing, the second on /tmp
// existing.
TEST(Errors, MissingDirectoryIsInvalidFileName) {
    EXPECT_EQ(IoErrorFromErrno(ENOENT, "/no/such/dir/file.1r").role(), ErrorRole::InvalidFileName);
    EXPECT_EQ(IoErrorFromErrno(ENOENT, "/tmp/no-such-file.1r").role(), ErrorRole::FileNotFound);
    // A bare name lies in the current directory, which exists.
    EXPECT_EQ(IoErrorFromErrno(ENOENT, "no-such-file.1r").role(), ErrorRole::FileNotFound);
    EXPECT_THROW(RaiseIoErrno(EACCES), AccessDeniedError);
    EXPECT_THROW(RaiseIoErrno(ENOENT, "/tmp/x"), FileNotFoundError);
}

// Errors of std::filesystem calls get the role of their errno value, never
// the standard library's English text.
TEST(Errors, FilesystemErrorsMapToRoles) {
    namespace fs = std::filesystem;
    struct Case { std::errc err; ErrorRole role; };
    const Case cases[] = {
        {std::errc::no_such_file_or_directory, ErrorRole::FileNotFound},
        {std::errc::permission_denied, ErrorRole::AccessDenied},
        {std::errc::filename_too_long, ErrorRole::InvalidFileName},
        {std::errc::no_space_on_device, ErrorRole::DiskFull},
    };
    for (const auto& c : cases) {
        // The exception is made by hand with a chosen error code, so no real file has to be
        // brought into that state.
        const fs::filesystem_error e("call", fs::path("/tmp/x"), std::make_error_code(c.err));
        EXPECT_EQ(IoErrorFromFilesystem(e).role(), c.role) << e.what();
    }
    const fs::filesystem_error e("call", fs::path("/tmp/x"),
                                 std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_THROW(RaiseIoError(e), FileNotFoundError);
}

// std::filesystem::absolute in a deleted current directory (in a child
// process, which may lose its directory).
TEST(Errors, DeletedCurrentDirectory) {
    // Both processes go on from here, the child with pid 0. The child leaves through _exit, so
    // that it neither runs the remaining tests nor flushes output buffers copied from the parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // mkdtemp replaces the X characters inside this string, so the calls after it see the real
        // name. The order matters: the directory must be current before it is removed. Exit code
        // 90 means this preparation failed, 91 that absolute() found a path after all.
        std::string dir = (std::filesystem::temp_directory_path() / "orl_cwd_XXXXXX").string();
        if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0 || ::rmdir(dir.c_str()) != 0) ::_exit(90);
        try {
            (void)std::filesystem::absolute("run.dat");
            ::_exit(91);
        } catch (const std::filesystem::filesystem_error& e) {
            const InOutError io = IoErrorFromFilesystem(e);
            // Only tests that the word "filesystem", with which libstdc++ begins its own text, is
            // absent. On success the role becomes the exit code, which carries just 8 bits; 92
            // reports the library's text.
            const bool japanese = std::string(io.what()).find("filesystem") == std::string::npos;
            ::_exit(japanese ? static_cast<int>(io.role()) : 92);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    // Asking for a deleted current directory fails with ENOENT, hence the role FileNotFound.
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ErrorRole::FileNotFound));
}
