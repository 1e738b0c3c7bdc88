// Feeds arbitrary bytes to the parts of the help-file reader that are ours:
// the structure check, "#SYSTEM", the context map ("#IVB" with "#STRINGS")
// and the contents sitemap.
#include "ChmFormat.h"

#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    ChmFormat::CheckStructure(&file);
    ChmFormat::ParseSystem(bytes);
    const qsizetype half = bytes.size() / 2;
    const auto map = ChmFormat::ParseContextMap(bytes.left(half), bytes.mid(half));
    for (const QString &topic : map)
        ChmFormat::TopicPath(topic);
    ChmFormat::ParseContents(bytes);
    return 0;
}
