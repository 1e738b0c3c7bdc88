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
    // What it says: only when its signature verified with one of the keys given
    // (Valid, NotYetValid, Expired, WrongProduct, WrongMachine), never otherwise.
    std::optional<LicenseContent> Content;
};

namespace License {
constexpr qint64 MaxFileSize = 64 * 1024;

// A feature word: 1 to 64 characters of A-Z a-z 0-9 _ . -
bool ValidFeature(const QString &feature);

QByteArray MakePayload(const TLicFile &project, const QString &projectId, const LicenseTerms &terms,
                       const QString &keyId, const QDateTime &issuedUtc, const QString &licenseId);
// The .lic text.
QByteArray Envelope(const QByteArray &payload, const QByteArray &signature);
// A licence made from project and terms and signed with key: MakePayload's
// payload in its envelope. Throws as MakePayload does.
QByteArray MakeSigned(const TLicFile &project, const QString &projectId, const LicenseTerms &terms,
                      const UnlockedKey &key, const QDateTime &issuedUtc, const QString &licenseId);

// Every licence is read by the verifier kit's C reader (verifier/brimvale_license.c),
// the one the publishers' products use, so that the program and the kits give
// one verdict.

// Throws Exception("... is damaged: <fault>") naming fileName when the reader
// calls the text damaged; else its payload and signature, decoded (unverified).
struct Parsed
{
    QByteArray Payload, Signature;
};
Parsed Parse(const QByteArray &text, const QString &fileName);

// The verdict against several keys (the key_id chooses). product/machine empty:
// not checked.
Verification Verify(const QByteArray &text, const QVector<PublicKey> &keys, const QString &product,
                    const QString &machine, const QDateTime &nowUtc);
// What a licence just signed with key says, checked by the reader as every
// customer's product will check it; throws naming fileName when the reader
// does not take it (so that it is never written).
LicenseContent CheckIssued(const QByteArray &text, const PublicKey &key, const QString &fileName);
QString VerdictWords(Verdict verdict);
// The verdicts reached only after the signature verified with a key held:
// only then may what the licence says be shown.
bool SignatureVerified(Verdict verdict);  // "valid", "not yet valid", ...
// An RFC 3339 date and time as "issued" has it (YYYY-MM-DDTHH:MM:SS[.fraction of
// 1 to 9 digits](Z|+HH:MM|-HH:MM)), in UTC; invalid when it is not one.
QDateTime ParseTime(const QString &text);
// A name to propose for a .lic file: from product and company, safe as a file name.
QString ProposedFileName(const TLicFile &project);
}

// Reads a .lic file from disk with the limit; throws naming the file (not a
// file, too large, unreadable).
QByteArray ReadLicenseFile(const QString &fileName);
// Reads and verifies a .lic file: a file over the limit is a damaged licence,
// as it is to the kits; throws naming the file only when it cannot be read.
Verification VerifyLicenseFile(const QString &fileName, const QVector<PublicKey> &keys, const QString &product,
                               const QString &machine, const QDateTime &nowUtc);
