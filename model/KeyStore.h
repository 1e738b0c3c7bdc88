#pragma once

#include "SigningKey.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The folder of signing keys: $XDG_DATA_HOME/brimvale/keys or
// ~/.local/share/brimvale/keys (BRIMVALE_KEY_DIR overrides, for tests). Made
// with mode 0700 on first write.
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
    // Refuses a key file that group or others may read or write, saying why, as ssh does.
    SealedKey Read(const QString &name) const;
    // Each write is durable (DurableWrite), mode 0600.
    SealedKey Create(const QString &name, const SecretBytes &passphrase);  // throws when the name exists
    // The same at a chosen Argon2id cost (tests).
    SealedKey Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit);
    void ChangePassphrase(const QString &name, const SecretBytes &oldPassphrase, const SecretBytes &newPassphrase);
    void Export(const QString &name, const QString &toFile) const;  // copies the sealed file, mode 0600
    // Checks it parses; refuses an existing name; returns the name.
    QString Import(const QString &fromFile, const QString &asName = {});
    QVector<PublicKey> PublicKeys() const;  // every readable key's public half
    QString HistoryFile() const;            // folder/issued-licenses.jsonl

private:
    void makeFolder() const;
    void write(const QString &fileName, const QByteArray &bytes) const;
    QString m_folder;
};
