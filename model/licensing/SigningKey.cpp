/*
 * Keeps an Ed25519 signing key sealed on disk and opens it for signing. Create draws a random
 * seed, derives the key pair from it and seals only the seed with XSalsa20-Poly1305, under a key
 * that Argon2id derives from the passphrase with a fresh salt and nonce. ToBytes and FromBytes
 * turn the sealed form into JSON and back, checking each field's kind and size. Unlock and
 * Resealed both open the seed and require the rebuilt public key to match the stored one, before
 * returning an UnlockedKey or a copy sealed under a new passphrase.
 */
#include "SigningKey.h"

#include "KeyStore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <cmath>

namespace {
// Ed25519's SubjectPublicKeyInfo is this fixed DER prefix and the raw key.
const QByteArray kSpkiPrefix = QByteArray::fromHex("302a300506032b6570032100");
const QByteArray kPemBegin = "-----BEGIN PUBLIC KEY-----";
const QByteArray kPemEnd = "-----END PUBLIC KEY-----";

// The program seals every key at the moderate cost (3 passes over 256 MiB), and
// accepts no more: a file asking for more, which only a hand could have made,
// might take minutes and more memory than the machine has before it says
// anything, so it is refused as damaged at once, without running Argon2id.
constexpr quint64 kMaxOpsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
constexpr quint64 kMaxMemLimit = crypto_pwhash_MEMLIMIT_MODERATE;

// Returns the exception rather than throwing it, so each check in FromBytes reads as throw
// damaged(...).
Exception damaged(const QString &fileName, const QString &fault)
{
    return Exception(QStringLiteral("\"%1\" is damaged: %2.").arg(fileName, fault));
}

// Strict base64: only the canonical form with padding decodes.
bool decodeBase64(const QString &text, QByteArray *out)
{
    // Characters outside Latin-1 become '?' in toLatin1, so the round trip back to QString refuses
    // them instead of decoding a different string; empty text is refused too, which also covers a
    // missing JSON field.
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty() || QString::fromLatin1(ascii) != text)
        return false;
    const auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding and comparing refuses any form that decodes but is not canonical: "QQ", if it
    // decodes at all, gives "A", which re-encodes as "QQ==" and so differs.
    if (!result || result.decoded.toBase64() != ascii)
        return false;
    *out = result.decoded;
    return true;
}

// The 32-byte sealing key from the passphrase.
SecretBytes deriveKey(const SecretBytes &passphrase, const QByteArray &salt, quint64 opsLimit, quint64 memLimit)
{
    SecretBytes key(crypto_secretbox_KEYBYTES);
    // A nonzero result is reported as a memory shortage; the cost that Create and FromBytes pass
    // on has already been checked against the minimum and the moderate limits.
    if (crypto_pwhash(key.Data(), key.Size(), reinterpret_cast<const char *>(passphrase.Data()),
                      passphrase.Size(), reinterpret_cast<const unsigned char *>(salt.constData()), opsLimit,
                      size_t(memLimit), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Exception(QStringLiteral("There is not enough memory to derive the key from the passphrase."));
    return key;
}

struct KeyPair
{
    PublicKey Public;
    SecretBytes Secret;
};

// The same seed always gives the same pair, which is why only the seed is sealed and the public
// key can be checked after opening; the secret half goes straight into guarded memory.
KeyPair pairFromSeed(const SecretBytes &seed)
{
    KeyPair pair;
    pair.Secret = SecretBytes(crypto_sign_SECRETKEYBYTES);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_seed_keypair(pk, pair.Secret.Data(), seed.Data());
    pair.Public.Raw = QByteArray(reinterpret_cast<const char *>(pk), sizeof pk);
    return pair;
}

// Seals seed under passphrase with a new salt and nonce into key.
void seal(SealedKey *key, const SecretBytes &seed, const SecretBytes &passphrase)
{
    // A fresh salt gives a fresh sealing key, and with a fresh nonce as well, resealing the same
    // seed never repeats a key and nonce pair.
    key->Salt.resize(crypto_pwhash_SALTBYTES);
    randombytes_buf(key->Salt.data(), size_t(key->Salt.size()));
    key->Nonce.resize(crypto_secretbox_NONCEBYTES);
    randombytes_buf(key->Nonce.data(), size_t(key->Nonce.size()));
    // The cost is read from key, so the caller must set OpsLimit and MemLimit before sealing.
    const SecretBytes sealing = deriveKey(passphrase, key->Salt, key->OpsLimit, key->MemLimit);
    // MAC plus seed: 16 + 32 = 48 bytes, the exact size FromBytes and openSeed require.
    key->Sealed.resize(int(crypto_secretbox_MACBYTES + seed.Size()));
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(key->Sealed.data()), seed.Data(), seed.Size(),
                          reinterpret_cast<const unsigned char *>(key->Nonce.constData()), sealing.Data());
}

// The seed, opened with passphrase; throws WrongPassphrase.
SecretBytes openSeed(const SealedKey &key, const SecretBytes &passphrase)
{
    // The full Argon2id cost is paid before the length check below.
    const SecretBytes sealing = deriveKey(passphrase, key.Salt, key.OpsLimit, key.MemLimit);
    SecretBytes seed(crypto_sign_SEEDBYTES);
    // A wrong passphrase and altered sealed bytes both fail the Poly1305 check and cannot be told
    // apart, so both are reported as WrongPassphrase; the length check keeps the plaintext exactly
    // the seed's size.
    if (key.Sealed.size() != int(crypto_secretbox_MACBYTES + crypto_sign_SEEDBYTES)
        || crypto_secretbox_open_easy(seed.Data(), reinterpret_cast<const unsigned char *>(key.Sealed.constData()),
                                      size_t(key.Sealed.size()),
                                      reinterpret_cast<const unsigned char *>(key.Nonce.constData()), sealing.Data())
               != 0)
        throw WrongPassphrase(key.Name);
    return seed;
}

// A whole number in [min, max] stored as a JSON number.
bool readCount(const QJsonValue &value, quint64 min, quint64 max, quint64 *out)
{
    // A number stored as a JSON string, such as "3", is refused here.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Written as a negated range test so that any false comparison refuses; the floor test refuses
    // fractions, so 3.0 gives 3 and 3.5 is refused.
    if (!(d >= double(min) && d <= double(max)) || std::floor(d) != d)
        return false;
    *out = quint64(d);
    return true;
}
}

