#include "Resources.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

// Bounds of the resource section, placed there by the linker when the program
// carries one; null otherwise.
extern "C" {
extern const char __start_brimres[] __attribute__((weak));
extern const char __stop_brimres[] __attribute__((weak));
}

namespace Resources {

const QVector<ResEntry> &Embedded()
{
    static const QVector<ResEntry> entries = [] {
        QVector<ResEntry> parsed;
        if (__start_brimres && __stop_brimres > __start_brimres) {
            const QByteArray stream = QByteArray::fromRawData(__start_brimres, __stop_brimres - __start_brimres);
            if (!ParseResStream(stream, &parsed))
                parsed.clear();
        }
        return parsed;
    }();
    return entries;
}

QString LoadString(int id) { return StringFromTable(Embedded(), id); }

QImage BitmapFromResource(const QByteArray &data)
{
    if (data.size() < 40)
        return QImage();
    const quint32 headerSize = qFromLittleEndian<quint32>(data.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(data.constData() + 14);
    const quint32 compression = qFromLittleEndian<quint32>(data.constData() + 16);
    const quint32 colorsUsed = qFromLittleEndian<quint32>(data.constData() + 32);
    if (headerSize < 40 || headerSize > quint32(data.size()) || colorsUsed > 256)
        return QImage();
    quint32 paletteBytes = colorsUsed ? colorsUsed * 4 : (bitCount <= 8 ? (1u << bitCount) * 4 : 0);
    if (compression == 3 && headerSize == 40)  // BI_BITFIELDS: three masks follow the header
        paletteBytes += 12;
    const quint32 offset = 14 + headerSize + paletteBytes;
    QByteArray file("BM");
    char field[4];
    qToLittleEndian<quint32>(quint32(14 + data.size()), field);
    file.append(field, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(offset, field);
    file.append(field, 4);
    file.append(data);
    // Read as BMP and nothing else: asking the image plugins whether they know
    // the data would load every one of them.
    QBuffer buffer(&file);
    QImageReader reader(&buffer, "BMP");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage LoadBitmap(const QString &name)
{
    const ResEntry *entry = FindResEntry(Embedded(), ResId::FromNumber(ResType::Bitmap), ResId::FromText(name));
    return entry ? BitmapFromResource(entry->Data) : QImage();
}

}
