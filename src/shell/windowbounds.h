// The main window's stored bounds made fit for the desktop: a size larger
// than the virtual desktop shrinks to it, and a window that would lie wholly
// outside every screen goes to the default position. Anything else stays as
// stored, tiny, negative or partly off-screen bounds included.
#pragma once

#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdint>

namespace orl {

// Where a window goes when its stored position is on no screen.
inline constexpr int kDefaultWindowLeft = 300;
inline constexpr int kDefaultWindowTop = 100;

struct WindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// `desktop` is the virtual desktop (all screens together), `screens` the
// geometry of each screen. Without screens the bounds stay as stored.
inline WindowBounds FitWindowBounds(WindowBounds stored, const QRect& desktop,
                                    const QList<QRect>& screens) {
    if (screens.isEmpty() || desktop.isEmpty()) return stored;
    WindowBounds b = stored;
    b.width = std::min(b.width, desktop.width());
    b.height = std::min(b.height, desktop.height());
    // The window covers at least one pixel, however small its stored size.
    // 64-bit edges: a stored left of 2147483647 plus the width must not wrap.
    const std::int64_t left = b.left, top = b.top;
    const std::int64_t right = left + std::max(b.width, 1);
    const std::int64_t bottom = top + std::max(b.height, 1);
    const bool onSomeScreen = std::any_of(screens.begin(), screens.end(), [&](const QRect& s) {
        return !s.isEmpty() && left < std::int64_t{s.left()} + s.width() && s.left() < right &&
               top < std::int64_t{s.top()} + s.height() && s.top() < bottom;
    });
    if (!onSomeScreen) {
        b.left = kDefaultWindowLeft;
        b.top = kDefaultWindowTop;
    }
    return b;
}

}  // namespace orl
