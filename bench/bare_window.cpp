// The yardstick for start-up, idle cost and memory: a bare Qt main window,
// built with the same flags as the program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brimvale License Manager"));
    window.setGeometry(433, 222, 513, 342);
    window.showMaximized();
    return QApplication::exec();
}
