// Fuzzes the microsecond conversion. The first byte picks the decimal
// separator, the rest is the text. A small reference parser of the accepted
// syntax decides whether the text must convert; an accepted text must give
// (double)x * 1e-6 (extended product, rounded once to double) for x its own
// parse rounded to double, a rejected one the conversion error, one beyond
// the double range the overflow error. Nothing else may escape.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "core/errors.h"
#include "data/dwconvert.h"
#include "fuzz_check.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Returns false when the text is not a number; otherwise `out` is a text that
// strtold reads in the "C" locale.
bool ReferenceSyntax(const std::string& t, char sep, std::string& out) {
    std::size_t i = 0, n = t.size();
    while (i < n && t[i] == ' ') ++i;
    std::string sign;
    if (i < n && (t[i] == '+' || t[i] == '-')) sign = t[i++];
    std::string ip, fp;
    while (i < n && Digit(t[i])) ip += t[i++];
    bool point = false;
    if (i < n && t[i] == sep) {
        point = true;
        ++i;
        while (i < n && Digit(t[i])) fp += t[i++];
    }
    if (ip.empty() && fp.empty() && !point) return false;
    std::string ex;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        std::string es;
        if (i < n && (t[i] == '+' || t[i] == '-')) es = t[i++];
        std::string ed;
        while (i < n && Digit(t[i])) ed += t[i++];
        if (!ed.empty()) ex = "e" + es + ed;
    }
    while (i < n && t[i] == ' ') ++i;
    if (i != n) return false;
    out = sign + "0" + ip + "." + fp + "0" + ex;
    return true;
}

locale_t CLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char sep = (data[0] & 1) ? ',' : '.';
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string norm;
    const bool accepted = ReferenceSyntax(text, sep, norm);
    enum { Ok, Convert, Overflow } want = accepted ? Ok : Convert;
    double expected = 0;
    if (accepted) {
        const long double x = ::strtold_l(norm.c_str(), nullptr, CLocale());
        const double stored = static_cast<double>(x);
        if (std::isinf(stored)) want = Overflow;
        else expected = static_cast<double>(static_cast<long double>(stored) * 1e-6L);
    }

    try {
        const double got = orl::MicrosecondsToSeconds(text, sep);
        if (want != Ok) {
            std::fprintf(stderr, "\"%s\" (sep %c): converted to %.17g, expected an error\n",
                         text.c_str(), sep, got);
            FUZZ_CHECK(want == Ok);
        }
        FUZZ_CHECK(std::isfinite(got));
        if (!(got == expected) || std::signbit(got) != std::signbit(expected)) {
            std::fprintf(stderr, "\"%s\" (sep %c): %.17g, expected %.17g\n", text.c_str(), sep,
                         got, expected);
            FUZZ_CHECK(got == expected);
        }
    } catch (const orl::ConvertError& e) {
        if (want != Convert) {
            std::fprintf(stderr, "\"%s\" (sep %c): conversion error, expected %s\n",
                         text.c_str(), sep, want == Ok ? "a value" : "overflow");
            FUZZ_CHECK(want == Convert);
        }
        // The message quotes the whole text.
        FUZZ_CHECK(e.message().find("'" + text + "'") == 0);
    } catch (const orl::OverflowError&) {
        if (want != Overflow) {
            std::fprintf(stderr, "\"%s\" (sep %c): overflow error, expected %s\n", text.c_str(),
                         sep, want == Ok ? "a value" : "conversion error");
            FUZZ_CHECK(want == Overflow);
        }
    }
    // Any other exception escapes and aborts the run.
    return 0;
}
