#pragma once

#include "License.h"
#include "LicFile.h"
#include "SigningKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QTimeZone>
#include <QTest>

#include <sodium.h>

// Keys at libsodium's lowest Argon2id cost: the tests make many; the cost
// itself is tried where a key is made with the default.
constexpr quint64 kLowOps = crypto_pwhash_OPSLIMIT_MIN;
constexpr quint64 kLowMem = crypto_pwhash_MEMLIMIT_MIN;

inline SecretBytes Pass(const char *text) { return SecretBytes::FromUtf8(QString::fromUtf8(text)); }

inline std::unique_ptr<UnlockedKey> LowCostKey(const QString &name)
{
    return SealedKey::Create(name, Pass("pw"), kLowOps, kLowMem).Unlock(Pass("pw"));
}

inline TLicFile SampleProject()
{
    TLicFile lic;
    lic.SetHostProductName(QStringLiteral("Widget Pro"));
    lic.SetHostDescription(QStringLiteral("Widgets for everyone"));
    lic.SetHostSerialNumber(QStringLiteral("WP-2026-000417"));
    lic.SetCoName(QStringLiteral("Acme Ltd"));
    lic.SetUserName(QStringLiteral("Jo Bloggs"));
    lic.SetUserAddress1(QStringLiteral("1 High Street"));
    lic.SetUserAddress2(QStringLiteral("Brimvale"));
    lic.SetUserAddress3(QStringLiteral("BV1 2AB"));
    lic.SetUserPhone(QStringLiteral("+44 1632 960000"));
    lic.SetUserEMail(QStringLiteral("jo@acme.example"));
    return lic;
}

inline const QString kProjectId = QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44");
inline const QString kLicenseId = QStringLiteral("0e7d6a3c-1f2b-4c5d-8e9f-a0b1c2d3e4f5");
inline const QDateTime kIssued = QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone::utc());

// A licence for SampleProject signed by key.
inline QByteArray SignedLicense(const UnlockedKey &key, const LicenseTerms &terms = {})
{
    const QByteArray payload =
        License::MakePayload(SampleProject(), kProjectId, terms, key.Public().KeyId(), kIssued, kLicenseId);
    return License::Envelope(payload, key.Sign(payload));
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A line appended to a history by someone without the key: it follows the
// last line of the file (seq and prev as the program would write them) and
// claims a licence for projectId with the expiry given (null: never), but
// its signature is 64 zero bytes. The file then ends with it.
inline void AppendForgedHistoryLine(const QString &historyFile, const QString &projectId, const QJsonValue &expires)
{
    QByteArray file = ReadAll(historyFile);
    QList<QByteArray> lines = file.split('\n');
    lines.removeAll(QByteArray());
    QVERIFY(!lines.isEmpty());
    const QByteArray previous = lines.last();
    QJsonObject line = QJsonDocument::fromJson(previous).object();
    line[QStringLiteral("seq")] = line[QStringLiteral("seq")].toInt() + 1;
    line[QStringLiteral("prev")] = QString::fromLatin1(QCryptographicHash::hash(previous, QCryptographicHash::Sha256).toHex());
    line[QStringLiteral("license_id")] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    line[QStringLiteral("project_id")] = projectId;
    line[QStringLiteral("issued")] = QStringLiteral("2099-01-01T00:00:00Z");
    line[QStringLiteral("expires")] = expires;
    line[QStringLiteral("signature")] = QString::fromLatin1(QByteArray(64, '\0').toBase64());
    WriteAll(historyFile, file + QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
