// The yardstick for idle cost: a plain Qt main window whose status bar holds
// a QLabel clock, set every second as a program written the usual way sets it.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brimvale License Manager"));
    auto *clock = new QLabel(&window);
    clock->setMinimumWidth(500);
    window.statusBar()->addWidget(clock);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, clock, [clock] {
        clock->setText(QStringLiteral("Your Systems Current Date And Time: ") +
                       QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    });
    ticks.start(1000);
    window.setGeometry(433, 222, 513, 342);
    window.showMaximized();
    return QApplication::exec();
}
