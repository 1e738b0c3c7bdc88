/*
 * Keeps sealed signing keys as NAME.key files in one folder and guards every read and write.
 * CheckFolder throws unless the folder, where a link leads, and each folder above it belong to the
 * user or root and cannot be written by others (sticky folders excepted). readBytes checks the
 * name, the folder and the file's mode, then reads within SealedKey::MaxFileSize. Read, Export and
 * ChangePassphrase build on readBytes. Create and Import make the folder through makeFolder and
 * place the file through publish, which never replaces an existing one. ChangePassphrase reseals
 * outside a folder lock, then under it checks that the file is unchanged before replacing it.
 */
#include "KeyStore.h"

#include "Files.h"
#include "WriteError.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kSuffix = QStringLiteral(".key");

QString systemText(int code) { return qt_error_string(code); }

QString keyFileTooLarge(const QString &fileName)
{
    return QStringLiteral("\"%1\" is damaged: a key file holds at most 64 KiB.").arg(fileName);
}

// Shows permission bits as four octal digits: a mode of 0100644 masks to 0644 and prints "0644".
QString octal(mode_t mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

// The key folder locked against another change of passphrase, in this
// process or another, for as long as it lives.
class FolderLock
{
public:
    // The lock belongs to the open descriptor of the folder. Closing that descriptor in the
    // destructor releases it, so the lock lasts exactly as long as the object.
    explicit FolderLock(const QString &folder)
    {
        m_fd = ::open(Files::EncodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(folder, systemText(errno)));
        // flock blocks until any other holder lets go, and is retried when a signal interrupts the
        // wait.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};
}

KeyExists::KeyExists(const QString &name)
    : Exception(QStringLiteral("A signing key named \"%1\" exists already.").arg(name))
{
}

KeyStore::KeyStore() : m_folder(DefaultFolder()) {}

KeyStore::KeyStore(const QString &folder) : m_folder(folder) {}

// An empty BRIMVALE_KEY_DIR counts as unset. With XDG_DATA_HOME set to the relative "data", the
// result is the home folder plus "/.local/share/brimvale/keys".
QString KeyStore::DefaultFolder()
{
    const QString overridden = qEnvironmentVariable("BRIMVALE_KEY_DIR");
    if (!overridden.isEmpty())
        return overridden;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rule: a relative value is ignored.
    if (data.isEmpty() || !data.startsWith(QLatin1Char('/')))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/brimvale/keys");
}

bool KeyStore::ValidName(const QString &name)
{
    // "team.release-1" passes. ".hidden" fails on its leading period, and a 65-character name
    // fails on length.
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
               || u == '-';
    });
}

QStringList KeyStore::Names() const
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(m_folder).constData());
    if (!dir) {
        // A folder that does not exist yet holds no keys; any other failure to open it is
        // reported.
        if (errno == ENOENT)
            return names;
        throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QString file = QFile::decodeName(entry->d_name);
        if (!file.endsWith(kSuffix))
            continue;
        // "main.key" yields "main". ".key" yields an empty name and ".old.key" one starting with a
        // period, and ValidName drops both.
        const QString name = file.left(file.size() - kSuffix.size());
        if (ValidName(name))
            names << name;
    }
    ::closedir(dir);
    // readdir gives no order, so the list is sorted to be stable.
    std::sort(names.begin(), names.end());
    return names;
}

bool KeyStore::Exists(const QString &name) const
{
    // An invalid name cannot name a file here, so it counts as absent without touching the disk.
    if (!ValidName(name))
        return false;
    struct stat st;
    // stat follows links, and anything present at the name, of whatever type, counts as existing.
    if (::stat(QFile::encodeName(FileOf(name)).constData(), &st) == 0)
        return true;
    // Only a missing file or missing path means absent; any other stat failure throws rather than
    // being read as absent.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
}

QString KeyStore::FileOf(const QString &name) const { return m_folder + QLatin1Char('/') + name + kSuffix; }

QByteArray KeyStore::readBytes(const QString &name) const
{
    if (!ValidName(name))
        throw Exception(QStringLiteral("\"%1\" is not a valid key name: use 1 to 64 letters, digits, '_', '.' or '-', "
                                       "not beginning with a period.")
                            .arg(name));
    // The folder is checked before any key file is opened, so nothing is read from a folder that
    // fails CheckFolder.
    CheckFolder();
    const QString fileName = FileOf(name);
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            throw Exception(QStringLiteral("There is no signing key \"%1\" (no file \"%2\").").arg(name, fileName));
        throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(error)));
    }
    // As ssh refuses a private key that others may read: the sealed key is
    // only as safe as its passphrase once someone else has a copy.
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        throw Exception(QStringLiteral("Permissions %1 for \"%2\" are too open: a signing key must be readable by you "
                                       "alone (chmod 600).")
                            .arg(octal(st.st_mode), fileName));
    const Files::ReadResult file = Files::ReadRegularFile(fileName, SealedKey::MaxFileSize);
    return Files::BytesOrThrow(file, fileName, keyFileTooLarge(fileName));
}

