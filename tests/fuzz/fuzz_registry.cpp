// Feeds arbitrary bytes to the settings store's parser: whatever it keeps must
// be written out and read back the same, or a later write would lose values.
#include "RegistryDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const RegistryDocument doc = RegistryDocument::Parse(bytes, root);
    const QByteArray written = doc.Serialize(root);
    bool clean = false;
    const RegistryDocument again = RegistryDocument::Parse(written, root, &clean);
    if (!clean || again.Serialize(root) != written)
        std::abort();
    return 0;
}
