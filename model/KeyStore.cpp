/*
 * Keeps sealed signing keys as one NAME.key file per name in one folder, and checks each name with
 * ValidName before it becomes part of a path. Read guards every use of a stored key. It refuses
 * loose permissions, non-files, oversized or damaged files, and a file whose stored name differs
 * from its file name. ChangePassphrase, Export and PublicKeys go through it, and Create and Import
 * borrow its message for bad names. Each write goes through write, which makes the folder first,
 * and every failure is thrown as an Exception worded for the user.
 */
#include "KeyStore.h"

#include "Files.h"
#include "WriteError.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kSuffix = QStringLiteral(".key");

QString systemText(int code) { return qt_error_string(code); }
}

KeyStore::KeyStore() : m_folder(DefaultFolder()) {}

KeyStore::KeyStore(const QString &folder) : m_folder(folder) {}

QString KeyStore::DefaultFolder()
{
    // The override is taken as it stands, even when relative; only XDG_DATA_HOME is held to the
    // absolute-path rule.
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
    // Refusing a leading period keeps out ".", ".." and hidden files. With no '/' allowed, FileOf
    // can never point outside the folder.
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
        // A folder that does not exist yet holds no keys. Any other failure to open it is thrown.
        if (errno == ENOENT)
            return names;
        throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QString file = QFile::decodeName(entry->d_name);
        // Only entries ending in ".key" whose stem is a valid name are listed, so the history file
        // and stray files are skipped. The entry's type is not checked here; Read refuses what is
        // not a file.
        if (!file.endsWith(kSuffix))
            continue;
        const QString name = file.left(file.size() - kSuffix.size());
        if (ValidName(name))
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool KeyStore::Exists(const QString &name) const
{
    if (!ValidName(name))
        return false;
    struct stat st;
    // stat follows links, so a dangling link counts as absent, while anything present, a folder
    // too, counts as existing. Errors other than absence are thrown rather than taken as "no".
    if (::stat(QFile::encodeName(FileOf(name)).constData(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw Exception(QStringLiteral("Cannot read the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
}

QString KeyStore::FileOf(const QString &name) const { return m_folder + QLatin1Char('/') + name + kSuffix; }

SealedKey KeyStore::Read(const QString &name) const
{
    if (!ValidName(name))
        throw Exception(QStringLiteral("\"%1\" is not a valid key name: use 1 to 64 letters, digits, '_', '.' or '-', "
                                       "not beginning with a period.")
                            .arg(name));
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
                            .arg(QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')), fileName));
    // A non-regular entry passed the permission test above, and ReadRegularFile reports it as
    // NotAFile. The mode in the message above is four octal digits, such as 0644.
    const Files::ReadResult file = Files::ReadRegularFile(fileName, SealedKey::MaxFileSize);
    switch (file.What) {
    case Files::ReadResult::Ok:
        break;
    case Files::ReadResult::NotAFile:
        throw Exception(QStringLiteral("\"%1\" is not a file.").arg(fileName));
    case Files::ReadResult::TooLarge:
        throw Exception(QStringLiteral("\"%1\" is damaged: a key file holds at most 64 KiB.").arg(fileName));
    case Files::ReadResult::CannotOpen:
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, systemText(file.Code)));
    case Files::ReadResult::CannotRead:
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, systemText(file.Code)));
    }
    SealedKey key = SealedKey::FromBytes(file.Bytes, fileName);
    // A key file copied by hand to another NAME.key is refused rather than used under a name it
    // was not made with.
    if (key.Name != name)
        throw Exception(
            QStringLiteral("\"%1\" is damaged: it holds the key \"%2\", not \"%3\".").arg(fileName, key.Name, name));
    return key;
}

void KeyStore::makeFolder() const
{
    const QByteArray path = QFile::encodeName(m_folder);
    const int slash = m_folder.lastIndexOf(QLatin1Char('/'));
    // Parent folders get mkpath's default modes; only the last folder is made here, with 0700,
    // which the umask can narrow but never widen. EEXIST is accepted, so the checks below also run
    // on a folder that was already there.
    if (slash > 0 && !QDir().mkpath(m_folder.left(slash)))
        throw Exception(QStringLiteral("Cannot create the folder \"%1\".").arg(m_folder.left(slash)));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(QStringLiteral("Cannot create the key folder \"%1\". %2").arg(m_folder, systemText(errno)));
    struct stat st;
    // stat follows links, so a link to a folder is accepted as the folder.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception(QStringLiteral("Cannot use the key folder \"%1\": it is not a folder.").arg(m_folder));
    // A folder made looser by hand is tightened again where it is ours.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::chmod(path.constData(), 0700);
}

void KeyStore::write(const QString &fileName, const QByteArray &bytes) const
{
    // The folder must exist before the durable write creates anything in it. Mode 0600 is what
    // Read accepts: no group or other bits.
    makeFolder();
    // A link at the key's name is replaced, never written through.
    WriteDurably(fileName, bytes, 0600, DurableWrite::Links::Replace);
}

SealedKey KeyStore::Create(const QString &name, const SecretBytes &passphrase)
{
    // libsodium's moderate Argon2id limits, the ones used for real keys.
    return Create(name, passphrase, crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
}

SealedKey KeyStore::Create(const QString &name, const SecretBytes &passphrase, quint64 opsLimit, quint64 memLimit)
{
    // An invalid name is passed to Read only so that Read throws its message explaining what a
    // name may hold.
    if (!ValidName(name))
        Read(name);  // throws, saying what a name may hold
    // The duplicate test comes before sealing, so no key is derived for a name that would be
    // refused.
    if (Exists(name))
        throw Exception(QStringLiteral("A signing key named \"%1\" exists already.").arg(name));
    const SealedKey key = SealedKey::Create(name, passphrase, opsLimit, memLimit);
    write(FileOf(name), key.ToBytes());
    return key;
}

void KeyStore::ChangePassphrase(const QString &name, const SecretBytes &oldPassphrase,
                                const SecretBytes &newPassphrase)
{
    // Read applies its permission and name checks to the stored key first. The resealed key then
    // replaces the same file.
    const SealedKey key = Read(name).Resealed(oldPassphrase, newPassphrase);
    write(FileOf(name), key.ToBytes());
}

void KeyStore::Export(const QString &name, const QString &toFile) const
{
    Read(name);  // refuses loose permissions and damage before anything is written
    // The file is read again for its raw bytes, so the exported copy matches the stored file byte
    // for byte instead of being a re-serialized key.
    const Files::ReadResult file = Files::ReadRegularFile(FileOf(name), SealedKey::MaxFileSize);
    if (file.What != Files::ReadResult::Ok)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(FileOf(name), systemText(file.Code)));
    WriteDurably(toFile, file.Bytes, 0600);
}

QString KeyStore::Import(const QString &fromFile, const QString &asName)
{
    const Files::ReadResult file = Files::ReadRegularFile(fromFile, SealedKey::MaxFileSize);
    switch (file.What) {
    case Files::ReadResult::Ok:
        break;
    case Files::ReadResult::NotAFile:
        throw Exception(QStringLiteral("\"%1\" is not a file.").arg(fromFile));
    case Files::ReadResult::TooLarge:
        throw Exception(QStringLiteral("\"%1\" is damaged: a key file holds at most 64 KiB.").arg(fromFile));
    case Files::ReadResult::CannotOpen:
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fromFile, systemText(file.Code)));
    case Files::ReadResult::CannotRead:
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fromFile, systemText(file.Code)));
    }
    // Parsing comes before any name is chosen, so a damaged file is refused first. With no asName,
    // the key keeps the name stored inside it.
    SealedKey key = SealedKey::FromBytes(file.Bytes, fromFile);
    const QString name = asName.isEmpty() ? key.Name : asName;
    if (!ValidName(name))
        Read(name);  // throws, saying what a name may hold
    if (Exists(name))
        throw Exception(QStringLiteral("A signing key named \"%1\" exists already.").arg(name));
    // The stored name is set to the file's name, so the written file passes Read's name check.
    key.Name = name;
    write(FileOf(name), key.ToBytes());
    return name;
}

QVector<PublicKey> KeyStore::PublicKeys() const
{
    QVector<PublicKey> keys;
    // Names may list a key that Read refuses, for example one with mode 0644. Such a key is
    // skipped, not thrown.
    for (const QString &name : Names()) {
        try {
            keys << Read(name).Public;
        } catch (const Exception &) {
            // A key that cannot be read cannot vouch for a licence either.
        }
    }
    return keys;
}

// The name ends in .jsonl, not .key, so Names never lists this file as a key.
QString KeyStore::HistoryFile() const { return m_folder + QStringLiteral("/issued-licenses.jsonl"); }
