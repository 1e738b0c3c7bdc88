#include "Pictures.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

// The resource collection is linked into a static library, so it registers
// itself only when asked to (Q_INIT_RESOURCE cannot stand inside a namespace).
static void registerPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Pictures {
QIcon Icon(const QString &name)
{
    registerPictures();
    QIcon icon;
    for (int size : {16, 32, 64}) {
        const QResource pixels(QStringLiteral(":/pictures/%1/%2").arg(name).arg(size));
        const qint64 bytesPerLine = qint64(size) * 4;
        if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression
            || pixels.size() != bytesPerLine * size)
            continue;
        const QImage image(pixels.data(), size, size, int(bytesPerLine), QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
}
