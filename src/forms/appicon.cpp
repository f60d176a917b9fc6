/*
 * Supplies the icon and desktop names; theme icon, built-in copy and desktop file share one
 * identifier, so change them together.
 */
#include "forms/appicon.h"

#include <QGuiApplication>

namespace orl {

QIcon AppIcon() {
    static const QString kName = QStringLiteral("org.orlinde.Orlinde");
    return QIcon::fromTheme(kName, QIcon(QStringLiteral(":/orlinde/org.orlinde.Orlinde.svg")));
}

void SetDesktopIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("orlinde"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orlinde.Orlinde"));
}

}  // namespace orl
