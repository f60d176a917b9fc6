/*
 * One constant table of keys drives both directions of the processing file: writing walks it
 * section by section, and parsing looks up each "key = value" line in it and lets the entry found
 * check the value and store it in a recipe that starts from the defaults. The first bad line ends
 * parsing with an exception carrying its number. The remaining functions fit a recipe to its
 * surroundings: TakeData drops values that a data set gives itself and uses the line numbers noted
 * while parsing to report them, and the WindowHeld functions round and bound numbers as the
 * window's fields and sliders do. The Opening functions give the starting settings for a data set
 * and round through the same helpers.
 */
#include "inspect/processingfile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "core/errnotext.h"
#include "core/files.h"
#include "core/numtext.h"
#include "inspect/inspectsettings.h"
#include "inspect/spectrumcsvlayout.h"
#include "io/brukerparams.h"
#include "io/textreader.h"

namespace orl {

namespace {

using analysis::BaselineMethod;
using analysis::Span;
using dsp::WindowKind;

// Lowers byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes from 0x80 up have where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trimmed(std::string_view s) { return io::brukerfiles::Trim(s); }

// Writes the first word of each pair that Parse::Flag accepts, so flags read back.
std::string Bool(bool b) { return b ? "yes" : "no"; }
std::string SpanText(const Span& s) { return RealText(s.from) + ":" + RealText(s.to); }

// A value read, or the reason it cannot be.
struct Parse {
    // Worded to follow the quoted value, as in "'fast' is not a number", so it starts with a verb.
    // Each reader that returns false has set it.
    std::string problem;
    // The problem is the whole message, not one about the value quoted.
    bool ofTheLine = false;

