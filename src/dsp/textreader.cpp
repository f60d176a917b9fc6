/*
 * Turns a text file of number pairs into one flat list of values. ReadWholeFile loads the file
 * into a single string, and ParseTwoColumnText walks it once with one pointer, line by line and
 * field by field. Nothing is returned in part: a failure on the way throws DspError, with the file
 * name in front and, for a bad line, its number.
 */
#include "dsp/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/numbersyntax.h"
#include "dsp/dsperror.h"

namespace orl::dsp {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfData = '\x1a';
constexpr std::size_t kFieldMax = 1u << 20;  // a longer field is refused unread
constexpr std::size_t kQuoteMax = 40;  // longest piece of a bad field quoted in a message

// The English text of an errno from opening or reading a file (strerror
// follows the user's locale; the messages of the program do not).
std::string ErrnoText(int err) {
    switch (err) {
    case ENOENT:
        return "the file does not exist";
    case ENOTDIR:
        return "a folder in the path does not exist";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENAMETOOLONG:
        return "the file name is too long";
    case ELOOP:
        return "too many symbolic links in the path";
    case EISDIR:
        return "this is a folder, not a file";
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case ENOMEM:
        return "out of memory";
    case EIO:
        return "a read error occurred";
    default:
        return "the file cannot be read (system error " + std::to_string(err) + ")";
    }
}

[[noreturn]] void RaiseFile(const std::string& path, const std::string& what) { throw DspError(path + ": " + what); }

// Closes the descriptor on every path out.
struct Fd {
    // Owns the descriptor; a copy would close it twice.
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string ReadWholeFile(const std::string& path) {
    // O_NONBLOCK: a FIFO is refused below instead of waiting for a writer.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) RaiseFile(path, ErrnoText(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) RaiseFile(path, ErrnoText(errno));
    // Opening a folder read-only succeeds, so it is caught here, with EISDIR passed by hand for
    // its wording.
    if (S_ISDIR(st.st_mode)) RaiseFile(path, ErrnoText(EISDIR));
    if (!S_ISREG(st.st_mode)) RaiseFile(path, "this is not a regular file");
    std::string text;
    // The size is a hint: a file growing meanwhile is read to its end.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t len = 0;
    for (;;) {
        // A read of 0 bytes would look like the end of the file, so there must be room left. A
        // 100-byte file gets 101 bytes: the first read can take 100, the next asks for 1 and gets
        // 0.
        if (len == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(f.fd, text.data() + len, text.size() - len);
        if (n < 0) {
            if (errno == EINTR) continue;
            // EAGAIN can only stem from the non-blocking open, so it is reported as a plain read
            // error.
            RaiseFile(path, ErrnoText(errno == EAGAIN ? EIO : errno));
        }
        if (n == 0) break;
        len += static_cast<std::size_t>(n);
    }
    text.resize(len);
    return text;
}

// With the test below this puts each byte in one class: blank, field, CR or LF. The cast keeps
// bytes from 0x80 up in the field class where char is signed.
bool IsBlank(char c) { return (static_cast<unsigned char>(c) <= 0x20 && c != kCR && c != kLF) || c == ','; }
bool IsFieldChar(char c) { return static_cast<unsigned char>(c) > 0x20 && c != ','; }

std::string Quote(const char* s, std::size_t n) {
    if (n <= kQuoteMax) return "'" + std::string(s, n) + "'";
    return "'" + std::string(s, kQuoteMax) + "...'";
}

[[noreturn]] void RaiseLine(const std::string& name, std::size_t line, const std::string& what) {
    throw DspError(name + ": line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name) {
    if (const std::size_t z = text.find(kEndOfData); z != std::string_view::npos) text = text.substr(0, z);
    std::vector<double> values;
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t line = 0;
    while (p < end) {
        ++line;
        const char* const lineStart = p;
        double v[2];
        int count = 0;
        for (;;) {
            while (p < end && IsBlank(*p)) ++p;
            // What is left here is a field character, so the field below has at least one byte and
            // the loop moves on.
            if (p == end || *p == kCR || *p == kLF) break;
            const char* const field = p;
            while (p < end && IsFieldChar(*p)) ++p;
            const auto len = static_cast<std::size_t>(p - field);
            // Tested before parsing, so "1 2 abc" is reported as a third value, and v is not
            // written past its end.
            if (count == 2) RaiseLine(name, line, "a third value " + Quote(field, len) + ", two numbers expected");
            double x = 0.0;
            // Must come before the cast of the length to int.
            if (len > kFieldMax) RaiseLine(name, line, Quote(field, len) + " is not a number");
            switch (ParseDataNumber(field, static_cast<int>(len), x)) {
            case NumberParse::kOk:
                break;
            case NumberParse::kInvalid:
                // RaiseLine does not return, so this case cannot run into the next.
                RaiseLine(name, line, Quote(field, len) + " is not a number");
            case NumberParse::kOverflow:
                RaiseLine(name, line, Quote(field, len) + " is too large for a number");
            }
            v[count++] = x;
        }
        if (count == 1) RaiseLine(name, line, "only one number, two expected");
        if (count == 2) {
            values.push_back(v[0]);
            values.push_back(v[1]);
        } else if (p == lineStart && !values.empty()) {
            // p is still at lineStart only if the line held not even a blank; a line of spaces has
            // moved it and is skipped.
            break;  // an empty line after the data ends them
        }
        // Past the line end: CR LF, CR or LF.
        if (p < end && *p++ == kCR && p < end && *p == kLF) ++p;
    }
    if (values.empty()) throw DspError(name + ": no numbers in the file");
    return values;
}

std::vector<double> ReadTwoColumnFile(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return ParseTwoColumnText(text, path);
}

}  // namespace orl::dsp
