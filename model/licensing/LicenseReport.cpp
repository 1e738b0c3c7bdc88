/*
 * Words licence verdicts and contents in two forms: Window gives sentences and captioned fields,
 * Terminal gives short lower-case words and labels. VerdictText picks windowSentence or
 * terminalWords, and terminalWords falls back to VerdictName when a verdict lacks the content it
 * would quote. Description builds one Line per field in a fixed order: the text lambda decides how
 * an empty field shows in each form, and made marks values the program formats. Check is the only
 * function that reads a file, and the form decides whether a damaged file throws or becomes a
 * verdict.
 */
#include "LicenseReport.h"

#include "ShownText.h"

namespace LicenseReport {
namespace {
QString isoDate(const QDate &date) { return date.toString(Qt::ISODate); }
// The dialogs' date format: the same as ISO's for every date a licence holds.
QString shownDate(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString terminalWords(const Verification &v)
{
    // Null when nothing was parsed. Verdicts that quote a product or date then break out to the
    // bare name.
    const LicenseContent *c = v.Content ? &*v.Content : nullptr;
    switch (v.What) {
    case Verdict::Damaged:
        return QStringLiteral("not a license file (damaged): %1").arg(v.Fault);
    case Verdict::UnknownKey:
        return QStringLiteral("signed by a key the program does not know");
    case Verdict::Altered:
        return QStringLiteral("the signature does not match (altered)");
    case Verdict::WrongMachine:
        return QStringLiteral("for another machine");
    case Verdict::WrongProduct:
        if (c)
            return QStringLiteral("for another product (\"%1\")").arg(c->ProductName);
        break;
    case Verdict::NotYetValid:
        if (c)
            return QStringLiteral("not yet valid (from %1)").arg(isoDate(c->Starts));
        break;
    case Verdict::Expired:
        if (c)
            return QStringLiteral("expired on %1").arg(isoDate(c->Expires));
        break;
    case Verdict::Valid:
        if (c)
            return c->Expires.isValid() ? QStringLiteral("valid until %1").arg(isoDate(c->Expires))
                                        : QStringLiteral("valid, never expires");
        break;
    }
    // A verdict whose dates or product are not at hand is named alone.
    return VerdictName(v.What);
}

QString windowSentence(const Verification &v)
{
    const LicenseContent *c = v.Content ? &*v.Content : nullptr;
    switch (v.What) {
    case Verdict::Valid:
        return QStringLiteral("Valid: the signature matches, and the license is in force today.");
    case Verdict::NotYetValid:
        return QStringLiteral("Not yet valid: the license starts on %1.").arg(c ? shownDate(c->Starts) : QString());
    case Verdict::Expired:
        return QStringLiteral("Expired on %1.").arg(c ? shownDate(c->Expires) : QString());
    case Verdict::WrongProduct:
        return QStringLiteral("For another product.");
    case Verdict::WrongMachine:
        return QStringLiteral("For another machine.");
    case Verdict::UnknownKey:
        return c && !c->KeyId.isEmpty()
                   ? QStringLiteral("Signed by a key this program does not know (key id %1).").arg(ShownText::Field(c->KeyId))
                   : QStringLiteral("Signed by a key this program does not know.");
    case Verdict::Altered:
        return QStringLiteral("Altered: the signature does not match the license's contents.");
    case Verdict::Damaged:
        // Damaged, and any value not listed, reach the sentence after the switch.
        break;
    }
    return QStringLiteral("Damaged: not a license file (%1).").arg(ShownText::Field(v.Fault));
}
}

Verification Check(const QString &fileName, const QVector<PublicKey> &keys, const QString &product,
                   const QString &machine, const QDateTime &nowUtc, Form form)
{
    // VerifyLicenseFile reports a damaged or oversized file as the verdict "damaged".
    if (form == Form::Terminal)
        return VerifyLicenseFile(fileName, keys, product, machine, nowUtc);
    const QByteArray text = ReadLicenseFile(fileName);
    // The parse result is unused. The call is there so that, for a window, a damaged file throws
    // naming the file before Verify turns it into a verdict.
    License::Parse(text, fileName);
    return License::Verify(text, keys, product, machine, nowUtc);
}

QString VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return QStringLiteral("valid");
    case Verdict::NotYetValid: return QStringLiteral("not yet valid");
    case Verdict::Expired: return QStringLiteral("expired");
    case Verdict::WrongProduct: return QStringLiteral("wrong product");
    case Verdict::WrongMachine: return QStringLiteral("wrong machine");
    case Verdict::UnknownKey: return QStringLiteral("unknown key");
    case Verdict::Altered: return QStringLiteral("altered");
    // Damaged and any unlisted value both end at "damaged".
    case Verdict::Damaged: break;
    }
    return QStringLiteral("damaged");
}

