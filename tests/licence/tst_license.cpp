// The licence file: what it holds, how strictly its envelope is read, and the
// verdict each licence gets, in the order the format lays down.
#include "ActivationRequest.h"
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "LicenceFixtures.h"
#include "LicenseIssuer.h"
#include "LicenseReport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {
// The checking instant used by most cases: noon UTC on the day of issue, which is later than the
// fixtures' issue time (shown as 09:30:00Z in the report test), so a licence with default terms
// has started and has not expired.
const QDateTime kNoon = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());

// Parse splits the envelope and returns the decoded payload bytes; the file name is only used in
// the message of any error it throws.
QByteArray payloadOf(const QByteArray &text) { return License::Parse(text, QStringLiteral("t.lic")).Payload; }

// The sample licence's payload changed by edit, then signed again, so that
// only the payload's content can be at fault.
QByteArray resigned(const UnlockedKey &key, const std::function<void(QJsonObject &)> &edit)
{
    // The payload bytes are read back as a JSON object so that a case can change one member
    // without knowing the payload's other contents.
    QJsonObject object = QJsonDocument::fromJson(payloadOf(SignedLicense(key))).object();
    edit(object);
    // Written compact, with the edited object's members in QJsonObject's own key order; byte-level
    // quirks such as duplicate members, a raw tab or 1.0 for 1 cannot be produced this way, which
    // is what resignedBytes is for.
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Signed again with the same key, so the signature matches and the verifier must reach the
    // payload's own checks to refuse it.
    return License::Envelope(payload, key.Sign(payload));
}

// Signs the exact bytes given, so a case can plant a byte-order mark, invalid UTF-8, a duplicate
// member or a number spelled 1.0 that a QJsonDocument round trip would never write.
QByteArray resignedBytes(const UnlockedKey &key, const QByteArray &payload)
{
    return License::Envelope(payload, key.Sign(payload));
}

// Latin-1 maps each byte to one character, so line lengths count bytes; a text that ends in '\n'
// yields an empty last element, which the envelope test relies on.
QStringList linesOf(const QByteArray &text) { return QString::fromLatin1(text).split(QLatin1Char('\n')); }
}

// Each private slot is run as one test; the two keys are made once per object and shared by every
// slot.
class TestLicense : public QObject
{
    Q_OBJECT

    std::unique_ptr<UnlockedKey> m_key = LowCostKey(QStringLiteral("main"));
    // A second key: in the verdict cases it is listed before the signing key, so a verifier must
    // look past a key that does not match, and a licence it signs is unknown wherever only the
    // main key is given.
    std::unique_ptr<UnlockedKey> m_other = LowCostKey(QStringLiteral("other"));

private slots:
    // Issues a licence and reads it back, checking that each chosen term comes out and that
    // contact details are left out of the signed bytes unless asked for.
    void thePayloadHoldsWhatThePublisherChose()
    {
        const TLicFile project = SampleProject();
        LicenseTerms terms;
        terms.Features = QStringList{QStringLiteral("export"), QStringLiteral("pro.charts")};
        terms.Seats = 5;
        terms.Expires = QDate(2027, 12, 31);
        // CheckIssued verifies the text against the given public key before returning its content,
        // so these comparisons see what a verifier would accept.
        const LicenseContent plain = License::CheckIssued(SignedLicense(*m_key, terms), m_key->Public(), QStringLiteral("a.lic"));
        QCOMPARE(plain.ProductName, QStringLiteral("Widget Pro"));
        QCOMPARE(plain.ProductDescription, QStringLiteral("Widgets for everyone"));
        QCOMPARE(plain.ProductSerial, QStringLiteral("WP-2026-000417"));
        QCOMPARE(plain.Company, QStringLiteral("Acme Ltd"));
        QCOMPARE(plain.User, QStringLiteral("Jo Bloggs"));
        // Starts was not set in the terms, so it falls back to the day of issue.
        QCOMPARE(plain.Starts, QDate(2026, 12, 14));  // the day of issue
        QCOMPARE(plain.Expires, QDate(2027, 12, 31));
        QCOMPARE(plain.Issued, kIssued);
        QCOMPARE(plain.Features, terms.Features);
        QCOMPARE(plain.Seats, 5);
        QCOMPARE(plain.KeyId, m_key->Public().KeyId());
        QCOMPARE(plain.ProjectId, kProjectId);
        // Address, phone and e-mail stay at home unless ticked.
        QCOMPARE(plain.Address, QStringList({QString(), QString(), QString()}));
        QVERIFY(plain.Phone.isEmpty() && plain.EMail.isEmpty());
        // The raw payload is searched as well, so the left-out details are proven absent from the
        // signed bytes and not just hidden by the reader.
        const QByteArray payload = payloadOf(SignedLicense(*m_key, terms));
        QVERIFY(!payload.contains("High Street") && !payload.contains("jo@acme") && !payload.contains("1632"));
        // An unbound licence writes machine as an explicit null; the verdict cases show that
        // leaving the member out is refused as damage.
        QVERIFY(payload.contains("\"machine\":null"));

        terms.IncludeAddress = true;
        terms.IncludeContact = true;
        // A start after the day of issue is allowed as long as it is not after the expiry day.
        terms.Starts = QDate(2027, 1, 1);
        terms.Machine = QStringLiteral("5f2c9e");
        const LicenseContent full = License::CheckIssued(SignedLicense(*m_key, terms), m_key->Public(), QStringLiteral("b.lic"));
        QCOMPARE(full.Address, QStringList({QStringLiteral("1 High Street"), QStringLiteral("Brimvale"), QStringLiteral("BV1 2AB")}));
        QCOMPARE(full.Phone, QStringLiteral("+44 1632 960000"));
        QCOMPARE(full.EMail, QStringLiteral("jo@acme.example"));
        QCOMPARE(full.Starts, QDate(2027, 1, 1));
        QCOMPARE(full.Machine, QStringLiteral("5f2c9e"));
    }

