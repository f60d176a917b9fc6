// Character classes of the number syntaxes, independent of the locale.
#pragma once

namespace orl {

// An ASCII decimal digit '0' to '9'; no other byte, whatever the locale.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace orl