QString VerdictText(const Verification &verification, Form form)
{
    if (form == Form::Window)
        return windowSentence(verification);
    QString words = terminalWords(verification);
    // The fault is added unless the words already quote it, as Damaged's do. Altered with fault
    // "x" gives "the signature does not match (altered): x".
    if (!verification.Fault.isEmpty() && !words.contains(verification.Fault))
        words += QStringLiteral(": ") + verification.Fault;
    return words;
}

bool ShowsContent(const Verification &verification)
{
    // Content alone is not enough: it is shown only when License::SignatureVerified accepts the
    // verdict.
    return verification.Content && License::SignatureVerified(verification.What);
}

QVector<Line> Description(const LicenseContent &c, Form form)
{
    const bool window = form == Form::Window;
    QVector<Line> lines;
    // A line of text from the licence: a window shows every one, "(none)" for
    // nothing; a terminal leaves out the optional ones it does not carry and
    // says none for the others (a product is never empty).
    enum Absent { Shown, Left, None };
    // In a window an empty value shows "(none)". On a terminal Left drops the line, None prints
    // terminalNone and Shown prints the value even when empty. An empty phone gives "Phone:
    // (none)" in a window and no line on a terminal.
    const auto text = [&](const char *name, const char *windowLabel, const char *terminalLabel, const QString &value,
                          Absent onTerminal, const QString &terminalNone = QStringLiteral("none")) {
        if (window) {
            lines.append({name, QLatin1String(windowLabel), value.isEmpty() ? QStringLiteral("(none)") : value, {}});
            return;
        }
        if (value.isEmpty() && onTerminal == Left)
            return;
        lines.append({name, QLatin1String(terminalLabel), value.isEmpty() && onTerminal == None ? terminalNone : value, {}});
    };
    const auto made = [&](const char *name, const char *windowLabel, const char *terminalLabel, const QString &value) {
        // Marked Made, and always appended whatever the form.
        lines.append({name, QLatin1String(window ? windowLabel : terminalLabel), value, {}, true});
    };

    text("LabelProduct", "Product:", "product:", c.ProductName, Shown);
    text("LabelDescription", "Description:", "description:", c.ProductDescription, Left);
    text("LabelSerial", "Serial number:", "serial:", c.ProductSerial, None);
    text("LabelCompany", "Company:", "company:", c.Company, None);
    text("LabelUser", "User:", "user:", c.User, None);
    QStringList address = c.Address;
    // Empty address lines are dropped before joining: {"1 High St", "", "Town"} gives "1 High St,
    // Town".
    address.removeAll(QString());
    text("LabelAddress", "Address:", "address:", address.join(QStringLiteral(", ")), Left);
    // The address line was just appended whenever the address is not empty, so last() is that
    // line.
    if (!address.isEmpty())
        lines.last().Parts = address;
    text("LabelPhone", "Phone:", "phone:", c.Phone, Left);
    text("LabelEMail", "E-mail:", "e-mail:", c.EMail, Left);
    made("LabelIssued", "Issued:", "issued:",
         window ? c.Issued.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")) : c.Issued.toUTC().toString(Qt::ISODate));
    const auto date = [&](const QDate &d) { return window ? shownDate(d) : isoDate(d); };
    made("LabelStarts", "Starts (UTC):", "starts:", date(c.Starts));
    made("LabelExpires", "Expires (UTC):", "expires:", c.Expires.isValid() ? date(c.Expires) : QStringLiteral("never"));
    text("LabelFeatures", "Features:", "features:", c.Features.join(window ? QStringLiteral(" ") : QStringLiteral(", ")), None);
    made("LabelSeats", "Seats:", "seats:", QString::number(c.Seats));
    // The window shows "any machine" directly, since text would show "(none)". Its window label is
    // never used on a terminal.
    if (window)
        lines.append({"LabelMachine", QStringLiteral("Machine:"), c.Machine.isEmpty() ? QStringLiteral("any machine") : c.Machine, {}});
    else
        text("LabelMachine", "", "machine:", c.Machine, None, QStringLiteral("any"));
    // Shown: these two are printed on a terminal even when empty.
    text("LabelLicenseId", "License ID:", "licence id:", c.LicenseId, Shown);
    text("LabelKeyId", "Key ID:", "key id:", c.KeyId, Shown);
    return lines;
}
}