QString PublicKey::KeyId() const
{
    return QString::fromLatin1(QCryptographicHash::hash(Raw, QCryptographicHash::Sha256).toHex().left(16));
}

QByteArray PublicKey::Pem() const
{
    // Lines are wrapped at 64 base64 characters, and the last line may be shorter.
    const QByteArray base64 = (kSpkiPrefix + Raw).toBase64();
    QByteArray text = kPemBegin + '\n';
    for (int i = 0; i < base64.size(); i += 64)
        text += base64.mid(i, 64) + '\n';
    return text + kPemEnd + '\n';
}

QByteArray PublicKey::Base64() const { return Raw.toBase64(); }

PublicKey PublicKey::FromPem(const QByteArray &text, const QString &fileName)
{
    const Exception notAKey(
        QStringLiteral("\"%1\" is not an Ed25519 public key (a PEM \"PUBLIC KEY\" or the raw key in base64).")
            .arg(fileName));
    // The size cap comes before any parsing, so an oversized file is refused at once.
    if (text.size() > 64 * 1024)
        throw notAKey;
    QByteArray body = text.trimmed();
    QByteArray prefix;
    // With the PEM markers the base64 must hold the SubjectPublicKeyInfo prefix and then the key;
    // without them the prefix stays empty and the base64 must be exactly the 32 raw bytes.
    if (body.startsWith(kPemBegin)) {
        if (!body.endsWith(kPemEnd))
            throw notAKey;
        body = body.mid(kPemBegin.size(), body.size() - kPemBegin.size() - kPemEnd.size());
        prefix = kSpkiPrefix;
    }
    QByteArray joined;
    // Line breaks and blanks are dropped so a wrapped PEM body joins into one base64 string; any
    // other stray character is left for decodeBase64 to refuse.
    for (const char c : body) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        joined += c;
    }
    QByteArray der;
    // Both the total length and the prefix must match, so a PEM public key of another algorithm
    // fails here.
    if (!decodeBase64(QString::fromLatin1(joined), &der) || der.size() != prefix.size() + crypto_sign_PUBLICKEYBYTES
        || !der.startsWith(prefix))
        throw notAKey;
    PublicKey key;
    key.Raw = der.mid(prefix.size());
    return key;
}

