/*
 * Runs the licence commands: making a signing key, re-sealing it under a new passphrase, exporting
 * its public key, issuing a licence from a project, writing a recorded licence again, and
 * verifying a licence file. Run initialises Sodium and picks the command, all inside
 * CommandOutput::Reporting. The helpers stop a command by throwing Failure through fail(), so the
 * exit status is the Status given there, and orFileError turns any other exception from the model
 * into FileError. Each command checks names, keys, input files and the output path before its slow
 * or lasting steps (unlocking the key, recording a licence), and the unlocked key is dropped as
 * soon as the licence is issued.
 */
#include "LicenceCommands.h"

#include "ActivationRequest.h"
#include "CommandOutput.h"
#include "DurableWrite.h"
#include "Exception.h"
#include "Files.h"
#include "KeyStore.h"
#include "LicFile.h"
#include "License.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "LicenseReport.h"
#include "OutputFile.h"
#include "SigningKey.h"
#include "Sodium.h"
#include "WriteError.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace LicenceCommands {
namespace {
using CommandOutput::Failure;

[[noreturn]] void fail(Status code, const QString &message) { throw Failure{code, message}; }

using CommandOutput::Print;
using CommandOutput::OneLine;
using CommandOutput::Field;

void requireKeyName(const QString &name)
{
    // Names are checked before the key store is touched, so a malformed name is a usage error
    // rather than a missing key.
    if (!KeyStore::ValidName(name))
        fail(Usage, QStringLiteral("\"%1\" is not a key name: 1 to 64 characters of A-Z a-z 0-9 _ . -, "
                                   "not beginning with a period")
                        .arg(name));
}

void requireFingerprint(const QString &machine)
{
    // An empty fingerprint means none was given and passes; only a given one must be valid.
    if (!machine.isEmpty() && !ActivationRequest::ValidFingerprint(machine))
        fail(Usage, QStringLiteral("\"%1\" is not a machine fingerprint: 1 to 256 printable characters without blanks")
                        .arg(machine));
}

// A folder that is there but may not be searched would make every key look
// missing: that is a folder error, not "no such key".
void requireReadableFolder(const KeyStore &store)
{
    const QFileInfo folder(store.Folder());
    // A folder that does not exist yet passes here. In requireKey that ends as a missing key
    // (Refused); in newKey the key can still be created. A plain file in the folder's place is a
    // FileError.
    if (folder.exists() && (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()))
        fail(FileError, QStringLiteral("%1: the key folder cannot be read").arg(store.Folder()));
}

void requireKey(const KeyStore &store, const QString &name)
{
    requireReadableFolder(store);
    // A missing key is Refused, not FileError. The message names both the file looked for and the
    // key.
    if (!store.Exists(name))
        fail(Refused, QStringLiteral("%1: there is no signing key named \"%2\"").arg(store.FileOf(name), name));
}

SecretBytes passphraseFrom(const QString &fileName, bool *byteOrderMark = nullptr)
{
    SecretBytes passphrase;
    try {
        // ReadPassphraseFile's Exception becomes a FileError with its own message. byteOrderMark,
        // when given, is filled in by the reader for the retry in unlock and changePassphrase.
        passphrase = ReadPassphraseFile(fileName, byteOrderMark);
    } catch (const Exception &error) {
        fail(FileError, error.Message());
    }
    return passphrase;
}

// The model's readers name the file in their messages; any of them failing is
// a file error.
template <typename F>
auto orFileError(F &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const Failure &) {
        throw;
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }
}

// -o as OutputFile allows it, checked before anything is done: a licence
// recorded in the history but never written helps nobody.
void requireOutput(const CommandLine::LicenceOptions &options, const KeyStore &store)
{
    // Every input is passed, so an -o naming any of them is caught. Empty entries stand for inputs
    // the command does not use.
    const QStringList inputs{options.Project, options.RequestFile, options.PassphraseFile, options.PublicKeyFile};
    const OutputFile::Verdict verdict = OutputFile::Check(options.Output, inputs, store.Folder(), options.Force);
    // Naming the project as -o gets its own message, because --force never allows it.
    if (verdict.What == OutputFile::Verdict::IsInput && verdict.Input == options.Project)
        fail(FileError, QStringLiteral("%1: is the project it is made from; it is never written over, not even with --force")
                            .arg(Field(options.Output)));
    if (!verdict)
        fail(FileError, verdict.Message);
}

