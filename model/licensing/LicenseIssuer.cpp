/*
 * Issues licences from saved project files. prepare loads the project, refuses it through Refusal,
 * signs a licence and reads the signed text back before anything is written, gathering the text,
 * its parsed content and the history entry in a Prepared. IssueLicense only records that entry,
 * while Issue also settles the licence file's name by the target, writes it through DurableWrite
 * and appends to the history. Issue orders those two steps so that a failure leaves both, neither,
 * or a status saying which one stands. keepId saves a new project id only after every check that
 * can refuse has passed, and Issued is emitted only when the file and its history line both exist.
 */
#include "LicenseIssuer.h"

#include "DurableWrite.h"
#include "Files.h"
#include "LicFile.h"
#include "LicenseReport.h"
#include "WriteError.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Used for both project ids and licence ids: lower case, without braces.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

QString shown(const QString &fileName) { return Files::DisplayName(fileName); }

// A licence made and signed, not yet written or recorded.
struct Prepared
{
    TLicFile Project;
    // True when the project held no id, so that keepId knows one was made here and must be saved.
    bool NewId = false;
    QByteArray Text;
    LicenseContent Content;
    // The history line to append; Append fills in Seq and Prev.
    HistoryEntry Entry;
};

// Throws Exception naming the file and the fault; changes no file.
Prepared prepare(const QString &projectFile, const UnlockedKey &key, const LicenseTerms &terms,
                 const QDateTime &nowUtc)
{
    Prepared p;
    p.Project.LoadFromFile(projectFile);
    const QString refusal = LicenseIssuer::Refusal(p.Project, projectFile);
    if (!refusal.isEmpty())
        throw Exception(refusal);
    p.NewId = p.Project.ProjectId().isEmpty();
    const QString projectId = p.NewId ? newUuid() : p.Project.ProjectId();
    // The licence carries whole seconds, and so does what is recorded.
    QDateTime issued = nowUtc.toUTC();
    // Rebuilding the time from hour, minute and second drops the milliseconds, so 09:15:30.482
    // becomes 09:15:30 and Entry.Issued equals the signed value.
    issued.setTime(QTime(issued.time().hour(), issued.time().minute(), issued.time().second()));
    const QString keyId = key.Public().KeyId();
    p.Text = License::MakeSigned(p.Project, projectId, terms, key, issued, newUuid());

    // What was signed is read back as every reader of licences reads it, on
    // the licence's first day: anything but "valid" for its own product and
    // machine is never handed out.
    const QDate firstDay = terms.Starts.isValid() ? terms.Starts : issued.date();
    // Judging at 00:00 UTC of the first day means a licence starting next month is checked on its
    // own start and is not refused as not yet valid.
    const Verification check = License::Verify(p.Text, {key.Public()}, p.Project.HostProductName(), terms.Machine,
                                               QDateTime(firstDay, QTime(0, 0), QTimeZone::utc()));
    // A Valid verdict without parsed content would leave nothing to record, so that is refused
    // too.
    if (check.What != Verdict::Valid || !check.Content)
        throw Exception(QStringLiteral("No license was issued from \"%1\": the license made from it does not pass "
                                       "the license check (%2).")
                            .arg(shown(projectFile),
                                 LicenseReport::VerdictText(check, LicenseReport::Form::Terminal)));
    // What is recorded comes from the text parsed back, not from the terms asked for, so LicenseId
    // and Expires are what readers of the licence will see.
    p.Content = *check.Content;

    HistoryEntry &entry = p.Entry;
    entry.LicenseId = p.Content.LicenseId;
    entry.KeyId = keyId;
    entry.Issued = issued;
    entry.Expires = p.Content.Expires;
    // Absolute, so the history names the project whatever the working folder was.
    entry.ProjectFile = QFileInfo(projectFile).absoluteFilePath();
    entry.ProjectId = projectId;
    entry.Product = p.Project.HostProductName();
    entry.Company = p.Project.CoName();
    entry.LicenseText = p.Text;
    return p;
}

