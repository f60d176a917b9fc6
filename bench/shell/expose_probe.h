// Reports the first expose of a window: prints "shown <CLOCK_MONOTONIC ns>"
// to stdout and runs a continuation.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>

// Filters one window's events, stamps the first real expose and queues the continuation; install
// it before the event loop delivers that expose.
inline long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class ExposeProbe : public QObject {
public:
    ExposeProbe(QWindow* window, std::function<void()> then) : then_(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Expose events also arrive when a window gets hidden, hence the isExposed() test.
        if (!done_ && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            done_ = true;
            std::printf("shown %lld\n", MonotonicNs());
            std::fflush(stdout);
            // Queued, so then_ runs from the event loop after the window has handled this expose.
            QMetaObject::invokeMethod(this, [this] { then_(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
    bool done_ = false;
};
