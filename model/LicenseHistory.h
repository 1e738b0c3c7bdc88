#pragma once

#include "SigningKey.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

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
    };
    // A missing file is an empty history.
    ReadResult Read(const QVector<PublicKey> &keys) const;
    // The same from the file's bytes (the fuzz target's way in).
    static ReadResult ReadBytes(const QByteArray &bytes, const QVector<PublicKey> &keys);

    // Newest first.
    static QVector<HistoryEntry> ForProject(const QVector<HistoryEntry> &all, const QString &projectId);
    static QDate LatestExpiry(const QVector<HistoryEntry> &all, const QString &projectId, bool *never);

private:
    QString m_fileName;
};
