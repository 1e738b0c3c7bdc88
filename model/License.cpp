/*
 * Builds and checks signed license files. MakePayload turns a project and terms into compact JSON,
 * and Envelope wraps payload bytes and a 64-byte signature in armour lines around wrapped base64.
 * Parse and Verify undo that through readEnvelope and readPayload, which throw the local Fault
 * with a phrase meant to follow "is damaged: ". Parse turns a Fault into an Exception naming the
 * file. Verify instead returns a Damaged verdict, then checks key id, signature, product, machine
 * and dates, in that order.
 */
#include "License.h"

#include "ActivationRequest.h"
#include "Files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <sodium.h>

#include <algorithm>
#include <cmath>

namespace {
// readEnvelope compares each armour line whole and exactly, after trailing blanks and a CR are
// cut.
const QByteArray kBeginLicense = "-----BEGIN BRIMVALE LICENSE-----";
const QByteArray kBeginSignature = "-----BEGIN BRIMVALE SIGNATURE-----";
const QByteArray kEndLicense = "-----END BRIMVALE LICENSE-----";
const QString kFormat = QStringLiteral("Brimvale License");
// The highest version readPayload accepts, and the one MakePayload writes.
constexpr int kVersion = 1;

// What is wrong with a licence, in words that follow "is damaged: ".
struct Fault
{
    QString Text;
};

// The standard base64 alphabet plus padding; the URL-safe '-' and '_' are not in it.
bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

// RFC 4648 base64 with its padding, nothing else.
QByteArray decodeBase64(const QByteArray &text, const QString &what)
{
    // The length and padding are checked before decoding. "QQ==" passes: padding 2, and its first
    // '=' is at 2, which is not before 4 - 2. "Q=Q=" fails: padding 1, and its first '=' is at 1,
    // before 4 - 1.
    if (text.isEmpty() || text.size() % 4 != 0)
        throw Fault{QStringLiteral("the %1 is not whole base64 (its length is not a multiple of 4)").arg(what)};
    const int padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    const int firstPad = text.indexOf('=');
    if (firstPad >= 0 && firstPad < text.size() - padding)
        throw Fault{QStringLiteral("the %1 has a '=' inside its base64").arg(what)};
    const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw Fault{QStringLiteral("the %1 is not valid base64").arg(what)};
    return result.decoded;
}

const QRegularExpression &uuidPattern()
{
    // Lower-case hex only, so each id has a single accepted spelling.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return re;
}

QDate parseDate(const QString &text)
{
    // The pattern pins the exact YYYY-MM-DD shape. fromString then returns an invalid QDate for an
    // impossible day such as month 13, and callers treat that as a fault.
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!re.match(text).hasMatch())
        return {};
    return QDate::fromString(text, Qt::ISODate);
}

QDateTime parseTimestamp(const QString &text)
{
    // RFC 3339 with an upper-case T, then Z or a +hh:mm / -hh:mm offset, and an optional fraction
    // of one to nine digits.
    static const QRegularExpression re(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,9})?(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!re.match(text).hasMatch())
        return {};
    QString iso = text;
    // Seconds are all a licence needs; Qt reads at most milliseconds.
    const int dot = iso.indexOf(QLatin1Char('.'));
    // The whole fraction is removed: "12:00:00.123456789Z" becomes "12:00:00Z", which
    // ISODateWithMs reads.
    if (dot > 0) {
        int end = dot + 1;
        while (end < iso.size() && iso[end].isDigit())
            ++end;
        iso.remove(dot, end - dot);
    }
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // A time with an offset is returned in UTC, so "T01:00:00+01:00" and "T00:00:00Z" on the same
    // day compare equal.
    return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

QString isoDate(const QDate &date) { return date.toString(Qt::ISODate); }

QString timestamp(const QDateTime &utc)
{
    // Whole seconds and a 'Z', a form that parseTimestamp reads back.
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString needString(const QJsonObject &object, const char *member, const QString &where = {})
{
    // where prefixes the member in the message, so a missing serial is reported as
    // "product.serial".
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isString())
        throw Fault{QStringLiteral("\"%1%2\" is missing or not a string").arg(where, QLatin1String(member))};
    return value.toString();
}

