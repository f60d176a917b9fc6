// The program's identity on the desktop: its icon, and the names by which a
// dock or menu matches a running window to the menu entry
// (org.orlinde.Orlinde.desktop, WM_CLASS "orlinde").
#pragma once

#include <QIcon>

namespace orl {

// The icon installed with the program (hicolor theme), or the copy built
// into the program when the theme has none (a build tree).
QIcon AppIcon();

// Gives the application its name ("orlinde", the WM_CLASS that the desktop
// entry's StartupWMClass names) and its desktop file name. Call once, after
// the application object is made.
void SetDesktopIdentity();

}  // namespace orl
