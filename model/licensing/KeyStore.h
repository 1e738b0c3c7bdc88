#pragma once

#include "SigningKey.h"

#include <QString>
#include <QStringList>
#include <QVector>

// "A signing key named "NAME" exists already.": a new or imported key never
// replaces another, not even one made by another process meanwhile.
class KeyExists : public Exception
{
public:
    explicit KeyExists(const QString &name);
};

// The folder of signing keys: $XDG_DATA_HOME/brimvale/keys or
// ~/.local/share/brimvale/keys (BRIMVALE_KEY_DIR overrides, for tests). Made
// with mode 0700 on first write. As ssh checks ~/.ssh, the folder must be the
// user's own and writable by nobody else, and so must every folder above it
// (or be root's; a folder with the sticky bit, such as /tmp, may be writable
// by all); otherwise nothing is read from it or written to it.
class KeyStore
{
public:
    KeyStore();  // the default folder
    explicit KeyStore(const QString &folder);
    static QString DefaultFolder();
    const QString &Folder() const { return m_folder; }

    // 1 to 64 characters of A-Z a-z 0-9 _ . -, not beginning with a period.
    static bool ValidName(const QString &name);
    QStringList Names() const;  // sorted; files NAME.key
    bool Exists(const QString &name) const;
    QString FileOf(const QString &name) const;  // folder/NAME.key
    // Throws, saying what is wrong and how to mend it, when the folder is not
    // the user's own or others may write it or a folder above it; a folder not
    // made yet passes. Every read of a key and every write here checks first.
    void CheckFolder() const;
    // Refuses a key file that group or others may read or write, saying why, as ssh does.
    SealedKey Read(const QString &name) const;
    // Each write is durable (DurableWrite), mode 0600. A new passphrase must be
    // UTF-8 without NUL (RequireTypeable).
    // Throws KeyExists when the name is taken, also when another process takes
    // it while the key is made: the file is put in place without replacing any.
    SealedKey Create(const QString &name, const SecretBytes &passphrase);
    // The same at a chosen Argon2id cost (tests).
    SealedKey Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit);
    // Reseals the key under newPassphrase and replaces only the file it read:
    // under a lock on the folder, and refused when that file was changed or
    // replaced while the passphrase was stretched.
    void ChangePassphrase(const QString &name, const SecretBytes &oldPassphrase, const SecretBytes &newPassphrase);
    void Export(const QString &name, const QString &toFile) const;  // copies the sealed file, mode 0600
    // Checks it parses; refuses an existing name (KeyExists); returns the name.
    QString Import(const QString &fromFile, const QString &asName = {});
    QVector<PublicKey> PublicKeys() const;  // every readable key's public half
    QString HistoryFile() const;            // folder/issued-licenses.jsonl

private:
    void makeFolder() const;
    QByteArray readBytes(const QString &name) const;
    // Puts a new key's file in place, never over another (KeyExists).
    void publish(const QString &name, const QByteArray &bytes) const;
    QString m_folder;
};
