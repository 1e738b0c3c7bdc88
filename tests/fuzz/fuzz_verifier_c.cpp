// Feeds arbitrary bytes to the kit's C verifier: as a licence (with and
// without what it says, with and without a machine) and as a public key.
#include "brimvale_license.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The vectors' public key (verifier/vectors/public_key.pem), so that the
// corpus's good licences reach the checks after the signature. Should the
// vectors be made again, copy the new key here (vectors.json, base64).
static const unsigned char Key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES] = {
    0x95, 0x89, 0x29, 0x0a, 0x1e, 0x47, 0x22, 0x3f, 0xae, 0x03, 0x72, 0x58, 0x9b, 0x12, 0xe3, 0x4e,
    0xdd, 0xea, 0x52, 0x1b, 0x58, 0x40, 0x76, 0x38, 0xbc, 0xcd, 0xb3, 0xd8, 0xe5, 0x73, 0x07, 0x16};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    brimvale_license_info info;
    const brimvale_license_verdict verdict = brimvale_license_verify(text, size, Key, "Widget Pro", "0123abcd", 1797768000, &info);
    // A reason exactly when it is damaged.
    if ((brimvale_license_fault(text, size) != nullptr) != (verdict == BRIMVALE_LICENSE_DAMAGED))
        std::abort();
    // What it says must be whole strings, whatever the verdict.
    if (info.license_id && (!info.product_name || !info.features || !info.address[2] || !info.key_id))
        std::abort();
    brimvale_license_info_free(&info);
    // Several keys, the vectors' among them, give the one key's verdict.
    static const unsigned char Keys[3][BRIMVALE_LICENSE_PUBLIC_KEY_BYTES] = {{1}, {0}, {2}};
    static unsigned char keys[3][BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    if (keys[1][0] == 0) {
        std::memcpy(keys, Keys, sizeof keys);
        std::memcpy(keys[1], Key, sizeof Key);
    }
    if (brimvale_license_verify_keys(text, size, keys[0], 3, "Widget Pro", "0123abcd", 1797768000, nullptr) != verdict)
        std::abort();
    brimvale_license_verify(text, size, Key, "Widget Pro", nullptr, 0, nullptr);
    unsigned char key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    brimvale_license_read_public_key(text, size, key);
    return 0;
}