QJsonObject needObject(const QJsonObject &object, const char *member)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isObject())
        throw Fault{QStringLiteral("\"%1\" is missing or not an object").arg(QLatin1String(member))};
    return value.toObject();
}

// A whole JSON number in [1, max].
qint64 needCount(const QJsonObject &object, const char *member, qint64 max)
{
    const QJsonValue value = object.value(QLatin1String(member));
    const double d = value.toDouble(0);
    if (!value.isDouble() || !(d >= 1 && d <= double(max)) || std::floor(d) != d)
        throw Fault{QStringLiteral("\"%1\" is missing or not a whole number from 1 to %2").arg(QLatin1String(member)).arg(max)};
    return qint64(d);
}

struct Envelope
{
    QByteArray Payload, Signature;
};

Envelope readEnvelope(const QByteArray &text)
{
    // The size limit applies before splitting, so an oversized text is refused without being
    // scanned.
    if (text.size() > License::MaxFileSize)
        throw Fault{QStringLiteral("a license file holds at most 64 KiB (it has %1 bytes)").arg(text.size())};
    // The blocks must come in the order Before, Payload, Signature, After. Blank lines are skipped
    // anywhere; any other line must be an armour line or base64 inside a block.
    enum Part { Before, Payload, Signature, After } part = Before;
    QByteArray payload, signature;
    int lineNumber = 0;
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        // A CR and trailing spaces or tabs are dropped, so CRLF files still match the armour
        // lines. A leading blank is kept and makes the line fail the base64 test.
        if (line.endsWith('\r'))
            line.chop(1);
        while (line.endsWith(' ') || line.endsWith('\t'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line == kBeginLicense) {
            if (part != Before)
                throw Fault{QStringLiteral("line %1 begins a second license").arg(lineNumber)};
            part = Payload;
        } else if (line == kBeginSignature) {
            if (part != Payload)
                throw Fault{QStringLiteral("line %1: the signature comes before the license").arg(lineNumber)};
            part = Signature;
        } else if (line == kEndLicense) {
            if (part != Signature)
                throw Fault{QStringLiteral("line %1: the end comes before the signature").arg(lineNumber)};
            part = After;
        } else if (part == Payload || part == Signature) {
            // Block lines are joined without separators, which undoes Envelope's 64-column wrap.
            if (!std::all_of(line.begin(), line.end(), isBase64Char))
                throw Fault{QStringLiteral("line %1 holds a character that is not base64").arg(lineNumber)};
            (part == Payload ? payload : signature) += line;
        } else {
            throw Fault{part == Before ? QStringLiteral("line %1: text before \"%2\"").arg(lineNumber).arg(QLatin1String(kBeginLicense))
                                       : QStringLiteral("line %1: text after \"%2\"").arg(lineNumber).arg(QLatin1String(kEndLicense))};
        }
    }
    // Text that ends before the After state reports which armour line is missing.
    if (part == Before)
        throw Fault{QStringLiteral("it has no \"%1\" line").arg(QLatin1String(kBeginLicense))};
    if (part == Payload)
        throw Fault{QStringLiteral("it has no signature block")};
    if (part == Signature)
        throw Fault{QStringLiteral("it has no \"%1\" line").arg(QLatin1String(kEndLicense))};
    if (payload.isEmpty())
        throw Fault{QStringLiteral("its license block is empty")};
    if (signature.isEmpty())
        throw Fault{QStringLiteral("its signature block is empty")};
    Envelope envelope;
    envelope.Payload = decodeBase64(payload, QStringLiteral("license block"));
    envelope.Signature = decodeBase64(signature, QStringLiteral("signature"));
    // crypto_sign_BYTES is the size of a detached Ed25519 signature.
    if (envelope.Signature.size() != crypto_sign_BYTES)
        throw Fault{QStringLiteral("the signature is %1 bytes long, not 64").arg(envelope.Signature.size())};
    return envelope;
}