SealedKey KeyStore::Read(const QString &name) const
{
    const QString fileName = FileOf(name);
    SealedKey key = SealedKey::FromBytes(readBytes(name), fileName);
    // The name stored inside must match the file name, so a key file copied or renamed by hand is
    // refused.
    if (key.Name != name)
        throw Exception(
            QStringLiteral("\"%1\" is damaged: it holds the key \"%2\", not \"%3\".").arg(fileName, key.Name, name));
    return key;
}

void KeyStore::CheckFolder() const
{
    const QByteArray path = Files::EncodeName(m_folder);
    struct stat st;
    // stat follows a link, so the owner and mode tested below are those of the folder it leads to.
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;  // made, as it must be, on the first write
        throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    }
    if (!S_ISDIR(st.st_mode))
        throw Exception(QStringLiteral("Cannot use the key folder \"%1\": it is not a folder.").arg(m_folder));
    if (::access(path.constData(), R_OK | X_OK) != 0)
        throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    // Named as it is reached, and where a link leads, since that is the folder to mend.
    char resolved[PATH_MAX];
    // When realpath fails, the folder's own path is used both for messages and for the walk
    // upward.
    const QString real = ::realpath(path.constData(), resolved) ? Files::DecodeName(resolved) : m_folder;
    const QString shown = real == m_folder ? QStringLiteral("\"%1\"").arg(m_folder)
                                           : QStringLiteral("\"%1\" (where \"%2\" leads)").arg(real, m_folder);
    const uid_t me = ::geteuid();
    if (st.st_uid != me)
        throw Exception(QStringLiteral("The key folder %1 belongs to another user (uid %2): whoever owns it can replace "
                                       "a key or the history. Keep the keys in a folder of your own.")
                            .arg(shown)
                            .arg(st.st_uid));
    // Refused when group or others hold write permission (mask 022). The message names whichever
    // of them may write.
    if ((st.st_mode & 022) != 0)
        throw Exception(QStringLiteral("The key folder %1 may be written by %2 (mode %3): they could replace a key or "
                                       "the history. Make it yours alone: chmod 700 \"%4\"")
                            .arg(shown, (st.st_mode & 002) ? QStringLiteral("anyone") : QStringLiteral("its group"),
                                 octal(st.st_mode), real));
    // Whoever may rename a folder above it may put another key folder in its place.
    QString above = real;
    // Walks from the real folder up to the root. With "/home/u/keys" it tests "/home/u", then
    // "/home", and then "/", because a slash at index 0 truncates to length 1.
    for (int slash = above.lastIndexOf(QLatin1Char('/')); slash >= 0; slash = above.lastIndexOf(QLatin1Char('/'))) {
        above.truncate(slash > 0 ? slash : 1);
        struct stat up;
        // A folder above that cannot be examined ends the walk without an error.
        if (::stat(Files::EncodeName(above).constData(), &up) != 0)
            break;
        if (up.st_uid != me && up.st_uid != 0)
            throw Exception(QStringLiteral("The folder \"%1\" above the key folder %2 belongs to another user (uid %3), "
                                           "who could put other keys in its place. Keep the keys in a folder of your own.")
                                .arg(above, shown)
                                .arg(up.st_uid));
        // A writable folder above passes only when it carries the sticky bit, as /tmp does.
        if ((up.st_mode & 022) != 0 && (up.st_mode & S_ISVTX) == 0)
            throw Exception(QStringLiteral("The folder \"%1\" above the key folder %2 may be written by others (mode %3), "
                                           "who could put other keys in its place: chmod go-w \"%1\"")
                                .arg(above, shown, octal(up.st_mode)));
        if (above == QLatin1String("/"))
            break;
    }
}

