#include "io/textreader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>
#include <optional>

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
constexpr std::size_t kNameMax = 256;  // longest column name of a header
// LooksLikeTwoColumnText takes a shorter head for the whole file.
constexpr std::size_t kLookBytes = 4096;
constexpr std::size_t kReadBlock = 1u << 20;  // the file is read and parsed in blocks of this size
std::size_t readBlock = kReadBlock;  // kReadBlock, or a test's own size
// The values of the first data lines have room reserved for them; from their
// bytes per line the values of the rest of the text are estimated.
constexpr std::size_t kFirstValues = 4096;
// The separator is chosen from the first kSampleLines data lines among the
// first kSampleBytes of the text.
constexpr std::size_t kSampleBytes = 64u << 10;
constexpr std::size_t kSampleLines = 16;
// A step of the t column this far (relative) from the mean step gives a warning.
constexpr double kStepTolerance = 0.01;
// A file whose first kSearchLimit bytes hold no data line is taken for one
// without numbers, and the rest is not read (a sparse or binary file of
// gigabytes would otherwise be read in full).
constexpr std::uint64_t kSearchLimit = std::uint64_t{64} << 20;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 && c != kCR && c != kLF; }

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* s = "_-+.()[]/%:'\""; *s; ++s)
        if (c == *s) return true;
    return false;
}
bool IsLetter(char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A column name of a header: at most kNameMax name characters with a letter.
bool IsName(std::string_view f) {
    return !f.empty() && f.size() <= kNameMax && std::all_of(f.begin(), f.end(), IsNameChar) &&
           std::any_of(f.begin(), f.end(), IsLetter);
}

// A field in quotes for a message: at most kQuoteMax bytes of it, control
// bytes written as \xNN (a NUL would end the message's C string).
std::string Quote(std::string_view f) {
    std::string q = "'";
    for (const char c : f.substr(0, kQuoteMax)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            q += "\\x";
            q += kHex[u >> 4];
            q += kHex[u & 15];
        } else {
            q += c;
        }
    }
    return q + (f.size() > kQuoteMax ? "...'" : "'");
}