    // Both bounds are allowed values. `out` is assigned after the last check, so a refused number
    // leaves the recipe's field as it was, even when the field itself is passed in.
    bool Real(std::string_view v, double& out, double lo, double hi) {
        double x = 0;
        if (!ParseFiniteReal(std::string(v), x)) {
            problem = "is not a number";
            return false;
        }
        if (x < lo || x > hi) {
            problem = "is outside " + RealText(lo) + " to " + RealText(hi);
            return false;
        }
        out = x;
        return true;
    }
    // A whole number within [lo, hi]; `what` says what it is not otherwise.
    bool Whole(std::string_view v, double& out, double lo, double hi, const char* what) {
        // Real has already stored the number in `out` when the fraction is found: 2.5 is refused,
        // yet `out` holds 2.5. Callers therefore pass a local variable and copy it to the recipe
        // after success.
        if (!Real(v, out, lo, hi)) return false;
        if (out != std::floor(out)) {
            problem = what;
            return false;
        }
        return true;
    }
    // Case does not matter, and `out` keeps its value when no word matches.
    bool Flag(std::string_view v, bool& out) {
        const std::string l = Lower(v);
        if (l == "yes" || l == "true" || l == "on" || l == "1") out = true;
        else if (l == "no" || l == "false" || l == "off" || l == "0") out = false;
        else {
            problem = "is not yes or no";
            return false;
        }
        return true;
    }
    // Splits at the first colon and allows spaces around both numbers: "10 : -0.5" gives from 10
    // and to -0.5. The ends keep the order in which they are written; they are neither swapped nor
    // compared here.
    bool Range(std::string_view v, Span& out) {
        const std::size_t colon = v.find(':');
        double a = 0, b = 0;
        // The test for a missing colon must come first, since the two substr calls after it rely
        // on a real position.
        if (colon == std::string_view::npos || !ParseFiniteReal(std::string(Trimmed(v.substr(0, colon))), a) ||
            !ParseFiniteReal(std::string(Trimmed(v.substr(colon + 1))), b)) {
            problem = "is not a range FROM:TO";
            return false;
        }
        out = {a, b};
        return true;
    }
    // Lowers the value but not the names, so the names in the lists must be in lower case or they
    // can never match.
    template <class E>
    bool Choice(std::string_view v, E& out, std::initializer_list<std::pair<const char*, E>> names) {
        const std::string l = Lower(v);
        std::string list;
        for (const auto& [name, value] : names) {
            if (l == name) {
                out = value;
                return true;
            }
            // Collects the names passed over, so that a value matching none of them is answered
            // with the full list of choices.
            list += (list.empty() ? "" : ", ") + std::string(name);
        }
        problem = "is not one of " + list;
        return false;
    }
};

// Used for writing through NameOf and for reading through Choice, so a window kind added here
// works in both directions. The first entry is also what NameOf falls back to.
constexpr std::initializer_list<std::pair<const char*, WindowKind>> kWindows = {
    {"exponential", WindowKind::kExponential},
    {"lorentz-gauss", WindowKind::kGaussian},
    {"gaussian", WindowKind::kGaussianWidth},
    {"sine", WindowKind::kSine},
    {"sine squared", WindowKind::kSineSquared},
};
constexpr std::initializer_list<std::pair<const char*, BaselineMethod>> kMethods = {
    {"none", BaselineMethod::kNone},
    {"polynomial", BaselineMethod::kPolynomial},
    {"smooth", BaselineMethod::kSmooth},
    {"automatic", BaselineMethod::kAutomatic},
};

// A value without an entry is written under the first name of the list, so the list must not be
// empty and a new enumerator needs its own entry to survive saving and loading.
template <class E>
std::string NameOf(E value, std::initializer_list<std::pair<const char*, E>> names) {
    for (const auto& [name, v] : names)
        if (v == value) return name;
    return names.begin()->first;
}

// One key of the file: how it is written (nullopt: left out) and read.
struct Key {
    // Must be spelled exactly as in kSections: the writer and the parser compare it with case, and
    // an entry with another spelling would be neither written nor found.
    const char* section;
    const char* name;
    // Left empty for region lists, which fill writeAll instead. Calling an empty std::function
    // throws, so the writer tests writeAll before it uses this one.
    std::function<std::optional<std::string>(const ProcessingRecipe&)> write;
    // Returns false with the reason in Parse when the value is refused; the parser turns that into
    // an exception with the line number.
    std::function<bool(ProcessingRecipe&, std::string_view, Parse&)> read;
    // Said once a line (region lists); written one line per entry.
    std::function<std::vector<std::string>(const ProcessingRecipe&)> writeAll;
};

// Built on the first call and not changed afterwards, so pointers to its entries stay valid.
// Within a section, the order of the entries here is the order of the lines in the written text.
const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = [] {
        std::vector<Key> k;
        // The helpers below add one entry each. `member` maps a recipe to a reference to one
        // field, and the stored lambdas copy it along with the bounds: they outlive this
        // initializer, so they must not capture its locals by reference.
        const auto real = [&k](const char* section, const char* name, auto member, double lo, double hi) {
            k.push_back({section, name,
                         [member](const ProcessingRecipe& r) -> std::optional<std::string> { return RealText(member(r)); },
                         [member, lo, hi](ProcessingRecipe& r, std::string_view v, Parse& p) {
                             return p.Real(v, member(r), lo, hi);
                         },
                         {}});
        };
        const auto flag = [&k](const char* section, const char* name, auto member) {
            k.push_back({section, name,
                         [member](const ProcessingRecipe& r) -> std::optional<std::string> { return Bool(member(r)); },
                         [member](ProcessingRecipe& r, std::string_view v, Parse& p) { return p.Flag(v, member(r)); },
                         {}});
        };
        // An unset value writes no line, and a missing line leaves the value unset on reading, so
        // "not given" survives a round trip without a special word for it.
        const auto optionalReal = [&k](const char* section, const char* name, auto member, double lo, double hi) {
            k.push_back({section, name,
                         [member](const ProcessingRecipe& r) -> std::optional<std::string> {
                             const std::optional<double>& o = member(r);
                             if (!o) return std::nullopt;
                             return RealText(*o);
                         },
                         [member, lo, hi](ProcessingRecipe& r, std::string_view v, Parse& p) {
                             // Read into a local first, so a refused value does not turn an unset
                             // optional into a set one.
                             double x = 0;
                             if (!p.Real(v, x, lo, hi)) return false;
                             member(r) = x;
                             return true;
                         },
                         {}});
        };
        // Unlike the other keys, a repeated "region" line adds to the list instead of replacing
        // the earlier value.
        const auto regions = [&k](const char* section, auto member) {
            k.push_back({section, "region", {},
                         [member, section](ProcessingRecipe& r, std::string_view v, Parse& p) {
                             Span s;
                             if (!p.Range(v, s)) return false;
                             // Tested before the append: with 1000 entries stored, the next valid
                             // range is refused and the list never grows past the limit.
                             if (member(r).size() >= kMaxProcessingListEntries) {
                                 p.problem = "more than " + std::to_string(kMaxProcessingListEntries) + " [" +
                                             section + "] regions; a processing file holds at most " +
                                             std::to_string(kMaxProcessingListEntries);
                                 // The message is about the count and not about this range, so the
                                 // parser must print it without quoting the value in front.
                                 p.ofTheLine = true;
                                 return false;
                             }
                             member(r).push_back(s);
                             return true;
                         },
                         [member](const ProcessingRecipe& r) {
                             std::vector<std::string> lines;
                             for (const Span& s : member(r)) lines.push_back(SpanText(s));
                             return lines;
                         }});
        };
        const auto optionalSpan = [&k](const char* section, const char* name, auto member) {
            k.push_back({section, name,
                         [member](const ProcessingRecipe& r) -> std::optional<std::string> {
                             const std::optional<Span>& o = member(r);
                             if (!o) return std::nullopt;
                             return SpanText(*o);
                         },
                         [member](ProcessingRecipe& r, std::string_view v, Parse& p) {
                             Span s;
                             if (!p.Range(v, s)) return false;
                             member(r) = s;
                             return true;
                         },
                         {}});
        };
        constexpr double kBig = 1e12;
        // The accessors are generic so that one lambda serves both directions: given a const
        // recipe it returns a const reference for writing, given a mutable one a reference that
        // the reader assigns through.
        flag("Data", "pairs", [](auto& r) -> auto& { return r.pairs; });
        // The lower bound above zero refuses a dwell time of 0 as well as negative ones; the
        // frequency below is bounded the same way.
        optionalReal("Data", "dwell seconds", [](auto& r) -> auto& { return r.dwellSeconds; }, 1e-15, kBig);
        optionalReal("Data", "mhz", [](auto& r) -> auto& { return r.mhz; }, 1e-6, 1e6);

        flag("Processing", "dc offset", [](auto& r) -> auto& { return r.processing.removeDcOffset; });
        flag("Processing", "group delay", [](auto& r) -> auto& { return r.removeGroupDelay; });
        k.push_back({"Processing", "window",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> { return NameOf(r.processing.window, kWindows); },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) { return p.Choice(v, r.processing.window, kWindows); },
                     {}});
        real("Processing", "lb", [](auto& r) -> auto& { return r.processing.lineBroadeningHz; }, -1e9, 1e9);
        real("Processing", "gb", [](auto& r) -> auto& { return r.processing.gaussianFraction; }, 0.0, 1.0);
        real("Processing", "gaussian width", [](auto& r) -> auto& { return r.processing.gaussianWidthHz; }, 0.0, 1e9);
        real("Processing", "sine shift", [](auto& r) -> auto& { return r.processing.sineShiftDeg; }, 0.0, 90.0);
        real("Processing", "first point", [](auto& r) -> auto& { return r.processing.firstPointScale; }, 0.0, 2.0);
        // Goes through a local double because the field is an integer and has a further condition
        // that a plain range cannot express.
        k.push_back({"Processing", "zero fill",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> { return std::to_string(r.processing.zeroFillFactor); },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) {
                         double x = 0;
                         if (!p.Whole(v, x, 1, 16, "is not 1, 2, 4, 8 or 16")) return false;
                         const int f = static_cast<int>(x);
                         // A power of two shares no bit with the number below it: 8 & 7 is 0 and
                         // passes, 12 & 11 is 8 and is refused. Whole has already kept f at 1 or
                         // more, so 0 does not reach this test.
                         if ((f & (f - 1)) != 0) {
                             p.problem = "is not 1, 2, 4, 8 or 16";
                             return false;
                         }
                         r.processing.zeroFillFactor = f;
                         return true;
                     },
                     {}});
        k.push_back({"Processing", "transform size",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> {
                         // 0 is the default meaning, so it is left out of the text, though a
                         // written 0 is accepted on reading.
                         if (r.processing.transformSize == 0) return std::nullopt;
                         return std::to_string(r.processing.transformSize);
                     },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) {
                         // 0: the zero fill decides; else a power of two, as the
                         // transform takes it.
                         constexpr const char* kNotSize = "is not a power of two from 2 to 1073741824 (2^30)";
                         double x = 0;
                         if (!p.Whole(v, x, 0, 1 << 30, kNotSize)) return false;
                         const auto n = static_cast<std::size_t>(x);
                         // 1 has a single bit set and would pass has_single_bit, so it needs the
                         // separate test n < 2. 0 skips both tests, 1024 passes them and 1000 is
                         // refused.
                         if (n != 0 && (n < 2 || !std::has_single_bit(n))) {
                             p.problem = kNotSize;
                             return false;
                         }
                         r.processing.transformSize = n;
                         return true;
                     },
                     {}});
        real("Processing", "ph0", [](auto& r) -> auto& { return r.phase.zeroDeg; }, -1e6, 1e6);
        real("Processing", "ph1", [](auto& r) -> auto& { return r.phase.firstDeg; }, -1e6, 1e6);

        optionalReal("Reference", "carrier ppm",
                     [](auto& r) -> auto& { return r.analysis.carrierPpm; }, -1e6, 1e6);
        optionalReal("Reference", "pivot hz",
                     [](auto& r) -> auto& { return r.analysis.pivotHz; }, -1e12, 1e12);

        k.push_back({"Baseline", "method",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> {
                         return NameOf(r.analysis.settings.baseline.method, kMethods);
                     },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) {
                         return p.Choice(v, r.analysis.settings.baseline.method, kMethods);
                     },
                     {}});
        k.push_back({"Baseline", "order",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> {
                         return std::to_string(r.analysis.settings.baseline.order);
                     },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) {
                         double x = 0;
                         if (!p.Whole(v, x, 0, 6, "is not a whole number from 0 to 6")) return false;
                         r.analysis.settings.baseline.order = static_cast<int>(x);
                         return true;
                     },
                     {}});
        real("Baseline", "lambda", [](auto& r) -> auto& { return r.analysis.settings.baseline.smoothLambda; }, 0, 1e30);
        flag("Baseline", "subtract", [](auto& r) -> auto& { return r.analysis.settings.baseline.subtract; });
        flag("Baseline", "automatic regions",
             [](auto& r) -> auto& { return r.analysis.settings.baseline.autoRegions; });
        regions("Baseline", [](auto& r) -> auto& { return r.analysis.settings.baseline.regions; });
        optionalSpan(
            "Baseline", "within",
            [](auto& r) -> auto& { return r.analysis.settings.baseline.within; });

        // Counted from 1 in the text and from 0 in memory: "3" is stored as index 2 and written as
        // 3 again. The lower bound of 1 keeps the unsigned subtraction from wrapping. The number
        // is not compared with the region list here, whose lines may still follow.
        k.push_back({"Integrals", "reference",
                     [](const ProcessingRecipe& r) -> std::optional<std::string> {
                         return std::to_string(r.analysis.settings.integrals.reference + 1);
                     },
                     [](ProcessingRecipe& r, std::string_view v, Parse& p) {
                         double x = 0;
                         if (!p.Whole(v, x, 1, 1e6, "is not a region's number (1 is the first)")) return false;
                         r.analysis.settings.integrals.reference = static_cast<std::size_t>(x) - 1;
                         return true;
                     },
                     {}});
        // The lower bound keeps the number above zero.
        real("Integrals", "nuclei", [](auto& r) -> auto& { return r.analysis.settings.integrals.nuclei; }, 1e-12, 1e12);
        regions("Integrals", [](auto& r) -> auto& { return r.analysis.settings.integrals.regions; });

        flag("Peaks", "pick", [](auto& r) -> auto& { return r.analysis.settings.peaks.enabled; });
        real("Peaks", "threshold sigmas", [](auto& r) -> auto& { return r.analysis.settings.peaks.thresholdSigmas; }, 0, 1e12);
        optionalReal("Peaks", "threshold",
                     [](auto& r) -> auto& { return r.analysis.settings.peaks.threshold; }, -1e300, 1e300);
        real("Peaks", "min separation hz", [](auto& r) -> auto& { return r.analysis.settings.peaks.minSeparationHz; }, 0, 1e12);
        flag("Peaks", "negative", [](auto& r) -> auto& { return r.analysis.settings.peaks.negative; });
        flag("Peaks", "keep artefacts", [](auto& r) -> auto& { return r.analysis.settings.peaks.keepArtefacts; });

        flag("Noise", "measure", [](auto& r) -> auto& { return r.analysis.settings.signalToNoise.enabled; });
        optionalSpan("Noise", "noise", [](auto& r) -> auto& { return r.analysis.settings.signalToNoise.noise; });
        optionalSpan("Noise", "signal", [](auto& r) -> auto& { return r.analysis.settings.signalToNoise.signal; });
        return k;
    }();
    return keys;
}

