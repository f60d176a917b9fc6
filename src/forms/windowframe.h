// The frame a window manager puts around a top-level window (title bar and
// borders), and the conversions between a window's outer size, frame
// included, and its client size.
#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

namespace orl {

// The frame around `window`'s client area; null while it is not known:
// before the window has a native window, or before a window manager has
// framed it (it does so only once the window is mapped).
QMargins WindowFrameMargins(const QWidget& window);

// The client size of a window whose outer size is `outer`.
inline QSize ClientSizeWithin(const QSize& outer, const QMargins& frame) {
    return outer.shrunkBy(frame);
}
// The outer size of a window whose client size is `client`.
inline QSize OuterSizeAround(const QSize& client, const QMargins& frame) {
    return client.grownBy(frame);
}

}  // namespace orl