LicenseContent readPayload(const QByteArray &payload)
{
    // A byte-order mark is refused, not skipped.
    if (payload.startsWith("\xEF\xBB\xBF"))
        throw Fault{QStringLiteral("the license data begins with a byte-order mark")};
    // Invalid UTF-8 decodes to replacement characters, so the re-encoded bytes differ and the data
    // is refused.
    if (QString::fromUtf8(payload).toUtf8() != payload)
        throw Fault{QStringLiteral("the license data is not UTF-8")};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Fault{QStringLiteral("the license data is not a JSON object")};
    const QJsonObject object = document.object();
    // The format must equal kFormat exactly; a missing member also compares unequal.
    if (object.value(QStringLiteral("format")) != QJsonValue(kFormat))
        throw Fault{QStringLiteral("its format is not \"%1\"").arg(kFormat)};
    // version must be a whole number of at least 1. A value above kVersion gets its own message
    // saying it is newer.
    const qint64 version = needCount(object, "version", qint64(1) << 53);
    if (version > kVersion)
        throw Fault{QStringLiteral("its version %1 is newer than this program reads (%2)").arg(version).arg(kVersion)};

    LicenseContent c;
    c.LicenseId = needString(object, "license_id");
    if (!uuidPattern().match(c.LicenseId).hasMatch())
        throw Fault{QStringLiteral("\"license_id\" is not a lower-case UUID")};
    c.KeyId = needString(object, "key_id");
    static const QRegularExpression keyId(QStringLiteral("^[0-9a-f]{16}$"));
    if (!keyId.match(c.KeyId).hasMatch())
        throw Fault{QStringLiteral("\"key_id\" is not 16 lower-case hexadecimal digits")};
    c.Issued = parseTimestamp(needString(object, "issued"));
    if (!c.Issued.isValid())
        throw Fault{QStringLiteral("\"issued\" is not an RFC 3339 time")};
    c.Starts = parseDate(needString(object, "starts"));
    if (!c.Starts.isValid())
        throw Fault{QStringLiteral("\"starts\" is not a date (YYYY-MM-DD)")};
    const QJsonValue expires = object.value(QStringLiteral("expires"));
    // value() gives undefined for a missing member, and undefined is not null. So "expires" must
    // be present, as either null or a date. Starting on the day it expires is allowed.
    if (!expires.isNull()) {
        c.Expires = expires.isString() ? parseDate(expires.toString()) : QDate();
        if (!c.Expires.isValid())
            throw Fault{QStringLiteral("\"expires\" is neither a date (YYYY-MM-DD) nor null")};
        if (c.Starts > c.Expires)
            throw Fault{QStringLiteral("it starts after it expires")};
    }

    const QJsonObject product = needObject(object, "product");
    c.ProductName = needString(product, "name", QStringLiteral("product."));
    c.ProductDescription = needString(product, "description", QStringLiteral("product."));
    c.ProductSerial = needString(product, "serial", QStringLiteral("product."));

    const QJsonObject licensee = needObject(object, "licensee");
    c.Company = needString(licensee, "company", QStringLiteral("licensee."));
    c.User = needString(licensee, "user", QStringLiteral("licensee."));
    const QJsonValue address = licensee.value(QStringLiteral("address"));
    const QJsonArray lines = address.toArray();
    // Always exactly three strings. MakePayload writes three empty strings when the address is
    // left out.
    if (!address.isArray() || lines.size() != 3
        || !std::all_of(lines.begin(), lines.end(), [](const QJsonValue &v) { return v.isString(); }))
        throw Fault{QStringLiteral("\"licensee.address\" is not an array of three strings")};
    for (const QJsonValue &line : lines)
        c.Address << line.toString();
    c.Phone = needString(licensee, "phone", QStringLiteral("licensee."));
    c.EMail = needString(licensee, "email", QStringLiteral("licensee."));

    const QJsonValue features = object.value(QStringLiteral("features"));
    if (!features.isArray())
        throw Fault{QStringLiteral("\"features\" is missing or not an array")};
    // Each feature must be a feature word. Duplicates and order are kept as given.
    for (const QJsonValue &feature : features.toArray()) {
        if (!feature.isString() || !License::ValidFeature(feature.toString()))
            throw Fault{QStringLiteral("\"features\" holds something that is not a feature word")};
        c.Features << feature.toString();
    }
    // From 1 to 2147483647, the positive int range, so the cast cannot overflow.
    c.Seats = int(needCount(object, "seats", 2147483647));
    const QJsonValue machine = object.value(QStringLiteral("machine"));
    // Like "expires", "machine" must be present: null for any machine, or a fingerprint that
    // ActivationRequest accepts.
    if (!machine.isNull()) {
        if (!machine.isString() || !ActivationRequest::ValidFingerprint(machine.toString()))
            throw Fault{QStringLiteral("\"machine\" is neither a machine fingerprint nor null")};
        c.Machine = machine.toString();
    }
    c.ProjectId = needString(object, "project_id");
    if (!uuidPattern().match(c.ProjectId).hasMatch())
        throw Fault{QStringLiteral("\"project_id\" is not a lower-case UUID")};
    return c;
}

