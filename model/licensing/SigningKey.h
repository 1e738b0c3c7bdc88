#pragma once

#include "Exception.h"
#include "Sodium.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

struct PublicKey
{
    QByteArray Raw;  // 32 bytes
    // The first 16 lower-case hex digits of SHA-256(Raw): names the key in licences.
    QString KeyId() const;
    // "-----BEGIN PUBLIC KEY-----" SubjectPublicKeyInfo, as openssl reads it.
    QByteArray Pem() const;
    // The raw key, base64, no line break.
    QByteArray Base64() const;
    // A PEM public key or the raw key in base64; throws naming fileName.
    static PublicKey FromPem(const QByteArray &text, const QString &fileName);
};

// An unlocked key: the secret half lives in guarded memory, unreadable except
// while signing, until destruction.
class UnlockedKey
{
public:
    UnlockedKey(QString name, PublicKey publicKey, SecretBytes secretKey);
    const QString &Name() const { return m_name; }
    const PublicKey &Public() const { return m_public; }
    // A 64-byte detached Ed25519 signature.
    QByteArray Sign(const QByteArray &message) const;

private:
    QString m_name;
    PublicKey m_public;
    SecretBytes m_secret;  // crypto_sign_SECRETKEYBYTES
    mutable std::mutex m_signing;  // one signer at a time opens and closes the guarded page
};

// The sealed key file (format in docs/license-format.md).
struct SealedKey
{
    static constexpr int FormatVersion = 1;
    static constexpr qint64 MaxFileSize = 64 * 1024;

    QString Name;
    PublicKey Public;
    quint64 OpsLimit = 0;
    quint64 MemLimit = 0;
    QByteArray Salt, Nonce, Sealed;

    QByteArray ToBytes() const;
    // Throws "... is damaged: <fault>" naming fileName.
    static SealedKey FromBytes(const QByteArray &bytes, const QString &fileName);
    // A new key pair sealed under passphrase, Argon2id at the moderate cost.
    static SealedKey Create(const QString &name, const SecretBytes &passphrase);
    // The same with a chosen Argon2id cost (the tests use a low one).
    static SealedKey Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit);
    // Throws WrongPassphrase when the passphrase does not open it.
    std::unique_ptr<UnlockedKey> Unlock(const SecretBytes &passphrase) const;
    // The same key sealed under a new passphrase (new salt and nonce, same cost); needs the old one.
    SealedKey Resealed(const SecretBytes &oldPassphrase, const SecretBytes &newPassphrase) const;
};

// "The passphrase for key "NAME" is wrong."
class WrongPassphrase : public Exception
{
public:
    explicit WrongPassphrase(const QString &keyName);
};
