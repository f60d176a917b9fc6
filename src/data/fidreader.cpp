// The text reader of the FID data set: two numbers per line, CR, CR LF or LF
// line ends, data ending at the first empty line, at a 0x1A byte or at the end
// of the file.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <utility>

#include "core/arith.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/openfile.h"
#include "data/fidreader.h"
#include "data/numbersyntax.h"

namespace orl {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxRun = 64;  // longest number; a longer run is cut here
constexpr unsigned char kSeparatorMax = 0x20;
constexpr unsigned char kEndOfData = 0x1A;
constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;

// Opens a data file for reading. Only regular files are read: a directory,
// FIFO or device is refused at once instead of blocking or never ending.
FileDescriptor OpenDataFile(const std::string& path) {
    RegularFile file = OpenRegularFile(path);
    switch (file.status) {
    case RegularFile::Status::kOpen:
        break;
    case RegularFile::Status::kDirectory:
    case RegularFile::Status::kNotRegular:
        throw AccessDeniedError();
    case RegularFile::Status::kFailed:
        RaiseIoErrno(file.error, path);
    case RegularFile::Status::kTooLarge:  // no bound is asked for
        RaiseIoErrno(EFBIG, path);
    }
    return std::move(file.fd);
}

// The bytes of the data file in 64 KiB chunks. The data end at the end of the
// file or just before the first 0x1A byte; nothing after that byte is read.
class DataStream {
public:
    DataStream(int fd, const std::string& path) : fd_(fd), path_(path) {}

    // Skips separators (line ends included). False when the data end first.
    bool SkipSeparators() {
        for (;;) {
            const unsigned char* p = buf_ + pos_;
            const unsigned char* const end = buf_ + len_;
            while (p < end && *p <= kSeparatorMax) ++p;
            pos_ = static_cast<std::size_t>(p - buf_);
            if (p < end) return true;
            if (!Fill()) return false;
        }
    }

    // Takes number characters up to the next separator, at most kMaxRun; the
    // separator is left in place. Returns the run, which lies in the buffer
    // or, when it straddles two chunks, in `scratch` (kMaxRun bytes).
    const char* ReadRun(char* scratch, int& n) {
        const unsigned char* const first = buf_ + pos_;
        const unsigned char* const end = buf_ + len_;
        const unsigned char* q = ScanRun(first, end, kMaxRun);
        n = static_cast<int>(q - first);
        if (q < end || n == kMaxRun) return reinterpret_cast<const char*>(first);
        std::memcpy(scratch, first, static_cast<std::size_t>(n));
        while (n < kMaxRun && Fill()) {
            q = ScanRun(buf_, buf_ + len_, kMaxRun - n);
            const auto taken = static_cast<std::size_t>(q - buf_);
            std::memcpy(scratch + n, buf_, taken);
            n += static_cast<int>(taken);
            if (taken < len_) break;
        }
        return scratch;
    }

    // Skips the rest of the current line: up to and including its line end
    // (a CR with one LF directly after it, a CR alone or an LF alone), or up
    // to the end of the data.
    void SkipLine() {
        for (;;) {
            const unsigned char* p = buf_ + pos_;
            const unsigned char* const end = buf_ + len_;
            while (p < end && *p != kCR && *p != kLF) ++p;
            pos_ = static_cast<std::size_t>(p - buf_);
            if (p < end) {
                ++pos_;
                if (*p == kCR && Peek() == kLF) ++pos_;
                return;
            }
            if (!Fill()) return;
        }
    }

    // True when the next line is empty: it begins with a line end or the data
    // end.
    bool AtEmptyLine() {
        const int c = Peek();
        return c < 0 || c == kCR || c == kLF;
    }

private:
    // Sets pos_ past the number characters from p, at most `room` of them.
    const unsigned char* ScanRun(const unsigned char* p, const unsigned char* end, int room) {
        if (end - p > room) end = p + room;
        while (p < end && *p > kSeparatorMax) ++p;
        pos_ = static_cast<std::size_t>(p - buf_);
        return p;
    }

    int Peek() {
        if (pos_ == len_ && !Fill()) return -1;
        return buf_[pos_];
    }

    // Reads the next chunk; false at the end of the data.
    bool Fill() {
        if (ended_) return false;
        ssize_t n;
        do {
            n = ::read(fd_, buf_, kReadChunk);
        } while (n < 0 && errno == EINTR);
        if (n < 0) RaiseIoErrno(errno, path_);
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        if (n == 0) {
            ended_ = true;
            return false;
        }
        if (const void* z = std::memchr(buf_, kEndOfData, len_)) {
            len_ = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - buf_);
            ended_ = true;
        }
        return len_ > 0;
    }

    int fd_;
    const std::string& path_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
    unsigned char buf_[kReadChunk];
};

// Decimal exponent of the leading nonzero digit of a mantissa with digits
// [intBegin, intEnd) before the point and [fracBegin, fracEnd) after it,
// scaled by the exponent digits [expBegin, expEnd) and their sign. Saturates
// far outside the double range. Only used to tell an overflow from an
// underflow, so the mantissa must hold a nonzero digit.
long LeadingExponent(const char* intBegin, const char* intEnd, const char* fracBegin,
                     const char* fracEnd, const char* expBegin, const char* expEnd,
                     bool expNegative) {
    constexpr long kSaturate = 1'000'000;
    long e10 = 0;
    const char* p = intBegin;
    while (p < intEnd && *p == '0') ++p;
    if (p < intEnd) {
        e10 = static_cast<long>(intEnd - p) - 1;
    } else {
        p = fracBegin;
        while (p < fracEnd && *p == '0') ++p;
        e10 = -static_cast<long>(p - fracBegin) - 1;
    }
    long exp = 0;
    for (p = expBegin; p < expEnd; ++p) {
        exp = exp * 10 + (*p - '0');
        if (exp > kSaturate) exp = kSaturate;
    }
    return e10 + (expNegative ? -exp : exp);
}

}  // namespace