std::string Number(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

const char* CountWord(int n) { return n == 1 ? "one" : n == 2 ? "two" : n == 3 ? "three" : "four"; }

[[noreturn]] void RaiseLine(const std::string& name, std::size_t line, const std::string& what) {
    throw ReadError(name + ": line " + std::to_string(line) + ": " + what);
}

// How a line splits into fields.
enum class Split {
    kBlanksAndCommas,  // runs of blanks and commas (the automatic reading)
    kBlanks,           // runs of blanks
    kComma,            // each comma; blanks around a field do not count
    kSemicolon,
    kTab,
};

struct Mode {
    Split split = Split::kBlanksAndCommas;
    bool decimalComma = false;
};

// The line rules of textreader.h over text that arrives in pieces, with one
// way of splitting lines: only a field cut by the end of a piece is kept (at
// most kFieldMax + 1 bytes of it), so a line of any length costs no memory
// beyond the values found. With `sampleLines` > 0 it stops after that many
// data lines and leaves out the t column's checks (a look at the first lines).
class TextParser {
public:
    // `textBytes`: the size of the whole text when known (0: unknown), from
    // which the room for the values is estimated.
    TextParser(const std::string& name, Mode mode, std::size_t sampleLines = 0, std::uint64_t textBytes = 0)
        : name_(name), mode_(mode), sampleLines_(sampleLines), textBytes_(textBytes) {
        switch (mode.split) {
        case Split::kComma: sep_ = ','; break;
        case Split::kSemicolon: sep_ = ';'; break;
        case Split::kTab: sep_ = '\t'; break;
        default: sep_ = 0; break;
        }
    }

    // Takes the next piece of text; false once the data have ended (an
    // empty line after them, 0x1A, or the sample complete): the rest need not
    // be read.
    bool Feed(const char* p, std::size_t n) {
        const char* const start = p;
        const char* const end = p + n;
        const std::uint64_t base = fed_;
        fed_ += n;
        while (p < end && !done_) {
            const char c = *p;
            if (afterCR_) {
                afterCR_ = false;
                if (c == kLF) {  // CR LF: one line end
                    ++p;
                    continue;
                }
            }
            if (c == kCR || c == kLF) {
                ++p;
                lineEndAt_ = base + static_cast<std::uint64_t>(p - start);
                EndLine();
                afterCR_ = c == kCR;
                continue;
            }
            if (c == kEndOfData) {
                End();
                break;
            }
            lineEmpty_ = false;
            if (comment_) {
                while (p < end && *p != kCR && *p != kLF && *p != kEndOfData) ++p;
                continue;
            }
            if (sep_ == 0) {
                if (IsBlank(c) || (c == ',' && mode_.split == Split::kBlanksAndCommas)) {
                    EndField();
                    if (c == ',') seenComma_ = true;
                    else if (c == '\t') seenTab_ = true;
                    else seenOtherBlank_ = true;
                    if (c == ',') lineStarted_ = true;
                    ++p;
                    continue;
                }
            } else if (c == sep_) {
                lineStarted_ = true;
                EndField(true);
                ++p;
                continue;
            } else if (IsBlank(c)) {
                if (inField_ && pending_.size() <= kFieldMax) pending_ += c;
                ++p;
                continue;
            }
            // A field's byte.
            if (c == '#' && !lineStarted_ && !inField_) {
                comment_ = true;
                ++p;
                continue;
            }
            lineStarted_ = true;
            const char* const start = p;
            while (p < end && IsFieldByte(*p)) ++p;
            if (!inField_ && sep_ == 0 && p < end) {
                // A whole field of a blank-separated line within this piece:
                // read where it lies.
                Field(std::string_view(start, static_cast<std::size_t>(p - start)));
                continue;
            }
            if (!inField_) {
                inField_ = true;
                field_.clear();
            } else if (!pending_.empty()) {
                Append(pending_.data(), pending_.size());
            }
            pending_.clear();
            Append(start, static_cast<std::size_t>(p - start));
        }
        return !done_;
    }

    // The end of the text: the last line without a line end counts.
    void End() {
        if (done_) return;
        if (!lineEmpty_) EndLine();
        done_ = true;
    }

    // The end of the file; raises "no numbers" without any data line.
    void Finish() {
        End();
        if (dataLines_ == 0) throw ReadError(name_ + ": no numbers in the file");
        // Data that end well before the text does leave room unused.
        if (values_.capacity() - values_.size() > values_.size() / 4 + kFirstValues) {
            try {
                values_.shrink_to_fit();
            } catch (const std::bad_alloc&) {
                // The values stay as they are, with their room.
            }
        }
    }

    bool Found() const { return dataLines_ > 0; }
    std::size_t Line() const { return line_; }
    std::size_t DataLines() const { return dataLines_; }
    int Columns() const { return columns_; }
    std::vector<std::string>& Names() { return header_; }
    std::vector<double>& Values() { return values_; }
    // Which separators the blanks-and-commas reading met.
    bool SeenComma() const { return seenComma_; }
    bool OnlyTabs() const { return seenTab_ && !seenOtherBlank_; }
    // The t column: lines, mean step, smallest and largest step.
    std::size_t TimePoints() const { return timePoints_; }
    double MeanStep() const { return timePoints_ < 2 ? 0.0 : (lastT_ - firstT_) / static_cast<double>(timePoints_ - 1); }
    double MinStep() const { return minStep_; }
    double MaxStep() const { return maxStep_; }

private:
    bool IsFieldByte(char c) const {
        if (c == kCR || c == kLF || c == kEndOfData) return false;
        if (sep_ != 0) return c != sep_ && !IsBlank(c);
        return !IsBlank(c) && !(c == ',' && mode_.split == Split::kBlanksAndCommas);
    }

    void Append(const char* s, std::size_t n) { field_.append(s, std::min(n, kFieldMax + 1 - field_.size())); }

    // The end of a field: at a separator (`atSeparator`, where a separator
    // reading has one even when empty) or at the end of the line.
    void EndField(bool atSeparator = false) {
        pending_.clear();
        if (inField_) {
            inField_ = false;
            Field(field_);
        } else if (atSeparator) {
            Field(std::string_view());
        }
    }

    // The number of a field, or why it is none (`name`: whether the field may
    // still be a column name, found out only when `askName`).
    std::string Convert(std::string_view f, double& x, bool& name, bool askName) const {
        name = false;
        if (f.empty()) return "an empty field, a number expected";
        if (f.size() > kFieldMax) return Quote(f) + " is not a number";
        name = askName && IsName(f);
        std::string decimal;
        if (mode_.decimalComma) {
            if (f.find('.') != std::string_view::npos) return Quote(f) + " is not a number";
            decimal.assign(f);
            std::replace(decimal.begin(), decimal.end(), ',', '.');
        }
        const std::string_view s = mode_.decimalComma ? std::string_view(decimal) : f;
        switch (ParseDataNumber(s.data(), static_cast<int>(s.size()), x)) {
        case NumberParse::kOk:
            return "";
        case NumberParse::kInvalid:
            break;
        case NumberParse::kOverflow:
            name = false;
            return Quote(f) + " is too large for a number";
        }
        return Quote(f) + " is not a number";
    }

    // A whole field (a longer one is cut to kFieldMax + 1 bytes: enough to
    // refuse it).
    void Field(std::string_view f) {
        if (columns_ != 0 && count_ == columns_)
            RaiseLine(name_, line_,
                      std::string(count_ == 2 ? "a third" : "a fourth") + " value " + Quote(f) + ", " +
                          CountWord(columns_) + " numbers expected");
        if (columns_ == 0 && count_ == 3) {
            if (!names_.empty()) RaiseLine(name_, line_, firstWhy_);
            RaiseLine(name_, line_, "a fourth value " + Quote(f) + ", two or three numbers expected");
        }
        double x = 0.0;
        bool name = false;
        const bool mayBeName = maybeHeader_ && count_ == static_cast<int>(names_.size());
        const std::string why = Convert(f, x, name, mayBeName);
        if (!why.empty()) {
            // The first line may be a header: names only.
            if (mayBeName && name) {
                if (names_.empty()) firstWhy_ = why;
                names_.emplace_back(f);
                ++count_;
                return;
            }
            RaiseLine(name_, line_, names_.empty() ? why : firstWhy_);
        }
        if (!names_.empty()) RaiseLine(name_, line_, firstWhy_);
        v_[count_++] = x;
    }

    // A line end (or the end of the text after a line with something on it).
    void EndLine() {
        if (comment_) {
            comment_ = false;
        } else {
            if (sep_ != 0 ? (inField_ || lineStarted_) : inField_) EndField(true);
            if (!names_.empty()) {
                if (names_.size() == 1) RaiseLine(name_, line_, firstWhy_);
                columns_ = static_cast<int>(names_.size());
                header_ = std::move(names_);
                names_.clear();
                maybeHeader_ = false;
            } else if (count_ > 0) {
                maybeHeader_ = false;
                if (columns_ == 0) {
                    if (count_ == 1) RaiseLine(name_, line_, "only one number, two expected");
                    columns_ = count_;
                } else if (count_ < columns_) {
                    RaiseLine(name_, line_,
                              std::string(count_ == 1 ? "only one number, " : "only two numbers, ") +
                                  CountWord(columns_) + " expected");
                }
                if (columns_ == 3 && sampleLines_ == 0) Time(v_[0]);
                if (values_.capacity() - values_.size() < 2) Grow();
                values_.push_back(v_[columns_ - 2]);
                values_.push_back(v_[columns_ - 1]);
                ++dataLines_;
                if (sampleLines_ != 0 && dataLines_ == sampleLines_) done_ = true;
            } else if (lineEmpty_ && dataLines_ > 0) {
                done_ = true;  // an empty line after the data ends them
                return;
            }
        }
        ++line_;
        count_ = 0;
        lineEmpty_ = true;
        lineStarted_ = false;
        pending_.clear();
    }

    // The t of the current line.
    void Time(double t) {
        if (timePoints_ > 0) {
            const double step = t - lastT_;
            if (!(step > 0.0))
                RaiseLine(name_, line_, "the time " + Number(t) + " is not after the time before it (" + Number(lastT_) + ")");
            minStep_ = timePoints_ == 1 ? step : std::min(minStep_, step);
            maxStep_ = timePoints_ == 1 ? step : std::max(maxStep_, step);
        } else {
            firstT_ = t;
        }
        lastT_ = t;
        ++timePoints_;
    }

    // Room for the values to come, so that the values never take much more
    // than they need, nor are moved more than a few times: first
    // kFirstValues; then, where the size of the text is known, the lines its
    // rest holds at the bytes per line so far, and 2 % more; past that size
    // (or without it) an eighth more.
    void Grow() {
        const std::size_t have = values_.size();
        std::size_t want = have + have / 8 + 64;
        if (have == 0) {
            want = sampleLines_ != 0 ? 2 * sampleLines_ : kFirstValues;
        } else if (textBytes_ > lineEndAt_ && lineEndAt_ > 0 && dataLines_ > 0) {
            const double perLine = static_cast<double>(lineEndAt_) / static_cast<double>(dataLines_);
            const double rest = static_cast<double>(textBytes_ - lineEndAt_) / perLine;
            const double more = 2.0 * (rest * 1.02) + 64.0;
            if (more < static_cast<double>(SIZE_MAX / 4)) want = std::max(have + 64, have + static_cast<std::size_t>(more));
        }
        values_.reserve(want);
    }

    const std::string& name_;
    const Mode mode_;
    const std::size_t sampleLines_;
    const std::uint64_t textBytes_;  // 0: unknown
    std::uint64_t fed_ = 0;  // the bytes fed so far
    std::uint64_t lineEndAt_ = 0;  // the bytes up to the end of the last line
    char sep_ = 0;  // the separator of a separator reading; 0: runs of blanks (and commas)
    std::vector<double> values_;
    std::vector<std::string> header_;
    std::vector<std::string> names_;  // the first line's fields while it may be a header
    std::string firstWhy_;  // why the first of names_ is no number
    std::string field_;
    std::string pending_;  // blanks inside a field of a separator reading
    double v_[3] = {0.0, 0.0, 0.0};
    int count_ = 0;
    int columns_ = 0;  // 0: not known yet
    std::size_t line_ = 1;
    std::size_t dataLines_ = 0;
    bool maybeHeader_ = true;
    bool lineEmpty_ = true;
    bool lineStarted_ = false;  // a byte other than a space or a tab on this line
    bool comment_ = false;
    bool inField_ = false;
    bool afterCR_ = false;
    bool done_ = false;
    bool seenComma_ = false;
    bool seenTab_ = false;
    bool seenOtherBlank_ = false;
    double firstT_ = 0.0, lastT_ = 0.0, minStep_ = 0.0, maxStep_ = 0.0;
    std::size_t timePoints_ = 0;
};

// The reading chosen for a text from its first bytes.
struct Choice {
    Mode mode;
    TextSeparator separator = TextSeparator::kWhitespace;
};

// How far the first lines of a text read under one mode.
struct Probe {
    bool fits = false;  // data lines, and no error among the first ones
    std::size_t reached = SIZE_MAX;  // the line of the error
    bool comma = false;  // separators met (blanks and commas)
    bool onlyTabs = false;
};

Probe Try(std::string_view sample, const std::string& name, Mode mode) {
    Probe r;
    TextParser probe(name, mode, kSampleLines);
    try {
        probe.Feed(sample.data(), sample.size());
        probe.End();
        r.fits = probe.Found();
        r.comma = probe.SeenComma();
        r.onlyTabs = probe.OnlyTabs();
    } catch (const ReadError&) {
        r.reached = probe.Line();
    }
    return r;
}

// `head`: the first kSampleBytes of the text (fewer when `whole`, the whole
// text). The first mode under which the first lines read; when none does,
// the one that reads furthest (the first of them on a tie), so that its
// message tells where the file goes wrong.
Choice Choose(std::string_view head, bool whole, const std::string& name, TextSeparator wanted) {
    if (!whole) {
        // Whole lines only.
        const std::size_t last = head.find_last_of("\r\n");
        head = head.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    switch (wanted) {
    case TextSeparator::kWhitespace: return {{Split::kBlanks, false}, wanted};
    case TextSeparator::kComma: return {{Split::kComma, false}, wanted};
    case TextSeparator::kTab: return {{Split::kTab, false}, wanted};
    case TextSeparator::kSemicolon:
    case TextSeparator::kAuto:
        break;
    }
    const Mode modes[] = {{Split::kBlanksAndCommas, false}, {Split::kSemicolon, false}, {Split::kSemicolon, true}};
    std::size_t best = 0;
    std::optional<Probe> bestProbe;
    for (std::size_t i = wanted == TextSeparator::kAuto ? 0 : 1; i < std::size(modes); ++i) {
        const Probe p = Try(head, name, modes[i]);
        if (p.fits || !bestProbe || p.reached > bestProbe->reached) {
            best = i;
            bestProbe = p;
        }
        if (p.fits) break;
    }
    if (best > 0) return {modes[best], TextSeparator::kSemicolon};
    return {modes[0], bestProbe->comma      ? TextSeparator::kComma
                      : bestProbe->onlyTabs ? TextSeparator::kTab
                                           : TextSeparator::kWhitespace};
}

// The text's reading chosen from its first bytes, then the parser of the
// whole text in pieces.
class TextReaderState {
public:
    // `textBytes`: the size of the text when known (0: unknown).
    TextReaderState(const std::string& name, const TextLayout& layout, std::uint64_t textBytes = 0)
        : name_(name), layout_(layout), textBytes_(textBytes) {}

    bool Feed(const char* p, std::size_t n) {
        if (!parser_) {
            const std::size_t take = std::min(n, kSampleBytes - head_.size());
            head_.append(p, take);
            p += take;
            n -= take;
            if (head_.size() < kSampleBytes) return true;
            Start(false);
            const bool more = parser_->Feed(head_.data(), head_.size());
            head_ = std::string();
            if (!more) return false;
        }
        return parser_->Feed(p, n);
    }
    bool Found() const { return parser_ && parser_->Found(); }

    TextData Finish() {
        if (!parser_) {
            Start(true);
            parser_->Feed(head_.data(), head_.size());
        }
        parser_->Finish();
        TextData d;
        d.values = std::move(parser_->Values());
        d.columns = parser_->Columns();
        d.separator = choice_.separator;
        d.decimalComma = choice_.mode.decimalComma;
        d.detected = layout_.separator == TextSeparator::kAuto;
        d.columnNames = std::move(parser_->Names());
        if (d.columns == 3 && parser_->TimePoints() >= 2) {
            d.dwellSeconds = parser_->MeanStep();
            const double tol = kStepTolerance * d.dwellSeconds;
            if (parser_->MaxStep() - d.dwellSeconds > tol || d.dwellSeconds - parser_->MinStep() > tol)
                d.warnings.push_back("The time column is not evenly spaced (steps from " + Number(parser_->MinStep()) +
                                     " to " + Number(parser_->MaxStep()) + " s); its mean step " +
                                     Number(d.dwellSeconds) + " s is taken as the dwell time.");
        }
        return d;
    }

private:
    void Start(bool whole) {
        choice_ = Choose(head_, whole, name_, layout_.separator);
        parser_.emplace(name_, choice_.mode, 0, textBytes_);
    }

    const std::string& name_;
    const TextLayout layout_;
    const std::uint64_t textBytes_;
    std::string head_;  // the text until the reading is chosen
    Choice choice_;
    std::optional<TextParser> parser_;
};

}  // namespace

const char* TextSeparatorName(TextSeparator separator) {
    switch (separator) {
    case TextSeparator::kAuto: return "automatic";
    case TextSeparator::kWhitespace: return "whitespace";
    case TextSeparator::kComma: return "comma";
    case TextSeparator::kSemicolon: return "semicolon";
    case TextSeparator::kTab: return "tab";
    }
    return "";
}

std::string DescribeTextLayout(const TextData& data) {
    std::string s = data.columns == 3 ? "3 columns (t, re, im), separated by " : "2 columns (re, im), separated by ";
    switch (data.separator) {
    case TextSeparator::kComma: s += "commas"; break;
    case TextSeparator::kSemicolon: s += "semicolons"; break;
    case TextSeparator::kTab: s += "tabs"; break;
    default: s += "whitespace"; break;
    }
    if (data.decimalComma) s += ", decimal comma";
    s += data.detected ? " (detected)" : " (as chosen)";
    if (!data.columnNames.empty()) {
        s += "; header: ";
        for (std::size_t i = 0; i < data.columnNames.size(); ++i) s += (i ? ", " : "") + data.columnNames[i];
    }
    return s;
}

TextData ParseText(std::string_view text, const std::string& name, const TextLayout& layout) {
    TextReaderState reader(name, layout, text.size());
    reader.Feed(text.data(), text.size());
    return reader.Finish();
}

std::vector<double> ParseTwoColumnText(std::string_view text, const std::string& name) {
    return ParseText(text, name).values;
}

std::vector<double> ReadTwoColumnFile(const std::string& path) { return ReadTwoColumnFile(path, dsp::WorkControl()); }

std::vector<double> ReadTwoColumnFile(const std::string& path, const dsp::WorkControl& control) {
    return ReadTwoColumnFile(OpenDataFile(path), path, control);
}

std::vector<double> ReadTwoColumnFile(const RegularFile& file, const std::string& path,
                                      const dsp::WorkControl& control) {
    return ReadTextFile(file, path, control).values;
}

Acquisition ReadTextAcquisition(const RegularFile& file, const std::string& path, const dsp::WorkControl& control,
                                const TextLayout& layout) {
    TextData d = ReadTextFile(file, path, control, layout);
    Acquisition a;
    a.values = std::move(d.values);
    a.layout = dsp::FidLayout::kComplexPairs;
    a.dwellSeconds = d.dwellSeconds;
    a.sourcePath = path;
    a.formatName = d.columns == 3 ? kThreeColumnTextName : kTwoColumnTextName;
    a.layoutDescription = DescribeTextLayout(d);
    a.warnings = std::move(d.warnings);
    return a;
}

Acquisition ReadTwoColumnAcquisition(const RegularFile& file, const std::string& path,
                                     const dsp::WorkControl& control) {
    return ReadTextAcquisition(file, path, control);
}

namespace {

// The bytes from `i` to the next line end.
std::size_t LineEnd(std::string_view head, std::size_t i) {
    while (i < head.size() && head[i] != kCR && head[i] != kLF) ++i;
    return i;
}

bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == ';';
}

}  // namespace

