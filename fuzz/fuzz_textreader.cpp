// Fuzzes the two-column text reader. The input bytes are the text; a small
// reference reader, written from the line rules in io/textreader.h, gives
// the expected outcome: the values (compared exactly) or the message.
//
// Checked: only io::ReadError escapes the reader; its values or its message
// equal the reference's; Open on a file of the same bytes gives the same
// outcome, or says that no format reads the file, and only when the first
// bytes hold a field that no number starts like (which the reader refuses
// too).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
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

namespace {

constexpr char kName[] = "fuzz.txt";

// ---- reference reader ----------------------------------------------------

struct RefResult {
    std::vector<double> values;
    std::string error;  // empty: the values stand
};

bool Blank(unsigned char c) { return (c <= 0x20 && c != '\r' && c != '\n') || c == ','; }

bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string Quote(const std::string& f) {
    return f.size() <= 40 ? "'" + f + "'" : "'" + f.substr(0, 40) + "...'";
}

// The number a field stands for: "" and the value, or the complaint.
std::string Convert(const std::string& f, double& v) {
    if (f.size() > (1u << 20)) return Quote(f) + " is not a number";
    std::size_t i = 0;
    std::string sign, ip, fp, ex;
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
        if (ed.empty()) return Quote(f) + " is not a number";
        ex = "e" + es + ed;
    }
    if (i != f.size()) return Quote(f) + " is not a number";
    const std::string text = sign + "0" + ip + "." + fp + "0" + ex;
    v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return Quote(f) + " is too large for a number";
    return "";
}

RefResult Reference(std::string_view text) {
    RefResult r;
    if (const auto z = text.find('\x1a'); z != std::string_view::npos) text = text.substr(0, z);
    const auto fail = [&r](std::size_t line, const std::string& what) {
        r.values.clear();
        r.error = std::string(kName) + ": line " + std::to_string(line) + ": " + what;
        return r;
    };
    std::size_t pos = 0;
    std::size_t line = 1;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view content = text.substr(pos, end - pos);
        // Past the line end (CR LF counts as one).
        pos = end;
        if (pos < text.size()) pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        if (content.empty()) {
            if (!r.values.empty()) break;  // an empty line after the data ends them
            ++line;
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < content.size();) {
            if (Blank(static_cast<unsigned char>(content[i]))) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < content.size() && !Blank(static_cast<unsigned char>(content[i]))) ++i;
            fields.emplace_back(content.substr(start, i - start));
        }
        double v[2];
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k == 2) return fail(line, "a third value " + Quote(fields[k]) + ", two numbers expected");
            const std::string why = Convert(fields[k], v[k]);
            if (!why.empty()) return fail(line, why);
        }
        if (fields.size() == 1) return fail(line, "only one number, two expected");
        if (fields.size() == 2) {
            r.values.push_back(v[0]);
            r.values.push_back(v[1]);
        }
        ++line;
    }
    if (r.values.empty()) r.error = std::string(kName) + ": no numbers in the file";
    return r;
}

// ---- the reader under test ------------------------------------------------

// The reader's outcome; any exception but ReadError escapes and ends the run.
template <typename F>
RefResult Run(F&& read) {
    RefResult r;
    try {
        r.values = read();
    } catch (const orl::io::ReadError& e) {
        r.error = e.what();
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RefResult want = Reference(text);
    const RefResult got = Run([&] { return orl::io::ParseTwoColumnText(text, kName); });
    FUZZ_CHECK(got.error == want.error);
    FUZZ_CHECK(orlfuzz::SameBits(got.values, want.values));

    // The same bytes through a file and Open: the reader's outcome, named
    // for the file, unless the first bytes turn the file away.
    const std::string path = orlfuzz::Scratch("text").Write("data.txt", text);
    orl::io::Acquisition record;
    const RefResult opened = Run([&] {
        record = orl::io::Open(path);
        return record.values;
    });
    const std::string head(text.substr(0, 4096));
    if (orl::io::LooksLikeJeolDelta(head)) {
        // Another format's mark: its reader's outcome, not the text's.
        FUZZ_CHECK(!want.error.empty());
        FUZZ_CHECK(opened.error.rfind(path + ": ", 0) == 0 || record.formatName == "JEOL Delta");
        return 0;
    }
    if (orl::io::LooksLikeJcamp(head)) {
        // JCAMP-DX labels, which the text reader refuses: the JCAMP-DX
        // reader's (fuzz_jcamp) outcome.
        FUZZ_CHECK(!want.error.empty());
        FUZZ_CHECK(opened.error.empty() ? record.formatName == "JCAMP-DX" : opened.error.rfind(path + ": ", 0) == 0);
        return 0;
    }
    if (!orl::io::LooksLikeTwoColumnText(head)) {
        FUZZ_CHECK(!want.error.empty());
        const std::string unknown = path + ": not a data file this program reads (tried: ";
        FUZZ_CHECK(opened.error.rfind(unknown, 0) == 0);
        FUZZ_CHECK(opened.error.ends_with("two-column text)"));
        return 0;
    }
    if (want.error.empty()) {
        FUZZ_CHECK(opened.error.empty());
        FUZZ_CHECK(orlfuzz::SameBits(opened.values, want.values));
        FUZZ_CHECK(record.formatName == "two-column text");
        FUZZ_CHECK(record.sourcePath == path);
    } else {
        FUZZ_CHECK(opened.error == path + want.error.substr(std::strlen(kName)));
    }
    return 0;
}
