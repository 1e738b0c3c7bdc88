/*
 * Turns an activation request into a one-line JSON object with format, version, product and
 * machine, and reads one back. ToBytes writes it. FromBytes throws an Exception naming the file
 * for anything too large, not plain UTF-8, not such an object, of another format, of a bad or
 * newer version, or missing a product or a valid fingerprint. Load reads the file within
 * MaxFileSize and passes its bytes to FromBytes.
 */
#include "ActivationRequest.h"

#include "Exception.h"
#include "Files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {
const QString kFormat = QStringLiteral("Brimvale Activation Request");
constexpr int kVersion = 1;

// Each complaint about a file's content reads "\"NAME\" is damaged: FAULT.", so Load and FromBytes
// report alike.
Exception damaged(const QString &fileName, const QString &fault)
{
    return Exception(QStringLiteral("\"%1\" is damaged: %2.").arg(fileName, fault));
}
}

QByteArray ActivationRequest::ToBytes() const
{
    const QJsonObject object{{QStringLiteral("format"), kFormat},
                             {QStringLiteral("version"), kVersion},
                             {QStringLiteral("product"), Product},
                             {QStringLiteral("machine"), Machine}};
    // Compact output plus a final newline makes the file exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

ActivationRequest ActivationRequest::FromBytes(const QByteArray &bytes, const QString &fileName)
{
    // Checked before any decoding, so no more than MaxFileSize bytes are ever parsed.
    if (bytes.size() > MaxFileSize)
        throw damaged(fileName, QStringLiteral("an activation request holds at most 64 KiB"));
    // Decoding and re-encoding alters any bytes that are not valid UTF-8, so a mismatch means the
    // input was not UTF-8. The mark is tested on its own because it survives that round trip.
    if (bytes.startsWith("\xEF\xBB\xBF") || QString::fromUtf8(bytes).toUtf8() != bytes)
        throw damaged(fileName, QStringLiteral("it is not UTF-8 text without a byte-order mark"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw damaged(fileName, QStringLiteral("it is not an activation request (not a JSON object)"));
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")) != QJsonValue(kFormat))
        throw damaged(fileName, QStringLiteral("its format is not \"%1\"").arg(kFormat));
    const QJsonValue version = object.value(QStringLiteral("version"));
    const double number = version.toDouble(0);
    // The version must be a JSON number that is whole, at least 1 and below the given bound. The
    // negated comparison also refuses NaN. For example, 0 or 2.5 fail here, while 2 reaches the
    // next test.
    if (!version.isDouble() || !(number >= 1 && number < 9007199254740992.0) || std::floor(number) != number)
        throw damaged(fileName, QStringLiteral("its version is missing or not a whole number"));
    if (number > kVersion)
        throw Exception(QStringLiteral("\"%1\" is an activation request of a newer version (%2) than this program "
                                       "reads (%3).")
                            .arg(fileName)
                            .arg(qint64(number))
                            .arg(kVersion));
    ActivationRequest request;
    const QJsonValue product = object.value(QStringLiteral("product"));
    if (!product.isString() || product.toString().isEmpty())
        throw damaged(fileName, QStringLiteral("its product name is missing or empty"));
    request.Product = product.toString();
    const QJsonValue machine = object.value(QStringLiteral("machine"));
    if (!machine.isString() || !ValidFingerprint(machine.toString()))
        throw damaged(fileName, QStringLiteral("its machine fingerprint is missing or not 1 to 256 printable ASCII "
                                               "characters without blanks"));
    request.Machine = machine.toString();
    return request;
}

ActivationRequest ActivationRequest::Load(const QString &fileName)
{
    const Files::ReadResult file = Files::ReadRegularFile(fileName, MaxFileSize);
    // Built in advance so that BytesOrThrow can throw it when ReadRegularFile stops at the limit.
    const QString tooLarge = damaged(fileName, QStringLiteral("an activation request holds at most 64 KiB")).Message();
    return FromBytes(Files::BytesOrThrow(file, fileName, tooLarge), fileName);
}

bool ActivationRequest::ValidFingerprint(const QString &machine)
{
    if (machine.isEmpty() || machine.size() > 256)
        return false;
    // Only codes 0x21 to 0x7e pass, so spaces, controls, DEL and non-ASCII characters fail.
    return std::all_of(machine.begin(), machine.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}
