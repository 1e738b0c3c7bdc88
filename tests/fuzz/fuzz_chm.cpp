// Feeds arbitrary bytes to the parts of the help-file reader that are ours:
// "#SYSTEM", the context map ("#IVB" with "#STRINGS") and the contents sitemap.
#include "ChmFormat.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    ChmFormat::ParseSystem(bytes);
    const qsizetype half = bytes.size() / 2;
    const auto map = ChmFormat::ParseContextMap(bytes.left(half), bytes.mid(half));
    for (const QString &topic : map)
        ChmFormat::TopicCandidates(topic);
    ChmFormat::ParseContents(bytes);
    return 0;
}
