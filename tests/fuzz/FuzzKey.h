#pragma once

#include "SigningKey.h"

// The fuzz targets' public key: Ed25519 from the seed of 32 bytes 0x42, the
// key that signed the seed corpora, so that inputs reach the checks after the signature.
inline PublicKey FuzzPublicKey()
{
    PublicKey key;
    key.Raw = QByteArray::fromHex("2152f8d19b791d24453242e15f2eab6cb7cffa7b6a5ed30097960e069881db12");
    return key;
}