// Sets the order of the sections in the written text and is the list of names the parser accepts.
// A new section must be added here as well as in the key table.
const char* const kSections[] = {"Data", "Processing", "Reference", "Baseline", "Integrals", "Peaks", "Noise"};

}  // namespace

// Each section gets its heading even if none of its keys has a value, as [Reference] does when
// both of its optional values are unset; the parser accepts such an empty section.
std::string ProcessingFileText(const ProcessingRecipe& r) {
    const ProcessingRecipe& stored = r;
    std::string text = "# Orlinde processing file: read by the inspect window (File > Load Processing) and by\n"
                       "# orlinde-batch --processing FILE. Positions are ppm (Hz without a spectrometer frequency).\n";
    for (const char* section : kSections) {
        text += std::string("\n[") + section + "]\n";
        for (const Key& k : Keys()) {
            if (std::string_view(k.section) != section) continue;
            // List entries have no `write`, so this branch must come first. An empty list gives no
            // lines.
            if (k.writeAll) {
                for (const std::string& v : k.writeAll(stored)) text += std::string(k.name) + " = " + v + "\n";
            } else if (const auto v = k.write(stored)) {
                text += std::string(k.name) + " = " + *v + "\n";
            }
        }
    }
    return text;
}

// Sections may come in any order and more than once. A single-valued key given twice keeps the
// last value, while region lines add up.
ProcessingRecipe ParseProcessingFile(std::string_view text, const std::string& name) {
    ProcessingRecipe r;
    // Lists given in the file replace the defaults' (empty) lists, so that
    // they are not appended to twice.
    std::string section;
    std::size_t lineNo = 0;
    // Throws and so does not return; the checks below rely on that, for instance before `found` is
    // dereferenced. It captures lineNo by reference and thus reports the line being read.
    const auto fail = [&](const std::string& what) { throw ProcessingFileError(name, lineNo, what); };
    // An editor's byte-order mark is no part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Each pass cuts one line off the front of `text`. A last line without a newline is taken
    // whole and empties the text, and a newline at the very end does not produce another line.
    while (!text.empty()) {
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = Trimmed(line);
        // Comments are recognised at the start of a line only: in "lb = 1 # note" the value is "1
        // # note". Past this point the line is not empty, so front() and back() may be called.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::string shown = "'" + VisibleText(line) + "'";
        if (line.front() == '[') {
            // A lone "[" fails here, as its last character is '['. The line therefore has at least
            // two characters below, and size() - 2 cannot wrap.
            if (line.back() != ']') fail(shown + " is not a section name in brackets");
            const std::string_view inside = Trimmed(line.substr(1, line.size() - 2));
            const std::string wanted = Lower(inside);
            // Takes over the spelling of kSections, so "[data]" becomes "Data" and the comparisons
            // further down can be exact. Clearing it first lets an empty string mean that no name
            // matched.
            section.clear();
            for (const char* s : kSections)
                if (Lower(s) == wanted) section = s;
            if (section.empty()) fail("there is no section [" + VisibleText(inside) + "]");
            continue;
        }
        // The first '=' divides the line; any later one belongs to the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) fail(shown + " is not key = value");
        if (section.empty()) fail(shown + " comes before any [section]");
        const std::string key = Lower(Trimmed(line.substr(0, eq)));
        const std::string_view value = Trimmed(line.substr(eq + 1));
        const Key* found = nullptr;
        for (const Key& k : Keys())
            if (section == k.section && key == Lower(k.name)) found = &k;
        if (!found) fail("[" + section + "] has no key '" + VisibleText(Trimmed(line.substr(0, eq))) + "'");
        // A new Parse for each line, so that neither a problem nor ofTheLine carries over. For "lb
        // = fast" the message reads "'lb = fast': 'fast' is not a number", after the file's name
        // and line.
        Parse p;
        if (!found->read(r, value, p))
            fail(p.ofTheLine ? p.problem : shown + ": '" + VisibleText(value) + "' " + p.problem);
        // Notes where these keys stood, after their values were accepted. TakeData takes a number
        // above 0 as proof that "pairs" was given, which the bool alone cannot tell because it has
        // a default. A repeated key keeps its last line.
        const std::string_view k = found->name;
        if (section == "Data" && k == "pairs") r.lines.pairs = lineNo;
        if (section == "Data" && k == "dwell seconds") r.lines.dwellSeconds = lineNo;
        if (section == "Data" && k == "mhz") r.lines.mhz = lineNo;
        if (section == "Processing" && k == "lb") r.lines.lineBroadening = lineNo;
    }
    return r;
}

