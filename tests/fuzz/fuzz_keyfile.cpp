// Feeds arbitrary bytes to the signing key file reader: it must refuse or
// accept, never crash; what it accepts must survive a write and a reread.
#include "Exception.h"
#include "SigningKey.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SealedKey key;
    try {
        key = SealedKey::FromBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)), QStringLiteral("fuzz.key"));
    } catch (const Exception &) {
        return 0;
    }
    const SealedKey again = SealedKey::FromBytes(key.ToBytes(), QStringLiteral("again.key"));
    if (again.Name != key.Name || again.Public.Raw != key.Public.Raw || again.OpsLimit != key.OpsLimit
        || again.MemLimit != key.MemLimit || again.Salt != key.Salt || again.Nonce != key.Nonce || again.Sealed != key.Sealed)
        std::abort();
    return 0;
}
