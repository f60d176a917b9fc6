/*
 * Turns a SessionState into INI text and back, and moves that text to and from disk.
 * SessionFileText and ParseSessionFile are counterparts: a key, an escape or the one-based current
 * number changed in one needs the same change in the other. Parsing goes line by line into a state
 * that starts from the defaults, and the first bad line ends it with an exception, so no half-read
 * state is returned. Processing texts pass through unparsed; CheckSessionProcessing examines them
 * as a separate step, which ReadSessionFile does not run.
 */
#include "inspect/sessionfile.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/errnotext.h"
#include "core/files.h"
#include "core/numtext.h"
#include "inspect/processingfile.h"
#include "io/brukerparams.h"

namespace orl {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
    // the detour through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Number(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // independent of the locale, so 0.25 is stored as "0.25" and a saved scale or range does not
    // drift. The longest such text is far below 64 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, r.ptr};
}

// Makes the text fit on one line. The backslash has to be escaped as well: a backslash followed by
// the letter n would otherwise come back as a line break. Carriage returns are dropped, so text
// with CRLF line ends returns with plain LF.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            continue;
        else
            out += c;
    }
    return out;
}

// Undoes Escaped. False means a backslash at the very end or before a character other than n or a
// backslash; `out` then holds only the part decoded so far.
bool Unescaped(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == 'n')
            out += '\n';
        else if (text[i] == '\\')
            out += '\\';
        else
            return false;
    }
    return true;
}

}  // namespace

std::string SessionFileText(const SessionState& s) {
    std::string t = "# Orlinde inspect session\n[Session]\n";
    // The file counts data sets from 1, the state from 0; ParseSessionFile subtracts the 1 again.
    t += "current = " + std::to_string(s.current + 1) + "\n";
    t += std::string("view = ") + (s.spectrumView ? "spectrum" : "time") + "\n";
    t += "unit = " + s.unit + "\n";
    t += std::string("stacked = ") + (s.stacked ? "1" : "0") + "\n";
    t += "stackFraction = " + Number(s.stackFraction) + "\n";
    t += std::string("difference = ") + (s.difference ? "1" : "0") + "\n";
    t += std::string("applyToAll = ") + (s.applyToAll ? "1" : "0") + "\n";
    // Without a stored range the four keys are left out, because the parser takes the presence of
    // one of them as hasRange.
    if (s.hasRange) {
        t += "xmin = " + Number(s.xmin) + "\nxmax = " + Number(s.xmax) + "\n";
        t += "ymin = " + Number(s.ymin) + "\nymax = " + Number(s.ymax) + "\n";
    }
    for (std::size_t i = 0; i < s.dataSets.size(); ++i) {
        const SessionDataSet& d = s.dataSets[i];
        t += "\n[DataSet " + std::to_string(i + 1) + "]\n";
        t += "path = " + Escaped(d.path) + "\n";
        t += "name = " + Escaped(d.name) + "\n";
        t += "colour = " + d.colour + "\n";
        t += std::string("visible = ") + (d.visible ? "1" : "0") + "\n";
        t += "scale = " + Number(d.scale) + "\n";
        t += "offset = " + Number(d.offset) + "\n";
        t += "processing = " + Escaped(d.processing) + "\n";
    }
    return t;
}

