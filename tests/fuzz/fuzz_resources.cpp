// Feeds arbitrary bytes to the readers of compiled resources: the ELF section
// lookup, the .res stream, string tables, bitmaps and version blocks. Any file
// may be named as a program whose version is read, so none may crash them.
#include "ResFormat.h"
#include "Resources.h"
#include "VersionApi.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QByteArray section;
    ReadElfSection(bytes, "brimres", &section);

    QVector<ResEntry> entries;
    if (!ParseResStream(bytes, &entries))
        return 0;
    for (int id : {0, 15, 16, 1701, 1736, 65535})
        StringFromTable(entries, id);
    for (const ResEntry &entry : entries) {
        QString value;
        VersionApi::VerQueryValue(entry.Data, QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion"), &value);
        VersionApi::VerQueryValue(entry.Data, QStringLiteral("\\"), &value);
        if (entry.Type.Number == ResType::Bitmap)
            Resources::BitmapFromResource(entry.Data);
    }
    return 0;
}