// Creates the parents first, then the key folder itself with mode 0700. A folder that already
// exists is accepted, but CheckFolder must then pass.
void KeyStore::makeFolder() const
{
    const QByteArray path = QFile::encodeName(m_folder);
    const int slash = m_folder.lastIndexOf(QLatin1Char('/'));
    // With slash at 0 (for example "/keys") the parent is the root, and nothing is created for it.
    if (slash > 0 && !QDir().mkpath(m_folder.left(slash)))
        throw Exception(QStringLiteral("Cannot create the folder \"%1\".").arg(m_folder.left(slash)));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(QStringLiteral("Cannot create the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    // A folder made looser by hand is not used, and not quietly mended either:
    // the user is told what is wrong, as ssh does.
    CheckFolder();
}

void KeyStore::publish(const QString &name, const QByteArray &bytes) const
{
    makeFolder();
    // A link at the key's name is never written through, and no file there,
    // not even one made by another process since the name was checked, is replaced.
    DurableWrite::File file(FileOf(name), DurableWrite::InPlace::Never, DurableWrite::Links::Replace);
    // A file already at the name makes the write fail with Failure::Exists instead of replacing
    // it, even when another process put it there after Exists returned false.
    file.RefuseExisting();
    bool ok = file.Open(bytes.size());
    // Permissions are set only once the file is open.
    if (ok)
        file.SetPermissions(0600);
    // The && chain stops at the first failing step, so Commit runs only after a complete write.
    ok = ok && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (!ok && file.Error().What == DurableWrite::Failure::Exists)
        throw KeyExists(name);
    if (!ok)
        throw WriteError(FileOf(name), file.Error());
}

SealedKey KeyStore::Create(const QString &name, const SecretBytes &passphrase)
{
    return Create(name, passphrase, crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
}

SealedKey KeyStore::Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit)
{
    // Read is called only for its error: readBytes throws the message that says what a name may
    // hold.
    if (!ValidName(name))
        Read(name);  // throws, saying what a name may hold
    RequireTypeable(passphrase);
    CheckFolder();
    // Checked before the slow key derivation, so a taken name fails quickly; publish still refuses
    // a file that appears later.
    if (Exists(name))
        throw KeyExists(name);
    const SealedKey key = SealedKey::Create(name, passphrase, opsLimit, memLimit);
    publish(name, key.ToBytes());
    return key;
}

void KeyStore::ChangePassphrase(const QString &name, const SecretBytes &oldPassphrase,
                                const SecretBytes &newPassphrase)
{
    RequireTypeable(newPassphrase);
    const QString fileName = FileOf(name);
    const QByteArray path = Files::EncodeName(fileName);
    struct stat before;
    // Records which file stood at the name before the slow reseal. A failure leaves a zeroed
    // record, and readBytes then throws for a missing key.
    if (::lstat(path.constData(), &before) != 0)
        before = {};
    const QByteArray old = readBytes(name);
    const SealedKey read = SealedKey::FromBytes(old, fileName);
    if (read.Name != name)
        Read(name);  // throws, saying which key the file holds
    // The slow part, outside the lock.
    const SealedKey key = read.Resealed(oldPassphrase, newPassphrase);
    const QByteArray bytes = key.ToBytes();

    const FolderLock lock(m_folder);
    struct stat now;
    // The same device and inode and the same bytes show the file was neither replaced nor
    // rewritten while the passphrase was being stretched.
    const bool same = ::lstat(path.constData(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino
                      && readBytes(name) == old;
    if (!same)
        throw Exception(QStringLiteral("\"%1\" was changed while its new passphrase was being set; nothing was "
                                       "written. Try again.")
                            .arg(fileName));
    // Unlike publish, this write replaces the existing file, which the lock and the check above
    // have tied to the one that was read.
    DurableWrite::File file(fileName, DurableWrite::InPlace::Never, DurableWrite::Links::Replace);
    bool ok = file.Open(bytes.size());
    if (ok)
        file.SetPermissions(0600);
    ok = ok && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (!ok)
        throw WriteError(fileName, file.Error());
}

void KeyStore::Export(const QString &name, const QString &toFile) const
{
    // Refuses loose permissions and damage before anything is written.
    const QByteArray bytes = readBytes(name);
    // The parsed key is discarded: parsing only refuses a damaged file before any copy is written.
    SealedKey::FromBytes(bytes, FileOf(name));
    WriteDurably(toFile, bytes, 0600);
}

QString KeyStore::Import(const QString &fromFile, const QString &asName)
{
    const Files::ReadResult file = Files::ReadRegularFile(fromFile, SealedKey::MaxFileSize);
    // The source may lie anywhere, so it is read within the size limit without readBytes' folder
    // and mode checks.
    SealedKey key = SealedKey::FromBytes(Files::BytesOrThrow(file, fromFile, keyFileTooLarge(fromFile)), fromFile);
    const QString name = asName.isEmpty() ? key.Name : asName;
    if (!ValidName(name))
        Read(name);  // throws, saying what a name may hold
    CheckFolder();
    if (Exists(name))
        throw KeyExists(name);
    // The stored name is set to the chosen one so that Read's check of the name inside passes
    // later.
    key.Name = name;
    publish(name, key.ToBytes());
    return name;
}

QVector<PublicKey> KeyStore::PublicKeys() const
{
    // Keys that someone else could have put there vouch for nothing.
    CheckFolder();
    QVector<PublicKey> keys;
    for (const QString &name : Names()) {
        try {
            // A key that fails to read or parse is skipped, so the list can be shorter than
            // Names().
            keys << Read(name).Public;
        } catch (const Exception &) {
            // A key that cannot be read cannot vouch for a licence either.
        }
    }
    return keys;
}

QString KeyStore::HistoryFile() const { return m_folder + QStringLiteral("/issued-licenses.jsonl"); }
