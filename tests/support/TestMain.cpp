#include "TestMain.h"

#include <QTemporaryDir>

#include <cstdlib>

int RunIsolatedTest(int argc, char **argv, QObject *test, const std::function<void()> &beforeApplication)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(sandbox.path());
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("BRIMVALE_REGISTRY_DIR", root + "/registry");
    qputenv("BRIMVALE_TEST_SANDBOX", root);
    if (beforeApplication)
        beforeApplication();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return QTest::qExec(test, argc, argv);
}
