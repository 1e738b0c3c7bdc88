// Feeds arbitrary bytes to the project file reader: it must refuse or accept,
// never crash, and what it accepts must survive a save and a reload unchanged.
#include "Exception.h"
#include "LicFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TLicFile lic;
    try {
        lic.FromBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)), QStringLiteral("fuzz.lpj"));
    } catch (const Exception &) {
        return 0;
    }
    TLicFile again;
    again.FromBytes(lic.ToBytes(), QStringLiteral("again.lpj"));
    if (again.ToBytes() != lic.ToBytes())
        std::abort();
    return 0;
}
