#pragma once

#include "License.h"
#include "LicenseHistory.h"
#include "SigningKey.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

struct IssuedLicense
{
    QByteArray Text;
    LicenseContent Content;
    HistoryEntry Recorded;
};

// Loads the project from its file as saved, gives it an id when it has none
// (saving the file), makes and signs the licence, records it in the history.
// Writes no licence file: the program's commands go through LicenseIssuer,
// which writes the file and records it together; this is for tools and tests
// that need a recorded licence alone.
IssuedLicense IssueLicense(const QString &projectFile, const UnlockedKey &key, const LicenseTerms &terms,
                           LicenseHistory &history, const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
// Durable; throws naming the file.
void WriteLicenseFile(const QString &fileName, const QByteArray &text);

// How a licence file's name is taken.
enum class LicenseTarget {
    New,       // the name must be free: nothing at it is ever replaced
    Numbered,  // the name, or when it is taken the same with " (2)", " (3)" ... before ".lic"
    Replace,   // the user agreed to replace the file at the name
};

struct IssueOutcome
{
    enum Status {
        Issued,              // the file is written and the licence recorded
        NotIssued,           // nothing was written or recorded (the project may have got its id)
        RecordedNotWritten,  // the licence is recorded, its file could not be put in place
        WrittenNotRecorded,  // the file is written, the history refused it, and the file could not be removed
    };
    Status What = NotIssued;
    QString LicenseFile;     // the file written, or meant to be
    bool Renumbered = false; // Numbered: the name was taken, a number was added
    QByteArray Text;
    LicenseContent Content;  // once the licence is signed
    QString ProjectId;       // the id the project file holds, once it holds one
    // For all but Issued: what went wrong, naming the file, what exists and how to finish.
    QString Message;
};

// The one way a licence is issued, for the Issue License dialog, the
// Projects list's Issue Licenses and the command line's --issue: from the
// project as saved, it checks the project, makes and signs the licence,
// checks what was signed with the key's public half, writes the .lic file and
// records it in the history, so that the file and its history line exist
// together or not at all. Issued tells whoever shows licences.
class LicenseIssuer : public QObject
{
    Q_OBJECT
public:
    explicit LicenseIssuer(QObject *parent = nullptr);

    // Why a licence may not be issued from project (read from projectFile), in
    // a sentence naming the file and the field; empty when it may.
    static QString Refusal(const TLicFile &project, const QString &projectFile);
    // The licence file named after its project: "x.lpj" gives "x.lic" beside it.
    static QString LicenseFileFor(const QString &projectFile);
    // fileName, or the first of "name (2).lic", "name (3).lic" ... that nothing
    // is at (not even a link to nowhere).
    static QString FreeName(const QString &fileName);

    IssueOutcome Issue(const QString &projectFile, const QString &licenseFile, LicenseTarget target,
                       const UnlockedKey &key, const LicenseTerms &terms, LicenseHistory &history,
                       const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

signals:
    void Issued(const QString &projectFile, const QString &licenseFile, const QString &licenseId,
                const QString &projectId);
};
