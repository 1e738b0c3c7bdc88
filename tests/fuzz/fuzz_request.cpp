// Feeds arbitrary bytes to the activation request reader: it must refuse or
// accept, never crash; what it accepts must survive a write and a reread.
#include "ActivationRequest.h"
#include "Exception.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ActivationRequest request;
    try {
        request = ActivationRequest::FromBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)),
                                               QStringLiteral("fuzz.req"));
    } catch (const Exception &) {
        return 0;
    }
    const ActivationRequest again = ActivationRequest::FromBytes(request.ToBytes(), QStringLiteral("again.req"));
    if (again.Product != request.Product || again.Machine != request.Machine
        || !ActivationRequest::ValidFingerprint(request.Machine))
        std::abort();
    return 0;
}
