/*
 * Widget tests run under a QApplication in the sandbox; closing a test's last window does not end
 * the run.
 */
#include "TestMain.h"

int RunIsolatedTest(int argc, char **argv, QObject *test, const std::function<void()> &beforeApplication)
{
    return RunInSandbox([&] {
        if (beforeApplication)
            beforeApplication();
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return QTest::qExec(test, argc, argv);
    });
}
