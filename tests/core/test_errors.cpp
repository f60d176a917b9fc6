#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors.h"

using namespace orl;

TEST(Errors, MessagesOfEachRole) {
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
    };
    for (const auto& c : cases) EXPECT_STREQ(c.e.what(), c.text);
}

TEST(Errors, ErrnoMapsToRoles) {
    struct Case { int err; ErrorRole role; int code; };
    const Case cases[] = {
        {ENOENT, ErrorRole::FileNotFound, 2},     {ENOTDIR, ErrorRole::InvalidFileName, 3},
        {EMFILE, ErrorRole::TooManyOpenFiles, 4}, {EACCES, ErrorRole::AccessDenied, 5},
        {EPERM, ErrorRole::AccessDenied, 5},      {EISDIR, ErrorRole::AccessDenied, 5},
        {ENOSPC, ErrorRole::DiskFull, 101},       {EIO, ErrorRole::OtherIo, EIO},
    };
    for (const auto& c : cases) {
        const InOutError e = IoErrorFromErrno(c.err);
        EXPECT_EQ(e.role(), c.role) << c.err;
        EXPECT_EQ(e.code(), c.code) << c.err;
    }
}

TEST(Errors, MissingDirectoryIsInvalidFileName) {
    EXPECT_EQ(IoErrorFromErrno(ENOENT, "/no/such/dir/file.1r").role(), ErrorRole::InvalidFileName);
    EXPECT_EQ(IoErrorFromErrno(ENOENT, "/tmp/no-such-file.1r").role(), ErrorRole::FileNotFound);
    EXPECT_THROW(RaiseIoErrno(EACCES), AccessDeniedError);
    EXPECT_THROW(RaiseIoErrno(ENOENT, "/tmp/x"), FileNotFoundError);
}