    // The writer wraps the base64 payload at 64 characters and ends the text with a newline; the
    // verdict cases show that the reader does not require this width.
    void theEnvelopeIsPlainTextInLinesOf64()
    {
        const QByteArray text = SignedLicense(*m_key);
        const QStringList lines = linesOf(text);
        QCOMPARE(lines.first(), QStringLiteral("-----BEGIN BRIMVALE LICENSE-----"));
        const int signature = lines.indexOf(QStringLiteral("-----BEGIN BRIMVALE SIGNATURE-----"));
        // At least two payload lines, so the loop below checks at least one full line.
        QVERIFY(signature > 2);
        // Only the last payload line, just above the signature marker, may be shorter than 64.
        for (int i = 1; i < signature - 1; ++i)
            QCOMPARE(lines[i].size(), 64);
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("-----END BRIMVALE LICENSE-----"));
        // An empty last element from linesOf means the text ends with exactly one newline after
        // the end marker.
        QCOMPARE(lines.last(), QString());
    }

    // Each row names the term that gets spoiled and the exact message that MakePayload must throw
    // for it.
    void termsThatCannotBeIssuedAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("starts after expires") << "starts" << "The license cannot start (2027-02-01) after it expires (2027-01-31).";
        QTest::newRow("no seat") << "seats" << "A license needs at least one seat.";
        QTest::newRow("feature with a blank") << "feature" << "\"two words\" is not a feature word: use 1 to 64 letters, digits, '_', '.' or '-'.";
        QTest::newRow("fingerprint with a blank") << "machine" << "\"ab cd\" is not a machine fingerprint: use 1 to 256 printable ASCII characters without blanks.";
        QTest::newRow("a feature twice") << "features" << "The feature \"pro\" is given twice.";
        // What the reader refuses is refused before anything is signed.
        QTest::newRow("NUL in the company") << "company" << "The company name holds a NUL character, which a license cannot carry.";
        QTest::newRow("lone surrogate in the user") << "user" << "The user name holds half of a UTF-16 surrogate pair, which a license cannot carry.";
        QTest::newRow("lone surrogate in the address") << "address" << "The third address line holds half of a UTF-16 surrogate pair, which a license cannot carry.";
    }
    // Builds the payload from the sample project and refuses bad terms or licensee text before any
    // signature is made.
    void termsThatCannotBeIssuedAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        LicenseTerms terms;
        TLicFile project = SampleProject();
        if (field == QLatin1String("starts")) {
            terms.Starts = QDate(2027, 2, 1);
            terms.Expires = QDate(2027, 1, 31);
        } else if (field == QLatin1String("seats")) {
            terms.Seats = 0;
        } else if (field == QLatin1String("feature")) {
            terms.Features = QStringList{QStringLiteral("ok"), QStringLiteral("two words")};
        } else if (field == QLatin1String("features")) {
            terms.Features = QStringList{QStringLiteral("pro"), QStringLiteral("x"), QStringLiteral("pro")};
        } else if (field == QLatin1String("company")) {
            // QChar(0) is embedded in the middle of the company name, so the string keeps its full
            // length and the NUL is carried inside it.
            project.SetCoName(QStringLiteral("Acme") + QChar(0) + QStringLiteral("Ltd"));
        } else if (field == QLatin1String("user")) {
            // 0xD800 is a high surrogate with no low one after it.
            project.SetUserName(QStringLiteral("Jo ") + QChar(0xD800));
        } else if (field == QLatin1String("address")) {
            // A low surrogate with no high one before it; the address is only checked when it is
            // included, hence the flag.
            project.SetUserAddress3(QChar(0xDC00) + QStringLiteral("BV1"));
            terms.IncludeAddress = true;
        } else {
            terms.Machine = QStringLiteral("ab cd");
        }
        // ErrorText runs the call and returns the text of the error it raises, so the exact
        // wording is part of the test.
        QCOMPARE(ErrorText([&] { License::MakePayload(project, kProjectId, terms, m_key->Public().KeyId(), kIssued, kLicenseId); }),
                 message);
    }

    // Each case: a licence text, the keys, product and machine it is checked
    // with, and the verdict it must get.
    void verdicts()
    {
        // Defaults: an empty machine means no fingerprint is checked, and otherKeyOnly makes the
        // verifier get only the key that did not sign.
        struct Case {
            const char *name;
            std::function<QByteArray()> text;
            Verdict expected;
            QString product = QStringLiteral("Widget Pro");
            QString machine;
            QDateTime now = kNoon;
            bool otherKeyOnly = false;
        };
        // One licence with default terms, shared by most cases, which either change a copy of it
        // or reuse it unchanged with other checking parameters.
        const QByteArray good = SignedLicense(*m_key);
        LicenseTerms bound;
        bound.Machine = QStringLiteral("machine-A");
        LicenseTerms dated;
        dated.Starts = QDate(2026, 12, 20);
        dated.Expires = QDate(2026, 12, 31);
        // QByteArray::replace changes the array it is called on, so a copy of good is made first
        // and the shared licence stays intact.
        auto replace = [good](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
        // The raw signature bytes of good, reused to pair with a rebuilt or altered payload.
        const QByteArray signature = License::Parse(good, QStringLiteral("t")).Signature;
        const std::vector<Case> cases = {
            {"as issued", [&] { return good; }, Verdict::Valid},
            {"CRLF line ends", [&] { return QByteArray(good).replace("\n", "\r\n"); }, Verdict::Valid},
            {"blank lines and trailing blanks", [&] {
                 // Blanks and tabs after the markers, blank lines around them and a blank line
                 // with a tab at the end are all tolerated.
                 return "\n \n" + QByteArray(good).replace("-----\n", "----- \t\n\n").replace("\n-----BEGIN BRIMVALE SIGNATURE", "\n\n\n-----BEGIN BRIMVALE SIGNATURE") + "\n\t\n";
             }, Verdict::Valid},
            {"payload on one line", [&] {
                 const QStringList lines = linesOf(good);
                 const int sig = lines.indexOf(QStringLiteral("-----BEGIN BRIMVALE SIGNATURE-----"));
                 // The payload lines, indexes 1 to sig-1, are joined into one line, so the reader
                 // must not depend on a fixed line width.
                 return (lines[0] + QLatin1Char('\n') + lines.mid(1, sig - 1).join(QString()) + QLatin1Char('\n') + lines.mid(sig).join(QLatin1Char('\n'))).toLatin1();
             }, Verdict::Valid},
            {"payload in lines of 7", [&] {
                 const QByteArray b64 = payloadOf(good).toBase64();
                 QByteArray text = "-----BEGIN BRIMVALE LICENSE-----\n";
                 // Chunks of 7 leave a short last line unless the base64 length is a multiple of
                 // 7.
                 for (int i = 0; i < b64.size(); i += 7)
                     text += b64.mid(i, 7) + '\n';
                 return text + "-----BEGIN BRIMVALE SIGNATURE-----\n" + signature.toBase64() + "\n-----END BRIMVALE LICENSE-----\n";
             }, Verdict::Valid},
            {"no line end at the end", [&] { return good.chopped(1); }, Verdict::Valid},
            {"a member the reader does not know", [&] { return resigned(*m_key, [](QJsonObject &o) { o.insert(QStringLiteral("note"), QStringLiteral("hi")); }); }, Verdict::Valid},
            // The envelope's faults.
            {"empty", [] { return QByteArray(); }, Verdict::Damaged},
            {"text before the first marker", [&] { return "Dear customer,\n" + good; }, Verdict::Damaged},
            {"text after the last marker", [&] { return good + "-- \nsent from my phone\n"; }, Verdict::Damaged},
            {"marker with leading blank", [&] { return replace("-----BEGIN BRIMVALE SIGNATURE", " -----BEGIN BRIMVALE SIGNATURE"); }, Verdict::Damaged},
            {"character outside base64", [&] { QByteArray t = good; t[40] = '*'; return t; }, Verdict::Damaged},
            {"bare CR inside a line", [&] { QByteArray t = good; t.insert(40, '\r'); return t; }, Verdict::Damaged},
            {"bare CR at the very end", [&] { return good + '\r'; }, Verdict::Damaged},
            {"base64 with an unused bit set", [&] {
                 // A 64-byte signature ends "x==": x's low four bits are unused and must be zero.
                 QByteArray t = good;
                 // indexOf finds the padding just before the end marker, so at lands on the last
                 // signature character that carries data.
                 const int at = t.indexOf("==\n-----END") - 1;
                 // The character before "==" is replaced by the alphabet entry whose index has bit
                 // 0 set; a 64-byte signature is 21 groups of three bytes plus one byte, and that
                 // last byte fills 8 of the 12 bits in two characters, so a valid one has an index
                 // that is a multiple of 16 and setting bit 0 always changes it.
                 t[at] = QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                     .at(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").indexOf(t[at]) | 1);
                 return t;
             }, Verdict::Damaged},
            {"'=' inside the base64", [&] { QByteArray t = good; t[40] = '='; return t; }, Verdict::Damaged},
            {"no signature block", [&] { return good.left(good.indexOf("-----BEGIN BRIMVALE SIGNATURE")) + "-----END BRIMVALE LICENSE-----\n"; }, Verdict::Damaged},
            {"no end marker", [&] { return replace("-----END BRIMVALE LICENSE-----\n", ""); }, Verdict::Damaged},
            {"truncated", [&] { return good.left(good.size() / 2); }, Verdict::Damaged},
            {"signature cut short", [&] { return License::Envelope(payloadOf(good), signature.left(63)); }, Verdict::Damaged},
            {"over 64 KiB of blank lines", [&] { return good + QByteArray(64 * 1024, '\n'); }, Verdict::Damaged},
            // The payload's faults, signed so that only they can be at fault.
            {"byte-order mark", [&] { return resignedBytes(*m_key, "\xEF\xBB\xBF" + payloadOf(good)); }, Verdict::Damaged},
            {"not UTF-8", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("Acme", "Ac\xFF" "e")); }, Verdict::Damaged},
            {"not JSON", [&] { return resignedBytes(*m_key, payloadOf(good).chopped(1)); }, Verdict::Damaged},
            {"a JSON array", [&] { return resignedBytes(*m_key, "[" + payloadOf(good) + "]"); }, Verdict::Damaged},
            {"another format", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("format")] = QStringLiteral("Other License"); }); }, Verdict::Damaged},
            {"a newer version", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("version")] = 2; }); }, Verdict::Damaged},
            {"version as text", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("version")] = QStringLiteral("1"); }); }, Verdict::Damaged},
            {"seats missing", [&] { return resigned(*m_key, [](QJsonObject &o) { o.remove(QStringLiteral("seats")); }); }, Verdict::Damaged},
            {"machine missing", [&] { return resigned(*m_key, [](QJsonObject &o) { o.remove(QStringLiteral("machine")); }); }, Verdict::Damaged},
            {"machine empty", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("machine")] = QString(); }); }, Verdict::Damaged},
            {"no seat", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("seats")] = 0; }); }, Verdict::Damaged},
            {"half a seat", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("seats")] = 1.5; }); }, Verdict::Damaged},
            {"address of two lines", [&] { return resigned(*m_key, [](QJsonObject &o) {
                 QJsonObject l = o[QStringLiteral("licensee")].toObject(); l[QStringLiteral("address")] = QJsonArray{QString(), QString()}; o[QStringLiteral("licensee")] = l; }); }, Verdict::Damaged},
            {"a feature with a blank", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("features")] = QJsonArray{QStringLiteral("a b")}; }); }, Verdict::Damaged},
            {"starts after expires", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("expires")] = QStringLiteral("2026-12-13"); }); }, Verdict::Damaged},
            {"no such day", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("expires")] = QStringLiteral("2027-02-30"); }); }, Verdict::Damaged},
            {"issued without a zone", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("issued")] = QStringLiteral("2026-12-14T09:30:00"); }); }, Verdict::Damaged},
            {"expires twice, a date then null", [&] {
                 return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("\"expires\":null", "\"expires\":\"2000-01-01\",\"expires\":null"));
             }, Verdict::Damaged},
            {"version 1.0", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("\"version\":1", "\"version\":1.0")); }, Verdict::Damaged},
            {"seats 1e0", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("\"seats\":1", "\"seats\":1e0")); }, Verdict::Damaged},
            {"an escaped NUL", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("Acme", "Ac\\u0000me")); }, Verdict::Damaged},
            {"a raw tab in a string", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("Acme Ltd", "Acme\tLtd")); }, Verdict::Damaged},
            {"issued at 24:00:00", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("issued")] = QStringLiteral("2026-12-14T24:00:00Z"); }); }, Verdict::Damaged},
            {"issued with a fraction of 9 digits", [&] { return resigned(*m_key, [](QJsonObject &o) { o[QStringLiteral("issued")] = QStringLiteral("2026-12-14T09:30:00.123456789Z"); }); }, Verdict::Valid},
            {"a huge number in an unknown member", [&] { return resignedBytes(*m_key, QByteArray(payloadOf(good)).replace("{\"expires\"", "{\"note\":1e99999,\"expires\"")); }, Verdict::Valid},
            {"key id in capitals", [&] { return resigned(*m_key, [&](QJsonObject &o) { o[QStringLiteral("key_id")] = m_key->Public().KeyId().toUpper(); }); }, Verdict::Damaged},
            // The verdicts after the envelope, first that applies.
            {"a third key's licence", [] { return SignedLicense(*LowCostKey(QStringLiteral("third"))); }, Verdict::UnknownKey},
            {"signed by a key not given", [&] { return good; }, Verdict::UnknownKey, QStringLiteral("Widget Pro"), {}, kNoon, true},
            {"one character of the payload changed", [&] {
                 // The payload is taken from good and one letter of the company name is changed,
                 // while the original signature is kept.
                 QByteArray payload = payloadOf(good);
                 payload.replace("Acme", "Acne");
                 // The old signature over the new bytes must come out Altered, not Damaged: the
                 // envelope is well formed and the key is known.
                 return License::Envelope(payload, License::Parse(good, QStringLiteral("t")).Signature);
             }, Verdict::Altered},
            {"signature of another licence", [&] {
                 LicenseTerms more; more.Seats = 2;
                 const QByteArray other = SignedLicense(*m_key, more);
                 // A genuine signature by the known key, but over a licence with two seats, so it
                 // does not match this payload.
                 return License::Envelope(payloadOf(good), License::Parse(other, QStringLiteral("t")).Signature);
             }, Verdict::Altered},
            {"altered comes before another product", [&] {
                 // Built like the Altered case above but checked for another product, so Altered
                 // has to be decided before the product is compared.
                 QByteArray payload = payloadOf(good);
                 payload.replace("Acme", "Acne");
                 return License::Envelope(payload, License::Parse(good, QStringLiteral("t")).Signature);
             }, Verdict::Altered, QStringLiteral("Gadget")},
            {"another product", [&] { return good; }, Verdict::WrongProduct, QStringLiteral("Gadget")},
            {"product in other case", [&] { return good; }, Verdict::WrongProduct, QStringLiteral("widget pro")},
            {"no product asked", [&] { return good; }, Verdict::Valid, QString()},
            {"another machine", [&] { return SignedLicense(*m_key, bound); }, Verdict::WrongMachine, QStringLiteral("Widget Pro"), QStringLiteral("machine-B")},
            {"its machine", [&] { return SignedLicense(*m_key, bound); }, Verdict::Valid, QStringLiteral("Widget Pro"), QStringLiteral("machine-A")},
            {"bound, checked without a fingerprint", [&] { return SignedLicense(*m_key, bound); }, Verdict::Valid},
            {"any machine, checked with one", [&] { return good; }, Verdict::Valid, QStringLiteral("Widget Pro"), QStringLiteral("machine-B")},
            {"the day before it starts", [&] { return SignedLicense(*m_key, dated); }, Verdict::NotYetValid, QStringLiteral("Widget Pro"), {},
             QDateTime(QDate(2026, 12, 19), QTime(23, 59, 59), QTimeZone::utc())},
            {"the first second", [&] { return SignedLicense(*m_key, dated); }, Verdict::Valid, QStringLiteral("Widget Pro"), {},
             QDateTime(QDate(2026, 12, 20), QTime(0, 0), QTimeZone::utc())},
            {"the last second", [&] { return SignedLicense(*m_key, dated); }, Verdict::Valid, QStringLiteral("Widget Pro"), {},
             QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::utc())},
            {"the next day", [&] { return SignedLicense(*m_key, dated); }, Verdict::Expired, QStringLiteral("Widget Pro"), {},
             QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc())},
            {"a local time is taken as the UTC it is", [&] { return SignedLicense(*m_key, dated); }, Verdict::Expired, QStringLiteral("Widget Pro"), {},
             QDateTime(QDate(2026, 12, 31), QTime(23, 30), QTimeZone(-3600))},
            {"expired comes after another machine", [&] { LicenseTerms t = dated; t.Machine = QStringLiteral("m1"); return SignedLicense(*m_key, t); },
             Verdict::WrongMachine, QStringLiteral("Widget Pro"), QStringLiteral("m2"), QDateTime(QDate(2027, 6, 1), QTime(0, 0), QTimeZone::utc())},
        };
        for (const Case &c : cases) {
            // The key that did not sign always comes first; otherKeyOnly leaves it as the only
            // key.
            const QVector<PublicKey> keys = c.otherKeyOnly ? QVector<PublicKey>{m_other->Public()}
                                                           : QVector<PublicKey>{m_other->Public(), m_key->Public()};
            // c.text() builds the licence only now, inside the loop, so each case's text is made
            // from the shared good licence just before it is checked.
            const Verification v = License::Verify(c.text(), keys, c.product, c.machine, c.now);
            QVERIFY2(v.What == c.expected, qPrintable(QStringLiteral("%1: got \"%2\" (%3), expected \"%4\"")
                                                          .arg(QLatin1String(c.name), License::VerdictWords(v.What), v.Text,
                                                               License::VerdictWords(c.expected))));
            // What it says only when the signature verified with a known key.
            const bool signedByAKey = c.expected != Verdict::Damaged && c.expected != Verdict::UnknownKey && c.expected != Verdict::Altered;
            QVERIFY2(v.Content.has_value() == signedByAKey, c.name);
            // Fault is filled only for Damaged and says what is wrong with the text.
            QVERIFY2(!v.Fault.isEmpty() == (c.expected == Verdict::Damaged), c.name);
        }
    }

    // Checks the exact wording of several verdicts and of faults, with and without a file name.
    void theVerdictIsSaidInPlainWords()
    {
        LicenseTerms dated;
        dated.Expires = QDate(2026, 12, 13);
        dated.Starts = QDate(2026, 12, 1);
        const QVector<PublicKey> keys{m_key->Public()};
        // With no product and no machine given, only the dates can fail, so the text names the
        // expiry day.
        QCOMPARE(License::Verify(SignedLicense(*m_key, dated), keys, {}, {}, kNoon).Text, QStringLiteral("expired on 2026-12-13"));
        QCOMPARE(License::Verify(SignedLicense(*m_key), keys, QStringLiteral("Gadget"), {}, kNoon).Text,
                 QStringLiteral("for another product (\"Widget Pro\")"));
        QCOMPARE(License::Verify(SignedLicense(*m_other), keys, {}, {}, kNoon).Text,
                 QStringLiteral("signed by a key the program does not know"));
        const Verification damaged = License::Verify("Dear customer,\n" + SignedLicense(*m_key), keys, {}, {}, kNoon);
        // The fault from Verify names no file; Parse, given a file name, puts it at the front of
        // its error, as the next check shows.
        QCOMPARE(damaged.Fault, QStringLiteral("its first line that is not blank is not \"-----BEGIN BRIMVALE LICENSE-----\""));
        // The first 100 bytes stop inside the payload, so the signature marker is missing.
        QCOMPARE(ErrorText([&] { License::Parse(SignedLicense(*m_key).left(100), QStringLiteral("/tmp/x.lic")); }),
                 QStringLiteral("\"/tmp/x.lic\" is damaged: it has no \"-----BEGIN BRIMVALE SIGNATURE-----\" line."));
        // The member at fault is named.
        const QByteArray seats = resignedBytes(*m_key, QByteArray(payloadOf(SignedLicense(*m_key))).replace("\"seats\":1", "\"seats\":1.0"));
        // The fault names the member and its range, where 2147483647 is the largest 32-bit signed
        // integer.
        QCOMPARE(License::Verify(seats, keys, {}, {}, kNoon).Fault,
                 QStringLiteral("\"seats\" is missing or not a whole number from 1 to 2147483647"));
        // A licence that does not read is never written.
        QCOMPARE(ErrorText([&] { License::CheckIssued(SignedLicense(*m_key).chopped(31), m_key->Public(), QStringLiteral("p.lpj")); }),
                 QStringLiteral("The license for \"p.lpj\" was not written: the verifier would not accept it (it has no \"-----END BRIMVALE LICENSE-----\" line)."));
        // Checked against a key that did not sign it, the issued licence is refused as unknown
        // key, and the project name given is used in the message.
        QCOMPARE(ErrorText([&] { License::CheckIssued(SignedLicense(*m_key), m_other->Public(), QStringLiteral("p.lpj")); }),
                 QStringLiteral("The license for \"p.lpj\" was not written: the verifier would not accept it (unknown key)."));
    }

    // One licence described for a window and for a terminal: the same fields
    // in the same order, each side in its own words; a terminal leaves out
    // what the licence does not carry, a window says "(none)".
    void aLicenceIsDescribedForAWindowAndATerminal()
    {
        // Three seats, two features, a start before the day of issue and no expiry, so the
        // description shows a past start and "never" for the expiry.
        LicenseTerms terms;
        terms.Starts = QDate(2026, 12, 1);
        terms.Features = QStringList{QStringLiteral("export"), QStringLiteral("pro")};
        terms.Seats = 3;
        const Verification v = License::Verify(SignedLicense(*m_key, terms), {m_key->Public()}, {}, {}, kNoon);
        QVERIFY(LicenseReport::ShowsContent(v));
        const LicenseContent &c = *v.Content;
        // Each described line is flattened to name|label|value so that the whole description, in
        // order, can be compared at once.
        const auto shown = [&](LicenseReport::Form form) {
            QStringList lines;
            for (const LicenseReport::Line &line : LicenseReport::Description(c, form))
                lines << QStringLiteral("%1|%2|%3").arg(QLatin1String(line.Name), line.Label, line.Value);
            return lines;
        };
        // The terminal form leaves out the address, phone and e-mail this licence does not carry,
        // writes the issue time in RFC 3339 form and joins the features with commas.
        QCOMPARE(shown(LicenseReport::Form::Terminal),
                 QStringList({"LabelProduct|product:|Widget Pro", "LabelDescription|description:|Widgets for everyone",
                              "LabelSerial|serial:|WP-2026-000417", "LabelCompany|company:|Acme Ltd",
                              "LabelUser|user:|Jo Bloggs", "LabelIssued|issued:|2026-12-14T09:30:00Z",
                              "LabelStarts|starts:|2026-12-01", "LabelExpires|expires:|never",
                              "LabelFeatures|features:|export, pro", "LabelSeats|seats:|3", "LabelMachine|machine:|any",
                              "LabelLicenseId|licence id:|" + c.LicenseId, "LabelKeyId|key id:|" + c.KeyId}));
        // The window form keeps all the fields, writing "(none)" for empty ones; it shows the
        // issue time with a space and "UTC", the features separated by blanks and the machine as
        // "any machine".
        QCOMPARE(shown(LicenseReport::Form::Window),
                 QStringList({"LabelProduct|Product:|Widget Pro", "LabelDescription|Description:|Widgets for everyone",
                              "LabelSerial|Serial number:|WP-2026-000417", "LabelCompany|Company:|Acme Ltd",
                              "LabelUser|User:|Jo Bloggs", "LabelAddress|Address:|(none)", "LabelPhone|Phone:|(none)",
                              "LabelEMail|E-mail:|(none)",
                              "LabelIssued|Issued:|2026-12-14 09:30:00 UTC",
                              "LabelStarts|Starts (UTC):|2026-12-01", "LabelExpires|Expires (UTC):|never",
                              "LabelFeatures|Features:|export pro", "LabelSeats|Seats:|3",
                              "LabelMachine|Machine:|any machine", "LabelLicenseId|License ID:|" + c.LicenseId,
                              "LabelKeyId|Key ID:|" + c.KeyId}));

        // The verdict, in a sentence and in a terminal's words; one not
        // reached after the signature verified shows nothing of the licence.
        LicenseTerms expired = terms;
        // An expiry the day before kNoon, so the verdict is Expired while the licence content is
        // still carried.
        expired.Expires = QDate(2026, 12, 13);
        const Verification old = License::Verify(SignedLicense(*m_key, expired), {m_key->Public()}, {}, {}, kNoon);
        QCOMPARE(LicenseReport::VerdictText(old, LicenseReport::Form::Window), QStringLiteral("Expired on 2026-12-13."));
        QCOMPARE(LicenseReport::VerdictText(old, LicenseReport::Form::Terminal), QStringLiteral("expired on 2026-12-13"));
        // Signed by a key the verifier is not given, so the result has no content and only the
        // verdict text can be shown.
        const Verification stranger = License::Verify(SignedLicense(*m_other), {m_key->Public()}, {}, {}, kNoon);
        QVERIFY(!LicenseReport::ShowsContent(stranger));
        QCOMPARE(LicenseReport::VerdictText(stranger, LicenseReport::Form::Terminal),
                 QStringLiteral("signed by a key the program does not know"));
        // Read from a file: a damaged one is an error in a window, a verdict on a terminal.
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("d.lic"));
        // A line of text before the first marker damages the file, as in the verdict cases.
        WriteAll(damaged, "Dear customer,\n" + SignedLicense(*m_key));
        // In the window form Check throws the fault with the file name in front and a full stop;
        // in the terminal form it returns the Damaged verdict instead.
        QCOMPARE(ErrorText([&] { LicenseReport::Check(damaged, {m_key->Public()}, {}, {}, kNoon, LicenseReport::Form::Window); }),
                 QStringLiteral("\"%1\" is damaged: its first line that is not blank is not \"-----BEGIN BRIMVALE LICENSE-----\".")
                     .arg(damaged));
        QCOMPARE(int(LicenseReport::Check(damaged, {m_key->Public()}, {}, {}, kNoon, LicenseReport::Form::Terminal).What),
                 int(Verdict::Damaged));
        const QString good = dir.filePath(QStringLiteral("g.lic"));
        WriteAll(good, SignedLicense(*m_key, terms));
        // For a good file, both forms give the same text as Verify gave for the same licence
        // above.
        for (const auto form : {LicenseReport::Form::Window, LicenseReport::Form::Terminal})
            QCOMPARE(LicenseReport::Check(good, {m_key->Public()}, {}, {}, kNoon, form).Text, v.Text);
        // A verdict without the licence's dates at hand is named, never left empty.
        Verification bare;
        // A default Verification has no content, so the verdict text cannot name a day and falls
        // back to the bare word.
        bare.What = Verdict::Expired;
        QCOMPARE(LicenseReport::VerdictText(bare, LicenseReport::Form::Terminal), QStringLiteral("expired"));
    }

    // Reading a licence file refuses a file over MaxFileSize and a path that is not a regular
    // file.
    void aFileOnDiskIsReadWithItsLimit()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.lic"));
        // One byte over the limit: 65536 + 1 gives the 65537 bytes named in the message.
        WriteAll(big, QByteArray(License::MaxFileSize + 1, '\n'));
        QCOMPARE(ErrorText([&] { ReadLicenseFile(big); }),
                 QStringLiteral("\"%1\" is damaged: a license file holds at most 64 KiB (it has 65537 bytes).").arg(big));
        // A directory is refused as not a file before any size check.
        QCOMPARE(ErrorText([&] { ReadLicenseFile(dir.path()); }), QStringLiteral("\"%1\" is not a file.").arg(dir.path()));
        const QString good = dir.filePath(QStringLiteral("good.lic"));
        WriteLicenseFile(good, SignedLicense(*m_key));
        // What WriteLicenseFile writes reads back byte for byte.
        QCOMPARE(ReadLicenseFile(good), SignedLicense(*m_key));
        // Checked, a file over the limit is a damaged licence, as it is to the kits.
        const Verification v = VerifyLicenseFile(big, {m_key->Public()}, {}, {}, kNoon);
        QCOMPARE(v.What, Verdict::Damaged);
        QCOMPARE(v.Fault, QStringLiteral("a license file holds at most 64 KiB (it has 65537 bytes)"));
        QCOMPARE(VerifyLicenseFile(good, {m_key->Public()}, {}, {}, kNoon).What, Verdict::Valid);
    }

    // ParseTime returns an invalid QDateTime for any text it refuses; every accepted row here
    // stands for the same instant as kIssued.
    void timesAreReadAsRfc3339()
    {
        const struct {
            const char *text;
            QDateTime expected;
        } cases[] = {
            {"2026-12-14T09:30:00Z", kIssued},
            {"2026-12-14T10:30:00.123456789+01:00", kIssued},
            {"2026-12-14T08:30:00-01:00", kIssued},
            {"2026-12-14T09:30:00", {}},
            {"2026-12-14 09:30:00Z", {}},
            {"2026-12-14T24:00:00Z", {}},
            {"2026-12-31T23:59:60Z", {}},
            {"2026-12-14T09:30:00.1234567891Z", {}},
            {"2026-02-30T09:30:00Z", {}},
            {"2026-12-14t09:30:00z", {}},
        };
        for (const auto &c : cases)
            QVERIFY2(License::ParseTime(QString::fromLatin1(c.text)) == c.expected, c.text);
    }

    // openssl reads the exported public key and agrees with every signature.
    void opensslAgrees()
    {
        // Writes the public key, the payload and the raw signature to files so that the openssl
        // command-line tool can check them on its own.
        QTemporaryDir dir;
        const QString pem = dir.filePath(QStringLiteral("key.pem")), payload = dir.filePath(QStringLiteral("payload")),
                      sig = dir.filePath(QStringLiteral("sig"));
        WriteAll(pem, m_key->Public().Pem());
        const License::Parsed parsed = License::Parse(SignedLicense(*m_key), QStringLiteral("t"));
        WriteAll(payload, parsed.Payload);
        WriteAll(sig, parsed.Signature);
        // Returns the exit code, or -1 when the process did not end normally; each run is given up
        // to 30 seconds.
        auto openssl = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral("openssl"), args);
            p.waitForFinished(30000);
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        // pkey with -noout only has to parse the PEM public key, so exit code 0 means openssl
        // accepts the export.
        QCOMPARE(openssl({QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-in"), pem, QStringLiteral("-noout")}), 0);
        // -rawin hands openssl the whole payload as the message, which Ed25519 verification with
        // pkeyutl needs.
        const QStringList verify{QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-pubin"), QStringLiteral("-inkey"), pem,
                                 QStringLiteral("-rawin"), QStringLiteral("-in"), payload, QStringLiteral("-sigfile"), sig};
        QCOMPARE(openssl(verify), 0);
        WriteAll(payload, QByteArray(parsed.Payload).replace("Acme", "Acne"));
        // With one letter of the payload changed, the same signature fails and pkeyutl exits with
        // 1.
        QCOMPARE(openssl(verify), 1);

        // And the PEM reads back, as does the raw base64; anything else is refused naming the file.
        QCOMPARE(PublicKey::FromPem(m_key->Public().Pem(), pem).Raw, m_key->Public().Raw);
        // FromPem also takes the bare base64 of the raw key with a trailing newline.
        QCOMPARE(PublicKey::FromPem(m_key->Public().Base64() + "\n", pem).Raw, m_key->Public().Raw);
        // The first 27 bytes are the standard 26-character PEM header plus its newline.
        QCOMPARE(m_key->Public().Pem().left(27), QByteArray("-----BEGIN PUBLIC KEY-----\n"));
        // Refused: a well-formed PEM whose body decodes to just three bytes, the first 40 base64
        // characters of the raw key, which is only 30 bytes, and plain text.
        for (const QByteArray &bad : {QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"),
                                      m_key->Public().Raw.toBase64().left(40), QByteArray("hello")})
            QCOMPARE(ErrorText([&] { PublicKey::FromPem(bad, QStringLiteral("k.pem")); }),
                     QStringLiteral("\"k.pem\" is not an Ed25519 public key (a PEM \"PUBLIC KEY\" or the raw key in base64)."));
    }

    void keyIdIsTheStartOfTheKeysSha256()
    {
        PublicKey key;
        key.Raw = QByteArray(32, '\0');
        // SHA-256 of 32 zero bytes: 66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925
        QCOMPARE(key.KeyId(), QStringLiteral("66687aadf862bd77"));
    }

    // An activation request is written with ToBytes and read with Load; FromBytes refuses damaged
    // or newer requests, naming the given file.
    void activationRequests()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.req"));
        ActivationRequest request{QStringLiteral("Widget Pro"), QStringLiteral("5f2c9e")};
        WriteAll(file, request.ToBytes());
        const ActivationRequest read = ActivationRequest::Load(file);
        QCOMPARE(read.Product, request.Product);
        QCOMPARE(read.Machine, request.Machine);

        // The start of a well-formed request, up to the version number, which each bad case
        // finishes in its own way.
        const QByteArray head = "{\"format\": \"Brimvale Activation Request\", \"version\": ";
        const struct {
            QByteArray bytes;
            QString message;
        } bad[] = {
            {"", "\"F\" is damaged: it is not an activation request (not a JSON object)."},
            {"{\"format\": \"Brimvale License\", \"version\": 1, \"product\": \"P\", \"machine\": \"m\"}",
             "\"F\" is damaged: its format is not \"Brimvale Activation Request\"."},
            {head + "2, \"product\": \"P\", \"machine\": \"m\"}",
             "\"F\" is an activation request of a newer version (2) than this program reads (1)."},
            {head + "1, \"product\": \"P\", \"machine\": \"a b\"}",
             "\"F\" is damaged: its machine fingerprint is missing or not 1 to 256 printable ASCII characters without blanks."},
            {head + "1, \"product\": \"P\", \"machine\": \"" + QByteArray(257, 'm') + "\"}",
             "\"F\" is damaged: its machine fingerprint is missing or not 1 to 256 printable ASCII characters without blanks."},
            {head + "1, \"product\": \"\", \"machine\": \"m\"}", "\"F\" is damaged: its product name is missing or empty."},
            {head + "1, \"product\": \"P\", \"machine\": \"m\", \"pad\": \"" + QByteArray(64 * 1024, ' ') + "\"}",
             "\"F\" is damaged: an activation request holds at most 64 KiB."},
        };
        // Every message starts with the name passed to FromBytes, here "F".
        for (const auto &b : bad)
            QCOMPARE(ErrorText([&] { ActivationRequest::FromBytes(b.bytes, QStringLiteral("F")); }), b.message);
        // 256 characters is the longest fingerprint allowed, and '~' is the last printable ASCII
        // character, so both limits are met in one case.
        QCOMPARE(ActivationRequest::FromBytes(head + "1, \"product\": \"P\", \"machine\": \"" + QByteArray(256, '~') + "\"}",
                                              QStringLiteral("F")).Machine.size(), 256);
    }

    // The proposed name joins product and company with " - " and adds ".lic".
    void proposedFileNames()
    {
        const struct {
            const char *product, *company, *expected;
        } cases[] = {
            {"Widget Pro", "Acme Ltd", "Widget Pro - Acme Ltd.lic"},
            {"A/B: C*?", "..Hidden", "A_B_ C__ - Hidden.lic"},
            {"", "Acme", "Acme.lic"},
            {"", "", "license.lic"},
            {"Tab\there", "Ünïcode", "Tab_here - Ünïcode.lic"},
        };
        for (const auto &c : cases) {
            TLicFile lic;
            lic.SetHostProductName(QString::fromUtf8(c.product));
            lic.SetCoName(QString::fromUtf8(c.company));
            QCOMPARE(License::ProposedFileName(lic), QString::fromUtf8(c.expected));
        }
    }
    // The verifier kit's shared vectors: the program's own check gives each
    // the verdict that the C and Python verifiers must give.
    void theSharedVectorsGetTheirVerdicts()
    {
        // The vector files are found through an environment variable that must name the source
        // directory.
        const QString folder = qEnvironmentVariable("BRIMVALE_SOURCE_DIR") + QStringLiteral("/verifier/vectors/");
        QFile manifest(folder + QStringLiteral("vectors.json"));
        QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName()));
        const QJsonArray vectors = QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("vectors")).toArray();
        // At least 21 vectors, so an empty or unreadable manifest cannot pass with no checks at
        // all.
        QVERIFY(vectors.size() > 20);
        for (const QJsonValue &value : vectors) {
            const QJsonObject vector = value.toObject();
            const QString file = folder + vector.value(QStringLiteral("file")).toString();
            const QString expected = vector.value(QStringLiteral("verdict")).toString();
            // A vector whose time does not parse fails the test, since an invalid now would make
            // every date verdict meaningless.
            const QDateTime now = QDateTime::fromString(vector.value(QStringLiteral("now")).toString(), Qt::ISODate);
            QVERIFY2(now.isValid(), qPrintable(file));
            PublicKey key;
            // The vector's own public key, decoded from base64 into the raw bytes without going
            // through FromPem.
            key.Raw = QByteArray::fromBase64(vector.value(QStringLiteral("public_key")).toString().toLatin1());
            // As --verify reads it; and with other keys beside it, which change nothing.
            PublicKey stranger;
            stranger.Raw = m_other->Public().Raw;
            // Each vector is checked twice: with only its key, and with an unrelated key listed
            // first, and must get the same verdict both times.
            for (const QVector<PublicKey> &keys : {QVector<PublicKey>{key}, QVector<PublicKey>{stranger, key}}) {
                const Verification v = VerifyLicenseFile(file, keys, vector.value(QStringLiteral("product")).toString(),
                                                         vector.value(QStringLiteral("machine")).toString(), now);
                const QString verdict = License::VerdictWords(v.What);
                QVERIFY2(verdict == expected, qPrintable(QStringLiteral("%1 (%2): %3, not %4")
                                                             .arg(file, vector.value(QStringLiteral("note")).toString(), verdict, expected)));
                // A fault text is present exactly when the verdict is damaged.
                QCOMPARE(v.Fault.isEmpty(), verdict != QLatin1String("damaged"));
            }
        }
    }
};

BRIMVALE_CORE_TEST_MAIN(TestLicense)
#include "tst_license.moc"
