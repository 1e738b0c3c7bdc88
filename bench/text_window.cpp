// A second yardstick for start-up: the bare main window plus the least text a
// main window can show, one menu title. Text costs every program the system
// font configuration, Qt's font database and the first glyphs, which the bare
// window never loads; this shows what that alone costs on the machine.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brimvale License Manager"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.setGeometry(433, 222, 513, 342);
    window.showMaximized();
    return QApplication::exec();
}
