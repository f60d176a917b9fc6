#include "forms/errorbox.h"

#include <QMessageBox>

#include <utility>

namespace orl {

namespace {

void ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok);
    box.exec();
}

ErrorReporter& CurrentReporter() {
    static ErrorReporter reporter;
    return reporter;
}

}  // namespace

QString ErrorBoxText(const QString& message) {
    if (message.isEmpty()) return message;
    const auto codePoints = message.toUcs4();
    if (codePoints.back() > U'.') return message + QLatin1Char('.');
    return message;
}

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(CurrentReporter());
    CurrentReporter() = std::move(reporter);
    return previous;
}

void ReportError(const std::string& message) noexcept {
    // One report at a time. The box runs its own event loop, in which a
    // resize of the main window redraws and may fail again; such a failure
    // still ends its handler, but it gets no box of its own on top of the
    // open one (a drag would pile up one box per resize step).
    static bool reporting = false;
    if (reporting) return;
    reporting = true;
    try {
        const QString text = ErrorBoxText(QString::fromStdString(message));
        if (CurrentReporter())
            CurrentReporter()(text);
        else
            ShowErrorBox(text);
    } catch (...) {
        // Nothing is left to report the failure of the report with.
    }
    reporting = false;
}

std::string ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Error& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryError().message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace orl
