// Writes COUNT values named PREFIX0 .. PREFIX<COUNT-1> into one key, each
// value holding its own index; prints the index of each write that returned.
#include "Registry.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    Registry registry;
    if (!registry.OpenKey(QStringLiteral("Software\\Brimvale\\Race"), true))
        return 3;
    for (int i = 0; i < count; ++i) {
        registry.WriteInteger(prefix + QString::number(i), i);
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
