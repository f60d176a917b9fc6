// What long work (reading a file, the spectrum chain) is handed when it runs
// on another thread: a flag that asks it to stop, and a place to say how far
// it got.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

namespace orl::dsp {

// Raised by work that found its cancel flag set. Not an error: nothing is
// reported, the caller drops what the work would have made.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The work was cancelled."; }
};

// The default (no flag, no progress) lets the work run to its end.
struct WorkControl {
    // Set by another thread to stop the work at its next check.
    const std::atomic<bool>* cancel = nullptr;
    // Receives the fraction done, 0 to 1, on the working thread.
    std::function<void(double)> progress;
    // The part of the whole that this work's 0..1 stands for.
    double from = 0.0, to = 1.0;

    // Raises Cancelled when the flag is set.
    void Check() const {
        if (cancel && cancel->load(std::memory_order_relaxed)) throw Cancelled();
    }
    void Progress(double fraction) const {
        if (progress) progress(from + (to - from) * fraction);
    }
    // The same flag and receiver for a step that makes up [a, b] of this work.
    WorkControl Part(double a, double b) const {
        WorkControl c = *this;
        c.from = from + (to - from) * a;
        c.to = from + (to - from) * b;
        return c;
    }
};

}  // namespace orl::dsp
