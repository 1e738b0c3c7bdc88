#pragma once

#include "License.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A licence's verdict and what it says, worded in one place for the Verify
// License dialog (a window) and for --verify (a terminal), and for every
// other message that names a verdict. Reading and checking the file is
// License::Verify's and VerifyLicenseFile's; this only words the outcome.
namespace LicenseReport {
enum class Form {
    Window,    // sentences and captions, as the dialog shows them; fields from the file escaped
    Terminal,  // one line's words and short labels; the command line escapes what it prints
};

// A licence file read and checked against keys (product, machine: empty for
// any), the one way the Verify License dialog and --verify read one. Throws
// naming the file when it cannot be read. For a window a damaged file is an
// error too, naming the file and the fault; for a terminal it is the verdict
// "damaged", a file over the size limit included, as the kits say.
Verification Check(const QString &fileName, const QVector<PublicKey> &keys, const QString &product,
                   const QString &machine, const QDateTime &nowUtc, Form form);

// The verdict's name alone: "valid", "expired", ... (as the kits' expected.txt has it).
QString VerdictName(Verdict verdict);

// The verdict in words: in a window a sentence ("Expired on 2026-12-13."), on
// a terminal the words after the file name ("expired on 2026-12-13", and for a
// damaged file what is wrong with it).
QString VerdictText(const Verification &verification, Form form);

// Whether what the licence says may be shown: only when its signature
// verified with a key held; anything else is what anyone could have written.
bool ShowsContent(const Verification &verification);

// One line of a licence's description.
struct Line
{
    const char *Name;  // the line's control in the dialog, e.g. "LabelProduct"
    QString Label;     // "Product:" in a window, "product:" on a terminal
    QString Value;     // what the licence says, or what stands for nothing ("(none)", "none", "any", ...)
    QStringList Parts; // the address: its lines, for a window to escape one by one; empty otherwise
    bool Made = false; // the program wrote the value (a date, a number): it needs no escaping or eliding
};

// What the licence says, one line per field in the order shown. A terminal
// leaves out the lines of what the licence does not carry (a description,
// the address, the phone, the e-mail); a window shows every line.
QVector<Line> Description(const LicenseContent &content, Form form);
}
