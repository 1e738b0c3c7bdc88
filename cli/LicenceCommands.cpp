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
#include "SigningKey.h"
#include "Sodium.h"
#include "WriteError.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace LicenceCommands {
namespace {
// A command's answer: the message for standard error and the exit status.
struct Failure
{
    Status Code;
    QString Message;
};

[[noreturn]] void fail(Status code, const QString &message) { throw Failure{code, message}; }

using CommandOutput::Print;
using CommandOutput::OneLine;
using CommandOutput::Field;

void requireKeyName(const QString &name)
{
    if (!KeyStore::ValidName(name))
        fail(Usage, QStringLiteral("\"%1\" is not a key name: 1 to 64 characters of A-Z a-z 0-9 _ . -, "
                                   "not beginning with a period")
                        .arg(name));
}

void requireFingerprint(const QString &machine)
{
    if (!machine.isEmpty() && !ActivationRequest::ValidFingerprint(machine))
        fail(Usage, QStringLiteral("\"%1\" is not a machine fingerprint: 1 to 256 printable characters without blanks")
                        .arg(machine));
}

// A folder that is there but may not be searched would make every key look
// missing: that is a folder error, not "no such key".
void requireReadableFolder(const KeyStore &store)
{
    const QFileInfo folder(store.Folder());
    if (folder.exists() && (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()))
        fail(FileError, QStringLiteral("%1: the key folder cannot be read").arg(store.Folder()));
}

void requireKey(const KeyStore &store, const QString &name)
{
    requireReadableFolder(store);
    if (!store.Exists(name))
        fail(Refused, QStringLiteral("%1: there is no signing key named \"%2\"").arg(store.FileOf(name), name));
}

SecretBytes passphraseFrom(const QString &fileName)
{
    SecretBytes passphrase;
    try {
        passphrase = ReadPassphraseFile(fileName);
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

// A file's folder must be there before a licence is issued: a licence recorded
// in the history but never written helps nobody.
void requireWritableTarget(const QString &fileName)
{
    const QFileInfo target(fileName);
    if (target.isDir())
        fail(FileError, QStringLiteral("%1: is a folder").arg(fileName));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        fail(FileError, QStringLiteral("%1: the folder %2 does not exist").arg(fileName, folder.filePath()));
}

int newKey(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireKeyName(options.KeyName);
    KeyStore store;
    requireReadableFolder(store);
    if (store.Exists(options.KeyName))
        fail(Refused, QStringLiteral("%1: a signing key named \"%2\" exists already")
                          .arg(store.FileOf(options.KeyName), options.KeyName));
    const SecretBytes passphrase = passphraseFrom(options.PassphraseFile);
    const SealedKey key = orFileError([&] { return store.Create(options.KeyName, passphrase); });
    Print(out, QStringLiteral("%1: key \"%2\", key id %3\n")
                   .arg(store.FileOf(options.KeyName), options.KeyName, key.Public.KeyId()));
    return Done;
}

int exportPublicKey(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireKeyName(options.KeyName);
    const KeyStore store;
    requireKey(store, options.KeyName);
    const QByteArray pem = orFileError([&] { return store.Read(options.KeyName).Public.Pem(); });
    if (options.Output.isEmpty() || options.Output == QLatin1String("-")) {
        std::fwrite(pem.constData(), 1, size_t(pem.size()), out);
        return std::fflush(out) == 0 ? Done : FileError;
    }
    requireWritableTarget(options.Output);
    DurableWrite::Failure failure;
    if (!DurableWrite::WriteFile(options.Output, pem, DurableWrite::InPlace::Never, &failure))
        fail(FileError, QStringLiteral("%1: cannot be written: %2").arg(options.Output, failure.SystemText()));
    return Done;
}

int issue(const CommandLine::LicenceOptions &options, std::FILE *out)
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
    if (terms.Expires.isValid() && !terms.Starts.isValid() && terms.Expires < today)
        fail(Usage, QStringLiteral("the licence would expire (%1) before it starts (today, %2): give --starts too")
                        .arg(terms.Expires.toString(Qt::ISODate), today.toString(Qt::ISODate)));

    // Everything that can be checked is checked before the slow unlock.
    KeyStore store;
    requireKey(store, options.KeyName);
    const SealedKey sealed = orFileError([&] { return store.Read(options.KeyName); });
    TLicFile project;
    orFileError([&] { project.LoadFromFile(options.Project); });
    if (!options.RequestFile.isEmpty()) {
        const ActivationRequest request = orFileError([&] { return ActivationRequest::Load(options.RequestFile); });
        if (request.Product != project.HostProductName())
            fail(FileError, QStringLiteral("%1: the request is for the product \"%2\", the project %3 for \"%4\"")
                                .arg(Field(options.RequestFile), Field(request.Product), Field(options.Project),
                                     Field(project.HostProductName())));
        terms.Machine = request.Machine;
    }
    const QString refusal = LicenseIssuer::Refusal(project, options.Project);
    if (!refusal.isEmpty())
        fail(FileError, refusal);
    requireWritableTarget(options.Output);

    std::unique_ptr<UnlockedKey> key;
    try {
        // The passphrase lives only as long as the unlocking.
        key = sealed.Unlock(passphraseFrom(options.PassphraseFile));
    } catch (const Failure &) {
        throw;
    } catch (const WrongPassphrase &error) {
        fail(Refused, QStringLiteral("%1: %2").arg(store.FileOf(options.KeyName), error.Message()));
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }
    LicenseHistory history(store.HistoryFile());
    LicenseIssuer issuer;
    // An existing file at -o is never replaced.
    const IssueOutcome issued = issuer.Issue(options.Project, options.Output, LicenseTarget::New, *key, terms, history);
    key.reset();  // the secret goes as soon as it is no longer needed
    if (issued.What != IssueOutcome::Issued)
        fail(FileError, issued.Message);
    const LicenseContent &content = issued.Content;
    Print(out, QStringLiteral("%1: licence %2 for \"%3\", %4, %5\n")
                   .arg(Field(options.Output), Field(content.LicenseId), Field(content.ProductName), Field(content.Company),
                        content.Expires.isValid() ? QStringLiteral("expires ") + content.Expires.toString(Qt::ISODate)
                                                  : QStringLiteral("never expires")));
    return Done;
}

// A recorded licence written to a new file again, as Issued Licenses' Save
// Again does: for a licence whose file was lost, or never put in place.
int saveAgain(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    const KeyStore store;
    requireReadableFolder(store);
    const LicenseHistory::ReadResult read =
        orFileError([&] { return LicenseHistory(store.HistoryFile()).Read(store.PublicKeys()); });
    const QString id = options.LicenseId.toLower();
    const auto found = std::find_if(read.Entries.cbegin(), read.Entries.cend(),
                                    [&](const HistoryEntry &entry) { return entry.LicenseId == id; });
    if (found == read.Entries.cend())
        fail(Refused, QStringLiteral("%1: holds no licence %2").arg(Field(store.HistoryFile()), Field(options.LicenseId)));
    requireWritableTarget(options.Output);
    DurableWrite::File file(options.Output);
    file.RefuseExisting();
    const QByteArray &text = found->LicenseText;
    if (!file.Open(text.size()) || !file.Write(text.constData(), text.size()) || !file.Commit()) {
        if (file.Error().What == DurableWrite::Failure::Exists)
            fail(FileError, QStringLiteral("%1: exists already, and it is not replaced").arg(Field(options.Output)));
        fail(FileError, WriteError(options.Output, file.Error()).Message());
    }
    Print(out, QStringLiteral("%1: licence %2 written again\n").arg(Field(options.Output), Field(found->LicenseId)));
    return Done;
}

QString orNone(const QString &text, const char *none = "none")
{
    return text.isEmpty() ? QString::fromLatin1(none) : text;
}

QString describe(const LicenseContent &content)
{
    QString text;
    const auto line = [&](const char *label, const QString &value) {
        text += QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(label).leftJustified(12), Field(value));
    };
    line("product:", content.ProductName);
    if (!content.ProductDescription.isEmpty())
        line("description:", content.ProductDescription);
    line("serial:", orNone(content.ProductSerial));
    line("company:", orNone(content.Company));
    line("user:", orNone(content.User));
    QStringList address = content.Address;
    address.removeAll(QString());
    if (!address.isEmpty())
        line("address:", address.join(QLatin1String(", ")));
    if (!content.Phone.isEmpty())
        line("phone:", content.Phone);
    if (!content.EMail.isEmpty())
        line("e-mail:", content.EMail);
    line("issued:", content.Issued.toUTC().toString(Qt::ISODate));
    line("starts:", content.Starts.toString(Qt::ISODate));
    line("expires:", content.Expires.isValid() ? content.Expires.toString(Qt::ISODate) : QStringLiteral("never"));
    line("features:", orNone(content.Features.join(QLatin1String(", "))));
    line("seats:", QString::number(content.Seats));
    line("machine:", orNone(content.Machine, "any"));
    line("licence id:", content.LicenseId);
    line("key id:", content.KeyId);
    return text;
}

QVector<PublicKey> keysFrom(const QString &publicKeyFile)
{
    if (publicKeyFile.isEmpty()) {
        const KeyStore store;
        requireReadableFolder(store);
        return orFileError([&] { return store.PublicKeys(); });
    }
    const Files::ReadResult read = Files::ReadRegularFile(publicKeyFile, 64 * 1024);
    switch (read.What) {
    case Files::ReadResult::Ok:
        break;
    case Files::ReadResult::NotAFile:
        fail(FileError, QStringLiteral("%1: is not a file").arg(publicKeyFile));
    case Files::ReadResult::TooLarge:
        fail(FileError, QStringLiteral("%1: is too large to be a public key").arg(publicKeyFile));
    default:
        fail(FileError, QStringLiteral("%1: cannot be read: %2")
                            .arg(publicKeyFile, QString::fromLocal8Bit(std::strerror(read.Code))));
    }
    return {orFileError([&] { return PublicKey::FromPem(read.Bytes, publicKeyFile); })};
}

// The verdicts reached only after the signature verified with a known key:
// only then is what the licence says shown.
bool signatureVerified(Verdict what)
{
    switch (what) {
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

int verify(const CommandLine::LicenceOptions &options, std::FILE *out)
{
    requireFingerprint(options.Machine);
    const QVector<PublicKey> keys = keysFrom(options.PublicKeyFile);
    // A file over the limit is a damaged licence (exit 1), as it is to the kits.
    const Verification verdict = orFileError([&] {
        return VerifyLicenseFile(options.LicenseFile, keys, options.Product, options.Machine,
                                 options.Now.isValid() ? options.Now : QDateTime::currentDateTimeUtc());
    });
    QString words = verdict.Text.isEmpty() ? License::VerdictWords(verdict.What) : verdict.Text;
    if (!verdict.Fault.isEmpty() && !words.contains(verdict.Fault))
        words += QStringLiteral(": ") + verdict.Fault;
    Print(out, QStringLiteral("%1: %2\n").arg(Field(options.LicenseFile), Field(words)));
    if (signatureVerified(verdict.What) && verdict.Content)
        Print(out, describe(*verdict.Content));
    return verdict.What == Verdict::Valid ? Done : Refused;
}
}

int Run(const CommandLine &line, std::FILE *out, std::FILE *err)
{
    try {
        orFileError([] { Sodium::Init(); });
        switch (line.What) {
        case CommandLine::Request::NewKey:
            return newKey(line.Licence, out);
        case CommandLine::Request::ExportPublicKey:
            return exportPublicKey(line.Licence, out);
        case CommandLine::Request::Issue:
            return issue(line.Licence, out);
        case CommandLine::Request::Verify:
            return verify(line.Licence, out);
        case CommandLine::Request::SaveAgain:
            return saveAgain(line.Licence, out);
        default:
            fail(Usage, QStringLiteral("not a licence command"));
        }
    } catch (const Failure &failure) {
        Print(err, QStringLiteral("brimvale_license_manager: %1\n").arg(OneLine(failure.Message)));
        return failure.Code;
    } catch (...) {
        Print(err, QStringLiteral("brimvale_license_manager: %1\n").arg(OneLine(MessageOf(std::current_exception()))));
        return FileError;
    }
}
}