// A project issuing its first licence keeps the id it is given.
void keepId(Prepared &p, const QString &projectFile)
{
    // SaveToFile may throw; in Issue that becomes NotIssued, while in IssueLicense it reaches the
    // caller.
    if (!p.NewId)
        return;
    p.Project.SetProjectId(p.Entry.ProjectId);
    p.Project.SaveToFile(projectFile);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    // Device and inode match for two names of one file (stat follows links). The result is false
    // when either name does not exist yet, so callers also compare paths.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Anything at the name, a link to nowhere included.
bool taken(const QString &fileName)
{
    struct stat st;
    // lstat rather than stat, so a link whose target is gone still counts as taken.
    return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}
}

IssuedLicense IssueLicense(const QString &projectFile, const UnlockedKey &key, const LicenseTerms &terms,
                           LicenseHistory &history, const QDateTime &nowUtc)
{
    // Exceptions reach the caller. If Append throws after keepId, the project keeps its new id but
    // nothing is recorded.
    Prepared p = prepare(projectFile, key, terms, nowUtc);
    keepId(p, projectFile);
    IssuedLicense issued;
    issued.Text = p.Text;
    issued.Content = p.Content;
    issued.Recorded = history.Append(p.Entry, key);
    return issued;
}

void WriteLicenseFile(const QString &fileName, const QByteArray &text) { WriteDurably(fileName, text, -1); }

LicenseIssuer::LicenseIssuer(QObject *parent) : QObject(parent) {}

// The first refusal found wins: an empty product name is checked before the other fields.
QString LicenseIssuer::Refusal(const TLicFile &project, const QString &projectFile)
{
    // A licence for no product would open any product that asks with an empty name.
    if (project.HostProductName().trimmed().isEmpty())
        return QStringLiteral("No license can be issued from \"%1\": it has no Host Product name.")
            .arg(shown(projectFile));
    const QString fault = project.FieldFault();
    if (!fault.isEmpty())
        return QStringLiteral("No license can be issued from \"%1\": %2. Mend the field and save the project.")
            .arg(shown(projectFile), fault);
    return {};
}

QString LicenseIssuer::LicenseFileFor(const QString &projectFile)
{
    const QFileInfo project(projectFile);
    // completeBaseName drops only the last suffix: "/p/a.b.lpj" gives "/p/a.b.lic".
    return project.absolutePath() + QLatin1Char('/') + project.completeBaseName() + QStringLiteral(".lic");
}

QString LicenseIssuer::FreeName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    // With no suffix nothing follows the number: "x" gives "x (2)".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = fileName;
    // The given name is tried first, then numbers from 2: with "x.lic" and "x (2).lic" both taken,
    // the result is "x (3).lic".
    for (int n = 2; taken(name); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    return name;
}

