// Fuzzes the text reader. The input bytes are the text; a small reference
// reader, written from the line rules in io/textreader.h, gives the expected
// outcome: the values (compared exactly), the layout found, the dwell time of
// a t column, or the message. Each input is read with the separator found,
// and with one separator given (chosen by the input's size).
//
// Checked: only io::ReadError escapes the reader; its outcome equals the
// reference's; Open on a file of the same bytes gives the same outcome, or
// says that no format reads the file, and only when the first bytes show no
// numbers and no header (which the reader refuses too).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "io/ioerror.h"
#include "io/jcamp.h"
#include "io/jeol.h"
#include "io/open.h"
#include "io/textreader.h"
#include "io/zipfile.h"

namespace {

using orl::io::TextSeparator;

// Leads each message of the reference, and is passed to ParseText so both sides agree on it. The
// Open check at the end cuts strlen(kName) characters off and puts the path there.
constexpr char kName[] = "fuzz.txt";

// ---- reference reader ----------------------------------------------------

struct RefResult {
    // Two numbers per data line, re then im; a t column is checked and measured but not stored
    // here.
    std::vector<double> values;
    std::string error;  // empty: the rest stands
    // 0 until a header or the first data line fixes it at 2 or 3; later lines must match it.
    int columns = 0;
    std::vector<std::string> names;
    TextSeparator separator = TextSeparator::kWhitespace;
    bool decimalComma = false;
    // Mean step of the t column in the column's own unit; stays 0 with two columns or fewer than
    // two times.
    double dwell = 0.0;
    std::size_t warnings = 0;
};

// Control bytes, NUL included, count as blanks. The cast keeps bytes from 0x80 up from turning
// negative, which would make them blanks too where char is signed.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20 && c != '\r' && c != '\n'; }

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Quotes a field the way the messages show it: the first 40 bytes, control bytes as hex, so a tab
// becomes \x09. The cut counts bytes of the field, not of the escaped text, and "..." marks a
// longer one.
std::string Quote(const std::string& f) {
    std::string q = "'";
    for (const char c : f.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", u);
        q += u < 0x20 || u == 0x7f ? std::string(hex) : std::string(1, c);
    }
    return q + (f.size() > 40 ? "...'" : "'");
}

bool Letter(char c) { return static_cast<unsigned char>(c) >= 0x80 || std::isalpha(static_cast<unsigned char>(c)); }

// Whether a field may be a column name: 1 to 256 bytes, at least one letter. NUL needs its own
// test because strchr would find the string's terminator and accept it. "Re(V)" passes; "12.5" has
// no letter and does not.
bool Name(const std::string& f) {
    if (f.empty() || f.size() > 256) return false;
    for (char c : f)
        if (!Letter(c) && !Digit(c) && (c == 0 || !std::strchr("_-+.()[]/%:'\"", c))) return false;
    return std::any_of(f.begin(), f.end(), Letter);
}

// The number a field stands for: "" and the value, or the complaint
// (`overflow`: too large).
std::string Syntax(const std::string& f, double& v, bool& overflow) {
    overflow = false;
    if (f.size() > (1u << 20)) return Quote(f) + " is not a number";
    std::size_t i = 0;
    std::string sign, ip, fp, ex;
    // An empty field gets through here too: f[0] is then the terminator, no sign is taken, and the
    // next line refuses it.
    if (f[i] == '+' || f[i] == '-') sign = f[i++];
    if (i == f.size()) return Quote(f) + " is not a number";
    while (i < f.size() && Digit(f[i])) ip += f[i++];
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && Digit(f[i])) fp += f[i++];
    }
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        std::string es, ed;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) es = f[i++];
        while (i < f.size() && Digit(f[i])) ed += f[i++];
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (ed.empty()) return Quote(f) + " is not a number";
        ex = "e" + es + ed;
    }
    if (i != f.size()) return Quote(f) + " is not a number";
    // The added zeros give strtod a digit on both sides of the point: "-.5e3" becomes "-0.50e3"
    // and reads as -500, "5." becomes "05.0". A zero before the digits or at the end of the
    // fraction changes no value.
    const std::string text = sign + "0" + ip + "." + fp + "0" + ex;
    v = std::strtod(text.c_str(), nullptr);
    overflow = std::isinf(v);
    if (overflow) return Quote(f) + " is too large for a number";
    return "";
}

