#include "io/textreader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "core/errnotext.h"
#include "data/numbersyntax.h"
#include "io/ioerror.h"

namespace orl::io {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfData = '\x1a';
constexpr std::size_t kFieldMax = 1u << 20;  // a longer field is refused unread
constexpr std::size_t kQuoteMax = 40;  // longest piece of a bad field quoted in a message
constexpr std::size_t kReadBlock = 1u << 20;  // the file is read and parsed in blocks of this size
// A file whose first kSearchLimit bytes hold no data line is taken for one
// without numbers, and the rest is not read (a sparse or binary file of
// gigabytes would otherwise be read in full).
constexpr std::uint64_t kSearchLimit = std::uint64_t{64} << 20;

bool IsBlank(char c) { return (static_cast<unsigned char>(c) <= 0x20 && c != kCR && c != kLF) || c == ','; }
bool IsFieldChar(char c) { return static_cast<unsigned char>(c) > 0x20 && c != ','; }

std::string Quote(const char* s, std::size_t n) {
    if (n <= kQuoteMax) return "'" + std::string(s, n) + "'";
    return "'" + std::string(s, kQuoteMax) + "...'";
}

[[noreturn]] void RaiseLine(const std::string& name, std::size_t line, const std::string& what) {
    throw ReadError(name + ": line " + std::to_string(line) + ": " + what);
}

// The line rules of textreader.h over text that arrives in pieces: only a
// field cut by the end of a piece is kept (at most kFieldMax + 1 bytes of it),
// so a line of any length costs no memory beyond the values found.
class TwoColumnParser {
public:
    explicit TwoColumnParser(const std::string& name) : name_(name) {}

    // Takes the next piece of text; false once the data have ended (an
    // empty line after them or 0x1A): the rest need not be read.
    bool Feed(const char* p, std::size_t n) {
        const char* const end = p + n;
        while (p < end && !done_) {
            if (afterCR_) {
                afterCR_ = false;
                if (*p == kLF) {  // CR LF: one line end
                    ++p;
                    continue;
                }
            }
            if (inField_) {
                // The rest of a field that the previous piece cut.
                const char* const start = p;
                while (p < end && IsFieldChar(*p)) ++p;
                field_.append(start, std::min(static_cast<std::size_t>(p - start), kFieldMax + 1 - field_.size()));
                if (p == end) break;
                inField_ = false;
                Field(field_.data(), field_.size());
                continue;
            }
            const char c = *p;
            if (c == kEndOfData) {
                End();
            } else if (c == kCR || c == kLF) {
                ++p;
                EndLine();
                afterCR_ = c == kCR;
            } else if (IsBlank(c)) {
                lineEmpty_ = false;
                ++p;
                while (p < end && IsBlank(*p) && *p != kEndOfData) ++p;
            } else {
                lineEmpty_ = false;
                const char* const start = p;
                while (p < end && IsFieldChar(*p)) ++p;
                const auto len = static_cast<std::size_t>(p - start);
                if (p == end) {
                    inField_ = true;
                    field_.assign(start, std::min(len, kFieldMax + 1));
                } else {
                    Field(start, len);
                }
            }
        }
        return !done_;
    }
    // The end of the text: the last line without a line end counts.
    std::vector<double> Finish() {
        End();
        if (values_.empty()) throw ReadError(name_ + ": no numbers in the file");
        return std::move(values_);
    }
    bool Found() const { return !values_.empty(); }

private:
    // A whole field (a longer one is cut to kFieldMax + 1 bytes: enough to
    // refuse it).
    void Field(const char* f, std::size_t len) {
        if (count_ == 2) RaiseLine(name_, line_, "a third value " + Quote(f, len) + ", two numbers expected");
        if (len > kFieldMax) RaiseLine(name_, line_, Quote(f, len) + " is not a number");
        double x = 0.0;
        switch (ParseDataNumber(f, static_cast<int>(len), x)) {
        case NumberParse::kOk:
            break;
        case NumberParse::kInvalid:
            RaiseLine(name_, line_, Quote(f, len) + " is not a number");
        case NumberParse::kOverflow:
            RaiseLine(name_, line_, Quote(f, len) + " is too large for a number");
        }
        v_[count_++] = x;
    }

    // A line end (or the end of the text after a line with something on it).
    void EndLine() {
        if (count_ == 1) RaiseLine(name_, line_, "only one number, two expected");
        if (count_ == 2) {
            values_.push_back(v_[0]);
            values_.push_back(v_[1]);
        } else if (lineEmpty_ && !values_.empty()) {
            done_ = true;  // an empty line after the data ends them
            return;
        }
        ++line_;
        count_ = 0;
        lineEmpty_ = true;
    }

    void End() {
        if (done_) return;
        if (inField_) {
            inField_ = false;
            Field(field_.data(), field_.size());
        }
        if (!lineEmpty_) EndLine();
        done_ = true;
    }

    const std::string& name_;
    std::vector<double> values_;
    std::string field_;
    double v_[2] = {0.0, 0.0};
    int count_ = 0;
    std::size_t line_ = 1;
    bool lineEmpty_ = true;
    bool inField_ = false;
    bool afterCR_ = false;
    bool done_ = false;
};

}  // namespace

std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name) {
    TwoColumnParser parser(name);
    parser.Feed(text.data(), text.size());
    return parser.Finish();
}

std::vector<double> ReadTwoColumnFile(const std::string& path) { return ReadTwoColumnFile(path, dsp::WorkControl()); }

std::vector<double> ReadTwoColumnFile(const std::string& path, const dsp::WorkControl& control) {
    return ReadTwoColumnFile(OpenDataFile(path), path, control);
}

Acquisition ReadTwoColumnAcquisition(const RegularFile& file, const std::string& path,
                                     const dsp::WorkControl& control) {
    Acquisition a;
    a.values = ReadTwoColumnFile(file, path, control);
    a.layout = dsp::FidLayout::kComplexPairs;
    a.sourcePath = path;
    a.formatName = kTwoColumnTextName;
    return a;
}

bool LooksLikeTwoColumnText(std::string_view head) {
    std::size_t i = 0;
    while (i < head.size() && (IsBlank(head[i]) || head[i] == kCR || head[i] == kLF)) {
        if (head[i] == kEndOfData) return true;
        ++i;
    }
    for (; i < head.size() && IsFieldChar(head[i]); ++i) {
        const char c = head[i];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
    }
    return true;
}

std::vector<double> ReadTwoColumnFile(const RegularFile& file, const std::string& path,
                                      const dsp::WorkControl& control) {
    // The size only scales the progress: a file growing meanwhile is read to
    // its end.
    const double size = file.size > 0 ? static_cast<double>(file.size) : 1.0;
    try {
        TwoColumnParser parser(path);
        std::vector<char> block(kReadBlock);
        std::uint64_t total = 0;
        for (;;) {
            control.Check();
            const ssize_t n = ::read(file.fd.get(), block.data(), block.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
            }
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (!parser.Feed(block.data(), static_cast<std::size_t>(n))) break;
            // Text without a single data line this far holds none.
            if (!parser.Found() && total >= kSearchLimit) throw ReadError(path + ": no numbers in the file");
            control.Progress(std::min(1.0, static_cast<double>(total) / size));
        }
        return parser.Finish();
    } catch (const std::bad_alloc&) {
        RaiseReadError(path, EnglishErrnoText(ENOMEM));
    }
}

}  // namespace orl::io
