// Feeds arbitrary bytes to the INI reader that the tip of the day uses.
#include "IniFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile::Parse(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
