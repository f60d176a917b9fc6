// The floor for the start-up figures: a Qt Widgets program that shows one
// empty window of the main window's size. Prints the monotonic time of its
// first expose and quits.
#include <QApplication>
#include <QWidget>

#include "expose_probe.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setGeometry(300, 100, 448, 367);
    window.show();
    ExposeProbe probe(window.windowHandle(), [] { QCoreApplication::quit(); });
    return QApplication::exec();
}
