// Feeds arbitrary bytes to the history reader, lines of either format (signed
// as written, or over their JSON serialised again): it must read what it can
// and name the faulty lines, never crash or hang; and to the reader of the
// history's verified-prefix index.
#include "FuzzKey.h"
#include "LicenseHistory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    static const QVector<PublicKey> keys{FuzzPublicKey()};
    const LicenseHistory::ReadResult read = LicenseHistory::ReadBytes(bytes, keys);
    // At most one entry a line, and a line that is no entry is a fault.
    const int lines = int(bytes.count('\n')) + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1);
    if (read.Entries.size() > lines || (read.Entries.size() < lines && read.Faults.isEmpty()))
        std::abort();
    // The same bytes as the verified prefix's index: what it reads writes
    // back as the very same text, or it is no index.
    if (const auto prefix = LicenseHistory::ReadIndex(bytes))
        if (LicenseHistory::IndexText(*prefix) != bytes)
            std::abort();
    return 0;
}