// With kBlanks a comma is part of the field, so "1,2" is one bad field; with kBlanksAndCommas it
// is two numbers.
enum class Split { kBlanksAndCommas, kBlanks, kComma, kSemicolon, kTab };

struct Mode {
    Split split = Split::kBlanksAndCommas;
    bool decimalComma = false;
};

// 0 stands for the layouts where a run of blanks separates, so no field can be empty. With a
// character, each occurrence ends a field and "1;;2" has an empty one in the middle.
char SepOf(Split s) { return s == Split::kComma ? ',' : s == Split::kSemicolon ? ';' : s == Split::kTab ? '\t' : 0; }

// Applies the decimal comma, then Syntax. `name` matters to the caller just when a complaint comes
// back: it says the field could still be a column heading. Messages quote the field as it stood in
// the text, not with its comma replaced.
std::string Convert(const std::string& f, Mode mode, double& v, bool& name) {
    name = false;
    if (f.empty()) return "an empty field, a number expected";
    if (f.size() > (1u << 20)) return Quote(f) + " is not a number";
    name = Name(f);
    std::string s = f;
    if (mode.decimalComma) {
        if (f.find('.') != std::string::npos) return Quote(f) + " is not a number";
        // Replacing each comma is enough to refuse "1,2,3": it becomes "1.2.3", and Syntax stops
        // at the second point.
        std::replace(s.begin(), s.end(), ',', '.');
    }
    bool overflow = false;
    const std::string why = Syntax(s, v, overflow);
    if (why.empty()) return "";
    if (overflow) {
        // "1e999" has a letter and would pass as a name; clearing the flag makes it an error
        // instead of a heading.
        name = false;
        return Quote(f) + " is too large for a number";
    }
    return Quote(f) + " is not a number";
}