SessionState ParseSessionFile(std::string_view text, const std::string& name) {
    SessionState s;
    s.dataSets.clear();
    int lineNo = 0;
    std::string section;
    // Throws in every case, so the code after a call relies on the checked condition. It captures
    // lineNo by reference and therefore names the line being read at that moment.
    const auto fail = [&](const std::string& what) {
        throw SessionFileError(name + ", line " + std::to_string(lineNo) + ": " + what);
    };
    std::size_t at = 0;
    // An editor's byte-order mark is no part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view raw = text.substr(at, end - at);
        // Stepping past the line break before the line is examined lets the `continue` branches
        // below move on; on the last line this puts `at` beyond the text, which also ends the
        // loop.
        at = end + 1;
        ++lineNo;
        const std::string_view line = io::brukerfiles::Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            if (end == text.size()) break;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') fail("'" + VisibleText(line) + "' is no [section]");
            section = Lower(io::brukerfiles::Trim(line.substr(1, line.size() - 2)));
            if (section == "session") {
            } else if (section.rfind("dataset", 0) == 0) {
                // Checked before the section is added, so exactly kMaxSessionDataSets sections
                // pass and the next one fails.
                if (s.dataSets.size() >= kMaxSessionDataSets)
                    fail("more than " + std::to_string(kMaxSessionDataSets) +
                         " data sets; a session holds at most " +
                         std::to_string(kMaxSessionDataSets));
                // The number in the heading is not read: data sets take the order in which their
                // sections stand in the file.
                s.dataSets.emplace_back();
            } else {
                fail("there is no section [" + VisibleText(line.substr(1, line.size() - 2)) + "]");
            }
            if (end == text.size()) break;
            continue;
        }
        // Splits at the first '=', so a path or name may itself contain that character.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) fail("'" + VisibleText(line) + "' is not key = value");
        // Past this check the section is either "session" or a data set's, since the heading
        // branch lets no other name through.
        if (section.empty()) fail("'" + VisibleText(line) + "' comes before any [section]");
        const std::string key = Lower(io::brukerfiles::Trim(line.substr(0, eq)));
        const std::string_view value = io::brukerfiles::Trim(line.substr(eq + 1));
        const auto real = [&](double& out) {
            if (!ParseFiniteReal(value, out)) fail("'" + VisibleText(value) + "' is not a number");
        };
        const auto flag = [&](bool& out) {
            if (value == "1" || Lower(value) == "true")
                out = true;
            else if (value == "0" || Lower(value) == "false")
                out = false;
            else
                fail("'" + VisibleText(value) + "' is not 0 or 1");
        };
        const auto textValue = [&](std::string& out) {
            if (!Unescaped(value, out)) fail("'" + VisibleText(value) + "' has a stray backslash");
        };
        if (section == "session") {
            double v = 0;
            if (key == "current") {
                real(v);
                // The range and whole-number checks come before the cast to int, which would be
                // undefined for a value too large for it. For example "3" gives index 2, while "0"
                // and "2.5" are refused.
                if (v < 1 || v != std::floor(v) || v > 1e6)
                    fail("'" + VisibleText(value) + "' is no data set number");
                s.current = static_cast<int>(v) - 1;
            } else if (key == "view") {
                if (value == "spectrum")
                    s.spectrumView = true;
                else if (value == "time")
                    s.spectrumView = false;
                else
                    fail("'" + VisibleText(value) + "' is not time or spectrum");
            } else if (key == "unit") {
                const std::string u = Lower(value);
                if (u != "hz" && u != "khz" && u != "ppm")
                    fail("'" + VisibleText(value) + "' is not hz, khz or ppm");
                s.unit = u;
            } else if (key == "stacked") {
                flag(s.stacked);
            } else if (key == "stackfraction") {
                real(s.stackFraction);
            } else if (key == "difference") {
                flag(s.difference);
            } else if (key == "applytoall") {
                flag(s.applyToAll);
            } else if (key == "xmin" || key == "xmax" || key == "ymin" || key == "ymax") {
                real(v);
                // One of the four keys is enough to set hasRange; the ends that are not given keep
                // their defaults.
                s.hasRange = true;
                (key == "xmin"   ? s.xmin
                 : key == "xmax" ? s.xmax
                 : key == "ymin" ? s.ymin
                                 : s.ymax) = v;
            } else {
                fail("[Session] has no key '" + VisibleText(key) + "'");
            }
            continue;
        }
        // back() is valid here because a data set heading has added an element before its keys are
        // reached. The keys go to the most recent one.
        SessionDataSet& d = s.dataSets.back();
        if (key == "path")
            textValue(d.path);
        else if (key == "name")
            textValue(d.name);
        else if (key == "colour" || key == "color")
            d.colour = std::string(value);
        else if (key == "visible")
            flag(d.visible);
        else if (key == "scale")
            real(d.scale);
        else if (key == "offset")
            real(d.offset);
        else if (key == "processing") {
            textValue(d.processing);
            // Kept so that CheckSessionProcessing can point into the session file long after
            // parsing is over.
            d.processingLine = static_cast<std::size_t>(lineNo);
        } else
            fail("[DataSet] has no key '" + VisibleText(key) + "'");
    }
    // Can be decided only after the whole text is read, since [Session] stands before the data
    // sets it refers to. With two data sets, "current = 5" falls back to the first instead of
    // failing.
    if (!s.dataSets.empty() && s.current >= static_cast<int>(s.dataSets.size())) s.current = 0;
    return s;
}

void CheckSessionProcessing(const SessionState& s, const std::string& name) {
    for (std::size_t i = 0; i < s.dataSets.size(); ++i) {
        const SessionDataSet& d = s.dataSets[i];
        // The parsed result is thrown away; only the exception matters. The new message joins two
        // positions, the line in the session file and the line inside the unescaped processing
        // text, as the latter spans several lines of its own.
        try {
            (void)ParseProcessingFile(d.processing, d.path);
        } catch (const ProcessingFileError& e) {
            throw SessionFileError(name + ", line " + std::to_string(d.processingLine) +
                                   ": the processing of data set " + std::to_string(i + 1) + " (" +
                                   VisibleText(d.path) + "), its line " + std::to_string(e.Line()) +
                                   ": " + e.Problem());
        }
    }
}

SessionState ReadSessionFile(const std::string& path) {
    return ParseSessionFile(io::brukerfiles::ReadSmallFile(path), path);
}

void WriteSessionFile(const std::string& path, const SessionState& s) {
    // The complete text is built before ReplaceFile is called; a nonzero result is an errno value,
    // worded for a write.
    const int err = ReplaceFile(path, SessionFileText(s), NewFileMode());
    if (err != 0)
        throw SessionFileError("Could not write the session file \"" + path +
                               "\": " + EnglishErrnoText(err, FileAction::kWrite));
}

}  // namespace orl
