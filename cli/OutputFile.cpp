/*
 * Decides whether a command may write its output file, and writes it. Check resolves the name's
 * links and its folder's real path, then compares by device and inode, first against the key
 * folder and each folder above the target, then against each input. Last comes the --force test,
 * so --force never lifts the first two refusals. A refusal comes back as a Verdict holding its
 * kind and a "NAME: reason" message; an empty Verdict allows the write. Write goes through
 * DurableWrite and, without replace, asks it to refuse an existing file again, which also catches
 * one made after Check; failures throw.
 */
#include "OutputFile.h"

#include "DurableWrite.h"
#include "Exception.h"
#include "Files.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFile {
namespace {
// Parent of an absolute path: "/a/b" gives "/a", and "/a" gives "/" because its only slash is at
// index 0.
QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray absolute(const QString &fileName)
{
    return Files::EncodeName(QDir::isAbsolutePath(fileName) ? fileName : QDir::current().absoluteFilePath(fileName));
}


bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether realFolder (links resolved) or a folder above it is keys.
bool below(const QByteArray &realFolder, const struct stat &keys)
{
    // Walks upward one level at a time, for example "/home/u/k/sub", "/home/u/k", "/home/u",
    // "/home", "/". A level that cannot be stat'ed is skipped rather than ending the walk.
    QByteArray up = realFolder;
    for (;;) {
        struct stat level;
        if (::stat(up.constData(), &level) == 0 && sameFile(level, keys))
            return true;
        // The root is tested before this check, so it counts as a level too.
        if (up == "/" || up.isEmpty())
            return false;
        up = folderOf(up);
    }
}

Verdict refuse(Verdict::Kind kind, const QString &fileName, const QString &why)
{
    Verdict verdict;
    verdict.What = kind;
    verdict.Message = QStringLiteral("%1: %2").arg(fileName, why);
    return verdict;
}
}

Verdict Check(const QString &fileName, const QStringList &inputs, const QString &keyFolder, bool replace)
{
    const QByteArray name = absolute(fileName);
    struct stat own;
    // lstat does not follow a final link, so a link that leads nowhere still counts as taken.
    const bool taken = ::lstat(name.constData(), &own) == 0;
    bool loop = false;
    const QByteArray followed = DurableWrite::FollowLinks(name, &loop);
    if (loop)
        return refuse(Verdict::NotAFile, fileName, QStringLiteral("too many levels of symbolic links"));

    // The folder it lands in, with every link on the way resolved.
    const QByteArray folder = folderOf(followed);
    char buffer[PATH_MAX];
    // realpath fails when the folder does not exist.
    if (!::realpath(folder.constData(), buffer)) {
        // A taken name whose target's folder is missing can only be a dangling link, so without
        // replace it is reported as existing rather than as a missing folder.
        if (taken && !replace)
            return refuse(Verdict::Exists, fileName,
                          QStringLiteral("exists already: a link to %1, which does not exist; give --force to write there")
                              .arg(Files::DecodeName(followed)));
        return refuse(Verdict::NoFolder, fileName,
                      QStringLiteral("cannot be written: the folder %1 does not exist").arg(Files::DecodeName(folder)));
    }
    const QByteArray realFolder(buffer);
    // The real folder joined with the resolved last name. The root case avoids "//", so a real
    // folder of "/" gives "/f".
    const QByteArray target = (realFolder == "/" ? QByteArray() : realFolder) + '/'
                              + followed.mid(followed.lastIndexOf('/') + 1);

    struct stat st;
    // stat follows links, so exists describes whatever lies at the resolved target.
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return refuse(Verdict::NotAFile, fileName,
                      S_ISDIR(st.st_mode) ? QStringLiteral("is a folder")
                                          : QStringLiteral("exists already and is not a regular file"));

    // The key folder, and every folder below it: the keys and the history
    // are never written over by a command's output, whatever the name.
    struct stat keys;
    // The key folder is also stat'ed through its links, so a linked or bind-mounted key folder
    // matches by what it leads to.
    if (!keyFolder.isEmpty() && ::stat(Files::EncodeName(keyFolder).constData(), &keys) == 0 && below(realFolder, keys))
        return refuse(Verdict::InKeyFolder, fileName,
                      QStringLiteral("is in the key folder %1, which no command writes its output into, "
                                     "not even with --force")
                          .arg(keyFolder));

    // Only a target that exists can be an input. Comparing inodes catches a hard link or a
    // different spelling of the same file.
    if (exists) {
        for (const QString &input : inputs) {
            if (input.isEmpty() || input == QLatin1String("-"))
                continue;
            struct stat read;
            if (::stat(absolute(input).constData(), &read) == 0 && sameFile(read, st)) {
                Verdict verdict = refuse(Verdict::IsInput, fileName,
                                         QStringLiteral("is %1, which this command reads; it is never written over, "
                                                        "not even with --force")
                                             .arg(input));
                verdict.Input = input;
                return verdict;
            }
        }
    }

    if (taken && !replace) {
        // A link whose target is missing gets its own wording, naming where the link leads.
        if (S_ISLNK(own.st_mode) && !exists)
            return refuse(Verdict::Exists, fileName,
                          QStringLiteral("exists already: a link to %1, which does not exist; give --force to write there")
                              .arg(Files::DecodeName(followed)));
        return refuse(Verdict::Exists, fileName, QStringLiteral("exists already; give --force to replace it"));
    }
    // A default Verdict is Allowed with an empty message.
    return {};
}

bool InKeyFolder(const QString &folder, const QString &keyFolder)
{
    struct stat keys;
    char buffer[PATH_MAX];
    // False when keyFolder is empty, cannot be stat'ed, or folder does not resolve.
    return !keyFolder.isEmpty() && ::stat(Files::EncodeName(keyFolder).constData(), &keys) == 0
           && ::realpath(absolute(folder).constData(), buffer) && below(QByteArray(buffer), keys);
}

void Write(const QString &fileName, const QByteArray &bytes, bool replace)
{
    DurableWrite::File file(fileName);
    if (!replace)
        file.RefuseExisting();
    // The && chain stops at the first failing step, and Error() reports that step.
    const bool ok = file.Open(bytes.size()) && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (ok)
        return;
    // Exists here means the name was taken between Check and this write.
    if (file.Error().What == DurableWrite::Failure::Exists)
        throw Exception(QStringLiteral("%1: exists already (made while this command ran); give --force to replace it")
                            .arg(fileName));
    throw Exception(QStringLiteral("%1: cannot be written: %2").arg(fileName, file.Error().SystemText()));
}
}