// Every verdict given after a successful parse carries the parsed content, whatever the outcome.
Verification verdict(Verdict what, QString text, const LicenseContent &content)
{
    Verification v;
    v.What = what;
    v.Text = std::move(text);
    v.Content = content;
    return v;
}
}

namespace License {

bool ValidFeature(const QString &feature)
{
    // The same characters as a key name, except that a leading period is allowed here.
    if (feature.isEmpty() || feature.size() > 64)
        return false;
    return std::all_of(feature.begin(), feature.end(), [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
               || u == '-';
    });
}

QByteArray MakePayload(const TLicFile &project, const QString &projectId, const LicenseTerms &terms,
                       const QString &keyId, const QDateTime &issuedUtc, const QString &licenseId)
{
    // With no start given, the license starts on the UTC date of issue.
    const QDate starts = terms.Starts.isValid() ? terms.Starts : issuedUtc.toUTC().date();
    // Each check matches one that readPayload makes on reading: start not after expiry, at least
    // one seat, feature words, a machine fingerprint and a lower-case UUID project id. Here they
    // throw Exception for the user instead of Fault.
    if (terms.Expires.isValid() && starts > terms.Expires)
        throw Exception(QStringLiteral("The license cannot start (%1) after it expires (%2).")
                            .arg(isoDate(starts), isoDate(terms.Expires)));
    if (terms.Seats < 1)
        throw Exception(QStringLiteral("A license needs at least one seat."));
    for (const QString &feature : terms.Features)
        if (!ValidFeature(feature))
            throw Exception(QStringLiteral("\"%1\" is not a feature word: use 1 to 64 letters, digits, '_', '.' or '-'.")
                                .arg(feature));
    if (!terms.Machine.isEmpty() && !ActivationRequest::ValidFingerprint(terms.Machine))
        throw Exception(QStringLiteral("\"%1\" is not a machine fingerprint: use 1 to 256 printable ASCII characters "
                                       "without blanks.")
                            .arg(terms.Machine));
    if (!uuidPattern().match(projectId).hasMatch())
        throw Exception(QStringLiteral("The project id \"%1\" is not a UUID.").arg(projectId));

    const QJsonObject product{{QStringLiteral("name"), project.HostProductName()},
                              {QStringLiteral("description"), project.HostDescription()},
                              {QStringLiteral("serial"), project.HostSerialNumber()}};
    // When left out, the address is still three empty strings, and phone and email are empty
    // strings. This keeps the shape readPayload requires.
    QJsonArray address{QString(), QString(), QString()};
    if (terms.IncludeAddress)
        address = QJsonArray{project.UserAddress1(), project.UserAddress2(), project.UserAddress3()};
    const QJsonObject licensee{{QStringLiteral("company"), project.CoName()},
                               {QStringLiteral("user"), project.UserName()},
                               {QStringLiteral("address"), address},
                               {QStringLiteral("phone"), terms.IncludeContact ? project.UserPhone() : QString()},
                               {QStringLiteral("email"), terms.IncludeContact ? project.UserEMail() : QString()}};
    const QJsonObject object{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("license_id"), licenseId},
        {QStringLiteral("key_id"), keyId},
        {QStringLiteral("issued"), timestamp(issuedUtc)},
        {QStringLiteral("starts"), isoDate(starts)},
        {QStringLiteral("expires"), terms.Expires.isValid() ? QJsonValue(isoDate(terms.Expires)) : QJsonValue()},
        {QStringLiteral("product"), product},
        {QStringLiteral("licensee"), licensee},
        {QStringLiteral("features"), QJsonArray::fromStringList(terms.Features)},
        {QStringLiteral("seats"), terms.Seats},
        {QStringLiteral("machine"), terms.Machine.isEmpty() ? QJsonValue() : QJsonValue(terms.Machine)},
        {QStringLiteral("project_id"), projectId}};
    // Compact JSON. Verify checks the signature over exactly these bytes, as recovered from
    // Envelope's base64.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Envelope(const QByteArray &payload, const QByteArray &signature)
{
    // Base64 is wrapped at 64 characters a line. The 64-byte signature becomes 88 characters, so
    // its block has two lines of 64 and 24.
    QByteArray text = kBeginLicense + '\n';
    const QByteArray base64 = payload.toBase64();
    for (int i = 0; i < base64.size(); i += 64)
        text += base64.mid(i, 64) + '\n';
    text += kBeginSignature + '\n';
    const QByteArray sig = signature.toBase64();
    for (int i = 0; i < sig.size(); i += 64)
        text += sig.mid(i, 64) + '\n';
    return text + kEndLicense + '\n';
}

Parsed Parse(const QByteArray &text, const QString &fileName)
{
    try {
        // Fault does not leave this file: here it becomes an Exception such as "x.lic" is damaged:
        // its signature block is empty.
        const ::Envelope envelope = readEnvelope(text);
        Parsed parsed;
        parsed.Content = readPayload(envelope.Payload);
        parsed.Payload = envelope.Payload;
        parsed.Signature = envelope.Signature;
        return parsed;
    } catch (const Fault &fault) {
        throw Exception(QStringLiteral("\"%1\" is damaged: %2.").arg(fileName, fault.Text));
    }
}

Verification Verify(const QByteArray &text, const QVector<PublicKey> &keys, const QString &product,
                    const QString &machine, const QDateTime &nowUtc)
{
    Sodium::Init();
    Parsed parsed;
    try {
        const ::Envelope envelope = readEnvelope(text);
        parsed.Payload = envelope.Payload;
        parsed.Signature = envelope.Signature;
        parsed.Content = readPayload(envelope.Payload);
    } catch (const Fault &fault) {
        // Unlike Parse, damage here is a verdict: the bare phrase goes in Fault, a sentence goes
        // in Text, and Content stays empty.
        Verification v;
        v.What = Verdict::Damaged;
        v.Fault = fault.Text;
        v.Text = QStringLiteral("not a license file (damaged): %1").arg(fault.Text);
        return v;
    }
    const LicenseContent &c = parsed.Content;
    QVector<const PublicKey *> candidates;
    // Only keys of the right length whose id equals key_id are tried. Several keys may share an
    // id, so each is tried and one match is enough.
    for (const PublicKey &key : keys)
        if (key.Raw.size() == crypto_sign_PUBLICKEYBYTES && key.KeyId() == c.KeyId)
            candidates << &key;
    if (candidates.isEmpty())
        return verdict(Verdict::UnknownKey,
                       QStringLiteral("signed by a key the program does not know (key id %1)").arg(c.KeyId), c);
    const bool signedByOne = std::any_of(candidates.begin(), candidates.end(), [&](const PublicKey *key) {
        return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(parsed.Signature.constData()),
                                           reinterpret_cast<const unsigned char *>(parsed.Payload.constData()),
                                           size_t(parsed.Payload.size()),
                                           reinterpret_cast<const unsigned char *>(key->Raw.constData()))
               == 0;
    });
    // The signature is checked before product, machine and dates, so an altered license is
    // reported as altered, not as wrong in a field that may itself have been changed.
    if (!signedByOne)
        return verdict(Verdict::Altered, QStringLiteral("the signature does not match (altered)"), c);
    // An empty product or machine argument skips that test, and a license with no machine fits
    // every machine.
    if (!product.isEmpty() && product != c.ProductName)
        return verdict(Verdict::WrongProduct, QStringLiteral("for another product (\"%1\")").arg(c.ProductName), c);
    if (!machine.isEmpty() && !c.Machine.isEmpty() && machine != c.Machine)
        return verdict(Verdict::WrongMachine, QStringLiteral("for another machine"), c);
    const QDateTime now = nowUtc.toUTC();
    // Valid from 00:00 UTC on the start date.
    if (now < QDateTime(c.Starts, QTime(0, 0), QTimeZone::utc()))
        return verdict(Verdict::NotYetValid, QStringLiteral("not yet valid (from %1)").arg(isoDate(c.Starts)), c);
    // Valid through the whole of the last day.
    if (c.Expires.isValid() && now >= QDateTime(c.Expires.addDays(1), QTime(0, 0), QTimeZone::utc()))
        return verdict(Verdict::Expired, QStringLiteral("expired on %1").arg(isoDate(c.Expires)), c);
    // Reached only after every test has passed. A license whose Expires is day D stops being valid
    // at 00:00 UTC on D + 1.
    return verdict(Verdict::Valid,
                   c.Expires.isValid() ? QStringLiteral("valid until %1").arg(isoDate(c.Expires))
                                       : QStringLiteral("valid, never expires"),
                   c);
}

