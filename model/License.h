#pragma once

#include "LicFile.h"
#include "SigningKey.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct LicenseTerms
{
    QDate Starts;   // invalid: the day of issue (UTC)
    QDate Expires;  // invalid: never expires
    QStringList Features;
    int Seats = 1;
    QString Machine;  // empty: any machine
    bool IncludeAddress = false;
    bool IncludeContact = false;  // phone and e-mail
};

// What a licence says (the payload, read back).
struct LicenseContent
{
    QString LicenseId, KeyId, ProjectId;
    QDateTime Issued;
    QDate Starts, Expires;  // Expires invalid: never
    QString ProductName, ProductDescription, ProductSerial;
    QString Company, User;
    QStringList Address;
    QString Phone, EMail;
    QStringList Features;
    int Seats = 1;
    QString Machine;  // empty: any machine
};

enum class Verdict { Valid, NotYetValid, Expired, WrongProduct, WrongMachine, UnknownKey, Altered, Damaged };

struct Verification
{
    Verdict What = Verdict::Damaged;
    QString Text;   // the verdict in plain words, e.g. "expired on 2026-12-13"
    QString Fault;  // for Damaged: what is wrong
    std::optional<LicenseContent> Content;  // when the payload could be read
};

namespace License {
constexpr qint64 MaxFileSize = 64 * 1024;

// A feature word: 1 to 64 characters of A-Z a-z 0-9 _ . -
bool ValidFeature(const QString &feature);

QByteArray MakePayload(const TLicFile &project, const QString &projectId, const LicenseTerms &terms,
                       const QString &keyId, const QDateTime &issuedUtc, const QString &licenseId);
// The .lic text.
QByteArray Envelope(const QByteArray &payload, const QByteArray &signature);

// Reads the envelope and payload; throws Exception("... is damaged: <fault>") naming fileName.
struct Parsed
{
    QByteArray Payload, Signature;
    LicenseContent Content;
};
Parsed Parse(const QByteArray &text, const QString &fileName);

// product/machine empty: not checked.
Verification Verify(const QByteArray &text, const QVector<PublicKey> &keys, const QString &product,
                    const QString &machine, const QDateTime &nowUtc);
QString VerdictWords(Verdict verdict);  // "valid", "not yet valid", ...
// A name to propose for a .lic file: from product and company, safe as a file name.
QString ProposedFileName(const TLicFile &project);
}

// Reads a .lic file from disk with the limit; throws naming the file (not a
// file, too large, unreadable).
QByteArray ReadLicenseFile(const QString &fileName);