UnlockedKey::UnlockedKey(QString name, PublicKey publicKey, SecretBytes secretKey)
    : m_name(std::move(name)), m_public(std::move(publicKey)), m_secret(std::move(secretKey))
{
    // Unreadable except while signing: a stray read faults instead of leaking.
    m_secret.NoAccess();
}

QByteArray UnlockedKey::Sign(const QByteArray &message) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The lock keeps one thread's NoAccess from revoking the page while another thread is still
    // reading the secret to sign.
    const std::lock_guard<std::mutex> lock(m_signing);
    m_secret.ReadOnly();
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                         m_secret.Data());
    m_secret.NoAccess();
    return signature;
}

WrongPassphrase::WrongPassphrase(const QString &keyName)
    : Exception(QStringLiteral("The passphrase for key \"%1\" is wrong.").arg(keyName))
{
}

QByteArray SealedKey::ToBytes() const
{
    // Both limits are written as JSON doubles, which hold the whole numbers in the allowed range
    // exactly.
    QJsonObject kdf{{QStringLiteral("algorithm"), QStringLiteral("argon2id13")},
                    {QStringLiteral("opslimit"), double(OpsLimit)},
                    {QStringLiteral("memlimit"), double(MemLimit)},
                    {QStringLiteral("salt"), QString::fromLatin1(Salt.toBase64())}};
    QJsonObject cipher{{QStringLiteral("algorithm"), QStringLiteral("xsalsa20poly1305")},
                       {QStringLiteral("nonce"), QString::fromLatin1(Nonce.toBase64())}};
    QJsonObject object{{QStringLiteral("format"), QStringLiteral("Brimvale Signing Key")},
                       {QStringLiteral("version"), FormatVersion},
                       {QStringLiteral("name"), Name},
                       {QStringLiteral("public_key"), QString::fromLatin1(Public.Base64())},
                       {QStringLiteral("key_id"), Public.KeyId()},
                       {QStringLiteral("kdf"), kdf},
                       {QStringLiteral("cipher"), cipher},
                       {QStringLiteral("sealed"), QString::fromLatin1(Sealed.toBase64())}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

SealedKey SealedKey::FromBytes(const QByteArray &bytes, const QString &fileName)
{
    // The checks run in order and the first failure names its fault; only a version newer than
    // FormatVersion gets a message of its own instead of "damaged".
    if (bytes.size() > MaxFileSize)
        throw damaged(fileName, QStringLiteral("a key file holds at most 64 KiB"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw damaged(fileName, QStringLiteral("it is not a signing key file (not a JSON object)"));
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")) != QJsonValue(QStringLiteral("Brimvale Signing Key")))
        throw damaged(fileName, QStringLiteral("it is not a Brimvale signing key file"));
    quint64 version = 0;
    if (!readCount(object.value(QStringLiteral("version")), 1, quint64(1) << 31, &version))
        throw damaged(fileName, QStringLiteral("its version is missing or not a whole number"));
    // An older or equal version is read by the same code below.
    if (version > quint64(FormatVersion))
        throw Exception(QStringLiteral("\"%1\" was written by a newer version of Brimvale License Manager "
                                       "(key file version %2) and cannot be opened.")
                            .arg(fileName)
                            .arg(version));
    SealedKey key;
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString() || !KeyStore::ValidName(name.toString()))
        throw damaged(fileName, QStringLiteral("its name is missing or not a valid key name"));
    key.Name = name.toString();
    if (!decodeBase64(object.value(QStringLiteral("public_key")).toString(), &key.Public.Raw)
        || key.Public.Raw.size() != crypto_sign_PUBLICKEYBYTES)
        throw damaged(fileName, QStringLiteral("its public key is not 32 bytes in base64"));
    if (object.value(QStringLiteral("key_id")) != QJsonValue(key.Public.KeyId()))
        throw damaged(fileName, QStringLiteral("its key id does not match its public key"));

    // A missing or non-object "kdf" gives an empty object, which then fails the algorithm check
    // with the kdf message.
    const QJsonObject kdf = object.value(QStringLiteral("kdf")).toObject();
    if (kdf.value(QStringLiteral("algorithm")) != QJsonValue(QStringLiteral("argon2id13")))
        throw damaged(fileName, QStringLiteral("its key derivation is not argon2id13"));
    // These are the same ranges that Create enforces, so any file this program wrote is accepted
    // again.
    if (!readCount(kdf.value(QStringLiteral("opslimit")), crypto_pwhash_OPSLIMIT_MIN, kMaxOpsLimit, &key.OpsLimit))
        throw damaged(fileName, QStringLiteral("its Argon2id operations limit is missing or out of range"));
    if (!readCount(kdf.value(QStringLiteral("memlimit")), crypto_pwhash_MEMLIMIT_MIN, kMaxMemLimit, &key.MemLimit))
        throw damaged(fileName, QStringLiteral("its Argon2id memory limit is missing or out of range"));
    if (!decodeBase64(kdf.value(QStringLiteral("salt")).toString(), &key.Salt)
        || key.Salt.size() != crypto_pwhash_SALTBYTES)
        throw damaged(fileName, QStringLiteral("its salt is not 16 bytes in base64"));

    const QJsonObject cipher = object.value(QStringLiteral("cipher")).toObject();
    if (cipher.value(QStringLiteral("algorithm")) != QJsonValue(QStringLiteral("xsalsa20poly1305")))
        throw damaged(fileName, QStringLiteral("its cipher is not xsalsa20poly1305"));
    if (!decodeBase64(cipher.value(QStringLiteral("nonce")).toString(), &key.Nonce)
        || key.Nonce.size() != crypto_secretbox_NONCEBYTES)
        throw damaged(fileName, QStringLiteral("its nonce is not 24 bytes in base64"));
    if (!decodeBase64(object.value(QStringLiteral("sealed")).toString(), &key.Sealed)
        || key.Sealed.size() != int(crypto_secretbox_MACBYTES + crypto_sign_SEEDBYTES))
        throw damaged(fileName, QStringLiteral("its sealed key is not 48 bytes in base64"));
    return key;
}

SealedKey SealedKey::Create(const QString &name, const SecretBytes &passphrase)
{
    // The moderate cost: about half a second and 256 MiB on a desktop, once a
    // run, which makes each guess at a stolen key file as dear.
    return Create(name, passphrase, crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
}

SealedKey SealedKey::Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit)
{
    // libsodium must be started before randombytes_buf and crypto_pwhash are used.
    Sodium::Init();
    // Never a key that this program would refuse to open again.
    if (opsLimit < crypto_pwhash_OPSLIMIT_MIN || opsLimit > kMaxOpsLimit || memLimit < crypto_pwhash_MEMLIMIT_MIN
        || memLimit > kMaxMemLimit)
        throw Exception(QStringLiteral("An Argon2id cost of %1 passes over %2 bytes is outside what a key file may ask.")
                            .arg(opsLimit)
                            .arg(memLimit));
    SealedKey key;
    key.Name = name;
    key.OpsLimit = opsLimit;
    key.MemLimit = memLimit;
    SecretBytes seed(crypto_sign_SEEDBYTES);
    randombytes_buf(seed.Data(), seed.Size());
    // Only the public half is kept; the temporary pair's secret key is freed at the end of this
    // statement.
    key.Public = pairFromSeed(seed).Public;
    seal(&key, seed, passphrase);
    return key;
}

std::unique_ptr<UnlockedKey> SealedKey::Unlock(const SecretBytes &passphrase) const
{
    Sodium::Init();
    const SecretBytes seed = openSeed(*this, passphrase);
    KeyPair pair = pairFromSeed(seed);
    // A file whose public_key and key_id were edited together passes FromBytes but fails here,
    // since the opened seed yields a different public key.
    if (pair.Public.Raw != Public.Raw)
        throw Exception(
            QStringLiteral("The signing key \"%1\" is damaged: its public key does not match its sealed key.").arg(Name));
    // Ownership of the guarded secret passes to UnlockedKey, whose constructor makes it
    // unreadable.
    return std::make_unique<UnlockedKey>(Name, Public, std::move(pair.Secret));
}

SealedKey SealedKey::Resealed(const SecretBytes &oldPassphrase, const SecretBytes &newPassphrase) const
{
    Sodium::Init();
    const SecretBytes seed = openSeed(*this, oldPassphrase);
    // The key is verified before it is resealed, so a damaged key is never sealed afresh under the
    // new passphrase.
    if (pairFromSeed(seed).Public.Raw != Public.Raw)
        throw Exception(
            QStringLiteral("The signing key \"%1\" is damaged: its public key does not match its sealed key.").arg(Name));
    // The copy keeps the name, public key and cost; seal replaces the salt, the nonce and the
    // sealed bytes.
    SealedKey key = *this;
    seal(&key, seed, newPassphrase);
    return key;
}