QString VerdictWords(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return QStringLiteral("valid");
    case Verdict::NotYetValid: return QStringLiteral("not yet valid");
    case Verdict::Expired: return QStringLiteral("expired");
    case Verdict::WrongProduct: return QStringLiteral("wrong product");
    case Verdict::WrongMachine: return QStringLiteral("wrong machine");
    case Verdict::UnknownKey: return QStringLiteral("unknown key");
    case Verdict::Altered: return QStringLiteral("altered");
    // Damaged, and any value outside the enum, fall through to "damaged".
    case Verdict::Damaged: break;
    }
    return QStringLiteral("damaged");
}

QString ProposedFileName(const TLicFile &project)
{
    QStringList parts;
    // Product name first, then company. Each part is cleaned, and the non-empty ones are joined
    // with " - ".
    for (const QString &part : {project.HostProductName(), project.CoName()}) {
        QString safe;
        for (const QChar c : part) {
            // Characters that file systems, shells or other desktops trip over.
            const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c);
            safe += bad ? QLatin1Char('_') : c;
        }
        // simplified collapses runs of blanks and trims both ends. Leading periods are removed
        // next so the file is not hidden, and the 80-character cut is trimmed again. "Tool/X" and
        // ".Co" give "Tool_X - Co.lic"; two empty parts give "license.lic".
        safe = safe.simplified();
        while (safe.startsWith(QLatin1Char('.')))
            safe.remove(0, 1);
        if (!safe.isEmpty())
            parts << safe.left(80).trimmed();
    }
    return (parts.isEmpty() ? QStringLiteral("license") : parts.join(QStringLiteral(" - "))) + QStringLiteral(".lic");
}
}

QByteArray ReadLicenseFile(const QString &fileName)
{
    const Files::ReadResult file = Files::ReadRegularFile(fileName, License::MaxFileSize);
    // Each failure becomes an Exception worded like those in KeyStore. CannotRead falls out of the
    // switch to the final throw.
    switch (file.What) {
    case Files::ReadResult::Ok:
        return file.Bytes;
    case Files::ReadResult::NotAFile:
        throw Exception(QStringLiteral("\"%1\" is not a file.").arg(fileName));
    case Files::ReadResult::TooLarge:
        throw Exception(QStringLiteral("\"%1\" is damaged: a license file holds at most 64 KiB (it has %2 bytes).")
                            .arg(fileName)
                            .arg(file.Size));
    case Files::ReadResult::CannotOpen:
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, qt_error_string(file.Code)));
    case Files::ReadResult::CannotRead:
        break;
    }
    throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, qt_error_string(file.Code)));
}
