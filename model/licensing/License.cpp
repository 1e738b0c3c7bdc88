/*
 * Writes and checks signed licences. MakeSigned builds the JSON payload with MakePayload, signs
 * those exact bytes and wraps payload and signature in base64 between marker lines with Envelope.
 * Verify hands the text and the raw public keys to the kit's C reader, which alone decides the
 * verdict, and turns its answer and filled-in info into a Verification. CheckIssued runs Verify on
 * a freshly written licence with the issuing key. Parse and VerifyLicenseFile read existing text
 * or files, both refusing anything over MaxFileSize first.
 */
#include "License.h"

#include "ActivationRequest.h"
#include "Files.h"
#include "LicenseReport.h"

#include "brimvale_license.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTimeZone>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
const QByteArray kBeginLicense = "-----BEGIN BRIMVALE LICENSE-----";
const QByteArray kBeginSignature = "-----BEGIN BRIMVALE SIGNATURE-----";
const QByteArray kEndLicense = "-----END BRIMVALE LICENSE-----";
const QString kFormat = QStringLiteral("Brimvale License");
constexpr int kVersion = 1;

const QRegularExpression &uuidPattern()
{
    // Only lowercase hexadecimal matches, so a project id written in capitals is refused.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return re;
}

QString isoDate(const QDate &date) { return date.toString(Qt::ISODate); }