bool LooksLikeTwoColumnText(std::string_view head) {
    bool afterHeader = false;
    std::size_t i = 0;
    for (;;) {
        // The next line that is neither blank nor a comment.
        while (i < head.size() && (IsBlank(head[i]) || head[i] == ',' || head[i] == kCR || head[i] == kLF)) {
            if (head[i] == kEndOfData) return true;
            ++i;
        }
        if (i == head.size() || head[i] == kEndOfData) return true;
        const std::size_t end = LineEnd(head, i);
        if (head[i] == '#') {
            if (end == head.size()) return true;
            i = end;
            continue;
        }
        // A first field of number characters.
        std::size_t j = i;
        while (j < end && !IsBlank(head[j]) && head[j] != ',' && IsNumberChar(head[j])) ++j;
        if (j == end || IsBlank(head[j]) || head[j] == ',') return true;
        if (head[j] == kEndOfData) return true;
        if (afterHeader) return false;
        // Else a header: two or three names (where the line is whole).
        std::vector<std::string_view> fields;
        for (std::size_t k = i; k < end;) {
            if (head[k] == kEndOfData) return true;
            if (IsBlank(head[k]) || head[k] == ',' || head[k] == ';') {
                ++k;
                continue;
            }
            const std::size_t start = k;
            while (k < end && !IsBlank(head[k]) && head[k] != ',' && head[k] != ';') ++k;
            fields.push_back(head.substr(start, k - start));
        }
        if (end == head.size()) {
            // A header cut by the end of `head`, or a file of one line.
            return fields.size() <= 3 && std::all_of(fields.begin(), fields.end(), IsName) &&
                   (fields.size() >= 2 || head.size() >= kLookBytes);
        }
        if (fields.size() < 2 || fields.size() > 3 || !std::all_of(fields.begin(), fields.end(), IsName)) return false;
        afterHeader = true;
        i = end;
    }
}

TextData ReadTextFile(const RegularFile& file, const std::string& path, const dsp::WorkControl& control,
                      const TextLayout& layout) {
    // The size only scales the progress: a file growing meanwhile is read to
    // its end.
    const double size = file.size > 0 ? static_cast<double>(file.size) : 1.0;
    try {
        TextReaderState reader(path, layout, file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0);
        std::vector<char> block(readBlock);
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
            if (!reader.Feed(block.data(), static_cast<std::size_t>(n))) break;
            // Text without a single data line this far holds none.
            if (!reader.Found() && total >= kSearchLimit) throw ReadError(path + ": no numbers in the file");
            control.Progress(std::min(1.0, static_cast<double>(total) / size));
        }
        return reader.Finish();
    } catch (const std::bad_alloc&) {
        RaiseReadError(path, EnglishErrnoText(ENOMEM));
    }
}

void SetTextReadBlockForTesting(std::size_t bytes) { readBlock = bytes > 0 ? bytes : kReadBlock; }

}  // namespace orl::io