// Two phases: the try block holds every step that writes no licence and records nothing, and any
// throw there becomes NotIssued. The loop after it writes and records.
IssueOutcome LicenseIssuer::Issue(const QString &projectFile, const QString &licenseFile, LicenseTarget target,
                                  const UnlockedKey &key, const LicenseTerms &terms, LicenseHistory &history,
                                  const QDateTime &nowUtc)
{
    IssueOutcome out;
    out.LicenseFile = licenseFile;
    // Declared outside the try so the second phase can use what was prepared.
    Prepared p;
    try {
        p = prepare(projectFile, key, terms, nowUtc);
        out.Text = p.Text;
        out.Content = p.Content;
        // Never over the project it is made from, nor over the history, whatever the caller allowed.
        for (const QString &own : {projectFile, history.FileName()})
            if (sameFile(licenseFile, own) || QFileInfo(licenseFile).absoluteFilePath() == QFileInfo(own).absoluteFilePath())
                throw Exception(QStringLiteral("No license was issued: \"%1\" is %2, not a license file.")
                                    .arg(shown(licenseFile), own == projectFile ? QStringLiteral("the project it is made from")
                                                                                : QStringLiteral("the history of issued licenses")));
        // Renumbered is true only when the free name differs from the one asked for.
        if (target == LicenseTarget::Numbered) {
            out.LicenseFile = FreeName(licenseFile);
            out.Renumbered = out.LicenseFile != licenseFile;
        } else if (target == LicenseTarget::New && taken(licenseFile)) {
            throw Exception(QStringLiteral("No license was issued: \"%1\" exists already, and it is not replaced.")
                                .arg(shown(licenseFile)));
        }
        // After the name checks, so a refused name leaves the project file unsaved.
        keepId(p, projectFile);
        out.ProjectId = p.Entry.ProjectId;
    } catch (...) {
        out.What = IssueOutcome::NotIssued;
        out.Message = MessageOf(std::current_exception());
        return out;
    }

    const QString &id = p.Content.LicenseId;
    // Captures out by reference and returns a copy of it, marked NotIssued.
    const auto notIssued = [&](const QString &why) {
        out.What = IssueOutcome::NotIssued;
        out.Message = QStringLiteral("No license was issued. %1").arg(why);
        return out;
    };
    // Repeats only for Numbered when the chosen name was taken before Commit. Passes 0 to 99 may
    // retry, so there are at most 101 attempts.
    for (int tries = 0;; ++tries) {
        // A fresh writer each pass. Nothing is at the name until Commit.
        DurableWrite::File file(out.LicenseFile);
        // For New and Numbered, Commit then fails with Exists instead of replacing what is there.
        if (target != LicenseTarget::Replace)
            file.RefuseExisting();
        // Nothing is committed or recorded yet, so the outcome is NotIssued.
        if (!file.Open(p.Text.size()) || !file.Write(p.Text.constData(), p.Text.size()))
            return notIssued(WriteError(shown(out.LicenseFile), file.Error()).Message());

        // Replace records first and commits last. A failed Append leaves the old file whole, and a
        // failed Commit leaves a recorded licence that can be saved again from the history.
        if (target == LicenseTarget::Replace) {
            // The old file stays whole until the licence is recorded; only
            // the last step, putting the new one in its place, cannot be undone.
            try {
                history.Append(p.Entry, key);
            } catch (...) {
                return notIssued(MessageOf(std::current_exception()));
            }
            if (!file.Commit()) {
                out.What = IssueOutcome::RecordedNotWritten;
                out.Message = QStringLiteral("License %1 is recorded in the history, but \"%2\" could not be "
                                             "written, and the file there is as it was. %3\nWrite the license "
                                             "again from the history: Licenses, Issued Licenses..., Save Again..., "
                                             "or brimvale_license_manager --save-again %1 -o FILE.")
                                  .arg(id, shown(out.LicenseFile), WriteError(shown(out.LicenseFile), file.Error()).Message());
                return out;
            }
            break;
        }

        // New and Numbered commit first and record after, because committing can fail with Exists
        // and must not leave a recorded licence with no file.
        if (!file.Commit()) {
            // Taken while it was written: the next number, or no licence.
            if (file.Error().What == DurableWrite::Failure::Exists && target == LicenseTarget::Numbered && tries < 100) {
                // The name asked for is searched again from the start, which skips the one just
                // taken.
                out.LicenseFile = FreeName(licenseFile);
                out.Renumbered = true;
                continue;
            }
            if (file.Error().What == DurableWrite::Failure::Exists)
                return notIssued(QStringLiteral("\"%1\" exists already, and it is not replaced.").arg(shown(out.LicenseFile)));
            return notIssued(WriteError(shown(out.LicenseFile), file.Error()).Message());
        }
        try {
            history.Append(p.Entry, key);
        } catch (...) {
            const QString why = MessageOf(std::current_exception());
            // A licence the history does not hold can never be renewed or revoked: it goes.
            const int removed = ::unlink(QFile::encodeName(out.LicenseFile).constData()) == 0 ? 0 : errno;
            if (removed == 0 || removed == ENOENT)
                return notIssued(QStringLiteral("%1\nThe license file \"%2\" was written and then removed again.")
                                     .arg(why, shown(out.LicenseFile)));
            out.What = IssueOutcome::WrittenNotRecorded;
            out.Message = QStringLiteral("License %1 is written to \"%2\" but it is not recorded in the history: "
                                         "%3\nThe file could not be removed (%4). Delete it and issue the license "
                                         "again: a license the history does not hold cannot be renewed or revoked.")
                              .arg(id, shown(out.LicenseFile), why, qt_error_string(removed));
            return out;
        }
        break;
    }
    // Reached only through a break, after both the file and the history line exist.
    out.What = IssueOutcome::Issued;
    // Names the project by its absolute path and the file by the name finally written.
    emit Issued(QFileInfo(projectFile).absoluteFilePath(), out.LicenseFile, id, p.Entry.ProjectId);
    return out;
}
