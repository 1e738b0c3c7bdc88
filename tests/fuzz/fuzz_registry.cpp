// Feeds arbitrary bytes to the settings store's parser: whatever it keeps must
// be written out and read back the same, or a later write would lose values,
// and writing it out must never make the store larger than what it holds
// needs, or every exit would grow it.
#include "RegistryDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const RegistryDocument doc = RegistryDocument::Parse(bytes, root);
    const QByteArray written = doc.Serialize(root);
    // The header, and per line a blank line before a key or a string's terminator.
    if (written.size() > bytes.size() + 64 + 16 * (bytes.count('\n') + 1))
        std::abort();
    bool clean = false;
    const RegistryDocument again = RegistryDocument::Parse(written, root, &clean);
    if (!clean || again.Serialize(root) != written)
        std::abort();
    return 0;
}
