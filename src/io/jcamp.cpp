#include "io/jcamp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errnotext.h"
#include "io/bruker.h"
#include "io/ioerror.h"
#include "io/physical.h"
#include "io/solvent.h"

namespace orl::io {

namespace {

constexpr std::size_t kTokenMax = 64;  // longest number in a data line
constexpr std::size_t kQuoteMax = 40;  // longest piece of text quoted in a message
constexpr std::size_t kCheckEvery = 4096;  // lines between two looks at the cancel flag
// Fields of a parameter line kept (the last ones), and the columns a table
// may declare.
constexpr std::size_t kMaxFields = 64;
// Labels a block may hold (each kept once, but for those of its tables),
// and how deep blocks may nest (a LINK block holds the others: 2 or 3).
constexpr std::size_t kMaxBlockLabels = 100000;
constexpr std::size_t kMaxBlockDepth = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Text from the file is cut to 40 characters and anything outside printable ASCII becomes '?', so
// that a damaged file cannot fill or garble a message.
std::string Quote(std::string_view s) {
    s = Trim(s);
    std::string q(s.substr(0, kQuoteMax));
    for (char& c : q)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return "'" + q + (s.size() > kQuoteMax ? "...'" : "'");
}

// Upper case without blanks, '-', '_' and '/': "DATA TYPE" == "DATATYPE".
std::string Canonical(std::string_view s) {
    // Labels, data types, symbols and units are compared in this form, so the strings they are
    // compared with must be written in capitals and without the dropped characters: "$SW_h" is
    // looked up as "$SWH". Only ASCII letters are raised, whatever the locale.
    std::string c;
    for (char ch : s) {
        if (IsBlank(ch) || ch == '-' || ch == '_' || ch == '/' || ch == '\r' || ch == '\n')
            continue;
        c += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    return c;
}

// The text before a "$$" comment.
std::string_view StripComment(std::string_view s) {
    const std::size_t at = s.find("$$");
    return at == std::string_view::npos ? s : s.substr(0, at);
}

// A plain decimal number (sign, digits, point, exponent) filling `s`.
std::optional<double> Number(std::string_view s) {
    s = Trim(s);
    // std::from_chars does not accept a leading '+', so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.size() > kTokenMax) return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole token must be used, so "12x" is refused; from_chars also reads "inf" and "nan",
    // which the finite test turns away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The number at the start of a parameter value ("123.88  $$ MHz", "<1H>").
std::optional<double> LeadingNumber(std::string_view s) {
    // The value ends at the first blank or comma, and that piece must be a number as a whole:
    // "<1H>" gives none.
    s = Trim(StripComment(s));
    std::size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]) && s[n] != ',') ++n;
    return Number(s.substr(0, n));
}

// Fields of a table line "a, b, c"; of a longer line only the last
// kMaxFields.
std::vector<std::string_view> Fields(std::string_view s) {
    std::vector<std::string_view> out;
    s = StripComment(s);
    if (const auto commas = static_cast<std::size_t>(std::count(s.begin(), s.end(), ','));
        commas >= kMaxFields)
        for (std::size_t skip = commas - kMaxFields + 1; skip > 0; --skip)
            s.remove_prefix(s.find(',') + 1);
    while (true) {
        const std::size_t comma = s.find(',');
        out.push_back(Trim(s.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return out;
}

struct Line {
    std::string_view text;
    std::size_t number;  // 1-based
};

// The lines of `text` from `begin` to `end` (a line's start), the first
// numbered `number`: "\n", "\r\n" and a lone "\r" end a line.
class LineCursor {
public:
    LineCursor(std::string_view text, std::size_t begin, std::size_t end, std::size_t number)
        : text_(text), pos_(begin), end_(end), next_(number) {}

    bool Next(Line& line) {
        if (pos_ >= end_) return false;
        start_ = pos_;
        std::size_t i = pos_;
        while (i < end_ && text_[i] != '\r' && text_[i] != '\n') ++i;
        line = {text_.substr(pos_, i - pos_), next_++};
        if (i < end_) {
            if (text_[i] == '\r' && i + 1 < end_ && text_[i + 1] == '\n') ++i;
            ++i;
        }
        pos_ = i;
        return true;
    }
    // Where the line last returned starts, and where the next one does.
    std::size_t Start() const { return start_; }
    std::size_t Offset() const { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_, end_, next_, start_ = 0;
};

struct Record {
    std::string label;  // canonical
    std::string_view value;  // the rest of the label's line
    std::size_t line;
    std::size_t dataBegin;  // the offset of the line after the label's
    std::size_t dataEnd;  // the offset of the next label's line (or the end)
};

// The labels of tables, whose order and repeats count; of the others the
// first is kept.
bool IsTableLabel(std::string_view l) {
    for (const char* t : {"NTUPLES", "XYDATA", "PEAKTABLE", "XYPOINTS", "SYMBOL", "VARFORM",
                          "VARDIM", "FACTOR", "FIRST", "LAST", "UNITS", "DATATABLE"})
        if (l == t) return true;
    return false;
}

struct Block {
    std::size_t index = 0;  // in the order of the TITLE labels
    std::vector<Record> records;
    std::unordered_set<std::string> seen;
    // Keeps `r` unless its label is one already kept and not a table's;
    // whether it was kept.
    bool Add(Record&& r) {
        if (!IsTableLabel(r.label) && !seen.insert(r.label).second) return false;
        records.push_back(std::move(r));
        return true;
    }
    const Record* Find(std::string_view label) const {
        for (const Record& r : records)
            if (r.label == label) return &r;
        return nullptr;
    }
    std::optional<double> NumberOf(std::string_view label) const {
        const Record* r = Find(label);
        return r ? LeadingNumber(r->value) : std::nullopt;
    }
    std::string TextOf(std::string_view label) const {
        const Record* r = Find(label);
        return r ? std::string(Trim(StripComment(r->value))) : std::string();
    }
};

// "##LABEL= value": the label and the value, when the line is one.
bool SplitLabel(std::string_view line, std::string& label, std::string_view& value) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (line.substr(i, 2) != "##") return false;
    const std::size_t eq = line.find('=', i + 2);
    // Without '=' the line is no label, and the Reader counts it to the record before it.
    if (eq == std::string_view::npos) return false;
    label = Canonical(line.substr(i + 2, eq - i - 2));
    value = line.substr(eq + 1);
    return true;
}

// ---- data lines ------------------------------------------------------------

enum class Form { kAffn, kAsdf };

// Decodes the data lines of one page (exactly `count` values are allowed)
// into the `part` slots of complex pairs: appended as (value, 0) pairs for
// part 0, into the second slot of the `count` pairs there for part 1.
class PageDecoder {
public:
    PageDecoder(const std::string& name, Form form, std::size_t count, std::vector<double>& out,
                int part, const char* countLabel = "VAR_DIM")
        : name_(name),
          form_(form),
          count_(count),
          out_(out),
          part_(part),
          countLabel_(countLabel) {}

    // A compressed example: in "0A5JT" the abscissa is 0, A5 is the value 15, J adds 1 to give 16,
    // and T (2) repeats that step once to give 17. As the line ends on a difference, the next one,
    // say "3A7", begins with 17 again; that value is compared and not stored.
    void DecodeLine(const Line& line) {
        lineNumber_ = line.number;
        std::string_view s = StripComment(line.text);
        std::size_t i = 0;
        while (i < s.size() && IsSeparator(s[i])) ++i;
        // Returning here leaves lastWasDif_ as it was, so a check value is still due after a blank
        // line.
        if (i == s.size()) return;  // a blank line
        // The abscissa, in plain digits: not needed, the values are evenly spaced.
        const std::size_t xStart = i;
        i = PlainEnd(s, i, Exponent::kSigned);
        if (i == xStart) Fail(Quote(s.substr(xStart)) + " does not start with an abscissa value");
        bool first = true;
        // Taken before the flag is cleared: only the first value of this line can be the repeat of
        // the last value of the line before.
        const bool checkPending = lastWasDif_;
        lastWasDif_ = false;
        while (i < s.size()) {
            const char c = s[i];
            if (IsSeparator(c)) {
                ++i;
                continue;
            }
            std::size_t end;
            if (IsDigit(c) || c == '.' || c == '+' || c == '-') {
                // In compressed data 'e' and 'E' are pseudo-digits (-5 and 5) that begin a new
                // value, so an exponent is read in AFFN only.
                end = PlainEnd(s, i, form_ == Form::kAffn ? Exponent::kAny : Exponent::kNone);
                Absolute(ParseValue(s.substr(i, end - i)), first && checkPending);
            } else if (c == '@' || (c >= 'A' && c <= 'I') || (c >= 'a' && c <= 'i')) {
                end = DigitsEnd(s, i + 1);
                // '@' is 0, 'A' to 'I' are 1 to 9 and 'a' to 'i' are -1 to -9. The letter carries
                // the sign of the whole number, so "b3" is -23.
                const int d = c == '@' ? 0 : c <= 'I' ? c - 'A' + 1 : -(c - 'a' + 1);
                Absolute(Pseudo(d, s.substr(i + 1, end - i - 1)), first && checkPending);
            } else if (c == '%' || (c >= 'J' && c <= 'R') || (c >= 'j' && c <= 'r')) {
                end = DigitsEnd(s, i + 1);
                // The same scheme for differences: '%' is 0, 'J' to 'R' are 1 to 9 and 'j' to 'r'
                // are -1 to -9, so "k5" means 25 less than the value before.
                const int d = c == '%' ? 0 : c <= 'R' ? c - 'J' + 1 : -(c - 'j' + 1);
                Difference(Pseudo(d, s.substr(i + 1, end - i - 1)));
            } else if ((c >= 'S' && c <= 'Z') || c == 's') {
                end = DigitsEnd(s, i + 1);
                // 'S' to 'Z' are 1 to 8, and 's' is 9.
                Duplicate(c == 's' ? 9 : c - 'S' + 1, s.substr(i + 1, end - i - 1));
            } else {
                Fail(Quote(std::string_view(&s[i], 1)) + " is not a character of a data line");
            }
            i = end;
            first = false;
        }
    }

    std::size_t size() const { return done_; }

private:
    enum class Last { kNone, kAbsolute, kDifference };

    static bool IsSeparator(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '\0'; }

    // Where an exponent may follow a plain number: in the values of an AFFN
    // column ("1E5", "1e-5"), after the abscissa only with its sign ("1E-5";
    // "35E02" is the abscissa 35 and the compressed value 502), in compressed
    // values never ("395e9331" is 395 and -59331).
    enum class Exponent { kNone, kSigned, kAny };

    // The end of a plain number from `i`: sign, digits and points, perhaps an
    // exponent.
    static std::size_t PlainEnd(std::string_view s, std::size_t i, Exponent exponent) {
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
        // The bound on i + 1 lets s[j] be read below. If no digit follows, `i` stays on the
        // letter, which is then read as the start of the next token.
        if (exponent != Exponent::kNone && i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            std::size_t j = i + 1;
            const bool sign = s[j] == '+' || s[j] == '-';
            if (sign) ++j;
            if (j < s.size() && IsDigit(s[j]) && (sign || exponent == Exponent::kAny)) {
                while (j < s.size() && IsDigit(s[j])) ++j;
                i = j;
            }
        }
        return i;
    }

    static std::size_t DigitsEnd(std::string_view s, std::size_t i) {
        while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
        return i;
    }

    double ParseValue(std::string_view token) {
        const std::optional<double> v = Number(token);
        if (!v) Fail(Quote(token) + " is not a number");
        return *v;
    }

    // A pseudo-digit `d` (signed) followed by `digits`.
    double Pseudo(int d, std::string_view digits) {
        // The text is put together and parsed as a whole, so a decimal point among the digits
        // works too: 'A' and ".5" give 1.5.
        std::string t;
        if (d < 0) t += '-';
        t += static_cast<char>('0' + std::abs(d));
        if (digits.size() > kTokenMax)
            Fail("a value of more than " + std::to_string(kTokenMax) + " digits");
        t += digits;
        return ParseValue(t);
    }

    void Push(double v) {
        if (done_ >= count_)
            Fail("more values than " + std::string(countLabel_) + " declares (" + std::to_string(count_) + ")");
        if (!std::isfinite(v)) Fail("a value out of range");
        if (part_ == 0) {
            out_.push_back(v);
            out_.push_back(0.0);
        } else {
            out_[2 * done_ + 1] = v;
        }
        ++done_;
    }

    void Absolute(double v, bool isCheck) {
        if (isCheck) {
            // The tolerance is relative, with a floor of 1e-6 for values below 1: a last value of
            // 2000 allows a gap of 0.002. Sums of decimal fractions need not match exactly.
            if (std::fabs(v - last_) > 1e-6 * std::max(1.0, std::fabs(last_)))
                Fail("the check value " + Format(v) + " differs from the last value " +
                     Format(last_) + " of the line before");
        } else {
            Push(v);
        }
        // A check value replaces the running sum, so rounding in the differences does not carry
        // over to the next line.
        last_ = v;
        lastKind_ = Last::kAbsolute;
        lastWasDif_ = false;
    }

    void Difference(double delta) {
        if (lastKind_ == Last::kNone) Fail("a difference comes before any value");
        // The running sum is moved before Push(), which stores it and also refuses one that has
        // become infinite.
        last_ += delta;
        lastDelta_ = delta;
        Push(last_);
        lastKind_ = Last::kDifference;
        // Kept through a Duplicate() that follows, so a line ending in "JT" also asks the next one
        // for a check value.
        lastWasDif_ = true;
    }

    void Duplicate(int d, std::string_view digits) {
        if (lastKind_ == Last::kNone) Fail("a repeat count comes before any value");
        if (digits.size() > 18) Fail("a repeat count of more than 19 digits");
        std::uint64_t n = static_cast<std::uint64_t>(d);
        for (char c : digits) {
            if (c == '.') Fail("a repeat count with a decimal point");
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (n == 0) Fail("a repeat count of 0");
        if (n - 1 > count_ - std::min(count_, done_))
            Fail("more values than " + std::string(countLabel_) + " declares (" + std::to_string(count_) + ")");
        for (std::uint64_t k = 1; k < n; ++k) {
            if (lastKind_ == Last::kDifference) last_ += lastDelta_;
            Push(last_);
        }
        // A repeated difference leaves the line ending in difference form.
    }

    static std::string Format(double v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        RaiseReadError(name_, "line " + std::to_string(lineNumber_) + ": " + what);
    }

    const std::string& name_;
    Form form_;
    std::size_t count_;
    std::vector<double>& out_;
    int part_;
    std::size_t done_ = 0;
    const char* countLabel_;
    // The last value and the last step taken; both carry over from line to line within a page.
    double last_ = 0.0, lastDelta_ = 0.0;
    // Whether last_ was reached by a value or by a step, which decides what Duplicate() repeats.
    Last lastKind_ = Last::kNone;
    bool lastWasDif_ = false;
    std::size_t lineNumber_ = 0;
};

// ---- the reader --------------------------------------------------------------

class Reader {
public:
    Reader(std::string_view text, const std::string& name, const dsp::WorkControl& control)
        : text_(text), name_(name), control_(control) {}

    Acquisition Read() {
        if (text_.substr(0, 3) == "\xef\xbb\xbf") text_.remove_prefix(3);
        control_.Check();
        CollectRecords();
        bool spectrum = false;
        const Block& block = ChooseBlock(spectrum);
        return spectrum ? ReadSpectrumBlock(block) : ReadBlock(block);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { RaiseReadError(name_, what); }

    // Reads the labels line by line. Of the blocks only those the reader
    // may use are kept: the first (the file's, for its JCAMP-DX label), the
    // first FID and the first spectrum; the others are counted.
    void CollectRecords() {
        std::vector<std::shared_ptr<Block>> open;
        std::shared_ptr<Block> lastBlock;  // holds the record whose data runs to the next label
        std::size_t blocks = 0;
        bool any = false;
        LineCursor cursor(text_, 0, text_.size(), 1);
        Line line;
        std::string label;
        std::string_view value;
        for (std::size_t count = 1; cursor.Next(line); ++count) {
            if (count % (16 * kCheckEvery) == 0) control_.Check();
            if (!SplitLabel(line.text, label, value)) {
                if (!any) {
                    const std::string_view t = Trim(line.text);
                    if (!t.empty() && t.substr(0, 2) != "$$")
                        Fail("line " + std::to_string(line.number) +
                             ": text before the first label");
                }
                continue;
            }
            any = true;
            if (lastBlock) lastBlock->records.back().dataEnd = cursor.Start();
            lastBlock.reset();
            const bool title = label == "TITLE";
            if (title) {
                if (open.size() == kMaxBlockDepth)
                    Fail("line " + std::to_string(line.number) + ": blocks nested more than " +
                         std::to_string(kMaxBlockDepth) + " deep");
                open.push_back(std::make_shared<Block>());
                open.back()->index = blocks++;
            } else if (open.empty()) {
                Fail("line " + std::to_string(line.number) +
                     ": a label outside a block (the file does not start with ##TITLE=)");
            }
            const std::shared_ptr<Block> b = open.back();
            if (b->records.size() == kMaxBlockLabels)
                Fail("line " + std::to_string(line.number) + ": the block holds more than " +
                     std::to_string(kMaxBlockLabels) + " labels");
            const bool end = label == "END";
            if (b->Add({std::move(label), value, line.number, cursor.Offset(), text_.size()}))
                lastBlock = b;
            if (end) {
                Classify(b);
                open.pop_back();
            }
        }
        if (!any) Fail("no JCAMP-DX labels in the file");
        // Blocks the file leaves open.
        for (const std::shared_ptr<Block>& b : open) Classify(b);
    }

    // Counts the block `b` and keeps it when the reader may use it.
    void Classify(const std::shared_ptr<Block>& b) {
        if (b->index == 0) first_ = b;
        const std::string type = Canonical(StripComment(b->TextOf("DATATYPE")));
        const std::optional<double> numdim = b->NumberOf("NUMDIM");
        const bool many = numdim && *numdim > 1;
        if (type == "NMRFID" && !many) {
            if (!fid_ || b->index < fid_->index) fid_ = b;
            ++fids_;
        } else if (type == "NMRSPECTRUM" && !many) {
            if (!spectrum_ || b->index < spectrum_->index) spectrum_ = b;
            ++spectra_;
        } else if (type.find("NMRFID") != std::string::npos) {
            ndFid_ = true;
        } else if (type.find("NMRSPECTRUM") != std::string::npos) {
            ndSpectrum_ = true;
        } else if (type != "LINK" && !type.empty() && b->index < otherIndex_) {
            other_ = b->TextOf("DATATYPE");
            otherIndex_ = b->index;
        }
    }

    // `b`, when its ##END= is there: a block that runs to the end of the
    // file without one was cut short, and its last page would be read as if
    // it were whole.
    const Block& Closed(const Block& b) const {
        if (!b.Find("END"))
            Fail("the file ends inside the data block (no ##END=): the file is cut short");
        return b;
    }

    // The FID block, else the first 1D spectrum block (`spectrum` set).
    const Block& ChooseBlock(bool& spectrum) {
        if (fid_) {
            if (fids_ > 1)
                warnings_.push_back("The file holds " + std::to_string(fids_) +
                                    " NMR FID blocks; the first is read.");
            return Closed(*fid_);
        }
        if (spectrum_) {
            if (spectra_ > 1)
                warnings_.push_back("The file holds " + std::to_string(spectra_) +
                                    " NMR spectrum blocks; the first is read.");
            spectrum = true;
            return Closed(*spectrum_);
        }
        if (ndFid_)
            Fail(
                "the file holds a 2D or multidimensional NMR FID, which this program does not "
                "read");
        if (ndSpectrum_)
            Fail(
                "the file holds a 2D or multidimensional NMR spectrum, which this program does "
                "not read");
        if (!other_.empty())
            Fail("the data type " + Quote(other_) + " is not an NMR FID or spectrum");
        Fail("the file declares no data type (##DATA TYPE=)");
    }

    // The columns of the NTUPLES table.
    struct Table {
        // Parallel lists: entry i of each describes the column symbols[i]. A list may be shorter
        // than the others, so the views are read through At() and the forms through FormOf().
        std::vector<std::string> symbols, forms;
        std::vector<std::string_view> dims, factors, firsts, lasts, units;
        int Column(std::string_view symbol) const {
            for (std::size_t i = 0; i < symbols.size(); ++i)
                if (symbols[i] == symbol) return static_cast<int>(i);
            return -1;
        }
    };

    // Gives an empty view for a column that does not exist (-1) or a list that is too short; the
    // callers treat it as not given.
    static std::string_view At(const std::vector<std::string_view>& v, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)]
                                                                : std::string_view();
    }

    // The labels with a '$' are the vendor's own and optional, so an absent one raises nothing.
    void CheckBruker(const Block& b) {
        if (const auto parmode = b.NumberOf("$PARMODE"); parmode && *parmode >= 1)
            Fail("the data set is 2D or pseudo-2D (PARMODE " + b.TextOf("$PARMODE") +
                 "), which this program does not read");
        if (const auto fntype = b.NumberOf("$FNTYPE"); fntype && *fntype == 2)
            Fail("the data set is non-uniformly sampled, which this program does not read");
        if (const auto aqmod = b.NumberOf("$AQMOD"); aqmod && (*aqmod == 0 || *aqmod == 2))
            Fail("the data set was acquired real-only (AQ_mod " + b.TextOf("$AQMOD") +
                 "), which this program does not read");
    }

    // The block's NTUPLES table (columns and pages) and its XYDATA record;
    // `kind` ("FID", "spectrum") names the pages in messages. Whether there
    // is a table.
    struct Tables {
        Table t;
        bool inTable = false;
        const Record* realPage = nullptr;
        const Record* imagPage = nullptr;
        const Record* xy = nullptr;  // XYDATA, PEAK TABLE or XYPOINTS
    };

    Tables CollectTables(const Block& b, const char* kind) {
        Tables out;
        Table& t = out.t;
        bool& inTable = out.inTable;
        const Record*& realPage = out.realPage;
        const Record*& imagPage = out.imagPage;
        for (const Record& record : b.records) {
            const Record* r = &record;
            const std::string& l = r->label;
            if (l == "NTUPLES") {
                if (inTable)
                    Fail("line " + std::to_string(r->line) +
                         ": a second NTUPLES table in the block");
                inTable = true;
            } else if (l == "XYDATA" || l == "PEAKTABLE" || l == "XYPOINTS") {
                if (out.xy)
                    Fail("line " + std::to_string(r->line) + ": a second " + l +
                         " table in the block");
                out.xy = r;
            }
            if (!inTable) continue;
            if (std::count(r->value.begin(), r->value.end(), ',') >=
                    static_cast<std::ptrdiff_t>(kMaxFields) &&
                l != "DATATABLE" && l != "NTUPLES")
                Fail("line " + std::to_string(r->line) + ": the table declares more than " +
                     std::to_string(kMaxFields) + " columns");
            if (l == "SYMBOL") {
                for (std::string_view f : Fields(r->value)) t.symbols.push_back(Canonical(f));
            } else if (l == "VARFORM") {
                for (std::string_view f : Fields(r->value)) t.forms.push_back(Canonical(f));
            } else if (l == "VARDIM") {
                t.dims = Fields(r->value);
            } else if (l == "FACTOR") {
                t.factors = Fields(r->value);
            } else if (l == "FIRST") {
                t.firsts = Fields(r->value);
            } else if (l == "LAST") {
                t.lasts = Fields(r->value);
            } else if (l == "UNITS") {
                t.units = Fields(r->value);
            } else if (l == "DATATABLE") {
                const std::string v = Canonical(StripComment(r->value));
                const Record** page = nullptr;
                if (v.rfind("(X++(R..R))", 0) == 0)
                    page = &realPage;
                else if (v.rfind("(X++(I..I))", 0) == 0)
                    page = &imagPage;
                else
                    Fail("line " + std::to_string(r->line) + ": the data table " + Quote(r->value) +
                         " is not a real or imaginary " + kind + " page");
                if (*page)
                    Fail("the block holds more than one " +
                         std::string(page == &realPage ? "real" : "imaginary") +
                         " page, as a 2D data set does, which this program does not read");
                *page = r;
            }
        }
        return out;
    }

    Acquisition ReadBlock(const Block& b) {
        CheckBruker(b);
        const Tables tables = CollectTables(b, "FID");
        if (tables.xy)
            Fail("the FID block holds a " + tables.xy->label +
                 " table, not the real and imaginary pages this program reads");
        const Table& t = tables.t;
        const bool inTable = tables.inTable;
        const Record* realPage = tables.realPage;
        const Record* imagPage = tables.imagPage;
        if (!inTable) Fail("the FID block has no ##NTUPLES= table");
        const int xc = t.Column("X"), rc = t.Column("R"), ic = t.Column("I");
        if (rc < 0 || !realPage) Fail("the FID block has no real page (symbol R)");
        if (ic < 0 || !imagPage)
            Fail(
                "the FID block has no imaginary page (symbol I): a real-only FID, which this "
                "program does not read");

        // Sizes, before anything is allocated.
        const std::optional<double> dimR = Number(At(t.dims, rc)), dimI = Number(At(t.dims, ic));
        if (!dimR || !dimI)
            Fail("VAR_DIM does not give the number of points of the real and imaginary columns");
        if (*dimR != *dimI)
            Fail("VAR_DIM declares " + Quote(At(t.dims, rc)) + " real and " +
                 Quote(At(t.dims, ic)) + " imaginary points");
        if (!(*dimR >= 1) || *dimR != std::floor(*dimR))
            Fail("VAR_DIM " + Quote(At(t.dims, rc)) + " is not a number of points");
        if (*dimR > static_cast<double>(text_.size()))
            Fail("VAR_DIM declares " + std::string(At(t.dims, rc)) +
                 " points, more than a file of " + std::to_string(text_.size()) +
                 " bytes can hold");
        const std::size_t n = static_cast<std::size_t>(*dimR);

        double factorR = ColumnNumber(t.factors, rc, "FACTOR", 1.0);
        double factorI = ColumnNumber(t.factors, ic, "FACTOR", 1.0);
        // A Bruker export holds the fid's stored integers; the instrument's
        // scale is theirs times 2^NC, as the binary fid is read.
        const std::optional<double> nc = b.NumberOf("$NC");
        const std::optional<double> dtypa = b.NumberOf("$DTYPA");
        if (nc && *nc == std::trunc(*nc) && std::fabs(*nc) <= 64 && (!dtypa || *dtypa == 0)) {
            factorR = std::ldexp(factorR, static_cast<int>(*nc));
            factorI = std::ldexp(factorI, static_cast<int>(*nc));
        }

        Acquisition a;
        a.sourcePath = name_;
        a.formatName = kJcampName;
        a.layout = dsp::FidLayout::kComplexPairs;
        DecodePage(*realPage, FormOf(t, rc), n, "real", a.values, 0);
        DecodePage(*imagPage, FormOf(t, ic), n, "imaginary", a.values, 1);
        for (std::size_t k = 0; k < n; ++k) {
            a.values[2 * k] *= factorR;
            a.values[2 * k + 1] *= factorI;
            if (!std::isfinite(a.values[2 * k]) || !std::isfinite(a.values[2 * k + 1]))
                Fail("a value times its FACTOR is out of range");
        }
        control_.Progress(1.0);

        // Parameters.
        a.title = std::string(Trim(b.TextOf("TITLE")));
        const std::optional<double> swh =
            Positive(b, "$SWH", Quantity::kSpectralWidthHz, "##$SW_h");
        if (swh) {
            a.dwellSeconds = 1.0 / *swh;
        } else if (xc >= 0 && n > 1) {
            const std::optional<double> first = Number(At(t.firsts, xc)),
                                        last = Number(At(t.lasts, xc));
            const std::string unit = Canonical(At(t.units, xc));
            if (first && last && *last > *first && (unit.empty() || unit == "SECONDS")) {
                a.dwellSeconds = (*last - *first) / static_cast<double>(n - 1);
                CheckPhysical(Quantity::kSpectralWidthHz, 1.0 / a.dwellSeconds, name_,
                              "the spectral width from the time axis (1 / the step of FIRST to LAST)");
            }
        }
        if (a.dwellSeconds <= 0 || !std::isfinite(a.dwellSeconds)) {
            a.dwellSeconds = 0;
            a.warnings.push_back("The file gives no dwell time ($SW_h or the time axis).");
        }
        std::optional<double> mhz =
            Positive(b, ".OBSERVEFREQUENCY", Quantity::kFrequencyMHz, "##.OBSERVE FREQUENCY");
        if (!mhz) mhz = Positive(b, "$SFO1", Quantity::kFrequencyMHz, "##$SFO1");
        if (mhz) a.spectrometerMHz = *mhz;

        a.nucleus = Nucleus(b);
        a.solvent = Solvent(b);

        GroupDelay(b, a);
        CarrierPpm(b, a, n);
        Stored(b, a);
        for (std::string& w : warnings_) a.warnings.push_back(std::move(w));
        return a;
    }

    // ##.SOLVENT NAME=, else ##$SOLVENT= (Bruker's "<CDCl3>").
    static std::string Solvent(const Block& b) {
        std::string solvent = b.TextOf(".SOLVENTNAME");
        if (Trim(solvent).empty()) solvent = b.TextOf("$SOLVENT");
        return SolventName(solvent);
    }

    static std::string Nucleus(const Block& b) {
        std::string nucleus = b.TextOf(".OBSERVENUCLEUS");
        if (nucleus.empty()) nucleus = b.TextOf("$NUC1");
        // "^1H" and "<1H>" both become "1H".
        nucleus.erase(
            std::remove_if(nucleus.begin(), nucleus.end(),
                           [](char c) { return c == '^' || c == '<' || c == '>' || IsBlank(c); }),
            nucleus.end());
        return nucleus;
    }

    // The vendor's processing from its $-labels, in this program's terms:
    // $WDW 1 exponential ($LB), 2 Gaussian ($LB, $GB), 0 none; $SI the
    // transform size; phases ph0 = -$PHC0 - $PHC1/2, ph1 = $PHC1 (pivot
    // 0 Hz, the group delay removed apart).
    void Stored(const Block& b, Acquisition& a) {
        const auto wdw = b.NumberOf("$WDW"), lb = b.NumberOf("$LB"), gb = b.NumberOf("$GB");
        const auto si = b.NumberOf("$SI"), phc0 = b.NumberOf("$PHC0"), phc1 = b.NumberOf("$PHC1");
        // $GB is not asked for here, since alone it selects no window.
        if (!wdw && !lb && !si && !phc0 && !phc1) return;
        StoredProcessing stored;
        // As the Bruker procs are read: no offset removal, the transform
        // size SI.
        stored.params.removeDcOffset = false;
        if (si && *si >= 1 && *si <= 0x1p40 && *si == std::floor(*si)) {
            const auto n = static_cast<std::size_t>(*si);
            // n & (n - 1) is 0 only for powers of two: 65536 is taken, while 49152 leaves the
            // default size.
            if ((n & (n - 1)) == 0) stored.params.transformSize = n;
        }
        // Without $WDW, a given $LB implies an exponential window.
        const double w = wdw.value_or(lb ? 1.0 : 0.0);
        if (w == 1.0 || w == 2.0) {
            stored.params.window = w == 1.0 ? dsp::WindowKind::kExponential : dsp::WindowKind::kGaussian;
            stored.params.lineBroadeningHz = lb.value_or(0.0);
            if (w == 2.0) stored.params.gaussianFraction = std::clamp(gb.value_or(0.0), 0.0, 1.0);
        } else if (w != 0.0) {
            a.warnings.push_back("The file's window function ($WDW " + b.TextOf("$WDW") +
                                 ") is not one this program applies; none is taken.");
        }
        const double p0 = phc0.value_or(0.0), p1 = phc1.value_or(0.0);
        // For example, $PHC0 = 30 and $PHC1 = -20 give zeroDeg = -30 + 10 = -20 and firstDeg =
        // -20.
        stored.phase.zeroDeg = -p0 - p1 / 2.0;
        stored.phase.firstDeg = p1;
        if (!std::isfinite(stored.phase.zeroDeg) || !std::isfinite(stored.params.lineBroadeningHz))
            return;
        a.stored = stored;
    }

    // A 1D spectrum: an XYDATA table (X++(Y..Y)), real values only, or an
    // NTUPLES table with a real page and perhaps an imaginary one. The X axis
    // is FIRST(X) to LAST(X) in even steps over the points; the per-line X
    // values and DELTAX are not used.
    Acquisition ReadSpectrumBlock(const Block& b) {
        const Tables tables = CollectTables(b, "spectrum");
        std::size_t n = 0;
        double first = 0, last = 0, factorR = 1, factorI = 1;
        std::string units;
        const Record* realPage = nullptr;
        const Record* imagPage = nullptr;
        Form formR = Form::kAsdf, formI = Form::kAsdf;
        if (tables.inTable) {
            const Table& t = tables.t;
            const int xc = t.Column("X"), rc = t.Column("R"), ic = t.Column("I");
            if (xc < 0) Fail("the spectrum's table has no X column");
            if (rc < 0 || !tables.realPage) Fail("the spectrum block has no real page (symbol R)");
            realPage = tables.realPage;
            if (ic >= 0 && tables.imagPage) imagPage = tables.imagPage;
            n = PointCount(At(t.dims, rc), "VAR_DIM");
            if (imagPage && Number(At(t.dims, ic)) != Number(At(t.dims, rc)))
                Fail("VAR_DIM declares " + Quote(At(t.dims, rc)) + " real and " +
                     Quote(At(t.dims, ic)) + " imaginary points");
            first = AxisEnd(At(t.firsts, xc), "FIRST");
            last = AxisEnd(At(t.lasts, xc), "LAST");
            units = Canonical(At(t.units, xc));
            factorR = ColumnNumber(t.factors, rc, "FACTOR", 1.0);
            if (imagPage) factorI = ColumnNumber(t.factors, ic, "FACTOR", 1.0);
            formR = FormOf(t, rc);
            formI = imagPage ? FormOf(t, ic) : formR;
        } else if (tables.xy && tables.xy->label == "XYDATA") {
            const Record& xy = *tables.xy;
            if (Canonical(StripComment(xy.value)).rfind("(X++(Y..Y))", 0) != 0)
                Fail("line " + std::to_string(xy.line) + ": the table " + Quote(xy.value) +
                     " is not an (X++(Y..Y)) table");
            realPage = &xy;
            n = PointCount(b.TextOf("NPOINTS"), "NPOINTS");
            first = AxisEnd(b.TextOf("FIRSTX"), "FIRSTX");
            last = AxisEnd(b.TextOf("LASTX"), "LASTX");
            units = Canonical(b.TextOf("XUNITS"));
            const std::string yf = b.TextOf("YFACTOR");
            if (!yf.empty()) {
                const std::optional<double> f = LeadingNumber(yf);
                if (!f) Fail("YFACTOR " + Quote(yf) + " is not a number");
                factorR = *f;
            }
            formR = LooksCompressed(xy) ? Form::kAsdf : Form::kAffn;
        } else if (tables.xy) {
            Fail("the spectrum block holds a " + tables.xy->label +
                 " table, not the spectrum's values this program reads");
        } else {
            Fail("the spectrum block has no ##XYDATA= or ##NTUPLES= table");
        }
        if (n < 2) Fail("the spectrum has fewer than 2 points, which give no frequency axis");
        if (first == last) Fail("the first and last X values are equal: no frequency axis");

        Acquisition a;
        a.sourcePath = name_;
        a.formatName = kJcampName;
        a.domain = DataDomain::kFrequency;
        a.layout = dsp::FidLayout::kComplexPairs;
        a.title = std::string(Trim(b.TextOf("TITLE")));
        a.nucleus = Nucleus(b);
        a.solvent = Solvent(b);
        SpectrumAxis(b, first, last, units, n, a);

        const char* countLabel = tables.inTable ? "VAR_DIM" : "NPOINTS";
        DecodePage(*realPage, formR, n, "real", a.values, 0, countLabel);
        if (imagPage) DecodePage(*imagPage, formI, n, "imaginary", a.values, 1, countLabel);
        // From the lowest frequency to the highest. Bruker's software writes
        // minus the imaginary part (as its 1i file holds it).
        const bool descending = last < first;
        if (imagPage && WrittenByBruker(b)) factorI = -factorI;
        if (descending)
            for (std::size_t k = 0; k < n / 2; ++k) {
                std::swap(a.values[2 * k], a.values[2 * (n - 1 - k)]);
                std::swap(a.values[2 * k + 1], a.values[2 * (n - 1 - k) + 1]);
            }
        for (std::size_t k = 0; k < n; ++k) {
            a.values[2 * k] *= factorR;
            a.values[2 * k + 1] = imagPage ? a.values[2 * k + 1] * factorI + 0.0 : 0.0;
            if (!std::isfinite(a.values[2 * k]) || !std::isfinite(a.values[2 * k + 1]))
                Fail("a value times its factor is out of range");
        }
        if (!imagPage)
            a.warnings.push_back(
                "The file holds the real part of the spectrum only; the imaginary part is taken "
                "as 0, so the phase cannot be changed.");
        control_.Progress(1.0);
        Stored(b, a);
        for (std::string& w : warnings_) a.warnings.push_back(std::move(w));
        return a;
    }

    // Whether the writer names itself Bruker in the JCAMP-DX version label
    // ("6.0 $$ Bruker NMR JCAMP-DX V2.0") of the block or of the file.
    bool WrittenByBruker(const Block& b) const {
        const Record* r = b.Find("JCAMPDX");
        if (!r && first_) r = first_->Find("JCAMPDX");
        if (!r) return false;
        std::string v(r->value);
        for (char& c : v)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return v.find("bruker") != std::string::npos;
    }

    // A declared number of points, checked against the file's size before
    // anything is allocated.
    std::size_t PointCount(std::string_view text, const char* what) {
        const std::optional<double> v = LeadingNumber(text);
        if (!v) Fail(std::string(what) + " does not give the number of points");
        if (!(*v >= 1) || *v != std::floor(*v))
            Fail(std::string(what) + " " + Quote(text) + " is not a number of points");
        if (*v > static_cast<double>(text_.size()))
            Fail(std::string(what) + " declares " + std::string(Trim(StripComment(text))) +
                 " points, more than a file of " + std::to_string(text_.size()) +
                 " bytes can hold");
        return static_cast<std::size_t>(*v);
    }

    double AxisEnd(std::string_view text, const char* what) {
        const std::optional<double> v = LeadingNumber(text);
        if (!v) Fail("the spectrum's " + std::string(what) + " " + Quote(text) + " is not a number");
        return *v;
    }

    // Whether the data lines of a table use the compressed forms (any
    // pseudo-digit but 'e'/'E', which AFFN uses for exponents).
    bool LooksCompressed(const Record& r) const {
        LineCursor cursor(text_, r.dataBegin, r.dataEnd, r.line + 1);
        for (Line line; cursor.Next(line);)
            for (const char c : StripComment(line.text))
                if (c == '@' || c == '%' || (c >= 'A' && c <= 'Z' && c != 'E') ||
                    (c >= 'a' && c <= 's' && c != 'e'))
                    return true;
        return false;
    }

    // Dwell, spectrometer frequency and the carrier's ppm of a spectrum whose
    // file-order points run from `first` to `last` (in `units`).
    //
    // MHz: $SF (the frequency of 0 ppm) when given, else .OBSERVE FREQUENCY,
    // else $SFO1. X in PPM is the shift itself. X in HZ is placed by $OFFSET
    // (the ppm of the highest-frequency point, as Bruker writes it), else by
    // .SHIFT REFERENCE (a point number counted in file order, and its ppm),
    // else it is taken as Hz from 0 ppm.
    void SpectrumAxis(const Block& b, double first, double last, const std::string& units,
                      std::size_t n, Acquisition& a) {
        // The divisor of the ppm axis: the frequency of 0 ppm ($SF), else the
        // observed one. The carrier: the observed frequency, else $SF.
        const std::optional<double> sf = Positive(b, "$SF", Quantity::kFrequencyMHz, "##$SF");
        std::optional<double> observed =
            Positive(b, ".OBSERVEFREQUENCY", Quantity::kFrequencyMHz, "##.OBSERVE FREQUENCY");
        if (!observed) observed = Positive(b, "$SFO1", Quantity::kFrequencyMHz, "##$SFO1");
        const std::optional<double> mhz = sf ? sf : observed;
        const double steps = static_cast<double>(n - 1);
        const double low = std::min(first, last);
        const double step = std::fabs(last - first) / steps;  // in the X units
        double stepHz = 0;
        std::optional<double> lowPpm;
        if (units == "PPM") {
            if (!mhz)
                Fail("the X axis is in ppm, but the file gives no spectrometer frequency "
                     "(.OBSERVE FREQUENCY)");
            stepHz = step * *mhz;
            lowPpm = low;
        } else if (units == "HZ") {
            stepHz = step;
            if (mhz) {
                const Record* shift = b.Find(".SHIFTREFERENCE");
                std::vector<std::string_view> f;
                if (shift) f = Fields(shift->value);
                const auto offset = b.NumberOf("$OFFSET");
                if (offset) {
                    lowPpm = *offset - (std::max(first, last) - low) / *mhz;
                } else if (f.size() >= 2 && Number(f[f.size() - 2]) && Number(f.back())) {
                    const double point = *Number(f[f.size() - 2]);  // 1: the first in the file
                    const double x = first + (point - 1.0) * (last - first) / steps;
                    lowPpm = *Number(f.back()) - (x - low) / *mhz;
                } else {
                    lowPpm = low / *mhz;
                }
            }
        } else if (units.empty()) {
            Fail("the spectrum does not give the units of its X axis (Hz or ppm)");
        } else {
            Fail("the spectrum's X units " + Quote(units) + " are not Hz or ppm");
        }
        const double sw = stepHz * static_cast<double>(n);
        if (!(sw > 0) || !std::isfinite(sw) || !std::isfinite(1.0 / sw))
            Fail("the spectrum's X axis gives no spectral width");
        a.dwellSeconds =
            1.0 / CheckPhysical(Quantity::kSpectralWidthHz, sw, name_,
                                "the spectral width from FIRSTX, LASTX and the points");
        if (mhz) {
            a.referenceMHz = *mhz;
            a.spectrometerMHz = observed.value_or(*mhz);
        }
        if (lowPpm && mhz) {
            // Bin N/2 (rounded down) is the carrier, 0 Hz.
            a.carrierPpm = CheckPhysical(
                Quantity::kShiftPpm, *lowPpm + static_cast<double>(n / 2) * stepHz / *mhz, name_,
                "the shift of the spectrum's middle from its X axis");
        }
    }

    // A positive number of `label` within the range of `q` (a value out of
    // it raises ReadError naming `shown`); nullopt when absent, not a number
    // or not positive.
    std::optional<double> Positive(const Block& b, std::string_view label, Quantity q,
                                   const char* shown) const {
        const std::optional<double> v = b.NumberOf(label);
        if (!(v > 0.0)) return std::nullopt;
        return CheckPhysical(q, *v, name_, shown);
    }

    double ColumnNumber(const std::vector<std::string_view>& v, int col, const char* what,
                        double fallback) {
        const std::string_view f = At(v, col);
        // A column left blank takes the fallback; text that is not a number raises.
        if (f.empty()) return fallback;
        const std::optional<double> x = Number(f);
        if (!x) Fail(std::string(what) + " " + Quote(f) + " is not a number");
        return *x;
    }

    static Form FormOf(const Table& t, int col) {
        const auto i = static_cast<std::size_t>(col);
        // Any form but AFFN, and a missing one, is read as compressed; that form also takes plain
        // numbers, but no exponents.
        return i < t.forms.size() && t.forms[i] == "AFFN" ? Form::kAffn : Form::kAsdf;
    }

    // Decodes the page into the `part` slots of `values` (see PageDecoder).
    void DecodePage(const Record& page, Form form, std::size_t n, const char* which,
                    std::vector<double>& values, int part, const char* countLabel = "VAR_DIM") {
        if (part == 0) {
            // No more pairs than the page has characters, unless it repeats
            // values (DUP): then they grow as they are read.
            try {
                values.reserve(2 * std::min(n, page.dataEnd - page.dataBegin + 1));
            } catch (const std::bad_alloc&) {
                Fail("out of memory");
            }
        }
        PageDecoder decoder(name_, form, n, values, part, countLabel);
        LineCursor cursor(text_, page.dataBegin, page.dataEnd, page.line + 1);
        Line line;
        for (std::size_t i = 0; cursor.Next(line); ++i) {
            if (i % kCheckEvery == 0) {
                control_.Check();
                control_.Progress(0.95 * static_cast<double>(cursor.Start()) /
                                  static_cast<double>(text_.size()));
            }
            decoder.DecodeLine(line);
        }
        if (decoder.size() != n)
            Fail("the " + std::string(which) + " page holds " + std::to_string(decoder.size()) +
                 " values, not the " + std::to_string(n) + " that " + countLabel + " declares");
    }

    void GroupDelay(const Block& b, Acquisition& a) {
        const auto digmod = b.NumberOf("$DIGMOD");
        const auto grpdly = b.NumberOf("$GRPDLY");
        const auto dspfvs = b.NumberOf("$DSPFVS");
        const auto decim = b.NumberOf("$DECIM");
        a.groupDelayPoints = BrukerGroupDelay(digmod, grpdly, dspfvs, decim);
        if (a.groupDelayPoints)
            CheckPhysical(Quantity::kGroupDelayPoints, *a.groupDelayPoints, name_,
                          "the group delay (##$GRPDLY)");
        if (!a.groupDelayPoints && (digmod || grpdly || dspfvs || decim))
            a.warnings.push_back(
                "The digital filter's group delay is unknown (no GRPDLY, no known DSPFVS and "
                "DECIM).");
    }

    // The carrier's shift and the frequency of 0 ppm: $SF is that frequency
    // (the carrier then (observed - SF) / SF from it, or $OFFSET at the
    // spectrum's high end); else a point of known shift (.SHIFT REFERENCE)
    // gives it.
    void CarrierPpm(const Block& b, Acquisition& a, std::size_t n) {
        const auto sf = Positive(b, "$SF", Quantity::kFrequencyMHz, "##$SF");
        if (sf && a.spectrometerMHz > 0) {
            a.referenceMHz = *sf;
            a.carrierPpm =
                CheckPhysical(Quantity::kShiftPpm, (a.spectrometerMHz - *sf) * 1e6 / *sf, name_,
                              "the carrier's shift from ##.OBSERVE FREQUENCY and ##$SF");
            return;
        }
        const auto offset = b.NumberOf("$OFFSET");
        if (sf && offset && a.dwellSeconds > 0) {
            a.referenceMHz = *sf;
            a.carrierPpm = CheckPhysical(
                Quantity::kShiftPpm, *offset - 1.0 / (2.0 * a.dwellSeconds * *sf), name_,
                "the carrier's shift from ##$OFFSET, ##$SF and the spectral width");
            return;
        }
        // ".SHIFT REFERENCE= INTERNAL, solvent, point, ppm": point 1 at +SW/2.
        const Record* r = b.Find(".SHIFTREFERENCE");
        if (!r || a.spectrometerMHz <= 0 || a.dwellSeconds <= 0) return;
        const std::vector<std::string_view> f = Fields(r->value);
        if (f.size() < 2) return;
        const auto point = Number(f[f.size() - 2]), ppm = Number(f.back());
        if (!point || !ppm) return;
        CheckPhysical(Quantity::kShiftPpm, *ppm, name_, "the shift of ##.SHIFT REFERENCE");
        const double sw = 1.0 / a.dwellSeconds;
        const double hz = sw / 2.0 - (*point - 1.0) * sw / static_cast<double>(n);
        // That point, hz from the carrier, lies ppm from 0 ppm: the frequency
        // of 0 ppm is its own over (1 + ppm 1e-6).
        const double reference = (a.spectrometerMHz + hz * 1e-6) / (1.0 + *ppm * 1e-6);
        a.referenceMHz = CheckPhysical(Quantity::kFrequencyMHz, reference, name_,
                                       "the frequency of 0 ppm from ##.SHIFT REFERENCE");
        a.carrierPpm =
            CheckPhysical(Quantity::kShiftPpm, (a.spectrometerMHz - reference) * 1e6 / reference,
                          name_, "the carrier's shift from ##.SHIFT REFERENCE");
    }

    std::string_view text_;
    const std::string& name_;
    const dsp::WorkControl& control_;
    // The blocks kept (see CollectRecords) and what is known of the others.
    std::shared_ptr<Block> first_, fid_, spectrum_;
    std::size_t fids_ = 0, spectra_ = 0;
    bool ndFid_ = false, ndSpectrum_ = false;
    std::string other_;
    std::size_t otherIndex_ = static_cast<std::size_t>(-1);
    std::vector<std::string> warnings_;
};

}  // namespace

bool LooksLikeJcamp(std::string_view head) {
    if (head.substr(0, 3) == "\xef\xbb\xbf") head.remove_prefix(3);
    // The first line that is neither blank nor a "$$" comment decides. A head with nothing else in
    // it gives false.
    while (!head.empty()) {
        const std::size_t eol = head.find_first_of("\r\n");
        const std::string_view line = head.substr(0, eol);
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::string_view rest = line.substr(i);
        if (rest.empty() || rest.substr(0, 2) == "$$") {
            if (eol == std::string_view::npos) return false;
            // Of a CR LF only the CR goes here; the LF then makes an empty line, which is skipped.
            head.remove_prefix(eol + 1);
            continue;
        }
        std::string label;
        std::string_view value;
        return SplitLabel(line, label, value) && !label.empty();
    }
    return false;
}

Acquisition ParseJcampText(std::string_view text, const std::string& name,
                           const dsp::WorkControl& control) {
    try {
        return Reader(text, name, control).Read();
    } catch (const std::bad_alloc&) {
        // Catches what DecodePage() does not, such as the lists of lines and records or the
        // interleaved values.
        RaiseReadError(name, "out of memory");
    }
}

Acquisition ReadJcampFile(const RegularFile& file, const std::string& path,
                          const dsp::WorkControl& control) {
    // Tested before the buffer is made, so its size is bounded by kJcampMaxBytes.
    if (file.size > kJcampMaxBytes)
        RaiseReadError(path, "the file is larger than " + std::to_string(kJcampMaxBytes >> 20) +
                                 " MiB, more than a JCAMP-DX FID this program reads");
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(file.size));
    } catch (const std::bad_alloc&) {
        RaiseReadError(path, "out of memory");
    }
    std::size_t got = 0;
    // pread may return less than asked, so the loop goes on from `got` until the buffer is full.
    while (got < text.size()) {
        const ssize_t r =
            ::pread(file.fd.get(), text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            RaiseReadError(path, EnglishErrnoText(errno == EAGAIN ? EIO : errno));
        }
        if (r == 0) break;  // the file shrank: read what is there
        got += static_cast<std::size_t>(r);
        control.Check();
    }
    // Cuts off the part that was not filled when the file turned out shorter than its size said.
    text.resize(got);
    return ParseJcampText(text, path, control);
}

Acquisition ReadJcampFile(const std::string& path) {
    // The temporary file object lives until the whole call is done, so it is still there while the
    // text is read from it.
    return ReadJcampFile(OpenDataFile(path), path, dsp::WorkControl());
}

}  // namespace orl::io
