#include "WindowPixels.h"

#include <QByteArray>
#include <QtGlobal>

void SendWindowPixelsOverConnection()
{
    static const char noSharedMemory[] = "QT_XCB_NO_MITSHM";
    if (!qEnvironmentVariableIsSet(noSharedMemory))
        qputenv(noSharedMemory, QByteArrayLiteral("1"));
}
