#pragma once

#include "License.h"
#include "LicenseHistory.h"
#include "SigningKey.h"

#include <QDateTime>

struct IssuedLicense
{
    QByteArray Text;
    LicenseContent Content;
    HistoryEntry Recorded;
};

// Loads the project from its file as saved, gives it an id when it has none
// (saving the file), makes and signs the licence, records it in the history.
// The caller writes Text to the .lic file (WriteLicenseFile).
IssuedLicense IssueLicense(const QString &projectFile, const UnlockedKey &key, const LicenseTerms &terms,
                           LicenseHistory &history, const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
// Durable; throws naming the file.
void WriteLicenseFile(const QString &fileName, const QByteArray &text);
