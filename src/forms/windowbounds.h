// Stored window bounds made fit for the desktop. FitWindowBounds (the main
// window): a size larger than the virtual desktop shrinks to it, and a window
// that would lie wholly outside every screen goes to the default position.
// Anything else stays as stored, tiny, negative or partly off-screen bounds
// included. FitUsableBounds (the inspect window) asks more: a part of the
// window's top, where its title bar is, large enough to grab must lie on one
// screen.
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

// The part of a window's top that must lie on one screen for the window to
// be grabbed and moved: this many pixels wide and high (or the whole window
// when it is smaller).
inline constexpr int kUsableWidth = 100;
inline constexpr int kUsableHeight = 50;

// Whether the top strip of `b` (kUsableWidth x kUsableHeight, clipped to the
// window's own size) fits on one of `screens` in both directions.
inline bool TitleAreaOnScreen(const WindowBounds& b, const QList<QRect>& screens) {
    const std::int64_t needW = std::min(std::max(b.width, 1), kUsableWidth);
    const std::int64_t needH = std::min(std::max(b.height, 1), kUsableHeight);
    const std::int64_t left = b.left, top = b.top;
    const std::int64_t right = left + std::max(b.width, 1);
    const std::int64_t bottom = top + needH;
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) {
        if (s.isEmpty()) return false;
        const std::int64_t sl = s.left(), st = s.top();
        const std::int64_t sr = sl + s.width(), sb = st + s.height();
        const std::int64_t w = std::min(right, sr) - std::max(left, sl);
        const std::int64_t h = std::min(bottom, sb) - std::max(top, st);
        return w >= needW && h >= needH;
    });
}

// FitWindowBounds, and then, when no usable part of the window's top lies on
// a screen, the default position; should even that leave it off the screens
// (screens that do not cover it), the top left corner of the first screen.
inline WindowBounds FitUsableBounds(WindowBounds stored, const QRect& desktop, const QList<QRect>& screens) {
    WindowBounds b = FitWindowBounds(stored, desktop, screens);
    if (screens.isEmpty() || desktop.isEmpty() || TitleAreaOnScreen(b, screens)) return b;
    b.left = kDefaultWindowLeft;
    b.top = kDefaultWindowTop;
    if (!TitleAreaOnScreen(b, screens)) {
        b.left = screens.constFirst().left();
        b.top = screens.constFirst().top();
    }
    return b;
}

}  // namespace orl