QString timestamp(const QDateTime &utc)
{
    // Converts to UTC first and writes whole seconds only, with a literal Z.
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The kit's C reader decides every verdict; what follows only turns its
// answer into the program's types.

QString text(const char *utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// "issued" as the reader accepted it: RFC 3339, a fraction of at most 9 digits.
QDateTime issuedTime(const QString &rfc3339)
{
    QString iso = rfc3339;
    const int dot = iso.indexOf(QLatin1Char('.'));
    // Drops the fraction and its digits: "12:30:05.250Z" becomes "12:30:05Z", which QDateTime's
    // ISO parser accepts. A dot at index 0 is left alone, and the parse fails.
    if (dot > 0) {  // seconds are all a licence needs
        int end = dot + 1;
        while (end < iso.size() && iso[end].isDigit())
            ++end;
        iso.remove(dot, end - dot);
    }
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODate);
    // An unparsable time gives a null QDateTime, not an exception.
    return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

LicenseContent contentOf(const brimvale_license_info &info)
{
    LicenseContent c;
    c.LicenseId = text(info.license_id);
    c.KeyId = text(info.key_id);
    c.ProjectId = text(info.project_id);
    c.Issued = issuedTime(text(info.issued));
    c.Starts = QDate::fromString(text(info.starts), Qt::ISODate);
    // A null expires stays an invalid QDate, meaning the licence never expires.
    if (info.expires)
        c.Expires = QDate::fromString(text(info.expires), Qt::ISODate);
    c.ProductName = text(info.product_name);
    c.ProductDescription = text(info.product_description);
    c.ProductSerial = text(info.product_serial);
    c.Company = text(info.company);
    c.User = text(info.user);
    // Always three entries, whether or not the licence carries an address.
    c.Address = QStringList{text(info.address[0]), text(info.address[1]), text(info.address[2])};
    c.Phone = text(info.phone);
    c.EMail = text(info.email);
    // Guarded because splitting an empty string gives one empty entry; "a,b" gives ["a","b"].
    if (info.feature_count > 0)
        c.Features = text(info.features).split(QLatin1Char(','));
    c.Seats = int(info.seats);
    c.Machine = text(info.machine);
    return c;
}

Verdict verdictOf(brimvale_license_verdict verdict)
{
    switch (verdict) {
    case BRIMVALE_LICENSE_VALID: return Verdict::Valid;
    case BRIMVALE_LICENSE_NOT_YET_VALID: return Verdict::NotYetValid;
    case BRIMVALE_LICENSE_EXPIRED: return Verdict::Expired;
    case BRIMVALE_LICENSE_WRONG_PRODUCT: return Verdict::WrongProduct;
    case BRIMVALE_LICENSE_WRONG_MACHINE: return Verdict::WrongMachine;
    case BRIMVALE_LICENSE_UNKNOWN_KEY: return Verdict::UnknownKey;
    case BRIMVALE_LICENSE_ALTERED: return Verdict::Altered;
    case BRIMVALE_LICENSE_DAMAGED: break;
    }
    // DAMAGED, and any value the switch does not name, both map to Damaged.
    return Verdict::Damaged;
}

// Seconds since the epoch, rounded down, as the kits count them.
time_t secondsOf(const QDateTime &utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    // Rounds toward negative infinity: 1500 ms gives 1 second, and -1500 ms gives
    // -((1500+999)/1000) = -2.
    return time_t(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

using RawKey = std::array<unsigned char, BRIMVALE_LICENSE_PUBLIC_KEY_BYTES>;
// The reader takes the keys one after the other.
static_assert(sizeof(RawKey) == BRIMVALE_LICENSE_PUBLIC_KEY_BYTES, "keys must lie back to back");

// One call of the reader. product null: any product (the reader is asked
// again with the licence's own, so that the machine and the dates still count).
brimvale_license_verdict check(const QByteArray &text, const std::vector<RawKey> &keys, const QByteArray *product,
                               const QByteArray *machine, time_t now, brimvale_license_info *info)
{
    // With no keys, a null pointer and a count of 0 are passed. Null product or machine pointers
    // mean any.
    const brimvale_license_verdict verdict =
        brimvale_license_verify_keys(text.constData(), size_t(text.size()), keys.empty() ? nullptr : keys.front().data(), keys.size(),
                                     product ? product->constData() : nullptr, machine ? machine->constData() : nullptr,
                                     now, info);
    // A wrong-product answer to a question that named no product is replaced by asking again with
    // the licence's own product name. The machine and the dates then decide the verdict. The
    // second call has a product, so it returns at once.
    if (product || verdict != BRIMVALE_LICENSE_WRONG_PRODUCT || !info->product_name)
        return verdict;
    const QByteArray own(info->product_name);
    // The info of the first call is freed before the second call fills it again.
    brimvale_license_info_free(info);
    return check(text, keys, &own, machine, now, info);
}

QString faultOf(const QByteArray &text)
{
    // The size is checked before the reader sees the text. A 70000-byte text yields "...at most 64
    // KiB (it has 70000 bytes)".
    if (text.size() > License::MaxFileSize)
        return QStringLiteral("a license file holds at most 64 KiB (it has %1 bytes)").arg(text.size());
    const char *fault = brimvale_license_fault(text.constData(), size_t(text.size()));
    return fault ? QString::fromUtf8(fault) : QString();
}

// A field the reader would refuse (a NUL, a lone surrogate): refused before anything is signed.
void requireReadable(const QString &value, const QString &field)
{
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        bool bad = c.unicode() == 0;
        // A high surrogate followed by a low one is a valid pair. The comma expression then gives
        // false and advances i past the low half. A high surrogate without a low one, or a low one
        // alone, is refused.
        if (c.isHighSurrogate())
            bad = !(i + 1 < value.size() && value[i + 1].isLowSurrogate()) || (++i, false);
        else if (c.isLowSurrogate())
            bad = true;
        if (bad)
            throw Exception(QStringLiteral("The %1 holds %2, which a license cannot carry.")
                                .arg(field, c.unicode() == 0 ? QStringLiteral("a NUL character")
                                                             : QStringLiteral("half of a UTF-16 surrogate pair")));
    }
}

QByteArray base64Between(const QList<QByteArray> &lines, const QByteArray &from, const QByteArray &to)
{
    QByteArray joined;
    bool inside = false;
    for (const QByteArray &line : lines) {
        // Joins the base64 lines after from, up to to. With no from line, the result is empty.
        if (line == from)
            inside = true;
        else if (line == to)
            break;
        else if (inside)
            joined += line;
    }
    return QByteArray::fromBase64(joined);
}
}

namespace License {

bool ValidFeature(const QString &feature)
{
    // Same alphabet as key names, but a feature may begin with a period.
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
    // With no start date given, the licence starts on the UTC date it was issued.
    const QDate starts = terms.Starts.isValid() ? terms.Starts : issuedUtc.toUTC().date();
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
    // indexOf finds a feature's first occurrence, so any later copy of it has a different index
    // and is refused.
    for (int i = 0; i < terms.Features.size(); ++i)
        if (terms.Features.indexOf(terms.Features[i]) != i)
            throw Exception(QStringLiteral("The feature \"%1\" is given twice.").arg(terms.Features[i]));
    const std::pair<QString, QString> fields[] = {
        {project.HostProductName(), QStringLiteral("product name")},
        {project.HostDescription(), QStringLiteral("product description")},
        {project.HostSerialNumber(), QStringLiteral("serial number")},
        {project.CoName(), QStringLiteral("company name")},
        {project.UserName(), QStringLiteral("user name")},
        {terms.IncludeAddress ? project.UserAddress1() : QString(), QStringLiteral("first address line")},
        {terms.IncludeAddress ? project.UserAddress2() : QString(), QStringLiteral("second address line")},
        {terms.IncludeAddress ? project.UserAddress3() : QString(), QStringLiteral("third address line")},
        {terms.IncludeContact ? project.UserPhone() : QString(), QStringLiteral("phone number")},
        {terms.IncludeContact ? project.UserEMail() : QString(), QStringLiteral("e-mail address")}};
    // Fields left out by IncludeAddress or IncludeContact are empty strings here and pass
    // trivially.
    for (const auto &field : fields)
        requireReadable(field.first, field.second);

    const QJsonObject product{{QStringLiteral("name"), project.HostProductName()},
                              {QStringLiteral("description"), project.HostDescription()},
                              {QStringLiteral("serial"), project.HostSerialNumber()}};
    // The address is always three strings, empty when not included, as contentOf expects.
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
    // These exact compact bytes are what MakeSigned signs and Envelope encodes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Envelope(const QByteArray &payload, const QByteArray &signature)
{
    QByteArray text = kBeginLicense + '\n';
    const QByteArray base64 = payload.toBase64();
    // Wraps at 64 base64 characters: a 100-byte payload gives 136 characters, on lines of 64, 64
    // and 8.
    for (int i = 0; i < base64.size(); i += 64)
        text += base64.mid(i, 64) + '\n';
    text += kBeginSignature + '\n';
    const QByteArray sig = signature.toBase64();
    for (int i = 0; i < sig.size(); i += 64)
        text += sig.mid(i, 64) + '\n';
    return text + kEndLicense + '\n';
}

QByteArray MakeSigned(const TLicFile &project, const QString &projectId, const LicenseTerms &terms,
                      const UnlockedKey &key, const QDateTime &issuedUtc, const QString &licenseId)
{
    const QByteArray payload = MakePayload(project, projectId, terms, key.Public().KeyId(), issuedUtc, licenseId);
    // The signature covers the payload bytes themselves, not their base64 form.
    return Envelope(payload, key.Sign(payload));
}

Parsed Parse(const QByteArray &text, const QString &fileName)
{
    const QString fault = faultOf(text);
    // The reader's fault check runs first, so the parsing below can rely on well-formed markers
    // and base64.
    if (!fault.isEmpty())
        throw Exception(QStringLiteral("\"%1\" is damaged: %2.").arg(fileName, fault));
    // The reader has taken the envelope: its lines are markers, blanks and base64.
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        // Accepts CRLF line ends as well as LF; trimming also removes other surrounding blanks.
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line.trimmed();
    }
    Parsed parsed;
    parsed.Payload = base64Between(lines, kBeginLicense, kBeginSignature);
    parsed.Signature = base64Between(lines, kBeginSignature, kEndLicense);
    return parsed;
}

Verification Verify(const QByteArray &text, const QVector<PublicKey> &keys, const QString &product,
                    const QString &machine, const QDateTime &nowUtc)
{
    Sodium::Init();
    std::vector<RawKey> raw;
    for (const PublicKey &key : keys) {
        // A key of the wrong length is skipped rather than passed to the reader, which takes keys
        // back to back at a fixed size.
        if (key.Raw.size() != BRIMVALE_LICENSE_PUBLIC_KEY_BYTES)
            continue;
        RawKey k;
        std::memcpy(k.data(), key.Raw.constData(), k.size());
        raw.push_back(k);
    }
    const QByteArray productUtf8 = product.toUtf8(), machineUtf8 = machine.toUtf8();
    brimvale_license_info info;
    // Empty product or machine strings mean no restriction and are passed as null.
    const brimvale_license_verdict kit = check(text, raw, product.isEmpty() ? nullptr : &productUtf8,
                                               machine.isEmpty() ? nullptr : &machineUtf8, secondsOf(nowUtc), &info);
    Verification v;
    v.What = verdictOf(kit);
    // What it says only when a known key signed it: the reader fills it only then.
    if (info.license_id)
        v.Content = contentOf(info);
    brimvale_license_info_free(&info);
    // A fault text is given only for a damaged licence; other verdicts carry none.
    if (v.What == Verdict::Damaged)
        v.Fault = faultOf(text);
    v.Text = LicenseReport::VerdictText(v, LicenseReport::Form::Terminal);
    return v;
}

LicenseContent CheckIssued(const QByteArray &text, const PublicKey &key, const QString &fileName)
{
    // Checked at the current time, so a licence that starts later still passes: NotYetValid comes
    // with content. It fails when the reader does not accept the signature under this key.
    const Verification v = Verify(text, {key}, QString(), QString(), QDateTime::currentDateTimeUtc());
    if (!v.Content)
        throw Exception(QStringLiteral("The license for \"%1\" was not written: the verifier would not accept it (%2).")
                            .arg(fileName, v.Fault.isEmpty() ? License::VerdictWords(v.What) : v.Fault));
    return *v.Content;
}

QDateTime ParseTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9](\\.[0-9]{1,9})?(Z|[+-]([01][0-9]|2[0-3]):[0-5][0-9])$"));
    if (!re.match(text).hasMatch())
        return {};
    return issuedTime(text);
}

bool SignatureVerified(Verdict verdict)
{
    // True exactly for the verdicts the reader gives after the signature checked out under a known
    // key.
    switch (verdict) {
    case Verdict::Valid:
    case Verdict::NotYetValid:
    case Verdict::Expired:
    case Verdict::WrongProduct:
    case Verdict::WrongMachine:
        return true;
    case Verdict::UnknownKey:
    case Verdict::Altered:
    case Verdict::Damaged:
        break;
    }
    return false;
}

QString VerdictWords(Verdict verdict) { return LicenseReport::VerdictName(verdict); }

QString ProposedFileName(const TLicFile &project)
{
    QStringList parts;
    for (const QString &part : {project.HostProductName(), project.CoName()}) {
        QString safe;
        for (const QChar c : part) {
            // Characters that file systems, shells or other desktops trip over.
            const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c);
            // Each control character, DEL or /\:*?"<>| becomes '_'. For example, "Tool A/B"
            // becomes "Tool A_B".
            safe += bad ? QLatin1Char('_') : c;
        }
        safe = safe.simplified();
        // Leading periods are removed so the name is not hidden: " .Shop " is simplified to
        // ".Shop" and then becomes "Shop".
        while (safe.startsWith(QLatin1Char('.')))
            safe.remove(0, 1);
        if (!safe.isEmpty())
            parts << safe.left(80).trimmed();
    }
    // "Tool A_B" and "Shop" give "Tool A_B - Shop.lic"; if both parts are empty, the name is
    // "license.lic".
    return (parts.isEmpty() ? QStringLiteral("license") : parts.join(QStringLiteral(" - "))) + QStringLiteral(".lic");
}
}

QByteArray ReadLicenseFile(const QString &fileName)
{
    const Files::ReadResult file = Files::ReadRegularFile(fileName, License::MaxFileSize);
    return Files::BytesOrThrow(file, fileName,
                               QStringLiteral("\"%1\" is damaged: a license file holds at most 64 KiB (it has %2 bytes).")
                                   .arg(fileName)
                                   .arg(file.Size));
}

Verification VerifyLicenseFile(const QString &fileName, const QVector<PublicKey> &keys, const QString &product,
                               const QString &machine, const QDateTime &nowUtc)
{
    const QFileInfo info(fileName);
    // An over-size regular file gives a Verification carrying only Fault and Text, without being
    // read.
    if (info.isFile() && info.size() > License::MaxFileSize) {
        Verification v;
        v.Fault = QStringLiteral("a license file holds at most 64 KiB (it has %1 bytes)").arg(info.size());
        v.Text = LicenseReport::VerdictText(v, LicenseReport::Form::Terminal);
        return v;
    }
    return License::Verify(ReadLicenseFile(fileName), keys, product, machine, nowUtc);
}