std::string G(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

const char* Word(int n) { return n == 2 ? "two" : "three"; }

// One reading of the text under `mode`; with `sample` > 0 only that many data
// lines and no t checks. `line` is the line of the error.
struct Parse {
    RefResult r;
    std::size_t line = 1;
    std::size_t dataLines = 0;
    // Which separators occurred, noted just for the layouts that split at blanks; Reference names
    // the layout found from them.
    bool comma = false, tab = false, otherBlank = false;
    // Filled for three columns in a full reading; the steps are valid once nT is 2 or more.
    double firstT = 0, lastT = 0, minStep = 0, maxStep = 0;
    std::size_t nT = 0;
};

Parse Read(std::string_view text, Mode mode, std::size_t sample) {
    Parse p;
    // A Ctrl-Z byte ends the text; whatever follows it is ignored, even in the middle of a line.
    if (const auto z = text.find('\x1a'); z != std::string_view::npos) text = text.substr(0, z);
    const char sep = SepOf(mode.split);
    const auto sepBlank = [&](char c) {
        return sep ? c == sep : (Blank(c) || (c == ',' && mode.split == Split::kBlanksAndCommas));
    };
    // A header may come after comments and leading empty lines, but not after a header or a data
    // line.
    bool maybeHeader = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string content(text.substr(pos, end - pos));
        pos = end;
        // CR LF counts as one line end, a lone CR or LF as one each; the line numbers in the
        // messages depend on it.
        if (pos < text.size()) pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        // Empty means no bytes at all. A line of blanks alone gives no fields further down and is
        // skipped without ending the data.
        if (content.empty()) {
            if (p.dataLines > 0) break;  // an empty line after the data ends them
            ++p.line;
            continue;
        }
        // The bytes before the first one that is no blank (a separator is none).
        std::size_t lead = 0;
        while (lead < content.size() && Blank(content[lead]) && (sep == 0 || content[lead] != sep)) ++lead;
        // In the tab layout a tab before the '#' is a separator, not a blank, so such a line is
        // data and not a comment.
        const bool comment = lead < content.size() && content[lead] == '#';
        if (!sep) {
            // In a comment line the bytes before the '#' count, not its words, or a comma in a
            // remark would change the layout reported.
            for (std::size_t i = 0; i < (comment ? lead : content.size()); ++i) {
                const char c = content[i];
                if (c == ',' && mode.split == Split::kBlanksAndCommas) p.comma = true;
                else if (c == '\t') p.tab = true;
                else if (Blank(c)) p.otherBlank = true;
            }
        }
        if (comment) {
            ++p.line;
            continue;
        }
        std::vector<std::string> fields;
        if (!sep) {
            for (std::size_t i = 0; i < content.size();) {
                if (sepBlank(content[i])) {
                    ++i;
                    continue;
                }
                const std::size_t start = i;
                while (i < content.size() && !sepBlank(content[i])) ++i;
                fields.push_back(content.substr(start, i - start));
            }
        } else if (lead < content.size()) {
            std::size_t start = 0;
            for (;;) {
                // Without a further separator the field runs to the end of the line. A separator
                // at the very end leaves one more, empty field: "1;2;" has three, and the last one
                // is refused.
                const std::size_t stop = std::min(content.find(sep, start), content.size());
                std::size_t a = start, b = stop;
                while (a < b && Blank(content[a])) ++a;
                while (b > a && Blank(content[b - 1])) --b;
                fields.push_back(content.substr(a, b - a));
                if (stop == content.size()) break;
                start = stop + 1;
            }
        }
        // Returns a copy of p with `line` still at the bad line; Reference ranks the layouts by
        // how far they got.
        const auto fail = [&](const std::string& what) {
            p.r.values.clear();
            p.r.error = std::string(kName) + ": line " + std::to_string(p.line) + ": " + what;
            return p;
        };
        std::vector<std::string> names;
        // Complaint about the first field that is no number. It is held back while the line may
        // still be a header, and reported if it turns out not to be: "x 1" complains about 'x',
        // not about the 1.
        std::string firstWhy;
        double v[3] = {0, 0, 0};
        int count = 0;
        for (const std::string& f : fields) {
            if (p.r.columns != 0 && count == p.r.columns)
                return fail(std::string(count == 2 ? "a third" : "a fourth") + " value " + Quote(f) + ", " +
                            Word(p.r.columns) + " numbers expected");
            if (p.r.columns == 0 && count == 3)
                return fail(!names.empty() ? firstWhy : "a fourth value " + Quote(f) + ", two or three numbers expected");
            double x = 0;
            bool name = false;
            const std::string why = Convert(f, mode, x, name);
            if (!why.empty()) {
                // count equals names.size() just when all fields before this one were names, so in
                // "1 x" the x is an error and not a heading.
                if (maybeHeader && count == static_cast<int>(names.size()) && name) {
                    if (names.empty()) firstWhy = why;
                    names.push_back(f);
                    ++count;
                    continue;
                }
                return fail(names.empty() ? why : firstWhy);
            }
            if (!names.empty()) return fail(firstWhy);
            v[count++] = x;
        }
        if (!names.empty()) {
            // One name alone is no header, since at least two columns are needed; the field is
            // reported as a bad number.
            if (names.size() == 1) return fail(firstWhy);
            p.r.columns = static_cast<int>(names.size());
            p.r.names = names;
            maybeHeader = false;
        } else if (count > 0) {
            maybeHeader = false;
            if (p.r.columns == 0) {
                if (count == 1) return fail("only one number, two expected");
                p.r.columns = count;
            } else if (count < p.r.columns) {
                return fail(std::string(count == 1 ? "only one number, " : "only two numbers, ") + Word(p.r.columns) +
                            " expected");
            }
            // Skipped for a sample, so times out of order cannot sway the choice of layout; they
            // show up as an error in the full reading.
            if (p.r.columns == 3 && sample == 0) {
                if (p.nT > 0) {
                    const double step = v[0] - p.lastT;
                    if (!(step > 0))
                        return fail("the time " + G(v[0]) + " is not after the time before it (" + G(p.lastT) + ")");
                    p.minStep = p.nT == 1 ? step : std::min(p.minStep, step);
                    p.maxStep = p.nT == 1 ? step : std::max(p.maxStep, step);
                } else {
                    p.firstT = v[0];
                }
                p.lastT = v[0];
                ++p.nT;
            }
            // The last two columns are re and im: v[0] and v[1] with two columns, v[1] and v[2]
            // with three.
            p.r.values.push_back(v[p.r.columns - 2]);
            p.r.values.push_back(v[p.r.columns - 1]);
            // With sample 0 the incremented count does not match, so the reading goes on to the
            // end of the data.
            if (++p.dataLines == sample) break;
        }
        ++p.line;
    }
    return p;
}

