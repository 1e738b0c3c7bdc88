#include "TestMain.h"

int RunIsolatedTest(int argc, char **argv, QObject *test)
{
    return RunInSandbox([&] {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return QTest::qExec(test, argc, argv);
    });
}
