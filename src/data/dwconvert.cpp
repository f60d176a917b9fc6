#include "data/dwconvert.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "core/arith.h"
#include "core/chars.h"
#include "core/errors.h"

namespace orl {

namespace {

// The "C" locale, so that the digits are read the same whatever the user's
// locale says; the separator has already been turned into '.'.
locale_t CLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Checks the microsecond syntax and rewrites the number in the form that
// strtold reads under the "C" locale: sign, digits, '.', digits and, when it
// has digits, the exponent. Returns false when the text is not a number.
bool Normalise(const std::string& text, char sep, std::string& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;

    out.clear();
    if (i < n && (text[i] == '+' || text[i] == '-')) out += text[i++];

    const std::size_t intStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    const std::string intDigits = text.substr(intStart, i - intStart);

    bool sawSep = false;
    std::string fracDigits;
    if (i < n && text[i] == sep) {
        sawSep = true;
        ++i;
        const std::size_t fracStart = i;
        while (i < n && IsDigit(text[i])) ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty() && !sawSep) return false;

    std::string exponent;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        std::string expSign;
        if (i < n && (text[i] == '+' || text[i] == '-')) expSign = text[i++];
        const std::size_t expStart = i;
        while (i < n && IsDigit(text[i])) ++i;
        // An exponent without digits counts as 0, that is, as no exponent.
        if (i > expStart) exponent = "e" + expSign + text.substr(expStart, i - expStart);
    }

    while (i < n && text[i] == ' ') ++i;
    if (i != n) return false;

    out += intDigits.empty() ? "0" : intDigits;
    out += '.';
    out += fracDigits.empty() ? "0" : fracDigits;
    out += exponent;
    return true;
}

}  // namespace

char LocaleDecimalSeparator() {
    const std::lconv* lc = std::localeconv();
    // A locale without a separator, or with one that is not a single byte,
    // reads numbers with the full stop.
    if (lc == nullptr || lc->decimal_point == nullptr || lc->decimal_point[0] == '\0' ||
        lc->decimal_point[1] != '\0')
        return '.';
    return lc->decimal_point[0];
}

double MicrosecondsToSeconds(const std::string& text, char sep) {
    std::string number;
    if (!Normalise(text, sep, number)) throw ConvertError(text);

    // strtold rounds correctly to the 64-bit mantissa; beyond the extended
    // range it gives an infinity, below it zero or a denormal.
    char* end = nullptr;
    errno = 0;
    const Real value = ::strtold_l(number.c_str(), &end, CLocale());
    if (end == number.c_str() || *end != '\0') throw ConvertError(text);
    if (std::isinf(value)) throw OverflowError();

    // Stored as a double first (beyond its range: overflow; too small: 0),
    // then multiplied by 1e-6 with a 64-bit mantissa and rounded once.
    const double stored = StoreDouble(value);
    return static_cast<double>(static_cast<Real>(stored) * 1e-6L);
}

}  // namespace orl