// Settles the layout first, then reads the whole text once with it. Blanks, comma and tab are
// taken as given; a given semicolon still needs a trial to find out whether the numbers use a
// decimal comma.
RefResult Reference(std::string_view text, TextSeparator wanted) {
    // The reading: from the first 64 KiB (whole lines unless that is all).
    Mode mode;
    TextSeparator named = wanted;
    if (wanted == TextSeparator::kWhitespace) mode.split = Split::kBlanks;
    if (wanted == TextSeparator::kComma) mode.split = Split::kComma;
    if (wanted == TextSeparator::kTab) mode.split = Split::kTab;
    if (wanted == TextSeparator::kAuto || wanted == TextSeparator::kSemicolon) {
        std::string_view head = text.substr(0, 65536);
        // Drops the line cut off at 64 KiB, which could otherwise fail or read as a shorter
        // number. With no line end in the head nothing is left, no layout fits and the first one
        // tried stands.
        if (text.size() >= 65536) {
            const std::size_t last = head.find_last_of("\r\n");
            head = head.substr(0, last == std::string_view::npos ? 0 : last + 1);
        }
        const Mode modes[] = {{Split::kBlanksAndCommas, false}, {Split::kSemicolon, false}, {Split::kSemicolon, true}};
        std::size_t best = 0, reachedBest = 0;
        bool have = false, fits0 = false;
        Parse p0;
        for (std::size_t i = wanted == TextSeparator::kAuto ? 0 : 1; i < 3; ++i) {
            const Parse p = Read(head, modes[i], 16);
            const bool fits = p.r.error.empty() && p.dataLines > 0;
            const std::size_t reached = p.r.error.empty() ? SIZE_MAX : p.line;
            if (fits || !have || reached > reachedBest) {
                best = i;
                reachedBest = reached;
                have = true;
                if (i == 0) {
                    p0 = p;
                    fits0 = fits;
                }
            }
            if (fits) break;
        }
        mode = modes[best];
        // One comma in the sampled lines names the layout comma, even beside blanks; tab needs
        // tabs and no other blank. This is a label for the result: the reading itself splits at
        // blanks and commas alike.
        named = best > 0 ? TextSeparator::kSemicolon
                : !fits0  ? TextSeparator::kWhitespace
                : p0.comma ? TextSeparator::kComma
                : p0.tab && !p0.otherBlank ? TextSeparator::kTab
                           : TextSeparator::kWhitespace;
    }
    Parse p = Read(text, mode, 0);
    if (p.r.error.empty() && p.dataLines == 0) p.r.error = std::string(kName) + ": no numbers in the file";
    if (!p.r.error.empty()) {
        // A fresh result keeps the message alone, so columns or names found before the error do
        // not count as part of the outcome.
        RefResult e;
        e.error = p.r.error;
        return e;
    }
    p.r.separator = named;
    p.r.decimalComma = mode.decimalComma;
    // Two times are needed for a step. Times 0, 1, 2.1 give a mean of 1.05 and a tolerance of
    // 0.0105; the longest step, 1.1, is 0.05 off, so one warning is expected.
    if (p.r.columns == 3 && p.nT >= 2) {
        p.r.dwell = (p.lastT - p.firstT) / static_cast<double>(p.nT - 1);
        const double tol = 0.01 * p.r.dwell;
        if (p.maxStep - p.r.dwell > tol || p.r.dwell - p.minStep > tol) p.r.warnings = 1;
    }
    return p.r;
}

// ---- the reader under test ------------------------------------------------

// The reader's outcome; any exception but ReadError escapes and ends the run.
template <typename F>
RefResult Run(F&& read) {
    RefResult r;
    try {
        const orl::io::TextData d = read();
        r.values = d.values;
        r.columns = d.columns;
        r.names = d.columnNames;
        r.separator = d.separator;
        r.decimalComma = d.decimalComma;
        r.dwell = d.dwellSeconds;
        r.warnings = d.warnings.size();
    } catch (const orl::io::ReadError& e) {
        r.error = e.what();
    }
    return r;
}