// Unlocks the sealed key with the passphrase in fileName. A key sealed by an
// earlier version under bytes that are not UTF-8 (or under a passphrase
// file's byte-order mark) still opens, with a warning on err.
std::unique_ptr<UnlockedKey> unlock(const SealedKey &sealed, const QString &keyFile, const QString &fileName,
                                    std::FILE *err)
{
    std::unique_ptr<UnlockedKey> key;
    try {
        bool byteOrderMark = false;
        const SecretBytes passphrase = passphraseFrom(fileName, &byteOrderMark);
        QString warning;
        try {
            key = sealed.Unlock(passphrase);
        } catch (const WrongPassphrase &) {
            // The retry happens only when the first try failed and the passphrase file began with
            // a byte-order mark. It uses the passphrase with the mark put back. A second
            // WrongPassphrase falls through to the outer catch and becomes Refused.
            if (!byteOrderMark)
                throw;
            key = sealed.Unlock(WithByteOrderMark(passphrase));
            warning = QStringLiteral("the key was sealed with the byte-order mark before the passphrase in %1 as "
                                     "part of the passphrase, which no window can type")
                          .arg(fileName);
        }
        // The UTF-8 warning is given only when no byte-order-mark warning was, so at most one
        // warning line is printed per unlock.
        if (warning.isEmpty() && FormOf(passphrase) != PassphraseForm::Text)
            warning = QStringLiteral("the passphrase in %1 is not UTF-8 text, which no window can type").arg(fileName);
        if (!warning.isEmpty())
            Print(err, QStringLiteral("brimvale_license_manager: warning: %1: %2; give the key a new passphrase "
                                      "(--change-passphrase)\n")
                           .arg(keyFile, warning));
    } catch (const Failure &) {
        // A Failure from passphraseFrom keeps its FileError. A wrong passphrase is Refused and
        // named by the key file. Anything else is FileError.
        throw;
    } catch (const WrongPassphrase &error) {
        fail(Refused, QStringLiteral("%1: %2").arg(keyFile, error.Message()));
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }
    return key;
}

int newKey(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireKeyName(options.KeyName);
    KeyStore store;
    requireReadableFolder(store);
    // This check comes before the passphrase is read and stretched, so a taken name fails at once.
    if (store.Exists(options.KeyName))
        fail(Refused, QStringLiteral("%1: a signing key named \"%2\" exists already")
                          .arg(store.FileOf(options.KeyName), options.KeyName));
    const SecretBytes passphrase = passphraseFrom(options.PassphraseFile);
    SealedKey key;
    try {
        // Create can still throw KeyExists if another run created the key in the meantime; that
        // gets the same message as the early check.
        key = store.Create(options.KeyName, passphrase);
    } catch (const KeyExists &) {
        // Another run took the name while this one stretched the passphrase.
        fail(Refused, QStringLiteral("%1: a signing key named \"%2\" exists already")
                          .arg(store.FileOf(options.KeyName), options.KeyName));
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }
    // The key id printed is the public key's, for matching against an exported public key.
    Print(out, QStringLiteral("%1: key \"%2\", key id %3\n")
                   .arg(store.FileOf(options.KeyName), options.KeyName, key.Public.KeyId()));
    return Done;
}

int changePassphrase(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireKeyName(options.KeyName);
    KeyStore store;
    requireKey(store, options.KeyName);
    // The key file is read only to check it. Its result is dropped, so a damaged key file is a
    // FileError before any passphrase file is read.
    orFileError([&] { store.Read(options.KeyName); });
    bool byteOrderMark = false;
    // Only the old passphrase's byte-order mark matters. The new passphrase is used exactly as
    // read.
    const SecretBytes oldPassphrase = passphraseFrom(options.PassphraseFile, &byteOrderMark);
    const SecretBytes newPassphrase = passphraseFrom(options.NewPassphraseFile);
    try {
        try {
            store.ChangePassphrase(options.KeyName, oldPassphrase, newPassphrase);
        } catch (const WrongPassphrase &) {
            // Sealed by an earlier version, which kept the file's byte-order mark.
            if (!byteOrderMark)
                throw;
            // Same retry as in unlock: a key sealed under the mark-prefixed passphrase is
            // re-sealed under the new one. Another WrongPassphrase becomes Refused.
            store.ChangePassphrase(options.KeyName, WithByteOrderMark(oldPassphrase), newPassphrase);
        }
    } catch (const WrongPassphrase &error) {
        fail(Refused, QStringLiteral("%1: %2").arg(store.FileOf(options.KeyName), error.Message()));
    } catch (...) {
        // Other errors are prefixed with the key file, since the store's message may not name it.
        fail(FileError, QStringLiteral("%1: %2").arg(store.FileOf(options.KeyName), MessageOf(std::current_exception())));
    }
    Print(out, QStringLiteral("%1: key \"%2\" sealed under the new passphrase\n")
                   .arg(store.FileOf(options.KeyName), options.KeyName));
    return Done;
}

