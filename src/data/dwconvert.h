// The dwell time and its conversion from microsecond text.
#pragma once

#include <string>

namespace orl {

// The decimal separator of the user's locale (LC_NUMERIC as set by
// setlocale(LC_ALL, "")), '.' where the locale names none.
char LocaleDecimalSeparator();

// Converts microsecond text into seconds: syntax check (optional spaces,
// sign, digits with the decimal separator `sep`, optional exponent, optional
// trailing spaces), conversion to extended precision, storage as a double,
// then the product with 1e-6 in extended precision rounded once to double.
// Raises ConvertError for a text that is not a number and OverflowError for
// one beyond the double range.
double MicrosecondsToSeconds(const std::string& text, char sep);
inline double MicrosecondsToSeconds(const std::string& text) {
    return MicrosecondsToSeconds(text, LocaleDecimalSeparator());
}

}  // namespace orl