// The values are compared before the early return, so a reading that failed must match the
// reference's empty list as well as its message.
void Same(const RefResult& got, const RefResult& want) {
    FUZZ_CHECK(got.error == want.error);
    FUZZ_CHECK(orlfuzz::SameBits(got.values, want.values));
    if (!want.error.empty()) return;
    FUZZ_CHECK(got.columns == want.columns);
    FUZZ_CHECK(got.names == want.names);
    FUZZ_CHECK(got.separator == want.separator);
    FUZZ_CHECK(got.decimalComma == want.decimalComma);
    FUZZ_CHECK(orlfuzz::SameBits(std::vector<double>{got.dwell}, std::vector<double>{want.dwell}));
    FUZZ_CHECK(got.warnings == want.warnings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RefResult want = Reference(text, TextSeparator::kAuto);
    Same(Run([&] { return orl::io::ParseText(text, kName); }), want);
    // A separator given.
    const auto given = static_cast<TextSeparator>(1 + size % 4);
    // The separator's value runs from 1 to 4: an input of 6 bytes gives 3. Inputs of differing
    // length are needed to reach all four.
    Same(Run([&] { return orl::io::ParseText(text, kName, {given}); }), Reference(text, given));

    // The same bytes through a file and Open: the reader's outcome, named
    // for the file, unless the first bytes turn the file away.
    const std::string path = orlfuzz::Scratch("text").Write("data.txt", text);
    // Keeps its defaults when Open throws; below, an empty `opened` stands for success.
    orl::io::Acquisition record;
    std::string opened;
    try {
        record = orl::io::Open(path);
    } catch (const orl::io::ReadError& e) {
        opened = e.what();
    }
    // The format checks below get the first 4096 bytes at most. Each one that claims the input
    // returns, so the comparison with the text reference is reached just by bytes that no other
    // mark claims.
    const std::string head(text.substr(0, 4096));
    if (orl::io::LooksLikeJeolDelta(head)) {
        // Another format's mark: its reader's outcome, not the text's.
        FUZZ_CHECK(opened.rfind(path + ": ", 0) == 0 || record.formatName == "JEOL Delta");
        return 0;
    }
    if (orl::io::LooksLikeZip(head)) {
        // A zip file's mark: the zip reader's (fuzz_zip) outcome, whatever
        // the text reader would make of the bytes.
        FUZZ_CHECK(opened.empty() ? record.formatName == orl::io::kBrukerZipName : opened.rfind(path + ": ", 0) == 0);
        return 0;
    }
    if (orl::io::LooksLikeJcamp(head)) {
        // JCAMP-DX labels (to the text reader a comment line): the
        // JCAMP-DX reader's (fuzz_jcamp) outcome.
        FUZZ_CHECK(opened.empty() ? record.formatName == "JCAMP-DX" : opened.rfind(path + ": ", 0) == 0);
        return 0;
    }
    if (!orl::io::LooksLikeTwoColumnText(head)) {
        // A text the reference can read must not be turned away for its first bytes.
        FUZZ_CHECK(!want.error.empty());
        const std::string unknown = path + ": not a data file this program reads (tried: ";
        FUZZ_CHECK(opened.rfind(unknown, 0) == 0);
        FUZZ_CHECK(opened.ends_with("two-column text)"));
        return 0;
    }
    if (want.error.empty()) {
        FUZZ_CHECK(opened.empty());
        FUZZ_CHECK(orlfuzz::SameBits(record.values, want.values));
        FUZZ_CHECK(record.formatName == (want.columns == 3 ? "three-column text (t, re, im)" : "two-column text"));
        FUZZ_CHECK(record.sourcePath == path);
        FUZZ_CHECK(orlfuzz::SameBits(std::vector<double>{record.dwellSeconds}, std::vector<double>{want.dwell}));
    } else {
        FUZZ_CHECK(opened == path + want.error.substr(std::strlen(kName)));
    }
    return 0;
}