// The text is a temporary that lives until the parse returns. That is enough, because the recipe
// holds values and no views into it.
ProcessingRecipe ReadProcessingFile(const std::string& path) {
    return ParseProcessingFile(io::brukerfiles::ReadSmallFile(path), path);
}

// Goes through the text once, copying what may be shown and replacing other bytes one at a time,
// so arbitrary bytes can be put into a message.
std::string VisibleText(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Two digits for each byte, the high half first: 0x1b becomes \x1b.
    const auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) hex(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence stays (no overlong form, no surrogate, at
        // most U+10FFFF); any other byte is shown by its value.
        const std::size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        // Checks that the sequence fits in the text before the loop reads its further bytes, each
        // of which must have the form 10xxxxxx.
        bool whole = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (whole && len >= 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            // Four lead bytes allow only part of the range for the second byte: e0 80 and f0 80
            // would begin overlong forms, ed a0 begins the surrogate U+D800, and f4 90 begins
            // U+110000.
            if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
                (c == 0xf4 && c1 >= 0x90))
                whole = false;
        }
        // A byte-order mark is invisible where it stands.
        if (whole && text.substr(i, 3) == "\xEF\xBB\xBF") whole = false;
        if (!whole) {
            hex(c);
            // Advances by one byte and not by the expected length, so a good character after a
            // broken sequence is kept: c3 followed by "A" gives \xc3A.
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

// Starts from a full copy of the recipe and takes out what the record gives itself. `r` stays
// unchanged, so the values dropped from the copy can still be named in the note.
DataTaken TakeData(const ProcessingRecipe& r, const io::Acquisition& record) {
    DataTaken t;
    t.recipe = r;
    // A record with no format name counts as text, like the two column formats; for these the
    // recipe is returned whole, with `pairs` applied and nothing noted.
    const bool own = !record.formatName.empty() && record.formatName != io::kTwoColumnTextName &&
                     record.formatName != io::kThreeColumnTextName;
    if (!own) return t;
    // Joins the entries with ", " and leaves out the line when it is 0, as it is for a recipe that
    // was not parsed from a text.
    const auto note = [&t](const std::string& key, std::size_t line) {
        t.notTaken += (t.notTaken.empty() ? "" : ", ") + key +
                      (line > 0 ? " (line " + std::to_string(line) + ")" : std::string());
    };
    const double dwell = record.dwellSeconds;
    // The record's dwell time wins only if it is positive and finite; otherwise the recipe's value
    // stays in use. An equal value is dropped too, but without a note, since nothing changes.
    if (r.dwellSeconds && dwell > 0.0 && std::isfinite(dwell)) {
        if (*r.dwellSeconds != dwell) note("dwell seconds = " + RealText(*r.dwellSeconds), r.lines.dwellSeconds);
        t.recipe.dwellSeconds.reset();
    }
    const double mhz = record.spectrometerMHz;
    if (r.mhz && mhz > 0.0 && std::isfinite(mhz)) {
        if (*r.mhz != mhz) note("mhz = " + RealText(*r.mhz), r.lines.mhz);
        t.recipe.mhz.reset();
    }
    t.pairs = false;
    const bool recordPairs = record.layout == dsp::FidLayout::kComplexPairs;
    // The default of `pairs` must not be reported as a refused wish, so the key has to have been
    // given, to differ from the record's layout, and to concern time domain data.
    if (r.lines.pairs > 0 && r.pairs != recordPairs && record.domain == io::DataDomain::kTime)
        note(std::string("pairs = ") + Bool(r.pairs), r.lines.pairs);
    return t;
}

// ReplaceFile returns 0 or an error number. The exception uses the constructor with a message
// alone, so its Line() is 0 and its Problem() is the whole message.
void WriteProcessingFile(const std::string& path, const ProcessingRecipe& r) {
    const int err = ReplaceFile(path, ProcessingFileText(r), NewFileMode());
    if (err != 0)
        throw ProcessingFileError("Could not write the processing file \"" + path + "\": " +
                                  EnglishErrnoText(err, FileAction::kWrite));
}

namespace {

// A value as a spin box with `decimals` decimals between lo and hi holds it:
// rounded as its fixed-point text of that many decimals reads back, then
// bounded.
double FieldValue(double v, int decimals, double lo, double hi) {
    // Handled first because std::clamp would hand a NaN straight through. The result is 0, or the
    // nearer bound where 0 lies outside the range.
    if (!std::isfinite(v)) return std::clamp(0.0, lo, hi);
    // Room for the longest fixed-point text: the largest double has 309 digits before the point,
    // to which a sign, the point and the few decimals used here are added.
    char buf[400];
    const auto printed =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    double rounded = v;
    if (printed.ec == std::errc()) std::from_chars(buf, printed.ptr, rounded);
    return std::clamp(rounded, lo, hi);
}

// A phase as a slider of tenths of a degree holds it.
double SliderPhase(double degrees) {
    // std::lround rounds halves away from zero: 12.34 becomes 123 tenths, thus 12.3. The argument
    // must be finite and fit a long, so callers bound the phase first.
    return static_cast<double>(std::lround(degrees * 10.0)) / 10.0;
}

}  // namespace

// Works on its own copy. Settings not named here, such as the zero fill, the baseline and the
// regions, pass through unchanged.
ProcessingRecipe WindowHeldRecipe(ProcessingRecipe r) {
    dsp::ProcessingParams& p = r.processing;
    // The range is narrower than the one the file accepts: 5e6 can be parsed but is held as 1e6.
    p.lineBroadeningHz = FieldValue(p.lineBroadeningHz, 1, -1e6, 1e6);
    p.gaussianFraction = FieldValue(p.gaussianFraction, 3, 0.0, 1.0);
    p.gaussianWidthHz = FieldValue(p.gaussianWidthHz, 2, 0.0, kMaxGaussianWidth);
    p.sineShiftDeg = FieldValue(p.sineShiftDeg, 1, 0.0, kMaxSineShift);
    p.firstPointScale = FieldValue(p.firstPointScale, 2, 0.0, kMaxFirstPoint);
    r.phase = WindowHeldPhase(r.phase);
    // An unset frequency stays unset, so the field's rounding does not invent a value.
    if (r.mhz) r.mhz = WindowFrequencyMHz(*r.mhz);
    return r;
}

dsp::Phase WindowHeldPhase(dsp::Phase phase) {
    // std::remainder takes off the nearest multiple of 360, so 270 becomes -90 and 350 becomes
    // -10. A value that is not finite counts as 0.
    double zero = std::isfinite(phase.zeroDeg) ? std::remainder(phase.zeroDeg, 360.0) : 0.0;
    // Odd multiples of 180 can come out as -180: 540 does, and is moved to 180, the same angle.
    if (zero <= -180.0) zero += 360.0;
    phase.zeroDeg = SliderPhase(zero);
    // Bounded and not wrapped: the first order term varies along the spectrum, so a full turn more
    // is a different correction. The bound also comes before the rounding, which needs a limited
    // number.
    const double first = std::isfinite(phase.firstDeg) ? phase.firstDeg : 0.0;
    phase.firstDeg = SliderPhase(std::clamp(first, -kMaxFirstOrderPhase, kMaxFirstOrderPhase));
    return phase;
}

// A missing delay and one that is not finite both end as 0.
dsp::ProcessingParams OpeningProcessing(const io::Acquisition& record) {
    const double delay = record.groupDelayPoints.value_or(0.0);
    return dsp::DefaultProcessing(std::isfinite(delay) ? delay : 0.0);
}

dsp::Phase OpeningPhase(const dsp::Spectrum& spectrum) {
    return WindowHeldPhase(dsp::AutoPhase(spectrum));
}

// Uses the same rounding as WindowHeldRecipe, so a frequency taken from the data set and one
// loaded from a file are held alike.
double OpeningFrequencyMHz(const io::Acquisition& record) {
    return WindowFrequencyMHz(io::ReferenceMHz(record));
}

// The record is not consulted: each data set gets the same settings, and the fields not set here
// keep their defaults.
analysis::BaselineSettings OpeningBaseline(const io::Acquisition& /*record*/) {
    analysis::BaselineSettings b;
    b.method = BaselineMethod::kAutomatic;
    b.subtract = true;
    b.autoRegions = true;
    return b;
}

}  // namespace orl
