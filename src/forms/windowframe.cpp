/*
 * Reads the frame from the native window; without one, the margins are null.
 */
#include "forms/windowframe.h"

#include <QWidget>
#include <QWindow>

namespace orl {

QMargins WindowFrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

}  // namespace orl