// Checks and converts one run: [sign] digits [. digits] [(E|e) [sign] digits],
// every part optional except that an exponent needs a digit and a sign alone
// is no number. A mantissa without digits reads as zero. Magnitudes below the
// smallest double become zero.
NumberParse ParseDataNumber(const char* s, int n, double& value) {
    const char* p = s;
    const char* const end = s + n;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Fast path: a run std::from_chars reads whole, starting with a digit or
    // a point, is digits with an optional point and exponent, which is valid.
    if (p < end && (IsDigit(*p) || *p == '.')) {
        double v = 0.0;
        const auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
        if (ec == std::errc() && ptr == end) {
            value = negative ? -v : v;
            return NumberParse::kOk;
        }
    }
    const char* const mantissa = p;
    while (p < end && IsDigit(*p)) ++p;
    const char* const intEnd = p;
    const char* fracBegin = p;
    if (p < end && *p == '.') {
        fracBegin = ++p;
        while (p < end && IsDigit(*p)) ++p;
    }
    const char* const mantissaEnd = p;
    const bool hasDigits = intEnd > mantissa || mantissaEnd > fracBegin;
    const char* expBegin = p;
    bool expNegative = false;
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        expBegin = p;
        while (p < end && IsDigit(*p)) ++p;
        if (p == expBegin) return NumberParse::kInvalid;
    }
    const char* const expEnd = p;
    if (p != end) return NumberParse::kInvalid;
    if (n == 1 && mantissa != s) return NumberParse::kInvalid;  // a sign alone

    const double zero = negative ? -0.0 : 0.0;
    if (!hasDigits) {
        value = zero;
        return NumberParse::kOk;
    }
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(mantissa, end, v, std::chars_format::general);
    if (ec == std::errc() && ptr == end) {
        value = negative ? -v : v;
        return NumberParse::kOk;
    }
    if (ec != std::errc::result_out_of_range) return NumberParse::kInvalid;
    if (LeadingExponent(mantissa, intEnd, fracBegin, mantissaEnd, expBegin, expEnd, expNegative) >= 0)
        return NumberParse::kOverflow;
    value = zero;
    return NumberParse::kOk;
}

namespace {

// Reads one number: skips separators, then converts the next run. At the end
// of the data the value is 0. An invalid run gives 0 and returns false; a
// value beyond the double range raises the overflow error.
bool ReadNumber(DataStream& in, double& value) {
    value = 0.0;
    if (!in.SkipSeparators()) return true;
    char scratch[kMaxRun];
    int n = 0;
    const char* run = in.ReadRun(scratch, n);
    switch (ParseDataNumber(run, n, value)) {
    case NumberParse::kOk:
        return true;
    case NumberParse::kInvalid:
        value = 0.0;
        return false;
    case NumberParse::kOverflow:
        break;
    }
    throw OverflowError();
}

}  // namespace

void LoadFIDText(FIDDataSet& ds) {
    ds.LoadSucceeded = false;

    std::unique_ptr<double[]> block;
    try {
        block = std::make_unique<double[]>(kFIDCapacity);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    ds.FIDData = std::move(block);
    ds.FilledCount = 0;
    double* const data = ds.FIDData.get();

    FileDescriptor file = OpenDataFile(ds.DataFileName);
    DataStream in(file.get(), ds.DataFileName);

    // Each pass reads one line: two numbers, then the rest of the line. An
    // invalid number is reported once its pass has been read.
    int next = 1;  // 1-based index of the pass's first value
    for (;;) {
        bool invalid = false;
        for (int k = 0; k < 2; ++k) {
            double v;
            if (!ReadNumber(in, v)) invalid = true;
            data[next - 1 + k] = v;
            ds.FilledCount = next + k;
        }
        in.SkipLine();
        if (invalid) throw InvalidNumericInputError();
        next += 2;
        if (next > kFIDCapacity) throw RangeCheckError();
        if (in.AtEmptyLine()) break;
    }
    if (const int err = file.Close()) RaiseIoErrno(err, ds.DataFileName);

    const int count = next - 1;
    double fidMax = data[0];
    double fidMin = data[0];
    for (int j = 0; j < count; ++j) {
        const double v = data[j];
        ds.FIDNorm[j] = v;
        if (v > fidMax) fidMax = v;
        if (v < fidMin) fidMin = v;
    }
    ds.FIDCount = static_cast<std::uint16_t>(count);
    ds.FIDMax = fidMax;
    ds.FIDMin = fidMin;

    const Real top = fidMax;
    const Real range = top - static_cast<Real>(fidMin);
    for (int j = 0; j < count; ++j) ds.FIDNorm[j] = StoreDouble(FDiv(top - ds.FIDNorm[j], range));
    ds.LoadSucceeded = true;
}

}  // namespace orl