int exportPublicKey(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireKeyName(options.KeyName);
    const KeyStore store;
    requireKey(store, options.KeyName);
    const QByteArray pem = orFileError([&] { return store.Read(options.KeyName).Public.Pem(); });
    // With no -o or "-", the PEM goes to out. A failed flush returns FileError with no message
    // printed.
    if (options.Output.isEmpty() || options.Output == QLatin1String("-")) {
        std::fwrite(pem.constData(), 1, size_t(pem.size()), out);
        return std::fflush(out) == 0 ? Done : FileError;
    }
    // The output path is checked only when writing a file, after the key has been read.
    requireOutput(options, store);
    orFileError([&] { OutputFile::Write(options.Output, pem, options.Force); });
    return Done;
}

int issue(const CommandLine::LicenceOptions &options, std::FILE *out, std::FILE *err)
{
    requireKeyName(options.KeyName);
    requireFingerprint(options.Machine);
    LicenseTerms terms;
    terms.Starts = options.Starts;
    terms.Expires = options.Expires;
    terms.Features = options.Features;
    terms.Seats = options.Seats;
    terms.Machine = options.Machine;
    terms.IncludeAddress = options.IncludeAddress;
    terms.IncludeContact = options.IncludeContact;
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // The dates are compared in UTC. Without --starts, an --expires earlier than today's UTC date
    // would make a licence that ends before it begins, so it is a usage error.
    if (terms.Expires.isValid() && !terms.Starts.isValid() && terms.Expires < today)
        fail(Usage, QStringLiteral("the licence would expire (%1) before it starts (today, %2): give --starts too")
                        .arg(terms.Expires.toString(Qt::ISODate), today.toString(Qt::ISODate)));

    // Everything that can be checked is checked before the slow unlock.
    KeyStore store;
    requireKey(store, options.KeyName);
    // From here to requireOutput the key file, project, request, the issuer's own refusal and the
    // output path are all checked, so every fault short of a wrong passphrase shows before the
    // slow unlock.
    const SealedKey sealed = orFileError([&] { return store.Read(options.KeyName); });
    TLicFile project;
    orFileError([&] { project.LoadFromFile(options.Project); });
    if (!options.RequestFile.isEmpty()) {
        const ActivationRequest request = orFileError([&] { return ActivationRequest::Load(options.RequestFile); });
        // A request for another product is refused as a FileError naming both products. Every
        // value is escaped because it comes from a file.
        if (request.Product != project.HostProductName())
            fail(FileError, QStringLiteral("%1: the request is for the product \"%2\", the project %3 for \"%4\"")
                                .arg(Field(options.RequestFile), Field(request.Product), Field(options.Project),
                                     Field(project.HostProductName())));
        // The request's machine replaces any --machine given.
        terms.Machine = request.Machine;
    }
    // An empty refusal means a licence can be issued from this project.
    const QString refusal = LicenseIssuer::Refusal(project, options.Project);
    if (!refusal.isEmpty())
        fail(FileError, refusal);
    requireOutput(options, store);

    // The passphrase lives only as long as the unlocking.
    std::unique_ptr<UnlockedKey> key = unlock(sealed, store.FileOf(options.KeyName), options.PassphraseFile, err);
    LicenseHistory history(store.HistoryFile());
    LicenseIssuer issuer;
    // An existing file at -o is replaced only with --force (and never one requireOutput refused).
    const IssueOutcome issued = issuer.Issue(options.Project, options.Output,
                                             options.Force ? LicenseTarget::Replace : LicenseTarget::New, *key, terms, history);
    key.reset();  // the secret goes as soon as it is no longer needed
    // Any outcome other than Issued is a FileError with the issuer's message.
    if (issued.What != IssueOutcome::Issued)
        fail(FileError, issued.Message);
    const LicenseContent &content = issued.Content;
    // Prints the output path, licence id, product, company and expiry date, or "never expires".
    // Every field is escaped.
    Print(out, QStringLiteral("%1: licence %2 for \"%3\", %4, %5\n")
                   .arg(Field(options.Output), Field(content.LicenseId), Field(content.ProductName), Field(content.Company),
                        content.Expires.isValid() ? QStringLiteral("expires ") + content.Expires.toString(Qt::ISODate)
                                                  : QStringLiteral("never expires")));
    return Done;
}

