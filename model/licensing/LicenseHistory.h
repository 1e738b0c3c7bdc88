#pragma once

#include "SigningKey.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct HistoryEntry
{
    int Seq = 0;
    QString Prev, LicenseId, KeyId;
    QDateTime Issued;
    QDate Expires;  // invalid: never
    QString ProjectFile, ProjectId, Product, Company;
    QByteArray LicenseText;
    int Line = 0;  // where it was read from, counting from 1
};

// A line of the history that counts for nothing: its own signature does not
// verify with a key the program holds, or it cannot be read at all.
struct RejectedLine
{
    int Line = 0;
    QString Why;  // "the signature does not match", ...
};

// The history of issued licences: one signed JSON line per licence, each
// holding the SHA-256 of the line before it.
class LicenseHistory
{
public:
    explicit LicenseHistory(const QString &fileName);
    const QString &FileName() const { return m_fileName; }

    // Appends under the lock, with seq and prev filled in; on failure (full
    // disk) the file is left as it was and this throws.
    HistoryEntry Append(const HistoryEntry &entry, const UnlockedKey &key);

    struct ReadResult
    {
        // The lines whose own signature verified with one of the keys: the
        // only ones that count, for the list, the expiry and Save Again.
        QVector<HistoryEntry> Entries;
        // The lines that count for nothing, with why.
        QVector<RejectedLine> Rejected;
        // Every fault found, in the order of the lines: the rejected lines and
        // the broken links of the chain ("line 7: signature does not match",
        // "line 8: does not follow the line before it ..."). A broken link
        // alone does not reject a line whose signature verifies.
        QStringList Faults;
        // The broken links of the chain alone, as in Faults: a line removed,
        // added or changed before the line named.
        QStringList BrokenLinks;
    };
    // A missing file is an empty history. The verified prefix (below) spares
    // checking again the signatures of lines checked before.
    ReadResult Read(const QVector<PublicKey> &keys) const;
    // The same from the file's bytes, every line checked (the fuzz target's way in).
    static ReadResult ReadBytes(const QByteArray &bytes, const QVector<PublicKey> &keys);

    // The longest start of the file found whole before: every line in it
    // read, its signature verified and its link to the one before right.
    // Kept beside the history (IndexFileName(), mode 0600) as the size of
    // that start, the SHA-256 of its bytes and the public keys that signed
    // it; it is used only while the file still starts with exactly those
    // bytes and the program still holds those keys, and is written afresh
    // whenever a read finds a longer one. Whoever could write it a false one
    // could as well put a key of their own in the key folder beside it.
    struct VerifiedPrefix
    {
        qint64 Size = 0;
        int Lines = 0;
        QByteArray Sha256;          // 32 bytes
        QVector<QByteArray> Keys;   // raw public keys, 32 bytes each
    };
    QString IndexFileName() const { return m_fileName + QStringLiteral(".verified"); }
    // The index file's text, and back; nullopt for anything else.
    static QByteArray IndexText(const VerifiedPrefix &prefix);
    static std::optional<VerifiedPrefix> ReadIndex(const QByteArray &text);

    // Newest first.
    static QVector<HistoryEntry> ForProject(const QVector<HistoryEntry> &all, const QString &projectId);
    static QDate LatestExpiry(const QVector<HistoryEntry> &all, const QString &projectId, bool *never);

private:
    ReadResult readWithIndex(const QByteArray &bytes, const QVector<PublicKey> &keys) const;
    // trustedLines: how many lines at the start need no check again; clean
    // gets the verified prefix found.
    static ReadResult check(const QByteArray &bytes, const QVector<PublicKey> &keys, int trustedLines,
                            const QVector<QByteArray> &trustedKeys, VerifiedPrefix *clean);
    QString m_fileName;
};
