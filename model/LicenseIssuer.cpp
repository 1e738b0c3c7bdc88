/*
 * Issues a licence for a saved project: it loads the project, gives it a fresh lowercase UUID and
 * saves it only when it has no id, then builds and signs the payload, reads the signed text back
 * against the key, and appends a signed record to the history. The order is needed: the payload is
 * made before any save, and the history is written last, after the text has been read back.
 */
#include "LicenseIssuer.h"

#include "LicFile.h"
#include "WriteError.h"

#include <QFileInfo>
#include <QUuid>

namespace {
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }
}

IssuedLicense IssueLicense(const QString &projectFile, const UnlockedKey &key, const LicenseTerms &terms,
                           LicenseHistory &history, const QDateTime &nowUtc)
{
    TLicFile project;
    project.LoadFromFile(projectFile);
    const bool newId = project.ProjectId().isEmpty();
    const QString projectId = newId ? newUuid() : project.ProjectId();
    // The licence carries whole seconds, and so does what is recorded.
    QDateTime issued = nowUtc.toUTC();
    // Drops the fraction of a second, so 10:15:30.742 becomes 10:15:30 in both payload and
    // history.
    issued.setTime(QTime(issued.time().hour(), issued.time().minute(), issued.time().second()));
    const QString keyId = key.Public().KeyId();
    // Made before anything is saved, so that terms it refuses change no file.
    const QByteArray payload = License::MakePayload(project, projectId, terms, keyId, issued, newUuid());
    if (newId) {
        project.SetProjectId(projectId);
        project.SaveToFile(projectFile);
    }

    IssuedLicense issuedLicense;
    issuedLicense.Text = License::Envelope(payload, key.Sign(payload));
    issuedLicense.Content = License::CheckIssued(issuedLicense.Text, key.Public(), projectFile);

    HistoryEntry entry;
    entry.LicenseId = issuedLicense.Content.LicenseId;
    entry.KeyId = keyId;
    entry.Issued = issued;
    entry.Expires = issuedLicense.Content.Expires;
    entry.ProjectFile = QFileInfo(projectFile).absoluteFilePath();
    entry.ProjectId = projectId;
    entry.Product = project.HostProductName();
    entry.Company = project.CoName();
    entry.LicenseText = issuedLicense.Text;
    // Recorded is the entry as appended, with its sequence and previous-line hash filled in.
    issuedLicense.Recorded = history.Append(entry, key);
    return issuedLicense;
}

void WriteLicenseFile(const QString &fileName, const QByteArray &text) { WriteDurably(fileName, text, -1); }
