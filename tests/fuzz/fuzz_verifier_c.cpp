// Feeds arbitrary bytes to the kit's C verifier: as a licence (with and
// without what it says, with and without a machine) and as a public key.
#include "brimvale_license.h"

#include <cstdint>
#include <cstdlib>

// The vectors' public key (verifier/vectors/public_key.pem), so that the
// corpus's good licences reach the checks after the signature. Should the
// vectors be made again, copy the new key here (vectors.json, base64).
static const unsigned char Key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES] = {
    0x39, 0x68, 0x4a, 0x2d, 0xa6, 0x7f, 0x2c, 0xe5, 0xdf, 0xd0, 0xf9, 0x9a, 0x23, 0x8a, 0x43, 0x18,
    0xb8, 0xc9, 0x27, 0xea, 0x41, 0x04, 0xf7, 0xdc, 0x18, 0x37, 0x88, 0x36, 0x5c, 0x80, 0xb7, 0x78};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    brimvale_license_info info;
    brimvale_license_verify(text, size, Key, "Widget Pro", "0123abcd", 1797768000, &info);
    // What it says must be whole strings, whatever the verdict.
    if (info.license_id && (!info.product_name || !info.features || !info.address[2] || !info.key_id))
        std::abort();
    brimvale_license_info_free(&info);
    brimvale_license_verify(text, size, Key, "Widget Pro", nullptr, 0, nullptr);
    unsigned char key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    brimvale_license_read_public_key(text, size, key);
    return 0;
}
