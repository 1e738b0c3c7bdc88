/*
 * Gives each run a fresh temporary folder as its home, configuration and registry location, and
 * removes that folder when the run returns.
 */
#include "CoreTestMain.h"

#include <QTemporaryDir>

int RunInSandbox(const std::function<int()> &run)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(sandbox.path());
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("BRIMVALE_REGISTRY_DIR", root + "/registry");
    qputenv("BRIMVALE_TEST_SANDBOX", root);
    // The variables are set before run builds the application object.
    return run();
}

int RunIsolatedCoreTest(int argc, char **argv, QObject *test)
{
    return RunInSandbox([&] {
        QCoreApplication app(argc, argv);
        return QTest::qExec(test, argc, argv);
    });
}
