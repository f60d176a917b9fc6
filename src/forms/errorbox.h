// The application's default error handler. Every error that leaves an event
// handler, a window's creation or its show handler passes through Guarded(),
// which hands the message to the error reporter; the event loop then goes on.
// Qt never sees an exception.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <string>

#include "core/errors.h"

namespace orl {

// Caption of the error box (and of the main window).
inline constexpr const char* kAppTitle = "Orlinde";

// The text shown for a message: a full stop is appended when the message's
// last character sorts after "." (code point above U+002E).
QString ErrorBoxText(const QString& message);

// Receives the finished text (full stop included). The default reporter shows
// a modal box with the application's title as caption, an error icon and one
// OK button.
using ErrorReporter = std::function<void(const QString& text)>;

// Replaces the reporter; an empty function restores the default box. Returns
// the reporter that was in place.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Reports one message (UTF-8) through the current reporter. Never throws.
// A message raised while an earlier one is still being reported (its box is
// open) is dropped: boxes never stack.
void ReportError(const std::string& message) noexcept;

// The message of an exception caught by the guard.
std::string ExceptionMessage(std::exception_ptr error);

// Runs f; an exception leaving it is reported and goes no further.
template <class F>
void Guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        ReportError(ExceptionMessage(std::current_exception()));
    }
}

}  // namespace orl