// A recorded licence written to a new file again, as Issued Licenses' Save
// Again does: for a licence whose file was lost, or never put in place.
int saveAgain(const CommandLine::LicenceOptions &options, std::FILE *out, std::FILE *err)
{
    const KeyStore store;
    requireReadableFolder(store);
    const LicenseHistory::ReadResult read =
        orFileError([&] { return LicenseHistory(store.HistoryFile()).Read(store.PublicKeys()); });
    // Faulty history lines are named on err but do not change the status. Only the verified
    // entries are searched.
    CommandOutput::PrintHistoryFaults(err, store.HistoryFile(), read);
    // The given id is lowered before an exact comparison, so an id typed in upper case finds an
    // entry stored in lower case.
    const QString id = options.LicenseId.toLower();
    const auto found = std::find_if(read.Entries.cbegin(), read.Entries.cend(),
                                    [&](const HistoryEntry &entry) { return entry.LicenseId == id; });
    if (found == read.Entries.cend())
        fail(Refused, QStringLiteral("%1: holds no licence %2").arg(Field(store.HistoryFile()), Field(options.LicenseId)));
    // The output path is checked only once the licence has been found, so an unknown id is
    // reported first.
    requireOutput(options, store);
    // The recorded licence text is written as it is, with no new signing and no new history line.
    orFileError([&] { OutputFile::Write(options.Output, found->LicenseText, options.Force); });
    Print(out, QStringLiteral("%1: licence %2 written again\n").arg(Field(options.Output), Field(found->LicenseId)));
    return Done;
}

// What a licence says, one field a line, worded as LicenseReport words it for a terminal.
QString describe(const LicenseContent &content)
{
    QString text;
    for (const LicenseReport::Line &line : LicenseReport::Description(content, LicenseReport::Form::Terminal))
        text += QStringLiteral("  %1 %2\n").arg(line.Label.leftJustified(12), Field(line.Value));
    return text;
}

QVector<PublicKey> keysFrom(const QString &publicKeyFile)
{
    // Without --public-key, every public key in the store is offered. Otherwise only the one in
    // the file is.
    if (publicKeyFile.isEmpty()) {
        const KeyStore store;
        requireReadableFolder(store);
        return orFileError([&] { return store.PublicKeys(); });
    }
    // The file is read with a 64 KiB limit. tooLarge is the message BytesOrThrow is given for a
    // file over that limit.
    const Files::ReadResult read = Files::ReadRegularFile(publicKeyFile, 64 * 1024);
    // The braces make a one-element vector of the parsed key.
    return {orFileError([&] {
        const QString tooLarge = QStringLiteral("\"%1\" is too large to be a public key (%2 bytes; at most 64 KiB).")
                                     .arg(publicKeyFile)
                                     .arg(read.Size);
        return PublicKey::FromPem(Files::BytesOrThrow(read, publicKeyFile, tooLarge), publicKeyFile);
    })};
}

int verify(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireFingerprint(options.Machine);
    const QVector<PublicKey> keys = keysFrom(options.PublicKeyFile);
    // A file over the limit is a damaged licence (exit 1), as it is to the kits.
    const Verification verdict = orFileError([&] {
        // --now replaces the clock, so a licence can be checked as of any moment.
        return LicenseReport::Check(options.LicenseFile, keys, options.Product, options.Machine,
                                    options.Now.isValid() ? options.Now : QDateTime::currentDateTimeUtc(),
                                    LicenseReport::Form::Terminal);
    });
    const QString words = LicenseReport::VerdictText(verdict, LicenseReport::Form::Terminal);
    Print(out, QStringLiteral("%1: %2\n").arg(Field(options.LicenseFile), Field(words)));
    // ShowsContent decides whether the licence's fields follow the verdict line.
    if (LicenseReport::ShowsContent(verdict))
        Print(out, describe(*verdict.Content));
    // Any verdict other than Valid is Refused, even when the licence's content is shown.
    return verdict.What == Verdict::Valid ? Done : Refused;
}
}

int Run(const CommandLine &line, std::FILE *out, std::FILE *err)
{
    return CommandOutput::Reporting(err, FileError, [&]() -> int {
        // Sodium is initialised before every command, and its failure becomes FileError.
        orFileError([] { Sodium::Init(); });
        switch (line.What) {
        case CommandLine::Request::NewKey:
            return newKey(line.Licence, out);
        case CommandLine::Request::ExportPublicKey:
            return exportPublicKey(line.Licence, out);
        case CommandLine::Request::Issue:
            return issue(line.Licence, out, err);
        case CommandLine::Request::Verify:
            return verify(line.Licence, out);
        case CommandLine::Request::SaveAgain:
            return saveAgain(line.Licence, out, err);
        case CommandLine::Request::ChangePassphrase:
            return changePassphrase(line.Licence, out);
        default:
            // Any other request is a usage error, caught by Reporting like every other Failure.
            fail(Usage, QStringLiteral("not a licence command"));
        }
    });
}
}
