// The yardstick for start-up, idle cost and memory: a bare Qt main window,
// built with the same flags as the program.
//
// Built a second time with BENCH_MENU_TITLE, it shows the least text a main
// window can show, one menu title. Text costs every program the system font
// configuration, Qt's font database and the first glyphs, which the bare
// window never loads; that build shows what this alone costs on the machine.
#include <QApplication>
#include <QMainWindow>
#ifdef BENCH_MENU_TITLE
#include <QMenuBar>
#endif

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brimvale License Manager"));
#ifdef BENCH_MENU_TITLE
    window.menuBar()->addMenu(QStringLiteral("&File"));
#endif
    window.setGeometry(433, 222, 513, 342);
    window.showMaximized();
    return QApplication::exec();
}
