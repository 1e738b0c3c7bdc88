#include "WindowPixels.h"

#include "ChildEnvironment.h"

#include <QByteArray>

void SendWindowPixelsOverConnection()
{
    // For the program and its help viewer only: not for a file manager or a
    // browser started from them, whose own windows have no reason to give up
    // shared memory.
    ChildEnvironment::SetForThisProgram("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}
