#include "Pictures.h"

#include <QCoreApplication>
#include <QHash>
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

// Pictures already loaded. Emptied when the application object goes, since
// pixmaps must not outlive it.
static QHash<QString, QIcon> loaded;

static void forgetLoaded() { loaded.clear(); }

namespace Pictures {
QIcon Icon(const QString &name)
{
    if (const auto found = loaded.constFind(name); found != loaded.constEnd())
        return *found;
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
    if (loaded.isEmpty())
        qAddPostRoutine(forgetLoaded);
    loaded.insert(name, icon);
    return icon;
}
}
